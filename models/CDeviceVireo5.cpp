/*
 * Builds generation 5's table from generation 4's common id sets plus 612 and hands it to the base
 * constructor before probing the firmware.
 */
#include "CDeviceVireo5.h"

#include "CDeviceVireo4.h"

const TVireoGeneration &CDeviceVireo5::generationTable()
{
    // Built on the first call, so generation 4's sets exist whatever the order of static
    // initialisation.
    static const TVireoGeneration table = {
        enumDeviceType::Vireo5,
        QStringLiteral("5.4.15"),
        QStringLiteral("CDeviceVireo5"),
        CDeviceVireo4::commonAlwaysWritten() + QSet<int>{612},
        CDeviceVireo4::commonLive() + QSet<int>{612},
        CAST_INT16_ARRAY_A,
        4,
        7,
    };
    return table;
}

CDeviceVireo5::CDeviceVireo5(int modbusAddress, CInterfaceSettings *settings, bool offline)
    : CDeviceVireo(modbusAddress, settings, generationTable())
{
    probeFirmware(offline);
}
