// The run loop and the bus lease on the communication controller's bus: a run's sampling pass runs
// on the bus thread (where device objects live), what it found is kept on the engine's thread, no
// pass runs before the polling has let go of the bus or without a bus, and the polling resumes when
// the run lets go.

#include "CCommController.h"
#include "Clock.h"
#include "TBusLease.h"
#include "TRunEngine.h"
#include "WaitUntil.h"

#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using testsupport::waitUntil;

namespace {

class CountingRun : public TRunEngine::IRun
{
public:
    TTiming ReadRunSettings() override
    {
        TTiming timing;
        timing.period = 100.0 / platform::kMsPerDay;
        return timing;
    }
    void StoreRunTimes(platform::TDateTime, platform::TDateTime) override {}
    bool IsPaused() override { return false; }
    TPassReport SampleInstruments() override
    {
        std::lock_guard<std::mutex> guard(lock);
        passThreads.push_back(QThread::currentThread());
        return [this] {
            std::lock_guard<std::mutex> guard(lock);
            reportThreads.push_back(QThread::currentThread());
        };
    }
    void Tick() override {}
    void Finished() override {}
    void PauseReached() override {}

    int reports() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return int(reportThreads.size());
    }

    mutable std::mutex lock;
    std::vector<QThread *> passThreads;
    std::vector<QThread *> reportThreads;
};

class RunLoop : public ::testing::Test
{
protected:
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    CCommController comm{nullptr};
    CountingRun run;
};

TEST_F(RunLoop, ThePassRunsOnTheBusAndItsReportOnTheEngineThread)
{
    comm.startBusThread();
    comm.setState(COMM_STATE_POLLING);
    TBusLease lease(&comm);
    lease.Hold();
    EXPECT_EQ(comm.state(), COMM_STATE_PAUSED) << "the hold pauses the polling";
    ASSERT_TRUE(waitUntil([&] { return lease.IsGranted(); }));
    EXPECT_TRUE(comm.isPollingPaused());
    {
        TRunEngine engine(run, lease);
        engine.Start();
        ASSERT_TRUE(waitUntil([&] { return run.reports() >= 3; }));
        engine.Stop();
    }
    std::lock_guard<std::mutex> guard(run.lock);
    ASSERT_GE(run.passThreads.size(), 3u);
    for (QThread *thread : run.passThreads)
        EXPECT_EQ(thread, comm.busThread());
    ASSERT_EQ(run.reportThreads.size(), run.passThreads.size());
    for (QThread *thread : run.reportThreads) {
        EXPECT_NE(thread, comm.busThread());
        EXPECT_NE(thread, QThread::currentThread());
    }
    lease.Release();
    EXPECT_EQ(comm.state(), COMM_STATE_POLLING) << "the last holder let go: the polling resumes";
}

TEST_F(RunLoop, NoPassRunsBeforeTheBusIsGrantedOrWithoutABus)
{
    struct Case {
        const char *what;
        bool withBus;
        bool held;
    };
    const Case cases[] = {{"held but no bus to run on", false, true}, {"a bus that was not held", true, false}};
    comm.startBusThread();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run.passThreads.clear();
        TBusLease lease(c.withBus ? &comm : nullptr);
        if (c.held)
            lease.Hold();
        TRunEngine engine(run, lease);
        engine.Start();
        // Time to take many passes: a run without the bus waits for it, not for the clock.
        QTest::qWait(300);
        engine.Stop();
        std::lock_guard<std::mutex> guard(run.lock);
        EXPECT_TRUE(run.passThreads.empty());
    }
}

// A bus that stops while the engine waits for its pass does not keep the engine waiting.
TEST_F(RunLoop, ABusThatStopsLetsTheEngineGo)
{
    comm.startBusThread();
    TBusLease lease(&comm);
    lease.Hold();
    ASSERT_TRUE(waitUntil([&] { return lease.IsGranted(); }));
    comm.stopBus();
    TRunEngine engine(run, lease);
    engine.Start();
    const quint64 from = clock.elapsedMs();
    ASSERT_TRUE(waitUntil([&] { return clock.elapsedMs() > from + 1000; }));
    engine.Stop();
    EXPECT_TRUE(engine.HasEnded());
    std::lock_guard<std::mutex> guard(run.lock);
    EXPECT_TRUE(run.passThreads.empty());
}

} // namespace
