// Reading register files: what each element does, what is ignored, and how loads add up in one map.

#include "CException.h"
#include "CRegisterSetLoader.h"
#include "DeviceTestFolder.h"
#include "RecordingSink.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

// One ID element from its children's texts; a null text leaves the child out.
QString idElement(const char *name, const char *orderId, const char *address = "100", const char *count = "1",
                  const char *cast = "3", const char *compare = "Wahr", const char *readOnly = "Falsch")
{
    // Every element built here carries the same REGISTER_NUMBER, yet elements 50, 51 and 52 of a
    // later test end up as separate registers: the key in the map comes from ORDER_ID.
    QString s = QStringLiteral("<ID REGISTER_NUMBER=\"1\">\n");
    auto child = [&s](const char *element, const char *text) {
        // Null and empty differ: a null text writes no child at all, while "" writes an element
        // without content, as the test with the empty ORDER_ID needs.
        if (text)
            s += QStringLiteral("<%1>%2</%1>\n").arg(QString::fromLatin1(element), QString::fromUtf8(text));
    };
    child("REGISTER_NAME", name);
    child("ORDER_ID", orderId);
    child("REGISTER_ADDRESS", address);
    child("REG_QUANTITY", count);
    child("CAST_TYPE", cast);
    child("COMPARE_RELEVANT", compare);
    child("READ_ONLY", readOnly);
    return s + QStringLiteral("</ID>\n");
}

// GoogleTest builds a new fixture for each test, so maps, scratch and sink start fresh there.
// Within one test they outlive each call of read(), which lets a test check how several files add
// up.
class RegisterFileTest : public ::testing::Test
{
protected:
    // Reads a file of these elements into maps (kept across calls) and returns the sink's entries.
    void read(const QString &body)
    {
        // The path is the same on every call, so each read() replaces the file of the call before;
        // what was loaded from it stays in maps.
        const QString path = folder.registerFile(QStringLiteral("9.9.99"));
        QFile f(path);
        // A failed ASSERT leaves read() only, not the test that called it, and it compiles only in
        // a function returning void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // XML allows a single root element, so the body is wrapped in one; a test can then pass
        // several ID or CTRL elements side by side.
        f.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                           "<DEVICE_KIND_FIRMWARE__9.9.99 xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n") +
                body.toUtf8() + QByteArray("</DEVICE_KIND_FIRMWARE__9.9.99>\r\n"));
        // Closing flushes the buffered text to disk; the loader opens the file by its path and
        // could otherwise find it incomplete.
        f.close();
        // The loader is new on every call, so whatever carries over between calls sits in the
        // maps, scratch and sink handed to it.
        CRegisterSetLoader loader(maps, &sink, folder.path());
        loader.readRegisterFile(path, scratch);
    }

    DeviceTestFolder folder{{}, false};
    testsupport::ScriptedUiScope ui;
    TRegisterMaps maps;
    TRegisterSetMb scratch; // carries values from one element to the next, as in a load
    RecordingSink sink;
};

} // namespace

TEST_F(RegisterFileTest, EveryElementFillsItsField)
{
    // Count, cast type and both flags differ from one another or from the helper's defaults, so a
    // child stored in the wrong field shows up below.
    read(idElement("#FlowRange", "29", "24608", "2", "1", "Wahr", "Wahr"));
    ASSERT_EQ(maps.registerMap.size(), 1u);
    const TRegisterSetMb &r = maps.registerMap.at(OID_FlowRange);
    EXPECT_EQ(r.registerName, QStringLiteral("#FlowRange"));
    EXPECT_EQ(int(r.orderId), 29);
    EXPECT_EQ(r.registerAddress, 24608);
    EXPECT_EQ(r.registerCount, 2);
    EXPECT_EQ(int(r.castType), 1);
    EXPECT_TRUE(r.compareRelevant);
    EXPECT_TRUE(r.readOnly);
    EXPECT_EQ(maps.keyIdMap, (t_mapKeyID{{QStringLiteral("#FlowRange"), 29}}));
    EXPECT_EQ(maps.registerIds, QStringList{QStringLiteral("29")});
    ASSERT_EQ(sink.entries.size(), 1);
    EXPECT_EQ(sink.entries.first().first, QStringLiteral("#FlowRange"));
    EXPECT_EQ(sink.entries.first().second, r);
    EXPECT_EQ(ui.ui.count(), 0);
}

TEST_F(RegisterFileTest, EmptyOrderIdPutsTheRegisterUnderZero)
{
    read(idElement("NoId", ""));
    ASSERT_EQ(maps.registerMap.count(OID_SensorTestMode), 1u);
    EXPECT_EQ(maps.registerMap.at(OID_SensorTestMode).registerName, QStringLiteral("NoId"));
    EXPECT_EQ(maps.keyIdMap.at(QStringLiteral("NoId")), 0);
    EXPECT_EQ(ui.ui.count(), 0); // an empty id is no conversion error
}

TEST_F(RegisterFileTest, LaterDuplicateReplacesTheEarlierInTheMapOnly)
{
    // Both elements have id 42. The map keeps one entry, Second with address 20, while the id
    // list, the name-to-id map and the sink each keep two.
    read(idElement("First", "42", "10") + idElement("Second", "42", "20"));
    ASSERT_EQ(maps.registerMap.size(), 1u);
    EXPECT_EQ(maps.registerMap.at(OID_AlarmDelay).registerName, QStringLiteral("Second"));
    EXPECT_EQ(maps.registerMap.at(OID_AlarmDelay).registerAddress, 20);
    EXPECT_EQ(maps.registerIds, (QStringList{QStringLiteral("42"), QStringLiteral("42")}));
    EXPECT_EQ(maps.keyIdMap, (t_mapKeyID{{QStringLiteral("First"), 42}, {QStringLiteral("Second"), 42}}));
    ASSERT_EQ(sink.entries.size(), 2);
    EXPECT_EQ(sink.entries.at(0).first, QStringLiteral("First"));
    EXPECT_EQ(sink.entries.at(1).first, QStringLiteral("Second"));
}

TEST_F(RegisterFileTest, MissingChildKeepsTheValueOfTheElementBefore)
{
    // B leaves out READ_ONLY and C leaves out all but its name, id and READ_ONLY. C must show B's
    // 12, 1 and 3 rather than A's 10, 2 and 4, because scratch holds the values read last.
    read(idElement("A", "50", "10", "2", "4", "Wahr", "Wahr") +
         idElement("B", "51", "12", "1", "3", "Falsch", nullptr) +
         idElement("C", "52", nullptr, nullptr, nullptr, nullptr, "Falsch"));
    const TRegisterSetMb &b = maps.registerMap.at(enumOrderID(51)); // element B
    EXPECT_TRUE(b.readOnly);                                        // from A
    EXPECT_FALSE(b.compareRelevant);
    const TRegisterSetMb &c = maps.registerMap.at(OID_LutAccess);
    EXPECT_EQ(c.registerAddress, 12); // from B
    EXPECT_EQ(c.registerCount, 1);
    EXPECT_EQ(int(c.castType), 3);
    EXPECT_FALSE(c.compareRelevant);
    // C's own Falsch ends the yes that A set and B inherited.
    EXPECT_FALSE(c.readOnly);
}

TEST_F(RegisterFileTest, OnlyTheExactTextWahrIsYes)
{
    struct Case {
        const char *text;
        bool yes;
    } cases[] = {{"Wahr", true}, {"wahr", false},   {"True", false}, {"WAHR", false},
                 {"1", false},   {"Falsch", false}, {" Wahr", false}};
    // Each case gets its own id, from 60 to 66, so a check can't be met by the entry of an earlier
    // case.
    int id = 60;
    // Wahr comes first on purpose for the rest: scratch then holds yes, so the following "wahr"
    // passes only if another text actively sets no instead of leaving the flag alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary byte array lives until the end of this full statement, so the pointer
        // stays valid while idElement copies the text.
        read(idElement("R", QByteArray::number(id).constData(), "1", "1", "3", c.text, c.text));
        EXPECT_EQ(maps.registerMap.at(enumOrderID(id)).compareRelevant, c.yes);
        EXPECT_EQ(maps.registerMap.at(enumOrderID(id)).readOnly, c.yes);
        ++id;
    }
}

TEST_F(RegisterFileTest, ChildNamesAreComparedWithTheirCase)
{
    read(idElement("Right", "70", "5"));
    // ORDER_ID is spelled correctly, so the first element still counts as a register; only its
    // miscased children are ignored, and values left in scratch by the read before can show
    // through.
    read(QStringLiteral("<ID><Register_Name>Wrong</Register_Name><ORDER_ID>71</ORDER_ID>"
                        "<register_address>99</register_address><Read_Only>Wahr</Read_Only></ID>\n"
                        "<id><REGISTER_NAME>Lower</REGISTER_NAME><ORDER_ID>72</ORDER_ID></id>\n"));
    ASSERT_EQ(maps.registerMap.count(OID_HeatPower), 1u);
    EXPECT_EQ(maps.registerMap.at(OID_HeatPower).registerName, QStringLiteral("Right"));
    EXPECT_EQ(maps.registerMap.at(OID_HeatPower).registerAddress, 5);
    EXPECT_FALSE(maps.registerMap.at(OID_HeatPower).readOnly);
    EXPECT_EQ(maps.registerMap.count(OID_Messdynamik_Limitierung), 0u); // <id> is no register element
    EXPECT_EQ(maps.keyIdMap.count(QStringLiteral("Wrong")), 0u);
}

TEST_F(RegisterFileTest, ElementsWithoutChildrenAndOtherElementsAreSkipped)
{
    // Had the childless elements been stored, they would add entries to registerIds; had OTHER
    // been taken for a register, 5 would be listed beside 80.
    read(QStringLiteral("<ID REGISTER_NUMBER=\"1\"/>\n<ID></ID>\n<OTHER><ORDER_ID>5</ORDER_ID></OTHER>\n") +
         idElement("Only", "80"));
    EXPECT_EQ(maps.registerMap.size(), 1u);
    EXPECT_EQ(maps.registerIds, QStringList{QStringLiteral("80")});
}

TEST_F(RegisterFileTest, MinimumHardwareOfTheNewUnitAdjustment)
{
    struct Case {
        const char *body;
        int expected;
    } cases[] = {
        {"<CTRL PARAM=\"NEW_UNIT_ADJ\"><MIN_HW>7</MIN_HW></CTRL>", 7},
        {"<CTRL PARAM=\"OTHER\"><MIN_HW>9</MIN_HW></CTRL>", 7}, // another setting: unchanged
        {"<CTRL PARAM=\"new_unit_adj\"><MIN_HW>9</MIN_HW></CTRL>", 7},
        {"<ID><MIN_HW>9</MIN_HW><ORDER_ID>90</ORDER_ID></ID>", 7}, // outside a CTRL: unchanged
        {"<CTRL PARAM=\"NEW_UNIT_ADJ\"><Min_Hw>9</Min_Hw></CTRL>", 7},
        {"<CTRL PARAM=\"NEW_UNIT_ADJ\"><MIN_HW>3</MIN_HW><MIN_HW>4</MIN_HW></CTRL>", 4},
    };
    // The cases build on each other through maps: the first sets 7, the next four must leave it,
    // and the last reads 3 and then 4, so the later value stays. Reordering them changes the
    // expected numbers.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        read(QString::fromLatin1(c.body));
        EXPECT_EQ(maps.minHwNewUnitAdj, c.expected);
    }
    TRegisterMaps fresh;
    EXPECT_EQ(fresh.minHwNewUnitAdj, 0);
}

TEST_F(RegisterFileTest, NumberThatCannotBeReadIsReportedAndTakenAsZero)
{
    // The leading digits are not used: "12abc" gives 0, not 12, and raises one message box.
    read(idElement("Bad", "91", "12abc"));
    EXPECT_EQ(maps.registerMap.at(OID_AnalogInput).registerAddress, 0);
    EXPECT_EQ(ui.ui.messageBoxes().size(), 1);
}

TEST_F(RegisterFileTest, AddressesKeepTheirLowSixteenBits)
{
    // 65537 is 65536 + 1, so 1 remains of the address; the count 65538 is cut the same way to 2.
    read(idElement("Wide", "92", "65537", "65538"));
    EXPECT_EQ(maps.registerMap.at(OID_VentilAuslastung).registerAddress, 1);
    EXPECT_EQ(maps.registerMap.at(OID_VentilAuslastung).registerCount, 2);
}

TEST_F(RegisterFileTest, MalformedFileIsThrownAndAddsNothing)
{
    read(idElement("Good", "93"));
    // A copy is needed, as a reference would change along with maps and the comparisons below
    // would prove nothing.
    const TRegisterMaps before = maps;
    // Element 94 is well formed and stands before the broken one, so the unchanged maps show that
    // a file is not stored up to its error.
    EXPECT_THROW(read(idElement("Broken", "94") + QStringLiteral("<ID><ORDER_ID>95</ID>")), CExceptions);
    EXPECT_EQ(maps.registerMap, before.registerMap);
    EXPECT_EQ(maps.registerIds, before.registerIds);
    // Nothing has been written for this version, so the loader meets a file that does not exist,
    // which throws the same exception type as a malformed one.
    const QString missing = folder.registerFile(QStringLiteral("0.0.00"));
    CRegisterSetLoader loader(maps, &sink, folder.path());
    TRegisterSetMb scratch;
    EXPECT_THROW(loader.readRegisterFile(missing, scratch), CExceptions);
}

TEST(RegisterSetLoadInto, TwoVersionsInOneObject)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    TRegisterMaps maps;
    RecordingSink sink;
    CRegisterSetLoader(maps, &sink).load(QStringLiteral("4.4.12"));
    // The second load works on the same maps, so the state after the first must be copied here;
    // likewise the entry count below, since the sink is cleared by the next load.
    const TRegisterMaps newer = maps;
    const int newerEntries = sink.entries.size();
    CRegisterSetLoader(maps, &sink).load(QStringLiteral("4.3.06"));

    // 4.3.06 lacks the second totaliser and the pressure controller; the maps keep them
    for (const enumOrderID id : {OID_TotalisatorN, OID_Pressure, OID_Press_Setpoint}) {
        // The ASSERT also guards the at() two lines on, which would throw for an id absent from
        // the first load.
        ASSERT_EQ(newer.registerMap.count(id), 1u) << int(id);
        EXPECT_EQ(maps.registerMap.count(id), 1u) << int(id);
        EXPECT_EQ(maps.keyIdMap.count(newer.registerMap.at(id).registerName), 1u);
    }
    // With the older entries kept, an equal size means 4.3.06 brought no id that 4.4.12 lacked.
    EXPECT_EQ(maps.registerMap.size(), newer.registerMap.size());
    // the store holds only the entries of 4.3.06
    EXPECT_EQ(sink.clears, 2);
    EXPECT_EQ(sink.entries.size(), maps.registerNames.size());
    // Fewer entries than after the first load, although the map has not shrunk: the sink mirrors
    // one version, the map the union of both.
    EXPECT_LT(sink.entries.size(), newerEntries);
    for (const auto &e : sink.entries)
        EXPECT_NE(int(e.second.orderId), int(OID_TotalisatorN));
    // registerIds grows with every load, registerNames is the last version's
    EXPECT_EQ(maps.registerIds.size(), newerEntries + sink.entries.size());
    EXPECT_FALSE(maps.registerNames.contains(QStringLiteral("TotalisatorN")));
}
