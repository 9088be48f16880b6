// The Vireo port and the Modbus exchanges over it against the instrument simulator on a
// pseudo-terminal, through the real serial code.

#include "CSerial.h"
#include "CException.h"
#include "CInterfaceSettings.h"
#include "CModbus.h"
#include "Clock.h"
#include "FreeDescriptors.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "SettledLines.h"
#include "SimulatedLine.h"
#include "StaticIniFile.h"
#include "TComMonitor.h"
#include "TestProgramFolder.h"
#include "TimeOutClock.h"
#include "serial/SerialPort.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

class SerialPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ini.setFileName(folder.settingsFile());
        line = std::make_unique<testsupport::SimulatedLine>(ini, "COM5");
        line->addSlave(1, 0, {100, 0xFFFB, 0x3FC0, 0x0000});
        line->addSlave(2, 0, {200});
    }
    void TearDown() override
    {
        ports.clear();
        line.reset();
        ini.setFileName(QString());
    }

    CSerial& openPort(bool sendBlock = true, bool receiveBlock = true)
    {
        CInterfaceSettings s("COM5");
        s.sendBlock = sendBlock;
        s.receiveBlock = receiveBlock;
        ports.push_back(std::make_unique<CSerial>("COM5", &s));
        return *ports.back();
    }

    sim::InstrumentSimulator& simulator() { return line->simulator(); }

    // One read through the protocol's exchange, as a status: 0 good, 1 answered but not good (a
    // refusal or a failed check), STATUS_INCOMPLETE when nothing whole came. `last` keeps the answer.
    uint8_t read(CInterface* port, uint8_t slave, uint16_t reg, uint16_t count, enumCastType cast = CAST_UINT16)
    {
        last = modbus.readRegisters(*port, slave, reg, count, cast, TExchangeChecks::answer, 20);
        switch (last.outcome) {
        case TModbusAnswer::Outcome::good: return 0;
        case TModbusAnswer::Outcome::refused:
        case TModbusAnswer::Outcome::failedCheck: return 1;
        default: return CModbus::STATUS_INCOMPLETE;
        }
    }

    void inject(sim::FaultKind kind, int times = 1, int delayMs = 0)
    {
        sim::Fault f;
        f.kind = kind;
        f.times = times;
        f.delayMs = delayMs;
        simulator().injectFault(f);
    }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::CIniFile& ini = staticIniFile();
    std::unique_ptr<testsupport::SimulatedLine> line;
    std::vector<std::unique_ptr<CSerial>> ports;
    CModbus modbus;
    TModbusAnswer last;
    // for exchanges by hand, past the protocol's own
    std::array<uint8_t, CInterface::kBufferSize> request{};
    std::array<uint8_t, CInterface::kBufferSize> answer{};
};

TEST_F(SerialPort, GoodReadThroughComName)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    ASSERT_FALSE(port.notOpen);
    EXPECT_EQ(port.getMonitor()->window()->windowTitle(), "COM5: 9600Baud");
    EXPECT_EQ(read(&port, 1, 0, 1), 0);
    EXPECT_EQ(last.values, QStringList{"100"});
    EXPECT_EQ(read(&port, 1, 0, 4, CAST_INT16_ARRAY), 0);
    EXPECT_EQ(last.values.mid(0, 2), (QStringList{"100", "-5"}));
    EXPECT_EQ(read(&port, 2, 0, 1), 0);
    EXPECT_EQ(last.values, QStringList{"200"});
    EXPECT_EQ(port.failureCount, 0);

    QStringList lines = port.getMonitor()->lines();
    ASSERT_EQ(lines.size(), 7); // the answer of four registers takes two lines
    EXPECT_TRUE(lines[0].endsWith("Adr:01, Read  Reg:0000 Cnt:   1, CRC:0A84")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("Adr:01, Read  Cnt:   2 Data : 00 64 B9 AF ")) << lines[1].toStdString();
    // The wait between request and answer goes through the clock.
    EXPECT_GE(clock.elapsedMs(), 3u * 20u);
    auto log = simulator().requestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].frame, (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
}

TEST_F(SerialPort, SilenceIsCountedUntilThePortIsLost)
{
    // eleven whole time-outs: the stepping clock lets each pass once the instrument has the request
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    inject(sim::FaultKind::silence, -1);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(read(&port, 1, 0, 1), CModbus::STATUS_INCOMPLETE);
        EXPECT_EQ(port.failureCount, i);
        EXPECT_TRUE(port.timedOut);
    }
    try {
        read(&port, 1, 0, 1);
        FAIL() << "the eleventh silent receive must mark the port as lost";
    } catch (const CPortLost& lost) {
        EXPECT_EQ(lost.getNumber(), 10000);
    }
    EXPECT_EQ(port.failureCount, 0);
    // The master asked again and again; the instrument got every request.
    EXPECT_EQ(simulator().requestLog().size(), 11u);
}

TEST_F(SerialPort, ACompleteReadResetsTheCountAndShortAnswersCount)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    inject(sim::FaultKind::shortAnswer, 10);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(read(&port, 1, 0, 1), CModbus::STATUS_INCOMPLETE);
    EXPECT_EQ(port.failureCount, 10);
    EXPECT_EQ(read(&port, 1, 0, 1), 0);
    EXPECT_EQ(port.failureCount, 0);
    inject(sim::FaultKind::shortAnswer, 11);
    for (int i = 1; i <= 10; ++i)
        read(&port, 1, 0, 1);
    EXPECT_THROW(read(&port, 1, 0, 1), CPortLost);
    // A receive without the check changes nothing.
    inject(sim::FaultKind::silence);
    int len = modbus.buildRequest(request.data(), 1, 3, 0, 1, {}, CAST_NONE);
    port.send(request.data(), len, false, 0);
    EXPECT_EQ(port.receive(answer.data(), 7, false, 0), 0);
    EXPECT_TRUE(port.timedOut);
    EXPECT_EQ(port.failureCount, 0);
}

TEST_F(SerialPort, ExceptionAnswerIsReportedWithItsCodeButNotCounted)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    inject(sim::FaultKind::shortAnswer, 3);
    for (int i = 0; i < 3; ++i)
        read(&port, 1, 0, 1);
    ASSERT_EQ(port.failureCount, 3);
    port.getMonitor();
    const int linesBefore = port.getMonitor()->lines().size();
    // Register 9 does not exist: the instrument answers with exception code 2. The answer came whole
    // but holds no data: a failed check with the exception bit, not an incomplete answer.
    EXPECT_EQ(read(&port, 1, 9, 1), 1);
    EXPECT_EQ(last.checkStatus, CModbus::STATUS_EXCEPTION);
    EXPECT_EQ(last.exceptionCode, 2);
    EXPECT_EQ(last.outcome, TModbusAnswer::Outcome::refused);
    EXPECT_TRUE(last.values.isEmpty());
    EXPECT_TRUE(port.timedOut);
    EXPECT_EQ(port.failureCount, 3);
    // Request and answer, the answer once: an uncounted receive is not shown twice.
    EXPECT_EQ(port.getMonitor()->lines().size(), linesBefore + 2);
}

TEST_F(SerialPort, AnExceptionAnswerEndsTheReceiveAtItsFifthByte)
{
    // A read of 100 registers may take 2050 ms per read; the refusal must not be waited out. The
    // simulator notes how long the line was quiet before the next request: far less than one read.
    simulator().setRegister(1, 200, 0); // register 201 onward does not exist
    CSerial& port = openPort();
    EXPECT_EQ(read(&port, 1, 200, 100), 1);
    EXPECT_EQ(last.exceptionCode, 2);
    EXPECT_EQ(port.failureCount, 0);
    EXPECT_EQ(read(&port, 1, 0, 1), 0);
    auto log = simulator().requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].answer.size(), 5u);
    // A receive that waited for the missing bytes would have kept the line quiet for its whole
    // time-out, however idle or busy the machine; anything less means it ended at the refusal.
    EXPECT_LT(log[1].silenceBeforeUs, 2050000.0) << "the receive waited for bytes that could not come";
}

TEST_F(SerialPort, AnExceptionAnswerIsAWholeAnswerInEitherReceiveMode)
{
    // Byte by byte, the refusal must not be taken for an answer that broke off after five bytes.
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    for (const bool blockMode : {true, false}) {
        SCOPED_TRACE(blockMode ? "block receive" : "byte receive");
        CSerial& port = openPort(true, blockMode);
        for (uint8_t code : {uint8_t(1), uint8_t(3), uint8_t(4)}) {
            sim::Fault f;
            f.kind = sim::FaultKind::exception;
            f.exceptionCode = code;
            f.onlyFunction = 3;
            simulator().injectFault(f);
            EXPECT_EQ(read(&port, 1, 0, 2), 1);
            EXPECT_EQ(last.checkStatus, CModbus::STATUS_EXCEPTION);
            EXPECT_EQ(last.exceptionCode, code);
            EXPECT_EQ(last.outcome, TModbusAnswer::Outcome::refused);
            EXPECT_EQ(port.failureCount, 0);
            EXPECT_EQ(read(&port, 1, 0, 1), 0);
            EXPECT_EQ(last.exceptionCode, 0);
        }
        ports.clear();
    }
}

TEST_F(SerialPort, AnAnswerThatBeginsInsideTheDeadlineIsNeverLost)
{
    // One register: seven bytes, 70 ms a read, ten reads for the first byte. Answers that begin
    // late, straddle the end of a read or pause between their bytes are all read whole; one that
    // begins after the deadline or pauses longer than a read is incomplete. The time-outs run out in
    // the instrument's own silence only, so that a busy machine changes no verdict.
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    simulator().setBaudRate(9600);
    CSerial& port = openPort();
    struct Case {
        sim::FaultKind kind;
        int delayMs;
        bool read;
    };
    const Case cases[] = {
        {sim::FaultKind::lateAnswer, 0, true},     {sim::FaultKind::lateAnswer, 45, true},
        {sim::FaultKind::lateAnswer, 50, true},    {sim::FaultKind::lateAnswer, 60, true},
        {sim::FaultKind::lateAnswer, 95, true},    {sim::FaultKind::lateAnswer, 115, true},
        {sim::FaultKind::lateAnswer, 150, true},   {sim::FaultKind::lateAnswer, 400, true},
        {sim::FaultKind::slowBytes, 15, true},     {sim::FaultKind::slowBytes, 30, true},
        {sim::FaultKind::lateAnswer, 1200, false}, {sim::FaultKind::slowBytes, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.kind == sim::FaultKind::lateAnswer ? "late by " : "bytes apart by ") << c.delayMs << " ms");
        inject(c.kind, 1, c.delayMs);
        const uint8_t status = read(&port, 1, 0, 1);
        if (c.read) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(last.values, QStringList{"100"});
            EXPECT_EQ(port.failureCount, 0);
        } else {
            EXPECT_EQ(status, CModbus::STATUS_INCOMPLETE);
            // the rest of the late answer must not meet the next request
            ASSERT_TRUE(testsupport::waitForSettledLines());
            port.purge();
            port.failureCount = 0;
        }
    }
}

TEST_F(SerialPort, TheLineIsQuietForAFrameGapBeforeEveryRequest)
{
    // The simulator plays a strict instrument on a 9600 bit/s wire: a request that follows the last
    // byte on the line by less than 3.5 characters is logged as early and left unanswered.
    simulator().setBaudRate(9600);
    simulator().setSilenceCheck(true);
    simulator().setRegister(1, 4, 0);
    CSerial& port = openPort();
    auto write = [&](uint8_t slave, uint16_t reg, const QString& value) {
        modbus.writeRegisters(port, slave, 6, reg, 1, {value}, CAST_UINT16, TExchangeChecks::sendAndAnswer, 0);
    };
    // reads whose answers end after the master's pause, writes one after the other, and a
    // broadcast that no answer follows
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(&port, 1, 0, 4), 0);
    for (int i = 0; i < 3; ++i)
        write(1, 4, QString::number(i));
    write(0, 4, QStringLiteral("7"));
    write(1, 4, QStringLiteral("8"));
    EXPECT_EQ(read(&port, 2, 0, 1), 0);
    EXPECT_EQ(simulator().earlyFrames(), 0u);
    EXPECT_EQ(simulator().requestLog().size(), 9u);
    EXPECT_EQ(simulator().registerValue(1, 4), 8);
}

TEST_F(SerialPort, AnExceptionAnswerIsReportedToTheProtocolAndNothingElse)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    sim::SlaveImage locked;
    locked.address = 7;
    locked.registers = {{0, 5}, {86, 0}, {87, 0}};
    locked.locked = true;
    locked.unlockRegister = 86;
    locked.accessCode = 123456;
    simulator().addSlave(locked);

    CInterfaceSettings s("COM5");
    CSerial port("COM5", &s);
    ASSERT_FALSE(port.notOpen);
    // The instrument asks for its access code; the port only reads the refusal whole and sends
    // nothing of its own: whether to unlock is the device's decision.
    const TModbusAnswer refused = modbus.writeRegisters(port, 7, 6, 0, 1, {"9"}, CAST_UINT16,
                                                        TExchangeChecks::sendAndAnswer, 20);
    EXPECT_EQ(refused.outcome, TModbusAnswer::Outcome::refused);
    EXPECT_EQ(refused.exceptionCode, 0x80);
    EXPECT_EQ(simulator().requestLog().size(), 1u);
    EXPECT_TRUE(simulator().isLocked(7));
    EXPECT_EQ(port.failureCount, 0);

    EXPECT_TRUE(
        modbus.writeRegisters(port, 7, 16, 86, 2, {"123456"}, CAST_UINT32, TExchangeChecks::sendAndAnswer, 20).good());
    EXPECT_FALSE(simulator().isLocked(7));
    EXPECT_TRUE(modbus.writeRegisters(port, 7, 6, 0, 1, {"9"}, CAST_UINT16, TExchangeChecks::sendAndAnswer, 20).good());
    EXPECT_EQ(simulator().registerValue(7, 0), 9);
}

TEST_F(SerialPort, AnswerThatFailsTheCheckPurgesThePort)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    struct Case {
        sim::FaultKind kind;
        uint8_t status;
    };
    for (const Case& c : {Case{sim::FaultKind::badCrc, 0x03}, Case{sim::FaultKind::wrongAddress, 0x10},
                          Case{sim::FaultKind::wrongFunction, 0x08}}) {
        sim::Fault f;
        f.kind = c.kind;
        f.trailingNoise = 3; // left in the queue unless the port is purged
        simulator().injectFault(f);
        EXPECT_EQ(read(&port, 1, 0, 1), 1);
        EXPECT_EQ(last.checkStatus, c.status);
        EXPECT_EQ(port.failureCount, 1) << "bytes came, but no answer";
        EXPECT_EQ(read(&port, 1, 0, 1), 0) << "noise survived the purge";
        EXPECT_EQ(last.values, QStringList{"100"});
        EXPECT_EQ(port.failureCount, 0);
    }
}

// A garbled answer brings bytes but no answer: it counts toward the lost port as a silent one does,
// in a row with silences too, so that a line that brings nothing but garbage is lost at the eleventh;
// only an answer that passes its check starts the count again.
TEST_F(SerialPort, GarbledAnswersCountTowardTheLostPortAsSilenceDoes)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    using K = sim::FaultKind;
    const struct {
        const char* what;
        std::vector<K> faults; // one per request, the eleventh loses the port
    } cases[] = {
        {"every answer with a bad CRC", std::vector<K>(11, K::badCrc)},
        {"every answer from another address", std::vector<K>(11, K::wrongAddress)},
        {"bad CRCs and silences in turn",
         {K::badCrc, K::silence, K::badCrc, K::silence, K::badCrc, K::silence, K::badCrc, K::silence, K::badCrc,
          K::silence, K::badCrc}},
        {"ten silences, then a bad CRC",
         {K::silence, K::silence, K::silence, K::silence, K::silence, K::silence, K::silence, K::silence, K::silence,
          K::silence, K::badCrc}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i + 1 < c.faults.size(); ++i) {
            inject(c.faults[i]);
            EXPECT_NE(read(&port, 1, 0, 1), 0) << i;
            EXPECT_EQ(port.failureCount, int(i) + 1);
        }
        inject(c.faults.back());
        try {
            read(&port, 1, 0, 1);
            ADD_FAILURE() << "the eleventh failed answer must mark the port as lost";
        } catch (const CPortLost& lost) {
            EXPECT_EQ(lost.getNumber(), 10000);
        }
        EXPECT_EQ(port.failureCount, 0);
        // The instrument answers well again: nothing more is counted.
        EXPECT_EQ(read(&port, 1, 0, 1), 0);
        EXPECT_EQ(last.values, QStringList{"100"});
        EXPECT_EQ(port.failureCount, 0);
    }
    // A garbled answer to a read without the check counts nothing.
    inject(K::badCrc);
    EXPECT_EQ(modbus.readRegisters(port, 1, 0, 1, CAST_UINT16, TExchangeChecks::none, 20).outcome,
              TModbusAnswer::Outcome::failedCheck);
    EXPECT_EQ(port.failureCount, 0);
}

TEST_F(SerialPort, ByteModeCollectsBytesWithGapsAndEndsAfter600msOfSilence)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort(false, false);
    inject(sim::FaultKind::slowBytes, 1, 80);
    EXPECT_EQ(read(&port, 1, 0, 2, CAST_UINT32), 0);
    EXPECT_EQ(last.values, QStringList{"6619131"});
    EXPECT_FALSE(port.timedOut);

    inject(sim::FaultKind::slowBytes, 1, 1000);
    try {
        read(&port, 1, 0, 1);
        FAIL() << "a gap over 600 ms must end the receive";
    } catch (const CExceptions& e) {
        EXPECT_EQ(e.first().getCode(), 2);
        EXPECT_EQ(e.first().getMessage(), "Could not receive all bytes (1 of 7 received)");
        EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(529));
    }
    // Without the check the receive just stops.
    inject(sim::FaultKind::silence);
    int len = modbus.buildRequest(request.data(), 1, 3, 0, 1, {}, CAST_NONE);
    port.send(request.data(), len, false, 0);
    port.receive(answer.data(), 7, false, 0);
    EXPECT_FALSE(port.timedOut);
    EXPECT_EQ(port.failureCount, 0);
}

TEST_F(SerialPort, DevicesOnOnePortShareOneHandle)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CInterfaceSettings plain("COM5");
    auto first = std::make_unique<CSerial>("COM5", &plain);
    ASSERT_FALSE(first->notOpen);
    const int fd = CInterface::getUsedPorts().at("COM5").handle;
    EXPECT_EQ(CInterface::getUsedPorts().at("COM5").count, 1);

    CInterfaceSettings other("COM5");
    other.baudRate = 19200;
    auto second = std::make_unique<CSerial>("COM5", &other);
    ASSERT_FALSE(second->notOpen);
    EXPECT_EQ(CInterface::getUsedPorts().at("COM5").count, 2);
    EXPECT_EQ(CInterface::getUsedPorts().at("COM5").handle, fd);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600)); // the first opener's settings hold

    EXPECT_EQ(read(second.get(), 2, 0, 1), 0);
    first.reset();
    EXPECT_EQ(CInterface::getUsedPorts().at("COM5").count, 1);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(read(second.get(), 1, 0, 1), 0);
    second.reset();
    EXPECT_EQ(CInterface::getUsedPorts().count("COM5"), 0u);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST_F(SerialPort, CountsBeyondOneFrameAreRefusedBeforeAnythingIsSent)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    struct Case {
        uint8_t function;
        uint16_t count;
    };
    for (const Case& c : {Case{3, 126}, Case{3, 200}, Case{16, 124}, Case{16, 125}}) {
        SCOPED_TRACE(::testing::Message() << "function " << int(c.function) << ", count " << c.count);
        try {
            if (c.function == 3) {
                read(&port, 1, 0, c.count);
            } else {
                modbus.writeRegisters(port, 1, 16, 0, c.count, {"1"}, CAST_INT16_ARRAY, TExchangeChecks::sendAndAnswer,
                                      0);
            }
            ADD_FAILURE() << "a count the instrument cannot serve must be refused";
        } catch (const CExceptions& e) {
            EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(502));
        }
        // Nothing reached the instrument, so no exception answer is left to spoil the next read.
        EXPECT_EQ(read(&port, 1, 0, 1), 0);
        EXPECT_EQ(last.values, QStringList{"100"});
        auto log = simulator().requestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].count, 1);
        simulator().clearLog();
    }
}

TEST_F(SerialPort, TwoThreadsOnOnePortNeverInterleaveTheirFrames)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& first = openPort();
    CSerial& second = openPort();
    ASSERT_EQ(CInterface::getUsedPorts().at("COM5").count, 2);
    auto reader = [&](CSerial* port, uint8_t slave, const QString& expected, int* good) {
        CModbus own;
        for (int i = 0; i < 25; ++i) {
            if (own.readRegisters(*port, slave, 0, 1, CAST_UINT16, TExchangeChecks::answer, 20).values ==
                QStringList{expected})
                ++*good;
        }
    };
    int goodFirst = 0, goodSecond = 0;
    std::thread a(reader, &first, 1, QStringLiteral("100"), &goodFirst);
    std::thread b(reader, &second, 2, QStringLiteral("200"), &goodSecond);
    a.join();
    b.join();
    EXPECT_EQ(goodFirst, 25);
    EXPECT_EQ(goodSecond, 25);
}

TEST_F(SerialPort, HandlesLeftWithoutUsersAreClosedBeforeTheTableIsEmptied)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    {
        CSerial& port = openPort();
        ASSERT_FALSE(port.notOpen);
        // A user count that went wrong: the handle outlives its last port object.
        CInterface::getUsedPorts().at("COM5").count = 2;
        ports.clear();
    }
    ASSERT_EQ(CInterface::getUsedPorts().count("COM5"), 1u);
    const int orphan = CInterface::getUsedPorts().at("COM5").handle;
    CSerial& port = openPort();
    EXPECT_FALSE(port.notOpen);
    EXPECT_EQ(CInterface::getUsedPorts().at("COM5").count, 1);
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
    EXPECT_EQ(read(&port, 1, 0, 1), 0);
    if (CInterface::getUsedPorts().at("COM5").handle != orphan) {
        EXPECT_EQ(fcntl(orphan, F_GETFD), -1);
    }
}

TEST_F(SerialPort, TheDeviceIsHeldExclusively)
{
    // The port's wait for the line to take its settings is not what is looked at here.
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    ASSERT_FALSE(port.notOpen);
    platform::serial::OpenResult again = platform::serial::openPort(line->devicePath().toStdString());
    EXPECT_EQ(again.fd, -1);
    EXPECT_EQ(again.failure, platform::serial::OpenFailure::busy);
}

TEST_F(SerialPort, DevicesThatCannotBeOpened)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    QFile plain(folder.file("not-a-tty"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& device : {folder.file("missing"), folder.file("not-a-tty")}) {
        ui.ui.clear();
        ini.writeString("COM6", "Device", device);
        CInterfaceSettings s("COM6");
        const quint64 before = clock.elapsedMs();
        CSerial port("COM6", &s);
        EXPECT_TRUE(port.notOpen) << device.toStdString();
        ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.ui.messageBoxes().first().text, SLanguageManager::getText(648) + "-> COM6");
        EXPECT_EQ(ui.ui.messageBoxes().first().caption, SLanguageManager::getText(679));
        EXPECT_EQ(clock.elapsedMs() - before, 1000u); // ten attempts, 100 ms apart
        EXPECT_EQ(CInterface::getUsedPorts().count("COM6"), 0u);
    }
}

TEST_F(SerialPort, BaudRateTheDriverCannotSetIsRefusedAndFreesTheDevice)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CInterfaceSettings s("COM5");
    s.baudRate = 12345;
    {
        CSerial port("COM5", &s);
        EXPECT_TRUE(port.notOpen);
        ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.ui.messageBoxes().first().text, SLanguageManager::getText(635));
        EXPECT_EQ(ui.ui.messageBoxes().first().icon, platform::MsgIcon::Error);
        EXPECT_EQ(CInterface::getUsedPorts().count("COM5"), 0u);
    }
    CSerial& port = openPort();
    EXPECT_FALSE(port.notOpen);
}

TEST_F(SerialPort, VanishedLineIsLostAndAStaleHandleIsReplaced)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    ASSERT_EQ(read(&port, 1, 0, 1), 0);
    inject(sim::FaultKind::vanish);
    // The line goes away instead of answering: that read misses its answer, and the next request,
    // which cannot be sent, finds the line lost at once rather than after ten missing answers.
    bool lost = false;
    for (int i = 0; i < 11 && !lost; ++i) {
        try {
            EXPECT_EQ(read(&port, 1, 0, 1), CModbus::STATUS_INCOMPLETE);
        } catch (const CPortLost& e) {
            EXPECT_EQ(e.getNumber(), 10000);
            EXPECT_EQ(i, 1);
            lost = true;
        }
    }
    EXPECT_TRUE(lost);

    // The instrument is back on another device; the dead handle is gone from the table.
    line = std::make_unique<testsupport::SimulatedLine>(ini, "COM5");
    line->addSlave(1, 0, {101});
    CSerial& fresh = openPort();
    ASSERT_FALSE(fresh.notOpen);
    EXPECT_EQ(CInterface::getUsedPorts().at("COM5").count, 1);
    EXPECT_EQ(read(&fresh, 1, 0, 1), 0);
    EXPECT_EQ(last.values, QStringList{"101"});
}

TEST_F(SerialPort, AnOldPortObjectLeavesTheHandleOfTheReplacedLineAlone)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    // The new handle may come with another descriptor number or with the dead handle's own number
    // again; in neither case may the old object's close count it down.
    for (const bool sameNumber : {false, true}) {
        SCOPED_TRACE(sameNumber ? "the new handle has the dead handle's number" : "the new handle has another number");
        testsupport::HeldDescriptors held;
        // Another number: a free one below the old handle's is left for the new handle.
        if (!sameNumber)
            held.takeLowest();
        CInterfaceSettings s("COM5");
        auto old = std::make_unique<CSerial>("COM5", &s);
        ASSERT_FALSE(old->notOpen);
        const int oldFd = CInterface::getUsedPorts().at("COM5").handle;
        held.release();
        ASSERT_EQ(read(old.get(), 1, 0, 1), 0);
        simulator().vanish();

        // The instrument is back on another device; a new port object drops the dead handle and opens it.
        line = std::make_unique<testsupport::SimulatedLine>(ini, "COM5");
        line->addSlave(1, 0, {101});
        if (sameNumber)
            held.takeAllBelow(oldFd);
        auto fresh = std::make_unique<CSerial>("COM5", &s);
        held.release();
        ASSERT_FALSE(fresh->notOpen);
        const int fd = CInterface::getUsedPorts().at("COM5").handle;
        ASSERT_EQ(fd == oldFd, sameNumber);

        old.reset(); // the old object's close
        ASSERT_EQ(CInterface::getUsedPorts().count("COM5"), 1u);
        EXPECT_EQ(CInterface::getUsedPorts().at("COM5").handle, fd);
        EXPECT_EQ(CInterface::getUsedPorts().at("COM5").count, 1);
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
        EXPECT_EQ(read(fresh.get(), 1, 0, 1), 0);
        EXPECT_EQ(last.values, QStringList{"101"});

        fresh.reset();
        EXPECT_EQ(CInterface::getUsedPorts().count("COM5"), 0u);
        EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    }
}

// A send to a line that is gone (a pulled adapter) is a lost line, with or without check and in
// either send mode: never an incomplete send that looks like an instrument answering wrongly.
TEST_F(SerialPort, ASendToAVanishedLineIsALostLine)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& blockWise = openPort(true, true);
    CSerial& byteWise = openPort(false, true);
    simulator().vanish();
    int len = modbus.buildRequest(request.data(), 1, 3, 0, 1, {}, CAST_NONE);
    for (CSerial* port : {&blockWise, &byteWise})
        for (const bool check : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (port == &blockWise ? "block" : "byte by byte") << (check ? ", checked" : ", unchecked"));
            try {
                port->send(request.data(), len, check, 0);
                ADD_FAILURE() << "a send to a vanished line must fail";
            } catch (const CPortLost& lost) {
                EXPECT_EQ(lost.getNumber(), 10000);
            }
        }
    // through the protocol: a read whose send is not checked fails the same way
    EXPECT_THROW(modbus.readRegisters(blockWise, 1, 0, 1, CAST_UINT16, TExchangeChecks::none, 20), CPortLost);
}

// After the line vanished and came back under the same device name (the adapter plugged in
// again), the next exchange of the port objects that held the dead handle opens it anew; they share
// the new handle.
TEST_F(SerialPort, APortWhoseLineCameBackOpensItAgain)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    const QString link = folder.file(QStringLiteral("adapter"));
    ASSERT_TRUE(QFile::link(line->devicePath(), link));
    ini.writeString(QStringLiteral("COM5"), QStringLiteral("Device"), link);
    CSerial& first = openPort();
    CSerial& second = openPort();
    ASSERT_EQ(read(&first, 1, 0, 1), 0);
    simulator().vanish();
    EXPECT_THROW(read(&first, 1, 0, 1), CPortLost);
    EXPECT_THROW(read(&second, 2, 0, 1), CPortLost) << "the line is still gone";

    std::string error;
    ASSERT_TRUE(simulator().start(&error)) << error;
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(line->devicePath(), link));
    EXPECT_EQ(read(&first, 1, 0, 1), 0);
    EXPECT_EQ(last.values, QStringList{"100"});
    EXPECT_EQ(read(&second, 2, 0, 1), 0);
    EXPECT_EQ(last.values, QStringList{"200"});
    {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        ASSERT_EQ(CInterface::getUsedPorts().count("COM5"), 1u);
        EXPECT_EQ(CInterface::getUsedPorts().at("COM5").count, 2);
    }
    const int fd = CInterface::getUsedPorts().at("COM5").handle;
    ports.clear();
    EXPECT_EQ(CInterface::getUsedPorts().count("COM5"), 0u);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the new handle outlived its port objects";
}

TEST_F(SerialPort, UnderASteppingClockASettledSilenceEndsAtOnceButALateAnswerStillTimesOut)
{
    // A test's clock lets a time-out pass at once when the simulated instrument has taken the
    // request and will send nothing; a time-out in the silence of an instrument that answers late
    // takes its time on the program's clock, so an answer later than that still counts as missing.
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    QElapsedTimer real;
    real.start();
    // 125 registers from an address nobody has: 255 bytes awaited, 25.5 s of time-out
    EXPECT_EQ(read(&port, 9, 0, 125), CModbus::STATUS_INCOMPLETE);
    EXPECT_TRUE(port.timedOut);
    EXPECT_EQ(port.failureCount, 1);
    // A line not found settled is watched for five seconds at least, however idle the machine.
    EXPECT_LT(real.elapsed(), 5000) << "the settled line was watched for its time-out";
    EXPECT_EQ(simulator().requestLog().size(), 1u);
    EXPECT_EQ(read(&port, 1, 0, 1), 0);
    EXPECT_EQ(last.values, QStringList{"100"});

    // seven bytes awaited, 700 ms; the instrument answers after 1200 ms
    inject(sim::FaultKind::lateAnswer, 1, 1200);
    const quint64 before = clock.elapsedMs();
    EXPECT_EQ(read(&port, 1, 0, 1), CModbus::STATUS_INCOMPLETE);
    EXPECT_GE(clock.elapsedMs() - before, 700u) << "the time-out did not run out in the instrument's silence";
    // the late answer is dropped before the next request
    ASSERT_TRUE(testsupport::waitForSettledLines());
    port.purge();
    EXPECT_EQ(read(&port, 1, 0, 1), 0);
}

// An answer later than its time-out but earlier than twice it: the next request (to another
// address) goes out at once, its receive drops the late answer when it comes and takes its own, and
// the requests after it meet a clean line. On a stepping clock the instrument at work on its answer
// is watched for real; the delay lies half a time-out from either end.
TEST_F(SerialPort, AnAnswerLaterThanItsTimeOutMeetsNoLaterRequest)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    sim::Fault late;
    late.kind = sim::FaultKind::lateAnswer;
    late.onlyAddress = 1;
    late.delayMs = 1950; // four registers: 13 bytes awaited, 1300 ms of time-out
    simulator().injectFault(late);
    EXPECT_EQ(read(&port, 1, 0, 4, CAST_INT16_ARRAY), CModbus::STATUS_INCOMPLETE);
    struct Next {
        uint8_t slave;
        uint16_t reg;
        enumCastType cast;
        const char* value;
    } const next[] = {{2, 0, CAST_UINT16, "200"}, {1, 1, CAST_INT16, "-5"}, {1, 0, CAST_UINT16, "100"}};
    for (const Next& n : next) {
        SCOPED_TRACE(::testing::Message() << "slave " << int(n.slave) << ", register " << n.reg);
        EXPECT_EQ(read(&port, n.slave, n.reg, 1, n.cast), 0);
        EXPECT_EQ(last.values, QStringList{n.value});
    }
    EXPECT_EQ(port.failureCount, 0) << "the answers after the late one count as answered";
}

// An answer that comes after its request timed out is never taken for the answer to the next
// request, even where it fits it (same slave, function code and byte count): what came before a
// request is discarded before it is sent.
TEST_F(SerialPort, AnAnswerThatCameTooLateIsNotTheNextRequestsAnswer)
{
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    CSerial& port = openPort();
    sim::Fault late;
    late.kind = sim::FaultKind::lateAnswer;
    late.delayMs = 1000;
    late.onlyRegister = 0;
    simulator().injectFault(late);
    EXPECT_EQ(read(&port, 1, 0, 1), CModbus::STATUS_INCOMPLETE);
    // the late answer to register 0 is on the line before the next request goes out
    ASSERT_TRUE(simulator().waitForRequests(1, 60000));
    ASSERT_TRUE(testsupport::waitForSettledLines());
    EXPECT_EQ(read(&port, 1, 1, 1, CAST_INT16), 0);
    EXPECT_EQ(last.values, QStringList{"-5"}) << "the late answer to register 0 was taken for register 1's";
    EXPECT_EQ(read(&port, 1, 0, 1), 0);
    EXPECT_EQ(last.values, QStringList{"100"});
}

// A late answer is awaited for one more time-out after its own ran out. Only a request that it could
// pass for (the same address and function code) waits for the line to fall quiet first, and so gets
// its own answer; any other request goes out at once, and its receive drops the late answer as it
// comes and takes its own: the silent instrument costs the others no second time-out.
TEST_F(SerialPort, ALateAnswerHoldsBackOnlyTheRequestItCouldPassFor)
{
    // what the time-outs would cost on a real line
    testsupport::TimeOutClock clock;
    platform::ScopedClock useClock(&clock);
    simulator().setRegister(1, 4, 0);
    CSerial& port = openPort();
    // one register: seven bytes awaited, 700 ms of time-out; the answer comes after 1000 ms
    constexpr quint64 kTimeOutMs = 700;
    struct Next {
        const char* what;
        uint8_t slave;
        uint8_t function;
        uint16_t reg;
        const char* value;
        bool waits;
    } const next[] = {
        {"the same address and function code", 1, 3, 1, "-5", true},
        {"another address", 2, 3, 0, "200", false},
        {"the same address, another function code", 1, 6, 4, "9", false},
    };
    for (const Next& n : next) {
        SCOPED_TRACE(n.what);
        sim::Fault late;
        late.kind = sim::FaultKind::lateAnswer;
        late.onlyAddress = 1;
        late.onlyFunction = 3;
        late.onlyRegister = 0;
        late.delayMs = 1000;
        simulator().injectFault(late);
        const quint64 before = clock.ranOutMs();
        ASSERT_EQ(read(&port, 1, 0, 1), CModbus::STATUS_INCOMPLETE);
        if (n.function == 3) {
            EXPECT_EQ(read(&port, n.slave, n.reg, 1, CAST_INT16), 0);
            EXPECT_EQ(last.values, QStringList{n.value}) << "the late answer was taken for this one's";
        } else {
            last = modbus.writeRegisters(port, n.slave, n.function, n.reg, 1, {QString::fromLatin1(n.value)},
                                         CAST_UINT16, TExchangeChecks::sendAndAnswer, 0);
            EXPECT_TRUE(last.good()) << int(last.outcome) << " status " << int(last.checkStatus);
            EXPECT_EQ(simulator().registerValue(n.slave, n.reg), 9);
        }
        // the time-out, and only where the late answer could pass for the next one the quiet time after it
        EXPECT_EQ(clock.ranOutMs() - before, (n.waits ? 2 : 1) * kTimeOutMs);
        // the late answer is gone for good: the next question to the silent register gets its own
        EXPECT_EQ(read(&port, 1, 0, 1), 0);
        EXPECT_EQ(last.values, QStringList{"100"});
        EXPECT_EQ(port.failureCount, 0);
    }
}

} // namespace
