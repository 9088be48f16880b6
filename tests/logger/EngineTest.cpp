// The run engine of a data-logger project with the stepping clock: when samples are taken (one
// period after the start, no catch-up after a late pass, the last one at the stop time, none while
// paused), the set-point a user gives during a run, a channel whose instrument fails among others
// that go on, and a stop while the engine waits for the GUI thread. Channels without signals need
// no instrument: their samples carry only the time they were taken. The instruments are Vireo
// instruments on the simulator's pseudo-terminal. After a run: a channel deleted and the project
// saved and opened again, samples that the log could not take, a channel switched on again after a
// failure, and a sample period the instruments cannot keep.

#include "OpenBoxUi.h"
#include "PendingMessages.h"
#include "ProjectFixture.h"

#include "CCommController.h"
#include "ContainerLine.h"
#include "GlobalFunctions.h"
#include "ServedWait.h"
#include "SimRegisters.h"
#include "TViewLoggerContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace loggertest;
using testsupport::waitUntilServed;

namespace {

const QString kSerial = QStringLiteral("40012345");
constexpr double kDay = platform::kMsPerDay;

class Engine : public containertest::ContainerLine
{
protected:
    Engine()
    {
        // The run's passes are jobs on the bus, as in the program.
        bus.startBusThread();
        project.SetBus(&bus);
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        project.ApplyDefaults();
        project.SetFile(folder.path() + QStringLiteral("Run.tprj"));
        project.AddView(&projectView);
    }
    ~Engine() override { project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED); }

    // The instrument at address 1 on the line, listed in the device container.
    void listInstrument()
    {
        instrument = addInstrument(QStringLiteral("4.4.12"), 1, kSerial);
        settings = settingsOf();
        ASSERT_TRUE(container()->addDeviceFromSettings(true, 1, settings.get(), enumDeviceType::Vireo4, kSerial));
        ui.clear();
    }
    // Instruments at the addresses 1, 2, ... with these serial numbers, each reading its own flow.
    void listInstruments(const QStringList &serials, const QList<float> &flows)
    {
        for (int i = 0; i < serials.size(); ++i) {
            const uint8_t address = uint8_t(i + 1);
            sim::DbInstrument made = addInstrument(QStringLiteral("4.4.12"), address, serials.at(i));
            if (i == 0)
                instrument = made;
            auto s = settingsOf();
            ASSERT_TRUE(
                container()->addDeviceFromSettings(true, address, s.get(), enumDeviceType::Vireo4, serials.at(i)));
            others.push_back(std::move(s));
            testsupport::setFloatAt(line->simulator(), address, reg(OID_FlowIst), flows.at(i));
        }
        ui.clear();
    }
    // A run of the project's channels until the channel has taken n samples.
    void runFor(TDocDataLogger *c, int n)
    {
        start();
        ASSERT_TRUE(waitForSamples(c, n));
        setRunState(RUN_STATE_STOPPED);
    }

    // A run until the channel's failure switched it off: a switched-off channel takes no samples.
    void runUntilSwitchedOff(TDocDataLogger *c)
    {
        start();
        ASSERT_TRUE(waitUntilServed([&] { return c->GetState() == CHANNEL_STATE_READ_FAILED; }));
        setRunState(RUN_STATE_STOPPED);
    }

    TDocDataLogger *channel(const QString &serial, const QStringList &signalNames = {})
    {
        TDocDataLogger *c = project.AddChannel(serial);
        c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
        for (const QString &name : signalNames)
            c->AddSignalByName(name);
        return c;
    }

    void setPeriodMs(double ms) { project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, ms / kDay); }
    void setRunState(int state) { project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, state); }
    void start()
    {
        project.ClearAllValues();
        project.CreateLogFiles();
        setRunState(RUN_STATE_RUNNING);
    }
    bool waitForSamples(TDocDataLogger *c, int n)
    {
        return waitUntilServed([&] { return c->GetValueCount() >= n; });
    }
    // Milliseconds from the run's start to each sample of a channel.
    std::vector<qint64> sampleTimes(TDocDataLogger *c)
    {
        const double start = project.GetPropertyByName("TimeStart").toDouble();
        std::vector<qint64> times;
        for (const TDataLogValue &v : c->GetValues())
            times.push_back(platform::millisecondsBetween(start, v.GetX()));
        return times;
    }
    platform::TDateTime nowPlusMs(qint64 ms) { return platform::addMilliseconds(platform::nowDateTime(), ms); }
    uint16_t reg(int id) const { return testsupport::registerAddress(instrument, id); }
    int writesTo(int id) const
    {
        int n = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            n += (r.function == 6 || r.function == 16) && r.reg == reg(id);
        return n;
    }

    CCommController bus{container()};
    TDocDataLoggerProject project;
    RecordingView projectView;
    sim::DbInstrument instrument;
    std::unique_ptr<CInterfaceSettings> settings;
    std::vector<std::unique_ptr<CInterfaceSettings>> others;
};

TEST_F(Engine, TheFirstSampleComesOnePeriodAfterTheStart)
{
    enum { AtOnce = 0 };
    struct Case {
        const char *what;
        qint64 startInMs; // from the moment of the start
        bool neverEnding;
        double periodMs;
        qint64 first, step; // from the run's start
    };
    const Case cases[] = {
        {"at once", AtOnce, false, 1000, 1000, 1000},
        {"start later", 5000, false, 1000, 1000, 1000},
        {"never ending starts at once", 5000, true, 1000, 1000, 1000},
        {"a period between two passes waits for the next pass", AtOnce, false, 30, 40, 40},
        {"a period of 0 samples every pass", AtOnce, false, 0, 20, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        project.DeleteAllChannels();
        TDocDataLogger *ch = channel(QStringLiteral("70000001"));
        const platform::TDateTime requested = c.startInMs ? nowPlusMs(c.startInMs) : 0;
        const platform::TDateTime now = platform::nowDateTime();
        project.SetProperty(TDocDataLoggerProject::PROP_START_LOGGING, requested);
        project.SetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, c.neverEnding);
        setPeriodMs(c.periodMs);
        const int ticksBefore = projectView.count(WM_DOC_ENGINE_TICK);
        start();
        ASSERT_TRUE(waitForSamples(ch, 3));
        setRunState(RUN_STATE_STOPPED);
        const double timeStart = project.GetPropertyByName("TimeStart").toDouble();
        // The engine starts 100 ms after the start was given; a run without a later start time
        // starts with it.
        const bool withEngine = c.neverEnding || c.startInMs == AtOnce;
        EXPECT_EQ(platform::millisecondsBetween(now, timeStart), withEngine ? 100 : c.startInMs);
        const std::vector<qint64> times = sampleTimes(ch);
        ASSERT_GE(times.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(times[i], c.first + qint64(i) * c.step) << i;
        // The views hear of every pass, those before the start time too.
        const int passesBeforeFirst = int((times[0] + (withEngine ? 0 : c.startInMs - 100)) / 20);
        EXPECT_GE(projectView.count(WM_DOC_ENGINE_TICK) - ticksBefore, passesBeforeFirst);
        EXPECT_EQ(project.GetEngine(), nullptr);
    }
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(Engine, ALatePassIsNotCaughtUp)
{
    TDocDataLogger *ch = channel(QStringLiteral("70000001"));
    setPeriodMs(1000);
    RecordingView channelView;
    ch->AddView(&channelView);
    // The first sample takes three and a half periods (a slow instrument, a view that takes long).
    channelView.onMessage = [&](int msg) {
        if (msg == WM_DOC_NEW_SAMPLE && ch->GetValueCount() == 1)
            clock.advance(3500);
    };
    start();
    ASSERT_TRUE(waitForSamples(ch, 3));
    setRunState(RUN_STATE_STOPPED);
    const std::vector<qint64> times = sampleTimes(ch);
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(times[0], 1000);
    EXPECT_EQ(times[1], 1000 + 3500 + 20) << "one sample at the next pass, not three to catch up";
    EXPECT_EQ(times[2], 1000 + 3500 + 20 + 1000);
}

TEST_F(Engine, TheRunEndsWithTheSampleAtItsStopTime)
{
    struct Case {
        const char *what;
        qint64 stopInMs; // 0: no stop time
        bool stopInThePast;
        bool neverEnding;
        int samples; // -1: the run goes on until stopped
    };
    const Case cases[] = {
        {"stop after a second", 1000, false, false, 5},
        {"never ending with a stop in the past ends at its first sample", 0, true, true, 1},
        {"no stop time: ten thousand days", 0, false, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        project.DeleteAllChannels();
        TDocDataLogger *ch = channel(QStringLiteral("70000001"));
        RecordingView secondView;
        project.AddView(&secondView);
        const platform::TDateTime stop = c.stopInThePast ? nowPlusMs(-86400000)
                                         : c.stopInMs    ? nowPlusMs(c.stopInMs)
                                                         : platform::TDateTime(0);
        project.SetProperty(TDocDataLoggerProject::PROP_START_LOGGING, 0.0);
        project.SetProperty(TDocDataLoggerProject::PROP_STOP_LOGGING, stop);
        project.SetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, c.neverEnding);
        setPeriodMs(200);
        const int finishedBefore = projectView.count(WM_DOC_LOGGING_FINISHED);
        start();
        if (c.samples < 0) {
            ASSERT_TRUE(waitForSamples(ch, 6));
            EXPECT_FALSE(project.GetEngine()->HasEnded());
            EXPECT_DOUBLE_EQ(project.GetPropertyByName("TimeStop").toDouble(),
                             project.GetPropertyByName("TimeStart").toDouble() + 10000.0);
        } else {
            ASSERT_TRUE(waitUntilServed([&] { return project.GetEngine()->HasEnded(); }));
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(ch->GetValueCount(), c.samples);
            EXPECT_GE(ch->GetValues().last().GetX(), stop);
            EXPECT_EQ(projectView.count(WM_DOC_LOGGING_FINISHED) - finishedBefore, 1);
            EXPECT_EQ(secondView.count(WM_DOC_LOGGING_FINISHED), 0) << "posted to the first view only";
            EXPECT_EQ(project.GetRunState(), RUN_STATE_RUNNING) << "the container stops the run when it hears";
        }
        setRunState(RUN_STATE_STOPPED);
        EXPECT_EQ(project.GetEngine(), nullptr);
        project.RemoveView(&secondView);
        if (c.samples < 0) {
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(projectView.count(WM_DOC_LOGGING_FINISHED), finishedBefore);
        }
    }
}

TEST_F(Engine, APausedRunTakesNoSampleAndGoesOnWhereItWas)
{
    TDocDataLogger *ch = channel(QStringLiteral("70000001"));
    // The period is long beside the clock's steps that the engine's waits for the bus take after the
    // pause (each moves the shared clock on, and a busy machine makes more of them).
    constexpr qint64 kPeriodMs = 4000;
    setPeriodMs(kPeriodMs);
    start();
    ASSERT_TRUE(waitForSamples(ch, 2));
    EXPECT_TRUE(project.IsBusGranted());
    setRunState(RUN_STATE_PAUSED);
    EXPECT_TRUE(project.IsRunActive());
    // The bus goes back once the engine saw the pause.
    ASSERT_TRUE(waitUntilServed([&] { return !project.IsBusGranted(); }));
    const int samples = ch->GetValueCount();
    const int ticks = projectView.count(WM_DOC_ENGINE_TICK);
    const quint64 pausedAt = clock.elapsedMs();
    ASSERT_TRUE(waitUntilServed([&] { return clock.elapsedMs() > pausedAt + 3 * kPeriodMs; }));
    EXPECT_EQ(ch->GetValueCount(), samples);
    EXPECT_EQ(projectView.count(WM_DOC_ENGINE_TICK), ticks) << "a paused engine tells nobody";

    // The engine waits while the view handles its pass: the samples the view finds at the first pass
    // after the pause are those that pass took.
    bool resumed = false;
    int samplesAtFirstPass = -1;
    projectView.onMessage = [&](int msg) {
        if (msg == WM_DOC_ENGINE_TICK && resumed && samplesAtFirstPass < 0)
            samplesAtFirstPass = ch->GetValueCount();
    };
    resumed = true;
    setRunState(RUN_STATE_RUNNING);
    ASSERT_TRUE(waitForSamples(ch, samples + 2));
    setRunState(RUN_STATE_STOPPED);
    projectView.onMessage = nullptr;
    const TDataLogValues values = ch->GetValues();
    const qint64 gap = platform::millisecondsBetween(values[samples - 1].GetX(), values[samples].GetX());
    EXPECT_GE(gap, 3 * kPeriodMs);
    // The clock is shared with the bus thread, whose waits move it on too: what tells "at once" is
    // the pass that took the sample, not the time it bears.
    EXPECT_EQ(samplesAtFirstPass, samples + 1) << "the first pass after the pause samples at once";
    EXPECT_EQ(platform::millisecondsBetween(values[samples].GetX(), values[samples + 1].GetX()), kPeriodMs);
}

TEST_F(Engine, ASetpointGivenDuringTheRunIsWrittenOnceBeforeASample)
{
    listInstrument();
    TDocDataLogger *ch = channel(kSerial, {QStringLiteral("FlowIst")});
    setPeriodMs(1000);
    struct Case {
        const char *what;
        QString serial;
        int id;
        bool refusedOnce;
        int writes;
        bool stays;
    };
    const Case cases[] = {
        {"the flow set-point of a listed instrument", kSerial, 25, false, 1, false},
        {"an instrument that is not listed", QStringLiteral("49999999"), 25, false, 0, true},
        {"a parameter that is no set-point", kSerial, 30, false, 0, true},
        {"a refusal is tried again at the next sample", kSerial, 25, true, 2, false},
    };
    double value = 10.5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        value += 1;
        start();
        ASSERT_TRUE(waitForSamples(ch, 1));
        line->simulator().clearLog();
        if (c.refusedOnce) {
            sim::Fault f;
            f.kind = sim::FaultKind::exception;
            f.onlyRegister = reg(25);
            line->simulator().injectFault(f);
        }
        const QString text = formatFloat(QStringLiteral("%f"), value);
        project.SetPendingSetpoint(c.serial, text, c.id);
        const int seen = ch->GetValueCount();
        ASSERT_TRUE(waitForSamples(ch, seen + 4));
        EXPECT_EQ(project.GetPendingSetpoint().serialNumber.isEmpty(), !c.stays);
        setRunState(RUN_STATE_STOPPED);
        EXPECT_EQ(writesTo(25), c.writes);
        if (c.writes) {
            EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 1, reg(25)), float(value));
            // The write opens the pass: a read of the channel's signal follows it in the same pass.
            const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
            for (size_t i = 0; i < log.size(); ++i)
                if (log[i].reg == reg(25) && log[i].function != 3 && log[i].answer.size() > 5) {
                    ASSERT_LT(i + 1, log.size());
                    EXPECT_EQ(log[i + 1].reg, reg(OID_FlowIst));
                }
        }
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        project.SetPendingSetpoint(QString(), QString(), 0);
    }
    // A set-point given while an older one is on its way to the instrument is not lost with it.
    const TPendingSetpoint older{kSerial, QStringLiteral("3"), 25};
    project.SetPendingSetpoint(kSerial, QStringLiteral("4"), 25);
    // The run writes set-points on the bus, which owns the instruments.
    const auto applyOnBus = [&](const TPendingSetpoint &setpoint) {
        QEventLoop wait;
        bus.submit([&] { project.ApplyPendingSetpoint(setpoint); }, &wait, [&](const TBusOutcome &) { wait.quit(); });
        wait.exec();
    };
    applyOnBus(older);
    EXPECT_EQ(project.GetPendingSetpoint().value, "4");
    EXPECT_EQ(project.GetPendingSetpoint().serialNumber, kSerial);
    applyOnBus(project.GetPendingSetpoint());
    EXPECT_TRUE(project.GetPendingSetpoint().serialNumber.isEmpty());
    EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 1, reg(25)), 4.0f);
}

TEST_F(Engine, AFailingChannelDoesNotStopTheOthers)
{
    listInstrument();
    testsupport::setFloatAt(line->simulator(), 1, reg(OID_FlowIst), 12.5f);
    TDocDataLogger *lost = channel(QStringLiteral("49999999"), {QStringLiteral("FlowIst")});
    TDocDataLogger *good = channel(kSerial, {QStringLiteral("FlowIst")});
    setPeriodMs(200);
    start();
    ASSERT_TRUE(waitForSamples(good, 3));
    setRunState(RUN_STATE_STOPPED);
    EXPECT_EQ(lost->GetState(), CHANNEL_STATE_READ_FAILED);
    EXPECT_FALSE(lost->GetPropertyByName("ChannelOnOff").toBool());
    EXPECT_EQ(lost->GetValueCount(), 0) << "a failed channel logs no empty samples";
    for (const TDataLogValue &v : good->GetValues())
        EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowIst")), 12.5);
    ASSERT_EQ(ui.messageBoxes().size(), 1) << "the failure is told once";
    EXPECT_FALSE(ui.messageBoxes()[0].inGuiThread == false) << "the box is shown by the GUI thread";
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(145));
}

// An instrument that falls silent during a run: its passes read no value and take no sample until
// its port counts as lost and its channel is switched off, and no sample comes after that; the other
// instrument is sampled on. The project saved and opened again holds what the instruments said and
// nothing else: no 0 and no sample without its time. Run, saved and opened under either decimal mark.
TEST_F(Engine, ASilentInstrumentLeavesNoMadeUpSampleInTheRunOrTheSavedProject)
{
    const QString other = QStringLiteral("40012346");
    listInstruments({kSerial, other}, {12.5f, 2.5f});
    auto expectOnlyAnswers = [](TDocDataLogger *c, double flow) {
        for (const TDataLogValue &v : c->GetValues()) {
            EXPECT_GT(v.GetX(), 0);
            EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowIst")), flow);
        }
    };
    struct Case {
        QChar decimal, thousands;
    };
    for (const Case c : {Case{QLatin1Char('.'), QLatin1Char(',')}, Case{QLatin1Char(','), QLatin1Char('.')}}) {
        SCOPED_TRACE(std::string(1, char(c.decimal.unicode())));
        platform::ScopedFormatSettings formats(c.decimal, c.thousands);
        ui.clear();
        project.DeleteAllChannels();
        TDocDataLogger *silent = channel(kSerial, {QStringLiteral("FlowIst"), QStringLiteral("Temperatur")});
        TDocDataLogger *good = channel(other, {QStringLiteral("FlowIst")});
        setPeriodMs(200);
        start();
        ASSERT_TRUE(waitForSamples(silent, 2));
        sim::Fault silence;
        silence.kind = sim::FaultKind::silence;
        silence.times = -1;
        silence.onlyAddress = 1;
        line->simulator().injectFault(silence);
        ASSERT_TRUE(waitUntilServed([&] { return silent->GetState() == CHANNEL_STATE_READ_FAILED; }));
        const int answered = silent->GetValueCount();
        ASSERT_TRUE(waitForSamples(good, good->GetValueCount() + 3));
        setRunState(RUN_STATE_STOPPED);
        line->simulator().clearFaults();
        EXPECT_EQ(silent->GetValueCount(), answered) << "no sample after the switch-off";
        expectOnlyAnswers(silent, 12.5);
        expectOnlyAnswers(good, 2.5);
        testsupport::showPendingMessages();
        EXPECT_EQ(ui.messageBoxes().size(), 1) << "the switch-off is told once";

        const QString saved = folder.path() + QStringLiteral("Silent.tprj");
        project.SetFile(saved);
        project.SetModified(true);
        project.Save();
        ASSERT_FALSE(project.IsModified());
        std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(saved);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetChannelCount(), 2);
        EXPECT_EQ(read->GetChannel(0)->GetValueCount(), answered);
        EXPECT_EQ(read->GetChannel(1)->GetValueCount(), good->GetValueCount());
        expectOnlyAnswers(read->GetChannel(0), 12.5);
        expectOnlyAnswers(read->GetChannel(1), 2.5);
        EXPECT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
    }
}

TEST_F(Engine, FreeInstrumentsAreTheListedOnesWithoutAChannel)
{
    EXPECT_EQ(project.GetFreeDeviceCount(), 0);
    listInstrument();
    EXPECT_EQ(project.GetFreeDeviceCount(), 1);
    channel(kSerial);
    EXPECT_EQ(project.GetFreeDeviceCount(), 0);
}

// A project that goes while its run is going ends the run first: the engine samples its channels.
TEST_F(Engine, AProjectThatGoesEndsItsRunFirst)
{
    struct Case {
        const char *what;
        int state;
    };
    for (const Case c : {Case{"running", RUN_STATE_RUNNING}, Case{"paused", RUN_STATE_PAUSED}}) {
        SCOPED_TRACE(c.what);
        auto p = std::make_unique<TDocDataLoggerProject>();
        p->SetBus(&bus);
        p->ApplyDefaults();
        p->SetFile(folder.path() + QStringLiteral("Gone.tprj"));
        RecordingView view;
        p->AddView(&view);
        TDocDataLogger *ch = p->AddChannel(QStringLiteral("70000001"));
        p->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 0.0);
        p->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
        ASSERT_TRUE(waitUntilServed([&] { return ch->GetValueCount() >= 2; }));
        EXPECT_EQ(p->AddChannel(QStringLiteral("70000002")), nullptr) << "no channel comes or goes during a run";
        p->DeleteChannel(QStringLiteral("70000001"));
        EXPECT_EQ(p->GetChannelCount(), 1);
        EXPECT_FALSE(p->Open(fixture(QStringLiteral("TwoChannels.tprj")))) << "opening would replace its channels";
        EXPECT_EQ(p->GetChannelCount(), 1);
        EXPECT_EQ(p->GetRunState(), RUN_STATE_RUNNING);
        p->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, c.state);
        p.reset();
        EXPECT_EQ(TDocDataLoggerProject::GetRunningProject(), nullptr);
    }
}

// The engine waits for the GUI thread while a view handles its notification or while a message box
// it caused is open; a stop meanwhile lets the GUI's events run, so neither waits for the other.
TEST_F(Engine, AStopWhileTheEngineWaitsForTheGuiEnds)
{
    listInstrument();
    struct Case {
        const char *what;
        QString serial; // a channel of an instrument that is not listed fails with a message box
    };
    const Case cases[] = {{"a notification", kSerial}, {"a message box", QStringLiteral("49999999")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        project.DeleteAllChannels();
        TDocDataLogger *ch = channel(c.serial, {QStringLiteral("FlowIst")});
        setPeriodMs(0);
        start();
        // The failing channel has begun to switch itself off: its box is next.
        if (c.serial != kSerial) {
            ASSERT_TRUE(waitUntilServed([&] { return ch->GetState() == CHANNEL_STATE_READ_FAILED; }));
        }
        // The GUI thread does not turn its events: the engine soon hangs in its next wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        setRunState(RUN_STATE_STOPPED);
        EXPECT_EQ(project.GetEngine(), nullptr);
        EXPECT_EQ(project.GetRunState(), RUN_STATE_STOPPED);
    }
    testsupport::showPendingMessages();
    EXPECT_EQ(ui.messageBoxes().size(), 1);
}

// Deleting a channel after a run gives the channels behind it the logs of the places before them: a
// log that holds another channel's samples is not deleted for that, and the project saved and opened
// again holds every sample of the channels that stay, under either decimal separator.
TEST_F(Engine, DeletingAChannelAfterARunKeepsTheSamplesOfTheOthers)
{
    const QStringList serials{kSerial, QStringLiteral("40012346"), QStringLiteral("40012347")};
    listInstruments(serials, {1.5f, 2.5f, 3.5f});
    struct Case {
        QChar decimal, thousands;
    };
    for (const Case c : {Case{QLatin1Char('.'), QLatin1Char(',')}, Case{QLatin1Char(','), QLatin1Char('.')}}) {
        SCOPED_TRACE(std::string(1, char(c.decimal.unicode())));
        platform::ScopedFormatSettings formats(c.decimal, c.thousands);
        project.DeleteAllChannels();
        project.SetFile(folder.path() + QStringLiteral("Run.tprj"));
        QList<TDocDataLogger *> channels;
        for (const QString &serial : serials)
            channels << channel(serial, {QStringLiteral("FlowIst")});
        setPeriodMs(200);
        runFor(channels.last(), 3);
        const int counts[] = {channels[1]->GetValueCount(), channels[2]->GetValueCount()};
        ASSERT_GE(counts[0], 3);

        project.DeleteChannel(kSerial);
        ASSERT_EQ(project.GetChannelCount(), 2);
        // The second channel's log is the place the third moved to; it still holds the second's samples.
        const QStringList kept = fileLines(folder.path() + QStringLiteral("Run/CH2.log"));
        EXPECT_EQ(kept.size(), counts[0] + 1);
        EXPECT_DOUBLE_EQ(floatTextToDouble(kept.value(1).section(QLatin1Char('\t'), 1, 1)), 2.5)
            << kept.value(1).toStdString();

        const QString saved = folder.path() + QStringLiteral("After.tprj");
        project.SetFile(saved);
        project.SetModified(true);
        project.Save();
        ASSERT_FALSE(project.IsModified());
        std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(saved);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetChannelCount(), 2);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            TDocDataLogger *back = read->GetChannel(i);
            EXPECT_EQ(back->GetPropertyText("SerialNumber"), serials.at(i + 1));
            ASSERT_EQ(back->GetValueCount(), counts[i]);
            for (const TDataLogValue &v : back->GetValues())
                EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowIst")), i + 2.5);
        }
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
    }
}

// A log that cannot be written loses no sample: the channels keep them, and the save writes them
// into the project file, which gives them back when it is opened again.
TEST_F(Engine, SamplesTheLogCouldNotTakeAreSavedAllTheSame)
{
    listInstruments({kSerial}, {12.5f});
    struct Case {
        QChar decimal, thousands;
    };
    for (const Case c : {Case{QLatin1Char('.'), QLatin1Char(',')}, Case{QLatin1Char(','), QLatin1Char('.')}}) {
        SCOPED_TRACE(std::string(1, char(c.decimal.unicode())));
        platform::ScopedFormatSettings formats(c.decimal, c.thousands);
        ui.clear();
        project.DeleteAllChannels();
        // A file where the folder of the logs would go: no log can be made there.
        const QString blocked = folder.path() + QStringLiteral("Blocked");
        ASSERT_TRUE(platform::writeLatin1Lines(blocked, {QStringLiteral("not a folder")}));
        project.SetFile(blocked + QStringLiteral(".tprj"));
        TDocDataLogger *ch = channel(kSerial, {QStringLiteral("FlowIst"), QStringLiteral("Temperatur")});
        setPeriodMs(200);
        runFor(ch, 3);
        const int count = ch->GetValueCount();
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_TRUE(ui.messageBoxes()[0].text.contains(QStringLiteral("Blocked")))
            << ui.texts().join('|').toStdString();

        project.SetModified(true);
        project.Save();
        ASSERT_FALSE(project.IsModified());
        ASSERT_TRUE(QFile::remove(blocked));
        std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(blocked + ".tprj");
        ASSERT_TRUE(read);
        TDocDataLogger *back = read->GetChannel(0);
        ASSERT_EQ(back->GetValueCount(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(platform::millisecondsBetween(back->GetValue(i).GetX(), ch->GetValue(i).GetX()), 0);
            EXPECT_DOUBLE_EQ(floatTextToDouble(back->GetValue(i).GetValueOrZero("FlowIst")), 12.5);
        }
        // The log is made again from them beside the file.
        EXPECT_EQ(fileLines(blocked + QStringLiteral("/CH1.log")).size(), count + 1);
        read.reset();
        QDir(blocked).removeRecursively();
    }
}

// A failure (the instrument refuses the program's set-point) switches a channel off; switched on again
// (the channel setup view's check box) it reads its instrument in the next run, and a failure then
// is told again.
TEST_F(Engine, AChannelSwitchedOnAgainAfterAFailureReadsInTheNextRun)
{
    listInstruments({kSerial}, {12.5f});
    TDocDataLogger *ch = channel(kSerial, {QStringLiteral("FlowIst"), QStringLiteral("FlowSoll")});
    for (int i = 0; i < 1000; ++i)
        ch->GetProgram() << 5.0f;
    setPeriodMs(200);
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.times = -1;
    refusal.onlyFunction = 16;
    refusal.onlyRegister = reg(OID_FlowSoll);
    line->simulator().injectFault(refusal);
    runUntilSwitchedOff(ch);
    EXPECT_FALSE(ch->GetPropertyByName("ChannelOnOff").toBool());
    testsupport::showPendingMessages();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    line->simulator().clearFaults();

    ch->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    EXPECT_EQ(ch->GetState(), CHANNEL_STATE_READING);
    runFor(ch, 3);
    for (const TDataLogValue &v : ch->GetValues()) {
        EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowIst")), 12.5);
        EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowSoll")), 5);
    }
    EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 1, reg(OID_FlowSoll)), 5.0f);
    EXPECT_EQ(ui.messageBoxes().size(), 1);

    line->simulator().injectFault(refusal);
    runUntilSwitchedOff(ch);
    testsupport::showPendingMessages();
    EXPECT_EQ(ui.messageBoxes().size(), 2) << "the failure of the later run is told as well";
    line->simulator().clearFaults();
}

// Reading the instruments takes longer than a short sample period: the run takes its samples as the
// instruments allow, and the run panel tells nothing of it, in German and in English, at the widths
// the program's window gives it; the time of the latest sample shows whole.
TEST_F(Engine, APeriodTheInstrumentsCannotKeepIsNotToldInTheRunPanel)
{
    const QStringList serials{kSerial, QStringLiteral("40012346")};
    listInstruments(serials, {1.5f, 2.5f});
    TViewLoggerContainer panel;
    panel.SetDocument(&project);
    project.AddView(&panel);
    QList<TDocDataLogger *> channels;
    for (const QString &serial : serials)
        channels << channel(serial, {QStringLiteral("FlowIst"), QStringLiteral("Temperatur")});
    setPeriodMs(100);
    runFor(channels.last(), 8);
    QCoreApplication::processEvents();
    const std::vector<qint64> times = sampleTimes(channels.first());
    ASSERT_GE(times.size(), 8u);
    const double mean = double(times.back() - times[times.size() - 6]) / 5;
    ASSERT_GT(mean, 100 * 1.1 + TRunEngine::kRunningWakeMs) << "the instruments do not keep the period";
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
    for (const char *language : {"DE", "EN"})
        for (const int width : {700, 1024}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(width));
            SLanguageManager::setLanguage(QString::fromLatin1(language));
            panel.SetLanguageTexts();
            project.UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr);
            panel.resize(width, 700);
            panel.show();
            QCoreApplication::processEvents();
            // The text that would tell it, up to the period the instruments allow.
            const QString told = SLanguageManager::getText(1143).arg(100);
            const QString head = told.left(told.indexOf(QStringLiteral("%2")));
            ASSERT_FALSE(head.isEmpty());
            for (QLabel *label : panel.findChildren<QLabel *>()) {
                if (!label->isVisibleTo(&panel))
                    continue;
                EXPECT_FALSE(label->text().contains(head)) << label->text().toStdString();
                EXPECT_FALSE(label->toolTip().contains(head)) << label->toolTip().toStdString();
            }
            EXPECT_LE(panel.minimumSizeHint().width(), width) << "the panel fits its place";
            QLineEdit *time = panel.LabeledEdit1;
            ASSERT_FALSE(time->text().isEmpty());
            QStyleOptionFrame option;
            option.initFrom(time);
            const QRect room = time->style()->subElementRect(QStyle::SE_LineEditContents, &option, time);
            EXPECT_LE(time->fontMetrics().horizontalAdvance(time->text()), room.width()) << "the whole time";
        }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    panel.hide();
    project.RemoveView(&panel);
}

} // namespace

namespace {

using testsupport::OpenBoxUi;

// The stepping clock, whose wall clock can be set back (the end of summer time) while its tick count
// goes on.
class WallJumpClock : public platform::IClock
{
public:
    explicit WallJumpClock(platform::SteppingClock &base) : m_base(base) {}
    quint32 tickCount() override { return m_base.tickCount(); }
    void sleepMs(unsigned ms) override { m_base.sleepMs(ms); }
    QDateTime now() override { return m_base.now().addMSecs(m_offsetMs.load()); }
    bool waitForInput(int fd, int timeoutMs) override { return m_base.waitForInput(fd, timeoutMs); }
    void keepLineSilent(int fd, unsigned us) override { m_base.keepLineSilent(fd, us); }
    void setWallBack(qint64 ms) { m_offsetMs = -ms; }

private:
    platform::SteppingClock &m_base;
    std::atomic<qint64> m_offsetMs{0};
};

} // namespace

// A box the run causes (here: a channel's log file that cannot be written) is shown without holding
// the run: the other channel goes on being sampled while the box is open.
TEST_F(Engine, ABoxTheRunCausesHoldsNoChannel)
{
    OpenBoxUi boxes;
    platform::ScopedUiService useBoxes(&boxes);
    TDocDataLogger *broken = channel(QStringLiteral("70000001"));
    TDocDataLogger *healthy = channel(QStringLiteral("70000002"));
    setPeriodMs(100);
    project.ClearAllValues();
    project.CreateLogFiles();
    // The broken channel's log file is a folder: no line can be appended to it.
    const QString logFile = broken->GetLogFileName();
    QFile::remove(logFile);
    ASSERT_TRUE(QDir().mkpath(logFile));
    int healthyWhenOpened = -1;
    boxes.mayClose = [&] {
        if (healthyWhenOpened < 0)
            healthyWhenOpened = healthy->GetValueCount();
        return healthy->GetValueCount() >= healthyWhenOpened + 5;
    };
    setRunState(RUN_STATE_RUNNING);
    // The program's own event loop, in which the box opens.
    {
        QEventLoop loop;
        QElapsedTimer waited;
        waited.start();
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (boxes.count() >= 1 || waited.elapsed() > 30000)
                loop.quit();
        });
        look.start(5);
        loop.exec();
    }
    ASSERT_EQ(boxes.count(), 1);
    setRunState(RUN_STATE_STOPPED);
    EXPECT_TRUE(boxes.closedByTest) << "the healthy channel stood still while the box was open";
    ASSERT_EQ(boxes.messageBoxes().size(), 1);
    EXPECT_TRUE(boxes.messageBoxes()[0].text.contains(QDir::toNativeSeparators(logFile)));
    EXPECT_GE(broken->GetValueCount(), healthyWhenOpened) << "the broken channel keeps its samples in its store";
}

// A set-point that the run has not written when it stops is dropped: the next run writes nothing.
TEST_F(Engine, ASetpointPendingAtTheStopIsNotWrittenByTheNextRun)
{
    listInstrument();
    TDocDataLogger *ch = channel(kSerial, {QStringLiteral("FlowIst")});
    setPeriodMs(200);
    start();
    ASSERT_TRUE(waitForSamples(ch, 1));
    // Given while the run rests: no pass takes it before the stop.
    setRunState(RUN_STATE_PAUSED);
    project.SetPendingSetpoint(kSerial, QStringLiteral("17.5"), 25);
    setRunState(RUN_STATE_STOPPED);
    EXPECT_TRUE(project.GetPendingSetpoint().serialNumber.isEmpty());
    line->simulator().clearLog();
    start();
    const int seen = ch->GetValueCount();
    ASSERT_TRUE(waitForSamples(ch, seen + 3));
    setRunState(RUN_STATE_STOPPED);
    EXPECT_EQ(writesTo(25), 0);
}

// The wall clock set back an hour during a run (the end of summer time) changes nothing of the
// run's timing: it samples at its period, and each sample is stamped with the date-time it was
// taken at.
TEST_F(Engine, AWallClockSetBackKeepsTheRunSampling)
{
    WallJumpClock jumping(clock);
    platform::ScopedClock useJumping(&jumping);
    TDocDataLogger *ch = channel(QStringLiteral("70000001"));
    project.SetProperty(TDocDataLoggerProject::PROP_STOP_LOGGING, nowPlusMs(20000));
    setPeriodMs(1000);
    start();
    ASSERT_TRUE(waitForSamples(ch, 3));
    jumping.setWallBack(3600 * 1000);
    ASSERT_TRUE(waitUntilServed([&] { return project.GetEngine()->HasEnded(); }))
        << "the run waits for its wall clock to come back";
    setRunState(RUN_STATE_STOPPED);
    const TDataLogValues values = ch->GetValues();
    EXPECT_EQ(values.size(), 20) << "one sample a second for the run's twenty seconds";
    int setBack = 0;
    for (int i = 1; i < values.size(); ++i) {
        const qint64 step = platform::millisecondsBetween(values[i - 1].GetX(), values[i].GetX());
        if (step < 0) {
            ++setBack;
            EXPECT_EQ(step, 1000 - 3600 * 1000) << "stamped with the date-time: " << i;
        } else {
            EXPECT_EQ(step, 1000) << i;
        }
    }
    EXPECT_EQ(setBack, 1);
}

// The run's samples mark the project modified while the GUI thread watches the flag (the run's
// thread sets it with each sample, the GUI reads it); a save after the run clears it.
TEST_F(Engine, TheSamplesOfARunMarkTheProjectModifiedForTheGui)
{
    listInstruments({kSerial}, {12.5f});
    TDocDataLogger *ch = channel(kSerial, {QStringLiteral("FlowIst")});
    project.SetModified(true);
    project.Save();
    ASSERT_FALSE(project.IsModified());
    setPeriodMs(200);
    start();
    project.SetModified(false);
    ASSERT_TRUE(waitUntilServed([&] { return ch->GetValueCount() >= 5 && project.IsModified(); }));
    setRunState(RUN_STATE_STOPPED);
    EXPECT_TRUE(project.IsModified());
    project.Save();
    EXPECT_FALSE(project.IsModified());
}

// The line at 9600 bit/s with instruments strict about the silence between frames.
class EngineOnStrictLine : public Engine
{
protected:
    void strictLine()
    {
        line->simulator().setBaudRate(9600);
        line->simulator().setSilenceCheck(true);
    }
    // Every request the simulator logged since its log was cleared came in time and was answered.
    void expectEveryRequestAnswered()
    {
        EXPECT_EQ(line->simulator().earlyFrames(), 0u) << "a request came before the line's silence";
        int unanswered = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            unanswered += !r.answered;
        EXPECT_EQ(unanswered, 0);
    }
};

// A paused run's engine waits for the resume in the clock's steps, and the test's clock moves on
// with every thread's wait: the reads of the others on the bus meanwhile (the window's polling, a
// user's command) still take their answers whole, however far the clock went during one of them.
TEST_F(EngineOnStrictLine, ReadsOnTheBusTakeTheirWholeAnswersWhileARunIsPaused)
{
    listInstruments({kSerial}, {12.5f});
    strictLine();
    TDocDataLogger *ch = channel(kSerial, {QStringLiteral("FlowIst")});
    setPeriodMs(200);
    start();
    ASSERT_TRUE(waitForSamples(ch, 1));
    setRunState(RUN_STATE_PAUSED);
    ASSERT_TRUE(waitUntilServed([&] { return !project.IsBusGranted(); }));
    line->simulator().clearLog();
    constexpr int kReads = 60;
    QStringList values;
    QEventLoop wait;
    bus.submit(
        [&] {
            CDeviceNew *device = container()->getDeviceByName(kSerial);
            for (int i = 0; i < kReads; ++i) {
                const TReadResult read = device->readInstrumentChecked(OID_FlowIst);
                values << (read.answered() ? read.value : QStringLiteral("no answer"));
            }
        },
        &wait, [&](const TBusOutcome &) { wait.quit(); });
    wait.exec();
    setRunState(RUN_STATE_STOPPED);
    ASSERT_EQ(values.size(), kReads);
    for (const QString &v : values)
        EXPECT_DOUBLE_EQ(floatTextToDouble(v), 12.5) << v.toStdString();
    expectEveryRequestAnswered();
}

// An answer that breaks off is given up; its bytes that still come were on the line all the same, so
// the next request keeps the silence between frames after them: the other instrument of the same
// pass is asked in time and answers.
TEST_F(EngineOnStrictLine, TheRequestAfterAnAnswerThatBrokeOffIsAnswered)
{
    const QString other = QStringLiteral("40012346");
    listInstruments({kSerial, other}, {12.5f, 2.5f});
    strictLine();
    TDocDataLogger *slow = channel(kSerial, {QStringLiteral("FlowIst")});
    TDocDataLogger *next = channel(other, {QStringLiteral("FlowIst")});
    setPeriodMs(200);
    line->simulator().clearLog();
    // Longer between two bytes than the program waits for the next one of a nine-byte answer.
    sim::Fault broken;
    broken.kind = sim::FaultKind::slowBytes;
    broken.delayMs = 150;
    broken.onlyAddress = 1;
    broken.onlyRegister = reg(OID_FlowIst);
    broken.times = 1;
    line->simulator().injectFault(broken);
    start();
    ASSERT_TRUE(waitForSamples(slow, 2));
    ASSERT_TRUE(waitForSamples(next, 3));
    setRunState(RUN_STATE_STOPPED);
    for (const TDataLogValue &v : slow->GetValues())
        EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowIst")), 12.5);
    for (const TDataLogValue &v : next->GetValues())
        EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowIst")), 2.5);
    // The broken answer was sent whole, only too slowly: every request was answered.
    expectEveryRequestAnswered();
    int broke = 0;
    for (const sim::LoggedRequest &r : line->simulator().requestLog())
        broke += r.faulted;
    EXPECT_EQ(broke, 1);
    EXPECT_EQ(next->GetState(), CHANNEL_STATE_READING) << "the other instrument is sampled on";
}
