/*
 * Keeps the rows of the instrument list in memory and serves them to Qt views and to the program
 * alike. New lists are merged in by a common-prefix comparison, while single updates look their
 * row up by serial number, change it only where the value differs or a mark must move, and emit
 * dataChanged for the cells concerned. Both the view's data call and the program's text query
 * build a cell's string in displayText, so the two agree. Insertions, removals and resets are
 * bracketed by Qt's begin and end calls, which keep the views' indexes valid.
 */
#include "TDeviceListModel.h"

#include "SLanguageManager.h"
#include "TDeviceListEntry.h"

namespace {

// Indexed by column number, so the order must follow the Column enum. Text 40 stands three times,
// at columns 7, 9 and 11, the three unit columns.
const TTextNo kCaptions[TDeviceListModel::ColumnCount] = {textNo(33), textNo(34), textNo(35), textNo(36), textNo(37),
                                                          textNo(38), textNo(39), textNo(40), textNo(41), textNo(40),
                                                          textNo(42), textNo(40), textNo(43)};

} // namespace

TDeviceListModel::TDeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

// A valid parent means a view asks for the children of a cell; a flat table answers 0, as Qt
// expects of table models.
int TDeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows.size(); }

int TDeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// The on/off text is derived from the flag and the marker, the other texts from their own fields.
// The first three entries of row.texts are therefore never shown.
QString TDeviceListModel::displayText(const TRow& row, int column) const
{
    switch (column) {
    case OnOff:
        // Off wins over the marker, so a switched-off row reads "off" whatever mark it carries.
        if (!row.on)
            return QStringLiteral("off");
        switch (row.marker) {
        case Marker::None: return QStringLiteral("on");
        case Marker::Shown: return QStringLiteral("on-");
        case Marker::Hidden: return QStringLiteral("on ");
        }
        return QString();
    case Address: return deviceAddressText(row.address);
    case SerialNumber: return row.serialNumber;
    // Columns 0 to 2 are handled above, so this serves 3 to 12; the bounds protect the array from
    // a column handed in through text().
    default: return column > 0 && column < ColumnCount ? row.texts[column] : QString();
    }
}

QVariant TDeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return QVariant();
    const TRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return displayText(row, index.column());
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case SerialNumberRole: return row.serialNumber;
    case AddressRole: return row.address;
    case DeviceTypeRole: return deviceTypeNumber(row.type);
    case IsOnRole: return row.on;
    // Tests the flag as well as the marker, so the role is true exactly when the cell reads "on-".
    case PolledMarkerRole: return row.on && row.marker == Marker::Shown;
    case AlarmRole: return row.alarm;
    default: return QVariant();
    }
}

QVariant TDeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    // The text is looked up at each call rather than stored, so after a language change the views
    // only need to ask again.
    if (role == Qt::DisplayRole)
        return textOf(kCaptions[section]);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

void TDeviceListModel::captionsChanged() { emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); }

// Only the common beginning survives. With rows A, B, C and entries A, C, D, kept is 1: B and C
// are removed, then C and D are inserted, and C starts again without texts, mark or alarm.
void TDeviceListModel::setDevices(const QList<TEntry>& entries)
{
    int kept = 0;
    while (kept < m_rows.size() && kept < entries.size() && m_rows[kept].serialNumber == entries[kept].name)
        ++kept;
    if (kept < m_rows.size()) {
        // Qt takes the last row inclusively: with kept 1 of 3 rows, rows 1 to 2 go.
        beginRemoveRows(QModelIndex(), kept, m_rows.size() - 1);
        m_rows.erase(m_rows.begin() + kept, m_rows.end());
        endRemoveRows();
    }
    // Kept rows take over address, type and on/off state from the entry; their texts and alarm
    // stay as they are.
    for (int r = 0; r < kept; ++r) {
        TRow& row = m_rows[r];
        const TEntry& entry = entries[r];
        if (row.address == entry.address && row.type == entry.type && row.on == entry.on)
            continue;
        // Must run before row.on is overwritten below, or the change could no longer be seen and
        // an old polling mark would return with the next switch-on.
        if (row.on != entry.on)
            row.marker = Marker::None;
        row.address = entry.address;
        row.type = entry.type;
        row.on = entry.on;
        rowChanged(r);
    }
    if (kept < entries.size()) {
        beginInsertRows(QModelIndex(), kept, entries.size() - 1);
        for (int r = kept; r < entries.size(); ++r) {
            TRow row;
            row.serialNumber = entries[r].name;
            row.address = entries[r].address;
            row.type = entries[r].type;
            row.on = entries[r].on;
            m_rows.append(row);
        }
        endInsertRows();
    }
}

void TDeviceListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    // A reset makes the views drop their current row and selection, which is why an empty list
    // returns before it.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int TDeviceListModel::rowOf(const QString& serialNumber) const
{
    // An empty serial number counts as not listed, even if a row had an empty name. Otherwise the
    // first matching row is taken.
    if (serialNumber.isEmpty())
        return -1;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].serialNumber == serialNumber)
            return r;
    return -1;
}

QString TDeviceListModel::serialOf(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].serialNumber : QString();
}

QString TDeviceListModel::text(int row, int column) const
{
    return row >= 0 && row < m_rows.size() ? displayText(m_rows[row], column) : QString();
}

bool TDeviceListModel::isOn(int row) const { return row >= 0 && row < m_rows.size() && m_rows[row].on; }

// isOn also checks the range, so m_rows is indexed only for an existing row.
bool TDeviceListModel::isPolledMarkerShown(int row) const { return isOn(row) && m_rows[row].marker == Marker::Shown; }

bool TDeviceListModel::isAlarmActive(int row) const { return row >= 0 && row < m_rows.size() && m_rows[row].alarm; }

enumDeviceType TDeviceListModel::deviceType(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].type : enumDeviceType::None;
}

// The result tells whether the instrument is listed, not whether a text changed; keys outside
// columns 3 to 12 are passed over silently.
bool TDeviceListModel::setTexts(const QString& serialNumber, const QMap<int, QString>& texts)
{
    const int r = rowOf(serialNumber);
    if (r < 0)
        return false;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const int column = it.key();
        // The on/off state, the address and the serial number come with the entries.
        if (column <= SerialNumber || column >= ColumnCount)
            continue;
        QString& cell = m_rows[r].texts[column];
        if (cell == it.value())
            continue;
        cell = it.value();
        // Each changed cell on its own: a view draws its whole viewport again for a range of cells,
        // and the polling changes a few values of one row several times a second.
        emit dataChanged(index(r, column), index(r, column), {Qt::DisplayRole});
    }
    return true;
}

bool TDeviceListModel::setOn(const QString& serialNumber, bool on)
{
    const int r = rowOf(serialNumber);
    if (r < 0)
        return false;
    TRow& row = m_rows[r];
    // The marker is tested too: setOn(true) on a row reading "on-" must still go on and restore
    // plain "on".
    if (row.on == on && row.marker == Marker::None)
        return true;
    row.on = on;
    row.marker = Marker::None;
    rowChanged(r);
    return true;
}

bool TDeviceListModel::togglePolledMarker(const QString& serialNumber)
{
    const int r = rowOf(serialNumber);
    if (r < 0)
        return false;
    TRow& row = m_rows[r];
    const bool wasOn = row.on;
    // The first call on an unmarked row gives Shown, then Hidden and Shown alternate: "on", "on-",
    // "on ", "on-".
    row.marker = row.on && row.marker == Marker::Shown ? Marker::Hidden : Marker::Shown;
    // The polling only serves switched-on instruments; a mark on an off row shows it on again, as
    // the cell's text did.
    row.on = true;
    // At every polling step only the mark moves: the rest of the row is drawn again only when it
    // turned on.
    if (wasOn)
        emit dataChanged(index(r, OnOff), index(r, OnOff), {Qt::DisplayRole, PolledMarkerRole});
    else
        rowChanged(r);
    return true;
}

bool TDeviceListModel::setAlarm(const QString& serialNumber, bool alarm)
{
    const int r = rowOf(serialNumber);
    if (r < 0)
        return false;
    if (m_rows[r].alarm != alarm) {
        m_rows[r].alarm = alarm;
        emit dataChanged(index(r, OnOff), index(r, OnOff), {AlarmRole});
    }
    return true;
}

bool TDeviceListModel::setAddress(const QString& serialNumber, int address)
{
    const int r = rowOf(serialNumber);
    if (r < 0)
        return false;
    if (m_rows[r].address != address) {
        m_rows[r].address = address;
        emit dataChanged(index(r, Address), index(r, Address), {Qt::DisplayRole, AddressRole});
    }
    return true;
}

// Without a role list dataChanged stands for all roles, so the views fetch colours and states anew
// along with the texts.
void TDeviceListModel::rowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }
