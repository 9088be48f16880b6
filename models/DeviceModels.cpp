/*
 * Maps device types to small functions that construct their models, so a registry can create
 * instruments without naming their classes. Registering constructs nothing: a device comes into
 * being when its function is called, and an online Vireo may already talk to its instrument in the
 * constructor. The functions capture nothing, so they stay usable after this call returns.
 */
#include "DeviceModels.h"

#include "CDeviceExtern.h"
#include "CDeviceFactory.h"
#include "CDeviceOstra2.h"
#include "CDeviceVireo3.h"
#include "CDeviceVireo4.h"
#include "CDeviceVireo5.h"
#include "CDeviceVireo6.h"

void registerDeviceModels(CDeviceFactory &models)
{
    // The offline flag is dropped because the CDeviceOstra2 constructor is given none. The stated
    // return type gives all these functions the same signature.
    models.registerModel(enumDeviceType::Ostra2, [](int address, CInterfaceSettings *settings, bool) -> CDeviceNew * {
        return new CDeviceOstra2(address, settings);
    });
    models.registerModel(enumDeviceType::Vireo3,
                         [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
                             return new CDeviceVireo3(address, settings, offline);
                         });
    models.registerModel(enumDeviceType::Vireo4,
                         [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
                             return new CDeviceVireo4(address, settings, offline);
                         });
    models.registerModel(enumDeviceType::Vireo5,
                         [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
                             return new CDeviceVireo5(address, settings, offline);
                         });
    models.registerModel(enumDeviceType::Vireo6,
                         [](int address, CInterfaceSettings *settings, bool offline) -> CDeviceNew * {
                             return new CDeviceVireo6(address, settings, offline);
                         });
    // Address, settings and offline flag are all ignored for the external reference.
    models.registerModel(enumDeviceType::ExternalReference,
                         [](int, CInterfaceSettings *, bool) -> CDeviceNew * { return new CDeviceExtern(); });
}
