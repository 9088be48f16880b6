#pragma once
// The main window's communication machine against database instruments on the simulator: the
// container's line fixture with a main window on top. The tests drive the tick themselves
// (TimerCommunicationTimer), so what each tick does is seen one tick at a time.

#include "ContainerLine.h"

#include "CGuiState.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "SimRegisters.h"
#include "TDeviceListModel.h"

#include <QComboBox>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>

namespace commstatetest {

class CommstateLine : public containertest::ContainerLine
{
protected:
    CommstateLine() = default;
    ~CommstateLine() override
    {
        window.reset();
        mainWindowServices() = savedServices;
    }

    // The main window, made after the test has put its instruments and saved sections in place.
    TfrmMain &makeWindow()
    {
        // A window made before this one takes its container with it when it goes: the next
        // container gets the device models too.
        window.reset();
        registerDeviceModels(container()->models());
        window = std::make_unique<TfrmMain>();
        // the timer stays off: the tests tick by hand
        window->TimerCommunication->stop();
        return *window;
    }

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            settleCommands();
            window->TimerCommunicationTimer();
        }
        // Waiting lets a running timer tick on: then the next tick waits instead.
        if (!window->TimerCommunication->isActive())
            settleCommands();
    }

    // The window's commands on the bus (the overview's read when a row is selected) have reported
    // back, so that a tick's requests are the tick's own.
    void settleCommands()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->commandsInFlight() == 0; }, 30000))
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
    std::unique_ptr<TfrmMain> window;
};

} // namespace commstatetest
