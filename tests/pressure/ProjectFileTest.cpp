// The pressure logger's project file: saved and read back under either decimal separator (and under
// the other one than it was written with), the start and stop keep their time of day and the signals
// their Y ranges; a project read into loses what it held; a damaged file leaves a new project's
// settings; a recording without a name is saved under the name the user gives.

#include "Clock.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TDocDataPresureLogger.h"
#include "TestProgramFolder.h"
#include "TextFile.h"
#include "UiService.h"

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

class PressureProjectFile : public ::testing::Test
{
protected:
    PressureProjectFile() { SLanguageManager::setLanguage(QStringLiteral("DE")); }

    // A project of two channels, one with two signals of fixed ranges, and a sample.
    void fill(TDocDataPresureLogger &p)
    {
        p.Open(QString());
        p.SetProperty(TDocDataPresureLogger::PROP_START_LOGGING, start);
        p.SetProperty(TDocDataPresureLogger::PROP_STOP_LOGGING, stop);
        p.SetProperty(TDocDataPresureLogger::PROP_NEVER_ENDING, false);
        p.SetProperty(TDocDataPresureLogger::PROP_MAX_X_AXIS, 45.0 / 86400.0);
        TDocDataLoggerPressure *a = p.AddChannel(QStringLiteral("60000005"));
        TSignalSetup pressure(QStringLiteral("0"), QStringLiteral("Pressure"), QStringLiteral("Druck"), 0xFF, true);
        pressure.SetScaleYMin(-0.125);
        pressure.SetScaleYMax(1234.5678);
        a->AddSignal(pressure);
        TSignalSetup flow(QStringLiteral("0"), QStringLiteral("FlowIst"), QStringLiteral("Flow"), 0xFF0000, true);
        flow.SetScaleYMax(0.3);
        a->AddSignal(flow);
        p.AddChannel(QStringLiteral("40012345"))->AddSignal(flow);
        p.CreateLogFiles();
        TDataLogValue sample;
        sample.SetX(start);
        sample.SetY(QStringLiteral("Pressure"), QStringLiteral("25"));
        sample.SetY(QStringLiteral("FlowIst"), QStringLiteral("7"));
        a->AddLoggedValue(sample, true);
    }

    struct Crossing {
        QChar written, read;
    };
    // The ways a file travels: written under one decimal separator, read under one.
    static std::vector<Crossing> crossings()
    {
        const QChar dot = QLatin1Char('.');
        const QChar comma = QLatin1Char(',');
        return {{dot, dot}, {comma, comma}, {comma, dot}, {dot, comma}};
    }
    static QChar otherMark(QChar mark) { return mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'); }

    // A filled recording, with what `more` adds to it, saved to file under the decimal separator mark.
    void saveUnder(QChar mark, const QString &file, const std::function<void(TDocDataPresureLogger &)> &more = {})
    {
        platform::ScopedFormatSettings formats(mark, otherMark(mark));
        TDocDataPresureLogger p;
        fill(p);
        if (more)
            more(p);
        p.SetFile(file);
        p.SetModified(true);
        p.Save();
        ASSERT_FALSE(p.IsModified());
    }

    testsupport::TestProgramFolder folder;
    platform::SteppingClock clock{QDateTime(QDate(2024, 1, 26), QTime(12, 0))};
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    // A start and stop with milliseconds in their time of day.
    const platform::TDateTime start = platform::encodeDateTime(QDate(2024, 3, 5), QTime(13, 14, 15, 250));
    const platform::TDateTime stop = platform::encodeDateTime(QDate(2024, 3, 6), QTime(7, 8, 9, 125));
};

// Written under one separator and read under either: the run settings and ranges come back exactly,
// and the project read into (which held another channel) holds the file's channels only.
TEST_F(PressureProjectFile, TheRoundTripKeepsTimesAndRangesUnderEitherSeparator)
{
    for (const Crossing &c : crossings()) {
        SCOPED_TRACE((std::string{char(c.written.unicode()), char(c.read.unicode())}));
        const QString file = folder.file(QStringLiteral("Recording.tprj"));
        saveUnder(c.written, file);
        if (HasFatalFailure())
            return;
        const QStringList lines = [&] {
            QStringList l;
            platform::readLatin1Lines(file, l);
            return l;
        }();
        EXPECT_TRUE(lines.contains(QStringLiteral("SampleRate     :1.15741e-06"))) << lines.join('|').toStdString();
        EXPECT_FALSE(lines.filter(QStringLiteral("SigActionCount")).size());

        platform::ScopedFormatSettings formats(c.read, otherMark(c.read));
        TDocDataPresureLogger read;
        read.Open(QString());
        read.AddChannel(QStringLiteral("11111111"));
        read.AddChannel(QStringLiteral("22222222"));
        read.AddChannel(QStringLiteral("33333333"));
        ASSERT_TRUE(read.Open(file));
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        EXPECT_EQ(read.GetPropertyByName("StartLogging").toDouble(), start);
        EXPECT_EQ(read.GetPropertyByName("StopLogging").toDouble(), stop);
        EXPECT_FALSE(read.GetPropertyByName("NeverEnding").toBool());
        EXPECT_EQ(read.GetPropertyByName("MaxXAxis").toDouble(), 45.0 / 86400.0);
        EXPECT_EQ(read.GetPropertyByName("SampleRate").toDouble(), TDocDataPresureLogger::kDefaultSampleRate);
        ASSERT_EQ(read.GetChannelCount(), 2);
        EXPECT_EQ(read.GetPropertyByName("ChannelCount").toInt(), 2);
        EXPECT_EQ(read.GetChannel(0)->GetPropertyText("SerialNumber"), QStringLiteral("60000005"));
        EXPECT_EQ(read.GetChannel(1)->GetPropertyText("SerialNumber"), QStringLiteral("40012345"));
        EXPECT_EQ(read.GetChannel(1)->GetPropertyByName("ChannelIndex").toInt(), 1);
        const TSignalSetup *pressure = read.GetChannel(0)->FindSignal(QStringLiteral("Pressure"));
        ASSERT_NE(pressure, nullptr);
        EXPECT_EQ(pressure->GetScaleYMin(), -0.125);
        EXPECT_EQ(pressure->GetScaleYMax(), 1234.5678);
        EXPECT_EQ(read.GetChannel(0)->FindSignal(QStringLiteral("FlowIst"))->GetScaleYMax(), 0.3);
        ASSERT_EQ(read.GetChannel(0)->GetValueCount(), 1);
        EXPECT_EQ(read.GetRunState(), PRESSURE_RUN_STATE_NONE);
    }
}

// The samples of a recording travel between the decimal separators: written with the program's mark,
// as its log holds them, read with either mark, without a box, each value as the program keeps it
// under the separator in use.
TEST_F(PressureProjectFile, SampleValuesAreWrittenWithTheProgramsMarkAndReadWithEitherMark)
{
    for (const Crossing &c : crossings()) {
        SCOPED_TRACE((std::string{char(c.written.unicode()), char(c.read.unicode())}));
        const QString file = folder.file(QStringLiteral("Recording.tprj"));
        saveUnder(c.written, file, [&](TDocDataPresureLogger &p) {
            TDataLogValue sample;
            sample.SetX(start + 0.5);
            sample.SetY(QStringLiteral("Pressure"), QStringLiteral("1013") + c.written + "25");
            sample.SetY(QStringLiteral("FlowIst"), QStringLiteral("-0") + c.written + "125");
            p.GetChannel(0)->AddLoggedValue(sample, true);
        });
        if (HasFatalFailure())
            return;
        QStringList lines;
        ASSERT_TRUE(platform::readLatin1Lines(file, lines));
        // FlowIst sorts before Pressure
        const QString mark = QRegularExpression::escape(QString(c.written));
        const QString pattern = "^\\t[0-9]+" + mark + "[0-9]+\\t-0" + mark + "125\\t 1013" + mark + "25\\t";
        EXPECT_EQ(lines.filter(QRegularExpression(pattern)).size(), 1) << lines.join('|').toStdString();

        platform::ScopedFormatSettings formats(c.read, otherMark(c.read));
        TDocDataPresureLogger read;
        ASSERT_TRUE(read.Open(file));
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        ASSERT_EQ(read.GetChannelCount(), 2);
        ASSERT_EQ(read.GetChannel(0)->GetValueCount(), 2);
        const TDataLogValue back = read.GetChannel(0)->GetValue(1);
        EXPECT_NEAR(back.GetX(), start + 0.5, 1e-9);
        EXPECT_EQ(back.GetValueOrZero("Pressure"), QStringLiteral("1013") + c.read + "25");
        EXPECT_EQ(back.GetValueOrZero("FlowIst"), QStringLiteral("-0") + c.read + "125");
        EXPECT_EQ(read.GetChannel(0)->GetValue(0).GetValueOrZero("Pressure"), "25");
    }
}

// A start or stop beyond the dates (whose arithmetic would overflow) or a period no run can use makes
// the file one that is not read: the project gets a new project's settings and no channel, as for a
// damaged file; nothing of the file's values is taken.
TEST_F(PressureProjectFile, ATimeOrPeriodNoRunCanUseGivesTheDefaults)
{
    const QString file = folder.file(QStringLiteral("Times.tprj"));
    saveUnder(QLatin1Char('.'), file);
    if (HasFatalFailure())
        return;
    QStringList saved;
    ASSERT_TRUE(platform::readLatin1Lines(file, saved));
    const struct {
        const char *key, *value;
        bool read;
    } cases[] = {{"StartLogging", nullptr, true},      {"StartLogging", "1.0E+300", false},
                 {"StartLogging", "-1.0E+300", false}, {"StopLogging", "1.0E+300", false},
                 {"StopLogging", "-1.0E+300", false},  {"StopLogging", "2.0E+11", false},
                 {"SampleRate", "1.0E+300", false},    {"MaxXAxis", "-1.0E+0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.value ? c.value : "as saved"));
        QStringList lines = saved;
        if (c.value) {
            const int at = int(lines.indexOf(QRegularExpression(QStringLiteral("%1 *:.*").arg(QLatin1String(c.key)))));
            ASSERT_GE(at, 0);
            lines[at] = lines[at].left(lines[at].indexOf(QLatin1Char(':')) + 1) + QLatin1String(c.value);
        }
        ASSERT_TRUE(platform::writeLatin1Lines(file, lines));
        TDocDataPresureLogger p;
        fill(p);
        EXPECT_TRUE(p.Open(file));
        if (c.read) {
            EXPECT_EQ(p.GetChannelCount(), 2);
            EXPECT_EQ(p.GetPropertyByName("StartLogging").toDouble(), start);
            continue;
        }
        EXPECT_EQ(p.GetChannelCount(), 0);
        EXPECT_EQ(p.GetPropertyByName("StartLogging").toDouble(), 0.0);
        EXPECT_EQ(p.GetPropertyByName("StopLogging").toDouble(), 0.0);
        EXPECT_EQ(p.GetPropertyByName("SampleRate").toDouble(), TDocDataPresureLogger::kDefaultSampleRate);
        EXPECT_TRUE(p.GetPropertyByName("NeverEnding").toBool());
    }
}

// A file that is not a project leaves a new project's settings and no channel; a missing one too.
TEST_F(PressureProjectFile, ADamagedOrMissingFileGivesTheDefaults)
{
    const QString damaged = folder.file(QStringLiteral("Damaged.tprj"));
    ASSERT_TRUE(platform::writeLatin1Lines(
        damaged, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Y-Einstellungen")}));
    for (const QString &name : {damaged, folder.file(QStringLiteral("Missing.tprj")), QString()}) {
        SCOPED_TRACE(name.toStdString());
        TDocDataPresureLogger p;
        fill(p);
        EXPECT_TRUE(p.Open(name));
        EXPECT_EQ(p.GetChannelCount(), 0);
        EXPECT_TRUE(p.GetPropertyByName("NeverEnding").toBool());
        EXPECT_EQ(p.GetPropertyByName("StartLogging").toDouble(), 0.0);
        EXPECT_EQ(p.GetPropertyByName("SampleRate").toDouble(), TDocDataPresureLogger::kDefaultSampleRate);
        EXPECT_EQ(p.GetPropertyByName("SigActionColumn").toInt(), 1);
        EXPECT_EQ(p.GetRunState(), PRESSURE_RUN_STATE_NONE);
    }
}

} // namespace
