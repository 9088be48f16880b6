#include "DeviceModels.h"

#include "CDeviceFactory.h"
#include "CDeviceOstra2.h"
#include "CDeviceVireo3.h"
#include "CDeviceVireo4.h"
#include "CDeviceVireo5.h"
#include "CDeviceVireo6.h"
#include "MainWindowServices.h"

void registerDeviceModels()
{
    CDeviceFactory::registerModel(2, [](int address, CInterfaceSettings *settings, bool) -> CDeviceNew * {
        return new CDeviceOstra2(address, settings);
    });
    CDeviceFactory::registerModel(3, [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
        return new CDeviceVireo3(address, settings, offline);
    });
    CDeviceFactory::registerModel(4, [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
        return new CDeviceVireo4(address, settings, offline);
    });
    CDeviceFactory::registerModel(5, [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
        return new CDeviceVireo5(address, settings, offline);
    });
    CDeviceFactory::registerModel(6, [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
        return new CDeviceVireo6(address, settings, offline);
    });
    // The main window switches an Ostra instrument's mode before it switches the instrument on or off.
    mainWindowServices().setOstraMode = [](CDeviceNew *device, int mode) {
        auto *ostra = dynamic_cast<CDeviceOstra2 *>(device);
        return ostra && ostra->setMode(mode);
    };
}
