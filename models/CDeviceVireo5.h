#pragma once
// A Vireo instrument of firmware generation 5: generation 4's road with the set-point delay (612)
// always written and always read.

#include "CDeviceVireo.h"

class CDeviceVireo5 : public CDeviceVireo
{
public:
    CDeviceVireo5(int modbusAddress, CInterfaceSettings *settings, bool offline);

    static const TVireoGeneration &generationTable();
};
