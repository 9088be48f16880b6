// A data-logger run in the program as it is wired: two Vireo instruments on the simulator, restored
// and polled by the main window, sampled by the run's engine thread while the user gives a
// set-point and refreshes the device list. The run takes the bus from the polling and gives it back
// on pause and stop, the main tabs follow the run, and no two frames ever met on the line.

#include "WiredLine.h"

#include "GlobalFunctions.h"

#include "CDeviceContainer.h"
#include "MainWindow.h"
#include "SProjectManager.h"
#include "ServedWait.h"
#include "SimRegisters.h"
#include "TDocMessages.h"
#include "TViewLoggerContainer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

using namespace loggertest;
using testsupport::waitUntilServed;

namespace {

const QString kFirst = QStringLiteral("40000003");
const QString kSecond = QStringLiteral("60000005");

class Run : public WiredLine
{
protected:
    // What the main window shows of the run: the tabs a run hides, and whether it holds the polling.
    struct TShown {
        bool tabsShown;
        bool runHoldsBus;
    };
    TShown shown()
    {
        TfrmMain &w = *window;
        bool all = true;
        bool none = true;
        for (QWidget *page : {w.tsConnection, w.tsParameter, w.tsJustieren, w.tsMixer}) {
            all = all && w.isPageTabVisible(page);
            none = none && !w.isPageTabVisible(page);
        }
        EXPECT_TRUE(all || none) << "the tabs a run hides go and come together";
        return {all, w.recorderRunHoldsBus()};
    }

    int samples(int channel) const { return project->GetChannel(channel)->GetValueCount(); }
    bool waitForSamples(int n)
    {
        return waitUntilServed([&] { return samples(0) >= n && samples(1) >= n; }, 60000);
    }
};

TEST_F(Run, TheRunSharesTheBusWithThePollingAndTheUsersCommands)
{
    addMovingInstrument(QStringLiteral("4.4.12"), 3, kFirst);
    addMovingInstrument(QStringLiteral("6.0.10"), 5, kSecond);
    saveSection(kFirst, 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(kSecond, 6, QStringLiteral("5"), QStringLiteral("1"));
    setValue(3, OID_FlowIst, QStringLiteral("12.5"));
    setValue(5, OID_FlowIst, QStringLiteral("7.25"));
    portAtStrictLineRate();
    startWindow();
    wireMainWindow(*window);
    clickRow(0, 3);
    makeLineStrict();

    QList<int> states;
    QObject::connect(window->comm, &CCommController::stateChanged, window.get(), [&](int s) { states << s; });
    int polls = 0;
    countPollsHandingTheNext(polls);
    ASSERT_TRUE(waitUntilServed([&] { return polls >= 2; })) << "the window polls before the run";

    project = tabProject();
    ASSERT_NE(project, nullptr);
    project->SetFile(folder.path() + QStringLiteral("Run.tprj"));
    RecordingView container;
    project->AddView(&container);
    for (const QString &serial : {kFirst, kSecond}) {
        TDocDataLogger *c = project->AddChannel(serial);
        c->AddSignalByName(QStringLiteral("FlowIst"));
        c->AddSignalByName(QStringLiteral("Temperatur"));
    }
    project->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 200.0 / platform::kMsPerDay);
    project->ClearAllValues();
    project->CreateLogFiles();

    // Start: the polling rests, the tabs go, the file menu goes, and the engine waits for the bus.
    states.clear();
    project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_PAUSED);
    EXPECT_FALSE(shown().tabsShown);
    EXPECT_TRUE(shown().runHoldsBus);
    EXPECT_EQ(container.count(WM_DOC_FILE_MENU_OFF), 1);
    EXPECT_TRUE(project->IsRunActive());
    EXPECT_EQ(TDocDataLoggerProject::GetRunningProject(), project);
    ASSERT_TRUE(waitUntilServed([&] { return project->IsBusGranted(); }));
    // The report of the polling step that ended before the grant goes out to the controller and to
    // this count one after the other, and the grant may come between them: a job's round through the
    // bus, which runs after that step, lets the count catch up.
    onBus([] {});
    const int pollsWhenGranted = polls;
    ASSERT_TRUE(waitForSamples(3));

    // The user's set-point is handed to the run and written by the engine before a sample.
    window->EditSollwert->setText(QStringLiteral("3.5"));
    window->ButtonSollOkClick();
    settle();
    const int seen = samples(0);
    ASSERT_TRUE(waitForSamples(seen + 2));
    EXPECT_EQ(writesTo(3, OID_FlowSoll), 1);
    EXPECT_TRUE(project->GetPendingSetpoint().serialNumber.isEmpty());
    EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 3, reg(3, OID_FlowSoll)), 3.5f);
    // A command of the window runs on the bus between the engine's exchanges.
    refreshAndWait();
    ASSERT_TRUE(waitForSamples(samples(0) + 2));
    EXPECT_EQ(polls, pollsWhenGranted) << "no polling step while the run holds the bus";
    for (const TDataLogValue &v : project->GetChannel(1)->GetValues())
        EXPECT_DOUBLE_EQ(floatTextToDouble(v.GetValueOrZero("FlowIst")), 7.25);

    // Pause: the tabs come back, and the polling once the engine has left the instruments alone.
    project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_PAUSED);
    EXPECT_TRUE(shown().tabsShown);
    EXPECT_FALSE(shown().runHoldsBus);
    ASSERT_TRUE(waitUntilServed([&] { return window->getCommunicationState() == COMM_STATE_POLLING; }));
    const int paused = samples(0);
    const int pollsWhenPaused = polls;
    ASSERT_TRUE(waitUntilServed([&] { return polls >= pollsWhenPaused + 3; })) << "the polling goes on";
    EXPECT_EQ(samples(0), paused);

    // Resume, then stop.
    project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
    EXPECT_FALSE(shown().tabsShown);
    ASSERT_TRUE(waitForSamples(paused + 2));
    project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
    EXPECT_EQ(project->GetEngine(), nullptr);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_TRUE(shown().tabsShown);
    EXPECT_FALSE(shown().runHoldsBus);
    EXPECT_EQ(container.count(WM_DOC_FILE_MENU_ON), 1);
    EXPECT_FALSE(project->IsRunActive());
    EXPECT_EQ(TDocDataLoggerProject::GetRunningProject(), nullptr);
    EXPECT_EQ(states, (QList<int>{COMM_STATE_PAUSED, COMM_STATE_POLLING, COMM_STATE_PAUSED, COMM_STATE_POLLING}));
    const int pollsAfterStop = polls;
    ASSERT_TRUE(waitUntilServed([&] { return polls >= pollsAfterStop + 2; }));

    // No two frames met on the line: every request arrived whole, in its own time, and was answered.
    const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
    EXPECT_GT(log.size(), 20u);
    EXPECT_EQ(line->simulator().earlyFrames(), 0u);
    for (const sim::LoggedRequest &r : log) {
        EXPECT_TRUE(r.crcOk);
        EXPECT_TRUE(r.answered);
    }
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

// A mouse click where the user sees w: on whatever control lies at its middle.
void clickWhereShown(QWidget *window, QWidget *w)
{
    const QPoint at = w->mapTo(window, w->rect().center());
    QWidget *hit = window->childAt(at);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(window, at));
}

// The data-logger tab as the program builds it, at the smallest size the window takes and a large
// one, in German and in English: Start stands whole where nothing lies over it, and a click there starts the
// run; a click on Stop ends it. Leaving the tab afterwards with No to saving the new project keeps
// the run's log files and the samples the project holds.
TEST_F(Run, StartStandsWholeInTheDataLoggerTabAndStartsTheRun)
{
    addMovingInstrument(QStringLiteral("4.4.12"), 3, kFirst);
    saveSection(kFirst, 4, QStringLiteral("3"), QStringLiteral("1"));
    setValue(3, OID_FlowIst, QStringLiteral("12.5"));
    startWindow();
    wireMainWindow(*window);
    clickRow(0, 3);
    auto *frame = dynamic_cast<TDataloggerFrame *>(window->DataloggerFrame);
    ASSERT_NE(frame, nullptr);
    project = tabProject();
    ASSERT_NE(project, nullptr);
    TDocDataLogger *c = project->AddChannel(kFirst);
    c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    c->AddSignalByName(QStringLiteral("FlowIst"));
    project->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 200.0 / platform::kMsPerDay);
    project->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    struct Case {
        const char *language;
        QSize size;
    };
    const Case cases[] = {
        {"DE", QSize(1024, 595)}, {"DE", QSize(1024, 900)}, {"EN", QSize(1024, 595)}, {"EN", QSize(1024, 900)}};
    QWidget *w = window.get();
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.language) + " " + std::to_string(k.size.height()));
        SLanguageManager::setLanguage(QString::fromLatin1(k.language));
        window->setLanguageTexts();
        window->resize(k.size);
        window->show();
        window->pcCtrl->setCurrentWidget(window->tsDataLogger);
        window->pcCtrlTabChange();
        settle();
        ASSERT_EQ(window->size(), k.size);
        TViewLoggerContainer *panel = frame->GetContainer();
        QPushButton *start = panel->BtnStart;
        ASSERT_TRUE(start->isVisible());
        EXPECT_TRUE(w->rect().contains(QRect(start->mapTo(w, QPoint(0, 0)), start->size()))) << "inside the window";
        QWidget *hit = w->childAt(start->mapTo(w, start->rect().center()));
        EXPECT_EQ(hit, start) << "nothing lies over Start: " << (hit ? hit->metaObject()->className() : "none");
        EXPECT_GE(start->width(), start->minimumSizeHint().width()) << "shown whole";
        EXPECT_EQ(start->text(), SLanguageManager::getText(312));
        ASSERT_TRUE(start->isEnabled());

        clickWhereShown(w, start);
        ASSERT_TRUE(project->IsRunActive()) << ui.texts().join('|').toStdString();
        ASSERT_TRUE(waitUntilServed([&] { return c->GetValueCount() >= 2; }, 60000));
        ASSERT_TRUE(panel->BtnStop->isEnabled());
        clickWhereShown(w, panel->BtnStop);
        ASSERT_TRUE(waitUntilServed([&] { return !project->IsRunActive(); }, 60000));
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));

    // The run's log and samples; No to saving the new project as the tab is left keeps both.
    const QString log = c->GetSamplesLogFile();
    const QStringList logged = fileLines(log);
    const int samples = c->GetValueCount();
    ASSERT_GE(logged.size(), 3) << "a header and the samples";
    ASSERT_TRUE(project->IsModified());
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::No);
    window->pcCtrl->setCurrentWidget(window->tsConnection);
    window->pcCtrlTabChange();
    settle();
    ASSERT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
    EXPECT_EQ(ui.messageBoxes().first().buttons, platform::MsgButtons::YesNoCancel) << "the save question";
    EXPECT_EQ(fileLines(log), logged) << "the run's log stays whole";
    EXPECT_EQ(frame->GetProject()->GetChannel(0)->GetValueCount(), samples);
}

// A run started while a bus search holds the machine takes the bus only when the search is over:
// the search's end is not lost to a pause, and no sample meets a search frame.
TEST_F(Run, ARunStartedDuringASearchWaitsForItsEnd)
{
    addInstrument(QStringLiteral("4.4.12"), 3, kFirst);
    addBlankAnswerersFrom(1);
    saveSection(kFirst, 4, QStringLiteral("3"), QStringLiteral("1"));
    startWindow();
    wireMainWindow(*window);

    project = tabProject();
    ASSERT_NE(project, nullptr);
    project->SetFile(folder.path() + QStringLiteral("Search.tprj"));
    TDocDataLogger *c = project->AddChannel(kFirst);
    c->AddSignalByName(QStringLiteral("FlowIst"));
    project->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 200.0 / platform::kMsPerDay);
    bool sampledDuringSearch = false;
    RecordingView channelView;
    channelView.onMessage = [&](int msg) {
        if (msg == WM_DOC_NEW_SAMPLE && window->comm->searchRuns())
            sampledDuringSearch = true;
    };
    c->AddView(&channelView);

    window->cboComPort->setCurrentIndex(window->cboComPort->findText(QStringLiteral("COM5")));
    window->btnSearchStartClick();
    ASSERT_EQ(window->getCommunicationState(), COMM_STATE_SEARCH);
    project->ClearAllValues();
    project->CreateLogFiles();
    project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_SEARCH) << "the search keeps the machine";
    EXPECT_FALSE(project->IsBusGranted());
    ASSERT_TRUE(waitUntilServed([&] { return !window->comm->searchRuns() && !window->searchStarted; }, 120000));
    ASSERT_TRUE(waitUntilServed([&] { return c->GetValueCount() >= 3; }, 60000));
    EXPECT_FALSE(sampledDuringSearch);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_PAUSED);
    EXPECT_EQ(c->GetState(), CHANNEL_STATE_READING);
    project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

} // namespace
