#pragma once
// Date-times as the program's files and computations keep them: a double counting days since
// 1899-12-30 00:00, the fraction being the time of day. For days before that date the integer part is
// negative while the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
// Values are local times without a zone, to the millisecond.

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace platform {

using TDateTime = double;

constexpr double kMsPerDay = 86400000.0;

QDate dateTimeEpoch(); // 1899-12-30

TDateTime toDateTime(const QDateTime& dt);
QDateTime fromDateTime(TDateTime value);

TDateTime encodeDate(int year, int month, int day);
TDateTime encodeTime(int hour, int minute, int second, int msec = 0);
TDateTime encodeDateTime(const QDate& date, const QTime& time);

QDate dateOf(TDateTime value);
QTime timeOf(TDateTime value);

TDateTime nowDateTime(); // the replaceable clock's now()

// Whole milliseconds between two date-times (b - a).
qint64 millisecondsBetween(TDateTime a, TDateTime b);
TDateTime addMilliseconds(TDateTime value, qint64 ms);

} // namespace platform
