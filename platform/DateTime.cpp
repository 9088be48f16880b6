/*
 * Converts between day-count doubles and Qt dates and times by way of a linear count of
 * milliseconds. Differences and sums are taken on that scale because the fraction of a negative
 * double counts forward, which makes plain arithmetic on the doubles wrong before the epoch. The
 * way back splits the count into a floored day and a time of day that is never negative.
 */
#include "DateTime.h"

#include "Clock.h"

#include <cmath>

namespace platform {

QDate dateTimeEpoch() { return QDate(1899, 12, 30); }

namespace {

// Milliseconds on a continuous scale (ms since the epoch, negative before it).
qint64 toLinearMs(TDateTime value)
{
    // Truncation towards zero keeps the day's sign apart from the fraction: -1.25 gives day -1 and
    // 6 hours, thus -86400000 + 21600000 = -64800000 ms.
    const double days = std::trunc(value);
    const double frac = std::fabs(value - days);
    const qint64 timeMs = static_cast<qint64>(std::llround(frac * kMsPerDay));
    // A time of day rounded up to 24:00 simply lands on the next midnight on this linear scale.
    const qint64 dayCount = static_cast<qint64>(days);
    return dayCount * static_cast<qint64>(kMsPerDay) + timeMs;
}

TDateTime fromLinearMs(qint64 linear)
{
    const qint64 msPerDay = static_cast<qint64>(kMsPerDay);
    qint64 day = linear / msPerDay;
    qint64 timeMs = linear % msPerDay;
    // Division truncates towards zero, so a negative remainder borrows a day: -64800000 gives day
    // 0 and that remainder, then day -1 and 21600000 ms.
    if (timeMs < 0) {
        timeMs += msPerDay;
        --day;
    }
    const double frac = static_cast<double>(timeMs) / kMsPerDay;
    // Before the epoch the fraction is subtracted, so day -1 at 06:00 becomes -1.25, not -0.75.
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

} // namespace

TDateTime encodeDate(int year, int month, int day)
{
    const QDate d(year, month, day);
    // An invalid date yields 0, the epoch itself, because daysTo() returns 0 for it.
    return static_cast<double>(dateTimeEpoch().daysTo(d));
}

TDateTime encodeTime(int hour, int minute, int second, int msec)
{
    // Parts are not range-checked: 24 hours give 1.0, a whole day.
    return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

TDateTime encodeDateTime(const QDate& date, const QTime& time)
{
    const qint64 day = dateTimeEpoch().daysTo(date);
    // An invalid time counts as midnight.
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return fromLinearMs(day * static_cast<qint64>(kMsPerDay) + ms);
}

TDateTime toDateTime(const QDateTime& dt) { return encodeDateTime(dt.date(), dt.time()); }

QDateTime fromDateTime(TDateTime value) { return QDateTime(dateOf(value), timeOf(value)); }

QDate dateOf(TDateTime value)
{
    const qint64 linear = toLinearMs(value);
    const qint64 msPerDay = static_cast<qint64>(kMsPerDay);
    qint64 day = linear / msPerDay;
    // Floors the day, so that -64800000 ms falls on the day before the epoch, matching the time
    // timeOf() gives.
    if (linear % msPerDay < 0)
        --day;
    return dateTimeEpoch().addDays(day);
}

QTime timeOf(TDateTime value)
{
    const qint64 linear = toLinearMs(value);
    const qint64 msPerDay = static_cast<qint64>(kMsPerDay);
    qint64 ms = linear % msPerDay;
    if (ms < 0)
        ms += msPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

TDateTime nowDateTime() { return toDateTime(now()); }

qint64 millisecondsBetween(TDateTime a, TDateTime b) { return toLinearMs(b) - toLinearMs(a); }

TDateTime addMilliseconds(TDateTime value, qint64 ms) { return fromLinearMs(toLinearMs(value) + ms); }

} // namespace platform
