// The program's own start-up wiring (the functions main calls) against Vireo instruments on the
// simulator: the devices get their ports from the wiring's factory, the search takes the port
// chosen in the wired window, the project manager's bus address change reaches the instrument and
// the grid only when the instrument confirmed it, and the serial monitor toggle shows the listed
// ports' monitors.

#include "DeviceListLine.h"

#include "CaptionWalker.h"

#include "CDeviceContainer.h"
#include "CDeviceFactory.h"
#include "CException.h"
#include "CGuiState.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "EventPump.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TComMonitor.h"
#include "TDataloggerFrame.h"
#include "TDocDataLoggerProject.h"
#include "TDocRefDeviceList.h"
#include "TListRowElement.h"
#include "TMixFrame.h"
#include "TParameterFrame.h"
#include "TPropertyFrame.h"
#include "WiredProgram.h"
#include "deviceNew.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace devicelisttest;

namespace {

class ProgramWiringTest : public DeviceListLine
{
protected:
    ProgramWiringTest() { parts = testsupport::wireProgramAfresh(host()); }

    // The main window, made, wired and shown as the program entry does: its first showing starts
    // the communication (the restore of the saved instruments, then polling or a pause).
    TfrmMain& wiredWindow()
    {
        window = std::make_unique<TfrmMain>();
        wireMainWindow(*window);
        window->show();
        EXPECT_TRUE(window->comm->busRuns()) << "showing the window did not start the bus";
        EXPECT_TRUE(testsupport::waitUntil([&] { return window->getCommunicationState() != COMM_STATE_INIT; }));
        return *window;
    }

    // Two instruments at addresses 3 and 5, restored at start and polled.
    void startTwo()
    {
        addMovingInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
        addMovingInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("60000005"));
        saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
        saveSection(QStringLiteral("60000005"), 6, QStringLiteral("5"), QStringLiteral("1"));
        startWindow();
        wireMainWindow(*window);
        clickRow(0, 3);
    }

    CDeviceNew* device(const QString& serial) { return CDeviceContainer::getInstance()->getDeviceByName(serial); }

    TProgramParts parts;
};

TEST_F(ProgramWiringTest, TheHooksOfTheShellAreFilledByTheProgramsWiring)
{
    const TMainWindowServices& services = mainWindowServices();
    EXPECT_TRUE(services.setOstraMode);
    EXPECT_TRUE(services.createConnectionForm);
    EXPECT_TRUE(services.showConnectionForm);
    // the serial monitors are reached through the bus of the wired window
    EXPECT_FALSE(services.setSerialMonitorsVisible);
    wiredWindow();
    EXPECT_TRUE(services.setSerialMonitorsVisible);
}

// A port settings record made without a name takes the port chosen in the main window, read in the
// GUI thread only, and from no window once the window is gone.
// One road to the instruments: the frames the wiring makes are given the window's bus, the data-logger
// tab is one of the recorders the window asks, and a page's job reaches the instrument it names, on
// the bus thread, whichever instrument the window has selected.
TEST_F(ProgramWiringTest, EveryFrameReachesTheInstrumentsThroughTheOneBus)
{
    startTwo();
    TfrmMain& w = *window;
    auto* parameters = dynamic_cast<TParameterFrame*>(w.ParameterFrame);
    auto* logger = dynamic_cast<TDataloggerFrame*>(w.DataloggerFrame);
    ASSERT_NE(parameters, nullptr);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(parameters->PageHost().bus, &w.bus());
    EXPECT_EQ(logger->GetProject()->Bus(), &w.bus());
    // The mixer tab is a recorder too, on the same bus.
    auto* mixer = dynamic_cast<TMixFrame*>(w.MixFrame);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetProject()->Bus(), &w.bus());
    EXPECT_EQ(w.recorders(), (QList<IRecorder*>{logger, mixer}));
    ASSERT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "40000003");

    struct Case {
        QString serial;
        uint8_t address, other;
    };
    for (const Case& c : {Case{QStringLiteral("60000005"), 5, 3}, Case{QStringLiteral("40000003"), 3, 5}}) {
        SCOPED_TRACE(c.serial.toStdString());
        line->simulator().clearLog();
        QThread* ranOn = nullptr;
        std::optional<TBusOutcome> outcome;
        parameters->PageHost().bus->submit(
            [serial = c.serial, &ranOn] {
                ranOn = QThread::currentThread();
                CDeviceNew* d = CDeviceContainer::getInstance()->getDeviceByName(serial);
                if (!d || !d->setValueAsFloat(enumOrderID(25), 12.5, kReport))
                    throw CRefusal(QStringLiteral("not written"));
            },
            parameters, [&](const TBusOutcome& o) { outcome = o; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, TBusOutcome::Kind::Done) << outcome->text.toStdString();
        EXPECT_EQ(ranOn, w.comm->busThread());
        EXPECT_EQ(writesTo(c.address, 25), 1);
        EXPECT_EQ(writesTo(c.other, 25), 0);
    }
}

TEST_F(ProgramWiringTest, APortRecordWithoutANameTakesThePortChosenInTheMainWindow)
{
    startTwo();
    QComboBox* ports = window->cboComPort;
    ASSERT_GE(ports->count(), 2);
    ports->setCurrentIndex((ports->currentIndex() + 1) % ports->count());
    const QString chosen = ports->currentText();

    EXPECT_EQ(CInterfaceSettings(QString()).interfaceName, chosen);
    QString fromWorker = QStringLiteral("not read");
    std::thread worker([&fromWorker] { fromWorker = CInterfaceSettings(QString()).interfaceName; });
    worker.join();
    EXPECT_EQ(fromWorker, QString());

    window.reset();
    EXPECT_EQ(CInterfaceSettings(QString()).interfaceName, QString());
}

// The container that the layers reach is the one the wiring made, with the models' registry the
// wiring filled, and every device gets its port from the wiring's ports' factory: restored at start, the instruments answer through their ports;
// without the factory no device can be made at all.
TEST_F(ProgramWiringTest, DevicesTalkThroughThePortsOfTheWiringsFactory)
{
    ASSERT_NE(parts.container, nullptr);
    ASSERT_NE(parts.portFactory, nullptr);
    EXPECT_EQ(CDeviceContainer::getInstance(), parts.container);
    for (enumDeviceType type : {enumDeviceType::Ostra2, enumDeviceType::Vireo3, enumDeviceType::Vireo4,
                                enumDeviceType::Vireo5, enumDeviceType::Vireo6})
        EXPECT_TRUE(parts.container->models().hasModel(type)) << deviceTypeNumber(type);

    startTwo();
    for (const char* serial : {"40000003", "60000005"}) {
        SCOPED_TRACE(serial);
        CDeviceNew* listed = device(QLatin1String(serial));
        ASSERT_NE(listed, nullptr);
        ASSERT_NE(listed->getInterface(), nullptr);
        EXPECT_EQ(listed->getInterface()->getInterfaceName(), QStringLiteral("COM5"));
        EXPECT_EQ(busValue(QLatin1String(serial), OID_SerialNumber), QLatin1String(serial));
    }

    CDeviceNew::setPortFactory(nullptr);
    CInterfaceSettings settings(QStringLiteral("COM5"));
    try {
        parts.container->models().create(enumDeviceType::Vireo4, 3, &settings, true);
        ADD_FAILURE() << "a device was made without a port";
    } catch (const CRefusal& refusal) {
        EXPECT_EQ(refusal.getText(), QStringLiteral("Error while initiating Interface"));
    }
    CDeviceNew::setPortFactory(parts.portFactory);
}

// The search button searches the port chosen in the window the program made, and the instruments it
// finds are listed with objects whose ports the wiring's factory made.
TEST_F(ProgramWiringTest, TheSearchRunsOnThePortChosenInTheWiredWindow)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("60000005"));
    addBlankAnswerersFrom(1);
    TfrmMain& w = wiredWindow();

    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    EXPECT_EQ(CInterfaceSettings(QString()).interfaceName, QStringLiteral("COM5"));
    w.btnSearchStartClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !w.comm->searchRuns() && !w.searchStarted; }, 120000));

    const TDeviceList listed = CDeviceContainer::getInstance()->getDevices();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].name, QStringLiteral("40000003"));
    EXPECT_EQ(listed[0].address, 3);
    EXPECT_EQ(listed[1].name, QStringLiteral("60000005"));
    EXPECT_EQ(listed[1].address, 5);
    for (const TDeviceListEntry& entry : listed) {
        SCOPED_TRACE(entry.name.toStdString());
        ASSERT_NE(entry.device->getInterface(), nullptr);
        EXPECT_EQ(entry.device->getInterface()->getInterfaceName(), QStringLiteral("COM5"));
        EXPECT_EQ(busValue(entry.name, OID_SerialNumber), entry.name);
    }
}

// A device loading its register map or switching an Ostra mode marks the program busy in the state
// the main window reads.
TEST_F(ProgramWiringTest, ADeviceReportsTheProgramBusyInTheProjectManagersState)
{
    CGuiState* state = SProjectManager::getInstance()->getGuiState();
    ASSERT_NE(state, nullptr);
    CDeviceNew::reportBusyState(CGuiState::STATE_BUSY);
    EXPECT_EQ(state->getState(), CGuiState::STATE_BUSY);
    CDeviceNew::reportBusyState(CGuiState::STATE_IDLE);
    EXPECT_EQ(state->getState(), CGuiState::STATE_IDLE);
}

// The serial monitor toggle shows and hides the monitor of every listed port, reached on the bus.
TEST_F(ProgramWiringTest, SerialMonitorToggleShowsTheMonitorOfEveryListedPort)
{
    startTwo();
    auto monitorWindow = [this](const char* serial) {
        CInterface* port = device(QLatin1String(serial))->getInterface();
        TComMonitor* monitor = port ? port->getMonitor() : nullptr;
        return monitor ? monitor->window() : nullptr;
    };
    auto allShown = [&](bool visible) {
        for (const char* serial : {"40000003", "60000005"})
            if (!monitorWindow(serial) || monitorWindow(serial)->isVisible() != visible)
                return false;
        return true;
    };
    // The ports are reached through their devices, which belong to the bus: while a job holds the
    // bus, the toggle reaches no monitor; once the bus is free, every listed port's.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    window->bus().submit(
        [&] {
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        nullptr, {});
    ASSERT_TRUE(testsupport::waitUntilServed([&] { return holding.load(); }));
    SProjectManager::getInstance()->toggleSerialMonitor();
    EXPECT_TRUE(window->MenuItemExtras_ShowSerialMonitor->isChecked());
    platform::processEvents();
    for (const char* serial : {"40000003", "60000005"}) {
        ASSERT_NE(monitorWindow(serial), nullptr) << serial;
        EXPECT_FALSE(monitorWindow(serial)->isVisible()) << serial << ": reached beside the job that held the bus";
    }
    release = true;
    EXPECT_TRUE(testsupport::waitUntilServed([&] { return allShown(true); }));
    SProjectManager::getInstance()->toggleSerialMonitor();
    EXPECT_FALSE(window->MenuItemExtras_ShowSerialMonitor->isChecked());
    EXPECT_TRUE(testsupport::waitUntilServed([&] { return allShown(false); }));
}

// The monitors open beside the shown main window: what they keep clear holds the device list and the
// tab pages (the data logger's run panel among them), whichever tab is shown.
TEST_F(ProgramWiringTest, TheMonitorsKeepTheDeviceListAndThePagesClear)
{
    startTwo();
    window->show();
    testsupport::settle();
    const auto globalRect = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (QWidget* page : {window->tsConnection, window->tsDataLogger}) {
        window->pcCtrl->setCurrentWidget(page);
        const QList<QRect> kept = TComMonitor::areasToKeepClear();
        QRect all;
        for (const QRect& area : kept)
            all |= area;
        EXPECT_TRUE(all.contains(globalRect(window->StringGridDeviceConnections))) << page->objectName().toStdString();
        EXPECT_TRUE(all.contains(globalRect(window->pcCtrl))) << page->objectName().toStdString();
    }
    window->hide();
    EXPECT_TRUE(TComMonitor::areasToKeepClear().isEmpty()) << "a hidden window keeps nothing clear";
}

} // namespace

namespace {

// The reference-instrument list the main window keeps is the real list of References.RefInstr: what
// the file holds at start is listed, an instrument the menu adds is in the file at once, and a
// property row of the "RefInstr" column offers the file's serial numbers.
TEST_F(ProgramWiringTest, TheMainWindowsReferenceListIsTheListFile)
{
    {
        TDocRefDeviceList file;
        file.OpenList(file.GetFile());
        file.AddDevice(QStringLiteral("123456"));
        file.AddDevice(QStringLiteral("Prover"), QStringLiteral("bell prover"), true);
    }
    window = std::make_unique<TfrmMain>();
    wireMainWindow(*window);
    auto* list = dynamic_cast<TDocRefDeviceList*>(window->RefDeviceListDoc);
    ASSERT_NE(list, nullptr);
    const TMainWindowServices& services = mainWindowServices();
    EXPECT_EQ(services.refDeviceSerialNumbers(list), QStringList({"123456", "Prover"}));
    EXPECT_TRUE(services.refDeviceListContains(list, QStringLiteral("123456")));
    EXPECT_FALSE(services.refDeviceListContains(list, QStringLiteral("654321")));
    services.addToRefDeviceList(list, QStringLiteral("654321"));
    EXPECT_EQ(TDocRefDeviceList::DefaultListSerialNumbers(), QStringList({"123456", "Prover", "654321"}));

    TListRowElement column(QStringLiteral("RefInstr"), textNo(552), textNo(553), true, true, true, true,
                           {QStringLiteral("old1"), QStringLiteral("old2")}, TListRowElement::TYPE_CHOICE, QString(),
                           1);
    TPropertyFrame row(nullptr, &column, column.GetName());
    row.UpdateFromRow();
    QStringList offered;
    for (int i = 0; i < row.PropComboBox->count(); ++i)
        offered << row.PropComboBox->itemText(i);
    EXPECT_EQ(offered, QStringList({"123456", "Prover", "654321"}));
    EXPECT_EQ(row.PropComboBox->currentText(), QStringLiteral("Prover")) << "the selection keeps its place";
}

} // namespace
