/*
 * Lists the contents of one parameter set group by group, turning stored indices into numbered row
 * keys. A change of document or language rebuilds the tree, with the serial number at its root and
 * the device kind's groups below it. A click on a group passes its caption and the kind to the
 * parameter catalogue, and the names that come back go through dumpGroupRows to fill the table.
 * The device kind is taken from the set anew at each build and click, so it is not cached here.
 */
#include "TParamBackupCompareGrid.h"

#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TDocParamDump.h"
#include "TIDTransformer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kPidSets = 5;

// The entry of exactly that id and those indices; the store's default entry ("None") when the set
// holds none.
TDevParam entryOf(const TDevParams& params, int id, int index1, int index2)
{
    for (const TDevParam& p : params)
        if (p.OrderID == id && p.Index1 == index1 && p.Index2 == index2)
            return p;
    return TDevParam();
}

// The first entry of an id serves as a sample: whether its indices are negative tells how the
// parameter is kept.
TDevParam firstOf(const TDevParams& params, int id)
{
    for (const TDevParam& p : params)
        if (p.OrderID == id)
            return p;
    return TDevParam();
}

// Nested calls build the longer keys: "Gain" with table 2 and then PID set 1 becomes "Gain_2_1".
QString indexed(const QString& name, int n) { return name + QLatin1Char('_') + QString::number(n); }

} // namespace

TDumpRows dumpGroupRows(const TDocParamDump& dump, enumDeviceType kind, const QStringList& names)
{
    TDumpRows rows;
    if (!isVireoDevice(kind))
        return rows;
    const TDevParams params = dump.GetParams();
    // Bounds the table loops below: at 0, a parameter kept per table gets no row at all.
    const int tables = dump.GetValueAsInt(OID_LutCount);
    auto add = [&rows](const TDevParam& p, const QString& key) { rows.append({key, p.Value}); };
    for (const QString& name : names) {
        const int id = TIDTransformer::FindOrderID(name);
        // Id 0 counts as an unknown name and is not searched for; the default entry stands in for
        // it.
        const TDevParam p = id == 0 ? TDevParam() : firstOf(params, id);
        if (kind == enumDeviceType::Vireo3) {
            // generation 3 keeps its PID sets apart from its tables
            if (p.Index2 >= 0) {
                for (int m = 1; m <= kPidSets; ++m) {
                    // The sets lie under Index1 -1 here, so m = 1 looks for the indices (-1, 0)
                    // and m = 5 for (-1, 4).
                    const TDevParam e = entryOf(params, id, -1, m - 1);
                    add(e, indexed(e.Name, m));
                }
            } else if (p.Index1 < 0) {
                add(p, p.Name);
            } else {
                for (int n = 1; n <= tables; ++n) {
                    const TDevParam e = entryOf(params, id, n, -1);
                    add(e, indexed(e.Name, n));
                }
            }
            continue;
        }
        if (p.Index1 < 0) {
            add(p, p.Name);
            continue;
        }
        // With two tables, a parameter kept per PID set gives 2 x 5 = 10 rows, those of table 1
        // first.
        for (int j = 1; j <= tables; ++j) {
            if (p.Index2 < 0) {
                const TDevParam e = entryOf(params, id, j, -1);
                add(e, indexed(e.Name, j));
                continue;
            }
            // a table's PID sets are kept as 0 to 4 and shown as 1 to 5
            for (int k = 1; k <= kPidSets; ++k) {
                const TDevParam e = entryOf(params, id, j, k - 1);
                add(e, indexed(indexed(e.Name, j), k));
            }
        }
    }
    return rows;
}

TParamBackupCompareGrid::TParamBackupCompareGrid(QWidget* owner) : TView(owner)
{
    setObjectName(QStringLiteral("TParamBackupCompareGrid"));
    resize(336, 110);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    TreeView1 = new QTreeWidget(Splitter1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    vleValues = new QTableWidget(0, 2, Splitter1);
    vleValues->setObjectName(QStringLiteral("vleValues"));
    vleValues->setShowGrid(true);
    vleValues->verticalHeader()->hide();
    vleValues->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    vleValues->horizontalHeader()->setStretchLastSection(true);
    vleValues->setColumnWidth(0, 96);
    Splitter1->addWidget(TreeView1);
    Splitter1->addWidget(vleValues);
    Splitter1->setSizes({121, 197});
    layout->addWidget(Splitter1);
    // The handler takes the tree's current item, which the click has just set, so the signal's
    // arguments are dropped.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    // Comes last because it writes the table's headers and calls BuildTree, so both widgets must
    // exist.
    SetLanguageTexts();
}

// Null without a document and also for a document of another type, so callers test the result.
TDocParamDump* TParamBackupCompareGrid::Dump() const { return dynamic_cast<TDocParamDump*>(Document); }

enumDeviceType TParamBackupCompareGrid::DumpKind() const
{
    enumDeviceType kind = enumDeviceType::None;
    if (TDocParamDump* dump = Dump())
        deviceTypeOfNumber(dump->GetPropertyByName(QStringLiteral("DeviceType")).toInt(), &kind);
    return kind;
}

void TParamBackupCompareGrid::OnDocumentChanged(TMessage&) { BuildTree(); }

void TParamBackupCompareGrid::SetLanguageTexts()
{
    vleValues->setHorizontalHeaderLabels({SLanguageManager::getText(1072), SLanguageManager::getText(1073)});
    // The groups' captions are language texts too.
    BuildTree();
}

void TParamBackupCompareGrid::Dispatch(TMessage& message)
{
    if (message.Msg == WM_DOC_DUMP_LOADED)
        OnDumpLoaded(message);
    else
        TView::Dispatch(message);
}

// The listed rows may predate the load, so they go; the tree stays, and the next click on a group
// reads the set again.
void TParamBackupCompareGrid::OnDumpLoaded(TMessage&) { ClearValues(); }

void TParamBackupCompareGrid::ClearValues() { vleValues->setRowCount(0); }

void TParamBackupCompareGrid::BuildTree()
{
    TDocParamDump* dump = Dump();
    if (!dump)
        return;
    ClearValues();
    TreeView1->clear();
    auto* root = new QTreeWidgetItem(TreeView1, {dump->GetValue(OID_SerialNumber)});
    const enumDeviceType kind = DumpKind();
    // A set of another kind shows its serial number alone, without groups.
    if (!isVireoDevice(kind))
        return;
    for (const QString& caption : IDTransformer.GetGroups(kind))
        new QTreeWidgetItem(root, {caption});
    // Expanded before the measuring below, since the column's width counts only rows that are not
    // collapsed.
    root->setExpanded(true);
    // The tree is made wide enough for its captions; the values keep the rest.
    const QList<int> sizes = Splitter1->sizes();
    TreeView1->resizeColumnToContents(0);
    const int needed = TreeView1->columnWidth(0) + 2 * TreeView1->frameWidth() + 4;
    // The tree is only ever widened: with sizes 121 and 197 and 150 needed, the split becomes 150
    // and 168. The list's share stops at 0 when the captions need more than both have.
    if (sizes.size() == 2 && sizes[0] < needed)
        Splitter1->setSizes({needed, std::max(0, sizes[0] + sizes[1] - needed)});
}

void TParamBackupCompareGrid::TreeView1Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return;
    node->setExpanded(true);
    TDocParamDump* dump = Dump();
    // Only a direct child of the root is a group; a click on the root leaves the listed rows as
    // they are.
    if (!node->parent() || node->parent()->parent() || !dump)
        return;
    ClearValues();
    const enumDeviceType kind = DumpKind();
    const QString caption = node->text(0);
    // The caption itself is the lookup key, so the tree's texts must match the catalogue's current
    // ones.
    const TDumpRows rows = dumpGroupRows(*dump, kind, IDTransformer.GetGroupParameters(caption, kind));
    // The rows must exist first, as setItem places nothing beyond the row count. The table then
    // owns the items.
    vleValues->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        vleValues->setItem(r, 0, new QTableWidgetItem(rows.at(r).first));
        vleValues->setItem(r, 1, new QTableWidgetItem(rows.at(r).second));
    }
}
