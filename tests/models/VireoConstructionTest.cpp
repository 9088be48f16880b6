// Construction, identity, unlock, settings section and the generation-6 variant of the Vireo models.

#include "CDeviceVireo3.h"
#include "CDeviceVireo4.h"
#include "CDeviceVireo5.h"
#include "CDeviceVireo6.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TComMonitor.h"

#include "VireoLine.h"
#include <QFile>

using namespace vireotest;

namespace {

class VireoConstruction : public VireoLine
{};

TEST_F(VireoConstruction, OfflineOrBroadcastObjectsSendNothingAndLoadTheDefaultMap)
{
    addInstrument(QStringLiteral("4.4.12"), 1);
    struct Case {
        int address;
        bool offline;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        std::vector<std::unique_ptr<CDeviceVireo>> devices;
        devices.push_back(makeDevice<CDeviceVireo3>(c.address, c.offline));
        devices.push_back(makeDevice<CDeviceVireo4>(c.address, c.offline));
        devices.push_back(makeDevice<CDeviceVireo5>(c.address, c.offline));
        devices.push_back(makeDevice<CDeviceVireo6>(c.address, c.offline));
        const char *versions[] = {"3.1.09", "4.4.12", "5.4.15", "6.0.10"};
        const enumDeviceType types[] = {enumDeviceType::Vireo3, enumDeviceType::Vireo4, enumDeviceType::Vireo5,
                                        enumDeviceType::Vireo6};
        for (int g = 0; g < 4; ++g) {
            CDeviceVireo &d = *devices[size_t(g)];
            EXPECT_EQ(d.getTypeNumber(), types[g]);
            EXPECT_EQ(d.getDeviceType(), types[g]);
            EXPECT_EQ(d.getSoftwareVersion(), QString::fromLatin1(versions[g]));
            EXPECT_TRUE(d.hasRegister(OID_SerialNumber)) << g + 3;
            EXPECT_EQ(d.getModbusAddress(), c.address);
        }
        EXPECT_TRUE(log().empty()) << "address " << c.address;
    }
}

TEST_F(VireoConstruction, PortThatCannotBeOpenedIsReportedNotProbed)
{
    staticIniFile().writeString("COM9", "Device", folder.path() + "no-such-device");
    CInterfaceSettings missing("COM9");
    CDeviceVireo3 gen3(1, &missing, false);
    CDeviceVireo6 gen6(1, &missing, false);
    EXPECT_TRUE(gen3.hasPortError());
    EXPECT_TRUE(gen6.hasPortError());
    EXPECT_EQ(gen3.getSoftwareVersion(), "3.1.09");
    EXPECT_EQ(gen6.getSoftwareVersion(), "6.0.10");
}

TEST_F(VireoConstruction, DefaultFirmwareLoadsOneMapAnotherLoadsItsOwnToo)
{
    addInstrument(QStringLiteral("4.4.12"), 1);
    auto same = makeDevice<CDeviceVireo4>(1);
    ASSERT_EQ(log().size(), 1u); // the version word, nothing else
    EXPECT_EQ(log()[0].reg, reg(18));
    EXPECT_TRUE(same->getRegisterNames().contains(QStringLiteral("ProfibusAddress")));

    simulator().removeSlave(1);
    clearLog();
    addInstrument(QStringLiteral("4.3.05"), 1);
    auto older = makeDevice<CDeviceVireo4>(1);
    EXPECT_EQ(older->getSoftwareVersion(), "4.4.12"); // the saved text keeps the class's default
    // the names of the last load are those of the reported version, which lacks the Profibus address
    EXPECT_FALSE(older->getRegisterNames().contains(QStringLiteral("ProfibusAddress")));
    EXPECT_TRUE(older->getRegisterNames().contains(QStringLiteral("FlowIst")));
    older->saveSettings();
    EXPECT_EQ(staticIniFile().readString("Device", "SoftwareVersion", "x"), "x"); // no name yet: no section
}

TEST_F(VireoConstruction, Generation3AsksVersionSerialUnlocksAndFindsItsTable)
{
    addInstrument(QStringLiteral("3.1.09"), 4, QStringLiteral("30055501"), true);
    // stored table 2 carries the active table's identifier
    const uint16_t ident = reg(53);
    simulator().setRegisters(4, ident, {0, 7001});
    simulator().setRegisters(4, uint16_t(ident + 298), {0, 1});
    simulator().setRegisters(4, uint16_t(ident + 596), {0, 7001});
    auto device = makeDevice<CDeviceVireo3>(4);
    EXPECT_EQ(device->getName(), "30055501");
    EXPECT_EQ(device->getSoftwareVersion(), "3.1.09");
    EXPECT_EQ(device->getSelectedLut(), 2);
    EXPECT_FALSE(simulator().isLocked(4));

    const auto requests = log();
    struct Step {
        uint8_t function;
        uint16_t reg;
        uint16_t count;
    };
    const Step expected[] = {
        {3, 33, 1},                    // the firmware word, before any map
        {3, reg(18), 1},               // the version through the map
        {3, reg(17), 2},               // the serial number
        {16, reg(86), 2},              // unlock
        {16, reg(86), 2},              // the table search unlocks again
        {3, ident, 2},                 // active identifier
        {3, uint16_t(ident + 298), 2}, // table 1
        {3, uint16_t(ident + 596), 2}, // table 2 matches
    };
    ASSERT_EQ(requests.size(), std::size(expected));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].function, expected[i].function) << i;
        EXPECT_EQ(requests[i].reg, expected[i].reg) << i;
        EXPECT_EQ(requests[i].count, expected[i].count) << i;
    }
}

TEST_F(VireoConstruction, VariantFollowsTheMajorVersion)
{
    addInstrument(QStringLiteral("6.0.10"), 1);
    const struct {
        uint16_t word;
        int variant;
    } cases[] = {{0x0312, 1}, {0x0600, 2}, {0x0500, 0}};
    for (const auto &c : cases) {
        simulator().setRegister(1, reg(18), c.word);
        auto device = makeDevice<CDeviceVireo6>(1, true);
        clearLog();
        EXPECT_EQ(device->getVariant(), c.variant) << c.word;
        EXPECT_EQ(log().size(), 1u);
        EXPECT_EQ(device->getVariant(), c.variant);
        // a known variant is kept; an unknown one is asked for again (the store answers then)
        EXPECT_EQ(log().size(), 1u);
    }
    auto gen4 = makeDevice<CDeviceVireo4>(1, true);
    EXPECT_EQ(gen4->getVariant(), 0);
}

TEST_F(VireoConstruction, Variant1ScalesFlowRangeAndRefusesZeroFactors)
{
    addInstrument(QStringLiteral("6.0.10"), 1);
    simulator().setRegister(1, reg(18), 0x0312);
    setFloat(reg(64), 2.0f);
    setFloat(reg(65), 0.5f);
    setFloat(reg(29), 40.0f);
    auto device = makeDevice<CDeviceVireo6>(1, true);
    EXPECT_EQ(device->convertAfterRead(OID_FlowRange, "100"), formatFloat("%.5f", 100.0));
    EXPECT_EQ(device->convertBeforeWrite(OID_FlowRange, "3"), formatFloat("%.5f", 3.0));
    EXPECT_EQ(device->convertAfterRead(OID_Totalisatoreinheit, "100"), "100");
    EXPECT_EQ(device->convertAfterReadAtAddress(CDeviceVireo6::kFlowRangeAddress, "7"), formatFloat("%.5f", 7.0));
    EXPECT_EQ(device->convertBeforeWriteAtAddress(CDeviceVireo6::kFlowRangeAddress, "7"), formatFloat("%.5f", 7.0));

    // a read shows the scaled value; a write sends it divided back
    setFloat(reg(65), 4.0f);
    device->getParamStore()->SetValue(QString(), 65);
    EXPECT_EQ(device->getValueAsString(OID_FlowRange, kReport), formatFloat("%.5f", 320.0));
    EXPECT_TRUE(device->setValueAsString(OID_FlowRange, "80", kReport));
    EXPECT_FLOAT_EQ(simFloat(reg(29)), 10.0f);
    // the store holds what the user sees on both roads: the value written, then the value read
    EXPECT_EQ(device->getParamStore()->GetValue(29), "80");
    clearLog();
    EXPECT_EQ(device->getValueAsString(OID_FlowRange, kReport), "80");
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(device->setValueAsString(OID_FlowRange, "80", kReport));
    EXPECT_EQ(writes().size(), 1u) << "the same value again is sent: the instrument may hold another by now";
    EXPECT_FLOAT_EQ(simFloat(reg(29)), 10.0f);
    EXPECT_EQ(device->readValueFromDevice(OID_FlowRange), formatFloat("%.5f", 80.0));
    EXPECT_EQ(device->getParamStore()->GetValue(29), formatFloat("%.5f", 80.0));
    EXPECT_EQ(device->getValueAtAddress(CDeviceVireo6::kFlowRangeAddress, CAST_FLOAT32, kReport),
              formatFloat("%.5f", 80.0));

    // a zero factor: the division is refused and nothing is sent
    setFloat(reg(64), 0.0f);
    device->getParamStore()->SetValue(QString(), 64);
    clearLog();
    EXPECT_THROW(device->setValueAsString(OID_FlowRange, "50", kReport), CExceptions);
    for (const auto &r : log())
        EXPECT_NE(r.reg, reg(29));
    EXPECT_FLOAT_EQ(simFloat(reg(29)), 10.0f);

    // variant 2 leaves the text alone
    simulator().setRegister(1, reg(18), 0x0600);
    auto plain = makeDevice<CDeviceVireo6>(1, true);
    EXPECT_EQ(plain->convertAfterRead(OID_FlowRange, "100"), "100");
}

TEST_F(VireoConstruction, Generation6TypeCode)
{
    addInstrument(QStringLiteral("6.0.10"), 1);
    const struct {
        const char *first, *second, *code;
    } cases[] = {
        {"G123", "A1", "G12-3-A1"},
        {"G123", "", "G12-3"},
        {"X123", "A1", "FC--2N2--100"}, // not a G code: the base's type code
    };
    for (const auto &c : cases) {
        std::vector<uint16_t> words;
        ASSERT_TRUE(sim::encodeCastValue(CAST_STRING8, c.first, 4, &words));
        simulator().setRegisters(1, reg(250), words);
        ASSERT_TRUE(sim::encodeCastValue(CAST_STRING8, c.second, 4, &words));
        simulator().setRegisters(1, reg(251), words);
        auto device = makeDevice<CDeviceVireo6>(1, true);
        EXPECT_EQ(device->getTypeCode(true), QString::fromLatin1(c.code)) << c.first;
    }
}

TEST_F(VireoConstruction, UnlockWritesTheConfiguredAccessCodeMasked)
{
    staticIniFile().writeString("Programm", "AccessCode", "271828");
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40012345"), true);
    EXPECT_EQ(CDeviceVireo::accessCode(), 271828u);
    auto device = makeDevice<CDeviceVireo4>(1, true);
    // locked: the write is refused, and not kept as written
    EXPECT_FALSE(device->setValueAsString(OID_AlarmDelay, "9", kReport));
    EXPECT_NE(device->getParamStore()->GetValue(42), "9");
    EXPECT_EQ(word(reg(42)), 5);

    device->unlock();
    EXPECT_FALSE(simulator().isLocked(1));
    EXPECT_EQ(word(reg(86)), 0x0004);
    EXPECT_EQ(word(uint16_t(reg(86) + 1)), 0x25D4);
    const QString shown = device->getInterface()->getMonitor()->lines().join('|');
    EXPECT_FALSE(shown.contains("25 D4", Qt::CaseInsensitive)) << shown.toStdString();
    EXPECT_FALSE(shown.contains("271828")) << shown.toStdString();

    // the same value again is sent again, since the failed write was not stored
    EXPECT_TRUE(device->setValueAsString(OID_AlarmDelay, "9", kReport));
    EXPECT_EQ(word(reg(42)), 9);
    EXPECT_EQ(device->getParamStore()->GetValue(42), "9");
}

TEST_F(VireoConstruction, SettingsSection)
{
    addInstrument(QStringLiteral("4.4.12"), 7);
    auto device = makeDevice<CDeviceVireo4>(7, true);
    device->setSerialNumber("12345", false);
    device->setDeviceIsOn(false);
    device->saveSettings();
    EXPECT_EQ(staticIniFile().readString("Device12345", "interfaceName", ""), "COM5");
    EXPECT_EQ(staticIniFile().readString("Device12345", "SoftwareVersion", ""), "4.4.12");
    EXPECT_EQ(staticIniFile().readString("Device12345", "DeviceType", ""), "4");
    EXPECT_EQ(staticIniFile().readString("Device12345", "ModbusAddress", ""), "7");
    EXPECT_EQ(staticIniFile().readString("Device12345", "DeviceIsOn", ""), "0");
    EXPECT_TRUE(QFile(folder.path() + "Trelvan.INI").exists());

    // generation 6 saves the instrument's own version
    simulator().setRegister(7, reg(18), 0x0611);
    auto gen6 = makeDevice<CDeviceVireo6>(7, true);
    gen6->setSerialNumber("60012345", false);
    gen6->saveSettings();
    EXPECT_EQ(staticIniFile().readString("Device60012345", "SoftwareVersion", ""), "6.1.01");

    // an instrument that does not give its version now still gets its section, with the firmware
    // text its object has, and the save goes on (the others of a program's save come after it)
    for (sim::FaultKind kind : {sim::FaultKind::silence, sim::FaultKind::exception}) {
        SCOPED_TRACE(int(kind));
        auto silent = makeDevice<CDeviceVireo6>(7, true);
        silent->setSerialNumber("60054321", false);
        silent->setDeviceIsOn(kind == sim::FaultKind::silence);
        clearLog();
        inject(kind);
        EXPECT_NO_THROW(silent->saveSettings());
        EXPECT_EQ(log().size(), 1u); // the version was asked
        EXPECT_EQ(staticIniFile().readString("Device60054321", "SoftwareVersion", ""), "6.0.10");
        EXPECT_EQ(staticIniFile().readString("Device60054321", "DeviceIsOn", ""),
                  kind == sim::FaultKind::silence ? "1" : "0");
    }

    // a name that is no serial number never becomes a section
    device->setSerialNumber("../x]", false);
    device->saveSettings();
    EXPECT_FALSE(staticIniFile().sectionExists("Device../x]"));
}

} // namespace
