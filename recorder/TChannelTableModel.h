#pragma once
// The sample table of a channel view: the time stamps, one column per signal and one per signal
// action, over the channel's own sample list. The model copies no sample: a cell reads its sample
// from the channel when it is shown, so that a day-long run is not kept twice. The first row below
// the headings stays empty, the samples follow oldest first. The signal-action columns are headed
// "Alarm Nr. " and their number in every language, as the log file's columns are fixed names too.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class TDocDataLogger;
class TSampleStore;

class TChannelTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TChannelTableModel(QObject *parent = nullptr);

    // The columns: the time heading, the signal keys with their headings, and per action whether it
    // is active (the column of an inactive one stays empty). Empties the table.
    void SetColumns(TDocDataLogger *channel, const QString &timeHeading, const QStringList &signalKeys,
                    const QStringList &signalHeadings, const QList<bool> &actionsActive);
    // Shows the samples the channel holds now.
    void Reload();
    // The channel's newest sample joins the table.
    void SampleAdded();
    int SampleRows() const { return m_samples; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString CellText(int row, int column) const;
    // The whole table as the clipboard gets it: the headings and every sample row.
    QString AsTsv() const;

private:
    QString CellTextOf(const TSampleStore &store, int row, int column) const;

    TDocDataLogger *m_channel = nullptr;
    QStringList m_headings;
    QStringList m_keys;
    QList<bool> m_actionsActive;
    int m_samples = 0;
};
