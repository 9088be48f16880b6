#pragma once
// The program's time source. Every fixed wait and every tick count goes through here, so that tests
// can install a clock that advances on each sleep and the program's many fixed waits cost them nothing.

#include <QDateTime>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class IClock
{
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps around after 2^32 ms like the Windows tick count.
    virtual quint32 tickCount() = 0;
    virtual void sleepMs(unsigned ms) = 0;
    virtual QDateTime now() = 0;
    // Waits until the descriptor fd has something to read (or its line hung up), at most timeoutMs
    // of this clock; false when the time passed without input. Serial time-outs wait here, so that a
    // clock of a test decides what a time-out costs. Unless overridden: poll() in real time.
    virtual bool waitForInput(int fd, int timeoutMs);
    // Keeps the line of descriptor fd silent for us microseconds (the silence between two frames):
    // the line's own timing, not a pause of the program's. Unless overridden: a real sleep.
    virtual void keepLineSilent(int fd, unsigned us);
    // Whether the far sides of the lines (simulated instruments of this process, serial/FarSide.h)
    // keep their silences in this clock's time rather than in real time (see lineTimeStepped).
    // Unless overridden: no.
    virtual bool stepsLineTime() const { return false; }
};

// nullptr restores the real clock. The clock installed must outlive its use.
void setClock(IClock* clock);
IClock* currentClock();

quint32 tickCount();
void sleepMs(unsigned ms);
QDateTime now();
bool waitForInput(int fd, int timeoutMs);
void keepLineSilent(int fd, unsigned us);

// The time of the far sides of this process's lines (serial/FarSide.h). Under a clock that steps it
// (a test's SteppingClock) each line has a time of its own, the program's time as that line sees
// it: it passes only with the sleeps of the thread that talks on the line and with the program's
// waits on the line, so that a silence a simulated instrument keeps on purpose (a late answer, the
// wire time of its bytes, a timed state) ends when the program has waited or slept past it, never
// by itself and never with the sleeps of other threads, however busy the machine. Otherwise
// it is the real time.
using LineTime = std::chrono::steady_clock::time_point;
bool lineTimeStepped();
// Waits until a line's stepped time (lineNs, nanoseconds of the steady clock's count) reaches until:
// true then; false, without waiting, once the line time is real again (the test's clock is gone)
// or as soon as stopped() holds (asked whenever a line's time moves, and every few milliseconds).
bool waitForLineTime(const std::atomic<std::int64_t>& lineNs, LineTime until, const std::function<bool()>& stopped);
// Wakes those that wait for a line's time, so that they look again at once.
void wakeLineTimeWaiters();

// A clock for tests: time stands still until someone sleeps, and every sleep moves it on by the
// time slept, at once. Installed, it steps the lines' time as well (unless keepLineTimeReal), so
// that the silences of simulated instruments pass in the program's time. Safe to use from several
// threads.
class SteppingClock : public IClock
{
public:
    explicit SteppingClock(const QDateTime& start = QDateTime(QDate(2024, 1, 1), QTime(12, 0)),
                           quint32 startTick = 1000);
    quint32 tickCount() override;
    void sleepMs(unsigned ms) override;
    QDateTime now() override;
    // Watches the line for real (the simulator on the far side of a test's line answers in real
    // time): input that comes meanwhile is there at once. Where the line's far side is of this
    // process (serial/FarSide.h) the time-out passes at once when it is settled, and otherwise runs
    // out only in the silence it keeps on purpose, so that a busy machine that holds its thread back
    // never turns an answer into a time-out; on any other line it runs out in real time, but after
    // five seconds at most. A silence kept in the stepped line time is waited through by moving the
    // clock on: to its end, where the time-out covers it (the bytes that follow are then watched
    // for), or by the whole time-out, which then runs out at once. Otherwise the clock stands still.
    bool waitForInput(int fd, int timeoutMs) override;
    // A real sleep or nothing (see keepLineTimeReal); the clock stands still.
    void keepLineSilent(int fd, unsigned us) override;
    // Whether the silences between frames take their real time. At first they do where the line's
    // far side is unknown or judges them by the real clock (a simulated instrument strict about the
    // frame gap), and take no time where it does not; on or off here holds for every line.
    void keepLineTimeReal(bool on);
    bool stepsLineTime() const override;

    // Moves the time on, for the program and for every line.
    void advance(quint64 ms);
    quint64 elapsedMs() const;  // time moved on since construction
    quint64 sleepCount() const; // number of sleeps seen

private:
    mutable std::mutex m_mutex;
    QDateTime m_start;
    quint32 m_startTick;
    quint64 m_elapsedUs = 0; // microseconds: a wait moves the clock on by a line's wire time
    // Whether this clock is installed and steps the line time.
    bool stepsLinesNow() const;
    // A wait on fd's line waited through its far side's silence until `until` of the line's time:
    // the line's time and this clock move on by the part not yet passed.
    void passWaitedLineTime(int fd, LineTime until);
    quint64 m_sleeps = 0;
    // 1 real, 0 free, -1 as the line's far side asks
    std::atomic<int> m_realLineTime{-1};
};

// Installs a clock for the lifetime of the scope and restores the previous one afterwards.
class ScopedClock
{
public:
    explicit ScopedClock(IClock* clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    IClock* m_previous;
};

} // namespace platform
