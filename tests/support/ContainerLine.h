#pragma once
// The device container against Vireo instruments from the device database on the simulator's
// pseudo-terminal, reached as "COM5" through the program's settings image in a test folder. The
// clock steps on every sleep and message boxes are scripted; the real device models are registered.

#include "CDeviceContainer.h"
#include "CDeviceFactory.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "Clock.h"
#include "DeviceDbImage.h"
#include "DeviceModels.h"
#include "DeviceTestFolder.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "ScriptedUi.h"
#include "SimRegisters.h"
#include "SimulatedLine.h"
#include "StaticIniFile.h"
#include "UiService.h"
#include "deviceNew.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace containertest {

class ContainerLine : public ::testing::Test
{
protected:
    ContainerLine()
    {
        registerDeviceModels(container()->models());
        CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
        staticIniFile().setFileName(folder.path() + QStringLiteral("Trelvan.INI"));
        line = std::make_unique<testsupport::SimulatedLine>(staticIniFile(), QStringLiteral("COM5"));
        container()->setHost(host());
    }
    ~ContainerLine() override
    {
        CDeviceContainer::destroyInstance();
        line.reset();
        staticIniFile().setFileName(QString());
        SProjectManager::destroyInstance();
    }

    static CDeviceContainer *container() { return CDeviceContainer::getInstance(); }

    // A host that records the status texts and the search controls, and may act on a status text.
    TDeviceContainerHost host()
    {
        TDeviceContainerHost h;
        h.setStatusText = [this](int panel, const QString &text, const QList<TTextNo> &numbers) {
            statusTexts << text;
            if (onStatus)
                onStatus(panel, text, numbers);
        };
        h.choosePort = [this](const QString &port) { chosenPorts << port; };
        h.stopSearch = [this] {
            ++stopSearchCalls;
            container()->abortSearch();
        };
        h.setSearchControlsIdle = [this](bool idle) { idleCalls << idle; };
        return h;
    }

    // A database instrument of a firmware version at an address.
    sim::DbInstrument addInstrument(const QString &version, uint8_t address, const QString &serial)
    {
        QString error;
        sim::DbInstrument instrument;
        EXPECT_TRUE(sim::buildDbInstrument(folder.path(), version, address, serial, &instrument, &error))
            << error.toStdString();
        line->simulator().addSlave(instrument.image);
        if (serialRegister == 0)
            if (const TRegisterSetMb *r = testsupport::findRegister(instrument, OID_SerialNumber))
                serialRegister = r->registerAddress;
        return instrument;
    }

    // Something at each of these addresses that answers the serial number question with 0 at once,
    // so that a whole scan does not wait for the port's time-out at every empty address.
    // Blank answerers at every bus address from first to 247 where no instrument is.
    void addBlankAnswerersFrom(int first)
    {
        std::vector<int> addresses;
        for (int a = first; a <= 247; ++a)
            addresses.push_back(a);
        addBlankAnswerers(addresses);
    }

    void addBlankAnswerers(const std::vector<int> &addresses)
    {
        ASSERT_NE(serialRegister, 0) << "add an instrument first";
        for (int a : addresses) {
            if (line->simulator().hasSlave(uint8_t(a)))
                continue;
            line->addSlave(uint8_t(a), serialRegister, {0, 0});
        }
    }

    // The section of a saved instrument.
    void saveSection(const QString &serial, int type, const QString &address, const QString &isOn,
                     const QString &port = QStringLiteral("COM5"))
    {
        platform::CIniFile &ini = staticIniFile();
        const QString section = QStringLiteral("Device") + serial;
        ini.writeString(section, QStringLiteral("interfaceName"), port);
        ini.writeString(section, QStringLiteral("SoftwareVersion"), QStringLiteral("4.4.12"));
        ini.writeString(section, QStringLiteral("DeviceType"), QString::number(type));
        ini.writeString(section, QStringLiteral("ModbusAddress"), address);
        ini.writeString(section, QStringLiteral("DeviceIsOn"), isOn);
    }

    bool hasSection(const QString &serial) const
    {
        return staticIniFile().sectionExists(QStringLiteral("Device") + serial);
    }

    // The bus addresses asked for the serial number, in order.
    std::vector<int> serialQuestions() const
    {
        std::vector<int> addresses;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            if (r.function == 3 && r.reg == serialRegister)
                addresses.push_back(r.address);
        return addresses;
    }

    QStringList listedNames() const
    {
        QStringList names;
        for (const TDeviceListEntry &e : container()->getDevices())
            names << e.name;
        return names;
    }

    std::unique_ptr<CInterfaceSettings> settingsOf(const QString &port = QStringLiteral("COM5"))
    {
        return std::make_unique<CInterfaceSettings>(port);
    }

    devicetest::DeviceTestFolder folder;
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    std::unique_ptr<testsupport::SimulatedLine> line;
    uint16_t serialRegister = 0;

    QStringList statusTexts;
    QStringList chosenPorts;
    QList<bool> idleCalls;
    int stopSearchCalls = 0;
    std::function<void(int, const QString &, const QList<TTextNo> &)> onStatus;
};

} // namespace containertest
