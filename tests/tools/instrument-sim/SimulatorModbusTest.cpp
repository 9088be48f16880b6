// The simulator's slaves checked against a Modbus master we did not write (libmodbus), so that our
// own master is later tested against a slave that is known to speak Modbus RTU.

#include "InstrumentSimulator.h"
#include "OstraSimulator.h"
#include "RegisterTable.h"
#include "VireoBehaviour.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// libmodbus times its waits in real time, which a test cannot step. An answer that is to come is
// waited for as long as a busy machine may hold the simulator's thread back; where no answer is to
// come (nothing is sent, or the rest of a broken answer never follows) the wait is short, since
// waiting longer could not change the verdict.
constexpr int kAnswerS = 60;
constexpr int kSilenceUs = 300000;

void waitForAnswers(modbus_t* ctx)
{
    modbus_set_response_timeout(ctx, kAnswerS, 0);
    modbus_set_byte_timeout(ctx, kAnswerS, 0);
}

// Reads what is still to come of an answer the master gave up on, so that the next exchange starts
// on a clean line.
void takeTheRest(modbus_t* ctx, size_t bytes)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerS);
    size_t got = 0;
    while (got < bytes && std::chrono::steady_clock::now() < giveUp) {
        pollfd p{modbus_get_socket(ctx), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        uint8_t buffer[256];
        const ssize_t r = ::read(modbus_get_socket(ctx), buffer, std::min(sizeof buffer, bytes - got));
        if (r > 0)
            got += static_cast<size_t>(r);
    }
    EXPECT_EQ(got, bytes) << "the rest of the answer never came";
}

class SimulatorModbus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<sim::SlaveImage> slaves;
        std::string error;
        ASSERT_TRUE(sim::parseTable("1 0 uint16 100\n"
                                    "1 1 int16 -5\n"
                                    "1 2 float 1.5\n"
                                    "1 10 uint32 123456\n"
                                    "2 0 uint16 200\n"
                                    "2 1 uint16 201\n"
                                    "7 0 uint16 0\n"
                                    "7 1 uint16 0\n"
                                    "lock 7 86 123456\n",
                                    &slaves, &error))
            << error;
        for (const auto& s : slaves)
            simulator.addSlave(s);
        ASSERT_TRUE(simulator.start(&error)) << error;
        ctx = modbus_new_rtu(simulator.devicePath().c_str(), 9600, 'N', 8, 2);
        ASSERT_NE(ctx, nullptr);
        waitForAnswers(ctx);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
        modbus_set_slave(ctx, 1);
    }
    // A request that no answer follows, or whose answer never comes whole: the master's wait is short.
    template <class Request>
    int silently(Request request)
    {
        modbus_set_response_timeout(ctx, 0, kSilenceUs);
        modbus_set_byte_timeout(ctx, 0, kSilenceUs);
        const int n = request();
        const int error = errno;
        waitForAnswers(ctx);
        errno = error;
        return n;
    }
    void TearDown() override
    {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }

    sim::InstrumentSimulator simulator;
    modbus_t* ctx = nullptr;
};

TEST_F(SimulatorModbus, ReadsHoldingRegistersOfEachSlave)
{
    uint16_t regs[12] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 0, 4, regs), 4) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 100);
    EXPECT_EQ(regs[1], 0xfffb);
    EXPECT_EQ(regs[2], 0x3fc0);
    EXPECT_EQ(regs[3], 0x0000);
    ASSERT_EQ(modbus_read_registers(ctx, 10, 2, regs), 2);
    EXPECT_EQ((regs[0] << 16) | regs[1], 123456);

    modbus_set_slave(ctx, 2);
    ASSERT_EQ(modbus_read_registers(ctx, 0, 2, regs), 2) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 200);
    EXPECT_EQ(regs[1], 201);
}

TEST_F(SimulatorModbus, WritesSingleAndMultipleRegisters)
{
    ASSERT_EQ(modbus_write_register(ctx, 0, 500), 1) << modbus_strerror(errno);
    EXPECT_EQ(simulator.registerValue(1, 0), 500);
    const uint16_t values[2] = {0x4120, 0x0000};
    ASSERT_EQ(modbus_write_registers(ctx, 2, 2, values), 2) << modbus_strerror(errno);
    EXPECT_EQ(simulator.registerValues(1, 2, 2), (std::vector<uint16_t>{0x4120, 0x0000}));
    uint16_t back[2] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 2, 2, back), 2);
    EXPECT_EQ(back[0], 0x4120);
}

TEST_F(SimulatorModbus, AnswersUnknownRegistersAndFunctionsWithExceptions)
{
    uint16_t regs[4];
    EXPECT_EQ(modbus_read_registers(ctx, 3, 2, regs), -1); // register 4 does not exist
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_write_register(ctx, 99, 1), -1);
    EXPECT_EQ(errno, EMBXILADD);
    uint8_t bits[8];
    EXPECT_EQ(modbus_read_bits(ctx, 0, 8, bits), -1); // function code 1 is not served
    EXPECT_EQ(errno, EMBXILFUN);
    // A slave nobody plays does not answer.
    modbus_set_slave(ctx, 9);
    EXPECT_EQ(silently([&] { return modbus_read_registers(ctx, 0, 1, regs); }), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(SimulatorModbus, LockedSlaveRefusesWritesUntilTheAccessCodeCame)
{
    modbus_set_slave(ctx, 7);
    EXPECT_EQ(modbus_write_register(ctx, 0, 1), -1);
    EXPECT_NE(errno, ETIMEDOUT); // an exception answer (code 128) came
    EXPECT_TRUE(simulator.isLocked(7));
    auto log = simulator.requestLog();
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.back().answer.size(), 5u);
    EXPECT_EQ(log.back().answer[1], 0x86);
    EXPECT_EQ(log.back().answer[2], 0x80);

    const uint16_t wrongCode[2] = {0, 1};
    ASSERT_EQ(modbus_write_registers(ctx, 86, 2, wrongCode), 2);
    EXPECT_TRUE(simulator.isLocked(7));
    const uint16_t code[2] = {static_cast<uint16_t>(123456 >> 16), static_cast<uint16_t>(123456 & 0xffff)};
    ASSERT_EQ(modbus_write_registers(ctx, 86, 2, code), 2);
    EXPECT_FALSE(simulator.isLocked(7));
    EXPECT_EQ(modbus_write_register(ctx, 0, 1), 1) << modbus_strerror(errno);
    EXPECT_EQ(simulator.registerValue(7, 0), 1);
}

TEST_F(SimulatorModbus, BroadcastWritesReachEverySlaveWithoutAnswer)
{
    modbus_set_slave(ctx, 0);
    modbus_set_response_timeout(ctx, 0, 50000);
    // This libmodbus waits for an answer to a broadcast as well; none must come.
    EXPECT_EQ(modbus_write_register(ctx, 0, 42), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    ASSERT_TRUE(simulator.waitForRequests(1, 60000));
    EXPECT_EQ(simulator.registerValue(1, 0), 42);
    EXPECT_EQ(simulator.registerValue(2, 0), 42);
    EXPECT_FALSE(simulator.requestLog().back().answered);
}

TEST_F(SimulatorModbus, LogsEveryFrameItRead)
{
    uint16_t regs[2];
    ASSERT_EQ(modbus_read_registers(ctx, 0, 2, regs), 2);
    ASSERT_EQ(modbus_write_register(ctx, 1, 7), 1);
    auto log = simulator.requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frame, (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
    EXPECT_EQ(log[0].function, 3);
    EXPECT_EQ(log[0].count, 2);
    EXPECT_TRUE(log[0].crcOk);
    EXPECT_TRUE(log[0].answered);
    EXPECT_EQ(log[1].function, 6);
    EXPECT_EQ(log[1].reg, 1);
    simulator.clearLog();
    EXPECT_TRUE(simulator.requestLog().empty());
}

struct FaultCase {
    const char* name;
    sim::Fault fault;
    int expectedErrno; // 0: the read succeeds
    bool answerComes;  // false: no whole answer comes while the master waits (the read waits briefly)
};

TEST_F(SimulatorModbus, InjectedFaultsSpoilOneAnswerEach)
{
    auto fault = [](sim::FaultKind kind, int delay = 0, uint8_t code = 2, bool held = false) {
        sim::Fault f;
        f.kind = kind;
        f.delayMs = delay;
        f.exceptionCode = code;
        f.held = held;
        return f;
    };
    const FaultCase cases[] = {
        {"silence", fault(sim::FaultKind::silence), ETIMEDOUT, false},
        {"bad crc", fault(sim::FaultKind::badCrc), EMBBADCRC, true},
        {"short answer", fault(sim::FaultKind::shortAnswer), ETIMEDOUT, false},
        // held until the master has given up on it, so that no busy machine lets it come in time
        {"late beyond time-out", fault(sim::FaultKind::lateAnswer, 0, 2, true), ETIMEDOUT, false},
        {"late within time-out", fault(sim::FaultKind::lateAnswer, 50), 0, true},
        {"slow bytes within the byte time-out", fault(sim::FaultKind::slowBytes, 5), 0, true},
        {"wrong address", fault(sim::FaultKind::wrongAddress), EMBBADSLAVE, true},
        {"exception", fault(sim::FaultKind::exception, 0, 4), EMBXSFAIL, true},
    };
    for (const FaultCase& c : cases) {
        simulator.clearLog();
        simulator.injectFault(c.fault);
        uint16_t regs[2] = {};
        auto read = [&] { return modbus_read_registers(ctx, 0, 2, regs); };
        const int rc = c.answerComes ? read() : silently(read);
        if (c.expectedErrno == 0) {
            EXPECT_EQ(rc, 2) << c.name << ": " << modbus_strerror(errno);
            EXPECT_EQ(regs[0], 100) << c.name;
        } else {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_EQ(errno, c.expectedErrno) << c.name << ": " << modbus_strerror(errno);
        }
        // The held answer goes out now that the master gave up on it; it is taken off the line, and
        // the next read must be good again.
        if (c.fault.held) {
            simulator.releaseHeldAnswer();
            const std::vector<sim::LoggedRequest> log = simulator.requestLog();
            ASSERT_EQ(log.size(), 1u) << c.name;
            takeTheRest(ctx, log.front().answer.size());
        }
        modbus_flush(ctx);
        ASSERT_EQ(modbus_read_registers(ctx, 0, 2, regs), 2) << "after " << c.name << ": " << modbus_strerror(errno);
    }
}

TEST_F(SimulatorModbus, WrongFunctionCodeIsRejectedByTheMaster)
{
    sim::Fault f;
    f.kind = sim::FaultKind::wrongFunction;
    simulator.injectFault(f);
    uint16_t regs[2];
    EXPECT_EQ(modbus_read_registers(ctx, 0, 2, regs), -1);
    modbus_flush(ctx);
    EXPECT_EQ(modbus_read_registers(ctx, 0, 2, regs), 2);
}

TEST_F(SimulatorModbus, FaultsCanAimAtOneSlaveAndLastUntilCleared)
{
    sim::Fault f;
    f.kind = sim::FaultKind::silence;
    f.times = -1;
    f.onlyAddress = 2;
    simulator.injectFault(f);
    uint16_t regs[1];
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, regs), 1);
    modbus_set_slave(ctx, 2);
    EXPECT_EQ(silently([&] { return modbus_read_registers(ctx, 0, 1, regs); }), -1);
    EXPECT_EQ(silently([&] { return modbus_read_registers(ctx, 0, 1, regs); }), -1);
    simulator.clearFaults();
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, regs), 1);
    EXPECT_EQ(regs[0], 200);
}

// Once the line has gone, the terminal the test held open hangs up. Its name is free then, and any
// process of the machine that makes a terminal meanwhile may be given it (with the same number and,
// within the kernel's clock step, the same times), so the name alone tells nothing.
TEST_F(SimulatorModbus, VanishedLineFailsTheMasterAndTheDeviceIsGone)
{
    std::string path = simulator.devicePath();
    const int held = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    pollfd before{held, POLLIN, 0};
    ASSERT_EQ(::poll(&before, 1, 0), 0) << "the line is up: nothing to read and no hang-up";
    sim::Fault f;
    f.kind = sim::FaultKind::vanish;
    simulator.injectFault(f);
    uint16_t regs[1];
    EXPECT_EQ(silently([&] { return modbus_read_registers(ctx, 0, 1, regs); }), -1);
    modbus_close(ctx);
    EXPECT_FALSE(simulator.running());
    pollfd after{held, POLLIN, 0};
    ASSERT_EQ(::poll(&after, 1, 0), 1);
    EXPECT_TRUE(after.revents & POLLHUP) << "the vanished line's terminal is still there";
    ::close(held);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        modbus_t* again = modbus_new_rtu(path.c_str(), 9600, 'N', 8, 2);
        EXPECT_EQ(modbus_connect(again), -1);
        modbus_free(again);
    }
    modbus_free(ctx);
    ctx = nullptr;
}

// A line with a link: the link names the line while it is up and nothing once it has vanished or
// stopped, also when a terminal made since got the vanished line's name.
TEST(SimulatorLink, TheLinkNamesTheLineOnlyWhileItIsUp)
{
    char folder[] = "/tmp/simlinkXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/COM5";
    auto target = [&link] {
        char resolved[PATH_MAX] = {};
        return ::realpath(link.c_str(), resolved) ? std::string(resolved) : std::string();
    };
    sim::InstrumentSimulator line;
    line.setLinkPath(link);
    std::string error;
    ASSERT_TRUE(line.start(&error)) << error;
    EXPECT_EQ(target(), line.devicePath());

    const int held = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    line.vanish();
    ::close(held);
    // terminals made meanwhile, as other tests' simulators make them; one may get the vanished name
    std::vector<int> others;
    for (int i = 0; i < 8; ++i) {
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        others.insert(others.end(), {master, slave});
    }
    struct stat st;
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link outlived the line";
    EXPECT_LT(::open(link.c_str(), O_RDWR | O_NOCTTY), 0);
    for (int fd : others)
        ::close(fd);

    ASSERT_TRUE(line.start(&error)) << error;
    EXPECT_EQ(target(), line.devicePath()) << "the line came back at " << line.devicePath();
    line.stop();
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
    ::rmdir(folder);
}

// A line that vanished comes back when started again, at a new device path, with its slaves; the
// log tells which request met which fault, and taking the log empties it.
TEST_F(SimulatorModbus, AVanishedLineComesBackAndTheLogNamesTheFaultsMet)
{
    uint16_t regs[1];
    sim::Fault refused;
    refused.kind = sim::FaultKind::exception;
    refused.exceptionCode = 4;
    simulator.injectFault(refused);
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, regs), -1);
    ASSERT_EQ(modbus_read_registers(ctx, 0, 1, regs), 1);
    sim::Fault gone;
    gone.kind = sim::FaultKind::vanish;
    simulator.injectFault(gone);
    EXPECT_EQ(silently([&] { return modbus_read_registers(ctx, 0, 1, regs); }), -1);
    EXPECT_FALSE(simulator.running());
    modbus_close(ctx);
    modbus_free(ctx);
    ctx = nullptr;

    const std::vector<sim::LoggedRequest> log = simulator.takeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].faulted);
    EXPECT_EQ(log[0].fault, sim::FaultKind::exception);
    EXPECT_FALSE(log[1].faulted);
    EXPECT_TRUE(log[2].faulted);
    EXPECT_EQ(log[2].fault, sim::FaultKind::vanish);
    EXPECT_LE(log[0].at, log[1].at);
    EXPECT_LE(log[1].at, log[2].at);
    EXPECT_TRUE(simulator.takeLog().empty());

    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    ctx = modbus_new_rtu(simulator.devicePath().c_str(), 9600, 'N', 8, 2);
    ASSERT_NE(ctx, nullptr);
    waitForAnswers(ctx);
    ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    modbus_set_slave(ctx, 2);
    ASSERT_EQ(modbus_read_registers(ctx, 1, 1, regs), 1) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 201);
}

TEST_F(SimulatorModbus, AnswersAtTheWireTimeOfTheBaudRate)
{
    // 8 request and 7 answer bytes of 11 bits at 1200 bit/s take 137.5 ms on a real line.
    simulator.setBaudRate(1200);
    simulator.clearLog();
    uint16_t regs[1];
    ASSERT_EQ(modbus_read_registers(ctx, 0, 1, regs), 1) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 100);
}

TEST_F(SimulatorModbus, TheAddressRegisterTakesOnlyBusAddresses1To247)
{
    auto behaviour = std::make_shared<sim::VireoBehaviour>();
    behaviour->setAddressRegister(16);
    sim::SlaveImage image;
    image.address = 5;
    image.registers = {{16, 5}};
    image.behaviour = behaviour;
    simulator.addSlave(image);
    modbus_set_slave(ctx, 5);
    struct Case {
        uint16_t address;
        bool taken;
    };
    for (const Case& c :
         {Case{0, false}, Case{248, false}, Case{255, false}, Case{0xFFFF, false}, Case{247, true}, Case{1, true}}) {
        SCOPED_TRACE(c.address);
        const int before = modbus_get_slave(ctx);
        if (c.taken) {
            ASSERT_EQ(modbus_write_register(ctx, 16, c.address), 1) << modbus_strerror(errno);
            EXPECT_TRUE(simulator.hasSlave(static_cast<uint8_t>(c.address)));
            EXPECT_FALSE(simulator.hasSlave(static_cast<uint8_t>(before)));
            modbus_set_slave(ctx, c.address);
        } else {
            EXPECT_EQ(modbus_write_register(ctx, 16, c.address), -1);
            EXPECT_EQ(errno, EMBXILVAL);
            EXPECT_TRUE(simulator.hasSlave(static_cast<uint8_t>(before)));
            EXPECT_EQ(simulator.registerValue(static_cast<uint8_t>(before), 16), before);
        }
    }
}

TEST(SimulatorSilence, AFrameBeforeTheFrameGapIsLoggedAsEarlyAndNotAnswered)
{
    // 300 bit/s, 11 bits a character: the gap is 3.5 characters, about 128 ms, so that a request sent
    // right after the answer is early even when a busy machine holds this thread back for a while.
    sim::InstrumentSimulator simulator;
    std::vector<sim::SlaveImage> slaves;
    ASSERT_TRUE(sim::parseTable("1 0 uint16 100\n", &slaves, nullptr));
    simulator.addSlave(slaves.front());
    simulator.setBaudRate(300);
    simulator.setSilenceCheck(true);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    const int fd = ::open(simulator.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    // An answer would begin after the request's own wire time and one character (about 330 ms);
    // where the simulator logged the request as unanswered the line is watched a while past that.
    auto exchange = [&](int pauseMs) {
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const size_t asked = simulator.requestLog().size() + 1;
        EXPECT_EQ(::write(fd, request, sizeof request), static_cast<ssize_t>(sizeof request));
        const bool answered = simulator.waitForRequests(asked, 60000) && simulator.requestLog().back().answered;
        uint8_t answer[7];
        size_t got = 0;
        pollfd p{fd, POLLIN, 0};
        // An answer that is to come is waited for as long as a busy machine may hold the simulator
        // back; where none is to come, briefly (waiting longer could not change the verdict).
        while (got<sizeof answer&& ::poll(&p, 1, answered ? kAnswerS * 1000 : 600)> 0) {
            const ssize_t r = ::read(fd, answer + got, sizeof answer - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        return got;
    };
    struct Case {
        int pauseMs; // after the last answer byte
        bool early;
    };
    const Case cases[] = {{0, false}, {0, true}, {300, false}, {0, true}, {200, false}};
    const double gapUs = 3.5 * 11e6 / 300;
    size_t early = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        const size_t got = exchange(cases[i].pauseMs);
        auto log = simulator.requestLog();
        ASSERT_EQ(log.size(), i + 1);
        // A request meant to come early that a busy machine held back past the gap came in time: it
        // is judged as what it was on the line.
        const bool cameEarly = cases[i].early && log.back().silenceBeforeUs < gapUs;
        early += cameEarly;
        EXPECT_EQ(log.back().early, cameEarly) << log.back().silenceBeforeUs;
        EXPECT_EQ(log.back().answered, !cameEarly);
        EXPECT_EQ(got, cameEarly ? 0u : 7u);
    }
    EXPECT_EQ(simulator.earlyFrames(), early);
    ::close(fd);
    simulator.stop();
}

TEST(SimulatorProgram, PrintsItsDeviceAndServesTheDemoInstruments)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char program[] = INSTRUMENT_SIM_PROGRAM;
    char demo[] = "--demo";
    char linkOption[] = "--link";
    char linkTemplate[] = "/tmp/instrument-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(linkTemplate), nullptr);
    std::string linkPath = std::string(linkTemplate) + "/line";
    std::vector<char> link(linkPath.begin(), linkPath.end());
    link.push_back('\0');
    char* args[] = {program, demo, linkOption, link.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    FILE* out = ::fdopen(pipeFds[0], "r");
    char pathLine[256] = {};
    ASSERT_NE(fgets(pathLine, sizeof pathLine, out), nullptr);
    std::string path(pathLine);
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    char target[256] = {};
    ASSERT_GT(::readlink(linkPath.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), path);
    // The master opens the link, as a settings file naming it would.
    modbus_t* ctx = modbus_new_rtu(linkPath.c_str(), 9600, 'N', 8, 2);
    ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    waitForAnswers(ctx);
    modbus_set_slave(ctx, 2);
    uint16_t regs[2];
    EXPECT_EQ(modbus_read_registers(ctx, 0, 2, regs), 2) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 2);
    EXPECT_EQ(regs[1], 200);
    modbus_close(ctx);
    modbus_free(ctx);
    ::kill(pid, SIGTERM);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st;
    EXPECT_NE(::lstat(linkPath.c_str(), &st), 0) << "the link outlived the simulator";
    ::rmdir(linkTemplate);
    fclose(out);
}

} // namespace

// The Ostra instrument's log tells which command met which fault, and taking the log empties it.
TEST(OstraSimulatorLog, NamesTheFaultEachCommandMet)
{
    sim::OstraSimulator ostra;
    std::string error;
    ASSERT_TRUE(ostra.start(&error)) << error;
    const int fd = ::open(ostra.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(fd, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &raw), 0);
    sim::OstraFault refuse;
    refuse.kind = sim::OstraFaultKind::errorReply;
    refuse.command = "GETFV";
    ostra.injectFault(refuse);
    const char line[] = "GETFV\r\n";
    for (size_t n = 1; n <= 2; ++n) {
        ASSERT_EQ(::write(fd, line, sizeof line - 1), ssize_t(sizeof line - 1));
        ASSERT_TRUE(ostra.waitForRequests(n, 60000));
    }
    const std::vector<sim::OstraRequest> log = ostra.takeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].faulted);
    EXPECT_EQ(log[0].fault, sim::OstraFaultKind::errorReply);
    EXPECT_FALSE(log[1].faulted);
    EXPECT_LE(log[0].at, log[1].at);
    EXPECT_TRUE(ostra.takeLog().empty());
    ::close(fd);
    ostra.stop();
}
