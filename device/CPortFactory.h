#pragma once
// The ports' factory: makes the port object for a device's port settings record. The program's
// wiring makes the one factory and hands it to the devices (CDeviceNew::setPortFactory); a device
// asks it for its port when it is made, so that no device decides by itself which transport it
// talks through.

#include <memory>

class CInterface;
class CInterfaceSettings;

class CPortFactory
{
public:
    // A serial port of the record's protocol: the Modbus port for the Modbus protocols, the Ostra
    // port for protocol 0; it opens its line at once. nullptr for a record
    // of another interface type, which has no serial port. Failures while the port is made are
    // thrown.
    std::unique_ptr<CInterface> makePort(CInterfaceSettings *settings) const;
};
