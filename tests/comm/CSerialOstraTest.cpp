// The Ostra port against the Ostra simulator on a pseudo-terminal, through the real serial code:
// echoed commands, the count of bad receives up to the lost port, the instrument's "Error d"
// replies, shared handles and the port's settings.

#include "CException.h"
#include "CInterfaceSettings.h"
#include "StaticIniFile.h"
#include "CSerial.h"
#include "CSerialOstra.h"
#include "Clock.h"
#include "FreeDescriptors.h"
#include "IniFile.h"
#include "OstraLine.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TComMonitor.h"
#include "TestProgramFolder.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class OstraPort : public ::testing::Test {
protected:
    void SetUp() override {
        ini.setFileName(folder.settingsFile());
        line = std::make_unique<testsupport::OstraLine>(ini, "COM2");
    }
    void TearDown() override {
        ports.clear();
        line.reset();
        ini.setFileName(QString());
    }

    CSerialOstra& openPort(bool sendBlock = true) {
        CInterfaceSettings s("COM2");
        s.protocol = 0;
        s.sendBlock = sendBlock;
        ports.push_back(std::make_unique<CSerialOstra>(nullptr, "COM2", &s));
        return *ports.back();
    }

    // Frames a command as the device model does and sends it.
    static int sendCommand(CSerialOstra& port, const char* command, bool check = true) {
        const int n = static_cast<int>(std::strlen(command));
        std::memcpy(port.sendBuffer, command, n);
        port.sendBuffer[n] = '\r';
        port.sendBuffer[n + 1] = '\n';
        port.sendBuffer[n + 2] = 0;
        port.send(n + 2, check, 0);
        return n + 2;
    }

    sim::OstraSimulator& simulator() { return line->simulator(); }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::CIniFile& ini = staticIniFile();
    std::unique_ptr<testsupport::OstraLine> line;
    std::vector<std::unique_ptr<CSerialOstra>> ports;
};

TEST_F(OstraPort, CommandsAreEchoedByteForByte) {
    CSerialOstra& port = openPort();
    ASSERT_FALSE(port.notOpen);
    EXPECT_EQ(port.getMonitor()->window()->windowTitle(), "COM2: 9600Baud");
    const int n = sendCommand(port, "SETMODE=1");
    uint8_t* answer = port.receive(n, true, 0);
    EXPECT_EQ(answer, port.receiveBuffer);
    EXPECT_EQ(std::memcmp(answer, "SETMODE=1\r\n", 11), 0);
    EXPECT_EQ(answer[11], 0) << "a zero byte follows the bytes read";
    EXPECT_EQ(simulator().mode(), 1);

    // The whole image range in one read, as the device model asks for it.
    const int m = sendCommand(port, "REEPROM=130E");
    port.receive(m, true, 0);
    port.receive(0x130E + 1, true, 0);
    const std::vector<uint8_t> image = simulator().image();
    EXPECT_EQ(std::memcmp(port.receiveBuffer, image.data(), 0x130F), 0);
    port.receive(2, true, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(port.receiveBuffer)), "OK");
    EXPECT_EQ(port.wrongLengthCount, 0);
    EXPECT_EQ(port.emptyReadCount, 0);
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_F(OstraPort, TheTwentyFirstWrongLengthReceiveLosesThePort) {
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::silence, -1);
    // Nothing comes back: each one-byte receive is of the wrong length.
    for (int i = 1; i <= 20; ++i) {
        sendCommand(port, "GETFV");
        port.receive(1, true, 0);
        ASSERT_EQ(port.wrongLengthCount, i);
        ASSERT_FALSE(port.portLost);
    }
    sendCommand(port, "GETFV");
    try {
        port.receive(1, true, 0);
        FAIL() << "the 21st wrong-length receive must lose the port";
    } catch (const CPortLost& lost) {
        EXPECT_EQ(lost.getNumber(), 10000);
    }
    EXPECT_TRUE(port.portLost);
    EXPECT_EQ(port.wrongLengthCount, 0) << "the count starts afresh";
}

TEST_F(OstraPort, ShortRepliesCountAndAFullReplyResetsTheCount) {
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::shortReply, 3, "SETMODE", 2);
    for (int i = 1; i <= 3; ++i) {
        const int n = sendCommand(port, "SETMODE=1");
        port.receive(n, true, 0);
        EXPECT_EQ(port.wrongLengthCount, i);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(port.receiveBuffer)), "SETMODE=1") << "what came, zero-ended";
    }
    // A wrong-length receive is shown in the monitor twice.
    const QStringList lines = port.getMonitor()->lines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[1].endsWith("<--SETMODE=1")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("<--SETMODE=1")) << lines[2].toStdString();
    const int n = sendCommand(port, "SETMODE=2");
    port.receive(n, true, 0);
    EXPECT_EQ(port.wrongLengthCount, 0);
}

TEST_F(OstraPort, EmptyRequestsCountByTwoAndTheEleventhLosesThePort) {
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::silence, -1);
    sendCommand(port, "GETFV");
    port.receive(1, true, 0);  // one wrong-length receive, kept across the empty ones
    for (int i = 1; i <= 10; ++i) {
        port.receive(0, true, 0);
        ASSERT_EQ(port.emptyReadCount, 2 * i);
    }
    EXPECT_EQ(port.wrongLengthCount, 1) << "an empty request does not reset the wrong-length count";
    try {
        port.receive(0, true, 0);
        FAIL() << "the 11th empty request must lose the port";
    } catch (const CPortLost& lost) {
        EXPECT_EQ(lost.getNumber(), 10002);
    }
    EXPECT_TRUE(port.portLost);
    EXPECT_EQ(port.emptyReadCount, 0);
    port.receive(0, true, 0);
    sendCommand(port, "GETFV");
    port.receive(1, true, 0);
    EXPECT_EQ(port.emptyReadCount, 2) << "a wrong-length receive does not reset the empty count";
    EXPECT_EQ(port.wrongLengthCount, 2);
}

TEST_F(OstraPort, UncheckedReceivesNeverCountAndResetEverything) {
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::silence, -1);
    sendCommand(port, "GETFV");
    port.receive(1, true, 0);
    port.receive(0, true, 0);
    port.wrongLengthCount = 20;  // one short of the limit
    port.portLost = true;
    for (int i = 0; i < 3; ++i) {
        sendCommand(port, "GETFV", false);
        EXPECT_NO_THROW(port.receive(1, false, 0));
        EXPECT_EQ(port.wrongLengthCount, 0);
        EXPECT_EQ(port.emptyReadCount, 0);
        EXPECT_FALSE(port.portLost);
    }
    EXPECT_NO_THROW(port.receive(0, false, 0));
    EXPECT_EQ(port.emptyReadCount, 0);
}

TEST_F(OstraPort, AnErrorReplyIsShownWithTheCommandAndStillReturned) {
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::errorReply, 1, "SETMODE", 1, '7');
    sendCommand(port, "SETMODE=1");
    uint8_t* answer = port.receive(9, true, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer)), "Error 7\r\n");
    EXPECT_EQ(port.wrongLengthCount, 0) << "nine bytes were asked for and came";
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    const testsupport::ShownMessage box = ui.ui.messageBoxes().first();
    EXPECT_EQ(box.caption, SLanguageManager::getText(749));
    EXPECT_EQ(box.text, SLanguageManager::getText(746) + "\n\n" + SLanguageManager::getText(750) + "\nSETMODE=1\r\n\n\n" +
                            SLanguageManager::getText(751) + "\nError 7\r\n");
    EXPECT_EQ(simulator().mode(), 0) << "the instrument refused the command";
}

TEST_F(OstraPort, APauseEndsAReadOnlyWhenItIsLongerThanTheGapAfterTheLastByte) {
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
        port.receive(n, true, 0);
        port.receive(whole, true, 0);
        EXPECT_EQ(port.receivedCount, c.expected) << c.pauseMs;
        // Let the rest of a cut reply come and go before the next case.
        simulator().waitForRequests(1000000, c.pauseMs + 300);
        port.purge();
        ports.clear();
        simulator().clearLog();
    }
}

TEST_F(OstraPort, ARefusalInPlaceOfAnEchoEndsTheReadAndIsNoShortAnswer) {
    CSerialOstra& port = openPort();
    line->inject(sim::OstraFaultKind::errorReply, -1, "WBEEPROM", 1, '3');
    for (int i = 0; i < 25; ++i) {
        const int n = sendCommand(port, "WBEEPROM=1000,1");
        port.receiveEcho(n, true, 0);
        ASSERT_TRUE(port.refused) << i;
        ASSERT_EQ(port.receivedCount, 9) << i;
        ASSERT_EQ(port.wrongLengthCount, 0) << i;
    }
    EXPECT_EQ(ui.ui.messageBoxes().size(), 25);
    simulator().clearFaults();
    const int n = sendCommand(port, "WBEEPROM=1000,1");
    port.receiveEcho(n, true, 0);
    EXPECT_FALSE(port.refused);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(port.receiveBuffer)), "WBEEPROM=1000,1\r\n");
}

TEST_F(OstraPort, OnlyErrorAndADigitMakeAnErrorReply) {
    CSerialOstra& port = openPort();
    struct Case {
        const char* reply;
        int asked;
        int textNumber;  // 0: nothing shown
    };
    const Case cases[] = {
        {"Error 0\r\n", 9, 481}, {"Error 1\r\n", 9, 740}, {"Error 9\r\n", 9, 748}, {"Error X\r\n", 9, 0},
        {"error 7\r\n", 9, 0},   {"Error  7\r\n", 9, 0},  {"Error 7\r\n", 6, 0},
    };
    for (const Case& c : cases) {
        ui.ui.clear();
        std::strcpy(reinterpret_cast<char*>(port.sendBuffer), "GETFV\r\n");
        std::strcpy(reinterpret_cast<char*>(port.receiveBuffer), c.reply);
        const int got = std::min<int>(c.asked, static_cast<int>(std::strlen(c.reply)));
        EXPECT_EQ(port.checkReply(c.asked, got), c.textNumber == 0) << c.reply;
        if (c.textNumber == 0) {
            EXPECT_TRUE(ui.ui.messageBoxes().isEmpty()) << c.reply;
        } else {
            ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << c.reply;
            EXPECT_TRUE(ui.ui.messageBoxes().first().text.startsWith(SLanguageManager::getText(c.textNumber) + "\n\n"));
        }
    }
    // Bytes an earlier receive left in the buffer are no reply.
    ui.ui.clear();
    std::strcpy(reinterpret_cast<char*>(port.receiveBuffer), "Error 7\r\n");
    EXPECT_TRUE(port.checkReply(9, 3));
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_F(OstraPort, PortsOfOneLineShareOneHandleWithTheVireoPorts) {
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
    ports.front()->receive(n, true, 0);
    EXPECT_EQ(simulator().mode(), 2);
    ports.clear();
    std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
    EXPECT_EQ(CInterface::getUsedPorts().count("COM2"), 0u);
}

TEST_F(OstraPort, AStaleHandleIsReplacedAndAVanishedLineCannotBeSentTo) {
    CSerialOstra& port = openPort();
    CSerialOstra& byteWise = openPort(false);
    simulator().vanish();
    try {
        sendCommand(port, "GETFV");
        FAIL() << "a send to a vanished line must fail";
    } catch (const CExceptions& e) {
        EXPECT_EQ(e.first().getMessage(), "Could not send all bytes (0 of 7 send)");
        EXPECT_EQ(e.first().getCode(), 3);
        EXPECT_EQ(e.last().getClassName(), "CSerialOstra");
    }
    EXPECT_FALSE(byteWise.send(7, false, 0)) << "byte by byte without check: false at the first refused byte";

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
    fresh.receive(n, true, 0);
    EXPECT_EQ(std::memcmp(fresh.receiveBuffer, "SETMODE=1\r\n", 11), 0);
    EXPECT_EQ(simulator().mode(), 1);
}

TEST_F(OstraPort, AnOldPortObjectLeavesANewHandleWithTheDeadHandlesNumberAlone) {
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CInterfaceSettings s("COM2");
    s.protocol = 0;
    auto old = std::make_unique<CSerialOstra>(nullptr, "COM2", &s);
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

    old.reset();  // the old object's close
    ASSERT_EQ(CInterface::getUsedPorts().count("COM2"), 1u);
    EXPECT_EQ(CInterface::getUsedPorts().at("COM2").count, 1);
    const int n = sendCommand(fresh, "SETMODE=1");
    fresh.receive(n, true, 0);
    EXPECT_EQ(std::memcmp(fresh.receiveBuffer, "SETMODE=1\r\n", 11), 0);
    EXPECT_EQ(simulator().mode(), 1);
}

TEST_F(OstraPort, APortThatCannotBeOpenedIsReportedAfterItsAttempts) {
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    ini.writeString("COM9", "Device", folder.file("no-such-device"));
    CInterfaceSettings s("COM9");
    s.protocol = 0;
    CSerialOstra port(nullptr, "COM9", &s);
    EXPECT_TRUE(port.notOpen);
    EXPECT_GE(clock.elapsedMs(), 100u * 100u) << "a hundred attempts, 100 ms apart";
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes().first().text, SLanguageManager::getText(648) + "-> COM9");
    EXPECT_EQ(ui.ui.messageBoxes().first().caption, SLanguageManager::getText(679));
}

TEST_F(OstraPort, BufferLimitsAreKept) {
    CSerialOstra& port = openPort();
    try {
        port.receive(CSerialOstra::kOstraBufferSize, true, 0);
        FAIL() << "no room for the zero byte behind 8192 bytes";
    } catch (const CExceptions& e) {
        EXPECT_EQ(e.first().getCode(), 2);
    }
    EXPECT_THROW(port.send(CSerialOstra::kOstraBufferSize + 1, true, 0), CExceptions);
}

TEST_F(OstraPort, SettingsAreAppliedAndSaved) {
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

}  // namespace
