/*
 * Drives a generation 3 instrument, mostly by building each Modbus request itself in place of the
 * shared paths of CDeviceVireo. The parameter reads and writes here go straight to the bus, with
 * no parameter store in between. The shared state is selectedLut, the number of the lookup table
 * in use: registers kept once per table are addressed at their base plus selectedLut times
 * kTableSpacing, and number 0 is the instrument's active copy at the base itself. The register map
 * must be loaded before a parameter can be addressed by id, and the constructor establishes map,
 * name, unlock and table number in that order.
 */
#include "CDeviceVireo3.h"

#include "CDeviceVireo4.h"
#include "CException.h"
#include "CInterface.h"
#include "CProtocol.h"
#include "Clock.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"

#include <cstring>

namespace {

// Parameters kept once per lookup table: addressed at their register plus the table's offset.
const QSet<int> kPerTable = {21, 29, 34, 53, 54, 63, 66, 67, 74, 76, 77, 83, 84, 113, 114, 115, 116};
// Parameters this generation does not have: a write sends nothing and succeeds.
const QSet<int> kNotSent = {35, 41, 59, 60, 61, 62, 64, 65, 68, 69, 71};
// Parameters it answers with "1" without asking the instrument.
const QSet<int> kAnswersOne = {60, 61, 62, 64, 65, 68, 69, 71};

const QString kLookupIdentsFailed = QStringLiteral("CDeviceVireo3::getValueAsString failed (LookupSelect, LookupID)");

// Thrown for a short or failed block in sendLUT, where wrapAll turns it into a CExceptions ending
// in text 481.
struct IncompleteBlock {};

QString text(int n) { return SLanguageManager::getText(n); }

} // namespace

const TVireoGeneration &CDeviceVireo3::generationTable()
{
    // The values are positional and must follow the field order of TVireoGeneration. The two empty
    // sets are alwaysWritten and liveParameters, which the overrides of setValueAsString and
    // getValueAsString here never consult. The object is built on the first call, and the base
    // class keeps its own copy.
    static const TVireoGeneration table = {
        enumDeviceType::Vireo3,
        QStringLiteral("3.1.09"),
        QStringLiteral("CDeviceVireo3"),
        {},
        {},
        CAST_FLOAT_ARRAY,
        3,
        2,
    };
    return table;
}

// Online, the register map is settled in two steps: a first map from the raw firmware word, then a
// reload if the software version parameter read through that map says otherwise. The name, the
// unlock and the table number follow because they need registers from the final map.
CDeviceVireo3::CDeviceVireo3(int modbusAddress, CInterfaceSettings *settings, bool offline)
    : CDeviceVireo(modbusAddress, settings, generationTable())
{
    selectedLut = 0;
    // a port that never opened has no instrument to ask; the container sees hasPortError
    if (offline || modbusAddress == 0 || !port || port->notOpen) {
        softwareVersion = generation().defaultFirmware;
        loadRegisterSet(softwareVersion);
        maskAccessCode();
        return;
    }
    // the firmware word, asked before any register map is known; without an answer the generation's
    // own firmware is assumed, never a version 0 the instrument did not report
    bool good = false;
    // Asks for register 33 by number because getRegisterAddress has no map to look in yet.
    const QString word = modbusRead(33, 1, CAST_UINT16_B, TExchangeChecks::sendAndAnswer, 0, &good).value(0);
    softwareVersion = !good || word.isEmpty() ? generation().defaultFirmware : formatVersion(quint16(strToInt(word)));
    loadRegisterSet(softwareVersion);
    // The address of the access code comes from the map, so the mask is set again after every
    // load, and before unlock sends the code over the monitored port.
    maskAccessCode();
    // An instrument that does not answer keeps the map of the firmware word, no name and table 0 until
    // it is asked again; its object is made all the same, as for a port that is not there.
    try {
        const QString reported = formatVersion(quint16(getValueAsInt(OID_SoftwareVersion, kReport)));
        if (reported != softwareVersion) {
            loadRegisterSet(reported);
            maskAccessCode();
        }
    } catch (const CReadFailed &) {
    }
    try {
        getValueAsString(OID_SerialNumber, kNoReport); // the serial number names the device
    } catch (const CReadFailed &) {
    }
    // The result is not checked here, so an instrument that refuses the code still gets its
    // object; readLookupIdents tries the code again before it reads.
    unlock();
    try {
        syncLutAccess();
    } catch (const CPortLost &) {
        throw;
    } catch (...) {
        // Any failure but a lost port leaves table 0, whose offset is 0, so per-table parameters
        // then address the active copy.
        selectedLut = 0;
    }
}

// More than a lookup: asking for parameter 45 sends the access code and throws when it is refused.
// Reads call this as well as writes, so it has to run before the request it belongs to. The unlock
// write comes back here for the password parameter and gets the plain 50, so the calls do not
// recurse.
unsigned CDeviceVireo3::getWriteDelay(enumOrderID id)
{
    switch (int(id)) {
    case 25:
    case 29: return 100;
    case 87: return 2000;
    case 45:
        // the instrument shows and takes its functions only after the access code
        if (!unlock())
            throw CExceptions(text(1341), className(), generation().sourceFile, __LINE__);
        return 50;
    default: return 50;
    }
}

// --- writes ---

bool CDeviceVireo3::setValueAsString(enumOrderID id, const QString &valueIn, bool report)
{
    // Address 0 is the Modbus broadcast address, which no instrument answers, so a missing answer
    // there is not to be reported.
    if (modbusAddress == 0)
        report = false;
    try {
        // Called ahead of the switch for its side effect too: for parameter 45 the instrument must
        // be unlocked before the write goes out.
        const unsigned wait = getWriteDelay(id);
        switch (int(id)) {
        // The table selection lives in this object alone and nothing is sent. It moves the offset
        // of later per-table reads and writes.
        case 52: selectedLut = strToInt(valueIn); return true;
        case 55:
        case 56:
        case 57:
        case 96: receiveLUTFromString(id, valueIn, selectedLut); return true;
        default: break;
        }
        if (kNotSent.contains(int(id)))
            return true;
        QString value = valueIn;
        if (id == 63 && value == QLatin1String("-NaN"))
            value = QStringLiteral("0");
        // Checked after the parameters that need no register of their own, which have already
        // returned true by now.
        if (!hasRegister(id))
            return false;
        // With selectedLut 2, a per-table parameter goes to its register plus 2 * kTableSpacing;
        // with 0, or for any other parameter, the offset is 0.
        const int offset = kPerTable.contains(int(id)) ? selectedLut * kTableSpacing : 0;
        const quint16 address = quint16(getRegisterAddress(id) + offset);
        return modbusWrite(16, address, getRegisterCount(id), {value}, getCastType(id), checksIf(report), wait, 0);
    } catch (const CPortLost &) {
        throw;
    } catch (...) {
        throw CExceptions(QStringLiteral("Error") + text(481), className(), generation().sourceFile, __LINE__);
    }
}

// Every exception, a lost port included, becomes false here, so a caller cannot tell the reasons
// apart.
bool CDeviceVireo3::setValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report)
{
    if (modbusAddress == 0)
        report = false;
    try {
        return modbusWrite(16, address, getCastRegisterCount(castType), {value}, castType, checksIf(report), 0, 0);
    } catch (...) {
        return false;
    }
}

// Unlike the base version this honours the caller's report flag and converts nothing. It also adds
// no table offset, so a per-table parameter is written at its base register. A refused unlock for
// parameter 45 ends as false, like any other exception.
bool CDeviceVireo3::writeValue(enumOrderID id, const QString &value, bool report)
{
    try {
        const unsigned wait = getWriteDelay(id);
        if (!hasRegister(id))
            return false;
        return modbusWrite(6, getRegisterAddress(id), getRegisterCount(id), {value}, getCastType(id), checksIf(report),
                           wait, 0);
    } catch (...) {
        return false;
    }
}

bool CDeviceVireo3::writeValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report)
{
    const bool ok = modbusWrite(6, address, 1, {value}, castType, checksIf(report), 30, 30);
    // A confirmed change of the flow unit switches how parameter 20 is decoded: "1" makes it an
    // unsigned 32-bit value, anything else a float. Without this, later flow reads would interpret
    // the same registers wrongly.
    if (ok && hasRegister(OID_Einheit_Ticks_SCCM) && address == getRegisterAddress(OID_Einheit_Ticks_SCCM))
        applyFlowUnit(value);
    return ok;
}

bool CDeviceVireo3::softReset()
{
    try {
        return sendReset(16, getRegisterCount(OID_Softreset), 100);
    } catch (const CPortLost &) {
        throw;
    } catch (...) {
        throw CExceptions(QStringLiteral("Error") + text(481), className(), generation().sourceFile, __LINE__);
    }
}

// --- reads ---

bool CDeviceVireo3::answersRead(enumOrderID id) const
{
    switch (int(id)) {
    case 52:
    case 58:
    case 59: return true;
    case 35: return hasRegister(OID_Gas_Medium_Short);
    case 41: return hasRegister(OID_SerialNumber);
    default: return kAnswersOne.contains(int(id)) || hasRegister(id);
    }
}

QString CDeviceVireo3::getValueAsString(enumOrderID id, bool report)
{
    checkOwner("CDeviceVireo3::getValueAsString");
    const QString context = deviceContext();
    // Stands outside the try below, so a refused unlock for parameter 45 reaches the caller with
    // its own text 1341 instead of being replaced by the general one.
    const unsigned wait = getWriteDelay(id);
    enumOrderID asked = id;
    int offset = 0;
    switch (int(id)) {
    case 52: return QString::number(selectedLut);
    case 58: return QStringLiteral("5");
    case 59: return QStringLiteral("12345678");
    case 55:
    case 56:
    case 57:
    case 96: return getLUTAsString(id, selectedLut);
    // Parameter 87 reads as the number of the matching table, 0 to 4, and not as the identifier in
    // the register. The read leaves selectedLut alone; syncLutAccess is what adopts the number.
    case 87: try { return QString::number(readLookupIdents());
        } catch (const CReadFailed &) {
            throw;
        } catch (...) {
            throw CExceptions(context + text(481), className(), generation().sourceFile, __LINE__);
        }
    case 41: asked = OID_SerialNumber; break;
    case 35: asked = OID_Gas_Medium_Short; break;
    default:
        if (kAnswersOne.contains(int(id)))
            return QStringLiteral("1");
        if (kPerTable.contains(int(id)))
            offset = selectedLut * kTableSpacing;
        break;
    }
    // The register of the redirected parameter is tested, but the error names the id the caller
    // asked for.
    if (!hasRegister(asked))
        failMissing(int(id));
    try {
        const quint16 count = getRegisterCount(asked);
        bool good = false;
        const QStringList list = modbusRead(quint16(getRegisterAddress(asked) + offset), count, getCastType(asked),
                                            checksIf(report), wait, &good);
        // an unanswered or garbled read is no value and never renames the device
        if (!good)
            failRead(int(id));
        const QString value = list.value(0);
        if (asked == 17)
            name = value;
        return value;
    } catch (...) {
        replaceError(context, __LINE__);
    }
}

QString CDeviceVireo3::getValueAtAddress(quint16 address, enumCastType castType, bool report)
{
    const QString context = deviceContext();
    try {
        bool good = false;
        const QString value =
            modbusRead(address, getCastRegisterCount(castType), castType, checksIf(report), 0, &good).value(0);
        if (!good)
            failRead(address);
        return value;
    } catch (...) {
        replaceError(context, __LINE__);
    }
}

// Generation 3 keeps nothing in front of the bus: its read asks the instrument.
QString CDeviceVireo3::readValueFromDevice(enumOrderID id) { return getValueAsString(id, kReport); }

// Waits a fixed 50 and does not go through getWriteDelay, so parameter 45 is not unlocked first,
// and no table offset is added.
QStringList CDeviceVireo3::getValueList(enumOrderID id, bool report)
{
    const QString context = deviceContext();
    if (!hasRegister(id))
        failMissing(int(id));
    try {
        bool good = false;
        const QStringList list = modbusRead(getRegisterAddress(id), getRegisterCount(id), getCastType(id),
                                            checksIf(report), 50, &good);
        if (!good)
            failRead(int(id));
        return list;
    } catch (...) {
        replaceError(context, __LINE__);
    }
}

int CDeviceVireo3::getValueAsInt(enumOrderID id, bool report)
{
    const QString value = getValueAsString(id, report);
    return id == 53 ? strToIntPlain(value) : strToInt(value);
}

// Function 2 is the one function known here, with bit 0x01. A value of 0x11 gives true for
// function 2 and false for function 3, although the bit of 3 is set. The read comes first, so its
// failures are thrown for any function number.
bool CDeviceVireo3::isFunctionSelected(int function)
{
    const int value = getValueAsInt(OID_FunctionsSelected, kReport);
    return function == 2 && (value & functionMask(2)) != 0;
}

// Nothing is copied to the instrument, unlike in the base class: the number is worked out from the
// identifiers. If that throws, selectedLut keeps its former value.
void CDeviceVireo3::syncLutAccess() { selectedLut = readLookupIdents(); }

void CDeviceVireo3::showMultiSample() {}

// Finds which stored table the active one came from by comparing identifiers: the active one at
// the base register, tables 1 to 4 each kTableSpacing further on. The lowest matching number wins;
// 0 means no match or no identifier register.
int CDeviceVireo3::readLookupIdents()
{
    try {
        unlock();
        if (!hasRegister(OID_LookupIdent))
            return 0;
        const quint16 address = getRegisterAddress(OID_LookupIdent);
        const quint16 count = getRegisterCount(OID_LookupIdent);
        const enumCastType castType = getCastType(OID_LookupIdent);
        bool good = false;
        const QStringList active = modbusRead(address, count, castType, TExchangeChecks::sendAndAnswer, 400, &good);
        // without the active identifier no stored table can be told to match: no answer
        if (!good)
            failRead(int(OID_LookupIdent));
        const QString wanted = QString::number(floatTextToInt(active.value(0)));
        for (int n = 1; n <= 4; ++n) {
            const QStringList stored = modbusRead(quint16(address + n * kTableSpacing), count, castType,
                                                  TExchangeChecks::sendAndAnswer, 400, &good);
            // A stored table whose read failed is passed over, and the search goes on with the
            // next.
            if (good && stored.value(0) == wanted)
                return n;
        }
        // A failed read is thrown on unchanged, because the constructor and getValueAsString treat
        // it differently from other errors.
        return 0;
    } catch (const CReadFailed &) {
        throw;
    } catch (CExceptions &e) {
        e.add(kLookupIdentsFailed, className(), generation().sourceFile, __LINE__);
        throw;
    } catch (const std::exception &e) {
        throw CExceptions(kLookupIdentsFailed + QLatin1Char(' ') + exceptionText(e), className(),
                          generation().sourceFile, __LINE__);
    } catch (...) {
        throw CExceptions(kLookupIdentsFailed + text(481), className(), generation().sourceFile, __LINE__);
    }
}

// --- lookup tables ---

TLutValues CDeviceVireo3::sendLUT(enumOrderID id, int table)
{
    // Table 0 stands for the selected one; if selectedLut is 0 as well, the active copy at the
    // base is read.
    const int base = (table == 0 ? selectedLut : table) * kTableSpacing;
    TLutValues record;
    try {
        // The tick scale is computed without asking the instrument: entry 0 is -32512, entry 127
        // is 0 and entry 255 is 32768.
        if (id == 55) {
            for (int i = 0; i < 256; ++i)
                record.values[i] = float((i - 127) * 256);
        } else if ((id == 56 || id == 57 || id == 96) && hasRegister(OID_FlowValues)) {
            const quint16 first = quint16(getRegisterAddress(OID_FlowValues) + base);
            // 43 blocks of 3 floats give entries 0 to 128, each float taking two registers. The
            // last block, k = 42, starts at register offset 252 and fills entries 126 to 128.
            for (int k = 0; k < 43; ++k) {
                bool good = false;
                // The registers' words, not the floats' texts: a text keeps 7 digits, and the table
                // must come back as the 32-bit values the instrument holds, so that a table written
                // and read back compares equal.
                const QStringList words = modbusRead(quint16(first + 6 * k), 6, CAST_INT16_ARRAY,
                                                     TExchangeChecks::sendAndAnswer, 150, &good);
                // a lost block would put zeros into the calibration curve without a word
                if (!good || words.size() < 6)
                    throw IncompleteBlock();
                for (int j = 0; j < 3; ++j) {
                    // The high word comes first: 0x3F80 and 0x0000 make 0x3F800000, which is 1.0.
                    // The words arrive as signed text, and the cast to quint16 keeps a negative
                    // low word such as -1 from setting all the high bits.
                    const quint32 bits = quint32(quint16(words.at(2 * j).toInt())) << 16 |
                                         quint32(quint16(words.at(2 * j + 1).toInt()));
                    std::memcpy(&record.values[3 * k + j], &bits, sizeof bits);
                }
            }
        } else {
            throw CExceptions(text(492), className(), generation().sourceFile, __LINE__);
        }
        record.format = 3;
    } catch (...) {
        wrapAll(text(509), __LINE__);
    }
    return record;
}

void CDeviceVireo3::receiveLUT(enumOrderID id, TLutValues *values, int table)
{
    const bool unlocked = unlock();
    const int base = (table == 0 ? selectedLut : table) * kTableSpacing;
    try {
        if (id == 55)
            return; // the tick scale is fixed in this generation
        // a locked instrument would refuse every block: no block is sent then
        if (!unlocked)
            throw CExceptions(text(1341), className(), generation().sourceFile, __LINE__);
        if ((id != 56 && id != 57 && id != 96) || !hasRegister(OID_FlowValues) || !values)
            throw CExceptions(text(498), className(), generation().sourceFile, __LINE__);
        const quint16 first = quint16(getRegisterAddress(OID_FlowValues) + base);
        // Blocks go out in order and the first failure stops the loop. Blocks already taken stay
        // in the instrument, so a failed call can leave a table that is partly new.
        for (int k = 0; k < 43; ++k) {
            const QStringList texts = {lutValueText(values->values[3 * k]), lutValueText(values->values[3 * k + 1]),
                                       lutValueText(values->values[3 * k + 2])};
            const quint16 start = quint16(first + 6 * k);
            if (!modbusWrite(16, start, 6, texts, CAST_FLOAT_ARRAY, TExchangeChecks::sendAndAnswer, 150, 0))
                throw CExceptions(text(497), className(), generation().sourceFile, __LINE__, 8);
        }
    } catch (...) {
        wrapAll(text(509), __LINE__);
    }
}

void CDeviceVireo3::receiveLUTFromString(enumOrderID id, const QString &textIn, int table)
{
    TLutValues record;
    // With zeroNan set, empty and NaN texts become 0, and so do the entries after the end of a
    // short text. Each value needs its closing semicolon: "1;2;" gives 1, 2, 0 and so on, while
    // "1;2" gives 1 and then zeros.
    parseLutText(textIn, &record, true);
    record.format = 3;
    receiveLUT(id, &record, table);
}

// The sets are ignored and nothing is sent, so a caller sees no error.
void CDeviceVireo3::setPIDSets(const TPidSets &) {}
