#pragma once
// One entry of the device container's list and of the bus search's results.

#include "enumDeviceType.h"

#include <QList>
#include <QString>

class CDeviceNew;

struct TDeviceListEntry {
    QString name;                               // the instrument's serial number; unique within the device list
    int address = 0;                            // Modbus address; -1 an Ostra instrument ("AP"); 0 is never shown
    enumDeviceType type = enumDeviceType::None; // Ostra2 or a Vireo generation
    bool verified = false;                      // made after the instrument answered with its serial number
    CDeviceNew *device = nullptr;               // owned by the container for entries of its device list
};

using TDeviceList = QList<TDeviceListEntry>;

// The bus address as the device grid shows it.
inline QString deviceAddressText(int address)
{
    return address == -1 ? QStringLiteral("AP") : QString::number(address);
}
