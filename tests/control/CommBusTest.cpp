// The communication controller with its bus thread, against database instruments on the simulator:
// the restore and the search run on the bus and report their snapshots, the polling order reaches
// the GUI thread by signals, steps never pile up, a lost port and a refusal are reported, a search
// stops at once, a command handed in runs between two steps and no job is lost when the bus stops.
// The test's own thread plays the GUI thread: its event loop must keep turning throughout.

#include "CCommController.h"
#include "ServedWait.h"

#include "CDeviceExtern.h"
#include "CException.h"
#include "CInstrumentForm.h"
#include "CModbus.h"
#include "ContainerLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

using namespace containertest;

namespace {

const QString kSerial1 = QStringLiteral("40000001");
const QString kSerial5 = QStringLiteral("40000005");
const QString kSerial247 = QStringLiteral("40000247");

using testsupport::waitUntilServed;

class CommBus : public ContainerLine
{
protected:
    // Three instruments of three generations at 1, 5 and 247.
    void addThreeInstruments()
    {
        addInstrument(QStringLiteral("4.4.12"), 1, kSerial1);
        addInstrument(QStringLiteral("5.4.15"), 5, kSerial5);
        addInstrument(QStringLiteral("6.0.10"), 247, kSerial247);
    }
    void saveThreeInstruments()
    {
        saveSection(kSerial1, 4, QStringLiteral("1"), QStringLiteral("1"));
        saveSection(kSerial5, 5, QStringLiteral("5"), QStringLiteral("1"));
        saveSection(kSerial247, 6, QStringLiteral("247"), QStringLiteral("1"));
    }

    // Starts the bus and waits until the restore has ended in the state given. The restore is handed
    // to the bus at once instead of at the machine's first tick, which hands the polling from then on.
    void startAndRestore(CCommController &comm, int expectedState)
    {
        comm.startBus();
        comm.tick();
        ASSERT_TRUE(waitUntilServed([&] { return comm.state() == expectedState; })) << comm.state();
    }

    // The requests of the log as (address, register) pairs.
    std::vector<std::pair<int, int>> requests() const
    {
        std::vector<std::pair<int, int>> all;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            all.emplace_back(r.address, r.reg);
        return all;
    }

    // Each polling report hands the next step at once, as a tick that fell due during the step would:
    // for a case about what the polling does, not about the tick's rhythm. The timer ticks on beside.
    static void pollAtOnce(CCommController &comm, QObject *context)
    {
        QObject::connect(&comm, &CCommController::pollReported, context, [&comm] { comm.tick(); });
    }

    // Reports received on the test's thread.
    QList<TPollReport> collectReports(CCommController &comm, QObject *context, int count)
    {
        QList<TPollReport> reports;
        QObject::connect(&comm, &CCommController::pollReported, context,
                         [&reports](const TPollReport &report) { reports << report; });
        EXPECT_TRUE(waitUntilServed([&] { return reports.size() >= count; })) << reports.size();
        QObject::disconnect(&comm, &CCommController::pollReported, context, nullptr);
        return reports;
    }
};

TEST(CommBusText, TheLostPortTextNamesTheOstraInstrumentThatStoppedAnsweringOnly)
{
    const struct {
        int number;
        enumDeviceType type;
        int text;
    } cases[] = {
        {10000, enumDeviceType::Ostra2, 739},
        {10002, enumDeviceType::Ostra2, 638},
        {10000, enumDeviceType::Vireo4, 638},
        {10000, enumDeviceType::Vireo6, 638},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CCommController::lostPortText(c.number, c.type).number(), c.text) << c.number << " " << int(c.type);
}

// The restore runs on the bus and hands the GUI a snapshot; the polling then serves each row with
// two steps, in the order of the list, and every step's report reaches the GUI thread.
TEST_F(CommBus, TheRestoreRunsOnTheBusAndThePollingOrderIsReportedToTheGuiThread)
{
    addThreeInstruments();
    saveThreeInstruments();
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    QThread *restoredOn = nullptr;
    TDeviceSnapshotList restored;
    QObject::connect(
        &comm, &CCommController::restoreFinished, &comm,
        [&](const TDeviceSnapshotList &) { restoredOn = QThread::currentThread(); }, Qt::DirectConnection);
    QObject::connect(&comm, &CCommController::restoreFinished, &gui,
                     [&](const TDeviceSnapshotList &devices) { restored = devices; });
    // Heard from the start: the first step may report before the test sees the polling state.
    QList<TPollReport> reports;
    QList<QThread *> reportedOn;
    QObject::connect(&comm, &CCommController::pollReported, &gui, [&](const TPollReport &report) {
        reports << report;
        reportedOn << QThread::currentThread();
    });
    pollAtOnce(comm, &gui);

    startAndRestore(comm, COMM_STATE_POLLING);
    // The snapshot reaches this thread after the bus thread's own receiver has run; the state may
    // come before.
    ASSERT_TRUE(waitUntilServed([&] { return !restored.isEmpty(); }));
    ASSERT_NE(comm.busThread(), nullptr);
    EXPECT_EQ(restoredOn, comm.busThread());
    EXPECT_NE(restoredOn, QThread::currentThread());
    ASSERT_EQ(restored.size(), 3);
    const struct {
        QString name;
        int address;
        enumDeviceType type;
    } want[] = {{kSerial1, 1, enumDeviceType::Vireo4},
                {kSerial5, 5, enumDeviceType::Vireo5},
                {kSerial247, 247, enumDeviceType::Vireo6}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(restored[i].name, want[i].name);
        EXPECT_EQ(restored[i].address, want[i].address);
        EXPECT_EQ(restored[i].type, want[i].type);
        EXPECT_TRUE(restored[i].isOn);
        EXPECT_TRUE(restored[i].answered);
    }

    ASSERT_TRUE(waitUntilServed([&] { return reports.size() >= 12; })) << reports.size();
    // row 1 status; row 2 value, status; row 3 value, status; row 1 value, status; ...
    const struct {
        QString serial;
        bool valueStep;
    } order[] = {{kSerial1, false},   {kSerial5, true},   {kSerial5, false},   {kSerial247, true},
                 {kSerial247, false}, {kSerial1, true},   {kSerial1, false},   {kSerial5, true},
                 {kSerial5, false},   {kSerial247, true}, {kSerial247, false}, {kSerial1, true}};
    for (int i = 0; i < 12; ++i) {
        const TPollReport &r = reports[i];
        EXPECT_EQ(r.serialNumber, order[i].serial) << i;
        EXPECT_EQ(r.valueStep, order[i].valueStep) << i;
        EXPECT_EQ(r.outcome, TPollReport::Outcome::Polled) << i;
        EXPECT_EQ(r.result.kind, r.valueStep ? TPollResult::Kind::Values : TPollResult::Kind::Status) << i;
        if (r.valueStep) {
            EXPECT_GE(r.result.values.size(), 3) << i;
        }
    }
    for (QThread *thread : reportedOn)
        EXPECT_EQ(thread, QThread::currentThread());
}

// Exchanges that take longer than a tick: ticks find the step in flight and hand nothing, so that
// after a pause no step waiting in a queue reaches the line any more.
TEST_F(CommBus, AStepNeverStartsWhileOneIsInFlight)
{
    addThreeInstruments();
    saveThreeInstruments();
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    startAndRestore(comm, COMM_STATE_POLLING);

    // The ticks come in real time: the late answers take theirs as well.
    clock.keepLineTimeReal(true);
    sim::Fault late;
    late.kind = sim::FaultKind::lateAnswer;
    late.delayMs = 80;
    late.times = -1;
    line->simulator().injectFault(late);
    int reports = 0;
    QObject::connect(&comm, &CCommController::pollReported, &gui, [&](const TPollReport &) { ++reports; });
    // Every step is in flight for longer than a tick, so ticks fall due during each of them.
    ASSERT_TRUE(waitUntilServed([&] { return reports >= 4; }));
    EXPECT_GT(comm.ticksWhileStepInFlight(), 0);

    QSignalSpy paused(&comm, &CCommController::pollingPaused);
    comm.pausePolling();
    ASSERT_TRUE(waitUntilServed([&] { return paused.count() == 1; }));
    // The step in flight at the pause has asked all it asks: a request from now on is a step that
    // went on the line after the pause.
    const size_t requestsAtPause = line->simulator().requestLog().size();
    // Ticks while paused hand nothing; a job handed in after them runs after any step that could
    // still wait in the bus's queue, which has reached the line once the job has run. The job's end
    // also comes after the report of the step in flight at the pause, which may reach this thread
    // after the pause's own report.
    for (int i = 0; i < 3; ++i)
        comm.tick();
    bool jobDone = false;
    comm.submit([] {}, &gui, [&](const TBusOutcome &) { jobDone = true; });
    ASSERT_TRUE(waitUntilServed([&] { return jobDone; }));
    EXPECT_EQ(line->simulator().requestLog().size(), requestsAtPause);
    // Nor do the timer's own ticks: several of them pass (a timer of the same interval).
    const int reportsAtPause = reports;
    QTimer ticks;
    ticks.setInterval(50);
    QSignalSpy passed(&ticks, &QTimer::timeout);
    ticks.start();
    ASSERT_TRUE(waitUntilServed([&] { return passed.count() >= 3; }));
    EXPECT_EQ(reports, reportsAtPause);
    EXPECT_EQ(line->simulator().requestLog().size(), requestsAtPause);
    EXPECT_EQ(paused.count(), 1);

    comm.resumePolling();
    ASSERT_TRUE(waitUntilServed([&] { return reports >= reportsAtPause + 2; }));
}

// The line goes away: each instrument's steps fail until its port counts as lost; that step is
// reported with the lost port, the instrument is switched off and skipped from then on. A refused
// value block comes back as a step without values.
TEST_F(CommBus, ALostPortOrARefusalIsReportedNotDropped)
{
    addThreeInstruments();
    saveThreeInstruments();
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    pollAtOnce(comm, &gui);
    startAndRestore(comm, COMM_STATE_POLLING);
    ui.clear(); // the register files made at the restore

    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.times = -1;
    line->simulator().injectFault(refusal);
    QList<TPollReport> reports;
    QObject::connect(&comm, &CCommController::pollReported, &gui,
                     [&](const TPollReport &report) { reports << report; });
    ASSERT_TRUE(waitUntilServed([&] { return reports.size() >= 6; }));
    for (const TPollReport &r : reports) {
        EXPECT_EQ(r.outcome, TPollReport::Outcome::Polled) << r.serialNumber.toStdString();
        if (r.valueStep) {
            EXPECT_LT(r.result.values.size(), 3) << r.serialNumber.toStdString();
        }
    }
    line->simulator().clearFaults();

    reports.clear();
    sim::Fault vanish;
    vanish.kind = sim::FaultKind::vanish;
    vanish.times = -1;
    line->simulator().injectFault(vanish);
    QSet<QString> lost;
    QObject::connect(&comm, &CCommController::pollReported, &gui, [&](const TPollReport &report) {
        if (report.outcome == TPollReport::Outcome::PortLost)
            lost << report.serialNumber;
    });
    // A port counts as lost after eleven reads in a row without an answer, each waiting its time-out
    // on the real clock: three instruments take over thirty of them, slow on a busy machine.
    ASSERT_TRUE(waitUntilServed([&] { return lost.size() == 3; }, 120000)) << lost.size();
    QMap<QString, int> lostReports;
    QMap<QString, int> afterLost;
    for (const TPollReport &r : reports) {
        if (r.outcome == TPollReport::Outcome::PortLost) {
            ++lostReports[r.serialNumber];
            EXPECT_EQ(r.errorNumber, 10000);
            EXPECT_EQ(r.lostText.number(), 638);
        } else if (lostReports.value(r.serialNumber) > 0) {
            ++afterLost[r.serialNumber];
            EXPECT_EQ(r.outcome, TPollReport::Outcome::Skipped) << r.serialNumber.toStdString();
        }
    }
    for (const QString &serial : {kSerial1, kSerial5, kSerial247}) {
        EXPECT_EQ(lostReports.value(serial), 1) << serial.toStdString();
        CDeviceNew *device = container()->getDeviceByName(serial);
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->getDeviceIsOn()) << serial.toStdString();
    }
    // still polling the others: the state is not changed by a lost port, and no box was shown here
    EXPECT_EQ(comm.state(), COMM_STATE_POLLING);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join(QLatin1Char('|')).toStdString();
}

// The search runs on the bus and reports what it found so far; the GUI thread's own timer keeps
// firing while it runs and while the found instruments are polled.
TEST_F(CommBus, TheSearchRunsOnTheBusWhileTheGuiThreadTurns)
{
    addThreeInstruments();
    addBlankAnswerersFrom(1);
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    startAndRestore(comm, COMM_STATE_PAUSED);

    int guiTicks = 0;
    QTimer guiTimer;
    guiTimer.setInterval(10);
    QObject::connect(&guiTimer, &QTimer::timeout, &gui, [&] { ++guiTicks; });
    guiTimer.start();

    // The first answers come late, so the scan takes long enough for the GUI's timer to be seen: in
    // real time, which the timer's ticks count.
    clock.keepLineTimeReal(true);
    sim::Fault late;
    late.kind = sim::FaultKind::lateAnswer;
    late.delayMs = 30;
    late.times = 20;
    line->simulator().injectFault(late);
    // Once they have all been answered, the silences between frames take no real time again: the
    // rest of the scan is not what the timer is counted against. Switched on the bus, between two
    // of the scan's exchanges.
    bool lateAnswersOver = false;
    QObject::connect(
        &comm, &CCommController::searchProgress, &comm,
        [&](const TSearchProgress &) {
            if (lateAnswersOver)
                return;
            const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
            const auto lateOnes = std::count_if(log.begin(), log.end(), [](const sim::LoggedRequest &r) {
                return r.faulted && r.fault == sim::FaultKind::lateAnswer;
            });
            if (lateOnes >= late.times) {
                lateAnswersOver = true;
                clock.keepLineTimeReal(false);
            }
        },
        Qt::DirectConnection);

    std::atomic<QThread *> progressOn{nullptr};
    QObject::connect(
        &comm, &CCommController::searchProgress, &comm,
        [&](const TSearchProgress &) { progressOn = QThread::currentThread(); }, Qt::DirectConnection);
    QList<TSearchProgress> progress;
    QList<int> guiTicksAtProgress;
    QObject::connect(&comm, &CCommController::searchProgress, &gui, [&](const TSearchProgress &p) {
        progress << p;
        guiTicksAtProgress << guiTicks;
    });
    std::optional<TSearchOutcome> outcome;
    QObject::connect(&comm, &CCommController::searchFinished, &gui, [&](const TSearchOutcome &o) { outcome = o; });
    // every poll report from the start: the first may come while the test still waits for the state
    QList<TPollReport> polled;
    QObject::connect(&comm, &CCommController::pollReported, &gui, [&](const TPollReport &r) { polled << r; });

    CInterfaceSettings settings(QStringLiteral("COM5"));
    ASSERT_TRUE(comm.startSearch(settings, 1, false));
    EXPECT_EQ(comm.state(), COMM_STATE_SEARCH);
    EXPECT_FALSE(comm.startSearch(settings, 1, false)) << "one search at a time";
    ASSERT_TRUE(waitUntilServed([&] { return outcome.has_value(); }, 60000));

    EXPECT_EQ(progressOn.load(), comm.busThread());
    ASSERT_GE(progress.size(), 248);
    // The results grow as the scan finds the instruments (247 first and last).
    EXPECT_EQ(progress.first().results.size(), 0);
    EXPECT_EQ(progress.last().results.size(), 3);
    EXPECT_EQ(progress.last().status.templateText, QStringLiteral("%s 247. %s"));
    EXPECT_GE(guiTicksAtProgress.last() - guiTicksAtProgress.first(), 10);

    EXPECT_TRUE(outcome->ran);
    EXPECT_TRUE(outcome->found);
    EXPECT_FALSE(outcome->aborted);
    QStringList names;
    for (const TDeviceSnapshot &d : outcome->devices) {
        names << d.name;
        EXPECT_TRUE(d.isOn);
        EXPECT_TRUE(d.answered);
    }
    EXPECT_EQ(names, QStringList({kSerial247, kSerial1, kSerial5}));
    ASSERT_TRUE(waitUntilServed([&] { return comm.state() == COMM_STATE_POLLING; }));

    const int guiTicksBeforePolling = guiTicks;
    collectReports(comm, &gui, 6);
    ASSERT_FALSE(polled.isEmpty());
    EXPECT_EQ(polled.first().serialNumber, kSerial247);
    EXPECT_GE(guiTicks - guiTicksBeforePolling, 6);
}

// The stop button during a scan: the scan asks at most the address already in flight, and the
// instruments found before are listed.
TEST_F(CommBus, AbortStopsARunningSearchWithinOneExchange)
{
    addInstrument(QStringLiteral("4.4.12"), 1, kSerial1);
    addInstrument(QStringLiteral("5.4.15"), 5, kSerial5);
    addInstrument(QStringLiteral("6.0.10"), 9, QStringLiteral("40000009"));
    addBlankAnswerersFrom(1);
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    startAndRestore(comm, COMM_STATE_PAUSED);

    size_t askedAtAbort = 0;
    bool stopGiven = false;
    std::promise<void> stopPressed;
    std::shared_future<void> stopSeen = stopPressed.get_future().share();
    QObject::connect(&comm, &CCommController::searchProgress, &gui, [&](const TSearchProgress &p) {
        if (!stopGiven && p.status.templateText == QStringLiteral("%s 6. %s")) {
            stopGiven = true;
            askedAtAbort = serialQuestions().size();
            comm.abortSearch();
            stopPressed.set_value();
        }
    });
    // The scan waits at address 6 until the stop has been pressed, however quickly the blank
    // answerers answer and however late the GUI thread hears of the address (connected after the
    // GUI's receiver, so that its report is on the way first).
    QObject::connect(
        &comm, &CCommController::searchProgress, &comm,
        [stopSeen](const TSearchProgress &p) {
            if (p.status.templateText == QStringLiteral("%s 6. %s"))
                stopSeen.wait_for(std::chrono::seconds(60));
        },
        Qt::DirectConnection);
    std::optional<TSearchOutcome> outcome;
    QObject::connect(&comm, &CCommController::searchFinished, &gui, [&](const TSearchOutcome &o) { outcome = o; });
    ASSERT_TRUE(comm.startSearch(CInterfaceSettings(QStringLiteral("COM5")), 1, false));
    ASSERT_TRUE(waitUntilServed([&] { return outcome.has_value(); }, 60000));

    ASSERT_GT(askedAtAbort, 0u);
    EXPECT_TRUE(outcome->aborted);
    QStringList names;
    for (const TDeviceSnapshot &d : outcome->devices)
        names << d.name;
    EXPECT_EQ(names, QStringList({kSerial1, kSerial5}));
    // the scan's questions, then one question per listed instrument (its own object)
    const size_t scanned = serialQuestions().size() - size_t(names.size());
    EXPECT_LE(scanned, askedAtAbort + 1);
    EXPECT_LT(scanned, 20u);
    ASSERT_TRUE(waitUntilServed([&] { return comm.state() == COMM_STATE_POLLING; }));
}

// An abort pressed before the search's job has its turn is not lost when the search starts.
TEST_F(CommBus, AnAbortBeforeTheSearchsTurnStillStopsIt)
{
    addInstrument(QStringLiteral("4.4.12"), 1, kSerial1);
    addBlankAnswerersFrom(1);
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    startAndRestore(comm, COMM_STATE_PAUSED);
    // a job that holds the bus until the abort has been given
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    comm.submit([released] { released.wait(); }, &gui, nullptr);
    std::optional<TSearchOutcome> outcome;
    QObject::connect(&comm, &CCommController::searchFinished, &gui, [&](const TSearchOutcome &o) { outcome = o; });
    ASSERT_TRUE(comm.startSearch(CInterfaceSettings(QStringLiteral("COM5")), 1, false));
    comm.abortSearch();
    release.set_value();
    ASSERT_TRUE(waitUntilServed([&] { return outcome.has_value(); }, 60000));
    EXPECT_TRUE(outcome->aborted);
    EXPECT_LE(serialQuestions().size(), 2u);
}

// Commands handed in while the instruments are polled: each runs whole between two steps, in the
// order handed in, and its outcome comes back on the GUI thread.
TEST_F(CommBus, ASubmittedCommandRunsBetweenStepsNeverDuringOne)
{
    addThreeInstruments();
    saveThreeInstruments();
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    int polled = 0;
    QObject::connect(&comm, &CCommController::pollReported, &gui, [&] { ++polled; });
    pollAtOnce(comm, &gui);
    startAndRestore(comm, COMM_STATE_POLLING);
    line->simulator().clearLog();

    constexpr quint16 kFirmwareWord = 33;
    QList<int> doneOrder;
    QList<QThread *> doneOn;
    QList<TBusOutcome> outcomes;
    for (int command = 0; command < 4; ++command) {
        comm.submit(
            [] {
                // three questions to the instrument at 5 in one command
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(kSerial5);
                if (!device)
                    throw CRefusal(QStringLiteral("not listed"));
                for (int i = 0; i < 3; ++i) {
                    bool good = false;
                    device->modbusRead(kFirmwareWord, 1, CAST_UINT16_B, TExchangeChecks::sendAndAnswer, 20, &good);
                    if (!good)
                        throw CRefusal(QStringLiteral("refused"));
                }
            },
            &gui,
            [&, command](const TBusOutcome &outcome) {
                doneOrder << command;
                doneOn << QThread::currentThread();
                outcomes << outcome;
            });
        // a polling step before the next command is handed in
        const int polledBefore = polled;
        ASSERT_TRUE(waitUntilServed([&] { return polled > polledBefore; }));
    }
    ASSERT_TRUE(waitUntilServed([&] { return doneOrder.size() == 4; }));
    EXPECT_EQ(doneOrder, QList<int>({0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(outcomes[i].kind, TBusOutcome::Kind::Done) << outcomes[i].text.toStdString();
        EXPECT_EQ(doneOn[i], QThread::currentThread());
    }
    // Let a few more steps run, then read the line: each command's three questions stand together.
    const size_t afterCommands = requests().size();
    ASSERT_TRUE(waitUntilServed([&] { return requests().size() >= afterCommands + 2; })) << "the polling goes on";
    const auto log = requests();
    int commands = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] != std::make_pair(5, int(kFirmwareWord)))
            continue;
        ++commands;
        ASSERT_LT(i + 2, log.size());
        EXPECT_EQ(log[i + 1], log[i]) << i;
        EXPECT_EQ(log[i + 2], log[i]) << i;
        // a polling step's requests never straddle a command: the one before and the one after
        // belong to whole steps (a status or value step asks one instrument)
        i += 2;
    }
    EXPECT_EQ(commands, 4);

    // A refusal comes back with its text.
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.onlyRegister = kFirmwareWord;
    refusal.times = -1;
    line->simulator().injectFault(refusal);
    std::optional<TBusOutcome> refused;
    comm.submit(
        [] {
            bool good = false;
            CDeviceContainer::getInstance()->getDeviceByName(kSerial5)->modbusRead(
                kFirmwareWord, 1, CAST_UINT16_B, TExchangeChecks::sendAndAnswer, 20, &good);
            if (!good)
                throw CRefusal(QStringLiteral("refused"));
        },
        &gui, [&](const TBusOutcome &outcome) { refused = outcome; });
    ASSERT_TRUE(waitUntilServed([&] { return refused.has_value(); }));
    EXPECT_EQ(refused->kind, TBusOutcome::Kind::Refused);
    EXPECT_EQ(refused->text, QStringLiteral("refused"));
}

// An instrument removed while the instruments are polled goes on the bus after the step in flight:
// the list reported has lost it, its section is erased, and no later step asks it.
TEST_F(CommBus, ARemovalRunsOnTheBusAndNoStepAsksTheRemovedInstrument)
{
    addThreeInstruments();
    saveThreeInstruments();
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    pollAtOnce(comm, &gui);
    startAndRestore(comm, COMM_STATE_POLLING);
    QList<TPollReport> reports;
    QObject::connect(&comm, &CCommController::pollReported, &gui,
                     [&](const TPollReport &report) { reports << report; });
    ASSERT_TRUE(waitUntilServed([&] { return reports.size() >= 2; }));

    std::optional<TDeviceSnapshotList> after;
    QThread *removedOn = nullptr;
    QObject::connect(
        &comm, &CCommController::deviceListChanged, &comm,
        [&](const TDeviceSnapshotList &) { removedOn = QThread::currentThread(); }, Qt::DirectConnection);
    QObject::connect(&comm, &CCommController::deviceListChanged, &gui,
                     [&](const TDeviceSnapshotList &devices) { after = devices; });
    comm.removeDevice(kSerial5, true);
    ASSERT_TRUE(waitUntilServed([&] { return after.has_value(); }));
    EXPECT_EQ(removedOn, comm.busThread());
    QStringList names;
    for (const TDeviceSnapshot &d : *after)
        names << d.name;
    EXPECT_EQ(names, QStringList({kSerial1, kSerial247}));
    EXPECT_FALSE(hasSection(kSerial5));

    reports.clear();
    line->simulator().clearLog();
    ASSERT_TRUE(waitUntilServed([&] { return reports.size() >= 8; }));
    // a step handed out just before the removal ran finds no instrument of that name any more
    for (const TPollReport &r : reports)
        if (r.serialNumber == kSerial5) {
            EXPECT_EQ(r.outcome, TPollReport::Outcome::Skipped);
        }
    for (const sim::LoggedRequest &r : line->simulator().requestLog())
        EXPECT_NE(r.address, 5);
}

// Stopping the bus waits for the job in flight and tells each job that never had its turn.
TEST_F(CommBus, NoJobIsLostWhenTheBusStops)
{
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    comm.startBus();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    std::atomic<bool> firstEnded{false};
    QList<TBusOutcome::Kind> outcomes;
    comm.submit(
        [&, released] {
            started = true;
            released.wait();
            firstEnded = true;
        },
        &gui, [&](const TBusOutcome &o) { outcomes << o.kind; });
    comm.submit([] {}, &gui, [&](const TBusOutcome &o) { outcomes << o.kind; });
    ASSERT_TRUE(waitUntilServed([&] { return started.load(); }));
    QTimer::singleShot(50, &gui, [&] { release.set_value(); });
    comm.stopBus();
    EXPECT_TRUE(firstEnded.load());
    EXPECT_FALSE(comm.busRuns());
    ASSERT_TRUE(waitUntilServed([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, QList<TBusOutcome::Kind>({TBusOutcome::Kind::Done, TBusOutcome::Kind::NotRun}));

    // a job handed to a stopped bus is told at once
    std::optional<TBusOutcome> late;
    comm.submit([] {}, &gui, [&](const TBusOutcome &o) { late = o; });
    ASSERT_TRUE(waitUntilServed([&] { return late.has_value(); }));
    EXPECT_EQ(late->kind, TBusOutcome::Kind::NotRun);
}

// A view closed while its job waits or runs gets no outcome: neither the job that was running nor
// the one that never had its turn reaches the object that is gone, and the others still report.
TEST_F(CommBus, AnOutcomeForAContextThatIsGoneIsDropped)
{
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    comm.startBus();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    int goneOutcomes = 0;
    QList<TBusOutcome::Kind> outcomes;
    auto *view = new QObject;
    comm.submit(
        [&, released] {
            started = true;
            released.wait();
        },
        view, [&](const TBusOutcome &) { ++goneOutcomes; });
    comm.submit([] {}, view, [&](const TBusOutcome &) { ++goneOutcomes; });
    comm.submit([] {}, &gui, [&](const TBusOutcome &o) { outcomes << o.kind; });
    ASSERT_TRUE(waitUntilServed([&] { return started.load(); }));
    delete view;
    release.set_value();
    ASSERT_TRUE(waitUntilServed([&] { return outcomes.size() == 1; }));
    comm.submit([] {}, &gui, [&](const TBusOutcome &o) { outcomes << o.kind; });
    comm.stopBus();
    ASSERT_TRUE(waitUntilServed([&] { return outcomes.size() == 2; }));
    QTest::qWait(20);
    EXPECT_EQ(goneOutcomes, 0);
}

// A message box the restore shows from the bus thread is carried to the GUI thread, where the
// scripted answers are taken.
TEST_F(CommBus, AQuestionFromTheBusIsAskedOnTheGuiThread)
{
    addInstrument(QStringLiteral("4.4.12"), 1, kSerial1);
    addBlankAnswerersFrom(1);
    // firmware 7: an instrument the program does not know is shown, not listed
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    line->simulator().setRegister(3, 33, 0x0700); // firmware 7.0.00
    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    startAndRestore(comm, COMM_STATE_PAUSED);
    std::optional<TSearchOutcome> outcome;
    QObject::connect(&comm, &CCommController::searchFinished, &gui, [&](const TSearchOutcome &o) { outcome = o; });
    ASSERT_TRUE(comm.startSearch(CInterfaceSettings(QStringLiteral("COM5")), 1, false));
    ASSERT_TRUE(waitUntilServed([&] { return outcome.has_value(); }, 60000));
    const QString unknown = SLanguageManager::getText(713) + QStringLiteral(" SN:40000003 Addr:3");
    EXPECT_EQ(ui.texts().count(unknown), 1) << ui.texts().join(QLatin1Char('|')).toStdString();
    QStringList names;
    for (const TDeviceSnapshot &d : outcome->devices)
        names << d.name;
    EXPECT_EQ(names, QStringList({kSerial1}));
}

// The window that plays the external reference instrument, as far as its device object asks it.
class ReferenceWindow : public CInstrumentForm
{
public:
    void showForm() override {}
    QString getInstrumentMeasureValueStr() override { return QStringLiteral("1"); }
    QString getInstrumentMeasureValueStrForCorvo() override { return QStringLiteral("1"); }
    void blinkFrame(int, int) override {}
    QString getOpenFileName() override { return QString(); }
};

// The user may make the external reference instrument (an entry of the reference list) before the
// restore at start comes to run: the restore lists the saved instruments and leaves it as it is.
TEST_F(CommBus, TheRestoreKeepsTheReferenceInstrumentMadeBeforeIt)
{
    addThreeInstruments();
    saveThreeInstruments();
    TExternHost host;
    host.makeForm = [](const QString &, const QString &) { return std::make_unique<ReferenceWindow>(); };
    CDeviceExtern::setHost(host);
    struct HostReset {
        ~HostReset()
        {
            CDeviceContainer::getInstance()->removeAllDevices(false);
            CDeviceExtern::setHost(TExternHost());
        }
    } resetHost;

    CCommController comm(CDeviceContainer::getInstance());
    QObject gui;
    comm.startBus();
    CDeviceNew *made = nullptr;
    bool servedMade = false;
    comm.submit([&made] { made = CDeviceContainer::getInstance()->getExternDevice(); }, &gui,
                [&](const TBusOutcome &) { servedMade = true; });
    ASSERT_TRUE(waitUntilServed([&] { return servedMade; }));
    ASSERT_NE(made, nullptr);

    comm.tick();
    ASSERT_TRUE(waitUntilServed([&] { return comm.state() == COMM_STATE_POLLING; })) << comm.state();
    bool kept = false;
    CDeviceNew *after = nullptr;
    bool servedAfter = false;
    comm.submit(
        [&] {
            kept = CDeviceContainer::getInstance()->hasExternDevice();
            after = CDeviceContainer::getInstance()->getExternDevice();
        },
        &gui, [&](const TBusOutcome &) { servedAfter = true; });
    ASSERT_TRUE(waitUntilServed([&] { return servedAfter; }));
    EXPECT_TRUE(kept);
    EXPECT_EQ(after, made);
    EXPECT_EQ(CDeviceContainer::getInstance()->getDevices().size(), 3);
    comm.stopBus();
}

} // namespace
