#pragma once
// The pages' bus jobs read through the one family of checked reads that every page, view and dialog
// shares (TDeviceJobs.h): a page never shows a missing answer as a value ("0"), and every failure
// has the same kind of text. Their writes are the family's too, made through the Apply's undo
// journal.

#include "IBus.h"
#include "TDeviceJobs.h"

#include <functional>

class CDeviceNew;
class QObject;

namespace parampage {

using devicejob::entryNumber;
using devicejob::firmwareText;
using devicejob::functionSelected;
using devicejob::oid;
using devicejob::readFloat;
using devicejob::readInt;
using devicejob::readText;
using devicejob::unlockDevice;

// Writes that throw when the instrument did not take the value.
void writeText(CDeviceNew* device, int id, const QString& text);
void writeNumber(CDeviceNew* device, int id, double value);
// The direct write, past the parameter store's skip of unchanged values.
void writeDirect(CDeviceNew* device, int id, const QString& text);

// Runs job on the bus with the listed instrument of that name (one that left the list refuses the
// job) and done with its outcome on context's thread. Without a bus or a name nothing runs and
// false is returned.
bool submitDeviceJob(IBus* bus, const QString& deviceName, QObject* context, std::function<void(CDeviceNew*)> job,
                     std::function<void(const TBusOutcome&)> done);

// The jobs of a dialog for one instrument, counted from their submission to their report.
class TDeviceJobRunner
{
public:
    TDeviceJobRunner(IBus* bus, QString deviceName, QObject* context)
        : m_bus(bus), m_deviceName(std::move(deviceName)), m_context(context)
    {}
    // As submitDeviceJob; done is called on the context's thread.
    bool run(std::function<void(CDeviceNew*)> job, std::function<void(const TBusOutcome&)> done);
    bool inFlight() const { return m_jobs > 0; }
    IBus* bus() const { return m_bus; }
    const QString& deviceName() const { return m_deviceName; }

private:
    IBus* m_bus;
    QString m_deviceName;
    QObject* m_context;
    int m_jobs = 0;
};

} // namespace parampage
