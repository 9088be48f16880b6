#include "ProgramWiring.h"

#include "CDeviceContainer.h"
#include "CDeviceFactory.h"
#include "CDeviceOstra2.h"
#include "CGuiState.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "DeviceModels.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "SProjectManager.h"
#include "TComMonitor.h"
#include "TfConnection.h"
#include "deviceNew.h"

#include "EventPump.h"

#include <QComboBox>
#include <QPointer>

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
    services.readBusAddress = [](CDeviceNew* device) { return device->getValueAsString(OID_ModbusAddress, kReport); };
    // True only when the instrument confirmed its new address; the device object moves with it.
    services.changeBusAddress = [](CDeviceNew* device, int address) { return device->changeModbusAddress(address); };
    services.deviceByName = [](const QString& name) { return CDeviceContainer::getInstance()->getDeviceByName(name); };
    services.setSerialMonitorsVisible = [](bool visible) {
        CDeviceContainer* container = CDeviceContainer::getInstance();
        for (const TDeviceListEntry& entry : container->getDevices()) {
            CDeviceNew* device = container->getDeviceByName(entry.name);
            CInterface* port = device ? device->getInterface() : nullptr;
            if (TComMonitor* monitor = port ? port->getMonitor() : nullptr)
                monitor->SetVisible(visible);
        }
    };
    // The main window switches an Ostra instrument's mode before it switches the instrument on or off.
    services.setOstraMode = [](CDeviceNew* device, int mode) {
        auto* ostra = dynamic_cast<CDeviceOstra2*>(device);
        return ostra && ostra->setMode(mode);
    };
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
    // A port settings record made without a port name takes the port chosen in this window (read
    // only in the GUI thread; elsewhere, or once the window is gone, the name stays empty).
    QPointer<TfrmMain> chooser(&window);
    CInterfaceSettings::setChosenPortProvider([chooser] {
        if (platform::isGuiThread() && chooser && chooser->cboComPort)
            return chooser->cboComPort->currentText();
        return QString();
    });
}
