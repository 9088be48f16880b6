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
#include "CPortFactory.h"
#include "Clock.h"
#include "DeviceDbImage.h"
#include "DeviceTestFolder.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "SProjectManager.h"
#include "ScriptedUi.h"
#include "SimRegisters.h"
#include "SimulatedLine.h"
#include "StaticIniFile.h"
#include "TDocParamDump.h"
#include "UiService.h"
#include "VireoInstrument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace vireotest {

class VireoLine : public ::testing::Test
{
protected:
    VireoLine()
    {
        CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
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
        behaviour = sim::giveVireoBehaviour(instrument);
        ASSERT_NE(behaviour, nullptr);
        if (locked) {
            instrument.image.locked = true;
            instrument.image.unlockRegister = reg(86);
            instrument.image.accessCode = CDeviceVireo::accessCode();
        }
        line->simulator().addSlave(instrument.image);
        address_ = address;
    }

    bool has(int id) const { return testsupport::findRegister(instrument, id) != nullptr; }
    uint16_t reg(int id) const { return testsupport::registerAddress(instrument, id); }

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
    float simFloat(uint16_t r) const { return testsupport::floatAt(line->simulator(), address_, r); }
    void setFloat(uint16_t r, float f) { testsupport::setFloatAt(line->simulator(), address_, r, f); }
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
    // The values these tests give and compare are written with the point, whatever the desktop's
    // language; a test of the comma sets it itself.
    platform::ScopedFormatSettings pointFormat{QChar('.'), QChar(',')};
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
