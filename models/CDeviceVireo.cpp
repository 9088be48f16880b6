#include "CDeviceVireo.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "CInterface.h"
#include "CModbus.h"
#include "Clock.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"
#include "TComMonitor.h"
#include "TDocParamDump.h"
#include "UiService.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Ids written with function code 6 (one register, echoed value); every other id goes with 16.
const QSet<int> kSingleRegister = {16, 33, 36, 37, 38, 42, 44, 47, 48, 78, 88, 119, 120, 121, 123, 124, 608};

// A table block or a read that came back short or garbled; handled as "anything else".
struct IncompleteAnswer {};

QString text(int n) { return SLanguageManager::getText(n); }

// Serial numbers name settings sections and files: nothing but letters, digits, '-' and '_'.
bool isSectionSafeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

const quint32 CDeviceVireo::kDefaultAccessCode = 19660802u;

quint32 CDeviceVireo::accessCode()
{
    const QString configured =
        staticIniFile().readString(QStringLiteral("Programm"), QStringLiteral("AccessCode"), QString()).trimmed();
    bool ok = false;
    const quint32 code = configured.toUInt(&ok);
    return ok ? code : kDefaultAccessCode;
}

CDeviceVireo::CDeviceVireo(int modbusAddress, CInterfaceSettings *settings, const TVireoGeneration &generation)
    : CDeviceNew(modbusAddress, settings), m_generation(generation)
{
    this->modbusAddress = modbusAddress;
    // the live value block decodes each of its values with the cast type this device's map gives it
    m_modbus = std::make_unique<CModbus>([this](int orderId) { return getCastType(enumOrderID(orderId)); });
    modbus = m_modbus.get();
    protocol = m_modbus.get();
    deviceType = generation.deviceType;
}

CDeviceVireo::~CDeviceVireo()
{
    modbus = nullptr;
    protocol = nullptr;
}

void CDeviceVireo::probeFirmware(bool offline)
{
    softwareVersion = m_generation.defaultFirmware;
    loadRegisterSet(softwareVersion);
    maskAccessCode();
    // a port that never opened has no instrument to ask; the container sees hasPortError
    if (offline || modbusAddress == 0 || !port || port->notOpen)
        return;
    // An instrument that does not answer keeps the map of its generation's firmware until it is asked
    // again; its object is made all the same.
    QString reported;
    try {
        reported = formatVersion(quint16(getValueAsInt(OID_SoftwareVersion, kReport)));
    } catch (const CReadFailed &) {
        return;
    }
    if (reported != softwareVersion) {
        loadRegisterSet(reported);
        maskAccessCode();
    }
}

void CDeviceVireo::maskAccessCode()
{
    if (port && port->getMonitor() && hasRegister(OID_Password)) {
        const quint16 first = getRegisterAddress(OID_Password);
        for (quint16 i = 0; i < qMax<quint16>(1, getRegisterCount(OID_Password)); ++i)
            port->getMonitor()->addMaskedRegister(quint16(first + i));
    }
}

QString CDeviceVireo::className() const { return classNameOf(this); }

QString CDeviceVireo::deviceContext() const
{
    return text(494) + name + text(495) + QString::number(modbusAddress) + text(496);
}

void CDeviceVireo::passOnError(const QString &context, int line) const
{
    try {
        throw;
    } catch (const CPortLost &) {
        throw;
    } catch (const CReadFailed &) {
        throw;
    } catch (...) {
        wrapAll(context, line);
    }
}

void CDeviceVireo::wrapAll(const QString &context, int line) const
{
    try {
        throw;
    } catch (CExceptions &e) {
        e.add(context, className(), m_generation.sourceFile, line);
        throw;
    } catch (const std::exception &e) {
        throw CExceptions(context + QLatin1Char(' ') + exceptionText(e), className(), m_generation.sourceFile, line);
    } catch (...) {
        throw CExceptions(context + text(481), className(), m_generation.sourceFile, line);
    }
}

void CDeviceVireo::replaceError(const QString &context, int line) const
{
    try {
        throw;
    } catch (const CPortLost &) {
        throw;
    } catch (const CReadFailed &) {
        throw;
    } catch (...) {
        throw CExceptions(context + text(481), className(), m_generation.sourceFile, line);
    }
}

void CDeviceVireo::applyFlowUnit(const QString &value)
{
    auto it = registerMaps.registerMap.find(OID_FlowIst);
    if (it != registerMaps.registerMap.end())
        it->second.castType = value == QLatin1String("1") ? CAST_UINT32 : CAST_FLOAT32;
}

// --- writes ---

unsigned CDeviceVireo::getWriteDelay(enumOrderID id)
{
    switch (int(id)) {
    case 41:
    case 87:
    case 88:
    case 608: return 500;
    case 55:
    case 56:
    case 57: return 1000;
    case 94: return 2000;
    default: return 32u * getRegisterCount(id);
    }
}

bool CDeviceVireo::setValueAsString(enumOrderID id, const QString &valueIn, bool report)
{
    checkOwner("CDeviceVireo::setValueAsString");
    const QString value = convertBeforeWrite(id, valueIn);
    // a parameter the register map lacks has no register to write (and none at address 0)
    if (!hasRegister(id))
        return false;
    const bool always = m_generation.alwaysWritten.contains(int(id));
    try {
        const quint8 functionCode = kSingleRegister.contains(int(id)) ? 6 : 16;
        // the store holds what the user sees, before any scaling to the instrument's own units
        const bool ok = storeAndWrite(id, valueIn, value, functionCode, report, always, getWriteDelay(id));
        if (ok && id == 30)
            applyFlowUnit(value);
        return ok;
    } catch (const CPortLost &) {
        throw;
    } catch (...) {
        return false;
    }
}

bool CDeviceVireo::setValueAsInt(enumOrderID id, int value, bool report)
{
    return setValueAsString(id, QString::number(value), report);
}

bool CDeviceVireo::setValueAsFloat(enumOrderID id, double value, bool report)
{
    return setValueAsString(id, formatFloat(QStringLiteral("%f"), value), report);
}

bool CDeviceVireo::setValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report)
{
    const quint16 count = getCastRegisterCount(castType);
    const bool ok = modbusWrite(16, address, count, {value}, castType, checksIf(report), 20, 20);
    if (ok && hasRegister(OID_Einheit_Ticks_SCCM) && address == getRegisterAddress(OID_Einheit_Ticks_SCCM))
        applyFlowUnit(value);
    return ok;
}

bool CDeviceVireo::writeValue(enumOrderID id, const QString &value, bool)
{
    if (!hasRegister(id))
        return false;
    // function code 6 carries one register: a value of more (a float, a text) goes whole with 16
    if (getRegisterCount(id) > 1)
        return setValueAtAddress(convertBeforeWrite(id, value), getRegisterAddress(id), getCastType(id), kNoReport);
    return writeValueAtAddress(convertBeforeWrite(id, value), getRegisterAddress(id), getCastType(id), kNoReport);
}

bool CDeviceVireo::writeValueAtAddress(const QString &valueIn, quint16 address, enumCastType castType, bool report)
{
    const QString value = convertBeforeWriteAtAddress(address, valueIn);
    const bool ok = modbusWrite(6, address, 1, {value}, castType, checksIf(report), 20, 20);
    if (ok && hasRegister(OID_Einheit_Ticks_SCCM) && address == getRegisterAddress(OID_Einheit_Ticks_SCCM))
        applyFlowUnit(value);
    return ok;
}

bool CDeviceVireo::softReset() { return sendReset(6, 1, 0); }

bool CDeviceVireo::sendReset(quint8 functionCode, quint16 count, unsigned waitMs)
{
    if (!hasRegister(OID_Softreset) || !port || !modbus)
        return false;
    // the instrument restarts at once and may answer nothing; one that refuses answers an
    // exception, which is read without counting toward the lost port
    const bool sent = modbusWrite(functionCode, getRegisterAddress(OID_Softreset), count, {QStringLiteral("1")},
                                  getCastType(OID_Softreset), TExchangeChecks::none, waitMs, 0);
    return sent || !lastExchangeRefused();
}

bool CDeviceVireo::changeModbusAddress(int address)
{
    // the device moves only when the instrument confirmed its new address
    if (!writeValue(OID_ModbusAddress, QString::number(address), kReport))
        return false;
    setModbusAddress(address);
    if (CDeviceContainer::hasInstance())
        CDeviceContainer::getInstance()->setDeviceAddress(name, address);
    return true;
}

// --- reads ---

QString CDeviceVireo::getValueAsString(enumOrderID id, bool)
{
    // the store is the device's state as much as its line is
    checkOwner("CDeviceVireo::getValueAsString");
    const QString context = deviceContext();
    QString value;
    if (!m_generation.liveParameters.contains(int(id))) {
        try {
            if (paramDump)
                value = paramDump->GetValue(int(id));
        } catch (...) {
            value.clear();
        }
    }
    if (!value.isEmpty())
        return value;
    if (!hasRegister(id))
        failMissing(int(id));
    try {
        // a send the line did not take shows as a missing answer, so that polling finds a lost port
        return readParameter(id, TExchangeChecks::answer);
    } catch (...) {
        passOnError(context, __LINE__);
    }
}

QString CDeviceVireo::getValueAtAddress(quint16 address, enumCastType castType, bool report)
{
    const QString context = deviceContext();
    QString value;
    try {
        bool good = false;
        value = modbusRead(address, getCastRegisterCount(castType), castType, checksIf(report), 20, &good).value(0);
        platform::sleepMs(20);
        if (!good)
            failRead(address);
    } catch (...) {
        passOnError(context, __LINE__);
    }
    return convertAfterReadAtAddress(address, value);
}

QString CDeviceVireo::readValueFromDevice(enumOrderID id)
{
    const QString context = deviceContext();
    if (!hasRegister(id))
        failMissing(int(id));
    try {
        return readParameter(id, TExchangeChecks::sendAndAnswer);
    } catch (...) {
        passOnError(context, __LINE__);
    }
}

QStringList CDeviceVireo::getValueList(enumOrderID id, bool report)
{
    const QString context = deviceContext();
    if (!hasRegister(id))
        failMissing(int(id));
    try {
        bool good = false;
        const QStringList list = modbusRead(getRegisterAddress(id), getRegisterCount(id), getCastType(id),
                                            checksIf(report), 20, &good);
        platform::sleepMs(20);
        if (!good)
            failRead(int(id));
        return list;
    } catch (...) {
        passOnError(context, __LINE__);
    }
}

int CDeviceVireo::getValueAsInt(enumOrderID id, bool report) { return strToInt(getValueAsString(id, report)); }

double CDeviceVireo::getValueAsFloat(enumOrderID id, bool report) { return strToDouble(getValueAsString(id, report)); }

int CDeviceVireo::functionMask(int function)
{
    switch (function) {
    case 2: return 0x01;
    case 3: return 0x10;
    case 4: return 0x20;
    case 5: return 0x02;
    case 6: return 0x04;
    case 7: return 0x08;
    case 8: return 0x40;
    default: return 0;
    }
}

bool CDeviceVireo::isFunctionSelected(int function)
{
    const int value = getValueAsInt(OID_FunctionsSelected, kReport);
    if (function < 2 || function > m_generation.lastFunction)
        return false;
    return (value & functionMask(function)) != 0;
}

void CDeviceVireo::syncLutAccess()
{
    const QString selected = getValueAsString(OID_LutSelect, kReport);
    // Table values read or written behind a copy the instrument did not take would belong to
    // another table than the one in use.
    // A copy without a (whole) answer is told apart from one the instrument refused (code 2).
    if (!writeValue(OID_LutAccess, selected, kNoReport))
        throw CExceptions(text(1339).arg(selected), className(), m_generation.sourceFile, __LINE__,
                          lastExchangeRefused() ? 0 : 2);
}

void CDeviceVireo::showMultiSample()
{
    // a short list (an unanswered request) shows empty lines rather than reading past its end
    const QStringList first = getValueList(kLiveValueBlock, kReport);
    QString message = text(176) + QLatin1Char('\n');
    for (int i = 0; i < 9; ++i)
        message += first.value(i) + QLatin1Char('\n');
    platform::messageBox(nullptr, message, QStringLiteral("Multi Sample"), platform::MsgButtons::Ok,
                         platform::MsgIcon::None);
    const QStringList second = getValueList(kMultiSampleBlock, kReport);
    message = text(177) + QLatin1Char('\n');
    for (int i = 0; i < 9; ++i)
        message += second.value(i) + QLatin1Char('\n');
    platform::messageBox(nullptr, message, text(177), platform::MsgButtons::Ok, platform::MsgIcon::None);
}

// --- lookup tables and PID sets ---

QString lutValueText(float value) { return formatFloat(QStringLiteral("%f"), double(value)); }

void parseLutText(const QString &textIn, TLutValues *record, bool zeroNan)
{
    QString copy = textIn;
    for (int i = 0; i < 256; ++i) {
        const int p = copy.indexOf(QLatin1Char(';')) + 1; // 0 when there is none
        QString value = p > 1 ? copy.left(p - 1) : QString();
        copy = p == 0 ? copy.left(copy.size() - 1) : copy.mid(p);
        if (zeroNan && (value == QLatin1String("NAN") || value == QLatin1String("-NaN") || value.isEmpty()))
            value = QStringLiteral("0");
        record->values[i] = strToFloat(value);
    }
}

void CDeviceVireo::selectLutTable(int table)
{
    // A table read or written behind a refused selection would be another table: the calibration
    // in use.
    if (table == 0)
        syncLutAccess();
    else if (!setValueAsInt(OID_LutAccess, table, kReport))
        throw CExceptions(text(1339).arg(table), className(), m_generation.sourceFile, __LINE__);
}

TLutValues CDeviceVireo::sendLUT(enumOrderID id, int table)
{
    TLutValues record;
    try {
        selectLutTable(table);
        if ((id != 55 && id != 56 && id != 57) || !hasRegister(id))
            throw CExceptions(text(492), className(), m_generation.sourceFile, __LINE__);
        const quint16 first = getRegisterAddress(id);
        for (int b = 0; b < 4; ++b) {
            bool good = false;
            const QStringList values = modbusRead(quint16(first + 64 * b), 64, m_generation.tableCastType,
                                                  TExchangeChecks::sendAndAnswer, 20, &good);
            // a short or garbled block must not pass for table values
            if (!good || values.size() < 64)
                throw IncompleteAnswer();
            for (int i = 0; i < 64; ++i)
                record.values[64 * b + i] = float(strToInt(values.at(i)));
            platform::sleepMs(20);
        }
        record.format = m_generation.lutFormat;
    } catch (...) {
        wrapAll(text(493), __LINE__);
    }
    return record;
}

void CDeviceVireo::receiveLUT(enumOrderID id, TLutValues *values, int table)
{
    const QString prefix = className() + QStringLiteral("::receiveLUT: ");
    // A table register holds a signed 16-bit word; the fraction of a value is cut toward zero. A
    // value beyond the word would reach the instrument as another number, so the whole table is
    // refused before anything, the table selection included, is sent.
    for (int i = 0; values && i < 256; ++i) {
        const float v = values->values[i];
        const double cut = std::isfinite(v) ? std::trunc(double(v)) : 0.0;
        if (!std::isfinite(v) || cut < -32768.0 || cut > 32767.0) {
            CExceptions refusal(text(1340).arg(lutValueText(v)).arg(i), className(), m_generation.sourceFile, __LINE__);
            refusal.add(prefix + text(516), className(), m_generation.sourceFile, __LINE__);
            throw refusal;
        }
    }
    try {
        selectLutTable(table);
        if ((id != 55 && id != 56 && id != 57) || !hasRegister(id) || !values)
            throw CExceptions(text(498), className(), m_generation.sourceFile, __LINE__);
        const quint16 first = getRegisterAddress(id);
        for (int b = 0; b < 4; ++b) {
            QStringList texts;
            for (int i = 0; i < 64; ++i)
                texts << lutValueText(values->values[64 * b + i]);
            const quint16 start = quint16(first + 64 * b);
            const bool ok = modbusWrite(16, start, 64, texts, m_generation.tableCastType,
                                        TExchangeChecks::sendAndAnswer, getWriteDelay(id), 20);
            if (!ok)
                throw CExceptions(text(497), className(), m_generation.sourceFile, __LINE__, 8);
        }
    } catch (const CPortLost &) {
        throw;
    } catch (...) {
        wrapAll(prefix + text(516), __LINE__);
    }
}

void CDeviceVireo::receiveLUTFromString(enumOrderID id, const QString &textIn, int table)
{
    TLutValues record;
    parseLutText(textIn, &record, false);
    record.format = m_generation.lutFormat;
    receiveLUT(id, &record, table);
}

void CDeviceVireo::setPIDSets(const TPidSets &sets)
{
    // sets hold Kp, Kd, Ki, N; written in the order Kp, Ki, Kd, N
    struct Controller {
        int selector, kp, ki, kd, n, firstSet;
    };
    const Controller controllers[2] = {{78, 80, 81, 79, 82, 0}, {195, 196, 197, 198, 199, 5}};
    for (const Controller &c : controllers) {
        // a controller the register map lacks has no sets to write
        if (!hasRegister(enumOrderID(c.selector)))
            continue;
        const int current = getValueAsInt(enumOrderID(c.selector), kReport);
        // A value written behind a refused selection would land in another set: stop at the first
        // write the instrument did not take, and say which.
        auto require = [&](bool taken, int id) {
            if (!taken)
                throw CExceptions(text(1179).arg(id), className(), m_generation.sourceFile, __LINE__);
        };
        for (int s = 0; s < 5; ++s) {
            const float *set = sets.sets[c.firstSet + s];
            require(setValueAsInt(enumOrderID(c.selector), s, kReport), c.selector);
            require(setValueAsFloat(enumOrderID(c.kp), double(set[0]), kReport), c.kp);
            require(setValueAsFloat(enumOrderID(c.ki), double(set[2]), kReport), c.ki);
            require(setValueAsFloat(enumOrderID(c.kd), double(set[1]), kReport), c.kd);
            require(setValueAsFloat(enumOrderID(c.n), double(set[3]), kReport), c.n);
        }
        require(setValueAsInt(enumOrderID(c.selector), current, kReport), c.selector);
    }
}

// --- identity and settings ---

void CDeviceVireo::saveSettings()
{
    CDeviceNew::saveSettings();
    // the name comes from the instrument; it names a section only when it is a plain serial number
    if (!isSectionSafeName(name))
        return;
    platform::CIniFile &ini = staticIniFile();
    const QString section = QStringLiteral("Device") + name;
    ini.writeString(section, QStringLiteral("interfaceName"), port ? port->getInterfaceName() : QString());
    ini.writeString(section, QStringLiteral("SoftwareVersion"), softwareVersion);
    ini.writeString(section, QStringLiteral("DeviceType"), QString::number(deviceTypeNumber(getTypeNumber())));
    ini.writeString(section, QStringLiteral("ModbusAddress"), QString::number(modbusAddress));
    ini.writeString(section, QStringLiteral("DeviceIsOn"), deviceIsOn ? QStringLiteral("1") : QStringLiteral("0"));
    ini.flush();
}

enumDeviceType CDeviceVireo::getTypeNumber() { return m_generation.deviceType; }

bool CDeviceVireo::unlock()
{
    maskAccessCode();
    return setValueAsInt(OID_Password, int(accessCode()), kReport);
}
