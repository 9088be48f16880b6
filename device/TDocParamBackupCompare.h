#pragma once
// The document behind the backup page: it holds the parameter sets the page has read from the
// instrument or opened from parameter files, numbers them (a dump's "ID" is its place in the list),
// receives the progress they report while they read or write, and lines any of them up side by side
// for comparison. Each dump is also a child document, so that its progress reaches the page and the
// other dumps' views. The page binds a comparison grid of its own making to each dump.

#include "TDocParamDump.h"
#include "TDocument.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QObject;
class TDocParamDumpDev;
class TDocParamDumpFile;

// One parameter of the comparison: the same order id and indices in every dump.
struct TParamCompareRow {
    int OrderID = 0;
    QString Key; // as in a parameter file of the first dump's kind that holds it
    int Index1 = -1;
    int Index2 = -1;
    QStringList Values;   // one per dump compared; empty where a dump has no such entry
    QList<bool> Present;  // whether each dump holds the entry
    bool Differs = false; // the dumps do not all hold it with the same value
};

class TDocParamBackupCompare : public TDocument
{
public:
    enum { PROP_PROGRESS = 10, PROP_VIEW_MASTER = 11, PROP_ACTIVE_DUMP = 12 };

    explicit TDocParamBackupCompare(TDocument *parent = nullptr);
    ~TDocParamBackupCompare() override;

    int GetPropertyIndex(const QString &name) const override;
    int GetProperty(int index, QVariant &value, bool flag = false) override;
    bool SetProperty(int index, const QVariant &value) override;

    // The page on which the grids are placed (not owned).
    void SetViewMaster(QObject *page) { ViewMaster = page; }
    QObject *GetViewMaster() const { return ViewMaster; }

    // A new dump of the listed instrument of that name; none for an empty name. With readNow the
    // whole set is read before this returns; a failure of that read reaches the caller and the dump
    // stays with the entries read so far.
    TDocParamDumpDev *AddDeviceDump(const QString &deviceName, bool readNow);
    // A new dump of a parameter file; none for an empty file name. With openNow the file is read
    // (the result of the open is not passed on: a refused file leaves an empty dump).
    TDocParamDumpFile *AddFileDump(const QString &fileName, const QString &deviceName, bool openNow);
    // The dump at that place (its ID); none outside the list.
    TDocParamDump *GetDump(int index) const;
    int GetDumpCount() const { return int(m_dumps.size()); }
    // The grids that the page bound to the dumps, in dump order.
    QList<TDocumentView *> GetGrids() const;

    // The dumps of those IDs side by side, one row per order id and index pair in the order the
    // dumps first list them. Values compare as texts, and numbers also by value whichever decimal
    // mark they carry, so that a file written under another number format still matches.
    QList<TParamCompareRow> Compare(const QList<int> &ids) const;
    // Only the rows that differ.
    QList<TParamCompareRow> Differences(const QList<int> &ids) const;

    int GetActiveDump() const { return ActiveDump; }
    int GetProgress() const { return Progress; }

private:
    template <class T>
    T *Adopt(std::unique_ptr<T> dump);

    int Progress = 100;
    int ActiveDump = -1;
    QObject *ViewMaster = nullptr;
    std::vector<std::unique_ptr<TDocParamDump>> m_dumps;
};
