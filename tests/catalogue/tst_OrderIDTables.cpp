// The fixed identity rows: every layer addresses parameters by these numbers and names, so a
// transcription slip (a lost umlaut, a swapped id) breaks register maps and parameter files.
#include "TIDTransformer.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// An id of 0 cannot tell a hit from a miss: SensorTestMode owns id 0 and a failed lookup returns 0
// as well. So the expected flag is kept beside the expected id, and both are compared.
struct NameCase
{
    const char *name;
    bool found;
    int id;
};

// Ids 25, 33 and 92 appear twice here under different names, since the lookup by name is many to
// one. The rows that must miss differ from real names by as little as one blank, one letter's case
// or a plain "u" in place of "ü".
const NameCase kNames[] = {
    {"SensorTestMode", true, 0},
    {"ModbusAddress", true, 16},
    {"FlowIst", true, 20},
    {"FlowSoll", true, 25},
    {"Setpoint", true, 25},
    {"Skalierungsfaktor Totalisatorsumme", true, 27},
    {"FlowRange", true, 29},
    {"Einheit Ticks/SCCM", true, 30},
    {"Rückwärtsfluss Detektion", true, 33},
    {"DetectorMode", true, 33},
    {"Gas/Medium Short", true, 34},
    {"TagName", true, 41},
    {"Messdynamik Limitierung", true, 72},
    {"Password", true, 86},
    {"VentilAuslastung", true, 92},
    {"PwmSignal", true, 92},
    {"FlowValues", true, 96},
    {"SensorReg0", true, 149},
    {"SensorTicks", true, 166},
    {"Press_PressUnit", true, 188},
    {"Press_Tag", true, 200},
    {"FlowFlash", true, 228},
    // Exact comparison: case, blanks and umlauts matter.
    {"flowsoll", false, 0},
    {"Ruckwartsfluss Detektion", false, 0},
    {"Rückwärtsfluss  Detektion", false, 0},
    {"Gas/Medium short", false, 0},
    {"FlowSoll ", false, 0},
    {"", false, 0},
    {"Neues Signal", false, 0},
};

TEST(OrderIDTables, NamesGiveTheirIds)
{
    for (const NameCase &c : kNames) {
        // Starting from the opposite of the expected value makes the second check fail if the
        // lookup returns without writing the flag.
        bool found = !c.found;
        // The names hold umlauts as UTF-8, two bytes each. Converted as Latin-1, "ü" would become
        // two characters and no longer match.
        EXPECT_EQ(TIDTransformer::FindOrderID(QString::fromUtf8(c.name), &found), c.id) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(OrderIDTables, CountsOfNamesAndIds)
{
    QSet<QString> names;
    QSet<int> ids;
    for (int i = 0; i < TIDTransformer::OrderIDRowCount; ++i) {
        names.insert(QString::fromUtf8(TIDTransformer::OrderIDRows[i].Name));
        ids.insert(TIDTransformer::OrderIDRows[i].ID);
        EXPECT_GE(TIDTransformer::OrderIDRows[i].ID, 0);
        EXPECT_LE(TIDTransformer::OrderIDRows[i].ID, 228);
    }
    // The two totals fit the name rules tested below: ids 0 to 228 are 229 numbers, 25 of them
    // have no name, which leaves 204. Three ids carry a second name, which gives 207 names. Adding
    // or removing a row means changing these numbers together.
    EXPECT_EQ(names.size(), 207);
    EXPECT_EQ(ids.size(), 204);
}

TEST(OrderIDTables, IdsWithTwoNamesAndIdsWithNone)
{
    // Lists are compared in order, so the sequence of an id's two names is fixed as well as their
    // presence.
    EXPECT_EQ(TIDTransformer::NamesOfOrderID(25), (QStringList{"FlowSoll", "Setpoint"}));
    EXPECT_EQ(TIDTransformer::NamesOfOrderID(33),
              (QStringList{QString::fromUtf8("Rückwärtsfluss Detektion"), "DetectorMode"}));
    EXPECT_EQ(TIDTransformer::NamesOfOrderID(92), (QStringList{"VentilAuslastung", "PwmSignal"}));
    EXPECT_EQ(TIDTransformer::NamesOfOrderID(0), QStringList{"SensorTestMode"});
    EXPECT_EQ(TIDTransformer::NamesOfOrderID(41), QStringList{"TagName"});

    // The last three entries lie outside 0 to 228 and check that an id beyond the table gives an
    // empty list. The other ten, with 1 to 15 added below, are the 25 gaps inside the range.
    QList<int> unnamed{24, 44, 51, 85, 90, 93, 97, 98, 99, 100, 229, 503, -1};
    for (int id = 1; id <= 15; ++id)
        unnamed.append(id);
    for (int id : unnamed)
        EXPECT_TRUE(TIDTransformer::NamesOfOrderID(id).isEmpty()) << id;

    // Every other id from 0 to 228 has exactly one name, except the three shared ones.
    for (int id = 0; id <= 228; ++id) {
        if (unnamed.contains(id) || id == 25 || id == 33 || id == 92)
            continue;
        EXPECT_EQ(TIDTransformer::NamesOfOrderID(id).size(), 1) << id;
    }
}

TEST(OrderIDTables, EnumeratorsMatchTheRows)
{
    EXPECT_EQ(OID_Setpoint, 25);
    EXPECT_EQ(OID_FlowSoll, 25);
    EXPECT_EQ(OID_Rueckwaertsfluss_Detektion, 33);
    EXPECT_EQ(OID_Gas_Medium_Short, 34);
    EXPECT_EQ(OID_Einheit_Ticks_SCCM, 30);
    EXPECT_EQ(OID_LutAccess, 52);
    EXPECT_EQ(OID_LutSelect, 87);
    EXPECT_EQ(OID_PidAccess, 78);
    EXPECT_EQ(OID_Softreset, 94);
    EXPECT_EQ(OID_FlowFlash, 228);
}

struct GroupCount
{
    int group;
    int vireo4to6;
    int vireo3;
};

TEST(OrderIDTables, GroupCatalogues)
{
    // Each column adds up to the total checked below it: 40 + 5 + 88 + 4 + 23 + 17 = 177 and 25 +
    // 5 + 32 + 3 + 10 + 0 = 75. Together the checks leave no room for a row in a seventh group.
    const GroupCount counts[] = {
        {1074, 40, 25}, {1075, 5, 5}, {1076, 88, 32}, {1077, 4, 3}, {1078, 23, 10}, {1079, 17, 0},
    };
    EXPECT_EQ(TIDTransformer::GroupRowsVireo4to6Count, 177);
    EXPECT_EQ(TIDTransformer::GroupRowsVireo3Count, 75);
    for (const GroupCount &c : counts) {
        int n46 = 0, n3 = 0;
        for (int i = 0; i < TIDTransformer::GroupRowsVireo4to6Count; ++i)
            n46 += TIDTransformer::GroupRowsVireo4to6[i].Group == c.group;
        for (int i = 0; i < TIDTransformer::GroupRowsVireo3Count; ++i)
            n3 += TIDTransformer::GroupRowsVireo3[i].Group == c.group;
        EXPECT_EQ(n46, c.vireo4to6) << c.group;
        EXPECT_EQ(n3, c.vireo3) << c.group;
    }

    // Groups are entered in the order 1075, 1077, 1076, 1078, (1079,) 1074.
    auto groupOrder = [](const TIDTransformer::TGroupRow *rows, int count) {
        // A group is appended only when it differs from the row before. Rows 1075, 1075, 1077 give
        // 1075, 1077, while a group split into two runs would be listed twice and fail, so this
        // also proves that the rows of a group stand together.
        QList<int> order;
        for (int i = 0; i < count; ++i)
            if (order.isEmpty() || order.last() != rows[i].Group)
                order.append(rows[i].Group);
        return order;
    };
    EXPECT_EQ(groupOrder(TIDTransformer::GroupRowsVireo4to6, TIDTransformer::GroupRowsVireo4to6Count),
              (QList<int>{1075, 1077, 1076, 1078, 1079, 1074}));
    EXPECT_EQ(groupOrder(TIDTransformer::GroupRowsVireo3, TIDTransformer::GroupRowsVireo3Count),
              (QList<int>{1075, 1077, 1076, 1078, 1074}));

    // Every member has an id row; the pressure group holds exactly ids 184 to 200.
    QSet<int> pressureIds;
    for (int i = 0; i < TIDTransformer::GroupRowsVireo4to6Count; ++i) {
        bool found = false;
        const auto &row = TIDTransformer::GroupRowsVireo4to6[i];
        const int id = TIDTransformer::FindOrderID(QString::fromUtf8(row.Name), &found);
        EXPECT_TRUE(found) << row.Name;
        if (row.Group == 1079)
            pressureIds.insert(id);
    }
    for (int i = 0; i < TIDTransformer::GroupRowsVireo3Count; ++i) {
        bool found = false;
        // Only the flag matters here. The returned id is dropped because this catalogue has no
        // rows of group 1079 to collect.
        TIDTransformer::FindOrderID(QString::fromUtf8(TIDTransformer::GroupRowsVireo3[i].Name), &found);
        EXPECT_TRUE(found) << TIDTransformer::GroupRowsVireo3[i].Name;
    }
    // The range holds 17 ids and group 1079 was counted above with 17 rows, so equal sets also
    // mean that no pressure id is entered twice.
    QSet<int> expected;
    for (int id = 184; id <= 200; ++id)
        expected.insert(id);
    EXPECT_EQ(pressureIds, expected);
}

} // namespace
