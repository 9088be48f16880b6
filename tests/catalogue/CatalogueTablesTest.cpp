// Properties of the fixed tables every layer addresses parameters by: the parameter names and their
// ids, the enumerators the code uses for them, the parameter groups of the Vireo generations, and
// the register tables of each device kind. A transcription slip (a lost umlaut, a swapped id, a
// register width that does not fit its type, a group member that no parameter has) breaks register
// maps, parameter files and the backup grids, so each rule is checked over every row.
#include "CDeviceDBBuilder.h"
#include "QtPrinters.h"
#include "TIDTransformer.h"
#include "enumCastType.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

// The enumerators of enumOrderID as the header declares them: name without OID_ -> value.
std::map<QString, int> declaredEnumerators()
{
    std::map<QString, int> enumerators;
    QFile header(QStringLiteral(TRELVAN_SOURCE_DIR "/catalogue/enumOrderID.h"));
    if (!header.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "enumOrderID.h cannot be read";
        return enumerators;
    }
    const QRegularExpression declaration(QStringLiteral("\\bOID_(\\w+)\\s*=\\s*(\\d+)"));
    auto it = declaration.globalMatch(QString::fromUtf8(header.readAll()));
    while (it.hasNext()) {
        const auto match = it.next();
        enumerators[match.captured(1)] = match.captured(2).toInt();
    }
    return enumerators;
}

// The enumerator name of a parameter name: umlauts spelt out, blanks and '/' as '_'.
QString enumeratorNameOf(const QString &name)
{
    QString n = name;
    n.replace(u8("ä"), "ae").replace(u8("ö"), "oe").replace(u8("ü"), "ue");
    n.replace(u8("Ä"), "Ae").replace(u8("Ö"), "Oe").replace(u8("Ü"), "Ue").replace(u8("ß"), "ss");
    n.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    return n;
}

std::vector<TIDTransformer::TOrderIDRow> idRows()
{
    return {TIDTransformer::OrderIDRows, TIDTransformer::OrderIDRows + TIDTransformer::OrderIDRowCount};
}

struct Generation {
    const char *what;
    const TIDTransformer::TGroupRow *rows;
    int count;
    int lastGroup;
    std::vector<int> kinds; // the device kinds whose register tables the groups draw on
};

std::vector<Generation> generations()
{
    return {
        {"Vireo 4 to 6",
         TIDTransformer::GroupRowsVireo4to6,
         TIDTransformer::GroupRowsVireo4to6Count,
         TIDTransformer::GROUP_LAST,
         {4, 5, 6}},
        {"Vireo 3",
         TIDTransformer::GroupRowsVireo3,
         TIDTransformer::GroupRowsVireo3Count,
         TIDTransformer::GROUP_LAST_VIREO3,
         {3}},
    };
}

// The register tables of every device kind, as the database is built from them.
CDeviceDBBuilder &registerTables()
{
    static CDeviceDBBuilder builder = [] {
        CDeviceDBBuilder b;
        QString error;
        EXPECT_TRUE(b.loadFolder(QStringLiteral(TRELVAN_SOURCE_DIR "/device/data"), &error)) << error.toStdString();
        return b;
    }();
    return builder;
}

// A register's parameter name: the marks of the per-table and per-set copies left off.
QString parameterNameOf(const TRegisterSourceRow &reg)
{
    QString name = reg.keyname;
    while (name.startsWith(QLatin1Char('#')))
        name.remove(0, 1);
    return name;
}

// The cast types whose value always takes the same number of registers.
const std::map<int, int> kRegistersOfType = {
    {CAST_FLOAT32, 2},        {CAST_UINT16, 1},         {CAST_UINT16_B, 1},     {CAST_UINT32, 2},
    {CAST_FLOAT32_B, 2},      {CAST_INT16, 1},          {CAST_STRING8, 4},      {CAST_STRING50, 25},
    {CAST_INT16_ARRAY_A, 64}, {CAST_INT16_ARRAY_B, 64}, {CAST_INT16_ARRAY, 64}, {CAST_FLOAT_ARRAY, 6},
};

// Blocks read in one exchange over registers that also stand on their own.
bool isBlock(int castType)
{
    return castType == CAST_LIVE_BLOCK || castType == CAST_TEXT_BLOCK || castType == CAST_DATA_BLOCK ||
           castType == CAST_INFO_BLOCK;
}

TEST(CatalogueIdRows, EveryNameIsListedOnceAndLooksUpItsOwnId)
{
    QSet<QString> seen;
    for (const auto &row : idRows()) {
        const QString name = u8(row.Name);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(name, name.trimmed()) << row.Name;
        EXPECT_FALSE(seen.contains(name)) << row.Name << " listed twice";
        seen.insert(name);
        bool found = false;
        EXPECT_EQ(TIDTransformer::FindOrderID(name, &found), row.ID) << row.Name;
        EXPECT_TRUE(found) << row.Name;
        EXPECT_TRUE(TIDTransformer::NamesOfOrderID(row.ID).contains(name)) << row.Name;
    }
}

TEST(CatalogueIdRows, NamesAreComparedExactly)
{
    QSet<QString> names;
    for (const auto &row : idRows())
        names.insert(u8(row.Name));
    // Case, blanks and umlauts matter: a variant of a name finds nothing unless it is a name itself.
    for (const QString &name : names) {
        const QString variants[] = {
            name.toLower(),
            name.toUpper(),
            name + QLatin1Char(' '),
            QLatin1Char(' ') + name,
            QString(name).replace(QLatin1Char(' '), QStringLiteral("  ")),
            QString(name).replace(u8("ü"), "u").replace(u8("ä"), "a").replace(u8("ö"), "o"),
        };
        for (const QString &variant : variants) {
            if (names.contains(variant))
                continue;
            bool found = true;
            EXPECT_EQ(TIDTransformer::FindOrderID(variant, &found), 0) << variant.toStdString();
            EXPECT_FALSE(found) << variant.toStdString();
        }
    }
    for (const char *other : {"", "Neues Signal", "OID_FlowIst"}) {
        bool found = true;
        TIDTransformer::FindOrderID(u8(other), &found);
        EXPECT_FALSE(found) << other;
    }
}

TEST(CatalogueIdRows, EachEnumeratorNamesTheRowOfItsValue)
{
    const std::map<QString, int> enumerators = declaredEnumerators();
    ASSERT_FALSE(enumerators.empty());
    // Rows and enumerators pair off one to one, name to name, with equal ids.
    std::set<QString> paired;
    for (const auto &row : idRows()) {
        const QString enumerator = enumeratorNameOf(u8(row.Name));
        const auto it = enumerators.find(enumerator);
        ASSERT_NE(it, enumerators.end()) << row.Name << ": no enumerator OID_" << enumerator.toStdString();
        EXPECT_EQ(int(row.ID), it->second) << row.Name;
        EXPECT_TRUE(paired.insert(enumerator).second) << row.Name;
    }
    for (const auto &[enumerator, value] : enumerators)
        EXPECT_TRUE(paired.count(enumerator)) << "OID_" << enumerator.toStdString() << " has no row";

    // An id has as many names as enumerators share its value, and none where no enumerator has it.
    std::map<int, int> namesOfValue;
    for (const auto &[enumerator, value] : enumerators)
        ++namesOfValue[value];
    const int highest = namesOfValue.rbegin()->first;
    for (int id = -1; id <= highest + 300; ++id) {
        const auto it = namesOfValue.find(id);
        EXPECT_EQ(TIDTransformer::NamesOfOrderID(id).size(), it == namesOfValue.end() ? 0 : it->second) << id;
    }
}

TEST(CatalogueGroups, MembersAreKnownParametersGroupedOnce)
{
    for (const Generation &g : generations()) {
        SCOPED_TRACE(g.what);
        ASSERT_GT(g.count, 0);
        QSet<QString> members;
        QSet<int> groups;
        for (int i = 0; i < g.count; ++i) {
            const auto &row = g.rows[i];
            EXPECT_GE(row.Group, int(TIDTransformer::GROUP_FIRST)) << row.Name;
            EXPECT_LE(row.Group, g.lastGroup) << row.Name;
            groups.insert(row.Group);
            bool found = false;
            TIDTransformer::FindOrderID(u8(row.Name), &found);
            EXPECT_TRUE(found) << row.Name << " is no parameter name";
            EXPECT_FALSE(members.contains(u8(row.Name))) << row.Name << " grouped twice";
            members.insert(u8(row.Name));
        }
        // Every group caption of the generation has members.
        EXPECT_EQ(groups.size(), g.lastGroup - int(TIDTransformer::GROUP_FIRST) + 1);
    }
}

TEST(CatalogueGroups, NewerGenerationsGroupOnlyParametersTheirInstrumentsHave)
{
    const Generation g = generations().front();
    QSet<int> registerIds;
    for (const TDeviceKindSource &kind : registerTables().kinds())
        if (std::find(g.kinds.begin(), g.kinds.end(), kind.id) != g.kinds.end())
            for (const TRegisterSourceRow &reg : kind.registers)
                registerIds.insert(reg.orderId);
    ASSERT_FALSE(registerIds.isEmpty());
    for (int i = 0; i < g.count; ++i)
        EXPECT_TRUE(registerIds.contains(TIDTransformer::FindOrderID(u8(g.rows[i].Name)))) << g.rows[i].Name;
}

TEST(CatalogueGroups, PressureControlHoldsThePressureParameters)
{
    // The pressure group shows the pressure reading and every pressure controller parameter.
    QStringList pressureNames{QStringLiteral("Pressure")};
    for (const auto &row : idRows())
        if (u8(row.Name).startsWith(QStringLiteral("Press_")))
            pressureNames << u8(row.Name);
    QStringList grouped;
    const Generation g = generations().front();
    for (int i = 0; i < g.count; ++i)
        if (g.rows[i].Group == TIDTransformer::GROUP_LAST)
            grouped << u8(g.rows[i].Name);
    pressureNames.sort();
    grouped.sort();
    EXPECT_EQ(grouped, pressureNames);
}

bool isParameterName(const char *name)
{
    bool found = false;
    TIDTransformer::FindOrderID(u8(name), &found);
    return found;
}

TEST(CatalogueSignals, RecordsBelongToSignalsAndNameKnownParameters)
{
    QSet<QString> signalKeys;
    for (int i = 0; i < TIDTransformer::DisplayRowCount; ++i)
        signalKeys.insert(u8(TIDTransformer::DisplayRows[i].Key));
    signalKeys.remove(QStringLiteral("Neues Signal")); // the empty choice, no signal
    // Each record table holds a signal at most once, and only signals that can be chosen.
    auto expectSignalKeys = [&](const char *table, const std::vector<const char *> &keys) {
        QSet<QString> seen;
        for (const char *key : keys) {
            EXPECT_TRUE(signalKeys.contains(u8(key))) << table << ": " << key;
            EXPECT_FALSE(seen.contains(u8(key))) << table << ": " << key << " twice";
            seen.insert(u8(key));
        }
    };
    std::vector<const char *> unitKeys, rangeKeys, customKeys;
    for (int i = 0; i < TIDTransformer::UnitRowCount; ++i) {
        const auto &row = TIDTransformer::UnitRows[i];
        unitKeys.push_back(row.Key);
        // A unit read from the instrument names the parameter that holds it; a fixed one names none.
        if (row.Kind == 1) {
            EXPECT_TRUE(isParameterName(row.Parameter)) << row.Key << ": " << row.Parameter;
        } else {
            EXPECT_EQ(row.Kind, 0) << row.Key;
            EXPECT_STREQ(row.Parameter, "None") << row.Key;
        }
    }
    std::map<QString, const TIDTransformer::TCustomMinMaxRow *> customOf;
    for (int i = 0; i < TIDTransformer::CustomMinMaxRowCount; ++i) {
        const auto &row = TIDTransformer::CustomMinMaxRows[i];
        customKeys.push_back(row.Key);
        customOf[u8(row.Key)] = &row;
        for (const char *parameter : {row.MinParameter, row.MaxParameter})
            EXPECT_TRUE(u8(parameter) == QLatin1String("None") || isParameterName(parameter))
                << row.Key << ": " << parameter;
    }
    for (int i = 0; i < TIDTransformer::MinMaxRowCount; ++i) {
        const auto &row = TIDTransformer::MinMaxRows[i];
        rangeKeys.push_back(row.Key);
        EXPECT_GE(row.Mode, 0) << row.Key;
        EXPECT_LE(row.Mode, 2) << row.Key;
        if (row.Mode == 1) {
            // The range comes from the instrument: the signal names where its top is kept.
            const auto custom = customOf.find(u8(row.Key));
            ASSERT_NE(custom, customOf.end()) << row.Key;
            EXPECT_TRUE(isParameterName(custom->second->MaxParameter)) << row.Key;
        } else {
            EXPECT_LT(row.Min, row.Max) << row.Key;
        }
    }
    expectSignalKeys("units", unitKeys);
    expectSignalKeys("ranges", rangeKeys);
    expectSignalKeys("instrument ranges", customKeys);
    // Every signal that can be chosen has its unit.
    EXPECT_EQ(QSet<QString>(unitKeys.begin(), unitKeys.end()).size(), signalKeys.size());
}

TEST(RegisterTables, EachKindListsAParameterOnceWithTheCataloguesId)
{
    ASSERT_FALSE(registerTables().kinds().isEmpty());
    for (const TDeviceKindSource &kind : registerTables().kinds()) {
        SCOPED_TRACE(kind.table.toStdString());
        ASSERT_FALSE(kind.registers.isEmpty());
        QSet<QString> names;
        QSet<int> ids;
        for (const TRegisterSourceRow &reg : kind.registers) {
            EXPECT_FALSE(names.contains(reg.keyname)) << reg.keyname.toStdString() << " listed twice";
            EXPECT_FALSE(ids.contains(reg.orderId)) << reg.orderId << " listed twice";
            names.insert(reg.keyname);
            ids.insert(reg.orderId);
            // Where the catalogue knows the name, the register carries the catalogue's id.
            bool found = false;
            const int id = TIDTransformer::FindOrderID(parameterNameOf(reg), &found);
            if (found) {
                EXPECT_EQ(reg.orderId, id) << reg.keyname.toStdString();
            }
        }
    }
}

TEST(RegisterTables, EveryRegisterHasAKnownCastTypeOfItsWidth)
{
    QSet<int> castTypes;
    for (const TCastTypeSource &type : registerTables().castTypes())
        castTypes.insert(type.id);
    ASSERT_FALSE(castTypes.isEmpty());
    for (const TDeviceKindSource &kind : registerTables().kinds()) {
        SCOPED_TRACE(kind.table.toStdString());
        for (const TRegisterSourceRow &reg : kind.registers) {
            EXPECT_TRUE(castTypes.contains(reg.castType)) << reg.keyname.toStdString() << ": type " << reg.castType;
            EXPECT_GT(reg.quantity, 0) << reg.keyname.toStdString();
            const auto width = kRegistersOfType.find(reg.castType);
            if (width != kRegistersOfType.end()) {
                EXPECT_EQ(reg.quantity, width->second) << reg.keyname.toStdString() << ": type " << reg.castType;
            }
        }
    }
}

TEST(RegisterTables, RegistersOfAKindDoNotOverlap)
{
    for (const TDeviceKindSource &kind : registerTables().kinds()) {
        SCOPED_TRACE(kind.table.toStdString());
        std::multimap<int, const TRegisterSourceRow *> byAddress;
        for (const TRegisterSourceRow &reg : kind.registers)
            if (!isBlock(reg.castType))
                byAddress.emplace(reg.address, &reg);
        const TRegisterSourceRow *previous = nullptr;
        for (const auto &[address, reg] : byAddress) {
            if (previous) {
                EXPECT_GE(address, previous->address + previous->quantity)
                    << reg->keyname.toStdString() << " overlaps " << previous->keyname.toStdString();
            }
            previous = reg;
        }
    }
}

} // namespace
