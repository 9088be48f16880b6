/*
 * Runs a page's work on an instrument as bus jobs and turns a write the instrument did not take
 * into an exception. The caller names the instrument, the job receives the device found under that
 * name and writes through the functions here, and done gets the outcome.
 */
#include "TParamPageJobs.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "SLanguageManager.h"
#include "TParamUndo.h"
#include "deviceNew.h"

namespace parampage {

// The pages' writes go through the Apply's undo journal; a write the instrument did not take fails by
// the one rule of the checked family.

void writeText(CDeviceNew* device, int id, const QString& text)
{
    if (!TParamUndoJournal::write(device, id, text, [&] { return device->setValueAsString(oid(id), text, kReport); }))
        devicejob::throwFailure(id, devicejob::untakenWrite(device), true);
}

// The instrument gets the double itself, the journal its text with at most six significant digits.
void writeNumber(CDeviceNew* device, int id, double value)
{
    if (!TParamUndoJournal::write(device, id, QString::number(value),
                                  [&] { return device->setValueAsFloat(oid(id), value, kReport); }))
        devicejob::throwFailure(id, devicejob::untakenWrite(device), true);
}

void writeDirect(CDeviceNew* device, int id, const QString& text)
{
    if (!TParamUndoJournal::write(device, id, text, [&] { return device->writeValue(oid(id), text, false); }))
        devicejob::throwFailure(id, devicejob::untakenWrite(device), true);
}

bool submitDeviceJob(IBus* bus, const QString& deviceName, QObject* context, std::function<void(CDeviceNew*)> job,
                     std::function<void(const TBusOutcome&)> done)
{
    if (!bus || deviceName.isEmpty())
        return false;
    bus->submit(
        [deviceName, job] {
            // Looked up when the job runs, not when it is submitted, because the instrument may
            // have left the list while the job waited.
            CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(deviceName);
            if (!device)
                throw CRefusal(SLanguageManager::getText(1175).arg(deviceName));
            job(device);
        },
        context, std::move(done));
    return true;
}

bool TDeviceJobRunner::run(std::function<void(CDeviceNew*)> job, std::function<void(const TBusOutcome&)> done)
{
    // Counted before the submission, so that no report can come ahead of its count.
    ++m_jobs;
    const bool running = submitDeviceJob(m_bus, m_deviceName, m_context, std::move(job),
                                         [this, done = std::move(done)](const TBusOutcome& outcome) {
                                             // Taken back before done runs, so that done can find
                                             // inFlight() false and start the next job. The
                                             // captured this requires the runner to exist until
                                             // the report.
                                             --m_jobs;
                                             done(outcome);
                                         });
    if (!running)
        --m_jobs;
    return running;
}

} // namespace parampage
