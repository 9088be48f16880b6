#pragma once
// The main window's communication machine against database instruments on the simulator: the
// container's line fixture with a main window on top. The machine runs on the controller's bus as in
// the program; the tests wait for what the window shows of its queued reports.

#include "ContainerLine.h"

#include "CGuiState.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "ServedWait.h"
#include "SimRegisters.h"
#include "TDeviceListModel.h"
#include "WaitUntil.h"

#include <QComboBox>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>

namespace commstatetest {

using testsupport::waitUntil;

// The controller's poll reports as the GUI thread receives them.
class PollReportLog : public QObject
{
public:
    explicit PollReportLog(CCommController *comm)
    {
        QObject::connect(
            comm, &CCommController::pollReported, this, [this](const TPollReport &r) { reports << r; },
            Qt::QueuedConnection);
    }
    QList<TPollReport> reports;
};

class CommstateLine : public containertest::ContainerLine
{
protected:
    CommstateLine() = default;
    ~CommstateLine() override
    {
        window.reset();
        mainWindowServices() = savedServices;
    }

    // The main window, made after the test has put its instruments and saved sections in place,
    // with its communication started as its first showing starts it.
    TfrmMain &makeWindow()
    {
        // A window made before this one takes its container with it when it goes: the next
        // container gets the device models too.
        window.reset();
        registerDeviceModels(container()->models());
        window = std::make_unique<TfrmMain>();
        window->startCommunication();
        return *window;
    }

    // Waits until the machine has left COMM_STATE_INIT and the window has shown the restore.
    int waitForRestore()
    {
        restoreShown = false;
        QObject::connect(
            window->comm, &CCommController::restoreFinished, window.get(), [this] { restoreShown = true; },
            Qt::QueuedConnection);
        EXPECT_TRUE(waitUntil([this] { return restoreShown; })) << "no restore";
        // the rows' descriptive cells follow as one bus job
        return window->getCommunicationState();
    }

    // Waits until the search the window started has ended and the window has shown its end.
    bool waitForSearchEnd(int timeoutMs = 120000)
    {
        return waitUntil([this] { return !window->comm->searchRuns() && !window->searchStarted; }, timeoutMs);
    }

    // Waits until the window has shown n more poll reports.
    bool waitForPollReports(int n)
    {
        int seen = 0;
        QObject context;
        QObject::connect(
            window->comm, &CCommController::pollReported, &context, [&] { ++seen; }, Qt::QueuedConnection);
        return waitUntil([&] { return seen >= n; });
    }

    // The window's commands on the bus (the overview's read when a row is selected) have reported
    // back, so that the requests that follow are not theirs.
    void settleCommands()
    {
        EXPECT_TRUE(testsupport::waitUntilServed([this] { return window->commandsInFlight() == 0; }))
            << "a command never reported back";
    }

    // The text the grid shows in a cell of an instrument row (rows from 0); "" past the last row.
    QString cell(int row, int column) const
    {
        const QAbstractItemModel *shown = window->StringGridDeviceConnections->model();
        return shown->index(row, column).data().toString();
    }

    // The first register of an order id in an instrument's map.
    static uint16_t reg(const sim::DbInstrument &instrument, int id)
    {
        return testsupport::registerAddress(instrument, id);
    }

    TMainWindowServices savedServices = mainWindowServices();
    bool restoreShown = false;
    std::unique_ptr<TfrmMain> window;
};

} // namespace commstatetest
