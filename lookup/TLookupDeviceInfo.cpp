#include "TLookupDeviceInfo.h"

#include "CDeviceContainer.h"
#include "deviceNew.h"

TLookupDeviceInfo readLookupDeviceInfo(const QString& serial)
{
    TLookupDeviceInfo info;
    CDeviceNew* device = serial.isEmpty() || serial == QLatin1String("0")
                             ? nullptr
                             : CDeviceContainer::getInstance()->getDeviceByName(serial);
    if (!device)
        return info;
    info.active = true;
    info.serial = serial;
    info.type = deviceTypeNumber(device->getDeviceType());
    info.controller = device->isFunctionSelected(2);
    // A header that cannot be read leaves the instrument without a flow range: nothing is measured.
    try {
        info.header = TDocLookup::ReadDeviceHeader(device);
    } catch (...) {
        info.header = TLookupDeviceHeader();
    }
    info.header.serialNumber = serial.toInt();
    info.flowRange = info.header.range;
    return info;
}
