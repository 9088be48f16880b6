#pragma once
// Gives an instrument made from the device database what a Vireo instrument does beyond its
// registers (VireoBehaviour): its lookup tables of 256 registers, banked behind LutAccess from
// generation 4 on, with the PID sets behind PidAccess and Press_PIDAccess; generation 3's six
// tables of 298 registers each and its PID sets behind PidSelect; the unanswered soft reset and the address register that moves it.
// Header only; it needs the device library, like DeviceDbImage.

#include "DeviceDbImage.h"
#include "VireoBehaviour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace sim {

namespace vireo {

inline const TRegisterDefinition* definition(const DbInstrument& instrument, int id)
{
    for (const TRegisterDefinition& d : instrument.registers)
        if (static_cast<int>(d.reg.orderId) == id)
            return &d;
    return nullptr;
}

// Registers of the names that begin with "#" (per table) or "##" (per PID set).
inline std::vector<std::pair<uint16_t, uint16_t>> rangesOf(const DbInstrument& instrument, bool pidSets)
{
    std::vector<std::pair<uint16_t, uint16_t>> list;
    for (const TRegisterDefinition& d : instrument.registers) {
        const QString& n = d.reg.registerName;
        const bool twice = n.startsWith(QStringLiteral("##"));
        if (!n.startsWith(QLatin1Char('#')) || twice != pidSets)
            continue;
        const int id = static_cast<int>(d.reg.orderId);
        // a table parameter names its first block of 64; the table is 256 registers long
        const bool table = id == 55 || id == 56 || id == 57;
        list.push_back({d.reg.registerAddress, table ? uint16_t(256) : d.reg.registerCount});
    }
    return list;
}

} // namespace vireo

// Adds the behaviour to the instrument's image and returns it (nullptr for no Vireo generation).
inline std::shared_ptr<VireoBehaviour> giveVireoBehaviour(DbInstrument& instrument)
{
    if (instrument.deviceKind < 3 || instrument.deviceKind > 6)
        return nullptr;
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
        // the three curves of a calibrated table rise over all their 256 points
        for (int id : {55, 56, 57})
            if (reg(id) >= 0)
                for (int i = 0; i < 256; ++i)
                    image.registers[static_cast<uint16_t>(reg(id) + i)] = static_cast<uint16_t>(
                        static_cast<int16_t>(std::min((i - 127) * 256, 32767)));
        if (reg(52) >= 0)
            behaviour->addBank(uint16_t(reg(52)), vireo::rangesOf(instrument, false));
        if (reg(78) >= 0)
            behaviour->addBank(uint16_t(reg(78)), vireo::rangesOf(instrument, true));
        if (reg(195) >= 0 && reg(196) >= 0 && reg(199) >= 0)
            behaviour->addBank(uint16_t(reg(195)), {{uint16_t(reg(196)), uint16_t(reg(199) + 2 - reg(196))}});
    } else if (reg(29) >= 0) {
        // six tables of 298 registers from the first per-table register on: table 0 is the working
        // table, 1 to 5 the stored ones (the five tables the instrument counts). Table 1 starts as a
        // copy of table 0; tables 2 to 5 differ from it in their identifier (one more per table) and
        // in their 129 flow values (scaled by 1 + n / 10), so that a search or a read of the wrong
        // table shows.
        const uint16_t first = uint16_t(reg(29));
        const int ident = reg(53);
        const int flows = reg(96);
        auto word = [&](int at) {
            const auto it = image.registers.find(uint16_t(at));
            return it == image.registers.end() ? uint16_t(0) : it->second;
        };
        for (int n = 0; n < 6; ++n)
            for (uint16_t r = 0; r < 298; ++r)
                image.registers.emplace(uint16_t(first + n * 298 + r), n > 0 ? word(first + r) : uint16_t(0));
        for (int n = 2; n < 6; ++n) {
            const int base = n * 298;
            if (ident >= 0) {
                const uint32_t id = ((uint32_t(word(ident)) << 16) | word(ident + 1)) + uint32_t(n - 1);
                image.registers[uint16_t(ident + base)] = uint16_t(id >> 16);
                image.registers[uint16_t(ident + base + 1)] = uint16_t(id & 0xFFFF);
            }
            for (int k = 0; flows >= 0 && k < 129; ++k) {
                const int at = flows + 2 * k;
                uint32_t bits = (uint32_t(word(at)) << 16) | word(at + 1);
                float value;
                std::memcpy(&value, &bits, 4);
                value = value * (1.0f + float(n) / 10.0f) + float(n);
                std::memcpy(&bits, &value, 4);
                image.registers[uint16_t(at + base)] = uint16_t(bits >> 16);
                image.registers[uint16_t(at + base + 1)] = uint16_t(bits & 0xFFFF);
            }
        }
        if (reg(87) >= 0)
            behaviour->setTableSelect(uint16_t(reg(87)), first, 298, 298, 4);
    }
    // generation 3 keeps its PID sets behind PidSelect
    if (instrument.deviceKind == 3 && reg(88) >= 0)
        behaviour->addBank(uint16_t(reg(88)), vireo::rangesOf(instrument, true));
    if (reg(94) >= 0)
        behaviour->setSoftResetRegister(uint16_t(reg(94)));
    if (reg(16) >= 0)
        behaviour->setAddressRegister(uint16_t(reg(16)));
    image.behaviour = behaviour;
    return behaviour;
}

// Gives an instrument of generation 4 to 6 the lookup tables a calibrated instrument holds: each of
// its LutCount tables an identifier, a gas and a range of its own within its calibrated range
// (Offset_k0 times kn_sccm), and table 2, the first one a user can pick, selected and shown. Call
// after giveVireoBehaviour; false (nothing changed) for another generation or a map without tables.
inline bool giveCalibratedTables(DbInstrument& instrument, VireoBehaviour& behaviour)
{
    if (instrument.deviceKind < 4 || instrument.deviceKind > 6)
        return false;
    const TRegisterDefinition* count = vireo::definition(instrument, 58);
    const TRegisterDefinition* select = vireo::definition(instrument, 87);
    const TRegisterDefinition* access = vireo::definition(instrument, 52);
    if (!count || !select || !access)
        return false;
    SlaveImage& image = instrument.image;
    const uint16_t tables = image.registers[count->reg.registerAddress];
    if (tables < 2)
        return false;
    struct Gas {
        const char* shortName;
        const char* name;
        double range;
        double calibrated;
    };
    static const Gas gases[] = {{"N2", "Nitrogen", 100, 120},      {"Ar", "Argon", 50, 80},
                                {"He", "Helium", 200, 250},        {"O2", "Oxygen", 100, 150},
                                {"CO2", "Carbon dioxide", 40, 60}, {"H2", "Hydrogen", 300, 400}};
    // the per-table registers as the window shows them now: every table starts from them
    const std::vector<std::pair<uint16_t, uint16_t>> ranges = vireo::rangesOf(instrument, false);
    std::map<uint16_t, uint16_t> window;
    for (const auto& range : ranges)
        for (uint32_t r = range.first; r < static_cast<uint32_t>(range.first) + range.second; ++r)
            window[static_cast<uint16_t>(r)] = image.registers[static_cast<uint16_t>(r)];
    const double knSccm = [&] {
        const TRegisterDefinition* d = vireo::definition(instrument, 63);
        if (!d)
            return 1.0;
        const uint32_t bits = (uint32_t(window[d->reg.registerAddress]) << 16) | window[d->reg.registerAddress + 1];
        float f;
        std::memcpy(&f, &bits, 4);
        return std::isfinite(f) && f > 0 ? double(f) : 1.0;
    }();
    std::map<uint16_t, std::map<uint16_t, uint16_t>> tableWords;
    for (uint16_t n = 1; n <= tables; ++n) {
        std::map<uint16_t, uint16_t> words = window;
        const Gas& gas = gases[(n - 1) % (sizeof gases / sizeof gases[0])];
        auto put = [&](int id, const QString& value) {
            const TRegisterDefinition* d = vireo::definition(instrument, id);
            std::vector<uint16_t> coded;
            if (d && encodeCastValue(d->reg.castType, value, d->reg.registerCount, &coded))
                for (size_t i = 0; i < coded.size(); ++i)
                    words[static_cast<uint16_t>(d->reg.registerAddress + i)] = coded[i];
        };
        put(53, QString::number(1000 + n));
        put(34, QString::fromLatin1(gas.shortName));
        put(35, QString::fromLatin1(gas.name));
        put(29, QString::number(gas.range));
        put(66, QString::number(gas.calibrated / knSccm));
        tableWords[n] = words;
    }
    for (const auto& table : tableWords) {
        std::vector<uint16_t> words;
        uint16_t first = table.second.begin()->first;
        uint16_t next = first;
        for (const auto& w : table.second) {
            if (w.first != next) {
                behaviour.setBankWords(access->reg.registerAddress, table.first, first, words);
                words.clear();
                first = w.first;
            }
            words.push_back(w.second);
            next = static_cast<uint16_t>(w.first + 1);
        }
        behaviour.setBankWords(access->reg.registerAddress, table.first, first, words);
    }
    for (const auto& w : tableWords[2])
        image.registers[w.first] = w.second;
    image.registers[access->reg.registerAddress] = 2;
    image.registers[select->reg.registerAddress] = 2;
    return true;
}

} // namespace sim
