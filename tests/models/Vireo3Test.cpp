// Generation 3: the answers it gives itself, the table offsets of its per-table parameters, the
// access code before parameter 45, its writes without parameter store and its soft reset.

#include "CDeviceVireo3.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "VireoLine.h"

using namespace vireotest;

namespace {

class Vireo3 : public VireoLine
{
protected:
    Vireo3()
    {
        addInstrument(QStringLiteral("3.1.09"), 2, QStringLiteral("30012345"), true);
        device = makeDevice<CDeviceVireo3>(2, true);
        clearLog();
    }
    std::unique_ptr<CDeviceVireo3> device;
};

TEST_F(Vireo3, AnswersItGivesItself)
{
    device->setValueAsString(OID_LutAccess, "3", kReport);
    const struct {
        int id;
        const char *answer;
    } cases[] = {{58, "5"}, {59, "12345678"}, {60, "1"}, {61, "1"}, {62, "1"}, {64, "1"},
                 {65, "1"}, {68, "1"},        {69, "1"}, {71, "1"}, {52, "3"}};
    for (const auto &c : cases)
        EXPECT_EQ(device->getValueAsString(enumOrderID(c.id), kReport), c.answer) << c.id;
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(device->getSelectedLut(), 3);
    // a read from the instrument asks it (nothing is kept in front of the bus)
    EXPECT_EQ(device->readValueFromDevice(OID_SerialNumber), "30012345");
    EXPECT_EQ(log().size(), 1u);
    clearLog();
    device->showMultiSample();
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(ui.texts().isEmpty() || !ui.texts().last().contains("Multi"));
}

TEST_F(Vireo3, PerTableParametersAddressTheSelectedTable)
{
    device->setValueAsString(OID_LutAccess, "2", kReport);
    setFloat(uint16_t(reg(29) + 596), 250.0f);
    EXPECT_EQ(device->getValueAsString(OID_FlowRange, kReport), "250");
    EXPECT_EQ(log().back().reg, reg(29) + 596);
    // 35 reads the base register of 34, 34 the selected table's copy
    device->getValueAsString(OID_GasName, kReport);
    EXPECT_EQ(log().back().reg, reg(34));
    device->getValueAsString(OID_Gas_Medium_Short, kReport);
    EXPECT_EQ(log().back().reg, reg(34) + 596);
    // 41 is the serial number and renames the device
    EXPECT_EQ(device->getValueAsString(OID_TagName, kReport), "30012345");
    EXPECT_EQ(device->getName(), "30012345");
    EXPECT_EQ(device->getParamStore()->GetValue(17), ""); // the store is never used

    device->unlock();
    clearLog();
    EXPECT_TRUE(device->setValueAsString(OID_Offset_k0, "0.25", kReport));
    EXPECT_EQ(log().back().reg, reg(66) + 596);
    EXPECT_EQ(log().back().function, 16);
    EXPECT_FLOAT_EQ(simFloat(uint16_t(reg(66) + 596)), 0.25f);
    EXPECT_FLOAT_EQ(simFloat(reg(66)), 0.0f);
}

TEST_F(Vireo3, WritesWithoutStoreAndTheirWaits)
{
    device->unlock();
    clearLog();
    // not sent at all
    EXPECT_TRUE(device->setValueAsString(OID_Density, "1.2", kReport));
    EXPECT_TRUE(device->setValueAsString(OID_TagName, "Tag", kReport));
    EXPECT_TRUE(log().empty());
    // 63 with "-NaN" sends 0
    setFloat(reg(63), 5.0f);
    EXPECT_TRUE(device->setValueAsString(OID_kn_sccm, "-NaN", kReport));
    EXPECT_FLOAT_EQ(simFloat(reg(63)), 0.0f);
    // the setpoint waits 100 ms, any other 50; the same value is sent again
    quint64 before = clock.elapsedMs();
    EXPECT_TRUE(device->setValueAsString(OID_FlowSoll, "12", kReport));
    EXPECT_EQ(clock.elapsedMs() - before, 100u);
    const size_t sent = log().size();
    EXPECT_TRUE(device->setValueAsString(OID_FlowSoll, "12", kReport));
    EXPECT_EQ(log().size(), sent + 1);
    // parameter 45: the access code first, then 45, then 50 ms before the answer
    simulator().setLocked(2, true);
    clearLog();
    before = clock.elapsedMs();
    EXPECT_TRUE(device->setValueAsString(OID_FunctionsSelected, "1", kReport));
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].reg, reg(86));
    EXPECT_EQ(log()[1].reg, reg(45));
    // reading 45 unlocks too
    simulator().setLocked(2, true);
    clearLog();
    EXPECT_TRUE(device->isFunctionSelected(2));
    EXPECT_EQ(log()[0].reg, reg(86));
    EXPECT_FALSE(simulator().isLocked(2));
    // a write with function code 6 and a raw write
    EXPECT_TRUE(device->writeValue(OID_AlarmDelay, "9", kReport));
    EXPECT_EQ(word(reg(42)), 9);
    EXPECT_EQ(log().back().function, 6);
    EXPECT_TRUE(device->setValueAtAddress("7", reg(42), CAST_UINT16_B, kReport));
    EXPECT_EQ(word(reg(42)), 7);
    EXPECT_EQ(device->getValueAtAddress(reg(42), CAST_UINT16_B, kReport), "7");
}

TEST_F(Vireo3, FailuresAndTheLostPort)
{
    device->unlock();
    inject(sim::FaultKind::badCrc);
    EXPECT_THROW(device->getValueAsString(OID_SerialNumber, kReport), CReadFailed);
    EXPECT_EQ(device->getName(), ""); // a garbled answer never names the device
    inject(sim::FaultKind::shortAnswer, -1);
    device->getInterface()->failureCount = 10;
    EXPECT_THROW(device->setValueAsString(OID_AlarmDelay, "3", kReport), CPortLost);
    device->getInterface()->failureCount = 10;
    EXPECT_THROW(device->getValueAsString(OID_AlarmDelay, kReport), CPortLost);
    device->getInterface()->failureCount = 10;
    EXPECT_FALSE(device->writeValue(OID_AlarmDelay, "3", kReport)); // writeValue swallows it
    device->getInterface()->failureCount = 10;
    try {
        device->getValueAsString(OID_LutSelect, kReport);
        ADD_FAILURE();
    } catch (const CExceptions &e) {
        EXPECT_EQ(messages(e), QStringList{device->deviceContext() + SLanguageManager::getText(481)});
    }
    simulator().clearFaults();
}

TEST_F(Vireo3, SoftResetAndTableSearch)
{
    device->unlock();
    clearLog();
    const quint64 before = clock.elapsedMs();
    device->softReset();
    EXPECT_EQ(clock.elapsedMs() - before, 100u);
    EXPECT_EQ(log().back().function, 16);
    EXPECT_EQ(log().back().reg, reg(94));
    // no stored table matches: five reads, table 0
    const uint16_t ident = reg(53);
    simulator().setRegisters(2, ident, {0, 42});
    clearLog();
    EXPECT_EQ(device->readLookupIdents(), 0);
    EXPECT_EQ(log().size(), 6u); // the unlock and five reads
    // an identifier that is no number counts as 0 ... here table 1 carries the same number
    simulator().setRegisters(2, uint16_t(ident + 298), {0, 42});
    EXPECT_EQ(device->readLookupIdents(), 1);
    // a garbled active identifier is no identifier: no table is named (the unlock before it goes
    // through)
    sim::Fault pass;
    pass.kind = sim::FaultKind::lateAnswer;
    pass.delayMs = 0;
    simulator().injectFault(pass);
    inject(sim::FaultKind::badCrc);
    EXPECT_THROW(device->readLookupIdents(), CReadFailed);
}

} // namespace

namespace {

TEST_F(Vireo3, StoredTablesDifferAndLutSelectMakesOneTheWorkingTable)
{
    device->unlock();
    TLutValues tables[5];
    for (int n = 1; n <= 4; ++n)
        tables[n] = device->sendLUT(OID_FlowTicks_0x4000, n);
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b)
            EXPECT_NE(std::memcmp(tables[a].values, tables[b].values, 129 * sizeof(float)), 0) << a << " " << b;
    for (int n : {3, 2, 4, 1}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(device->setValueAsString(OID_LutSelect, QString::number(n), kReport));
        device->syncLutAccess();
        EXPECT_EQ(device->getSelectedLut(), n);
        const TLutValues working = device->sendLUT(OID_FlowTicks_0x4000, 0);
        EXPECT_EQ(std::memcmp(working.values, tables[n].values, 129 * sizeof(float)), 0);
    }
}

} // namespace
