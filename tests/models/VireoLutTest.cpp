// Lookup-table transfer and PID sets of the Vireo models against the simulator's banked tables.

#include "CDeviceVireo3.h"
#include "CDeviceVireo4.h"
#include "CDeviceVireo5.h"
#include "CDeviceVireo6.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "VireoLine.h"

using namespace vireotest;

namespace {

// Moves lookup tables and PID sets between the model objects and a simulated instrument, and
// checks the registers, the request log, the error lists and the clock. The names take the
// program's side: receiveLUT hands a table to the model, which writes it to the instrument, and
// sendLUT reads one back. Each test gets its model from device(), which first puts an instrument
// of the matching firmware at address 1. Tables and PID sets sit behind selector registers in
// generation 4 and later, so many checks concern which selection was written and when. Injected
// faults are used up in request order, so a test must queue them in the order of the requests they
// are meant for.
class VireoLut : public VireoLine
{
protected:
    // The generation is also the index into the version list, so it must be 3 to 6. The model is
    // made offline, so that making it sends nothing and the log and the queued faults belong to
    // the calls a test makes.
    std::unique_ptr<CDeviceVireo> device(int generation)
    {
        const char *versions[] = {"", "", "", "3.1.09", "4.4.12", "5.4.15", "6.0.10"};
        addInstrument(QString::fromLatin1(versions[generation]), 1);
        switch (generation) {
        case 3: return makeDevice<CDeviceVireo3>(1, true);
        case 4: return makeDevice<CDeviceVireo4>(1, true);
        case 5: return makeDevice<CDeviceVireo5>(1, true);
        default: return makeDevice<CDeviceVireo6>(1, true);
        }
    }
    static QString className(int generation) { return QStringLiteral("CDeviceVireo%1").arg(generation); }
    // Point i holds offset + step * i over all 256 points; ramp(100, -12800) runs from -12800 to
    // 12700.
    static TLutValues ramp(float step, float offset)
    {
        TLutValues lut;
        for (int i = 0; i < 256; ++i)
            lut.values[i] = offset + step * float(i);
        lut.format = 4;
        return lut;
    }
};

TEST_F(VireoLut, TableWrittenAndReadBackForGenerations4To6)
{
    // The marker is the format that a table read back must carry. It comes from the model that
    // reads, not from the table written: ramp() sets 4, yet generation 6 answers 6.
    const struct {
        int generation;
        int marker;
    } cases[] = {{4, 4}, {5, 4}, {6, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "generation " << c.generation);
        // Every pass puts its instrument at address 1, so the one of the pass before has to leave
        // the line first.
        simulator().removeSlave(1);
        auto d = device(c.generation);
        // Table 1 is kept as it was, to show later that writing table 2 did not spill into the
        // other bank.
        const TLutValues before = d->sendLUT(OID_FlowTicks_0x4000, 1);
        // Whole numbers within a signed word survive the transfer unchanged, so the comparison
        // below can be exact.
        TLutValues table = ramp(100.0f, -12800.0f);
        table.values[0] = -32768.0f; // the ends of a signed register
        table.values[255] = 32767.0f;
        d->receiveLUT(OID_FlowTicks_0x4000, &table, 2);
        EXPECT_EQ(word(reg(52)), 2); // the table number stays selected
        const TLutValues back = d->sendLUT(OID_FlowTicks_0x4000, 2);
        EXPECT_EQ(back.format, c.marker);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(back.values[i], table.values[i]) << i;
        // table 1 kept its values
        const TLutValues other = d->sendLUT(OID_FlowTicks_0x4000, 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(other.values[i], before.values[i]) << i;
        // table 0: the active table is selected first
        simulator().setRegister(1, reg(87), 2);
        clearLog();
        // The selector still stands at 1 from the read before, while register 87 names table 2.
        // Point 10 can only come back as -12800 + 10 * 100 = -11800 if the active number was
        // fetched and then selected.
        const TLutValues active = d->sendLUT(OID_FlowTicks_0x4000, 0);
        EXPECT_EQ(active.values[10], table.values[10]);
        EXPECT_EQ(log()[0].reg, reg(87));
        EXPECT_EQ(log()[1].reg, reg(52));
    }
}

TEST_F(VireoLut, TableValuesBeyondASignedWordAreRefusedBeforeAnythingIsSent)
{
    // The limit applies after the fraction is cut: 32767.9 becomes 32767 and fits, 32768 does not.
    // 65535 is refused although it would fit an unsigned word, because the points are signed.
    const struct {
        float value;
        bool fits;
        int stored;
    } cases[] = {
        {32767.0f, true, 32767},   {32767.9f, true, 32767}, {-32768.0f, true, -32768}, {-32768.9f, true, -32768},
        {32768.0f, false, 0},      {65535.0f, false, 0},    {-32769.0f, false, 0},     {70000.0f, false, 0},
        {std::nanf(""), false, 0}, {INFINITY, false, 0},
    };
    for (int generation : {4, 5, 6}) {
        simulator().removeSlave(1);
        auto d = device(generation);
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << "generation " << generation << " value " << c.value);
            TLutValues table = ramp(1.0f, 0.0f);
            // Point 200 lies in the fourth block of 64 (192 to 255). A check made block by block
            // would have sent the selection and three blocks before meeting it, so the empty write
            // list below proves that the whole table is checked first.
            table.values[200] = c.value;
            // The selector starts on another table than the one to be written, so a selection sent
            // too early would show.
            simulator().setRegister(1, reg(52), 1);
            clearLog();
            if (c.fits) {
                EXPECT_NO_THROW(d->receiveLUT(OID_FlowTicks_0x4000, &table, 2));
                // The register holds the two's complement word, so the cast is needed to get
                // -32768 back from 32768.
                EXPECT_EQ(int16_t(word(reg(56) + 200)), c.stored);
            } else {
                try {
                    d->receiveLUT(OID_FlowTicks_0x4000, &table, 2);
                    ADD_FAILURE() << "taken";
                } catch (const CExceptions &e) {
                    // The last record is the outermost one and names the method; the first is the
                    // cause, with the offending value and its index.
                    EXPECT_EQ(e.last().getMessage(),
                              className(generation) + "::receiveLUT: " + SLanguageManager::getText(516));
                    EXPECT_EQ(e.first().getMessage(),
                              SLanguageManager::getText(1340).arg(lutValueText(c.value)).arg(200));
                }
                EXPECT_TRUE(writes().empty()) << "not even the table selection";
                EXPECT_EQ(word(reg(52)), 1);
            }
        }
    }
}

TEST_F(VireoLut, TableWriteBlocksAndWaits)
{
    auto d = device(4);
    TLutValues table = ramp(1.0f, 0.0f);
    table.values[3] = -0.5f; // cut toward zero
    table.values[4] = 7.9f;
    clearLog();
    // The test clock moves by the sleeps and not by real time, so the waits can be compared
    // exactly: 52 + 4 * 1020 = 4132 ms.
    const quint64 before = clock.elapsedMs();
    try {
        d->receiveLUT(OID_FlowTicks_0xC000, &table, 1);
    } catch (const CExceptions &e) {
        FAIL() << messages(e).join('|').toStdString();
    }
    EXPECT_EQ(clock.elapsedMs() - before, 52u + 4u * 1020u); // table select, then four blocks
    // One selection and four blocks of 64 registers make the five writes; the blocks start at
    // offsets 0, 64, 128 and 192.
    const auto w = writes();
    ASSERT_EQ(w.size(), 5u);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(w[size_t(b + 1)].first, reg(57) + 64 * b);
        EXPECT_EQ(w[size_t(b + 1)].second, 16);
    }
    // Rounding down would store -0.5 as -1, which is 65535 in the register, and rounding to
    // nearest would turn 7.9 into 8.
    EXPECT_EQ(word(reg(57) + 3), 0);
    EXPECT_EQ(word(reg(57) + 4), 7);
}

TEST_F(VireoLut, FractionsAreCutUnderEitherDecimalSeparator)
{
    auto d = device(4);
    ui.clear(); // the register file's first load
    // The separator is a program-wide setting, so it is put back after the loop.
    const QChar kept = platform::decimalSeparator();
    for (QChar separator : {QChar('.'), QChar(',')}) {
        platform::setDecimalSeparator(separator);
        TLutValues table = ramp(0.0f, 0.0f);
        // A negative fraction tells cutting from rounding down: -1.75 must become -1, not -2.
        table.values[0] = -1.75f;
        table.values[1] = 2.5f;
        table.values[2] = 12345.9f;
        d->receiveLUT(OID_FlowTicks_0x4000, &table, 1);
        const TLutValues back = d->sendLUT(OID_FlowTicks_0x4000, 1);
        EXPECT_EQ(back.values[0], -1.0f) << separator.toLatin1();
        EXPECT_EQ(back.values[1], 2.0f) << separator.toLatin1();
        EXPECT_EQ(back.values[2], 12345.0f) << separator.toLatin1();
    }
    platform::setDecimalSeparator(kept);
    // A conversion that went through text and failed on the separator could show itself as a
    // message box, so none may have appeared under either one.
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(VireoLut, WrongParameterAndBadEcho)
{
    auto d = device(6);
    // OID_LutCount is not a table, so the read fails with the cause first and the read's own
    // message around it.
    try {
        d->sendLUT(OID_LutCount, 0);
        ADD_FAILURE();
    } catch (const CExceptions &e) {
        EXPECT_EQ(messages(e), (QStringList{SLanguageManager::getText(492), SLanguageManager::getText(493)}));
        EXPECT_EQ(e.first().getFileName(), "CDeviceVireo6");
        EXPECT_EQ(e.first().getClassName(), "CDeviceVireo6");
    }
    auto gen4 = device(4);
    try {
        TLutValues table = ramp(1.0f, 0.0f);
        gen4->receiveLUT(OID_FlowValues, &table, 1);
        ADD_FAILURE();
    } catch (const CExceptions &e) {
        EXPECT_EQ(messages(e), (QStringList{SLanguageManager::getText(498),
                                            "CDeviceVireo4::receiveLUT: " + SLanguageManager::getText(516)}));
    }
    // the third request (the second block) is refused: what went before stays written
    TLutValues table = ramp(2.0f, 1.0f);
    gen4->setValueAsInt(OID_LutAccess, 1, kReport);
    // A late answer with no delay leaves the exchange intact but uses up a fault. Two of them
    // cover the selection and the first block, so the exception queued behind them meets the third
    // request.
    sim::Fault pass;
    pass.kind = sim::FaultKind::lateAnswer;
    pass.delayMs = 0;
    pass.times = 2;
    simulator().injectFault(pass);
    inject(sim::FaultKind::exception);
    try {
        gen4->receiveLUT(OID_LookupTicks, &table, 1);
        ADD_FAILURE();
    } catch (const CExceptions &e) {
        EXPECT_EQ(messages(e), (QStringList{SLanguageManager::getText(497),
                                            "CDeviceVireo4::receiveLUT: " + SLanguageManager::getText(516)}));
        // The instrument's code stays with the cause; the record wrapped around it carries 0.
        EXPECT_EQ(e.first().getCode(), 8);
        EXPECT_EQ(e.last().getCode(), 0);
    }
    // the selection and the first block were taken; the refused second block left no point behind
    EXPECT_EQ(word(reg(55) + 63), 127);
    // Point i of this ramp is 1 + 2 * i, so the refused block would have put 129 at point 64 and
    // 255 at point 127, its first and last registers.
    EXPECT_NE(word(reg(55) + 64), 129);
    EXPECT_NE(word(reg(55) + 127), 255);
}

TEST_F(VireoLut, ShortBlockIsReported)
{
    for (int generation : {4, 3}) {
        SCOPED_TRACE(generation);
        simulator().removeSlave(1);
        auto d = device(generation);
        // The counter must rise by exactly one, so a short block counts as a single failure.
        const int failures = d->getInterface()->failureCount;
        if (generation == 4) {
            // the table selection's write goes through, the first block comes back short
            sim::Fault pass;
            pass.kind = sim::FaultKind::lateAnswer;
            pass.delayMs = 0;
            simulator().injectFault(pass);
        }
        // For generation 3 nothing is queued ahead of this fault, so it meets the first request of
        // the read.
        inject(sim::FaultKind::shortAnswer);
        try {
            d->sendLUT(OID_FlowTicks_0x4000, 1);
            ADD_FAILURE() << "a short block passed";
        } catch (const CExceptions &e) {
            const int text = generation == 3 ? 509 : 493;
            // Both texts are joined in one record here, unlike the refused write above, which
            // yields two.
            EXPECT_EQ(messages(e), QStringList{SLanguageManager::getText(text) + SLanguageManager::getText(481)});
        }
        EXPECT_EQ(d->getInterface()->failureCount, failures + 1);
    }
}

TEST_F(VireoLut, LostPortDuringWritePassesDuringReadIsWrapped)
{
    auto d = device(5);
    TLutValues table = ramp(1.0f, 0.0f);
    d->setValueAsInt(OID_LutAccess, 1, kReport);
    // With a count of -1 the fault does not run out and stays until clearFaults().
    inject(sim::FaultKind::shortAnswer, -1);
    // the selection write is the eleventh failure: the port is lost there
    d->getInterface()->failureCount = 10;
    // CPortLost must leave receiveLUT as it is, not wrapped into a CExceptions list.
    EXPECT_THROW(d->receiveLUT(OID_FlowTicks_0x4000, &table, 1), CPortLost);
    simulator().clearFaults();
    // The counter goes back to zero and the selector is set before the fault returns, so that the
    // read below starts from the same state as the write did.
    d->getInterface()->failureCount = 0;
    d->setValueAsInt(OID_LutAccess, 1, kReport);
    inject(sim::FaultKind::shortAnswer, -1);
    try {
        d->getInterface()->failureCount = 10;
        d->sendLUT(OID_FlowTicks_0x4000, 1);
        ADD_FAILURE();
    } catch (const CExceptions &e) {
        // The same loss during a read arrives as an ordinary error list, so a caller of sendLUT
        // cannot tell it by the exception type.
        EXPECT_EQ(messages(e), QStringList{SLanguageManager::getText(493) + SLanguageManager::getText(481)});
    } catch (const CPortLost &) {
        ADD_FAILURE() << "a read lets the lost port through";
    }
}

TEST_F(VireoLut, TextFormOfATable)
{
    auto d = device(6);
    QString text;
    // Every number is followed by a semicolon, the last one too, and point 0 gets the 1.
    for (int i = 1; i <= 256; ++i)
        text += QString::number(i) + ';';
    d->receiveLUTFromString(OID_FlowTicks_0xC000, text, 1);
    const TLutValues back = d->sendLUT(OID_FlowTicks_0xC000, 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(back.values[i], float(i + 1)) << i;
    EXPECT_EQ(d->getLUTAsString(OID_FlowTicks_0xC000, 1).left(8), "1;2;3;4;");
}

TEST_F(VireoLut, Generation3TablesOf129Floats)
{
    auto d = device(3);
    TLutValues table;
    // Eighths are exact in binary, so the floats can be compared without tolerance. The 99 beyond
    // point 128 marks values that must not be transferred: they read back as 0.
    for (int i = 0; i < 256; ++i)
        table.values[i] = i < 129 ? float(i) / 8.0f - 3.0f : 99.0f;
    table.format = 3;
    clearLog();
    d->receiveLUT(OID_FlowTicks_0x4000, &table, 2);
    const auto w = writes();
    // 129 floats in blocks of three give 43 writes, and the unlock makes 44. A float takes two
    // registers, so the blocks lie 6 apart and the last starts 6 * 42 = 252 after the first.
    ASSERT_EQ(w.size(), 44u); // the unlock, then 43 blocks of three floats
    EXPECT_EQ(w[0].first, reg(86));
    EXPECT_EQ(w[1].first, reg(96) + 596);
    EXPECT_EQ(w[43].first, reg(96) + 596 + 6 * 42);
    const TLutValues back56 = d->sendLUT(OID_FlowTicks_0x4000, 2);
    // In this generation the table written under one parameter reads back the same under the
    // other.
    const TLutValues back96 = d->sendLUT(OID_FlowValues, 2);
    EXPECT_EQ(back56.format, 3);
    for (int i = 0; i < 129; ++i) {
        ASSERT_EQ(back56.values[i], table.values[i]) << i;
        ASSERT_EQ(back96.values[i], table.values[i]) << i;
    }
    for (int i = 129; i < 256; ++i)
        ASSERT_EQ(back56.values[i], 0.0f) << i;
    // table 0 stands for the selected table
    d->setValueAsString(OID_LutAccess, "2", kReport);
    EXPECT_EQ(d->sendLUT(OID_FlowTicks_0xC000, 0).values[5], table.values[5]);

    // LookupTicks is the fixed scale: no traffic to read it, only the unlock to write it
    clearLog();
    const TLutValues ticks = d->sendLUT(OID_LookupTicks, 1);
    // The three points checked fit 256 * i - 32512: point 127 gives 32512 - 32512 = 0 and point
    // 255 gives 65280 - 32512 = 32768.
    EXPECT_EQ(ticks.values[0], -32512.0f);
    EXPECT_EQ(ticks.values[127], 0.0f);
    EXPECT_EQ(ticks.values[255], 32768.0f);
    EXPECT_EQ(ticks.format, 3);
    EXPECT_TRUE(log().empty());
    d->receiveLUT(OID_LookupTicks, &table, 1);
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].first, reg(86));
}

TEST_F(VireoLut, PidSetsWrittenInOrderAndSelectorsRestored)
{
    auto d = device(4);
    // The selectors start at numbers other than 4, the last set written, so a missing restore
    // would show.
    simulator().setRegister(1, reg(78), 2);
    simulator().setRegister(1, reg(195), 1);
    TPidSets sets;
    // Each value tells its place: 31.5 is set 3, value 1, so a swapped set or value cannot pass
    // unnoticed.
    for (int s = 0; s < 10; ++s)
        for (int v = 0; v < 4; ++v)
            sets.sets[s][v] = float(s * 10 + v) + 0.5f;
    clearLog();
    d->setPIDSets(sets);
    EXPECT_EQ(word(reg(78)), 2);
    EXPECT_EQ(word(reg(195)), 1);
    // the flow selector's writes: sets 0 to 4, then the number it had
    std::vector<uint16_t> flowSelections;
    // In a single-register write the bytes 4 and 5 of the frame hold the value, high byte first;
    // the function check keeps reads of the selector out.
    for (const auto &r : log())
        if (r.reg == reg(78) && r.function == 6)
            flowSelections.push_back(uint16_t((r.frame[4] << 8) | r.frame[5]));
    EXPECT_EQ(flowSelections, (std::vector<uint16_t>{0, 1, 2, 3, 4, 2}));
    // set 3 in flow set 3, set 8 in pressure set 3
    d->setValueAsInt(OID_PidAccess, 3, kReport);
    // The order within a set is Kp, Kd, Ki, N, with Kd ahead of Ki. Set 3 thus gives 3 * 10 + 0 +
    // 0.5 = 30.5 for Kp.
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Kp, kReport)), 30.5f); // Kp
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Kd, kReport)), 31.5f); // Kd
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Ki, kReport)), 32.5f); // Ki
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_N, kReport)), 33.5f);  // N
    d->setValueAsInt(OID_Press_PIDAccess, 3, kReport);
    // Sets 5 to 9 go to the pressure sets 0 to 4, so pressure set 3 holds set 8 and its Kp is
    // 80.5.
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Press_Kp, kReport)), 80.5f);
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Press_Kd, kReport)), 81.5f);
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Press_Ki, kReport)), 82.5f);
    EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Press_N, kReport)), 83.5f);

    // pressure values equal across sets are still written to every set
    TPidSets same;
    for (int s = 0; s < 10; ++s)
        for (int v = 0; v < 4; ++v)
            same.sets[s][v] = 7.0f;
    d->setPIDSets(same);
    // The first transfer left 53.5 to 93.5 here, so a set passed over because its value equals the
    // one just written would still show its old number.
    for (int s = 0; s < 5; ++s) {
        d->setValueAsInt(OID_Press_PIDAccess, s, kReport);
        EXPECT_FLOAT_EQ(float(d->getValueAsFloat(OID_Press_N, kReport)), 7.0f) << s;
    }

    auto gen3 = device(3);
    clearLog();
    // Generation 3 takes the call without an error and sends nothing.
    gen3->setPIDSets(sets);
    EXPECT_TRUE(log().empty());
}

} // namespace

TEST_F(VireoLut, NothingIsReadOrWrittenBehindARefusedSelection)
{
    // A refused table or PID-set selection leaves the instrument on another table or set: what
    // follows would read or overwrite that one, the calibration in use among them.
    struct Case {
        const char *what;
        int selector;
        int function; // the selection's write: one register (6) or several (16)
        // The lambdas hold the table and the sets by reference, so both must outlive the cases.
        std::function<void(CDeviceNew &)> run;
    };
    TLutValues table = ramp(1.0f, 0.0f);
    TPidSets sets;
    for (int s = 0; s < 10; ++s)
        for (int v = 0; v < 4; ++v)
            sets.sets[s][v] = 1.5f;
    const Case cases[] = {
        {"table read", 52, 16, [](CDeviceNew &d) { d.sendLUT(OID_FlowTicks_0x4000, 2); }},
        {"table write", 52, 16, [&](CDeviceNew &d) { d.receiveLUT(OID_FlowTicks_0x4000, &table, 2); }},
        {"flow PID sets", 78, 6, [&](CDeviceNew &d) { d.setPIDSets(sets); }},
        {"pressure PID sets", 195, 16, [&](CDeviceNew &d) { d.setPIDSets(sets); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        simulator().removeSlave(1);
        auto d = device(4);
        // The fault is tied to one register and one function code, so other requests, such as
        // reading the selector, are answered as usual and the selection's write alone is refused.
        sim::Fault refuse;
        refuse.kind = sim::FaultKind::exception;
        refuse.exceptionCode = 3;
        refuse.onlyRegister = reg(c.selector);
        refuse.onlyFunction = c.function;
        refuse.times = -1;
        simulator().injectFault(refuse);
        clearLog();
        EXPECT_THROW(c.run(*d), CExceptions);
        bool behindTheRefusal = false;
        bool refused = false;
        // Requests ahead of the refusal are allowed, and so is a further write to the same
        // selector, which the continue passes over. Any other request after the refusal fails the
        // case.
        for (const auto &r : log()) {
            if (r.reg == reg(c.selector) && r.function == c.function) {
                refused = true;
                continue;
            }
            // the pressure sets come after the flow sets, which the instrument took
            if (refused)
                behindTheRefusal = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_FALSE(behindTheRefusal) << "an exchange followed the refused selection";
        // This fault does not wear out, so it has to be removed before the next case.
        simulator().clearFaults();
    }
}
