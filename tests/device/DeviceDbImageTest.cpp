// The simulator's instruments made from the device database: for every Vireo firmware version of the
// database, a device that loaded that version's register map reads every register of it through
// CModbus over the pseudo-terminal and gets the database's start values; the value coding; and the
// simulator program playing such instruments for the program's start command.

#include "DeviceDbImage.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "CProtocolOstra.h"
#include "Clock.h"
#include "DeviceCoreKit.h"
#include "DeviceFolderFixture.h"
#include "DeviceTestFolder.h"
#include "IniFile.h"
#include "SProjectManager.h"
#include "SimRegisters.h"
#include "SimulatedLine.h"

#include <QLocale>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using namespace devicetest;

namespace {

// The value text a register read must give for the database's start value.
bool sameValue(enumCastType castType, const QString &read, const QString &expected);

// Each text goes through encodeCastValue once, and whether the expected word list is empty decides
// if the coder must accept or refuse it. One table so covers both the words and the refusals.
TEST(DbImage, ValueCoding)
{
    // Words come high word first: 1.5 is the IEEE single 0x3FC00000, so 0x3FC0 and 0x0000;
    // 40012345 is 0x02628A39, so 0x0262 and 0x8A39; -5 is the two's complement 0xFFFB. Texts pack
    // two characters into a word, the first in the high byte, and unused words are 0. The byte
    // 0xB0 and the C are separate literals because the hex escape would otherwise take the C as
    // another digit.
    const struct {
        enumCastType castType;
        const char *value;
        int registers;
        std::vector<uint16_t> words; // empty: not codable
    } cases[] = {
        {CAST_FLOAT32, "1.5", 2, {0x3FC0, 0x0000}},
        {CAST_FLOAT32_B, "-2", 2, {0xC000, 0x0000}},
        {CAST_FLOAT32, "1,5", 2, {}}, // '.' is the mark, whatever the locale
        {CAST_UINT16, "65535", 1, {0xFFFF}},
        {CAST_UINT16_B, "65536", 1, {}},
        {CAST_INT16, "-5", 1, {0xFFFB}},
        {CAST_INT16, "40000", 1, {}},
        {CAST_UINT32, "40012345", 2, {0x0262, 0x8A39}},
        {CAST_STRING8,
         "\xb0"
         "C",
         4,
         {0xB043, 0, 0, 0}},
        {CAST_STRING8, "ABCDEFGHIJ", 4, {0x4142, 0x4344, 0x4546, 0x4700}}, // the last byte ends the text
        {CAST_LIVE_BLOCK, "1", 15, {}},
        {CAST_UINT16, "x", 1, {}},
    };
    for (const auto &c : cases) {
        std::vector<uint16_t> words;
        // Latin-1 keeps the byte 0xB0 as one character; read as UTF-8, that byte alone would not
        // be a valid character.
        const bool ok = sim::encodeCastValue(c.castType, QString::fromLatin1(c.value), c.registers, &words);
        EXPECT_EQ(ok, !c.words.empty()) << c.value;
        if (ok) {
            EXPECT_EQ(words, c.words) << c.value;
        }
    }

    // The major number fills the high byte, the two other parts one nibble each: 4.4.12 gives
    // 0x04, 4 and C, so 0x044C. CDeviceNew::formatVersion goes the other way.
    uint16_t word = 0;
    EXPECT_TRUE(sim::versionWord("4.4.12", &word));
    EXPECT_EQ(word, 0x044C);
    EXPECT_TRUE(sim::versionWord("6.0.10", &word));
    EXPECT_EQ(word, 0x060A);
    // A middle part of 16 does not fit its nibble and a first part of 256 does not fit its byte;
    // the other texts have too few parts, a letter or a part too many.
    for (const char *bad : {"4.16.00", "4.4", "4.4.x", "256.0.00", "2.05.5.1"})
        EXPECT_FALSE(sim::versionWord(bad, &word)) << bad;
}

// Refusals must come back as false with a text for the user, from the builder itself and from the
// parser of the start arguments alike.
TEST(DbImage, RefusesWhatIsNoVireoInstrument)
{
    DeviceTestFolder folder;
    sim::DbInstrument instrument;
    QString error;
    EXPECT_FALSE(sim::buildDbInstrument(folder.path(), "2.05.5", 1, QString(), &instrument, &error));
    EXPECT_FALSE(error.isEmpty());
    // Modbus gives single slaves the addresses 1 to 247; 0 is the broadcast address, so 0 and 248
    // are the nearest values outside the range.
    EXPECT_FALSE(sim::buildDbInstrument(folder.path(), "4.4.12", 0, QString(), &instrument, &error));
    EXPECT_FALSE(sim::buildDbInstrument(folder.path(), "4.4.12", 248, QString(), &instrument, &error));

    std::vector<sim::DbInstrument> list;
    std::string why;
    // Both arguments ask for address 1, and two slaves with one address on a line would answer the
    // same request.
    EXPECT_FALSE(sim::dbInstrumentsFromArguments(folder.path().toStdString(), {"4.4.12@1", "5.4.15@1"}, &list, &why));
    EXPECT_NE(why.find("two instruments"), std::string::npos) << why;
    EXPECT_FALSE(sim::dbInstrumentsFromArguments(folder.path().toStdString(), {"4.4.12@x"}, &list, &why));
    // An argument is the version, then optionally @address and :serial. The first one leaves the
    // address out and gets 1. The size check below also shows that the two refused calls before
    // left no entries in the list.
    ASSERT_TRUE(
        sim::dbInstrumentsFromArguments(folder.path().toStdString(), {"4.4.12", "6.0.10@9:60000009"}, &list, &why))
        << why;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].image.address, 1);
    EXPECT_EQ(list[1].image.address, 9);
    EXPECT_EQ(list[1].deviceKind, 6);

    // The database goes last because the calls above need it; from here on even a good version and
    // address must be refused.
    QFile::remove(folder.database());
    EXPECT_FALSE(sim::buildDbInstrument(folder.path(), "4.4.12", 1, QString(), &instrument, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The image is written by the simulator's coding and read back by CProtocolOstra, so an error in
// one of the two shows as a differing value instead of cancelling out.
TEST(DbImage, OstraMemoryImageReadsBackThroughTheProgramsCoding)
{
    DeviceTestFolder folder;
    std::vector<uint8_t> image;
    QString error;
    ASSERT_TRUE(sim::buildOstraImage(folder.path(), "2.05.5", "20077777", &image, &error)) << error.toStdString();
    ASSERT_EQ(image.size(), size_t(sim::OstraSimulator::kImageSize));
    // The checksum lies in the image as two bytes, high byte first.
    const uint16_t stored = uint16_t((image[sim::OstraSimulator::kChecksumAddress] << 8) |
                                     image[sim::OstraSimulator::kChecksumAddress + 1]);
    EXPECT_EQ(stored, sim::OstraSimulator::checksumOf(image));

    CDeviceDB db(folder.path());
    db.open();
    const QList<TRegisterDefinition> registers = db.getRegisterDefinitions("2.05.5");
    ASSERT_FALSE(registers.isEmpty());
    CProtocolOstra coding;
    int checked = 0;
    for (const TRegisterDefinition &d : registers) {
        if (d.defaultValue.isEmpty() ||
            d.reg.registerAddress == sim::OstraSimulator::kChecksumAddress) // the checksum is computed
            continue;
        // The serial number passed to buildOstraImage replaces the database's start value, so this
        // one register is compared with the argument.
        const QString expected = d.reg.orderId == OID_SerialNumber ? QStringLiteral("20077777") : d.defaultValue;
        // For this device the register address is a byte offset into the memory image, so it is
        // added to the data pointer as it stands.
        const QString read = coding.readValue(image.data() + d.reg.registerAddress, d.reg.castType, 8);
        EXPECT_TRUE(sameValue(d.reg.castType, read, expected))
            << d.reg.registerName.toStdString() << ": " << read.toStdString() << " for " << expected.toStdString();
        ++checked;
    }
    // Registers without a start value are skipped above; this bound keeps the test from passing
    // when hardly anything was compared.
    EXPECT_GT(checked, 10);

    EXPECT_FALSE(sim::buildOstraImage(folder.path(), "4.4.12", QString(), &image, &error));
}

// The value text a register read must give for the database's start value.
bool sameValue(enumCastType castType, const QString &read, const QString &expected)
{
    // Texts must match exactly, since a number comparison would lose leading zeros and letters.
    if (castType == CAST_STRING8 || castType == CAST_STRING50)
        return read == expected;
    // A register without a start value in the database is expected to read as 0. Both texts are
    // parsed in the C locale, so the decimal mark is the point whatever the desktop uses.
    const double e = expected.isEmpty() ? 0.0 : QLocale::c().toDouble(expected);
    const double r = QLocale::c().toDouble(read);
    // A float passes through single precision and text, so a relative error of 1e-6 is allowed:
    // 0.0001 for an expected 100. For an expected 0 the allowance is 0 and the value must be
    // exact.
    if (castType == CAST_FLOAT32 || castType == CAST_FLOAT32_B)
        return std::fabs(r - e) <= std::fabs(e) * 1e-6;
    return r == e;
}

class EveryFirmware : public DeviceFolderFixture
{
protected:
    // Devices get their ports through this factory, so it is set before a test makes its first
    // device.
    EveryFirmware() { CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>()); }

    // Loading a register map from the database shows a message box; the scripted user interface
    // takes it, so the test does not wait for a user.
    testsupport::ScriptedUiScope ui;
};

// For each version the test builds an instrument, puts it alone on a new line, loads the same
// version into a device and compares register by register what comes back over the bus.
TEST_F(EveryFirmware, TheWholeRegisterMapIsAnsweredThroughModbus)
{
    QString error;
    const QStringList versions = sim::vireoFirmwareVersions(folder.path(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // These versions must be in the list, otherwise a short or empty list would let the loop below
    // pass without testing them.
    for (const char *v : {"3.1.09", "4.3.06", "4.3.10", "4.3.15", "4.4.12", "5.4.15", "6.0.10"})
        EXPECT_TRUE(versions.contains(v)) << v;

    // The counter gives each version its own address and serial number: the first has address 1
    // and serial 70000001. A value left over from the version before would therefore be noticed.
    int n = 0;
    for (const QString &version : versions) {
        SCOPED_TRACE(version.toStdString());
        const QString serial = QString::number(70000000 + ++n);
        const uint8_t address = uint8_t(n);
        sim::DbInstrument instrument;
        ASSERT_TRUE(sim::buildDbInstrument(folder.path(), version, address, serial, &instrument, &error))
            << error.toStdString();

        testsupport::SimulatedLine line(ini, "COM5");
        line.simulator().addSlave(instrument.image);
        CInterfaceSettings settings("COM5");
        TestModbusDevice device(address, &settings);
        ASSERT_FALSE(device.hasPortError());
        device.loadRegisterSet(version);

        // the map the program loads is the database's list for the version
        EXPECT_EQ(device.getParamStore()->Count(), instrument.registers.size());
        // The name is the key because two registers of a version can share one order id.
        QMap<QString, TRegisterDefinition> byName;
        for (const TRegisterDefinition &d : instrument.registers)
            byName.insert(d.reg.registerName, d);

        const QList<TRegisterSetMb> sets = device.getRegisterSets();
        ASSERT_FALSE(sets.isEmpty());
        // Requests made before this point are dropped, so that the count after the loop covers the
        // register reads alone.
        line.simulator().clearLog();
        for (const TRegisterSetMb &reg : sets) {
            SCOPED_TRACE(reg.registerName.toStdString());
            const QStringList values = device.modbusRead(reg.orderId);
            ASSERT_FALSE(values.isEmpty());
            const TRegisterDefinition def = byName.value(reg.registerName);
            // byName gives a default-constructed definition for an unknown name; comparing the
            // whole register entry catches that as well as a wrong address or cast type.
            ASSERT_EQ(def.reg, reg);
            QString expected = def.defaultValue;
            // These registers do not hold the database's start value: address and serial come from
            // the arguments of buildDbInstrument, and the version is a packed word that
            // formatVersion must turn back into the version text.
            switch (int(reg.orderId)) {
            case OID_ModbusAddress: expected = QString::number(address); break;
            case OID_SerialNumber: expected = serial; break;
            case OID_SoftwareVersion:
                EXPECT_EQ(device.formatVersion(quint16(values.first().toUInt())), version);
                continue;
            default: break;
            }
            switch (int(reg.castType)) {
            case CAST_FLOAT32:
            case CAST_FLOAT32_B:
            case CAST_UINT16:
            case CAST_UINT16_B:
            case CAST_UINT32:
            case CAST_INT16:
            case CAST_STRING8:
            case CAST_STRING50:
                EXPECT_TRUE(sameValue(reg.castType, values.first(), expected))
                    << values.first().toStdString() << " for " << expected.toStdString();
                break;
            // Block and table types give a list of values instead of one, so the number of values
            // is checked and not their contents.
            case CAST_LIVE_BLOCK: EXPECT_EQ(values.size(), 9); break;
            case CAST_TEXT_BLOCK: EXPECT_EQ(values.size(), 3); break;
            case CAST_DATA_BLOCK: EXPECT_EQ(values.size(), 9); break;
            case CAST_INFO_BLOCK: EXPECT_EQ(values.size(), 4); break;
            case CAST_FLOAT_ARRAY: EXPECT_EQ(values.size(), 3); break;
            default: EXPECT_EQ(values.size(), 64); break; // the lookup tables
            }
        }
        // one answered request a register, none refused
        const auto log = line.simulator().requestLog();
        // Equal counts mean that no read was repeated or answered without going to the bus.
        ASSERT_EQ(log.size(), size_t(sets.size()));
        // Byte 1 of a Modbus answer is the function code; a set high bit marks an exception
        // answer.
        for (const sim::LoggedRequest &r : log)
            EXPECT_TRUE(r.answered && !r.answer.empty() && !(r.answer[1] & 0x80)) << r.reg;

        // what the device reads is what it keeps
        EXPECT_EQ(device.getValueAsString(OID_SerialNumber, kReport), serial);
        EXPECT_EQ(device.getParamStore()->GetValue(OID_SerialNumber), serial);
    }
}

// Two devices share one set of port settings and differ in the slave address, so a mix-up of
// addresses would show as the other's serial number or version.
TEST_F(EveryFirmware, SeveralInstrumentsOnOneLine)
{
    QString error;
    sim::DbInstrument a, b;
    ASSERT_TRUE(sim::buildDbInstrument(folder.path(), "4.4.12", 1, "40000001", &a, &error));
    ASSERT_TRUE(sim::buildDbInstrument(folder.path(), "6.0.10", 2, "60000002", &b, &error));
    testsupport::SimulatedLine line(ini, "COM5");
    line.simulator().addSlave(a.image);
    line.simulator().addSlave(b.image);
    CInterfaceSettings settings("COM5");
    TestModbusDevice first(1, &settings), second(2, &settings);
    first.loadRegisterSet("4.4.12");
    second.loadRegisterSet("6.0.10");
    EXPECT_EQ(first.getValueAsString(OID_SerialNumber, kReport), "40000001");
    EXPECT_EQ(second.getValueAsString(OID_SerialNumber, kReport), "60000002");
    EXPECT_EQ(second.formatVersion(quint16(second.getValueAsInt(OID_SoftwareVersion, kReport))), "6.0.10");

    // a set-point of 0 stops the flow; the totaliser keeps its count
    sim::LiveValueDriver live(line.simulator());
    // The driver changes flow and totaliser in the simulator's registers on each step. The devices
    // ask for these live values again instead of answering from the store, so the reads below see
    // the change.
    live.add(a);
    live.add(b);
    ASSERT_TRUE(first.setValueAsString(OID_Setpoint, "0", kReport));
    live.step(30.0);
    EXPECT_EQ(first.getValueAsFloat(OID_FlowIst, kReport), 0.0);
    // With no flow nothing is added to the count, so the two readings can be compared exactly.
    const double total = first.getValueAsFloat(OID_Totalisator, kReport);
    live.step(30.0);
    EXPECT_EQ(first.getValueAsFloat(OID_Totalisator, kReport), total);
    EXPECT_GT(second.getValueAsFloat(OID_Totalisator, kReport), 1234.5);

    // a controller's flow follows a new set-point; a meter (no controller bit) keeps the flow on its line
    ASSERT_TRUE(first.setValueAsString(OID_Setpoint, "4", kReport));
    // The simulator's register is set directly, as the instrument's own state and not as a write
    // by the program.
    line.simulator().setRegisters(2, testsupport::registerAddress(b, OID_FunctionsSelected), {2});
    ASSERT_TRUE(second.setValueAsString(OID_Setpoint, "9", kReport));
    // The flow is placed after the set-point of 9 was written and before the step; a driver that
    // treated this instrument as a controller would move it away from 2.5.
    testsupport::setFloatAt(line.simulator(), 2, testsupport::registerAddress(b, OID_FlowIst), 2.5f);
    live.step(30.0);
    EXPECT_NEAR(first.getValueAsFloat(OID_FlowIst, kReport), 4.0, 4.0 * 0.003);
    EXPECT_EQ(second.getValueAsFloat(OID_FlowIst, kReport), 2.5);
}

// LutAccess and PidAccess choose which table or PID set the following reads and writes reach, so
// the order of the writes below is part of the test.
TEST_F(EveryFirmware, TablesAndPidSetsAreBanked)
{
    QString error;
    sim::DbInstrument instrument;
    ASSERT_TRUE(sim::buildDbInstrument(folder.path(), "4.4.12", 1, QString(), &instrument, &error));
    // Adding the behaviour also fills the image's tables, so it is done before the image goes to
    // the line.
    auto behaviour = sim::addVireoBehaviour(&instrument);
    testsupport::SimulatedLine line(ini, "COM5");
    line.simulator().addSlave(instrument.image);
    CInterfaceSettings settings("COM5");
    TestModbusDevice device(1, &settings);
    device.loadRegisterSet("4.4.12");

    // a per-table value written to table 2 is that table's; table 1 keeps its own
    ASSERT_TRUE(device.writeValue(OID_LutAccess, "2", kReport));
    ASSERT_TRUE(device.writeValue(OID_FlowRange, "200", kReport));
    ASSERT_TRUE(device.writeValue(OID_LutAccess, "1", kReport));
    EXPECT_EQ(device.readParameter(OID_FlowRange), "100");
    ASSERT_TRUE(device.writeValue(OID_LutAccess, "2", kReport));
    EXPECT_EQ(device.readParameter(OID_FlowRange), "200");

    // the same for a PID set
    ASSERT_TRUE(device.writeValue(OID_PidAccess, "3", kReport));
    ASSERT_TRUE(device.writeValue(OID_Kp, "7.5", kReport));
    ASSERT_TRUE(device.writeValue(OID_PidAccess, "0", kReport));
    EXPECT_EQ(device.readParameter(OID_Kp), "200");

    // the soft reset restarts without an answer
    EXPECT_FALSE(device.writeValue(OID_Softreset, "1", kNoReport));
    EXPECT_EQ(behaviour->resetCount(), 1);

    // generation 3: five tables of 298 registers, each starting as the first
    sim::DbInstrument v3;
    ASSERT_TRUE(sim::buildDbInstrument(folder.path(), "3.1.09", 2, QString(), &v3, &error));
    sim::addVireoBehaviour(&v3);
    uint16_t tableStart = 0;
    // The flow range's address serves as the start of the first table.
    for (const TRegisterDefinition &d : v3.registers)
        if (d.reg.orderId == OID_FlowRange)
            tableStart = d.reg.registerAddress;
    // Table n begins n times 298 registers after the first, so the last one begins 1192 registers
    // after it. Each register is compared with the one at the same place in the first table.
    for (int n = 1; n < 5; ++n)
        for (uint16_t r = 0; r < 298; ++r)
            ASSERT_EQ(v3.image.registers.at(uint16_t(tableStart + n * 298 + r)),
                      v3.image.registers.at(uint16_t(tableStart + r)));
}

// The simulator runs as a process of its own, so this covers its argument parsing, the device path
// it prints and its orderly end.
TEST_F(EveryFirmware, TheSimulatorProgramPlaysDatabaseInstruments)
{
    QProcess program;
    program.start(QStringLiteral(INSTRUMENT_SIM_PROGRAM), {"--vireo", "5.4.15@7:50012345", "--db", folder.path()});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The first line of output is the path of the pseudo-terminal; it is written to the COM6
    // section, from which the port takes the device to open.
    ASSERT_TRUE(program.waitForReadyRead(10000)) << program.readAllStandardError().toStdString();
    const QString device = QString::fromLatin1(program.readLine()).trimmed();
    EXPECT_TRUE(device.startsWith("/dev/pts/")) << device.toStdString();
    ini.writeString("COM6", "Device", device);
    {
        // The inner block ends the device, and with it the port, before the simulator is told to
        // stop.
        CInterfaceSettings settings("COM6");
        TestModbusDevice vireo(7, &settings);
        ASSERT_FALSE(vireo.hasPortError());
        vireo.loadRegisterSet("5.4.15");
        EXPECT_EQ(vireo.getValueAsString(OID_SerialNumber, kReport), "50012345");
        EXPECT_EQ(vireo.formatVersion(quint16(vireo.getValueAsInt(OID_SoftwareVersion, kReport))), "5.4.15");
        EXPECT_NEAR(vireo.getValueAsFloat(OID_FlowIst, kReport), 50.0, 0.5); // its set-point's neighbourhood
    }
    // On Unix terminate sends SIGTERM, so exit code 0 needs a program that handles the signal and
    // leaves normally.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);

    QProcess bad;
    // An unknown version must end the program by itself, with the version named on the error
    // output, instead of leaving it to serve an empty line.
    bad.start(QStringLiteral(INSTRUMENT_SIM_PROGRAM), {"--vireo", "9.9.99", "--db", folder.path()});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(bad.readAllStandardError().contains("9.9.99"));
}

} // namespace
