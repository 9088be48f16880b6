// Whole parameter sets against database instruments of every Vireo generation on the simulator: read
// into a dump, written back, saved to a parameter file and opened again, compared; and the undo of
// a device's own store when the instrument refuses a value.

#include "CException.h"
#include "ContainerLine.h"
#include "FileWriteLimit.h"
#include "FormatSettings.h"
#include "SimRegisters.h"
#include "TDocMessages.h"
#include "TDocParamBackupCompare.h"
#include "TDocParamDumpDev.h"
#include "TDocParamDumpFile.h"
#include "TestProgramFolder.h"
#include "TextFile.h"
#include "VireoInstrument.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The tables below give device kinds as the numbers files keep them under.
enumDeviceType typeOf(int number)
{
    enumDeviceType type = enumDeviceType::None;
    EXPECT_TRUE(deviceTypeOfNumber(number, &type)) << number;
    return type;
}

struct Generation {
    const char *version;
    int type;
    const char *serial;
    int tables; // what the instrument counts (generations 4 to 6: set on the instrument, so that a
                // whole set stays quick to read)
};

const Generation kGenerations[] = {
    {"3.1.09", 3, "30012345", 5},
    {"4.4.12", 4, "40012345", 2},
    {"5.4.15", 5, "50012345", 2},
    {"6.1.02", 6, "60012345", 2},
};

std::string nameOf(const testing::TestParamInfo<Generation> &info)
{
    return std::string("Vireo") + std::to_string(info.param.type);
}

// The progress values a document's views are sent, in order.
class ProgressRecorder : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != TMessage::eventType())
            return QObject::event(e);
        const TMessage *m = static_cast<TMessage *>(e);
        if (m->Msg == WM_DOC_PROGRESS)
            values.append(m->LParam.toInt());
        return true;
    }
    QList<int> values;
};

// Keys of a set's entries by device kind, and the file a dump of each kind writes.
TEST(ParamFileKeys, KeyFormsByDeviceKind)
{
    struct Case {
        int kind;
        const char *name;
        int index1, index2;
        const char *key;
    } cases[] = {
        {4, "N1", -1, -1, "N1"},    {4, "#N2", 2, -1, "#N2_2"},      {4, "##N3", 2, 3, "##N3_2_3"},
        {4, "##N3", -1, 3, "##N3"}, {6, "##N3", 12, 0, "##N3_12_0"}, {3, "N1", -1, -1, "N1"},
        {3, "#N2", 2, -1, "#N2_2"}, {3, "##N3", 2, 3, "##N3_2"},     {3, "##N3", -1, 4, "##N3_4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            TDocParamDumpDev::EntryKey(TDevParam(1, c.name, 0, 0, "v", false, c.index1, c.index2), typeOf(c.kind)),
            c.key)
            << c.kind << " " << c.name;

    testsupport::TestProgramFolder folder{false};
    testsupport::ScriptedUiScope uiScope;
    TDocParamBackupCompare doc;
    struct FileCase {
        int kind;
        TDevParams entries;
        QByteArray text;
    } files[] = {
        {4,
         {TDevParam(1, "N1", 0, 0, "a", false, -1, -1), TDevParam(2, "#N2", 0, 0, "b", false, 2, -1),
          TDevParam(3, "##N3", 0, 0, "c", false, 2, 3)},
         "[ParamDump]\r\nDeviceType=4\r\nN1=a\r\n#N2_2=b\r\n##N3_2_3=c\r\n"},
        {3,
         {TDevParam(1, "N1", 0, 0, "a", false, -1, -1), TDevParam(2, "#N2", 0, 0, "b", false, 2, -1),
          TDevParam(3, "##N3", 0, 0, "c", false, 2, 3)},
         "[ParamDump]\r\nDeviceType=3\r\nN1=a\r\n#N2_2=b\r\n##N3_2=c\r\n"},
        {2, {TDevParam(1, "N1", 0, 0, "a", false, -1, -1)}, "[ParamDump]\r\nDeviceType=2\r\n"},
        {7, {TDevParam(1, "N1", 0, 0, "a", false, -1, -1)}, "[ParamDump]\r\nDeviceType=7\r\n"},
        {5, {}, "[ParamDump]\r\nDeviceType=5\r\n"},
    };
    for (const FileCase &f : files) {
        const QString path = folder.file(QString("kind%1.tprm").arg(f.kind));
        TDocParamDumpFile dump(&doc, path, "40012345");
        dump.SetParams(f.entries);
        dump.SetPropertyByName("DeviceType", f.kind);
        dump.SetModified(true);
        dump.Save();
        EXPECT_EQ(devicetest::readAll(path), f.text) << f.kind;
    }
}

class ParamSetLine : public containertest::ContainerLine
{
protected:
    // The instrument of a generation at address 1, listed and active.
    void listInstrument(const Generation &g, bool locked = false)
    {
        gen = g;
        QString error;
        ASSERT_TRUE(sim::buildDbInstrument(folder.path(), g.version, 1, g.serial, &instrument, &error))
            << error.toStdString();
        behaviour = sim::giveVireoBehaviour(instrument);
        ASSERT_NE(behaviour, nullptr);
        if (locked) {
            instrument.image.locked = true;
            instrument.image.unlockRegister = reg(OID_Password);
            instrument.image.accessCode = 19660802u;
        }
        if (g.type != 3)
            instrument.image.registers[reg(OID_LutCount)] = uint16_t(g.tables);
        line->simulator().addSlave(instrument.image);
        // a whole set is many hundred exchanges: the line runs at its fastest speed
        staticIniFile().writeString("COM5", "baudRate", "115200");
        auto settings = settingsOf();
        ASSERT_TRUE(container()->addDeviceFromSettings(true, 1, settings.get(), typeOf(g.type), g.serial));
        container()->setActiveDevice(g.serial);
        device = container()->getActiveDevice();
        ASSERT_NE(device, nullptr);
        ui.clear(); // what listing the instrument said (a register file made) is not the tests' concern
    }

    uint16_t reg(int id) const { return testsupport::registerAddress(instrument, id); }
    TRegisterSetMb registerOf(int id) const
    {
        const TRegisterSetMb *r = testsupport::findRegister(instrument, id);
        return r ? *r : TRegisterSetMb();
    }
    std::vector<uint16_t> words(int id, const QString &value) const
    {
        const TRegisterSetMb r = registerOf(id);
        std::vector<uint16_t> w;
        EXPECT_TRUE(sim::encodeCastValue(r.castType, value, r.registerCount, &w)) << value.toStdString();
        return w;
    }
    // A value of a per-table parameter in stored table t (generation 3: its block; the others:
    // the bank behind LutAccess, or the registers themselves while that table is shown).
    void setTableValue(int id, int t, const QString &value)
    {
        const uint16_t r = reg(id);
        if (gen.type == 3)
            line->simulator().setRegisters(1, uint16_t(r + t * 298), words(id, value));
        else
            setBanked(OID_LutAccess, t, r, words(id, value));
    }
    // A value of a per-set parameter in PID set s.
    void setSetValue(int id, int s, const QString &value)
    {
        setBanked(gen.type == 3 ? OID_PidSelect : OID_PidAccess, s, reg(id), words(id, value));
    }
    void setBanked(int selector, int bank, uint16_t r, const std::vector<uint16_t> &w)
    {
        if (line->simulator().registerValue(1, reg(selector)) == bank)
            line->simulator().setRegisters(1, r, w);
        else
            behaviour->setBankWords(reg(selector), uint16_t(bank), r, w);
    }
    // Where table 1 of a per-table parameter is read (generation 3: its stored block).
    int tableOneRegister(int id) const { return reg(id) + (gen.type == 3 ? 298 : 0); }
    void inject(sim::FaultKind kind, int onlyRegister, int onlyFunction, int times = 1)
    {
        sim::Fault f;
        f.kind = kind;
        f.times = times;
        f.onlyRegister = onlyRegister;
        f.onlyFunction = onlyFunction;
        line->simulator().injectFault(f);
    }
    // The first word written by each write request to a register, in order.
    std::vector<int> writtenWords(uint16_t r) const
    {
        std::vector<int> list;
        for (const sim::LoggedRequest &q : line->simulator().requestLog()) {
            if (q.reg != r || (q.function != 6 && q.function != 16))
                continue;
            const size_t at = q.function == 6 ? 4 : 7;
            list.push_back(q.frame.size() > at + 1 ? (q.frame[at] << 8) | q.frame[at + 1] : -1);
        }
        return list;
    }
    int requests(uint16_t r, int function) const
    {
        int n = 0;
        for (const sim::LoggedRequest &q : line->simulator().requestLog())
            if (q.reg == r && q.function == function)
                ++n;
        return n;
    }
    TDocParamDumpDev *readDump()
    {
        TDocParamDumpDev *dump = doc.AddDeviceDump(gen.serial, true);
        EXPECT_NE(dump, nullptr);
        return dump;
    }
    QString valueOf(TDocParamDump *dump, const QString &key) const
    {
        for (const TDevParam &p : dump->GetParams())
            if (TDocParamDumpDev::EntryKey(p, typeOf(gen.type)) == key)
                return p.Value;
        return QStringLiteral("<missing>");
    }
    QString file(const QString &name) const { return folder.path() + name; }
    // Saves a dump as the backup page does with one read from the instrument.
    void saveToFile(TDocParamDump *dump, const QString &path)
    {
        TDocParamDumpFile out(&doc, path, gen.serial);
        out.SetParams(dump->GetParams());
        out.SetPropertyByName(QStringLiteral("DeviceType"), dump->GetPropertyByName(QStringLiteral("DeviceType")));
        out.SetModified(true);
        out.Save();
        EXPECT_FALSE(out.IsModified());
    }

    // A set of the generation-4 instrument written back: refused with message as its last record,
    // left modified, and not a request sent to the instrument.
    void expectRefusedBeforeAnythingIsSent(const TDevParams &params, const QString &message)
    {
        TDocParamDumpDev *bad = doc.AddDeviceDump(gen.serial, false);
        bad->SetPropertyByName("DeviceType", 4);
        bad->SetParams(params);
        bad->SetModified(true);
        line->simulator().clearLog();
        try {
            bad->Save();
            ADD_FAILURE() << "written";
        } catch (const CExceptions &e) {
            EXPECT_EQ(e.last().getMessage(), message);
        }
        EXPECT_TRUE(bad->IsModified());
        EXPECT_TRUE(bad->WrittenKeys().isEmpty());
        EXPECT_TRUE(line->simulator().requestLog().empty()) << "sent before the value was found";
    }

    // The values these tests give and compare are written with the point, whatever the desktop's
    // language; a case of the comma sets it itself.
    platform::ScopedFormatSettings pointFormat{QChar('.'), QChar(',')};
    Generation gen{};
    sim::DbInstrument instrument;
    std::shared_ptr<sim::VireoBehaviour> behaviour;
    CDeviceNew *device = nullptr;
    TDocParamBackupCompare doc;
};

class EveryGeneration : public ParamSetLine, public testing::WithParamInterface<Generation>
{
protected:
    void SetUp() override
    {
        listInstrument(GetParam());
        // values that tell tables and PID sets apart
        setTableValue(OID_FlowRange, 1, QStringLiteral("111"));
        setTableValue(OID_FlowRange, 2, QStringLiteral("222"));
        setSetValue(OID_Kp, 0, QStringLiteral("100"));
        setSetValue(OID_Kp, 3, QStringLiteral("7.5"));
    }
};

TEST_P(EveryGeneration, ReadsTheWholeSetInGroupOrder)
{
    line->simulator().clearLog();
    ProgressRecorder progress;
    doc.AddView(&progress);
    TDocParamDumpDev *dump = readDump();
    doc.RemoveView(&progress);
    // one equal step after every entry read, whether the instrument was asked for it or not (the
    // table count of generation 3 comes first, without a step), then the whole
    const int stepped = dump->Count() - (GetParam().type == 3 ? 1 : 0);
    ASSERT_EQ(progress.values.size(), stepped + 1);
    for (int k = 0; k < stepped; ++k)
        ASSERT_NEAR(progress.values[k], 100.0 * (k + 1) / stepped, 1.0) << "after entry " << k + 1 << " of " << stepped;
    EXPECT_EQ(progress.values.last(), 100);
    const TDevParams params = dump->GetParams();
    const int type = gen.type;
    EXPECT_EQ(dump->GetPropertyByName("DeviceType").toInt(), type);
    EXPECT_EQ(doc.GetProgress(), 100);

    // the groups and their order
    QList<QPair<int, int>> indices;
    for (const TDevParam &p : params)
        indices.append({p.Index1, p.Index2});
    const TParamSetRegisters groups = TDocParamDumpDev::SplitRegisters(device->getRegisterSets());
    const int single = int(groups.single.size()), perTable = int(groups.perTable.size()),
              perSet = int(groups.perSet.size());
    ASSERT_GT(perTable, 0);
    ASSERT_GT(perSet, 0);
    QList<QPair<int, int>> expected;
    if (type == 3) {
        expected.append({-1, -1}); // the table count
        for (int t = 1; t <= gen.tables; ++t)
            for (int k = 0; k < perTable; ++k)
                expected.append({t, -1});
        for (int k = 0; k < single; ++k)
            expected.append({-1, -1});
        for (int s = 0; s < 5; ++s)
            for (int k = 0; k < perSet; ++k)
                expected.append({-1, s});
        EXPECT_EQ(params.first(), TDevParam(58, "LUT_Count", 0, 3, QString::number(gen.tables), true, -1, -1));
    } else {
        for (int k = 0; k < single; ++k)
            expected.append({-1, -1});
        for (int t = 1; t <= gen.tables; ++t) {
            for (int k = 0; k < perTable; ++k)
                expected.append({t, -1});
            for (int s = 0; s < 5; ++s)
                for (int k = 0; k < perSet; ++k)
                    expected.append({t, s});
        }
    }
    EXPECT_EQ(indices, expected);

    // within a group, names in ordinal order
    QStringList singles;
    for (const TDevParam &p : params)
        if (p.Index1 == -1 && p.Index2 == -1 && p.Name != "LUT_Count")
            singles << p.Name;
    QStringList sorted = singles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(singles, sorted);
    EXPECT_FALSE(singles.filter(QRegularExpression("^#")).size());

    // the values of each table and PID set
    const QString set3 = type == 3 ? "##Kp_3" : "##Kp_2_3";
    const QString set0 = type == 3 ? "##Kp_0" : "##Kp_2_0";
    EXPECT_EQ(valueOf(dump, "#FlowRange_1"), "111");
    EXPECT_EQ(valueOf(dump, "#FlowRange_2"), "222");
    EXPECT_EQ(valueOf(dump, set3), "7.5");
    EXPECT_EQ(valueOf(dump, set0), "100");
    EXPECT_EQ(valueOf(dump, "SerialNumber"), gen.serial);

    // registers outside sets, and the access codes, are "N/A" and never asked for
    for (int id : {int(OID_FlowIst), int(OID_Password), int(OID_PasswordLevel2)}) {
        EXPECT_EQ(dump->GetParam(id, -1, -1).Value, "N/A") << id;
        EXPECT_EQ(requests(reg(id), 3), 0) << id;
    }

    // selector writes: each table once, each PID set once per table (generation 3: once, then back)
    if (type == 3) {
        EXPECT_EQ(writtenWords(reg(OID_PidSelect)), (std::vector<int>{0, 1, 2, 3, 4, 0}));
    } else {
        std::vector<int> tables, sets;
        for (int t = 1; t <= gen.tables; ++t) {
            tables.push_back(t);
            for (int s = 0; s < 5; ++s)
                sets.push_back(s);
        }
        // a table read selects its table again; the tables come one after the other
        std::vector<int> selected = writtenWords(reg(OID_LutAccess));
        selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
        EXPECT_EQ(selected, tables);
        EXPECT_EQ(writtenWords(reg(OID_PidAccess)), sets);
        // whole lookup tables, one text of 256 values
        EXPECT_EQ(valueOf(dump, "#LookupTicks_2").count(';'), 256);
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
}

// A write-back's progress moves one equal step for every entry of the set, a whole lookup table as
// much as a value; an entry that was not compared is passed over without a step. Generation 3 shows
// the whole before it goes back to its PID set.
TEST_P(EveryGeneration, AWriteBackMovesOneEqualStepPerEntry)
{
    TDocParamDumpDev *backup = readDump();
    const TDevParams entries = backup->GetParams();
    QList<int> compared; // where each entry that moves the progress stands in the set (1-based)
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].Value != "N/A")
            compared << i + 1;
    ASSERT_GT(compared.size(), 10);
    ASSERT_LT(compared.size(), entries.size()) << "the set holds entries that were not compared";
    ProgressRecorder progress;
    doc.AddView(&progress);
    backup->SetModified(true);
    backup->Save();
    doc.RemoveView(&progress);
    EXPECT_FALSE(backup->IsModified());
    const bool wholeAtTheEnd = GetParam().type == 3;
    ASSERT_EQ(progress.values.size(), compared.size() + (wholeAtTheEnd ? 1 : 0));
    for (int k = 0; k < compared.size(); ++k)
        ASSERT_NEAR(progress.values[k], 100.0 * (k + 1) / entries.size(), 1.0)
            << "after entry " << compared[k] << " of " << entries.size();
    if (wholeAtTheEnd) {
        EXPECT_EQ(progress.values.last(), 100);
    }
}

// A whole set read again after values changed on the instrument gives the instrument's values: each
// read asks the instrument, whatever the device remembers from the read before.
TEST_P(EveryGeneration, EveryReadOfTheSetAsksTheInstrument)
{
    struct Change {
        int id;
        QString value;
    };
    QList<Change> changes = {{OID_AlarmDelay, QStringLiteral("17")}};
    if (testsupport::findRegister(instrument, OID_TagName))
        changes.append({OID_TagName, QStringLiteral("TANK-7")});
    TDocParamDumpDev *first = readDump();
    for (const Change &c : changes) {
        const QString name = registerOf(c.id).registerName;
        ASSERT_NE(valueOf(first, name), c.value) << name.toStdString();
        line->simulator().setRegisters(1, reg(c.id), words(c.id, c.value));
    }
    line->simulator().clearLog();
    TDocParamDumpDev *second = readDump();
    for (const Change &c : changes) {
        const QString name = registerOf(c.id).registerName;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(valueOf(second, name), c.value);
        EXPECT_GE(requests(reg(c.id), 3), 1) << "taken from what the device remembered";
    }
}

TEST_P(EveryGeneration, AFailedReadGivesErrorAndReadingGoesOn)
{
    // the first read of table 1's flow range is refused, that of the type code comes back garbled
    inject(sim::FaultKind::exception, tableOneRegister(OID_FlowRange), 3);
    inject(sim::FaultKind::badCrc, reg(OID_TypeCode1), 3);
    TDocParamDumpDev *dump = readDump();
    EXPECT_EQ(valueOf(dump, "#FlowRange_1"), "Error");
    EXPECT_EQ(valueOf(dump, "TypeCode1"), "Error");
    EXPECT_EQ(valueOf(dump, "#FlowRange_2"), "222");
    EXPECT_EQ(valueOf(dump, "TypeCode2"), "N2-100");
    EXPECT_EQ(doc.GetProgress(), 100);
}

TEST_P(EveryGeneration, WritesTheSetBackAndSkipsWhatIsNotWritten)
{
    TDocParamDumpDev *backup = readDump();
    TDevParams params = backup->GetParams();
    // what is changed on the instrument after the backup
    setTableValue(OID_FlowRange, 2, "999");
    setSetValue(OID_Kp, 3, "55");
    line->simulator().setRegisters(1, reg(OID_AlarmDelay), words(OID_AlarmDelay, "9"));
    // an entry that could not be read is never written
    for (TDevParam &p : params)
        if (p.OrderID == OID_TypeCode1)
            p.Value = "Error";
    backup->SetParams(params);
    line->simulator().setRegisters(1, reg(OID_TypeCode1), words(OID_TypeCode1, "XX"));

    line->simulator().clearLog();
    backup->SetModified(true);
    backup->Save();
    EXPECT_FALSE(backup->IsModified());

    TDocParamDumpDev *after = readDump();
    EXPECT_EQ(valueOf(after, "#FlowRange_2"), "222");
    EXPECT_EQ(valueOf(after, gen.type == 3 ? "##Kp_3" : "##Kp_2_3"), "7.5");
    EXPECT_EQ(valueOf(after, "AlarmDelay"), valueOf(backup, "AlarmDelay"));
    EXPECT_EQ(valueOf(after, "TypeCode1"), "XX");
    const QList<TParamCompareRow> differences = doc.Differences(
        {backup->GetPropertyByName("ID").toInt(), after->GetPropertyByName("ID").toInt()});
    ASSERT_EQ(differences.size(), 1);
    EXPECT_EQ(differences.first().Key, "TypeCode1");

    // read-only entries (the address, the serial number), the baud rate and the access codes'
    // values from the set are never written; the access code goes once, to unlock
    // (the log was cleared before the write-back; the second read wrote only selectors)
    for (int id : {int(OID_ModbusAddress), int(OID_SerialNumber), int(OID_Baudrate), int(OID_PasswordLevel2),
                   int(OID_TypeCode1)})
        EXPECT_TRUE(writtenWords(reg(id)).empty()) << id;
    // the access code's register only ever gets the access code, to unlock (its high word)
    const std::vector<int> codes = writtenWords(reg(OID_Password));
    EXPECT_FALSE(codes.empty());
    for (int w : codes)
        EXPECT_EQ(w, int(19660802u >> 16));
    if (gen.type != 3) {
        // whole tables: four blocks of 64 registers each, per table
        int blocks = 0;
        for (const sim::LoggedRequest &q : line->simulator().requestLog())
            if (q.function == 16 && q.reg >= reg(OID_LookupTicks) && q.reg < reg(OID_LookupTicks) + 256) {
                EXPECT_EQ(q.count, 64);
                ++blocks;
            }
        EXPECT_EQ(blocks, 4 * gen.tables);
    }
}

TEST_P(EveryGeneration, ParameterFileRoundTrip)
{
    TDocParamDumpDev *dump = readDump();
    const QString path = file("backup.tprm");
    saveToFile(dump, path);

    QStringList lines;
    ASSERT_TRUE(platform::readLatin1Lines(path, lines));
    const QByteArray bytes = devicetest::readAll(path);
    EXPECT_TRUE(bytes.startsWith("[ParamDump]\r\nDeviceType=" + QByteArray::number(gen.type) + "\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n"));
    EXPECT_TRUE(bytes.contains("\r\nTempUnit=\xb0"
                               "C\r\n")); // Latin-1
    // the key forms of the generation
    const QStringList expectedLines = gen.type == 3 ? QStringList{"LUT_Count=5", "#FlowRange_2=222", "##Kp_3=7.5",
                                                                  "##Kp_0=100", "Password=N/A"}
                                                    : QStringList{"LutCount=2", "#FlowRange_2=222", "##Kp_2_3=7.5",
                                                                  "##Kp_2_0=100", "Password=N/A"};
    for (const QString &l : expectedLines)
        EXPECT_TRUE(lines.contains(l)) << l.toStdString();
    EXPECT_EQ(lines.filter("=").size(), 1 + dump->Count());

    TDocParamDumpFile *opened = doc.AddFileDump(path, gen.serial, true);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetPropertyByName("DeviceType").toInt(), gen.type);
    EXPECT_EQ(opened->GetPropertyByName("DumpType").toInt(), 1);
    EXPECT_TRUE(opened->ReadComplete());
    EXPECT_FALSE(opened->IsModified());
    TDevParams fromFile = opened->GetParams();
    TDevParams fromDevice = dump->GetParams();
    if (gen.type == 3) {
        // a generation-3 file lists its single entries before the per-table ones
        auto order = [](const TDevParam &a, const TDevParam &b) {
            return std::make_tuple(a.Name, a.Index1, a.Index2) < std::make_tuple(b.Name, b.Index1, b.Index2);
        };
        std::sort(fromFile.begin(), fromFile.end(), order);
        std::sort(fromDevice.begin(), fromDevice.end(), order);
    }
    EXPECT_EQ(fromFile, fromDevice);
    EXPECT_TRUE(doc.Differences({0, 1}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Vireo, EveryGeneration, testing::ValuesIn(kGenerations), nameOf);

class Vireo4Set : public ParamSetLine
{
protected:
    void SetUp() override { listInstrument(kGenerations[1]); }
};

TEST_F(Vireo4Set, ARefusedSelectionEndsTheReadWithAReport)
{
    struct Case {
        int selector;
        const char *where;
    } cases[] = {{OID_LutAccess, "LutAccess 1"}, {OID_PidAccess, "PidAccess 0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        inject(sim::FaultKind::exception, reg(c.selector), -1);
        TDocParamDumpDev *dump = doc.AddDeviceDump(gen.serial, false);
        try {
            dump->OpenDevice(QString());
            ADD_FAILURE() << "no error";
        } catch (const CExceptions &e) {
            EXPECT_TRUE(e.last().getMessage().contains(c.where)) << e.last().getMessage().toStdString();
        }
        // nothing of a table was read behind the refused selection
        for (const TDevParam &p : dump->GetParams())
            EXPECT_TRUE(p.Index1 == -1 || c.selector == OID_PidAccess) << p.Name.toStdString();
        for (const TDevParam &p : dump->GetParams())
            EXPECT_EQ(p.Index2, -1) << p.Name.toStdString();
        EXPECT_GT(dump->Count(), 0);
        line->simulator().clearFaults();
    }
}

TEST_F(Vireo4Set, AWriteTheInstrumentRefusesStopsThereAndSaysWhatWasWritten)
{
    TDocParamDumpDev *backup = readDump();
    QString firstTableEntry;
    for (const TDevParam &p : backup->GetParams())
        if (firstTableEntry.isEmpty() && p.Index1 == 1 && p.Value != "N/A")
            firstTableEntry = TDocParamDumpDev::EntryKey(p, enumDeviceType::Vireo4);
    // markers, read-only entries, the access codes and the baud rate never go to the instrument
    int valuesToWrite = 0;
    for (const TDevParam &p : backup->GetParams())
        if (p.Value != "N/A" && p.Value != "Error" && !p.ReadOnly && p.OrderID != OID_Password &&
            p.OrderID != OID_PasswordLevel2 && p.OrderID != OID_Baudrate)
            ++valuesToWrite;
    struct Case {
        const char *what;
        int refusedRegisterId;
        QString stoppedAt;
    } cases[] = {
        {"a single value", OID_AlarmDelay, "AlarmDelay"},
        {"a table", OID_LookupTicks, "#LookupTicks_1"},
        {"a table selection", OID_LutAccess, firstTableEntry},
        {"the access code", OID_Password, "Password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        inject(sim::FaultKind::exception, reg(c.refusedRegisterId), -1);
        line->simulator().clearLog();
        backup->SetModified(true);
        try {
            backup->Save();
            ADD_FAILURE() << "reported as done";
        } catch (const CExceptions &e) {
            EXPECT_EQ(e.last().getMessage(),
                      SLanguageManager::getText(1176).arg(c.stoppedAt, QString::number(backup->WrittenKeys().size()),
                                                          QString::number(valuesToWrite)));
        }
        EXPECT_TRUE(backup->IsModified());
        EXPECT_EQ(doc.GetProgress(), 100);
        EXPECT_FALSE(backup->WrittenKeys().contains(c.stoppedAt));
        // nothing after the refused request
        const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().reg, reg(c.refusedRegisterId));
        line->simulator().clearFaults();
    }
}

TEST_F(Vireo4Set, AWriteBackThatCannotBeMeantIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char *what;
        const char *device;
        int kind;
        QString message;
    } cases[] = {
        {"an instrument not listed", "49999999", 4, SLanguageManager::getText(1175).arg("49999999")},
        {"a set of another generation", "40012345", 5, SLanguageManager::getText(1172).arg(5).arg(4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDocParamDumpDev *dump = doc.AddDeviceDump(c.device, false);
        dump->SetParams({TDevParam(OID_AlarmDelay, "AlarmDelay", 44, 3, "7", false, -1, -1)});
        dump->SetPropertyByName("DeviceType", c.kind);
        dump->SetModified(true);
        line->simulator().clearLog();
        try {
            dump->Save();
            ADD_FAILURE() << "written";
        } catch (const CExceptions &e) {
            EXPECT_EQ(e.last().getMessage(), c.message);
        }
        EXPECT_TRUE(dump->IsModified());
        EXPECT_TRUE(line->simulator().requestLog().empty());
    }
}

TEST_F(Vireo4Set, ParameterFileEdges)
{
    TDocParamDumpDev *dump = readDump();
    const QString path = file("edges.tprm");
    // a value far longer than a profile line of the old system, and an access code in the entries
    TDevParams params = dump->GetParams();
    QString longTable;
    // whole points its register holds, written with decimals
    for (int i = 0; i < 256; ++i)
        longTable += QString::number(-12345.0 + i, 'f', 3) + ";";
    ASSERT_GT(longTable.size(), 2047);
    for (TDevParam &p : params) {
        if (p.OrderID == OID_LookupTicks && p.Index1 == 2)
            p.Value = longTable;
        if (p.OrderID == OID_Password)
            p.Value = "19660802";
    }
    dump->SetParams(params);
    saveToFile(dump, path);
    EXPECT_FALSE(devicetest::readAll(path).contains("19660802"));

    struct Case {
        const char *what;
        std::function<QString(QString)> edit; // the file's text
        std::function<void(TDocParamDumpFile *)> check;
        bool complete; // the file gave the set
    } cases[] = {
        {"a long value comes back whole", [](QString t) { return t; },
         [&](TDocParamDumpFile *d) { EXPECT_EQ(d->GetParam(OID_LookupTicks, 2, -1).Value, longTable); }, true},
        {"a missing key reads Error",
         [](QString t) {
             return t.remove(QRegularExpression("^AlarmDelay=[^\r\n]*\r?\n", QRegularExpression::MultilineOption));
         },
         [](TDocParamDumpFile *d) {
             EXPECT_EQ(d->GetParam(OID_AlarmDelay, -1, -1).Value, "Error");
             EXPECT_EQ(d->GetParam(OID_AlarmDelay, -1, -1).Name, "AlarmDelay");
         },
         true},
        {"a value for a register outside sets reads N/A",
         [](QString t) { return t.replace("FlowIst=N/A", "FlowIst=12.5").replace("Password=N/A", "Password=4711"); },
         [](TDocParamDumpFile *d) {
             EXPECT_EQ(d->GetParam(OID_FlowIst, -1, -1).Value, "N/A");
             EXPECT_EQ(d->GetParam(OID_Password, -1, -1).Value, "N/A");
         },
         true},
        {"keys in another letter case are found", [](QString t) { return t.replace("AlarmDelay=", "ALARMDELAY="); },
         [&](TDocParamDumpFile *d) {
             EXPECT_EQ(d->GetParam(OID_AlarmDelay, -1, -1).Value, dump->GetParam(OID_AlarmDelay, -1, -1).Value);
         },
         true},
        {"a file of another device kind gives no entries",
         [](QString t) { return t.replace("DeviceType=4", "DeviceType=5"); },
         [](TDocParamDumpFile *d) {
             EXPECT_EQ(d->Count(), 0);
             EXPECT_EQ(d->GetPropertyByName("DeviceType").toInt(), 5);
         },
         false},
        {"no table count gives no entries",
         [](QString t) {
             return t.remove(QRegularExpression("^LutCount=[^\r\n]*\r?\n", QRegularExpression::MultilineOption));
         },
         [](TDocParamDumpFile *d) { EXPECT_EQ(d->Count(), 0); }, false},
        {"a table count beyond any instrument gives no entries",
         [](QString t) { return t.replace("LutCount=2", "LutCount=100000"); },
         [](TDocParamDumpFile *d) { EXPECT_EQ(d->Count(), 0); }, false},
    };
    QString original;
    ASSERT_TRUE(platform::readLatin1Text(path, original));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString edited = file(QString("edit%1.tprm").arg(n++));
        ASSERT_TRUE(platform::writeLatin1Text(edited, c.edit(original)));
        TDocParamDumpFile *opened = doc.AddFileDump(edited, gen.serial, false);
        EXPECT_EQ(opened->Open(edited), c.complete);
        EXPECT_EQ(opened->ReadComplete(), c.complete);
        c.check(opened);
    }
}

TEST_F(Vireo4Set, SavingThatFailsIsNotReportedAsDone)
{
    TDocParamDumpDev *dump = readDump();
    const QString path = file("kept.tprm");
    saveToFile(dump, path);
    const QByteArray before = devicetest::readAll(path);

    TDocParamDumpFile out(&doc, file("missing/folder/backup.tprm"), gen.serial);
    out.SetParams(dump->GetParams());
    out.SetPropertyByName("DeviceType", 4);
    out.SetModified(true);
    EXPECT_THROW(out.Save(), CExceptions);
    EXPECT_TRUE(out.IsModified());

    // a file dump saved again when the disk takes no more keeps the old file
    TDocParamDumpFile again(&doc, path, gen.serial);
    again.SetParams(dump->GetParams());
    again.SetPropertyByName("DeviceType", 4);
    again.SetModified(true);
    {
        testsupport::FileWriteLimit limit(100);
        EXPECT_THROW(again.Save(), CExceptions);
    }
    EXPECT_TRUE(again.IsModified());
    EXPECT_EQ(devicetest::readAll(path), before);
}

TEST_F(Vireo4Set, CompareFindsTheDifferingRows)
{
    TDocParamDumpDev *first = readDump();
    setTableValue(OID_FlowRange, 2, "333");
    line->simulator().setRegisters(1, reg(OID_AlarmDelay), words(OID_AlarmDelay, "17"));
    device->getParamStore()->SetValue(QString(), OID_AlarmDelay); // not from the cache
    TDocParamDumpDev *second = readDump();

    const QList<TParamCompareRow> rows = doc.Compare({0, 1});
    EXPECT_EQ(rows.size(), first->Count());
    QStringList differing;
    for (const TParamCompareRow &r : doc.Differences({0, 1}))
        differing << r.Key + "=" + r.Values.join("|");
    EXPECT_EQ(differing, (QStringList{"AlarmDelay=" + first->GetParam(OID_AlarmDelay, -1, -1).Value + "|17",
                                      "#FlowRange_2=100|333"}));
    EXPECT_EQ(second->GetPropertyByName("ID").toInt(), 1);

    // a row that one dump lacks differs; the same number written with another decimal mark does not
    TDocParamDumpDev *third = doc.AddDeviceDump(gen.serial, false);
    TDevParams params = second->GetParams();
    params.removeAt(0);
    for (TDevParam &p : params)
        if (p.OrderID == OID_Kp && p.Index1 == 1 && p.Index2 == 0)
            p.Value = "200,0";
    third->SetParams(params);
    third->SetPropertyByName("DeviceType", 4);
    const QList<TParamCompareRow> d = doc.Differences({1, 2});
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d.first().Key, TDocParamDumpDev::EntryKey(second->GetParams().first(), enumDeviceType::Vireo4));
    EXPECT_EQ(d.first().Present, (QList<bool>{true, false}));
}

// A device's own store written back from its snapshot: a value the instrument refuses ends the undo,
// which is then not done.
TEST_F(Vireo4Set, UndoThatTheInstrumentRefusesIsReported)
{
    struct Case {
        bool refuse;
        const char *alarmDelayAfter;
    } cases[] = {{false, "5"}, {true, "9"}};
    TDocParamDump *store = device->getParamStore();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refuse);
        ASSERT_TRUE(device->setValueAsString(OID_AlarmDelay, "5", kReport));
        store->SaveUndo();
        ASSERT_TRUE(device->setValueAsString(OID_AlarmDelay, "9", kReport));
        if (c.refuse)
            inject(sim::FaultKind::exception, reg(OID_AlarmDelay), -1);
        if (c.refuse)
            EXPECT_THROW(store->Undo(), CExceptions);
        else
            EXPECT_NO_THROW(store->Undo());
        EXPECT_EQ(store->IsModified(), c.refuse);
        EXPECT_EQ(line->simulator().registerValue(1, reg(OID_AlarmDelay)), QString(c.alarmDelayAfter).toUShort());
        line->simulator().clearFaults();
        store->SetModified(false);
    }
}

// Every value of the device's own store forgotten, so that the next reads ask the instrument (its
// texts carry the decimal mark of the moment they were read).
void forgetStore(CDeviceNew *device)
{
    TDocParamDump *store = device->getParamStore();
    TDevParams params = store->GetParams();
    for (TDevParam &p : params)
        p.Value.clear();
    store->SetParams(params);
}

// A set saved under one decimal mark is opened and written back under either: the file holds each
// value as the store holds it ("7,5" under the comma), the opened set holds the program's own mark,
// and the instrument gets the number.
TEST_F(Vireo4Set, FilesMoveBetweenDecimalMarks)
{
    setSetValue(OID_Kp, 3, "7.5");
    struct Case {
        QChar saved, opened;
    } cases[] = {{',', '.'}, {'.', ','}, {',', ','}, {'.', '.'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("saved with %1, opened with %2").arg(c.saved).arg(c.opened).toStdString());
        const QString path = file(
            QString("mark%1%2.tprm").arg(c.saved == ',' ? "comma" : "point").arg(c.opened == ',' ? "comma" : "point"));
        {
            platform::ScopedFormatSettings format(c.saved, c.saved == ',' ? '.' : ',');
            forgetStore(device);
            TDocParamDumpDev *dump = readDump();
            ASSERT_EQ(valueOf(dump, "##Kp_2_3"), QString("7") + c.saved + "5");
            saveToFile(dump, path);
        }
        const QByteArray bytes = devicetest::readAll(path);
        const QByteArray mark(1, c.saved.toLatin1());
        EXPECT_TRUE(bytes.contains("\r\n##Kp_2_3=7" + mark + "5\r\n")) << bytes.toStdString();
        EXPECT_TRUE(bytes.contains("\r\nCutoff=0" + mark + "5\r\n"));
        setSetValue(OID_Kp, 3, "1");
        {
            platform::ScopedFormatSettings format(c.opened, c.opened == ',' ? '.' : ',');
            forgetStore(device);
            TDocParamDumpFile *opened = doc.AddFileDump(path, gen.serial, true);
            ASSERT_TRUE(opened->ReadComplete()) << opened->ReadFailure().toStdString();
            EXPECT_EQ(valueOf(opened, "##Kp_2_3"), QString("7") + c.opened + "5");
            TDocParamDumpDev *back = doc.AddDeviceDump(gen.serial, false);
            back->SetPropertyByName("DeviceType", 4);
            back->SetParams(opened->GetParams());
            back->SetModified(true);
            EXPECT_NO_THROW(back->Save());
            EXPECT_FALSE(back->IsModified());
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
            forgetStore(device);
            EXPECT_EQ(valueOf(readDump(), "##Kp_2_3"), QString("7") + c.opened + "5");
        }
    }
}

// Texts come back from a file as they were written: blanks at either end, quotes, Latin-1 letters,
// also those whose bytes happen to read as UTF-8 too; a text a file cannot carry (a line break, a
// character outside Latin-1) is refused with its key and leaves the file as it was. A file is UTF-8
// only when it begins with the byte-order mark; a lone CR ends a line as CRLF does.
TEST_F(Vireo4Set, TextsComeBackFromAFileAsWritten)
{
    TDocParamDumpDev *dump = readDump();
    const QString path = file("texts.tprm");
    auto withTag = [&](const QString &tag) {
        TDevParams params = dump->GetParams();
        for (TDevParam &p : params)
            if (p.OrderID == OID_TagName)
                p.Value = tag;
        TDocParamDumpDev *copy = doc.AddDeviceDump(gen.serial, false);
        copy->SetPropertyByName("DeviceType", 4);
        copy->SetParams(params);
        return copy;
    };
    // "Ã¤" and "â\u0082¬" are in Latin-1 the bytes of "ä" and "€" in UTF-8.
    const QStringList kept = {"  two blanks before and after  ",
                              "\"in quotes\"",
                              "Größe °C",
                              QString::fromUtf8("Ã¤ und Ã¶"),
                              QString::fromUtf8("20 â\u0082¬"),
                              " ",
                              "\"",
                              "a = b ; c"};
    for (const QString &tag : kept) {
        SCOPED_TRACE(tag.toStdString());
        saveToFile(withTag(tag), path);
        TDocParamDumpFile *opened = doc.AddFileDump(path, gen.serial, true);
        ASSERT_TRUE(opened->ReadComplete()) << opened->ReadFailure().toStdString();
        EXPECT_EQ(opened->GetParam(OID_TagName, -1, -1).Value, tag);
        EXPECT_EQ(opened->GetParam(OID_TempUnit, -1, -1).Value, QString("°C"));
    }

    const QByteArray before = devicetest::readAll(path);
    for (const QString &tag : {QString("line\r\nbreak"), QString("new\nline"), QString("20 €")}) {
        SCOPED_TRACE(tag.toStdString());
        TDocParamDumpFile out(&doc, path, gen.serial);
        out.SetParams(withTag(tag)->GetParams());
        out.SetPropertyByName("DeviceType", 4);
        out.SetModified(true);
        try {
            out.Save();
            ADD_FAILURE() << "saved";
        } catch (const CExceptions &e) {
            EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(1029).arg("TagName"));
        }
        EXPECT_EQ(devicetest::readAll(path), before);
    }

    // the same file in UTF-8: with the mark its letters; without it, its bytes as Latin-1
    QString text = QString::fromLatin1(before);
    for (const QByteArray &mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(mark.size());
        const QString utf8 = file(QString("utf8-%1.tprm").arg(mark.size()));
        QFile f(utf8);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mark + text.toUtf8());
        f.close();
        TDocParamDumpFile *opened = doc.AddFileDump(utf8, gen.serial, true);
        ASSERT_TRUE(opened->ReadComplete()) << opened->ReadFailure().toStdString();
        EXPECT_EQ(opened->GetParam(OID_TagName, -1, -1).Value, kept.last());
        EXPECT_EQ(opened->GetParam(OID_TempUnit, -1, -1).Value,
                  mark.isEmpty() ? QString::fromLatin1(QString("°C").toUtf8()) : QString("°C"));
    }
    // a lone CR ends the value's line: what is read is saved again as it was read
    {
        const QString lone = file("lone-cr.tprm");
        QFile f(lone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString(text).replace("TagName=a = b ; c", "TagName=first\rsecond").toLatin1());
        f.close();
        TDocParamDumpFile *opened = doc.AddFileDump(lone, gen.serial, true);
        ASSERT_TRUE(opened->ReadComplete()) << opened->ReadFailure().toStdString();
        EXPECT_EQ(opened->GetParam(OID_TagName, -1, -1).Value, QString("first"));
        TDocParamDumpFile out(&doc, file("lone-cr-saved.tprm"), gen.serial);
        out.SetParams(opened->GetParams());
        out.SetPropertyByName("DeviceType", 4);
        out.SetModified(true);
        EXPECT_NO_THROW(out.Save());
        EXPECT_TRUE(devicetest::readAll(file("lone-cr-saved.tprm")).contains("\r\nTagName=first\r\n"));
    }
    // a character the instrument cannot store refuses the file at opening
    const QString euro = file("euro.tprm");
    QFile f(euro);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF" + text.replace("TagName=a = b ; c", "TagName=20 €").toUtf8());
    f.close();
    TDocParamDumpFile *opened = doc.AddFileDump(euro, gen.serial, true);
    EXPECT_FALSE(opened->ReadComplete());
    EXPECT_EQ(opened->Count(), 0);
    EXPECT_TRUE(opened->ReadFailure().startsWith(SLanguageManager::getText(1030).arg("TagName")))
        << opened->ReadFailure().toStdString();
}

// A lookup table whose text is not a whole curve (too few values, too many, a value that is no
// number) is refused when its file is opened, and a set holding one is refused before anything goes
// to the instrument.
TEST_F(Vireo4Set, ATableThatIsNoWholeCurveIsRefusedBeforeAnythingIsWritten)
{
    TDocParamDumpDev *dump = readDump();
    const QString whole = valueOf(dump, "#LookupTicks_2");
    ASSERT_EQ(whole.count(';'), 256);
    const QString path = file("tables.tprm");
    saveToFile(dump, path);
    QString text;
    ASSERT_TRUE(platform::readLatin1Text(path, text));
    QStringList points = whole.split(';');
    points.removeLast();
    struct Case {
        const char *what;
        QString table;
        QString message;
    } cases[] = {
        {"cut short", points.mid(0, 200).join(';') + ";",
         SLanguageManager::getText(1028).arg("#LookupTicks_2").arg(200).arg(256)},
        {"too long", (points + points.mid(0, 10)).join(';') + ";",
         SLanguageManager::getText(1028).arg("#LookupTicks_2").arg(266).arg(256)},
        {"a value that is no number", (points.mid(0, 255) + QStringList{"x"}).join(';') + ";",
         SLanguageManager::getText(1031).arg("#LookupTicks_2", "x")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString edited = file(QString("table%1.tprm").arg(n++));
        QString changed = text;
        changed.replace("#LookupTicks_2=" + whole, "#LookupTicks_2=" + c.table);
        ASSERT_NE(changed, text);
        ASSERT_TRUE(platform::writeLatin1Text(edited, changed));
        TDocParamDumpFile *opened = doc.AddFileDump(edited, gen.serial, true);
        EXPECT_FALSE(opened->ReadComplete());
        EXPECT_EQ(opened->Count(), 0);
        EXPECT_TRUE(opened->ReadFailure().startsWith(c.message)) << opened->ReadFailure().toStdString();

        TDevParams params = dump->GetParams();
        for (TDevParam &p : params)
            if (p.OrderID == OID_LookupTicks && p.Index1 == 2)
                p.Value = c.table;
        expectRefusedBeforeAnythingIsSent(params, c.message);
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
    }
}

// Every value of a set is checked against its register before anything is sent, by the rule its
// coding follows: a value the register cannot hold as it stands (a 16-bit register given 70000, -1,
// 1.5 or a word; a 32-bit one 2^32; a float one a number beyond the float range or one that would
// become 0; a table point beyond 16 bits) refuses a parameter file when it is opened, and a write
// back of a set holding it sends nothing at all, naming the key. Under either decimal separator.
TEST_F(Vireo4Set, AValueItsRegisterCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    TDocParamDumpDev *dump = readDump();
    const QString path = file("values.tprm");
    saveToFile(dump, path);
    QString text;
    ASSERT_TRUE(platform::readLatin1Text(path, text));
    const QString ticks = valueOf(dump, "#LookupTicks_2");
    auto withPoint = [&](const QString &point) {
        QStringList points = ticks.split(';');
        points[17] = point;
        return points.join(';');
    };
    auto whole = [](const QString &key, const QString &value, const QString &least, const QString &most) {
        return SLanguageManager::getText(1327).arg(key, value, least, most);
    };
    auto single = [](const QString &key, const QString &value) {
        return SLanguageManager::getText(1328).arg(key, value);
    };
    auto longer = [](const QString &key, const QString &value, int room) {
        return SLanguageManager::getText(1393).arg(key, value).arg(room);
    };
    const QString fiftyOne(51, QLatin1Char('n'));
    struct Case {
        int orderId, table, set;
        QString key, value, message;
    } cases[] = {
        {OID_AlarmDelay, -1, -1, "AlarmDelay", "70000", whole("AlarmDelay", "70000", "0", "65535")},
        {OID_AlarmDelay, -1, -1, "AlarmDelay", "-1", whole("AlarmDelay", "-1", "0", "65535")},
        {OID_AlarmDelay, -1, -1, "AlarmDelay", "1.5", whole("AlarmDelay", "1.5", "0", "65535")},
        {OID_AlarmDelay, -1, -1, "AlarmDelay", "abc", whole("AlarmDelay", "abc", "0", "65535")},
        {OID_LookupIdent, 1, -1, "#LookupIdent_1", "4294967296",
         whole("#LookupIdent_1", "4294967296", "-2147483648", "4294967295")},
        {OID_Cutoff, -1, -1, "Cutoff", "3.4e39", single("Cutoff", "3.4e39")},
        {OID_Cutoff, -1, -1, "Cutoff", "1e-300", single("Cutoff", "1e-300")},
        {OID_Kp, 2, 3, "##Kp_2_3", "1e-40", single("##Kp_2_3", "1e-40")},
        {OID_LookupTicks, 2, -1, "#LookupTicks_2", withPoint("40000"),
         SLanguageManager::getText(1329).arg("#LookupTicks_2", "40000").arg(17)},
        {OID_LookupTicks, 2, -1, "#LookupTicks_2", withPoint("1e300"),
         SLanguageManager::getText(1329).arg("#LookupTicks_2", "1e300").arg(17)},
        // a text longer than its register's field would reach the instrument cut
        {OID_Press_Tag, -1, -1, "Press_Tag", "ABCDEFGHI", longer("Press_Tag", "ABCDEFGHI", 7)},
        // the field's last byte ends the text: eight characters would come back as seven
        {OID_Press_Tag, -1, -1, "Press_Tag", "ABCDEFGH", longer("Press_Tag", "ABCDEFGH", 7)},
        {OID_TempUnit, -1, -1, "TempUnit", "degrees C", longer("TempUnit", "degrees C", 7)},
        {OID_TagName, -1, -1, "TagName", fiftyOne, longer("TagName", fiftyOne, 49)},
        {OID_Gas_Medium_Short, 1, -1, "#Gas/Medium Short_1", "Formiergas",
         longer("#Gas/Medium Short_1", "Formiergas", 7)},
        {OID_GasName, 2, -1, "#GasName_2", fiftyOne, longer("#GasName_2", fiftyOne, 49)},
    };
    // what the instrument holds where the values would go
    auto held = [&] {
        std::vector<uint16_t> words;
        for (int id : {int(OID_AlarmDelay), int(OID_LookupIdent), int(OID_Cutoff), int(OID_Kp), int(OID_LookupTicks),
                       int(OID_LutAccess), int(OID_PidAccess)}) {
            const std::vector<uint16_t> w = line->simulator().registerValues(1, reg(id),
                                                                             id == OID_LookupTicks ? 256 : 2);
            words.insert(words.end(), w.begin(), w.end());
        }
        return words;
    };
    const std::vector<uint16_t> before = held();
    int n = 0;
    for (const char mark : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(mark), QLatin1Char(mark == '.' ? ',' : '.'));
        for (const Case &c : cases) {
            SCOPED_TRACE((c.key + "=" + c.value.left(40) + " under " + mark).toStdString());
            // the parameter file is not opened
            const QString edited = file(QString("value%1.tprm").arg(n++));
            const QString old = c.key + "=" + valueOf(dump, c.key) + "\r\n";
            ASSERT_TRUE(text.contains(old));
            QString changed = text;
            changed.replace(old, c.key + "=" + c.value + "\r\n");
            ASSERT_TRUE(platform::writeLatin1Text(edited, changed));
            TDocParamDumpFile *opened = doc.AddFileDump(edited, gen.serial, true);
            EXPECT_FALSE(opened->ReadComplete());
            EXPECT_EQ(opened->Count(), 0);
            EXPECT_TRUE(opened->ReadFailure().startsWith(c.message)) << opened->ReadFailure().toStdString();

            // a set that holds the value writes nothing to the instrument
            TDevParams params = dump->GetParams();
            bool found = false;
            for (TDevParam &p : params)
                if (p.OrderID == c.orderId && p.Index1 == c.table && p.Index2 == c.set) {
                    p.Value = c.value;
                    found = true;
                }
            ASSERT_TRUE(found);
            expectRefusedBeforeAnythingIsSent(params, c.message);
            EXPECT_EQ(held(), before);
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
            ui.clear();
        }
    }
    // the set as read goes back whole, under either separator
    for (const char mark : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(mark), QLatin1Char(mark == '.' ? ',' : '.'));
        TDocParamDumpFile *opened = doc.AddFileDump(path, gen.serial, true);
        ASSERT_TRUE(opened->ReadComplete()) << opened->ReadFailure().toStdString();
        TDocParamDumpDev *back = doc.AddDeviceDump(gen.serial, false);
        back->SetPropertyByName("DeviceType", 4);
        back->SetParams(opened->GetParams());
        back->SetModified(true);
        EXPECT_NO_THROW(back->Save());
        EXPECT_FALSE(back->IsModified());
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
}

// A table count beyond what the instrument kind holds ends the read before any table is selected;
// a read can be cancelled between two entries, and what was read so far stays aside.
TEST_F(Vireo4Set, ATableCountBeyondTheKindIsRefusedAndAReadCanBeCancelled)
{
    line->simulator().setRegisters(1, reg(OID_LutCount), {60000});
    forgetStore(device);
    line->simulator().clearLog();
    TDocParamDumpDev *dump = doc.AddDeviceDump(gen.serial, false);
    try {
        dump->ReadSet();
        ADD_FAILURE() << "read";
    } catch (const CExceptions &e) {
        EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(1026).arg(60000).arg(99));
    }
    EXPECT_TRUE(writtenWords(reg(OID_LutAccess)).empty());
    EXPECT_EQ(dump->Count(), 0);

    line->simulator().setRegisters(1, reg(OID_LutCount), {2});
    forgetStore(device);
    // the user cancels once a third of the set is read
    class Canceller : public QObject
    {
    public:
        std::atomic<bool> cancel{false};
        bool event(QEvent *e) override
        {
            if (e->type() == TMessage::eventType() && static_cast<TMessage *>(e)->Msg == WM_DOC_PROGRESS &&
                static_cast<TMessage *>(e)->LParam.toInt() >= 33)
                cancel = true;
            return true;
        }
    } user;
    doc.AddView(&user);
    TDocParamDumpDev *cancelled = doc.AddDeviceDump(gen.serial, false);
    cancelled->SetCancelFlag(&user.cancel);
    try {
        cancelled->ReadSet();
        ADD_FAILURE() << "read to the end";
    } catch (const CExceptions &e) {
        EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(1027));
    }
    doc.RemoveView(&user);
    EXPECT_TRUE(user.cancel);
    EXPECT_GT(cancelled->Count(), 0);
    TDocParamDumpDev *whole = readDump();
    EXPECT_LT(cancelled->Count(), whole->Count() / 2);
}

TEST_F(Vireo4Set, TheComparisonDocumentNumbersItsDumps)
{
    EXPECT_EQ(doc.GetPropertyByName("Progress").toInt(), 100);
    EXPECT_EQ(doc.GetPropertyByName("ActiveDump").toInt(), -1);
    EXPECT_EQ(doc.GetDump(0), nullptr);
    EXPECT_EQ(doc.GetDump(-1), nullptr);
    EXPECT_EQ(doc.AddDeviceDump("", true), nullptr);
    EXPECT_EQ(doc.AddFileDump("", gen.serial, true), nullptr);
    line->simulator().clearLog();
    TDocParamDump *a = doc.AddDeviceDump(gen.serial, false);
    TDocParamDump *b = doc.AddFileDump(file("none.tprm"), gen.serial, true);
    TDocParamDump *c = doc.AddDeviceDump(gen.serial, false);
    EXPECT_TRUE(line->simulator().requestLog().empty());
    EXPECT_EQ(doc.GetDump(2), c);
    EXPECT_EQ(b->Count(), 0); // a file that is not there
    int id = 0;
    for (TDocParamDump *d : {a, b, c})
        EXPECT_EQ(d->GetPropertyByName("ID").toInt(), id++);
    EXPECT_EQ(a->GetPropertyByName("DumpType").toInt(), 0);
    EXPECT_EQ(b->GetPropertyByName("DumpType").toInt(), 1);
    EXPECT_EQ(b->GetPropertyText("Path"), file("none.tprm"));
    EXPECT_EQ(doc.GetChildren().size(), 3);
}

} // namespace
