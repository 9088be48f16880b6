#include "TParamPageJobs.h"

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

} // namespace parampage
