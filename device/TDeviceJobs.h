#pragma once
// What a bus job does with one parameter of an instrument, for every page, view and dialog: each read
// is checked for an answer and each write for the instrument's acceptance, so that nothing shows a
// missing answer as a value ("0") nor reports a refused write as done. A failure is thrown, with one
// rule for its text: a refused or unanswered read or write is a CRefusal that names the parameter
// and says how the exchange ended; a lost port is thrown on as CPortLost, so that the job's outcome
// tells it (and the controller's failure message names the lost port). Call them on the bus only.

#include "deviceNew.h"
#include "enumOrderID.h"

#include <QString>

namespace devicejob {

inline enumOrderID oid(int id) { return static_cast<enumOrderID>(id); }

// The text of a failed checked read or write of parameter id.
QString failureText(int id, const TReadResult &result, bool write);
// Throws the failure of a checked exchange that did not end answered (see the header's text).
void throwFailure(int id, const TReadResult &result, bool write);

// How the device's last write went when it answered false (refused with its code, or no answer).
TReadResult untakenWrite(CDeviceNew *device);
// Throws a lost port's CPortLost; any other outcome is left to the caller.
void throwIfLost(const TReadResult &result);

// The parameter's text; throws when the instrument gave no good answer.
QString readText(CDeviceNew *device, int id, bool report = true);
// The parameter as a whole number (its text read as a decimal number, truncated); throws as readText,
// and as intOfReading where the text is no whole number.
int readInt(CDeviceNew *device, int id, bool report = true);
// The whole number of the text an instrument gave for parameter id: a whole number, or a decimal
// one (with a point or the program's decimal mark) truncated toward zero. A text that is no number
// (empty, garbled, "NaN") is no value, and a number beyond an int has none: both are refused
// (CRefusal naming the parameter and the text), never read as 0.
int intOfReading(int id, const QString &text);
// The parameter as a number; throws as readText, and as floatOfReading where the text is no number.
double readFloat(CDeviceNew *device, int id, bool report = true);
// The number of the text an instrument gave for parameter id (a point or the program's decimal
// mark). A text that is no finite number (empty, garbled, "NaN", "inf") is no value: it is refused
// (CRefusal naming the parameter and the text), never read as 0.
double floatOfReading(int id, const QString &text);
// Whether the instrument has a function (isFunctionSelected), its functions word read checked first;
// throws as readText.
bool functionSelected(CDeviceNew *device, int function);
// The instrument's firmware text: "%d.%d.%02d" of the number of parameter 18, or the version text an
// instrument gives there ("2.05.5"); throws as readInt.
QString firmwareText(CDeviceNew *device);

// Writes that throw when the instrument did not take the value.
void writeText(CDeviceNew *device, int id, const QString &text);
void writeNumber(CDeviceNew *device, int id, double value);
// The direct write, past the parameter store's skip of unchanged values.
void writeDirect(CDeviceNew *device, int id, const QString &text);
void unlockDevice(CDeviceNew *device);

// The whole number of an entry ("" and texts that are no number: ok false).
int entryNumber(const QString &text, bool *ok);

} // namespace devicejob
