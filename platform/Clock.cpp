#include "Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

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

IClock& active()
{
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_realClock;
}

} // namespace

void setClock(IClock* clock) { g_clock.store(clock, std::memory_order_release); }
IClock* currentClock() { return g_clock.load(std::memory_order_acquire); }

quint32 tickCount() { return active().tickCount(); }
void sleepMs(unsigned ms) { active().sleepMs(ms); }
QDateTime now() { return active().now(); }

SteppingClock::SteppingClock(const QDateTime& start, quint32 startTick) : m_start(start), m_startTick(startTick) {}

quint32 SteppingClock::tickCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<quint32>(m_startTick + m_elapsed);
}

void SteppingClock::sleepMs(unsigned ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_elapsed += ms;
        ++m_sleeps;
    }
    // Let other threads run, as a real sleep would; a worker polling in a loop must not starve the rest.
    std::this_thread::yield();
}

QDateTime SteppingClock::now()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_start.addMSecs(static_cast<qint64>(m_elapsed));
}

void SteppingClock::advance(quint64 ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_elapsed += ms;
}

quint64 SteppingClock::elapsedMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_elapsed;
}

quint64 SteppingClock::sleepCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleeps;
}

ScopedClock::ScopedClock(IClock* clock) : m_previous(currentClock()) { setClock(clock); }
ScopedClock::~ScopedClock() { setClock(m_previous); }

} // namespace platform
