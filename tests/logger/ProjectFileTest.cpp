// The data-logger project as a document: a new project's settings, the channel and column upkeep,
// the project file read from a fixture of known content and written back line for line, the two
// damaged lines a reader refuses, opening into a new project, and saving that asks for a name and
// never takes a failed or cancelled save for a saved one.

#include "ProjectFixture.h"

#include "CException.h"
#include "DateTime.h"
#include "FileWriteLimit.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <functional>
#include <iterator>
#include <malloc.h>
#include <memory>

using namespace loggertest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

class ProjectFile : public ::testing::Test
{
protected:
    ProjectFile() { SLanguageManager::setLanguage(QStringLiteral("DE")); }

    // TwoChannels.tprj with the first channel's two data lines replaced by `data` (each line without
    // its opening tab), written as `name` in the test's folder; empty when it could not be made.
    QString withDataLines(const QString &name, const QStringList &data)
    {
        QStringList lines = fileLines(fixture(QStringLiteral("TwoChannels.tprj")));
        const int at = int(lines.indexOf(QStringLiteral("\t45318.5\t12.5\t 21.75\t 1\t \t ")));
        EXPECT_GE(at, 0);
        if (at < 0)
            return QString();
        lines.removeAt(at + 1);
        lines.removeAt(at);
        for (int i = 0; i < data.size(); ++i)
            lines.insert(at + i, QLatin1Char('\t') + data[i]);
        const QString file = folder.file(name);
        if (!platform::writeLatin1Lines(file, lines)) {
            ADD_FAILURE() << file.toStdString();
            return QString();
        }
        return file;
    }
    // A data line as the program keeps it once read: the time stamp as a number and as logged, the
    // three cells' texts (empty for no value, "." as the decimal mark) and the last value.
    struct TKeptLine {
        const char *trace, *time, *loggedTime, *flow, *temperature, *alarm, *last;
    };
    // Opens `file` under each decimal mark: every line comes back, and is logged in `log`, as kept.
    void expectKeptUnderBothMarks(const QString &file, const QString &log, const std::vector<TKeptLine> &kept)
    {
        for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
            SCOPED_TRACE(std::string(1, char(mark.unicode())));
            platform::ScopedFormatSettings formats(mark,
                                                   mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
            const auto withMark = [mark](const char *text) {
                return QString::fromLatin1(text).replace(QLatin1Char('.'), mark);
            };
            std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(file);
            ASSERT_TRUE(read);
            EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
            TDocDataLogger *channel = read->GetChannel(0);
            ASSERT_EQ(channel->GetValueCount(), int(kept.size()));
            const QStringList logged = fileLines(folder.file(log));
            ASSERT_EQ(logged.size(), int(kept.size()) + 1) << logged.join('|').toStdString();
            for (int i = 0; i < int(kept.size()); ++i) {
                const TKeptLine &line = kept[std::size_t(i)];
                SCOPED_TRACE(line.trace);
                const TDataLogValue sample = channel->GetValue(i);
                EXPECT_EQ(sample.GetX(), QString::fromLatin1(line.time).toDouble());
                const struct {
                    const char *key, *text;
                } values[] = {{"FlowIst", line.flow}, {"Temperatur", line.temperature}, {"xActionNo1", line.alarm}};
                for (const auto &v : values) {
                    QString text;
                    EXPECT_EQ(sample.FindValue(QLatin1String(v.key), text), *v.text != 0) << v.key;
                    EXPECT_EQ(text, withMark(v.text)) << v.key;
                }
                EXPECT_EQ(sample.GetLastValue(), withMark(line.last));
                EXPECT_EQ(logged.at(i + 1), withMark(line.loggedTime) + "\t" + withMark(line.flow) + "\t " +
                                                withMark(line.temperature) + "\t " + withMark(line.alarm) + "\t \t ");
            }
        }
    }
    // A copy of a fixture in the test's folder (its logs are rebuilt beside it when it is read).
    QString copyOf(const QString &name, const QString &as = QString())
    {
        const QString target = folder.file(as.isEmpty() ? name : as);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(fixture(name), target));
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }

    // A fixture copy with one line replaced.
    QString damagedCopy(const QString &line, const QString &by)
    {
        QStringList lines = fileLines(fixture(QStringLiteral("TwoChannels.tprj")));
        const int at = int(lines.indexOf(line));
        EXPECT_GE(at, 0) << line.toStdString();
        lines[at] = by;
        const QString target = folder.file(QStringLiteral("Damaged.tprj"));
        EXPECT_TRUE(platform::writeLatin1Lines(target, lines));
        return target;
    }

    static double number(TDocDataLoggerProject &p, const char *name)
    {
        return p.GetPropertyByName(QLatin1String(name)).toDouble();
    }

    testsupport::TestProgramFolder folder;
    platform::SteppingClock clock{QDateTime(QDate(2024, 1, 26), QTime(12, 0))};
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    platform::ScopedFormatSettings separators{QLatin1Char('.'), QLatin1Char(',')};
};

TEST_F(ProjectFile, ANewProjectStartsWithTheDefaults)
{
    for (const QString &name : {QString(), folder.file(QStringLiteral("missing.tprj"))}) {
        SCOPED_TRACE(name.toStdString());
        TDocDataLoggerProject p;
        p.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 1.0);
        p.SetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, false);
        p.AddChannel(QStringLiteral("40012345"));
        EXPECT_FALSE(p.Open(name));
        EXPECT_EQ(p.GetRunState(), RUN_STATE_NONE);
        EXPECT_EQ(number(p, "StartLogging"), 0);
        EXPECT_EQ(number(p, "StopLogging"), 0);
        EXPECT_TRUE(p.GetPropertyByName("NeverEnding").toBool());
        EXPECT_NEAR(number(p, "SampleRate") * platform::kMsPerDay, 100.0, 0.01);
        EXPECT_NEAR(number(p, "MaxXAxis") * platform::kMsPerDay, 20000.0, 1.0);
        EXPECT_EQ(p.GetPropertyByName("ChannelCount").toInt(), 0);
        EXPECT_EQ(p.GetPropertyByName("SigActionColumn").toInt(), 1);
        EXPECT_EQ(p.GetSigMajorActions().size(), 1);
        EXPECT_EQ(p.GetPropertyText("FileName"), TDocument::GetDefaultName());
        EXPECT_EQ(p.GetPropertyText("FileExt"), "tprj");
        EXPECT_EQ(p.GetPropertyText("Description"), QStringLiteral("Datalogger Project"));
    }
    TDocDataLoggerProject p;
    p.Open(QString());
    p.SetFile(folder.file(QStringLiteral("New.tprj")));
    p.SetModified(true);
    p.Save();
    const QStringList lines = fileLines(folder.file(QStringLiteral("New.tprj")));
    ASSERT_GE(lines.size(), 16);
    EXPECT_EQ(lines.mid(3, 13),
              (QStringList{"X-Einstellungen", "StartLogging   :0.000000000E+0", "StopLogging    :0.000000000E+0",
                           "NeverEnding    :1", "MaxXAxis       :2.314810000E-4", "SampleRate     :1.157410000E-6",
                           "ChannelCount   :0", "SigActionCount :1", " MajorAction \t::::0:0:", "", "DocDataLoggers",
                           "Count  :0", ""}));
}

TEST_F(ProjectFile, TheFixtureReadsToItsModel)
{
    const QString file = copyOf(QStringLiteral("TwoChannels.tprj"));
    TDocDataLoggerProject p;
    RecordingView view;
    p.AddView(&view);
    ASSERT_TRUE(p.Open(file));
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
    EXPECT_EQ(p.GetRunState(), RUN_STATE_NONE);
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(p.GetFile(), file);
    EXPECT_EQ(view.count(WM_DOC_CHANGED), 1);

    EXPECT_EQ(number(p, "StartLogging"), 45318.5);
    EXPECT_EQ(number(p, "StopLogging"), 45319.0);
    EXPECT_FALSE(p.GetPropertyByName("NeverEnding").toBool());
    EXPECT_DOUBLE_EQ(number(p, "MaxXAxis"), 6.94444E-4);
    EXPECT_DOUBLE_EQ(number(p, "SampleRate"), 1.15741E-5);
    EXPECT_EQ(p.GetPropertyByName("SigActionColumn").toInt(), 2);
    ASSERT_EQ(p.GetSigMajorActions().size(), 2);
    EXPECT_EQ(p.GetSigMajorActions()[0].Text1, "Alarm high");
    EXPECT_EQ(p.GetSigMajorActions()[0].Text2, "Beep");
    EXPECT_EQ(p.GetSigMajorActions()[0].Text3, "Stop");
    EXPECT_EQ(p.GetSigMajorActions()[1].Text1, "");

    ASSERT_EQ(p.GetChannelCount(), 2);
    TDocDataLogger *first = p.GetChannel(0);
    EXPECT_EQ(first->GetPropertyText("SerialNumber"), "40012345");
    EXPECT_EQ(first->GetPropertyByName("ChannelIndex").toInt(), 0);
    EXPECT_TRUE(first->GetPropertyByName("ChannelOnOff").toBool());
    ASSERT_EQ(first->GetSignalCount(), 2);
    const TSignalSetup flow = *first->GetSignal(0);
    EXPECT_EQ(flow.SignalName, "FlowIst");
    EXPECT_EQ(flow.Colour, 255);
    EXPECT_TRUE(flow.Visible);
    EXPECT_EQ(flow.Bezeichner, "Flow");
    EXPECT_EQ(flow.GetScaleYMax(), 100.0);
    EXPECT_EQ(flow.GetScaleYUnit(), "ln/min");
    EXPECT_EQ(first->GetSignal(1)->SignalName, "Temperatur");
    EXPECT_EQ(first->GetSignal(1)->GetScaleYMin(), -10.0);
    ASSERT_EQ(first->GetSigActions().size(), 2);
    EXPECT_TRUE(first->GetSigActions()[0].IsActive());
    EXPECT_EQ(first->GetSigActions()[0].SignalName, "FlowIst");
    EXPECT_EQ(first->GetSigActions()[0].GetComparator(), ">");
    EXPECT_EQ(first->GetSigActions()[0].GetReference(), "10");
    EXPECT_FALSE(first->GetSigActions()[1].IsActive());

    const TDataLogValues samples = first->GetValues();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0].GetX(), 45318.5);
    EXPECT_EQ(samples[0].GetValueOrZero("FlowIst"), "12.5");
    EXPECT_EQ(samples[0].GetValueOrZero("Temperatur"), "21.75");
    EXPECT_EQ(samples[0].GetValueOrZero("xActionNo1"), "1");
    QString none;
    EXPECT_FALSE(samples[0].FindValue("xActionNo2", none)) << "the spare column is not read";
    EXPECT_EQ(samples[1].GetValueOrZero("FlowIst"), "8.25");
    EXPECT_EQ(samples[1].GetValueOrZero("xActionNo1"), "0");

    TDocDataLogger *second = p.GetChannel(1);
    EXPECT_EQ(second->GetPropertyText("SerialNumber"), "60000005");
    EXPECT_EQ(second->GetPropertyByName("ChannelIndex").toInt(), 1);
    EXPECT_FALSE(second->GetPropertyByName("ChannelOnOff").toBool());
    EXPECT_EQ(second->GetPropertyByName("ViewMode").toInt(), 1);
    EXPECT_EQ(second->GetScriptLines(), (QStringList{"STEP 10", "WAIT 5"}));
    EXPECT_EQ(second->GetValueCount(), 0) << "its \"Channel: \" line ends in a tab and names no channel";
    ASSERT_EQ(second->GetSigActions().size(), 2);

    // The first channel's log was rebuilt beside the file, line by line.
    EXPECT_EQ(fileBytes(folder.file(QStringLiteral("TwoChannels/CH1.log"))),
              "DateTime\tFlowIst\t Temperatur\t Alarm1\t Alarm2\t \r\n"
              "45318.5\t12.5\t 21.75\t 1\t \t \r\n"
              "45318.5000115741\t8.25\t 21.5\t 0\t \t \r\n");
}

TEST_F(ProjectFile, SavingTheFixtureAgainWritesItLineForLine)
{
    TDocDataLoggerProject p;
    ASSERT_TRUE(p.Open(copyOf(QStringLiteral("TwoChannels.tprj"))));
    // Saved under another name: the samples still come from the logs the reading rebuilt.
    const QString again = folder.file(QStringLiteral("Again.tprj"));
    p.SetFile(again);
    p.SetModified(true);
    p.Save();
    EXPECT_FALSE(p.IsModified());
    QStringList expected = fileLines(fixture(QStringLiteral("TwoChannels.tprj")));
    const QStringList written = fileLines(again);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written[0], QLocale::system().toString(QDate(2024, 1, 26), QLocale::ShortFormat) + "   Project-File");
    expected.removeFirst();
    EXPECT_EQ(written.mid(1), expected);
    EXPECT_TRUE(fileBytes(again).endsWith("\r\n")) << "every line ends in CRLF";
}

TEST_F(ProjectFile, SaveOpenSaveGivesTheSameLinesUnderEitherSeparator)
{
    struct Case {
        QChar decimal, thousands;
    };
    for (const Case c : {Case{QLatin1Char('.'), QLatin1Char(',')}, Case{QLatin1Char(','), QLatin1Char('.')}}) {
        SCOPED_TRACE(std::string(1, char(c.decimal.unicode())));
        platform::ScopedFormatSettings formats(c.decimal, c.thousands);
        const platform::TDateTime start = platform::encodeDateTime(QDate(2024, 3, 5), QTime(13, 14, 15));
        const platform::TDateTime stop = platform::encodeDateTime(QDate(2024, 3, 6), QTime(7, 8, 9));
        const QString first = folder.file(QStringLiteral("First.tprj"));
        const QString second = folder.file(QStringLiteral("Second.tprj"));
        {
            TDocDataLoggerProject p;
            p.ApplyDefaults();
            p.SetProperty(TDocDataLoggerProject::PROP_START_LOGGING, start);
            p.SetProperty(TDocDataLoggerProject::PROP_STOP_LOGGING, stop);
            p.SetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, false);
            p.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 2.5 / 86400.0);
            p.GetSigMajorActions()[0].Text1 = QStringLiteral("Ventil zu");
            TDocDataLogger *a = p.AddChannel(QStringLiteral("40012345"));
            a->AddSignalByName(QStringLiteral("FlowIst"));
            a->AddSignalByName(QStringLiteral("Temperatur"));
            TDocDataLogger *b = p.AddChannel(QStringLiteral("60000005"));
            b->AddSignalByName(QStringLiteral("Druck"));
            b->GetScriptLines() << QStringLiteral("RAMP 5 10");
            p.SetFile(first);
            p.CreateLogFiles();
            TDataLogValue sample;
            sample.SetX(start);
            sample.SetY(QStringLiteral("FlowIst"), QStringLiteral("1") + c.decimal + QStringLiteral("5"));
            sample.SetY(QStringLiteral("Temperatur"), QStringLiteral("20"));
            a->AddLoggedValue(sample, true);
            p.SetModified(true);
            p.Save();
            ASSERT_FALSE(p.IsModified());
        }
        std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(first);
        ASSERT_TRUE(read);
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        EXPECT_LE(std::abs(platform::millisecondsBetween(start, number(*read, "StartLogging"))), 1000);
        EXPECT_LE(std::abs(platform::millisecondsBetween(stop, number(*read, "StopLogging"))), 1000);
        EXPECT_EQ(read->GetChannel(0)->GetValue(0).GetValueOrZero("FlowIst"), QStringLiteral("1") + c.decimal + "5");
        read->SetFile(second);
        read->SetModified(true);
        read->Save();
        const QStringList a = fileLines(first);
        const QStringList b = fileLines(second);
        ASSERT_GT(a.size(), 20);
        EXPECT_EQ(a.mid(1), b.mid(1));
        EXPECT_TRUE(a.contains(QStringLiteral("SampleRate     :2") + c.decimal + "893518519E-5"));
    }
}

TEST_F(ProjectFile, ADamagedFileIsRefusedAtTheLineItExpected)
{
    struct Case {
        QString line, by;
        int errorLine;
    };
    const Case cases[] = {
        {QStringLiteral("X-Einstellungen"), QStringLiteral("X-Settings"), 758},
        {QStringLiteral("DocDataLoggers"), QStringLiteral("DocDataLogger"), 800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QString file = damagedCopy(c.line, c.by);
        try {
            TDocDataLoggerProject::OpenProject(file);
            ADD_FAILURE() << "read without a word";
        } catch (const CExceptions &e) {
            EXPECT_EQ(e.first().getLine(), c.errorLine);
            EXPECT_EQ(e.first().getFileName(), "TDocDataLoggerProject");
            EXPECT_EQ(e.first().getCode(), 0);
            EXPECT_TRUE(e.first().getMessage().startsWith(t(597)));
            EXPECT_TRUE(e.first().getMessage().contains(c.line));
        }
    }
}

// Opening reads into a project of its own: the one the user has stays as it is until the new one
// was read whole, whatever the file holds.
TEST_F(ProjectFile, OpeningReadsIntoANewProjectAndLeavesTheCurrentOneAlone)
{
    TDocDataLoggerProject current;
    ASSERT_TRUE(current.Open(copyOf(QStringLiteral("TwoChannels.tprj"))));
    const QByteArray log = fileBytes(folder.file(QStringLiteral("TwoChannels/CH1.log")));
    const QString damaged = damagedCopy(QStringLiteral("DocDataLoggers"), QString());

    EXPECT_THROW(TDocDataLoggerProject::OpenProject(damaged), CExceptions);
    EXPECT_FALSE(TDocDataLoggerProject::OpenProject(folder.file(QStringLiteral("missing.tprj"))));
    std::unique_ptr<TDocDataLoggerProject> other = TDocDataLoggerProject::OpenProject(
        copyOf(QStringLiteral("TwoChannels.tprj"), QStringLiteral("Other.tprj")));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetChannelCount(), 2);

    EXPECT_EQ(current.GetChannelCount(), 2);
    EXPECT_EQ(current.GetChannel(0)->GetValueCount(), 2);
    EXPECT_EQ(number(current, "SampleRate"), 1.15741E-5);
    EXPECT_EQ(current.GetPropertyText("FileName"), "TwoChannels");
    EXPECT_EQ(fileBytes(folder.file(QStringLiteral("TwoChannels/CH1.log"))), log);
}

TEST_F(ProjectFile, ChannelsAreAddedOnceAndNumberedByTheirPlace)
{
    TDocDataLoggerProject p;
    p.ApplyDefaults();
    p.SetFile(folder.file(QStringLiteral("Run.tprj")));
    for (const char *serial : {"40000001", "40000002", "40000003"})
        ASSERT_TRUE(p.AddChannel(QLatin1String(serial)));
    EXPECT_EQ(p.AddChannel(QStringLiteral("40000002")), nullptr);
    EXPECT_EQ(p.GetChannelCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.GetChannel(i)->GetSigActions().size(), 1) << "a channel holds one rule per column";
    p.CreateLogFiles();
    const QString ch2 = folder.file(QStringLiteral("Run/CH2.log"));
    ASSERT_TRUE(QFile::exists(ch2));

    p.DeleteChannel(QStringLiteral("40000002"));
    EXPECT_EQ(p.GetChannelCount(), 2);
    EXPECT_EQ(p.GetPropertyByName("ChannelCount").toInt(), 2);
    TDocDataLogger *last = p.GetChannel(1);
    EXPECT_EQ(last->GetPropertyText("SerialNumber"), "40000003");
    EXPECT_EQ(last->GetPropertyByName("ChannelIndex").toInt(), 1);
    EXPECT_EQ(last->GetLogFileName(), ch2);
    EXPECT_FALSE(QFile::exists(ch2)) << "the log of the channel that had the place would mix with the new one's";
    EXPECT_EQ(p.GetChannel(2), nullptr);
    EXPECT_EQ(p.GetChannel(-1), nullptr);
    EXPECT_EQ(p.GetChannelBySerial(QStringLiteral("40000002")), nullptr);

    p.DeleteAllChannels();
    EXPECT_EQ(p.GetChannelCount(), 0);
}

TEST_F(ProjectFile, OneSpareColumnFollowsTheLastActiveRule)
{
    TDocDataLoggerProject p;
    p.ApplyDefaults();
    RecordingView view;
    p.AddView(&view);
    for (const char *serial : {"40000001", "40000002", "40000003"})
        p.AddChannel(QLatin1String(serial));
    auto activate = [&](int channel, int rule, bool on) {
        TSigActions &rules = p.GetChannel(channel)->GetSigActions();
        while (rules.size() < rule)
            p.AddSigActionColumn();
        rules[rule - 1].SetActive(on);
        p.UpdateSigActionColumns();
    };
    struct Step {
        int channel, rule;
        bool on;
        int columns;
    };
    const Step steps[] = {{0, 1, false, 1}, {0, 2, true, 3}, {2, 4, true, 5}, {2, 4, false, 3}, {0, 2, false, 1}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.rule);
        activate(s.channel, s.rule, s.on);
        EXPECT_EQ(p.GetSigActionColumn(), s.columns);
        EXPECT_EQ(p.GetSigMajorActions().size(), s.columns);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.GetChannel(i)->GetSigActions().size(), s.columns) << i;
    }
    EXPECT_GT(view.count(WM_DOC_CHANGED), 0);
}

// Deleting a signal switches its rules off, and the columns that no active rule needs any more go:
// one spare column stays after the last active rule of any channel, in every channel and its log.
TEST_F(ProjectFile, DeletingASignalDropsTheColumnsOfItsRules)
{
    TDocDataLoggerProject p;
    p.ApplyDefaults();
    p.SetFile(folder.file(QStringLiteral("Rules.tprj")));
    for (const char *serial : {"40000001", "40000002", "40000003"})
        p.AddChannel(QLatin1String(serial));
    TDocDataLogger *first = p.GetChannel(0);
    TDocDataLogger *third = p.GetChannel(2);
    first->AddSignalByName(QStringLiteral("FlowIst"));
    first->AddSignalByName(QStringLiteral("Temperatur"));
    third->AddSignalByName(QStringLiteral("FlowIst"));
    const auto activate = [&](TDocDataLogger *channel, int rule, const QString &signal) {
        while (p.GetSigActionColumn() < rule)
            p.AddSigActionColumn();
        TSigAction &r = channel->GetSigActions()[rule - 1];
        r.SetSignalName(signal);
        r.SetComparator(QStringLiteral(">"));
        r.SetActive(true);
        p.UpdateSigActionColumns();
    };
    activate(first, 4, QStringLiteral("Temperatur"));
    activate(third, 2, QStringLiteral("FlowIst"));
    ASSERT_EQ(p.GetSigActionColumn(), 5);

    const auto expectColumns = [&](int columns) {
        EXPECT_EQ(p.GetSigActionColumn(), columns);
        EXPECT_EQ(p.GetSigMajorActions().size(), columns);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.GetChannel(i)->GetSigActions().size(), columns) << i;
    };
    first->DeleteSignal(QStringLiteral("Temperatur"));
    EXPECT_FALSE(first->HasSignal(QStringLiteral("Temperatur")));
    expectColumns(3);
    p.CreateLogFiles();
    EXPECT_EQ(fileLines(first->GetLogFileName()).value(0),
              QStringLiteral("DateTime\tFlowIst\t Alarm1\t Alarm2\t Alarm3\t "));

    third->DeleteSignal(QStringLiteral("FlowIst"));
    EXPECT_FALSE(third->GetSigActions().value(1).IsActive());
    expectColumns(1);
}

// Every line is written whole and read back whole, however long: a channel of many signals whose
// sample lines run past 2,000 characters, a label and a set-point script line that long, and script
// lines with colons and tabs, under either decimal separator. The samples come from the channels, so
// a channel that never logged has none.
TEST_F(ProjectFile, LongLinesAndScriptLinesComeBackWhole)
{
    struct Case {
        QChar decimal, thousands;
    };
    for (const Case c : {Case{QLatin1Char('.'), QLatin1Char(',')}, Case{QLatin1Char(','), QLatin1Char('.')}}) {
        SCOPED_TRACE(std::string(1, char(c.decimal.unicode())));
        platform::ScopedFormatSettings formats(c.decimal, c.thousands);
        const QString file = folder.file(QStringLiteral("Long.tprj"));
        const QString label = QString(2100, QLatin1Char('L'));
        const QStringList script{QStringLiteral("WAIT 5 ; hold: 5 s"), QStringLiteral("note:\tSTEP 3"),
                                 QStringLiteral("STEP 1 ") + QString(2500, QLatin1Char(' ')) + QStringLiteral("; end")};
        QStringList names;
        for (int i = 0; i < 300; ++i)
            names << QStringLiteral("Signal%1").arg(i, 3, 10, QLatin1Char('0'));
        {
            TDocDataLoggerProject p;
            p.ApplyDefaults();
            p.SetFile(file);
            TDocDataLogger *wide = p.AddChannel(QStringLiteral("40000001"));
            for (const QString &name : names)
                wide->AddSignalByName(name);
            TDocDataLogger *scripted = p.AddChannel(QStringLiteral("40000002")); // never logged
            scripted->AddSignalByName(QStringLiteral("FlowSoll"))->Bezeichner = label;
            scripted->GetScriptLines() = script;
            p.CreateLogFiles();
            for (int s = 0; s < 2; ++s) {
                TDataLogValue sample;
                sample.SetX(45000.5 + s);
                for (int i = 0; i < names.size(); ++i)
                    sample.SetY(names.at(i), QString::number(i) + c.decimal + QString::number(s + 1));
                wide->AddLoggedValue(sample, true);
            }
            p.SetModified(true);
            p.Save();
            ASSERT_FALSE(p.IsModified());
        }
        const QStringList written = fileLines(file);
        const int data = int(written.indexOf(QStringLiteral("Data Section")));
        ASSERT_GT(data, 0);
        EXPECT_EQ(written.mid(data + 1).size(), 7);
        EXPECT_GT(written.value(data + 4).size(), 2000) << "a sample line is written whole";
        EXPECT_EQ(written.value(data + 7), "Channel: 40000002\t");

        std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(file);
        ASSERT_TRUE(read);
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        ASSERT_EQ(read->GetChannelCount(), 2) << "no line is read as a channel of its own";
        TDocDataLogger *wide = read->GetChannel(0);
        ASSERT_EQ(wide->GetSignalCount(), names.size());
        ASSERT_EQ(wide->GetValueCount(), 2);
        for (int s = 0; s < 2; ++s)
            for (int i : {0, 150, 299})
                EXPECT_EQ(wide->GetValue(s).GetValueOrZero(names.at(i)),
                          QString::number(i) + c.decimal + QString::number(s + 1));
        TDocDataLogger *scripted = read->GetChannel(1);
        EXPECT_EQ(scripted->GetSignal(0)->Bezeichner, label);
        EXPECT_EQ(scripted->GetScriptLines(), script);
        EXPECT_EQ(scripted->GetValueCount(), 0);
        EXPECT_EQ(fileLines(folder.file(QStringLiteral("Long/CH1.log"))).size(), 3);

        read->SetFile(folder.file(QStringLiteral("Again.tprj")));
        read->SetModified(true);
        read->Save();
        EXPECT_EQ(fileLines(folder.file(QStringLiteral("Again.tprj"))).mid(1), written.mid(1));
    }
}

// A file whose counts do not match its lines, that ends early, that has a line broken in two, or
// that holds times and periods a run cannot use is refused with the line where the reader found it;
// the project the user has stays as it was, logs and all.
TEST_F(ProjectFile, ADamagedFileIsRefusedNamingItsLineAndTheOpenProjectStays)
{
    TDocDataLoggerProject current;
    ASSERT_TRUE(current.Open(copyOf(QStringLiteral("TwoChannels.tprj"))));
    const QByteArray log = fileBytes(folder.file(QStringLiteral("TwoChannels/CH1.log")));
    const QStringList lines = fileLines(fixture(QStringLiteral("TwoChannels.tprj")));
    const int data = int(lines.indexOf(QStringLiteral("Data Section")));
    const int firstSample = int(lines.indexOf(QStringLiteral("\t45318.5\t12.5\t 21.75\t 1\t \t ")));
    ASSERT_GT(data, 0);
    ASSERT_GT(firstSample, data);
    enum class Kind { Line, Value };
    struct Case {
        const char *what;
        std::function<void(QStringList &)> damage;
        Kind kind;
        QString named; // the line or the value the message names
        int line;      // from 1
    };
    const auto replace = [](const QString &line, const QString &by) {
        return [line, by](QStringList &l) { l[int(l.indexOf(line))] = by; };
    };
    const Case cases[] = {
        {"one channel more than there are", replace("Count  :2", "Count  :3"), Kind::Line, "SerialNumber", data + 1},
        {"a signal more than there are", replace(" SigCount\t:2", " SigCount\t:3"), Kind::Line, "SignalName", 37},
        {"a script line more than there are", replace(" ScriptWalkerCount\t:2", " ScriptWalkerCount\t:3"), Kind::Line,
         "ScriptWalker", 59},
        {"a line broken in two",
         [](QStringList &l) { l.insert(int(l.indexOf("  Bezeichner\t:Flow")) + 1, "  continued"); }, Kind::Line,
         "ScaleYMin", 27},
        {"the file ends in a channel block", [](QStringList &l) { l = l.mid(0, 30); }, Kind::Line, "Signal Farbe", 31},
        {"a start beyond every date", replace("StartLogging   :4.531850000E+4", "StartLogging   :2.0E+11"), Kind::Value,
         "StartLogging", 5},
        {"a start of 1e300", replace("StartLogging   :4.531850000E+4", "StartLogging   :1.0E+300"), Kind::Value,
         "StartLogging", 5},
        {"a stop that is no number", replace("StopLogging    :4.531900000E+4", "StopLogging    :never"), Kind::Value,
         "StopLogging", 6},
        {"a stop of -1e300", replace("StopLogging    :4.531900000E+4", "StopLogging    :-1.0E+300"), Kind::Value,
         "StopLogging", 6},
        {"a negative chart span", replace("MaxXAxis       :6.944440000E-4", "MaxXAxis       :-1.0E+0"), Kind::Value,
         "MaxXAxis", 8},
        {"a sample rate of 1e300", replace("SampleRate     :1.157410000E-5", "SampleRate     :1.0E+300"), Kind::Value,
         "SampleRate", 9},
        {"a sample time beyond every date",
         replace("\t45318.5\t12.5\t 21.75\t 1\t \t ", "\t1.0E+300\t12.5\t 21.75\t 1\t \t "), Kind::Value, "DateTime",
         firstSample + 1},
    };
    struct Separators {
        QChar decimal, thousands;
    };
    for (const Separators sep :
         {Separators{QLatin1Char('.'), QLatin1Char(',')}, Separators{QLatin1Char(','), QLatin1Char('.')}}) {
        platform::ScopedFormatSettings formats(sep.decimal, sep.thousands);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + char(sep.decimal.unicode()));
            QStringList damaged = lines;
            c.damage(damaged);
            // The file as the program writes it under this separator (the date line aside).
            for (int i = 1; i < damaged.size(); ++i)
                damaged[i].replace(QLatin1Char('.'), sep.decimal);
            const QString file = folder.file(QStringLiteral("Damaged.tprj"));
            ASSERT_TRUE(platform::writeLatin1Lines(file, damaged));
            try {
                TDocDataLoggerProject::OpenProject(file);
                ADD_FAILURE() << "read without a word";
            } catch (const CExceptions &e) {
                const QString message = e.first().getMessage();
                if (c.kind == Kind::Line)
                    EXPECT_EQ(message, t(597) + " \"" + c.named + "\" " + t(1141).arg(c.line));
                else
                    EXPECT_EQ(message, t(1142).arg(c.named).arg(c.line));
            }
            EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
            ui.clear();
        }
    }
    EXPECT_EQ(current.GetChannelCount(), 2);
    EXPECT_EQ(current.GetChannel(0)->GetValueCount(), 2);
    EXPECT_EQ(fileBytes(folder.file(QStringLiteral("TwoChannels/CH1.log"))), log);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("Damaged/CH1.log"))))
        << "no log is made from a refused file";
}

// The log rebuilt from a file takes the place of what the log folder held under its name only once
// the whole file has been read: a file refused at its last sample leaves the log of the project that
// is open as it was, and nothing of the refused read stays behind in the folder.
TEST_F(ProjectFile, TheRebuiltLogReplacesTheOldOneOnlyWhenTheFileWasReadWhole)
{
    const QString logFolder = folder.file(QStringLiteral("Twice"));
    ASSERT_TRUE(QDir().mkpath(logFolder));
    ASSERT_TRUE(platform::writeLatin1Lines(logFolder + QStringLiteral("/CH1.log"),
                                           QStringList(40, QStringLiteral("a line some other run left"))));
    const QString file = copyOf(QStringLiteral("TwoChannels.tprj"), QStringLiteral("Twice.tprj"));
    TDocDataLoggerProject open;
    ASSERT_TRUE(open.Open(file));
    const QStringList written = fileLines(logFolder + QStringLiteral("/CH1.log"));
    EXPECT_EQ(written, (QStringList{QStringLiteral("DateTime\tFlowIst\t Temperatur\t Alarm1\t Alarm2\t "),
                                    QStringLiteral("45318.5\t12.5\t 21.75\t 1\t \t "),
                                    QStringLiteral("45318.5000115741\t8.25\t 21.5\t 0\t \t ")}))
        << "the log holds the file's samples and nothing of what stood there before";
    const QByteArray log = fileBytes(logFolder + QStringLiteral("/CH1.log"));
    const QStringList listing = QDir(logFolder).entryList(QDir::Files | QDir::Hidden);

    QStringList lines = fileLines(fixture(QStringLiteral("TwoChannels.tprj")));
    const int lastSample = int(lines.indexOf(QStringLiteral("\t45318.5000115741\t8.25\t 21.5\t 0\t \t \t")));
    ASSERT_GT(lastSample, 0);
    lines[lastSample] = QStringLiteral("\tsoon\t8.25\t 21.5\t 0\t \t \t");
    ASSERT_TRUE(platform::writeLatin1Lines(file, lines));
    EXPECT_THROW(TDocDataLoggerProject::OpenProject(file), CExceptions);
    EXPECT_EQ(fileBytes(logFolder + QStringLiteral("/CH1.log")), log);
    EXPECT_EQ(QDir(logFolder).entryList(QDir::Files | QDir::Hidden), listing);

    // A refused file whose log folder did not exist leaves none behind.
    const QString fresh = folder.file(QStringLiteral("Fresh.tprj"));
    ASSERT_TRUE(platform::writeLatin1Lines(fresh, lines));
    EXPECT_THROW(TDocDataLoggerProject::OpenProject(fresh), CExceptions);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("Fresh"))));
}

// The rebuilt log takes the place of the log as the file it is: a log kept private keeps its
// permissions, and a log that is a link to a file elsewhere stays that link, the file it leads to
// holding the lines read.
TEST_F(ProjectFile, TheRebuiltLogKeepsTheLogsPermissionsAndItsLink)
{
    const QString file = copyOf(QStringLiteral("TwoChannels.tprj"), QStringLiteral("Kept.tprj"));
    const QString logFolder = folder.file(QStringLiteral("Kept"));
    const QString log = logFolder + QStringLiteral("/CH1.log");
    ASSERT_TRUE(QDir().mkpath(logFolder));
    ASSERT_TRUE(platform::writeLatin1Lines(log, {QStringLiteral("a line some other run left")}));
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile(log).setPermissions(owner));
    const QStringList lines = {QStringLiteral("DateTime\tFlowIst\t Temperatur\t Alarm1\t Alarm2\t "),
                               QStringLiteral("45318.5\t12.5\t 21.75\t 1\t \t "),
                               QStringLiteral("45318.5000115741\t8.25\t 21.5\t 0\t \t ")};
    {
        TDocDataLoggerProject open;
        ASSERT_TRUE(open.Open(file));
        EXPECT_EQ(fileLines(log), lines);
        EXPECT_EQ(QFile(log).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
    }

    // a log folder this run has not written to
    const QString linked = copyOf(QStringLiteral("TwoChannels.tprj"), QStringLiteral("Linked.tprj"));
    const QString linkFolder = folder.file(QStringLiteral("Linked"));
    const QString link = linkFolder + QStringLiteral("/CH1.log");
    const QString elsewhere = folder.file(QStringLiteral("Elsewhere.log"));
    ASSERT_TRUE(QDir().mkpath(linkFolder));
    ASSERT_TRUE(platform::writeLatin1Lines(elsewhere, {QStringLiteral("a line some other run left")}));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    {
        TDocDataLoggerProject open;
        ASSERT_TRUE(open.Open(linked));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(fileLines(elsewhere), lines);
        EXPECT_EQ(QDir(linkFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("CH1.log")});
    }
}

// Reading rebuilds each channel's log in one write, not a write (and an opening of the file) a
// sample: a day of samples reads in time that grows with its size only.
TEST_F(ProjectFile, ReadingWritesTheRebuiltLogInOneGo)
{
    const QString file = folder.file(QStringLiteral("Many.tprj"));
    constexpr int kSamples = 3000;
    {
        TDocDataLoggerProject p;
        p.ApplyDefaults();
        p.SetFile(file);
        TDocDataLogger *ch = p.AddChannel(QStringLiteral("40000001"));
        ch->AddSignalByName(QStringLiteral("FlowIst"));
        for (int s = 0; s < kSamples; ++s) {
            TDataLogValue sample;
            sample.SetX(45000.5 + s / 86400.0);
            sample.SetY(QStringLiteral("FlowIst"), QString::number(s % 100));
            ch->AddLoggedValue(sample, false);
        }
        p.SetModified(true);
        p.Save();
    }
    const auto writeCalls = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("syscw:"))
                return line.mid(6).trimmed().toLongLong();
        return qint64(-1);
    };
    const qint64 before = writeCalls();
    ASSERT_GE(before, 0) << "the process's write calls are not counted here";
    std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(file);
    const qint64 writes = writeCalls() - before;
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetChannel(0)->GetValueCount(), kSamples);
    EXPECT_EQ(fileLines(folder.file(QStringLiteral("Many/CH1.log"))).size(), kSamples + 1);
    EXPECT_LT(writes, 100) << "one write a sample";
}

// The fixture opened under either decimal separator keeps its values and ranges, without a box; saved,
// its samples and ranges are written with the program's separator (as every other number of the file),
// and the saved file opened under either separator reads the same again.
TEST_F(ProjectFile, SampleValuesAndRangesTravelBetweenSeparators)
{
    const QChar dot = QLatin1Char('.');
    const QChar comma = QLatin1Char(',');
    struct Case {
        QChar written, read;
    } cases[] = {{dot, dot}, {comma, comma}, {comma, dot}, {dot, comma}};
    const auto check = [](TDocDataLoggerProject &p, QChar mark) {
        ASSERT_EQ(p.GetChannelCount(), 2);
        TDocDataLogger *first = p.GetChannel(0);
        EXPECT_EQ(first->GetSignal(0)->GetScaleYMax(), 100.0);
        EXPECT_EQ(first->GetSignal(1)->GetScaleYMin(), -10.0);
        EXPECT_EQ(first->GetSignal(1)->GetScaleYMax(), 50.0);
        EXPECT_EQ(p.GetChannel(1)->GetSignal(0)->GetScaleYMax(), 20.0);
        ASSERT_EQ(first->GetValueCount(), 2);
        const TDataLogValue sample = first->GetValue(0);
        EXPECT_EQ(sample.GetValueOrZero("FlowIst"), QStringLiteral("12") + mark + "5");
        EXPECT_EQ(sample.GetValueOrZero("Temperatur"), QStringLiteral("21") + mark + "75");
        EXPECT_EQ(first->GetValue(1).GetValueOrZero("Temperatur"), QStringLiteral("21") + mark + "5");
        EXPECT_EQ(first->GetValue(1).GetX(), 45318.5000115741);
        // what the channel views draw
        EXPECT_EQ(first->ReadSamples([](const TSampleStore &store) {
            return store.NumberAt(0, store.KeyIndex(QStringLiteral("Temperatur")));
        }),
                  21.75);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((std::string{char(c.written.unicode()), char(c.read.unicode())}));
        const QString again = folder.file(QStringLiteral("Again.tprj"));
        {
            platform::ScopedFormatSettings formats(c.written, c.written == dot ? comma : dot);
            TDocDataLoggerProject p;
            ASSERT_TRUE(p.Open(copyOf(QStringLiteral("TwoChannels.tprj"))));
            EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
            check(p, c.written);
            // the rebuilt log is for other programs of this machine: its separator
            EXPECT_EQ(fileLines(folder.file(QStringLiteral("TwoChannels/CH1.log"))).value(1),
                      QStringLiteral("45318") + c.written + "5\t12" + c.written + "5\t 21" + c.written +
                          "75\t 1\t \t ");
            p.SetFile(again);
            p.SetModified(true);
            p.Save();
            ASSERT_FALSE(p.IsModified());
        }
        const QStringList lines = fileLines(again);
        const auto marked = [&c](const char *text) { return QString::fromLatin1(text).replace('.', c.written); };
        EXPECT_TRUE(lines.contains(marked("\t45318.5\t12.5\t 21.75\t 1\t \t "))) << lines.join('|').toStdString();
        EXPECT_TRUE(lines.contains(marked("\t45318.5000115741\t8.25\t 21.5\t 0\t \t \t")));
        EXPECT_TRUE(lines.contains(marked("  ScaleYMax\t:1.000000000E+2")));
        EXPECT_TRUE(lines.contains(marked("  ScaleYMin\t:-1.000000000E+1")));
        EXPECT_TRUE(lines.contains(marked("MaxXAxis       :6.944440000E-4")));

        platform::ScopedFormatSettings formats(c.read, c.read == dot ? comma : dot);
        std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(again);
        ASSERT_TRUE(read);
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        check(*read, c.read);
    }
}

// What a data line's cells come back as: a number (either mark) as the program keeps a number it read,
// with the program's mark; a text that is no number as it stands, without a box.
TEST_F(ProjectFile, EachCellOfADataLineComesBackAsTheProgramKeepsItsValue)
{
    const struct {
        const char *cell;
        const char *point, *comma; // the value kept under '.' and under ','
    } cells[] = {
        {"12.50", "12.5", "12,5"},
        {"12,50", "12.5", "12,5"},
        {"007", "7", "7"},
        {"-0.0", "0", "0"},
        {"-3.25", "-3.25", "-3,25"},
        {"0.00001", "0.00001", "0,00001"},
        {"0.000004", "4E-6", "4E-6"},
        {"1.5E-7", "1.5E-7", "1,5E-7"},
        {"123456789.123456789", "123456789.123457", "123456789,123457"},
        {"1234567890123456", "1.23456789012346E15", "1,23456789012346E15"},
        {"+5", "5", "5"},
        {"on", "on", "on"},
        {"NAN", "NAN", "NAN"},
    };
    QStringList data;
    for (int i = 0; i < int(std::size(cells)); ++i)
        data << QStringLiteral("%1\t%2\t 20\t 1\t \t ").arg(45318.5 + i).arg(QLatin1String(cells[i].cell));
    const QString file = withDataLines(QStringLiteral("Cells.tprj"), data);
    ASSERT_FALSE(file.isEmpty());
    for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(std::string(1, char(mark.unicode())));
        platform::ScopedFormatSettings formats(mark, mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
        std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(file);
        ASSERT_TRUE(read);
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        TDocDataLogger *channel = read->GetChannel(0);
        ASSERT_EQ(channel->GetValueCount(), int(std::size(cells)));
        for (int i = 0; i < int(std::size(cells)); ++i) {
            SCOPED_TRACE(cells[i].cell);
            const TDataLogValue sample = channel->GetValue(i);
            EXPECT_EQ(sample.GetValueOrZero("FlowIst"),
                      QLatin1String(mark == QLatin1Char('.') ? cells[i].point : cells[i].comma));
            EXPECT_EQ(sample.GetX(), 45318.5 + i);
            // the last value of a line is its last cell's, as in a sample the run took
            EXPECT_EQ(sample.GetLastValue(), "1");
        }
    }
}

// Lines of plain numbers and lines of any other cells mixed in one file, each cell in any column:
// every line comes back and goes to the rebuilt log as the program keeps its values, with the
// program's mark, whatever the form of the line before or after it.
TEST_F(ProjectFile, EveryLineOfAMixedDataSectionComesBackAndIsLoggedAsItsValuesAreKept)
{
    const struct {
        const char *time, *flow, *temperature, *alarm;                        // as the file holds them
        const char *keptTime, *keptFlow, *keptTemperature, *keptAlarm, *last; // with '.' as the mark
    } rows[] = {
        {"45318.5", "12.50", " 21,750", " 1", "45318.5", "12.5", "21.75", "1", "1"},
        {"45318.6", "-0.0", " 0", " ", "45318.6", "0", "0", "", "0"},
        {"45318.7", "16777215", " 16777216", " 0", "45318.7", "16777215", "16777216", "0", "0"},
        {"45318.8", "0.00001", " 0.000001", " 3", "45318.8", "0.00001", "1E-6", "3", "3"},
        {"45318.9", "7", " ", " x", "45318.9", "7", "", "x", "x"},
        {"45319", "12.5\xA0", " -3.25", " 2", "45319", "12.5", "-3.25", "2", "2"},
        {"45319.000011574074", "1", " 2", " ", "45319.0000115741", "1", "2", "", "2"},
        {"045319.100", "5", " 5", " ", "45319.1", "5", "5", "", "5"},
        {"45319.2", "0.5", " 1.5E-7", " 4", "45319.2", "0.5", "1.5E-7", "4", "4"},
        {"45319.3", "", " ", " ", "45319.3", "", "", "", ""},
    };
    QStringList data;
    for (int i = 0; i < int(std::size(rows)); ++i)
        data << QStringLiteral("%1\t%2\t%3\t%4\t \t ")
                    .arg(QLatin1String(rows[i].time), QString::fromLatin1(rows[i].flow),
                         QLatin1String(rows[i].temperature), QLatin1String(rows[i].alarm));
    const QString file = withDataLines(QStringLiteral("Mixed.tprj"), data);
    ASSERT_FALSE(file.isEmpty());
    std::vector<TKeptLine> kept;
    for (const auto &row : rows)
        kept.push_back({row.time, row.time, row.keptTime, row.keptFlow, row.keptTemperature, row.keptAlarm, row.last});
    expectKeptUnderBothMarks(file, QStringLiteral("Mixed/CH1.log"), kept);
}

// Where a data line's cells begin and end: blanks around a cell are not its own, a line may end
// before its last cells or hold more cells than the channel reads, and a number only just inside or
// outside the form the program keeps as it stands. Each line comes back, and is logged, as the
// program keeps its values.
TEST_F(ProjectFile, TheCellsOfADataLineAreTakenWhereTheyBeginAndEnd)
{
    const struct {
        const char *line;                              // after the line's opening tab
        const char *time, *flow, *temperature, *alarm; // as kept, with '.' as the mark ("": no value)
        const char *last;
    } rows[] = {
        {" 45318.5 \t\r12.5 \t -0.5\v\t 1 \t \t ", "45318.5", "12.5", "-0.5", "1", "1"},
        {"45318.6\t3", "45318.6", "3", "", "", "3"},
        {"45318.7\t3\t", "45318.7", "3", "", "", "3"},
        {"45318.8\t1\t 2\t 3\t junk\t more", "45318.8", "1", "2", "3", "3"},
        {"45318.9\t1 2\t 5\t \t \t ", "45318.9", "1 2", "5", "", "5"},
        {"45319\t-007.50\t 0,0\t -0,000\t \t ", "45319", "-7.5", "0", "0", "0"},
        {"45319.1\t0.0000100\t 0.00000100\t 0.000012\t \t ", "45319.1", "0.00001", "1E-6", "0.000012", "0.000012"},
        {"45319.2\t123456789012345\t 12345678901234.5\t 16777215.0\t \t ", "45319.2", "123456789012345",
         "12345678901234.5", "16777215", "16777215"},
        {"45319.3\t-\t 1-\t 1:5\t \t ", "45319.3", "-", "1-", "1:5", "1:5"},
        {"45319.4\t\t \t 2\t \t ", "45319.4", "", "", "2", "2"},
        {"45319.5000000000\t16777215.000000000\t 0.00001000000000000000000\t 1677721.5\t \t ", "45319.5", "16777215",
         "0.00001", "1677721.5", "1677721.5"},
        {"45319.600000000\t-1.2345678\t 00000000012.5\t 0.0000100001\t \t ", "45319.6", "-1.2345678", "12.5",
         "0.0000100001", "0.0000100001"},
        {"45319.7\t-0.25\t 0.5\t 12345678\t \t ", "45319.7", "-0.25", "0.5", "12345678", "12345678"},
        {"45319.8\t1.6777215\t 0.12345678\t 0.00001\t \t ", "45319.8", "1.6777215", "0.12345678", "0.00001", "0.00001"},
        {"45319.9\t2.5\t -3", "45319.9", "2.5", "-3", "", "-3"},
        {"45320\t0\t -0\t 0.0\t \t ", "45320", "0", "0", "0", "0"},
        {"45320.0000115741\t1\t 2\t 3\t \t ", "45320.0000115741", "1", "2", "3", "3"},
        // a line of cells in their kept form that the log would not write byte for byte as it stands
        {"45320.1\t1\t2\t 3\t \t ", "45320.1", "1", "2", "3", "3"},
        {"45320.2\t 1.5\t 2\t 3\t \t ", "45320.2", "1.5", "2", "3", "3"},
        {"45320.3\t1\t  2\t 3\t \t ", "45320.3", "1", "2", "3", "3"},
        {"45320.4 \t1\t 2\t 3\t \t ", "45320.4", "1", "2", "3", "3"},
        {"45320.5\t1\t 2\t 3\t 9\t ", "45320.5", "1", "2", "3", "3"},
        {"45320.6\t1\t 2\t 3\t \t \t", "45320.6", "1", "2", "3", "3"},
        {"45320.7\t1\t 2\t 3\t \t", "45320.7", "1", "2", "3", "3"},
        {"45320.8\t1\t 2\t 3", "45320.8", "1", "2", "3", "3"},
        {"45320.9\t1\t 2\t 3\t", "45320.9", "1", "2", "3", "3"},
        {"45321,25\t-1,5\t 0.125\t 7.75\t \t ", "45321.25", "-1.5", "0.125", "7.75", "7.75"},
        {"45321.5\t0.5\t \t \t \t ", "45321.5", "0.5", "", "", "0.5"},
    };
    QStringList data;
    for (int i = 0; i < int(std::size(rows)); ++i)
        data << QLatin1String(rows[i].line);
    const QString file = withDataLines(QStringLiteral("Cells.tprj"), data);
    ASSERT_FALSE(file.isEmpty());
    std::vector<TKeptLine> kept;
    for (const auto &row : rows)
        kept.push_back({row.line, row.time, row.time, row.flow, row.temperature, row.alarm, row.last});
    expectKeptUnderBothMarks(file, QStringLiteral("Cells/CH1.log"), kept);
}

// The sanitizers' allocators hold freed blocks back and record a stack for every allocation: under
// them the resident memory counts their bookkeeping rather than what the program keeps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryIsTheProgramsOwn = false;
#else
constexpr bool kResidentMemoryIsTheProgramsOwn = true;
#endif

// A day of samples is read from the file into the channel's store and written from it a part at a
// time: neither the file's text nor a sample list of it stands in memory at once.
TEST_F(ProjectFile, ALargeFileOpensAndSavesInMemoryThatGrowsWithTheStoreOnly)
{
    const QString file = folder.file(QStringLiteral("Large.tprj"));
    const QString saved = folder.file(QStringLiteral("Saved.tprj"));
    constexpr int kSamples = 200000;
    {
        TDocDataLoggerProject p;
        p.ApplyDefaults();
        TDocDataLogger *ch = p.AddChannel(QStringLiteral("40000001"));
        ch->AddSignalByName(QStringLiteral("FlowIst"));
        ch->AddSignalByName(QStringLiteral("Temperatur"));
        TDataLogValues samples;
        for (int s = 0; s < kSamples; ++s) {
            TDataLogValue sample;
            sample.SetX(45000.5 + s / 864000.0);
            sample.SetY(QStringLiteral("FlowIst"), QString::number((s * 37) % 100000 / 1000.0));
            sample.SetY(QStringLiteral("Temperatur"), QString::number(20 + (s % 500) / 100.0));
            samples << sample;
            if (samples.size() == 1000) {
                ch->AddLoggedValues(samples, false);
                samples.clear();
            }
        }
        ASSERT_TRUE(p.SaveAs(file));
    }
    const qint64 fileBytes = QFileInfo(file).size();
    ASSERT_GT(fileBytes, 5000000);
    // The peak of the resident memory, counted anew from now.
    const auto restartPeak = [] {
        malloc_trim(0); // what was freed goes back, so that the peak shows what is taken anew
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    };
    const auto statusKb = [](const char *key) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
        return qint64(-1);
    };
    ASSERT_TRUE(restartPeak()) << "the peak of the resident memory cannot be counted anew here";
    const qint64 before = statusKb("VmRSS:");
    std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(file);
    const qint64 openPeak = statusKb("VmHWM:") - before;
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetChannel(0)->GetValueCount(), kSamples);
    EXPECT_EQ(read->GetChannel(0)->GetValue(kSamples - 1).GetValueOrZero("Temperatur"),
              QString::number(20 + ((kSamples - 1) % 500) / 100.0));
    const qint64 storeKb = qint64(
        read->GetChannel(0)->ReadSamples([](const TSampleStore &store) { return store.HeapBytes(); }) / 1024);
    // The text of the file alone would take twice its size.
    if (kResidentMemoryIsTheProgramsOwn) {
        EXPECT_LT(openPeak, storeKb + fileBytes / 1024 / 4)
            << "store " << storeKb << " kB, file " << fileBytes / 1024 << " kB";
    }

    ASSERT_TRUE(restartPeak());
    const qint64 beforeSave = statusKb("VmRSS:");
    ASSERT_TRUE(read->SaveAs(saved));
    const qint64 savePeak = statusKb("VmHWM:") - beforeSave;
    if (kResidentMemoryIsTheProgramsOwn) {
        EXPECT_LT(savePeak, fileBytes / 1024 / 4) << "file " << fileBytes / 1024 << " kB";
    }
    EXPECT_EQ(fileLines(saved).mid(1), fileLines(file).mid(1));
}

// A channel's signals are read in any order and kept sorted by name, each name once as the file has it.
TEST_F(ProjectFile, AChannelOfManySignalsIsReadSorted)
{
    TDocDataLoggerProject p;
    p.ApplyDefaults();
    p.SetFile(folder.file(QStringLiteral("Wide.tprj")));
    TDocDataLogger *ch = p.AddChannel(QStringLiteral("40000001"));
    for (int i = 5000; i > 0; --i)
        ch->AddSignalByName(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')));
    p.SetModified(true);
    p.Save();
    std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(p.GetFile());
    ASSERT_TRUE(read);
    TDocDataLogger *back = read->GetChannel(0);
    ASSERT_EQ(back->GetSignalCount(), 5000);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(back->GetSignal(i)->SignalName, QStringLiteral("S%1").arg(i + 1, 4, 10, QLatin1Char('0')));
}

// A project without a name of its own asks for one; only a project that was written lets the
// caller go on, and a cancelled name or a failed write is never taken for a save.
TEST_F(ProjectFile, SavingAsksForANameAndOnlyAWrittenProjectIsSaved)
{
    enum class Name { Default, Own };
    enum class Dialog { Cancel, Give };
    struct Case {
        const char *what;
        Name name;
        platform::MsgAnswer question;
        Dialog dialog;
        bool writeFails;
        bool letGo;
        bool written;
    };
    using A = platform::MsgAnswer;
    const Case cases[] = {
        {"default, yes, name cancelled", Name::Default, A::Yes, Dialog::Cancel, false, false, false},
        {"default, yes, name given", Name::Default, A::Yes, Dialog::Give, false, true, true},
        {"default, no", Name::Default, A::No, Dialog::Cancel, false, true, false},
        {"default, cancel", Name::Default, A::Cancel, Dialog::Give, false, false, false},
        {"own name, yes", Name::Own, A::Yes, Dialog::Cancel, false, true, true},
        {"own name, cancel", Name::Own, A::Cancel, Dialog::Cancel, false, false, false},
        {"own name, yes, the write fails", Name::Own, A::Yes, Dialog::Cancel, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        const QString own = folder.file(QStringLiteral("Own.tprj"));
        const QString given = folder.file(QStringLiteral("Given.tprj"));
        QFile::remove(given);
        ASSERT_TRUE(platform::writeLatin1Lines(own, {QStringLiteral("the old file")}));

        TDocDataLoggerProject p;
        p.ApplyDefaults();
        if (c.name == Name::Own)
            p.SetFile(own);
        p.AddChannel(QStringLiteral("40000001"));
        RecordingView frame;
        int asked = 0;
        // What the frame does on the request: its save dialog, then the name and a save.
        frame.onMessage = [&](int msg) {
            if (msg != WM_DOC_REQUEST_SAVE_AS)
                return;
            ++asked;
            if (c.dialog == Dialog::Give) {
                p.SetFile(given);
                p.SetModified(true);
                p.Save();
            }
        };
        p.AddView(&frame);
        p.SetModified(true);
        ui.queueAnswer(c.question);
        bool letGo = false;
        {
            std::unique_ptr<testsupport::FileWriteLimit> limit;
            if (c.writeFails)
                limit = std::make_unique<testsupport::FileWriteLimit>(16);
            letGo = p.QuerySave(true);
        }
        EXPECT_EQ(letGo, c.letGo);
        EXPECT_EQ(asked, c.name == Name::Default && c.question == A::Yes ? 1 : 0);
        const bool wroteGiven = QFile::exists(given);
        const bool wroteOwn = fileLines(own) != QStringList{QStringLiteral("the old file")};
        EXPECT_EQ(wroteGiven || wroteOwn, c.written);
        if (c.question != A::No) {
            EXPECT_EQ(p.IsModified(), !c.written) << "a project counts as saved only once it was written";
        }
        // The question; for the failed write one error box naming the failure, for a cancelled name
        // the warning that the project was not saved.
        const bool nameCancelled = c.name == Name::Default && c.question == A::Yes && c.dialog == Dialog::Cancel;
        const QList<testsupport::ShownMessage> boxes = ui.messageBoxes();
        ASSERT_EQ(boxes.size(), c.writeFails || nameCancelled ? 2 : 1);
        EXPECT_EQ(boxes[0].buttons, platform::MsgButtons::YesNoCancel);
        if (c.writeFails) {
            EXPECT_EQ(boxes[1].icon, platform::MsgIcon::Error);
        }
        if (nameCancelled) {
            EXPECT_EQ(boxes[1].text, t(154));
            EXPECT_EQ(boxes[1].icon, platform::MsgIcon::Warning);
        }
    }
}

// Declining to save a project is not declining its runs' records: whatever the answer to the save
// question, the channels' log files stay whole where the run wrote them, and the project keeps its
// samples.
TEST_F(ProjectFile, NoToSavingAProjectKeepsItsRunsLogs)
{
    using A = platform::MsgAnswer;
    const struct {
        const char *what;
        bool named;
        A answer;
    } cases[] = {
        {"new project, no", false, A::No},
        {"new project, cancel", false, A::Cancel},
        {"own name, no", true, A::No},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        TDocDataLoggerProject p;
        p.ApplyDefaults();
        if (c.named)
            p.SetFile(folder.file(QStringLiteral("Own.tprj")));
        for (const QString &serial : {QStringLiteral("40000001"), QStringLiteral("40000002")})
            p.AddChannel(serial)->AddSignalByName(QStringLiteral("FlowIst"));
        p.CreateLogFiles();
        for (int i = 0; i < p.GetChannelCount(); ++i)
            for (int k = 0; k < 3; ++k) {
                TDataLogValue sample;
                sample.SetX(46000 + k / 86400.0);
                sample.SetY(QStringLiteral("FlowIst"), QString::number(10 + k));
                p.GetChannel(i)->AddLoggedValue(sample, true);
            }
        QList<QStringList> logged;
        QStringList logs;
        for (int i = 0; i < p.GetChannelCount(); ++i) {
            logs << p.GetChannel(i)->GetSamplesLogFile();
            logged << fileLines(logs.last());
            ASSERT_EQ(logged.last().size(), 4) << "a header and three samples";
        }
        p.SetModified(true);
        ui.queueAnswer(c.answer);
        EXPECT_EQ(p.QuerySave(true), c.answer == A::No);
        for (int i = 0; i < logs.size(); ++i) {
            EXPECT_EQ(fileLines(logs.at(i)), logged.at(i)) << logs.at(i).toStdString();
            EXPECT_EQ(p.GetChannel(i)->GetValueCount(), 3);
        }
        // the next case starts from an empty place
        QDir(QFileInfo(logs.first()).absolutePath()).removeRecursively();
    }
}

// Saving a project that has no name of its own asks the frame for one. Cancelled, or answered with
// the default name, nothing is written, the changes stay marked, and a warning says the project was
// not saved.
TEST_F(ProjectFile, SaveWithoutANameWritesNothingAndSaysSoWhenNoNameIsGiven)
{
    const struct {
        const char *what;
        const char *given; // the name the frame's dialog gives; none: cancelled
    } cases[] = {{"cancelled", nullptr}, {"the default name", "default.tprj"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        TDocDataLoggerProject p;
        p.ApplyDefaults();
        RecordingView frame;
        // What the frame does with the name its dialog gave: it takes it and saves. A dialog shown
        // again is cancelled.
        int asked = 0;
        frame.onMessage = [&](int msg) {
            if (msg != WM_DOC_REQUEST_SAVE_AS || !c.given || ++asked > 1)
                return;
            p.SetFile(folder.file(QLatin1String(c.given)));
            p.SetModified(true);
            p.Save();
        };
        p.AddView(&frame);
        p.SetModified(true);
        p.Save();
        EXPECT_EQ(frame.count(WM_DOC_REQUEST_SAVE_AS), 1) << "the name is asked for once";
        EXPECT_TRUE(p.IsModified());
        const QList<testsupport::ShownMessage> boxes = ui.messageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, t(154));
        EXPECT_EQ(boxes[0].caption, t(103));
        EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Warning);
        EXPECT_EQ(boxes[0].buttons, platform::MsgButtons::Ok);
        EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*.tprj")}).isEmpty());
    }
}

} // namespace
