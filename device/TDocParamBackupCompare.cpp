/*
 * Holds parameter dumps of instruments and of files in one document and lines up their parameters
 * in a table with a row per parameter and a column per dump. Adding a dump hands it to this
 * document, and its place in the list becomes the id by which GetDump and the comparisons find it.
 * Compare matches parameters by order id and both indexes, so the dumps may hold them in different
 * orders. The first dump found for the given ids is the reference against which differences are
 * marked.
 */
#include "TDocParamBackupCompare.h"

#include "TDocParamDumpDev.h"
#include "TDocParamDumpFile.h"

#include <QMap>
#include <QObject>

#include <tuple>

namespace {

// The order is part of the property numbering: GetPropertyIndex adds the position here to
// PROP_PROGRESS, so it must agree with the PROP_ constants in the switches below.
const QStringList &propertyNames()
{
    static const QStringList names = {QStringLiteral("Progress"), QStringLiteral("ViewMaster"),
                                      QStringLiteral("ActiveDump")};
    return names;
}

// A value text as a number, with '.' or ',' as the decimal mark; false for any other text.
bool numberOf(const QString &text, double &value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

// Equal texts are the same without being numbers; otherwise both must read as numbers and match
// exactly, with no tolerance. "1,50" and "1.5" are the same, while "1.234,5" becomes "1.234.5", is
// no number and equals only its own text.
bool sameValue(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    double x = 0, y = 0;
    return numberOf(a, x) && numberOf(b, y) && x == y;
}

} // namespace

TDocParamBackupCompare::TDocParamBackupCompare(TDocument *parent) : TDocument(parent)
{
    Description = QStringLiteral("TDocParamBackupCompare");
}

TDocParamBackupCompare::~TDocParamBackupCompare()
{
    // each dump leaves the child list as it goes and deletes its own views, the grids among them
    m_dumps.clear();
}

int TDocParamBackupCompare::GetPropertyIndex(const QString &name) const
{
    const int i = propertyNames().indexOf(name);
    return i < 0 ? TDocument::GetPropertyIndex(name) : PROP_PROGRESS + i;
}

int TDocParamBackupCompare::GetProperty(int index, QVariant &value, bool flag)
{
    switch (index) {
    case PROP_PROGRESS: value = qint32(Progress); return index;
    case PROP_VIEW_MASTER: value = QVariant::fromValue(ViewMaster); return index;
    case PROP_ACTIVE_DUMP: value = qint32(ActiveDump); return index;
    default: return TDocument::GetProperty(index, value, flag);
    }
}

bool TDocParamBackupCompare::SetProperty(int index, const QVariant &value)
{
    switch (index) {
    case PROP_PROGRESS: Progress = value.toInt(); return true;
    case PROP_VIEW_MASTER: ViewMaster = value.value<QObject *>(); return true;
    case PROP_ACTIVE_DUMP: ActiveDump = value.toInt(); return true;
    default: return TDocument::SetProperty(index, value);
    }
}

template <class T>
T *TDocParamBackupCompare::Adopt(std::unique_ptr<T> dump)
{
    // The plain pointer is taken before the move empties dump. The id is set after the push, so
    // the first dump gets 0 and the second 1; the caller gets the pointer without ownership.
    T *raw = dump.get();
    m_dumps.push_back(std::move(dump));
    raw->SetPropertyByName(QStringLiteral("ID"), qint32(m_dumps.size() - 1));
    return raw;
}

TDocParamDumpDev *TDocParamBackupCompare::AddDeviceDump(const QString &deviceName, bool readNow)
{
    if (deviceName.isEmpty())
        return nullptr;
    // The dump is in the list with its id before reading starts, and it stays there if reading
    // throws. A returned pointer tells that the dump was added, not that the reading succeeded.
    TDocParamDumpDev *dump = Adopt(std::make_unique<TDocParamDumpDev>(this, deviceName));
    if (readNow)
        dump->OpenDevice(deviceName);
    return dump;
}

TDocParamDumpFile *TDocParamBackupCompare::AddFileDump(const QString &fileName, const QString &deviceName, bool openNow)
{
    if (fileName.isEmpty())
        return nullptr;
    TDocParamDumpFile *dump = Adopt(std::make_unique<TDocParamDumpFile>(this, fileName, deviceName));
    if (openNow)
        dump->Open(fileName);
    return dump;
}

TDocParamDump *TDocParamBackupCompare::GetDump(int index) const
{
    if (index < 0 || index >= int(m_dumps.size()))
        return nullptr;
    return m_dumps.at(size_t(index)).get();
}

QList<TDocumentView *> TDocParamBackupCompare::GetGrids() const
{
    // Dumps without a grid are left out, so a position in this list is not a dump id.
    QList<TDocumentView *> grids;
    for (const auto &dump : m_dumps)
        if (dump->GetGrid())
            grids.append(dump->GetGrid());
    return grids;
}

QList<TParamCompareRow> TDocParamBackupCompare::Compare(const QList<int> &ids) const
{
    // Unknown ids are dropped and the columns close up: with two dumps, ids 0, 7, 1 give two
    // columns, the second for dump 1.
    QList<TDocParamDump *> dumps;
    for (int id : ids)
        if (TDocParamDump *d = GetDump(id))
            dumps.append(d);
    QList<TParamCompareRow> rows;
    // Holds positions in rows rather than pointers, since appending a row can move the others in
    // memory.
    QMap<std::tuple<int, int, int>, int> rowOf;
    for (int k = 0; k < dumps.size(); ++k) {
        enumDeviceType kind = enumDeviceType::None;
        // The device type only goes into the key text of rows this dump is the first to bring; the
        // matching does not use it.
        deviceTypeOfNumber(dumps.at(k)->GetPropertyByName(QStringLiteral("DeviceType")).toInt(), &kind);
        for (const TDevParam &p : dumps.at(k)->GetParams()) {
            const auto key = std::make_tuple(p.OrderID, p.Index1, p.Index2);
            auto it = rowOf.find(key);
            if (it == rowOf.end()) {
                TParamCompareRow row;
                row.OrderID = p.OrderID;
                row.Key = TDocParamDumpDev::EntryKey(p, kind);
                row.Index1 = p.Index1;
                row.Index2 = p.Index2;
                // A new row gets a column for each dump at once, so Values[k] and Present[k] exist
                // for later dumps too. Present keeps a missing parameter apart from one whose
                // value is empty.
                for (int j = 0; j < dumps.size(); ++j) {
                    row.Values.append(QString());
                    row.Present.append(false);
                }
                it = rowOf.insert(key, int(rows.size()));
                rows.append(row);
            }
            TParamCompareRow &row = rows[it.value()];
            // a set holds each order id and index pair once; a second one is not compared
            if (row.Present.at(k))
                continue;
            row.Values[k] = p.Value;
            row.Present[k] = true;
        }
    }
    // Column 0 is the reference: "1.5", "1,50", "2" passes at column 1 and is marked at column 2.
    // A parameter present on one side only is a difference whatever its value, and with a single
    // dump nothing is marked.
    for (TParamCompareRow &row : rows)
        for (int k = 1; k < row.Values.size() && !row.Differs; ++k)
            row.Differs = row.Present.at(k) != row.Present.at(0) || !sameValue(row.Values.at(k), row.Values.at(0));
    return rows;
}

QList<TParamCompareRow> TDocParamBackupCompare::Differences(const QList<int> &ids) const
{
    QList<TParamCompareRow> rows;
    for (const TParamCompareRow &row : Compare(ids))
        if (row.Differs)
            rows.append(row);
    return rows;
}
