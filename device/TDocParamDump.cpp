#include "TDocParamDump.h"

#include "AppPaths.h"
#include "CException.h"
#include "EventPump.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "SaveFile.h"
#include "TDocMessages.h"
#include "deviceNew.h"

#include <QFile>
#include <QMap>
#include <QtEndian>

#include <atomic>
#include <mutex>

namespace {

// Texts of a snapshot pass through a buffer of 1000 bytes with its terminating zero.
constexpr int kMaxSnapshotText = 999;

// The snapshot files carry no device name, and all devices share them. Which store wrote a file
// last is kept here, so that an undo never writes one instrument's values into another.
std::mutex g_snapshotMutex;
QMap<QString, quint64> g_snapshotWriters;
std::atomic<quint64> g_nextToken{1};

const QStringList &propertyNames()
{
    static const QStringList names = {QStringLiteral("Progress"), QStringLiteral("DeviceType"),
                                      QStringLiteral("DumpType"), QStringLiteral("UndoIndex"),
                                      QStringLiteral("UndoMax"),  QStringLiteral("Device"),
                                      QStringLiteral("ID")};
    return names;
}

void putInt(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    out.append(bytes, 4);
}

void putText(QByteArray &out, const QString &text)
{
    const QByteArray latin = text.toLatin1().left(kMaxSnapshotText);
    putInt(out, qint32(latin.size()));
    out.append(latin);
}

class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}
    bool getInt(qint32 &value)
    {
        if (m_pos + 4 > m_bytes.size())
            return false;
        value = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    bool getText(QString &text)
    {
        qint32 length = 0;
        if (!getInt(length) || length < 0 || length > kMaxSnapshotText || m_pos + length > m_bytes.size())
            return false;
        text = QString::fromLatin1(m_bytes.constData() + m_pos, length);
        m_pos += length;
        return true;
    }
    bool getBool(bool &value)
    {
        if (m_pos + 1 > m_bytes.size())
            return false;
        value = m_bytes.at(m_pos) != 0;
        m_pos += 1;
        return true;
    }
    bool atEnd() const { return m_pos == m_bytes.size(); }

private:
    const QByteArray &m_bytes;
    int m_pos = 0;
};

// Values a store can hold that are no values of the parameter: never read, cleared before a
// write-back, or the markers of a parameter set. They never go to an instrument.
bool isMarkerValue(const QString &value)
{
    return value.isEmpty() || value == QLatin1String("-999999") || value == QLatin1String("N/A") ||
           value == QLatin1String("Error");
}

} // namespace

TDocParamDump::TDocParamDump(TDocument *parent, const QString &device)
    : TDocument(parent), Device(device), m_snapshotToken(g_nextToken++)
{
    Description = QStringLiteral("TDocParamDump");
}

TDocParamDump::~TDocParamDump()
{
    Params.clear();
    m_grid = nullptr;
    DeleteAllViews();
}

bool TDocParamDump::QuerySave(bool ask)
{
    TDocument::QuerySave(ask);
    return false;
}

bool TDocParamDump::Open(const QString &fileName) { return TDocument::Open(fileName); }

void TDocParamDump::Write(QTextStream &) {}

void TDocParamDump::Read(QTextStream &) {}

int TDocParamDump::GetPropertyIndex(const QString &name) const
{
    const int i = propertyNames().indexOf(name);
    return i < 0 ? TDocument::GetPropertyIndex(name) : PROP_PROGRESS + i;
}

int TDocParamDump::GetProperty(int index, QVariant &value, bool unusedFlag)
{
    switch (index) {
    case PROP_PROGRESS: value = qint32(Progress); return index;
    case PROP_DEVICE_TYPE: value = qint32(deviceTypeNumber(DeviceType)); return index;
    case PROP_DUMP_TYPE: value = qint32(DumpType); return index;
    case PROP_UNDO_INDEX: value = qint32(UndoIndex); return index;
    case PROP_UNDO_MAX: value = qint32(UndoMax); return index;
    case PROP_DEVICE: value = Device; return index;
    case PROP_ID: value = qint32(ID); return index;
    default: return TDocument::GetProperty(index, value, unusedFlag);
    }
}

bool TDocParamDump::SetProperty(int index, const QVariant &value)
{
    switch (index) {
    case PROP_PROGRESS: Progress = value.toInt(); return true;
    case PROP_DEVICE_TYPE: {
        // Parameter files carry the number. One that names no device type leaves the store of no
        // type, which no instrument has: the comparison with the instrument's type then fails, so
        // such a file is never written to an instrument.
        bool ok = false;
        const int number = value.toInt(&ok);
        DeviceType = enumDeviceType::None;
        return ok && deviceTypeOfNumber(number, &DeviceType);
    }
    case PROP_DUMP_TYPE: DumpType = value.toInt(); return true;
    case PROP_UNDO_INDEX: UndoIndex = value.toInt(); return true;
    case PROP_UNDO_MAX: UndoMax = value.toInt(); return true;
    case PROP_DEVICE: Device = value.toString(); return true;
    case PROP_ID: ID = value.toInt(); return true;
    default: return TDocument::SetProperty(index, value);
    }
}

bool TDocParamDump::IsSecretParam(int orderId) { return orderId == OID_Password || orderId == OID_PasswordLevel2; }

void TDocParamDump::ReportProgress(int percent)
{
    TDocument *parent = GetParent();
    if (!parent)
        return;
    parent->SetProperty(PROP_PROGRESS, qint32(percent));
    parent->UpdateAllViews(WM_DOC_PROGRESS, false, this);
    platform::processEvents();
}

void TDocParamDump::AddParam(const TDevParam &param) { Params.append(param); }

void TDocParamDump::ClearParams() { Params.clear(); }

TDevParams TDocParamDump::GetParams() const { return Params; }

void TDocParamDump::SetParams(const TDevParams &params) { Params = params; }

int TDocParamDump::FindParam(int orderId, int start) const
{
    if (start < 0)
        start = 0;
    for (int i = start; i < Params.size(); ++i)
        if (Params.at(i).OrderID == orderId)
            return i;
    return -1;
}

bool TDocParamDump::SetValue(const QString &value, int orderId)
{
    const int i = FindParam(orderId, 0);
    if (i < 0)
        return false;
    if (Params.at(i).Value == value)
        return true;
    Params[i].Value = value;
    SetModified(true);
    return false;
}

QString TDocParamDump::GetValue(int orderId) const
{
    const int i = FindParam(orderId, 0);
    return i < 0 ? QString() : Params.at(i).Value;
}

int TDocParamDump::GetValueAsInt(int orderId) const
{
    const int i = FindParam(orderId, 0);
    return i < 0 ? 0 : strToInt(Params.at(i).Value);
}

TDevParam TDocParamDump::GetParam(int orderId, int index1, int index2) const
{
    if (orderId == 0)
        return TDevParam();
    int i = FindParam(orderId, 0);
    if (i < 0)
        return TDevParam();
    if (index1 >= 0 || index2 >= 0) {
        for (; i >= 0; i = FindParam(orderId, i + 1)) {
            const TDevParam &p = Params.at(i);
            if (index1 >= 0 ? p.Index1 == index1 : p.Index2 == index2)
                return p;
        }
        return TDevParam();
    }
    return Params.at(i);
}

void TDocParamDump::ClearValues()
{
    for (TDevParam &p : Params)
        p.Value = QStringLiteral("-999999");
    SetModified(true);
}

void TDocParamDump::UpdateGrid()
{
    if (!m_grid)
        return;
    // the comparison grid rebuilds its tree of parameter groups from the dump when its view is updated
    m_grid->UpdateView();
    m_grid->ShowView();
}

QString TDocParamDump::UndoFileName(int index)
{
    return platform::programFolder() + QStringLiteral("_undo.un") + QChar(char16_t(u'0' + index));
}

QString TDocParamDump::UndoFileName() const { return UndoFileName(UndoIndex); }

QByteArray TDocParamDump::SnapshotBytes(const TDevParams &params)
{
    QByteArray out;
    putInt(out, qint32(params.size()));
    for (const TDevParam &p : params) {
        putInt(out, p.OrderID);
        putText(out, p.Name);
        putInt(out, p.Address);
        putInt(out, p.CastType);
        putText(out, p.Value);
        out.append(char(p.ReadOnly ? 1 : 0));
        putInt(out, p.Index1);
        putInt(out, p.Index2);
    }
    return out;
}

bool TDocParamDump::ParseSnapshot(const QByteArray &bytes, TDevParams &entries)
{
    entries.clear();
    Reader in(bytes);
    qint32 n = 0;
    if (!in.getInt(n) || n < 0)
        return false;
    TDevParams list;
    for (qint32 k = 0; k < n; ++k) {
        TDevParam p;
        qint32 orderId = 0, address = 0, castType = 0, index1 = 0, index2 = 0;
        if (!in.getInt(orderId) || !in.getText(p.Name) || !in.getInt(address) || !in.getInt(castType) ||
            !in.getText(p.Value) || !in.getBool(p.ReadOnly) || !in.getInt(index1) || !in.getInt(index2))
            return false;
        p.OrderID = orderId;
        p.Address = address;
        p.CastType = castType;
        p.Index1 = index1;
        p.Index2 = index2;
        list.append(p);
    }
    if (!in.atEnd())
        return false;
    entries = list;
    return true;
}

void TDocParamDump::SaveUndo()
{
    if (!IsModified())
        return;
    // only the ten file names with one digit exist
    if (UndoIndex < 0 || UndoIndex > 9)
        return;
    const QString path = UndoFileName();
    // written whole or not at all: a failed write keeps the earlier snapshot and the modified flag
    if (!platform::saveWholeFile(path, SnapshotBytes(Params)))
        return;
    {
        std::lock_guard<std::mutex> lock(g_snapshotMutex);
        g_snapshotWriters[path] = m_snapshotToken;
    }
    modified = false;
}

void TDocParamDump::SaveUndoAt(int index)
{
    UndoIndex = index;
    SaveUndo();
    UndoIndex = 0;
}

void TDocParamDump::Undo()
{
    if (!IsModified() || !m_device)
        return;
    if (UndoIndex < 0 || UndoIndex > 9)
        return;
    const QString path = UndoFileName();
    {
        std::lock_guard<std::mutex> lock(g_snapshotMutex);
        // a snapshot that another store wrote (or one left from an earlier run) is not this device's
        if (g_snapshotWriters.value(path) != m_snapshotToken)
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    TDevParams entries;
    // a damaged snapshot writes nothing rather than a part of the values
    if (!ParseSnapshot(bytes, entries))
        return;
    // Every write is checked: one the instrument did not take ends the undo, which is then not done
    // (the store stays modified) and says how far it came.
    int total = 0;
    // Markers and values the model never sends to the instrument are passed over.
    auto isWritten = [this](const TDevParam &p) {
        return !isMarkerValue(p.Value) && m_device->takesWrite(enumOrderID(p.OrderID));
    };
    for (const TDevParam &p : entries)
        if (isWritten(p))
            ++total;
    int written = 0;
    for (const TDevParam &p : entries) {
        if (!isWritten(p))
            continue;
        if (!m_device->setValueAsString(enumOrderID(p.OrderID), p.Value, kNoReport))
            throw CExceptions(
                SLanguageManager::getText(1176).arg(p.Name, QString::number(written), QString::number(total)),
                QStringLiteral("TDocParamDump"), QStringLiteral("TDocParamDump"), __LINE__);
        ++written;
    }
    modified = false;
}
