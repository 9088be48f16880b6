// The stored forms of a lookup table (INI sections per series, the text dump) and the identity stamp.

#include "LUT.h"
#include "LUTid.h"

#include "CException.h"
#include "Clock.h"
#include "FileWriteLimit.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "ScriptedUi.h"
#include "TextFile.h"
#include "UiService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LUTStoredForms : public ::testing::Test
{
protected:
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    QTemporaryDir dir;
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
    static QString read(const QString &path, const QString &section, const QString &key)
    {
        platform::CIniFile ini(path);
        return ini.readString(section, key, QStringLiteral("<absent>"));
    }
};

StelleSet curveOf(double (*f)(int), int points = 256)
{
    StelleSet c;
    for (int i = 0; i < points; ++i)
        c[i].value = f(i);
    return c;
}

TEST_F(LUTStoredForms, SectionNames)
{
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
    const double values[] = {100.2, 100.5, -100.5, 40000, -40000, 0.49};
    for (int i = 0; i < 6; ++i)
        c[i].value = values[i];
    EXPECT_EQ(LUT::tickList(c), "100;101;-101;32512;-32512;0;");
    {
        platform::ScopedFormatSettings comma(QLatin1Char(','), QLatin1Char('.'));
        EXPECT_EQ(LUT::numberList(c), "100,2;100,5;-100,5;40000;-40000;0,49;");
    }
    // only the points 0 to 255 are listed: point 256 of a rebuilt curve never is
    LUT lut;
    EXPECT_EQ(LUT::tickList(lut.getCurve(55)).count(QLatin1Char(';')), 256);

    const struct {
        const char *text;
        QStringList values;
    } lists[] = {{"1;2;3", {"1", "2"}}, {"1;;3;", {"1"}}, {"", {}}, {"7;", {"7"}}};
    for (const auto &l : lists)
        EXPECT_EQ(LUT::listValues(QLatin1String(l.text)), l.values) << l.text;
    // a list longer than a block is cut at 256 values
    QString longList;
    for (int i = 0; i < 300; ++i)
        longList += QString::number(i) + QLatin1Char(';');
    EXPECT_EQ(LUT::listValues(longList).size(), 256);
}

TEST_F(LUTStoredForms, VireoSectionRoundTripUnderBothSeparators)
{
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        platform::ScopedFormatSettings format(separator,
                                              separator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
        const QString path = file(separator == QLatin1Char('.') ? "point.dat" : "comma.dat");
        LUT lut;
        lut.initPropertyTemplate(enumDeviceType::Vireo5);
        lut.setProperty("Gas", "N2");
        lut.setProperty("LookupIdent", "1002");
        lut.setProperty("LookupInfo", "15360");
        lut.setProperty("kn_sccm", separator == QLatin1Char('.') ? "0.00369" : "0,00369");
        lut.setLutNumber(4);
        lut.setCurve(curveOf([](int i) { return (i - 127) * 256.0; }), 55);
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
        EXPECT_DOUBLE_EQ(lut.getDeviceCurve(LUT::blockOf(56)).at(1).value, 127.3 - 16000);

        LUT back;
        back.setLutNumber(4);
        back.readFromIni(path, enumDeviceType::Vireo5);
        EXPECT_EQ(back.getProperty("Gas"), "N2");
        EXPECT_EQ(back.getProperties().at("kn_sccm"), lut.getProperties().at("kn_sccm"));
        EXPECT_TRUE(back.getMissingKeys().isEmpty());
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(back.getImageBlock(0).values[i], float((i - 127) * 256)) << i;
            ASSERT_EQ(back.getImageBlock(5).values[i], float(std::round(i * 127.3 - 16000))) << i;
            ASSERT_EQ(back.getImageBlock(1).values[i], float(qMax(32000 - i * 100, -32512))) << i;
        }
        back.setCurvesFromDevice(0);
        EXPECT_EQ(back.getFlowTicksC000().at(255).value, 6500.0);
    }
    EXPECT_TRUE(ui.texts().isEmpty());
}

TEST_F(LUTStoredForms, OstraSectionKeepsEachCurveInItsBlock)
{
    LUT lut;
    lut.setLutNumber(1);
    for (int n = 0; n < 8; ++n) {
        const double offset = n * 1000;
        StelleSet c;
        for (int i = 0; i < 256; ++i)
            c[i].value = offset + i;
        lut.setCurve(c, 229 + n);
    }
    lut.setLookupInfo(0xC001);
    lut.setLookupIdent(4325376);
    const QString path = file("ostra.ini");
    lut.writeToIni(path, enumDeviceType::Ostra2);
    // written from point 255 down
    EXPECT_TRUE(read(path, "LOOKUP01", "FlowTicksTemp0").startsWith("255;254;"));
    EXPECT_EQ(read(path, "LOOKUP01", "LookupInfo"), QString::number(0x3C01));
    EXPECT_EQ(lut.getLookupInfo(), 0x3C01);
    EXPECT_EQ(read(path, "LOOKUP01", "User"), "0");

    LUT back;
    back.setLutNumber(1);
    back.readFromIni(path, enumDeviceType::Ostra2);
    for (int n = 0; n < 8; ++n) {
        const TLutValues &block = back.getImageBlock(LUT::blockOf(229 + n));
        EXPECT_EQ(block.values[0], float(n * 1000)) << n;
        EXPECT_EQ(block.values[255], float(n * 1000 + 255)) << n;
    }
    EXPECT_EQ(back.getLookupIdent(), 4325376u);
}

TEST_F(LUTStoredForms, Vireo3SectionFromLayoutThreeAndBack)
{
    LUT lut;
    lut.initPropertyTemplate(enumDeviceType::Vireo3);
    lut.setProperty("kn_sccm", "0.5");
    lut.setLutNumber(2);
    // a curve in layout 4 as the generation keeps it: flow points k >= 128 are multiples of 32512
    TLutValues three;
    for (int i = 0; i < 128; ++i)
        three.values[i] = float(i) / 128.0f;
    for (int i = 128; i < 256; ++i)
        three.values[i] = float(i - 128) / 128.0f;
    three.format = 3;
    TLutValues four = three;
    CDeviceNew::convertLUT(&four, 4);
    StelleSet curve;
    for (int i = 0; i < 256; ++i)
        curve[i].value = double(four.values[i]);
    lut.setCurve(curve, 56);
    const QString path = file("v3.ini");
    lut.writeToIni(path, enumDeviceType::Vireo3);
    EXPECT_EQ(read(path, "LOOKUP02", "kn_sccm"), "16256");
    EXPECT_EQ(read(path, "LOOKUP02", "FlowValues").count(QLatin1Char(';')), 129);
    EXPECT_EQ(lut.getProperties().at("kn_sccm"), "0.5"); // the record keeps its value

    LUT back;
    back.setLutNumber(2);
    back.readFromIni(path, enumDeviceType::Vireo3);
    for (int i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(back.getImageBlock(5).values[i], four.values[i]) << i;
        ASSERT_FLOAT_EQ(back.getImageBlock(1).values[i], four.values[i]) << i;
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
    other.setLutNumber(2);
    other.setProperty("Gas", "kept");
    EXPECT_THROW(other.readFromIni(path, enumDeviceType::Vireo4), CExceptions);
    EXPECT_EQ(other.getProperty("Gas"), "kept"); // nothing read, nothing changed
    EXPECT_THROW(other.readFromIni(file("none.dat"), enumDeviceType::Vireo4), CExceptions);
}

TEST_F(LUTStoredForms, KeysTheSectionLacksAreMarkedMissing)
{
    const QString path = file("partial.dat");
    platform::CIniFile ini(path);
    ini.writeString("LOOKUP05", "Gas", "He");
    ini.writeString("LOOKUP05", "LookupIdent", "12");
    ini.writeString("LOOKUP05", "LookupInfo", "3");
    // the curves are there whole: a table is never taken without them
    StelleSet rising;
    for (int i = 0; i < 256; ++i)
        rising[i].value = (i - 127) * 200;
    for (const char *curve : {"LookupTicks", "FlowTicks_0x4000", "FlowTicks_0xC000"})
        ini.writeString("LOOKUP05", curve, LUT::tickList(rising));
    LUT lut;
    lut.setLutNumber(5);
    lut.readFromIni(path, enumDeviceType::Vireo6);
    EXPECT_EQ(lut.getProperty("Gas"), "He");
    EXPECT_EQ(lut.getProperty("SensorId"), "-1");
    EXPECT_TRUE(lut.getMissingKeys().contains("SensorId"));
    EXPECT_FALSE(lut.getMissingKeys().contains("Gas"));
    EXPECT_EQ(lut.getLookupIdent(), 12u);
}

TEST_F(LUTStoredForms, FailedWriteKeepsTheOldFile)
{
    const QString path = file("keep.dat");
    ASSERT_TRUE(platform::writeLatin1Text(path, "[LOOKUP01]\r\nGas=N2\r\n"));
    LUT lut;
    lut.initPropertyTemplate(enumDeviceType::Vireo4);
    lut.setLutNumber(1);
    {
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
    lut.setPIDSet(0, PIDSet{1.5f, 2, 3, 4});
    lut.setPIDSet(7, PIDSet{5, 6, 7, 8});
    const QString path = file("dump.txt");
    ASSERT_TRUE(lut.saveAsText(path));
    QStringList lines;
    ASSERT_TRUE(platform::readLatin1Lines(path, lines));
    ASSERT_EQ(lines.size(), 1 + 1 + 256 + 40);
    EXPECT_EQ(lines[0], "Gas\tN2");
    EXPECT_EQ(lines[1], "Ticks    \tC000    \t4000    ");
    EXPECT_EQ(lines[2], "0\t0\t1.5");
    EXPECT_EQ(lines[258], "0Flow kp: 1.5");
    EXPECT_EQ(lines[259], "0Flow ki: 3");
    EXPECT_EQ(lines[260], "0Flow kd: 2");
    EXPECT_EQ(lines[278 + 8], "2Pres kp: 5");
    EXPECT_FALSE(lut.saveAsText(dir.filePath("missing/folder/dump.txt")));
}

TEST(LUTIdentity, PackedDates)
{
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
    platform::ScopedClock useClock(&clock);
    LUT lut;
    lut.setDateText("01.01.2020");
    lut.setTimeText("10:00:00");
    EXPECT_EQ(lut.newLookupIdent(), "1637800798");
    EXPECT_EQ(lut.getLookupIdent(), 1637800798u);
    EXPECT_TRUE(lut.getDateText().isEmpty());
    EXPECT_TRUE(lut.getTimeText().isEmpty());
    LUTid id(5);
    EXPECT_EQ(id.getId(), 5u);
    EXPECT_EQ(id.createIdent(), "1637800798");
}

} // namespace
