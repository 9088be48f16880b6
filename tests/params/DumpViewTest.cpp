// The view of one parameter set: the rows listed for a group per generation (per lookup table and
// per PID set as the set keeps them), and the tree of groups that the view builds for a set.

#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TDocMessages.h"
#include "TDocParamDumpDev.h"
#include "TIDTransformer.h"
#include "TParamBackupCompareGrid.h"
#include "TestProgramFolder.h"

#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

int idOf(const char* name) { return int(TIDTransformer::FindOrderID(QLatin1String(name))); }

TDevParam entry(const char* name, const char* value, int index1, int index2)
{
    return TDevParam(idOf(name), QLatin1String(name), 0, 3, QLatin1String(value), false, index1, index2);
}

QStringList rowsText(const TDumpRows& rows)
{
    QStringList text;
    for (const auto& row : rows)
        text << row.first + QLatin1Char('=') + row.second;
    return text;
}

class DumpView : public ::testing::Test
{
protected:
    // A set of that kind with the table count and the entries given.
    void fill(enumDeviceType kind, const char* tables, const TDevParams& entries)
    {
        TDevParams all = entries;
        if (tables)
            all.prepend(TDevParam(OID_LutCount, QStringLiteral("LutCount"), 0, 3, QLatin1String(tables), true, -1, -1));
        all.prepend(TDevParam(OID_SerialNumber, QStringLiteral("SerialNumber"), 0, 4, QStringLiteral("40012345"), true,
                              -1, -1));
        dump.SetParams(all);
        dump.SetPropertyByName(QStringLiteral("DeviceType"), deviceTypeNumber(kind));
    }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    TDocParamDumpDev dump{nullptr, QStringLiteral("40012345")};
};

// Rows per generation for single, per-table and per-set entries; "None" stands for an entry the
// set does not hold.
TEST_F(DumpView, RowsPerGeneration)
{
    // generations 4 to 6: a table's PID sets are kept as 0 to 4 and listed as 1 to 5
    TDevParams modern = {entry("FlowIst", "1.5", -1, -1), entry("FlowRange", "100", 1, -1),
                         entry("FlowRange", "200", 2, -1)};
    for (int t = 1; t <= 2; ++t)
        for (int s = 0; s < 5; ++s)
            modern << entry("Kp", QString::number(t * 10 + s).toLatin1().constData(), t, s);
    // generation 3: PID sets apart from the tables, kept as 0 to 4
    TDevParams old = {entry("FlowIst", "2.5", -1, -1), entry("FlowRange", "300", 1, -1),
                      entry("FlowRange", "400", 2, -1), entry("FlowRange", "500", 3, -1)};
    for (int s = 0; s < 5; ++s)
        old << entry("Kp", QString::number(s).toLatin1().constData(), -1, s);

    const struct {
        const char* what;
        enumDeviceType kind;
        const char* tables;
        TDevParams entries;
        QStringList names;
        QStringList rows;
    } cases[] = {
        {"gen4",
         enumDeviceType::Vireo4,
         "2",
         modern,
         {"FlowIst", "FlowRange", "Kp"},
         {"FlowIst=1.5", "FlowRange_1=100", "FlowRange_2=200", "Kp_1_1=10", "Kp_1_2=11", "Kp_1_3=12", "Kp_1_4=13",
          "Kp_1_5=14", "Kp_2_1=20", "Kp_2_2=21", "Kp_2_3=22", "Kp_2_4=23", "Kp_2_5=24"}},
        {"gen6 one table counted", enumDeviceType::Vireo6, "1", modern, {"FlowRange"}, {"FlowRange_1=100"}},
        {"gen5 a table the set lacks",
         enumDeviceType::Vireo5,
         "3",
         modern,
         {"FlowRange"},
         {"FlowRange_1=100", "FlowRange_2=200", "None_3="}},
        {"gen4 no tables", enumDeviceType::Vireo4, "0", modern, {"FlowIst", "FlowRange", "Kp"}, {"FlowIst=1.5"}},
        {"gen4 table count missing", enumDeviceType::Vireo4, nullptr, modern, {"FlowRange"}, {}},
        {"gen4 parameter missing", enumDeviceType::Vireo4, "2", modern, {"Temperatur"}, {"None="}},
        {"gen3",
         enumDeviceType::Vireo3,
         "3",
         old,
         {"FlowIst", "FlowRange", "Kp"},
         {"FlowIst=2.5", "FlowRange_1=300", "FlowRange_2=400", "FlowRange_3=500", "Kp_1=0", "Kp_2=1", "Kp_3=2",
          "Kp_4=3", "Kp_5=4"}},
        {"ostra", enumDeviceType::Ostra2, "2", modern, {"FlowIst"}, {}},
        {"external", enumDeviceType::ExternalReference, "2", modern, {"FlowIst"}, {}},
    };
    for (const auto& c : cases) {
        fill(c.kind, c.tables, c.entries);
        EXPECT_EQ(rowsText(dumpGroupRows(dump, c.kind, c.names)), c.rows) << c.what;
    }
}

// The tree: the serial number as root, the catalogue's groups of the set's kind below it (none for
// the other kinds); a group lists its rows, the root only opens.
TEST_F(DumpView, TreeOfGroupsAndTheListOfAGroup)
{
    TParamBackupCompareGrid view;
    view.SetDocument(&dump);
    dump.AddView(&view);
    const struct {
        enumDeviceType kind;
        int groups;
    } kinds[] = {{enumDeviceType::Vireo3, int(IDTransformer.GetGroups(enumDeviceType::Vireo3).size())},
                 {enumDeviceType::Vireo4, int(IDTransformer.GetGroups(enumDeviceType::Vireo4).size())},
                 {enumDeviceType::Vireo6, int(IDTransformer.GetGroups(enumDeviceType::Vireo6).size())},
                 {enumDeviceType::Ostra2, 0},
                 {enumDeviceType::ExternalReference, 0}};
    for (const auto& k : kinds) {
        fill(k.kind, "2", {entry("FlowIst", "7.25", -1, -1)});
        view.BuildTree();
        ASSERT_EQ(view.TreeView1->topLevelItemCount(), 1) << deviceTypeNumber(k.kind);
        QTreeWidgetItem* root = view.TreeView1->topLevelItem(0);
        EXPECT_EQ(root->text(0), QStringLiteral("40012345"));
        EXPECT_EQ(root->childCount(), k.groups) << deviceTypeNumber(k.kind);
        if (isVireoDevice(k.kind)) {
            EXPECT_GE(k.groups, 5);
        }
    }
    EXPECT_EQ(view.vleValues->horizontalHeaderItem(0)->text(), SLanguageManager::getText(1072));
    EXPECT_EQ(view.vleValues->horizontalHeaderItem(1)->text(), SLanguageManager::getText(1073));

    fill(enumDeviceType::Vireo4, "2", {entry("FlowIst", "7.25", -1, -1)});
    view.BuildTree();
    QTreeWidgetItem* root = view.TreeView1->topLevelItem(0);
    view.TreeView1->setCurrentItem(root);
    view.TreeView1Click();
    EXPECT_EQ(view.vleValues->rowCount(), 0) << "the root lists nothing";
    // the group that holds the live value (group 1075 of the catalogue)
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == SLanguageManager::getText(1075))
            group = root->child(i);
    ASSERT_NE(group, nullptr);
    view.TreeView1->setCurrentItem(group);
    view.TreeView1Click();
    ASSERT_GE(view.vleValues->rowCount(), 1);
    EXPECT_EQ(view.vleValues->item(0, 0)->text(), QStringLiteral("FlowIst"));
    EXPECT_EQ(view.vleValues->item(0, 1)->text(), QStringLiteral("7.25"));
    // a set read anew empties the list until a group is chosen again
    dump.UpdateAllViews(WM_DOC_DUMP_LOADED, false, nullptr);
    EXPECT_EQ(view.vleValues->rowCount(), 0);
    dump.RemoveView(&view);
}

} // namespace
