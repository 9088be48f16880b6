/*
 * Supplies generation 4's data to the shared base class: the static table goes to the CDeviceVireo
 * constructor, and probeFirmware runs once that base is complete. The two common id sets are built
 * once, on first use, and returned by reference. Generations 5 and 6 start their own lists from
 * them, so a change to either set reaches three device classes.
 */
#include "CDeviceVireo4.h"

namespace {

// Both ends are included, so range(78, 82) gives five ids; a from above to gives an empty set.
QSet<int> range(int from, int to)
{
    QSet<int> ids;
    for (int id = from; id <= to; ++id)
        ids.insert(id);
    return ids;
}

} // namespace

const QSet<int> &CDeviceVireo4::commonAlwaysWritten()
{
    static const QSet<int> ids = QSet<int>{25, 26, 31, 32, 38, 39, 43, 44, 45, 52, 86, 87, 88, 94, 504, 505, 601} +
                                 range(78, 82) + range(156, 159) + range(185, 188) + range(191, 195) + range(603, 606);
    return ids;
}

const QSet<int> &CDeviceVireo4::commonLive()
{
    static const QSet<int> ids = QSet<int>{16,  17,  20,  22,  25,  26,  31,  32,  36,  37,  39,  43,
                                           44,  45,  47,  48,  52,  53,  62,  66,  87,  88,  91,  92,
                                           155, 156, 158, 166, 167, 169, 601, 603, 604, 605, 606, 608} +
                                 range(78, 82) + range(184, 187) + range(191, 198);
    return ids;
}

const TVireoGeneration &CDeviceVireo4::generationTable()
{
    // 188 joins the live ids here and not in commonLive, which keeps it out of the live lists of
    // generations 5 and 6.
    static const TVireoGeneration table = {
        enumDeviceType::Vireo4,
        QStringLiteral("4.4.12"),
        QStringLiteral("CDeviceVireo4"),
        commonAlwaysWritten(),
        commonLive() + QSet<int>{188},
        CAST_INT16_ARRAY,
        4,
        7,
    };
    return table;
}

CDeviceVireo4::CDeviceVireo4(int modbusAddress, CInterfaceSettings *settings, bool offline)
    : CDeviceVireo(modbusAddress, settings, generationTable())
{
    probeFirmware(offline);
}
