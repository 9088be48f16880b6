/*
 * Translates between data type list indices, cast types, address texts and value texts, and
 * filters register names, without holding any state. The table kDataTypes ties a list index to its
 * caption and cast type, and dataTypeOfCast() leads from a register's cast type back to an index.
 * checkValue() judges a text for such an index and hands back the form to write. When
 * decimalAddress() returns false its output is left untouched, so a caller has to look at the
 * result first.
 */
#include "TRegisterToolRules.h"

#include "GlobalFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace registertool {

namespace {

struct TDataTypeRow {
    const char* caption;
    enumCastType cast;
};
// Indexed by TDataType, so the rows must keep the enum's order: index 4 is UInt16 and gives
// CAST_UINT16_B.
const TDataTypeRow kDataTypes[kDataTypeCount] = {
    {"String 8", CAST_STRING8}, {"String 50", CAST_STRING50}, {"float 32", CAST_FLOAT32},
    {"int 16", CAST_INT16},     {"uint 16", CAST_UINT16_B},   {"uint 32", CAST_UINT32},
};

// Names that stand for registers read and written as whole blocks by other parts of the program.
// The Ostra register map names its lookup-table blocks "LookupBlock0" to "LookupBlock7".
const char* const kOstraExcluded[] = {"Ostra_Lookup_0000", "Ostra_Lookup_2000", "Ostra_Lookup_4000",
                                      "Ostra_Lookup_6000", "Ostra_Lookup_8000", "Ostra_Lookup_A000",
                                      "Ostra_Lookup_C000", "Ostra_Lookup_E000", "LookupBlock"};
const char* const kVireoExcluded[] = {"#FlowTicks_0x4000", "#FlowTicks_C000", "#LookupTicks", "Sample"};

template <size_t N>
bool containsAny(const QString& name, const char* const (&parts)[N])
{
    // A part matches anywhere in the name: "LookupBlock" excludes "LookupBlock0" and
    // "LookupBlock7" alike.
    return std::any_of(std::begin(parts), std::end(parts),
                       [&](const char* part) { return name.contains(QLatin1String(part), Qt::CaseSensitive); });
}

bool integerWithin(const QString& text, qint64 min, qint64 max, QString* value)
{
    bool ok = false;
    // Parsing in 64 bits lets the full uint32 range be compared. An accepted text is rewritten in
    // plain form, " +007 " becoming "7".
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    if (!ok || n < min || n > max)
        return false;
    *value = QString::number(n);
    return true;
}

} // namespace

QString dataTypeCaption(int index)
{
    return index >= 0 && index < kDataTypeCount ? QLatin1String(kDataTypes[index].caption) : QString();
}

enumCastType castOfDataType(int index)
{
    return index >= 0 && index < kDataTypeCount ? kDataTypes[index].cast : CAST_NONE;
}

int dataTypeOfCast(enumCastType castType)
{
    // Several cast types share an entry, so this does not invert castOfDataType(): CAST_UINT16
    // shows as UInt16, which maps back to CAST_UINT16_B.
    switch (castType) {
    case CAST_FLOAT32:
    case CAST_FLOAT32_B: return Float32;
    case CAST_UINT16:
    case CAST_UINT16_B: return UInt16;
    case CAST_UINT32: return UInt32;
    case CAST_INT16: return Int16;
    case CAST_STRING8:
    case CAST_TEXT_BLOCK:
    case CAST_DATA_BLOCK: return String8;
    case CAST_STRING50: return String50;
    default: return -1;
    }
}

QStringList offeredNames(enumDeviceType type, const t_mapKeyID& keyIds)
{
    const bool ostra = type == enumDeviceType::Ostra2;
    // A range test on the enum: a type placed between Vireo3 and Vireo6 would count as Vireo too.
    const bool vireo = type >= enumDeviceType::Vireo3 && type <= enumDeviceType::Vireo6;
    QStringList names;
    if (!ostra && !vireo)
        return names;
    for (const auto& entry : keyIds) {
        const QString& name = entry.first;
        if (ostra ? containsAny(name, kOstraExcluded) : containsAny(name, kVireoExcluded))
            continue;
        names << name;
    }
    // The list shows the names as a sorted drop-down list does: letter case does not count.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool isLookupTableId(enumOrderID id)
{
    return id == OID_LookupTicks || id == OID_FlowTicks_0x4000 || id == OID_FlowTicks_0xC000;
}

bool decimalAddress(const QString& text, quint16* address)
{
    if (text.isEmpty()) {
        *address = 0;
        return true;
    }
    // toUInt() alone would take a leading plus or surrounding spaces; the 0x7F limit shuts out
    // digits of other scripts, which isDigit() accepts.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return false;
    bool ok = false;
    const uint n = text.toUInt(&ok, 10);
    if (!ok || n > 0xFFFF)
        return false;
    *address = quint16(n);
    return true;
}

QString trimmedHexText(const QString& text, quint16* address)
{
    QString hex = text;
    for (;;) {
        if (hex.isEmpty()) {
            *address = 0;
            return hex;
        }
        bool ok = false;
        const uint n = hex.toUInt(&ok, 16);
        if (ok && n <= 0xFFFF && !hex.startsWith(QLatin1Char('+')) && !hex.startsWith(QLatin1Char('-'))) {
            *address = quint16(n);
            return hex;
        }
        // One character goes per round until the rest fits in 16 bits: "12G4" ends as "12" (18),
        // "12345" as "1234", "-5" as empty (0).
        hex.chop(1);
    }
}

QString hexText(quint16 address) { return QString::number(address, 16).toUpper(); }

bool rawWriteAllowed(const QString& decimalText) { return decimalText != QLatin1String("19"); }

TValueCheck checkValue(int dataType, const QString& text)
{
    TValueCheck check;
    switch (dataType) {
    case String8:
        // The field holds eight bytes of Latin-1.
        check.ok = text.size() <= 8 && QString::fromLatin1(text.toLatin1()) == text;
        check.value = text;
        break;
    case String50: {
        QString value = text.left(50);
        // toLatin1() cannot keep a character beyond Latin-1, so the text comes back different and
        // is refused.
        check.ok = QString::fromLatin1(value.toLatin1()) == value;
        // The string coding ends a text at its first NUL.
        value += QString(50 - value.size(), QChar(0));
        check.value = value;
        break;
    }
    case Float32: {
        if (!isFloat(text))
            break;
        const double d = floatTextToDouble(text);
        // Compared as double, before any narrowing: 1e39 is finite here but beyond the largest
        // float, about 3.4e38.
        check.ok = std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max());
        check.value = text.trimmed();
        break;
    }
    case Int16: check.ok = integerWithin(text, -32768, 32767, &check.value); break;
    case UInt16: check.ok = integerWithin(text, 0, 65535, &check.value); break;
    case UInt32: check.ok = integerWithin(text, 0, 0xFFFFFFFFLL, &check.value); break;
    default: break;
    }
    // The string cases set the value before the verdict counts, so a refused one is emptied here.
    // An unknown data type arrives not ok and stays empty.
    if (!check.ok)
        check.value.clear();
    return check;
}

} // namespace registertool
