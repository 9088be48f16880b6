/*
 * Reads from the listed device object what the adjustment tab shows of one instrument. An empty
 * serial, "0" or one not listed gives the default record, whose active flag stays false.
 */
#include "TLookupDeviceInfo.h"

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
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
    info.flowRange = float(device->getValueAsFloat(OID_FlowRange, kReport));
    // toInt gives 0 for a serial that is not a plain decimal number, while info.serial keeps the
    // text as it came.
    info.header.serialNumber = serial.toInt();
    info.header.media = device->getValueAsString(OID_Gas_Medium_Short, kReport);
    info.header.range = info.flowRange;
    info.header.dynamic = float(device->getValueAsFloat(OID_Messdynamik_Limitierung, kReport));
    info.header.unit = device->getValueAsString(OID_FlowEinheit, kReport);
    return info;
}
