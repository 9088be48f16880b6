#pragma once
// The main window with Vireo instruments from the device database on the simulator, restored from
// their saved sections and polled: the device container's line fixture with a main window on top.
// The machine runs on the controller's bus; the fixture waits for what the window shows of it.

#include "ContainerLine.h"

#include "CDeviceContainer.h"
#include "deviceNew.h"

#include "DeviceDbImage.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "ServedWait.h"
#include "TDeviceListModel.h"
#include "WaitUntil.h"

#include <QSignalSpy>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <map>
#include <memory>

namespace devicelisttest {

class DeviceListLine : public containertest::ContainerLine
{
protected:
    ~DeviceListLine() override
    {
        window.reset();
        mainWindowServices() = savedServices;
    }

    // A database instrument that also moves to a new bus address after it answered the change.
    sim::DbInstrument addMovingInstrument(const QString& version, uint8_t address, const QString& serial)
    {
        QString error;
        sim::DbInstrument instrument;
        EXPECT_TRUE(sim::buildDbInstrument(folder.path(), version, address, serial, &instrument, &error))
            << error.toStdString();
        sim::addVireoBehaviour(&instrument);
        line->simulator().addSlave(instrument.image);
        instruments[address] = instrument;
        return instrument;
    }

    // Puts a value into the instrument's register(s) of an order id.
    void setValue(uint8_t address, int id, const QString& text)
    {
        const sim::DbInstrument& instrument = instruments.at(address);
        for (const TRegisterDefinition& d : instrument.registers) {
            if (int(d.reg.orderId) != id)
                continue;
            std::vector<uint16_t> words;
            ASSERT_TRUE(sim::encodeCastValue(d.reg.castType, text, d.reg.registerCount, &words)) << id;
            line->simulator().setRegisters(address, d.reg.registerAddress, words);
            return;
        }
        FAIL() << "no register for id " << id;
    }

    // Puts the slave at an address back on the line changed by shape, with its registers as they are.
    void reshapeSlave(uint8_t address, const std::function<void(sim::SlaveImage&)>& shape)
    {
        sim::SlaveImage image = instruments.at(address).image;
        for (auto& r : image.registers)
            r.second = line->simulator().registerValue(address, r.first);
        shape(image);
        line->simulator().removeSlave(address);
        line->simulator().addSlave(image);
    }

    uint16_t reg(uint8_t address, int id) const
    {
        for (const TRegisterDefinition& d : instruments.at(address).registers)
            if (int(d.reg.orderId) == id)
                return d.reg.registerAddress;
        return 0;
    }

    // The writes (function 6 or 16) that reached a register of an order id since the log was cleared.
    int writesTo(uint8_t address, int id) const
    {
        int n = 0;
        for (const sim::LoggedRequest& r : line->simulator().requestLog())
            if (r.address == address && (r.function == 6 || r.function == 16) && r.reg == reg(address, id))
                ++n;
        return n;
    }

    // The main window after the saved instruments were restored: polling, row 1 selected.
    TfrmMain& startWindow()
    {
        // A window made before this one takes its container with it when it goes: the next
        // container gets the device models too.
        window.reset();
        registerDeviceModels(container()->models());
        window = std::make_unique<TfrmMain>();
        QSignalSpy refreshed(window.get(), &TfrmMain::deviceGridRefreshed);
        window->startCommunication();
        // The restore is handed to the bus at once instead of at the machine's first tick: the
        // fixture is not about the tick, which hands the polling steps from then on.
        window->comm->tick();
        // the restore ends with the rows read in a job whose report comes to this thread: taken at once
        EXPECT_TRUE(testsupport::waitUntilServed([&] { return refreshed.count() >= 1; })) << "no restore";
        // the selected instrument's overview is read as a command of its own
        settle();
        EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
        line->simulator().clearLog();
        ui.clear();
        return *window;
    }

    // The rows' descriptive cells read again, as shown when the bus job has ended.
    void refreshAndWait()
    {
        QSignalSpy refreshed(window.get(), &TfrmMain::deviceGridRefreshed);
        window->refreshDeviceGrid();
        EXPECT_TRUE(testsupport::waitUntilServed([&] { return refreshed.count() >= 1; })) << "no refresh";
    }

    // The text the grid shows in a cell of an instrument row (rows from 0); "" past the last row.
    QString cell(int row, int column) const
    {
        const QAbstractItemModel* shown = window->StringGridDeviceConnections->model();
        return shown->index(row, column).data().toString();
    }

    // A click into a cell of the grid at x inside the grid's viewport.
    void clickRow(int row, int column, int x = -1)
    {
        QTableView* grid = window->StringGridDeviceConnections;
        grid->setCurrentIndex(grid->model()->index(row, column));
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        window->StringGridDeviceConnectionsMouseUp(Qt::LeftButton, x < 0 ? r.center().x() : x, r.center().y());
        settle();
    }

    // Counts into polls the polling steps the window has shown, each report handing the next step at
    // once as a tick would: for a case about who has the bus, not about the tick's rhythm, whose
    // timer ticks on beside.
    void countPollsHandingTheNext(int& polls)
    {
        QObject::connect(
            window->comm, &CCommController::pollReported, window.get(),
            [this, &polls] {
                ++polls;
                window->comm->tick();
            },
            Qt::QueuedConnection);
    }

    // Runs a job on the window's bus and waits for its end: the device objects are the bus's, so a
    // test looks at them (or changes them) there, as the program does.
    void onBus(const std::function<void()>& job)
    {
        bool ended = false;
        window->comm->submit(job, window.get(), [&ended](const TBusOutcome&) { ended = true; });
        // the job's end comes as a call to this thread: taken as soon as it comes
        ASSERT_TRUE(testsupport::waitUntilServed([&ended] { return ended; }));
    }
    // The rate of a strict line. Its frames last long enough for a frame sent too soon to meet one,
    // while the wire time of a case's many exchanges, which passes in real time on a strict line,
    // stays short.
    static constexpr quint32 kStrictLineRate = 115200;
    // The program's port set to the strict line's rate, before the window opens it: the program then
    // reckons the frame gap the line judges.
    void portAtStrictLineRate()
    {
        staticIniFile().writeString(line->portName(), QStringLiteral("baudRate"), QString::number(kStrictLineRate));
    }
    // The line turned strict (the strict line's rate, the frame gap judged in real time) between two
    // of the bus's exchanges, and quiet for more than a frame gap after: a request whose gap the
    // program waited in the line's stepped time just before the switch would otherwise be judged
    // early. A busy machine only makes the silence longer.
    void makeLineStrict()
    {
        onBus([this] {
            line->simulator().setBaudRate(kStrictLineRate);
            line->simulator().setSilenceCheck(true);
            QThread::msleep(10);
        });
    }
    // A parameter of a listed instrument as the device reads it, on the bus.
    QString busValue(const QString& serial, enumOrderID id)
    {
        QString value;
        onBus([&] {
            if (CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial))
                value = device->getValueAsString(id, kReport);
        });
        return value;
    }

    // The type code a listed instrument shows, as its device knows it, on the bus.
    QString busTypeCode(const QString& serial)
    {
        QString code;
        onBus([&] {
            if (CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial))
                code = device->getTypeCode(false);
        });
        return code;
    }

    // Waits until every command the window handed to its bus has reported back and shown its
    // outcome (the overview's reads, the set-point commands, the pop-up menu's and dialogs' jobs).
    // A command's report comes after all its job posted: it is taken as soon as it comes.
    void settle()
    {
        EXPECT_TRUE(testsupport::waitUntilServed([this] { return window->commandsInFlight() == 0; }))
            << "a command never reported back";
    }

    std::map<uint8_t, sim::DbInstrument> instruments;
    TMainWindowServices savedServices = mainWindowServices();
    std::unique_ptr<TfrmMain> window;
};

} // namespace devicelisttest
