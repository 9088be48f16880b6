#pragma once
// The thread that times a recording: at each sample time it hands its run's sampling pass to the bus
// through the run's lease (the pass's exchanges run on the bus thread, where the device objects
// live), then lets the run keep what the pass found on this thread, and after every pass that is not
// paused it tells the run's views. The data logger's project is one run; the mixer and the pressure
// logger give the same loop runs of their own (their own set-point hand-over, their own hold of the
// bus), so the timing and stop rules live here once.
//
// Timing: the first sample is taken one period after the start time is reached, each further one a
// period after the pass that took the previous one began; late passes do not catch up. The run ends
// by itself after the sample at or past its stop time. A paused run wakes every 300 ms and does
// nothing else; a running one wakes every 20 ms. Every wait goes through the replaceable clock.
// The start and stop times are dates; the loop turns them into a wait and a length once, and from
// then on times its passes by the clock's tick count, which never jumps: a wall clock set back (the
// end of summer time) or forward changes neither the period nor the run's length. Samples are still
// stamped with the date-time they were taken at.

#include "DateTime.h"

#include <QThread>

#include <functional>

#include <atomic>
#include <memory>
#include <mutex>

class TBusLease;

class TRunEngine
{
public:
    // What a recorder's project gives the loop. Everything but SampleInstruments is called from the
    // engine's thread.
    class IRun
    {
    public:
        virtual ~IRun() = default;
        struct TTiming {
            platform::TDateTime start = 0; // 0: at once
            platform::TDateTime stop = 0;  // 0: start + 10000 days
            platform::TDateTime period = 0;
            bool neverEnding = false; // start at once, whatever start says
            // Samples are taken at the period from the loop's start on, also before the start time;
            // once the start time is reached the phase begins anew from it.
            bool sampleBeforeStart = false;
        };
        // The run settings, read once before the loop.
        virtual TTiming ReadRunSettings() = 0;
        // The start and stop the run goes by, once they are known.
        virtual void StoreRunTimes(platform::TDateTime start, platform::TDateTime stop) = 0;
        // Asked at the start of every pass.
        virtual bool IsPaused() = 0;
        // Asked at every pass that is not paused, before its sample is due: false leaves the pass
        // without a sample (and without a look at the period), the phase going on as it was. Between
        // two passes no sample is in flight, so a run may give the instruments away here.
        virtual bool MaySample() { return true; }
        // What the pass found, kept by the engine's thread (stores, log files, the views): it touches
        // no device.
        using TPassReport = std::function<void()>;
        // Bus thread: the pass's exchanges with the instruments (a pending set-point, one sample of
        // every channel), with the run's own guards around each part. What it read comes back as the
        // report, which the engine runs on its own thread once the job has ended.
        virtual TPassReport SampleInstruments() = 0;
        // The views hear of a pass; whatever they raise is ignored by the loop.
        virtual void Tick() = 0;
        // The run reached its stop time (after its last sample).
        virtual void Finished() = 0;
        // The loop saw the pause and has left the instruments alone since: the bus may be given back.
        virtual void PauseReached() = 0;
        // The loop ended on a failure outside the run's own guards (the run settings, a report): the
        // run may stop itself and tell the user. By default the run keeps its state until stopped.
        virtual void Failed() {}
    };

    static constexpr unsigned kRunningWakeMs = 20;
    static constexpr unsigned kPausedWakeMs = 300;
    // A run without a stop time ends this many days after its start.
    static constexpr double kEndlessDays = 10000.0;

    // The lease says when the polling has let go of the bus (no pass runs before) and runs each pass
    // on the bus.
    TRunEngine(IRun &run, TBusLease &lease);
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
    TBusLease &m_lease;
    std::atomic<bool> m_terminated{false};
    // The thread's last step and Stop's first after the wait: what the run did is then ordered before
    // what follows the stop by a lock of our own, not only by QThread's, which checking tools cannot
    // see (Qt's locks are not built for them).
    std::mutex m_endLock;
    std::unique_ptr<QThread> m_thread;
};
