// The Vireo instruments the simulator program plays from the device database, as the start command
// runs them and a user meets them, seen through a Modbus master we did not write (libmodbus): their
// lookup tables, ranges and selections agree with each other, a written totaliser counts on from
// the value written, an instrument moved to another bus address keeps its values moving there, and
// the pressure controller controls pressure with five PID sets that differ in every term.

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Registers of the generations 4 to 6 (the per-table ones of generation 6 lie higher up).
constexpr int kModbusAddress = 16;
constexpr int kFlow = 256;
constexpr int kTotaliser = 260;
constexpr int kSetpoint = 262;
constexpr int kLutCount = 83;
constexpr int kLutSelect = 84;
constexpr int kLutAccess = 85;
constexpr int kFlowRange = 512; // the first per-table register
constexpr int kGasShort = 518;
constexpr int kLookupIdent = 547;
constexpr int kKnSccm = 561;
constexpr int kOffsetK0 = 567;
constexpr int kTableOffsetGeneration6 = 24608 - kFlowRange;
// The pressure controller's registers (generation 6).
constexpr int kFunctionsSelected = 35;
constexpr int kControlMode = 270;
constexpr int kPressure = 2048;
constexpr int kPressureSetpoint = 2054;
constexpr int kPidAccess = 2069;
constexpr int kPidTerms[] = {2070, 2072, 2074, 2076}; // Kp, Ki, Kd, N
constexpr int kPressureController = 12;

// How long a read waits for the answer and between its bytes. The simulator is a process of its own
// that a busy machine may keep waiting for a while: the wait only ends one for an answer that never
// comes.
constexpr int kAnswerWaitSeconds = 60;

// The simulator program with the instruments of the start command, on a line of its own.
class SimulatorProgram
{
public:
    SimulatorProgram()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::vector<std::string> words = {INSTRUMENT_SIM_PROGRAM, "--vireo", "4.4.12@1:40000001",   "--vireo",
                                          "5.4.15@5:40000005",    "--vireo", "6.0.10@247:40000247", "--pressure",
                                          "6.0.11@12:40000012"};
        std::vector<char*> args;
        for (std::string& w : words)
            args.push_back(w.data());
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_out = ::fdopen(pipeFds[0], "r");
        char line[256] = {};
        if (m_pid == 0 || !m_out || !fgets(line, sizeof line, m_out))
            return;
        m_path = line;
        while (!m_path.empty() && m_path.back() == '\n')
            m_path.pop_back();
        m_ctx = modbus_new_rtu(m_path.c_str(), 9600, 'N', 8, 2);
        if (m_ctx && modbus_connect(m_ctx) == 0) {
            modbus_set_response_timeout(m_ctx, kAnswerWaitSeconds, 0);
            modbus_set_byte_timeout(m_ctx, kAnswerWaitSeconds, 0);
        }
    }
    ~SimulatorProgram()
    {
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_out)
            fclose(m_out);
    }
    SimulatorProgram(const SimulatorProgram&) = delete;
    SimulatorProgram& operator=(const SimulatorProgram&) = delete;

    bool started() const { return m_ctx != nullptr && !m_path.empty(); }

    std::vector<uint16_t> read(int slave, int reg, int count)
    {
        std::vector<uint16_t> words(static_cast<size_t>(count));
        modbus_set_slave(m_ctx, slave);
        if (modbus_read_registers(m_ctx, reg, count, words.data()) != count) {
            ADD_FAILURE() << "read of " << count << " at " << reg << " of slave " << slave << ": "
                          << modbus_strerror(errno);
            return std::vector<uint16_t>(static_cast<size_t>(count), 0);
        }
        return words;
    }
    float readFloat(int slave, int reg)
    {
        const std::vector<uint16_t> w = read(slave, reg, 2);
        const uint32_t bits = (uint32_t(w[0]) << 16) | w[1];
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    uint32_t readUint32(int slave, int reg)
    {
        const std::vector<uint16_t> w = read(slave, reg, 2);
        return (uint32_t(w[0]) << 16) | w[1];
    }
    std::string readText(int slave, int reg, int count)
    {
        std::string text;
        for (uint16_t w : read(slave, reg, count))
            for (char c : {char(w >> 8), char(w & 0xFF)})
                if (c != 0)
                    text += c;
        return text;
    }
    void write(int slave, int reg, uint16_t value)
    {
        modbus_set_slave(m_ctx, slave);
        EXPECT_EQ(modbus_write_register(m_ctx, reg, value), 1) << modbus_strerror(errno);
    }
    void writeFloat(int slave, int reg, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        const uint16_t words[2] = {uint16_t(bits >> 16), uint16_t(bits & 0xFFFF)};
        modbus_set_slave(m_ctx, slave);
        EXPECT_EQ(modbus_write_registers(m_ctx, reg, 2, words), 2) << modbus_strerror(errno);
    }

    // Reads again until done() holds, a minute at most.
    template <class Done>
    void readUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    pid_t m_pid = 0;
    FILE* m_out = nullptr;
    std::string m_path;
    modbus_t* m_ctx = nullptr;
};

// Each instrument selects a table of its list, each listed table has an identifier and a gas of its
// own, and each table's range lies within its calibrated range (Offset_k0 times kn_sccm): the range
// page finds the selected table in its list and has a calibrated range to offer.
TEST(SimulatedInstruments, TablesRangesAndSelectionsAgree)
{
    SimulatorProgram program;
    ASSERT_TRUE(program.started());
    for (const int slave : {1, 5, 247}) {
        SCOPED_TRACE(::testing::Message() << "instrument at " << slave);
        const int shift = slave == 247 ? kTableOffsetGeneration6 : 0;
        const int tables = program.read(slave, kLutCount, 1)[0];
        const int selected = program.read(slave, kLutSelect, 1)[0];
        ASSERT_GE(tables, 2);
        // table 1 is never listed; 2 to the count are
        EXPECT_GE(selected, 2);
        EXPECT_LE(selected, tables);
        EXPECT_EQ(program.read(slave, kLutAccess, 1)[0], selected) << "the table shown is not the one selected";
        std::set<uint32_t> identifiers;
        std::set<std::string> gases;
        for (int table = 2; table <= tables; ++table) {
            SCOPED_TRACE(::testing::Message() << "table " << table);
            program.write(slave, kLutAccess, uint16_t(table));
            const uint32_t ident = program.readUint32(slave, kLookupIdent + shift);
            EXPECT_NE(ident, 0u);
            EXPECT_NE(ident, 0xFFFFFFFFu);
            identifiers.insert(ident);
            gases.insert(program.readText(slave, kGasShort + shift, 4));
            const float range = program.readFloat(slave, kFlowRange + shift);
            const float calibrated = program.readFloat(slave, kOffsetK0 + shift) *
                                     program.readFloat(slave, kKnSccm + shift);
            EXPECT_GT(range, 0.0f);
            EXPECT_GE(calibrated, range);
        }
        EXPECT_EQ(int(identifiers.size()), tables - 1);
        EXPECT_EQ(int(gases.size()), tables - 1);
        program.write(slave, kLutAccess, uint16_t(selected));
    }
}

// A totaliser written by the master (a reset) counts on from the value written; an instrument given
// another bus address keeps its flow following its set-point there.
TEST(SimulatedInstruments, ATotaliserResetHoldsAndAMovedInstrumentKeepsMoving)
{
    SimulatorProgram program;
    ASSERT_TRUE(program.started());
    const float before = program.readFloat(1, kTotaliser);
    ASSERT_GT(before, 1000.0f);
    program.writeFloat(1, kTotaliser, 0.0f);
    // The instruments move on a few times a second; the bounds only end a wait for one that froze.
    float counted = 0.0f;
    program.readUntil([&] { return (counted = program.readFloat(1, kTotaliser)) != 0.0f; });
    EXPECT_GT(counted, 0.0f) << "the totaliser stopped";
    // counted on from the total it had, it would stand above it (at 50 a minute, the reset total
    // comes there only after twenty minutes)
    EXPECT_LT(counted, before) << "the written total was overwritten";

    program.write(5, kModbusAddress, 9);
    program.writeFloat(9, kSetpoint, 20.0f);
    float flow = 0.0f;
    program.readUntil([&] { return std::fabs((flow = program.readFloat(9, kFlow)) - 20.0f) <= 0.2f; });
    EXPECT_NEAR(flow, 20.0f, 0.2f) << "the moved instrument's flow froze";
}

// The start command's pressure controller: a controller with the pressure function in pressure
// control, five PID sets behind the access register that differ in every term (N too), and its
// pressure following the set-point given.
TEST(SimulatedInstruments, ThePressureControllerControlsPressureWithFiveDistinctSets)
{
    SimulatorProgram program;
    ASSERT_TRUE(program.started());
    const int at = kPressureController;
    EXPECT_EQ(program.read(at, kFunctionsSelected, 1)[0] & 0x21, 0x21);
    EXPECT_EQ(program.read(at, kControlMode, 1)[0], 5);
    std::set<float> terms[4];
    for (int set = 0; set < 5; ++set) {
        program.write(at, kPidAccess, uint16_t(set));
        for (int t = 0; t < 4; ++t)
            terms[t].insert(program.readFloat(at, kPidTerms[t]));
    }
    program.write(at, kPidAccess, 0);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(terms[t].size(), 5u) << "term " << t << " differs from set to set";

    // Half a bar above where the pressure starts (1 bar): ten times the tolerance, so that a pressure
    // that stays shows, while the approach with its time constant of a second takes about two seconds.
    program.writeFloat(at, kPressureSetpoint, 1.5f);
    float pressure = 0.0f;
    program.readUntil([&] { return std::fabs((pressure = program.readFloat(at, kPressure)) - 1.5f) < 0.05f; });
    EXPECT_NEAR(pressure, 1.5f, 0.05f) << "the pressure did not follow the set-point";
}

} // namespace
