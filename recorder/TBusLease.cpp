#include "TBusLease.h"

#include "IBus.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

TBusLease::TBusLease(IBus *bus) : m_bus(bus) {}

TBusLease::~TBusLease() { Release(); }

void TBusLease::SetBus(IBus *bus)
{
    if (bus == m_bus)
        return;
    const bool held = m_wanted;
    Release();
    m_bus = bus;
    if (held)
        Hold();
}

void TBusLease::Hold()
{
    if (m_wanted)
        return;
    m_wanted = true;
    m_granted = false;
    if (!m_bus) {
        m_granted = true;
        return;
    }
    m_bus->holdBus(this, [this] {
        if (!m_wanted)
            return;
        std::lock_guard<std::mutex> guard(m_grantLock);
        m_granted = true;
        m_grantChanged.notify_all();
    });
}

void TBusLease::Release()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    m_granted = false;
    if (m_bus)
        m_bus->releaseBus(this);
}

bool TBusLease::WaitGranted(unsigned ms)
{
    std::unique_lock<std::mutex> guard(m_grantLock);
    return m_grantChanged.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_granted.load(); });
}

bool TBusLease::RunPass(const std::function<void()> &pass)
{
    if (!m_bus)
        return false;
    struct TState {
        std::mutex lock;
        std::condition_variable ended;
        bool running = false;
        bool abandoned = false;
        bool over = false;
        bool ran = false;
        void finish(bool ran_)
        {
            std::lock_guard<std::mutex> guard(lock);
            if (over)
                return;
            over = true;
            ran = ran_;
            ended.notify_all();
        }
    };
    auto state = std::make_shared<TState>();
    // The job tells the engine itself, on the bus thread, that it has run: the engine need not wait
    // for the GUI thread to pass the outcome on. Only a job that never runs is told by the outcome.
    m_bus->submit(
        [state, pass] {
            {
                std::lock_guard<std::mutex> guard(state->lock);
                if (state->abandoned)
                    return;
                state->running = true;
            }
            struct TFinish {
                TState &s;
                ~TFinish() { s.finish(true); }
            } finish{*state};
            pass();
        },
        this,
        [state](const TBusOutcome &outcome) {
            if (outcome.kind == TBusOutcome::Kind::NotRun)
                state->finish(false);
        });
    std::unique_lock<std::mutex> guard(state->lock);
    while (!state->ended.wait_for(guard, std::chrono::milliseconds(50), [&] { return state->over; })) {
        // A bus that stopped before the pass's turn came will not run it: its report of that may
        // never come (its receiver may have gone with the window), so the engine gives it up here;
        // should the job still come up, it finds itself abandoned and runs nothing.
        if (!state->running && !m_bus->busRuns()) {
            state->abandoned = true;
            return false;
        }
    }
    return state->ran;
}
