#pragma once
// What the register tool decides, apart from its window: which register names it offers, which data
// type stands for a register's cast type, how the two address fields mirror each other, and whether
// a value text may be written as a data type. The window only shows and forwards.

#include "enumCastType.h"
#include "enumDeviceType.h"
#include "enumOrderID.h"
#include "registerSet.h"

#include <QString>
#include <QStringList>

namespace registertool {

// The data type list, in its order: "String 8", "String 50", "float 32", "int 16", "uint 16", "uint 32".
enum TDataType { String8 = 0, String50 = 1, Float32 = 2, Int16 = 3, UInt16 = 4, UInt32 = 5 };
constexpr int kDataTypeCount = 6;
QString dataTypeCaption(int index);
enumCastType castOfDataType(int index);
// The entry that shows a register's cast type; -1 for a cast type the list has none for.
int dataTypeOfCast(enumCastType castType);

// The register names the tool offers for a device type, in the list's sorted order: the lookup-table
// registers and the sample registers are transferred as blocks elsewhere and are left out; a device
// type that is neither Ostra nor Vireo offers none.
QStringList offeredNames(enumDeviceType type, const t_mapKeyID& keyIds);

// The lookup tables of the Vireo models: read raw as "int 16" only, never written from here.
bool isLookupTableId(enumOrderID id);

// The decimal address field read as a register address. Empty counts as 0; false for a text that is
// no whole number or lies beyond the 16 address bits.
bool decimalAddress(const QString& text, quint16* address);
// The hexadecimal field's text after an edit: characters that make it no hexadecimal number are
// taken off from the end; empty counts as 0.
QString trimmedHexText(const QString& text, quint16* address);
QString hexText(quint16 address);

// Register 19 is never written from the tool: the write button stays off while the decimal field
// holds exactly that text (by name, the field holds the chosen register's address).
bool rawWriteAllowed(const QString& decimalText);

// A value text checked for the data type: the text to hand to the device, or not ok when the text is
// no value of that type (no number, a number outside the type's range, a text longer than its field
// or with characters the field cannot hold).
struct TValueCheck {
    bool ok = false;
    QString value;
};
TValueCheck checkValue(int dataType, const QString& text);

} // namespace registertool
