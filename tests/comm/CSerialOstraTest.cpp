// The Ostra port against the Ostra simulator on a pseudo-terminal, through the real serial code:
// bytes out of and into the caller's buffers, where a read ends (count, the caller's rule, the
// line's time-outs), the count of bad receives up to the lost port, shared handles and the port's
// settings. What the bytes mean is CProtocolOstra's (CProtocolOstraExchangeTest).

#include "CSerialOstra.h"
#include "CException.h"
#include "CInterfaceSettings.h"
#include "CSerial.h"
#include "Clock.h"
#include "FreeDescriptors.h"
#include "IniFile.h"
#include "OstraLine.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "SettledLines.h"
#include "StaticIniFile.h"
#include "TComMonitor.h"
#include "TestProgramFolder.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class OstraPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ini.setFileName(folder.settingsFile());
        line = std::make_unique<testsupport::OstraLine>(ini, "COM2");
    }
    void TearDown() override
    {
        ports.clear();
        line.reset();
        ini.setFileName(QString());
    }

    CSerialOstra& openPort(bool sendBlock = true)
    {
        CInterfaceSettings s("COM2");
        s.protocol = 0;
        s.sendBlock = sendBlock;
        ports.push_back(std::make_unique<CSerialOstra>("COM2", &s));
        return *ports.back();
    }

    // A command line as the instrument takes it, sent from the test's own bytes.
    static int sendCommand(CSerialOstra& port, const std::string& command, bool check = true)
    {
        const std::string line = command + "\r\n";
        port.send(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()), check, 0);
        return static_cast<int>(line.size());
    }

    // A receive into the fixture's buffer; what came, as text.
    std::string receive(CSerialOstra& port, int n, bool check = true, const CInterface::TWholeAnswer& wholeAt = {},
                        uint8_t monitorMode = 0)
    {
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        received = port.receive(buffer.data(), n, check, monitorMode, wholeAt);
        return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(std::max(received, 0)));
    }

    sim::OstraSimulator& simulator() { return line->simulator(); }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    // The line's time-outs run out only in the silence the instrument keeps on purpose, never while a
    // busy machine holds its thread back: a verdict does not depend on the load.
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    platform::CIniFile& ini = staticIniFile();
    std::unique_ptr<testsupport::OstraLine> line;
    std::vector<std::unique_ptr<CSerialOstra>> ports;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(CSerialOstra::kOstraBufferSize + 16, 0);
    int received = 0;
};

TEST_F(OstraPort, CommandsAreEchoedByteForByte)
{
    CSerialOstra& port = openPort();
    ASSERT_FALSE(port.notOpen);
    EXPECT_EQ(port.getMonitor()->window()->windowTitle(), "COM2: 9600Baud");
    const int n = sendCommand(port, "SETMODE=1");
    EXPECT_EQ(receive(port, n), "SETMODE=1\r\n");
    EXPECT_EQ(buffer[11], 0xEE) << "nothing is written behind the bytes read";
    EXPECT_EQ(simulator().mode(), 1);

    // The whole image range in one read, as the device model asks for it.
    const int m = sendCommand(port, "REEPROM=130E");
    receive(port, m);
    receive(port, 0x130E + 1, true, {}, 1);
    ASSERT_EQ(received, 0x130F);
    const std::vector<uint8_t> image = simulator().image();
    EXPECT_EQ(std::memcmp(buffer.data(), image.data(), 0x130F), 0);
    EXPECT_EQ(receive(port, 2), "OK");
    EXPECT_EQ(port.wrongLengthCount, 0);
    EXPECT_EQ(port.emptyReadCount, 0);
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_F(OstraPort, TheTwentyFirstWrongLengthReceiveLosesThePort)
{
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::silence, -1);
    // Nothing comes back: each one-byte receive is of the wrong length.
    for (int i = 1; i <= 20; ++i) {
        sendCommand(port, "GETFV");
        receive(port, 1);
        ASSERT_EQ(port.wrongLengthCount, i);
        ASSERT_FALSE(port.portLost);
    }
    sendCommand(port, "GETFV");
    try {
        receive(port, 1);
        FAIL() << "the 21st wrong-length receive must lose the port";
    } catch (const CPortLost& lost) {
        EXPECT_EQ(lost.getNumber(), 10000);
    }
    EXPECT_TRUE(port.portLost);
    EXPECT_EQ(port.wrongLengthCount, 0) << "the count starts afresh";
}

TEST_F(OstraPort, ShortRepliesCountAndAFullReplyResetsTheCount)
{
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::shortReply, 3, "SETMODE", 2);
    for (int i = 1; i <= 3; ++i) {
        const int n = sendCommand(port, "SETMODE=1");
        EXPECT_EQ(receive(port, n), "SETMODE=1") << "what came";
        EXPECT_EQ(port.wrongLengthCount, i);
    }
    // A wrong-length receive is shown in the monitor twice.
    const QStringList lines = port.getMonitor()->lines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[1].endsWith("<--SETMODE=1")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("<--SETMODE=1")) << lines[2].toStdString();
    const int n = sendCommand(port, "SETMODE=2");
    receive(port, n);
    EXPECT_EQ(port.wrongLengthCount, 0);
}

TEST_F(OstraPort, EmptyRequestsCountByTwoAndTheEleventhLosesThePort)
{
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::silence, -1);
    sendCommand(port, "GETFV");
    receive(port, 1); // one wrong-length receive, kept across the empty ones
    for (int i = 1; i <= 10; ++i) {
        receive(port, 0);
        ASSERT_EQ(port.emptyReadCount, 2 * i);
    }
    EXPECT_EQ(port.wrongLengthCount, 1) << "an empty request does not reset the wrong-length count";
    try {
        receive(port, 0);
        FAIL() << "the 11th empty request must lose the port";
    } catch (const CPortLost& lost) {
        EXPECT_EQ(lost.getNumber(), 10002);
    }
    EXPECT_TRUE(port.portLost);
    EXPECT_EQ(port.emptyReadCount, 0);
    receive(port, 0);
    sendCommand(port, "GETFV");
    receive(port, 1);
    EXPECT_EQ(port.emptyReadCount, 2) << "a wrong-length receive does not reset the empty count";
    EXPECT_EQ(port.wrongLengthCount, 2);
}

TEST_F(OstraPort, UncheckedReceivesNeverCountAndResetEverything)
{
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::silence, -1);
    sendCommand(port, "GETFV");
    receive(port, 1);
    receive(port, 0);
    port.wrongLengthCount = 20; // one short of the limit
    port.portLost = true;
    for (int i = 0; i < 3; ++i) {
        sendCommand(port, "GETFV", false);
        EXPECT_NO_THROW(receive(port, 1, false));
        EXPECT_EQ(port.wrongLengthCount, 0);
        EXPECT_EQ(port.emptyReadCount, 0);
        EXPECT_FALSE(port.portLost);
    }
    EXPECT_NO_THROW(receive(port, 0, false));
    EXPECT_EQ(port.emptyReadCount, 0);
}

TEST_F(OstraPort, AnErrorReplyIsHandedBackAsBytesWithoutAWord)
{
    // Telling the user is the protocol's part; the port only moves the bytes.
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::errorReply, 1, "SETMODE", 1, '7');
    sendCommand(port, "SETMODE=1");
    EXPECT_EQ(receive(port, 9), "Error 7\r\n");
    EXPECT_EQ(port.wrongLengthCount, 0) << "nine bytes were asked for and came";
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
    EXPECT_EQ(simulator().mode(), 0) << "the instrument refused the command";
}

TEST_F(OstraPort, APauseEndsAReadOnlyWhenItIsLongerThanTheGapAfterTheLastByte)
{
    // The image comes in two parts; the pause starts with the read. A pause longer than the gap
    // ends the read however the waits are sliced; a shorter one does not.
    struct Case {
        int pauseMs;
        int expected;
    };
    const int whole = 0x130E + 1;
    for (const Case& c : {Case{300, whole}, Case{800, 100}, Case{950, 100}}) {
        CSerialOstra& port = openPort();
        const int n = static_cast<int>(std::strlen("REEPROM=130E\r\n"));
        sim::OstraFault pause;
        pause.kind = sim::OstraFaultKind::pauseInReply;
        pause.command = "REEPROM";
        pause.bytes = n + 100;
        pause.pauseMs = c.pauseMs;
        simulator().injectFault(pause);
        sendCommand(port, "REEPROM=130E");
        receive(port, n);
        receive(port, whole);
        EXPECT_EQ(received, c.expected) << c.pauseMs;
        // Let the rest of a cut reply come and go before the next case.
        ASSERT_TRUE(testsupport::waitForSettledLines(60000, [&] { receive(port, whole, false); })) << c.pauseMs;
        port.purge();
        ports.clear();
        simulator().clearLog();
    }
}

TEST_F(OstraPort, TheCallersEndRuleEndsTheReadAndLeavesWhatFollowsOnTheLine)
{
    // The echo of "SETMODE=1" followed by nothing: a rule that finds the answer whole after k bytes
    // ends the read there, and the rest is still on the line for the next read.
    struct Case {
        const char* name;
        CInterface::TWholeAnswer wholeAt;
        int asked;
        std::string first;
        bool counted; // a wrong-length receive
    };
    auto afterBytes = [](int k) { return [k](const uint8_t*, int got) { return got == k; }; };
    auto atChar = [](char c) { return [c](const uint8_t* bytes, int got) { return bytes[got - 1] == c; }; };
    const Case cases[] = {
        {"no rule", {}, 11, "SETMODE=1\r\n", false},
        {"whole after 4 bytes", afterBytes(4), 11, "SETM", false},
        {"whole at '='", atChar('='), 11, "SETMODE=", false},
        {"a rule never met, all bytes asked for", atChar('#'), 11, "SETMODE=1\r\n", false},
        {"a rule never met, more asked than come", atChar('#'), 14, "SETMODE=1\r\n", true},
    };
    CSerialOstra& port = openPort();
    for (const Case& c : cases) {
        port.wrongLengthCount = 0;
        sendCommand(port, "SETMODE=1");
        EXPECT_EQ(receive(port, c.asked, true, c.wholeAt), c.first) << c.name;
        EXPECT_EQ(port.wrongLengthCount, c.counted ? 1 : 0) << c.name;
        const std::string rest = std::string("SETMODE=1\r\n").substr(c.first.size());
        EXPECT_EQ(receive(port, static_cast<int>(rest.size()), false), rest)
            << c.name << ": the rest stays on the line";
    }
}

TEST_F(OstraPort, PortsOfOneLineShareOneHandleWithTheVireoPorts)
{
    CSerialOstra& first = openPort();
    CSerialOstra& second = openPort();
    ASSERT_FALSE(first.notOpen);
    ASSERT_FALSE(second.notOpen);
    {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        ASSERT_EQ(CInterface::getUsedPorts().count("COM2"), 1u);
        EXPECT_EQ(CInterface::getUsedPorts()["COM2"].count, 2);
    }
    CInterfaceSettings s("COM2");
    auto vireo = std::make_unique<CSerial>("COM2", &s);
    EXPECT_FALSE(vireo->notOpen);
    vireo.reset();
    ports.erase(ports.begin());
    {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        ASSERT_EQ(CInterface::getUsedPorts().count("COM2"), 1u);
        EXPECT_EQ(CInterface::getUsedPorts()["COM2"].count, 1);
    }
    // The remaining user still talks through the shared handle.
    const int n = sendCommand(*ports.front(), "SETMODE=2");
    receive(*ports.front(), n);
    EXPECT_EQ(simulator().mode(), 2);
    ports.clear();
    std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
    EXPECT_EQ(CInterface::getUsedPorts().count("COM2"), 0u);
}

TEST_F(OstraPort, AStaleHandleIsReplacedAndAVanishedLineCannotBeSentTo)
{
    CSerialOstra& port = openPort();
    CSerialOstra& byteWise = openPort(false);
    simulator().vanish();
    // a send to a vanished line is a lost line, checked or not, in either send mode
    try {
        sendCommand(port, "GETFV");
        FAIL() << "a send to a vanished line must fail";
    } catch (const CPortLost& lost) {
        EXPECT_EQ(lost.getNumber(), 10000);
    }
    const uint8_t command[] = {'G', 'E', 'T', 'F', 'V', '\r', '\n'};
    EXPECT_THROW(byteWise.send(command, 7, false, 0), CPortLost);

    // A new line under the same name: the stale handle in the table is dropped, the port opened anew.
    line.reset();
    line = std::make_unique<testsupport::OstraLine>(ini, "COM2");
    CSerialOstra& fresh = openPort();
    ASSERT_FALSE(fresh.notOpen);
    {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        EXPECT_EQ(CInterface::getUsedPorts().at("COM2").count, 1);
    }
    const int n = sendCommand(fresh, "SETMODE=1");
    EXPECT_EQ(receive(fresh, n), "SETMODE=1\r\n");
    EXPECT_EQ(simulator().mode(), 1);
}

TEST_F(OstraPort, AnOldPortObjectLeavesANewHandleWithTheDeadHandlesNumberAlone)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CInterfaceSettings s("COM2");
    s.protocol = 0;
    auto old = std::make_unique<CSerialOstra>("COM2", &s);
    ASSERT_FALSE(old->notOpen);
    const int oldFd = CInterface::getUsedPorts().at("COM2").handle;
    simulator().vanish();

    // The line comes back; every free descriptor number below the dead handle's is taken, so the
    // new handle gets the dead one's number again.
    line.reset();
    line = std::make_unique<testsupport::OstraLine>(ini, "COM2");
    testsupport::HeldDescriptors held;
    held.takeAllBelow(oldFd);
    CSerialOstra& fresh = openPort();
    held.release();
    ASSERT_FALSE(fresh.notOpen);
    ASSERT_EQ(CInterface::getUsedPorts().at("COM2").handle, oldFd);

    old.reset(); // the old object's close
    ASSERT_EQ(CInterface::getUsedPorts().count("COM2"), 1u);
    EXPECT_EQ(CInterface::getUsedPorts().at("COM2").count, 1);
    const int n = sendCommand(fresh, "SETMODE=1");
    EXPECT_EQ(receive(fresh, n), "SETMODE=1\r\n");
    EXPECT_EQ(simulator().mode(), 1);
}

TEST_F(OstraPort, APortThatCannotBeOpenedIsReportedAfterItsAttempts)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    ini.writeString("COM9", "Device", folder.file("no-such-device"));
    CInterfaceSettings s("COM9");
    s.protocol = 0;
    CSerialOstra port("COM9", &s);
    EXPECT_TRUE(port.notOpen);
    EXPECT_GE(clock.elapsedMs(), 100u * 100u) << "a hundred attempts, 100 ms apart";
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes().first().text, SLanguageManager::getText(648) + "-> COM9");
    EXPECT_EQ(ui.ui.messageBoxes().first().caption, SLanguageManager::getText(679));
}

TEST_F(OstraPort, SizeLimitsAreKept)
{
    CSerialOstra& port = openPort();
    try {
        receive(port, CSerialOstra::kMaxReceive + 1);
        FAIL() << "no answer of the instrument is longer than kMaxReceive";
    } catch (const CExceptions& e) {
        EXPECT_EQ(e.first().getCode(), 2);
    }
    EXPECT_THROW(port.send(buffer.data(), CSerialOstra::kMaxSend + 1, true, 0), CExceptions);
}

TEST_F(OstraPort, SettingsAreAppliedAndSaved)
{
    CSerialOstra& port = openPort();
    CInterfaceSettings changed("COM2");
    changed.baudRate = 19200;
    changed.protocol = 7;
    changed.sendBlock = false;
    EXPECT_TRUE(port.applySettings(changed));
    EXPECT_EQ(port.dcb.baudRate, 19200u);
    EXPECT_EQ(port.getSettings()->protocol, 0) << "neither the protocol nor the block flags are taken";
    EXPECT_TRUE(port.getSettings()->sendBlock);
    EXPECT_EQ(port.getMonitor()->window()->windowTitle(), "COM2: 19200Baud");
    port.saveSettings();
    platform::CIniFile reread(folder.settingsFile());
    EXPECT_EQ(reread.readString("COM2", "baudRate", ""), "19200");
    EXPECT_EQ(reread.readString("COM2", "protocol", ""), "0");
    EXPECT_EQ(reread.readString("COM2", "sendBlock", ""), "-1");
}

} // namespace
