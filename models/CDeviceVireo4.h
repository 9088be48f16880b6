#pragma once
// A Vireo instrument of firmware generation 4: the reference of the Vireo road (CDeviceVireo).

#include "CDeviceVireo.h"

class CDeviceVireo4 : public CDeviceVireo
{
public:
    // Online (offline clear, address not 0): asks the instrument for its firmware version and loads
    // that version's register map when it is not the default one.
    CDeviceVireo4(int modbusAddress, CInterfaceSettings *settings, bool offline);

    // The ids every generation from 4 on shares in its lists.
    static const QSet<int> &commonAlwaysWritten();
    static const QSet<int> &commonLive();
    static const TVireoGeneration &generationTable();
};
