#pragma once
// A calibrated generation-4 instrument on the simulator, listed and polled by the communication
// controller's bus, and a hand correction document bound to it with measurement lines that the
// adjust library can use: the ground of the tests of the document's operations and of the process
// window. The clock steps on every sleep, so the waits around the restart cost no time.

#include "ContainerLine.h"

#include "CCommController.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "LUT.h"
#include "OstraLine.h"
#include "ServedWait.h"
#include "SimRegisters.h"
#include "TDocLookupVonHand.h"
#include "VireoInstrument.h"
#include "WaitUntil.h"

#include <QFile>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lookuptest {

using testsupport::waitUntil;

const QString kSerial = QStringLiteral("40012345");
constexpr uint8_t kAddress = 1;
const QString kOstraSerial = QStringLiteral("20012345");

// A generation-4 instrument made adjustable before it goes on the line: four calibrated tables and
// the behaviour that switches and restarts them (nullptr where that cannot be given).
inline std::shared_ptr<sim::VireoBehaviour> giveAdjustableTables(sim::DbInstrument& instrument)
{
    instrument.image.registers[testsupport::registerAddress(instrument, 58)] = 4;
    std::shared_ptr<sim::VireoBehaviour> behaviour = sim::giveVireoBehaviour(instrument);
    if (!behaviour || !sim::giveCalibratedTables(instrument, *behaviour))
        return nullptr;
    return behaviour;
}

// The instrument on the line shows a slot's table in use with the curves of a calibrated
// instrument: rising ticks and flows over the whole range.
inline void showCurves(sim::InstrumentSimulator& line, const sim::DbInstrument& instrument, uint8_t address, int slot)
{
    auto reg = [&](int id) { return testsupport::registerAddress(instrument, id); };
    for (int id : {52, 87})
        line.setRegister(address, reg(id), uint16_t(slot));
    for (int i = 0; i < 256; ++i) {
        line.setRegister(address, uint16_t(reg(55) + i), uint16_t(int16_t((i - 127) * 256)));
        for (int id : {56, 57})
            line.setRegister(address, uint16_t(reg(id) + i), uint16_t(int16_t((i - 127) * 250 + id)));
    }
}

// The same table curves but for the two end points, which every upload sets to the table's end marks.
inline bool sameCurves(const std::vector<std::vector<uint16_t>>& a, const std::vector<std::vector<uint16_t>>& b)
{
    for (size_t c = 0; c < a.size(); ++c)
        if (!std::equal(a[c].begin(), a[c].begin() + 254, b[c].begin()))
            return false;
    return true;
}

// The first point (0 to 253) at which the instrument's three curves (55, 56, 57) differ from what
// lines measuring gain times the instrument's reading ask for: the flow curves' points times the
// gain, rounded to a whole tick and kept within the table's full scale, and the lookup ticks as they
// were; -1 when none differs. The curves of showCurves hold no point whose product ends in a half.
inline int firstPointNotCorrectedBy(double gain, const std::vector<std::vector<uint16_t>>& original,
                                    const std::vector<std::vector<uint16_t>>& adjusted, std::string* why)
{
    for (size_t c = 0; c < 3; ++c)
        for (int i = 0; i < 254; ++i) {
            const double v = int16_t(original[c][size_t(i)]);
            const double expected = c == 0 ? v : std::clamp(std::round(v * gain), -32512.0, 32512.0);
            const int shown = int16_t(adjusted[c][size_t(i)]);
            if (shown != expected) {
                *why = "curve " + std::to_string(55 + c) + " point " + std::to_string(i) + ": " +
                       std::to_string(shown) + " for " + std::to_string(int(expected));
                return i;
            }
        }
    return -1;
}

class LookupLine : public containertest::ContainerLine
{
public:
    // The instrument with four tables, slot in use; then the bus restores and polls it, and the
    // document is bound to it.
    void start(int slot = 2)
    {
        QString error;
        ASSERT_TRUE(
            sim::buildDbInstrument(folder.path(), QStringLiteral("4.4.12"), kAddress, kSerial, &instrument, &error))
            << error.toStdString();
        behaviour = giveAdjustableTables(instrument);
        ASSERT_TRUE(behaviour);
        line->simulator().addSlave(instrument.image);
        showCurves(sim(), instrument, kAddress, slot);
        saveSection(kSerial, 4, QString::number(kAddress), QStringLiteral("1"));
        pollAndBind(kSerial, 100.0f, enumDeviceType::Vireo4);
        sim().clearLog();
        ui.clear();
    }
    // The Ostra instrument of the simulator's factory image on COM2 instead, polled by the bus, and
    // the document bound to it.
    void startOstra()
    {
        ostra = std::make_unique<testsupport::OstraLine>(staticIniFile(), QStringLiteral("COM2"));
        staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
        staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
        saveSection(kOstraSerial, 2, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("COM2"));
        pollAndBind(kOstraSerial, 10.0f, enumDeviceType::Ostra2);
        ostra->simulator().clearLog();
        ui.clear();
    }
    // The bus restores and polls the saved instrument; the document is bound to it with lines
    // measured 2 % low against the reference.
    void pollAndBind(const QString& serial, float range, enumDeviceType type)
    {
        comm = std::make_unique<CCommController>(container());
        comm->startBus();
        // The restore is handed to the bus at once instead of at the machine's first tick: the
        // fixture is not about the tick, which hands the polling steps from then on. The restore's
        // end is its last report: taken as soon as it comes.
        comm->tick();
        ASSERT_TRUE(testsupport::waitUntilServed([this] { return comm->state() == COMM_STATE_POLLING; }))
            << comm->state();
        doc = std::make_unique<TDocLookupVonHand>();
        doc->SetSettings({10, 100, 6});
        doc->SelectDeviceFile(serial.toInt());
        doc->OpenForDevice(doc->GetFile(),
                           {serial.toInt(), QStringLiteral("N2"), range, 50.0f, QStringLiteral("ln/min"), type});
        setReadings(1.02f, range);
    }
    // The EEPROM writes the Ostra instrument saw.
    int ostraImageWrites() const
    {
        int n = 0;
        for (const std::string& c : ostra->simulator().commands())
            if (c.rfind("WEEPROM", 0) == 0)
                ++n;
        return n;
    }

    ~LookupLine() override
    {
        if (comm)
            comm->stopBus();
        comm.reset();
        ostra.reset();
    }

    sim::InstrumentSimulator& sim() { return line->simulator(); }
    uint16_t reg(int id) const { return testsupport::registerAddress(instrument, id); }
    uint16_t word(int id, int offset = 0) { return sim().registerValue(kAddress, uint16_t(reg(id) + offset)); }
    // The 256 words of a table curve as the instrument shows them now.
    std::vector<uint16_t> curve(int id) { return sim().registerValues(kAddress, reg(id), 256); }

    // Every line measured: the reference read gain times the instrument's reading (0: no usable line).
    void setReadings(float gain, float range = 100.0f)
    {
        for (TListElement& e : doc->GetElementList()) {
            const float dut = e.GetNominal() * 0.01f * range;
            e.SetDUT(dut);
            e.SetReference(dut * gain);
        }
        doc->SetModified(true);
    }

    // Adds a line below 1 % of the range far off its reference at the list's end: 0.375 for 0.5 at
    // the range of 50 that the instrument's table gives the adjust run. The run leaves it out. Returns
    // the text that names the line, with the decimal mark in force when the operation runs.
    QString addLineOffTheZero()
    {
        TListElement low(doc.get(), 0.75f);
        low.SetDUT(0.375f);
        low.SetReference(0.5f);
        doc->GetElementList().append(low);
        doc->SetModified(true);
        return text(560).arg(QString::number(doc->GetElementList().size()),
                             formatFloat(QStringLiteral("%f"), 0.75 * double(doc->getRange()) * 0.01),
                             formatFloat(QStringLiteral("%f"), 0.375), formatFloat(QStringLiteral("%f"), 0.5));
    }

    // Runs one operation to its end and returns how it ended.
    TLookupOutcome run(TLookupAction action)
    {
        QObject context;
        bool ended = false;
        TLookupOutcome outcome;
        EXPECT_TRUE(doc->StartOperation(action, comm.get(), &context, [&](const TLookupOutcome& o) {
            outcome = o;
            ended = true;
        }));
        // the operation's report is the last thing its job posts: taken as soon as it comes
        EXPECT_TRUE(testsupport::waitUntilServed([&] { return ended; })) << "the operation never reported";
        return outcome;
    }

    // Requests of the log to a register of an order id (function 3: reads; 6 and 16: writes).
    int requestsTo(int id, std::initializer_list<int> functions) const
    {
        int n = 0;
        const uint16_t r = testsupport::registerAddress(instrument, id);
        for (const sim::LoggedRequest& q : line->simulator().requestLog())
            for (int f : functions)
                if (q.address == kAddress && q.function == f && q.reg == r)
                    ++n;
        return n;
    }
    int writesTo(int id) const { return requestsTo(id, {6, 16}); }
    // The values written to a one-word register, in order.
    std::vector<int> valuesWrittenTo(int id) const
    {
        std::vector<int> list;
        const uint16_t r = testsupport::registerAddress(instrument, id);
        for (const sim::LoggedRequest& q : line->simulator().requestLog()) {
            if (q.address != kAddress || q.reg != r || (q.function != 6 && q.function != 16))
                continue;
            const size_t at = q.function == 6 ? 4 : 7;
            list.push_back(q.frame.size() > at + 1 ? (q.frame[at] << 8) | q.frame[at + 1] : -1);
        }
        return list;
    }
    // Table writes of the three curves.
    int tableWrites() const { return writesTo(55) + writesTo(56) + writesTo(57); }

    void refuse(int id, int function, int times = -1)
    {
        sim::Fault f;
        f.kind = sim::FaultKind::exception;
        f.exceptionCode = 4;
        f.times = times;
        f.onlyAddress = kAddress;
        f.onlyRegister = reg(id);
        f.onlyFunction = function;
        sim().injectFault(f);
    }

    static bool hasSection(const QString& file, const QString& section)
    {
        platform::CIniFile ini(file);
        return ini.sectionExists(section);
    }

    // The polling goes on: requests come in again after the log was cleared.
    bool pollingGoesOn()
    {
        sim().clearLog();
        return waitUntil([this] { return !sim().requestLog().empty(); }) && !comm->isPollingPaused();
    }

    QString text(int n) const { return SLanguageManager::getText(n); }

    sim::DbInstrument instrument;
    std::shared_ptr<sim::VireoBehaviour> behaviour;
    std::unique_ptr<CCommController> comm;
    std::unique_ptr<TDocLookupVonHand> doc;
    std::unique_ptr<testsupport::OstraLine> ostra;
};

} // namespace lookuptest
