#pragma once
// A run's hold on the instruments' bus: it holds the bus (the polling rests) and learns when the last
// polling step has ended, so that the run's engine starts its passes only then; giving the bus back
// lets the polling resume. Each pass of the engine that touches the instruments runs as a job on the
// bus (RunPass), so device objects are used on the bus thread only; user commands handed to the bus
// meanwhile run between two passes.
//
// Hold, Release and the construction: GUI thread. IsGranted and RunPass: the engine's thread.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class IBus;

class TBusLease : public QObject
{
public:
    // bus may be nullptr: nothing can reach the instruments then, and no pass runs.
    explicit TBusLease(IBus *bus = nullptr);
    ~TBusLease() override; // gives a held bus back

    void SetBus(IBus *bus);
    IBus *Bus() const { return m_bus; }

    // Holds the bus; IsGranted turns true once no polling step is in flight (after a running bus
    // search has ended). Without a bus there is nothing to wait for: IsGranted turns true at once.
    void Hold();
    // Lets go of the bus (when the lease held it).
    void Release();
    bool IsHeld() const { return m_wanted; }
    bool IsGranted() const { return m_granted; }
    // Engine thread: waits up to ms for the grant, on the grant itself rather than the clock: the
    // time a run waits for the bus is no time of the run.
    bool WaitGranted(unsigned ms);

    // Engine thread: runs pass as one job on the bus and waits until it has run, or until the bus
    // reported that it never will (true: it ran, whatever it threw). Without a bus it does not run.
    bool RunPass(const std::function<void()> &pass);

private:
    IBus *m_bus = nullptr;
    bool m_wanted = false;
    std::atomic<bool> m_granted{false};
    std::mutex m_grantLock;
    std::condition_variable m_grantChanged;
};
