/*
 * Stateless rules behind setup views: plain values go in and a result comes out, with no widget or
 * document touched. Two pairs of functions carry a duration from days to a number with a unit and
 * back, and both ways back take their factor from DaysPerUnit. InstrumentEntry and SerialOfEntry
 * form a similar pair, held together by the colon after the serial number. The rest filter typed
 * keys, split lists, choose signals and turn a sample rate into seconds.
 */
#include "TSetupRules.h"

#include <algorithm>
#include <cmath>

namespace setuprules {

namespace {
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMinute = 1.0 / 1440.0;
constexpr double kHour = 1.0 / 24.0;
constexpr int kOstra = 2;
} // namespace

double DaysPerUnit(int unit, int maxUnit)
{
    // Also keeps the index inside the four-element table, which holds only while maxUnit is at
    // most UNIT_DAYS.
    if (unit < 0 || unit > maxUnit)
        return kSecond;
    static const double factors[] = {kSecond, kMinute, kHour, 1.0};
    return factors[unit];
}

TNumberUnit SampleRateToEntry(double days, int currentUnit)
{
    // The tests run from the largest unit down, so the first that fits wins: 0.0625 days becomes
    // 1.5 hours, not 90 minutes.
    if (days >= kHour)
        return {days * 24, UNIT_HOURS};
    if (days >= kMinute)
        return {days * 1440, UNIT_MINUTES};
    if (days >= kSecond / 10)
        return {days * 86400, UNIT_SECONDS};
    return {0, currentUnit};
}

TNumberUnit WindowToEntry(double days, int currentUnit)
{
    if (days >= 1)
        return {days, UNIT_DAYS};
    if (days >= kHour)
        return {days * 24, UNIT_HOURS};
    if (days >= kMinute)
        return {days * 1440, UNIT_MINUTES};
    if (days >= kSecond)
        return {days * 86400, UNIT_SECONDS};
    return {0, currentUnit};
}

double SampleRateFromEntry(float number, int unit)
{
    const double factor = DaysPerUnit(unit, UNIT_HOURS);
    return unit < 0 || unit > UNIT_HOURS ? factor : double(number) * factor;
}

double WindowFromEntry(float number, int unit)
{
    const double factor = DaysPerUnit(unit, UNIT_DAYS);
    return unit < 0 || unit > UNIT_DAYS ? factor : double(number) * factor;
}

int EntryDecimals(double number)
{
    // Six significant digits: what the project file keeps of a period and what a single-precision
    // entry reads back, so that noise below them (0.100000224 s) shows as the number typed (0.10).
    constexpr int kSignificant = 6;
    constexpr int kFewest = 2;
    const double magnitude = std::fabs(number);
    // Digits before the decimal point: 90.5 has 2, leaving at most 4 decimals. Magnitudes below 1
    // count as 0, which also keeps log10 away from zero.
    const int whole = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
    const int most = std::max(kFewest, kSignificant - whole);
    // Half a step of the last decimal allowed. For 0.101 that is 0.0000005: two decimals miss by
    // 0.001, three fit, so 3 is returned.
    const double tolerance = 0.5 * std::pow(10.0, -most);
    for (int decimals = kFewest; decimals < most; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        if (std::fabs(std::round(number * scale) / scale - number) <= tolerance)
            return decimals;
    }
    return most;
}

QChar FilterNumberKey(QChar key, const QString &text, int caret, QChar decimalSeparator)
{
    if (key == QLatin1Char('.') || key == QLatin1Char(','))
        return text.contains(decimalSeparator) ? QChar() : decimalSeparator;
    if (key == QLatin1Char('-'))
        return caret != 0 || text.contains(QLatin1Char('-')) ? QChar() : key;
    if ((key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QChar(8))
        return key;
    return QChar();
}

QStringList CommaItems(const QString &text)
{
    QStringList items;
    if (text.trimmed().isEmpty())
        return items;
    QString item;
    bool quoted = false;
    // Quotes only switch the state and are dropped: "a,b",c gives a,b and c. Empty items between
    // commas are kept, so later items hold their positions.
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            items << item.trimmed();
            item.clear();
        } else {
            item += c;
        }
    }
    items << item.trimmed();
    return items;
}

bool OffersDependOnFunctions(int deviceKind) { return deviceKind >= 3 && deviceKind <= 6; }

QStringList OfferedSignals(const QStringList &keys, int deviceKind, bool listed, bool controller, bool pressure)
{
    QStringList offered;
    if (!listed)
        return offered;
    const auto has = [](const QString &key, const char *part) { return key.contains(QLatin1String(part)); };
    for (const QString &key : keys) {
        // Other kinds match neither branch and get an empty list.
        if (deviceKind == kOstra) {
            if (has(key, "FlowIst") || has(key, "Temperatur") || key == QLatin1String("Totalisator"))
                offered << key;
        } else if (OffersDependOnFunctions(deviceKind)) {
            if (!controller && (has(key, "FlowSoll") || has(key, "VentilAuslastung")))
                continue;
            if (!pressure && (has(key, "Press_Setpoint") || has(key, "Pressure")))
                continue;
            if (!controller && !pressure && has(key, "AnalogInput"))
                continue;
            offered << key;
        }
    }
    return offered;
}

double SamplePeriodSeconds(double sampleRateDays)
{
    // the time of day of the rate, to the millisecond, as hours, minutes, seconds and milliseconds
    const double fraction = sampleRateDays - std::floor(sampleRateDays);
    // Rounding comes before the split, so a rate stored a hair below 100 ms does not lose a
    // millisecond.
    qint64 ms = qint64(std::llround(fraction * 86400000.0));
    // A fraction just under one day can round up to 24 hours; it wraps to 0, as whole days do.
    if (ms >= 86400000)
        ms = 0;
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    const qint64 millis = ms % 1000;
    return double(hours) * 3600 + double(minutes) * 60 + double(seconds) + double(millis) * 0.001;
}

QString InstrumentEntry(int deviceKind, const QString &serial, const QString &tagName)
{
    if (deviceKind == kOstra)
        return serial + QLatin1Char(':');
    if (deviceKind >= 3 && deviceKind <= 6)
        return serial + QStringLiteral(": ") + tagName;
    return QString();
}

// Cutting at the first colon leaves colons in the tag name harmless, but the serial itself must
// hold none. Text without a colon comes back whole.
QString SerialOfEntry(const QString &entry) { return entry.section(QLatin1Char(':'), 0, 0); }

} // namespace setuprules
