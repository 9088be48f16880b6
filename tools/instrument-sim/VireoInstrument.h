#pragma once
// Gives an instrument made from the device database what a Vireo instrument does beyond its
// registers (VireoBehaviour): its lookup tables of 256 registers, banked behind LutAccess from
// generation 4 on, with the PID sets behind PidAccess and Press_PIDAccess; generation 3's five
// tables of 298 registers each; the unanswered soft reset and the address register that moves it.
// Header only; it needs the device library, like DeviceDbImage.

#include "DeviceDbImage.h"
#include "VireoBehaviour.h"

#include <memory>

namespace sim {

namespace vireo {

inline const TRegisterDefinition* definition(const DbInstrument& instrument, int id) {
    for (const TRegisterDefinition& d : instrument.registers)
        if (static_cast<int>(d.reg.orderId) == id) return &d;
    return nullptr;
}

// Registers of the names that begin with "#" (per table) or "##" (per PID set).
inline std::vector<std::pair<uint16_t, uint16_t>> rangesOf(const DbInstrument& instrument, bool pidSets) {
    std::vector<std::pair<uint16_t, uint16_t>> list;
    for (const TRegisterDefinition& d : instrument.registers) {
        const QString& n = d.reg.registerName;
        const bool twice = n.startsWith(QStringLiteral("##"));
        if (!n.startsWith(QLatin1Char('#')) || twice != pidSets) continue;
        const int id = static_cast<int>(d.reg.orderId);
        // a table parameter names its first block of 64; the table is 256 registers long
        const bool table = id == 55 || id == 56 || id == 57;
        list.push_back({d.reg.registerAddress, table ? uint16_t(256) : d.reg.registerCount});
    }
    return list;
}

}  // namespace vireo

// Adds the behaviour to the instrument's image and returns it (nullptr for no Vireo generation).
inline std::shared_ptr<VireoBehaviour> giveVireoBehaviour(DbInstrument& instrument) {
    if (instrument.deviceKind < 3 || instrument.deviceKind > 6) return nullptr;
    auto behaviour = std::make_shared<VireoBehaviour>();
    SlaveImage& image = instrument.image;
    auto reg = [&](int id) -> int {
        const TRegisterDefinition* d = vireo::definition(instrument, id);
        return d ? d->reg.registerAddress : -1;
    };
    if (instrument.deviceKind >= 4) {
        for (const auto& range : vireo::rangesOf(instrument, false))
            for (uint32_t r = range.first; r < static_cast<uint32_t>(range.first) + range.second; ++r)
                image.registers.emplace(static_cast<uint16_t>(r), uint16_t(0));
        if (reg(52) >= 0) behaviour->addBank(uint16_t(reg(52)), vireo::rangesOf(instrument, false));
        if (reg(78) >= 0) behaviour->addBank(uint16_t(reg(78)), vireo::rangesOf(instrument, true));
        if (reg(195) >= 0 && reg(196) >= 0 && reg(199) >= 0)
            behaviour->addBank(uint16_t(reg(195)), {{uint16_t(reg(196)), uint16_t(reg(199) + 2 - reg(196))}});
    } else if (reg(29) >= 0) {
        // five tables of 298 registers from the first per-table register on; tables 1 to 4 start as
        // copies of table 0, and each holds its 129 flow values
        const uint16_t first = uint16_t(reg(29));
        for (int n = 0; n < 5; ++n)
            for (uint16_t r = 0; r < 298; ++r) {
                const uint16_t at = uint16_t(first + n * 298 + r);
                const auto base = image.registers.find(uint16_t(first + r));
                const uint16_t start = n > 0 && base != image.registers.end() ? base->second : uint16_t(0);
                image.registers.emplace(at, start);
            }
    }
    if (reg(94) >= 0) behaviour->setSoftResetRegister(uint16_t(reg(94)));
    if (reg(16) >= 0) behaviour->setAddressRegister(uint16_t(reg(16)));
    image.behaviour = behaviour;
    return behaviour;
}

}  // namespace sim
