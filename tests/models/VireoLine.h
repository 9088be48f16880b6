#pragma once
// A Vireo instrument from the device database on the simulator's pseudo-terminal, with what the models
// need of it: lookup tables and PID sets banked behind their selector registers, the lock that the
// access code releases, the generation-3 table layout, the unanswered soft reset and the address
// register that moves the instrument after its answer. The program's settings image lives in a test
// folder of its own, the clock steps on every sleep and message boxes are scripted.

#include "CDeviceVireo.h"
#include "CException.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "Clock.h"
#include "DeviceDbImage.h"
#include "DeviceTestFolder.h"
#include "IniFile.h"
#include "SProjectManager.h"
#include "ScriptedUi.h"
#include "SimulatedLine.h"
#include "StaticIniFile.h"
#include "TDocParamDump.h"
#include "UiService.h"
#include "VireoBehaviour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace vireotest {

class VireoLine : public ::testing::Test
{
protected:
    VireoLine()
    {
        staticIniFile().setFileName(folder.path() + QStringLiteral("Trelvan.INI"));
        line = std::make_unique<testsupport::SimulatedLine>(staticIniFile(), QStringLiteral("COM5"));
        portSettings = std::make_unique<CInterfaceSettings>(QStringLiteral("COM5"));
    }
    ~VireoLine() override
    {
        line.reset();
        staticIniFile().setFileName(QString());
        SProjectManager::destroyInstance();
    }

    // The instrument of a firmware version at an address, with its behaviour; locked: it refuses
    // writes until the access code came.
    void addInstrument(const QString &version, uint8_t address, const QString &serial = QStringLiteral("40012345"),
                       bool locked = false)
    {
        QString error;
        instrument = sim::DbInstrument();
        ASSERT_TRUE(sim::buildDbInstrument(folder.path(), version, address, serial, &instrument, &error))
            << error.toStdString();
        behaviour = std::make_shared<sim::VireoBehaviour>();
        if (instrument.deviceKind >= 4) {
            // a table parameter names its first block of 64; the table is 256 registers long
            for (int id : {55, 56, 57})
                for (uint16_t r = 0; r < 256; ++r)
                    instrument.image.registers.emplace(uint16_t(reg(id) + r), uint16_t(0));
            behaviour->addBank(reg(52), ranges(QStringLiteral("#")));
            behaviour->addBank(reg(78), ranges(QStringLiteral("##")));
            if (has(195))
                behaviour->addBank(reg(195), {{reg(196), quint16(reg(199) + 2 - reg(196))}});
        } else {
            // five tables of 298 registers from the first per-table register on; the flow values
            // are 129 floats of each table
            const uint16_t first = reg(29);
            for (int n = 0; n < 5; ++n)
                for (uint16_t r = 0; r < 298; ++r) {
                    const uint16_t at = uint16_t(first + n * 298 + r);
                    if (!instrument.image.registers.count(at))
                        instrument.image.registers[at] = 0;
                    if (n > 0 && instrument.image.registers.count(uint16_t(first + r)))
                        instrument.image.registers[at] = instrument.image.registers[uint16_t(first + r)];
                }
        }
        behaviour->setSoftResetRegister(reg(94));
        behaviour->setAddressRegister(reg(16));
        instrument.image.behaviour = behaviour;
        if (locked) {
            instrument.image.locked = true;
            instrument.image.unlockRegister = reg(86);
            instrument.image.accessCode = CDeviceVireo::accessCode();
        }
        line->simulator().addSlave(instrument.image);
        address_ = address;
    }

    std::vector<std::pair<uint16_t, uint16_t>> ranges(const QString &prefix) const
    {
        std::vector<std::pair<uint16_t, uint16_t>> list;
        for (const TRegisterDefinition &d : instrument.registers) {
            const QString &n = d.reg.registerName;
            const bool banked = prefix == QLatin1String("##") ? n.startsWith(prefix)
                                                              : n.startsWith(prefix) && !n.startsWith(QStringLiteral("##"));
            const int id = int(d.reg.orderId);
            const bool table = id == 55 || id == 56 || id == 57;
            if (banked)
                list.push_back({d.reg.registerAddress, table ? uint16_t(256) : d.reg.registerCount});
        }
        return list;
    }
    bool has(int id) const
    {
        for (const TRegisterDefinition &d : instrument.registers)
            if (int(d.reg.orderId) == id)
                return true;
        return false;
    }
    uint16_t reg(int id) const
    {
        for (const TRegisterDefinition &d : instrument.registers)
            if (int(d.reg.orderId) == id)
                return d.reg.registerAddress;
        ADD_FAILURE() << "no register for id " << id;
        return 0;
    }

    // A device of class T on the line; offline: nothing is sent while it is made.
    template <class T>
    std::unique_ptr<T> makeDevice(int address, bool offline = false)
    {
        return std::make_unique<T>(address, portSettings.get(), offline);
    }

    sim::InstrumentSimulator &simulator() { return line->simulator(); }
    std::vector<sim::LoggedRequest> log() const { return line->simulator().requestLog(); }
    void clearLog() { line->simulator().clearLog(); }
    uint16_t word(uint16_t r) const { return line->simulator().registerValue(address_, r); }
    float simFloat(uint16_t r) const
    {
        const std::vector<uint16_t> w = line->simulator().registerValues(address_, r, 2);
        const uint32_t u = (uint32_t(w[0]) << 16) | w[1];
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    void setFloat(uint16_t r, float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        line->simulator().setRegisters(address_, r, {uint16_t(u >> 16), uint16_t(u & 0xFFFF)});
    }
    void inject(sim::FaultKind kind, int times = 1)
    {
        sim::Fault f;
        f.kind = kind;
        f.times = times;
        line->simulator().injectFault(f);
    }
    // Writes seen by the simulator, as (register, function code).
    std::vector<std::pair<uint16_t, uint8_t>> writes() const
    {
        std::vector<std::pair<uint16_t, uint8_t>> list;
        for (const auto &r : log())
            if (r.function == 6 || r.function == 16)
                list.push_back({r.reg, r.function});
        return list;
    }

    devicetest::DeviceTestFolder folder;
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    std::unique_ptr<testsupport::SimulatedLine> line;
    std::unique_ptr<CInterfaceSettings> portSettings;
    sim::DbInstrument instrument;
    std::shared_ptr<sim::VireoBehaviour> behaviour;
    uint8_t address_ = 1;
};

// The error list's messages, outermost last.
inline QStringList messages(const CExceptions &e)
{
    QStringList list;
    for (const CException &r : e.records())
        list << r.getMessage();
    return list;
}

} // namespace vireotest
