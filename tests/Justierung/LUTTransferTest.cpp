// Lookup tables moved between instruments on the simulator and records, through the real serial
// code: read from each Vireo generation and the Ostra series, stored in the INI form under both
// decimal separators, read back, written back into another slot and read again; the selectors
// restored after reads, also failed ones; a property write that fails after the curves.

#include "LUT.h"

#include "AdjustTestDocument.h"
#include "CJustierung.h"

#include "CDeviceOstra2.h"
#include "CDeviceVireo3.h"
#include "CDeviceVireo4.h"
#include "CDeviceVireo5.h"
#include "CDeviceVireo6.h"
#include "CException.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "Clock.h"
#include "DeviceDbImage.h"
#include "DeviceTestFolder.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "OstraLine.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "ScriptedUi.h"
#include "SimRegisters.h"
#include "SimulatedLine.h"
#include "StaticIniFile.h"
#include "StoredNumber.h"
#include "UiService.h"
#include "VireoInstrument.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

class LUTTransfer : public ::testing::Test
{
protected:
    LUTTransfer()
    {
        CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
        staticIniFile().setFileName(folder.path() + QStringLiteral("Trelvan.INI"));
    }
    ~LUTTransfer() override
    {
        device.reset();
        vireoLine.reset();
        ostraLine.reset();
        staticIniFile().setFileName(QString());
        SProjectManager::destroyInstance();
    }

    // A calibrated Vireo instrument of the generation at address 1 and its device object.
    CDeviceNew &vireo(int generation)
    {
        const char *versions[] = {"", "", "", "3.1.09", "4.4.12", "5.4.15", "6.0.10"};
        vireoLine = std::make_unique<testsupport::SimulatedLine>(staticIniFile(), QStringLiteral("COM5"));
        portSettings = std::make_unique<CInterfaceSettings>(QStringLiteral("COM5"));
        QString error;
        EXPECT_TRUE(sim::buildDbInstrument(folder.path(), QString::fromLatin1(versions[generation]), 1,
                                           QStringLiteral("40012345"), &instrument, &error))
            << error.toStdString();
        behaviour = sim::giveVireoBehaviour(instrument);
        sim::giveCalibratedTables(instrument, *behaviour);
        vireoLine->simulator().addSlave(instrument.image);
        switch (generation) {
        case 3: device = std::make_unique<CDeviceVireo3>(1, portSettings.get(), true); break;
        case 4: device = std::make_unique<CDeviceVireo4>(1, portSettings.get(), true); break;
        case 5: device = std::make_unique<CDeviceVireo5>(1, portSettings.get(), true); break;
        default: device = std::make_unique<CDeviceVireo6>(1, portSettings.get(), true); break;
        }
        ui.clear(); // what making the device told is no part of the tests
        return *device;
    }
    CDeviceOstra2 &ostra()
    {
        ostraLine = std::make_unique<testsupport::OstraLine>(staticIniFile(), QStringLiteral("COM2"));
        portSettings = std::make_unique<CInterfaceSettings>(QStringLiteral("COM2"));
        portSettings->protocol = 0;
        device = std::make_unique<CDeviceOstra2>(0, portSettings.get());
        ui.clear();
        return static_cast<CDeviceOstra2 &>(*device);
    }
    sim::InstrumentSimulator &sim() { return vireoLine->simulator(); }
    uint16_t reg(int id) const { return testsupport::registerAddress(instrument, id); }
    uint16_t word(int id) { return sim().registerValue(1, reg(id)); }
    // What the line carried since the log was cleared was the write unlock and nothing else.
    void expectOnlyTheUnlock()
    {
        EXPECT_FALSE(sim().requestLog().empty()) << "the unlock comes first";
        for (const sim::LoggedRequest &r : sim().requestLog())
            EXPECT_EQ(r.reg, reg(int(OID_Password))) << "a request past the unlock: function " << int(r.function);
    }
    void refuseWriteOf(int id)
    {
        sim::Fault f;
        f.kind = sim::FaultKind::exception;
        f.exceptionCode = 4;
        f.onlyRegister = reg(id);
        f.onlyFunction = 16;
        sim().injectFault(f);
        f.onlyFunction = 6;
        sim().injectFault(f);
    }
    QString path(const char *name) const { return folder.path() + QLatin1String(name); }
    // The record stored as section number in a new file and read back into a new record.
    LUT storedAndRead(LUT &record, const char *name, enumDeviceType type, int number)
    {
        const QString file = path(name);
        QFile::remove(file);
        record.setLutNumber(number);
        record.writeToIni(file, type);
        LUT stored;
        stored.setLutNumber(number);
        stored.readFromIni(file, type);
        return stored;
    }

    devicetest::DeviceTestFolder folder;
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    std::unique_ptr<testsupport::SimulatedLine> vireoLine;
    std::unique_ptr<testsupport::OstraLine> ostraLine;
    std::unique_ptr<CInterfaceSettings> portSettings;
    sim::DbInstrument instrument;
    std::shared_ptr<sim::VireoBehaviour> behaviour;
    std::unique_ptr<CDeviceNew> device;
};

// Runs body; what it throws fails the test with the thrown text.
void reported(const std::function<void()> &body)
{
    try {
        body();
    } catch (const CExceptions &e) {
        QStringList texts;
        for (const CException &r : e.records())
            texts << r.getMessage();
        ADD_FAILURE() << texts.join(" / ").toStdString();
    } catch (const CRefusal &r) {
        ADD_FAILURE() << r.getText().toStdString();
    } catch (const CPortLost &r) {
        ADD_FAILURE() << "port lost " << r.getNumber();
    }
}

void expectSameCurves(const LUT &a, const LUT &b, std::initializer_list<int> blocks, int points = 256)
{
    for (int block : blocks)
        for (int i = 0; i < points; ++i)
            ASSERT_EQ(a.getImageBlock(block).values[i], b.getImageBlock(block).values[i])
                << "block " << block << " point " << i;
}

TEST_F(LUTTransfer, VireoTablesRoundTripThroughStoredSectionsIntoAnotherSlot)
{
    const struct {
        int generation;
        char separator;
    } cases[] = {{4, '.'}, {5, ','}, {6, ','}};
    for (const auto &c : cases) {
        const int generation = c.generation;
        const QChar separator = QLatin1Char(c.separator);
        {
            SCOPED_TRACE(::testing::Message() << "generation " << generation << " separator " << separator.toLatin1());
            platform::ScopedFormatSettings format(separator,
                                                  separator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
            CDeviceNew &d = vireo(generation);
            // distinct curves in the active table 2
            for (int id : {55, 56, 57})
                for (int i = 0; i < 256; ++i)
                    sim().setRegister(1, uint16_t(reg(id) + i), uint16_t(int16_t(i * 100 - 12800 + id)));
            // the page left the selector on another table
            ASSERT_TRUE(d.setValueAsString(enumOrderID(52), "4", kReport));

            LUT read;
            read.getLUTWithPID(&d, 2);
            EXPECT_EQ(word(52), 4) << "the selector is put back after the read";
            EXPECT_EQ(read.getImageBlock(5).values[3], float(300 - 12800 + 56));
            EXPECT_EQ(read.getProperty("Gas"), "Ar");
            EXPECT_EQ(read.getLookupIdent(), 1002u);

            LUT stored = storedAndRead(read, "tables.dat", enumDeviceType(generation), 1);
            expectSameCurves(read, stored, {0, 1, 5});

            stored.sendLUT(&d, 3, 0);
            EXPECT_EQ(word(52), 3);
            sim().setRegister(1, reg(87), 3);
            LUT back;
            back.getLUTWithPID(&d, 3);
            expectSameCurves(read, back, {0, 1, 5}, 254);
            EXPECT_EQ(back.getImageBlock(0).values[255], 32767.0f);
            EXPECT_EQ(back.getImageBlock(5).values[254], 32512.0f);
            EXPECT_EQ(back.getImageBlock(1).values[255], -32512.0f);
            EXPECT_EQ(back.getProperty("Gas"), "Ar");
            EXPECT_EQ(back.getProperty("FlowRange"), read.getProperty("FlowRange"));
            // the upload took the stored table (curves from file): the identity was not written again
            EXPECT_EQ(back.getLookupIdent(), 1002u);
            EXPECT_EQ(back.getLookupInfo() & 0xFC00, 0x3C00);
            device.reset();
            vireoLine.reset();
        }
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(LUTTransfer, Vireo3TableRoundTrip)
{
    CDeviceNew &d = vireo(3);
    LUT read;
    read.getLUTWithPID(&d, 1);
    EXPECT_EQ(read.getImageBlock(1).format, 4);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(read.getImageBlock(1).values[i], read.getImageBlock(5).values[i]) << i;
    LUT stored = storedAndRead(read, "v3.dat", enumDeviceType::Vireo3, 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(stored.getImageBlock(5).values[i], read.getImageBlock(5).values[i]) << i;
    stored.sendLUT(&d, 0, 0);
    LUT back;
    back.getLUTWithPID(&d, 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(back.getImageBlock(5).values[i], read.getImageBlock(5).values[i]) << i;
    EXPECT_EQ(back.getProperty("Range"), read.getProperty("Range"));
}

// A generation-3 table stored under one decimal mark and read under the other reaches the instrument
// as it was read from it: no block of zeros, no message.
TEST_F(LUTTransfer, Vireo3TableStoredUnderOneDecimalMarkIsWrittenUnderTheOther)
{
    for (const QChar written : {QLatin1Char(','), QLatin1Char('.')}) {
        const QChar opened = written == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        SCOPED_TRACE((QString("written with ") + written + ", read with " + opened).toStdString());
        CDeviceNew &d = vireo(3);
        // the instrument's flow values: fractions of the full scale
        for (int i = 0; i < 129; ++i)
            testsupport::setFloatAt(sim(), 1, uint16_t(reg(96) + 2 * i), float(i) / 128.0f + 0.0625f);
        testsupport::setFloatAt(sim(), 1, reg(63), 16256.0f);
        LUT read;
        const QString file = path("v3marks.dat");
        QFile::remove(file);
        {
            platform::ScopedFormatSettings format(written, opened);
            reported([&] { read.getLUTWithPID(&d, 1); });
            const TLutValues &flow = read.getImageBlock(5);
            ASSERT_TRUE(std::count(std::begin(flow.values), std::end(flow.values), 0.0f) < 200)
                << "the instrument's curve is no curve of zeros";
            read.setLutNumber(1);
            read.writeToIni(file, enumDeviceType::Vireo3);
        }
        platform::ScopedFormatSettings format(opened, written);
        reported([&] {
            LUT stored;
            stored.setLutNumber(1);
            stored.readFromIni(file, enumDeviceType::Vireo3);
            stored.sendLUT(&d, 0, 0);
        });
        LUT back;
        reported([&] { back.getLUTWithPID(&d, 1); });
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(back.getImageBlock(5).values[i], read.getImageBlock(5).values[i]) << i;
        // the flow factor, which the section keeps in the instrument's ticks, goes back unchanged
        EXPECT_EQ(testsupport::floatAt(sim(), 1, reg(63)), 16256.0f);
        EXPECT_FLOAT_EQ(float(strToFloatTolerant(back.getProperty("kn_sccm"))),
                        float(strToFloatTolerant(read.getProperty("kn_sccm"))));
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
        device.reset();
        vireoLine.reset();
    }
}

// A generation-3 table read from the instrument, stored and uploaded again is the instrument's own
// table: each of its 129 32-bit floats comes back as the same bits, whichever decimal mark the
// section was written and read under. The 16-bit layout the program works in keeps a float times
// 32512 in a float, which cannot hold every such product; a handful of points per table would
// otherwise come back one step off. Points 127 and 128 have no place in that layout at all.
TEST_F(LUTTransfer, Vireo3TableComesBackBitForBitThroughAStoredSection)
{
    auto bitsOf = [](float f) {
        quint32 u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    auto floatOf = [](quint32 u) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    };
    const struct {
        char written, read;
    } marks[] = {{'.', '.'}, {',', ','}, {'.', ','}, {',', '.'}};
    for (const auto &m : marks) {
        SCOPED_TRACE(std::string("written with ") + m.written + ", read with " + m.read);
        CDeviceNew &d = vireo(3);
        // the points 0 to 126 of the flow curve, with all the digits of their floats, and points 127
        // and 128 neither the full scale nor any product of point 0
        quint32 curve[129];
        for (int i = 0; i < 127; ++i)
            curve[i] = bitsOf(float(std::sqrt(double(i) / 128.0) * 0.97 + 0.0123456789));
        curve[23] = 0x3ed788c0u;
        curve[127] = bitsOf(0.98f);
        curve[128] = bitsOf(1.0371f);
        for (int i = 0; i < 129; ++i)
            testsupport::setFloatAt(sim(), 1, uint16_t(reg(96) + 2 * i), floatOf(curve[i]));
        const QString file = path("v3bits.dat");
        QFile::remove(file);
        LUT read;
        {
            platform::ScopedFormatSettings format(QLatin1Char(m.written), QLatin1Char(m.written == '.' ? ',' : '.'));
            reported([&] { read.getLUTWithPID(&d, 1); });
            read.setLutNumber(1);
            reported([&] { read.writeToIni(file, enumDeviceType::Vireo3); });
        }
        platform::ScopedFormatSettings format(QLatin1Char(m.read), QLatin1Char(m.read == '.' ? ',' : '.'));
        sim().clearLog();
        reported([&] {
            LUT stored;
            stored.setLutNumber(1);
            stored.readFromIni(file, enumDeviceType::Vireo3);
            stored.sendLUT(&d, 0, 0);
        });
        EXPECT_FALSE(sim().requestLog().empty());
        for (int i = 0; i < 129; ++i)
            EXPECT_EQ(bitsOf(testsupport::floatAt(sim(), 1, uint16_t(reg(96) + 2 * i))), curve[i]) << "point " << i;
        // read again, the table is the one first read, point for point
        LUT back;
        reported([&] { back.getLUTWithPID(&d, 1); });
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(bitsOf(back.getImageBlock(5).values[i]), bitsOf(read.getImageBlock(5).values[i])) << i;
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
        device.reset();
        vireoLine.reset();
    }
}

// A generation-3 table restored from a stored section into an instrument whose table changed since:
// points 0 to 126 are the section's, points 127 and 128, which the section's layout does not hold,
// stay what the instrument holds, in the instrument's selected table and in another slot.
TEST_F(LUTTransfer, Vireo3RestoreKeepsThePointsTheStoredLayoutDoesNotHold)
{
    for (const int slot : {0, 3}) {
        SCOPED_TRACE(::testing::Message() << "slot " << slot);
        CDeviceNew &d = vireo(3);
        ASSERT_TRUE(d.setValueAsString(enumOrderID(52), "1", kReport)) << "the selected table";
        auto firstOf = [&](int table) { return uint16_t(reg(96) + table * CDeviceVireo3::kTableSpacing); };
        // the table read and stored: the selected one
        float stored[129];
        for (int i = 0; i < 129; ++i) {
            stored[i] = float(i) / 130.0f + 0.015f;
            testsupport::setFloatAt(sim(), 1, uint16_t(firstOf(1) + 2 * i), stored[i]);
        }
        LUT read;
        reported([&] { read.getLUTWithPID(&d, 1); });
        const QString file = path("v3keeps.dat");
        QFile::remove(file);
        read.setLutNumber(1);
        reported([&] { read.writeToIni(file, enumDeviceType::Vireo3); });

        // the table the restore goes to holds other values since
        const uint16_t target = firstOf(slot == 0 ? 1 : slot);
        float held[129];
        for (int i = 0; i < 129; ++i) {
            held[i] = 0.5f - float(i) / 300.0f;
            testsupport::setFloatAt(sim(), 1, uint16_t(target + 2 * i), held[i]);
        }
        sim().clearLog();
        reported([&] {
            LUT restored;
            restored.setLutNumber(1);
            restored.readFromIni(file, enumDeviceType::Vireo3);
            restored.sendLUT(&d, slot, 0);
        });
        EXPECT_FALSE(sim().requestLog().empty());
        for (int i = 0; i < 127; ++i)
            ASSERT_EQ(testsupport::floatAt(sim(), 1, uint16_t(target + 2 * i)), stored[i]) << "point " << i;
        for (int i : {127, 128})
            EXPECT_EQ(testsupport::floatAt(sim(), 1, uint16_t(target + 2 * i)), held[i]) << "point " << i;
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
        device.reset();
        vireoLine.reset();
    }
}

// A generation-3 table read from the instrument holds the properties its model answers without a
// register of its own (GasName from the gas register, SensorId, the fixed values), and its stored
// section keeps them.
TEST_F(LUTTransfer, Vireo3TableReadHoldsThePropertiesTheModelAnswers)
{
    CDeviceNew &d = vireo(3);
    LUT read;
    reported([&] { read.getLUTWithPID(&d, 1); });
    const QString file = path("v3properties.dat");
    QFile::remove(file);
    read.setLutNumber(1);
    read.writeToIni(file, enumDeviceType::Vireo3);
    platform::CIniFile ini(file);
    const struct {
        const char *key;
        int id;
    } answered[] = {{"GasName", 35},   {"SensorId", 59}, {"kn_Unit", 64},       {"kn_Scale", 65},
                    {"HeatPower", 71}, {"RefTemp", 61},  {"OffsetKomp_k0", 68}, {"Gas", 34}};
    for (const auto &a : answered) {
        SCOPED_TRACE(a.key);
        QString model;
        reported([&] { model = d.getValueAsString(enumOrderID(a.id), kReport); });
        ASSERT_FALSE(model.isEmpty());
        const auto it = read.getProperties().find(QLatin1String(a.key));
        ASSERT_NE(it, read.getProperties().end());
        EXPECT_EQ(it->second, model);
        EXPECT_EQ(ini.readString("LOOKUP01", QLatin1String(a.key), "<absent>"), model);
    }
}

TEST_F(LUTTransfer, OstraTablesRoundTrip)
{
    CDeviceOstra2 &d = ostra();
    reported([&] {
        LUT read;
        read.getLUTWithPID(&d, 0);
        EXPECT_EQ(read.getProperty("Gain"), "120");
        EXPECT_EQ(read.getProperty("Temp_k0"), "90.1359");
        for (int n = 0; n < 8; ++n) {
            // the record keeps layout 4: point k is the instrument's point 255 - k
            const int block = LUT::blockOf(229 + n);
            EXPECT_EQ(read.getImageBlock(block).values[0], float(ostraLine->simulator().lookupValue(n, 255))) << n;
        }
        LUT stored = storedAndRead(read, "ostra.dat", enumDeviceType::Ostra2, 2);
        expectSameCurves(read, stored, {1, 2, 3, 4, 5, 6, 7, 8});

        // changed tables go to the instrument and come back equal
        for (int n = 0; n < 8; ++n) {
            TLutValues block = stored.getImageBlock(LUT::blockOf(229 + n));
            for (int i = 1; i < 256; ++i)
                block.values[i] = float(i * 10 + n);
            stored.setImageBlock(LUT::blockOf(229 + n), block);
        }
        stored.sendLUT(&d, 0, 0);
        LUT back;
        back.getLUTWithPID(&d, 0);
        for (int n = 0; n < 8; ++n)
            for (int i = 1; i < 256; ++i)
                ASSERT_EQ(back.getImageBlock(LUT::blockOf(229 + n)).values[i], float(i * 10 + n)) << n << " " << i;
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
    });
}

TEST_F(LUTTransfer, SelectorsArePutBackAfterAFailedRead)
{
    CDeviceNew &d = vireo(4);
    sim().setRegister(1, reg(78), 3);
    sim::Fault f;
    f.kind = sim::FaultKind::exception;
    f.onlyFunction = 3;
    f.onlyRegister = reg(81);
    sim().injectFault(f);
    LUT lut;
    EXPECT_ANY_THROW(lut.readPIDSets(&d));
    EXPECT_EQ(word(78), 3);

    sim().setRegister(1, reg(52), 5);
    f.onlyRegister = reg(34);
    sim().injectFault(f);
    EXPECT_THROW(lut.getLUT(&d, 2), CExceptions);
    EXPECT_EQ(word(52), 5);
}

TEST_F(LUTTransfer, PidSetsAreReadSetBySet)
{
    CDeviceNew &d = vireo(5);
    auto select = [&](int set) {
        d.forgetStoredValue(enumOrderID(78));
        ASSERT_TRUE(d.setValueAsFloat(enumOrderID(78), set, kReport));
    };
    for (int s = 0; s < 5; ++s) {
        select(s);
        testsupport::setFloatAt(sim(), 1, reg(80), 1.5f + float(s));
        testsupport::setFloatAt(sim(), 1, reg(79), 10.0f + float(s));
    }
    select(0);
    LUT lut;
    lut.readPIDSets(&d);
    EXPECT_EQ(word(78), 0);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(lut.getPIDSet(s).kp, 1.5f + float(s)) << s;
        EXPECT_EQ(lut.getPIDSet(s).kd, 10.0f + float(s)) << s;
    }
}

// A stored table's properties go to the instrument as they were stored, under either decimal
// separator; one whose register cannot hold it as it stands refuses the upload before anything of the
// table is written, naming the key.
TEST_F(LUTTransfer, StoredPropertiesReachTheInstrumentAsStoredOrNotAtAll)
{
    const struct {
        const char *key;
        const char *value;
        char written, opened; // the decimal separators of the save and of the upload
        bool taken;
    } cases[] = {
        {"Offset_k0", "1.5", '.', ',', true},  {"Offset_k0", "2,25", ',', '.', true},
        {"Offset_k0", "abc", '.', '.', false}, {"Gain", "3.4e39", '.', ',', false},
        {"Gain", "1e-300", ',', ',', false},   {"SensorId", "4294967296", '.', '.', false},
        {"SensorId", "1.5", '.', ',', false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            (QString(c.key) + "=" + c.value + " saved with " + c.written + ", sent with " + c.opened).toStdString());
        CDeviceNew &d = vireo(4);
        LUT read;
        reported([&] { read.getLUTWithPID(&d, 2); });
        const QString file = path("properties.dat");
        QFile::remove(file);
        {
            platform::ScopedFormatSettings format(QLatin1Char(c.written), QLatin1Char(c.written == '.' ? ',' : '.'));
            read.setLutNumber(1);
            read.setProperty(QLatin1String(c.key), QLatin1String(c.value));
            read.writeToIni(file, enumDeviceType::Vireo4);
        }
        platform::ScopedFormatSettings format(QLatin1Char(c.opened), QLatin1Char(c.opened == '.' ? ',' : '.'));
        LUT stored;
        stored.setLutNumber(1);
        reported([&] { stored.readFromIni(file, enumDeviceType::Vireo4); });
        const std::vector<uint16_t> before = sim().registerValues(1, reg(LUT::uploadParameters().at(c.key)), 2);
        sim().clearLog();
        try {
            stored.sendLUT(&d, 2, 0);
            EXPECT_TRUE(c.taken) << "the upload passed";
        } catch (const CExceptions &e) {
            EXPECT_FALSE(c.taken) << e.first().getMessage().toStdString();
            QStringList texts;
            for (const CException &r : e.records())
                texts << r.getMessage();
            EXPECT_TRUE(texts.join('\n').contains(QLatin1String(c.key))) << texts.join(" / ").toStdString();
            EXPECT_FALSE(stored.writeWasStarted());
            expectOnlyTheUnlock();
            EXPECT_EQ(sim().registerValues(1, reg(LUT::uploadParameters().at(c.key)), 2), before);
        }
        if (c.taken) {
            LUT back;
            reported([&] { back.getLUTWithPID(&d, 2); });
            double expected = 0;
            ASSERT_TRUE(storednumber::finite(QLatin1String(c.value), &expected));
            EXPECT_FLOAT_EQ(float(strToFloatTolerant(back.getProperty(QLatin1String(c.key)))), float(expected));
        }
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
        ui.clear();
        device.reset();
        vireoLine.reset();
    }
}

// A text of a stored table that its register cannot keep whole is refused after the unlock, before
// any of the table is sent, naming the file, the key and the text; one that fits is written as it
// stands.
TEST_F(LUTTransfer, AStoredTextLongerThanItsRegisterIsRefusedNamingFileKeyAndText)
{
    const struct {
        const char *key;
        const char *value;
        bool taken;
    } cases[] = {
        {"Gas", "Stickstoff", false},
        {"GasName", "Stickstoff (N2) nach Werksnorm, kalibriert bei 20 Grad und 1013 mbar", false},
        {"Gas", "Argon", true},
        // the field's last byte ends the text: seven characters fit, eight do not
        {"Gas", "Stickst", true},
        {"Gas", "Sticksto", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((QString(c.key) + "=" + c.value).toStdString());
        CDeviceNew &d = vireo(4);
        LUT read;
        reported([&] { read.getLUTWithPID(&d, 2); });
        const QString file = path("texts.dat");
        QFile::remove(file);
        read.setLutNumber(1);
        read.setProperty(QLatin1String(c.key), QLatin1String(c.value));
        read.writeToIni(file, enumDeviceType::Vireo4);
        LUT stored;
        stored.setLutNumber(1);
        reported([&] { stored.readFromIni(file, enumDeviceType::Vireo4); });
        sim().clearLog();
        try {
            stored.sendLUT(&d, 2, 0);
            EXPECT_TRUE(c.taken) << "the upload passed";
            d.forgetStoredValue(enumOrderID(LUT::uploadParameters().at(c.key)));
            EXPECT_EQ(d.getValueAsString(enumOrderID(LUT::uploadParameters().at(c.key)), kReport), c.value);
        } catch (const CExceptions &e) {
            EXPECT_FALSE(c.taken) << e.first().getMessage().toStdString();
            const QString shown = e.first().getMessage();
            for (const QString &named : {file, QString(c.key), QString(c.value)})
                EXPECT_TRUE(shown.contains(named)) << shown.toStdString() << " lacks " << named.toStdString();
            expectOnlyTheUnlock();
        }
        device.reset();
        vireoLine.reset();
    }
}

// A property the instrument refuses after the curves stops the upload there: the properties before
// it in key order are written, the ones after it and the table's words are not, and the failure says
// that the table could not be sent.
TEST_F(LUTTransfer, APropertyRefusedAfterTheCurvesStopsTheUploadThere)
{
    CDeviceNew &d = vireo(4);
    LUT lut;
    reported([&] { lut.getLUTWithPID(&d, 2); });
    auto instrumentValue = [&](int id) {
        d.forgetStoredValue(enumOrderID(id));
        return strToFloatTolerant(d.getValueAsString(enumOrderID(id), kReport));
    };
    const double density = instrumentValue(62) + 0.25; // before "Gas" in key order
    const double tempK0 = instrumentValue(83) + 0.5;   // after it
    lut.setProperty("Density", QString::number(density));
    lut.setProperty("Temp_k0", QString::number(tempK0));
    lut.setProperty("Gas", "Xe");
    lut.setLookupIdent(4711);
    refuseWriteOf(34); // Gas
    try {
        lut.sendLUT(&d, 3, 1);
        FAIL() << "a refused property write must not pass";
    } catch (const CExceptions &e) {
        ASSERT_EQ(e.records().size(), 1u);
        EXPECT_EQ(e.first().getMessage(), SLanguageManager::getText(503) + SLanguageManager::getText(481));
    }
    EXPECT_TRUE(lut.writeWasStarted());
    EXPECT_FLOAT_EQ(float(instrumentValue(62)), float(density));
    EXPECT_NE(float(instrumentValue(83)), float(tempK0)) << "a property after the refused one was written";
    ASSERT_EQ(word(52), 3) << "the target table is the one shown";
    EXPECT_NE(sim().registerValues(1, reg(53), 2), (std::vector<uint16_t>{0, 4711}))
        << "the identity was written after the refused property";
}

TEST_F(LUTTransfer, KeysAStoredSectionLackedAreNotSent)
{
    CDeviceNew &d = vireo(4);
    platform::CIniFile ini(path("partial.dat"));
    ini.writeString("LOOKUP01", "Gas", "He");
    ini.writeString("LOOKUP01", "LookupInfo", "1");
    ini.writeString("LOOKUP01", "LookupIdent", "1");
    // the curves are there whole: a table is never taken without them
    StelleSet rising;
    for (int i = 0; i < 256; ++i)
        rising[i].value = (i - 127) * 200;
    for (const char *curve : {"LookupTicks", "FlowTicks_0x4000", "FlowTicks_0xC000"})
        ini.writeString("LOOKUP01", curve, LUT::tickList(rising));
    LUT lut;
    lut.setLutNumber(1);
    lut.readFromIni(path("partial.dat"), enumDeviceType::Vireo4);
    sim().clearLog();
    lut.sendLUT(&d, 2, 0);
    for (const auto &r : sim().requestLog())
        if (r.function == 6 || r.function == 16) {
            EXPECT_NE(r.reg, reg(29)) << "FlowRange was not in the section";
        }
    d.forgetStoredValue(enumOrderID(34));
    EXPECT_EQ(d.getValueAsString(enumOrderID(34), kReport), "He");
}

// A table is written only whole: a point beyond the register, a curve that falls where it must rise
// or a point the curve lacks stops the upload after the unlock, before any of the table is sent.
TEST_F(LUTTransfer, ATableThatIsNotWholeInRangeAndRisingIsNeverWritten)
{
    const struct {
        const char *what;
        int curve;
        int point;
        double value; // NAN: the point is taken out of the curve
        const char *named;
    } cases[] = {{"a point beyond 16 bits in the last curve written", 56, 200, 40000.0, "FlowTicks_0x4000"},
                 {"a curve that falls", 57, 100, -30000.0, "FlowTicks_0xC000"},
                 {"a point that is no number", 55, 10, double(INFINITY), "LookupTicks"},
                 {"a point the curve lacks", 56, 30, double(NAN), "FlowTicks_0x4000"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CDeviceNew &d = vireo(4);
        const std::vector<uint16_t> tableBefore = sim().registerValues(1, reg(56), 256);
        LUT lut;
        reported([&] { lut.getLUTWithPID(&d, 2); });
        StelleSet curve = lut.getCurve(c.curve);
        if (std::isnan(c.value))
            curve.erase(c.point);
        else
            curve[c.point].value = c.value;
        if (std::isnan(c.value)) {
            // a curve with a hole cannot pass through the image: it goes as the stored curve would
            LUT hole;
            hole.initPropertyTemplate(enumDeviceType::Vireo4);
            hole.setLutNumber(1);
            hole.setProperty("FlowTicks_0x4000", LUT::tickList(curve));
            hole.setProperty("FlowTicks_0xC000", LUT::tickList(lut.getCurve(57)));
            hole.setProperty("LookupTicks", LUT::numberList(lut.getCurve(55)));
            lut = hole;
            lut.getStoredCurve("FlowTicks_0x4000");
            lut.getStoredCurve("FlowTicks_0xC000");
            lut.getStoredCurve("LookupTicks");
        } else {
            lut.setCurve(curve, c.curve);
        }
        sim().clearLog();
        try {
            lut.sendLUT(&d, 2, std::isnan(c.value) ? 0 : 1);
            ADD_FAILURE() << "the upload passed";
        } catch (const CExceptions &e) {
            QStringList texts;
            for (const CException &r : e.records())
                texts << r.getMessage();
            EXPECT_TRUE(texts.join('\n').contains(QLatin1String(c.named))) << texts.join(" / ").toStdString();
        }
        expectOnlyTheUnlock();
        EXPECT_FALSE(lut.writeWasStarted());
        EXPECT_EQ(sim().registerValues(1, reg(56), 256), tableBefore);
        device.reset();
        vireoLine.reset();
    }
}

// The write's echo is not the table: what the instrument holds after the upload is read and compared,
// in the 16-bit words of generations 4 to 6 and in the floats of generation 3 (43 blocks of three
// points), and a point the instrument keeps otherwise fails the upload, named.
TEST_F(LUTTransfer, AnInstrumentThatStoresAnotherValueFailsTheUploadNamingThePoint)
{
    const struct {
        int generation;
        int slot;
        int point;
    } cases[] = {{4, 2, 64}, {3, 1, 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.generation);
        CDeviceNew &d = vireo(c.generation);
        LUT lut;
        reported([&] { lut.getLUTWithPID(&d, c.slot); });
        sim::Fault f;
        f.kind = sim::FaultKind::storesOther;
        f.onlyFunction = 16;
        // the block that begins with the point
        f.onlyRegister = c.generation == 3 ? reg(96) + c.slot * CDeviceVireo3::kTableSpacing + 2 * c.point
                                           : reg(56) + c.point;
        f.storedOffset = 5;
        sim().injectFault(f);
        const float written = lut.getImageBlock(5).values[c.point];
        const QString named = SLanguageManager::getText(564).arg("FlowTicks_0x4000").arg(c.point);
        try {
            lut.sendLUT(&d, c.slot, 1);
            ADD_FAILURE() << "a table the instrument holds otherwise passed as written";
        } catch (const CExceptions &e) {
            QStringList texts;
            for (const CException &r : e.records())
                texts << r.getMessage();
            const QString all = texts.join('\n');
            EXPECT_TRUE(all.contains(named.left(named.indexOf(QLatin1String("%3"))))) << all.toStdString();
            // a word of the table is held 5 higher
            if (c.generation != 3) {
                EXPECT_TRUE(all.contains(
                    named.arg(QString::number(double(written) + 5, 'g', 9), QString::number(double(written), 'g', 9))))
                    << all.toStdString();
            }
        }
        EXPECT_TRUE(lut.writeWasStarted());
        device.reset();
        vireoLine.reset();
    }
}

// A stored section is taken only whole: a curve missing, short or holding a word is refused before
// anything changes, naming the curve.
TEST_F(LUTTransfer, ADamagedStoredSectionIsRefusedNamingTheCurve)
{
    CDeviceNew &d = vireo(4);
    LUT read;
    reported([&] { read.getLUTWithPID(&d, 2); });
    read.setLutNumber(1);
    const QString file = path("damaged.dat");
    const struct {
        const char *what;
        const char *key;
        std::function<QString(const QString &)> damage; // empty text: the key removed
    } cases[] = {
        {"a curve line removed", "FlowTicks_0x4000", [](const QString &) { return QString(); }},
        {"a curve cut to 10 values", "FlowTicks_0xC000",
         [](const QString &list) { return list.section(QLatin1Char(';'), 0, 9) + QLatin1Char(';'); }},
        {"one value abc", "LookupTicks",
         [](const QString &list) {
             QStringList values = list.split(QLatin1Char(';'));
             values[17] = QStringLiteral("abc");
             return values.join(QLatin1Char(';'));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        read.writeToIni(file, enumDeviceType::Vireo4);
        {
            platform::CIniFile ini(file);
            const QString damaged = c.damage(ini.readString("LOOKUP01", QLatin1String(c.key), QString()));
            if (damaged.isEmpty())
                ini.deleteKey("LOOKUP01", QLatin1String(c.key));
            else
                ini.writeString("LOOKUP01", QLatin1String(c.key), damaged);
        }
        LUT stored;
        stored.setLutNumber(1);
        stored.setLookupIdent(4711);
        try {
            stored.readFromIni(file, enumDeviceType::Vireo4);
            ADD_FAILURE() << "the damaged section was read";
        } catch (const CExceptions &e) {
            EXPECT_TRUE(e.first().getMessage().contains(QLatin1String(c.key))) << e.first().getMessage().toStdString();
        }
        EXPECT_EQ(stored.getLookupIdent(), 4711u) << "the record stays as it was";
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
        ui.clear();
    }
}

// A curve of a stored section with one value more than its points (a value split in two, "1;5" for
// "15") is refused when the section is read, naming the section, the file, the curve and the value
// that has no point: nothing of the table reaches the instrument, not shifted by one and cut at the
// end, nor in part. For each kind of table, under either decimal mark.
TEST_F(LUTTransfer, ACurveWithAValueTooManyIsRefusedAndNothingIsUploaded)
{
    const struct {
        enumDeviceType type;
        const char *key;
        int points;
    } cases[] = {{enumDeviceType::Ostra2, "FlowTicksTemp3", 256},
                 {enumDeviceType::Vireo4, "FlowTicks_0xC000", 256},
                 {enumDeviceType::Vireo3, "FlowValues", 129}};
    for (const char mark : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(mark), QLatin1Char(mark == '.' ? ',' : '.'));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.key) + " under " + mark);
            const bool isOstra = c.type == enumDeviceType::Ostra2;
            CDeviceNew &d = isOstra ? static_cast<CDeviceNew &>(ostra())
                                    : vireo(c.type == enumDeviceType::Vireo3 ? 3 : 4);
            if (c.type == enumDeviceType::Vireo3)
                for (int i = 0; i < 129; ++i)
                    testsupport::setFloatAt(sim(), 1, uint16_t(reg(96) + 2 * i), float(i) / 128.0f + 0.0625f);
            LUT read;
            reported([&] { read.getLUTWithPID(&d, isOstra ? 0 : 1); });
            const QString file = path("split.dat");
            QFile::remove(file);
            read.setLutNumber(2);
            reported([&] { read.writeToIni(file, c.type); });

            // one value of the curve split in two: at its decimal mark, or between its digits
            QStringList values = LUT::listValues(platform::CIniFile(file).readString("LOOKUP02", c.key, QString()));
            ASSERT_EQ(values.size(), c.points);
            int at = 40;
            while (at < values.size() && !values[at].contains(QLatin1Char(mark)) &&
                   values[at].count(QRegularExpression(QStringLiteral("[0-9]"))) < 2)
                ++at;
            ASSERT_LT(at, values.size());
            QString first = values[at], second;
            if (first.contains(QLatin1Char(mark))) {
                second = first.section(QLatin1Char(mark), 1);
                first = first.section(QLatin1Char(mark), 0, 0);
            } else {
                const int digit = int(first.indexOf(QRegularExpression(QStringLiteral("[0-9]"))));
                second = first.mid(digit + 1);
                first = first.left(digit + 1);
            }
            values[at] = first;
            values.insert(at + 1, second);
            platform::CIniFile(file).writeString("LOOKUP02", c.key, values.join(QLatin1Char(';')) + QLatin1Char(';'));

            const std::vector<uint8_t> ostraImage = isOstra ? ostraLine->simulator().image() : std::vector<uint8_t>();
            if (isOstra)
                ostraLine->simulator().clearLog();
            else
                sim().clearLog();
            LUT stored;
            stored.setLutNumber(2);
            stored.setLookupIdent(4711);
            try {
                stored.readFromIni(file, c.type);
                stored.sendLUT(&d, 0, 0);
                ADD_FAILURE() << "the damaged section was uploaded";
            } catch (const CExceptions &e) {
                EXPECT_EQ(e.first().getMessage(), SLanguageManager::getText(1396)
                                                      .arg(QStringLiteral("LOOKUP02"), file, QLatin1String(c.key))
                                                      .arg(c.points + 1)
                                                      .arg(c.points)
                                                      .arg(values[c.points]));
            }
            EXPECT_EQ(stored.getLookupIdent(), 4711u) << "the record stays as it was";
            if (isOstra) {
                for (const std::string &command : ostraLine->simulator().commands())
                    EXPECT_EQ(command.rfind("W", 0), std::string::npos) << command;
                EXPECT_EQ(ostraLine->simulator().image(), ostraImage);
            } else {
                EXPECT_TRUE(sim().requestLog().empty()) << "the instrument was not asked at all";
            }
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
            ui.clear();
            device.reset();
            vireoLine.reset();
            ostraLine.reset();
        }
    }
}

} // namespace

// The whole road of an adjustment: the table read from the instrument, adjusted through the adjust
// library against two measurement lines, written back and read again.
TEST_F(LUTTransfer, AdjustedTableReachesTheInstrumentWithEachCurveInItsPlace)
{
    CDeviceNew &d = vireo(4);
    auto original = [](int id, int i) { return i * 100 - 12800 + (id == 57 ? 37 : 0); };
    for (int id : {55, 56, 57})
        for (int i = 0; i < 256; ++i)
            sim().setRegister(1, uint16_t(reg(id) + i),
                              uint16_t(int16_t(id == 55 ? (i - 127) * 256 : original(id, i))));

    AdjustTestDocument document;
    reported([&] { document.lut.getLUTWithPID(&d, 2); });
    const double range = strToFloatTolerant(document.lut.getProperty("FlowRange"));
    ASSERT_GT(range, 0.0);
    document.addLine(50, float(range * 0.5), float(range * 0.55));
    document.addLine(100, float(range), float(range));
    const quint32 formerIdent = document.lut.getLookupIdent();

    CJustierung job(document, enumDeviceType::Vireo4);
    reported([&] { job.adjust(&document.lut, folder.path() + "123456_backup_toDLL.xml"); });
    reported([&] { document.lut.sendLUT(&d, 2, 1); });

    LUT back;
    reported([&] { back.getLUTWithPID(&d, 2); });
    auto gain = [](double at) { return at <= 0.5 ? 1.1 : at >= 1.0 ? 1.0 : 1.1 - 0.1 * (at - 0.5) / 0.5; };
    // points 254 and 255 are the upload's own (full scale and the end marks)
    for (int id : {56, 57})
        for (int i = 0; i < 254; ++i) {
            const double v = original(id, i);
            ASSERT_EQ(back.getImageBlock(LUT::blockOf(id)).values[i], float(std::round(v * gain(std::fabs(v) / 32512))))
                << "curve " << id << " point " << i;
        }
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(back.getImageBlock(0).values[i], float((i - 127) * 256)) << "LookupTicks point " << i;
    EXPECT_NE(back.getLookupIdent(), formerIdent);
    EXPECT_EQ(back.getLookupIdent(), document.lut.getLookupIdent());
}
