#include "TRunEngine.h"

#include "deviceNew.h"

#include "Clock.h"
#include "EventPump.h"

#include <QDeadlineTimer>

#include <cmath>

TRunEngine::TRunEngine(IRun &run) : m_run(run) {}

TRunEngine::~TRunEngine() { Stop(); }

void TRunEngine::Start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { Execute(); }));
    m_thread->setObjectName(QStringLiteral("run engine"));
    m_thread->start();
}

void TRunEngine::Stop()
{
    Terminate();
    if (!m_thread)
        return;
    // The engine may wait for the GUI thread (a view's notification, a message box carried there):
    // the pump turns while we wait, so neither side waits for the other for ever.
    while (!m_thread->wait(QDeadlineTimer(10)))
        platform::processEvents();
}

bool TRunEngine::HasEnded() const { return m_thread && m_thread->isFinished(); }

void TRunEngine::Execute()
{
    using platform::millisecondsBetween;
    try {
        const IRun::TTiming timing = m_run.ReadRunSettings();
        platform::TDateTime start = timing.start;
        platform::TDateTime stop = timing.stop;
        if (timing.neverEnding || start == 0)
            start = platform::nowDateTime();
        if (stop == 0)
            stop = start + kEndlessDays;
        m_run.StoreRunTimes(start, stop);
        // Milliseconds, as the clock counts them: a period given in days would otherwise come out a
        // hair longer or shorter than the clock's steps.
        const qint64 periodMs = std::llround(timing.period * platform::kMsPerDay);

        bool first = true;
        bool paused = false;
        platform::TDateTime last = platform::nowDateTime();
        while (!m_terminated) {
            const platform::TDateTime now = platform::nowDateTime();
            if (m_run.IsPaused()) {
                if (!paused) {
                    paused = true;
                    m_run.PauseReached();
                }
                platform::sleepMs(kPausedWakeMs);
                continue;
            }
            paused = false;
            if (!m_run.MayUseBus()) {
                platform::sleepMs(kRunningWakeMs);
                continue;
            }
            if (first) {
                if (millisecondsBetween(start, now) >= 0) {
                    last = now;
                    first = false;
                }
            } else if (millisecondsBetween(last, now) >= periodMs) {
                {
                    // engine pass: moves onto the bus
                    const CDeviceNew::TEnginePassExemption enginePass;
                    m_run.Sample();
                }
                last = now;
                if (millisecondsBetween(stop, now) >= 0) {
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
        // A failure outside the guarded parts ends the run where it is, without a word: the project
        // keeps its state until the user stops it, which then only lets the ended thread go.
    }
}
