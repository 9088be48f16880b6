// The polling of the listed instruments against the simulator, as the main window shows the
// controller's reports: the two steps per row, switched-off rows, the value cells, the set-point
// band, a lost port, a failing instrument, and that no step runs on the GUI thread.

#include "CommstateLine.h"

#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TPollingResume.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>

#include <map>
#include <mutex>

using namespace commstatetest;

namespace {

class PollingTest : public CommstateLine
{
protected:
    // Two Vireo instruments restored at start; the machine polls afterwards, and the rows'
    // descriptive cells are shown.
    void startPolling()
    {
        first = addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
        second = addInstrument(QStringLiteral("6.0.10"), 7, QStringLiteral("40000007"));
        saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
        saveSection(QStringLiteral("40000007"), 6, QStringLiteral("7"), QStringLiteral("1"));
        makeWindow();
        // The restore is handed to the bus at once, not at the machine's first tick: these cases
        // are about the polling steps that the tick hands from then on.
        window->comm->tick();
        QSignalSpy refreshed(window.get(), &TfrmMain::deviceGridRefreshed);
        ASSERT_EQ(waitForRestore(), COMM_STATE_POLLING);
        ASSERT_TRUE(waitUntil([&] { return refreshed.count() >= 1; }));
        settleCommands();
        line->simulator().clearLog();
        ui.clear();
    }

    // What each of the next polling steps asked, as (address, what): 'V' the value list block, 'S'
    // the status word. The step in flight when it starts is left out.
    std::vector<std::vector<std::pair<int, char>>> stepRequests(int steps)
    {
        std::mutex lock;
        std::vector<size_t> ends;
        line->simulator().clearLog();
        // At the end of each step on the bus, the requests logged so far.
        const QMetaObject::Connection ended = QObject::connect(
            window->comm, &CCommController::pollReported, window->comm,
            [&](const TPollReport &) {
                std::lock_guard<std::mutex> guard(lock);
                ends.push_back(line->simulator().requestLog().size());
            },
            Qt::DirectConnection);
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> guard(lock);
            return int(ends.size()) >= steps + 1;
        }));
        QObject::disconnect(ended);
        const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::vector<std::pair<int, char>>> asked;
        for (size_t step = 1; step < ends.size() && int(asked.size()) < steps; ++step) {
            asked.emplace_back();
            for (size_t i = ends[step - 1]; i < ends[step] && i < log.size(); ++i) {
                const sim::LoggedRequest &r = log[i];
                const sim::DbInstrument &instrument = r.address == 3 ? first : second;
                if (r.reg == reg(instrument, 503))
                    asked.back().push_back({r.address, 'V'});
                else if (r.reg == reg(instrument, 37))
                    asked.back().push_back({r.address, 'S'});
            }
        }
        return asked;
    }

    // Every request to the first instrument (address 3) meets the fault from now on: once its port
    // is lost the instrument is switched off with the lost line's message and the connection page
    // shows, and the other instrument goes on being polled while the switched-off one is left
    // alone. The faulted requests until the loss.
    int switchedOffAsLost(sim::FaultKind kind)
    {
        TfrmMain &w = *window;
        w.pcCtrl->setCurrentWidget(w.tsDevice);
        CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(QStringLiteral("40000003"));
        sim::Fault fault;
        fault.kind = kind;
        fault.times = -1;
        fault.onlyAddress = 3;
        line->simulator().injectFault(fault);

        EXPECT_TRUE(waitUntil([&] { return !ui.messageBoxes().isEmpty(); }));
        EXPECT_FALSE(device->getDeviceIsOn());
        EXPECT_EQ(cell(0, 0), QStringLiteral("off"));
        EXPECT_EQ(cell(0, 5), QStringLiteral("timeout"));
        EXPECT_EQ(ui.messageBoxes().size(), 1);
        if (!ui.messageBoxes().isEmpty()) {
            EXPECT_EQ(ui.messageBoxes().first().text, SLanguageManager::getText(638) + QLatin1Char('\n') +
                                                          SLanguageManager::getText(25) + QStringLiteral("40000003"));
            EXPECT_EQ(ui.messageBoxes().first().caption, SLanguageManager::getText(641));
        }
        EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsConnection);
        EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
        int faulted = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            faulted += r.address == 3 && r.faulted;

        line->simulator().clearFaults();
        EXPECT_TRUE(waitForPollReports(1));
        line->simulator().clearLog();
        EXPECT_TRUE(waitForPollReports(4));
        EXPECT_EQ(ui.messageBoxes().size(), 1);
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            EXPECT_EQ(r.address, 7);
        EXPECT_FALSE(line->simulator().requestLog().empty());
        return faulted;
    }

    sim::DbInstrument first, second;
};

TEST_F(PollingTest, EachRowIsServedByTwoStepsInTurn)
{
    startPolling();
    const std::vector<std::vector<std::pair<int, char>>> ticks = stepRequests(9);
    ASSERT_EQ(ticks.size(), 9u);
    // the steps come in pairs on one row: an even step with the value list, then an odd one with the
    // status word; the pairs walk the rows
    int start = 0;
    while (start < 2 && !(ticks[start].size() == 1 && ticks[start][0].second == 'V'))
        ++start;
    ASSERT_LT(start, 2);
    int expectedAddress = ticks[start][0].first;
    for (int i = start; i + 1 < int(ticks.size()); i += 2) {
        ASSERT_EQ(ticks[i].size(), 1u) << i;
        EXPECT_EQ(ticks[i][0], std::make_pair(expectedAddress, 'V')) << i;
        ASSERT_GE(ticks[i + 1].size(), 1u) << i + 1;
        EXPECT_EQ(ticks[i + 1][0], std::make_pair(expectedAddress, 'S')) << i + 1;
        expectedAddress = expectedAddress == 3 ? 7 : 3;
    }
}

// The steps of a window's polling do not depend on how long an earlier window polled: each main
// window starts its polling with the same step.
TEST_F(PollingTest, EveryWindowStartsItsPollingAlike)
{
    std::vector<std::vector<std::pair<QString, bool>>> windows;
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w);
        first = addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
        second = addInstrument(QStringLiteral("6.0.10"), 7, QStringLiteral("40000007"));
        saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
        saveSection(QStringLiteral("40000007"), 6, QStringLiteral("7"), QStringLiteral("1"));
        makeWindow();
        PollReportLog steps(window->comm);
        // An odd number of steps, so that a count carried over would start the next window otherwise.
        ASSERT_TRUE(waitUntil([&] { return steps.reports.size() >= 3; }));
        windows.emplace_back();
        for (int i = 0; i < 3; ++i) {
            const TPollReport &report = steps.reports.at(i);
            windows.back().push_back({report.serialNumber, report.valueStep});
        }
    }
    EXPECT_EQ(windows[0], windows[1]);
}

TEST_F(PollingTest, SwitchedOffRowsAreSkipped)
{
    startPolling();
    CDeviceContainer::getInstance()->getDeviceByName(QStringLiteral("40000007"))->setDeviceIsOn(false);
    std::map<int, int> asked;
    for (const auto &step : stepRequests(8))
        for (const auto &request : step)
            ++asked[request.first];
    EXPECT_EQ(asked.count(7), 0u);
    EXPECT_EQ(asked[3], 4);
}

TEST_F(PollingTest, ValueListFillsTheRowAndKeepsAMissingSetpoint)
{
    startPolling();
    TfrmMain &w = *window;
    ASSERT_TRUE(waitForPollReports(4));
    // the selected row's value step has been shown
    ASSERT_TRUE(waitUntil([&] { return !w.EditSerialNumber->text().isEmpty(); }));
    for (int row : {0, 1}) {
        EXPECT_TRUE(isFloat(cell(row, 5))) << cell(row, 5).toStdString();
        EXPECT_TRUE(isFloat(cell(row, 8))) << cell(row, 8).toStdString();
        EXPECT_TRUE(isFloat(cell(row, 10))) << cell(row, 10).toStdString();
        EXPECT_TRUE(cell(row, 0) == QStringLiteral("on-") || cell(row, 0) == QStringLiteral("on "));
    }
    // the selected row mirrors into the overview page
    EXPECT_EQ(w.EditSerialNumber->text(), QStringLiteral("40000003"));
    EXPECT_EQ(w.EditFlowIst->text(), cell(0, 5));
    EXPECT_EQ(w.EditTotalisator->text(), cell(0, 10));

    // a device without set-point keeps "----"
    w.DeviceList->setTexts(QStringLiteral("40000003"), {{TDeviceListModel::Setpoint, QStringLiteral("----")}});
    const QString serial = QStringLiteral("40000003");
    // The device layer gives its values with the program's decimal mark.
    const auto values = [](std::initializer_list<const char *> texts) {
        QStringList list;
        for (const char *text : texts)
            list << pointToDecimalSeparator(QLatin1String(text));
        return list;
    };
    w.pollValueList(serial, values({"1.5", "21.04", "7.126"}));
    EXPECT_EQ(cell(0, 6), QStringLiteral("----"));
    EXPECT_EQ(w.EditFlowSoll->text(), QStringLiteral("----"));
    EXPECT_EQ(cell(0, 8), QStringLiteral("21"));
    EXPECT_EQ(cell(0, 10), pointToDecimalSeparator(QStringLiteral("7.13")));
    w.pollValueList(serial, values({"1.5", "21.46", "-0.001", "3"}));
    EXPECT_EQ(cell(0, 8), pointToDecimalSeparator(QStringLiteral("21.5")));
    EXPECT_EQ(cell(0, 10), QStringLiteral("0"));

    // fewer than three values: shown as missing
    w.DeviceList->setTexts(QStringLiteral("40000003"), {{TDeviceListModel::Setpoint, QStringLiteral("12")}});
    w.pollValueList(serial, values({"1.5"}));
    EXPECT_EQ(cell(0, 5), QStringLiteral("????"));
    EXPECT_EQ(cell(0, 6), QStringLiteral("????"));
    EXPECT_EQ(cell(0, 8), QStringLiteral("????"));
    EXPECT_EQ(cell(0, 10), QStringLiteral("????"));
}

// A value step that brings no values (the instrument refuses the live value block) shows no reading
// in any field, in the list and on the selected instrument's page: never a 0, never the value of an
// earlier step. The next block that comes is shown again.
TEST_F(PollingTest, AValueStepWithoutValuesShowsNoReading)
{
    startPolling();
    TfrmMain &w = *window;
    ASSERT_TRUE(waitUntil([&] { return isFloat(w.EditFlowIst->text()) && isFloat(cell(0, 5)); }));
    const bool controller = cell(0, 6) != QStringLiteral("----");
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.times = -1;
    refuse.onlyAddress = 3;
    refuse.onlyRegister = reg(first, 503);
    line->simulator().injectFault(refuse);
    ASSERT_TRUE(waitUntil([&] { return cell(0, 8) == QStringLiteral("????"); }));
    for (int column : {5, 8, 10})
        EXPECT_EQ(cell(0, column), QStringLiteral("????")) << column;
    const QString setpoint = controller ? QStringLiteral("????") : QStringLiteral("----");
    EXPECT_EQ(cell(0, 6), setpoint);
    EXPECT_EQ(w.EditFlowIst->text(), QStringLiteral("????"));
    EXPECT_EQ(w.EditTotalisator->text(), QStringLiteral("????"));
    EXPECT_EQ(w.EditFlowSoll->text(), setpoint);
    EXPECT_TRUE(isFloat(cell(1, 5))) << "the other instrument's values come";
    EXPECT_TRUE(w.DeviceList->isOn(0)) << "a refusal is an answer: the instrument stays on";

    line->simulator().clearFaults();
    ASSERT_TRUE(waitUntil([&] { return isFloat(cell(0, 5)) && isFloat(w.EditFlowIst->text()); }));
    EXPECT_TRUE(isFloat(cell(0, 8)));
    EXPECT_TRUE(isFloat(w.EditTotalisator->text()));
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
}

// The polling writes into the list by serial number: a step changes the row it serves and no other,
// and an instrument's alarm shows on its own row of the grid.
TEST_F(PollingTest, EachStepChangesOnlyItsOwnRowAndTheAlarmShowsOnItsRow)
{
    startPolling();
    TfrmMain &w = *window;
    // The second instrument reports a communication error in its status word, an alarm bit for
    // meters and controllers alike.
    line->simulator().setRegisters(7, reg(second, 37), {0x020});
    QSignalSpy changes(w.DeviceList, &QAbstractItemModel::dataChanged);
    // After the window has shown a step (its handler runs first), the changes since the step before.
    QSet<int> served;
    int steps = 0;
    QObject context;
    QObject::connect(
        w.comm, &CCommController::pollReported, &context,
        [&](const TPollReport &report) {
            const int row = w.DeviceList->rowOf(report.serialNumber);
            if (steps++ > 0) {
                served.insert(row);
                for (const QList<QVariant> &change : changes) {
                    EXPECT_EQ(change.at(0).toModelIndex().row(), row) << "step " << steps;
                    EXPECT_EQ(change.at(1).toModelIndex().row(), row) << "step " << steps;
                }
            }
            changes.clear();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return steps >= 9; }));
    context.disconnect();
    EXPECT_EQ(served, (QSet<int>{0, 1}));
    const QAbstractItemModel *shown = w.StringGridDeviceConnections->model();
    EXPECT_FALSE(shown->index(0, 0).data(TDeviceListModel::AlarmRole).toBool());
    EXPECT_TRUE(shown->index(1, 0).data(TDeviceListModel::AlarmRole).toBool());

    // The grid draws the alarm picture (red) over the on/off cell of that row only.
    QTableView *grid = w.StringGridDeviceConnections;
    grid->resize(900, 200);
    const QImage picture = grid->viewport()->grab().toImage();
    auto redInAlarmSpot = [&](int row) {
        const QRect cell = grid->visualRect(shown->index(row, 0));
        const QColor c = picture.pixelColor(cell.left() + 2 + cell.width() * 3 / 10,
                                            cell.top() + 1 + cell.height() * 3 / 4);
        return c.red() > 180 && c.green() < 90 && c.blue() < 90;
    };
    EXPECT_FALSE(redInAlarmSpot(0));
    EXPECT_TRUE(redInAlarmSpot(1));

    // The status word clears: so does the alarm.
    line->simulator().setRegisters(7, reg(second, 37), {0});
    EXPECT_TRUE(waitUntil([&] { return !shown->index(1, 0).data(TDeviceListModel::AlarmRole).toBool(); }));
}

TEST_F(PollingTest, SetpointBandColoursTheLiveValue)
{
    makeWindow();
    TfrmMain &w = *window;
    w.setHysteresis(10);
    w.ButtonSollOk->setEnabled(true);
    w.TimerCommunication->start();
    w.EditFlowSoll->setText(QStringLiteral("100"));
    const struct {
        const char *value;
        bool white;
    } cases[] = {{"90", true}, {"110", true}, {"100", true}, {"89.9", false}, {"110.1", false}, {"abc", true}};
    for (const auto &c : cases) {
        w.EditFlowIst->setText(pointToDecimalSeparator(QLatin1String(c.value)));
        w.Timer1Timer();
        EXPECT_EQ(w.EditFlowIst->palette().color(QPalette::Text), c.white ? QColor(Qt::white) : QColor(Qt::red))
            << c.value;
        // Both colours must stand out from the field, or an in-band value is invisible.
        const QColor base = w.EditFlowIst->palette().color(QPalette::Base);
        EXPECT_GT(qAbs(w.EditFlowIst->palette().color(QPalette::Text).lightness() - base.lightness()), 100) << c.value;
    }
    // without the set-point button the colour stays as it is
    w.EditFlowIst->setText(QStringLiteral("500"));
    w.ButtonSollOk->setEnabled(false);
    w.Timer1Timer();
    EXPECT_EQ(w.EditFlowIst->palette().color(QPalette::Text), QColor(Qt::white));
    w.TimerCommunication->stop();
}

TEST_F(PollingTest, LostPortSwitchesTheInstrumentOff)
{
    startPolling();
    CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(QStringLiteral("40000003"));
    // ten failed receives in a row already: the next one marks the port as lost (set on the bus,
    // where the port is used)
    bool set = false;
    window->comm->submit([device] { device->getInterface()->failureCount = 10; }, window.get(),
                         [&](const TBusOutcome &) { set = true; });
    ASSERT_TRUE(waitUntil([&] { return set; }));
    // (a step that answers before the silence starts the count again: how many silent answers it
    // then takes is not the point here)
    switchedOffAsLost(sim::FaultKind::silence);
}

// An instrument whose every answer is garbled (bad CRC) is as lost as a silent one: its port is
// lost at the eleventh such answer in a row.
TEST_F(PollingTest, AnInstrumentThatOnlyAnswersGarbledIsSwitchedOffAsALostPort)
{
    startPolling();
    EXPECT_EQ(switchedOffAsLost(sim::FaultKind::badCrc), 11);
}

// A pulled adapter is a lost line for every instrument on it: each is switched off with the lost
// line's message and keeps its place and its saved section (no question about removing an
// instrument that answers wrongly). Once the line is back, switching an instrument on opens the
// port afresh and it is polled again.
TEST_F(PollingTest, APulledAdapterIsALostLineAndSwitchingOnAfterItsReturnPollsAgain)
{
    startPolling();
    TfrmMain &w = *window;
    line->simulator().vanish();
    ASSERT_TRUE(waitUntil([&] { return ui.messageBoxes().size() >= 2; }));
    for (const char *serialText : {"40000003", "40000007"}) {
        const QString serial = QString::fromLatin1(serialText);
        SCOPED_TRACE(serial.toStdString());
        CDeviceNew *device = container()->getDeviceByName(serial);
        ASSERT_NE(device, nullptr) << "removed";
        EXPECT_FALSE(device->getDeviceIsOn());
        EXPECT_TRUE(hasSection(serial));
        EXPECT_FALSE(w.DeviceList->isOn(w.DeviceList->rowOf(serial)));
        int lost = 0;
        for (const auto &box : ui.messageBoxes())
            lost += box.text ==
                    SLanguageManager::getText(638) + QLatin1Char('\n') + SLanguageManager::getText(25) + serial;
        EXPECT_EQ(lost, 1);
    }
    for (const QString &text : ui.texts())
        EXPECT_FALSE(text.startsWith(SLanguageManager::getText(115))) << text.toStdString();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);

    // the adapter is plugged in again
    std::string error;
    ASSERT_TRUE(line->simulator().start(&error)) << error;
    staticIniFile().writeString(QStringLiteral("COM5"), QStringLiteral("Device"), line->devicePath());
    line->simulator().clearLog();
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(w.DeviceList->rowOf("40000003"), 3));
    w.MnuDeviceEnabledClick();
    // the switch is shown once its job has reported back
    settleCommands();
    EXPECT_TRUE(w.DeviceList->isOn(w.DeviceList->rowOf("40000003")));
    EXPECT_TRUE(container()->getDeviceByName("40000003")->getDeviceIsOn());
    ASSERT_TRUE(waitUntil([&] {
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            if (r.address == 3 && r.answered)
                return true;
        return false;
    })) << "the instrument switched on was not polled on the line that came back";
    EXPECT_TRUE(w.DeviceList->isOn(w.DeviceList->rowOf("40000003")));
    EXPECT_FALSE(w.DeviceList->isOn(w.DeviceList->rowOf("40000007"))) << "switched on unasked";
    EXPECT_FALSE(container()->getDeviceByName("40000007")->getDeviceIsOn()) << "switched on unasked";
}

// A user action or an engine that pauses through the project manager gets the controller's pause: it
// is told once the step in flight has ended, and no step reaches the line until the resume.
TEST_F(PollingTest, TheProjectManagersPauseHoldsThePollingUntilTheResume)
{
    startPolling();
    SProjectManager *pm = SProjectManager::getInstance();
    QSignalSpy paused(window->comm, &CCommController::pollingPaused);
    {
        TPollingResume resume;
        EXPECT_TRUE(pm->setCommunicationState(COMM_STATE_PAUSED));
        EXPECT_EQ(pm->getCommunicationState(), COMM_STATE_PAUSED);
        ASSERT_TRUE(waitUntil([&] { return paused.count() == 1; }));
        line->simulator().clearLog();
        // several of the controller's ticks pass (a timer of the same interval)
        QTimer ticks;
        ticks.setInterval(50);
        QSignalSpy passed(&ticks, &QTimer::timeout);
        ticks.start();
        ASSERT_TRUE(waitUntil([&] { return passed.count() >= 6; }));
        EXPECT_TRUE(line->simulator().requestLog().empty()) << "a polling step ran while paused";
    }
    EXPECT_EQ(pm->getCommunicationState(), COMM_STATE_POLLING);
    ASSERT_TRUE(waitForPollReports(2));
    EXPECT_FALSE(line->simulator().requestLog().empty());
}

TEST_F(PollingTest, NothingListedPauses)
{
    makeWindow();
    ASSERT_EQ(waitForRestore(), COMM_STATE_PAUSED);
    window->setCommunicationState(COMM_STATE_POLLING);
    EXPECT_TRUE(waitUntil([&] { return window->getCommunicationState() == COMM_STATE_PAUSED; }));
}

} // namespace
