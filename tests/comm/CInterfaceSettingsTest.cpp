// Port settings in the port's own section of the settings file.

#include "CInterfaceSettings.h"
#include "CException.h"
#include "IniFile.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

namespace {

// The settings object is shared by the whole test program, so each test points it at its own
// temporary folder and lets go of it afterwards.
class PortSettings : public ::testing::Test
{
protected:
    void SetUp() override { ini.setFileName(folder.settingsFile()); }
    void TearDown() override
    {
        // This runs before the folder member is destroyed, so the shared object does not keep the
        // name of a file in a folder that is gone. Clearing the provider keeps one test's chosen
        // port out of the next.
        ini.setFileName(QString());
        CInterfaceSettings::setChosenPortProvider(nullptr);
    }
    testsupport::TestProgramFolder folder{false};
    platform::CIniFile& ini = staticIniFile();
};

void expectDefaults(const CInterfaceSettings& s)
{
    EXPECT_EQ(s.interfaceType, 0);
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(s.byteSize, 8);
    EXPECT_EQ(s.protocol, 1);
    EXPECT_TRUE(s.sendBlock);
    EXPECT_TRUE(s.receiveBlock);
}

TEST_F(PortSettings, MissingSectionGivesTheDefaults)
{
    CInterfaceSettings s("COM3");
    EXPECT_EQ(s.interfaceName, "COM3");
    expectDefaults(s);
}

TEST_F(PortSettings, MissingKeysReadAsTheirDefaults)
{
    folder.writeSettings("[COM4]\r\nbaudRate=19200\r\nparity=2\r\nreceiveBlock=0\r\n");
    // The text was written to disk past the settings object, so it has to read the file again
    // before the port settings are loaded.
    ini.reload();
    CInterfaceSettings s("COM4");
    EXPECT_EQ(s.baudRate, 19200u);
    EXPECT_EQ(s.parity, 2);
    EXPECT_FALSE(s.receiveBlock);
    EXPECT_TRUE(s.sendBlock);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(s.protocol, 1);
}

TEST_F(PortSettings, SaveWritesTheEightKeysInOrderAndPutsTheFileOnDisk)
{
    folder.writeSettings("[com7]\r\nDevice=/dev/ttyUSB0\r\nsendBlock=0\r\n");
    ini.reload();
    CInterfaceSettings s("COM7");
    s.baudRate = 38400;
    s.stopBits = 0;
    s.sendBlock = true;
    s.receiveBlock = true;
    s.save();
    // The section is found although its name differs in case, and it keeps its spelling. Device is
    // left alone, sendBlock changes from 0 to -1 where it stands, and the seven missing keys are
    // appended in saving order.
    EXPECT_EQ(folder.readSettings(),
              "[com7]\r\nDevice=/dev/ttyUSB0\r\nsendBlock=-1\r\ninterfaceType=0\r\nbaudRate=38400\r\nparity=0\r\n"
              "stopBits=0\r\nbyteSize=8\r\nprotocol=1\r\nreceiveBlock=-1\r\n");

    CInterfaceSettings fresh("COM9");
    fresh.save();
    // A second object on the same path sees only what reached the disk, so this fails if save()
    // merely changed the shared object in memory.
    platform::CIniFile reread(folder.settingsFile());
    EXPECT_EQ(reread.readSection("COM9"), (QStringList{"interfaceType", "baudRate", "parity", "stopBits", "byteSize",
                                                       "protocol", "receiveBlock", "sendBlock"}));
    EXPECT_EQ(reread.readString("COM9", "receiveBlock", ""), "-1");
    EXPECT_EQ(reread.readString("COM9", "sendBlock", ""), "-1");

    CInterfaceSettings back("COM7");
    EXPECT_EQ(back.baudRate, 38400u);
    EXPECT_EQ(back.stopBits, 0);
    EXPECT_EQ(back.configuredDevice(), "/dev/ttyUSB0");
}

TEST_F(PortSettings, LoadWithoutDefaultsLeavesFieldsOfAMissingSection)
{
    CInterfaceSettings s("COM1");
    s.baudRate = 1200;
    // No settings were written, so COM2 has no section. With false the 1200 set above survives,
    // with true the field goes back to 9600.
    s.load("COM2", false);
    EXPECT_EQ(s.baudRate, 1200u);
    s.load("COM2", true);
    EXPECT_EQ(s.baudRate, 9600u);
}

TEST_F(PortSettings, BadNumbers)
{
    // Bad entries are not handled alike. An unreadable baud rate shows one message box and loads
    // as 0, while an unreadable interfaceType or sendBlock makes the constructor throw. Flags do
    // accept the word "true" and a nonzero number such as 5, but not "yes".
    testsupport::ScriptedUiScope ui;
    folder.writeSettings("[COM1]\r\nbaudRate=fast\r\n[COM2]\r\ninterfaceType=serial\r\n[COM3]\r\nsendBlock=yes\r\n"
                         "[COM4]\r\nreceiveBlock=true\r\nsendBlock=5\r\n");
    ini.reload();
    CInterfaceSettings s("COM1");
    EXPECT_EQ(s.baudRate, 0u);
    EXPECT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_THROW(CInterfaceSettings("COM2"), CExceptions);
    EXPECT_THROW(CInterfaceSettings("COM3"), CExceptions);
    CInterfaceSettings words("COM4");
    EXPECT_TRUE(words.receiveBlock);
    EXPECT_TRUE(words.sendBlock);
}

TEST_F(PortSettings, PortsUseTheProgramsSettings) { EXPECT_EQ(CInterfaceSettings::settingsFile(), &staticIniFile()); }

TEST_F(PortSettings, EmptyNameTakesTheChosenPort)
{
    folder.writeSettings("[COM12]\r\nbaudRate=4800\r\n");
    ini.reload();
    // The provider must be set before the object is built, because the constructor resolves the
    // empty name and loads that port's section at once.
    CInterfaceSettings::setChosenPortProvider([] { return QStringLiteral("COM12"); });
    CInterfaceSettings s("");
    EXPECT_EQ(s.interfaceName, "COM12");
    EXPECT_EQ(s.baudRate, 4800u);
}

} // namespace
