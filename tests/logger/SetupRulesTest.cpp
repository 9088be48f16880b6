// What the setup views decide without widgets: the run settings between days and a number with its
// unit, the key filter of the number edits, the comma lists of the unit texts, the signals offered
// by device kind and functions, the sample period of a set-point program and the instrument entries.

#include "TSetupRules.h"

#include <gtest/gtest.h>

using namespace setuprules;

namespace {

// Stored times are fractions of a day, so one second is 1/86400 and 5 s is stored as 5 * kSecond.
constexpr double kSecond = 1.0 / 86400;

TEST(SetupRules, AStoredSampleRateShowsInTheLargestUnitItFills)
{
    // A rate has no unit above hours, so a whole day shows as 24 h. A unit counts as filled from
    // exactly 1 on: 1/1440 day is 1 minute, not 60 seconds. At the low end 0.1 s still shows as a
    // number, while 0.05 s becomes 0 and leaves the unit alone.
    struct Case {
        const char *what;
        double days;
        // Differs from the expected unit in the rows that yield a number, so returning the old
        // unit unchanged would fail there. It equals the expected unit just where the number is 0.
        int unitBefore;
        TNumberUnit shown;
    } cases[] = {
        {"5 s", 5 * kSecond, UNIT_HOURS, {5, UNIT_SECONDS}},
        {"90 s", 90 * kSecond, UNIT_SECONDS, {1.5, UNIT_MINUTES}},
        {"2 h", 2.0 / 24, UNIT_SECONDS, {2, UNIT_HOURS}},
        {"one minute exactly", 1.0 / 1440, UNIT_SECONDS, {1, UNIT_MINUTES}},
        {"a tenth of a second", kSecond / 10, UNIT_MINUTES, {0.1, UNIT_SECONDS}},
        {"0.05 s keeps the unit", 0.05 * kSecond, UNIT_MINUTES, {0, UNIT_MINUTES}},
        {"0 keeps the unit", 0, UNIT_HOURS, {0, UNIT_HOURS}},
        {"a day is 24 h", 1, UNIT_SECONDS, {24, UNIT_HOURS}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TNumberUnit shown = SampleRateToEntry(c.days, c.unitBefore);
        // The number comes out of arithmetic on day fractions and is compared with a tolerance;
        // the unit must match exactly.
        EXPECT_NEAR(shown.number, c.shown.number, 1e-9);
        EXPECT_EQ(shown.unit, c.shown.unit);
    }
}

TEST(SetupRules, AStoredWindowShowsInTheLargestUnitItFills)
{
    // A window also knows days, so 0.25 days falls to 6 h but 1.5 days stays in days. It is
    // coarser at the low end than a sample rate: half a second already shows as 0 with the old
    // unit kept.
    struct Case {
        const char *what;
        double days;
        int unitBefore;
        TNumberUnit shown;
    } cases[] = {
        {"1.5 days", 1.5, UNIT_SECONDS, {1.5, UNIT_DAYS}},
        {"6 h", 0.25, UNIT_DAYS, {6, UNIT_HOURS}},
        {"20 s", 20 * kSecond, UNIT_DAYS, {20, UNIT_SECONDS}},
        {"3 min", 3.0 / 1440, UNIT_DAYS, {3, UNIT_MINUTES}},
        {"half a second keeps the unit", 0.5 * kSecond, UNIT_HOURS, {0, UNIT_HOURS}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TNumberUnit shown = WindowToEntry(c.days, c.unitBefore);
        EXPECT_NEAR(shown.number, c.shown.number, 1e-9);
        EXPECT_EQ(shown.unit, c.shown.unit);
    }
}

TEST(SetupRules, AnEntryBecomesDaysAndANumberWithoutUnitIsOneSecond)
{
    struct Case {
        const char *what;
        float number;
        int unit;
        // Days are no unit for a rate, so 3 with UNIT_DAYS gives the one-second fallback here
        // while the window becomes 3 days. The fallback ignores the number: 7 without a unit is 1
        // s, not 7 s.
        double rate;   // SampleRateFromEntry
        double window; // WindowFromEntry
    } cases[] = {
        {"seconds", 5, UNIT_SECONDS, 5 * kSecond, 5 * kSecond},
        {"minutes", 1.5f, UNIT_MINUTES, 1.5 / 1440, 1.5 / 1440},
        {"hours", 2, UNIT_HOURS, 2.0 / 24, 2.0 / 24},
        {"days: a window only", 3, UNIT_DAYS, kSecond, 3},
        {"no unit chosen", 7, -1, kSecond, kSecond},
        {"0 stays 0", 0, UNIT_MINUTES, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A tolerance of 1e-12 days is below a ten-millionth of a second, fine enough to tell all
        // the expected values apart.
        EXPECT_NEAR(SampleRateFromEntry(c.number, c.unit), c.rate, 1e-12);
        EXPECT_NEAR(WindowFromEntry(c.number, c.unit), c.window, 1e-12);
    }
    // what the view stores it shows again in the same unit
    EXPECT_EQ(SampleRateToEntry(SampleRateFromEntry(1, UNIT_MINUTES), UNIT_SECONDS), (TNumberUnit{1, UNIT_MINUTES}));
    // The unit passed as the one before is seconds, so hours can come back only from the stored
    // value itself.
    EXPECT_EQ(WindowToEntry(WindowFromEntry(1, UNIT_HOURS), UNIT_SECONDS), (TNumberUnit{1, UNIT_HOURS}));
}

TEST(SetupRules, TheKeyFilterTakesOneSeparatorOneLeadingMinusAndDigits)
{
    // A default-constructed QChar is the null character, which the filter returns for a key it
    // drops.
    const QChar refused;
    struct Case {
        const char *what;
        QChar key;
        const char *text;
        int caret;
        // The decimal mark in force. Either '.' or ',' is turned into it, and a mark already in
        // the text blocks another one, whichever of the two keys is pressed.
        QChar separator;
        QChar taken;
    } cases[] = {
        {"',' into 12 under ','", ',', "12", 2, ',', ','},
        {"'.' becomes ','", '.', "12", 2, ',', ','},
        {"',' becomes '.'", ',', "12", 2, '.', '.'},
        {"a second ','", ',', "12,", 3, ',', refused},
        {"a '.' after ','", '.', "12,5", 4, ',', refused},
        {"'.' after '.' under '.'", '.', "1.5", 3, '.', refused},
        {"'-' at the start", '-', "12", 0, ',', '-'},
        {"'-' into an empty text", '-', "", 0, ',', '-'},
        {"'-' elsewhere", '-', "12", 1, ',', refused},
        {"a second '-'", '-', "-12", 0, ',', refused},
        {"a digit", '7', "12", 2, ',', '7'},
        {"backspace", QChar(8), "12", 2, ',', QChar(8)},
        {"a letter", 'a', "12", 2, ',', refused},
        {"a blank", ' ', "12", 2, ',', refused},
        {"'e'", 'e', "1", 1, '.', refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The caret matters for the minus: at position 0 of "12" it is taken, at position 1 it is
        // refused, and "-12" refuses it even at position 0.
        EXPECT_EQ(FilterNumberKey(c.key, QString::fromLatin1(c.text), c.caret, c.separator), c.taken);
    }
}

TEST(SetupRules, CommaListsGiveTheirItems)
{
    EXPECT_EQ(CommaItems(QStringLiteral("sek,min,h")), (QStringList{"sek", "min", "h"}));
    EXPECT_EQ(CommaItems(QStringLiteral("sek, min ,Tag(e)")), (QStringList{"sek", "min", "Tag(e)"}));
    // Quotes protect a comma, so this text has two items, not three, and the quotes themselves are
    // dropped.
    EXPECT_EQ(CommaItems(QStringLiteral("\"a,b\",c")), (QStringList{"a,b", "c"}));
    // An empty text gives no items at all, rather than one empty item.
    EXPECT_EQ(CommaItems(QString()), QStringList());
    EXPECT_EQ(CommaItems(QStringLiteral("Endlos")), QStringList{"Endlos"});
}

TEST(SetupRules, SignalsAreOfferedByDeviceKindAndFunctions)
{
    // The expected lists follow the order of these keys, since comparing string lists also
    // compares their order.
    const QStringList keys{"Neues Signal",   "FlowIst",  "FlowSoll",    "Temperatur",  "VentilAuslastung",
                           "Press_Setpoint", "Pressure", "AnalogInput", "Totalisator", "SensorTicks"};
    struct Case {
        const char *what;
        int kind;
        // An unlisted instrument is offered nothing, whatever its kind and functions. For a listed
        // Vireo, controller adds FlowSoll and VentilAuslastung, pressure adds Press_Setpoint and
        // Pressure, and either one is enough for AnalogInput.
        bool listed, controller, pressure;
        QStringList offered;
    } cases[] = {
        {"Ostra", 2, true, false, false, {"FlowIst", "Temperatur", "Totalisator"}},
        {"Ostra: its functions do not matter", 2, true, true, true, {"FlowIst", "Temperatur", "Totalisator"}},
        {"Vireo controller with pressure",
         4,
         true,
         true,
         true,
         {"Neues Signal", "FlowIst", "FlowSoll", "Temperatur", "VentilAuslastung", "Press_Setpoint", "Pressure",
          "AnalogInput", "Totalisator", "SensorTicks"}},
        {"Vireo flow controller",
         5,
         true,
         true,
         false,
         {"Neues Signal", "FlowIst", "FlowSoll", "Temperatur", "VentilAuslastung", "AnalogInput", "Totalisator",
          "SensorTicks"}},
        {"Vireo pressure meter",
         6,
         true,
         false,
         true,
         {"Neues Signal", "FlowIst", "Temperatur", "Press_Setpoint", "Pressure", "AnalogInput", "Totalisator",
          "SensorTicks"}},
        {"Vireo meter without function 2 or 4",
         3,
         true,
         false,
         false,
         {"Neues Signal", "FlowIst", "Temperatur", "Totalisator", "SensorTicks"}},
        {"the external reference instrument", 7, true, true, true, {}},
        {"an instrument that is not listed", 4, false, true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OfferedSignals(keys, c.kind, c.listed, c.controller, c.pressure), c.offered);
    }
}

TEST(SetupRules, TheSamplePeriodIsTheTimeOfDayOfTheRate)
{
    struct Case {
        const char *what;
        double days;
        double seconds;
    } cases[] = {
        {"500 ms", 0.5 * kSecond, 0.5},
        {"the default 100 ms", 1.15741E-6, 0.1},
        {"1 h 2 min 3.004 s", (3600 + 120 + 3.004) * kSecond, 3723.004},
        {"whole days do not count", 1 + 2 * kSecond, 2},
        {"0", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The default rate needs rounding to pass: 1.15741E-6 * 86400 is about 0.1000002, which
        // misses 0.1 by more than 1e-9. The day part is dropped, so 1 day and 2 s gives 2 s.
        EXPECT_NEAR(SamplePeriodSeconds(c.days), c.seconds, 1e-9);
    }
}

TEST(SetupRules, InstrumentEntriesAndTheirSerialNumbers)
{
    EXPECT_EQ(InstrumentEntry(2, "20012345", "ignored"), "20012345:");
    // Kind 4 puts a blank and the tag name after the colon and keeps the blank when the name is
    // empty, as the next check shows. Kind 2 ends at the colon and ignores the name.
    EXPECT_EQ(InstrumentEntry(4, "40000003", "Reactor A"), "40000003: Reactor A");
    EXPECT_EQ(InstrumentEntry(6, "60000005", ""), "60000005: ");
    EXPECT_EQ(InstrumentEntry(7, "Extern", "x"), "");
    // The serial number ends at the first colon, so a tag name may contain colons of its own.
    EXPECT_EQ(SerialOfEntry("40000003: Reactor: A"), "40000003");
    EXPECT_EQ(SerialOfEntry("20012345:"), "20012345");
}

} // namespace
