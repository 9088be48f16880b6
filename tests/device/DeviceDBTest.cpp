// The device database: statements, fall-back of unknown versions, the register file it writes, and
// the loads that build a register map from it.

#include "deviceDB.h"
#include "CException.h"
#include "CRegisterSetLoader.h"
#include "DeviceTestFolder.h"
#include "RecordingSink.h"
#include "SLanguageManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace devicetest;

namespace {

// Uses a fresh database object for each call, because getKeyNames closes the connection it was
// given. The id is optional for callers that want just the names.
QStringList keyNames(const QString &version, QString *id = nullptr)
{
    CDeviceDB db;
    db.open();
    QStringList names;
    const QString deviceId = db.getKeyNames(version, names);
    if (id)
        *id = deviceId;
    return names;
}

} // namespace

// Each version is checked twice: for the device id it resolves to, and for how its names compare
// with those of the whole kind. The reference list comes from a version assumed to be unlisted, so
// it goes through the major-digit fall-back itself.
TEST(DeviceDB, VersionMapsToDeviceAndUnknownVersionFallsBackToMajorDigit)
{
    DeviceTestFolder folder;
    // How the names of a version relate to the full list of its kind: the same list in the same
    // order, a smaller part of it, or nothing.
    enum Names { AllOfKind, FewerThanKind, None };
    struct Case {
        const char *version;
        const char *id;
        Names names;
    } cases[] = {
        {"4.4.12", "4", AllOfKind},
        {"4.9.99", "4", AllOfKind}, // not in the table: the major digit
        {"4.10.00", "4", AllOfKind},
        {"4.3.06", "402", FewerThanKind}, // older firmware: a device row of its own with fewer registers
        {"4.3.05", "401", FewerThanKind},
        {"6.0.10", "601", FewerThanKind},
        {"6.0.11", "6", AllOfKind},
        {"3.1.09", "3", AllOfKind},
        {"2.05.5", "2", AllOfKind},
        {"9.0.00", "9", None}, // a kind the database does not know
        {"4", "", None},       // no dot: an empty id, which matches nothing
        {"", "", None},
        // a version is a value, never part of the statement: this one matches no firmware row
        {"4.4.12' OR '1'='1", "4", AllOfKind},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QString version = QString::fromUtf8(c.version);
        QString id;
        const QStringList names = keyNames(version, &id);
        // The id does not depend on the database knowing the kind: "9.0.00" yields "9" although no
        // names follow, while a text without a dot yields an empty id.
        EXPECT_EQ(id, QString::fromUtf8(c.id));
        // For "4.3.06" this asks for "4.99.99", which resolves to device 4, so the names of device
        // 402 are compared with those of device 4.
        const QStringList kindNames = keyNames(version.left(1) + QStringLiteral(".99.99"));
        switch (c.names) {
        case AllOfKind:
            EXPECT_FALSE(names.isEmpty());
            EXPECT_EQ(names, kindNames);
            break;
        case FewerThanKind:
            EXPECT_FALSE(names.isEmpty());
            // The smaller size together with the containment check below shows a true subset. Size
            // alone would also accept a list with foreign names.
            EXPECT_LT(names.size(), kindNames.size());
            for (const QString &n : names)
                EXPECT_TRUE(kindNames.contains(n)) << n.toStdString();
            break;
        case None: EXPECT_TRUE(names.isEmpty()); break;
        }
    }
}

// Callers may go from the names to the registers without calling open again. The register query
// opens the connection for itself and leaves it closed, so isOpened is false after both calls.
TEST(DeviceDB, GetKeyNamesClosesTheConnectionAndRegisterQueriesReopenIt)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    CDeviceDB db;
    EXPECT_TRUE(db.open());
    QStringList names;
    db.getKeyNames(QStringLiteral("5.4.15"), names);
    EXPECT_FALSE(db.isOpened());
    TRegisterSetMb reg;
    // The second argument is the device kind and the last the full firmware version; the query
    // gets both.
    EXPECT_TRUE(db.getRegisterSetModbus(QStringLiteral("SoftwareVersion"), QStringLiteral("5"), &reg,
                                        QStringLiteral("5.4.15")));
    EXPECT_FALSE(db.isOpened());
    EXPECT_EQ(reg.registerAddress, 33);
    db.abandonRegisterFile();
}

TEST(DeviceDB, RegisterRecordFromTheDatabase)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    CDeviceDB db;
    db.open();
    TRegisterSetMb reg;
    // A name that the query has to replace, so that a record left untouched cannot pass.
    reg.registerName = QStringLiteral("stale");
    ASSERT_TRUE(
        db.getRegisterSetModbus(QStringLiteral("#FlowRange"), QStringLiteral("6"), &reg, QStringLiteral("6.0.10")));
    EXPECT_EQ(reg.registerName, QStringLiteral("#FlowRange"));
    EXPECT_EQ(int(reg.orderId), 29);
    EXPECT_EQ(reg.registerAddress, 0x6020);
    // Agrees with the cast table, where cast type 1 takes two registers.
    EXPECT_EQ(reg.registerCount, 2);
    EXPECT_EQ(int(reg.castType), 1);
    EXPECT_TRUE(reg.compareRelevant);
    EXPECT_FALSE(reg.readOnly);
    // The same record is filled again on purpose: readOnly was false and the cast type 1, so
    // values left over from the first query would show.
    ASSERT_TRUE(
        db.getRegisterSetModbus(QStringLiteral("SerialNumber"), QStringLiteral("6"), &reg, QStringLiteral("6.0.10")));
    EXPECT_TRUE(reg.readOnly);
    EXPECT_EQ(int(reg.castType), 4);
    // Successful queries must not show a message.
    EXPECT_EQ(ui.ui.count(), 0);
    db.abandonRegisterFile();
}

// Two good queries enclose two failing ones. The failures must report themselves, leave the
// caller's record alone and use up no record number.
TEST(DeviceDB, UnknownNameIsReportedAndLeavesNoTraceInTheRegisterFile)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    const QString version = QStringLiteral("5.4.15");
    TRegisterSetMb reg;
    {
        // The inner block ends the life of db before the file is read below. No call finishes the
        // file explicitly, so it is complete at the latest when db is destroyed.
        CDeviceDB db;
        db.open();
        ASSERT_TRUE(db.getRegisterSetModbus(QStringLiteral("SoftwareVersion"), QStringLiteral("5"), &reg, version));
        // Holds SoftwareVersion as just read, against which the record is compared after each
        // failure.
        const TRegisterSetMb before = reg;
        // an unknown name, and one that would match every register if it were pasted into the statement
        for (const QString &name : {QStringLiteral("NoSuchRegister"), QStringLiteral("x' OR '1'='1")}) {
            EXPECT_FALSE(db.getRegisterSetModbus(name, QStringLiteral("5"), &reg, version));
            EXPECT_EQ(reg, before);
        }
        ASSERT_TRUE(db.getRegisterSetModbus(QStringLiteral("Setpoint"), QStringLiteral("5"), &reg, version));
        // Four queries were made but two found a register, so the counter stands at 2 and Setpoint
        // gets the number directly after SoftwareVersion.
        EXPECT_EQ(db.registerNumber(), 2);
    }
    const QList<testsupport::ShownMessage> boxes = ui.ui.messageBoxes();
    // One box for each failing name. The size is asserted because the lines below index the list.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(0).text.startsWith(QStringLiteral("NoSuchRegister not found in DB    SELECT Keyname")));
    // The message shows the statement with the name filled in, so the text of the box depends on
    // the layout of the query, spaces included.
    EXPECT_TRUE(boxes.at(0).text.contains(QStringLiteral("Keyname     = 'NoSuchRegister'")));
    EXPECT_EQ(boxes.at(0).caption, QStringLiteral("CDeviceDB::getRegisterSetModbus"));
    EXPECT_EQ(boxes.at(0).buttons, platform::MsgButtons::Ok);

    const QString text = QString::fromUtf8(readAll(folder.registerFile(version)));
    // Counts opening record tags; the space after ID keeps closing tags out of the count.
    EXPECT_EQ(text.count(QStringLiteral("<ID ")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("<ID REGISTER_NUMBER=\"1\">\n<REGISTER_NAME>SoftwareVersion<")));
    EXPECT_TRUE(text.contains(QStringLiteral("<ID REGISTER_NUMBER=\"2\">\n<REGISTER_NAME>Setpoint<")));
    EXPECT_FALSE(text.contains(QStringLiteral("NoSuchRegister")));
}

// When a name matches two rows, the query must stop at the first. Taking the last row, or writing
// one record for each row, would give the order id 999 or a second record in the file.
TEST(DeviceDB, FirstOfTwoRowsFillsTheRecordAndTheFile)
{
    // The select copies the key of AlarmDelay into a new row 90000 with address 4000 and order id
    // 999, and the second statement links that row to device 4. Without the link the row would not
    // belong to the device.
    DeviceTestFolder folder;
    // a second register row of the same name for the same device
    folder.sql({QStringLiteral(
                    "INSERT INTO Register (ID, FK_Keyname, FK_Datentyp, FK_Geraetetyp, Adresse, OrderID, "
                    "Quantity, CompareRelevant, ReadOnly, Vorgabe, AbFirmware) "
                    "SELECT 90000, FK_Keyname, 3, 4, 4000, 999, 1, 'Falsch', 'Wahr', '', '' FROM Register, Keynames "
                    "WHERE FK_Keyname = Keynames.ID AND Keyname = 'AlarmDelay' AND FK_Geraetetyp = 4"),
                QStringLiteral("INSERT INTO RegUsedByDev (FK_Device, FK_Register, FK_Bus) VALUES (4, 90000, 1)")});
    testsupport::ScriptedUiScope ui;
    TRegisterSetMb reg;
    {
        CDeviceDB db;
        db.open();
        ASSERT_TRUE(
            db.getRegisterSetModbus(QStringLiteral("AlarmDelay"), QStringLiteral("4"), &reg, QStringLiteral("4.4.12")));
    }
    // The order id and the address tell the rows apart. The added row has data type 3 too, so the
    // cast type check alone would not.
    EXPECT_EQ(int(reg.orderId), 42);
    EXPECT_EQ(int(reg.castType), 3);
    EXPECT_NE(reg.registerAddress, 4000);
    const QString text = QString::fromUtf8(readAll(folder.registerFile(QStringLiteral("4.4.12"))));
    EXPECT_EQ(text.count(QStringLiteral("<ID ")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("<ORDER_ID>42</ORDER_ID>")));
    // Searches the whole file, so the address of the second row may not appear in any element.
    EXPECT_FALSE(text.contains(QStringLiteral("4000")));
}

// Pins the written file byte by byte, so a change to the writer's tags, their order, the escaping
// or the line ends fails here. The last part then checks that the reader undoes the escaping.
TEST(DeviceDB, RegisterFileBytesAreUtf8WithTheRecordLineEnds)
{
    // a name with umlauts and XML's own characters, to see the encoding and the escaping, under an
    // id that no instrument uses
    constexpr int addedId = 700;
    // The lambda changes the source rows of kind 5 before the database is built from them, so the
    // added register reaches the query by the same way as the regular ones.
    DeviceTestFolder folder([](CDeviceDBBuilder &b) {
        for (TDeviceKindSource &k : b.kinds())
            if (k.id == 5) {
                TRegisterSourceRow r;
                r.keyname = QStringLiteral("Rückwärts & <Test>");
                r.orderId = addedId;
                r.address = 5000;
                r.quantity = 1;
                r.castType = 6;
                r.compareRelevant = false;
                r.readOnly = false;
                k.registers.append(r);
            }
    });
    testsupport::ScriptedUiScope ui;
    TRegisterSetMb reg;
    {
        CDeviceDB db;
        db.open();
        ASSERT_TRUE(db.getRegisterSetModbus(QStringLiteral("SoftwareVersion"), QStringLiteral("5"), &reg,
                                            QStringLiteral("5.4.15")));
        ASSERT_TRUE(db.getRegisterSetModbus(QStringLiteral("Rückwärts & <Test>"), QStringLiteral("5"), &reg,
                                            QStringLiteral("5.4.15")));
    }
    // Lines inside a record end with a line feed, while a record and the closing root tag are
    // followed by a further carriage return and line feed. The umlauts are written as their UTF-8
    // bytes. The literal is split after \xbc because a hex escape takes in all hex digits that
    // follow, and the c of "ckw" would be one.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<DEVICE_KIND_FIRMWARE__5.4.15 xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<ID REGISTER_NUMBER=\"1\">\n"
        "<REGISTER_NAME>SoftwareVersion</REGISTER_NAME>\n"
        "<ORDER_ID>18</ORDER_ID>\n"
        "<REGISTER_ADDRESS>33</REGISTER_ADDRESS>\n"
        "<REG_QUANTITY>1</REG_QUANTITY>\n"
        "<CAST_TYPE>3</CAST_TYPE>\n"
        "<COMPARE_RELEVANT>Wahr</COMPARE_RELEVANT>\n"
        "<READ_ONLY>Wahr</READ_ONLY>\n"
        "</ID>\n\r\n"
        "<ID REGISTER_NUMBER=\"2\">\n"
        "<REGISTER_NAME>R\xc3\xbc"
        "ckw\xc3\xa4rts &amp; &lt;Test&gt;</REGISTER_NAME>\n"
        "<ORDER_ID>700</ORDER_ID>\n"
        "<REGISTER_ADDRESS>5000</REGISTER_ADDRESS>\n"
        "<REG_QUANTITY>1</REG_QUANTITY>\n"
        "<CAST_TYPE>6</CAST_TYPE>\n"
        "<COMPARE_RELEVANT>Falsch</COMPARE_RELEVANT>\n"
        "<READ_ONLY>Falsch</READ_ONLY>\n"
        "</ID>\n\r\n"
        "</DEVICE_KIND_FIRMWARE__5.4.15>\n\r\n";
    EXPECT_EQ(readAll(folder.registerFile(QStringLiteral("5.4.15"))), expected);
    // One version gives one file, and its name carries the full version.
    EXPECT_EQ(folder.registerFiles(), QStringList{QStringLiteral("Devices5.4.15.xml")});

    // and the reader gets the name back exactly
    TRegisterMaps maps;
    // The loader fills the maps it was given by reference; scratch is just the record the reader
    // works with.
    CRegisterSetLoader loader(maps);
    TRegisterSetMb scratch;
    loader.readRegisterFile(folder.registerFile(QStringLiteral("5.4.15")), scratch);
    // The key is the unescaped name, so a reader that kept "&amp;" would find no entry.
    EXPECT_EQ(maps.keyIdMap.count(QStringLiteral("Rückwärts & <Test>")), 1u);
    EXPECT_EQ(maps.registerMap.at(enumOrderID(addedId)).registerName, QStringLiteral("Rückwärts & <Test>"));
}

// Neither asking for the names nor a query that finds nothing may create a register file. A file
// without records would be taken by a later load as the register set of that version.
TEST(DeviceDB, NothingWrittenWritesNoFile)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    {
        CDeviceDB db;
        db.open();
        QStringList names;
        db.getKeyNames(QStringLiteral("5.4.15"), names);
        TRegisterSetMb reg;
        // Fails like any unknown name, so this query has nothing to write.
        EXPECT_FALSE(db.getRegisterSetModbus(QStringLiteral("NoSuchRegister"), QStringLiteral("5"), &reg,
                                             QStringLiteral("5.4.15")));
    }
    EXPECT_TRUE(folder.registerFiles().isEmpty());
}

// Covers two states of the database, absent and not a database. In both, open and connect must
// throw, and the disk must look the same afterwards.
TEST(DeviceDB, MissingOrBrokenDatabaseIsThrownAndNotCreated)
{
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken file" : "missing file");
        // The second argument leaves the folder without a database; the broken case then puts a
        // text file in its place.
        DeviceTestFolder folder({}, false);
        if (broken) {
            QFile f(folder.database());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("this is no database at all, just text in its place");
        }
        // Taken before the first access, to show at the end that neither call changed the file.
        const QByteArray before = readAll(folder.database());
        {
            CDeviceDB db;
            try {
                db.open();
                // Reached when no exception came; without it a silent open would pass the test.
                ADD_FAILURE() << "open did not throw";
            } catch (const CExceptions &e) {
                // open names the database by its relative path, whereas the message of connect
                // below carries the path of the test folder.
                EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(482) +
                                                     QStringLiteral("Resources/DeviceDB.sqlite") +
                                                     SLanguageManager::getText(483));
                EXPECT_EQ(e.last().getClassName(), QStringLiteral("CDeviceDB"));
                EXPECT_EQ(e.last().getFileName(), QStringLiteral("deviceDB"));
                EXPECT_EQ(e.last().getLine(), 57);
                EXPECT_EQ(e.last().getCode(), 0);
            }
            EXPECT_FALSE(db.isOpened());
            try {
                db.connect();
                ADD_FAILURE() << "connect did not throw";
            } catch (const CExceptions &e) {
                EXPECT_EQ(e.last().getMessage(),
                          SLanguageManager::getText(484) + folder.database() + SLanguageManager::getText(485));
                EXPECT_EQ(e.last().getLine(), 99);
            }
        }
        // Guards the message checks above: if the language texts were missing, both sides would
        // lack them and still be equal.
        EXPECT_FALSE(SLanguageManager::getText(482).isEmpty());
        // SQLite creates a missing file by default when it opens one, so the absent database must
        // still be absent here.
        EXPECT_EQ(QFile::exists(folder.database()), broken);
        EXPECT_EQ(readAll(folder.database()), before);
    }
}

// The expected map pairs a cast type with its register count, for example type 7 with 256
// registers. Equal sizes plus a lookup of every expected key rule out both missing and extra rows.
TEST(DeviceDB, CastTableHasTheEighteenFixedRows)
{
    const std::map<int, int> expected = {{1, 2},   {2, 1},   {3, 1},   {4, 2},   {5, 2},   {6, 1},
                                         {7, 256}, {8, 4},   {9, 8},   {10, 16}, {11, 25}, {12, 7},
                                         {13, 15}, {14, 10}, {15, 14}, {16, 20}, {17, 35}, {18, 258}};
    // Needs neither a test folder nor an open database, since the table does not come from there.
    const t_mapCastSet table = CDeviceDB::getCastSetModbus();
    ASSERT_EQ(table.size(), expected.size());
    for (const auto &[cast, count] : expected) {
        ASSERT_EQ(table.count(enumCastType(cast)), 1u) << cast;
        // The entry repeats its own key, and both must agree.
        EXPECT_EQ(int(table.at(enumCastType(cast)).castType), cast);
        EXPECT_EQ(table.at(enumCastType(cast)).registerCount, count) << cast;
    }
}

TEST(DeviceDB, RegisterDefinitionsForTheSimulator)
{
    DeviceTestFolder folder;
    CDeviceDB db;
    // The test calls no open, so this query and getRegisterDefinitions have to see to the
    // connection themselves.
    const QStringList versions = db.getFirmwareVersions();
    for (const char *v : {"3.1.09", "4.4.12", "5.4.15", "6.0.10", "2.05.5"})
        EXPECT_TRUE(versions.contains(QString::fromLatin1(v))) << v;
    for (const QString &version : versions) {
        SCOPED_TRACE(version.toStdString());
        const QList<TRegisterDefinition> defs = db.getRegisterDefinitions(version);
        QStringList names;
        for (const TRegisterDefinition &d : defs)
            names.append(d.reg.registerName);
        // Compares order as well as content: the definitions must come in the sequence that
        // getKeyNames gives for the same version.
        EXPECT_EQ(names, keyNames(version));
    }
    bool found = false;
    // Looks for the register by order id, because its place in the list is not fixed here. The
    // default value is kept as text.
    for (const TRegisterDefinition &d : db.getRegisterDefinitions(QStringLiteral("4.4.12")))
        if (d.reg.orderId == OID_FlowIst) {
            found = true;
            EXPECT_EQ(d.defaultValue, QStringLiteral("50"));
            EXPECT_EQ(int(d.reg.castType), 1);
        }
    // Without this the loop could pass without having checked anything.
    EXPECT_TRUE(found);
}

// ---- loads through the database ----

TEST(RegisterSetLoad, MissingFileWarnsOnceAndTheSecondLoadReadsTheWrittenFile)
{
    // The folder starts without register files, so the first load has to go to the database and
    // the second finds the file that the first one left.
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    const QString version = QStringLiteral("5.4.15");
    TRegisterMaps first, second;
    RecordingSink firstSink, secondSink;
    // The loader is a temporary and is gone at the end of the statement, before the second load
    // looks for the file.
    CRegisterSetLoader(first, &firstSink).load(version);
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    const testsupport::ShownMessage warning = ui.ui.messageBoxes().first();
    EXPECT_EQ(warning.text,
              SLanguageManager::getText(768) + QStringLiteral("\nResources/DevicesConfig/Devices5.4.15.xml"));
    EXPECT_EQ(warning.caption, SLanguageManager::getText(103));
    EXPECT_EQ(warning.icon, platform::MsgIcon::Warning);
    EXPECT_EQ(folder.registerFiles(), QStringList{QStringLiteral("Devices5.4.15.xml")});
    // An undo snapshot is taken when the registers come from the database; the load from the file
    // below takes none.
    EXPECT_EQ(firstSink.undoSnapshots, 1);
    // Progress is reported once for each name.
    EXPECT_EQ(firstSink.progress.size(), first.registerNames.size());

    CRegisterSetLoader(second, &secondSink).load(version);
    // Still the one box of the first load, as the list keeps all boxes shown in this scope.
    EXPECT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(secondSink.undoSnapshots, 0);

    EXPECT_EQ(first.registerMap, second.registerMap);
    EXPECT_EQ(first.keyIdMap, second.keyIdMap);
    EXPECT_EQ(first.registerIds, second.registerIds);
    EXPECT_EQ(first.registerNames, second.registerNames);
    EXPECT_EQ(first.castMap, second.castMap);
    // The cast table in the maps is the fixed one, whichever way the registers came.
    EXPECT_EQ(first.castMap, CDeviceDB::getCastSetModbus());
    // The sizes must agree before the loop, since it indexes both lists with the same counter.
    ASSERT_EQ(firstSink.entries.size(), secondSink.entries.size());
    for (int i = 0; i < firstSink.entries.size(); ++i) {
        EXPECT_EQ(firstSink.entries.at(i).first, secondSink.entries.at(i).first);
        EXPECT_EQ(firstSink.entries.at(i).second, secondSink.entries.at(i).second);
    }
    // Holds because each name of this version has a register; a name without one makes the map
    // smaller than the list.
    EXPECT_EQ(int(first.registerMap.size()), first.registerNames.size());
}

// Writing and reading must be exact inverses. The versions include 4.3.06 and 6.0.10, which have
// device rows of their own, besides those that use the full list of their kind.
TEST(RegisterSetLoad, WrittenFileReadsBackToTheSameMapsForEveryKind)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    for (const char *v : {"3.1.09", "4.3.06", "4.4.12", "5.4.15", "6.0.10", "6.0.11", "2.05.5"}) {
        SCOPED_TRACE(v);
        const QString version = QString::fromLatin1(v);
        TRegisterMaps fromDb, fromFile;
        // Builds the maps from the database and leaves the file behind, which the second loader
        // then reads.
        CRegisterSetLoader(fromDb).load(version);
        ASSERT_TRUE(QFile::exists(folder.registerFile(version)));
        CRegisterSetLoader(fromFile).load(version);
        // Two empty maps would be equal too, so the comparison needs this to mean anything.
        EXPECT_FALSE(fromDb.registerMap.empty());
        EXPECT_EQ(fromDb.registerMap, fromFile.registerMap);
        EXPECT_EQ(fromDb.keyIdMap, fromFile.keyIdMap);
        EXPECT_EQ(fromDb.registerIds, fromFile.registerIds);
    }
}

TEST(RegisterSetLoad, LoadWhoseFileExistsWritesNoFile)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    // A file with a single register, far fewer than the database lists for this version. That
    // makes it visible in the result which source was used.
    const QByteArray file =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<DEVICE_KIND_FIRMWARE__5.4.15>\n"
        "<ID REGISTER_NUMBER=\"1\"><REGISTER_NAME>Setpoint</REGISTER_NAME><ORDER_ID>25</ORDER_ID>"
        "<REGISTER_ADDRESS>7</REGISTER_ADDRESS><REG_QUANTITY>2</REG_QUANTITY><CAST_TYPE>1</CAST_TYPE>"
        "<COMPARE_RELEVANT>Falsch</COMPARE_RELEVANT><READ_ONLY>Falsch</READ_ONLY></ID>\n"
        "</DEVICE_KIND_FIRMWARE__5.4.15>\n";
    {
        // The block closes the file, so that its content is on disk before the loader reads it.
        QFile f(folder.registerFile(QStringLiteral("5.4.15")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    TRegisterMaps maps;
    RecordingSink sink;
    CRegisterSetLoader(maps, &sink).load(QStringLiteral("5.4.15"));
    EXPECT_EQ(ui.ui.count(), 0);
    // Same bytes as before: the load has neither rewritten the file nor completed it from the
    // database.
    EXPECT_EQ(readAll(folder.registerFile(QStringLiteral("5.4.15"))), file);
    EXPECT_EQ(folder.registerFiles(), QStringList{QStringLiteral("Devices5.4.15.xml")});
    // One entry shows that the registers came from the file and were not topped up.
    ASSERT_EQ(maps.registerMap.size(), 1u);
    EXPECT_EQ(maps.registerMap.at(OID_Setpoint).registerAddress, 7);
    EXPECT_GT(maps.registerNames.size(), 100); // the names always come from the database
    EXPECT_EQ(sink.entries.size(), 1);
    EXPECT_EQ(sink.undoSnapshots, 0);
}

// A half-written file would be worse than none: the next load would find it, read it in place of
// the database and silently miss the remaining registers.
TEST(RegisterSetLoad, FailedLoadLeavesNoRegisterFile)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    TRegisterMaps maps;
    RecordingSink sink;
    // Makes the sink throw in the middle of the load, when some registers have already been handed
    // over.
    sink.failAfter = 5;
    // The sink's own exception type must come through load unchanged.
    EXPECT_THROW(CRegisterSetLoader(maps, &sink).load(QStringLiteral("6.0.10")), std::runtime_error);
    EXPECT_TRUE(folder.registerFiles().isEmpty());
    // the next load builds the whole file
    TRegisterMaps again;
    CRegisterSetLoader(again).load(QStringLiteral("6.0.10"));
    const QString text = QString::fromUtf8(readAll(folder.registerFile(QStringLiteral("6.0.10"))));
    // One record for each name, so nothing of the broken load shortened or doubled the file.
    EXPECT_EQ(text.count(QStringLiteral("<ID ")), again.registerNames.size());
}

TEST(RegisterSetLoad, NameWithoutRegisterIsLeftOutOfTheMap)
{
    // the version's device lists a name that has no register of the kind
    DeviceTestFolder folder;
    // The added register has device type 4 but is linked to device 601, which belongs to kind 6.
    // The list of names follows the link and contains Orphan, while the query for the register
    // also asks for the kind and finds nothing.
    folder.sql(
        {QStringLiteral("INSERT INTO Keynames (ID, Keyname) VALUES (90000, 'Orphan')"),
         QStringLiteral("INSERT INTO Register (ID, FK_Keyname, FK_Datentyp, FK_Geraetetyp, Adresse, OrderID, Quantity, "
                        "CompareRelevant, ReadOnly, Vorgabe, AbFirmware) VALUES (90000, 90000, 3, 4, 4000, 990, 1, "
                        "'Wahr', 'Falsch', '', '')"),
         QStringLiteral("INSERT INTO RegUsedByDev (FK_Device, FK_Register, FK_Bus) VALUES (601, 90000, 1)")});
    testsupport::ScriptedUiScope ui;
    TRegisterMaps maps;
    RecordingSink sink;
    CRegisterSetLoader(maps, &sink).load(QStringLiteral("6.0.10"));
    // The list keeps the name; the id map, the register map and the sink go without it, hence the
    // size smaller by one below.
    EXPECT_TRUE(maps.registerNames.contains(QStringLiteral("Orphan")));
    EXPECT_EQ(maps.keyIdMap.count(QStringLiteral("Orphan")), 0u);
    EXPECT_EQ(int(maps.registerMap.size()), maps.registerNames.size() - 1);
    EXPECT_EQ(sink.entries.size(), maps.registerNames.size() - 1);
    for (const auto &e : sink.entries)
        EXPECT_NE(e.first, QStringLiteral("Orphan"));
    // the warning for the missing file, then the database's report of the name
    ASSERT_EQ(ui.ui.messageBoxes().size(), 2);
    EXPECT_TRUE(ui.ui.messageBoxes().at(1).text.startsWith(QStringLiteral("Orphan not found in DB")));
}

// The version becomes part of the file name, and this one contains path separators. Joined to the
// folder of the register files, "Devices6.0.10/../../x.xml" would lead to x.xml one level higher,
// in the resources folder.
TEST(RegisterSetLoad, VersionThatCannotBeAFileNameGetsNoFile)
{
    DeviceTestFolder folder;
    testsupport::ScriptedUiScope ui;
    TRegisterMaps maps;
    CRegisterSetLoader(maps).load(QStringLiteral("6.0.10/../../x"));
    EXPECT_TRUE(folder.registerFiles().isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 0);
    // The place where the path above would end up.
    EXPECT_FALSE(QFile::exists(folder.resources() + QStringLiteral("x.xml")));
}

// The database has to be reached before anything is cleared, so that a failing load leaves the
// caller's state as it was.
TEST(RegisterSetLoad, MissingDatabaseIsThrownBeforeAnythingIsLoaded)
{
    DeviceTestFolder folder({}, false);
    testsupport::ScriptedUiScope ui;
    TRegisterMaps maps;
    RecordingSink sink;
    EXPECT_THROW(CRegisterSetLoader(maps, &sink).load(QStringLiteral("4.4.12")), CExceptions);
    EXPECT_TRUE(maps.registerMap.empty());
    // The sink was not even told to clear, so entries it held from an earlier load would still be
    // there.
    EXPECT_EQ(sink.clears, 0);
    EXPECT_TRUE(folder.registerFiles().isEmpty());
}
