#include "Clock.h"
#include "EventPump.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

TEST(Clock, SteppingClockAdvancesOnlyBySleeps)
{
    SteppingClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)), 500);
    ScopedClock scope(&clock);
    EXPECT_EQ(tickCount(), 500u);
    EXPECT_EQ(tickCount(), 500u);
    sleepMs(20);
    sleepMs(30);
    EXPECT_EQ(tickCount(), 550u);
    EXPECT_EQ(now(), QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 50)));
    EXPECT_EQ(clock.sleepCount(), 2u);
    clock.advance(1000);
    EXPECT_EQ(tickCount(), 1550u);
}

TEST(Clock, SteppingClockTickWrapsLikeA32BitCounter)
{
    SteppingClock clock(QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 0xFFFFFFF0u);
    ScopedClock scope(&clock);
    const quint32 start = tickCount();
    sleepMs(32);
    EXPECT_EQ(tickCount(), 0x10u);
    EXPECT_EQ(static_cast<qint32>(tickCount() - start), 32);
}

TEST(Clock, SteppingClockIsSafeFromSeveralThreads)
{
    SteppingClock clock;
    ScopedClock scope(&clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                sleepMs(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(clock.elapsedMs(), 4000u);
    EXPECT_EQ(clock.sleepCount(), 4000u);
}

TEST(Clock, ScopedClockRestoresThePreviousClock)
{
    SteppingClock outer;
    ScopedClock a(&outer);
    {
        SteppingClock inner;
        ScopedClock b(&inner);
        EXPECT_EQ(currentClock(), &inner);
    }
    EXPECT_EQ(currentClock(), &outer);
}

TEST(Clock, RealClockMovesForward)
{
    ASSERT_EQ(currentClock(), nullptr);
    const quint32 start = tickCount();
    sleepMs(5);
    EXPECT_GE(static_cast<qint32>(tickCount() - start), 4);
}

TEST(EventPump, RunsQueuedEventsOnlyInTheGuiThread)
{
    int ran = 0;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { ++ran; });
    std::thread worker([] { processEvents(); });
    worker.join();
    EXPECT_EQ(ran, 0) << "a worker thread's pump must not run the GUI thread's events";
    EXPECT_TRUE(isGuiThread());
    processEvents();
    EXPECT_EQ(ran, 1);
    bool workerIsGui = true;
    std::thread other([&] { workerIsGui = isGuiThread(); });
    other.join();
    EXPECT_FALSE(workerIsGui);
}
