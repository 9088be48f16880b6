// The program's Modbus master against a slave we did not write: a libmodbus RTU server on its own
// pseudo-terminal, joined to the program's pseudo-terminal by a byte pump, so that what the master
// sends and reads is checked by another implementation than our simulator.

#include "CException.h"
#include "CInterfaceSettings.h"
#include "CModbus.h"
#include "CSerial.h"
#include "Clock.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TestProgramFolder.h"
#include "serial/FarSide.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Two pseudo-terminals whose far ends pass every byte to each other, as one cable would.
class PtyCable
{
public:
    PtyCable()
    {
        char a[128] = {}, b[128] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        m_ok = ::openpty(&m_masterA, &m_slaveA, a, &raw, nullptr) == 0 &&
               ::openpty(&m_masterB, &m_slaveB, b, &raw, nullptr) == 0;
        m_pathA = a;
        m_pathB = b;
        if (m_ok)
            m_pump = std::thread([this] { pump(); });
    }
    ~PtyCable()
    {
        m_running = false;
        if (m_pump.joinable())
            m_pump.join();
        for (int fd : {m_masterA, m_slaveA, m_masterB, m_slaveB})
            if (fd >= 0)
                ::close(fd);
    }
    bool ok() const { return m_ok; }
    std::string endA() const { return m_pathA; }
    std::string endB() const { return m_pathB; }

private:
    void pump()
    {
        while (m_running) {
            pollfd fds[2] = {{m_masterA, POLLIN, 0}, {m_masterB, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            uint8_t buf[512];
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
                if (r > 0) [[maybe_unused]]
                    ssize_t w = ::write(i == 0 ? m_masterB : m_masterA, buf, static_cast<size_t>(r));
            }
        }
    }
    int m_masterA = -1, m_slaveA = -1, m_masterB = -1, m_slaveB = -1;
    std::string m_pathA, m_pathB;
    bool m_ok = false;
    std::atomic<bool> m_running{true};
    std::thread m_pump;
};

// A libmodbus RTU server at slave address 1 with ten holding registers 0..9.
class LibmodbusSlave
{
public:
    explicit LibmodbusSlave(const std::string& device)
    {
        m_ctx = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1);
        m_map = modbus_mapping_new(0, 0, 10, 0);
        for (int i = 0; i < 10; ++i)
            m_map->tab_registers[i] = static_cast<uint16_t>(100 + i);
        if (!m_ctx || !m_map)
            return;
        modbus_set_slave(m_ctx, 1);
        modbus_set_indication_timeout(m_ctx, 0, 50000);
        m_ok = modbus_connect(m_ctx) == 0;
        if (m_ok)
            m_thread = std::thread([this] { serve(); });
    }
    ~LibmodbusSlave()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_map)
            modbus_mapping_free(m_map);
    }
    bool ok() const { return m_ok; }
    uint16_t reg(int i) const { return m_map->tab_registers[i]; }

private:
    void serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (m_running) {
            const int rc = modbus_receive(m_ctx, query);
            if (rc > 0)
                modbus_reply(m_ctx, query, rc, m_map);
        }
    }
    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_map = nullptr;
    bool m_ok = false;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// The program's end of the cable as a test's stepping clock sees it: every request these tests send
// is answered, so the line is busy until the answer has come. The master's time-out then never runs
// out on an answer that a busy machine held back in the pump or in the slave's thread.
class AnsweringFarSide : public platform::serial::IFarSide
{
public:
    bool settledWith(uint64_t, uint64_t) const override { return false; }
    bool ignoresSilence() const override { return false; }
};

class LibmodbusPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cable.ok());
        ASSERT_TRUE(slave.ok()) << modbus_strerror(errno);
        platform::serial::attachFarSide(cable.endA(), &farSide);
        ini.setFileName(folder.settingsFile());
        ini.writeString("COM7", "Device", QString::fromStdString(cable.endA()));
        CInterfaceSettings s("COM7");
        port = std::make_unique<CSerial>("COM7", &s);
        ASSERT_FALSE(port->notOpen);
    }
    void TearDown() override
    {
        port.reset();
        platform::serial::detachFarSide(cable.endA(), &farSide);
        ini.setFileName(QString());
    }

    TModbusAnswer read(uint16_t reg, uint16_t count, enumCastType cast)
    {
        return modbus.readRegisters(*port, 1, reg, count, cast, TExchangeChecks::answer, 20);
    }
    TModbusAnswer write(uint8_t function, uint16_t reg, uint16_t count, const QStringList& values, enumCastType cast)
    {
        return modbus.writeRegisters(*port, 1, function, reg, count, values, cast, TExchangeChecks::sendAndAnswer, 20);
    }

    PtyCable cable;
    LibmodbusSlave slave{cable.endB()};
    AnsweringFarSide farSide;
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::CIniFile& ini = staticIniFile();
    std::unique_ptr<CSerial> port;
    CModbus modbus;
};

TEST_F(LibmodbusPeer, ReadsAndWritesAreUnderstood)
{
    const TModbusAnswer first = read(0, 3, CAST_INT16_ARRAY);
    ASSERT_TRUE(first.good());
    EXPECT_EQ(first.values.mid(0, 3), (QStringList{"100", "101", "102"}));
    EXPECT_TRUE(write(6, 4, 1, {"-5"}, CAST_INT16).good());
    EXPECT_EQ(slave.reg(4), 0xFFFB);
    EXPECT_TRUE(write(16, 6, 2, {"123456"}, CAST_UINT32).good());
    EXPECT_EQ(slave.reg(6), 0x0001);
    EXPECT_EQ(slave.reg(7), 0xE240);
    const TModbusAnswer back = read(6, 2, CAST_UINT32);
    ASSERT_TRUE(back.good());
    EXPECT_EQ(back.values, QStringList{"123456"});
    EXPECT_EQ(port->failureCount, 0);
}

TEST_F(LibmodbusPeer, ItsRefusalsAreReportedWithTheirCodeAndSpoilNothing)
{
    struct Case {
        const char* name;
        uint8_t function;
        uint16_t reg, count;
        uint8_t code;
    };
    const Case cases[] = {
        {"read past the registers", 3, 8, 5, 2},
        {"read of a register it lacks", 3, 10, 1, 2},
        {"single write to a register it lacks", 6, 12, 1, 2},
        {"multiple write past the registers", 16, 9, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TModbusAnswer answer = c.function == 3 ? read(c.reg, c.count, CAST_INT16_ARRAY)
                                                     : write(c.function, c.reg, c.count, {"1"}, CAST_INT16_ARRAY);
        EXPECT_EQ(answer.outcome, TModbusAnswer::Outcome::refused);
        EXPECT_EQ(answer.checkStatus, CModbus::STATUS_EXCEPTION);
        EXPECT_EQ(answer.exceptionCode, c.code);
        EXPECT_TRUE(answer.values.isEmpty());
        EXPECT_EQ(port->failureCount, 0);
        // the refusal was read whole: the next exchange is clean
        const TModbusAnswer next = read(0, 1, CAST_UINT16);
        ASSERT_TRUE(next.good());
        EXPECT_EQ(next.values, QStringList{"100"});
    }
}

TEST_F(LibmodbusPeer, AReadItCouldNotServeIsNeverSent)
{
    // It would refuse 126 registers with code 3; sent, that refusal would meet the next read.
    EXPECT_THROW(read(0, 126, CAST_INT16_ARRAY), CExceptions);
    for (int i = 0; i < 3; ++i) {
        const TModbusAnswer answer = read(1, 1, CAST_UINT16);
        ASSERT_TRUE(answer.good());
        EXPECT_EQ(answer.values, QStringList{"101"});
    }
}

} // namespace
