/*
 * Chooses the serial port class from two numbers of the settings record, testing for a null record
 * before it reads either.
 */
#include "CPortFactory.h"

#include "CInterfaceSettings.h"
#include "CSerial.h"
#include "CSerialOstra.h"

std::unique_ptr<CInterface> CPortFactory::makePort(CInterfaceSettings *settings) const
{
    if (!settings || settings->interfaceType != 0)
        return nullptr;
    if (settings->protocol != 0)
        return std::make_unique<CSerial>(settings->interfaceName, settings);
    return std::make_unique<CSerialOstra>(settings->interfaceName, settings);
}
