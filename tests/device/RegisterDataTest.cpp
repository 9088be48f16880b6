// The register data: names and ids as the catalogue has them, counts as the cast types need, the
// addresses the instruments fix, and the firmware versions on both sides of every firmware gate.

#include "DeviceTestFolder.h"
#include "TIDTransformer.h"
#include "deviceDB.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace devicetest;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so the register tables are read again per test
// and a test cannot spoil the data for the next. The tests work mostly on the copy in regs instead
// of querying the database.
class RegisterDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database object ends with SetUp. What the tests need is copied into versions and
        // regs, so nothing in the fixture depends on it staying open.
        CDeviceDB db(folder.path());
        versions = db.getFirmwareVersions();
        // The order id is the inner key: if one version lists an id twice, the later definition
        // replaces the earlier one. A version without definitions gets no entry in regs at all.
        for (const QString &v : versions)
            for (const TRegisterDefinition &d : db.getRegisterDefinitions(v))
                regs[v][int(d.reg.orderId)] = d.reg;
    }
    // The device kind is the first digit of the version, so "4.3.06" gives 4. This holds as long
    // as kinds have one digit; a version that does not start with a digit gives 0.
    int kindOf(const QString &version) const { return version.left(1).toInt(); }
    // Only the id may be unknown here. The version must be a key of regs, since at() throws
    // std::out_of_range otherwise.
    bool has(const QString &version, int id) const { return regs.at(version).count(id) > 0; }
    // Throws when the version or the id is missing, so the tests mostly put ASSERT_TRUE(has(...))
    // in front to get a readable failure instead of an exception.
    const TRegisterSetMb &reg(const QString &version, int id) const { return regs.at(version).at(id); }
    QStringList versionsOfKind(int kind) const
    {
        QStringList list;
        for (const QString &v : versions)
            if (kindOf(v) == kind)
                list.append(v);
        return list;
    }

    // Must live as long as the test, because EveryVersionIsASubsetOfItsKind opens the database
    // from this folder again after SetUp.
    DeviceTestFolder folder;
    QStringList versions;
    std::map<QString, std::map<int, TRegisterSetMb>> regs;
};

// Strips the leading marks, so "##Kp" becomes "Kp" and a name without marks stays as it is. A '#'
// further inside the name is kept, and an empty name ends the loop at once.
QString baseName(const QString &registerName)
{
    QString n = registerName;
    while (n.startsWith(QLatin1Char('#')))
        n.remove(0, 1);
    return n;
}

} // namespace

TEST_F(RegisterDataTest, FirmwareVersionsOnBothSidesOfEveryGate)
{
    for (const char *v : {"3.1.09", "4.4.12", "5.4.15", "6.0.10", "2.05.5", "4.3.06", "4.3.10", "4.3.15"})
        EXPECT_TRUE(versions.contains(QString::fromLatin1(v))) << v;
    // A gate is tested only if the list has firmware on either side of it; without that, a wrong
    // comparison in the register selection could go unnoticed.
    for (const char *g : {"4.3.06", "4.3.10", "4.3.15", "6.0.10"}) {
        const QString gate = QString::fromLatin1(g);
        bool below = false, above = false;
        // Only versions of the gate's own kind count. Otherwise 3.1.09 would pass as the older
        // neighbour of 4.3.06 although it belongs to another generation.
        for (const QString &v : versionsOfKind(kindOf(gate))) {
            // Both comparisons are strict, so the gate version itself counts for neither side. For
            // 4.3.06, a version such as 4.3.05 is needed below and one such as 4.3.10 above.
            below = below || CDeviceDB::compareVersions(v, gate) < 0;
            above = above || CDeviceDB::compareVersions(v, gate) > 0;
        }
        EXPECT_TRUE(below && above) << g;
    }
}

TEST_F(RegisterDataTest, NamesAndIdsAreTheCatalogues)
{
    for (const QString &v : versions) {
        SCOPED_TRACE(v.toStdString());
        std::set<QString> names;
        for (const auto &[id, r] : regs.at(v)) {
            // insert().second is false for a name already seen in this version. The full name with
            // its marks is compared, so "#N" and "##N" would be two different names.
            EXPECT_TRUE(names.insert(r.registerName).second) << r.registerName.toStdString();
            const QString base = baseName(r.registerName);
            // The length difference is the number of marks removed, so a name may carry none, one
            // or two.
            EXPECT_LE(r.registerName.length() - base.length(), 2);
            bool known = false;
            // The catalogue is asked in both directions: first from name to id, then from id to
            // names. A name it does not know passes this half and is judged by its id below.
            const enumOrderID catalogueId = TIDTransformer::FindOrderID(base, &known);
            if (known) {
                EXPECT_EQ(int(catalogueId), id) << base.toStdString();
            }
            // An id may have several catalogue names; the register has to use one of them. An
            // empty list means the id is unknown there, which is accepted above 96 and for 44.
            const QStringList catalogueNames = TIDTransformer::NamesOfOrderID(id);
            if (!catalogueNames.isEmpty()) {
                EXPECT_TRUE(catalogueNames.contains(base)) << id << " " << base.toStdString();
            } else if (id != 44) { // the Profibus address lock, read by the Profibus page
                EXPECT_GT(id, 96) << "ids up to 96 without a catalogue name are not used: " << id;
            }
        }
    }
}

TEST_F(RegisterDataTest, RegistersThePagesReadAreThereWithTheirTypes)
{
    // id, generations that have it, cast type, register count
    const struct {
        int id;
        std::set<int> kinds;
        int cast;
        int count;
    } cases[] = {
        {54, {3, 4, 5, 6}, 3, 1}, // LookupInfo: the table's information word
        {44, {4, 5, 6}, 3, 1},    // the Profibus address lock
        {211, {4, 5, 6}, 1, 2},   // ReverseFlowDetection
        {213, {3}, 3, 1},         // AnalogIn
    };
    for (const auto &c : cases)
        for (const QString &v : versions) {
            // Id 44 starts with firmware 4.3.06, so older versions of kind 4 are skipped although
            // the case lists that kind. Kinds 5 and 6 compare as newer and are still checked.
            if (!c.kinds.count(kindOf(v)) || (c.id == 44 && CDeviceDB::compareVersions(v, "4.3.06") < 0))
                continue;
            SCOPED_TRACE((v + QLatin1Char(' ') + QString::number(c.id)).toStdString());
            ASSERT_TRUE(has(v, c.id));
            EXPECT_EQ(int(reg(v, c.id).castType), c.cast);
            EXPECT_EQ(reg(v, c.id).registerCount, c.count);
        }
}

TEST_F(RegisterDataTest, CountsFitTheCastTypes)
{
    const t_mapCastSet castTable = CDeviceDB::getCastSetModbus();
    // These array casts have their count fixed here instead of taken from the cast table. It is
    // the size of one read, which can be smaller than the space the register occupies: the float
    // array counts 6 but reserves 258.
    const std::map<int, int> blocks = {{99999996, 64}, {99999997, 64}, {99999998, 6}, {99999999, 64}};
    for (const QString &v : versions)
        for (const auto &[id, r] : regs.at(v)) {
            SCOPED_TRACE((v + QLatin1Char(' ') + r.registerName).toStdString());
            const int cast = int(r.castType);
            if (blocks.count(cast))
                EXPECT_EQ(r.registerCount, blocks.at(cast));
            else if (kindOf(v) == 2 && (cast == 2))
                EXPECT_EQ(r.registerCount, 1); // one EEPROM byte
            else {
                // Must stop the test before at() below, which would throw for a cast type the
                // table does not have.
                ASSERT_EQ(castTable.count(r.castType), 1u);
                EXPECT_EQ(r.registerCount, castTable.at(r.castType).registerCount);
            }
            // one Modbus read of the register fits in one answer
            if (kindOf(v) != 2) {
                // A Modbus read answer states its length in bytes and carries at most 250 data
                // bytes, which makes 125 registers. Kind 2 is left out because its addresses and
                // counts refer to EEPROM.
                EXPECT_LE(r.registerCount, 125);
            }
        }
}

TEST_F(RegisterDataTest, RegistersDoNotOverlapAndTheLiveBlockCoversItsValues)
{
    // the live-value block: order id, register offset in the block, bytes
    const int live[][3] = {{20, 0, 4},  {22, 2, 4},  {26, 4, 4},  {25, 6, 4}, {91, 8, 4},
                           {92, 10, 4}, {36, 12, 2}, {37, 13, 2}, {39, 14, 2}};
    for (const QString &v : versions) {
        SCOPED_TRACE(v.toStdString());
        // Maps each address already taken to the register that took it, so that a collision can
        // name both partners.
        std::map<int, QString> used;
        for (const auto &[id, r] : regs.at(v)) {
            // The live block deliberately covers the same addresses as the single live values, so
            // counting it here would report an overlap for each of them.
            if (id == 503)
                continue;
            // a lookup table reserves its 256 registers, although one read fetches 64
            const int span = r.castType == CAST_INT16_ARRAY || r.castType == CAST_INT16_ARRAY_A ||
                                     r.castType == CAST_INT16_ARRAY_B
                                 ? 256
                                 : (r.castType == CAST_FLOAT_ARRAY ? 258 : r.registerCount);
            // The end is exclusive: a register at 33 with a span of 1 takes 33 and leaves 34 free.
            // The check has to come before the entry is written, or each register would collide
            // with itself.
            for (int a = r.registerAddress; a < r.registerAddress + span; ++a) {
                EXPECT_EQ(used.count(a), 0u) << r.registerName.toStdString() << " and " << used[a].toStdString();
                used[a] = r.registerName;
            }
        }
        if (kindOf(v) == 2)
            continue;
        ASSERT_TRUE(has(v, 503));
        const TRegisterSetMb &block = reg(v, 503);
        EXPECT_EQ(int(block.castType), 13);
        for (const auto &l : live) {
            ASSERT_TRUE(has(v, l[0])) << l[0];
            // The single register and its place in the block must be the same address, so both
            // ways of reading give the same value. Id 91, for example, has to lie 8 registers
            // after the start of the block.
            EXPECT_EQ(reg(v, l[0]).registerAddress, block.registerAddress + l[1]) << l[0];
            // A register holds two bytes: id 20 with 4 bytes needs two registers, id 36 with 2
            // bytes needs one.
            EXPECT_EQ(reg(v, l[0]).registerCount * 2, l[2]) << l[0];
        }
    }
}

TEST_F(RegisterDataTest, AddressesTheInstrumentsFix)
{
    for (const QString &v : versions) {
        SCOPED_TRACE(v.toStdString());
        const int kind = kindOf(v);
        if (kind >= 3) {
            // the bus search reads the version word at register 33 of every generation
            ASSERT_TRUE(has(v, 18));
            EXPECT_EQ(reg(v, 18).registerAddress, 33);
            EXPECT_EQ(reg(v, 18).registerCount, 1);
            EXPECT_EQ(int(reg(v, 18).castType), 3);
        }
        if (kind == 3 || kind == 6) {
            ASSERT_TRUE(has(v, 29));
            EXPECT_EQ(reg(v, 29).registerAddress, 0x6020);
        }
        if (kind == 3) {
            // every per-table register lies in the table's 298 registers, the four stored tables after it
            const int base = reg(v, 29).registerAddress;
            // Five tables in a row, the active one and four stored ones, must end within the
            // 16-bit address space. From 0x6020 (24608) they take 5 * 298 = 1490 registers and end
            // before 26098.
            EXPECT_LE(base + 5 * 298, 0x10000);
            for (const auto &[id, r] : regs.at(v)) {
                const bool perTable = r.registerName.startsWith(QLatin1Char('#')) &&
                                      !r.registerName.startsWith(QStringLiteral("##"));
                const bool inTable = r.registerAddress >= base && r.registerAddress < base + 298;
                // Checks both directions: a name with a single '#' must lie inside the table, and
                // a register without one, or with "##", must lie outside. With base 24608 the
                // table runs from 24608 to 24905.
                EXPECT_EQ(perTable, inTable) << r.registerName.toStdString();
                // The float array's count is that of one read, not its full length, so it is left
                // out here and checked with its 258 registers below.
                if (perTable && r.castType != CAST_FLOAT_ARRAY) {
                    EXPECT_LE(r.registerAddress + r.registerCount, base + 298) << r.registerName.toStdString();
                }
            }
            EXPECT_EQ(int(reg(v, 96).castType), 99999998);
            EXPECT_LE(reg(v, 96).registerAddress + 258, base + 298);
            // These are searched by name because regs is keyed by order id and the test does not
            // fix their ids.
            for (const char *n : {"##Kp", "##Ki", "##Kd", "##N"})
                EXPECT_TRUE(std::any_of(regs.at(v).begin(), regs.at(v).end(), [n](const auto &e) {
                    return e.second.registerName == QLatin1String(n);
                })) << n;
        }
        if (kind >= 4) {
            // Kinds 4, 5 and 6 each have their own array cast for the lookup tables; ids 55 to 57
            // must use the one of their kind.
            const int tableCast = kind == 4 ? 99999999 : (kind == 5 ? 99999996 : 99999997);
            for (int id : {55, 56, 57}) {
                ASSERT_TRUE(has(v, id)) << id;
                EXPECT_EQ(int(reg(v, id).castType), tableCast);
                EXPECT_TRUE(reg(v, id).registerName.startsWith(QLatin1Char('#')));
            }
            for (int id : {52, 58, 78, 87, 88, 504})
                EXPECT_TRUE(has(v, id)) << id;
        }
    }
}

TEST_F(RegisterDataTest, RegistersOfEachGenerationAndFirmware)
{
    // Neighbouring versions show where a gate opens. Id 43 is absent in 4.3.05 and present in
    // 4.3.06, so that gate includes its own version; 602 is absent in 4.3.10 and present from
    // 4.3.11, so that one opens after it. Ids in neither list are not checked.
    struct Case {
        const char *version;
        std::vector<int> present;
        std::vector<int> absent;
    } cases[] = {
        {"3.1.09", {16, 17, 18, 25, 29, 53, 87, 88, 96, 503}, {52, 55, 58, 184, 612}},
        {"4.3.05", {16, 18, 25, 30, 41}, {43, 125, 184, 188, 601, 602, 606}},
        {"4.3.06", {43}, {125, 184, 602}},
        {"4.3.10", {43}, {125, 184, 602}},
        {"4.3.11", {43, 602, 603, 604, 605, 606}, {125, 184, 601}},
        {"4.3.15", {125, 184, 188, 199, 601, 602, 612}, {250, 614}},
        {"4.4.12", {125, 184, 188, 601, 602, 612}, {250, 614, 617}},
        {"5.4.15", {125, 184, 612}, {250, 614, 617}},
        {"6.0.10", {250, 251, 612, 614, 615}, {616, 617, 618}},
        {"6.0.11", {250, 251, 612, 614, 615, 616, 617, 618}, {}},
        {"2.05.5",
         {17, 26, 29, 30, 70, 98, 99, 100, 210, 229, 236, 237, 238, 239, 240, 241, 242, 608, 609, 610, 611},
         {503}},
    };
    for (const Case &c : cases) {
        const QString v = QString::fromLatin1(c.version);
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(regs.count(v));
        for (int id : c.present)
            EXPECT_TRUE(has(v, id)) << id;
        for (int id : c.absent)
            EXPECT_FALSE(has(v, id)) << id;
    }
}

TEST_F(RegisterDataTest, OstraRegistersLieWhereTheEepromMapHasThem)
{
    // order id, cast type, EEPROM address
    const int map[][3] = {{98, 2, 0x102B},  {31, 8, 0x1200},  {32, 8, 0x1208},  {21, 8, 0x121C},  {99, 2, 0x1023},
                          {29, 1, 0x1218},  {34, 8, 0x1210},  {17, 4, 0x1000},  {100, 2, 0x1022}, {229, 7, 0x0000},
                          {230, 7, 0x0200}, {231, 7, 0x0400}, {232, 7, 0x0600}, {233, 7, 0x0800}, {234, 7, 0x0A00},
                          {235, 7, 0x0C00}, {236, 7, 0x0E00}, {237, 3, 0x1024}, {238, 6, 0x1028}, {239, 3, 0x1008},
                          {240, 4, 0x100A}, {241, 3, 0x1044}, {70, 2, 0x100E},  {242, 2, 0x100F}, {210, 2, 0x1301},
                          {26, 4, 0x1304},  {608, 6, 0x1026}, {609, 2, 0x102A}, {610, 2, 0x102C}, {611, 2, 0x1021}};
    const QString v = QStringLiteral("2.05.5");
    // Checks from the map to the data only: each row must exist with its cast type and address,
    // while a register of this version that is not in the map goes unreported here.
    for (const auto &e : map) {
        ASSERT_TRUE(has(v, e[0])) << e[0];
        EXPECT_EQ(int(reg(v, e[0]).castType), e[1]) << e[0];
        EXPECT_EQ(reg(v, e[0]).registerAddress, e[2]) << e[0];
    }
}

TEST_F(RegisterDataTest, EveryVersionIsASubsetOfItsKind)
{
    for (const QString &v : versions) {
        // Turns "4.4.12" into "4.99.99", which sorts after the gates tested above, so the result
        // stands for the full register set of the kind.
        const QString kindVersion = QString::number(kindOf(v)) + QStringLiteral(".99.99");
        CDeviceDB db(folder.path());
        const QList<TRegisterDefinition> kind = db.getRegisterDefinitions(kindVersion);
        for (const TRegisterDefinition &d : db.getRegisterDefinitions(v)) {
            bool found = false;
            // The whole register set is compared, not just the id. Older firmware may therefore
            // lack a register, but a register it has must equal one of the full set.
            for (const TRegisterDefinition &k : kind)
                found = found || k.reg == d.reg;
            EXPECT_TRUE(found) << v.toStdString() << " " << d.reg.registerName.toStdString();
        }
    }
}

// ---- the build step ----

namespace {

// A copy of the register tables in a temporary folder, with one line of one table replaced.
class DataCopy
{
public:
    DataCopy()
    {
        for (const QString &f : QDir(dataFolder()).entryList({QStringLiteral("*.csv")}, QDir::Files))
            QFile::copy(dataFolder() + QLatin1Char('/') + f, m_dir.filePath(f));
    }
    QString path() const { return m_dir.path(); }
    // Replaces the first line with the given start and leaves the rest as it was. The new text may
    // contain a line break, which adds a row; the "listed twice" case uses that. The return type
    // has to be void because the ASSERT macros return without a value.
    void replaceLine(const QString &file, const QString &startsWith, const QString &with)
    {
        QFile f(m_dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // The same QFile is opened again for writing below, and open() fails on a file that is
        // still open.
        f.close();
        bool done = false;
        for (QString &l : lines)
            if (!done && l.startsWith(startsWith)) {
                l = with;
                done = true;
            }
        // If a table no longer has the expected line, the copy would stay unchanged and the case
        // would test nothing, so this is a failure of its own.
        ASSERT_TRUE(done) << startsWith.toStdString();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join(QLatin1Char('\n')).toUtf8());
    }

private:
    // Removes the folder when the DataCopy goes, so the object must outlive the builder's
    // loadFolder call.
    QTemporaryDir m_dir;
};

} // namespace

TEST(DeviceDBBuild, FaultyTablesAreReportedWithFileAndLineAndReplaceNothing)
{
    // The large numbers check that the last register is computed without 32-bit overflow: 17 +
    // 2147483647 - 1 is 2147483663, which no longer fits an int. The value 2147483648 does not fit
    // one even as input, so there the message names the column instead of a range.
    struct Case {
        const char *file;
        const char *line;
        const char *with;
        const char *message;
    } cases[] = {
        {"vireo4.csv", "Baudrate;", "Baudrate;112;17;1;3;Wahr;Falsch;3", "vireo4.csv:"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;x17;1;3;Wahr;Falsch;3;", "Adresse"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;17;1;3;wahr;Falsch;3;", "CompareRelevant"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;17;1;77;Wahr;Falsch;3;", "unknown data type 77"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;65535;2;3;Wahr;Falsch;3;", "registers 65535 to 65536 lie outside"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;2147483647;1;3;Wahr;Falsch;3;",
         "registers 2147483647 to 2147483647 lie outside"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;17;2147483647;3;Wahr;Falsch;3;",
         "registers 17 to 2147483663 lie outside"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;2147483647;2147483647;3;Wahr;Falsch;3;",
         "registers 2147483647 to 4294967293 lie outside"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;17;2147483648;3;Wahr;Falsch;3;", "Quantity"},
        {"vireo4.csv", "Baudrate;", "ModbusAddress;112;17;1;3;Wahr;Falsch;3;", "twice"},
        {"vireo4.csv", "Baudrate;", "Baudrate;112;17;1;3;Wahr;Falsch;3;4.x", "AbFirmware"},
        {"vireo4.csv", "Keyname;", "Keyname;OrderID;Adresse", "header"},
        {"firmware.csv", "4.4.12;", "4.4.12;8", "unknown device kind 8"},
        {"firmware.csv", "4.4.12;", "4.4.12;4\n4.4.12;4", "listed twice"},
        {"devices.csv", "4;", "4;Vireo 4;../vireo4.csv", "not a file name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.with);
        DataCopy data;
        data.replaceLine(QString::fromLatin1(c.file), QString::fromLatin1(c.line), QString::fromLatin1(c.with));
        QTemporaryDir out;
        const QString db = out.filePath(QStringLiteral("DeviceDB.sqlite"));
        {
            // The inner block closes the file, so its content is on disk before the builder runs.
            QFile f(db);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("previous");
        }
        CDeviceDBBuilder builder;
        QString error;
        // write is reached only if loading succeeded, so a case passes whichever of the two steps
        // rejects the table, as long as the message matches.
        const bool ok = builder.loadFolder(data.path(), &error) && builder.write(db, &error);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
        EXPECT_EQ(readAll(db), QByteArray("previous"));
        // Only the old database may be in the folder. Hidden files are counted too, so a temporary
        // file left by a failed build also fails the test.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST(DeviceDBBuild, TheBuiltDatabaseIsTheOneTheTablesMake)
{
    CDeviceDBBuilder builder;
    QString error;
    ASSERT_TRUE(builder.loadFolder(dataFolder(), &error)) << error.toStdString();
    QTemporaryDir out;
    // The new temporary folder is empty, so write has to create the Resources folder itself.
    // CDeviceDB below is given the folder above it, for the fresh database as for the built one.
    ASSERT_TRUE(builder.write(out.filePath(QStringLiteral("Resources/DeviceDB.sqlite")), &error))
        << error.toStdString();
    CDeviceDB fresh(out.path());
    // The literals are joined at compile time, so the macro must expand to a string literal. If a
    // table changes and the built database is not made again, the comparisons below fail.
    CDeviceDB built(QStringLiteral(TRELVAN_RESOURCES_DIR "/.."));
    EXPECT_EQ(fresh.getFirmwareVersions(), built.getFirmwareVersions());
    for (const QString &v : fresh.getFirmwareVersions()) {
        const QList<TRegisterDefinition> a = fresh.getRegisterDefinitions(v);
        const QList<TRegisterDefinition> b = built.getRegisterDefinitions(v);
        // Has to stop the test on different sizes, since the loop uses one index for both lists.
        // Registers are compared by position, so a different order fails as well.
        ASSERT_EQ(a.size(), b.size()) << v.toStdString();
        for (int i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a.at(i).reg, b.at(i).reg);
            EXPECT_EQ(a.at(i).defaultValue, b.at(i).defaultValue);
        }
    }
}
