#pragma once
// What the correction frames need to know of the active instrument, read in one bus job when the
// adjustment tab is shown: its kind, whether it is a controller, its flow range and the header a
// correction list takes from it.

#include "TDocLookup.h"

#include <QString>

struct TLookupDeviceInfo {
    bool active = false; // an instrument was active and listed when the job ran
    QString serial;
    int type = 0;            // the device kind number: 2 Ostra, 3 to 6 Vireo
    bool controller = false; // it takes a set-point (function 2)
    float flowRange = 0.0f;
    TLookupDeviceHeader header;
};

// Bus thread: the facts of the instrument of that serial number (none: not active).
TLookupDeviceInfo readLookupDeviceInfo(const QString& serial);
