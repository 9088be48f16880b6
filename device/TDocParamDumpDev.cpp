#include "TDocParamDumpDev.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "StoredNumber.h"
#include "TDocMessages.h"
#include "deviceNew.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>

const QString TDocParamDumpDev::kNotCompared = QStringLiteral("N/A");
const QString TDocParamDumpDev::kFailed = QStringLiteral("Error");

namespace {

const QString kClass = QStringLiteral("TDocParamDumpDev");

bool isTableCurve(int orderId) { return TDocParamDumpDev::IsTableCurve(orderId); }

// One equal step for every entry of a set: the progress counts entries, whatever each costs.
double stepOf(double entries) { return entries > 0 ? 100.0 / entries : 0.0; }

bool isNumberCast(int castType)
{
    switch (castType) {
    case CAST_FLOAT32:
    case CAST_FLOAT32_B:
    case CAST_UINT16:
    case CAST_UINT16_B:
    case CAST_UINT32:
    case CAST_INT16:
    case CAST_INT16_ARRAY_A:
    case CAST_INT16_ARRAY_B:
    case CAST_FLOAT_ARRAY:
    case CAST_INT16_ARRAY: return true;
    default: return false;
    }
}

bool isFloatCast(int castType) { return castType == CAST_FLOAT32 || castType == CAST_FLOAT32_B; }

bool isMarker(const QString &value)
{
    return value == TDocParamDumpDev::kNotCompared || value == TDocParamDumpDev::kFailed;
}

// The words "INF", "-INF" and "NAN" (any case, a sign allowed), as an instrument's read of a
// floating-point register gives them: a set keeps them, and the register's coding sends 0 for them.
bool isFloatWord(const QString &text)
{
    double v = 0;
    return storednumber::number(text, &v) && !std::isfinite(v);
}

// The range a whole-number register's coding takes, by cast type; false for a register of no whole
// number.
bool wholeRange(int castType, qint64 *least, qint64 *most)
{
    switch (castType) {
    case CAST_UINT16:
    case CAST_UINT16_B: *least = 0, *most = 65535; return true;
    case CAST_INT16: *least = -32768, *most = 32767; return true;
    // the coding takes either reading of the 32 bits
    case CAST_UINT32: *least = -2147483648LL, *most = 4294967295LL; return true;
    default: return false;
    }
}

// A whole number as a parameter file and the instrument give it: a sign and decimal digits, nothing
// else, so that the coding reads it as the number the check saw.
bool plainWhole(const QString &text, qint64 least, qint64 most, qint64 *out)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,19}$"));
    return digits.match(text).hasMatch() && storednumber::whole(text, least, most, out);
}

bool isCurveCast(int castType)
{
    return castType == CAST_INT16_ARRAY_A || castType == CAST_INT16_ARRAY_B || castType == CAST_INT16_ARRAY ||
           castType == CAST_FLOAT_ARRAY;
}

// The text with the program's decimal mark, whichever mark it came with.
QString withOwnMark(QString text)
{
    const QChar mark = platform::decimalSeparator();
    text.replace(mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'), mark);
    return text;
}

[[noreturn]] void readStopped(const QString &where, int line)
{
    throw CExceptions(SLanguageManager::getText(1173).arg(where), kClass, kClass, line);
}

// The selector write that makes a table or PID set current, named for a report.
QString selectionText(const QString &selector, int value)
{
    return selector + QLatin1Char(' ') + QString::number(value);
}

// After a write-back that failed part way, generation 3's controller goes back to the PID set it
// worked with; a second failure changes nothing more.
void restorePidSelection(CDeviceNew *device, int saved)
{
    if (saved < 0)
        return;
    try {
        device->setValueAsFloat(OID_PidSelect, saved, kReport);
    } catch (...) {
    }
}

} // namespace

TDocParamDumpDev::TDocParamDumpDev(TDocument *parent, const QString &device) : TDocParamDump(parent, device)
{
    DumpType = 0;
}

int TDocParamDumpDev::MaxTables(enumDeviceType kind)
{
    switch (kind) {
    case enumDeviceType::Vireo3: return 5;
    case enumDeviceType::Vireo4:
    case enumDeviceType::Vireo5:
    case enumDeviceType::Vireo6: return 99;
    default: return 0;
    }
}

bool TDocParamDumpDev::IsTableCurve(int orderId)
{
    return orderId == OID_LookupTicks || orderId == OID_FlowTicks_0x4000 || orderId == OID_FlowTicks_0xC000;
}

bool TDocParamDumpDev::IsNumberEntry(const TDevParam &param)
{
    return IsTableCurve(param.OrderID) || isNumberCast(param.CastType);
}

QString TDocParamDumpDev::CurveFault(const QString &key, const QString &value, int castType)
{
    if (isMarker(value))
        return QString();
    QStringList points = value.split(QLatin1Char(';'));
    // every value is followed by ";": the text ends with an empty piece
    if (!points.isEmpty() && points.last().trimmed().isEmpty())
        points.removeLast();
    if (points.size() != kCurvePoints)
        return SLanguageManager::getText(1028).arg(key).arg(points.size()).arg(kCurvePoints);
    for (int i = 0; i < points.size(); ++i) {
        const QString &point = points.at(i);
        double number = 0;
        if (!storednumber::number(point, &number))
            return SLanguageManager::getText(1031).arg(key, point);
        // the rule of every reader of stored tables: what the table's register holds as it stands
        if (!storednumber::tablePoint(point, castType != CAST_FLOAT_ARRAY, nullptr))
            return SLanguageManager::getText(1329).arg(key, point).arg(i);
    }
    return QString();
}

int TDocParamDumpDev::TextFieldChars(int castType)
{
    switch (castType) {
    case CAST_STRING8: return 7;
    case CAST_STRING50: return 49;
    default: return 0;
    }
}

QString TDocParamDumpDev::ValueToSend(const TDevParam &param)
{
    return IsNumberEntry(param) ? withOwnMark(param.Value) : param.Value;
}

QString TDocParamDumpDev::ValueFault(const TDevParam &param, const QString &key)
{
    const QString &value = param.Value;
    if (isMarker(value))
        return QString();
    if (IsTableCurve(param.OrderID) || isCurveCast(param.CastType))
        return CurveFault(key, value, param.CastType);
    qint64 least = 0, most = 0;
    if (wholeRange(param.CastType, &least, &most)) {
        if (!plainWhole(value, least, most, nullptr))
            return SLanguageManager::getText(1327).arg(key, value).arg(least).arg(most);
        return QString();
    }
    if (isFloatCast(param.CastType) && !isFloatWord(value) && !storednumber::single(value, nullptr))
        return SLanguageManager::getText(1328).arg(key, value);
    // The coding cuts a text to its field: a longer one would reach the instrument changed.
    if (const int room = TextFieldChars(param.CastType); room > 0 && value.size() > room)
        return SLanguageManager::getText(1393).arg(key, value).arg(room);
    return QString();
}

void TDocParamDumpDev::Save()
{
    if (IsModified())
        WriteSet();
}

bool TDocParamDumpDev::QuerySave(bool) { return false; }

bool TDocParamDumpDev::OpenDevice(const QString &)
{
    ReadSet();
    return false;
}

void TDocParamDumpDev::Write(QTextStream &) { WriteSet(); }

void TDocParamDumpDev::Read(QTextStream &) { ReadSet(); }

CDeviceNew *TDocParamDumpDev::FindDevice(const QString &name)
{
    return CDeviceContainer::getInstance()->getDeviceByName(name);
}

TParamSetRegisters TDocParamDumpDev::SplitRegisters(const QList<TRegisterSetMb> &registers)
{
    QList<TRegisterSetMb> sorted = registers;
    // ordinal comparison of the UTF-16 code units: "#A" before "B", "Zz" before "ab"
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TRegisterSetMb &a, const TRegisterSetMb &b) { return a.registerName < b.registerName; });
    TParamSetRegisters groups;
    for (const TRegisterSetMb &reg : sorted) {
        const QString &name = reg.registerName;
        if (name.startsWith(QLatin1String("##")))
            groups.perSet.append(reg);
        else if (name.startsWith(QLatin1Char('#')) && name.size() > 1)
            groups.perTable.append(reg);
        else
            groups.single.append(reg);
    }
    return groups;
}

TDevParam TDocParamDumpDev::MakeEntry(const TRegisterSetMb &reg, const QString &value, int index1, int index2)
{
    return TDevParam(int(reg.orderId), reg.registerName, reg.registerAddress, int(reg.castType), value, reg.readOnly,
                     index1, index2);
}

QString TDocParamDumpDev::EntryKey(const TDevParam &param, enumDeviceType deviceType)
{
    const QString sep = QStringLiteral("_");
    if (deviceType == enumDeviceType::Vireo3) {
        // generation 3 keeps its PID sets apart from the tables: a per-set entry has no table index
        if (param.Index1 != -1)
            return param.Name + sep + QString::number(param.Index1);
        if (param.Index2 != -1)
            return param.Name + sep + QString::number(param.Index2);
        return param.Name;
    }
    if (param.Index1 == -1)
        return param.Name;
    if (param.Index2 == -1)
        return param.Name + sep + QString::number(param.Index1);
    return param.Name + sep + QString::number(param.Index1) + sep + QString::number(param.Index2);
}

// --- reading ---

QString TDocParamDumpDev::ReadValue(CDeviceNew *device, const TRegisterSetMb &reg, int table)
{
    const int id = int(reg.orderId);
    if (!reg.compareRelevant || IsSecretParam(id))
        return kNotCompared;
    // the instrument is asked: what the store remembers may have changed on the instrument since
    const TReadResult read = table > 0 && isTableCurve(id) ? device->readTableChecked(reg.orderId, table)
                                                           : device->readInstrumentChecked(reg.orderId);
    if (read.outcome == TReadResult::Outcome::PortLost)
        throw CPortLost(read.errorNumber);
    return read.answered() ? read.value : kFailed;
}

int TDocParamDumpDev::ReadRequired(CDeviceNew *device, int orderId, const QString &what)
{
    const TReadResult read = device->readInstrumentChecked(enumOrderID(orderId));
    if (read.outcome == TReadResult::Outcome::PortLost)
        throw CPortLost(read.errorNumber);
    if (!read.answered() && !read.text.isEmpty()) {
        // what the device said stays the first record, the parameter set's step the outer one
        CExceptions errors(read.text, kClass, kClass, __LINE__);
        errors.add(SLanguageManager::getText(1173).arg(what), kClass, kClass, __LINE__);
        throw errors;
    }
    bool ok = false;
    const int value = read.value.trimmed().toInt(&ok);
    if (!ok || !read.answered())
        readStopped(what, __LINE__);
    return value;
}

void TDocParamDumpDev::Select(CDeviceNew *device, int orderId, int value, const QString &what)
{
    // values read behind a refused selection would belong to another table or set
    bool taken = false;
    try {
        taken = device->setValueAsFloat(enumOrderID(orderId), value, kReport);
    } catch (CExceptions &e) {
        e.add(SLanguageManager::getText(1173).arg(what), kClass, kClass, __LINE__);
        throw;
    }
    if (!taken)
        readStopped(what, __LINE__);
}

void TDocParamDumpDev::CheckCancel() const
{
    if (m_cancel && m_cancel->load())
        throw CExceptions(SLanguageManager::getText(1027), kClass, kClass, __LINE__);
}

void TDocParamDumpDev::CheckTableCount(int n) const
{
    const int most = MaxTables(DeviceType);
    if (n < 0 || n > most)
        throw CExceptions(SLanguageManager::getText(1026).arg(n).arg(most), kClass, kClass, __LINE__);
}

void TDocParamDumpDev::Append(const TDevParam &param, double &done, double step)
{
    CheckCancel();
    AddParam(param);
    done += step;
    ReportProgress(int(done));
}

void TDocParamDumpDev::ReadSet()
{
    CDeviceNew *device = FindDevice(Device);
    if (!device)
        return;
    DeviceType = device->getDeviceType();
    UpdateAllViews(WM_DOC_DUMP_LOADED, false, nullptr);
    if (!isVireoDevice(DeviceType))
        return;
    const TParamSetRegisters groups = SplitRegisters(device->getRegisterSets());
    if (DeviceType == enumDeviceType::Vireo3)
        ReadVireo3(device, groups);
    else
        ReadVireo(device, groups);
    ReportProgress(100);
    UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
}

void TDocParamDumpDev::ReadVireo3(CDeviceNew *device, const TParamSetRegisters &groups)
{
    const int n = ReadRequired(device, OID_LutCount, QStringLiteral("LUT_Count"));
    CheckTableCount(n);
    AddParam(TDevParam(OID_LutCount, QStringLiteral("LUT_Count"), 0, 3, QString::number(n), true, -1, -1));
    const double step = stepOf(double(groups.perTable.size()) * n + double(groups.single.size()) +
                               double(kPidSets) * double(groups.perSet.size()));
    double done = 0;
    for (int t = 1; t <= n; ++t) {
        CheckCancel();
        Select(device, OID_LutAccess, t, selectionText(QStringLiteral("LutAccess"), t));
        for (const TRegisterSetMb &reg : groups.perTable)
            Append(MakeEntry(reg, ReadValue(device, reg, t), t, -1), done, step);
    }
    for (const TRegisterSetMb &reg : groups.single)
        Append(MakeEntry(reg, ReadValue(device, reg, -1), -1, -1), done, step);
    const int saved = ReadRequired(device, OID_PidSelect, QStringLiteral("PidSelect"));
    try {
        for (int s = 0; s < kPidSets; ++s) {
            CheckCancel();
            Select(device, OID_PidSelect, s, selectionText(QStringLiteral("PidSelect"), s));
            for (const TRegisterSetMb &reg : groups.perSet)
                Append(MakeEntry(reg, ReadValue(device, reg, -1), -1, s), done, step);
        }
    } catch (...) {
        restorePidSelection(device, saved);
        throw;
    }
    Select(device, OID_PidSelect, saved, selectionText(QStringLiteral("PidSelect"), saved));
}

void TDocParamDumpDev::ReadVireo(CDeviceNew *device, const TParamSetRegisters &groups)
{
    const int n = ReadRequired(device, OID_LutCount, QStringLiteral("LutCount"));
    CheckTableCount(n);
    const double step = stepOf(double(groups.single.size()) +
                               double(n) * (double(groups.perTable.size()) + kPidSets * double(groups.perSet.size())));
    double done = 0;
    for (const TRegisterSetMb &reg : groups.single)
        Append(MakeEntry(reg, ReadValue(device, reg, -1), -1, -1), done, step);
    for (int t = 1; t <= n; ++t) {
        CheckCancel();
        Select(device, OID_LutAccess, t, selectionText(QStringLiteral("LutAccess"), t));
        for (const TRegisterSetMb &reg : groups.perTable)
            Append(MakeEntry(reg, ReadValue(device, reg, t), t, -1), done, step);
        for (int s = 0; s < kPidSets; ++s) {
            CheckCancel();
            Select(device, OID_PidAccess, s, selectionText(QStringLiteral("PidAccess"), s));
            for (const TRegisterSetMb &reg : groups.perSet)
                Append(MakeEntry(reg, ReadValue(device, reg, t), t, s), done, step);
        }
    }
}

// --- writing ---

void TDocParamDumpDev::WriteSet()
{
    CDeviceNew *device = FindDevice(Device);
    if (!device) {
        m_written.clear();
        throw CExceptions(SLanguageManager::getText(1175).arg(Device), kClass, kClass, __LINE__);
    }
    WriteSet(device);
}

void TDocParamDumpDev::CheckValues(CDeviceNew *device) const
{
    for (const TDevParam &p : Params) {
        if (isMarker(p.Value) || p.ReadOnly || IsSecretParam(p.OrderID) || p.OrderID == OID_Baudrate ||
            !device->takesWrite(enumOrderID(p.OrderID)))
            continue;
        const QString fault = ValueFault(p, EntryKey(p, DeviceType));
        if (!fault.isEmpty())
            throw CExceptions(fault, kClass, kClass, __LINE__);
    }
}

void TDocParamDumpDev::WriteSet(CDeviceNew *device)
{
    m_written.clear();
    if (!device)
        throw CExceptions(SLanguageManager::getText(1175).arg(Device), kClass, kClass, __LINE__);
    // the entries' indices and selectors mean something else on another generation
    if (device->getDeviceType() != DeviceType)
        throw CExceptions(SLanguageManager::getText(1172)
                              .arg(deviceTypeNumber(DeviceType))
                              .arg(deviceTypeNumber(device->getDeviceType())),
                          kClass, kClass, __LINE__);
    // a value the instrument cannot take is found before anything is sent, not half way through
    CheckValues(device);
    const TDevParams entries = Params;
    const bool vireo3 = DeviceType == enumDeviceType::Vireo3;
    // the values that go to the instrument; the rest are markers, read-only or never written back
    auto isWritten = [&](const TDevParam &p) {
        return p.Value != kNotCompared && p.Value != kFailed && !p.ReadOnly && !IsSecretParam(p.OrderID) &&
               p.OrderID != OID_Baudrate && device->takesWrite(enumOrderID(p.OrderID));
    };
    int total = 0;
    for (const TDevParam &p : entries)
        if (isWritten(p))
            ++total;
    // every entry is one step; one that was not compared is passed over without a step
    const double step = stepOf(double(entries.size()));
    double done = 0;
    QString where = QStringLiteral("Password");
    auto stopped = [&]() {
        return SLanguageManager::getText(1176).arg(where, QString::number(m_written.size()), QString::number(total));
    };
    auto require = [&](bool taken, int line) {
        if (!taken)
            throw CExceptions(stopped(), kClass, kClass, line);
    };
    int saved = -1;
    try {
        if (!isVireoDevice(DeviceType)) {
            SetModified(false);
            return;
        }
        require(device->unlock(), __LINE__);
        if (vireo3) {
            where = QStringLiteral("PidSelect");
            saved = ReadRequired(device, OID_PidSelect, where);
        }
        int lastTable = -1;
        int lastSet = -1;
        for (const TDevParam &p : entries) {
            if (p.Value == kNotCompared)
                continue;
            where = EntryKey(p, DeviceType);
            if (p.Index1 != -1 && p.Index1 != lastTable) {
                require(device->setValueAsFloat(OID_LutAccess, p.Index1, kReport), __LINE__);
                lastTable = p.Index1;
            }
            // generation 3 moves its PID set on its own; the others only within a table's entries
            if (p.Index2 != -1 && p.Index2 != lastSet && (vireo3 || p.Index1 != -1)) {
                require(device->setValueAsFloat(vireo3 ? OID_PidSelect : OID_PidAccess, p.Index2, kReport), __LINE__);
                lastSet = p.Index2;
            }
            if (isWritten(p)) {
                // the device's own store may hold the value from before the instrument was changed
                // elsewhere: an unchanged-looking value must go to the instrument all the same
                if (TDocParamDump *store = device->getParamStore())
                    store->SetValue(QString(), p.OrderID);
                // a number goes with the program's own decimal mark, whichever mark the set holds
                const QString value = ValueToSend(p);
                if (!vireo3 && isTableCurve(p.OrderID))
                    device->receiveLUTFromString(enumOrderID(p.OrderID), value, p.Index1);
                else
                    require(device->setValueAsString(enumOrderID(p.OrderID), value, kReport), __LINE__);
                m_written.append(EntryKey(p, DeviceType));
            }
            done += step;
            ReportProgress(int(done));
        }
        if (vireo3) {
            ReportProgress(100);
            where = QStringLiteral("PidSelect");
            require(device->setValueAsFloat(OID_PidSelect, saved, kReport), __LINE__);
        }
    } catch (const CPortLost &) {
        ReportProgress(100);
        throw;
    } catch (CExceptions &e) {
        ReportProgress(100);
        restorePidSelection(device, saved);
        if (e.last().getMessage() != stopped())
            e.add(stopped(), kClass, kClass, __LINE__);
        throw;
    } catch (const std::exception &e) {
        ReportProgress(100);
        restorePidSelection(device, saved);
        throw CExceptions(stopped() + QLatin1Char(' ') + exceptionText(e), kClass, kClass, __LINE__);
    } catch (...) {
        ReportProgress(100);
        restorePidSelection(device, saved);
        throw CExceptions(stopped(), kClass, kClass, __LINE__);
    }
    SetModified(false);
}
