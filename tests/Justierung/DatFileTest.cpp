// Production data files: data sets written and read back under both decimal separators, the one
// numbering rule of data sets and tables, the choice list, and where an instrument's file lies.

#include "DatFile.h"

#include "AdjustTestDocument.h"
#include "CException.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TDocLookupVonDat.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Fixture for data files in a folder of the test's own. Messages to the user go to a scripted
// service, so a test can require that none was shown, or exactly one.
class DatFileFixture : public ::testing::Test
{
protected:
    // The settings object is shared by the whole program. Clearing its file name keeps one test's
    // settings from reaching the next, and it happens before the members are destroyed, so while
    // the folder still exists.
    ~DatFileFixture() override { staticIniFile().setFileName(QString()); }
    QString write(const char *name, const QString &text)
    {
        const QString path = folder.file(QLatin1String(name));
        EXPECT_TRUE(adjusttest::writeBytes(path, text.toLatin1()));
        return path;
    }
    // Opens the file anew for each value, so the test sees what is on the disk and not what a
    // writer still holds. The default "<absent>" tells a missing key from a key with an empty
    // value.
    static QString read(const QString &path, const QString &section, const QString &key)
    {
        platform::CIniFile ini(path);
        return ini.readString(section, key, QStringLiteral("<absent>"));
    }

    testsupport::TestProgramFolder folder;
    // The declaration order matters: useUi takes the address of ui, so ui has to be built before
    // it and destroyed after it.
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
};

DATA record()
{
    // The record is filled by its setters and holds three points. TempIn and the sigma columns are
    // left unset on purpose, as the written file is checked for how it treats them.
    DATA d;
    d.setIndex(3);
    const double set[] = {100, 50.5, 0};
    for (int i = 0; i < 3; ++i) {
        d.setSetFlow(i, set[i]);
        d.setFlowRef(i, set[i] * 1.01);
        d.setFlowDevice(i, set[i] + 0.25);
        d.setTempDevice(i, 21.5);
        d.setRefUsed(i, QStringLiteral("1002%1").arg(i));
    }
    // The last pressure has three decimals while the others have at most two, so the different
    // treatment of the last value shows in the file.
    const double pressures[] = {1.5, 2.25, 1.234};
    for (int i = 0; i < 3; ++i)
        d.setPressureIn(i, pressures[i]);
    d.setProperty("Mode", "Flow");
    d.setProperty("Date", "12.05.2011");
    d.setProperty("OperatorName", "Ann");
    return d;
}

TEST_F(DatFileFixture, DataSetWrittenAndReadBackUnderBothSeparators)
{
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        const QChar dec = QLatin1Char(separator);
        platform::ScopedFormatSettings format(dec, separator == '.' ? QLatin1Char(',') : QLatin1Char('.'));
        const QString path = folder.file(separator == '.' ? "point.dat" : "comma.dat");
        const DATA d = record();
        ASSERT_NO_THROW(d.writeToIni(path));

        // The expected list is written with the point and changed to the mark in use. The ";"
        // between the values is the same under both marks, so a decimal comma cannot be taken for
        // the end of a value.
        EXPECT_EQ(read(path, "DATA3", "SetFlow"), QStringLiteral("100;50.5;0").replace(QLatin1Char('.'), dec));
        EXPECT_EQ(read(path, "DATA3", "PressureIn"), QStringLiteral("1.50;2.25;1.234").replace(QLatin1Char('.'), dec));
        // Columns that were not set fare differently: TempIn is not written at all, while
        // SigmaFlowRef gets a 0 for each of the three points.
        EXPECT_EQ(read(path, "DATA3", "TempIn"), "<absent>");
        EXPECT_EQ(read(path, "DATA3", "SigmaFlowRef"), "0;0;0");
        EXPECT_EQ(read(path, "DATA3", "RefUsed"), "10020;10021;10022");
        EXPECT_EQ(read(path, "DATA3", "Samples"), "3");
        EXPECT_EQ(read(path, "DATA3", "Mode"), "Flow");

        // read back, also under the other separator
        for (const char readSeparator : {'.', ','}) {
            platform::ScopedFormatSettings other(QLatin1Char(readSeparator),
                                                 readSeparator == '.' ? QLatin1Char(',') : QLatin1Char('.'));
            DatFile file(path);
            file.load();
            DATA *back = file.getData(3);
            ASSERT_NE(back, nullptr);
            // The set flows are fetched before the count is asked for. The count comes from a list
            // read out of the file: a record built by its setters reports 0 points, as a later
            // test shows.
            const DATA::TColumn setFlow = back->getSetFlow();
            EXPECT_EQ(back->getPointCount(), 3);
            // A column maps the point's index, counted from 0, to its value. Comparing whole maps
            // also catches a point that is missing or one too many.
            EXPECT_EQ(setFlow, (DATA::TColumn{{0, 100}, {1, 50.5}, {2, 0}}));
            EXPECT_EQ(back->getFlowDevice(), (DATA::TColumn{{0, 100.25}, {1, 50.75}, {2, 0.25}}));
            EXPECT_EQ(back->getPressureIn(), (DATA::TColumn{{0, 1.5}, {1, 2.25}, {2, 1.234}}));
            EXPECT_EQ(back->getRefUsed().at(2), "10022");
            EXPECT_EQ(back->getProperty("OperatorName"), "Ann");
        }
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// Very small and very large values, which the file holds in exponent form, and values beyond any
// digit come back as they were written, under either separator.
TEST_F(DatFileFixture, ExtremeValuesComeBackAsWritten)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int column;
        // Repeats the values set below, each with its column, and the comparison is exact. A value
        // cut to a fixed number of decimals would come back as 0 for 2.5e-7 and fail.
        double value;
    } cases[] = {{DATA::FlowDevice, 0.000004}, {DATA::FlowRef, 1e-6},    {DATA::SetFlow, 2.5e-7},
                 {DATA::TempDevice, -inf},     {DATA::PressureIn, 1e20}, {DATA::PressureAmb, inf}};
    for (const char written : {'.', ','}) {
        for (const char readWith : {'.', ','}) {
            SCOPED_TRACE(std::string(1, written) + " then " + readWith);
            const QString path = folder.file("x.dat");
            // All four combinations use the same file name, and writing into an existing section
            // keeps foreign keys, so the old file is removed first.
            QFile::remove(path);
            {
                // The inner block ends the writing format before the reading one is set, so the
                // two marks never overlap and writer and reader can differ.
                platform::ScopedFormatSettings format(QLatin1Char(written), QLatin1Char(written == '.' ? ',' : '.'));
                DATA d;
                d.setIndex(0);
                // Two points give each list an inner and a last value. The pressures need both,
                // because the last one is written in another form than those before it.
                for (int i = 0; i < 2; ++i) {
                    d.setSetFlow(i, 2.5e-7);
                    d.setFlowRef(i, 1e-6);
                    d.setFlowDevice(i, 0.000004);
                    d.setTempDevice(i, -inf);
                    d.setPressureIn(i, 1e20);
                    d.setPressureAmb(i, inf);
                }
                ASSERT_NO_THROW(d.writeToIni(path));
            }
            platform::ScopedFormatSettings format(QLatin1Char(readWith), QLatin1Char(readWith == '.' ? ',' : '.'));
            DatFile file(path);
            file.load();
            DATA *back = file.getData(0);
            ASSERT_NE(back, nullptr);
            for (const auto &c : cases)
                EXPECT_EQ(back->getColumn(DATA::columnKey(c.column)), (DATA::TColumn{{0, c.value}, {1, c.value}}))
                    << DATA::columnKey(c.column).toStdString();
        }
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// A list closed by a ";" after its last value gives the values before it; an empty value between
// two values is no number and refuses the data set.
TEST_F(DatFileFixture, AListClosedBySemicolonGivesItsValues)
{
    const struct {
        const char *list;
        bool taken;
        DATA::TColumn points;
    } cases[] = {
        {"5;10;15;", true, {{0, 5}, {1, 10}, {2, 15}}},
        {"5;10;15", true, {{0, 5}, {1, 10}, {2, 15}}},
        {"7,5;", true, {{0, 7.5}}},
        {"5;;15", false, {}},
        {"5;10;;", false, {}},
        {";", false, {}},
    };
    for (const char mark : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(mark), QLatin1Char(mark == '.' ? ',' : '.'));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.list) + " under " + mark);
            const QString path = write("closed.dat", QStringLiteral("[DATA4]\r\nMode=Flow\r\nSetFlow=%1\r\n"
                                                                    "FlowRef=1;2;3\r\n")
                                                         .arg(QLatin1String(c.list)));
            DatFile file(path);
            // Loading succeeds for the bad lists too, and the data set is there. The refusal comes
            // when the column is asked for, which is why the try block starts at the getter.
            file.load();
            DATA *data = file.getData(4);
            ASSERT_NE(data, nullptr);
            try {
                EXPECT_EQ(data->getSetFlow(), c.points);
                // Reached when no exception came. For a list that should be refused this line
                // turns the silent success into a failure, and in the catch branch the same flag
                // is tested the other way round.
                EXPECT_TRUE(c.taken) << "the list was read";
                EXPECT_EQ(data->getPointCount(), int(c.points.size()));
            } catch (const CExceptions &e) {
                EXPECT_FALSE(c.taken) << e.first().getMessage().toStdString();
                EXPECT_TRUE(e.first().getMessage().contains(QLatin1String("SetFlow")))
                    << e.first().getMessage().toStdString();
            }
        }
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(DatFileFixture, PressuresKeepTwoDecimalsButTheLast)
{
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    DATA d;
    d.setIndex(1);
    // The inner pressures are brought to two decimals, 1.5 to 1.50 and 1.234 to 1.23, while the
    // last keeps its own form and stays 0.5. Values before the last can lose digits in the file.
    const double p[] = {1.5, 2.25, 1.234, 0.5};
    for (int i = 0; i < 4; ++i) {
        d.setSetFlow(i, i);
        d.setPressureIn(i, p[i]);
    }
    const QString path = folder.file("p.dat");
    d.writeToIni(path);
    EXPECT_EQ(read(path, "DATA1", "PressureIn"), "1.50;2.25;1.23;0.5");
}

// A data set without lines is written with empty lists and reads back without lines.
TEST_F(DatFileFixture, AnEmptyRecordAndAnExistingSection)
{
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    // The section holds leftovers of three kinds: a TempIn that has to go, a foreign key that has
    // to stay and a Samples count that has to be replaced by 0.
    const QString path = write("e.dat", "[DATA2]\r\nTempIn=1;2\r\nOwnKey=kept\r\nSamples=9\r\n");
    DATA d;
    d.setIndex(2);
    d.writeToIni(path);
    // The keys must be present with an empty value. If one were missing, the reader would return
    // "<absent>" and the comparison with "" would fail.
    for (const char *key : {"SetFlow", "FlowRef", "FlowDevice", "TempDevice", "SigmaFlowRef", "SigmaFlowDevice",
                            "SigmaTempDevice", "RefUsed"})
        EXPECT_EQ(read(path, "DATA2", key), "") << key;
    EXPECT_EQ(read(path, "DATA2", "Samples"), "0");
    EXPECT_EQ(read(path, "DATA2", "TempIn"), "<absent>");
    EXPECT_EQ(read(path, "DATA2", "OwnKey"), "kept");
    {
        DatFile file(path);
        file.load();
        DATA *back = file.getData(2);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->getSetFlow().empty());
        EXPECT_EQ(back->getPointCount(), 0);
        EXPECT_TRUE(back->getFlowDevice().empty());
        EXPECT_TRUE(back->getRefUsed().empty());
    }
    // a getter on a record built by the setters leaves the column and counts no point
    DATA built = record();
    EXPECT_EQ(built.getFlowRef().size(), 3u);
    EXPECT_EQ(built.getPointCount(), 0);
}

TEST_F(DatFileFixture, TextsThatWouldSplitAListOrALineAreRefused)
{
    DATA d;
    // A ";" would split one entry of the list into two, and a line break would end the line in the
    // file. The setter reports the refusal through its return value and stores nothing, as the
    // last check of this test shows.
    for (const char *bad : {"a;b", "a\tb", "a\rb", "a\nb"})
        EXPECT_FALSE(d.setRefUsed(0, bad)) << bad;
    EXPECT_TRUE(d.setRefUsed(0, "100200"));
    EXPECT_FALSE(d.setProperty("Note", "two\nlines"));
    // As a key, "a=b" would be read back as the key "a", "[x]" as the start of a section, and an
    // empty name could not be found again. In a value, ";" and "=" are allowed, since a property
    // is not a list and the key ends at the first "=".
    EXPECT_FALSE(d.setProperty("a=b", "x"));
    EXPECT_FALSE(d.setProperty("[x]", "x"));
    EXPECT_FALSE(d.setProperty("", "x"));
    EXPECT_TRUE(d.setProperty("Note", "a;b = c"));
    EXPECT_EQ(d.getRefUsed(), (std::map<int, QString>{{0, "100200"}})) << "no RefUsed text was read: the column as set";
}

TEST_F(DatFileFixture, OneNumberingRuleForDataSetsAndTables)
{
    const struct {
        const char *what;
        const char *text;
        int nextData;
        int nextLut;
    } cases[] = {
        {"DATA1, DATA5, LOOKUP01, LOOKUP03",
         "[DATA1]\r\na=1\r\n[DATA5]\r\na=1\r\n[LOOKUP01]\r\nb=1\r\n[LOOKUP03]\r\nb=1\r\n", 6, 4},
        {"no data set, no table", "[Other]\r\na=1\r\n", 0, 0},
        {"DATA0 only", "[DATA0]\r\na=1\r\n", 1, 0},
        {"DATA00 to DATA02 in the export's form", "[DATA00]\r\na=1\r\n[DATA01]\r\na=1\r\n[DATA02]\r\na=1\r\n", 3, 0},
        {"DATA100 is read", "[DATA99]\r\na=1\r\n[DATA100]\r\na=1\r\n", 101, 0},
        {"names that are no data set", "[DATAx]\r\na=1\r\n[Data7]\r\na=1\r\n[DATA-3]\r\na=1\r\n", 0, 0},
    };
    for (const auto &c : cases) {
        const QString path = write("n.dat", QString::fromLatin1(c.text));
        // The numbers are asked for without a call to load, so a caller that just wants to append
        // a data set need not read the file first.
        DatFile file(path);
        EXPECT_EQ(file.getNextDataIndex(), c.nextData) << c.what;
        EXPECT_EQ(file.getNextLutIndex(), c.nextLut) << c.what;
    }
    // a set written under the next number is read back, and the number after it moves on
    const QString path = write("m.dat", "[DATA99]\r\nMode=Flow\r\n");
    DATA d = record();
    {
        // The reader lives in a block of its own, so it is gone before the record writes to the
        // same file. The index 3 that record() sets is replaced by 100, the number after DATA99,
        // and the step to three digits must still be read back.
        DatFile file(path);
        d.setIndex(file.getNextDataIndex());
    }
    d.writeToIni(path);
    DatFile file(path);
    file.load();
    ASSERT_NE(file.getData(100), nullptr);
    EXPECT_EQ(file.getData(100)->getSetFlow().size(), 3u);
    EXPECT_EQ(file.getNextDataIndex(), 101);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(DatFileFixture, MissingEmptyAndDuplicateFiles)
{
    DatFile missing(folder.file("none.dat"));
    // A missing file gives -1, which cannot be mistaken for the 0 of a file without data sets, and
    // the user gets one message. The list of choices is simply empty.
    EXPECT_EQ(missing.getNextDataIndex(), -1);
    EXPECT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(missing.getFlowDataList().isEmpty());

    DatFile empty(write("empty.dat", ""));
    // An empty file is treated more strictly than one without data sets: load throws, so a caller
    // must be ready to catch.
    EXPECT_THROW(empty.load(), CExceptions);

    // DATA01 and DATA1 have the same number although their names differ. Just one of them can be
    // kept under 1, and the later one in the file wins.
    DatFile twice(write("twice.dat", "[DATA01]\r\nMode=first\r\n[DATA1]\r\nMode=second\r\n"));
    twice.load();
    EXPECT_EQ(twice.getData(1)->getProperty("Mode"), "second");
}

TEST_F(DatFileFixture, ChoiceListOfFlowDataSets)
{
    // The number shown is the FlowDevice value before the first ";", without decimals: 100.04
    // becomes 100. A single value without ";" leaves its place blank, as DATA5 shows, and a
    // missing date does the same for DATA100. The pressure data set is not offered.
    const QString path = write("c.dat",
                               "[DATA3]\r\nMode=Flow\r\nDate=12.05.2011\r\nFlowDevice=100.04;75.1\r\n"
                               "[DATA4]\r\nMode=Pressure\r\n[DATA5]\r\nMode=Flow\r\nDate=1.1.2012\r\nFlowDevice=9\r\n"
                               "[DATA100]\r\nMode=Flow\r\nFlowDevice=1;2\r\n");
    DatFile file(path);
    EXPECT_EQ(file.getFlowDataList(),
              QStringList({"DATA3  12.05.2011  100 ln/min", "DATA5  1.1.2012   ln/min", "DATA100    1 ln/min"}));
}

TEST_F(DatFileFixture, LocationByKindAndVariant)
{
    const QString base = folder.file("prod");
    const struct {
        int type;
        int variant;
        // The folder below the kind is the serial number divided by 1000, so 123456 lies in 123.
        // The file name is the serial number, a letter for the kind and two digits. Type 6 depends
        // on the variant: 1 leads to the ostra folder 03, 2 to the vireo folder 06.
        const char *relative;
    } cases[] = {{2, 0, "ostra Typ02/123/123456o02.dat"}, {3, 0, "vireo Typ03/123/123456v03.dat"},
                 {4, 0, "vireo Typ04/123/123456v04.dat"}, {5, 0, "vireo Typ05/123/123456v05.dat"},
                 {6, 1, "ostra Typ03/123/123456o03.dat"}, {6, 2, "vireo Typ06/123/123456v06.dat"}};
    for (const auto &c : cases)
        EXPECT_EQ(DatFile::locate(base, c.type, c.variant, "123456"), base + "/" + QLatin1String(c.relative)) << c.type;
    EXPECT_TRUE(ui.texts().isEmpty());

    // A type or variant outside the table still gives a path, in a folder for unknown kinds, and
    // the user is told. The serial number 999 shows the lower end of the division: 999 / 1000
    // gives the folder 0.
    EXPECT_EQ(DatFile::locate(base, 6, 3, "123456"), base + "/type-unknown/123/123456twn.dat");
    EXPECT_EQ(ui.texts().size(), 1);
    EXPECT_EQ(DatFile::locate(base, 7, 0, "999"), base + "/type-unknown/0/999twn.dat");

    // a Windows folder text, and serial numbers that could leave the folder
    EXPECT_EQ(DatFile::locate(base + "\\", 4, 0, "5000"), base + "/vireo Typ04/5/5000v04.dat");
    // The serial number becomes part of a path, so text with anything but digits, an empty one and
    // one of ten digits give no path at all. The leading space in the last case is not trimmed
    // away.
    for (const char *serial : {"../1", "12/34", "", "1234567890", "12a", " 123"})
        EXPECT_EQ(DatFile::locate(base, 4, 0, serial), QString()) << serial;
    EXPECT_EQ(DatFile::locate("0", 4, 0, "123456"), QString());
    EXPECT_EQ(DatFile::locate("", 4, 0, "123456"), QString());

    // found only when the settings name the folder and the file is there
    staticIniFile().setFileName(folder.settingsFile());
    EXPECT_EQ(DatFile::findProductionDataFile(4, 0, "123456"), QString());
    staticIniFile().writeString("Produktion", "DeviceDatPath", base);
    EXPECT_EQ(DatFile::findProductionDataFile(4, 0, "123456"), QString());
    const QString path = base + "/vireo Typ04/123/123456v04.dat";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(adjusttest::writeBytes(path, "[DATA0]\r\n"));
    EXPECT_EQ(DatFile::findProductionDataFile(4, 0, "123456"), path);
}

// The sample production data files that run.sh gives the simulated instruments: each is found below
// the sample folder by its instrument's kind and serial number, and offers its flow data sets, which
// read back whole.
TEST_F(DatFileFixture, TheSampleFilesOfTheSimulatedInstrumentsAreFoundAndRead)
{
    const QString samples = QStringLiteral(TRELVAN_RESOURCES_DIR) + QStringLiteral("/Samples/Produktionsdaten/");
    // The settings are written in the test's own folder. Just the setting's value points to the
    // samples, so the sample folder is read and not changed.
    staticIniFile().setFileName(folder.settingsFile());
    staticIniFile().writeString("Produktion", "DeviceDatPath", samples);
    struct Case {
        const char *serial;
        int type, variant;
        double range;
        const char *gas;
    } cases[] = {
        {"400001", 4, 0, 50, "Ar"}, {"500005", 5, 0, 50, "Ar"}, {"600247", 6, 2, 50, "Ar"}, {"200123", 2, 0, 10, "N2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        const QString path = DatFile::findProductionDataFile(c.type, c.variant, QLatin1String(c.serial));
        ASSERT_FALSE(path.isEmpty());
        DatFile file(path);
        const QStringList choices = file.getFlowDataList();
        // Two choices and a next number of 3 fit together: the sets are numbered from 1 and the
        // highest is DATA2.
        ASSERT_EQ(choices.size(), 2);
        EXPECT_TRUE(choices.first().startsWith(QStringLiteral("DATA1  12.05.2026  "))) << choices.first().toStdString();
        file.load();
        EXPECT_EQ(file.getNextDataIndex(), 3);
        DATA *set = file.getData(1);
        ASSERT_NE(set, nullptr);
        const DATA::TColumn setFlow = set->getSetFlow();
        ASSERT_EQ(setFlow.size(), 10u);
        // The map is ordered by point, so its last entry is the last set flow of the list, and in
        // the samples this equals the instrument's range. The three columns must have ten values
        // each, or a reading would lack its set flow.
        EXPECT_DOUBLE_EQ(setFlow.rbegin()->second, c.range);
        EXPECT_EQ(set->getFlowDevice().size(), 10u);
        EXPECT_EQ(set->getFlowRef().size(), 10u);
        EXPECT_EQ(set->getProperty(QStringLiteral("Gas")), QLatin1String(c.gas));
    }
    EXPECT_TRUE(ui.texts().isEmpty());
}

// A data set that holds a reading more than it has set flows (a value split in two, a value added) is
// refused when the correction list takes it, naming the file, the data set, the key, the reading
// without its set flow and its point: the lines after it never get their neighbours' readings. The
// list and the file stay as they were, under either decimal separator.
TEST_F(DatFileFixture, AReadingWithoutItsSetFlowRefusesTheDataSet)
{
    // Five set flows, with a decimal comma and a decimal point mixed in FlowRef. A refusal must
    // come from the extra reading and not from the mark, which is why this form is used under both
    // settings.
    const QByteArray dataSet = "[DATA0]\r\nSetFlow=200;100;50;10;0\r\nFlowRef=199,5;100.25;50;10;0\r\n"
                               "FlowDevice=200;100;50;10;0\r\nTempDevice=23.5;23.5;23.5;23.5;23.5\r\n"
                               "PressureIn=0.20;0.20;0.20;0.20;0.2\r\nRefUsed=R1;R1;R2;;\r\nMode=Flow\r\n"
                               "Gas=Ar\r\nOperatorName=Eva\r\nDate=01.02.2026\r\n";
    const struct {
        const char *key;
        const char *list;
        const char *extra; // the first reading that has no set flow
        int point;
    } cases[] = {
        {"FlowRef", "199,5;100.25;5;0;10;0", "0", 5}, // 50 split in two
        {"FlowDevice", "200;100;50;10;0;12", "12", 5},
        {"PressureIn", "0.20;0.20;0.20;0.20;0.2;0.3;0.4", "0.3", 5},
        {"TempDevice", "23.5;23.5;23.5;23,5;23.5;24;", "24", 5},
    };
    staticIniFile().setFileName(folder.settingsFile());
    staticIniFile().writeString("Produktion", "DeviceDatPath", folder.file(QStringLiteral("prod")));
    const QString path = folder.file(QStringLiteral("prod/vireo Typ05/123/123456v05.dat"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    TProductionDevice instrument;
    instrument.active = true;
    instrument.typeNumber = 5;
    instrument.serialNumber = QStringLiteral("123456");
    instrument.header = TLookupDeviceHeader{123456, QStringLiteral("N2"), 200.0f, 50.0f, QStringLiteral("ln/min")};
    for (const char mark : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(mark), QLatin1Char(mark == '.' ? ',' : '.'));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.key) + "=" + c.list + " under " + mark);
            QByteArray content = dataSet;
            // Replaces the text from the key up to its line end, so just this column differs from
            // the good data set and the message can be tied to it.
            const int from = content.indexOf(QByteArray(c.key) + "=");
            ASSERT_GE(from, 0);
            content.replace(from, content.indexOf("\r\n", from) - from, QByteArray(c.key) + "=" + c.list);
            ASSERT_TRUE(adjusttest::writeBytes(path, content));

            TDocLookupVonDat doc;
            doc.SetSettings({10, 100, 6});
            doc.SelectDeviceFile(instrument);
            ASSERT_EQ(doc.GetFile(), path);
            EXPECT_FALSE(doc.OpenForDevice(doc.GetFile(), instrument));
            // The lines are kept as text before the data set is chosen. Comparing the texts
            // afterwards shows that a refused data set left no line added, removed or partly
            // filled.
            QStringList before;
            for (const TListElement &e : doc.GetElementList())
                before << e.toLine();
            // The data set has to be chosen before Read. The stream passed to Read has no device,
            // so the readings come from the file selected above and not from it.
            doc.SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, 0);
            try {
                QTextStream none;
                doc.Read(none);
                // Records a failure without leaving the test, so the checks of the list and the
                // file below still run.
                ADD_FAILURE() << "the data set was read";
            } catch (const CExceptions &e) {
                // The four texts are filled in together in one pass, and the point then goes into
                // the placeholder that is left. The path is shown with the platform's own
                // separators, so the expected text converts it in the same way.
                EXPECT_EQ(e.first().getMessage(), SLanguageManager::getText(1397)
                                                      .arg(QDir::toNativeSeparators(path), QStringLiteral("DATA0"),
                                                           QLatin1String(c.key), QLatin1String(c.extra))
                                                      .arg(c.point));
            }
            QStringList after;
            for (const TListElement &e : doc.GetElementList())
                after << e.toLine();
            EXPECT_EQ(after, before) << "the lines stay as they were";
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), content) << "the file stays as it was";
        }
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

} // namespace
