// The communication machine's states against the simulator, as the main window shows them: the
// restore with and without saved instruments, a busy GUI, a search that shows its growing list and
// ends, the user's actions during a search, and that none of it runs on the GUI thread.

#include "CommstateLine.h"
#include "TestRecorderFrame.h"

#include "SLanguageManager.h"

#include "CException.h"
#include "CInterfaceSettings.h"
#include "OstraLine.h"
#include "SProjectManager.h"
#include "TBaseFrame.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <mutex>

using namespace commstatetest;

namespace {

// The data-logger frame, as far as the main window asks it.
class CommstateTest : public CommstateLine
{};

// The fixture's clock, noting the threads that wait on it: every exchange with an instrument waits
// between its request and its answer, in the thread that makes it.
class ThreadNotingClock : public platform::IClock
{
public:
    explicit ThreadNotingClock(platform::IClock *clock) : m_clock(clock) {}
    quint32 tickCount() override { return m_clock->tickCount(); }
    void sleepMs(unsigned ms) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_threads.insert(QThread::currentThread());
        }
        m_clock->sleepMs(ms);
    }
    QDateTime now() override { return m_clock->now(); }
    bool waitForInput(int fd, int timeoutMs) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_threads.insert(QThread::currentThread());
        }
        return m_clock->waitForInput(fd, timeoutMs);
    }
    void keepLineSilent(int fd, unsigned us) override { m_clock->keepLineSilent(fd, us); }
    QSet<QThread *> threads()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_threads.clear();
    }

private:
    platform::IClock *m_clock;
    std::mutex m_lock;
    QSet<QThread *> m_threads;
};

TEST_F(CommstateTest, FirstTickWithoutSavedInstrumentsPauses)
{
    TfrmMain &w = makeWindow();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_INIT);

    EXPECT_EQ(waitForRestore(), COMM_STATE_PAUSED);
    EXPECT_TRUE(w.TimerCommunication->isActive());
    EXPECT_TRUE(w.btnSearchStart->isEnabled());
    EXPECT_FALSE(w.btnSearchEnd->isEnabled());
}

TEST_F(CommstateTest, FirstTickRestoresTheSavedInstrumentsAndPolls)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("5.4.15"), 7, QStringLiteral("40000007"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000007"), 5, QStringLiteral("7"), QStringLiteral("1"));
    TfrmMain &w = makeWindow();
    PollReportLog firstSteps(w.comm);

    EXPECT_EQ(waitForRestore(), COMM_STATE_POLLING);
    ASSERT_TRUE(waitUntil([&] { return firstSteps.reports.size() >= 1 && w.currentGridRow() == 0; }));
    EXPECT_TRUE(w.TimerCommunication->isActive());
    EXPECT_EQ(w.DeviceList->rowCount(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("3"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000003"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("40000007"));
    EXPECT_TRUE(cell(0, 0).startsWith(QStringLiteral("on"))) << cell(0, 0).toStdString();
    // the polling starts with the first row's status step
    const TPollReport first = firstSteps.reports.first();
    EXPECT_EQ(first.serialNumber, QStringLiteral("40000003"));
    EXPECT_FALSE(first.valueStep);
    EXPECT_EQ(w.cboComPort->currentText(), QStringLiteral("COM5"));
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), QStringLiteral("40000003"));
}

TEST_F(CommstateTest, BusyGuiHoldsTheRestoreBack)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    TfrmMain &w = makeWindow();
    SProjectManager::getInstance()->getGuiState()->setState(CGuiState::STATE_BUSY);

    // several of the controller's ticks pass (a timer of the same interval, started after its)
    QTimer ticks;
    ticks.setInterval(50);
    QSignalSpy passed(&ticks, &QTimer::timeout);
    ticks.start();
    ASSERT_TRUE(waitUntil([&] { return passed.count() >= 6; }));
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_INIT);
    EXPECT_TRUE(line->simulator().requestLog().empty());

    SProjectManager::getInstance()->getGuiState()->setState(CGuiState::STATE_IDLE);
    EXPECT_EQ(waitForRestore(), COMM_STATE_POLLING);
}

// The restore, the polling and the search make their exchanges on the controller's bus thread: the
// GUI thread never waits on the line for them.
TEST_F(CommstateTest, RestorePollingAndSearchRunOnTheBusNotOnTheGuiThread)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("40000005"));
    addBlankAnswerersFrom(6);
    saveSection(QStringLiteral("40000001"), 4, QStringLiteral("1"), QStringLiteral("1"));
    ThreadNotingClock noting(platform::currentClock());
    platform::ScopedClock useNoting(&noting);
    TfrmMain &w = makeWindow();
    QThread *const gui = QThread::currentThread();
    // The threads that waited on the line up to the end of the restore and of the search, taken on
    // the bus as each ends, before the window shows it (showing a selected instrument's page reads
    // it: that is a command of the window's own, not part of the machine).
    std::mutex lock;
    QSet<QThread *> restoreThreads, searchThreads;
    // The window's bus thread polls on the noting clock and reports into the sets above: it ends
    // before they and the clock go, also when an assertion leaves early.
    const auto closeWindow = qScopeGuard([this] { window.reset(); });
    QObject::connect(
        w.comm, &CCommController::restoreFinished, w.comm,
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            restoreThreads = noting.threads();
        },
        Qt::DirectConnection);
    QObject::connect(
        w.comm, &CCommController::searchFinished, w.comm,
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            searchThreads = noting.threads();
        },
        Qt::DirectConnection);

    QSignalSpy refreshed(&w, &TfrmMain::deviceGridRefreshed);
    ASSERT_EQ(waitForRestore(), COMM_STATE_POLLING);
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() >= 1; }));
    ASSERT_NE(w.comm->busThread(), nullptr);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(restoreThreads, QSet<QThread *>{w.comm->busThread()}) << "the restore ran on the GUI thread";
    }
    // the refresh of the rows' cells and the polling
    EXPECT_TRUE(noting.threads().contains(w.comm->busThread()));
    noting.clear();
    ASSERT_TRUE(waitForPollReports(6));
    EXPECT_EQ(noting.threads(), QSet<QThread *>{w.comm->busThread()}) << "a polling step ran on the GUI thread";
    EXPECT_FALSE(noting.threads().contains(gui));

    noting.clear();
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.btnSearchStart->click();
    ASSERT_TRUE(waitUntil([&] { return cell(1, 2) == QStringLiteral("40000005"); }));
    w.btnSearchEnd->click();
    ASSERT_TRUE(waitForSearchEnd());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(searchThreads, QSet<QThread *>{w.comm->busThread()}) << "the search ran on the GUI thread";
}

// Saved instruments whose register files are missing: the restore makes them and warns the user once,
// after it has listed the instruments.
TEST_F(CommstateTest, TheRestoreTellsOnceOfTheRegisterFilesItMade)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("40000005"));
    saveSection(QStringLiteral("40000001"), 4, QStringLiteral("1"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000005"), 6, QStringLiteral("5"), QStringLiteral("1"));
    staticIniFile().writeString(QStringLiteral("Device40000005"), QStringLiteral("SoftwareVersion"),
                                QStringLiteral("6.0.10"));
    const QString madeFilesText = SLanguageManager::getText(768);
    TfrmMain &w = makeWindow();
    int rowsWhenTold = -1;
    int boxesBeforeListed = 0;
    QObject::connect(
        w.comm, &CCommController::restoreFinished, &w, [&] { boxesBeforeListed = ui.messageBoxes().size(); },
        Qt::QueuedConnection);
    QObject::connect(
        w.comm, &CCommController::restoreMadeRegisterFiles, &w, [&] { rowsWhenTold = w.DeviceList->rowCount(); },
        Qt::QueuedConnection);
    ASSERT_EQ(waitForRestore(), COMM_STATE_POLLING);
    ASSERT_TRUE(waitUntil([&] { return !ui.messageBoxes().isEmpty(); }));
    EXPECT_EQ(boxesBeforeListed, 0) << "no box while the restore ran";
    EXPECT_EQ(rowsWhenTold, 2) << "told after both instruments were listed";
    const auto boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 1) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.first().text.startsWith(madeFilesText));
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("Devices4.4.12.xml"))) << boxes.first().text.toStdString();
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("Devices6.0.10.xml"))) << boxes.first().text.toStdString();
    EXPECT_EQ(boxes.first().caption, SLanguageManager::getText(103));
    EXPECT_EQ(boxes.first().icon, platform::MsgIcon::Warning);
}

TEST_F(CommstateTest, SearchShowsItsResultsAsItGoesAndEndsInPolling)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("40000005"));
    addBlankAnswerersFrom(1);
    // the wire time of 9600 baud keeps the scan long enough to watch it
    line->simulator().setBaudRate(9600);
    TfrmMain &w = makeWindow();
    ASSERT_EQ(waitForRestore(), COMM_STATE_PAUSED);
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));

    // the search's growing list shows in the grid while it runs
    QStringList copiedWhileSearching;
    // The user picks the first instrument found; the rows found later do not take that away.
    bool picked = false;
    int currentWhenBothShown = -2;
    // The register files of both versions are missing: they are made on the way, and the user is
    // told once, after the search, not once per version while it runs.
    const QString madeFilesText = SLanguageManager::getText(768);
    auto madeFilesBoxes = [&] {
        QStringList texts;
        for (const auto &box : ui.messageBoxes())
            if (box.text.startsWith(madeFilesText))
                texts << box.text;
        return texts;
    };
    bool madeFilesShownWhileSearching = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!w.comm->searchRuns())
            return;
        madeFilesShownWhileSearching = madeFilesShownWhileSearching || !madeFilesBoxes().isEmpty();
        if (!cell(0, 2).isEmpty()) {
            copiedWhileSearching = QStringList{cell(0, 0), cell(0, 1), cell(0, 2)};
            if (!picked)
                w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 3));
            picked = true;
        }
        if (!cell(1, 2).isEmpty())
            currentWhenBothShown = w.currentGridRow();
    });
    watch.start(20);
    w.btnSearchStart->click();

    // the click returns at once: the search runs on the bus, its stop button is free to press
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_SEARCH);
    EXPECT_TRUE(w.comm->searchRuns());
    EXPECT_TRUE(w.btnSearchEnd->isEnabled());
    EXPECT_FALSE(w.btnSearchStart->isEnabled());
    ASSERT_TRUE(waitForSearchEnd());
    watch.stop();

    EXPECT_EQ(copiedWhileSearching,
              QStringList({QStringLiteral("on"), QStringLiteral("1"), QStringLiteral("40000001")}));
    EXPECT_EQ(currentWhenBothShown, 0);
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000001"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("40000005"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("5"));
    EXPECT_EQ(w.DeviceList->rowCount(), 2);
    // The search is over: its controls are free again without the stop button.
    EXPECT_TRUE(w.btnSearchStart->isEnabled());
    EXPECT_TRUE(w.cboComPort->isEnabled());
    EXPECT_FALSE(w.btnSearchEnd->isEnabled());
    EXPECT_TRUE(w.SearchAnimation->isHidden());
    EXPECT_EQ(SProjectManager::getInstance()->getGuiState()->getState(), CGuiState::STATE_IDLE);
    EXPECT_FALSE(madeFilesShownWhileSearching);
    const QStringList made = madeFilesBoxes();
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first().contains(QStringLiteral("Devices4.4.12.xml"))) << made.first().toStdString();
    EXPECT_TRUE(made.first().contains(QStringLiteral("Devices6.0.10.xml"))) << made.first().toStdString();
}

// The stop button ends a running search at once with the instruments found so far, which are then
// polled.
TEST_F(CommstateTest, StopEndsTheSearchWithWhatItFound)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addBlankAnswerersFrom(2);
    line->simulator().setBaudRate(9600);
    TfrmMain &w = makeWindow();
    ASSERT_EQ(waitForRestore(), COMM_STATE_PAUSED);
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.btnSearchStart->click();
    ASSERT_TRUE(waitUntil([&] { return cell(0, 2) == QStringLiteral("40000001"); }));

    w.btnSearchEnd->click();
    EXPECT_TRUE(w.btnSearchStart->isEnabled());
    EXPECT_FALSE(w.btnSearchEnd->isEnabled());
    ASSERT_TRUE(waitForSearchEnd(20000)) << "the stop did not end the search";
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_EQ(w.DeviceList->rowCount(), 1);
    EXPECT_TRUE(waitForPollReports(2));
}

// The user's actions that pause and resume the polling, taken while the search runs: the port
// settings button is disabled, and a pause and resume (the port settings form, switching an
// instrument on or off, the set-point commands) leaves the search state alone, so that the search's
// end is handled by the next tick.
TEST_F(CommstateTest, ActionsDuringASearchLeaveTheSearchStateAlone)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addBlankAnswerersFrom(1);
    line->simulator().setBaudRate(9600);
    int formsShown = 0;
    mainWindowServices().showConnectionForm = [&]() -> std::shared_ptr<CInterfaceSettings> {
        ++formsShown;
        return nullptr;
    };
    TfrmMain &w = makeWindow();
    ASSERT_EQ(waitForRestore(), COMM_STATE_PAUSED);
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.setSearchControlsIdle(true);
    ASSERT_TRUE(w.btnConfigCom->isEnabled());

    bool acted = false;
    bool configEnabledDuringSearch = true;
    QList<int> statesAfter;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (acted || !w.comm->searchRuns() || cell(0, 2).isEmpty())
            return;
        acted = true;
        configEnabledDuringSearch = w.btnConfigCom->isEnabled();
        w.btnConfigComClick();
        statesAfter << w.getCommunicationState();
        w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 0));
        w.MnuDeviceEnabledClick();
        statesAfter << w.getCommunicationState();
        w.MnuDeviceEnabledClick();
        w.ButtonTotal_ZeroClick();
        statesAfter << w.getCommunicationState();
    });
    during.start(20);
    w.btnSearchStart->click();
    ASSERT_TRUE(waitUntil([&] { return acted; }));
    during.stop();
    EXPECT_FALSE(configEnabledDuringSearch);
    // The search holds the bus: an instrument command given meanwhile (the totaliser reset at least;
    // the switch finds no listed instrument while the list is rebuilt) says why it was not given.
    int refusedWhileSearching = 0;
    for (const testsupport::ShownMessage &m : ui.shown())
        refusedWhileSearching += m.kind == testsupport::ShownMessage::Balloon &&
                                 m.text == SLanguageManager::getText(1170);
    EXPECT_GE(refusedWhileSearching, 1);
    EXPECT_EQ(w.commandsInFlight(), 0);
    EXPECT_EQ(statesAfter, QList<int>({COMM_STATE_SEARCH, COMM_STATE_SEARCH, COMM_STATE_SEARCH}));

    ASSERT_TRUE(waitForSearchEnd());
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_FALSE(w.searchStarted);
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000001"));
    EXPECT_TRUE(w.btnConfigCom->isEnabled());
    EXPECT_TRUE(w.btnSearchStart->isEnabled());

    // Without its form the port settings button stays disabled.
    mainWindowServices().showConnectionForm = nullptr;
    w.setSearchControlsIdle(true);
    EXPECT_FALSE(w.btnConfigCom->isEnabled());
}

TEST_F(CommstateTest, SearchThatFindsNothingPausesWithTheSearchControlsIdle)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    line->simulator().removeSlave(1);
    addBlankAnswerersFrom(1);
    TfrmMain &w = makeWindow();
    ASSERT_EQ(waitForRestore(), COMM_STATE_PAUSED);
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));

    w.btnSearchStart->click();
    ASSERT_TRUE(waitForSearchEnd());

    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_PAUSED);
    EXPECT_TRUE(w.btnSearchStart->isEnabled());
    EXPECT_FALSE(w.btnSearchEnd->isEnabled());
    EXPECT_TRUE(cell(0, 2).isEmpty());
}

TEST_F(CommstateTest, APortChosenAfterASearchIsSearchedWithItsOwnSettings)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addBlankAnswerersFrom(2);
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    TfrmMain &w = makeWindow();
    ASSERT_EQ(waitForRestore(), COMM_STATE_PAUSED);

    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.btnSearchStart->click();
    ASSERT_TRUE(waitForSearchEnd());
    ASSERT_EQ(cell(0, 2), QStringLiteral("40000001"));

    // COM2 is an Ostra port: its search asks the port's one instrument, not the Vireo bus addresses
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM2")));
    w.btnSearchStartClick();
    ASSERT_TRUE(waitForSearchEnd());

    const CDeviceNew *found = CDeviceContainer::getInstance()->getDeviceByName(QStringLiteral("20012345"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(const_cast<CDeviceNew *>(found)->getTypeNumber(), enumDeviceType::Ostra2);
    // and the instrument found is in the device grid, to be chosen and polled
    w.fillDeviceGrid();
    ASSERT_TRUE(waitUntil([&] { return w.commandsInFlight() == 0; }));
    QStringList names;
    for (int row = 0; row < w.DeviceList->rowCount(); ++row)
        names << cell(row, 1) + QLatin1Char(' ') + cell(row, 2);
    EXPECT_TRUE(names.contains(QStringLiteral("AP 20012345"))) << names.join(QLatin1Char('|')).toStdString();
}

TEST_F(CommstateTest, RowsShownDuringASearchAreEachTheirOwnInstrument)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    std::vector<int> all;
    for (int a = 2; a <= 247; ++a)
        all.push_back(a);
    addBlankAnswerers(all);
    // the wire time of 9600 baud keeps the scan long enough for the watch below
    line->simulator().setBaudRate(9600);
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    // Both restored at start: the Ostra instrument from its saved section.
    saveSection(QStringLiteral("40000001"), 4, QStringLiteral("1"), QStringLiteral("1"));
    saveSection(QStringLiteral("20012345"), 2, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("COM2"));
    TfrmMain &w = makeWindow();
    waitForRestore();
    ASSERT_EQ(CDeviceContainer::getInstance()->getDeviceCount(), 2);

    // What the grid shows at every pass of the event loop during the search is kept.
    QSet<QString> rowsSeen;
    QTimer everyPass;
    everyPass.setInterval(0);
    QObject::connect(&everyPass, &QTimer::timeout, [&] {
        if (!w.comm->searchRuns())
            return;
        for (int row = 0; row < w.DeviceList->rowCount(); ++row)
            if (!cell(row, 2).isEmpty())
                rowsSeen << cell(row, 0) + QLatin1Char(' ') + cell(row, 1) + QLatin1Char(' ') + cell(row, 2);
    });
    everyPass.start();
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.btnSearchStartClick();
    ASSERT_TRUE(waitForSearchEnd(300000));
    everyPass.stop();

    // The Ostra instrument has no bus address: it shows as "AP" in every row it had, and the Vireo
    // instrument at its own address.
    EXPECT_TRUE(rowsSeen.contains(QStringLiteral("on AP 20012345"))) << rowsSeen.values().join('|').toStdString();
    EXPECT_TRUE(rowsSeen.contains(QStringLiteral("on 1 40000001"))) << rowsSeen.values().join('|').toStdString();
    for (const QString &row : rowsSeen) {
        if (row.endsWith(QStringLiteral("20012345")))
            EXPECT_EQ(row, QStringLiteral("on AP 20012345"));
        else
            EXPECT_EQ(row, QStringLiteral("on 1 40000001"));
    }
}

TEST_F(CommstateTest, AFailingTickDoesNotStopTheNextOne)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    // A restore beforehand writes the register file, whose first writing is announced.
    ASSERT_TRUE(container()->loadDevices());
    container()->removeAllDevices(false);
    ui.clear();
    // The data-logger's run state cannot be read for a while: the change to polling after the
    // restore fails inside the tick.
    bool failing = true;
    int thrown = 0;
    mainWindowServices().createDataloggerFrame = [&](QWidget *page, IBus &) -> TBaseFrame * {
        auto *frame = new testsupport::TestRecorderFrame(page);
        frame->holds = [&] {
            if (failing) {
                ++thrown;
                throw CExceptions(QStringLiteral("run state"), QStringLiteral("Test"), QStringLiteral("Test"), 1);
            }
            return false;
        };
        return frame;
    };
    TfrmMain &w = makeWindow();

    EXPECT_EQ(waitForRestore(), COMM_STATE_POLLING);
    EXPECT_TRUE(waitForPollReports(2)) << "the failing run state stopped the polling";
    EXPECT_GT(thrown, 0);
    EXPECT_EQ(ui.count(), 0) << "a failing tick shows nothing: " << ui.texts().join(QLatin1Char('|')).toStdString();

    failing = false;
    w.setCommunicationState(COMM_STATE_INIT);
    EXPECT_EQ(waitForRestore(), COMM_STATE_POLLING);
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000003"));
}

} // namespace
