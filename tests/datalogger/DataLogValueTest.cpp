// Logged samples and signal setups: which value a key keeps, which readers grow a sample, and the
// order in which a sample's columns iterate (the order of the log file's columns).

#include "TDataLogValue.h"

#include <gtest/gtest.h>

namespace {

// Exercises TDataLogValue through its setters and readers, then TSignalSetup and the set-point
// display names. A sample holds texts by key and, apart from them, the last text set, so the tests
// compare both. GetValueOrZero and FindValue leave the keys as they are, while GetValueAsString
// can add one. The display names are program-wide state that outlives a test.
TEST(DataLogValue, TheFirstValueOfAKeyStaysAndTheLastValueFollowsEveryCall)
{
    TDataLogValue v;
    v.SetY("FlowIst", "1.5");
    v.SetY("FlowIst", "2.0");
    EXPECT_EQ(v.GetValues().value("FlowIst"), "1.5");
    EXPECT_EQ(v.GetLastValue(), "2.0");
    EXPECT_EQ(v.GetValues().size(), 1);
}

TEST(DataLogValue, ReadersOfAbsentOrEmptyKeys)
{
    struct Case {
        const char *name;
        bool stored; // the key is present
        QString storedValue;
        QString orZero; // GetValueOrZero
        bool found;     // FindValue
    };
    const Case cases[] = {
        {"present", true, "7.25", "7.25", true},
        {"present but empty", true, "", "0", true},
        {"absent", false, "", "0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDataLogValue v;
        v.SetY("other", "1");
        if (c.stored)
            v.SetY("key", c.storedValue);
        // The size is 2 when the key is stored and 1 when it is not; a reader that inserts would
        // raise it.
        const int size = v.GetValues().size();
        EXPECT_EQ(v.GetValueOrZero("key"), c.orZero);
        QString out = "untouched";
        EXPECT_EQ(v.FindValue("key", out), c.found);
        // A key stored empty counts as found and overwrites out with the empty text, though
        // GetValueOrZero gives "0" for it; an absent key leaves out alone.
        EXPECT_EQ(out, c.found ? c.storedValue : QString("untouched"));
        EXPECT_EQ(v.GetValues().size(), size) << "GetValueOrZero and FindValue never insert";
    }
}

TEST(DataLogValue, GetValueAsStringEntersAnAbsentKeyEmpty)
{
    TDataLogValue v;
    EXPECT_EQ(v.GetValueAsString("FlowIst"), "");
    EXPECT_EQ(v.GetValues().size(), 1);
    EXPECT_TRUE(v.GetValues().contains("FlowIst"));
    EXPECT_EQ(v.GetValueOrZero("FlowIst"), "0");
}

TEST(DataLogValue, KeysIterateOrdinallyAndCaseSensitively)
{
    TDataLogValue v;
    for (const char *key : {"b", "xActionNo2", "FlowSoll", "xActionNo10", "B"})
        v.SetY(key, "1");
    // Upper case sorts before lower case, and xActionNo10 before xActionNo2 because '1' is less
    // than '2' at the first differing character.
    EXPECT_EQ(v.GetValues().keys(), (QStringList{"B", "FlowSoll", "b", "xActionNo10", "xActionNo2"}));
}

TEST(DataLogValue, CopiesAreIndependent)
{
    TDataLogValue a;
    a.SetX(45000.5);
    a.SetY("FlowIst", "3");
    TDataLogValues list{a};
    // Set after the list took its copy, so the listed sample must still hold one key.
    a.SetY("Temperatur", "20");
    EXPECT_EQ(list.at(0).GetValues().size(), 1);
    EXPECT_EQ(list.at(0).GetX(), 45000.5);
}

TEST(SignalSetup, DefaultsValuesConstructorAndCopy)
{
    const TSignalSetup d;
    EXPECT_EQ(d.ChannelIndex, "0");
    EXPECT_EQ(d.SignalName, "Default");
    EXPECT_EQ(d.Bezeichner, "Default");
    EXPECT_EQ(d.Colour, 0);
    EXPECT_FALSE(d.Visible);
    EXPECT_EQ(d.GetScaleYMin(), 0);
    EXPECT_EQ(d.GetScaleYMax(), 0);
    EXPECT_EQ(d.GetScaleYUnit(), "None");

    TSignalSetup s("2", "FlowIst", "Fluss", TSignalSetup::NoColour, true);
    EXPECT_EQ(s.ChannelIndex, "2");
    EXPECT_EQ(s.Colour, 0x1FFFFFFF);
    EXPECT_EQ(s.GetScaleYUnit(), "None");
    s.SetScaleYMin(-5);
    s.SetScaleYMax(250.5);
    s.SetScaleYUnit("ln/min");
    // Copied after the scale setters ran, so the copy must carry the scale too.
    const TSignalSetup copy(s);
    EXPECT_EQ(copy, s);
    EXPECT_EQ(copy.GetScaleYMax(), 250.5);
    EXPECT_EQ(copy.GetScaleYUnit(), "ln/min");
    EXPECT_FALSE(copy == d);
}

TEST(SignalSetup, SetpointMarkersStartInGermanAndFollowTheSetupView)
{
    EXPECT_EQ(g_FlowSetpointDisplay(), "Fluss Sollwert");
    EXPECT_EQ(g_PressureSetpointDisplay(), "Pressure Setpoint");
    setSetpointDisplays("Flow setpoint", "Pressure setpoint");
    EXPECT_EQ(g_FlowSetpointDisplay(), "Flow setpoint");
    EXPECT_EQ(g_PressureSetpointDisplay(), "Pressure setpoint");
    // Puts back the names the first checks expect, or a repeated run in the same process would
    // fail there.
    setSetpointDisplays("Fluss Sollwert", "Pressure Setpoint");
}

} // namespace
