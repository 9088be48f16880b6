#include "ProgramWiring.h"

#include "CDeviceContainer.h"
#include "CInterface.h"
#include "DeviceModels.h"
#include "MainWindowServices.h"
#include "TComMonitor.h"
#include "deviceNew.h"

void wireProgram()
{
    registerDeviceModels();

    TMainWindowServices& services = mainWindowServices();
    services.readBusAddress = [](CDeviceNew* device) {
        return device->getValueAsString(enumOrderID(16), true);
    };
    // True only when the instrument confirmed its new address; the device object moves with it.
    services.changeBusAddress = [](CDeviceNew* device, int address) { return device->changeModbusAddress(address); };
    services.deviceByName = [](const QString& name) {
        return CDeviceContainer::getInstance()->getDeviceByName(name);
    };
    services.setSerialMonitorsVisible = [](bool visible) {
        CDeviceContainer* container = CDeviceContainer::getInstance();
        for (const TDeviceListEntry& entry : container->getDevices()) {
            CDeviceNew* device = container->getDeviceByName(entry.name);
            CInterface* port = device ? device->getInterface() : nullptr;
            if (TComMonitor* monitor = port ? port->getMonitor() : nullptr)
                monitor->SetVisible(visible);
        }
    };
}
