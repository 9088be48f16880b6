// Parameter writes and reads of the Vireo generations 4 to 6 against the simulator: store or bus,
// function code 6 or 16, the wait per parameter, the always-written and live lists, echo checks,
// address change, soft reset, broadcast and the lost port.

#include "CDeviceContainer.h"
#include "CDeviceFactory.h"
#include "CDeviceVireo3.h"
#include "CDeviceVireo4.h"
#include "CDeviceVireo5.h"
#include "CDeviceVireo6.h"
#include "GlobalFunctions.h"
#include "VireoLine.h"

using namespace vireotest;

namespace {

// Runs device models against a simulated instrument on a simulated bus and compares what a call
// returned with what really happened. A test builds an instrument and its model with device(), may
// set a register or inject a fault, clears the request log and then calls one read or write road.
// The outcome is judged from several sides: the return value or exception, the logged requests,
// the simulated registers, the device's parameter store and the interface's failure count. Faults
// go in before the call they are meant for, and slave 1 is removed before a loop builds another
// instrument at that address. The read tests use the same builder through a derived fixture.
class VireoWrite : public VireoLine
{
protected:
    // Puts the instrument on the bus first and then makes the model of the same generation for the
    // same address. The generation must lie between 3 and 6: it indexes the version table, whose
    // first three entries are only padding, and 6 is served by the default branch.
    std::unique_ptr<CDeviceVireo> device(int generation, int address = 1)
    {
        const char *versions[] = {"", "", "", "3.1.09", "4.4.12", "5.4.15", "6.0.11"};
        addInstrument(QString::fromLatin1(versions[generation]), uint8_t(address));
        switch (generation) {
        case 3: return makeDevice<CDeviceVireo3>(address, true);
        case 4: return makeDevice<CDeviceVireo4>(address, true);
        case 5: return makeDevice<CDeviceVireo5>(address, true);
        default: return makeDevice<CDeviceVireo6>(address, true);
        }
    }
};

TEST_F(VireoWrite, StoreOrBusFunctionCodeAndWaitPerParameter)
{
    // Each row fixes how one parameter is written in one generation. Parameter 612 stands in two
    // rows because its store rule differs: generation 4 keeps the written "3", generation 5 does
    // not.
    const struct Case {
        int generation;
        int id;
        const char *value;
        uint8_t functionCode;
        quint64 waitMs;  // before the answer is read
        bool alwaysSent; // not kept in the store
    } cases[] = {
        {4, 42, "6", 6, 32, false},    // AlarmDelay: one register, 32 ms
        {4, 25, "42.5", 16, 64, true}, // Setpoint: always, two registers
        {4, 29, "150", 16, 64, false}, // FlowRange
        {4, 612, "3", 16, 32, false},  // set-point delay: only from generation 5 always written
        {5, 612, "3", 16, 32, true},       {6, 614, "1", 16, 32, true},
        {6, 615, "1", 16, 32, true},       {4, 88, "2", 6, 500, true}, // PidSelect
        {4, 41, "Line 7", 16, 500, false},                             // TagName
        {5, 78, "2", 6, 32, true},                                     // PidAccess
        {6, 16, "1", 6, 32, false},                                    // ModbusAddress, the same address
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "generation " << c.generation << " id " << c.id);
        // Every row gets a fresh instrument, so a value written by an earlier row, such as
        // AlarmDelay 6, does not carry over.
        simulator().removeSlave(1);
        auto d = device(c.generation);
        // A parameter without a register is refused without a request, so the log checks below
        // would have nothing to look at. The row is reported and skipped, and the remaining rows
        // still run.
        if (!d->hasRegister(enumOrderID(c.id))) {
            ADD_FAILURE() << "no register";
            continue;
        }
        // Drops whatever making the device may have logged, so that entry 0 below is the write
        // itself.
        clearLog();
        const quint64 before = clock.elapsedMs();
        EXPECT_TRUE(d->setValueAsString(enumOrderID(c.id), c.value, kReport));
        // The comparison is exact because the test clock is stepped by the pauses and not by real
        // time. A fixed 20 ms comes on top of the row's wait: 32 + 20 = 52 ms for AlarmDelay, 500
        // + 20 = 520 ms for PidSelect.
        EXPECT_EQ(clock.elapsedMs() - before, c.waitMs + 20);
        ASSERT_EQ(log().size(), 1u);
        EXPECT_EQ(log()[0].function, c.functionCode);
        EXPECT_EQ(log()[0].reg, reg(c.id));
        // An always-sent value leaves its store entry empty even after a confirmed write: Setpoint
        // "42.5" leaves nothing, while AlarmDelay leaves "6".
        EXPECT_EQ(d->getParamStore()->GetValue(c.id), c.alwaysSent ? QString() : QString::fromLatin1(c.value));
        // the same value again is sent: the instrument may hold another by now
        EXPECT_TRUE(d->setValueAsString(enumOrderID(c.id), c.value, kReport));
        EXPECT_EQ(log().size(), 2u);
    }
}

// The store is empty at the start, so this test shows that a failed write adds nothing to it. That
// a value already stored is dropped is the matter of the next test.
TEST_F(VireoWrite, FailedWriteIsNotKeptAndIsSentAgain)
{
    auto d = device(4);
    // a refusal, and answers that echo the request but fail the frame check: none confirms the write
    for (sim::FaultKind kind : {sim::FaultKind::exception, sim::FaultKind::wrongFunction, sim::FaultKind::wrongAddress,
                                sim::FaultKind::badCrc}) {
        SCOPED_TRACE(int(kind));
        const int before = d->getInterface()->failureCount;
        // Without a count the fault spoils a single exchange, which is why the retry at the end
        // succeeds although no fault is cleared.
        inject(kind);
        EXPECT_FALSE(d->setValueAsString(OID_AlarmDelay, "7", kReport));
        EXPECT_EQ(d->getParamStore()->GetValue(42), "");
        // a refusal is an answer; a garbled one is none and counts toward a lost port
        EXPECT_EQ(d->getInterface()->failureCount, kind == sim::FaultKind::exception ? before : before + 1);
    }
    // an unanswered write: false, not stored, and the retry reaches the instrument
    inject(sim::FaultKind::silence);
    EXPECT_FALSE(d->setValueAsString(OID_AlarmDelay, "8", kReport));
    EXPECT_EQ(d->getParamStore()->GetValue(42), "");
    EXPECT_EQ(d->getInterface()->failureCount, 4) << "the three garbled answers and the silent one";
    clearLog();
    EXPECT_TRUE(d->setValueAsString(OID_AlarmDelay, "8", kReport));
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(word(reg(42)), 8);
    // One confirmed exchange takes the count from 4 back to 0: only failures in a row lead to a
    // lost port.
    EXPECT_EQ(d->getInterface()->failureCount, 0);
}

TEST_F(VireoWrite, AFailedWriteForgetsTheStoredValueSoTheNextReadAsks)
{
    auto d = device(4);
    // Fills the store with "5" first; without it the empty entry checked after the failed write
    // would prove nothing.
    ASSERT_EQ(d->getValueAsString(OID_AlarmDelay, kReport), "5");
    int value = 7;
    for (sim::FaultKind kind : {sim::FaultKind::silence, sim::FaultKind::exception}) {
        SCOPED_TRACE(int(kind));
        // whether an unanswered write reached the instrument is unknown; the old value may be gone
        inject(kind);
        // The value grows with each round, 8 for the silent write and 9 for the refused one, so no
        // round writes what the one before it tried.
        EXPECT_FALSE(d->setValueAsString(OID_AlarmDelay, QString::number(++value), kReport));
        EXPECT_EQ(d->getParamStore()->GetValue(42), "");
        clearLog();
        // The expected text comes from the simulated register and not from a constant, so the
        // check holds whether or not the silent write reached the instrument. The single request
        // logged shows that the answer did not come from the store.
        EXPECT_EQ(d->getValueAsString(OID_AlarmDelay, kReport), QString::number(word(reg(42))));
        EXPECT_EQ(log().size(), 1u);
        d->getInterface()->failureCount = 0;
    }
}

// Both reads fill the store with values that depend on the selected table. Had they survived the
// selection, the next read would answer with the range and info of the table used before.
TEST_F(VireoWrite, SelectingATableEmptiesTheTableValuesAndWaits)
{
    auto d = device(4);
    EXPECT_EQ(d->getValueAsString(OID_FlowRange, kReport), "100");
    EXPECT_EQ(d->getValueAsString(OID_LookupInfo, kReport), "1024");
    const quint64 before = clock.elapsedMs();
    EXPECT_TRUE(d->setValueAsString(OID_LutSelect, "2", kReport));
    // 500 ms of wait plus the fixed 20 ms, as for PidSelect in the table of waits above.
    EXPECT_EQ(clock.elapsedMs() - before, 520u);
    EXPECT_EQ(d->getParamStore()->GetValue(29), "");
    EXPECT_EQ(d->getParamStore()->GetValue(54), "");
}

TEST_F(VireoWrite, FlowUnitChangesHowTheFlowIsDecoded)
{
    auto d = device(5);
    const uint16_t flow = reg(20);
    // High word first: 0 * 65536 + 1234 = 1234. Read as a 32-bit float, the same two words would
    // be a number close to zero, so the text read below also proves which decoding was used.
    simulator().setRegisters(1, flow, {0, 1234});
    EXPECT_TRUE(d->setValueAsString(OID_Einheit_Ticks_SCCM, "1", kReport));
    EXPECT_EQ(d->getCastType(OID_FlowIst), CAST_UINT32);
    EXPECT_EQ(d->getValueAsString(OID_FlowIst, kReport), "1234");
    // "1.0" is no whole number: refused with the conversion message, so the decoding stays
    EXPECT_FALSE(d->setValueAsString(OID_Einheit_Ticks_SCCM, "1.0", kReport));
    EXPECT_EQ(d->getCastType(OID_FlowIst), CAST_UINT32);
    // The refused "1.0" changed neither side: the register still holds the 1 written before, in
    // step with the integer decoding.
    EXPECT_EQ(word(reg(30)), 1);
    EXPECT_TRUE(d->setValueAsString(OID_Einheit_Ticks_SCCM, "0", kReport));
    EXPECT_EQ(d->getCastType(OID_FlowIst), CAST_FLOAT32);
    // a write the instrument did not take leaves the decoding as the instrument has it
    inject(sim::FaultKind::silence);
    EXPECT_FALSE(d->setValueAsString(OID_Einheit_Ticks_SCCM, "1", kReport));
    // The cast type follows a confirmed write only. Switching it on an unanswered one could make
    // the model take the bits of a float for an integer.
    EXPECT_EQ(d->getCastType(OID_FlowIst), CAST_FLOAT32);
}

TEST_F(VireoWrite, ParameterWithoutRegisterIsNeverSentToRegister0)
{
    auto d = device(4);
    const enumOrderID generation6Only = CDeviceVireo6::kTypeCodePart1;
    // The test rests on a parameter that the generation 4 register table does not have, so this is
    // checked before anything is sent.
    ASSERT_FALSE(d->hasRegister(generation6Only));
    clearLog();
    EXPECT_FALSE(d->setValueAsString(generation6Only, "G1", kReport));
    EXPECT_FALSE(d->writeValue(generation6Only, "1", kReport));
    // a parameter the instrument lacks has no value: no "0" in its place
    EXPECT_THROW(d->getValueAsString(generation6Only, kReport), CReadFailed);
    EXPECT_THROW(d->readValueFromDevice(generation6Only), CReadFailed);
    EXPECT_THROW(d->getValueList(generation6Only, kReport), CReadFailed);
    // Covers all five calls above: both writes answer false and the three reads throw, each
    // without a request on the line.
    EXPECT_TRUE(log().empty());
}

// The write that changes the address still goes to the old one, 3, and the model moves to 12 only
// once that write is confirmed. Moving earlier would leave the model talking to an address where
// nobody answers if the instrument refused.
TEST_F(VireoWrite, AddressChangeMovesTheDeviceOnlyWhenConfirmed)
{
    auto d = device(4, 3);
    EXPECT_TRUE(d->changeModbusAddress(12));
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back().address, 3);
    EXPECT_EQ(log().back().function, 6);
    EXPECT_EQ(d->getModbusAddress(), 12);
    EXPECT_TRUE(simulator().hasSlave(12));
    EXPECT_FALSE(simulator().hasSlave(3));
    EXPECT_EQ(d->getValueAsString(OID_SerialNumber, kReport), "40012345"); // the instrument answers there

    inject(sim::FaultKind::silence);
    EXPECT_FALSE(d->changeModbusAddress(20));
    // The silent write to 20 leaves the model at the last confirmed address, 12.
    EXPECT_EQ(d->getModbusAddress(), 12);
}

// A device in the container has its address in two places, in the model and in the container's
// entry. Both must change together, or the entry would lead to an address the instrument has left.
TEST_F(VireoWrite, AddressChangeOfAListedDeviceMovesItsEntry)
{
    addInstrument("4.4.12", 3);
    CDeviceContainer *container = CDeviceContainer::getInstance();
    container->models().registerModel(enumDeviceType::Vireo4,
                                      [](int address, CInterfaceSettings *s, bool offline) -> CDeviceNew * {
                                          return new CDeviceVireo4(address, s, offline);
                                      });
    auto probe = makeDevice<CDeviceVireo4>(3, true);
    ASSERT_TRUE(container->addDevice(true, 3, enumDeviceType::Vireo4, probe.get(), "40012345"));
    CDeviceNew *listed = container->getDeviceByName("40012345");
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->changeModbusAddress(9));
    // Still one entry: the change moves the existing one from 3 to 9 and does not add a second.
    ASSERT_EQ(container->getDevices().size(), 1);
    EXPECT_EQ(container->getDevices().first().address, 9);
    EXPECT_EQ(listed->getModbusAddress(), 9);
    // The container is a single shared instance that would outlive this test and hand its device
    // and registered model on to later ones.
    CDeviceContainer::destroyInstance();
}

TEST_F(VireoWrite, SoftReset)
{
    auto d = device(6);
    clearLog();
    const quint64 before = clock.elapsedMs();
    d->softReset();
    EXPECT_EQ(clock.elapsedMs(), before); // nothing waited for
    // The call returns without waiting, so the request may reach the simulator later. The log must
    // not be read before it has arrived.
    ASSERT_TRUE(simulator().waitForRequests(1, 60000));
    EXPECT_EQ(log()[0].function, 6);
    EXPECT_EQ(log()[0].reg, reg(94));
    EXPECT_FALSE(log()[0].answered);
    EXPECT_EQ(behaviour->resetCount(), 1);
    // The reset request stays unanswered by design, so its silence must not count toward a lost
    // port.
    EXPECT_EQ(d->getInterface()->failureCount, 0);
}

TEST_F(VireoWrite, UnlockAndSoftResetAnswerWhetherTheInstrumentTookThem)
{
    for (int generation : {3, 4, 5, 6}) {
        for (bool refused : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "generation " << generation << (refused ? " refused" : " taken"));
            simulator().removeSlave(1);
            auto d = device(generation);
            // Aims a refusal at one function code and one register, so it strikes the intended
            // write and lets other requests through. A wrong function code in the model would miss
            // the fault, and the call would then answer true.
            auto refuse = [&](int functionCode, int registerId) {
                sim::Fault f;
                f.kind = sim::FaultKind::exception;
                f.exceptionCode = 4;
                f.onlyFunction = functionCode;
                f.onlyRegister = reg(registerId);
                simulator().injectFault(f);
            };
            if (refused)
                refuse(16, 86);
            EXPECT_EQ(d->unlock(), !refused);
            // Resets are counted as a difference, so the check does not depend on how many were
            // recorded before.
            const int resetsBefore = behaviour->resetCount();
            if (refused)
                refuse(generation == 3 ? 16 : 6, 94);
            // Generation 3 writes the reset register 94 with function 16, the later generations
            // with function 6, and the refusal above is aimed accordingly.
            EXPECT_EQ(d->softReset(), !refused);
            simulator().clearFaults();
            if (!refused) {
                EXPECT_EQ(behaviour->resetCount(), resetsBefore + 1);
            }
            // Holds in both cases: a refusal is an answer, and a reset that was taken is not
            // expected to give one.
            EXPECT_EQ(d->getInterface()->failureCount, 0);
        }
    }
}

namespace {

// Every write to the access-code register is refused with the given exception code.
void refuseAccessCode(sim::InstrumentSimulator &simulator, uint8_t code, uint16_t accessRegister)
{
    sim::Fault f;
    f.kind = sim::FaultKind::exception;
    f.exceptionCode = code;
    f.onlyFunction = 16;
    f.onlyRegister = accessRegister;
    // A count of -1 keeps the fault in force until clearFaults, so a second attempt at the access
    // code is refused as well.
    f.times = -1;
    simulator.injectFault(f);
}

} // namespace

// Generation 3 sends the access code before these writes. When it is refused, both the table
// transfer and the parameter write end with CExceptions, and nothing may follow on the line.
TEST_F(VireoWrite, Generation3DoesNotWriteBehindARefusedUnlock)
{
    auto d = device(3);
    refuseAccessCode(simulator(), 4, reg(86));
    clearLog();
    TLutValues table;
    // A plain rising ramp from 0 to 255 / 126, about 2.02; entry 126 is exactly 1.
    for (int i = 0; i < 256; ++i)
        table.values[i] = float(i) / 126.0f;
    table.format = 3;
    EXPECT_THROW(d->receiveLUT(OID_FlowTicks_0x4000, &table, 1), CExceptions);
    EXPECT_THROW(d->setValueAsString(OID_FunctionsSelected, "3", kReport), CExceptions);
    // Each logged write is checked by its register, so a table block or function word sent in
    // spite of the refusal would show up here.
    for (const auto &w : writes())
        EXPECT_EQ(w.first, reg(86)) << "only the refused access code went out";
    simulator().clearFaults();
}

TEST_F(VireoWrite, AnInstrumentAskingForTheAccessCodeGetsItAndTheRefusalStands)
{
    for (bool codeRefused : {false, true}) {
        SCOPED_TRACE(codeRefused ? "the access code is refused as well" : "the access code is taken");
        simulator().removeSlave(1);
        // The last argument makes the instrument start locked; it then refuses a parameter write
        // with exception code 128.
        addInstrument("4.4.12", 1, "40012345", true);
        auto d = makeDevice<CDeviceVireo4>(1, true);
        if (codeRefused) {
            // the unlock's own write meets code 128 again: it must not unlock once more
            refuseAccessCode(simulator(), 128, reg(86));
        }
        clearLog();
        // the refused write stays refused: not confirmed, not kept
        EXPECT_FALSE(d->setValueAsString(OID_AlarmDelay, "7", kReport));
        // The unlock is a later exchange than the refused write, and in the first round it
        // succeeds. The device must still report the write's own refusal, code 128, or the caller
        // would see a failed write with no reason.
        EXPECT_TRUE(d->lastExchangeRefused());
        EXPECT_EQ(d->lastExceptionCode(), 128);
        EXPECT_EQ(d->getParamStore()->GetValue(42), "");
        // Exactly two requests: the refused write to 42 and the access code to 86. A third would
        // mean that the model repeated the write by itself or, with the code refused too, started
        // another unlock.
        ASSERT_EQ(log().size(), 2u);
        EXPECT_EQ(log()[0].reg, reg(42));
        EXPECT_EQ(log()[1].reg, reg(86));
        EXPECT_EQ(d->getInterface()->failureCount, 0);
        simulator().clearFaults();
        if (!codeRefused) {
            EXPECT_FALSE(simulator().isLocked(1));
            // the instrument took the code: the same write now goes through
            EXPECT_TRUE(d->setValueAsString(OID_AlarmDelay, "7", kReport));
            EXPECT_EQ(word(reg(42)), 7);
        }
    }
}

TEST_F(VireoWrite, BroadcastIsSentButNeverCountedOrConfirmed)
{
    addInstrument("4.4.12", 1);
    auto d = makeDevice<CDeviceVireo4>(0);
    // Making a device for address 0 asks nothing, since no instrument answers a broadcast.
    EXPECT_TRUE(log().empty());
    // False means not confirmed, not failed: the register check below finds the 9 in the
    // instrument, while the store stays empty.
    EXPECT_FALSE(d->setValueAsString(OID_AlarmDelay, "9", kReport));
    EXPECT_EQ(d->getInterface()->failureCount, 0);
    EXPECT_EQ(d->getParamStore()->GetValue(42), "");
    // Nothing waits for an answer, so the request has to arrive before the log and the register
    // are looked at.
    ASSERT_TRUE(simulator().waitForRequests(1, 60000));
    EXPECT_EQ(log()[0].address, 0);
    EXPECT_EQ(word(reg(42)), 9); // every instrument took it
    EXPECT_FALSE(d->setValueAtAddress("3", reg(42), CAST_UINT16_B, kReport));
    EXPECT_EQ(d->getInterface()->failureCount, 0);
}

// Each road is checked at the instrument's register as well as by its return value, since true
// alone would not show that the text, integer or float was encoded correctly. The float fills two
// registers and goes out with function 16, the single word with function 6.
TEST_F(VireoWrite, OtherWriteRoads)
{
    auto d = device(4);
    clearLog();
    EXPECT_TRUE(d->setValueAtAddress("12.5", reg(25), CAST_FLOAT32, kReport));
    EXPECT_FLOAT_EQ(simFloat(reg(25)), 12.5f);
    EXPECT_EQ(log().back().function, 16);
    EXPECT_TRUE(d->writeValue(OID_AlarmDelay, "11", kReport));
    EXPECT_EQ(log().back().function, 6);
    EXPECT_EQ(word(reg(42)), 11);
    EXPECT_TRUE(d->writeValueAtAddress("13", reg(42), CAST_UINT16_B, kReport));
    EXPECT_EQ(word(reg(42)), 13);
    EXPECT_TRUE(d->setValueAsInt(OID_DetectorMode, 3, kReport));
    EXPECT_EQ(word(reg(33)), 3);
    EXPECT_TRUE(d->setValueAsFloat(OID_Messdynamik_Limitierung, 2.5, kReport));
    EXPECT_FLOAT_EQ(simFloat(reg(72)), 2.5f);
}

TEST_F(VireoWrite, LostPortPassesThroughWritesAndReads)
{
    auto d = device(5);
    // A count of -1 spoils every exchange from here on, so all four calls meet the same short
    // answer.
    inject(sim::FaultKind::shortAnswer, -1);
    // Ten failures are already counted, so the next bad exchange is the one that turns into a lost
    // port. The count is set again before each call so that every road is tested from the same
    // brink.
    d->getInterface()->failureCount = 10;
    try {
        // A lost port has to leave the write as an exception; a plain false would look like an
        // ordinary failed write. The catch is written out to check the error number too.
        d->setValueAsString(OID_AlarmDelay, "9", kReport);
        ADD_FAILURE() << "no lost port";
    } catch (const CPortLost &lost) {
        EXPECT_EQ(lost.getNumber(), 10000);
    }
    d->getInterface()->failureCount = 10;
    EXPECT_THROW(d->getValueAsString(OID_FlowIst, kReport), CPortLost);
    d->getInterface()->failureCount = 10;
    EXPECT_THROW(d->getValueList(kLiveValueBlock, kReport), CPortLost);
    d->getInterface()->failureCount = 10;
    EXPECT_THROW(d->readValueFromDevice(OID_FlowIst), CPortLost);
}

// Adds nothing to the fixture: the derived type gives the read tests a suite name of their own and
// keeps device().
class VireoRead : public VireoWrite
{};

TEST_F(VireoRead, StoreAnswersParametersOffTheLiveList)
{
    auto d = device(4);
    clearLog();
    EXPECT_EQ(d->getValueAsString(OID_AlarmDelay, kReport), "5");
    EXPECT_EQ(d->getValueAsString(OID_AlarmDelay, kReport), "5");
    // Two reads, one request: the second was answered from the store. FlowIst is on the live list,
    // so its two reads below both go out and bring the log to 1 + 2 = 3.
    EXPECT_EQ(log().size(), 1u);
    d->getValueAsString(OID_FlowIst, kReport);
    d->getValueAsString(OID_FlowIst, kReport);
    EXPECT_EQ(log().size(), 3u);
    // A live value is stored as well, although the store does not answer for it.
    EXPECT_FALSE(d->getParamStore()->GetValue(20).isEmpty());
    // Text put straight into the store comes back unchanged and without a request, so a stored
    // entry is not compared with the instrument when it is read.
    d->getParamStore()->SetValue("-999999", 42);
    EXPECT_EQ(d->getValueAsString(OID_AlarmDelay, kReport), "-999999");
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(VireoRead, LiveListsPerGeneration)
{
    // The lists are not cumulative: 188 is live in generation 4 but not in 5 or 6, while 612
    // becomes live with generation 5.
    const struct {
        int generation;
        int id;
        bool live;
    } cases[] = {{4, 188, true}, {4, 612, false}, {5, 612, true}, {5, 188, false}, {6, 250, true}, {6, 251, true},
                 {6, 612, true}, {6, 614, true},  {6, 615, true}, {6, 42, false},  {6, 188, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "generation " << c.generation << " id " << c.id);
        simulator().removeSlave(1);
        auto d = device(c.generation);
        clearLog();
        d->getValueAsString(enumOrderID(c.id), kReport);
        d->getValueAsString(enumOrderID(c.id), kReport);
        // The second read gives the answer away: a live parameter makes two requests, a stored one
        // only the first.
        EXPECT_EQ(log().size(), c.live ? 2u : 1u);
    }
}

TEST_F(VireoRead, AnUnansweredReadIsNoValueAndKeepsStoreAndName)
{
    auto d = device(6);
    EXPECT_EQ(d->getValueAsString(OID_SerialNumber, kReport), "40012345");
    EXPECT_EQ(d->getName(), "40012345");
    for (sim::FaultKind kind : {sim::FaultKind::silence, sim::FaultKind::badCrc}) {
        inject(kind);
        // The serial number is stored by now, yet the call throws, which shows that this parameter
        // is asked again and not answered from the store.
        EXPECT_THROW(d->getValueAsString(OID_SerialNumber, kReport), CReadFailed);
        EXPECT_EQ(d->getName(), "40012345");
        // Unlike a failed write, a failed read cannot have changed the instrument, so the old
        // entry is kept.
        EXPECT_EQ(d->getParamStore()->GetValue(17), "40012345");
        // The first fault was used up by the read above; this road needs its own.
        inject(kind);
        EXPECT_THROW(d->readValueFromDevice(OID_SerialNumber), CReadFailed);
        EXPECT_EQ(d->getName(), "40012345");
        EXPECT_EQ(d->getParamStore()->GetValue(17), "40012345");
    }
    EXPECT_EQ(d->readValueFromDevice(OID_AlarmDelay), "5");
    // readValueFromDevice goes to the line but still leaves its result in the store.
    EXPECT_EQ(d->getParamStore()->GetValue(42), "5");
}

TEST_F(VireoRead, ValueListsAndAddressReads)
{
    auto d = device(4);
    const QStringList live = d->getValueList(kLiveValueBlock, kReport);
    ASSERT_EQ(live.size(), 9);
    EXPECT_EQ(live[1], "21.5");
    EXPECT_EQ(d->getValueList(OID_LookupTicks, kReport).size(), 64);
    EXPECT_EQ(d->getValueList(OID_AlarmDelay, kReport), QStringList{"5"});
    inject(sim::FaultKind::shortAnswer, 1);
    EXPECT_THROW(d->getValueList(kLiveValueBlock, kNoReport), CReadFailed); // a short answer is a failed read
    inject(sim::FaultKind::silence);
    // The same parameter was listed successfully a few steps earlier, but the list road asks the
    // line again and so meets the silence.
    EXPECT_THROW(d->getValueList(OID_AlarmDelay, kNoReport), CReadFailed);
    EXPECT_EQ(d->getValueAtAddress(reg(42), CAST_UINT16_B, kReport), "5");
}

TEST_F(VireoRead, MultiSampleOfAShortAnswerShowsNoValues)
{
    auto d = device(4);
    inject(sim::FaultKind::shortAnswer);
    ui.clear();
    EXPECT_THROW(d->showMultiSample(), CReadFailed);
    // A short answer must not be shown in part: the failure has to come before the first text. The
    // second call, with the fault used up, shows the two normal texts.
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    d->showMultiSample();
    ASSERT_EQ(ui.texts().size(), 2) << ui.texts().join('|').toStdString();
    EXPECT_EQ(ui.texts()[0].count('\n'), 10);
}

TEST_F(VireoRead, FunctionBits)
{
    // The function number is not the bit number: function 2 is bit 0 (0x01), function 7 is bit 3
    // (0x08) and function 4 is bit 5 (0x20). The generation matters too: 0x40 selects function 8
    // in generation 6 only, and 0x10 selects function 3 in generation 4 but not in 3.
    const struct {
        int generation;
        int functions; // parameter 45
        int function;
        bool selected;
    } cases[] = {{6, 0x40, 8, true}, {4, 0x40, 8, false}, {5, 0x40, 8, false}, {4, 0x10, 3, true},
                 {4, 0x08, 7, true}, {4, 0x7F, 1, false}, {6, 0x7F, 9, false}, {3, 0x10, 3, false},
                 {3, 0x01, 2, true}, {4, 0x02, 5, true},  {4, 0x04, 6, true},  {4, 0x20, 4, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "generation " << c.generation << " function " << c.function);
        simulator().removeSlave(1);
        auto d = device(c.generation);
        simulator().setRegister(1, reg(45), uint16_t(c.functions));
        EXPECT_EQ(d->isFunctionSelected(c.function), c.selected);
    }
}

TEST_F(VireoRead, SyncLutAccessCopiesTheActiveTable)
{
    auto d = device(4);
    simulator().setRegister(1, reg(87), 1);
    simulator().setRegister(1, reg(52), 1);
    clearLog();
    d->syncLutAccess();
    // Register 52 already holds the active table 1 and is written all the same: one read of 87,
    // then one write of 52.
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].reg, reg(87));
    EXPECT_EQ(log()[1].reg, reg(52));
    EXPECT_EQ(log()[1].function, 6);

    // A table read or written behind a copy the instrument did not take would be another table than
    // the one in use: the copy that did not go through is a failure, not a quiet return.
    simulator().setRegister(1, reg(87), 2);
    for (sim::FaultKind kind : {sim::FaultKind::exception, sim::FaultKind::silence}) {
        SCOPED_TRACE(int(kind));
        sim::Fault f;
        f.kind = kind;
        // Aimed at the write of 52 only, so the read of the active table succeeds and it is the
        // copy itself that fails.
        f.onlyFunction = 6;
        f.onlyRegister = reg(52);
        simulator().injectFault(f);
        EXPECT_THROW(d->syncLutAccess(), CExceptions);
        // Only a refusal proves that the old 1 is still there. After silence the write may have
        // landed, so the register is not checked.
        if (kind == sim::FaultKind::exception) {
            EXPECT_EQ(word(reg(52)), 1);
        }
    }
    EXPECT_NO_THROW(d->syncLutAccess());
    EXPECT_EQ(word(reg(52)), 2);
}

} // namespace
