#pragma once
// What the pages' bus jobs do with one parameter: every read is checked for an answer and every write
// for the instrument's acceptance, so that a page never shows a missing answer as a value ("0") nor
// reports a refused write as done. The failures are thrown as refusals naming the parameter; the
// page's done callback reports them.

#include "enumOrderID.h"

#include <QString>

class CDeviceNew;

namespace parampage {

inline enumOrderID oid(int id) { return static_cast<enumOrderID>(id); }

// The parameter's text; throws when the instrument gave no good answer.
QString readText(CDeviceNew* device, int id, bool report = true);
// The parameter as a whole number (its text read as a decimal number, truncated); throws as readText.
int readInt(CDeviceNew* device, int id, bool report = true);
// The instrument's firmware text ("%d.%d.%02d" of parameter 18).
QString firmwareText(CDeviceNew* device);

// Writes that throw when the instrument did not take the value.
void writeText(CDeviceNew* device, int id, const QString& text);
void writeNumber(CDeviceNew* device, int id, double value);
// The direct write, past the parameter store's skip of unchanged values.
void writeDirect(CDeviceNew* device, int id, const QString& text);
void unlockDevice(CDeviceNew* device);

// The whole number of an entry ("" and texts that are no number: ok false).
int entryNumber(const QString& text, bool* ok);

} // namespace parampage
