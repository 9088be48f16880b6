#include "TRunEngine.h"

#include "Clock.h"
#include "EventPump.h"
#include "TBusLease.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds since the loop began, by the clock's tick count: it never jumps with the wall clock,
// and its wrap after 2^32 ms is taken care of by counting the steps between two looks.
class TRunTime
{
public:
    TRunTime() : m_lastTick(platform::tickCount()) {}
    qint64 elapsed()
    {
        const quint32 tick = platform::tickCount();
        m_elapsed += qint64(quint32(tick - m_lastTick));
        m_lastTick = tick;
        return m_elapsed;
    }

private:
    quint32 m_lastTick;
    qint64 m_elapsed = 0;
};

} // namespace

TRunEngine::TRunEngine(IRun &run, TBusLease &lease) : m_run(run), m_lease(lease) {}

TRunEngine::~TRunEngine() { Stop(); }

void TRunEngine::Start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        Execute();
        std::lock_guard<std::mutex> ended(m_endLock);
    }));
    m_thread->setObjectName(QStringLiteral("run engine"));
    m_thread->start();
}

void TRunEngine::Stop()
{
    Terminate();
    if (!m_thread)
        return;
    // The engine may wait for the GUI thread (a view's notification, a pass's outcome carried there):
    // the pump turns while we wait, so neither side waits for the other for ever.
    while (!m_thread->wait(QDeadlineTimer(10)))
        platform::processEvents();
    std::lock_guard<std::mutex> ended(m_endLock);
}

bool TRunEngine::HasEnded() const { return m_thread && m_thread->isFinished(); }

void TRunEngine::Execute()
{
    using platform::millisecondsBetween;
    try {
        const IRun::TTiming timing = m_run.ReadRunSettings();
        const platform::TDateTime now = platform::nowDateTime();
        platform::TDateTime start = timing.start;
        platform::TDateTime stop = timing.stop;
        if (timing.neverEnding || start == 0)
            start = now;
        if (stop == 0)
            stop = start + kEndlessDays;
        m_run.StoreRunTimes(start, stop);
        // Milliseconds, as the clock counts them: a period given in days would otherwise come out a
        // hair longer or shorter than the clock's steps.
        const qint64 periodMs = std::llround(timing.period * platform::kMsPerDay);
        // The dates become a wait and a length once; from here on only the tick count counts.
        TRunTime runTime;
        const qint64 startAt = std::max<qint64>(0, millisecondsBetween(now, start));
        const qint64 stopAt = startAt + millisecondsBetween(start, stop);

        bool first = true;
        bool paused = false;
        qint64 last = 0;
        while (!m_terminated) {
            const qint64 at = runTime.elapsed();
            if (m_run.IsPaused()) {
                if (!paused) {
                    paused = true;
                    m_run.PauseReached();
                }
                platform::sleepMs(kPausedWakeMs);
                continue;
            }
            paused = false;
            if (!m_lease.IsGranted()) {
                m_lease.WaitGranted(kRunningWakeMs);
                continue;
            }
            if (!m_run.MaySample()) {
                // left alone this pass
            } else if (first && at >= startAt) {
                last = at;
                first = false;
            } else if ((!first || timing.sampleBeforeStart) && at - last >= periodMs) {
                IRun::TPassReport report;
                m_lease.RunPass([this, &report] { report = m_run.SampleInstruments(); });
                if (report)
                    report();
                last = at;
                if (at >= stopAt) {
                    m_terminated = true;
                    m_run.Finished();
                }
            }
            try {
                m_run.Tick();
            } catch (...) {
                // What a view raises while it shows the pass is its own business: the run goes on.
            }
            platform::sleepMs(kRunningWakeMs);
        }
    } catch (...) {
        // A failure outside the guarded parts ends the run where it is; the run decides whether it
        // keeps its state until the user stops it (which then only lets the ended thread go).
        try {
            m_run.Failed();
        } catch (...) {
        }
    }
}
