// The Ostra protocol's exchanges against the Ostra simulator on a pseudo-terminal, through the real
// Ostra port: echoes that come whole, garbled, late, split or short; the instrument's "Error d"
// refusal and what the user is told; where each kind of answer ends (echo, line, count); the
// EEPROM block read and write with their refusals.

#include "CException.h"
#include "CInterfaceSettings.h"
#include "CProtocolOstra.h"
#include "CSerialOstra.h"
#include "Clock.h"
#include "IniFile.h"
#include "OstraLine.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "SettledLines.h"
#include "StaticIniFile.h"
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class OstraExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ini.setFileName(folder.settingsFile());
        line = std::make_unique<testsupport::OstraLine>(ini, "COM2");
        CInterfaceSettings s("COM2");
        s.protocol = 0;
        port = std::make_unique<CSerialOstra>("COM2", &s);
        ASSERT_FALSE(port->notOpen);
    }
    void TearDown() override
    {
        port.reset();
        line.reset();
        ini.setFileName(QString());
    }

    sim::OstraSimulator& simulator() { return line->simulator(); }
    void inject(sim::OstraFault fault) { simulator().injectFault(fault); }
    // Lets a reply that is still on its way arrive, then clears the line, so a case leaves nothing behind.
    void settle()
    {
        EXPECT_TRUE(testsupport::waitForSettledLines()) << "the instrument never finished its reply";
        port->purge();
        simulator().clearFaults();
        simulator().clearLog();
        port->wrongLengthCount = 0;
        ui.ui.clear();
    }
    // The one message shown starts with language text n; 0: none shown.
    void expectShown(int n, const std::string& name)
    {
        if (n == 0) {
            EXPECT_TRUE(ui.ui.messageBoxes().isEmpty()) << name;
            return;
        }
        ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << name;
        EXPECT_EQ(ui.ui.messageBoxes().first().caption, SLanguageManager::getText(749)) << name;
        EXPECT_TRUE(ui.ui.messageBoxes().first().text.startsWith(SLanguageManager::getText(n) + "\n\n")) << name;
    }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    platform::CIniFile& ini = staticIniFile();
    std::unique_ptr<testsupport::OstraLine> line;
    std::unique_ptr<CSerialOstra> port;
    CProtocolOstra protocol;
};

sim::OstraFault fault(sim::OstraFaultKind kind, const std::string& command, int bytes = 1, char digit = '7')
{
    sim::OstraFault f;
    f.kind = kind;
    f.command = command;
    f.bytes = bytes;
    f.digit = digit;
    return f;
}

sim::OstraFault pause(const std::string& command, int afterBytes, int ms)
{
    sim::OstraFault f = fault(sim::OstraFaultKind::pauseInReply, command, afterBytes);
    f.pauseMs = ms;
    return f;
}

sim::OstraFault raw(const std::string& command, const std::string& reply)
{
    sim::OstraFault f = fault(sim::OstraFaultKind::rawReply, command);
    f.reply = reply;
    return f;
}

TEST_F(OstraExchange, AnEchoIsWholeOnlyByteForByteAndARefusalIsAnAnswer)
{
    struct Case {
        const char* name;
        bool faulted;
        sim::OstraFault fault;
        bool echoed;
        bool refused;
        int textShown; // 0: nothing shown
        bool counted;  // a wrong-length receive toward the lost port
        int modeAfter;
    };
    const sim::OstraFault none;
    const Case cases[] = {
        {"whole", false, none, true, false, 0, false, 1},
        {"garbled", true, fault(sim::OstraFaultKind::garbledEcho, "SETMODE"), false, false, 0, false, 1},
        {"split, the pause shorter than the gap", true, pause("SETMODE", 4, 300), true, false, 0, false, 1},
        {"late, the pause longer than the gap", true, pause("SETMODE", 4, 800), false, false, 0, true, 1},
        {"short", true, fault(sim::OstraFaultKind::shortReply, "SETMODE", 2), false, false, 0, true, 1},
        {"silent", true, fault(sim::OstraFaultKind::silence, "SETMODE"), false, false, 0, true, 1},
        {"Error 0", true, fault(sim::OstraFaultKind::errorReply, "SETMODE", 1, '0'), false, true, 481, false, 0},
        {"Error 3", true, fault(sim::OstraFaultKind::errorReply, "SETMODE", 1, '3'), false, true, 742, false, 0},
        {"Error 9", true, fault(sim::OstraFaultKind::errorReply, "SETMODE", 1, '9'), false, true, 748, false, 0},
        {"a refusal cut short", true, raw("SETMODE", "Error 5"), false, true, 744, true, 0},
        {"lower-case error", true, raw("SETMODE", "error 7\r\n"), false, false, 0, true, 0},
        {"a letter for the digit", true, raw("SETMODE", "Error X\r\nab"), false, false, 0, false, 0},
        {"two blanks", true, raw("SETMODE", "Error  7\r\na"), false, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        simulator().setImage(sim::OstraSimulator::defaultImage());
        protocol.setMode(*port, 0, true);
        settle();
        if (c.faulted)
            inject(c.fault);
        const TOstraEcho echo = protocol.command(*port, "SETMODE=1", 100, true);
        EXPECT_EQ(echo.echoed, c.echoed) << c.name;
        EXPECT_EQ(echo.refused, c.refused) << c.name;
        EXPECT_EQ(port->wrongLengthCount, c.counted ? 1 : 0) << c.name;
        EXPECT_EQ(simulator().mode(), c.modeAfter) << c.name;
        expectShown(c.textShown, c.name);
        // The rest of a late echo comes after the read gave up on it.
        settle();
    }
}

TEST_F(OstraExchange, ARefusalIsShownWithTheCommandSentAndTheReply)
{
    inject(fault(sim::OstraFaultKind::errorReply, "SETMODE", 1, '7'));
    EXPECT_FALSE(protocol.setMode(*port, 1, true));
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    const testsupport::ShownMessage box = ui.ui.messageBoxes().first();
    EXPECT_EQ(box.caption, SLanguageManager::getText(749));
    EXPECT_EQ(box.text, SLanguageManager::getText(746) + "\n\n" + SLanguageManager::getText(750) +
                            "\nSETMODE=1\r\n\n\n" + SLanguageManager::getText(751) + "\nError 7\r\n");
    EXPECT_EQ(simulator().mode(), 0) << "the instrument refused the command";

    // Unless the caller wants it quiet, as a device does that goes away with the program.
    ui.ui.clear();
    inject(fault(sim::OstraFaultKind::errorReply, "SETMODE", 1, '7'));
    EXPECT_FALSE(protocol.setMode(*port, 2, false, false));
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_F(OstraExchange, ARefusalInPlaceOfAnEchoEndsTheReadAndIsNoShortAnswer)
{
    sim::OstraFault refusal = fault(sim::OstraFaultKind::errorReply, "WBEEPROM", 1, '3');
    refusal.times = -1;
    inject(refusal);
    for (int i = 0; i < 25; ++i) {
        const TOstraEcho echo = protocol.command(*port, "WBEEPROM=1000,1", 0, true);
        ASSERT_TRUE(echo.refused) << i;
        ASSERT_FALSE(echo.echoed) << i;
        ASSERT_EQ(port->wrongLengthCount, 0) << i;
    }
    EXPECT_EQ(ui.ui.messageBoxes().size(), 25);
    simulator().clearFaults();
    const TOstraEcho echo = protocol.command(*port, "WBEEPROM=1000,1", 0, true);
    EXPECT_FALSE(echo.refused);
    EXPECT_TRUE(echo.echoed) << "nothing of the refusals was left on the line";
}

TEST_F(OstraExchange, OnlyErrorAndADigitMakeAnErrorReply)
{
    struct Case {
        const char* reply;
        int asked;
        int textNumber; // 0: nothing shown
    };
    const Case cases[] = {
        {"Error 0\r\n", 9, 481}, {"Error 1\r\n", 9, 740}, {"Error 9\r\n", 9, 748}, {"Error X\r\n", 9, 0},
        {"error 7\r\n", 9, 0},   {"Error  7\r\n", 9, 0},  {"Error 7\r\n", 6, 0},   {"Error 7", 9, 746},
    };
    for (const Case& c : cases) {
        ui.ui.clear();
        const int got = std::min<int>(c.asked, static_cast<int>(std::strlen(c.reply)));
        EXPECT_EQ(CProtocolOstra::checkReply("GETFV\r\n", reinterpret_cast<const uint8_t*>(c.reply), c.asked, got),
                  c.textNumber == 0)
            << c.reply;
        expectShown(c.textNumber, c.reply);
    }
    // Bytes an earlier receive left in the buffer are no reply.
    ui.ui.clear();
    EXPECT_TRUE(CProtocolOstra::checkReply("GETFV\r\n", reinterpret_cast<const uint8_t*>("Error 7\r\n"), 9, 3));
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_F(OstraExchange, AFlowLineEndsAtItsLineEndHoweverItComes)
{
    // The ticks come as a line shorter than the 8 bytes read for it; the line end makes it whole.
    struct Case {
        const char* name;
        int ticks;
        bool faulted;
        sim::OstraFault fault;
        const char* answer;
        int commands; // GETFV sent
    };
    const sim::OstraFault none;
    const Case cases[] = {
        {"one digit", 7, false, none, "7", 1},
        {"five digits", 12345, false, none, "12345", 1},
        {"negative", -250, false, none, "-250", 1},
        {"seven digits fill the read up to the line's CR", 1234567, false, none, "1234567", 1},
        {"split inside the line", 4321, true, pause("GETFV", 9, 300), "4321", 1},
        {"a garbled echo changes nothing", 42, true, fault(sim::OstraFaultKind::garbledEcho, "GETFV"), "42", 1},
        {"no number: asked again", 42, true, fault(sim::OstraFaultKind::nonNumericFlow, "GETFV"), "42", 2},
        // "164" of "16412": the digits of a line cut before its end are no number the instrument sent
        {"cut before its line end: asked again", 16412, true, fault(sim::OstraFaultKind::shortReply, "GETFV", 4),
         "16412", 2},
        {"cut before its last digit: asked again", 16412, true, fault(sim::OstraFaultKind::shortReply, "GETFV", 3),
         "16412", 2},
    };
    for (const Case& c : cases) {
        simulator().setFlowTicks(c.ticks);
        if (c.faulted)
            inject(c.fault);
        EXPECT_EQ(protocol.readFlowTicks(*port).toStdString(), c.answer) << c.name;
        EXPECT_EQ(port->wrongLengthCount, 0) << c.name;
        EXPECT_EQ(simulator().commands().size(), static_cast<size_t>(c.commands)) << c.name;
        expectShown(0, c.name);
        settle();
    }
}

TEST_F(OstraExchange, AByteAnswerIsTwoHexDigitsMostSignificantByteFirst)
{
    // Each byte of a field is its own RBEEPROM exchange; its answer comes after the instrument fetched
    // the byte, as two hexadecimal digits and CR LF.
    struct Case {
        const char* name;
        int castType;
        int count;
        bool faulted;
        sim::OstraFault fault;
        int fetchMs;
        const char* value; // nullptr: the read throws
        int counted;       // wrong-length receives
        int textShown;
    };
    const sim::OstraFault none;
    const Case cases[] = {
        {"a word", 3, 2, false, none, 50, "4660", 0, 0},
        {"a byte", 2, 1, false, none, 50, "18", 0, 0},
        {"an answer split after its first digit", 3, 2, true, pause("RBEEPROM=1009", 16, 150), 50, "4660", 0, 0},
        {"a garbled echo: the answer still counts", 3, 2, true, fault(sim::OstraFaultKind::garbledEcho, "RBEEPROM"), 50,
         "4660", 0, 0},
        // A byte whose two digits did not come in time is no value (never a 0, never half a word).
        {"an answer later than its read", 2, 1, false, none, 600, nullptr, 1, 0},
        // A read of 4 bytes may take 250 ms in all: a second half after that is cut off.
        {"an answer split beyond the read's time", 3, 2, true, pause("RBEEPROM=1009", 16, 400), 50, nullptr, 1, 0},
        {"the second byte refused", 3, 2, true, fault(sim::OstraFaultKind::errorReply, "RBEEPROM=1009"), 50, nullptr, 0,
         746},
    };
    for (const Case& c : cases) {
        simulator().setBytes(0x1008, {0x12, 0x34});
        simulator().setFetchDelayMs(c.fetchMs);
        if (c.faulted)
            inject(c.fault);
        if (c.value) {
            EXPECT_EQ(protocol.readBytes(*port, 0x1008, c.count, c.castType, true).toStdString(), c.value) << c.name;
        } else {
            EXPECT_THROW(protocol.readBytes(*port, 0x1008, c.count, c.castType, true), CExceptions) << c.name;
        }
        EXPECT_EQ(port->wrongLengthCount, c.counted) << c.name;
        expectShown(c.textShown, c.name);
        // The rest of a late answer comes after the read gave up on it.
        settle();
    }
    simulator().setFetchDelayMs(50);
}

// Two characters behind a whole echo are a byte only as two hexadecimal digits and the line end: a
// refusal, a noise byte, a lost digit or a line cut short is no value (never a number the instrument
// did not send), as a byte that did not come is none; the user is told the answer was damaged.
TEST_F(OstraExchange, ADamagedByteAnswerIsNoValue)
{
    const std::string echo = "RBEEPROM=1008\r\n";
    struct Case {
        const char* name;
        std::string answer; // what follows the whole echo
        const char* value;  // nullptr: the read throws
        int text;           // the text of the failure
    };
    const Case cases[] = {
        {"whole", "BD\r\n", "189", 0},
        {"whole, lower-case digits", "bd\r\n", "189", 0},
        {"a refusal behind the echo", "Error 3\r\n", nullptr, 1394},
        {"a noise byte before the digits",
         "\xFF"
         "BD\r\n",
         nullptr, 1394},
        {"a digit of noise before the digits", "1BD\r\n", nullptr, 1394},
        {"a lost digit", "D\r\n", nullptr, 1394},
        {"a noise byte between the digits", "B?D\r\n", nullptr, 1394},
        {"the line end lost", "BD", nullptr, 1394},
        {"one character only", "B", nullptr, 1188},
    };
    for (const Case& c : cases) {
        inject(raw("RBEEPROM=1008", echo + c.answer));
        if (c.value) {
            EXPECT_EQ(protocol.readBytes(*port, 0x1008, 1, 2, true).toStdString(), c.value) << c.name;
        } else {
            try {
                const QString got = protocol.readBytes(*port, 0x1008, 1, 2, true);
                ADD_FAILURE() << c.name << ": read as " << got.toStdString();
            } catch (const CExceptions& e) {
                EXPECT_EQ(e.first().getMessage(), SLanguageManager::getText(c.text).arg(QStringLiteral("1008")))
                    << c.name;
            }
        }
        expectShown(0, c.name);
        settle();
    }

    // A word of which one byte came damaged is no value either, not half of one.
    simulator().setBytes(0x1008, {0x12, 0x34});
    inject(raw("RBEEPROM=1009", "RBEEPROM=1009\r\nEr"));
    EXPECT_THROW(protocol.readBytes(*port, 0x1008, 2, 3, true), CExceptions);
    settle();
    EXPECT_EQ(protocol.readBytes(*port, 0x1008, 2, 3, true).toStdString(), "4660") << "the next read is whole";
}

// A text byte's read discards what the line holds behind the echo before it waits for the answer. A
// program in the simulator's process may be held back by a busy machine after the echo came for
// longer than the instrument's fetch: the answer must still come after that purge, as it does on a
// real line, where the program takes the echo as it comes.
TEST_F(OstraExchange, ATextBytesAnswerComesAfterThePurgeOfAProgramHeldBackBehindTheEcho)
{
    simulator().setBytes(0x1200, {'O'});
    const std::string command = "RBEEPROM=1200\r\n";
    ASSERT_TRUE(port->send(reinterpret_cast<const uint8_t*>(command.data()), int(command.size()), true, 0));
    // held back four times the fetch
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<uint8_t> echo(command.size());
    ASSERT_EQ(port->receive(echo.data(), int(echo.size()), true, 0), int(echo.size()));
    port->purge();
    std::array<uint8_t, 4> answer{};
    ASSERT_EQ(port->receive(answer.data(), 4, true, 0), 4);
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "4F\r\n");
}

// A reply that echoes another command (one that came late, after its own read gave up) is no answer
// to this read: the value behind it is not taken, and a write it stands for is not confirmed.
TEST_F(OstraExchange, AReplyToAnotherCommandIsNoAnswer)
{
    simulator().setBytes(0x1008, {0x12, 0x34});
    inject(raw("RBEEPROM=1008", "RBEEPROM=1009\r\n34\r\n"));
    EXPECT_THROW(protocol.readBytes(*port, 0x1008, 1, 2, true), CExceptions);
    settle();
    inject(raw("WBEEPROM=1008", "WBEEPROM=1009,56\r\n"));
    EXPECT_FALSE(protocol.writeBytes(*port, 0x1008, "86", 1, 2, true));
    settle();
    // what came after a read gave up on it does not meet the next command
    simulator().setFetchDelayMs(600);
    EXPECT_THROW(protocol.readBytes(*port, 0x1008, 1, 2, true), CExceptions);
    simulator().setFetchDelayMs(50);
    // the late reply is on the line when the next read begins
    ASSERT_TRUE(testsupport::waitForSettledLines());
    EXPECT_EQ(protocol.readBytes(*port, 0x1009, 1, 2, true).toStdString(), "52");
}

TEST_F(OstraExchange, AMemoryReadTheInstrumentRefusesReadsNoImage)
{
    // A refused REEPROM sends no image: waiting for one would hold the line for minutes and count a
    // wrong-length receive for an answer that came whole.
    std::vector<uint8_t> image(CSerialOstra::kOstraBufferSize, 0xEE);
    inject(fault(sim::OstraFaultKind::errorReply, "REEPROM", 1, '2'));
    EXPECT_EQ(protocol.readMemory(*port, "130E", 0x130E, image.data()), 0);
    EXPECT_EQ(port->wrongLengthCount, 0);
    expectShown(741, "refused");
    EXPECT_EQ(image[0], 0xEE) << "nothing written into the caller's buffer";

    ui.ui.clear();
    EXPECT_EQ(protocol.readMemory(*port, "130E", 0x130E, image.data()), 0x130F);
    const std::vector<uint8_t> held = simulator().image();
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 0x130F),
              std::vector<uint8_t>(held.begin(), held.begin() + 0x130F));
    EXPECT_TRUE(protocol.command(*port, "SETMODE=1", 0, true).echoed) << "the end mark was read off the line";
    EXPECT_EQ(port->wrongLengthCount, 0);
    expectShown(0, "whole");
}

TEST_F(OstraExchange, AMemoryWriteCountsOnlyWhenTheInstrumentConfirmsIt)
{
    struct Case {
        const char* name;
        bool faulted;
        sim::OstraFault fault;
        bool confirmed;
        int dataTaken; // raw bytes the instrument took after the command
        int textShown;
    };
    const sim::OstraFault none;
    const Case cases[] = {
        {"confirmed", false, none, true, 16, 0},
        {"the command refused", true, fault(sim::OstraFaultKind::errorReply, "WEEPROM", 1, '4'), false, 0, 743},
        {"the data refused", true, fault(sim::OstraFaultKind::refuseData, "WEEPROM", 1, '6'), false, 16, 0},
    };
    std::vector<uint8_t> block(16);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0xA0 + i);
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = sim::OstraSimulator::defaultImage();
        simulator().setImage(before);
        if (c.faulted)
            inject(c.fault);
        EXPECT_EQ(protocol.writeMemory(*port, "F", 15, block.data()), c.confirmed) << c.name;
        const std::vector<sim::OstraRequest> log = simulator().requestLog();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log.front().command, "WEEPROM=F") << c.name;
        EXPECT_EQ(log.front().dataBytes, c.dataTaken) << c.name;
        const std::vector<uint8_t> now = simulator().image();
        EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 16),
                  c.confirmed ? block : std::vector<uint8_t>(before.begin(), before.begin() + 16))
            << c.name;
        expectShown(c.textShown, c.name);
        // Whatever came of the block, the next exchange finds a clean line.
        EXPECT_TRUE(protocol.command(*port, "SETMODE=1", 0, true).echoed) << c.name;
        EXPECT_EQ(port->wrongLengthCount, 0) << c.name;
        settle();
    }
}

// A byte read that brings no value says why in the program's language: the text the user is shown
// comes from the language file, in German and in English alike.
TEST_F(OstraExchange, AByteReadThatBringsNoValueSaysWhyInTheChosenLanguage)
{
    struct Case {
        const char* name;
        bool faulted;
        sim::OstraFault fault;
        int fetchMs;
        int text;
    };
    const Case cases[] = {
        {"no answer in time", false, sim::OstraFault(), 600, 1188},
        {"the read refused", true, fault(sim::OstraFaultKind::errorReply, "RBEEPROM=1008"), 50, 1189},
        {"another command's answer", true, raw("RBEEPROM=1008", "RBEEPROM=1009\r\n34\r\n"), 50, 1190},
        {"a damaged answer", true, raw("RBEEPROM=1008", "RBEEPROM=1008\r\nEr"), 50, 1394},
    };
    QStringList told[2];
    const char* languages[2] = {"DE", "EN"};
    for (int l = 0; l < 2; ++l) {
        SLanguageManager::setLanguage(QString::fromLatin1(languages[l]));
        for (const Case& c : cases) {
            const std::string name = std::string(languages[l]) + ": " + c.name;
            simulator().setBytes(0x1008, {0x12, 0x34});
            simulator().setFetchDelayMs(c.fetchMs);
            if (c.faulted)
                inject(c.fault);
            try {
                protocol.readBytes(*port, 0x1008, 1, 2, true);
                ADD_FAILURE() << name << ": the read gave a value";
                told[l].append(QString());
            } catch (const CExceptions& e) {
                EXPECT_FALSE(SLanguageManager::getText(c.text).isEmpty()) << name;
                EXPECT_EQ(e.first().getMessage(), SLanguageManager::getText(c.text).arg(QStringLiteral("1008")))
                    << name;
                told[l].append(e.first().getMessage());
            }
            simulator().setFetchDelayMs(50);
            settle();
        }
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    for (int i = 0; i < told[0].size(); ++i)
        EXPECT_NE(told[0].at(i), told[1].at(i)) << cases[i].name << ": the same text in both languages";
}

} // namespace
