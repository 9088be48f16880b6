// The gas channel's gases and log, and the mixer file: written as the golden file holds it, read
// back under both decimal separators, and the reader's filters (an instrument that is not listed, a
// channel twice, gases of other names, damaged files), which never touch the project that is open.

#include "MixFixture.h"

#include "CException.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>
#include <stdexcept>

using namespace mixtest;

namespace {

// Two serial numbers that the fixture lists as controllers. The reader keeps only channels whose
// serial number is listed, so files that are meant to open with channels use these two, while a
// number such as 49999999 stands for an instrument the program does not know.
const QString kA = QStringLiteral("40011111");
const QString kB = QStringLiteral("40022222");

// Googletest builds a new fixture for each test, so project starts with the mix defaults and no
// channels every time, and nothing a test sets on it reaches the next one. Tests read files back
// into separate TMixDocProject objects, which keeps project available as the source of the data or
// as the project that must stay untouched.
class MixFile : public MixLine
{
protected:
    MixFile()
    {
        // The instruments must be listed before a test opens a file: a GasNode whose serial number
        // is not in this list is reported and left out, and the channel counts expected below
        // would no longer hold.
        list({{kA, Controller}, {kB, Controller}});
        project.ApplyMixDefaults();
    }
    // The name is joined on directly, so any separator between folder and name has to come from
    // folder.path() itself.
    QString path(const QString &name) const { return folder.path() + name; }
    // A mixer file of the given GasNode elements (and configuration).
    QString writeFile(const QString &name, const QString &body)
    {
        // WriteOnly empties an existing file, so a loop can reuse one name for all its cases. The
        // QFile is local: its destructor flushes and closes the file before the caller gets the
        // path, so a reader opening it next sees the whole text.
        const QString file = path(name);
        QFile f(file);
        // EXPECT and not ASSERT, because the fatal googletest macros can only be used in functions
        // that return void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
        return file;
    }
    // The file as written, with the date (today's, in the machine's short format) as "DATE".
    static QByteArray withoutDate(QByteArray xml)
    {
        // The pattern runs up to the next quote, so it takes the date whole whatever its form:
        // both Date="15.12.26" and Date="12/15/26" become Date="DATE". The golden file holds that
        // same word, which lets the rest be compared byte for byte on any day and any machine.
        return QString::fromUtf8(xml)
            .replace(QRegularExpression(QStringLiteral("Date=\"[^\"]*\"")), QStringLiteral("Date=\"DATE\""))
            .toUtf8();
    }
    // The year-month-day form, such as 2024-01-01. The reader takes it whatever the desktop's own
    // short form is, so hand-written files use it to open on every machine.
    QString dateText() const { return platform::now().date().toString(QStringLiteral("yyyy-MM-dd")); }
    // A configuration element of a meter-reference mix with these texts.
    static QString configuration(const QString &date, const QString &neverEnding)
    {
        // Both values go in as plain text so that a test can also pass what the reader must
        // refuse, such as "maybe" for the flag. MixModus 1 is what the reader turns into
        // MIX_MODE_METER_REFERENCE. The two-argument arg() fills both places in one pass, so a
        // percent sign in the first text is not taken for a place.
        return QStringLiteral("<ConfigurationNode Date=\"%1\" StartLogging=\"0\" StopLogging=\"0\" "
                              "NeverEnding=\"%2\" MaxXAxis=\"0\" SampleRate=\"1.15741E-6\" MixModus=\"1\"/>")
            .arg(date, neverEnding);
    }

    TMixDocProject project;
};

TEST_F(MixFile, AGasChannelKeepsItsGasesSortedAndLogsThemUnderTheirColumns)
{
    project.SetFile(path(QStringLiteral("Mix.mix")));
    // FlowSoll is given first but has to come out at index 1: the channel orders its gases by
    // name, not by the order they were added. The indexes used on gases throughout these tests
    // rely on this.
    TDocGasLogger *channel = gasChannel(project, kA,
                                        {{QStringLiteral("FlowSoll"), 30}, {QStringLiteral("FlowIst"), 0}});
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetSignal(0).SignalName, QStringLiteral("FlowIst"));
    EXPECT_EQ(channel->GetSignal(1).SignalName, QStringLiteral("FlowSoll"));
    EXPECT_DOUBLE_EQ(channel->GetSignal(1).Percentage, 30);
    // Two gases have the indexes 0 and 1. The first index past the end throws rather than
    // returning some default gas.
    EXPECT_THROW(channel->GetSignal(2), std::out_of_range);
    EXPECT_EQ(project.AddChannel(kA), nullptr) << "a channel is its instrument";

    channel->CreateLogFile();
    // The log lies in a folder named after the project file without its extension, and its number
    // is the channel index plus one: index 0 of Mix.mix gives Mix/Gas1.log. The project therefore
    // needs its file name before the log is created.
    EXPECT_EQ(channel->GetLogFileName(), path(QStringLiteral("Mix/Gas1.log")));
    TDataLogValue sample;
    // The time is logged as a count of days with the time of day as the fraction: 1 January 2024
    // is day 45292 and noon adds 0.5, which gives the 45292.5 expected in the file.
    sample.SetX(platform::encodeDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    // The values are set in the opposite order of the columns. The log must place them by signal
    // name, so 2.5 lands under FlowIst and 3 under FlowSoll.
    sample.SetY(QStringLiteral("FlowSoll"), QStringLiteral("3"));
    sample.SetY(QStringLiteral("FlowIst"), QStringLiteral("2.5"));
    channel->AddLoggedValue(sample, true);
    // The exact bytes matter: DateTime is followed by a tab, each gas column by a tab and a space,
    // so a line ends with both before its CRLF. Header and values use the same pattern, which
    // keeps the columns aligned for whatever splits them.
    EXPECT_EQ(fileBytes(channel->GetLogFileName()),
              QByteArray("DateTime\tFlowIst\t FlowSoll\t \r\n45292.5\t2.5\t 3\t \r\n"));

    // Renumbered, the channel logs to the file of its new number.
    channel->SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, 2);
    EXPECT_EQ(channel->GetLogFileName(), path(QStringLiteral("Mix/Gas3.log")));
    // A gas is removed by name, and the one left moves up, so an index obtained before the call
    // may point to another gas or past the end afterwards.
    channel->RemoveSignal(QStringLiteral("FlowIst"));
    EXPECT_EQ(channel->GetSignalCount(), 1);
    EXPECT_FALSE(channel->HasSignal(QStringLiteral("FlowIst")));
}

TEST_F(MixFile, TheFileHoldsTheSettingsAndGasesAsTheGoldenFileAndReadsBackUnderBothSeparators)
{
    // the golden file holds the numbers of a program whose decimal mark is the point
    platform::ScopedFormatSettings formats(QLatin1Char('.'), QLatin1Char(','));
    project.SetFile(path(QStringLiteral("Mix.mix")));
    project.SetPropertyByName(QStringLiteral("MixMode"), MIX_MODE_METER_REFERENCE);
    // A date and time in the same day count as the log: 45292.75 is 18:00 on 1 January 2024. The
    // fraction makes the value depend on the decimal mark when it is written and read.
    project.SetPropertyByName(QStringLiteral("StopLogging"), 45292.75);
    TDocGasLogger *a = gasChannel(project, kA, {{QStringLiteral("FlowSoll"), 30.5}, {QStringLiteral("FlowIst"), 0}});
    // Colour and view flag are set on FlowSoll and the state on FlowIst. After sorting, FlowIst is
    // element 0 and FlowSoll element 1, so a mix-up of the two while writing or reading shows up
    // in the checks below.
    a->FindSignal(QStringLiteral("FlowSoll"))->Color = 255;
    a->FindSignal(QStringLiteral("FlowSoll"))->ShowInView = true;
    a->FindSignal(QStringLiteral("FlowIst"))->SignalState = 2;
    gasChannel(project, kB, {{QStringLiteral("FlowSoll"), 69.5}});

    ASSERT_EQ(project.WriteXml(path(QStringLiteral("Mix.mix")), QStringLiteral("Mix")), 0);
    // Only the date is masked. Attribute order, number format, line ends and spacing are all part
    // of the comparison, so a change to the writer that still reads back correctly can fail here.
    EXPECT_EQ(withoutDate(fileBytes(path(QStringLiteral("Mix.mix")))),
              fileBytes(QStringLiteral(MIXER_FIXTURES "/two-channels.mix")));

    // Each pass writes and reads with the same mark, the point into Mix1.mix and the comma into
    // Mix2.mix, so the second pass cannot succeed by reading the file of the first.
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(QString(separator).toStdString());
        platform::setDecimalSeparator(separator);
        const QString file = path(QStringLiteral("Mix%1.mix").arg(separator == QLatin1Char('.') ? 1 : 2));
        ASSERT_EQ(project.WriteXml(file, QStringLiteral("Mix")), 0);
        std::unique_ptr<TMixDocProject> read = TMixDocProject::OpenMixProject(file);
        // OpenMixProject reports its reason on screen and returns null, so the texts collected by
        // ui are printed as the explanation of a failure.
        ASSERT_NE(read, nullptr) << ui.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(read->GetRunState(), RUN_STATE_NONE);
        EXPECT_EQ(read->GetMixMode(), MIX_MODE_METER_REFERENCE);
        EXPECT_DOUBLE_EQ(read->GetPropertyByName(QStringLiteral("StopLogging")).toDouble(), 45292.75);
        EXPECT_DOUBLE_EQ(read->GetPropertyByName(QStringLiteral("SampleRate")).toDouble(), 1.15741E-6);
        // This test never sets the chart span, the sample rate or the endless flag. Their expected
        // values are the ones ApplyMixDefaults gave the project, carried through the file.
        EXPECT_DOUBLE_EQ(read->GetPropertyByName(QStringLiteral("MaxXAxis")).toDouble(), 0.000231481);
        EXPECT_TRUE(read->GetPropertyByName(QStringLiteral("NeverEnding")).toBool());
        ASSERT_EQ(read->GetChannelCount(), 2);
        const TGasMixSetups gases = read->GetChannel(0)->GetGases();
        ASSERT_EQ(gases.size(), 2);
        EXPECT_EQ(gases[0].SignalName, QStringLiteral("FlowIst"));
        EXPECT_EQ(gases[0].SignalState, 2);
        EXPECT_EQ(gases[1].SignalName, QStringLiteral("FlowSoll"));
        EXPECT_DOUBLE_EQ(gases[1].Percentage, 30.5);
        EXPECT_EQ(gases[1].Color, 255);
        EXPECT_TRUE(gases[1].ShowInView);
        EXPECT_EQ(read->GetChannel(1)->GetPropertyText(QStringLiteral("SerialNumber")), kB);
        EXPECT_DOUBLE_EQ(read->GetChannel(1)->GetSignal(0).Percentage, 69.5);
        EXPECT_TRUE(read->GetChannel(1)->IsSwitchedOn());
    }
    // Neither the writing nor the reading under either mark may have shown the user anything.
    EXPECT_EQ(ui.count(), 0);
}

// A file holds the numbers with the program's decimal mark and the date in the desktop's short form;
// it opens under either mark, as do files of earlier versions (a point and the date form they wrote,
// or the short date of another desktop).
TEST_F(MixFile, AFileHoldsTheDesktopsMarkAndDateAndOpensUnderEitherMark)
{
    project.SetFile(path(QStringLiteral("Mix.mix")));
    project.SetPropertyByName(QStringLiteral("MaxXAxis"), 0.5);
    project.SetPropertyByName(QStringLiteral("SampleRate"), 1.15741E-5);
    project.SetPropertyByName(QStringLiteral("StopLogging"), 45292.75);
    gasChannel(project, kA, {{QStringLiteral("FlowSoll"), 30.5}});
    gasChannel(project, kB, {{QStringLiteral("FlowSoll"), 69.5}});
    const QDate date = platform::now().date();
    // The expected date comes from the system locale and not from a fixed pattern, since the
    // writer uses the desktop's short form, which differs between machines.
    const QByteArray today = QLocale::system().toString(date, QLocale::ShortFormat).toUtf8();
    struct Case {
        const char *what;
        QChar written;   // the decimal mark when written
        QChar read;      // the decimal mark when read
        QString oldDate; // a file of an earlier version: its date
        bool pointed;    // a file of an earlier version: numbers with the point
    };
    // The first four rows cross the two marks for files as they are written now. The others have a
    // non-empty oldDate, and their file is altered after writing to look like an older one. The
    // pointed row keeps the comma as the written mark because the replacement further down looks
    // for numbers with a comma.
    const Case cases[] = {
        {"written and read with a comma", ',', ',', QString(), false},
        {"written and read with a point", '.', '.', QString(), false},
        {"written with a comma, read with a point", ',', '.', QString(), false},
        {"written with a point, read with a comma", '.', ',', QString(), false},
        {"a file of the last version, read with a comma", ',', ',', date.toString(QStringLiteral("yyyy-MM-dd")), true},
        {"an old file of a comma machine, read with a point", ',', '.', QStringLiteral("15.12.26"), false},
        {"an old file of a point machine, read with a comma", '.', ',', QStringLiteral("12/15/26"), false},
        {"an old file with a four-digit year", ',', ',', QStringLiteral("15.12.2026"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        platform::setDecimalSeparator(c.written);
        const QString file = path(QStringLiteral("Travel.mix"));
        ASSERT_EQ(project.WriteXml(file, QStringLiteral("Travel")), 0);
        QByteArray bytes = fileBytes(file);
        const QByteArray mark(1, c.written.toLatin1());
        EXPECT_TRUE(bytes.contains("Date=\"" + today + "\"")) << bytes.toStdString();
        // A small number is written out in full and not with an exponent: 1.15741E-5 becomes
        // 0,0000115741 or 0.0000115741.
        EXPECT_TRUE(bytes.contains("SampleRate=\"0" + mark + "0000115741\"")) << bytes.toStdString();
        EXPECT_TRUE(bytes.contains("StopLogging=\"45292" + mark + "75\""));
        EXPECT_TRUE(bytes.contains("Percentage=\"30" + mark + "5\""));
        if (!c.oldDate.isEmpty()) {
            // The quotes are part of the search so that only whole attribute values are changed.
            // Without them "0,5" would also match inside "30,5". The result is a file with points
            // throughout, which must open although the program's mark is the comma.
            if (c.pointed)
                for (const char *number : {"0,0000115741", "30,5", "69,5", "45292,75", "0,5"})
                    bytes.replace(QByteArray("\"") + number + "\"",
                                  QByteArray("\"") + QByteArray(number).replace(",", ".") + "\"");
            bytes.replace("Date=\"" + today + "\"", "Date=\"" + c.oldDate.toLatin1() + "\"");
            // The file is written again in place. The QFile ends with this block, so the changed
            // text is on disk before the project is opened below.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        // Switched only after the file is finished, so the mark used for reading is independent of
        // the one in the file. It stays in force for the second save, which is why that one must
        // write c.read and not c.written.
        platform::setDecimalSeparator(c.read);
        std::unique_ptr<TMixDocProject> read = TMixDocProject::OpenMixProject(file);
        ASSERT_NE(read, nullptr) << ui.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ui.count(), 0) << ui.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_DOUBLE_EQ(read->GetPropertyByName(QStringLiteral("SampleRate")).toDouble(), 1.15741E-5);
        EXPECT_DOUBLE_EQ(read->GetPropertyByName(QStringLiteral("MaxXAxis")).toDouble(), 0.5);
        EXPECT_DOUBLE_EQ(read->GetPropertyByName(QStringLiteral("StopLogging")).toDouble(), 45292.75);
        ASSERT_EQ(read->GetChannelCount(), 2);
        // With one gas in each channel the sum is just that gas's share. A mark that was misread
        // would show here, for instance as 305 or 30 in place of 30.5.
        EXPECT_DOUBLE_EQ(read->GetChannel(0)->SumOfPercentages(), 30.5);
        EXPECT_DOUBLE_EQ(read->GetChannel(1)->SumOfPercentages(), 69.5);
        // Saved again, the values are what was read, with the mark the program has now.
        read->SetModified(true);
        read->Save();
        EXPECT_FALSE(read->IsModified());
        const QByteArray again = fileBytes(file);
        EXPECT_TRUE(again.contains("Percentage=\"69" + QByteArray(1, c.read.toLatin1()) + "5\""))
            << again.toStdString();
        EXPECT_TRUE(again.contains("Date=\"" + today + "\""));
    }
}

TEST_F(MixFile, AGasKeepsItsChannelIndexAndLabel)
{
    TDocGasLogger *a = gasChannel(project, kA, {{QStringLiteral("FlowSoll"), 40}, {QStringLiteral("FlowIst"), 0}});
    // The numbers 3 and 7 are chosen to differ from the positions of the elements in the file.
    // When a gas has no stored index the reader falls back to its position, and 0 and 1 would not
    // tell whether the stored value was read.
    a->FindSignal(QStringLiteral("FlowSoll"))->ChannelIndex = QStringLiteral("3");
    a->FindSignal(QStringLiteral("FlowSoll"))->Description = QStringLiteral("Argon 5.0");
    a->FindSignal(QStringLiteral("FlowIst"))->ChannelIndex = QStringLiteral("7");
    a->FindSignal(QStringLiteral("FlowIst"))->Description = QStringLiteral("Fluss");
    const QString file = path(QStringLiteral("Kept.mix"));
    ASSERT_EQ(project.WriteXml(file, QStringLiteral("Kept")), 0);
    std::unique_ptr<TMixDocProject> read = TMixDocProject::OpenMixProject(file);
    ASSERT_NE(read, nullptr);
    const TGasMixSetups gases = read->GetChannel(0)->GetGases();
    ASSERT_EQ(gases.size(), 2);
    // Sorting by name puts FlowIst first, so its 7 is expected before the 3 of FlowSoll, although
    // it was added second.
    EXPECT_EQ(gases[0].ChannelIndex, QStringLiteral("7"));
    EXPECT_EQ(gases[0].Description, QStringLiteral("Fluss"));
    EXPECT_EQ(gases[1].ChannelIndex, QStringLiteral("3"));
    EXPECT_EQ(gases[1].Description, QStringLiteral("Argon 5.0"));
}

TEST_F(MixFile, AValueNoRunCanUseRefusesTheFileNamingItsLine)
{
    const QString date = platform::now().date().toString(QStringLiteral("yyyy-MM-dd"));
    // Line 2 is the configuration, line 3 the channel, lines 4 and 5 its gases.
    const auto file = [&](const QString &configuration, const QString &gases) {
        return QStringLiteral("<?xml version=\"1.0\"?>\n<MixProject>") + configuration +
               QStringLiteral("\n<GasNode SerialNumber=\"%1\">\n").arg(kA) + gases +
               QStringLiteral("\n</GasNode>\n</MixProject>\n");
    };
    // Builds a valid configuration and swaps the value of one attribute. The space at the start of
    // the pattern makes it match a whole attribute name, so "Date" cannot hit the end of a longer
    // one. config("SampleRate", "0") changes just that value and leaves the rest usable.
    const auto config = [&](const QString &attribute, const QString &value) {
        QString c = QStringLiteral("<ConfigurationNode Date=\"%1\" StartLogging=\"0\" StopLogging=\"0\" NeverEnding="
                                   "\"true\" MaxXAxis=\"0.000231481\" SampleRate=\"1.15741E-6\" MixModus=\"0\"/>")
                        .arg(date);
        return c.replace(QRegularExpression(QStringLiteral(" %1=\"[^\"]*\"").arg(attribute)),
                         QStringLiteral(" %1=\"%2\"").arg(attribute, value));
    };
    // Puts MixModus 0 in place of 0, so this is the configuration with nothing wrong in it.
    const QString good = config(QStringLiteral("MixModus"), QStringLiteral("0"));
    const QString soll = QStringLiteral(
        "<FlowSoll Color=\"1\" ShowInView=\"true\" Percentage=\"50\" SignalState=\"1\"/>");
    const QString ist = QStringLiteral("<FlowIst Color=\"1\" ShowInView=\"true\" Percentage=\"0\" SignalState=\"2\"/>");
    // The text has two places, filled one after the other with the attribute and the line number.
    // Comparing the complete text checks that the reader names the right one of each.
    const QString refused = SLanguageManager::getText(1142);
    struct Case {
        const char *what;
        QString text;
        QString message; // what the reason names
    };
    const Case cases[] = {
        {"a sample rate beyond every run", file(config("SampleRate", "1e300"), soll), refused.arg("SampleRate").arg(2)},
        {"a sample rate that is no number", file(config("SampleRate", "NaN"), soll), refused.arg("SampleRate").arg(2)},
        {"a sample rate of 0", file(config("SampleRate", "0"), soll), refused.arg("SampleRate").arg(2)},
        {"an unknown mix mode", file(config("MixModus", "2"), soll), refused.arg("MixModus").arg(2)},
        {"a start beyond the dates", file(config("StartLogging", "1e300"), soll), refused.arg("StartLogging").arg(2)},
        {"a stop before the dates", file(config("StopLogging", "-1e300"), soll), refused.arg("StopLogging").arg(2)},
        {"a chart span that is no number", file(config("MaxXAxis", "abc"), soll), refused.arg("MaxXAxis").arg(2)},
        {"a date of no form", file(config("Date", "31.31.2024x"), soll), refused.arg("Date").arg(2)},
        {"a share that is no number", file(good, ist + "\n" + QString(soll).replace("\"50\"", "\"x\"")),
         refused.arg("Percentage").arg(5)},
        {"a negative share", file(good, QString(soll).replace("\"50\"", "\"-5\"")), refused.arg("Percentage").arg(4)},
        {"a colour that is no number", file(good, QString(soll).replace("Color=\"1\"", "Color=\"red\"")),
         refused.arg("Color").arg(4)},
        {"a set-point named twice", file(good, soll + "\n" + soll),
         SLanguageManager::getText(1268).arg(kA, QStringLiteral("FlowSoll")).arg(5)},
        {"a share on a measured gas", file(good, QString(ist).replace("\"0\"", "\"30\"")),
         SLanguageManager::getText(1269).arg(4).arg(QStringLiteral("30"))},
        // shares whose part of a flow is beyond single precision: their set-point would be no number
        {"a share without a set-point", file(good, QString(soll).replace("\"50\"", "\"1e300\"")),
         SLanguageManager::getText(1386).arg("Percentage").arg(4).arg("1e300")},
        {"the largest double as a share", file(good, QString(soll).replace("\"50\"", "\"1.7976931348623157e308\"")),
         SLanguageManager::getText(1386).arg("Percentage").arg(4).arg("1.7976931348623157e308")},
        {"a share just beyond single precision's hundredfold",
         file(good, QString(soll).replace("\"50\"", "\"3.41e40\"")),
         SLanguageManager::getText(1386).arg("Percentage").arg(4).arg("3.41e40")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        const QString name = writeFile(QStringLiteral("Damaged.mix"), c.text);
        // The file goes through both entrances. ReadXml returns -10 and leaves the bare reason in
        // GetReadError. OpenMixProject returns null and shows one message that contains this
        // reason, so it is only searched for there.
        TMixDocProject probe;
        EXPECT_EQ(probe.ReadXml(name), -10);
        EXPECT_EQ(probe.GetReadError(), c.message);
        EXPECT_EQ(TMixDocProject::OpenMixProject(name), nullptr);
        ASSERT_EQ(ui.count(), 1) << ui.texts().join('|').toStdString();
        EXPECT_TRUE(ui.texts().first().contains(c.message)) << ui.texts().first().toStdString();
    }
    // The same file with usable values opens.
    ui.clear();
    // Built with the same helpers as the refused files, so their refusal comes from the altered
    // value and not from the frame around it. The gases stand in the opposite order from the case
    // with two lines, and this is accepted too.
    EXPECT_NE(TMixDocProject::OpenMixProject(writeFile(QStringLiteral("Good.mix"), file(good, soll + "\n" + ist))),
              nullptr);
    EXPECT_EQ(ui.count(), 0);
}

// A share the reader takes is written so that the next open takes it again, the largest such share
// included.
TEST_F(MixFile, ASharesFileOpensAgainAfterItIsSaved)
{
    // The second share lies at the edge: its hundredth, 3.40282346638528e38, is just below the
    // float maximum of about 3.4028234663852886e38. With the last digit rounded up to 9 it would
    // be above, so a writer that rounds upwards would produce a file the reader refuses.
    for (const char *share : {"1e38", "3.40282346638528e40"}) {
        SCOPED_TRACE(share);
        ui.clear();
        const QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<MixProject>") +
                             configuration(dateText(), QStringLiteral("true")) +
                             QStringLiteral("<GasNode SerialNumber=\"%1\"><FlowIst Color=\"1\" ShowInView=\"true\" "
                                            "Percentage=\"0\" SignalState=\"2\"/></GasNode>")
                                 .arg(kA) +
                             QStringLiteral("<GasNode SerialNumber=\"%1\"><FlowSoll Color=\"1\" ShowInView=\"true\" "
                                            "Percentage=\"%2\" SignalState=\"1\"/></GasNode></MixProject>\n")
                                 .arg(kB, QLatin1String(share));
        std::unique_ptr<TMixDocProject> read = TMixDocProject::OpenMixProject(
            writeFile(QStringLiteral("Big.mix"), text));
        ASSERT_NE(read, nullptr) << ui.texts().join('|').toStdString();
        const double taken = read->GetChannel(1)->GetSignal(0).Percentage;
        // Compares with the nearest double to the text in the file, so the reader must not pass
        // the share through a float on the way.
        EXPECT_DOUBLE_EQ(taken, std::strtod(share, nullptr));
        // Saved under a second name, so the project opened next can only come from what Save wrote
        // and not from the text composed above.
        const QString again = path(QStringLiteral("Again.mix"));
        read->SetFile(again);
        read->SetModified(true);
        read->Save();
        ASSERT_FALSE(read->IsModified());
        std::unique_ptr<TMixDocProject> reopened = TMixDocProject::OpenMixProject(again);
        ASSERT_NE(reopened, nullptr) << ui.texts().join('|').toStdString();
        EXPECT_DOUBLE_EQ(reopened->GetChannel(1)->GetSignal(0).Percentage, taken);
    }
}

TEST_F(MixFile, TheReaderTakesListedInstrumentsOnceAndOnlyTheFlowGases)
{
    const QString config = configuration(dateText(), QStringLiteral("TRUE"));
    // Three gases at the positions 0, 1 and 2. Temperatur is not a flow gas and is dropped, but it
    // still counts as a position, so FlowIst gets the channel index 2. The flags are written as 1,
    // true and false here and as TRUE in the configuration, and all of these must be understood.
    const QString gases = QStringLiteral(
        "<FlowSoll Color=\"1\" ShowInView=\"1\" Percentage=\"25\" SignalState=\"0\"/>"
        "<Temperatur Color=\"2\" ShowInView=\"true\" Percentage=\"5\" SignalState=\"0\"/>"
        "<FlowIst Color=\"3\" ShowInView=\"false\" Percentage=\"0\" SignalState=\"2\"/>");
    struct Case {
        const char *what;
        QString nodes;
        QStringList serials; // the channels read, in order
        QStringList messages;
    };
    // The nodes use "A", "B" and GASES as short forms that are replaced when the file is written.
    // In the last row the second node of the same instrument is empty: if it replaced the first,
    // the check for two gases would fail.
    const Case cases[] = {
        {"two listed instruments",
         QStringLiteral("<GasNode SerialNumber=\"A\">GASES</GasNode><GasNode SerialNumber=\"B\">GASES</GasNode>"),
         {kA, kB},
         {}},
        {"an instrument that is not listed is told and passed over",
         QStringLiteral(
             "<GasNode SerialNumber=\"49999999\">GASES</GasNode><GasNode SerialNumber=\"B\">GASES</GasNode>"),
         {kB},
         {SLanguageManager::getText(1061).arg(QStringLiteral("49999999"))}},
        {"a channel without an instrument yet",
         QStringLiteral("<GasNode SerialNumber=\"Neuer Kanal\">GASES</GasNode>"),
         {},
         {SLanguageManager::getText(1061).arg(QStringLiteral("Neuer Kanal"))}},
        {"the same instrument twice keeps the first",
         QStringLiteral("<GasNode SerialNumber=\"A\">GASES</GasNode><GasNode SerialNumber=\"A\"/>"),
         {kA},
         {SLanguageManager::getText(1252).arg(kA)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        const QString file = writeFile(
            QStringLiteral("Read.mix"),
            QStringLiteral("<?xml version=\"1.0\"?><MixProject>") + config +
                QString(c.nodes)
                    .replace(QStringLiteral("\"A\""), QLatin1Char('"') + kA + QLatin1Char('"'))
                    .replace(QStringLiteral("\"B\""), QLatin1Char('"') + kB + QLatin1Char('"'))
                    .replace(QStringLiteral("GASES"), gases) +
                QStringLiteral("</MixProject>"));
        std::unique_ptr<TMixDocProject> read = TMixDocProject::OpenMixProject(file);
        // An unlisted or repeated instrument costs only its own channel. The project is still
        // returned, even when no channel is left, and the messages are expected in full and in
        // order.
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(ui.texts(), c.messages);
        EXPECT_EQ(read->GetMixMode(), MIX_MODE_METER_REFERENCE);
        ASSERT_EQ(read->GetChannelCount(), c.serials.size());
        // The count is also offered as a named property and has to agree with the channels
        // actually kept, not with the nodes in the file.
        EXPECT_EQ(read->GetPropertyByName(QStringLiteral("ChannelCount")).toInt(), c.serials.size());
        for (int i = 0; i < c.serials.size(); ++i) {
            TDocGasLogger *channel = read->GetChannel(i);
            EXPECT_EQ(channel->GetPropertyText(QStringLiteral("SerialNumber")), c.serials[i]);
            const TGasMixSetups got = channel->GetGases();
            ASSERT_EQ(got.size(), 2) << "only the flow gases";
            EXPECT_EQ(got[0].SignalName, QStringLiteral("FlowIst"));
            EXPECT_EQ(got[0].ChannelIndex, QStringLiteral("2")) << "the element's position";
            EXPECT_EQ(got[0].Description, IDTransformer.GetDisplayName(QStringLiteral("FlowIst")))
                << "a file without labels shows the signal's name";
            EXPECT_EQ(got[1].ChannelIndex, QStringLiteral("0"));
            EXPECT_DOUBLE_EQ(got[1].Percentage, 25);
            EXPECT_TRUE(got[1].ShowInView);
        }
    }
}

TEST_F(MixFile, ADamagedFileLeavesTheOpenProjectAsItWas)
{
    struct Case {
        const char *what;
        QString text;
        int result;
    };
    // The two results separate two kinds of failure. -11 is for text that is no complete mixer
    // document: cut off, with another root element, empty, or with a document type that declares
    // an entity. -10 is for a document that can be parsed but holds a value the reader cannot use.
    const Case cases[] = {
        {"cut short",
         QStringLiteral("<?xml version=\"1.0\"?><MixProject>") + configuration(dateText(), QStringLiteral("true")),
         -11},
        {"no mixer file", QStringLiteral("<?xml version=\"1.0\"?><Project/>"), -11},
        {"empty", QString(), -11},
        {"a document type with an entity",
         QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE MixProject [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                        "<MixProject ProjectName=\"&e;\"/>"),
         -11},
        {"a flag that is none",
         QStringLiteral("<MixProject>") + configuration(dateText(), QStringLiteral("maybe")) +
             QStringLiteral("</MixProject>"),
         -10},
        {"a date of another format",
         QStringLiteral("<MixProject>") + configuration(QStringLiteral("31.31.2024x"), QStringLiteral("true")) +
             QStringLiteral("</MixProject>"),
         -10},
    };
    // The open project gets one channel and the total set-point mode, while the damaged files hold
    // no channel and, where they have a configuration, the other mode. Anything leaking from a
    // failed read would change one of the two.
    gasChannel(project, kA, {{QStringLiteral("FlowSoll"), 100}});
    project.SetPropertyByName(QStringLiteral("MixMode"), MIX_MODE_TOTAL_SETPOINT);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        const QString file = writeFile(QStringLiteral("Bad.mix"), c.text);
        TMixDocProject probe;
        EXPECT_EQ(probe.ReadXml(file), c.result);
        EXPECT_FALSE(probe.GetReadError().isEmpty());
        EXPECT_EQ(TMixDocProject::OpenMixProject(file), nullptr);
        ASSERT_EQ(ui.count(), 1);
        // The path is shown with the platform's own separators, so the expected path has to be
        // converted before it is searched for.
        EXPECT_TRUE(ui.texts().first().contains(QDir::toNativeSeparators(file)));
        EXPECT_EQ(project.GetChannelCount(), 1);
        EXPECT_EQ(project.GetMixMode(), MIX_MODE_TOTAL_SETPOINT);
    }
}

// A project still named "default" is kept as "default.mix" in the program folder when it is let go,
// without a question; one under a name of its own asks, naming a mixer project.
TEST_F(MixFile, ADefaultProjectIsKeptWithoutAQuestionANamedOneAsksAndAFailedSaveKeepsItModified)
{
    const QString kept = path(QStringLiteral("default.mix"));
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(QString(separator).toStdString());
        platform::setDecimalSeparator(separator);
        TMixDocProject fresh;
        // Opening with an empty name gives the project the default name, and that name is what
        // lets QuerySave write it without asking.
        ASSERT_TRUE(fresh.Open(QString()));
        // Shares with a fraction, so that the file really depends on the decimal mark of the pass.
        gasChannel(fresh, kA, {{QStringLiteral("FlowSoll"), 40.5}});
        gasChannel(fresh, kB, {{QStringLiteral("FlowSoll"), 59.5}});
        fresh.SetModified(true);
        ui.clear();
        EXPECT_TRUE(fresh.QuerySave(true));
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        EXPECT_FALSE(fresh.IsModified());
        std::unique_ptr<TMixDocProject> read = TMixDocProject::OpenMixProject(kept);
        ASSERT_NE(read, nullptr) << ui.texts().join('|').toStdString();
        ASSERT_EQ(read->GetChannelCount(), 2);
        EXPECT_DOUBLE_EQ(read->GetChannel(0)->GetSignal(0).Percentage, 40.5);
        EXPECT_DOUBLE_EQ(read->GetChannel(1)->GetSignal(0).Percentage, 59.5);
        // Removed so that the next pass cannot read the file of this one and so pass without
        // having saved anything.
        ASSERT_TRUE(QFile::remove(kept));
    }

    // Under a name of its own it asks first; Cancel keeps it as it is.
    project.SetFile(path(QStringLiteral("Named.mix")));
    gasChannel(project, kA, {{QStringLiteral("FlowSoll"), 100}});
    project.SetModified(true);
    ui.clear();
    // The answer has to be queued before QuerySave, which shows its box and waits for a result
    // during the call.
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    // False tells the caller not to let the project go. After Cancel no file may exist and the
    // project must still count as modified, or the next close would lose the changes without a
    // question.
    EXPECT_FALSE(project.QuerySave(true));
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes().first().caption, QStringLiteral("Trelvan, Mischer Project"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Named.mix"))));
    EXPECT_TRUE(project.IsModified());

    // A default project whose folder cannot take the file: the user learns it, and it stays modified.
    project.SetFile(path(QStringLiteral("no such folder/default.mix")));
    ui.clear();
    // QuerySave handles the failed write itself: it shows the error in one box and returns false,
    // the same result as Cancel. Save, called directly further down, throws the error to its
    // caller.
    EXPECT_FALSE(project.QuerySave(true)) << "a file not written was taken as kept";
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_TRUE(ui.messageBoxes().first().text.startsWith(SLanguageManager::getText(1041)));
    EXPECT_TRUE(project.IsModified());

    // A file that cannot be written: the error names it, and the project stays modified.
    const QString unwritable = path(QStringLiteral("no such folder/Mix.mix"));
    project.SetFile(unwritable);
    try {
        project.Save();
        ADD_FAILURE() << "the failed save was taken as done";
    } catch (const CExceptions &e) {
        // CExceptions is a collection, and the reason is its first entry. The text is only
        // compared at its start because more follows it, such as the path.
        EXPECT_TRUE(e.first().getMessage().startsWith(SLanguageManager::getText(1041)));
    }
    EXPECT_TRUE(project.IsModified());

    // The same project saves without trouble once its folder exists. The failed attempts must not
    // have damaged it, so its channel is still expected in the file.
    project.SetFile(path(QStringLiteral("Mix.mix")));
    project.Save();
    EXPECT_FALSE(project.IsModified());
    EXPECT_TRUE(fileBytes(path(QStringLiteral("Mix.mix"))).contains("<GasNode"));
}

TEST_F(MixFile, AMixThatCannotRunIsRefusedWithItsReason)
{
    using S = QList<QPair<QString, double>>;
    // channels holds the gases of each channel in order, first is the role handed in for the first
    // channel's instrument, and text is the number of the reason, with 0 for a mix that can run.
    struct Case {
        const char *what;
        int mode;
        QList<S> channels;
        TMixDocProject::TRole first;
        int text;
        // The default of -1 matches no channel index, so rows that leave it out have every channel
        // switched on.
        int off = -1; // the channel switched off
    };
    const QString soll = QStringLiteral("FlowSoll");
    const QString ist = QStringLiteral("FlowIst");
    // In total set-point mode the shares must come to 100 within a small band: 60 + 40.00005
    // passes and 60 + 40.1 does not. In meter-reference mode the sum is free, as 0 and 50 show,
    // but the first channel may not be a controller and each controller that is on needs a share.
    // Both modes need at least two channels.
    const Case cases[] = {
        {"no channel", MIX_MODE_TOTAL_SETPOINT, {}, TMixDocProject::Controller, 1015},
        {"no channel, meter reference", MIX_MODE_METER_REFERENCE, {}, TMixDocProject::Meter, 1016},
        {"one channel", MIX_MODE_TOTAL_SETPOINT, {{{soll, 100}}}, TMixDocProject::Controller, 1016},
        {"shares within the band",
         MIX_MODE_TOTAL_SETPOINT,
         {{{soll, 60}}, {{soll, 40.00005}}},
         TMixDocProject::Controller,
         0},
        {"shares short of 100",
         MIX_MODE_TOTAL_SETPOINT,
         {{{soll, 60}}, {{soll, 40.1}}},
         TMixDocProject::Controller,
         1015},
        {"a channel without share",
         MIX_MODE_TOTAL_SETPOINT,
         {{{soll, 100}}, {{soll, 0}}},
         TMixDocProject::Controller,
         1250},
        {"a meter first", MIX_MODE_METER_REFERENCE, {{{ist, 0}}, {{soll, 50}}}, TMixDocProject::Meter, 0},
        {"a controller first", MIX_MODE_METER_REFERENCE, {{{ist, 0}}, {{soll, 50}}}, TMixDocProject::Controller, 1018},
        // An instrument not listed first gives the reference 0: its controllers are dosed with 0.
        {"an unlisted first", MIX_MODE_METER_REFERENCE, {{{ist, 0}}, {{soll, 50}}}, TMixDocProject::NotListed, 0},
        {"a controller without share",
         MIX_MODE_METER_REFERENCE,
         {{{ist, 0}}, {{soll, 0}}},
         TMixDocProject::Meter,
         1251},
        // Only the channels that are switched on are dosed: only they make the mixture.
        {"a share switched off",
         MIX_MODE_TOTAL_SETPOINT,
         {{{soll, 70}}, {{soll, 30}}},
         TMixDocProject::Controller,
         1270,
         1},
        {"the whole mixture switched on besides one switched off",
         MIX_MODE_TOTAL_SETPOINT,
         {{{soll, 40}}, {{soll, 60}}, {{soll, 30}}},
         TMixDocProject::Controller,
         0,
         2},
        // The meter is read and gives the reference whatever its switch.
        {"the reference meter switched off",
         MIX_MODE_METER_REFERENCE,
         {{{ist, 0}}, {{soll, 50}}},
         TMixDocProject::Meter,
         0,
         0},
        {"a controller without share switched off",
         MIX_MODE_METER_REFERENCE,
         {{{ist, 0}}, {{soll, 50}}, {{soll, 0}}},
         TMixDocProject::Meter,
         0,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new project for each row, since channels would otherwise pile up from one row to the
        // next.
        TMixDocProject mix;
        mix.SetPropertyByName(QStringLiteral("MixMode"), c.mode);
        for (int i = 0; i < c.channels.size(); ++i) {
            // Channel i gets the serial number 40000001 + i. These numbers are not among the
            // listed instruments, which does not matter because the role of the first one is
            // passed to CheckMixSetup.
            TDocGasLogger *channel = gasChannel(mix, QString::number(40000001 + i), c.channels[i]);
            // The meter's one gas is its measured flow.
            if (c.channels[i].size() == 1 && c.channels[i][0].first == ist)
                channel->FindSignal(ist)->SignalState = TGasMixSetup::MeasuredGas;
            channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, i != c.off);
        }
        QString named;
        EXPECT_EQ(mix.CheckMixSetup(c.first, &named), c.text);
        // The serial number is filled in for reason 1270 alone, where it names the channel that is
        // off: off = 1 gives 40000002. For all other results it must stay empty.
        EXPECT_EQ(named, c.text == 1270 ? QString::number(40000001 + c.off) : QString());
    }
}

} // namespace

namespace {

TEST_F(MixFile, AProjectWithoutAFileStartsEmptyAndKnowsItsPropertiesByName)
{
    // The project is given a channel and a changed sample rate first, so the empty state and the
    // defaults checked below can only come from Open.
    gasChannel(project, kA, {{QStringLiteral("FlowSoll"), 100}});
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 1.0);
    EXPECT_TRUE(project.Open(QString()));
    EXPECT_EQ(project.GetChannelCount(), 0);
    EXPECT_EQ(project.GetRunState(), RUN_STATE_NONE);
    EXPECT_DOUBLE_EQ(project.GetPropertyByName(QStringLiteral("SampleRate")).toDouble(), 1.15741E-6);
    EXPECT_DOUBLE_EQ(project.GetPropertyByName(QStringLiteral("MaxXAxis")).toDouble(), 0.000231481);
    EXPECT_TRUE(project.GetPropertyByName(QStringLiteral("NeverEnding")).toBool());
    EXPECT_EQ(project.GetPropertyText(QStringLiteral("FileName")), TDocument::GetDefaultName());
    EXPECT_EQ(project.GetPropertyText(QStringLiteral("FileExt")), QStringLiteral("mix"));

    struct Case {
        const char *name;
        int index;
        QVariant value;
    };
    // The indexes are written as numbers so that a property moved to another place is noticed.
    // SigActionColumn stands for a name this project does not know and has to give -1.
    const Case cases[] = {
        {"ChannelCount", 17, 0},    {"RunState", 18, RUN_STATE_NONE}, {"MixMode", 19, MIX_MODE_METER_REFERENCE},
        {"SollWertMix", 20, 12.5f}, {"SumOfAllFlows", 21, 250.0},     {"SigActionColumn", -1, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(project.GetPropertyIndex(QLatin1String(c.name)), c.index);
        // For these rows only the name and index are checked. An unknown name has no property to
        // set, and the channel count and run state are left as Open set them.
        if (c.index < 0 || c.index == TMixDocProject::PROP_RUN_STATE || c.index == 17)
            continue;
        // SetProperty reports success with true, while GetProperty returns the index it was asked
        // for and puts the value into read. 12.5 has an exact float form, so the comparison as
        // double needs no tolerance.
        EXPECT_TRUE(project.SetProperty(c.index, c.value));
        QVariant read;
        EXPECT_EQ(project.GetProperty(c.index, read), c.index);
        EXPECT_EQ(read.toDouble(), c.value.toDouble());
    }
    // The values set by index must also arrive in the typed getters, which shows that both ways
    // reach the same data.
    EXPECT_EQ(project.GetMixMode(), MIX_MODE_METER_REFERENCE);
    EXPECT_FLOAT_EQ(project.GetSollWertMix(), 12.5f);
}

} // namespace
