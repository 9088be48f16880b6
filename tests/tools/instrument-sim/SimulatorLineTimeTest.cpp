// The simulated instruments' silences under a test's stepping clock, seen through the program's
// serial calls: a late answer, a fetch, a bootloader's listening window pass in the program's time
// (its waits on the line and its sleeps), never by themselves in real time; so a program thread held
// back for long changes nothing, and the clock moves on by what a real line would have made it wait.

#include "Clock.h"
#include "InstrumentSimulator.h"
#include "OstraSimulator.h"
#include "VireoBehaviour.h"
#include "serial/SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace serial = platform::serial;

constexpr uint16_t kResetRegister = 20;

// The program's end of a simulator's line.
class ProgramLine
{
public:
    explicit ProgramLine(const std::string& path) : m_fd(serial::openPort(path).fd) { EXPECT_GE(m_fd, 0) << path; }
    ~ProgramLine() { serial::closePort(m_fd); }
    ProgramLine(const ProgramLine&) = delete;
    ProgramLine& operator=(const ProgramLine&) = delete;

    void send(const std::vector<uint8_t>& bytes)
    {
        EXPECT_EQ(serial::writeAll(m_fd, bytes.data(), static_cast<int>(bytes.size()), -1), int(bytes.size()));
    }
    void send(const std::string& text) { send(std::vector<uint8_t>(text.begin(), text.end())); }
    std::vector<uint8_t> receive(int n, int timeoutMs)
    {
        std::vector<uint8_t> got(static_cast<size_t>(n));
        got.resize(static_cast<size_t>(serial::readFor(m_fd, got.data(), n, timeoutMs)));
        return got;
    }
    std::string receiveText(int n, int timeoutMs)
    {
        const std::vector<uint8_t> got = receive(n, timeoutMs);
        return std::string(got.begin(), got.end());
    }
    void purge() { serial::purge(m_fd); }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A Modbus read of one register, with its CRC.
std::vector<uint8_t> readRequest(uint8_t slave, uint16_t reg)
{
    std::vector<uint8_t> frame{slave, 3, uint8_t(reg >> 8), uint8_t(reg & 0xff), 0, 1};
    const uint16_t crc = sim::crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc & 0xff));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

std::vector<uint8_t> writeRequest(uint8_t slave, uint16_t reg, uint16_t value)
{
    std::vector<uint8_t> frame{
        slave, 6, uint8_t(reg >> 8), uint8_t(reg & 0xff), uint8_t(value >> 8), uint8_t(value & 0xff)};
    const uint16_t crc = sim::crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc & 0xff));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

// The register value a whole answer to readRequest carries; -1 for anything else.
int answeredValue(const std::vector<uint8_t>& answer)
{
    return answer.size() == 7 && answer[1] == 3 ? (answer[3] << 8) | answer[4] : -1;
}

class SimulatorLineTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim::SlaveImage image;
        image.address = 1;
        image.registers = {{0, 100}, {kResetRegister, 0}};
        auto behaviour = std::make_shared<sim::VireoBehaviour>();
        behaviour->setSoftResetRegister(kResetRegister);
        image.behaviour = behaviour;
        modbus.addSlave(image);
        ASSERT_TRUE(modbus.start());
    }

    // The next answer starts ms late.
    void injectLate(int ms)
    {
        sim::Fault late;
        late.kind = sim::FaultKind::lateAnswer;
        late.delayMs = ms;
        modbus.injectFault(late);
    }

    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    sim::InstrumentSimulator modbus;
};

TEST_F(SimulatorLineTime, AnOstraAnswerAfterItsFetchIsNeverPurgedWithTheEcho)
{
    // The program purges the line between the echo and the answer. Held back there far longer than
    // the fetch takes (a busy machine, other threads sleeping meanwhile), it still finds the answer
    // after the purge: the fetch ends only with its own wait for it, which takes the fetch's time.
    sim::OstraSimulator ostra;
    ASSERT_TRUE(ostra.start());
    ostra.setFetchDelayMs(50);
    ostra.setBytes(0x100, {0xA5});
    ProgramLine line(ostra.devicePath());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const quint64 before = clock.elapsedMs();
        line.send("RBEEPROM=100\r\n");
        EXPECT_EQ(line.receiveText(14, 1000), "RBEEPROM=100\r\n");
        std::this_thread::sleep_for(200ms);
        // another thread's sleep is no time of this line's
        std::thread([] { platform::sleepMs(1000); }).join();
        line.purge();
        EXPECT_EQ(line.receiveText(4, 1000), "A5\r\n");
        EXPECT_EQ(clock.elapsedMs() - before, 1050u) << "the wait took the fetch's time, no more";
    }
    ostra.stop();
}

// The instrument gives a block of data bytes up after 10 s of silence on the line. Bytes the program
// sent in time but the simulator took only later (its thread held back: here still inside a pause of
// the command's echo, while the program's time went on) are no silence: the block is taken whole.
TEST_F(SimulatorLineTime, OstraDataBytesTheSimulatorTookLateAreJudgedByWhenTheyCame)
{
    sim::OstraSimulator ostra;
    ASSERT_TRUE(ostra.start());
    sim::OstraFault pause;
    pause.kind = sim::OstraFaultKind::pauseInReply;
    pause.command = "WEEPROM=";
    pause.bytes = 3;
    pause.pauseMs = 11000;
    ostra.injectFault(pause);
    ProgramLine line(ostra.devicePath());
    const std::string command = "WEEPROM=3\r\n";
    line.send(command);
    const std::vector<uint8_t> data{0x11, 0x22, 0x33, 0x44};
    for (uint8_t byte : data) {
        line.send(std::vector<uint8_t>{byte});
        platform::sleepMs(3);
    }
    EXPECT_EQ(line.receiveText(int(command.size()) + 2, 20000), command + "OK");
    const std::vector<uint8_t> image = ostra.image();
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 4), data);
    ostra.stop();
}

TEST_F(SimulatorLineTime, ATimeOutInASilenceRunsOutAtOnceAndOneThatCoversItsRestEndsIt)
{
    injectLate(500);
    ProgramLine line(modbus.devicePath());
    line.send(readRequest(1, 0));
    EXPECT_TRUE(line.receive(7, 200).empty());
    EXPECT_EQ(clock.elapsedMs(), 200u) << "the time-out ran out in the silence";
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(line.receive(7, 200).empty()) << "the silence passed in real time";
    EXPECT_EQ(clock.elapsedMs(), 400u);
    EXPECT_EQ(answeredValue(line.receive(7, 1000)), 100);
    EXPECT_EQ(clock.elapsedMs(), 500u) << "the wait ended with the silence";
}

TEST_F(SimulatorLineTime, TheWireTimeOfAnAnswerIsTheProgramsTime)
{
    // 9600 bit/s, 11 bits a character: the request's 8 characters (9,166 us) and the answer's 7
    // (8,020 us) pass before the answer's last byte.
    modbus.setBaudRate(9600);
    ProgramLine line(modbus.devicePath());
    for (quint64 i = 1; i <= 3; ++i) {
        line.send(readRequest(1, 0));
        EXPECT_EQ(answeredValue(line.receive(7, 1000)), 100);
        EXPECT_EQ(clock.elapsedMs(), 17186 * i / 1000) << i;
    }
}

TEST_F(SimulatorLineTime, AnAnswerUnderWayWhenTheInstrumentStartsToJudgeTheRealSilenceGoesOutAtOnce)
{
    // The program's sleeps have taken the line's time a minute ahead of the real time. The instrument
    // keeps a late answer's silence in the line's time when it begins to judge the real silence
    // between frames: the answer then goes out, instead of waiting for the real time to catch up.
    modbus.setBaudRate(9600);
    clock.advance(60000);
    injectLate(500);
    ProgramLine line(modbus.devicePath());
    line.send(readRequest(1, 0));
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    serial::Pause pause;
    while (serial::farSideState(line.fd(), &pause) != serial::FarSideState::pausing &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(pause.stepped) << "the late answer waits in the line's time";
    modbus.setSilenceCheck(true);
    EXPECT_EQ(answeredValue(line.receive(7, 5000)), 100);
}

TEST_F(SimulatorLineTime, ARestartedInstrumentAnswersOnceTheProgramHasSleptPastItsListening)
{
    sim::BootloaderOptions options;
    options.listenMs = 2500;
    modbus.setBootloader(options);
    ProgramLine line(modbus.devicePath());
    line.send(writeRequest(1, kResetRegister, 1));
    EXPECT_TRUE(line.receive(8, 100).empty()) << "a soft reset is not answered";
    std::this_thread::sleep_for(300ms);
    line.send(readRequest(1, 0));
    EXPECT_TRUE(line.receive(7, 100).empty()) << "the bootloader answered Modbus";
    EXPECT_TRUE(modbus.bootloaderReport().active);
    platform::sleepMs(2400);
    EXPECT_FALSE(modbus.bootloaderReport().active);
    line.send(readRequest(1, 0));
    EXPECT_EQ(answeredValue(line.receive(7, 100)), 100) << "the firmware runs again";
}

TEST_F(SimulatorLineTime, ASilenceEndsAtOnceWhenTheLineStopsOrTheTestsClockGoes)
{
    // An hour of silence left: neither stop() nor the end of a test waits for it.
    {
        injectLate(3600 * 1000);
        ProgramLine line(modbus.devicePath());
        line.send(readRequest(1, 0));
        ASSERT_TRUE(modbus.waitForRequests(1, 60000));
        modbus.stop();
        EXPECT_FALSE(modbus.running());
    }
    ASSERT_TRUE(modbus.start());
    injectLate(3600 * 1000);
    ProgramLine line(modbus.devicePath());
    line.send(readRequest(1, 0));
    EXPECT_TRUE(line.receive(7, 100).empty());
    platform::ScopedClock realClock(nullptr);
    EXPECT_EQ(answeredValue(line.receive(7, 60000)), 100) << "the silence outlived the test's clock";
}

TEST_F(SimulatorLineTime, SilencesTakeTheirRealTimeWhereTheTestKeepsLineTimeReal)
{
    clock.keepLineTimeReal(true);
    injectLate(150);
    ProgramLine line(modbus.devicePath());
    line.send(readRequest(1, 0));
    EXPECT_EQ(answeredValue(line.receive(7, 1000)), 100);
    EXPECT_EQ(clock.elapsedMs(), 0u) << "the clock stands still while a real silence passes";
    clock.keepLineTimeReal(false);
    injectLate(150);
    line.send(readRequest(1, 0));
    EXPECT_EQ(answeredValue(line.receive(7, 1000)), 100);
    EXPECT_EQ(clock.elapsedMs(), 150u);
}

} // namespace
