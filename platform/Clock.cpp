#include "Clock.h"

#include "serial/FarSide.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>

#include <poll.h>

namespace platform {

namespace {

// How long a stepping clock watches a line without a far side of this process before it counts a
// time-out as passed: time-outs shorter than this take their full real time, as on the real clock;
// only the long ones (a first byte of a long answer, a bootloader's listening) are cut.
constexpr int kSteppingWatchMs = 5000;
// A line whose far side is of this process is watched until that far side has answered, or has
// settled, or has kept silent on purpose for the time-out; this only ends a wait on a far side that
// hangs. Its time at work, or waiting for the processor on a busy machine, is no time of the
// instrument's: a time-out runs out in it on no machine, however loaded.
constexpr int kHungFarSideMs = 60000;
// How often a stepping clock asks a line's far side what it does while it watches.
constexpr int kSettledLookMs = 1;

bool pollInput(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        // A hung-up or broken line counts as readable: the read that follows tells what happened.
        return r > 0;
    }
}

class RealClock : public IClock
{
public:
    quint32 tickCount() override
    {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return static_cast<quint32>(static_cast<quint64>(ms));
    }
    void sleepMs(unsigned ms) override
    {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

RealClock g_realClock;
std::atomic<IClock*> g_clock{nullptr};

// Whether the installed clock steps the lines' time (see lineTimeStepped). The far sides' threads
// read it without a call into the clock, which a test may destroy meanwhile.
std::atomic<bool> g_lineStepped{false};
// Those that wait for a line's time are woken whenever a line's time moves.
std::mutex g_lineMutex;
std::condition_variable g_lineMoved;
// How often a wait for a line's time asks whether it is to stop.
constexpr auto kLineWaitLook = std::chrono::milliseconds(5);

void publishLineTime(const IClock* clock)
{
    const bool stepped = clock && clock->stepsLineTime();
    // Taken up where the real time is, so that the moments a far side noted before still count.
    if (stepped && !g_lineStepped)
        serial::startLineTimesAtRealTime();
    {
        std::lock_guard<std::mutex> lock(g_lineMutex);
        g_lineStepped = stepped;
    }
    g_lineMoved.notify_all();
}

IClock& active()
{
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_realClock;
}

} // namespace

void setClock(IClock* clock)
{
    g_clock.store(clock, std::memory_order_release);
    publishLineTime(clock);
}
IClock* currentClock() { return g_clock.load(std::memory_order_acquire); }

bool IClock::waitForInput(int fd, int timeoutMs) { return pollInput(fd, timeoutMs); }

void IClock::keepLineSilent(int, unsigned us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

quint32 tickCount() { return active().tickCount(); }
void sleepMs(unsigned ms) { active().sleepMs(ms); }
QDateTime now() { return active().now(); }
bool waitForInput(int fd, int timeoutMs) { return active().waitForInput(fd, timeoutMs); }
void keepLineSilent(int fd, unsigned us) { active().keepLineSilent(fd, us); }

bool lineTimeStepped() { return g_lineStepped; }

bool waitForLineTime(const std::atomic<std::int64_t>& lineNs, LineTime until, const std::function<bool()>& stopped)
{
    const std::int64_t untilNs = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    std::unique_lock<std::mutex> lock(g_lineMutex);
    for (;;) {
        if (!g_lineStepped)
            return false;
        if (lineNs >= untilNs)
            return true;
        if (stopped && stopped())
            return false;
        g_lineMoved.wait_for(lock, kLineWaitLook);
    }
}

void wakeLineTimeWaiters()
{
    // Under the lock, so that no waiter is between its look and its wait.
    {
        std::lock_guard<std::mutex> lock(g_lineMutex);
    }
    g_lineMoved.notify_all();
}

SteppingClock::SteppingClock(const QDateTime& start, quint32 startTick) : m_start(start), m_startTick(startTick) {}

quint32 SteppingClock::tickCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<quint32>(m_startTick + m_elapsedUs / 1000);
}

void SteppingClock::sleepMs(unsigned ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_elapsedUs += quint64(ms) * 1000;
        ++m_sleeps;
        // The lines this thread talks on see the sleep; the others go on with their own threads.
        if (stepsLinesNow())
            serial::passThreadsLineTime(quint64(ms) * 1000);
    }
    // Let other threads run, as a real sleep would; a worker polling in a loop must not starve the rest.
    std::this_thread::yield();
}

QDateTime SteppingClock::now()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_start.addMSecs(static_cast<qint64>(m_elapsedUs / 1000));
}

bool SteppingClock::waitForInput(int fd, int timeoutMs)
{
    // Time stands still meanwhile, as everywhere but in a sleep, unless the far side keeps a silence
    // in the line time: the program's own time accounting stays what it was when every time-out
    // took its real time, and moves on by what a real line would have made it wait.
    if (timeoutMs <= 0 || !serial::hasFarSide(fd))
        return pollInput(fd, std::min(timeoutMs, kSteppingWatchMs));
    using Steady = std::chrono::steady_clock;
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    const auto giveUp = Steady::now() + std::chrono::milliseconds(kHungFarSideMs);
    // Where the time-out runs out in the line's stepped time (at the end of its range at the latest).
    const LineTime lineNow = serial::lineTimeOf(fd);
    const LineTime deadline = lineNow < LineTime::max() - timeout ? lineNow + timeout : LineTime::max();
    for (;;) {
        if (pollInput(fd, 0))
            return true;
        serial::Pause pause;
        const serial::FarSideState state = serial::farSideState(fd, &pause);
        // Bytes that came while the far side was asked count as delivered to it: they are taken
        // first. A silence it keeps now begins after them, and passing it here would let the rest
        // of an answer come within a time-out that it lies beyond.
        if (pollInput(fd, 0))
            return true;
        // A far side that has taken the request, delivered all it sent and waits for the next one
        // will send nothing however long the line is watched: the rest of the time-out passes at once.
        // So does a far side that went away (its line hangs up).
        if (state == serial::FarSideState::settled || state == serial::FarSideState::none)
            return pollInput(fd, 0);
        if (state == serial::FarSideState::pausing && pause.stepped) {
            if (pause.until > deadline) {
                // The silence lasts beyond the time-out: it runs out at once, and the silence is
                // counted on from there.
                if (pollInput(fd, 0))
                    return true;
                passWaitedLineTime(fd, deadline);
                return false;
            }
            // The time-out covers the rest of the silence: it ends now, and what follows is watched for.
            passWaitedLineTime(fd, pause.until);
        }
        const auto now = Steady::now();
        if (state == serial::FarSideState::pausing && !pause.stepped &&
            std::min(now, pause.until) - pause.since >= timeout) {
            if (pollInput(fd, 0))
                return true;
            serial::noteTimedOut(fd, pause.since + timeout);
            return false;
        }
        if (now >= giveUp)
            return pollInput(fd, 0);
        if (pollInput(fd, kSettledLookMs))
            return true;
    }
}

void SteppingClock::keepLineSilent(int fd, unsigned us)
{
    const int real = m_realLineTime;
    if (real == 1 || (real < 0 && !serial::farSideIgnoresSilence(fd)))
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void SteppingClock::keepLineTimeReal(bool on)
{
    m_realLineTime = on ? 1 : 0;
    if (currentClock() == this)
        publishLineTime(this);
}

bool SteppingClock::stepsLineTime() const { return m_realLineTime != 1; }

bool SteppingClock::stepsLinesNow() const { return g_lineStepped && currentClock() == this; }

void SteppingClock::passWaitedLineTime(int fd, LineTime until)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stepsLinesNow())
        m_elapsedUs += serial::passLineTime(fd, until);
}

void SteppingClock::advance(quint64 ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_elapsedUs += ms * 1000;
    if (stepsLinesNow())
        serial::passAllLineTimes(ms * 1000);
}

quint64 SteppingClock::elapsedMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_elapsedUs / 1000;
}

quint64 SteppingClock::sleepCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleeps;
}

ScopedClock::ScopedClock(IClock* clock) : m_previous(currentClock()) { setClock(clock); }
ScopedClock::~ScopedClock() { setClock(m_previous); }

} // namespace platform
