// The simulated instrument's bootloader seen from a Modbus master we did not write (libmodbus) and
// the raw bytes of its line: a soft reset runs the instrument's bootloader, which listens for its
// wake-up word for a while and otherwise starts the firmware again; woken in time it greets,
// erases, takes a file whose check sum it tests, and starts the new firmware, after which the
// instrument answers Modbus again. The other instruments on the line never leave their firmware.

#include "InstrumentSimulator.h"
#include "VireoBehaviour.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint16_t kResetRegister = 20;

class SimulatorBootloader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the instrument the tests restart, and a second one on the line
        for (const auto& [address, value] : {std::pair<uint8_t, uint16_t>{3, 4711}, {4, 815}}) {
            sim::SlaveImage image;
            image.address = address;
            image.registers = {{0, value}, {kResetRegister, 0}};
            auto behaviour = std::make_shared<sim::VireoBehaviour>();
            behaviour->setSoftResetRegister(kResetRegister);
            image.behaviour = behaviour;
            simulator.addSlave(image);
        }
        sim::BootloaderOptions options;
        options.listenMs = listenMs();
        options.version = " 9.8.76\r\n";
        options.eraseErrors = 1;
        simulator.setBootloader(options);
        std::string error;
        ASSERT_TRUE(simulator.start(&error)) << error;
        ctx = modbus_new_rtu(simulator.devicePath().c_str(), 57600, 'N', 8, 1);
        ASSERT_NE(ctx, nullptr);
        modbus_set_response_timeout(ctx, kAnswerS, 0);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
        modbus_set_slave(ctx, 3);
        fd = modbus_get_socket(ctx);
    }
    void TearDown() override
    {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }

    // Long enough that no busy machine holds the test back past it before the wake-up word goes out.
    virtual int listenMs() const { return 60000; }

    // An answer is waited for as long as a busy machine may hold the simulator's thread back; where
    // silence is expected, briefly (an answer later than that could only hide a fault, never fail).
    static constexpr int kAnswerS = 60;
    template <class Request>
    int silently(Request request)
    {
        modbus_set_response_timeout(ctx, 0, 300000);
        const int n = request();
        modbus_set_response_timeout(ctx, kAnswerS, 0);
        return n;
    }

    // Reads register 0 of a slave: its value, or -1 when it does not answer.
    int readFirst(int slave)
    {
        modbus_set_slave(ctx, slave);
        uint16_t value = 0;
        const int n = modbus_read_registers(ctx, 0, 1, &value);
        modbus_flush(ctx);
        return n == 1 ? value : -1;
    }

    void send(const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The wait for a text that is to come: it only ends a wait for an instrument that hangs, since a
    // busy machine may hold the simulator's thread back for long.
    static constexpr int kArrives = 60000;

    // What arrives until the text holds `until` or timeoutMs have passed.
    std::string receiveUntil(const std::string& until, int timeoutMs = 1000)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    sim::InstrumentSimulator simulator;
    modbus_t* ctx = nullptr;
    int fd = -1;
};

TEST_F(SimulatorBootloader, ASoftResetRunsTheBootloaderUntilTheNewFirmwareStarts)
{
    uint16_t value = 0;
    ASSERT_EQ(modbus_read_registers(ctx, 0, 1, &value), 1);
    EXPECT_EQ(value, 4711);
    EXPECT_EQ(silently([&] { return modbus_write_register(ctx, kResetRegister, 1); }), -1)
        << "a soft reset is not answered";
    EXPECT_TRUE(simulator.bootloaderReport().active);
    EXPECT_EQ(simulator.bootloaderReport().address, 3);
    EXPECT_EQ(silently([&] { return modbus_read_registers(ctx, 0, 1, &value); }), -1)
        << "the bootloader answered Modbus";
    modbus_flush(ctx);
    EXPECT_EQ(readFirst(4), 815) << "the instrument that was not restarted left its firmware";
    modbus_set_slave(ctx, 3);

    send("KELKEL");
    EXPECT_NE(receiveUntil("\r\n", kArrives).find("BOOTLOADER 9.8.76\r\n"), std::string::npos);
    send("\nUPDATE\n");
    EXPECT_NE(receiveUntil("\r\n", kArrives).find("Error:"), std::string::npos) << "the erase error asked for";
    send("UPDATE\n");
    const std::string erased = receiveUntil("SEND FILE\r\n", kArrives);
    EXPECT_NE(erased.find("ERASING DONE"), std::string::npos);
    EXPECT_NE(erased.find("SEND FILE"), std::string::npos);

    std::vector<uint8_t> payload(3000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> image = sim::firmwareImage(payload);
    send(std::string(image.begin(), image.end()));
    EXPECT_NE(receiveUntil("\r\n", kArrives).find("UPDATE OK"), std::string::npos);
    send("RUN\n");
    EXPECT_NE(receiveUntil("\r\n", kArrives).find("RUN"), std::string::npos);

    const sim::BootloaderReport report = simulator.bootloaderReport();
    EXPECT_FALSE(report.active);
    EXPECT_TRUE(report.fileAccepted);
    EXPECT_EQ(report.received, image);
    EXPECT_EQ(report.updateRequests, 2);
    EXPECT_EQ(report.errorsSent, 1);
    ASSERT_EQ(modbus_read_registers(ctx, 0, 1, &value), 1) << "the new firmware does not answer";
    EXPECT_EQ(value, 4711);
}

class SimulatorSoftReset : public SimulatorBootloader
{
protected:
    int listenMs() const override { return 1000; }
};

// An ordinary soft reset (no wake-up word follows) restarts only the instrument it was written to:
// that one is silent while its bootloader listens and answers again after it; the other one answers
// throughout. Only a wake-up word within the listening time keeps the bootloader.
TEST_F(SimulatorSoftReset, AnOrdinarySoftResetRestartsOnlyThatInstrumentAndItAnswersAgain)
{
    for (const bool wakeUp : {false, true}) {
        SCOPED_TRACE(wakeUp ? "a wake-up word in time" : "no wake-up word");
        if (wakeUp) {
            // A listening time that no busy machine can outlast before the word goes out.
            sim::BootloaderOptions options;
            options.listenMs = 60000;
            options.version = " 9.8.76\r\n";
            options.eraseErrors = 1;
            simulator.setBootloader(options);
        }
        modbus_set_slave(ctx, 3);
        EXPECT_EQ(silently([&] { return modbus_write_register(ctx, kResetRegister, 1); }), -1)
            << "a soft reset is not answered";
        modbus_flush(ctx);
        if (wakeUp) {
            send("KELKEL");
            EXPECT_NE(receiveUntil("\r\n", kArrives).find("BOOTLOADER"), std::string::npos);
            EXPECT_TRUE(simulator.bootloaderReport().woken) << "the woken bootloader would let go of the line";
            EXPECT_EQ(silently([&] { return readFirst(4); }), -1) << "the bootloader has the line";
            send("\nUPDATE\n");
            EXPECT_NE(receiveUntil("\r\n", kArrives).find("Error:"), std::string::npos);
            send("UPDATE\n");
            EXPECT_NE(receiveUntil("SEND FILE\r\n", kArrives).find("SEND FILE"), std::string::npos);
            const std::vector<uint8_t> image = sim::firmwareImage(std::vector<uint8_t>(100, 1));
            send(std::string(image.begin(), image.end()));
            EXPECT_NE(receiveUntil("UPDATE OK\r\n", kArrives).find("UPDATE OK"), std::string::npos);
            send("RUN\n");
            EXPECT_NE(receiveUntil("RUN\r\n", kArrives).find("RUN"), std::string::npos);
            EXPECT_TRUE(simulator.bootloaderReport().fileAccepted);
        } else {
            EXPECT_EQ(readFirst(4), 815);
            // Judged only when the instrument was still restarting after the question: a busy machine
            // may have held this thread back past its listening time.
            const int restarting = silently([&] { return readFirst(3); });
            if (simulator.bootloaderReport().active) {
                EXPECT_EQ(restarting, -1) << "a restarting instrument answered";
            }
            int answer = -1;
            // The restart takes its real time; the bound only ends a wait for one that never ends. Each
            // question waits briefly, so that the first one after the restart is answered: one asked
            // while the bootloader still listens stays unanswered and is asked again.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (answer < 0 && std::chrono::steady_clock::now() < end)
                answer = silently([&] { return readFirst(3); });
            EXPECT_EQ(answer, 4711) << "the restarted instrument never answered again";
            EXPECT_FALSE(simulator.bootloaderReport().active);
            EXPECT_EQ(simulator.bootloaderReport().wakeUps, 0);
        }
        EXPECT_EQ(readFirst(3), 4711);
        EXPECT_EQ(readFirst(4), 815);
    }
    // a wake-up word without a restart is line noise to instruments that run their firmware
    send("KELKEL");
    EXPECT_EQ(receiveUntil("BOOTLOADER", 300).find("BOOTLOADER"), std::string::npos);
    EXPECT_EQ(readFirst(3), 4711);
}

// A file whose check sum is wrong, or that is no firmware file at all, is refused: the bootloader
// takes it after the erase and answers with its refusal, never with "UPDATE OK".
TEST_F(SimulatorBootloader, AFileThatDoesNotCheckIsRefused)
{
    std::vector<uint8_t> good = sim::firmwareImage(std::vector<uint8_t>(500, 0x55));
    std::vector<uint8_t> badSum = good;
    badSum[200] ^= 1;
    std::vector<uint8_t> notFirmware(good.size(), 'x');
    const struct {
        std::vector<uint8_t> file;
        const char* refusal;
        bool complete; // the whole file was taken before the refusal
    } cases[] = {{badSum, "UPDATE FAILED\r\n", true}, {notFirmware, "Error: no firmware file\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        simulator.enterBootloader();
        send("KELKEL");
        EXPECT_NE(receiveUntil("\r\n", kArrives).find("BOOTLOADER"), std::string::npos);
        // the fixture's bootloader refuses the first erase
        send("UPDATE\n");
        EXPECT_NE(receiveUntil("\r\n", kArrives).find("Error:"), std::string::npos);
        send("UPDATE\n");
        ASSERT_NE(receiveUntil("SEND FILE\r\n", kArrives).find("SEND FILE"), std::string::npos)
            << "the file would not reach the bootloader";
        send(std::string(c.file.begin(), c.file.end()));
        const std::string answer = receiveUntil("\r\n", kArrives);
        EXPECT_EQ(answer.find("UPDATE OK"), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.refusal), std::string::npos) << answer;
        const sim::BootloaderReport report = simulator.bootloaderReport();
        EXPECT_FALSE(report.fileAccepted);
        EXPECT_EQ(report.fileComplete, c.complete);
    }
}

} // namespace
