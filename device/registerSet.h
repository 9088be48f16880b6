#pragma once
// The register map of a device: for every parameter order id the register that holds it, the fixed
// cast table, and the name and id lists that a register map load fills. A device object owns one
// TRegisterMaps; CRegisterSetLoader fills it from a register file or from the device database.

#include "enumCastType.h"
#include "enumOrderID.h"

#include <QString>
#include <QStringList>

#include <map>

// One register.
struct TRegisterSetMb {
    enumOrderID orderId = OID_SensorTestMode; // the parameter the register holds; the map's key
    QString registerName;                     // "#" / "##" in front: kept per lookup table / per PID set
    quint16 registerAddress = 0;              // Modbus address of the first register
    quint16 registerCount = 0;                // number of 16-bit registers of the value
    enumCastType castType = CAST_NONE;        // how the value is coded
    bool compareRelevant = false;             // takes part in parameter sets and comparisons
    bool readOnly = false;                    // never written back to an instrument

    bool operator==(const TRegisterSetMb &o) const
    {
        return orderId == o.orderId && registerName == o.registerName && registerAddress == o.registerAddress &&
               registerCount == o.registerCount && castType == o.castType && compareRelevant == o.compareRelevant &&
               readOnly == o.readOnly;
    }
    bool operator!=(const TRegisterSetMb &o) const { return !(*this == o); }
};

// The number of registers of a cast type, for raw reads and writes by address.
struct TCastSetMb {
    enumCastType castType = CAST_NONE;
    quint16 registerCount = 0;

    bool operator==(const TCastSetMb &o) const { return castType == o.castType && registerCount == o.registerCount; }
};

typedef std::map<enumOrderID, TRegisterSetMb> t_mapRegisterSet;
typedef std::map<enumCastType, TCastSetMb> t_mapCastSet;
typedef std::map<QString, quint16> t_mapKeyID;

// The maps of one device. A second load into the same maps adds to them: entries with the same key
// are replaced, the others stay (only registerNames is refilled by every load).
struct TRegisterMaps {
    t_mapRegisterSet registerMap; // order id -> register
    t_mapCastSet castMap;         // cast type -> register count
    t_mapKeyID keyIdMap;          // register name -> order id
    QStringList registerNames;    // the names the database lists for the firmware, in its row order
    QStringList registerIds;      // the order id of every register loaded, as decimal text, in load order
    int minHwNewUnitAdj = 0;      // hardware version from which the new unit adjustment is supported
};
