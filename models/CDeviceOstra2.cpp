#include "CDeviceOstra2.h"

#include "AppPaths.h"
#include "CException.h"
#include "CGuiState.h"
#include "CInterfaceSettings.h"
#include "CProtocolOstra.h"
#include "CSerialOstra.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "SaveFile.h"
#include "TComMonitor.h"
#include "TDocParamDump.h"
#include "UiService.h"

#include <QRegularExpression>

#include <cstdlib>
#include <cstring>

namespace {

const QString kClass = QStringLiteral("CDeviceOstra2");

using namespace OstraOrderID;

// The image read at construction covers the configuration up to the totaliser.
const QString kImageEnd = QStringLiteral("130E");
// The table upload reads up to the checksum and writes the lookup blocks.
const QString kUploadReadEnd = QStringLiteral("1044");
const QString kUploadWriteEnd = QStringLiteral("0FFF");
// The values of a lookup block an upload writes.
constexpr int kWrittenValues = CDeviceOstra2::kLookupValues - 1;

const TEepromEntry kEepromMap[] = {
    {enumOrderID(kFlowDivisor), enumCastType(2), 0x102B},
    {OID_TypeCode1, enumCastType(8), 0x1200},
    {OID_TypeCode2, enumCastType(8), 0x1208},
    {OID_FlowEinheit, enumCastType(8), 0x121C},
    {enumOrderID(kFlowUnitCode), enumCastType(2), 0x1023},
    {OID_FlowRange, enumCastType(1), 0x1218},
    {OID_Gas_Medium_Short, enumCastType(8), 0x1210},
    {OID_SerialNumber, enumCastType(4), 0x1000},
    {enumOrderID(kFlowDecimals), enumCastType(2), 0x1022},
    {enumOrderID(kLookupBlock0), enumCastType(7), 0x0000},
    {enumOrderID(kLookupBlock0 + 1), enumCastType(7), 0x0200},
    {enumOrderID(kLookupBlock0 + 2), enumCastType(7), 0x0400},
    {enumOrderID(kLookupBlock0 + 3), enumCastType(7), 0x0600},
    {enumOrderID(kLookupBlock0 + 4), enumCastType(7), 0x0800},
    {enumOrderID(kLookupBlock0 + 5), enumCastType(7), 0x0A00},
    {enumOrderID(kLookupBlock0 + 6), enumCastType(7), 0x0C00},
    {enumOrderID(kLookupBlock0 + 7), enumCastType(7), 0x0E00},
    {enumOrderID(kTheorMaxFlow), enumCastType(3), 0x1024},
    {enumOrderID(kZeroCut), enumCastType(6), 0x1028},
    {enumOrderID(kConfig239), enumCastType(3), 0x1008},
    {enumOrderID(kConfig240), enumCastType(4), 0x100A},
    {enumOrderID(kChecksum), enumCastType(3), 0x1044},
    {OID_Gain, enumCastType(2), 0x100E},
    {enumOrderID(kConfig242), enumCastType(2), 0x100F},
    {OID_TotalisatorMode, enumCastType(2), 0x1301},
    {OID_Totalisator, enumCastType(4), 0x1304},
    {enumOrderID(kPractMaxFlow), enumCastType(6), 0x1026},
    {enumOrderID(kFactor), enumCastType(2), 0x102A},
    {enumOrderID(kStep), enumCastType(2), 0x102C},
    {enumOrderID(kStdNorm), enumCastType(2), 0x1021},
};

// Flow unit texts by the instrument's unit code.
const char* const kUnitTexts[] = {"keine", "ml/min", "l/min", "l/h", "m3/h", "ccm", "m3/min", "g/min", "g/h", "kg/h"};

// Ids the instrument has no value for: the read answers "-1" without traffic.
bool isUnanswered(int id) { return id == 16 || id == 64 || id == 65; }

// Ids that are always read from the instrument, never taken from the store.
bool isAlwaysRead(int id)
{
    static const int ids[] = {18, 19, 20, 21, 25, 31, 32, 34, 41, 70, 91, 92, 169};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Ids the model never writes: nothing is stored or sent, and a write of one is not done.
bool isNeverWritten(int id)
{
    static const int ids[] = {16, 18, 19, 20, 21, 25, 41, 53, 54, 64, 65, 70, 71, 87, 91, 92, 94, 169};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// The serial number names a settings section: it must be a plain number.
bool isSectionSafeSerial(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]{1,11}$"));
    return pattern.match(name).hasMatch();
}

void setGuiState(int state) { CDeviceNew::reportBusyState(state); }

platform::CIniFile& settingsFile() { return *CInterfaceSettings::settingsFile(); }

void showMonitor(CInterface& line, bool visible)
{
    if (TComMonitor* monitor = line.getMonitor())
        monitor->SetVisible(visible);
}

CExceptions noConnection(int line) { return CExceptions(SLanguageManager::getText(1342), kClass, kClass, line); }

} // namespace

const QString CDeviceOstra2::kFirmware = QStringLiteral("2.05.5");

// --- construction and destruction ---

CDeviceOstra2::CDeviceOstra2(int modbusAddress, CInterfaceSettings* settings) : CDeviceNew(modbusAddress, settings)
{
    deviceType = enumDeviceType::Ostra2;
    modeFlag = false;
    if (hasPortError())
        return;
    // The port's traffic monitor shows the start-up dialogue; it is hidden once the start is whole
    // and stays open when the start fails, so that the user sees how far the instrument answered.
    showMonitor(requirePort(), true);
    this->modbusAddress = modbusAddress;
    ostraProtocol = std::make_unique<CProtocolOstra>();

    bool answered = setInterface();
    softwareVersion = kFirmware;
    loadRegisterSet(softwareVersion);
    if (!answered)
        answered = setInterface();
    if (!answered) {
        name.clear();
        if (paramDump)
            paramDump->SetValue(QString(), 17);
        modeFlag = false;
        return;
    }

    modeFlag = setMode(1);
    waitMilliseconds(500, false);

    protocol = ostraProtocol.get();
    eepromMap.assign(std::begin(kEepromMap), std::end(kEepromMap));

    // A read that brings no value leaves the instrument without a name, as one that never answered.
    auto readOrEmpty = [this](int id) {
        try {
            return getValueAsString(enumOrderID(id), kReport);
        } catch (const CPortLost&) {
            throw;
        } catch (...) {
            return QString();
        }
    };
    const QString unitCode = readOrEmpty(kFlowUnitCode);
    const QString decimals = readOrEmpty(kFlowDecimals);
    const QString divisor = readOrEmpty(kFlowDivisor);
    if (unitCode.isEmpty() || decimals.isEmpty() || divisor.isEmpty())
        return;
    flowUnitCode = static_cast<qint16>(strToInt(unitCode) & 0xffff);
    flowDecimals = static_cast<qint16>(strToInt(decimals) & 0xffff);
    flowDivisor = static_cast<qint16>(strToInt(divisor) & 0xffff);

    name = readOrEmpty(17);
    if (name == QLatin1String("0") || name.isEmpty()) {
        // An empty first answer is stored; without clearing it the second try would not ask.
        if (paramDump)
            paramDump->SetValue(QString(), 17);
        name = readOrEmpty(17);
    }
    if (name == QLatin1String("0") || name.isEmpty() || (flowDecimals == 0 && flowDivisor == 0))
        return;

    if (paramDump) {
        paramDump->SetValue(QString::number(flowUnitCode), kFlowUnitCode);
        paramDump->SetValue(QString::number(flowDecimals), kFlowDecimals);
        paramDump->SetValue(QString::number(flowDivisor), kFlowDivisor);
    }
    // Without the whole image the start stops here, as without a serial number.
    if (!loadImage())
        return;
    setValueAsInt(OID_Einheit_Ticks_SCCM, 0, kReport);
    showMonitor(requirePort(), false);
}

CDeviceOstra2::~CDeviceOstra2()
{
    if (modeFlag) {
        // The instrument leaves its service mode. Removed while the program runs, it tells the user
        // so, as a switch-off does; when the program closes, no box may stand alone after the main
        // window has gone, and the reply check stays quiet too.
        try {
            if (isLeavingWithProgram())
                ostraProtocol->setMode(requirePort(), 2, false, false);
            else
                setMode(2);
        } catch (...) {
            // The instrument is gone; there is nobody left to tell.
        }
    }
    protocol = nullptr;
    ostraProtocol.reset();
    eepromMap.clear();
}

CInterface& CDeviceOstra2::requirePort() const
{
    checkOwner("CDeviceOstra2::requirePort");
    CInterface* line = hasPortError() ? nullptr : getInterface();
    if (!line)
        throw noConnection(__LINE__);
    return *line;
}

void CDeviceOstra2::requireProtocol() const
{
    // Without the handshake there is no coder, and nothing may be written to the instrument.
    if (!protocol)
        throw noConnection(__LINE__);
}

// --- command layer ---

bool CDeviceOstra2::setInterface()
{
    CInterface& line = requirePort();
    return ostraProtocol->setInterface(line);
}

bool CDeviceOstra2::setMode(int mode)
{
    CInterface& line = requirePort();
    bool echoed = ostraProtocol->setMode(line, mode, true);
    if (mode == 1) {
        // The instrument needs a while to enter its service mode; the GUI must not poll meanwhile.
        setGuiState(CGuiState::STATE_BUSY);
        waitMilliseconds(2000, true);
        setGuiState(CGuiState::STATE_IDLE);
    } else {
        platform::messageBox(nullptr, SLanguageManager::getText(90), SLanguageManager::getText(91),
                             platform::MsgButtons::Ok, platform::MsgIcon::None);
    }
    return echoed;
}

bool CDeviceOstra2::readEEPROM(uint8_t* destination, const QString& lastAddress)
{
    CInterface& line = requirePort();
    auto lock = line.lockExchange();
    const int last = hexStringToInt(lastAddress);
    const int expected = last + 1;
    if (last < 0 || expected > CSerialOstra::kMaxReceive)
        throw CExceptions(SLanguageManager::getText(1191).arg(lastAddress), kClass, kClass, __LINE__);
    const int got = ostraProtocol->readMemory(line, lastAddress, last, destination);

    // The dump lists the bytes received, 16 to a line; an incomplete last line is left out.
    QByteArray dump;
    for (int first = 0; first + 16 <= got; first += 16) {
        QByteArray text = QByteArray::number(first + 1) + ": ";
        for (int k = 0; k < 16; ++k)
            text += QByteArray::number(destination[first + k]) + ' ';
        dump += text + "\r\n";
    }
    // A diagnostic copy only: a dump that cannot be written does not stop the read.
    platform::saveWholeFile(platform::programFolder() + QStringLiteral("REEPROM.txt"), dump);
    return got == expected;
}

bool CDeviceOstra2::writeEEPROMBlock(const uint8_t* source, const QString& lastAddress)
{
    CInterface& line = requirePort();
    return ostraProtocol->writeMemory(line, lastAddress, hexStringToInt(lastAddress), source);
}

QString CDeviceOstra2::readBytes(int address, int count, int castType, bool report)
{
    CInterface& line = requirePort();
    return ostraProtocol->readBytes(line, address, count, castType, report);
}

QString CDeviceOstra2::readBytesOf(enumOrderID id, int count, bool report)
{
    try {
        return readBytes(getRegisterAddress(id), count, int(getCastType(id)), report);
    } catch (const CExceptions& e) {
        // A byte that did not come (code 2) or was refused gives the parameter no value.
        const bool missing = e.count() > 0 && e.first().getCode() == 2;
        throw CReadFailed(int(id), missing ? TReadResult::Outcome::NoAnswer : TReadResult::Outcome::Refused, 0,
                          e.count() > 0 ? e.first().getMessage() : QString());
    }
}

bool CDeviceOstra2::writeBytes(int address, const QString& value, int count, int castType, bool report)
{
    CInterface& line = requirePort();
    requireProtocol();
    return ostraProtocol->writeBytes(line, address, value, count, castType, report);
}

QString CDeviceOstra2::readFlowTicks()
{
    CInterface& line = requirePort();
    return ostraProtocol->readFlowTicks(line);
}

bool CDeviceOstra2::loadImage()
{
    requireProtocol();
    std::vector<uint8_t> image(kImageSize, 0);
    const bool complete = readEEPROM(image.data(), kImageEnd);
    waitMilliseconds(500, false);
    // Values decoded from a short read would be zeros the instrument does not hold.
    if (!complete)
        return false;
    for (const TEepromEntry& entry : eepromMap) {
        const int id = int(entry.orderId);
        if (id == 17 || id == kFlowDivisor || id == kFlowUnitCode || id == kFlowDecimals)
            continue;
        const QString text = ostraProtocol->readValue(image.data() + entry.address, entry.castType, 0);
        if (paramDump)
            paramDump->SetValue(text, id);
    }
    return true;
}

quint16 CDeviceOstra2::checksumOf(const uint8_t* image)
{
    quint32 sum = 1;
    for (int a = 0; a < kChecksumAddress; ++a)
        sum += image[a];
    return static_cast<quint16>(sum & 0xffff);
}

void CDeviceOstra2::writeLUTBlocks(const float* const tables[kLookupBlocks])
{
    requireProtocol();
    CInterface& line = requirePort();
    auto lock = line.lockExchange();
    std::vector<uint8_t> image(kImageSize, 0);
    // The checksum covers the configuration behind the tables, so that part must come whole.
    if (!readEEPROM(image.data(), kUploadReadEnd))
        throw CExceptions(SLanguageManager::getText(1343), kClass, kClass, __LINE__);
    waitMilliseconds(500, false);
    // Values 0 to 254 of each block are the table; value 255 keeps the word the instrument sent.
    for (int k = 0; k < kLookupBlocks; ++k)
        for (int i = 0; i < kWrittenValues; ++i) {
            QString message;
            if (!CProtocolOstra::fitsField(formatFloat(QStringLiteral("%f"), double(tables[k][i])), enumCastType(6),
                                           &message))
                throw CExceptions(SLanguageManager::getText(1344).arg(k).arg(i).arg(message), kClass, kClass, __LINE__);
        }
    for (int i = 0; i < kWrittenValues; ++i)
        for (int k = 0; k < kLookupBlocks; ++k)
            ostraProtocol->writeValue(formatFloat(QStringLiteral("%f"), double(tables[k][i])),
                                      image.data() + 512 * k + 2 * i, enumCastType(6), 2);
    // A valid checksum behind a broken write would make the broken tables look good.
    if (!writeEEPROMBlock(image.data(), kUploadWriteEnd))
        throw CExceptions(SLanguageManager::getText(1345), kClass, kClass, __LINE__);
    if (!setValueAsInt(enumOrderID(kChecksum), checksumOf(image.data()), kReport))
        throw CExceptions(SLanguageManager::getText(1346), kClass, kClass, __LINE__);
    // The store now holds what the instrument holds.
    if (paramDump)
        for (int k = 0; k < kLookupBlocks; ++k)
            paramDump->SetValue(ostraProtocol->readValue(image.data() + 512 * k, enumCastType(7), 0),
                                kLookupBlock0 + k);
}

// --- values ---

QString CDeviceOstra2::getUnitText() const
{
    if (flowUnitCode >= 0 && flowUnitCode < static_cast<int>(std::size(kUnitTexts)))
        return QString::fromLatin1(kUnitTexts[flowUnitCode]);
    return QStringLiteral("keine");
}

QString CDeviceOstra2::flowText(double flow) const
{
    // Fixed with three decimals and thousands separators while it has at most seven digits before
    // the decimal mark; the general format beyond that.
    QString text = formatFixed(QString(), 3, 7, flow);
    if (text.contains(QLatin1Char('E')) || text.contains(QLatin1String("N")))
        return text;
    const QChar decimal = platform::decimalSeparator();
    qsizetype point = text.indexOf(decimal);
    if (point < 0)
        point = text.size();
    const qsizetype digitsStart = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype at = point - 3; at > digitsStart; at -= 3)
        text.insert(at, platform::thousandSeparator());
    return text;
}

QString CDeviceOstra2::readFlow()
{
    QString ticksText;
    try {
        ticksText = readFlowTicks();
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        ticksText.clear();
    }
    // A failed read, or a divisor of 0, gives no flow.
    if (ticksText.isEmpty() || flowDivisor == 0)
        throw CReadFailed(20, TReadResult::Outcome::NoAnswer);
    const int zeroCut = strToInt(getValueAsString(enumOrderID(kZeroCut), kReport));
    const float ticks = strToFloat(ticksText);
    float flow = 0.0f;
    if (!((ticks >= 0 && zeroCut > ticks) || (ticks < 0 && zeroCut < ticks))) {
        // One division by the power of ten: a rounding per decimal place could tip the last shown
        // digit away from the value the instrument means.
        float powerOfTen = 1.0f;
        for (int d = 0; d < std::abs(int(flowDecimals)); ++d)
            powerOfTen *= 10.0f;
        flow = static_cast<float>(strToInt(ticksText)) / static_cast<float>(flowDivisor);
        flow = flowDecimals >= 0 ? flow / powerOfTen : flow * powerOfTen;
    }
    return flowText(double(flow));
}

QString CDeviceOstra2::readParameter(enumOrderID id, bool report)
{
    const int n = int(id);
    const int count = getRegisterCount(id);
    switch (n) {
    case 20: return readFlow();
    case 21: return getUnitText();
    case 72: return QStringLiteral("50");
    case 87: return QStringLiteral("1");
    case kFlowDivisor:
    case kFlowUnitCode:
    case kFlowDecimals: return readBytesOf(id, count, report);
    default:
        if (n >= 229 && n <= 236)
            return QString();
        return readBytesOf(id, 2 * count, report);
    }
}

QString CDeviceOstra2::getValueAsString(enumOrderID id, bool report)
{
    checkOwner("CDeviceOstra2::getValueAsString");
    int n = int(id);
    if (isUnanswered(n))
        return QStringLiteral("-1");
    QString value;
    try {
        if (n == 71) {
            n = kConfig242; // the instrument keeps this one in the place of 242
        } else if (isAlwaysRead(n)) {
            // no stored value counts
        } else if (paramDump) {
            if (n == kLookupBlock0) {
                // A failed image read leaves the tables stored before; those are the answer then.
                try {
                    loadImage();
                } catch (...) {
                }
            }
            value = paramDump->GetValue(n);
            const bool keptAsIs = n == 17 || (n >= 229 && n <= 236);
            if (!keptAsIs && value == QLatin1String("0"))
                value.clear();
        }
    } catch (const CPortLost&) {
        // A lost port is no value at hand either; the read below meets it again.
        value.clear();
    } catch (...) {
        value.clear();
    }
    if (!value.isEmpty())
        return value;

    try {
        waitMilliseconds(40, false);
        value = readParameter(enumOrderID(n), report);
        if (paramDump && !value.isEmpty())
            paramDump->SetValue(value, n);
        return value;
    } catch (const CPortLost&) {
        throw;
    } catch (const CRefusal&) {
        throw;
    } catch (CExceptions& e) {
        e.add(SLanguageManager::getText(481), kClass, kClass, __LINE__);
        throw;
    } catch (const std::exception& e) {
        throw CExceptions(SLanguageManager::getText(481) + exceptionText(e), kClass, kClass, __LINE__);
    } catch (...) {
        throw CExceptions(SLanguageManager::getText(481), kClass, kClass, __LINE__);
    }
}

int CDeviceOstra2::getValueAsInt(enumOrderID id, bool report) { return strToInt(getValueAsString(id, report)); }

double CDeviceOstra2::getValueAsFloat(enumOrderID id, bool report)
{
    return double(strToFloat(getValueAsString(id, report)));
}

QString CDeviceOstra2::readValueFromDevice(enumOrderID id) { return getValueAsString(id, kReport); }

QString CDeviceOstra2::getSerialNumber(bool fromDevice)
{
    if (!fromDevice)
        return name;
    return readBytesOf(OID_SerialNumber, 2 * getRegisterCount(OID_SerialNumber), kNoReport);
}

bool CDeviceOstra2::setValueAsString(enumOrderID id, const QString& value, bool report)
{
    checkOwner("CDeviceOstra2::setValueAsString");
    const int n = int(id);
    // Nothing is sent for these: the write did not happen (a restore passes over them by takesWrite).
    if (isNeverWritten(n))
        return false;
    if (n != int(OID_Einheit_Ticks_SCCM))
        requireProtocol();
    QString rangeMessage;
    if (n != int(OID_Einheit_Ticks_SCCM) && !CProtocolOstra::fitsField(value, getCastType(id), &rangeMessage)) {
        // A value the field cannot hold would reach the instrument as another number.
        platform::messageBox(nullptr, rangeMessage, SLanguageManager::getText(981), platform::MsgButtons::Ok,
                             platform::MsgIcon::None);
        return false;
    }
    const QString previous = paramDump ? paramDump->GetValue(n) : QString();
    if (paramDump)
        paramDump->SetValue(value, n);
    waitMilliseconds(40, false);
    if (n == int(OID_Einheit_Ticks_SCCM)) {
        auto entry = registerMaps.registerMap.find(id);
        if (entry != registerMaps.registerMap.end())
            entry->second.castType = enumCastType(value == QLatin1String("1;;;") ? 4 : 1);
        return true;
    }
    bool accepted = false;
    try {
        accepted = writeBytes(getRegisterAddress(id), value, 2 * getRegisterCount(id), int(getCastType(id)), report);
    } catch (...) {
        // The instrument may not hold the new value: the store must not claim it does.
        if (paramDump)
            paramDump->SetValue(previous, n);
        throw;
    }
    // Refused: the port showed the instrument's message; the store keeps what the instrument has.
    if (!accepted && paramDump)
        paramDump->SetValue(previous, n);
    return accepted;
}

bool CDeviceOstra2::takesWrite(enumOrderID id) const { return !isNeverWritten(int(id)); }

bool CDeviceOstra2::setValueAsFloat(enumOrderID id, double value, bool report)
{
    return setValueAsString(id, formatFloat(QStringLiteral("%f"), double(static_cast<float>(value))), report);
}

bool CDeviceOstra2::setValueAsInt(enumOrderID id, int value, bool report)
{
    return setValueAsString(id, QString::asprintf("%d", value), report);
}

TLutValues CDeviceOstra2::sendLUT(enumOrderID id, int /*table*/)
{
    TLutValues lut;
    lut.format = 2;
    int n = int(id);
    if (n == 55) {
        for (int i = 0; i < kLookupValues; ++i)
            lut.values[i] = float((i - 127) * 256);
        return lut;
    }
    if (n == 56)
        n = 231;
    if (n == 57)
        n = 235;
    QString text = getValueAsString(enumOrderID(n), kReport);
    if (text.isEmpty())
        throw CExceptions(SLanguageManager::getText(1347), kClass, kClass, __LINE__);
    for (int i = 0; i < kLookupValues; ++i) {
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
        const QString item = semicolon >= 0 ? text.left(semicolon) : text;
        text = semicolon >= 0 ? text.mid(semicolon + 1) : QString();
        lut.values[i] = strToFloat(item);
    }
    return lut;
}

// --- settings section ---

void CDeviceOstra2::saveSettings()
{
    CDeviceNew::saveSettings();
    if (!isSectionSafeSerial(name))
        return;
    platform::CIniFile& ini = settingsFile();
    const QString section = QStringLiteral("Device") + name;
    ini.writeString(section, QStringLiteral("interfaceName"), port ? port->getInterfaceName() : QString());
    ini.writeString(section, QStringLiteral("SoftwareVersion"), softwareVersion);
    ini.writeString(section, QStringLiteral("DeviceType"), QString::number(deviceTypeNumber(deviceType)));
    ini.writeString(section, QStringLiteral("ModbusAddress"), QString::number(modbusAddress));
    ini.writeString(section, QStringLiteral("DeviceIsOn"), deviceIsOn ? QStringLiteral("1") : QStringLiteral("0"));
    ini.flush();
}

void CDeviceOstra2::eraseSettings()
{
    if (!isSectionSafeSerial(name))
        return;
    platform::CIniFile& ini = settingsFile();
    const QString section = QStringLiteral("Device") + name;
    if (ini.sectionExists(section))
        ini.eraseSection(section);
}

// --- what the series does not support ---

void CDeviceOstra2::setModbusAddress(int) { throw CRefusal(QStringLiteral("Not yet implemented!")); }

bool CDeviceOstra2::changeModbusAddress(int) { throw CRefusal(QStringLiteral("Not yet implemented!")); }

void CDeviceOstra2::showMultiSample() { throw CRefusal(QStringLiteral("Not yet implemented!")); }

bool CDeviceOstra2::softReset() { throw CRefusal(QStringLiteral("Not yet implemented!")); }

void CDeviceOstra2::unimplementedOperation() { throw CRefusal(QStringLiteral("Not yet implemented!")); }

void CDeviceOstra2::receiveLUT(enumOrderID, TLutValues*, int)
{
    throw CRefusal(QStringLiteral("Funktion nicht benutzen bei Ostra!"));
}

void CDeviceOstra2::receiveLUTFromString(enumOrderID, const QString&, int)
{
    throw CRefusal(QStringLiteral("Funktion nicht benutzen bei Ostra!"));
}

bool CDeviceOstra2::setValueAtAddress(const QString&, quint16, enumCastType, bool) { return false; }

bool CDeviceOstra2::writeValue(enumOrderID, const QString&, bool) { return false; }

bool CDeviceOstra2::writeValueAtAddress(const QString&, quint16, enumCastType, bool) { return false; }

QString CDeviceOstra2::getValueAtAddress(quint16, enumCastType, bool) { return QString(); }

QStringList CDeviceOstra2::getValueList(enumOrderID, bool) { return QStringList(); }

bool CDeviceOstra2::isFunctionSelected(int) { return false; }

enumDeviceType CDeviceOstra2::getTypeNumber() { return enumDeviceType::Ostra2; }

void CDeviceOstra2::reservedOperation() {}
