#include "ProgramWiring.h"

#include "CDeviceContainer.h"
#include "CDeviceExtern.h"
#include "CDeviceFactory.h"
#include "CDeviceOstra2.h"
#include "CGuiState.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "DeviceModels.h"
#include "Guifactory.h"
#include "IBus.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TChartLook.h"
#include "TComMonitor.h"
#include "TDataloggerFrame.h"
#include "TDocDataLoggerProject.h"
#include "TDocRefDeviceList.h"
#include "TFormPressureGraph.h"
#include "TInstMainForm.h"
#include "TLUTBaseFrame.h"
#include "TLookupEditorExport.h"
#include "TMixFrame.h"
#include "TParamViewAlarm.h"
#include "TParameterFrame.h"
#include "TRefDeviceList.h"
#include "TfConnection.h"
#include "deviceNew.h"

#include "EventPump.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kProgramm = QStringLiteral("Programm");
const QString kReferenceFileKey = QStringLiteral("ExternalReferenceFile");

QString storedReferenceFile()
{
    return staticIniFile().readString(kProgramm, kReferenceFileKey, QStringLiteral("corvo.mcf"));
}

void storeReferenceFile(const QString& fileName)
{
    staticIniFile().writeString(kProgramm, kReferenceFileKey, fileName);
}

// The alarm page chosen with its button; while the frame still asks the instrument what it offers,
// the choice waits for the answer (a few seconds at most).
void showAlarmPageWhenReady(TParameterFrame* frame, int triesLeft = 200)
{
    if (!frame)
        return;
    if (frame->InputsPending()) {
        if (triesLeft > 0) {
            QPointer<TParameterFrame> later(frame);
            QTimer::singleShot(20, frame, [later, triesLeft] { showAlarmPageWhenReady(later, triesLeft - 1); });
        }
        return;
    }
    frame->PageControl1->setCurrentWidget(frame->PageParameter1);
    if (frame->BtnAlarm->isEnabled())
        frame->BtnAlarm->click();
}

} // namespace

TProgramParts wireProgram()
{
    TProgramParts parts;
    parts.portFactory = std::make_shared<const CPortFactory>();
    CDeviceNew::setPortFactory(parts.portFactory);
    auto models = std::make_unique<CDeviceFactory>();
    registerDeviceModels(*models);
    parts.container = CDeviceContainer::setInstance(std::make_unique<CDeviceContainer>(std::move(models)));

    // A device loading its register map or switching an Ostra mode marks the program busy.
    CDeviceNew::setBusyStateHandler([](int state) {
        if (SProjectManager* pm = SProjectManager::getInstance())
            if (CGuiState* gs = pm->getGuiState())
                gs->setState(state);
    });

    TMainWindowServices& services = mainWindowServices();
    // The serial monitors are shown through the bus of the main window (wireMainWindow).
    services.setSerialMonitorsVisible = nullptr;
    // The reference-instrument list: the main window keeps one for the run, the property rows read
    // short-lived copies of the same file.
    services.createRefDeviceList = []() -> TDocument* { return new TDocRefDeviceList(nullptr); };
    services.openRefDeviceList = [](TDocument* list, const QString& fileName) {
        auto* refs = dynamic_cast<TDocRefDeviceList*>(list);
        return refs && refs->OpenList(fileName);
    };
    services.refDeviceSerialNumbers = [](TDocument* list) {
        QStringList serials;
        if (auto* refs = dynamic_cast<TDocRefDeviceList*>(list))
            for (const TRefDevice& device : refs->GetDevices())
                serials << device.SerialNumber;
        return serials;
    };
    services.refDeviceListContains = [](TDocument* list, const QString& serialNumber) {
        auto* refs = dynamic_cast<TDocRefDeviceList*>(list);
        return refs && refs->FindDevice(serialNumber);
    };
    services.addToRefDeviceList = [](TDocument* list, const QString& serialNumber) {
        if (auto* refs = dynamic_cast<TDocRefDeviceList*>(list)) {
            TRefDeviceList frame;
            frame.SetDocument(refs);
            frame.AddDevice(serialNumber);
        }
    };
    services.showRefDeviceList = [](TDocument* list, IBus& bus, int left, int top) {
        auto* refs = dynamic_cast<TDocRefDeviceList*>(list);
        if (!refs)
            return;
        TRefDeviceList frame;
        frame.SetLanguageTexts();
        frame.SetDocument(refs);
        frame.SetBus(&bus);
        QDialog* window = frame.PrepareHostForm(nullptr);
        window->move(left, top);
        window->exec();
    };
    // The adjustment tab: the mode chooser with its correction frames, whose measurements reach the
    // instruments through the one bus.
    services.createLUTBaseFrame = [](QWidget* page, IBus& bus) -> TBaseFrame* {
        auto* frame = new TLUTBaseFrame(page, &bus);
        // The correction lists' editors export through their export form.
        TLookupEditorExport::attachAll(frame, &bus);
        return frame;
    };
    // The data-logger tab owns the logger project; it is a recorder, which the main window asks
    // whether its run holds the bus and hands the user's set-points during the run. The tab's
    // project, its run and its views reach the instruments through the one bus.
    services.createDataloggerFrame = [](QWidget* page, IBus& bus) -> TBaseFrame* {
        return new TDataloggerFrame(page, &bus);
    };
    // The graph tool's window records the active instrument on the one bus while it is open.
    services.createPressureGraph = [](IBus& bus, IRecorder** recorder) -> QDialog* {
        auto* form = new TFormPressureGraph(bus);
        if (recorder)
            *recorder = form->Recorder();
        return form;
    };
    // The mixer tab is a recorder as the data-logger tab is: its mix holds the bus while it runs and
    // takes the user's set-points meanwhile; its views read the instruments on the same bus.
    services.createMixFrame = [](QWidget* page, IBus& bus) -> TBaseFrame* { return new TMixFrame(page, &bus); };
    // The main window switches an Ostra instrument's mode before it switches the instrument on or off.
    services.setOstraMode = [](CDeviceNew* device, int mode) {
        auto* ostra = dynamic_cast<CDeviceOstra2*>(device);
        return ostra && ostra->setMode(mode);
    };
    // The parameter tab: its pages reach the instruments through the one bus, refresh the main
    // window's device grid after writing and lock it during a long operation.
    services.createParameterFrame = [](QWidget* page, IBus& bus) -> TBaseFrame* {
        TParamPageHost host;
        host.bus = &bus;
        host.refreshDeviceGrid = [] {
            if (TfrmMain* window = SProjectManager::getInstance()->mainWindow())
                window->refreshDeviceGrid();
        };
        host.setDeviceGridEnabled = [](bool enabled) {
            if (TfrmMain* window = SProjectManager::getInstance()->mainWindow())
                window->StringGridDeviceConnections->setEnabled(enabled);
        };
        // The pressure pages open the graph window as the main window's graph tool does, so that
        // its recording is the one the window hands set-points to while it is open; the page they
        // lie on stays shown.
        host.openPressureGraph = [] {
            if (TfrmMain* window = SProjectManager::getInstance()->mainWindow())
                window->openGraphWindow();
        };
        return new TParameterFrame(page, host, standardParamPages());
    };
    // The alarm spot of the device grid opens the alarm page, once the frame knows what the
    // instrument offers (its buttons stay locked until then).
    services.showAlarmPage = [](TBaseFrame* frame) { showAlarmPageWhenReady(dynamic_cast<TParameterFrame*>(frame)); };
    // The polling hands the selected instrument's status steps to the alarm page, once it exists.
    services.hasAlarmPage = [](TBaseFrame* frame) {
        auto* parameters = dynamic_cast<TParameterFrame*>(frame);
        return parameters && parameters->GetAlarmPage();
    };
    // The alarm picture on the frame's alarm button: shown once (its tag marks it shown) while the
    // selected instrument is in alarm.
    services.showAlarmPicture = [](TBaseFrame* frame, bool alarm) {
        auto* parameters = dynamic_cast<TParameterFrame*>(frame);
        QLabel* picture = parameters ? parameters->ImageAlarmOn : nullptr;
        if (!picture || picture->property("tag").toInt() == (alarm ? 1 : 0))
            return;
        picture->setVisible(alarm);
        picture->setProperty("tag", alarm ? 1 : 0);
    };
    services.showAlarmWords = [](TBaseFrame* frame, const TPollResult& result) {
        auto* parameters = dynamic_cast<TParameterFrame*>(frame);
        if (auto* alarm = parameters ? dynamic_cast<TParamViewAlarm*>(parameters->GetAlarmPage()) : nullptr)
            alarm->ShowPolled(result);
    };

    // The external reference instrument is played by its own window; its configuration file is a
    // setting of section "Programm" (the main window's, once there is one).
    TExternHost externHost;
    externHost.makeForm = [](const QString& language, const QString& fileName) -> std::unique_ptr<CInstrumentForm> {
        return std::make_unique<TInstMainForm>(nullptr, language, fileName);
    };
    externHost.referenceFile = [] { return storedReferenceFile(); };
    externHost.keepReferenceFile = [](const QString& fileName) { storeReferenceFile(fileName); };
    CDeviceExtern::setHost(externHost);

    // The connection settings form: made once at start (the program entry keeps it) and shown by the
    // port settings button; a form gone already is replaced by one for the showing.
    auto connectionForm = std::make_shared<QPointer<TfConnection>>();
    services.createConnectionForm = [connectionForm]() -> QWidget* {
        auto* form = new TfConnection();
        *connectionForm = form;
        return form;
    };
    services.showConnectionForm = [connectionForm]() -> std::shared_ptr<CInterfaceSettings> {
        if (*connectionForm)
            return (*connectionForm)->ShowModal();
        TfConnection form;
        return form.ShowModal();
    };
    return parts;
}

void wireMainWindow(TfrmMain& window)
{
    // The program ends when its main window closes, also while other windows of its own (the
    // reference instrument's window, traffic monitors) are still open: their owner is gone.
    QObject::connect(&window, &TfrmMain::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // A port settings record made without a port name takes the port chosen in this window (read
    // only in the GUI thread; elsewhere, or once the window is gone, the name stays empty).
    QPointer<TfrmMain> chooser(&window);
    CInterfaceSettings::setChosenPortProvider([chooser] {
        if (platform::isGuiThread() && chooser && chooser->cboComPort)
            return chooser->cboComPort->currentText();
        return QString();
    });

    // The main window keeps the reference file among its settings and writes them with it; once the
    // window is gone the settings file is changed directly.
    TExternHost externHost = CDeviceExtern::host();
    externHost.referenceFile = [chooser] {
        return chooser ? chooser->getExternalReferenceFile() : storedReferenceFile();
    };
    externHost.keepReferenceFile = [chooser](const QString& fileName) {
        if (!chooser) {
            storeReferenceFile(fileName);
            return;
        }
        chooser->setExternalReferenceFile(fileName);
        chooser->saveSettings();
    };
    CDeviceExtern::setHost(externHost);

    // The ports' monitors are found through the listed devices, which belong to the bus thread: a
    // job there asks each port's monitor to show or hide its window, which it does on the GUI thread.
    mainWindowServices().setSerialMonitorsVisible = [chooser, bus = &window.bus()](bool visible) {
        if (!chooser)
            return;
        bus->submit(
            [visible] {
                CDeviceContainer* container = CDeviceContainer::getInstance();
                for (const TDeviceListEntry& entry : container->getDevices()) {
                    CDeviceNew* device = container->getDeviceByName(entry.name);
                    CInterface* port = device ? device->getInterface() : nullptr;
                    if (TComMonitor* monitor = port ? port->getMonitor() : nullptr)
                        monitor->SetVisible(visible);
                }
            },
            nullptr, {});
    };

    // The recorders' charts draw their curves and legends as the main window's settings say; once the
    // window is gone the settings' defaults stand.
    chartlook::setSource([chooser] {
        TChartLook look;
        if (chooser) {
            look.lineWidth = chooser->getDiagrammBorderWidth();
            look.loggerLegendSize = chooser->getGraphLegendSize();
            look.mixerLegendSize = chooser->getMixerLegendSize();
        }
        return look;
    });

    mainWindowServices().openRegisterTool = [chooser](const QString& serialNumber) {
        if (chooser)
            showRegisterTool(*chooser, serialNumber);
    };

    // Traffic monitors open beside the main window, never over its device list or its tab pages; on a
    // screen too small for that, beside the tab pages at least (they share one place, so the data
    // logger's run panel lies there also while another tab is shown).
    TComMonitor::setKeepClear([chooser] {
        QList<QRect> areas;
        if (chooser && chooser->isVisible()) {
            areas << chooser->frameGeometry();
            if (chooser->pcCtrl)
                if (QWidget* page = chooser->pcCtrl->currentWidget())
                    areas << QRect(page->mapToGlobal(QPoint(0, 0)), page->size());
        }
        return areas;
    });
}
