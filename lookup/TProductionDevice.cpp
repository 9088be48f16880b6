/*
 * Reads what the production data work needs from the active instrument and turns measurement lines
 * into a data set. readActive takes the values over the bus in one go; the resulting struct can
 * then be used without the bus to find the production data file or to fill a record with
 * fillDataSet.
 */
#include "TProductionDevice.h"

#include "CDeviceContainer.h"
#include "Clock.h"
#include "DatFile.h"
#include "GlobalFunctions.h"
#include "TDeviceJobs.h"
#include "TDocLookup.h"

#include <QLocale>

TProductionDevice TProductionDevice::readActive()
{
    TProductionDevice device;
    // Without a device container or an active instrument the default struct goes back, so callers
    // have to look at active before they use the other values.
    CDeviceNew* active = CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance()->getActiveDevice() : nullptr;
    if (!active)
        return device;
    device.active = true;
    device.typeNumber = int(active->getTypeNumber());
    device.variant = active->getVariant();
    device.serialNumber = active->getSerialNumber(false);
    device.header = TDocLookup::ReadDeviceHeader(active);
    device.gas = device.header.media;
    device.gain = devicejob::readText(active, OID_Gain);
    device.heatPower = devicejob::readText(active, OID_HeatPower);
    return device;
}

QString TProductionDevice::productionDataFile() const
{
    return active ? DatFile::findProductionDataFile(typeNumber, variant, serialNumber) : QString();
}

void fillDataSet(DATA& record, const TListElements& lines, const QString& operatorName, const QString& unit,
                 const TProductionDevice& device)
{
    float pressureSum = 0.0f;
    int pressureCount = 0;
    float temperatureSum = 0.0f;
    int temperatureCount = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const TListElement& line = lines.at(i);
        // The DUT value fills both the device flow and the set flow column.
        record.setFlowDevice(i, line.GetDUT());
        record.setSetFlow(i, line.GetDUT());
        record.setFlowRef(i, line.GetReference());
        record.setTempDevice(i, line.GetTemperature());
        // Inlet and outlet pressure are stored less 1, so 2.5 becomes 1.5, while ambient pressure
        // is multiplied by 1000, so 1.013 becomes 1013.
        record.setPressureIn(i, line.GetPressure() - 1.0f);
        record.setPressureOut(i, line.GetPressureOut() - 1.0f);
        record.setPressureAmb(i, line.GetPressureAmb() * 1000.0f);
        record.setHumidity(i, line.GetHumidity());
        // Zero or less counts as no value and stays out of the mean: pressures 2, 0 and 4 give 3,
        // not 2. The mean uses the line's own pressure, without the subtraction made for the
        // column.
        if (line.GetPressure() > 0.0f) {
            pressureSum += line.GetPressure();
            ++pressureCount;
        }
        if (line.GetTemperature() > 0.0f) {
            temperatureSum += line.GetTemperature();
            ++temperatureCount;
        }
        record.setRefUsed(i, line.GetRefInstr());
    }
    const auto number = [](float value) { return formatFloat(QStringLiteral("%f"), double(value)); };
    // One reading of the clock serves both date and time, so they cannot fall on different sides
    // of midnight.
    const QDateTime now = platform::now();
    record.setProperty(QStringLiteral("CalibPressure"), number(pressureCount ? pressureSum / pressureCount : 0.0f));
    record.setProperty(QStringLiteral("SetTemp"), number(temperatureCount ? temperatureSum / temperatureCount : 0.0f));
    record.setProperty(QStringLiteral("Date"), shortDateText(now.date()));
    // the clock's local time without a zone name, as the tables' own time stamps are written
    record.setProperty(QStringLiteral("Time"), now.time().toString(QStringLiteral("HH:mm:ss")));
    record.setProperty(QStringLiteral("Mode"), QStringLiteral("Flow"));
    record.setProperty(QStringLiteral("OperatorName"), operatorName);
    // Relies on the first line holding the full-range point; an empty list gives 0.
    record.setProperty(QStringLiteral("Range"), number(lines.isEmpty() ? 0.0f : lines.first().GetReference()));
    record.setProperty(QStringLiteral("Unit"), unit);
    record.setProperty(QStringLiteral("Gas"), device.gas);
    record.setProperty(QStringLiteral("Gain"), device.gain);
    record.setProperty(QStringLiteral("HeatPower"), device.heatPower);
}
