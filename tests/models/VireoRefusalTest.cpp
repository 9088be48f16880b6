// What the Vireo models make of answers that are no answer: refusals (exception answers), garbled
// and short frames on every read road, broadcasts that nobody answers, values a register cannot hold,
// bus addresses the instrument does not take, and the frame gap kept on every road.

#include "CDeviceVireo3.h"
#include "CDeviceVireo4.h"
#include "CException.h"
#include "CModbus.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "VireoLine.h"

#include <climits>
#include <functional>

using namespace vireotest;

namespace {

// The conversion's message in the language shown.
QString notAnInteger(const char *text) { return SLanguageManager::getText(1350).arg(QLatin1String(text)); }
QString notAFloat(const char *text) { return SLanguageManager::getText(1351).arg(QLatin1String(text)); }

// What a whole-number read ended with: its value, or the text of its refusal.
template <typename T>
struct Read {
    bool refused = false;
    T value = 0;
    QString text;
};
using IntRead = Read<int>;
template <typename T>
Read<T> readOf(const std::function<T()> &read)
{
    Read<T> r;
    try {
        r.value = read();
    } catch (const CRefusal &refusal) {
        r.refused = true;
        r.text = refusal.getText();
    }
    return r;
}

// The program's decimal mark for a scope, the other one as the thousands separator.
struct DecimalMark : platform::ScopedFormatSettings {
    explicit DecimalMark(QChar mark)
        : platform::ScopedFormatSettings(mark, mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'))
    {}
};

class VireoRefusal : public VireoLine
{
protected:
    std::unique_ptr<CDeviceVireo> device(int generation, int address = 1)
    {
        addInstrument(generation == 3 ? QStringLiteral("3.1.09") : QStringLiteral("4.4.12"), uint8_t(address));
        if (generation == 3)
            return makeDevice<CDeviceVireo3>(address, true);
        return makeDevice<CDeviceVireo4>(address, true);
    }

    // A fault aimed at one request: this function code at this start register.
    void injectAt(sim::FaultKind kind, int function, uint16_t reg, uint8_t exceptionCode = 2)
    {
        sim::Fault f;
        f.kind = kind;
        f.onlyFunction = function;
        f.onlyRegister = reg;
        f.exceptionCode = exceptionCode;
        simulator().injectFault(f);
    }
};

struct ReadRoad {
    const char *name;
    uint16_t reg; // the start register the road asks
    std::function<QStringList()> read;
};

TEST_F(VireoRefusal, AFailedReadIsAFailedReadOnEveryRoad)
{
    const sim::FaultKind faults[] = {sim::FaultKind::exception, sim::FaultKind::badCrc, sim::FaultKind::shortAnswer,
                                     sim::FaultKind::wrongAddress, sim::FaultKind::wrongFunction};
    for (int generation : {4, 3}) {
        simulator().removeSlave(1);
        auto d = device(generation);
        const uint16_t r42 = reg(42);
        std::vector<ReadRoad> roads = {
            {"getValueAtAddress", r42, [&] { return QStringList{d->getValueAtAddress(r42, CAST_UINT16_B, kReport)}; }},
            {"getValueList of a plain parameter", r42, [&] { return d->getValueList(OID_AlarmDelay, kReport); }},
        };
        if (generation != 3) {
            roads.push_back({"getValueAsString of a stored parameter", r42,
                             [&] { return QStringList{d->getValueAsString(OID_AlarmDelay, kReport)}; }});
            roads.push_back(
                {"readValueFromDevice", r42, [&] { return QStringList{d->readValueFromDevice(OID_AlarmDelay)}; }});
            roads.push_back({"getValueList of the live block", reg(503),
                             [&] { return d->getValueList(kLiveValueBlock, kReport); }});
        }
        for (const ReadRoad &road : roads) {
            for (sim::FaultKind kind : faults) {
                SCOPED_TRACE(::testing::Message()
                             << "generation " << generation << ", " << road.name << ", fault " << int(kind));
                if (d->getParamStore())
                    d->getParamStore()->SetValue(QString(), 42);
                const int failuresBefore = d->getInterface()->failureCount;
                clearLog();
                injectAt(kind, 3, road.reg);
                // no value, never a "0" in its place; a refusal says so with its code
                try {
                    const QStringList got = road.read();
                    ADD_FAILURE() << "read as " << got.join(' ').toStdString();
                } catch (const CReadFailed &failed) {
                    const bool refused = kind == sim::FaultKind::exception;
                    EXPECT_EQ(failed.outcome(),
                              refused ? TReadResult::Outcome::Refused : TReadResult::Outcome::NoAnswer);
                    EXPECT_EQ(failed.code(), refused ? 2 : 0);
                }
                ASSERT_EQ(log().size(), 1u);
                EXPECT_TRUE(log()[0].answered);
                // slave 1 refusing a read: function 3 with bit 7, code 2
                if (kind == sim::FaultKind::exception) {
                    EXPECT_EQ(log()[0].answer, (std::vector<uint8_t>{0x01, 0x83, 0x02, 0xC0, 0xF1}));
                }
                // a short or garbled answer counts toward a lost port, a refusal (an answer) does not;
                // a failed read stores nothing
                EXPECT_EQ(d->getInterface()->failureCount,
                          kind == sim::FaultKind::exception ? failuresBefore : failuresBefore + 1);
                d->getInterface()->failureCount = 0;
                if (d->getParamStore()) {
                    EXPECT_EQ(d->getParamStore()->GetValue(42), "");
                }
                // the line is clean for the next read
                clearLog();
                EXPECT_EQ(d->getValueAtAddress(r42, CAST_UINT16_B, kReport), "5");
            }
        }
    }
}

TEST_F(VireoRefusal, ARefusedReadOfTheSerialNumberNeverRenamesTheDevice)
{
    auto d = device(4);
    ASSERT_EQ(d->getValueAsString(OID_SerialNumber, kReport), "40012345");
    for (uint8_t code : {uint8_t(1), uint8_t(2), uint8_t(4)}) {
        injectAt(sim::FaultKind::exception, 3, reg(17), code);
        EXPECT_THROW(d->getValueAsString(OID_SerialNumber, kReport), CReadFailed);
        EXPECT_EQ(d->getName(), "40012345");
        EXPECT_EQ(d->getParamStore()->GetValue(17), "40012345");
        EXPECT_TRUE(d->lastExchangeRefused());
        EXPECT_EQ(d->lastExceptionCode(), code);
    }
}

TEST_F(VireoRefusal, NoBroadcastWaitsForAnAnswerOrCountsAFailure)
{
    addInstrument("4.4.12", 1);
    auto d = makeDevice<CDeviceVireo4>(0);
    struct Road {
        const char *name;
        bool write;
        std::function<QString()> call;
    };
    const uint16_t r42 = reg(42);
    const Road roads[] = {
        {"setValueAsString", true, [&] { return QString::number(d->setValueAsString(OID_AlarmDelay, "9", kReport)); }},
        {"setValueAtAddress", true,
         [&] { return QString::number(d->setValueAtAddress("9", r42, CAST_UINT16_B, kReport)); }},
        {"writeValue", true, [&] { return QString::number(d->writeValue(OID_AlarmDelay, "9", kReport)); }},
        {"writeValueAtAddress", true,
         [&] { return QString::number(d->writeValueAtAddress("9", r42, CAST_UINT16_B, kReport)); }},
        {"getValueAsString", false, [&] { return d->getValueAsString(OID_FlowIst, kReport); }},
        {"readValueFromDevice", false, [&] { return d->readValueFromDevice(OID_AlarmDelay); }},
        {"getValueAtAddress", false, [&] { return d->getValueAtAddress(r42, CAST_UINT16_B, kReport); }},
        {"getValueList", false, [&] { return d->getValueList(kLiveValueBlock, kReport).join(';'); }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        simulator().setRegister(1, r42, 5);
        clearLog();
        // more than the ten failures in a row that mark a port as lost
        for (int i = 0; i < 12; ++i) {
            try {
                const QString got = road.call();
                EXPECT_TRUE(road.write) << "a broadcast read gave " << got.toStdString();
                EXPECT_EQ(got, "0"); // never confirmed
            } catch (const CReadFailed &) {
                EXPECT_FALSE(road.write); // never read
            } catch (const CPortLost &) {
                FAIL() << "a broadcast counted toward a lost port";
            }
            EXPECT_EQ(d->getInterface()->failureCount, 0);
        }
        if (road.write) {
            ASSERT_TRUE(simulator().waitForRequests(12, 60000));
            EXPECT_EQ(log()[0].address, 0);
            EXPECT_EQ(word(r42), 9); // the instrument took it all the same
        } else {
            EXPECT_TRUE(log().empty()) << "a read has no broadcast form";
        }
    }
}

TEST_F(VireoRefusal, AValueTheRegisterCannotHoldIsNeverSent)
{
    auto d = device(4);
    const uint16_t r42 = reg(42);
    struct Road {
        const char *name;
        std::function<bool()> call; // false or a thrown error list: refused
        QString message;
    };
    const Road roads[] = {
        {"setValueAsString above uint 16", [&] { return d->setValueAsString(OID_AlarmDelay, "70000", kReport); },
         notAnInteger("70000")},
        {"setValueAsString below uint 16", [&] { return d->setValueAsString(OID_AlarmDelay, "-1", kReport); },
         notAnInteger("-1")},
        {"writeValue above uint 16", [&] { return d->writeValue(OID_AlarmDelay, "65536", kReport); },
         notAnInteger("65536")},
        {"setValueAtAddress above int 16", [&] { return d->setValueAtAddress("40000", r42, CAST_INT16, kReport); },
         notAnInteger("40000")},
        {"setValueAtAddress of a float as int 16",
         [&] { return d->setValueAtAddress("1e10", r42, CAST_INT16, kReport); }, notAnInteger("1e10")},
        {"writeValueAtAddress above int 16", [&] { return d->writeValueAtAddress("40000", r42, CAST_INT16, kReport); },
         notAnInteger("40000")},
        {"setValueAtAddress beyond float 32",
         [&] { return d->setValueAtAddress("1e39", reg(25), CAST_FLOAT32, kReport); }, notAFloat("1e39")},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        ui.clear();
        clearLog();
        bool refused = false;
        try {
            refused = !road.call();
        } catch (const CExceptions &e) {
            refused = true;
            EXPECT_EQ(e.first().getMessage(), road.message);
        }
        EXPECT_TRUE(refused);
        EXPECT_TRUE(log().empty()) << "a refused value reached the instrument";
        EXPECT_EQ(word(r42), 5);
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.messageBoxes().first().text, road.message);
        EXPECT_EQ(d->getParamStore()->GetValue(42), "");
    }
    // the ends of the range go through
    EXPECT_TRUE(d->setValueAtAddress("-32768", r42, CAST_INT16, kReport));
    EXPECT_EQ(word(r42), 0x8000);
    EXPECT_TRUE(d->setValueAsString(OID_AlarmDelay, "65535", kReport));
    EXPECT_EQ(word(r42), 0xFFFF);
}

TEST_F(VireoRefusal, TheInstrumentTakesOnlyBusAddressesOneTo247)
{
    auto d = device(4, 5);
    struct Case {
        int address;
        bool taken;
    };
    for (const Case &c : {Case{0, false}, Case{248, false}, Case{255, false}, Case{247, true}, Case{1, true}}) {
        SCOPED_TRACE(c.address);
        const int before = d->getModbusAddress();
        clearLog();
        EXPECT_EQ(d->changeModbusAddress(c.address), c.taken);
        ASSERT_EQ(log().size(), 1u);
        if (c.taken) {
            EXPECT_EQ(d->getModbusAddress(), c.address);
            EXPECT_TRUE(simulator().hasSlave(uint8_t(c.address)));
            EXPECT_FALSE(simulator().hasSlave(uint8_t(before)));
        } else {
            // refused as an illegal data value; the instrument and the device stay where they were
            EXPECT_EQ(log()[0].answer.size(), 5u);
            EXPECT_EQ(log()[0].answer[2], 3);
            EXPECT_EQ(d->getModbusAddress(), before);
            EXPECT_TRUE(simulator().hasSlave(uint8_t(before)));
        }
    }
}

TEST_F(VireoRefusal, EveryRoadKeepsTheFrameGap)
{
    // The clock steps, so the models' own pauses take no real time: only the port's frame gap
    // stands between one frame and the next on the 9600 bit/s wire of a strict instrument. The
    // stepping clock keeps that gap real because the instrument judges it.
    simulator().setBaudRate(9600);
    simulator().setSilenceCheck(true);
    for (int generation : {3, 4}) {
        SCOPED_TRACE(generation);
        simulator().removeSlave(1);
        auto d = device(generation);
        clearLog();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d->getValueAtAddress(reg(42), CAST_UINT16_B, kReport), QString::number(5 + i));
            EXPECT_TRUE(d->setValueAtAddress(QString::number(6 + i), reg(42), CAST_UINT16_B, kReport));
            EXPECT_TRUE(d->writeValueAtAddress(QString::number(6 + i), reg(42), CAST_UINT16_B, kReport));
            EXPECT_EQ(d->getValueList(OID_AlarmDelay, kReport), QStringList{QString::number(6 + i)});
        }
        EXPECT_EQ(simulator().earlyFrames(), 0u);
        EXPECT_EQ(log().size(), 12u);
        simulator().setRegister(1, reg(42), 5);
    }
}

// A whole number read from a register that holds more than an int (the table identifier, an unsigned
// 32-bit word) is refused with the value and the parameter, never cast: the unset word 0xFFFFFFFF is
// no int. The largest int comes back as it is.
TEST_F(VireoRefusal, AWholeNumberBeyondAnIntIsRefusedNotCast)
{
    auto d = device(4);
    const struct {
        uint16_t high, low;
        const char *text;
        bool taken;
        int value;
    } cases[] = {{0xFFFF, 0xFFFF, "4294967295", false, 0},
                 {0x8000, 0x0000, "2147483648", false, 0},
                 {0x7FFF, 0xFFFF, "2147483647", true, 2147483647},
                 {0x0000, 0x03EA, "1002", true, 1002}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        simulator().setRegisters(1, reg(OID_LookupIdent), {c.high, c.low});
        d->forgetStoredValue(OID_LookupIdent);
        ASSERT_EQ(devicejob::readText(d.get(), OID_LookupIdent), QLatin1String(c.text));
        d->forgetStoredValue(OID_LookupIdent);
        if (c.taken) {
            EXPECT_EQ(devicejob::readInt(d.get(), OID_LookupIdent), c.value);
            continue;
        }
        try {
            const int read = devicejob::readInt(d.get(), OID_LookupIdent);
            ADD_FAILURE() << "read as " << read;
        } catch (const CRefusal &refusal) {
            EXPECT_EQ(refusal.getText(), SLanguageManager::getText(568).arg(QLatin1String(c.text)).arg(53));
        }
    }
}

// An answer that came but is no number is no value: a whole number read from it is refused with the
// parameter and the text, never taken as 0. A decimal answer (a float register) counts truncated,
// under either decimal mark the program may keep.
TEST_F(VireoRefusal, AnAnswerThatIsNoNumberIsRefusedNotReadAsZero)
{
    auto d = device(4);
    // the firmware, a number, in its text
    EXPECT_EQ(devicejob::firmwareText(d.get()), "4.4.12");
    const struct {
        int id;
        uint16_t words[4]; // from the parameter's first register on
        const char *text;  // what the instrument's answer reads as
        bool taken;
        int value;
        double number; // as a number (readFloat)
    } cases[] = {
        {31, {0x4643, 0x2D32, 0, 0}, "FC-2", false, 0, 0}, // a text register
        {31, {0, 0, 0, 0}, "", false, 0, 0},
        {72, {0x7FC0, 0x0000}, "NaN", false, 0, 0}, // a float register
        {72, {0x414C, 0x0000}, "12.75", true, 12, 12.75},
        {72, {0xC0C0, 0x0000}, "-6", true, -6, -6},
    };
    for (QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        DecimalMark format(mark);
        for (const auto &c : cases) {
            const QString text = QString::fromLatin1(c.text).replace(QLatin1Char('.'), mark);
            SCOPED_TRACE(::testing::Message() << "parameter " << c.id << " gives \"" << text.toStdString() << "\"");
            simulator().setRegisters(1, reg(c.id), std::vector<uint16_t>(c.words, c.words + (c.id == 31 ? 4 : 2)));
            d->forgetStoredValue(enumOrderID(c.id));
            ASSERT_EQ(devicejob::readText(d.get(), c.id), text);
            d->forgetStoredValue(enumOrderID(c.id));
            const IntRead read = readOf<int>([&] { return devicejob::readInt(d.get(), c.id); });
            EXPECT_EQ(read.refused, !c.taken) << "read as " << read.value;
            EXPECT_EQ(read.text, c.taken ? QString() : SLanguageManager::getText(1275).arg(c.id).arg(text));
            if (c.taken) {
                EXPECT_EQ(read.value, c.value);
            }
            d->forgetStoredValue(enumOrderID(c.id));
            const Read<double> number = readOf<double>([&] { return devicejob::readFloat(d.get(), c.id); });
            EXPECT_EQ(number.refused, !c.taken) << "read as " << number.value;
            EXPECT_EQ(number.text, c.taken ? QString() : SLanguageManager::getText(1275).arg(c.id).arg(text));
            if (c.taken) {
                EXPECT_DOUBLE_EQ(number.value, c.number);
            }
        }
    }
}

// The whole number of an instrument's text: whole and decimal numbers (with a point or the decimal
// mark kept), each under both marks; texts that are no number, or a number beyond an int, refused.
TEST_F(VireoRefusal, TheWholeNumberOfAReading)
{
    const struct {
        const char *text;
        QChar mark;
        int refusal; // language text of the refusal; 0: taken
        int value;
    } cases[] = {
        {"17", '.', 0, 17},
        {" -5 ", ',', 0, -5},
        {"12.75", '.', 0, 12},
        {"12.75", ',', 0, 12},
        {"12,75", ',', 0, 12},
        {"-0,5", ',', 0, 0},
        {"1E3", '.', 0, 1000},
        {"1,5E1", ',', 0, 15},
        {"2147483647", '.', 0, 2147483647},
        {"-2147483648", ',', 0, INT_MIN},
        {"12,75", '.', 1275, 0},
        {"", '.', 1275, 0},
        {"FC-2", ',', 1275, 0},
        {"NaN", '.', 1275, 0},
        {"12 l/min", '.', 1275, 0},
        {"4294967295", '.', 568, 0},
        {"2147483648", ',', 568, 0},
        {"-1E10", '.', 568, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" under '" << char(c.mark.unicode()) << "'");
        DecimalMark format(c.mark);
        const QString text = QString::fromLatin1(c.text);
        const IntRead read = readOf<int>([&] { return devicejob::intOfReading(7, text); });
        EXPECT_EQ(read.refused, c.refusal != 0) << "read as " << read.value;
        if (c.refusal == 0) {
            EXPECT_EQ(read.value, c.value);
        } else {
            const QString expected = c.refusal == 1275 ? SLanguageManager::getText(1275).arg(7).arg(text.trimmed())
                                                       : SLanguageManager::getText(568).arg(text.trimmed()).arg(7);
            EXPECT_EQ(read.text, expected);
        }
    }
}

} // namespace

// The checked read and write tell how the exchange ended, where the plain ones throw or answer false.
TEST_F(VireoRefusal, ACheckedReadOrWriteTellsHowTheExchangeEnded)
{
    using Outcome = TReadResult::Outcome;
    auto d = device(4);
    const struct {
        const char *name;
        sim::FaultKind fault;
        uint8_t code;
        Outcome outcome;
    } cases[] = {
        {"refused, illegal address", sim::FaultKind::exception, 2, Outcome::Refused},
        {"refused, device failure", sim::FaultKind::exception, 4, Outcome::Refused},
        {"silent", sim::FaultKind::silence, 0, Outcome::NoAnswer},
        {"garbled", sim::FaultKind::badCrc, 0, Outcome::NoAnswer},
    };
    for (bool write : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (write ? ", write" : ", read"));
            d->getParamStore()->SetValue(QString(), 42);
            injectAt(c.fault, write ? 6 : 3, reg(42), c.code);
            const TReadResult r = write ? d->writeChecked(OID_AlarmDelay, QStringLiteral("9"))
                                        : d->readChecked(OID_AlarmDelay);
            EXPECT_EQ(r.outcome, c.outcome);
            EXPECT_EQ(r.code, c.code);
            if (!write) {
                EXPECT_TRUE(r.value.isEmpty()) << r.value.toStdString();
            }
            simulator().clearFaults();
            d->getInterface()->failureCount = 0;
        }
    }
    simulator().setRegister(1, reg(42), 5);
    d->getParamStore()->SetValue(QString(), 42);
    const TReadResult answered = d->readChecked(OID_AlarmDelay);
    EXPECT_EQ(answered.outcome, Outcome::Answered);
    EXPECT_EQ(answered.value, "5");
    EXPECT_EQ(d->writeChecked(OID_AlarmDelay, QStringLiteral("7")).outcome, Outcome::Answered);
    EXPECT_EQ(word(reg(42)), 7);

    // A line that stopped answering is a lost port, not a refusal.
    d->getParamStore()->SetValue(QString(), 42);
    injectAt(sim::FaultKind::shortAnswer, 3, reg(42));
    d->getInterface()->failureCount = 10;
    const TReadResult lost = d->readChecked(OID_AlarmDelay);
    EXPECT_EQ(lost.outcome, Outcome::PortLost);
    EXPECT_EQ(lost.errorNumber, 10000);
}

// The jobs' helpers: one text rule for a failed read or write, naming the parameter and the
// instrument's exception code; a lost port passes on as the lost port.
TEST_F(VireoRefusal, TheJobHelpersNameTheParameterAndTheRefusal)
{
    auto d = device(4);
    ASSERT_NE(SLanguageManager::getText(827).arg(3), SLanguageManager::getText(827).arg(2));
    d->getParamStore()->SetValue(QString(), 42);
    injectAt(sim::FaultKind::exception, 3, reg(42), 3);
    try {
        devicejob::readText(d.get(), 42);
        FAIL() << "a refused read gave a value";
    } catch (const CRefusal &refusal) {
        EXPECT_EQ(refusal.getText(),
                  SLanguageManager::getText(1178).arg(42) + QLatin1Char(' ') + SLanguageManager::getText(827).arg(3));
    }
    injectAt(sim::FaultKind::exception, 6, reg(42), 2);
    try {
        devicejob::writeText(d.get(), 42, QStringLiteral("4"));
        FAIL() << "a refused write was taken";
    } catch (const CRefusal &refusal) {
        EXPECT_EQ(refusal.getText(),
                  SLanguageManager::getText(1179).arg(42) + QLatin1Char(' ') + SLanguageManager::getText(827).arg(2));
    }
    injectAt(sim::FaultKind::silence, 3, reg(42));
    d->getParamStore()->SetValue(QString(), 42);
    try {
        devicejob::readInt(d.get(), 42);
        FAIL() << "an unanswered read gave a value";
    } catch (const CRefusal &refusal) {
        EXPECT_EQ(refusal.getText(),
                  SLanguageManager::getText(1178).arg(42) + QLatin1Char(' ') + SLanguageManager::getText(106));
    }
    d->getInterface()->failureCount = 0;
    injectAt(sim::FaultKind::shortAnswer, 3, reg(42));
    d->getParamStore()->SetValue(QString(), 42);
    d->getInterface()->failureCount = 10;
    EXPECT_THROW(devicejob::readText(d.get(), 42), CPortLost);
}
