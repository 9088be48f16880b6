// The pressure logger's run on a pressure controller that the simulator plays on a pseudo-terminal,
// through the program's serial code and its bus thread: what each run mode lets the engine do, the
// hold handshake (granted only once the sample in flight has ended, nothing on the line while held),
// a set-point the GUI writes through the hold while the run goes on, pending set-points and the
// valve output written once, a refused write that stays pending, and the graph window's choice of
// recording over this instrument, its chart refresh and its closing.

#include "PressureRunLine.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "TChannelTableModel.h"
#include "TFormPressureGraph.h"
#include "TPressureView.h"
#include "TViewChannelLogger.h"
#include "TestProgramFolder.h"

#include <QApplication>
#include <QChart>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileInfo>
#include <QLegend>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

using namespace pressuretest;
using testsupport::waitUntil;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

class PressureRun : public PressureRunLine
{};

// Each run mode, set while the run samples: only SAMPLE takes samples; a hold request is answered
// with HELD; the others leave the engine ticking without touching the instrument.
TEST_F(PressureRun, EachRunModeDoesWhatItsRowSays)
{
    listController();
    pressureChannel();
    start();
    ASSERT_TRUE(waitForSamples(2));
    struct Row {
        const char *name;
        int mode;
        bool samples;
        int answered; // the run mode the engine leaves
    } rows[] = {{"wait", PRESSURE_RUN_MODE_WAIT, false, PRESSURE_RUN_MODE_WAIT},
                {"paused", PRESSURE_RUN_MODE_PAUSED, false, PRESSURE_RUN_MODE_PAUSED},
                {"hold request", PRESSURE_RUN_MODE_HOLD_REQUEST, false, PRESSURE_RUN_MODE_HELD},
                {"held", PRESSURE_RUN_MODE_HELD, false, PRESSURE_RUN_MODE_HELD},
                {"sample", PRESSURE_RUN_MODE_SAMPLE, true, PRESSURE_RUN_MODE_SAMPLE},
                {"none of them", 7, false, 7}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        project.SetRunMode(row.mode);
        // A sample in flight when the mode changed still ends; the pass after it goes by the mode.
        ASSERT_TRUE(waitTicks(2));
        const int before = samples();
        const size_t requests = line->simulator().requestLog().size();
        ASSERT_TRUE(waitTicks(4));
        EXPECT_EQ(project.GetRunMode(), row.answered);
        if (row.samples) {
            EXPECT_TRUE(waitForSamples(before + 2));
        } else {
            EXPECT_EQ(samples(), before);
            EXPECT_EQ(line->simulator().requestLog().size(), requests) << "the line stays quiet";
        }
    }
    // Paused by its run state, the engine wakes without ticks, answers no hold itself, and the
    // project grants one at once because nothing samples.
    project.SetRunMode(PRESSURE_RUN_MODE_SAMPLE);
    setRunState(PRESSURE_RUN_STATE_PAUSED);
    EXPECT_EQ(project.GetRunMode(), PRESSURE_RUN_MODE_PAUSED);
    bool granted = false;
    QObject context;
    project.RequestHold(&context, [&] { granted = true; });
    ASSERT_TRUE(waitUntil([&] { return granted; }));
    // A sample in flight when the pause came still ends and is kept before the engine rests: the
    // count to keep is the one at the grant.
    const int beforePause = samples();
    EXPECT_EQ(project.GetRunMode(), PRESSURE_RUN_MODE_HELD);
    // Resumed while the hold is wanted: still held, no sample, until the hold is let go.
    setRunState(PRESSURE_RUN_STATE_RUNNING);
    ASSERT_TRUE(waitTicks(4));
    EXPECT_EQ(samples(), beforePause);
    project.ReleaseHold();
    EXPECT_EQ(project.GetRunMode(), PRESSURE_RUN_MODE_SAMPLE);
    EXPECT_TRUE(waitForSamples(beforePause + 2));
}

// A controller whose line goes away during the run is recorded as it answered: its passes read no
// value and take no sample until the port counts as lost and the channel is switched off; no sample
// of made-up zeros, neither in the channel nor in the project saved and opened again.
TEST_F(PressureRun, AControllerThatGoesAwayRecordsNoZeros)
{
    listController();
    testsupport::setFloatAt(line->simulator(), kAddress, reg(OID_FlowIst), 12.5f);
    TDocDataLoggerPressure *c = pressureChannel();
    start();
    ASSERT_TRUE(waitForSamples(2));
    sim::Fault gone;
    gone.kind = sim::FaultKind::vanish;
    gone.times = -1;
    line->simulator().injectFault(gone);
    ASSERT_TRUE(waitUntil([&] { return c->GetState() == CHANNEL_STATE_READ_FAILED; }, 60000));
    const int kept = samples();
    ASSERT_TRUE(waitTicks(3));
    setRunState(PRESSURE_RUN_STATE_STOPPED);
    EXPECT_EQ(samples(), kept) << "no sample after the switch-off";
    auto expectAnswersOnly = [](const TDataLogValues &values) {
        for (const TDataLogValue &v : values) {
            EXPECT_GT(v.GetX(), 0);
            EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero(QStringLiteral("FlowIst"))), 12.5);
        }
    };
    expectAnswersOnly(c->GetValues());

    project.SetModified(true);
    project.Save();
    ASSERT_FALSE(project.IsModified());
    TDocDataPresureLogger read;
    read.Open(QString());
    ASSERT_TRUE(read.Open(folder.path() + QStringLiteral("Recording.tprj")));
    ASSERT_EQ(read.GetChannelCount(), 1);
    EXPECT_EQ(read.GetChannel(0)->GetValueCount(), kept);
    expectAnswersOnly(read.GetChannel(0)->GetValues());
}

// A hold asked for while a sample reads the instrument is granted only after that sample was kept
// and its last read answered; while held, nothing goes to the instrument; let go, the run goes on.
TEST_F(PressureRun, AHoldIsGrantedOnlyAfterTheSampleInFlightEnded)
{
    listController();
    pressureChannel();
    start();
    ASSERT_TRUE(waitForSamples(2));
    // The next read of Pressure answers late: the sample that asks it is in flight meanwhile, for
    // real, while the test looks at it.
    clock.keepLineTimeReal(true);
    sim::Fault late;
    late.kind = sim::FaultKind::lateAnswer;
    late.delayMs = 300;
    late.onlyAddress = kAddress;
    late.onlyRegister = reg(OID_Pressure);
    line->simulator().injectFault(late);
    const auto lateRead = [&] {
        const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].faulted)
                return int(i);
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return lateRead() >= 0; }));
    const int inFlight = samples();
    bool granted = false;
    int samplesAtGrant = -1;
    size_t requestsAtGrant = 0;
    QObject context;
    project.RequestHold(&context, [&] {
        granted = true;
        samplesAtGrant = samples();
        requestsAtGrant = line->simulator().requestLog().size();
    });
    EXPECT_NE(project.GetRunMode(), PRESSURE_RUN_MODE_HELD) << "no grant while the sample reads";
    ASSERT_TRUE(waitUntil([&] { return granted; }));
    EXPECT_EQ(samplesAtGrant, inFlight + 1) << "the sample in flight was kept before the grant";
    // The sample's reads after the late one (VentilAuslastung, sorted last) came before the grant.
    const std::vector<sim::LoggedRequest> atGrant = line->simulator().requestLog();
    ASSERT_GE(atGrant.size(), size_t(lateRead() + 2));
    EXPECT_EQ(atGrant[size_t(lateRead()) + 1].reg, reg(OID_VentilAuslastung));
    EXPECT_EQ(atGrant.size(), requestsAtGrant);

    ASSERT_TRUE(waitTicks(5));
    EXPECT_EQ(samples(), samplesAtGrant);
    EXPECT_EQ(line->simulator().requestLog().size(), requestsAtGrant) << "nothing on the line while held";
    project.ReleaseHold();
    EXPECT_TRUE(waitForSamples(samplesAtGrant + 2));
}

// The GUI writes a set-point while the engine runs: through the hold, between two samples, never in
// the middle of one; a refusal is told and the run goes on.
TEST_F(PressureRun, TheGuiWritesASetpointThroughTheHoldWhileTheRunGoesOn)
{
    listController();
    pressureChannel();
    start();
    ASSERT_TRUE(waitForSamples(3));
    ASSERT_TRUE(project.RunHoldsBus());
    static_cast<IRecorder &>(project).TakeSetpoint(kSerial, QStringLiteral("3.5"), OID_Press_Setpoint);
    ASSERT_TRUE(waitUntil([&] { return writesTo(OID_Press_Setpoint) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return floatValue(OID_Press_Setpoint) == 3.5f; }));
    // The write lies between two whole samples: each sample reads its four signals one after the other.
    const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
    const std::vector<uint16_t> group = {reg(OID_FlowIst), reg(OID_Press_Setpoint), reg(OID_Pressure),
                                         reg(OID_VentilAuslastung)};
    int readsBefore = 0;
    for (const sim::LoggedRequest &r : log) {
        if (isWrite(r, OID_Press_Setpoint))
            break;
        if (r.function == 3 || r.function == 4)
            readsBefore += std::find(group.begin(), group.end(), r.reg) != group.end();
    }
    EXPECT_EQ(readsBefore % 4, 0) << "the write came inside a sample";
    const int afterWrite = samples();
    ASSERT_TRUE(waitForSamples(afterWrite + 2)) << "the run went on after the write";
    EXPECT_EQ(project.GetRunMode(), PRESSURE_RUN_MODE_SAMPLE);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();

    // Refused: the user is told, and the engine samples again.
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.onlyAddress = kAddress;
    refuse.onlyRegister = reg(OID_Press_Setpoint);
    refuse.onlyFunction = 16;
    line->simulator().injectFault(refuse);
    static_cast<IRecorder &>(project).TakeSetpoint(kSerial, QStringLiteral("4.5"), OID_Press_Setpoint);
    ASSERT_TRUE(waitUntil([&] { return ui.count() == 1; }));
    EXPECT_TRUE(ui.texts().first().startsWith(t(1312).arg(kSerial))) << ui.texts().first().toStdString();
    EXPECT_NE(floatValue(OID_Press_Setpoint), 4.5f);
    const int afterRefusal = samples();
    EXPECT_TRUE(waitForSamples(afterRefusal + 2));
}

// Pending set-points and the valve output are written at the next sample, and then no longer
// pending (the pressure set-point after each signal the sample reads besides the flow set-point); a write the instrument refuses leaves its value pending and switches the channel off with
// a message.
TEST_F(PressureRun, PendingValuesAreWrittenOnceAndARefusedOneStays)
{
    listController();
    TDocDataLoggerPressure *c = project.AddChannel(kSerial);
    for (const char *name : {"FlowSoll", "FlowIst", "VentilAuslastung"})
        c->AddSignal(TSignalSetup(QStringLiteral("0"), QLatin1String(name), QLatin1String(name), 0, true));
    start();
    ASSERT_TRUE(waitForSamples(2));

    project.SetPendingFlowSetpoint(12.0f);
    project.SetPendingPressureSetpoint(2.5f);
    project.SetPendingWrite({kSerial, QStringLiteral("40"), OID_PwmSignal});
    const int given = samples();
    ASSERT_TRUE(waitForSamples(given + 4));
    EXPECT_EQ(writesTo(OID_FlowSoll), 1);
    EXPECT_EQ(writesTo(OID_Press_Setpoint), 2) << "after FlowIst and after VentilAuslastung";
    EXPECT_EQ(writesTo(OID_PwmSignal), 1);
    EXPECT_EQ(floatValue(OID_Press_Setpoint), 2.5f);
    EXPECT_EQ(project.GetPendingFlowSetpoint(), TDocDataPresureLogger::kNoFlowSetpoint);
    EXPECT_EQ(project.GetPendingPressureSetpoint(), TDocDataPresureLogger::kNoPressureSetpoint);
    EXPECT_TRUE(project.GetPendingWrite().serialNumber.isEmpty());
    // The sample that wrote the flow set-point keeps the value asked for under FlowSoll.
    bool found = false;
    for (const TDataLogValue &v : c->GetValues())
        found = found || v.GetValueOrZero(QStringLiteral("FlowSoll")) == formatFloat(QStringLiteral("%f"), 12.0);
    EXPECT_TRUE(found);

    // A write to another parameter is neither made nor dropped.
    project.SetPendingWrite({kSerial, QStringLiteral("3"), OID_FlowSoll});
    const int other = samples();
    ASSERT_TRUE(waitForSamples(other + 3));
    EXPECT_EQ(writesTo(OID_FlowSoll), 1);
    EXPECT_EQ(project.GetPendingWrite().value, QStringLiteral("3"));

    // Refused: the channel goes off with its message, the set-point stays pending.
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.times = -1;
    refuse.onlyAddress = kAddress;
    refuse.onlyRegister = reg(OID_Press_Setpoint);
    line->simulator().injectFault(refuse);
    ui.clear();
    project.SetPendingPressureSetpoint(-1.5f);
    ASSERT_TRUE(waitUntil([&] { return ui.count() >= 1; }));
    EXPECT_NE(ui.texts().first().indexOf(kSerial), -1);
    EXPECT_EQ(project.GetPendingPressureSetpoint(), -1.5f);
    EXPECT_EQ(c->GetState(), CHANNEL_STATE_READ_FAILED);
}

// A flow set-point handed through the flow frame reaches the instrument whole, under either decimal
// separator: no display rounding between what the user gave and what the instrument holds.
TEST_F(PressureRun, AFlowSetpointReachesTheInstrumentWhole)
{
    listController();
    TDocDataLoggerPressure *c = project.AddChannel(kSerial);
    for (const char *name : {"FlowSoll", "FlowIst"})
        c->AddSignal(TSignalSetup(QStringLiteral("0"), QLatin1String(name), QLatin1String(name), 0, true));
    TPressureView frame(nullptr, &project);
    start();
    ASSERT_TRUE(waitForSamples(2));
    const float values[] = {123.456f, 1234.56f, 0.123456f, 98.7654f};
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        platform::setDecimalSeparator(separator);
        for (float value : values) {
            SCOPED_TRACE(QStringLiteral("%1 with '%2'").arg(double(value)).arg(separator).toStdString());
            frame.SetFlowSetpoint(value);
            ASSERT_TRUE(
                waitUntil([&] { return project.GetPendingFlowSetpoint() == TDocDataPresureLogger::kNoFlowSetpoint; }));
            EXPECT_EQ(floatValue(OID_FlowSoll), value);
        }
    }
    platform::setDecimalSeparator(QLatin1Char('.'));
    setRunState(PRESSURE_RUN_STATE_STOPPED);
    EXPECT_EQ(c->GetState(), CHANNEL_STATE_READING) << "every write was taken";
}

// The window's choice of recording, as a table of what the instrument is and how it controls.
TEST(PressureGraphChoice, ThePressureViewOnlyForAPressureControllerInPressureControl)
{
    struct Row {
        bool pressureFunction;
        int controlMode;
        bool pressureView;
    } rows[] = {{true, 5, true},   {true, 6, true},   {true, 1, false}, {true, 0, false},
                {false, 6, false}, {false, 5, false}, {true, 10, false}};
    for (const Row &r : rows)
        EXPECT_EQ(TFormPressureGraph::ChoosesPressureView(r.pressureFunction, r.controlMode), r.pressureView)
            << r.pressureFunction << " " << r.controlMode;
}

// The window over the simulated controller: in pressure control it records pressure, in flow control
// it records flow; the recording starts by itself, a refresh replaces the chart, and closing stops
// the run before the recording goes and offers to save it under a name.
TEST_F(PressureRun, TheGraphWindowRecordsTheViewItChoseAndClosingStopsIt)
{
    listController();
    struct Row {
        const char *name;
        int controlMode;
        bool pressure;
    } rows[] = {{"pressure control", 5, true}, {"flow control", 1, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        line->simulator().setRegister(kAddress, reg(OID_ControlMode), uint16_t(row.controlMode));
        ui.clear();
        auto form = std::make_unique<TFormPressureGraph>(bus);
        form->show();
        ASSERT_TRUE(waitUntil([&] { return form->Frame() != nullptr; }));
        EXPECT_EQ(form->PressureChoice(), row.pressure);
        TRecordingFrame *frame = form->Frame();
        EXPECT_EQ(dynamic_cast<TPressurePIDControllerView *>(frame) != nullptr, row.pressure);
        EXPECT_EQ(dynamic_cast<TPressureView *>(frame) != nullptr, !row.pressure);
        TDocDataPresureLogger *recording = form->Project();
        TDocDataLoggerPressure *channel = recording->GetChannel(0);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->HasSignal(QStringLiteral("Pressure")), row.pressure);
        EXPECT_EQ(channel->HasSignal(QStringLiteral("FlowSoll")), !row.pressure);
        ASSERT_TRUE(waitUntil([&] { return channel->GetValueCount() >= 3; }, 60000));
        EXPECT_EQ(recording->GetRunState(), PRESSURE_RUN_STATE_RUNNING);
        EXPECT_FALSE(frame->BtnStart->isEnabled());
        EXPECT_TRUE(frame->BtnStop->isEnabled());

        // A refresh replaces the chart: one chart, the new one (which may take the old one's place in
        // memory, so the old one is watched rather than its address compared).
        QPointer<TViewChannelLogger> first = frame->ChartView();
        sendDocMessage(frame, WM_DOC_REFRESH);
        sendDocMessage(frame, WM_DOC_REFRESH);
        EXPECT_EQ(frame->Panel2->findChildren<TViewChannelLogger *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        EXPECT_TRUE(first.isNull() || first.data() != frame->ChartView());
        EXPECT_EQ(frame->ChartView()->series().size(), channel->GetSignalCount());

        // The recording is the data logger's channel view of the channel: its legend shown, the time
        // of day on its time axis, its table mode and its enlarged copy.
        TViewChannelLogger *view = frame->ChartView();
        EXPECT_EQ(view->GetDocument(), channel);
        EXPECT_TRUE(view->chart()->legend()->isVisible());
        const platform::TDateTime lastX = channel->GetValue(channel->GetValueCount() - 1).GetX();
        const QDateTime lastShown = platform::fromDateTime(lastX);
        ASSERT_NE(view->timeAxis(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return view->timeAxis()->max() >= lastShown; }))
            << view->timeAxis()->max().toString().toStdString() << " " << lastShown.toString().toStdString();
        EXPECT_LE(view->timeAxis()->min(), lastShown);
        view->SpeedListe->click();
        EXPECT_TRUE(view->showsTable());
        EXPECT_TRUE(waitUntil([&] { return view->tableModel()->SampleRows() >= 3; }));
        view->SpeedDiagram->click();
        EXPECT_FALSE(view->showsTable());
        view->SpeedZoom->click();
        EXPECT_NE(view->zoomCopy(), nullptr);
        EXPECT_TRUE(view->zoomShown());

        // Closing: the run ends first; the modified recording is offered for saving, and Yes saves
        // it under the name the user gives, with no warning.
        const QString name = folder.path() + QStringLiteral("Tuning") + QString::number(row.controlMode) + ".tprj";
        ui.queueAnswer(platform::MsgAnswer::Yes);
        ui.queueFileName(name);
        const TRunEngine *engine = recording->GetEngine();
        ASSERT_NE(engine, nullptr);
        form->close();
        EXPECT_EQ(recording->GetEngine(), nullptr);
        EXPECT_EQ(recording->GetRunState(), PRESSURE_RUN_STATE_STOPPED);
        EXPECT_EQ(form->Frame(), nullptr);
        ASSERT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
        EXPECT_TRUE(QFile::exists(name));
        EXPECT_FALSE(recording->IsModified());
        form.reset();
    }
}

// Closing the window asks to save the recording: Cancel keeps the window open with its recording,
// and so do a cancelled name (the user is told the recording was not saved) and a save that fails;
// the recording goes only once it is saved, and the file then holds every sample the window
// recorded.
TEST_F(PressureRun, ClosingKeepsTheWindowUntilTheRecordingIsSavedOrLetGo)
{
    listController();
    const QString notAFolder = folder.path() + QStringLiteral("NotAFolder");
    {
        QFile blocker(notAFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
    }
    const QString saved = folder.path() + QStringLiteral("Kept.tprj");
    const struct {
        const char *name;
        platform::MsgAnswer answer;
        bool asksName;
        QString fileName;
        bool closes;
        int errorBoxes;
        int errorText; // the language text of the box after the question (0: the failure's own text)
    } rows[] = {
        {"Cancel", platform::MsgAnswer::Cancel, false, QString(), false, 0, 0},
        {"the name cancelled", platform::MsgAnswer::Yes, true, QString(), false, 1, 154},
        {"a save that fails", platform::MsgAnswer::Yes, true, notAFolder + QStringLiteral("/Tuning.tprj"), false, 1, 0},
        {"a save that works", platform::MsgAnswer::Yes, true, saved, true, 0, 0}};
    auto form = std::make_unique<TFormPressureGraph>(bus);
    form->show();
    ASSERT_TRUE(waitUntil([&] { return form->Frame() != nullptr; }));
    TDocDataPresureLogger *recording = form->Project();
    ASSERT_TRUE(waitUntil([&] { return recording->GetChannel(0)->GetValueCount() >= 3; }, 60000));
    int afterStop = -1; // the samples once the first close stopped the run
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ui.clear();
        ui.queueAnswer(row.answer);
        if (row.asksName)
            ui.queueFileName(row.fileName);
        const int before = recording->GetChannel(0) ? recording->GetChannel(0)->GetValueCount() : -1;
        form->close();
        ASSERT_EQ(ui.messageBoxes().size(), 1 + row.errorBoxes) << ui.texts().join('|').toStdString();
        if (row.errorBoxes > 0) {
            // Not saved, and told so under the error caption.
            EXPECT_EQ(ui.messageBoxes().at(1).caption, t(103));
            if (row.errorText != 0) {
                EXPECT_EQ(ui.messageBoxes().at(1).text, t(row.errorText));
            }
        }
        EXPECT_EQ(form->isVisible(), !row.closes);
        EXPECT_EQ(recording->GetEngine(), nullptr) << "the run stops before the question";
        if (row.closes)
            break;
        EXPECT_NE(form->Frame(), nullptr);
        ASSERT_NE(recording->GetChannel(0), nullptr);
        // The sample in flight when the close stopped the run may still land; none is lost, and none
        // comes once the run has stopped.
        const int now = recording->GetChannel(0)->GetValueCount();
        EXPECT_GE(now, before) << "the recording is kept whole";
        if (afterStop >= 0) {
            EXPECT_EQ(now, afterStop) << "a sample came after the run stopped";
        }
        afterStop = now;
        EXPECT_TRUE(recording->IsModified());
    }
    EXPECT_EQ(form->Frame(), nullptr);
    const int recorded = recording->GetChannel(0)->GetValueCount();
    form.reset();
    TDocDataPresureLogger reopened;
    ASSERT_TRUE(reopened.Open(saved));
    ASSERT_NE(reopened.GetChannel(0), nullptr);
    EXPECT_EQ(reopened.GetChannel(0)->GetValueCount(), recorded);
}

// Letting the recording go is not letting its samples go: whether the user answers No to the
// question or saves the recording under a name, the channel's log file stays with every sample the
// run wrote. The question is captioned with the project's own name, the same in German and English.
TEST_F(PressureRun, ClosingKeepsTheRecordingsLogFile)
{
    listController();
    const struct {
        const char *name;
        const char *language;
        platform::MsgAnswer answer;
        QString fileName;
    } rows[] = {{"No", "DE", platform::MsgAnswer::No, QString()},
                {"saved", "EN", platform::MsgAnswer::Yes, folder.path() + QStringLiteral("Named.tprj")}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SLanguageManager::setLanguage(QLatin1String(row.language));
        auto form = std::make_unique<TFormPressureGraph>(bus);
        form->show();
        ASSERT_TRUE(waitUntil([&] { return form->Frame() != nullptr; }));
        TDocDataPresureLogger *recording = form->Project();
        ASSERT_TRUE(waitUntil([&] { return recording->GetChannel(0)->GetValueCount() >= 3; }, 60000));
        const QString log = recording->GetChannel(0)->GetSamplesLogFile();
        ASSERT_FALSE(log.isEmpty());
        ui.clear();
        ui.queueAnswer(row.answer);
        if (!row.fileName.isEmpty())
            ui.queueFileName(row.fileName);
        form->close();
        EXPECT_FALSE(form->isVisible());
        ASSERT_FALSE(ui.messageBoxes().isEmpty());
        EXPECT_EQ(ui.messageBoxes().first().caption, QStringLiteral("Trelvan, Datalogger Presuure Project"));
        // The run has stopped: what the log holds now is all it will hold.
        const int recorded = recording->GetChannel(0)->GetValueCount();
        form.reset();
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        const QList<QByteArray> lines = file.readAll().split('\n');
        // the header, a line per sample, and what follows the last line end
        ASSERT_EQ(lines.size(), recorded + 2) << log.toStdString();
        EXPECT_TRUE(lines.first().startsWith("DateTime")) << lines.first().toStdString();
        EXPECT_TRUE(lines.last().isEmpty());
        if (!row.fileName.isEmpty()) {
            EXPECT_TRUE(QFile::exists(row.fileName));
        }
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// A paused recording keeps Pause and Stop at hand, also once a tick the engine had on its way when
// Pause was clicked has been shown; Stop then ends the run.
// The real time, with the sleeps of the GUI thread noted: the waits the program makes there.
class GuiSleepsNoted : public platform::IClock
{
public:
    explicit GuiSleepsNoted(platform::IClock *real) : m_real(real) {}
    quint32 tickCount() override { return m_real->tickCount(); }
    void sleepMs(unsigned ms) override
    {
        if (QThread::currentThread() == qApp->thread()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gui.push_back(ms);
        }
        m_real->sleepMs(ms);
    }
    QDateTime now() override { return m_real->now(); }
    bool waitForInput(int fd, int timeoutMs) override { return m_real->waitForInput(fd, timeoutMs); }
    void keepLineSilent(int fd, unsigned us) override { m_real->keepLineSilent(fd, us); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gui.clear();
    }
    std::vector<unsigned> gui()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_gui;
    }

private:
    platform::IClock *m_real;
    std::mutex m_mutex;
    std::vector<unsigned> m_gui;
};

// The instruments get a moment after the polling rests: the recording's engine starts 100 ms after
// the start is given, and a start from a pause makes no new engine and no wait.
TEST_F(PressureRun, TheEngineStartsAMomentAfterTheStart)
{
    listController();
    pressureChannel();
    // Never destroyed: a thread of the bus may still be inside one of its sleeps when the test ends.
    static auto *clock = new GuiSleepsNoted(platform::currentClock());
    platform::ScopedClock scope(clock);
    clock->clear();
    start();
    EXPECT_EQ(clock->gui(), std::vector<unsigned>{100});
    ASSERT_NE(project.GetEngine(), nullptr);
    ASSERT_TRUE(waitForSamples(1));
    setRunState(PRESSURE_RUN_STATE_PAUSED);
    setRunState(PRESSURE_RUN_STATE_RUNNING);
    EXPECT_EQ(clock->gui(), std::vector<unsigned>{100}) << "a resumed recording waits again";
    setRunState(PRESSURE_RUN_STATE_STOPPED);
}

TEST_F(PressureRun, StopEndsAPausedRecording)
{
    listController();
    const struct {
        const char *name;
        int controlMode;
    } rows[] = {{"pressure frame", 5}, {"flow frame", 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        line->simulator().setRegister(kAddress, reg(OID_ControlMode), uint16_t(row.controlMode));
        auto form = std::make_unique<TFormPressureGraph>(bus);
        form->show();
        ASSERT_TRUE(waitUntil([&] { return form->Frame() != nullptr; }));
        TDocDataPresureLogger *recording = form->Project();
        ASSERT_TRUE(waitUntil([&] { return recording->GetChannel(0)->GetValueCount() >= 2; }, 60000));
        TRecordingFrame *frame = form->Frame();
        ASSERT_TRUE(frame->BtnPause->isEnabled());
        frame->BtnPause->click();
        ASSERT_EQ(recording->GetRunState(), PRESSURE_RUN_STATE_PAUSED);
        sendDocMessage(frame, WM_DOC_ENGINE_TICK);
        EXPECT_FALSE(frame->BtnStart->isEnabled());
        EXPECT_TRUE(frame->BtnPause->isEnabled());
        EXPECT_TRUE(frame->BtnStop->isEnabled());

        frame->BtnStop->click();
        EXPECT_EQ(recording->GetRunState(), PRESSURE_RUN_STATE_STOPPED);
        EXPECT_EQ(recording->GetEngine(), nullptr);
        EXPECT_TRUE(frame->BtnStart->isEnabled());
        EXPECT_FALSE(frame->BtnPause->isEnabled());
        EXPECT_FALSE(frame->BtnStop->isEnabled());
        ui.queueAnswer(platform::MsgAnswer::No);
        form->close();
        form.reset();
    }
}

} // namespace

namespace {

// A new frame leaves the project stopped (opening left it without a run state): only Start is
// enabled. A flow set-point handed through the flow frame drops a pending pressure set-point; the
// pressure frame's pressure set-point leaves the flow set-point pending.
TEST(RecordingFrame, ANewFrameStopsTheProjectAndHandsSetpointsOn)
{
    testsupport::TestProgramFolder folder; // the project's caption comes from the language file
    TDocDataPresureLogger project;
    project.Open(QString());
    ASSERT_EQ(project.GetRunState(), PRESSURE_RUN_STATE_NONE);
    TPressureView flow(nullptr, &project);
    EXPECT_EQ(project.GetRunState(), PRESSURE_RUN_STATE_STOPPED);
    flow.UpdateButtons();
    EXPECT_TRUE(flow.BtnStart->isEnabled());
    EXPECT_FALSE(flow.BtnPause->isEnabled());
    EXPECT_FALSE(flow.BtnStop->isEnabled());

    project.SetPendingPressureSetpoint(2.0f);
    flow.SetFlowSetpoint(5.0f);
    EXPECT_EQ(project.GetPendingFlowSetpoint(), 5.0f);
    EXPECT_EQ(project.GetPendingPressureSetpoint(), TDocDataPresureLogger::kNoPressureSetpoint);

    TPressurePIDControllerView pressure(nullptr, &project);
    pressure.SetPressureSetpoint(-1.5f);
    EXPECT_EQ(project.GetPendingPressureSetpoint(), -1.5f);
    EXPECT_EQ(project.GetPendingFlowSetpoint(), 5.0f);
    // Without samples the time edit shows the present time of day; the value edits stay empty.
    const QTime before = platform::timeOf(platform::nowDateTime());
    flow.ShowTick();
    const QTime after = platform::timeOf(platform::nowDateTime());
    EXPECT_TRUE(flow.LabeledEditGasFlow.edit->text().isEmpty());
    const QTime shown = QTime::fromString(flow.LabeledEdit1.edit->text(), QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << flow.LabeledEdit1.edit->text().toStdString();
    EXPECT_TRUE(shown == before.addMSecs(-before.msec()) || shown == after.addMSecs(-after.msec()) ||
                (shown > before && shown < after))
        << flow.LabeledEdit1.edit->text().toStdString();
}

} // namespace
