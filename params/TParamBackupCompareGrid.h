#pragma once
// The view of one parameter set: a tree whose root is the instrument's serial number and whose
// children are the catalogue's parameter groups for the set's device kind, and beside it the list
// of the chosen group's parameters with their values. The rows are worked out by dumpGroupRows, a
// test can ask it without clicking; edits made in the list are not taken into the set.

#include "TView.h"
#include "enumDeviceType.h"

#include <QList>
#include <QPair>
#include <QString>

class QSplitter;
class QTableWidget;
class QTreeWidget;
class TDocParamDump;

// The rows (key, value) that the view lists for one group of a set: per lookup table ("_n") and
// per PID set ("_m", numbered 1 to 5) where the entry is kept so, as many tables as the set's
// table count (parameter 58) says. An entry the set does not hold is listed as "None" without a
// value. Kinds other than the Vireo generations give no rows.
using TDumpRows = QList<QPair<QString, QString>>;
TDumpRows dumpGroupRows(const TDocParamDump& dump, enumDeviceType kind, const QStringList& names);

class TParamBackupCompareGrid : public TView
{
    Q_OBJECT
public:
    explicit TParamBackupCompareGrid(QWidget* owner = nullptr);

    void OnDocumentChanged(TMessage& message) override;
    void SetLanguageTexts() override;
    void Dispatch(TMessage& message) override;
    void UpdateView() override { BuildTree(); }

    virtual void BuildTree();
    virtual void ClearValues();
    virtual void OnDumpLoaded(TMessage& message);

    void TreeView1Click();

    QTreeWidget* TreeView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTableWidget* vleValues = nullptr;

private:
    TDocParamDump* Dump() const;
    enumDeviceType DumpKind() const;
};
