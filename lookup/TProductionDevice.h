#pragma once
// What the production data workflows take of the active instrument, read on the bus in one job: its
// kind and serial number (which find its production data file), the header of a lookup document and
// the values a data set records. A data set is filled from measurement lines by one rule for the
// lookup document from production data and for the data export.

#include "TDocLookup.h"

#include <QString>

class DATA;

struct TProductionDevice {
    bool active = false;
    int typeNumber = 0;
    int variant = 0;
    // The name the device list keeps (its serial number), as the file location takes it.
    QString serialNumber;
    TLookupDeviceHeader header;
    QString gas;
    QString gain;
    QString heatPower;

    // The active instrument's values, read with their answers checked; call it on the bus only. No
    // active instrument gives active false and nothing read; a failed read throws (devicejob).
    static TProductionDevice readActive();
    // The production data file of the instrument below the setting "DeviceDatPath"; empty when there
    // is none.
    QString productionDataFile() const;
};

// The lines become record's columns and the record's properties: the mean Pressure and Temperature
// of the lines that have one, today's date and time, the operator, the first line's Reference as the
// range, the unit and the instrument's gas, gain and heat power. A RefInstr text that a data set
// cannot hold stays empty.
void fillDataSet(DATA& record, const TListElements& lines, const QString& operatorName, const QString& unit,
                 const TProductionDevice& device);
