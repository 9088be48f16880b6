#include "deviceNew.h"

#include "CException.h"
#include "CGuiState.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "CModbus.h"
#include "CPortFactory.h"
#include "CRegisterSetLoader.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TDocParamDump.h"
#include "UiService.h"

#include <QCoreApplication>
#include <QThread>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

namespace {

const QString kClass = QStringLiteral("CDeviceNew");
const QString kSource = QStringLiteral("deviceNew");

std::mutex g_busyStateMutex;
std::function<void(int)> g_busyStateHandler;

std::mutex g_portFactoryMutex;
std::shared_ptr<const CPortFactory> g_portFactory;

std::shared_ptr<const CPortFactory> portFactory()
{
    std::lock_guard<std::mutex> lock(g_portFactoryMutex);
    return g_portFactory;
}

void setGuiState(int state) { CDeviceNew::reportBusyState(state); }

// The thread check: on by default where assertions are (debug builds); the tests switch it on.
#ifndef NDEBUG
std::atomic<bool> g_threadCheck{true};
#else
std::atomic<bool> g_threadCheck{false};
#endif
std::mutex g_threadMutex;
QList<QThread *> g_busThreads;                        // guarded by g_threadMutex
std::function<void(const QString &)> g_threadFailure; // guarded by g_threadMutex

QString threadText(QThread *thread)
{
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread == app->thread())
        return QStringLiteral("the GUI thread");
    const QString name = thread ? thread->objectName() : QString();
    if (!name.isEmpty())
        return QStringLiteral("thread '%1'").arg(name);
    return QStringLiteral("thread 0x%1").arg(quintptr(thread), 0, 16);
}

// What a register map load hands to the device: its store's entries, the undo snapshots, the
// status text and the event pump between registers.
class DeviceSink : public IRegisterSetSink
{
public:
    explicit DeviceSink(TDocParamDump *store) : m_store(store) {}
    void clearParams() override
    {
        if (m_store)
            m_store->ClearParams();
    }
    void addParam(const TRegisterSetMb &reg, const QString &name) override
    {
        if (m_store)
            m_store->AddParam(
                TDevParam(int(reg.orderId), name, reg.registerAddress, int(reg.castType), QString(), false, 0, 0));
    }
    void registerProgress(int) override
    {
        // The register's bare index says nothing to a user: the status bar keeps the text of the
        // step that loads the map (the restore names the instrument being restored).
    }
    void saveUndoSnapshots() override
    {
        if (!m_store)
            return;
        const int undoMax = m_store->GetPropertyByName(QStringLiteral("UndoMax")).toInt();
        for (int k = 0; k < undoMax; ++k)
            m_store->SaveUndoAt(k);
    }

private:
    TDocParamDump *m_store;
};

// Holds the GUI state busy for a scope, also when it is left by an exception.
class BusyScope
{
public:
    BusyScope() { setGuiState(CGuiState::STATE_BUSY); }
    ~BusyScope() { setGuiState(CGuiState::STATE_IDLE); }
};

} // namespace

void CDeviceNew::setBusyStateHandler(std::function<void(int state)> handler)
{
    std::lock_guard<std::mutex> lock(g_busyStateMutex);
    g_busyStateHandler = std::move(handler);
}

void CDeviceNew::setPortFactory(std::shared_ptr<const CPortFactory> factory)
{
    std::lock_guard<std::mutex> lock(g_portFactoryMutex);
    g_portFactory = std::move(factory);
}

void CDeviceNew::reportBusyState(int state)
{
    std::function<void(int)> handler;
    {
        std::lock_guard<std::mutex> lock(g_busyStateMutex);
        handler = g_busyStateHandler;
    }
    if (handler)
        handler(state);
}

// --- the thread contract ---

void CDeviceNew::setThreadCheck(bool on) { g_threadCheck = on; }

bool CDeviceNew::threadCheckOn() { return g_threadCheck; }

void CDeviceNew::setThreadCheckFailure(std::function<void(const QString &message)> handler)
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_threadFailure = std::move(handler);
}

void CDeviceNew::busThreadStarted(QThread *thread)
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (thread && !g_busThreads.contains(thread))
        g_busThreads.append(thread);
}

void CDeviceNew::busThreadEnded(QThread *thread)
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_busThreads.removeAll(thread);
}

bool CDeviceNew::onBusThread()
{
    QThread *current = QThread::currentThread();
    std::lock_guard<std::mutex> lock(g_threadMutex);
    return g_busThreads.contains(current);
}

void CDeviceNew::handToBus() { m_onBus = true; }

void CDeviceNew::takeFromBus()
{
    m_maker = std::this_thread::get_id();
    m_onBus = false;
}

void CDeviceNew::checkOwner(const char *operation) const
{
    if (!g_threadCheck)
        return;
    QThread *current = QThread::currentThread();
    bool busRuns = false;
    bool onBus = false;
    std::function<void(const QString &)> failure;
    {
        std::lock_guard<std::mutex> lock(g_threadMutex);
        busRuns = !g_busThreads.isEmpty();
        onBus = g_busThreads.contains(current);
        failure = g_threadFailure;
    }
    QString owner;
    if (m_onBus) {
        if (!busRuns || onBus)
            return;
        owner = QStringLiteral("the bus thread");
    } else {
        if (m_maker.load() == std::this_thread::get_id())
            return;
        owner = QStringLiteral("the thread that made it");
    }
    const QString message = QStringLiteral("%1 used on %2, but the device belongs to %3")
                                .arg(QLatin1String(operation), threadText(current), owner);
    if (failure)
        failure(message);
    else
        qFatal("%s", qPrintable(message));
}

CDeviceNew::CDeviceNew(int /*modbusAddress*/, CInterfaceSettings *settings)
{
    platform::HourglassScope hourglass;
    portError = true;
    if (settings && settings->interfaceType == 0) {
        try {
            const std::shared_ptr<const CPortFactory> factory = portFactory();
            if (!factory)
                throw CRefusal(QStringLiteral("no port factory"));
            port = factory->makePort(settings);
        } catch (...) {
            port.reset();
            throw CRefusal(QStringLiteral("Error while initiating Interface"));
        }
        portError = !port || port->notOpen;
    }
    paramDump = std::make_unique<TDocParamDump>(nullptr, QString());
    paramDump->SetDevice(this);
}

CDeviceNew::CDeviceNew() = default;

CDeviceNew::~CDeviceNew() = default;

void CDeviceNew::setModbusAddress(int address) { modbusAddress = address; }

bool CDeviceNew::setValueAtAddress(const QString &, quint16, enumCastType, bool) { return false; }

QString CDeviceNew::formatVersion(quint16 word)
{
    return QString::asprintf("%d.%d.%02d", (word >> 8) & 0xFF, (word >> 4) & 0x0F, word & 0x0F);
}

QString CDeviceNew::getSerialNumber(bool fromDevice)
{
    return fromDevice ? getValueAsString(OID_SerialNumber, kNoReport) : name;
}

void CDeviceNew::setSerialNumber(const QString &text, bool toDevice)
{
    name = text;
    if (toDevice)
        setValueAsString(OID_SerialNumber, text, kReport);
}

QString CDeviceNew::getTypeCode(bool reread)
{
    checkOwner("CDeviceNew::getTypeCode");
    if (!reread && !typeCode.isEmpty())
        return typeCode;
    const QString second = getValueAsString(OID_TypeCode2, kReport);
    const QString first = getValueAsString(OID_TypeCode1, kReport);
    QString code = first + second;
    // "-" before the 4th and then before the 9th character; a text too short gets it at its end
    code.insert(qMin(3, int(code.size())), QLatin1Char('-'));
    code.insert(qMin(8, int(code.size())), QLatin1Char('-'));
    typeCode = code.left(13);
    return typeCode;
}

void CDeviceNew::syncLutAccess() {}

enumOrderID CDeviceNew::getOrderIdByAddress(quint16 address)
{
    for (const auto &entry : registerMaps.registerMap)
        if (entry.second.registerAddress == address)
            return entry.first;
    return OID_SensorTestMode;
}

QString CDeviceNew::getValueAsString(enumOrderID id, bool)
{
    throw CReadFailed(int(id), TReadResult::Outcome::NoAnswer);
}

QString CDeviceNew::getValueAtAddress(quint16 address, enumCastType, bool)
{
    throw CReadFailed(address, TReadResult::Outcome::NoAnswer);
}

QString CDeviceNew::readValueFromDevice(enumOrderID id) { throw CReadFailed(int(id), TReadResult::Outcome::NoAnswer); }

void CDeviceNew::saveSettings()
{
    if (port)
        port->saveSettings();
}

void CDeviceNew::receiveLUTFromString(enumOrderID, const QString &, int) {}

void CDeviceNew::setPIDSets(const TPidSets &) {}

void CDeviceNew::writeLUTBlocks(const float *const[8]) { throw CRefusal(SLanguageManager::getText(1187)); }

bool CDeviceNew::applyParamDump(const TDocParamDump &) { return false; }

int CDeviceNew::getVariant() { return variant; }

bool CDeviceNew::unlock() { return true; }

QString CDeviceNew::scaleToDisplay(const QString &text) { return text; }

QString CDeviceNew::scaleToDevice(const QString &text) { return text; }

QString CDeviceNew::convertBeforeWrite(enumOrderID, const QString &text) { return text; }

QString CDeviceNew::convertBeforeWriteAtAddress(quint16, const QString &text) { return text; }

QString CDeviceNew::convertAfterRead(enumOrderID, const QString &text) { return text; }

QString CDeviceNew::convertAfterReadAtAddress(quint16, const QString &text) { return text; }

bool CDeviceNew::takesWrite(enumOrderID) const { return true; }

bool CDeviceNew::answersRead(enumOrderID id) const { return hasRegister(id); }

// --- checked reads and writes ---

namespace {

TReadResult failureOf(TReadResult::Outcome outcome, quint8 code, const QString &detail)
{
    TReadResult result;
    result.outcome = outcome;
    result.code = code;
    result.text = detail;
    return result;
}

// The outcome of the failure being handled (call inside a catch block).
void noteCaught(TReadResult &result)
{
    try {
        throw;
    } catch (const CReadFailed &failed) {
        result.outcome = failed.outcome();
        result.code = failed.code();
        result.text = failed.detail();
    } catch (const CPortLost &lost) {
        result.outcome = TReadResult::Outcome::PortLost;
        result.errorNumber = lost.getNumber();
    } catch (const CRefusal &refusal) {
        result.outcome = TReadResult::Outcome::Refused;
        result.text = refusal.getText();
    } catch (const CExceptions &errors) {
        // code 2: the port received less than the answer's length
        const bool short_ = errors.count() > 0 && errors.first().getCode() == 2;
        result.outcome = short_ ? TReadResult::Outcome::NoAnswer : TReadResult::Outcome::Refused;
        result.text = errors.count() > 0 ? errors.first().getMessage() : QString();
    } catch (const std::exception &error) {
        result.outcome = TReadResult::Outcome::Refused;
        result.text = QString::fromLocal8Bit(error.what());
    } catch (...) {
        result.outcome = TReadResult::Outcome::Refused;
    }
}

} // namespace

namespace {

// The failure's text in the language shown; where the texts are not at hand, a plain one, so that the
// failure is thrown all the same.
QString readFailureText(int id, const TReadResult &result)
{
    try {
        return devicejob::failureText(id, result, false);
    } catch (...) {
        return QStringLiteral("Parameter %1: no value").arg(id);
    }
}

} // namespace

CReadFailed::CReadFailed(int id, TReadResult::Outcome outcome, quint8 code, const QString &detail)
    : CRefusal(readFailureText(id, failureOf(outcome, code, detail))), m_id(id), m_outcome(outcome), m_code(code),
      m_detail(detail)
{}

void CDeviceNew::failMissing(int id)
{
    QString detail;
    try {
        detail = SLanguageManager::getText(1183);
    } catch (...) {
    }
    throw CReadFailed(id, TReadResult::Outcome::Refused, 0, detail);
}

void CDeviceNew::failRead(int id) const
{
    throw CReadFailed(id, m_lastRefused ? TReadResult::Outcome::Refused : TReadResult::Outcome::NoAnswer,
                      m_lastRefused ? m_lastExceptionCode : 0);
}

TReadResult CDeviceNew::readChecked(enumOrderID id, bool report)
{
    return checkedRead([this, id, report] { return getValueAsString(id, report); });
}

TReadResult CDeviceNew::readInstrumentChecked(enumOrderID id)
{
    return checkedRead([this, id] { return readValueFromDevice(id); });
}

TReadResult CDeviceNew::readTableChecked(enumOrderID id, int table)
{
    return checkedRead([this, id, table] { return getLUTAsString(id, table); });
}

TReadResult CDeviceNew::checkedRead(const std::function<QString()> &read)
{
    TReadResult result;
    const unsigned failedBefore = m_failedReads;
    try {
        result.value = read();
    } catch (...) {
        noteCaught(result);
        result.value.clear();
        return result;
    }
    // a read that swallowed a failed exchange of the road gave no value either
    if (m_failedReads != failedBefore) {
        result.value.clear();
        result.outcome = m_lastRefused ? TReadResult::Outcome::Refused : TReadResult::Outcome::NoAnswer;
        result.code = m_lastRefused ? m_lastExceptionCode : 0;
    }
    return result;
}

TReadResult CDeviceNew::writeChecked(enumOrderID id, const QString &value, bool report)
{
    TReadResult result;
    if (!takesWrite(id)) {
        // the model never sends it: nothing reached the instrument
        result.outcome = TReadResult::Outcome::Refused;
        return result;
    }
    m_lastRefused = false;
    m_lastExceptionCode = 0;
    try {
        if (setValueAsString(id, value, report))
            return result;
    } catch (...) {
        noteCaught(result);
        return result;
    }
    result.outcome = m_lastRefused ? TReadResult::Outcome::Refused : TReadResult::Outcome::NoAnswer;
    result.code = m_lastRefused ? m_lastExceptionCode : 0;
    return result;
}

// --- register map ---

void CDeviceNew::loadRegisterSet(const QString &version)
{
    checkOwner("CDeviceNew::loadRegisterSet");
    BusyScope busy;
    DeviceSink sink(paramDump.get());
    CRegisterSetLoader loader(registerMaps, &sink);
    loader.load(version);
}

quint16 CDeviceNew::getRegisterAddress(enumOrderID id) const
{
    const auto it = registerMaps.registerMap.find(id);
    return it == registerMaps.registerMap.end() ? 0 : it->second.registerAddress;
}

quint16 CDeviceNew::getRegisterCount(enumOrderID id) const
{
    const auto it = registerMaps.registerMap.find(id);
    return it == registerMaps.registerMap.end() ? 0 : it->second.registerCount;
}

enumCastType CDeviceNew::getCastType(enumOrderID id) const
{
    const auto it = registerMaps.registerMap.find(id);
    return it == registerMaps.registerMap.end() ? CAST_NONE : it->second.castType;
}

quint16 CDeviceNew::getCastRegisterCount(enumCastType castType) const
{
    const auto it = registerMaps.castMap.find(castType);
    return it == registerMaps.castMap.end() ? 0 : it->second.registerCount;
}

bool CDeviceNew::hasRegister(enumOrderID id) const { return registerMaps.registerMap.count(id) > 0; }

QList<TRegisterSetMb> CDeviceNew::getRegisterSets() const
{
    QList<TRegisterSetMb> list;
    for (const auto &entry : registerMaps.registerMap)
        list.append(entry.second);
    return list;
}

const CInterfaceSettings *CDeviceNew::getInterfaceSettings() const { return port ? port->getSettings() : nullptr; }

// --- parameter store ---

void CDeviceNew::clearParamStore()
{
    checkOwner("CDeviceNew::clearParamStore");
    if (paramDump)
        paramDump->ClearValues();
}

namespace {

// The parameters whose values belong to the lookup table selected (LutAccess, LutSelect).
QList<int> perTableValues()
{
    QList<int> ids = {21, 27, 28, 29, 34, 35, 88};
    for (int id = 52; id <= 85; ++id)
        ids.append(id);
    return ids;
}

// Selector registers and the parameters behind them: a stored value of one of those belongs to the
// table or set the selector showed when it was read, so a write of the selector forgets them.
struct TSelector {
    int id;
    QList<int> behind;
};

const QList<TSelector> &selectors()
{
    static const QList<TSelector> list = {
        {52, perTableValues()},      // LutAccess: the table read and written
        {87, perTableValues()},      // LutSelect: the table in use
        {78, {79, 80, 81, 82}},      // PidAccess: the flow controller's PID set
        {195, {196, 197, 198, 199}}, // Press_PIDAccess: the pressure controller's PID set
    };
    return list;
}

} // namespace

void CDeviceNew::invalidateCachedValues()
{
    checkOwner("CDeviceNew::invalidateCachedValues");
    if (!paramDump)
        return;
    for (int id : perTableValues())
        paramDump->SetValue(QString(), id);
}

void CDeviceNew::forgetStoredValue(enumOrderID id)
{
    checkOwner("CDeviceNew::forgetStoredValue");
    if (paramDump)
        paramDump->SetValue(QString(), int(id));
}

void CDeviceNew::forgetBehindSelectors(quint16 address, quint16 count)
{
    if (!paramDump)
        return;
    for (const TSelector &selector : selectors()) {
        const enumOrderID id = enumOrderID(selector.id);
        if (!hasRegister(id))
            continue;
        const quint16 at = getRegisterAddress(id);
        if (at < address || at >= address + qMax<int>(count, 1))
            continue;
        for (int behind : selector.behind)
            paramDump->SetValue(QString(), behind);
    }
}

// --- lookup tables ---

QString CDeviceNew::getLUTAsString(enumOrderID id, int table)
{
    const TLutValues lut = sendLUT(id, table);
    QString text;
    const QChar decimal = platform::decimalSeparator();
    for (int i = 0; i < 256; ++i) {
        // The shortest text that reads back to the same float: a table written back from its text
        // must not change the calibration.
        const float value = lut.values[i];
        char buffer[40];
        int length = 0;
        if (!std::isfinite(value)) {
            text += formatSignificant(double(value)) + QLatin1Char(';');
            continue;
        }
        length = int(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer);
        // Next to the largest float the shortest text lies beyond it and would not read back as a
        // float; the exact decimal form of the value does.
        if (std::fabs(std::strtod(std::string(buffer, size_t(length)).c_str(), nullptr)) > double(FLT_MAX))
            length = std::snprintf(buffer, sizeof buffer, "%.17g", double(value));
        text += QString::fromLatin1(buffer, length).replace(QLatin1Char('.'), decimal) + QLatin1Char(';');
    }
    return text;
}

void CDeviceNew::convertLUT(TLutValues *lut, int target)
{
    if (!lut)
        return;
    const TLutValues source = *lut;
    const bool fromCommon = source.format >= 4 && source.format <= 6;
    const double fullScale = 32512.0; // 0x7F00, full scale of the Vireo4-6 layout
    switch (target) {
    case 2:
        if (fromCommon) {
            for (int i = 0; i < 256; ++i)
                lut->values[i] = source.values[255 - i];
            lut->format = 2;
        }
        break;
    case 3:
        if (fromCommon) {
            // the upper half of the source scaled down gives points 0..127 (127 is full scale, 1);
            // the points behind them keep the source's values, which no Vireo3 table uses
            for (int i = 128; i < 256; ++i)
                lut->values[i - 128] = float(double(source.values[i]) / fullScale);
            for (int i = 128; i < 256; ++i)
                lut->values[i] = source.values[i];
            lut->format = 3;
        }
        break;
    case 4:
    case 5:
    case 6:
        if (source.format == 2) {
            for (int i = 0; i < 256; ++i)
                lut->values[i] = source.values[255 - i];
            lut->format = 4;
        } else if (source.format == 3) {
            for (int d = 0; d <= 126; ++d)
                lut->values[d] = float(double(source.values[126 - d]) * -fullScale);
            lut->values[127] = 0.0f;
            for (int j = 0; j <= 126; ++j)
                lut->values[128 + j] = float(double(source.values[j]) * fullScale);
            lut->values[255] = float(fullScale);
            lut->format = 4;
        }
        break;
    default: break;
    }
}

// --- the Modbus road ---

void CDeviceNew::afterExchange(const TModbusAnswer &answer)
{
    const bool refused = answer.outcome == TModbusAnswer::Outcome::refused;
    m_lastRefused = refused;
    m_lastExceptionCode = refused ? answer.exceptionCode : 0;
    // The instrument asks for the access code: give it, and leave the refusal as the answer of the
    // exchange that met it. The unlock's own exchanges never unlock again.
    if (!refused || answer.exceptionCode != 128 || m_unlocking)
        return;
    m_unlocking = true;
    try {
        unlock();
    } catch (...) {
        m_unlocking = false;
        m_lastRefused = true;
        m_lastExceptionCode = answer.exceptionCode;
        throw;
    }
    m_unlocking = false;
    m_lastRefused = true;
    m_lastExceptionCode = answer.exceptionCode;
}

QStringList CDeviceNew::modbusRead(quint16 address, quint16 count, enumCastType castType, TExchangeChecks checks,
                                   unsigned waitMs, bool *good)
{
    checkOwner("CDeviceNew::modbusRead");
    if (good)
        *good = false;
    m_lastRefused = false;
    m_lastExceptionCode = 0;
    // a port that never opened has no line to ask
    if (!port || port->notOpen || !modbus) {
        ++m_failedReads;
        return {QStringLiteral("0")};
    }
    const TModbusAnswer answer = modbus->readRegisters(*port, quint8(modbusAddress), address, count, castType, checks,
                                                       waitMs);
    afterExchange(answer);
    if (!answer.good()) {
        ++m_failedReads;
        return {QStringLiteral("0")};
    }
    if (good)
        *good = true;
    return answer.values;
}

QString CDeviceNew::readParameter(enumOrderID id, TExchangeChecks checks)
{
    bool good = false;
    const QStringList values = modbusRead(getRegisterAddress(id), getRegisterCount(id), getCastType(id), checks, 20,
                                          &good);
    // a missing, garbled or refused answer is no value: not kept, not the name, not returned
    if (!good)
        failRead(int(id));
    // the store holds the value as the user sees it
    const QString text = convertAfterRead(id, values.value(0));
    platform::sleepMs(20);
    if (paramDump)
        paramDump->SetValue(text, int(id));
    if (id == OID_SerialNumber)
        name = text;
    return text;
}

bool CDeviceNew::modbusWrite(quint8 functionCode, quint16 address, quint16 count, const QStringList &values,
                             enumCastType castType, TExchangeChecks checks, unsigned waitMs, unsigned afterMs)
{
    checkOwner("CDeviceNew::modbusWrite");
    m_lastRefused = false;
    m_lastExceptionCode = 0;
    if (!port || port->notOpen || !modbus)
        return false;
    // Whether or not the instrument takes a selector, the values stored behind it may now belong to
    // another table or set: their next read asks the instrument. Every write road passes here.
    forgetBehindSelectors(address, count);
    const TModbusAnswer answer = modbus->writeRegisters(*port, quint8(modbusAddress), functionCode, address, count,
                                                        values, castType, checks, waitMs);
    afterExchange(answer);
    platform::sleepMs(afterMs);
    return answer.good();
}

bool CDeviceNew::storeAndWrite(enumOrderID id, const QString &shown, const QString &value, quint8 functionCode,
                               bool report, bool alwaysWrite, unsigned waitMs)
{
    checkOwner("CDeviceNew::storeAndWrite");
    // Sent also when the store holds the same text: the store remembers what was last read or
    // written, which the instrument need not hold any more.
    const bool keep = paramDump && !alwaysWrite;
    bool ok = false;
    try {
        ok = modbusWrite(functionCode, getRegisterAddress(id), getRegisterCount(id), {value}, getCastType(id),
                         checksIf(report), waitMs, 20);
    } catch (...) {
        if (keep)
            paramDump->SetValue(QString(), int(id));
        throw;
    }
    if (keep)
        paramDump->SetValue(ok ? shown : QString(), int(id));
    return ok;
}
