#pragma once
// What the setup views of the data logger decide, apart from their widgets: the run settings as a
// number with a unit and back, the key filter of their number edits, the signals an instrument can
// log, the entries of the instrument list and the sample period of a set-point program.

#include <QChar>
#include <QString>
#include <QStringList>

namespace setuprules {

// ---- periods and windows: the project keeps days, the views show a number and a unit ----
// The units of the sample rate (0 seconds, 1 minutes, 2 hours) and of the window (3 days as well).
enum { UNIT_SECONDS = 0, UNIT_MINUTES = 1, UNIT_HOURS = 2, UNIT_DAYS = 3 };
// Days per unit; a unit outside 0..maxUnit counts as one second.
double DaysPerUnit(int unit, int maxUnit);

struct TNumberUnit {
    double number = 0;
    int unit = 0;
    bool operator==(const TNumberUnit &o) const { return number == o.number && unit == o.unit; }
};
// The largest unit in which the period is at least one (hours, minutes, or seconds down to a tenth
// of a second); below that 0 in the unit shown so far.
TNumberUnit SampleRateToEntry(double days, int currentUnit);
// Days, hours, minutes, or seconds down to one second; below that 0 in the unit shown so far.
TNumberUnit WindowToEntry(double days, int currentUnit);
// The number in days (a unit that is none of the list's counts as one second, whatever the number).
double SampleRateFromEntry(float number, int unit);
double WindowFromEntry(float number, int unit);
// The decimals an entry shows its number with: two, or as many more as its first six significant
// digits need (0.101 s shows as 0.101, not 0.10), so that saving the entry again keeps what was stored.
int EntryDecimals(double number);

// The key filter of the number edits: the character the edit takes for the typed key, or a null
// character when the key is refused. '.' and ',' become the decimal separator, once; '-' only at
// the start and once; digits and backspace pass.
QChar FilterNumberKey(QChar key, const QString &text, int caret, QChar decimalSeparator);

// The items of a comma list ("sek,min,h"); an item in double quotes may hold commas.
QStringList CommaItems(const QString &text);

// ---- signals ----
// The signal keys (catalogue order) that an instrument of a device kind logs: the Ostra series its
// flow, temperatures and totaliser; the Vireo series every key except those of the functions it
// lacks (2 the controller: set-point and valve; 4 pressure; neither: the analog input); any other
// kind, or an instrument that is not listed (listed false), none.
QStringList OfferedSignals(const QStringList &keys, int deviceKind, bool listed, bool controller, bool pressure);
// Whether the signals offered to a Vireo instrument depend on its functions (then they are read).
bool OffersDependOnFunctions(int deviceKind);

// The sample period in seconds of the project's sample rate (days): the time of day of the rate in
// hours, minutes, seconds and milliseconds.
double SamplePeriodSeconds(double sampleRateDays);

// ---- instruments ----
// An entry of the instrument list: an Ostra instrument (kind 2) "<serial>:", a Vireo one (3 to 6)
// "<serial>: <tag name>"; other kinds are not offered (empty).
QString InstrumentEntry(int deviceKind, const QString &serial, const QString &tagName);
// The serial number of an entry: the text before its first ':'.
QString SerialOfEntry(const QString &entry);

} // namespace setuprules
