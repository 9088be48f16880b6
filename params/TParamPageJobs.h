#pragma once
// The pages' bus jobs read through the one family of checked reads that every page, view and dialog
// shares (TDeviceJobs.h): a page never shows a missing answer as a value ("0"), and every failure
// has the same kind of text. Their writes are the family's too, made through the Apply's undo
// journal.

#include "TDeviceJobs.h"

class CDeviceNew;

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

} // namespace parampage
