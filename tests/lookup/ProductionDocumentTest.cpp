// The lookup document from production data: a data set of the production data file read into lines
// and written back (save and reopen under both decimal separators), the file it points at, its
// default list, a list that belongs to no data set never overwriting one, and the adjusted tables
// appended under valid numbers.

#include "TDocLookupVonDat.h"

#include "CException.h"
#include "Clock.h"
#include "DatFile.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Checks the production lookup document from outside: a test writes a data file into the test
// folder, points a document at it, picks a data set by its index, and compares the resulting
// lines, properties, messages and file contents with fixed values. The order matters: the file is
// selected before the document is opened for the instrument, and the index is set before the read.
// The settings file name, the number format, the language and the clock reach beyond one document,
// so the fixture, scope objects or the test itself set them and undo the change afterwards.
QString t(int n) { return SLanguageManager::getText(n); }

// Members are built from top to bottom before the constructor body runs, so the folder exists when
// its settings path is taken. They are destroyed in reverse, so the clock scope goes before the
// clock whose address it holds.
struct ProductionDocFixture : ::testing::Test {
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::SteppingClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    platform::ScopedClock clockScope{&clock};

    ProductionDocFixture() { staticIniFile().setFileName(folder.settingsFile()); }
    // The body runs before the folder member is destroyed, so the shared settings object has let
    // go of this test's file by then.
    ~ProductionDocFixture() override { staticIniFile().setFileName(QString()); }

    // The serial number goes in twice, as text and as the header's number. Text that is no integer
    // gives 0 in the header, because toInt returns 0 on failure; a test with such a serial sets
    // the header number itself.
    TProductionDevice instrument(const QString& serial = QStringLiteral("123456")) const
    {
        TProductionDevice d;
        d.active = true;
        d.typeNumber = 5;
        d.serialNumber = serial;
        d.header = TLookupDeviceHeader{serial.toInt(), QStringLiteral("N2"), 200.0f, 50.0f, QStringLiteral("ln/min")};
        d.gas = QStringLiteral("N2");
        d.gain = QStringLiteral("2");
        d.heatPower = QStringLiteral("35");
        return d;
    }
    // Although const, this changes the settings as well as the disk: the document finds the file
    // through DeviceDatPath. The path below that folder has to agree with instrument(), that is
    // type 5 and serial 123456, or the document will not point at the file.
    QString productionFile(const QByteArray& content) const
    {
        staticIniFile().writeString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"),
                                    folder.file(QStringLiteral("prod")));
        const QString path = folder.file(QStringLiteral("prod/vireo Typ05/123/123456v05.dat"));
        // Opening a file for writing does not create missing directories, so they are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A fatal ASSERT cannot be used in a function that returns a value, hence EXPECT.
        // Truncation lets a loop call this again and begin the round with just the given content.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    // A file that cannot be opened gives the same empty result as an empty file, so compare with
    // content known not to be empty.
    QByteArray bytesOf(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A document pointed at the instrument's file, with its default list.
    void open(TDocLookupVonDat& doc, const TProductionDevice& device)
    {
        // The third value is the number of adjustment points, which shapes the default list; the
        // first, 10, turns up again as the time of a line read from a data set.
        doc.SetSettings({10, 100, 6});
        doc.SelectDeviceFile(device);
        // False is the expected answer even when the file exists: opening builds the default list
        // and chooses no data set. That is why choose() has to follow before lines from the file
        // can be checked.
        EXPECT_FALSE(doc.OpenForDevice(doc.GetFile(), device));
    }
    // The index property tells Read which data set to take. The stream has neither device nor
    // string behind it, so the lines can come only from the file selected earlier. An exception
    // from a refused data set passes through to the caller.
    void choose(TDocLookupVonDat& doc, int dataIndex)
    {
        doc.SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, dataIndex);
        QTextStream none;
        doc.Read(none);
    }
};

// Five set flows make five lines. FlowRef mixes both decimal separators on purpose, RefUsed ends
// in two empty entries, and there is no humidity column. LOOKUP01 makes 2 the next table number,
// which later tests use to see that the stored table survived a save.
const QByteArray kDataSet = "[DATA0]\r\nSetFlow=200;100;50;10;0\r\nFlowRef=199,5;100.25;50;10;0\r\n"
                            "FlowDevice=200;100;50;10;0\r\nTempDevice=23.5;23.5;23.5;23.5;23.5\r\n"
                            "PressureIn=0.20;0.20;0.20;0.20;0.2\r\nPressureAmb=965.00;965.00;965.00;965.00;965\r\n"
                            "RefUsed=R1;R1;R2;;\r\nMode=Flow\r\nGas=Ar\r\nOperatorName=Eva\r\nDate=01.02.2026\r\n"
                            "[LOOKUP01]\r\nLookupIdent=5\r\n";

TEST_F(ProductionDocFixture, ADataSetBecomesTheLinesWhateverTheSeparator)
{
    const QString path = productionFile(kDataSet);
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        // The second argument is the other of the two characters, so in each round one of 199,5
        // and 100.25 contains the character that is not the decimal separator. Both must still
        // read as 199.5 and 100.25.
        platform::ScopedFormatSettings format(QLatin1Char(separator), separator == '.' ? ',' : '.');
        TDocLookupVonDat doc;
        open(doc, instrument());
        EXPECT_EQ(doc.GetFile(), path);
        choose(doc, 0);
        const TListElements& lines = doc.GetElementList();
        ASSERT_EQ(lines.size(), 5);
        EXPECT_FLOAT_EQ(lines[0].GetNominal(), 100.0f);
        EXPECT_FLOAT_EQ(lines[3].GetNominal(), 5.0f);
        EXPECT_FLOAT_EQ(lines[0].GetReference(), 199.5f);
        EXPECT_FLOAT_EQ(lines[1].GetReference(), 100.25f);
        EXPECT_FLOAT_EQ(lines[3].GetReference(), 10.0f);
        EXPECT_FLOAT_EQ(lines[4].GetReference(), 0.0f);
        EXPECT_FLOAT_EQ(lines[0].GetHumidity(), 0.0f) << "a column the data set lacks reads as 0";
        EXPECT_FLOAT_EQ(lines[1].GetDUT(), 100.0f);
        // The file's inlet pressure has 1 added, so 0.20 becomes 1.2, and the ambient pressure is
        // divided by 1000, so 965 becomes 0.965. The outlet pressure has no column in the set and
        // reads as 1.
        EXPECT_FLOAT_EQ(lines[0].GetPressure(), 1.2f);
        EXPECT_FLOAT_EQ(lines[0].GetPressureAmb(), 0.965f);
        EXPECT_FLOAT_EQ(lines[0].GetPressureOut(), 1.0f);
        EXPECT_FLOAT_EQ(lines[2].GetTemperature(), 23.5f);
        EXPECT_EQ(lines[2].GetRefInstr(), QStringLiteral("R2"));
        EXPECT_EQ(lines[4].GetRefInstr(), QString());
        EXPECT_EQ(lines[0].GetTime(), 10);
        // The instrument's own gas is N2, so Ar proves that the value came from the data set.
        EXPECT_EQ(doc.GetPropertyText("Media"), QStringLiteral("Ar"));
        EXPECT_EQ(doc.GetPropertyText("OperatorsName"), QStringLiteral("Eva"));
        EXPECT_EQ(doc.GetPropertyText("CreationDate"), QStringLiteral("01.02.2026"));
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.GetColumns().size(), 13u);
        // A data set the file does not hold gives an empty list.
        choose(doc, 7);
        EXPECT_TRUE(doc.GetElementList().isEmpty());
    }
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

// A value of a data set that is no number refuses the data set, naming the file, the data set, the
// key and the point: no measurement line takes a 0 in its place. Under either decimal separator.
TEST_F(ProductionDocFixture, ADataSetWithAValueThatIsNoNumberIsRefused)
{
    // Points count from 0. The FlowRef list is also two entries short, yet the message expected is
    // the one for abc at point 1, not one for the missing reading at point 3. An empty entry
    // between two numbers counts as no number too.
    const struct {
        const char* key;
        const char* list;
        const char* bad;
        int point;
    } cases[] = {
        {"FlowRef", "199,5;abc;50", "abc", 1},         {"FlowDevice", "200;100;0x10;10;0", "0x10", 2},
        {"TempDevice", "23.5;1.2.3;23.5", "1.2.3", 1}, {"PressureIn", "0.20;;0.20", "", 1},
        {"SetFlow", "200;100;50;1,0,0;0", "1,0,0", 3},
    };
    for (const char separator : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(separator), separator == '.' ? ',' : '.');
        for (const auto& c : cases) {
            SCOPED_TRACE((QString(c.key) + "=" + c.list + " under " + separator).toStdString());
            QByteArray content = kDataSet;
            const int from = content.indexOf(QByteArray(c.key) + "=");
            ASSERT_GE(from, 0);
            const int end = content.indexOf("\r\n", from);
            // Only the text up to the line end is replaced, so the key keeps its own line and the
            // rest of the data set is unchanged.
            content.replace(from, end - from, QByteArray(c.key) + "=" + c.list);
            const QString path = productionFile(content);
            TDocLookupVonDat doc;
            open(doc, instrument());
            const int before = int(doc.GetElementList().size());
            try {
                choose(doc, 0);
                ADD_FAILURE() << "the data set was read";
            } catch (const CExceptions& e) {
                // The overload taking several strings accepts no integer, so the point is filled
                // in by a second call. The path is compared with native separators, as the user
                // sees it.
                EXPECT_EQ(e.first().getMessage(), t(1332)
                                                      .arg(QDir::toNativeSeparators(path), QStringLiteral("DATA0"),
                                                           QLatin1String(c.key), QLatin1String(c.bad))
                                                      .arg(c.point));
            }
            EXPECT_EQ(doc.GetElementList().size(), before) << "the lines stay as they were";
            EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
        }
    }
}

// A set flow without its reference or instrument reading (the column shorter, or missing), or
// without its inlet pressure in a data set that has that list, refuses the data set, naming the file,
// the data set, the column, the set flow's value and the point: no line of zeros stands in for a
// measurement.
TEST_F(ProductionDocFixture, ASetFlowWithoutItsReadingsIsRefused)
{
    // The point is the first set flow left without a reading. Three FlowRef entries cover points 0
    // to 2, so point 3 with its set flow 10 is named. In the last case a sixth set flow outruns
    // FlowRef, and its value is quoted as written, 7,5. A PressureIn key with an empty list is
    // refused at point 0, unlike a set without the key.
    const struct {
        const char* key;
        const char* list; // nullptr: the key is left out
        const char* missing;
        const char* value;
        int point;
    } cases[] = {
        {"FlowRef", "199,5;100.25;50", "FlowRef", "10", 3},
        {"FlowDevice", "200;100;50;10", "FlowDevice", "0", 4},
        {"PressureIn", "0.20;0,20;0.20", "PressureIn", "10", 3},
        {"PressureIn", "", "PressureIn", "200", 0},
        {"FlowRef", nullptr, "FlowRef", "200", 0},
        {"SetFlow", "200;100;50;10;0;7,5", "FlowRef", "7,5", 5},
    };
    for (const char separator : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(separator), separator == '.' ? ',' : '.');
        for (const auto& c : cases) {
            SCOPED_TRACE((QString(c.key) + "=" + (c.list ? c.list : "(none)") + " under " + separator).toStdString());
            QByteArray content = kDataSet;
            const int from = content.indexOf(QByteArray(c.key) + "=");
            ASSERT_GE(from, 0);
            // The 2 takes in the line end, so a case without a list removes the whole line instead
            // of leaving an empty one.
            const int end = content.indexOf("\r\n", from) + 2;
            content.replace(from, end - from, c.list ? QByteArray(c.key) + "=" + c.list + "\r\n" : QByteArray());
            const QString path = productionFile(content);
            TDocLookupVonDat doc;
            open(doc, instrument());
            // The lines are kept as text, so a changed value is noticed even when the number of
            // lines stays the same.
            const QStringList before = [&] {
                QStringList lines;
                for (const TListElement& e : doc.GetElementList())
                    lines << e.toLine();
                return lines;
            }();
            try {
                choose(doc, 0);
                ADD_FAILURE() << "the data set was read";
            } catch (const CExceptions& e) {
                EXPECT_EQ(e.first().getMessage(), t(1383)
                                                      .arg(QDir::toNativeSeparators(path), QStringLiteral("DATA0"),
                                                           QLatin1String(c.missing), QLatin1String(c.value))
                                                      .arg(c.point));
            }
            QStringList after;
            for (const TListElement& e : doc.GetElementList())
                after << e.toLine();
            EXPECT_EQ(after, before) << "the lines stay as they were";
            EXPECT_EQ(bytesOf(path), content) << "the file stays as it was";
            EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
        }
    }
}

// A data set measured without inlet pressures leaves the list out: it is taken, each line at the
// pressure of no inlet pressure given.
TEST_F(ProductionDocFixture, ADataSetWithoutInletPressuresIsTaken)
{
    QByteArray content = kDataSet;
    const int from = content.indexOf("PressureIn=");
    ASSERT_GE(from, 0);
    // Key and line end go together. A key left behind with an empty list would be refused, as the
    // cases of the previous test show.
    content.remove(from, content.indexOf("\r\n", from) + 2 - from);
    productionFile(content);
    TDocLookupVonDat doc;
    open(doc, instrument());
    choose(doc, 0);
    const TListElements& lines = doc.GetElementList();
    ASSERT_EQ(lines.size(), 5);
    // This is a missing pressure taken as 0 plus the 1 that is added on reading; 0.20 would give
    // 1.2.
    for (const TListElement& line : lines)
        EXPECT_FLOAT_EQ(line.GetPressure(), 1.0f);
    EXPECT_FLOAT_EQ(lines[1].GetReference(), 100.25f);
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_F(ProductionDocFixture, AChosenSetIsWrittenBackAndReadsTheSameAfterReopeningUnderBothSeparators)
{
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        platform::ScopedFormatSettings format(QLatin1Char(separator), separator == '.' ? ',' : '.');
        const QString path = productionFile(kDataSet);
        TDocLookupVonDat doc;
        open(doc, instrument());
        choose(doc, 0);
        // Input is in the format in force, so the text carries the round's separator: 101.75 or
        // 101,75.
        doc.GetElementList()[1].SetValueAsString(TListElement::colReference, QString("101") + separator + "75");
        doc.GetElementList()[1].SetValueAsString(TListElement::colDUT, QString("99") + separator + "5");
        doc.SetModified(true);
        doc.Save();
        EXPECT_FALSE(doc.IsModified());

        // A separate DatFile reads the result, so the checks see what reached the disk and not
        // what the document still holds in memory.
        DatFile file(path);
        file.load();
        DATA* data = file.getData(0);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getProperty("FlowRef"), "199" + QString(separator) + "5;101" + separator + "75;50;10;0");
        // The last entry shows the float behind it: 1.2 is held as about 1.20000004768, and taking
        // off the 1 leaves 0.200000047683716. The other four are written with two decimals.
        EXPECT_EQ(data->getProperty("PressureIn"), "0" + QString(separator) + "20;0" + separator + "20;0" + separator +
                                                       "20;0" + separator + "20;0" + separator + "200000047683716");
        // Saving writes the instrument's gas, so the Ar that was read from the set is replaced by
        // N2.
        EXPECT_EQ(data->getProperty("Gas"), QStringLiteral("N2"));
        EXPECT_EQ(data->getProperty("Unit"), QStringLiteral("ln/min"));
        EXPECT_EQ(data->getProperty("Samples"), QStringLiteral("5"));
        EXPECT_EQ(file.getNextLutIndex(), 2) << "the stored table stays";

        // Reopened under the other separator, the list reads back the same.
        platform::ScopedFormatSettings other(separator == '.' ? QLatin1Char(',') : QLatin1Char('.'),
                                             QLatin1Char(separator));
        // A new document has nothing in memory from the first one, so its lines must come from the
        // file, which was written with the separator that is no longer in force.
        TDocLookupVonDat again;
        open(again, instrument());
        choose(again, 0);
        ASSERT_EQ(again.GetElementList().size(), 5);
        EXPECT_FLOAT_EQ(again.GetElementList()[1].GetReference(), 101.75f);
        // The nominal follows the edited DUT: 99.5 of 200 is 49.75, where the original set flow of
        // 100 gave 50.
        EXPECT_FLOAT_EQ(again.GetElementList()[1].GetNominal(), 99.5f * 100.0f / 200.0f);
        EXPECT_FLOAT_EQ(again.GetElementList()[0].GetPressure(), 1.2f);
    }
}

TEST_F(ProductionDocFixture, AListOfNoDataSetNeverOverwritesDataZero)
{
    const QString path = productionFile(kDataSet);
    const QByteArray before = bytesOf(path);
    TDocLookupVonDat doc;
    open(doc, instrument());
    EXPECT_EQ(doc.GetPropertyByName("DataIndex").toInt(), int(TDocLookupVonDat::kNoDataSet));
    doc.SetModified(true);
    doc.Save();
    // The refused save leaves the document marked as modified, so the unsaved state is not lost
    // from view.
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(92));
    EXPECT_EQ(ui.ui.messageBoxes()[0].caption, t(93));
    // A new set being made is not written either until it has its number.
    doc.SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, int(TDocLookupVonDat::kNewDataSet));
    doc.Save();
    // One comparison covers both refused saves, the one without a data set and the one for a new
    // set without a number.
    EXPECT_EQ(bytesOf(path), before);

    // Once the user chose the new number, the set is written under it.
    doc.SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, 1);
    doc.SetProperty(TDocLookupVonDat::PROP_OPERATORS_NAME, QStringLiteral("Jo"));
    doc.Save();
    DatFile file(path);
    file.load();
    ASSERT_NE(file.getData(1), nullptr);
    EXPECT_EQ(file.getData(1)->getProperty("OperatorName"), QStringLiteral("Jo"));
    EXPECT_EQ(file.getData(1)->getProperty("CalibPressure"), QStringLiteral("0")) << "no line has a pressure";
    EXPECT_EQ(file.getData(1)->getProperty("Mode"), QStringLiteral("Flow"));
    // The mixed separators are still there, so data set 0 was not even rewritten with the same
    // values; a save would have put one separator throughout.
    EXPECT_EQ(file.getData(0)->getProperty("FlowRef"), QStringLiteral("199,5;100.25;50;10;0"));
}

// A data set whose lines were all deleted is saved without lines and reopens without lines, under
// either separator, and keeps the rest of its section.
TEST_F(ProductionDocFixture, ADataSetWithoutLinesReopensWithoutLines)
{
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        platform::ScopedFormatSettings format(QLatin1Char(separator), separator == '.' ? ',' : '.');
        const QString path = productionFile(kDataSet);
        {
            TDocLookupVonDat doc;
            open(doc, instrument());
            choose(doc, 0);
            ASSERT_EQ(doc.GetElementList().size(), 5);
            // Elements are numbered from 1 here, so the list size addresses the last line. The
            // ASSERT ends the test if a deletion fails; otherwise the loop would never finish.
            while (!doc.GetElementList().isEmpty())
                ASSERT_TRUE(doc.DeleteElement(int(doc.GetElementList().size()), false));
            doc.SetModified(true);
            doc.Save();
            ASSERT_FALSE(doc.IsModified());
        }
        TDocLookupVonDat again;
        open(again, instrument());
        choose(again, 0);
        EXPECT_TRUE(again.GetElementList().isEmpty());
        DatFile file(path);
        file.load();
        // Choosing a set that the file lacks gives an empty list as well, so the section itself
        // must be shown to exist.
        ASSERT_NE(file.getData(0), nullptr);
        EXPECT_EQ(file.getData(0)->getProperty("Samples"), QStringLiteral("0"));
        EXPECT_EQ(file.getData(0)->getProperty("OperatorName"), QStringLiteral("Eva"));
        EXPECT_EQ(file.getNextLutIndex(), 2) << "the stored table stays";
    }
}

TEST_F(ProductionDocFixture, TheDocumentPointsAtTheProductionFileOrTheLastFile)
{
    TDocLookupVonDat doc;
    // This has to come before productionFile(): with no production file there, the document falls
    // back to the last file in the lookup folder.
    doc.SelectDeviceFile(instrument());
    EXPECT_EQ(doc.GetFile(), folder.file(QStringLiteral("lookup/123456_last.dat")));
    const QString path = productionFile(kDataSet);
    doc.SelectDeviceFile(instrument());
    EXPECT_EQ(doc.GetFile(), path);
    // A serial number of other characters never becomes part of a path.
    TProductionDevice odd = instrument(QStringLiteral("123/../../x"));
    // The text has no integer value, so instrument() left 0 here. With 77 the expected path shows
    // that the header's number is used in place of the text.
    odd.header.serialNumber = 77;
    doc.SelectDeviceFile(odd);
    EXPECT_EQ(doc.GetFile(), folder.file(QStringLiteral("lookup/77_last.dat")));
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

// A new list keeps the operator's placeholder "your name" and the locale's short date whatever the
// language in use.
TEST_F(ProductionDocFixture, TheDefaultListFollowsTheNumberOfAdjustmentPoints)
{
    const QString language = SLanguageManager::getLanguage();
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    // Above the lowest two points, the range is split into points minus 2 equal steps: six points
    // give 100, 75, 50, 25 and four give 100, 50. Two points still get the 100, so that list has
    // three lines. The lowest point above zero is 2.4 with a dynamic of 50 and 2 with a dynamic of
    // 0.
    const struct {
        int points;
        float dynamic;
        QList<float> nominals;
    } cases[] = {
        {6, 50.0f, {100, 75, 50, 25, 2.4f, 0}},
        {2, 50.0f, {100, 2.4f, 0}},
        {4, 0.0f, {100, 50, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        TProductionDevice device = instrument();
        device.header.dynamic = c.dynamic;
        TDocLookupVonDat doc;
        doc.SetSettings({10, 100, c.points});
        doc.SelectDeviceFile(device);
        EXPECT_FALSE(doc.OpenForDevice(doc.GetFile(), device));
        QList<float> nominals;
        for (const TListElement& e : doc.GetElementList())
            nominals << e.GetNominal();
        // The sizes must match before the loop below uses one index for both lists.
        ASSERT_EQ(nominals.size(), c.nominals.size());
        for (int i = 0; i < nominals.size(); ++i)
            EXPECT_NEAR(nominals[i], c.nominals[i], 1e-4) << i;
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.GetPropertyText("OperatorsName"), QStringLiteral("your name"));
        EXPECT_EQ(doc.GetPropertyText("CreationDate"),
                  QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat));
    }
    SLanguageManager::setLanguage(language);
}

TEST_F(ProductionDocFixture, AdjustedTablesAreAppendedUnderValidConsecutiveNumbers)
{
    const QString path = productionFile("[DATA0]\r\nMode=Flow\r\n");
    TDocLookupVonDat doc;
    open(doc, instrument());
    doc.SetProperty(TDocLookupVonDat::PROP_OPERATORS_NAME, QStringLiteral("Eva"));
    // What the frame reads from a file without a table, or from a file it could not load.
    for (int next : {0, -1}) {
        // Both start values must lead to table 0 first. The two appends then use 0 and 1 and leave
        // 2 as the next number.
        doc.SetProperty(TDocLookupVonDat::PROP_NEXT_LUT_INDEX, next);
        QFile::remove(path);
        productionFile("[DATA0]\r\nMode=Flow\r\n");
        doc.AppendAdjustedTable(enumDeviceType::Vireo5);
        doc.AppendAdjustedTable(enumDeviceType::Vireo5);
        // The raw text is searched so that the section names are checked exactly as written,
        // including a malformed one.
        const QString text = QString::fromLatin1(bytesOf(path));
        EXPECT_TRUE(text.contains("[LOOKUP00]")) << text.toStdString();
        EXPECT_TRUE(text.contains("[LOOKUP01]"));
        EXPECT_FALSE(text.contains("LOOKUP0-1"));
        EXPECT_EQ(doc.GetPropertyByName("NextLutIndex").toInt(), 2);
        DatFile file(path);
        EXPECT_EQ(file.getNextLutIndex(), 2);
    }
}

} // namespace
