#include "Clock.h"
#include "EventPump.h"
#include "serial/FarSide.h"
#include "serial/SerialPort.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace platform;

TEST(Clock, SteppingClockAdvancesOnlyBySleeps)
{
    SteppingClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)), 500);
    ScopedClock scope(&clock);
    EXPECT_EQ(tickCount(), 500u);
    EXPECT_EQ(tickCount(), 500u);
    sleepMs(20);
    sleepMs(30);
    EXPECT_EQ(tickCount(), 550u);
    EXPECT_EQ(now(), QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 50)));
    EXPECT_EQ(clock.sleepCount(), 2u);
    clock.advance(1000);
    EXPECT_EQ(tickCount(), 1550u);
}

TEST(Clock, SteppingClockTickWrapsLikeA32BitCounter)
{
    SteppingClock clock(QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 0xFFFFFFF0u);
    ScopedClock scope(&clock);
    const quint32 start = tickCount();
    sleepMs(32);
    EXPECT_EQ(tickCount(), 0x10u);
    EXPECT_EQ(static_cast<qint32>(tickCount() - start), 32);
}

TEST(Clock, SteppingClockIsSafeFromSeveralThreads)
{
    SteppingClock clock;
    ScopedClock scope(&clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                sleepMs(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(clock.elapsedMs(), 4000u);
    EXPECT_EQ(clock.sleepCount(), 4000u);
}

TEST(Clock, ScopedClockRestoresThePreviousClock)
{
    SteppingClock outer;
    ScopedClock a(&outer);
    {
        SteppingClock inner;
        ScopedClock b(&inner);
        EXPECT_EQ(currentClock(), &inner);
    }
    EXPECT_EQ(currentClock(), &outer);
}

TEST(Clock, RealClockMovesForward)
{
    ASSERT_EQ(currentClock(), nullptr);
    const quint32 start = tickCount();
    sleepMs(5);
    EXPECT_GE(static_cast<qint32>(tickCount() - start), 4);
}

TEST(EventPump, RunsQueuedEventsOnlyInTheGuiThread)
{
    int ran = 0;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { ++ran; });
    std::thread worker([] { processEvents(); });
    worker.join();
    EXPECT_EQ(ran, 0) << "a worker thread's pump must not run the GUI thread's events";
    EXPECT_TRUE(isGuiThread());
    processEvents();
    EXPECT_EQ(ran, 1);
    bool workerIsGui = true;
    std::thread other([&] { workerIsGui = isGuiThread(); });
    other.join();
    EXPECT_FALSE(workerIsGui);
}

namespace {

// The far side of a pseudo-terminal line played by the test itself: settled, busy or keeping a pause,
// as the test sets it, and writing a byte to the line when told.
class PlayedFarSide : public serial::IFarSide
{
public:
    enum class Mode { settled, busy, pausing };

    PlayedFarSide()
    {
        char name[128] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        EXPECT_EQ(::openpty(&m_master, &m_slave, name, &raw, nullptr), 0);
        m_path = name;
        serial::attachFarSide(m_path, this);
        serial::noteOpened(m_slave, m_path);
    }
    ~PlayedFarSide() override
    {
        serial::noteClosed(m_slave);
        serial::detachFarSide(m_path, this);
        ::close(m_master);
        ::close(m_slave);
    }
    PlayedFarSide(const PlayedFarSide&) = delete;
    PlayedFarSide& operator=(const PlayedFarSide&) = delete;

    int programSide() const { return m_slave; }
    const std::string& path() const { return m_path; }
    void set(Mode mode, serial::Pause pause = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mode = mode;
        m_pause = pause;
    }
    void answer()
    {
        const char byte = 'A';
        ASSERT_EQ(::write(m_master, &byte, 1), 1);
    }

    bool settledWith(uint64_t, uint64_t) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mode == Mode::settled;
    }
    bool pausingWith(uint64_t, uint64_t, serial::Pause* pause) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *pause = m_pause;
        return m_mode == Mode::pausing;
    }
    bool ignoresSilence() const override { return true; }

private:
    mutable std::mutex m_mutex;
    Mode m_mode = Mode::busy;
    serial::Pause m_pause;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

using Steady = std::chrono::steady_clock;

} // namespace

TEST(SteppingClockLine, AFarSideHeldBackLongerThanTheTimeOutStillAnswers)
{
    // A far side busy with the request (its thread waiting for the processor on a loaded machine)
    // for four times the time-out: no time-out runs out meanwhile, the answer is taken.
    SteppingClock clock;
    ScopedClock scope(&clock);
    PlayedFarSide side;
    side.set(PlayedFarSide::Mode::busy);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        side.answer();
        side.set(PlayedFarSide::Mode::settled);
    });
    EXPECT_TRUE(waitForInput(side.programSide(), 50));
    late.join();
    EXPECT_EQ(clock.elapsedMs(), 0u) << "the clock stands still while the line is watched";
}

TEST(SteppingClockLine, ASettledFarSideOrOnePausingLongerThanTheTimeOutTimesOut)
{
    SteppingClock clock;
    ScopedClock scope(&clock);
    PlayedFarSide side;
    side.set(PlayedFarSide::Mode::settled);
    EXPECT_FALSE(waitForInput(side.programSide(), 60000)) << "a settled far side ends the wait at once";
    const auto now = Steady::now();
    side.set(PlayedFarSide::Mode::pausing, {now, now + std::chrono::hours(1)});
    EXPECT_FALSE(waitForInput(side.programSide(), 50));
}

TEST(SteppingClockLine, AFarSideAttachedAnewLearnsWhenItsOwnBytesCameNotThoseOfTheLineBefore)
{
    // The terminal's name goes to the next line made in this process once a line is gone; the
    // program's writes to the line before, with their moments, are nothing the new far side took.
    SteppingClock clock;
    ScopedClock scope(&clock);
    PlayedFarSide side;
    constexpr std::int64_t kSecondNs = 1000000000;
    auto secondsOf = [](serial::TimePoint t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    auto before = std::make_shared<serial::LineTimeNs>(100 * kSecondNs);
    serial::attachFarSide(side.path(), &side, before);
    const uint8_t bytes[3] = {1, 2, 3};
    for (const uint8_t& byte : bytes) {
        ASSERT_EQ(serial::writeAll(side.programSide(), &byte, 1, 1000, nullptr), 1);
        clock.sleepMs(1000);
    }
    serial::TimePoint at;
    ASSERT_TRUE(serial::writtenAt(side.path(), 1, &at));
    EXPECT_EQ(secondsOf(at), 101) << "the second byte, after one sleep";

    auto now = std::make_shared<serial::LineTimeNs>(50 * kSecondNs);
    serial::attachFarSide(side.path(), &side, now);
    ASSERT_EQ(serial::writeAll(side.programSide(), bytes, 1, 1000, nullptr), 1);
    ASSERT_TRUE(serial::writtenAt(side.path(), 0, &at));
    EXPECT_EQ(secondsOf(at), 50) << "the new line's first byte";
    serial::attachFarSide(side.path(), &side);
}

TEST(SteppingClockLine, ATimeOutInAPauseCountsOnFromWhereTheLastOneRanOut)
{
    // A pause of 125 ms against time-outs of 50 ms: the first two run out in the pause, however late
    // the program comes to them, and the third sees the answer that ends the pause.
    SteppingClock clock;
    ScopedClock scope(&clock);
    PlayedFarSide side;
    const auto since = Steady::now() - std::chrono::milliseconds(250);
    const auto until = since + std::chrono::milliseconds(125);
    side.set(PlayedFarSide::Mode::pausing, {since, until});
    EXPECT_FALSE(waitForInput(side.programSide(), 50));
    EXPECT_FALSE(waitForInput(side.programSide(), 50));
    std::thread answer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        side.answer();
        side.set(PlayedFarSide::Mode::settled);
    });
    EXPECT_TRUE(waitForInput(side.programSide(), 50)) << "25 ms of the pause were left, less than the time-out";
    answer.join();
}

// Letting the far sides' silences pass (a test waiting for its lines to settle, again and again):
// a silence with an end takes the line's time to that end, one kept for good has no end to go to
// and leaves the line's time where it is, and the line's time never runs past the end of its range.
TEST(SteppingClockLine, LettingSilencesPassTakesTheLineTimeToTheirEndsButNeverPastItsRange)
{
    SteppingClock clock;
    ScopedClock scope(&clock);
    PlayedFarSide side;
    using Ns = std::chrono::nanoseconds;
    constexpr std::int64_t kSecondNs = 1000000000;
    constexpr std::int64_t kEnd = INT64_MAX;
    const struct {
        const char* what;
        std::int64_t lineTime;
        serial::TimePoint until;
        std::int64_t passed; // the line's time after each of three passes
        std::int64_t slept;  // and after the program's clock has moved on by a second
    } cases[] = {
        {"a silence of five seconds", 100 * kSecondNs, serial::TimePoint(Ns(105 * kSecondNs)), 105 * kSecondNs,
         106 * kSecondNs},
        {"a silence for good", 100 * kSecondNs, serial::TimePoint::max(), 100 * kSecondNs, 101 * kSecondNs},
        {"a silence to just before the end of the range", kEnd - 500, serial::TimePoint(Ns(kEnd - 1)), kEnd, kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto time = std::make_shared<serial::LineTimeNs>(c.lineTime);
        serial::attachFarSide(side.path(), &side, time);
        side.set(PlayedFarSide::Mode::pausing, {serial::TimePoint(Ns(c.lineTime)), c.until, true});
        for (int pass = 0; pass < 3; ++pass) {
            serial::passSteppedPauses();
            EXPECT_EQ(time->load(), c.passed) << "pass " << pass;
        }
        clock.advance(1000);
        EXPECT_EQ(time->load(), c.slept);
    }
    serial::attachFarSide(side.path(), &side);
}
