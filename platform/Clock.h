#pragma once
// The program's time source. Every fixed wait and every tick count goes through here, so that tests
// can install a clock that advances on each sleep and the program's many fixed waits cost them nothing.

#include <QDateTime>
#include <QtGlobal>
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
};

// nullptr restores the real clock. The clock installed must outlive its use.
void setClock(IClock* clock);
IClock* currentClock();

quint32 tickCount();
void sleepMs(unsigned ms);
QDateTime now();

// A clock for tests: time stands still until someone sleeps, and every sleep moves it on by the
// time slept, at once. Safe to use from several threads.
class SteppingClock : public IClock
{
public:
    explicit SteppingClock(const QDateTime& start = QDateTime(QDate(2024, 1, 1), QTime(12, 0)),
                           quint32 startTick = 1000);
    quint32 tickCount() override;
    void sleepMs(unsigned ms) override;
    QDateTime now() override;

    void advance(quint64 ms);
    quint64 elapsedMs() const;  // time moved on since construction
    quint64 sleepCount() const; // number of sleeps seen

private:
    mutable std::mutex m_mutex;
    QDateTime m_start;
    quint32 m_startTick;
    quint64 m_elapsed = 0;
    quint64 m_sleeps = 0;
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
