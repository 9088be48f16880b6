#pragma once
// The thread that runs a recording: at each sample time it lets its run take one sample of every
// channel, and after every pass that is not paused it tells the run's views. The data logger's
// project is one run; the mixer and the pressure logger give the same loop runs of their own (their
// own set-point hand-over, their own hold of the bus), so the timing and stop rules live here once.
//
// Timing: the first sample is taken one period after the start time is reached, each further one a
// period after the pass that took the previous one began; late passes do not catch up. The run ends
// by itself after the sample at or past its stop time. A paused run wakes every 300 ms and does
// nothing else; a running one wakes every 20 ms. Every wait goes through the replaceable clock.

#include "DateTime.h"

#include <QThread>

#include <atomic>
#include <memory>

class TRunEngine
{
public:
    // What a recorder's project gives the loop. Everything but PauseReached and the construction is
    // called from the engine's thread.
    class IRun
    {
    public:
        virtual ~IRun() = default;
        struct TTiming {
            platform::TDateTime start = 0; // 0: at once
            platform::TDateTime stop = 0;  // 0: start + 10000 days
            platform::TDateTime period = 0;
            bool neverEnding = false; // start at once, whatever start says
        };
        // The run settings, read once before the loop.
        virtual TTiming ReadRunSettings() = 0;
        // The start and stop the run goes by, once they are known.
        virtual void StoreRunTimes(platform::TDateTime start, platform::TDateTime stop) = 0;
        // Asked at the start of every pass.
        virtual bool IsPaused() = 0;
        // false while the instruments are not free for the engine (the polling has not yet let go of
        // the bus): the pass takes no sample and tells no view.
        virtual bool MayUseBus() = 0;
        // One sample of every channel, with the run's own guards around each part.
        virtual void Sample() = 0;
        // The views hear of a pass; whatever they raise is ignored by the loop.
        virtual void Tick() = 0;
        // The run reached its stop time (after its last sample).
        virtual void Finished() = 0;
        // The loop saw the pause and has left the instruments alone since: the bus may be given back.
        virtual void PauseReached() = 0;
    };

    static constexpr unsigned kRunningWakeMs = 20;
    static constexpr unsigned kPausedWakeMs = 300;
    // A run without a stop time ends this many days after its start.
    static constexpr double kEndlessDays = 10000.0;

    explicit TRunEngine(IRun &run);
    // Stops the thread first (see Stop).
    ~TRunEngine();
    TRunEngine(const TRunEngine &) = delete;
    TRunEngine &operator=(const TRunEngine &) = delete;

    // Starts the thread; a second call does nothing.
    void Start();
    // Sets the terminate flag: the pass in progress (a read included) completes, then the loop ends.
    void Terminate() { m_terminated = true; }
    bool IsTerminated() const { return m_terminated; }
    // Terminates and waits for the thread. In the GUI thread the event pump turns while it waits: the
    // engine may be inside a notification or a message box that only the GUI thread can handle.
    void Stop();
    // The thread was started and has ended (by Stop, at its stop time, or after an error).
    bool HasEnded() const;
    bool IsStarted() const { return m_thread != nullptr; }

    // The thread's body; callable directly in a test's own thread.
    void Execute();

private:
    IRun &m_run;
    std::atomic<bool> m_terminated{false};
    std::unique_ptr<QThread> m_thread;
};
