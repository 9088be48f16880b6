// The stored forms of a lookup table (INI sections per series, the text dump) and the identity stamp.

#include "LUT.h"
#include "LUTid.h"

#include "CException.h"
#include "Clock.h"
#include "FileWriteLimit.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"
#include "TextFile.h"
#include "UiService.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fills a LUT with curves and properties, writes it to a file in a temporary folder, reads that
// into a second LUT and compares the two. readFromIni is checked through the image blocks; the
// named curves are looked at only after setCurvesFromDevice(0) has filled them. The fixture gives
// each test a fresh folder and a scripted UI, whose collected texts show whether a read or write
// told the user anything. The LUTIdentity tests at the end need neither, so they stand outside the
// fixture and compare packed date values directly.
class LUTStoredForms : public ::testing::Test
{
protected:
    testsupport::ScriptedUi ui;
    // Holds the address of ui, so it has to be declared after it: members are destroyed in reverse
    // order, and the service is released before the object it points to goes.
    platform::ScopedUiService useUi{&ui};
    QTemporaryDir dir;
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // Reads the file through CIniFile and not through LUT, so that a test sees the stored text
    // itself. The marker default keeps a key that is not there apart from one stored with an empty
    // value.
    static QString read(const QString &path, const QString &section, const QString &key)
    {
        platform::CIniFile ini(path);
        return ini.readString(section, key, QStringLiteral("<absent>"));
    }
};

// Takes a plain function pointer, so only lambdas without captures can be passed. A curve that
// depends on a local variable has to be filled by its own loop, as the Ostra test does.
StelleSet curveOf(double (*f)(int), int points = 256)
{
    StelleSet c;
    for (int i = 0; i < points; ++i)
        c[i].value = f(i);
    return c;
}

// A generation-3 curve in layout 4 as the generation keeps it, from its layout-3 points: flow points
// k >= 128 are multiples of 32512. The block goes to *four.
StelleSet layoutFourCurve(float (*three)(int), TLutValues *four)
{
    TLutValues block;
    for (int i = 0; i < 256; ++i)
        block.values[i] = three(i);
    // The block has to carry its present layout before convertLUT is asked for layout 4, as the
    // conversion works in place on the same 256 values.
    block.format = 3;
    CDeviceNew::convertLUT(&block, 4);
    *four = block;
    StelleSet curve;
    for (int i = 0; i < 256; ++i)
        curve[i].value = double(block.values[i]);
    // The curve holds the same floats as *four, only widened to double, so a test can set the
    // curve on a LUT and later compare the blocks read back with four. The pointer is written
    // without a check and must not be null.
    return curve;
}

TEST_F(LUTStoredForms, SectionNames)
{
    // The number is padded to two digits and never cut: 3 gives LOOKUP03, while 123 keeps its
    // three digits.
    const struct {
        int number;
        const char *name;
    } cases[] = {{0, "LOOKUP00"}, {3, "LOOKUP03"}, {7, "LOOKUP07"}, {12, "LOOKUP12"}, {123, "LOOKUP123"}};
    for (const auto &c : cases)
        EXPECT_EQ(LUT::sectionName(c.number), QLatin1String(c.name)) << c.number;
}

TEST_F(LUTStoredForms, TickAndNumberListsAndTheirReading)
{
    StelleSet c;
    // Chosen for the rounding and limits of tickList: halves go away from zero (100.5 to 101,
    // -100.5 to -101), 0.49 falls to 0, and 40000 and -40000 are held at 32512 and -32512.
    const double values[] = {100.2, 100.5, -100.5, 40000, -40000, 0.49};
    for (int i = 0; i < 6; ++i)
        c[i].value = values[i];
    EXPECT_EQ(LUT::tickList(c), "100;101;-101;32512;-32512;0;");
    {
        // numberList neither rounds nor limits, so 40000 stays 40000 here, and it writes decimals
        // with the program's current mark. The scope puts the former settings back before the rest
        // of the test runs.
        platform::ScopedFormatSettings comma(QLatin1Char(','), QLatin1Char('.'));
        EXPECT_EQ(LUT::numberList(c), "100,2;100,5;-100,5;40000;-40000;0,49;");
    }
    // only the points 0 to 255 are listed: point 256 of a rebuilt curve never is
    LUT lut;
    // Each value is followed by a semicolon, the last one too, so counting semicolons counts the
    // points.
    EXPECT_EQ(LUT::tickList(lut.getCurve(55)).count(QLatin1Char(';')), 256);

    // A value counts only once its semicolon has been seen, so the 3 of "1;2;3" is dropped as
    // unfinished. Reading also stops at the first empty value: "1;;3;" gives just the 1.
    const struct {
        const char *text;
        QStringList values;
    } lists[] = {{"1;2;3", {"1", "2"}}, {"1;;3;", {"1"}}, {"", {}}, {"7;", {"7"}}};
    for (const auto &l : lists)
        EXPECT_EQ(LUT::listValues(QLatin1String(l.text)), l.values) << l.text;
    // a list longer than a block gives all its values: the reader refuses it whole, never cut
    QString longList;
    for (int i = 0; i < 300; ++i)
        longList += QString::number(i) + QLatin1Char(';');
    EXPECT_EQ(LUT::listValues(longList).size(), 300);
}

TEST_F(LUTStoredForms, VireoSectionRoundTripUnderBothSeparators)
{
    // Each separator gets its own file, so the second pass cannot read what the first one left
    // behind.
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        platform::ScopedFormatSettings format(separator,
                                              separator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
        const QString path = file(separator == QLatin1Char('.') ? "point.dat" : "comma.dat");
        LUT lut;
        lut.initPropertyTemplate(enumDeviceType::Vireo5);
        lut.setProperty("Gas", "N2");
        lut.setProperty("LookupIdent", "1002");
        lut.setProperty("LookupInfo", "15360");
        // The factor is text in the program's decimal mark, so it has to follow the separator of
        // this pass.
        lut.setProperty("kn_sccm", separator == QLatin1Char('.') ? "0.00369" : "0,00369");
        lut.setLutNumber(4);
        // the tick scale as an instrument holds it, ending at its register's top
        lut.setCurve(curveOf([](int i) { return qMin((i - 127) * 256.0, 32767.0); }), 55);
        // Gives fractions on purpose: point 1 is -15872.7, which has to reach the file as -15873
        // while the record keeps -15872.7.
        lut.setCurve(curveOf([](int i) { return i * 127.3 - 16000; }), 56);
        lut.setCurve(curveOf([](int i) { return 32000 - i * 100.0; }), 57);
        lut.writeToIni(path, enumDeviceType::Vireo5);
        QString first;
        ASSERT_TRUE(platform::readLatin1Text(path, first));
        // writing twice gives the same text, and the record's curves are not rounded by it
        lut.writeToIni(path, enumDeviceType::Vireo5);
        QString second;
        ASSERT_TRUE(platform::readLatin1Text(path, second));
        EXPECT_EQ(first, second);
        // Parameter 56 is looked up through blockOf, the same mapping that the fixed block 5 below
        // stands for.
        EXPECT_DOUBLE_EQ(lut.getDeviceCurve(LUT::blockOf(56)).at(1).value, 127.3 - 16000);

        LUT back;
        back.setLutNumber(4);
        back.readFromIni(path, enumDeviceType::Vireo5);
        EXPECT_EQ(back.getProperty("Gas"), "N2");
        EXPECT_EQ(back.getProperties().at("kn_sccm"), lut.getProperties().at("kn_sccm"));
        EXPECT_TRUE(back.getMissingKeys().isEmpty());
        for (int i = 0; i < 256; ++i) {
            // The three parameters land in blocks that do not follow their numbers: 55 in block 0,
            // 56 in block 5 and 57 in block 1.
            ASSERT_EQ(back.getImageBlock(0).values[i], float(qMin((i - 127) * 256, 32767))) << i;
            ASSERT_EQ(back.getImageBlock(5).values[i], float(std::round(i * 127.3 - 16000))) << i;
            // The lower limit is not reached by this curve, whose smallest point is 32000 - 255 *
            // 100 = 6500.
            ASSERT_EQ(back.getImageBlock(1).values[i], float(qMax(32000 - i * 100, -32512))) << i;
        }
        // Reading the section fills the image blocks; this step carries them over to the named
        // curves. Point 255 of the C000 curve is then the 6500 that was set for parameter 57.
        back.setCurvesFromDevice(0);
        EXPECT_EQ(back.getFlowTicksC000().at(255).value, 6500.0);
    }
    EXPECT_TRUE(ui.texts().isEmpty());
}

TEST_F(LUTStoredForms, OstraSectionKeepsEachCurveInItsBlock)
{
    LUT lut;
    lut.setLutNumber(1);
    // Curve n covers n * 1000 to n * 1000 + 255, for example 3000 to 3255 for n = 3. The ranges do
    // not overlap, so a curve stored under a neighbour's key or block shows at once.
    for (int n = 0; n < 8; ++n) {
        const double offset = n * 1000;
        StelleSet c;
        for (int i = 0; i < 256; ++i)
            c[i].value = offset + i;
        lut.setCurve(c, 229 + n);
    }
    // The info word does not stay as given: after the write, the file and the record both have to
    // hold 0x3C01, which is 15361 in the decimal text of the section.
    lut.setLookupInfo(0xC001);
    lut.setLookupIdent(4325376);
    const QString path = file("ostra.ini");
    lut.writeToIni(path, enumDeviceType::Ostra2);
    // written from point 255 down
    EXPECT_TRUE(read(path, "LOOKUP01", "FlowTicksTemp0").startsWith("255;254;"));
    EXPECT_EQ(read(path, "LOOKUP01", "LookupInfo"), QString::number(0x3C01));
    EXPECT_EQ(lut.getLookupInfo(), 0x3C01);
    // No user was set on this table; the key is still written, with 0.
    EXPECT_EQ(read(path, "LOOKUP01", "User"), "0");

    LUT back;
    back.setLutNumber(1);
    back.readFromIni(path, enumDeviceType::Ostra2);
    for (int n = 0; n < 8; ++n) {
        const TLutValues &block = back.getImageBlock(LUT::blockOf(229 + n));
        // The descending order exists only in the file. After reading, index 0 holds the curve's
        // first point again, n * 1000.
        EXPECT_EQ(block.values[0], float(n * 1000)) << n;
        EXPECT_EQ(block.values[255], float(n * 1000 + 255)) << n;
    }
    EXPECT_EQ(back.getLookupIdent(), 4325376u);
}

// A generation-3 section keeps its factor in ticks of the full scale: a factor stored with either
// decimal mark gives the same ticks whatever the program's mark.
TEST_F(LUTStoredForms, Vireo3FactorOfEitherDecimalMark)
{
    for (const char *stored : {"0.5", "0,5"})
        for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
            platform::ScopedFormatSettings formats(mark,
                                                   mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
            LUT lut;
            lut.initPropertyTemplate(enumDeviceType::Vireo3);
            lut.setProperty("kn_sccm", stored);
            const QString path = file("factor.ini");
            // The four passes share one file name. Removing it makes sure the factor checked below
            // was written by this pass.
            QFile::remove(path);
            lut.writeToIni(path, enumDeviceType::Vireo3);
            // Full scale is 32512 ticks, so 0.5 becomes 0.5 * 32512 = 16256. A comma factor cut at
            // its mark would give 0 here.
            EXPECT_EQ(read(path, "LOOKUP00", "kn_sccm"), "16256") << stored << " under " << mark.toLatin1();
        }
}

TEST_F(LUTStoredForms, Vireo3SectionFromLayoutThreeAndBack)
{
    LUT lut;
    lut.initPropertyTemplate(enumDeviceType::Vireo3);
    lut.setProperty("kn_sccm", "0.5");
    lut.setLutNumber(2);
    // a curve in layout 4 as the generation keeps it: flow points k >= 128 are multiples of 32512
    TLutValues four;
    // The layout-3 points run twice from 0 to 127/128. These are exact binary fractions, which
    // lets the values read back be compared as floats further down.
    lut.setCurve(layoutFourCurve([](int i) { return float(i % 128) / 128.0f; }, &four), 56);
    const QString path = file("v3.ini");
    lut.writeToIni(path, enumDeviceType::Vireo3);
    EXPECT_EQ(read(path, "LOOKUP02", "kn_sccm"), "16256");
    // The section stores 129 values for the 256 points of the curve; the read has to rebuild the
    // complete layout-4 block from them.
    EXPECT_EQ(read(path, "LOOKUP02", "FlowValues").count(QLatin1Char(';')), 129);
    EXPECT_EQ(lut.getProperties().at("kn_sccm"), "0.5"); // the record keeps its value

    LUT back;
    back.setLutNumber(2);
    back.readFromIni(path, enumDeviceType::Vireo3);
    for (int i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(back.getImageBlock(5).values[i], four.values[i]) << i;
        // Only parameter 56 was set, yet block 1 comes back with the same values as block 5: this
        // generation's section carries one flow list, and it serves both blocks.
        ASSERT_FLOAT_EQ(back.getImageBlock(1).values[i], four.values[i]) << i;
        // No tick curve was set either. Block 0 comes back as the regular scale in steps of 256,
        // and here its end is 32768, without the limit of 32767 that the Vireo5 test puts on its
        // curve.
        ASSERT_EQ(back.getImageBlock(0).values[i], float((i - 127) * 256)) << i;
    }
    EXPECT_EQ(back.getImageBlock(5).format, 4);
}

TEST_F(LUTStoredForms, AbsentSectionOrFileIsAReadFailure)
{
    const QString path = file("tables.dat");
    LUT lut;
    lut.initPropertyTemplate(enumDeviceType::Vireo4);
    lut.setProperty("Gas", "Ar");
    lut.setLutNumber(1);
    lut.writeToIni(path, enumDeviceType::Vireo4);

    LUT other;
    // The file holds LOOKUP01 only, so number 2 points at a section that is not there although the
    // file itself can be read.
    other.setLutNumber(2);
    other.setProperty("Gas", "kept");
    EXPECT_THROW(other.readFromIni(path, enumDeviceType::Vireo4), CExceptions);
    EXPECT_EQ(other.getProperty("Gas"), "kept"); // nothing read, nothing changed
    EXPECT_THROW(other.readFromIni(file("none.dat"), enumDeviceType::Vireo4), CExceptions);
}

TEST_F(LUTStoredForms, KeysTheSectionLacksAreMarkedMissing)
{
    const QString path = file("partial.dat");
    // Still open when the LUT reads the same path below, so the test relies on writeString making
    // its values visible to other readers at once.
    platform::CIniFile ini(path);
    ini.writeString("LOOKUP05", "Gas", "He");
    ini.writeString("LOOKUP05", "LookupIdent", "12");
    ini.writeString("LOOKUP05", "LookupInfo", "3");
    // the curves are there whole: a table is never taken without them
    StelleSet rising;
    // Runs from -25400 to 25600, inside the 16-bit range, so the curves give the read no reason to
    // refuse the section.
    for (int i = 0; i < 256; ++i)
        rising[i].value = (i - 127) * 200;
    for (const char *curve : {"LookupTicks", "FlowTicks_0x4000", "FlowTicks_0xC000"})
        ini.writeString("LOOKUP05", curve, LUT::tickList(rising));
    LUT lut;
    lut.setLutNumber(5);
    lut.readFromIni(path, enumDeviceType::Vireo6);
    EXPECT_EQ(lut.getProperty("Gas"), "He");
    // A lacking key leaves -1 as the property's value, and only getMissingKeys tells it from a
    // stored -1. The two have to be checked together.
    EXPECT_EQ(lut.getProperty("SensorId"), "-1");
    EXPECT_TRUE(lut.getMissingKeys().contains("SensorId"));
    EXPECT_FALSE(lut.getMissingKeys().contains("Gas"));
    EXPECT_EQ(lut.getLookupIdent(), 12u);
}

// A generation-3 section written under one decimal mark is read under the other as it was written:
// the flow values are the instrument's fractions, and no block becomes zeros.
TEST_F(LUTStoredForms, Vireo3SectionReadsTheSameUnderEitherDecimalMark)
{
    TLutValues four;
    // The added 0.001 keeps each layout-3 point above zero and gives the stored text decimals, so
    // that a misread mark can show.
    const StelleSet curve = layoutFourCurve([](int i) { return float(i % 128) / 128.0f + 0.001f; }, &four);
    for (const QChar written : {QLatin1Char('.'), QLatin1Char(',')}) {
        for (const QChar opened : {QLatin1Char('.'), QLatin1Char(',')}) {
            SCOPED_TRACE((QString("written with ") + written + ", read with " + opened).toStdString());
            const QString path = file("v3marks.ini");
            QFile::remove(path);
            {
                // The inner block ends these settings before those for reading are set, so the two
                // marks are never nested and the new LUT starts under its own.
                platform::ScopedFormatSettings format(written, written == QLatin1Char('.') ? QLatin1Char(',')
                                                                                           : QLatin1Char('.'));
                LUT lut;
                lut.initPropertyTemplate(enumDeviceType::Vireo3);
                lut.setLutNumber(1);
                lut.setCurve(curve, 56);
                lut.writeToIni(path, enumDeviceType::Vireo3);
            }
            // Without the written mark in the text, the passes with differing marks would prove
            // nothing.
            ASSERT_TRUE(read(path, "LOOKUP01", "FlowValues").contains(written));
            platform::ScopedFormatSettings format(opened,
                                                  opened == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
            LUT back;
            back.setLutNumber(1);
            back.readFromIni(path, enumDeviceType::Vireo3);
            for (int block : {1, 5})
                for (int i = 0; i < 256; ++i)
                    ASSERT_NEAR(back.getImageBlock(block).values[i], four.values[i], 1e-2) << block << " " << i;
            EXPECT_NE(back.getImageBlock(5).values[200], 0.0f);
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
        }
    }
}

// Each point of a stored section is read by the rule that checks it: a point of a 16-bit curve is a
// whole number its register holds, from -32768 to 32767 (either decimal mark), as in a parameter file,
// a flow value of generation 3 a number a single-precision register holds, the info word a 16-bit
// word and the identity a 32-bit word. Anything else refuses the section, naming the key, and the record stays as it was,
// under either decimal separator.
TEST_F(LUTStoredForms, APointItsRegisterCannotHoldRefusesTheSection)
{
    testsupport::TestProgramFolder folder; // the language texts the refusals are told in
    // Several refused values would turn into believable ones if they were simply narrowed:
    // 4294967296 is 0 in its low 32 bits, 70000 is 4464 in its low 16 bits, and 1e-300 becomes 0
    // as a float. Others sit just past the end of the range, such as 32768 and 32769.
    const struct {
        enumDeviceType type;
        const char *key;
        const char *value; // in place of the list's point 17 (a key of no list: the key's value)
        bool taken;
        double point; // what point 17 of the file curve holds then
    } cases[] = {
        {enumDeviceType::Vireo5, "FlowTicks_0x4000", "1.5", false, 0},
        {enumDeviceType::Vireo5, "FlowTicks_0x4000", "1,5", false, 0},
        {enumDeviceType::Vireo5, "LookupTicks", "1E5", false, 0},
        {enumDeviceType::Vireo5, "FlowTicks_0xC000", "1e300", false, 0},
        {enumDeviceType::Vireo6, "FlowTicks_0x4000", "2147483648", false, 0},
        {enumDeviceType::Vireo4, "LookupTicks", "4294967296", false, 0},
        {enumDeviceType::Vireo4, "LookupTicks", "32769", false, 0},
        {enumDeviceType::Vireo4, "LookupTicks", "0x10", false, 0},
        {enumDeviceType::Ostra2, "FlowTicksTemp3", "1.5", false, 0},
        {enumDeviceType::Ostra2, "FlowTicksTemp7", "-40000", false, 0},
        {enumDeviceType::Vireo3, "FlowValues", "1e300", false, 0},
        {enumDeviceType::Vireo3, "FlowValues", "1e-300", false, 0},
        {enumDeviceType::Vireo3, "FlowValues", "NAN", false, 0},
        {enumDeviceType::Vireo4, "LookupIdent", "abc", false, 0},
        {enumDeviceType::Vireo4, "LookupInfo", "4294967296", false, 0},
        {enumDeviceType::Vireo4, "LookupInfo", "70000", false, 0},
        {enumDeviceType::Vireo5, "LookupInfo", "-1", false, 0},
        {enumDeviceType::Vireo6, "FlowTicks_0xC000", "32768", false, 0},
        {enumDeviceType::Vireo4, "LookupTicks", "32768", false, 0},
        // whole numbers in other forms, and the ends of the range, are points like any other
        {enumDeviceType::Vireo4, "LookupTicks", "1E2", true, 100},
        {enumDeviceType::Vireo4, "LookupTicks", "-7,0", true, -7},
        {enumDeviceType::Vireo4, "FlowTicks_0x4000", "-32768", true, -32768},
        {enumDeviceType::Vireo6, "FlowTicks_0xC000", "32767", true, 32767},
    };
    for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        platform::ScopedFormatSettings format(mark, mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
        for (const auto &c : cases) {
            SCOPED_TRACE((QString(c.key) + "=" + c.value + " read with " + mark).toStdString());
            const QString path = file("bad.ini");
            QFile::remove(path);
            LUT lut;
            lut.initPropertyTemplate(c.type);
            lut.setLutNumber(2);
            lut.setProperty("LookupIdent", "7");
            lut.setProperty("LookupInfo", "3");
            // Sets the curves of the Vireo and the Ostra types alike, so one loop serves each
            // device type in the table. Point 17 is (17 - 127) * 100 = -11000 before it is
            // replaced, a value no case expects.
            for (int parameter : {55, 56, 57, 229, 230, 231, 232, 233, 234, 235, 236})
                lut.setCurve(curveOf([](int i) { return (i - 127) * 100.0; }), parameter);
            lut.writeToIni(path, c.type);
            {
                platform::CIniFile ini(path);
                QString text = ini.readString("LOOKUP02", QLatin1String(c.key), QString());
                // A key that the section does not hold would read as empty text; stopping here
                // keeps a misspelt key in the table from passing as a refusal.
                ASSERT_FALSE(text.isEmpty());
                if (text.contains(QLatin1Char(';'))) {
                    // The closing semicolon gives an empty last element, and join puts the
                    // semicolon back, so the final value still counts for the reader.
                    QStringList values = text.split(QLatin1Char(';'));
                    // This is the position in the text. In an Ostra list, written from point 255
                    // down, it is point 238; those cases are refused, so the point comparison
                    // below does not touch them.
                    values[17] = QLatin1String(c.value);
                    text = values.join(QLatin1Char(';'));
                } else {
                    text = QLatin1String(c.value);
                }
                ini.writeString("LOOKUP02", QLatin1String(c.key), text);
            }
            LUT back;
            back.setLutNumber(2);
            // Differs from the 7 stored in the section, so a refusal that comes after part of the
            // record was already taken over would be seen in the catch branch.
            back.setLookupIdent(4711);
            back.setProperty("Gas", "kept");
            try {
                back.readFromIni(path, c.type);
                // Reached only when nothing was thrown, so a value that should have been refused
                // fails here. The catch branch does the opposite check for values that should have
                // been taken.
                EXPECT_TRUE(c.taken) << "the section was read";
                back.setCurvesFromDevice(0);
                // Any key other than these two falls through to the 0x4000 curve. That holds for
                // the accepted cases as they are; one for another key would need its own branch.
                const StelleSet curve = QLatin1String(c.key) == QLatin1String("LookupTicks") ? back.getLookupTicks()
                                        : QLatin1String(c.key) == QLatin1String("FlowTicks_0xC000")
                                            ? back.getFlowTicksC000()
                                            : back.getFlowTicks0x4000();
                EXPECT_EQ(curve.at(17).value, c.point);
            } catch (const CExceptions &e) {
                EXPECT_FALSE(c.taken) << e.first().getMessage().toStdString();
                EXPECT_TRUE(e.first().getMessage().contains(QLatin1String(c.key)))
                    << e.first().getMessage().toStdString();
                EXPECT_TRUE(e.first().getMessage().contains(QLatin1String(c.value)))
                    << e.first().getMessage().toStdString();
                EXPECT_EQ(back.getLookupIdent(), 4711u) << "the record stays as it was";
                EXPECT_EQ(back.getProperty("Gas"), "kept");
            }
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
            // The UI belongs to the fixture and lives through both loops, so a text left by one
            // case would otherwise be counted against the next.
            ui.clear();
        }
    }
}

TEST_F(LUTStoredForms, FailedWriteKeepsTheOldFile)
{
    const QString path = file("keep.dat");
    ASSERT_TRUE(platform::writeLatin1Text(path, "[LOOKUP01]\r\nGas=N2\r\n"));
    LUT lut;
    lut.initPropertyTemplate(enumDeviceType::Vireo4);
    lut.setLutNumber(1);
    {
        // The limit holds only inside this block and is gone before the file is read back. The old
        // text has to be there whole, which a write that first emptied the file could not give.
        testsupport::FileWriteLimit limit(100);
        EXPECT_THROW(lut.writeToIni(path, enumDeviceType::Vireo4), CExceptions);
    }
    QString text;
    ASSERT_TRUE(platform::readLatin1Text(path, text));
    EXPECT_EQ(text, "[LOOKUP01]\r\nGas=N2\r\n");
}

TEST_F(LUTStoredForms, TextDump)
{
    LUT lut;
    lut.setProperty("Gas", "N2");
    StelleSet c;
    c[0].value = 1.5;
    lut.setCurve(c, 56);
    // The dump does not follow the order of these values: the third is printed as ki and the
    // second as kd, so 1.5, 2, 3 gives kp 1.5, ki 3, kd 2.
    lut.setPIDSet(0, PIDSet{1.5f, 2, 3, 4});
    lut.setPIDSet(7, PIDSet{5, 6, 7, 8});
    const QString path = file("dump.txt");
    ASSERT_TRUE(lut.saveAsText(path));
    QStringList lines;
    ASSERT_TRUE(platform::readLatin1Lines(path, lines));
    // One property line, one heading line, 256 points and 40 controller lines. The points take
    // indexes 2 to 257, so the controller part starts at 258.
    ASSERT_EQ(lines.size(), 1 + 1 + 256 + 40);
    EXPECT_EQ(lines[0], "Gas\tN2");
    EXPECT_EQ(lines[1], "Ticks    \tC000    \t4000    ");
    // Parameter 56 is the last column, 4000, and its 1.5 is not rounded to a tick as it would be
    // in a section.
    EXPECT_EQ(lines[2], "0\t0\t1.5");
    EXPECT_EQ(lines[258], "0Flow kp: 1.5");
    EXPECT_EQ(lines[259], "0Flow ki: 3");
    EXPECT_EQ(lines[260], "0Flow kd: 2");
    // Four lines belong to a set, so set 7 begins at 258 + 7 * 4 = 286. The pressure sets start at
    // 278 and count from 0 again, which makes set 7 the one named 2Pres.
    EXPECT_EQ(lines[278 + 8], "2Pres kp: 5");
    // A folder that does not exist makes saveAsText return false, where writeToIni reports its
    // failures by throwing.
    EXPECT_FALSE(lut.saveAsText(dir.filePath("missing/folder/dump.txt")));
}

TEST(LUTIdentity, PackedDates)
{
    // The fields lie side by side in 32 bits: (year - 2000) << 26, month << 22, day << 17, hour <<
    // 12, minute << 6, second. For 2000-01-01 that is 4194304 + 131072 = 4325376. The year has six
    // bits, so 2063 is the last one of its own, and 2064 gives the same identity as 2000.
    const struct {
        QDateTime when;
        quint32 id;
    } cases[] = {{QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), 4325376u},
                 {QDateTime(QDate(2024, 6, 15), QTime(13, 45, 30)), 1637800798u},
                 {QDateTime(QDate(2063, 12, 31), QTime(23, 59, 59)), 4282351355u},
                 {QDateTime(QDate(2064, 1, 1), QTime(0, 0, 0)), 4325376u}};
    for (const auto &c : cases)
        EXPECT_EQ(LUTid::pack(c.when), c.id) << c.when.toString().toStdString();
}

TEST(LUTIdentity, StampTakesTheClockAndEmptiesDateAndTime)
{
    platform::SteppingClock clock(QDateTime(QDate(2024, 6, 15), QTime(13, 45, 30)));
    // Declared after the clock it points to, so the former clock is back in place before this one
    // is destroyed.
    platform::ScopedClock useClock(&clock);
    LUT lut;
    // Both texts are filled first; otherwise finding them empty after the stamp would not show
    // that newLookupIdent cleared them.
    lut.setDateText("01.01.2020");
    lut.setTimeText("10:00:00");
    EXPECT_EQ(lut.newLookupIdent(), "1637800798");
    EXPECT_EQ(lut.getLookupIdent(), 1637800798u);
    EXPECT_TRUE(lut.getDateText().isEmpty());
    EXPECT_TRUE(lut.getTimeText().isEmpty());
    LUTid id(5);
    EXPECT_EQ(id.getId(), 5u);
    // The identity given to the constructor is not used for the stamp: createIdent packs the
    // clock's time and returns it as decimal text, the same one the LUT got above.
    EXPECT_EQ(id.createIdent(), "1637800798");
}

} // namespace
