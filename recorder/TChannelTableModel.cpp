/*
 * Serves a channel's samples to a Qt table view and to the clipboard. SetColumns fixes the columns
 * and starts without samples; Reload or SampleAdded then moves m_samples, the count that both
 * rowCount and the cell texts go by. Shown and copied cells both come from CellTextOf, which runs
 * inside the channel's ReadSamples.
 */
#include "TChannelTableModel.h"

#include "GlobalFunctions.h"
#include "TChannelViewRules.h"
#include "TDocDataLogger.h"
#include "TSampleStore.h"

TChannelTableModel::TChannelTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void TChannelTableModel::SetColumns(TDocDataLogger *channel, const QString &timeHeading, const QStringList &signalKeys,
                                    const QStringList &signalHeadings, const QList<bool> &actionsActive)
{
    beginResetModel();
    m_channel = channel;
    m_keys = signalKeys;
    m_actionsActive = actionsActive;
    m_headings = QStringList{timeHeading} + signalHeadings;
    for (int m = 1; m <= actionsActive.size(); ++m)
        m_headings << QStringLiteral("Alarm Nr. ") + QString::number(m);
    // Samples the channel already holds appear only after Reload or SampleAdded; until then the
    // table has just its empty row.
    m_samples = 0;
    endResetModel();
}

void TChannelTableModel::Reload()
{
    beginResetModel();
    m_samples = m_channel ? m_channel->GetValueCount() : 0;
    endResetModel();
}

void TChannelTableModel::SampleAdded()
{
    if (!m_channel)
        return;
    const int count = m_channel->GetValueCount();
    // Only growth is handled here. When the channel holds fewer samples than before, Reload has to
    // reset the table.
    if (count <= m_samples)
        return;
    // Several new samples may join at once: from 5 to 7 samples, rows 6 and 7 are inserted,
    // because row 0 is the empty one. The count has to change between the begin and end calls.
    beginInsertRows(QModelIndex(), 1 + m_samples, count);
    m_samples = count;
    endInsertRows();
}

// The table is flat, so a cell has no rows or columns beneath it.
int TChannelTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1 + m_samples; }

int TChannelTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

QVariant TChannelTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return CellText(index.row(), index.column());
}

QVariant TChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    return section >= 0 && section < m_headings.size() ? m_headings.at(section) : QVariant();
}

QString TChannelTableModel::CellText(int row, int column) const
{
    if (!m_channel)
        return QString();
    return m_channel->ReadSamples([&](const TSampleStore &store) { return CellTextOf(store, row, column); });
}

QString TChannelTableModel::CellTextOf(const TSampleStore &store, int row, int column) const
{
    // The row below the headings stays empty; sample i is row i + 1.
    const int sample = row - 1;
    // The limit is the number of samples announced to the view, not what the store holds by now.
    if (sample < 0 || sample >= m_samples || column < 0 || column >= m_headings.size())
        return QString();
    // With two signal keys, column 0 is the time, columns 1 and 2 are the signals, and column 3
    // gives signal 2 and thus action 0, whose key is xActionNo1. An action beyond the list counts
    // as inactive.
    const int signal = column - 1;
    const int action = signal - int(m_keys.size());
    if (signal >= m_keys.size() && !m_actionsActive.value(action))
        return QString();
    // A cell reads its one value from the channel's store; a value that is no number counts as 0
    // (a cell shown is no place for a message box), and so does a rule without result.
    if (column == 0)
        return channelview::TimeText(store.TimeAt(sample));
    const QString key = signal < m_keys.size() ? m_keys.at(signal)
                                               : QStringLiteral("xActionNo") + QString::number(action + 1);
    return channelview::ValueText(store.NumberAt(sample, store.KeyIndex(key)));
}

QString TChannelTableModel::AsTsv() const
{
    QList<QList<QString>> rows;
    rows.append(m_headings);
    // one hold of the channel's lock for the whole copy, not one per cell; the empty row is copied too
    auto readRows = [&](const TSampleStore *store) {
        for (int r = 0; r < rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m_headings.size(); ++c)
                row << (store ? CellTextOf(*store, r, c) : QString());
            rows.append(row);
        }
        return 0;
    };
    // Without a channel the copy keeps its headings and row count, with empty cells.
    if (m_channel)
        m_channel->ReadSamples([&](const TSampleStore &store) { return readRows(&store); });
    else
        readRows(nullptr);
    return channelview::TableAsTsv(rows);
}
