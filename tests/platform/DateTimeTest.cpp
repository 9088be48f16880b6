/*
 * Checks the conversion between Qt dates and a floating-point day count whose day 0 is 1899-12-30
 * and whose fraction is the time of day. Known pairs run both ways, millisecond arithmetic crosses
 * midnight and day 0, and the current time is read through a stepping clock.
 */
#include "DateTime.h"
#include "Clock.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DateTime, KnownDaysAndTimes)
{
    struct Case {
        QDate date;
        QTime time;
        double value;
    } cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},     {QDate(1899, 12, 31), QTime(0, 0), 1.0},
        {QDate(1900, 1, 1), QTime(0, 0), 2.0},       {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(1899, 12, 28), QTime(18, 0), -2.75},  {QDate(2000, 1, 1), QTime(12, 0), 36526.5},
        {QDate(2024, 2, 29), QTime(6, 0), 45351.25},
    };
    // Below zero the fraction still counts forward from midnight: -2.75 is day -2, 1899-12-28,
    // plus 0.75 of a day, so 18:00.
    for (const Case& c : cases) {
        const QDateTime dt(c.date, c.time);
        EXPECT_DOUBLE_EQ(toDateTime(dt), c.value) << dt.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(fromDateTime(c.value), dt) << c.value;
        EXPECT_EQ(dateOf(c.value), c.date);
        EXPECT_EQ(timeOf(c.value), c.time);
    }
}

TEST(DateTime, EncodeAndMilliseconds)
{
    EXPECT_DOUBLE_EQ(encodeDate(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(encodeTime(12, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(encodeTime(6, 0, 0, 0), 0.25);
    const TDateTime a = encodeDate(2024, 3, 1) + encodeTime(23, 59, 59, 500);
    const TDateTime b = addMilliseconds(a, 1000);
    EXPECT_EQ(fromDateTime(b), QDateTime(QDate(2024, 3, 2), QTime(0, 0, 0, 500)));
    EXPECT_EQ(millisecondsBetween(a, b), 1000);
    // Milliseconds survive the round trip.
    const QDateTime ms(QDate(2023, 7, 14), QTime(13, 14, 15, 678));
    EXPECT_EQ(fromDateTime(toDateTime(ms)), ms);
    // Across the epoch, backwards.
    const TDateTime before = addMilliseconds(0.0, -6 * 3600 * 1000);
    // Six hours before day 0 is 18:00 on day -1, so the value is -1.75 and not -0.25.
    EXPECT_DOUBLE_EQ(before, -1.75);
    EXPECT_EQ(fromDateTime(before), QDateTime(QDate(1899, 12, 29), QTime(18, 0)));
}

TEST(DateTime, NowFollowsTheReplaceableClock)
{
    SteppingClock clock(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    ScopedClock scope(&clock);
    EXPECT_DOUBLE_EQ(nowDateTime(), 36526.0);
    // The sleep steps the clock by exactly a quarter of a day.
    sleepMs(6 * 3600 * 1000);
    EXPECT_DOUBLE_EQ(nowDateTime(), 36526.25);
}
