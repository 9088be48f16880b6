// The lookup table record: properties, curves by parameter and by stored text, the image blocks,
// copying and the PID sets.

#include "LUT.h"

#include "CException.h"
#include "LUTid.h"
#include "ScriptedUi.h"
#include "UiService.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the table record in memory, with no instrument attached. A record holds a text property
// map, numeric image blocks and PID sets, and a curve can come from a block, through its parameter
// number, or from a property text. The tests write through one of these routes and read back
// through another, so they pin how parameter numbers map to blocks and which source the curve
// getters use. The later tests cover the parsing of words and identifiers, and which parts a copy
// leaves alone.
TEST(LUTRecord, NewRecord)
{
    LUT lut;
    EXPECT_EQ(lut.getLutNumber(), 0);
    EXPECT_EQ(lut.getCurvesFromDevice(), 1);
    EXPECT_EQ(lut.getSlotNumber(), 0);
    EXPECT_EQ(lut.getLookupIdent(), 0u);
    EXPECT_TRUE(lut.getProperties().empty());
    // 256 points plus the block's format word, which is handed out as point 256.
    EXPECT_EQ(lut.getCurve(55).size(), 257u);
    EXPECT_EQ(lut.getCurve(55).at(10).value, 0.0);
}

TEST(LUTRecord, Properties)
{
    LUT lut;
    // Reading an absent key has a side effect: it answers "0" and leaves an empty entry in the
    // map. An empty stored text reads as "0" too, so only getProperties() tells empty from a real
    // zero.
    EXPECT_EQ(lut.getProperty("Gas"), "0");
    ASSERT_EQ(lut.getProperties().count("Gas"), 1u); // added, empty
    EXPECT_EQ(lut.getProperties().at("Gas"), "");
    lut.setProperty("Gas", "");
    EXPECT_EQ(lut.getProperty("Gas"), "0");
    // The split is at the first equals sign, so later ones stay in the value. A line without one
    // is kept whole under the empty key.
    lut.setPropertyFromLine("Gas=N2=x");
    EXPECT_EQ(lut.getProperty("Gas"), "N2=x");
    lut.setPropertyFromLine("no equals sign");
    EXPECT_EQ(lut.getProperties().at(""), "no equals sign");
    lut.setProperty("gas", "lower");
    lut.setProperty("Zeta", "z");
    QStringList order;
    for (const auto &kv : lut.getProperties())
        order << kv.first;
    EXPECT_EQ(order, (QStringList{"", "Gas", "Zeta", "gas"})); // upper case before lower case
}

TEST(LUTRecord, PropertyTemplates)
{
    LUT lut;
    lut.setProperty("Old", "1");
    // Applying a template drops the former properties instead of merging with them. The key sets
    // differ by type: 26 keys for Vireo3, 31 for Vireo5 and 21 for Ostra2, with empty values.
    lut.initPropertyTemplate(enumDeviceType::Vireo3);
    EXPECT_EQ(lut.getProperties().count("Old"), 0u);
    EXPECT_EQ(lut.getProperties().count("kFFTT"), 1u);
    EXPECT_EQ(lut.getProperties().count("SensorId"), 0u);
    EXPECT_EQ(lut.getProperties().size(), 5u + 21u);
    lut.initPropertyTemplate(enumDeviceType::Vireo5);
    EXPECT_EQ(lut.getProperties().count("TotalUnit"), 1u);
    EXPECT_EQ(lut.getProperties().count("kFFTT"), 0u);
    EXPECT_EQ(lut.getProperties().size(), 10u + 21u);
    lut.initPropertyTemplate(enumDeviceType::Ostra2);
    EXPECT_EQ(lut.getProperties().size(), 21u);
    for (const auto &kv : lut.getProperties())
        EXPECT_TRUE(kv.second.isEmpty());
}

TEST(LUTRecord, CurvesByParameterShareTheirBlocks)
{
    LUT lut;
    StelleSet curve;
    for (int i = 0; i < 256; ++i)
        curve[i].value = i * 2.0 - 100.0;
    // Parameters 56 and 231 both map to block 5, so a curve set under one is read back under the
    // other. Point 3 is 3 * 2 - 100 = -94 and point 255 is 510 - 100 = 410.
    lut.setCurve(curve, 231);
    const StelleSet a = lut.getCurve(56);
    const StelleSet b = lut.getCurve(231);
    ASSERT_EQ(a.size(), 257u);
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(a.at(i).value, b.at(i).value) << i;
    EXPECT_EQ(a.at(255).value, 410.0);
    EXPECT_EQ(lut.getImageBlock(LUT::blockOf(56)).values[3], -94.0f);
    EXPECT_TRUE(lut.getCurve(99).empty());
    lut.setCurve(curve, 99); // no block: nothing changes
    EXPECT_EQ(lut.getCurve(57).at(3).value, 0.0);

    // the marker word travels as point 256
    TLutValues block = lut.getImageBlock(LUT::blockOf(57));
    // The format must survive a curve being passed from one record to another: getCurve(57)
    // carries the 4 out as point 256, and setCurve() puts it back into the format of block 1,
    // which 235 shares with 57.
    block.format = 4;
    lut.setImageBlock(LUT::blockOf(57), block);
    const StelleSet withMarker = lut.getCurve(57);
    LUT other;
    other.setCurve(withMarker, 235);
    EXPECT_EQ(other.getImageBlock(LUT::blockOf(235)).format, 4);

    const struct {
        int parameter, block;
    } blocks[] = {{55, 0},  {57, 1},  {235, 1}, {236, 2}, {229, 3}, {230, 4}, {56, 5},
                  {231, 5}, {232, 6}, {233, 7}, {234, 8}, {96, -1}, {0, -1}};
    // Here -1 means that the parameter has no block; getCurve() then gives an empty set and
    // setCurve() does nothing, as with 99 above.
    for (const auto &c : blocks)
        EXPECT_EQ(LUT::blockOf(c.parameter), c.block) << c.parameter;
}

TEST(LUTRecord, StoredCurvesAndTheSourceSwitch)
{
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi(&ui);
    LUT lut;
    // The closing semicolon adds no fourth point, and the list below without one still yields its
    // last value.
    lut.setProperty("FlowTicks_0x4000", "1;2;3.5;");
    lut.setProperty("LookupTicks", "10;20");
    StelleSet c = lut.getStoredCurve("FlowTicks_0x4000");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(2).value, 3.5);
    EXPECT_EQ(lut.getStoredCurve("LookupTicks").at(1).value, 20.0);
    // a shorter text keeps the points behind it
    lut.setProperty("FlowTicks_0x4000", "7");
    // Parsing overwrites points in the record's kept curve and does not clear it first: "7"
    // replaces point 0, while point 2 is still 3.5 from the earlier text.
    c = lut.getStoredCurve("FlowTicks_0x4000");
    EXPECT_EQ(c.at(0).value, 7.0);
    EXPECT_EQ(c.at(2).value, 3.5);
    EXPECT_TRUE(lut.getStoredCurve("Other").empty());
    EXPECT_TRUE(lut.getStoredCurve("FlowValues").empty());
    EXPECT_EQ(lut.getProperties().count("FlowValues"), 1u);
    EXPECT_TRUE(ui.texts().isEmpty());

    // With 0 the getters answer from the stored texts, so LookupTicks starts at 10; with 1 they
    // answer from the image blocks, recognisable by the 257 points.
    lut.setCurvesFromDevice(0);
    EXPECT_EQ(lut.getLookupTicks().at(0).value, 10.0);
    EXPECT_EQ(lut.getFlowTicks0x4000().size(), 3u);
    lut.setCurvesFromDevice(1);
    EXPECT_EQ(lut.getLookupTicks().size(), 257u);
}

TEST(LUTRecord, DefaultLookupTicks)
{
    TLutValues block;
    block.format = 4;
    LUT::makeDefaultLookupTicks(&block);
    // The three points fit (i - 127) * 256: -127 * 256 = -32512, 0 at point 127, and 128 * 256 =
    // 32768. The last is one more than a signed 16-bit word holds, which the float block can still
    // keep.
    EXPECT_EQ(block.values[0], -32512.0f);
    EXPECT_EQ(block.values[127], 0.0f);
    EXPECT_EQ(block.values[255], 32768.0f);
    EXPECT_EQ(block.format, 4);
}

// A word as the instrument answered it: every text a 32-bit word can give (signed or unsigned, also
// in the float form of a register read as a number) is that word; a value no word can hold is refused,
// not cast into some word.
TEST(LUTRecord, AWordIsTakenAsAnsweredOrRefused)
{
    // Negative texts map to their two's complement word, so "-1" and "4294967295" give the same
    // result. Surrounding blanks are ignored.
    const struct {
        const char *text;
        quint32 word;
    } taken[] = {{"0", 0u},
                 {"1002", 1002u},
                 {" 4294967295 ", 0xFFFFFFFFu},
                 {"-1", 0xFFFFFFFFu},
                 {"-2147483648", 0x80000000u},
                 {"2.147483648E9", 0x80000000u},
                 {"4.294967295E+9", 0xFFFFFFFFu},
                 {"15360", 0x3C00u}};
    for (const auto &c : taken) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LUT::wordOf(QLatin1String(c.text)), c.word);
    }
    // The accepted range runs from -2147483648 to 4294967295; the list includes the first value
    // past either end. Trailing letters refuse the whole text, so "12abc" is not read as 12.
    for (const char *text :
         {"1e20", "-1e20", "4294967296", "4.294967296E9", "-2147483649", "1e300", "inf", "nan", "", "abc", "12abc"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(LUT::wordOf(QLatin1String(text)), CExceptions);
    }
}

// The identifier of a table as the pages read it: 0 and the unset word (0xFFFFFFFF, also as -1) name
// no table, whichever page asks; so does a text that is no whole 32-bit word.
TEST(LUTRecord, AnUnsetOrGarbledIdentifierNamesNoTable)
{
    // This check is narrower than wordOf() for negative texts: "4294967294" names a table, but
    // "-2" does not, although both would be the same 32-bit word.
    const struct {
        const char *text;
        bool names;
    } cases[] = {{"1002", true},        {"4294967294", true},   {"1", true},   {"0", false},
                 {"4294967295", false}, {" 4294967295", false}, {"-1", false}, {"4294967296", false},
                 {"-2", false},         {"1e20", false},        {"", false},   {"N/A", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LUTid::namesTable(QLatin1String(c.text)), c.names);
    }
}

TEST(LUTRecord, CopyKeepsSlotAndPidSets)
{
    LUT source;
    source.setDeviceType(enumDeviceType::Vireo4);
    source.setLutNumber(3);
    source.setSlotNumber(2);
    source.setLookupIdent(77);
    source.setLookupInfo(5);
    source.setDateText("01.02.2024");
    source.setProperty("Gas", "Ar");
    source.setPIDSet(1, PIDSet{1, 2, 3, 4});
    StelleSet curve;
    curve[0].value = 42;
    source.setCurve(curve, 55);

    LUT target;
    // The target gets its own slot and PID set first, so that the copy could be seen overwriting
    // them. Both must outlast copyFrom(), while the type, number, identifier, info, date,
    // properties and curves come from the source.
    target.setSlotNumber(5);
    target.setPIDSet(1, PIDSet{9, 9, 9, 9});
    target.copyFrom(source);
    EXPECT_EQ(target.getDeviceType(), enumDeviceType::Vireo4);
    EXPECT_EQ(target.getLutNumber(), 3);
    EXPECT_EQ(target.getLookupIdent(), 77u);
    EXPECT_EQ(target.getLookupInfo(), 5);
    EXPECT_EQ(target.getDateText(), "01.02.2024");
    EXPECT_EQ(target.getProperty("Gas"), "Ar");
    EXPECT_EQ(target.getCurve(55).at(0).value, 42.0);
    EXPECT_EQ(target.getSlotNumber(), 5);
    EXPECT_EQ(target.getPIDSet(1).kp, 9.0f);
}

TEST(LUTRecord, PidSetsAsOneBlock)
{
    LUT lut;
    // Set s holds s, s + 0.25, s + 0.5 and s + 0.75, so a swapped row or column shows up at once.
    // Quarters are exact in a float, which allows the plain equality checks. The block's column
    // order is kp, kd, ki, kn.
    for (int s = 0; s < 10; ++s)
        lut.setPIDSet(s, PIDSet{float(s), s + 0.25f, s + 0.5f, s + 0.75f});
    const TPidSets sets = lut.getPIDSets();
    EXPECT_EQ(sets.sets[3][0], 3.0f);  // kp
    EXPECT_EQ(sets.sets[3][1], 3.25f); // kd
    EXPECT_EQ(sets.sets[8][2], 8.5f);  // ki
    EXPECT_EQ(sets.sets[8][3], 8.75f); // kn
}

} // namespace
