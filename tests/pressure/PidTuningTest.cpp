// The PID tuning views of the graph window against controllers that the simulator plays on a
// pseudo-terminal, through the program's serial code, its bus thread and the recording's hold: the
// slider ranges by firmware, the control-mode list, what opening reads and sends back (the flow
// loop's set and a listed control mode; nothing else),
// a set switch and a write in the order the instrument sees them, inside the hold, with the access
// registers put to 0 after each step of the flow loop and after the pressure loop's write, a refused
// write told, the I term kept in thousandths on
// older firmware without changing a value nobody touched, and the set-point lists and entries under
// both decimal separators.

#include "PressureRunLine.h"

#include "CaptionWalker.h"
#include "ConversionTexts.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocDataLogger.h"
#include "TFormPressureGraph.h"
#include "TIDTransformer.h"
#include "TPidSettingsView.h"
#include "TPidTuning.h"
#include "TPressureControllerPIDSettings.h"
#include "TPressureView.h"
#include "TViewChannelLogger.h"
#include "VireoBehaviour.h"

#include <QChartView>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <QTextStream>

#include <cmath>
#include <cstring>

using namespace pressuretest;
using namespace pidtuning;
using testsupport::waitUntil;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

std::vector<uint16_t> floatWords(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return {uint16_t(u >> 16), uint16_t(u & 0xFFFF)};
}

float wordsFloat(const std::vector<uint16_t> &w, size_t at)
{
    const uint32_t u = (uint32_t(w[at]) << 16) | w[at + 1];
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// ---- the rules, as tables ----

TEST(PidRules, SliderRangesFollowTheFirmwareOnBothSidesOfEachGate)
{
    struct Row {
        const char *firmware;
        int pMin, pMax, iMax, nMax;
        const char *pCaption;
    } flow[] = {{"", 0, 100, 100, 100, "P"},
                {"2.1.09", 0, 100, 100, 100, "P"},
                {"2.2.0", 0, 100, 100, 100, "P"},
                {"2.2.01", 1, 256, 100, 100, "K"},
                {"3.1.05", 1, 256, 100, 100, "K"},
                {"4.3.05", 1, 256, 100, 100, "K"},
                {"4.3.06", 0, 10000, 10000, 8000, "Kp"},
                {"4.10.00", 0, 10000, 10000, 8000, "Kp"},
                {"10.0.00", 0, 10000, 10000, 8000, "Kp"}};
    for (const Row &r : flow) {
        SCOPED_TRACE(r.firmware);
        const TSliderRanges s = flowSliderRanges(QLatin1String(r.firmware));
        EXPECT_EQ(s.term[kTermP].min, r.pMin);
        EXPECT_EQ(s.term[kTermP].max, r.pMax);
        EXPECT_EQ(s.term[kTermP].maxText, QString::number(r.pMax));
        EXPECT_EQ(s.term[kTermP].caption, QLatin1String(r.pCaption));
        EXPECT_EQ(s.term[kTermI].max, r.iMax);
        EXPECT_EQ(s.term[kTermD].max, r.iMax);
        EXPECT_EQ(s.term[kTermN].max, r.nMax);
        EXPECT_TRUE(s.term[kTermN].visible);
    }
    struct PressureRow {
        const char *firmware;
        int max;
        const char *caption;
    } pressure[] = {{"4.3.05", 100, "P"}, {"4.3.06", 10000, "Kp"}, {"6.0.11", 10000, "Kp"}, {"", 100, "P"}};
    for (const PressureRow &r : pressure) {
        SCOPED_TRACE(r.firmware);
        const TSliderRanges s = pressureSliderRanges(QLatin1String(r.firmware));
        for (int term : {kTermP, kTermI, kTermD})
            EXPECT_EQ(s.term[term].max, r.max);
        EXPECT_EQ(s.term[kTermP].caption, QLatin1String(r.caption));
        EXPECT_FALSE(s.term[kTermN].visible);
    }
}

// One convention for I on each side of "4.3.06": what is read and written again is what was read,
// under both decimal separators.
TEST(PidRules, TheITermReadAndWrittenAgainIsTheValueRead)
{
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        platform::setDecimalSeparator(separator);
        const QString point = QString(separator);
        struct Row {
            const char *firmware;
            QString text; // as the instrument gives it
            int shown;
        } rows[] = {{"4.3.05", QStringLiteral("0") + point + QStringLiteral("05"), 50},
                    {"4.3.05", QStringLiteral("0") + point + QStringLiteral("123"), 123},
                    {"4.3.05", QStringLiteral("2"), 2000},
                    {"4.3.06", QStringLiteral("50"), 50},
                    {"4.3.06", QStringLiteral("49") + point + QStringLiteral("2"), 50}};
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(r.firmware) + " " + r.text.toStdString());
            const TTermRule rule = flowTermRule(QLatin1String(r.firmware), kTermI);
            const int shown = shownOf(r.text, rule);
            EXPECT_EQ(shown, r.shown);
            EXPECT_EQ(shownOf(textOf(shown, rule), rule), shown) << textOf(shown, rule).toStdString();
        }
        EXPECT_EQ(shownOf(QStringLiteral("-NaN"), flowTermRule(QStringLiteral("4.3.05"), kTermI)), 0);
        // P rounds up, the pressure terms keep their whole part.
        EXPECT_EQ(shownOf(QStringLiteral("200") + point + QStringLiteral("4"), flowTermRule(QString(), kTermP)), 201);
        EXPECT_EQ(shownOf(QStringLiteral("1") + point + QStringLiteral("5"), pressureTermRule(kTermD)), 1);
    }
    platform::setDecimalSeparator(QLatin1Char('.'));
}

TEST(PidRules, ControlModesAndListEntriesMapBothWays)
{
    const int modes[] = {0, 1, 2, 10, 20, 21, 22, 23};
    for (int index = 0; index < 8; ++index) {
        EXPECT_EQ(controlModeOfIndex(index), modes[index]);
        EXPECT_EQ(indexOfControlMode(modes[index]), index);
    }
    for (int mode : {5, 6, 3, 24, -1})
        EXPECT_EQ(indexOfControlMode(mode), -1) << mode;
    EXPECT_EQ(controlModeOfIndex(-1), -1);
}

// ---- against the simulator ----

const QString kFlowSerial = QStringLiteral("40000007");
constexpr uint8_t kFlowAddress = 7;

class PidTuning : public PressureRunLine
{
protected:
    ~PidTuning() override
    {
        form.reset();
        platform::setDecimalSeparator(QLatin1Char('.'));
    }

    // A flow controller of that firmware (generation 4 unless type says otherwise), listed and made
    // the active instrument.
    void listFlowController(const QString &firmware, enumDeviceType type = enumDeviceType::Vireo4)
    {
        QString error;
        ASSERT_TRUE(sim::buildDbInstrument(folder.path(), firmware, kFlowAddress, kFlowSerial, &flow, &error))
            << error.toStdString();
        vireo = sim::addVireoBehaviour(&flow);
        // the controller function (bit 0 of FunctionsSelected)
        const uint16_t functions = testsupport::registerAddress(flow, OID_FunctionsSelected);
        flow.image.registers[functions] |= 0x0001;
        line->simulator().addSlave(flow.image);
        flowSettings = settingsOf();
        ASSERT_TRUE(container()->addDeviceFromSettings(true, kFlowAddress, flowSettings.get(), type, kFlowSerial));
        container()->setActiveDevice(kFlowSerial);
        ui.clear();
    }
    uint16_t freg(int id) const { return testsupport::registerAddress(flow, id); }
    float flowFloat(int id) const { return testsupport::floatAt(line->simulator(), kFlowAddress, freg(id)); }
    void setFlowFloat(int id, float f) { testsupport::setFloatAt(line->simulator(), kFlowAddress, freg(id), f); }
    uint16_t flowWord(int id) const { return line->simulator().registerValue(kFlowAddress, freg(id)); }
    // The stored values P, I, D, N of a flow PID set that is not shown.
    std::vector<float> storedFlowSet(int set) const
    {
        const std::vector<uint16_t> w = vireo->storedBankWords(freg(78), uint16_t(set), freg(80), 8);
        if (w.size() < 8)
            return {};
        // Kp, Ki, Kd, N lie in this order from Kp on
        return {wordsFloat(w, 0), wordsFloat(w, 2), wordsFloat(w, 4), wordsFloat(w, 6)};
    }
    void bankFlowSet(int set, float kp, float ki, float kd, float n)
    {
        std::vector<uint16_t> words;
        for (float f : {kp, ki, kd, n})
            for (uint16_t w : floatWords(f))
                words.push_back(w);
        vireo->setBankWords(freg(78), uint16_t(set), freg(80), words);
    }

    // The instrument answers every request at reg with the exception code until the faults are cleared.
    void refuseWrites(uint8_t address, uint16_t at, uint8_t code)
    {
        sim::Fault refuse;
        refuse.kind = sim::FaultKind::exception;
        refuse.exceptionCode = code;
        refuse.onlyAddress = address;
        refuse.onlyRegister = at;
        refuse.times = -1;
        line->simulator().injectFault(refuse);
    }

    // Opens the graph window over the active instrument and waits until its view has read it and
    // sent back what it sends back at opening, and the recording has sampled.
    void openWindow()
    {
        form = std::make_unique<TFormPressureGraph>(bus);
        form->show();
        ASSERT_TRUE(waitUntil([&] { return form->TuningView() && form->TuningView()->IsOpened(); }, 60000));
        ASSERT_TRUE(waitUntil([&] { return !form->TuningView()->IsBusy(); }, 60000));
        ASSERT_TRUE(waitUntil([&] { return form->Project()->GetChannel(0)->GetValueCount() >= 2; }, 60000));
    }
    TPidTuningView *view() const { return form->TuningView(); }
    TPidSettingsView *flowView() const { return dynamic_cast<TPidSettingsView *>(form->TuningView()); }
    TPressureControllerPIDSettings *pressureView() const
    {
        return dynamic_cast<TPressureControllerPIDSettings *>(form->TuningView());
    }
    bool waitIdle()
    {
        return waitUntil([&] { return !view()->IsBusy(); }, 60000);
    }

    // The writes on the line since request mark, as (register, first word).
    struct Write {
        uint16_t reg;
        uint16_t word;
        bool operator==(const Write &o) const { return reg == o.reg && word == o.word; }
        friend void PrintTo(const Write &w, std::ostream *out) { *out << w.reg << ":=" << w.word; }
    };
    size_t mark() const { return line->simulator().requestLog().size(); }
    std::vector<Write> writesSince(size_t from, uint8_t address) const
    {
        std::vector<Write> writes;
        const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
        for (size_t i = from; i < log.size(); ++i) {
            const sim::LoggedRequest &r = log[i];
            if (r.address != address || (r.function != 6 && r.function != 16))
                continue;
            // function 6 carries the value at bytes 4-5, function 16 its first word at bytes 7-8
            const size_t at = r.function == 6 ? 4 : 7;
            const uint16_t word = r.frame.size() > at + 1 ? uint16_t(r.frame[at] << 8 | r.frame[at + 1]) : 0;
            writes.push_back({r.reg, word});
        }
        return writes;
    }
    std::vector<uint16_t> writtenRegisters(size_t from, uint8_t address) const
    {
        std::vector<uint16_t> regs;
        for (const Write &w : writesSince(from, address))
            regs.push_back(w.reg);
        return regs;
    }
    // Reads of the recording's sample (the actual flow) between the first and the last write since
    // from: none while the view's job holds the bus.
    int samplesAmidWrites(size_t from, uint8_t address, uint16_t sampleRegister) const
    {
        const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
        size_t first = log.size(), last = 0;
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].address == address && (log[i].function == 6 || log[i].function == 16)) {
                first = std::min(first, i);
                last = i;
            }
        int n = 0;
        for (size_t i = first; i < last; ++i)
            n += log[i].function == 3 && log[i].reg == sampleRegister;
        return n;
    }
    // Whether every write of reg since from is followed, as the instrument's next request, by a
    // read of reg (and there is such a write).
    bool eachWriteReadBack(size_t from, uint8_t address, uint16_t reg) const
    {
        const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
        int writes = 0;
        for (size_t i = from; i < log.size(); ++i) {
            if (log[i].address != address || log[i].reg != reg || (log[i].function != 6 && log[i].function != 16))
                continue;
            ++writes;
            size_t next = i + 1;
            while (next < log.size() && log[next].address != address)
                ++next;
            if (next == log.size() || log[next].function != 3 || log[next].reg != reg)
                return false;
        }
        return writes > 0;
    }
    // A read of a flow set's values as the instrument sees it: the access registers name the active set
    // (LutAccess the table in use), and go to 0 after it.
    std::vector<Write> namedFlowRead(uint16_t set) const
    {
        return {{freg(52), flowWord(87)}, {freg(78), set}, {freg(78), 0}, {freg(52), 0}};
    }
    // What opening a flow controller writes: the active set's values read, the set sent back and its
    // values read so again, then the control mode where the list has it (mode -1: none).
    std::vector<Write> flowOpening(uint16_t set, int mode) const
    {
        std::vector<Write> writes = namedFlowRead(set);
        writes.push_back({freg(52), flowWord(87)});
        writes.push_back({freg(88), set});
        for (const Write &w : namedFlowRead(set))
            writes.push_back(w);
        if (mode >= 0)
            writes.push_back({freg(39), uint16_t(mode)});
        return writes;
    }
    int readsOf(uint8_t address, uint16_t reg, size_t from = 0) const
    {
        int n = 0;
        const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
        for (size_t i = from; i < log.size(); ++i)
            n += log[i].address == address && log[i].function == 3 && log[i].reg == reg;
        return n;
    }

    sim::DbInstrument flow;
    std::shared_ptr<sim::VireoBehaviour> vireo;
    std::unique_ptr<CInterfaceSettings> flowSettings;
    std::unique_ptr<TFormPressureGraph> form;
};

// The flow loop of a 4.3.06 controller tuned while the window records: opening reads the active set
// (each term read twice, the access registers naming it and put to 0 afterwards) and sends back only
// that set and the control mode; choosing a set switches it inside the hold, reads it back and reads
// its values so; writing sends I, D, P, N in that order inside the hold, the changed term with its new
// value and the others exactly as they were, and puts LutAccess and PidAccess to 0 in that order.
TEST_F(PidTuning, TheFlowLoopIsTunedWhileTheWindowRecords)
{
    listFlowController(QStringLiteral("4.3.06"));
    setFlowFloat(80, 200.0f);
    setFlowFloat(81, 50.0f);
    setFlowFloat(79, 0.25f);
    setFlowFloat(82, 10.0f);
    bankFlowSet(2, 310.0f, 41.0f, 2.0f, 12.0f);
    openWindow();
    TPidSettingsView *v = flowView();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->ReglerBox->isVisible());
    const int mode = line->simulator().registerValue(kFlowAddress, freg(39));
    ASSERT_GE(indexOfControlMode(mode), 0);
    const uint16_t lut = flowWord(87);
    EXPECT_EQ(writesSince(0, kFlowAddress), flowOpening(0, mode)) << "opening sends back the set and the mode";
    EXPECT_EQ(readsOf(kFlowAddress, freg(80)), 4) << "a term read twice alike is taken, at the read and the set's";
    EXPECT_EQ(v->PIDBox->currentIndex(), 0);
    EXPECT_EQ(v->Value(kTermP), 200);
    EXPECT_EQ(v->Value(kTermI), 50);
    EXPECT_EQ(v->Value(kTermD), 1);
    EXPECT_EQ(v->Rows[kTermP].slider->maximum(), 10000);
    EXPECT_EQ(v->Rows[kTermN].slider->maximum(), 8000);
    EXPECT_EQ(v->Rows[kTermP].label->text(), QStringLiteral("Kp"));
    EXPECT_EQ(v->Rows[kTermI].edit->text(), QStringLiteral("50"));

    // The user chooses set 3 (index 2).
    size_t from = mark();
    v->PIDBox->setCurrentIndex(2);
    emit v->PIDBox->activated(2);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(flowWord(88), 2);
    EXPECT_EQ(flowWord(78), 0) << "the access registers go to 0";
    EXPECT_EQ(flowWord(52), 0);
    std::vector<Write> switched{{freg(52), lut}, {freg(88), 2}};
    for (const Write &w : namedFlowRead(2))
        switched.push_back(w);
    EXPECT_EQ(writesSince(from, kFlowAddress), switched);
    EXPECT_TRUE(eachWriteReadBack(from, kFlowAddress, freg(88))) << "PidSelect read back";
    EXPECT_EQ(samplesAmidWrites(from, kFlowAddress, freg(OID_FlowIst)), 0) << "inside the hold";
    EXPECT_EQ(v->Value(kTermP), 310);
    EXPECT_EQ(v->Value(kTermI), 41);
    EXPECT_EQ(v->Value(kTermN), 12);

    // The user moves P and writes the set.
    v->Rows[kTermP].slider->setValue(333);
    EXPECT_EQ(v->Rows[kTermP].edit->text(), QStringLiteral("333"));
    from = mark();
    v->ButtonChangePID->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(writesSince(from, kFlowAddress).front(), (Write{freg(52), lut}));
    EXPECT_EQ(writtenRegisters(from, kFlowAddress),
              (std::vector<uint16_t>{freg(52), freg(78), freg(81), freg(79), freg(80), freg(82), freg(52), freg(78)}));
    EXPECT_EQ(samplesAmidWrites(from, kFlowAddress, freg(OID_FlowIst)), 0) << "inside the hold";
    EXPECT_EQ(flowWord(78), 0);
    EXPECT_EQ(flowWord(52), 0);
    EXPECT_EQ(storedFlowSet(2), (std::vector<float>{333.0f, 41.0f, 2.0f, 12.0f}));
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    // The recording went on after the holds.
    const int samples = form->Project()->GetChannel(0)->GetValueCount();
    EXPECT_TRUE(waitUntil([&] { return form->Project()->GetChannel(0)->GetValueCount() >= samples + 2; }, 60000));
}

// Older firmware keeps I in units: the view shows thousandths, P as a gain of 1 to 256. A set written
// without a change leaves every value as it was (also a P with a fraction); a changed I goes back in
// units. Under both decimal separators.
TEST_F(PidTuning, OlderFirmwareKeepsTheITermAndUntouchedValuesAsTheyWere)
{
    listFlowController(QStringLiteral("4.3.05"));
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(std::string(1, char(separator.unicode())));
        platform::setDecimalSeparator(separator);
        setFlowFloat(80, 120.4f);
        setFlowFloat(81, 0.05f);
        setFlowFloat(79, 3.0f);
        setFlowFloat(82, 10.0f);
        openWindow();
        TPidSettingsView *v = flowView();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Rows[kTermP].slider->minimum(), 1);
        EXPECT_EQ(v->Rows[kTermP].slider->maximum(), 256);
        EXPECT_EQ(v->Rows[kTermP].label->text(), QStringLiteral("K"));
        EXPECT_EQ(v->Rows[kTermI].slider->maximum(), 100);
        EXPECT_EQ(v->Rows[kTermI].edit->text(), QStringLiteral("50"));
        EXPECT_EQ(v->Value(kTermP), 121);

        ui.clear();
        v->ButtonChangePID->click();
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
        EXPECT_EQ(flowFloat(81), 0.05f);
        EXPECT_EQ(flowFloat(80), 120.4f);
        EXPECT_EQ(flowFloat(79), 3.0f);

        v->Rows[kTermI].edit->setText(QStringLiteral("70"));
        emit v->Rows[kTermI].edit->textEdited(QStringLiteral("70"));
        EXPECT_EQ(v->Rows[kTermI].slider->value(), 70);
        v->ButtonChangePID->click();
        ASSERT_TRUE(waitIdle());
        EXPECT_FLOAT_EQ(flowFloat(81), 0.07f);
        EXPECT_EQ(flowFloat(80), 120.4f);
        form->close();
        form.reset();
    }
}

// A set the access registers do not name is read at opening with the access register set to it for
// the read and put to 0 afterwards (the flow loop's PidAccess); the user's choice reads it again. A
// write the instrument refuses part way says what it took and what not, and the access registers go
// to 0 all the same.
TEST_F(PidTuning, ARefusedWriteIsToldAndTheAccessRegistersGoToZero)
{
    listFlowController(QStringLiteral("4.3.06"));
    line->simulator().setRegister(kFlowAddress, freg(88), 1);
    bankFlowSet(1, 150.0f, 30.0f, 1.0f, 9.0f);
    openWindow();
    TPidSettingsView *v = flowView();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->PIDBox->currentIndex(), 1);
    EXPECT_TRUE(v->Rows[kTermP].edit->isEnabled());
    EXPECT_EQ(v->Value(kTermP), 150);
    EXPECT_EQ(v->Value(kTermN), 9);
    EXPECT_EQ(flowWord(78), 0) << "0 after the opening read";
    EXPECT_EQ(flowWord(52), 0);
    EXPECT_TRUE(v->ButtonChangePID->isEnabled());

    emit v->PIDBox->activated(1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(v->Value(kTermP), 150);
    EXPECT_TRUE(v->ButtonChangePID->isEnabled());

    refuseWrites(kFlowAddress, freg(80), 3);
    v->Rows[kTermP].slider->setValue(180);
    ui.clear();
    const size_t from = mark();
    v->ButtonChangePID->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    // the flow loop writes I and D before P: the instrument holds them, P and N it does not
    const QString box = ui.texts().first();
    EXPECT_TRUE(box.contains(t(1300).arg(QStringLiteral("Ki, Kd")))) << box.toStdString();
    EXPECT_TRUE(box.contains(t(1301).arg(QStringLiteral("Kp, N")))) << box.toStdString();
    EXPECT_EQ(flowWord(78), 0) << "0 after the failure";
    EXPECT_EQ(flowWord(52), 0);
    const std::vector<uint16_t> regs = writtenRegisters(from, kFlowAddress);
    ASSERT_GE(regs.size(), 2u);
    EXPECT_EQ(regs.front(), freg(52));
    EXPECT_EQ(regs.at(1), freg(78));
    EXPECT_EQ(std::vector<uint16_t>(regs.end() - 2, regs.end()), (std::vector<uint16_t>{freg(52), freg(78)}));
    EXPECT_EQ(storedFlowSet(1).at(0), 150.0f);
    line->simulator().clearFaults();
}

// The control mode both ways: the instrument's mode is shown and sent back at opening; the user's
// choice is written and the set-point controls follow it; a flow set-point and a valve output
// entered or picked reach the instrument through the recording, under both decimal separators.
TEST_F(PidTuning, ControlModeAndSetpointsOfTheFlowView)
{
    listFlowController(QStringLiteral("4.3.06"));
    line->simulator().setRegister(kFlowAddress, freg(39), 10);
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(std::string(1, char(separator.unicode())));
        platform::setDecimalSeparator(separator);
        const QString s(separator);
        const size_t before = mark();
        openWindow();
        TPidSettingsView *v = flowView();
        ASSERT_NE(v, nullptr);
        const int mode = line->simulator().registerValue(kFlowAddress, freg(39));
        EXPECT_EQ(writesSince(before, kFlowAddress), flowOpening(0, mode)) << "opening sends back the set and the mode";
        EXPECT_EQ(v->ComboBoxRegelModus->currentIndex(), indexOfControlMode(mode));
        if (separator == QLatin1Char('.')) {
            ASSERT_EQ(mode, 10);
            EXPECT_TRUE(v->IsValveMode());
            EXPECT_FALSE(v->SetList->isEnabled());
            EXPECT_EQ(v->lbUnit->text(), QStringLiteral("%"));
            // Valve output: above 100 refused, the edit offers 100; 40 reaches the instrument.
            v->EditSollwert->setText(QStringLiteral("150"));
            v->ButtonSollOk->click();
            EXPECT_EQ(v->EditSollwert->text(), QStringLiteral("100"));
            EXPECT_TRUE(form->Project()->GetPendingWrite().serialNumber.isEmpty());
            v->EditSollwert->setText(QStringLiteral("40"));
            v->ButtonSollOk->click();
            EXPECT_TRUE(waitUntil([&] { return flowFloat(92) == 40.0f; }, 60000));
            // The user chooses digital control.
            const size_t opened = mark();
            emit v->ComboBoxRegelModus->activated(0);
            ASSERT_TRUE(waitIdle());
            EXPECT_EQ(line->simulator().registerValue(kFlowAddress, freg(39)), 0);
            EXPECT_EQ(writesSince(opened, kFlowAddress), (std::vector<Write>{{freg(39), 0}}));
        }
        EXPECT_FALSE(v->IsValveMode());
        EXPECT_TRUE(v->SetList->isEnabled());
        EXPECT_EQ(v->lbUnit->text(), QStringLiteral("ln/min"));

        // The list of a full scale of 100 with a lower limit divisor of 100.
        ASSERT_EQ(v->SetList->count(), 10);
        EXPECT_EQ(v->SetList->item(4)->text(), QStringLiteral("  50%  =  50 ln/min"));
        EXPECT_EQ(v->SetList->item(8)->text(),
                  QStringLiteral("    1") + s + QStringLiteral("2%  =  1") + s + QStringLiteral("2 ln/min"));
        EXPECT_EQ(v->SetList->item(9)->text(), QStringLiteral("    0%  =  0 ln/min"));
        v->SetListClick(3);
        EXPECT_EQ(v->EditSollwert->text(), QStringLiteral("75") + s + QStringLiteral("00"));
        EXPECT_TRUE(waitUntil([&] { return flowFloat(25) == 75.0f; }, 60000));

        struct Entry {
            QString text;
            QString after; // the edit afterwards
            float written; // -1: nothing handed on
        } entries[] = {
            {QStringLiteral("-1") + s + QStringLiteral("5"), QStringLiteral("0") + s + QStringLiteral("0"), -1},
            {QStringLiteral("120"), QStringLiteral("100"), -1},
            {QStringLiteral("12") + s + QStringLiteral("5"), QStringLiteral("12") + s + QStringLiteral("5"), 12.5f}};
        for (const Entry &e : entries) {
            SCOPED_TRACE(e.text.toStdString());
            // What was handed on before has been taken.
            ASSERT_TRUE(waitUntil(
                [&] { return form->Project()->GetPendingFlowSetpoint() == TDocDataPresureLogger::kNoFlowSetpoint; },
                60000));
            v->EditSollwert->setText(e.text);
            v->ButtonSollOk->click();
            EXPECT_EQ(v->EditSollwert->text(), e.after);
            if (e.written < 0)
                EXPECT_EQ(form->Project()->GetPendingFlowSetpoint(), TDocDataPresureLogger::kNoFlowSetpoint)
                    << "nothing handed on";
            else
                EXPECT_TRUE(waitUntil([&] { return flowFloat(25) == e.written; }, 60000));
        }
        // A spin step keeps the decimals typed.
        v->EditSollwert->setText(QStringLiteral("1") + s + QStringLiteral("25"));
        v->SpinClick(true);
        EXPECT_EQ(v->EditSollwert->text(), QStringLiteral("1") + s + QStringLiteral("26"));
        EXPECT_TRUE(waitUntil([&] { return std::fabs(flowFloat(25) - 1.26f) < 1e-6f; }, 60000));
        form->close();
        form.reset();
    }
}

// Opening a flow controller sends back what it read, as the user's choice of each would: the active
// set is written with LutAccess naming the table in use, read back, and its values read again (each
// read with the access registers naming the set and put to 0 afterwards); the control mode is written
// when the list has it. A mode the list has not (the pressure modes, or a
// number the list does not know) stays as the instrument has it, and a flow meter gets no write.
TEST_F(PidTuning, OpeningSendsBackTheSetAndAListedControlMode)
{
    listFlowController(QStringLiteral("4.3.06"));
    bankFlowSet(3, 310.0f, 41.0f, 2.0f, 12.0f);
    const struct {
        int mode;
        bool listed;
    } cases[] = {{0, true},  {1, true},  {2, true},  {10, true}, {20, true},  {23, true},  {5, false},
                 {6, false}, {7, false}, {8, false}, {9, false}, {11, false}, {24, false}, {29, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        line->simulator().setRegister(kFlowAddress, freg(88), 3);
        // the table in use (LutSelect) is another than LutAccess names
        line->simulator().setRegister(kFlowAddress, freg(87), 2);
        line->simulator().setRegister(kFlowAddress, freg(39), uint16_t(c.mode));
        line->simulator().setRegister(kFlowAddress, freg(52), 1);
        ASSERT_EQ(flowWord(78), 0);
        const size_t from = mark();
        openWindow();
        TPidSettingsView *v = flowView();
        ASSERT_NE(v, nullptr);
        // The opening read names the active set for its read and puts the access registers to 0; then
        // the set goes back to the instrument inside the hold, its values are read so again, and the
        // mode follows.
        EXPECT_EQ(writesSince(from, kFlowAddress), flowOpening(3, c.listed ? c.mode : -1));
        EXPECT_TRUE(eachWriteReadBack(from, kFlowAddress, freg(88))) << "PidSelect read back";
        EXPECT_EQ(flowWord(88), 3);
        EXPECT_EQ(flowWord(39), c.mode) << "the instrument keeps its mode";
        EXPECT_EQ(v->PIDBox->currentIndex(), 3);
        EXPECT_EQ(v->Value(kTermP), 310);
        EXPECT_EQ(v->Value(kTermN), 12);
        EXPECT_EQ(v->ComboBoxRegelModus->currentIndex(), indexOfControlMode(c.mode));
        EXPECT_EQ(v->ControlMode(), c.mode);
        EXPECT_EQ(v->IsValveMode(), c.mode == 10);
        EXPECT_TRUE(ui.messageBoxes().isEmpty() || c.mode == 5 || c.mode == 6) << ui.texts().join('|').toStdString();
        form->close();
        form.reset();
        ui.clear();
    }

    // The same instrument as a flow meter: the controller function (bit 0 of FunctionsSelected) off.
    const uint16_t functions = freg(OID_FunctionsSelected);
    line->simulator().setRegister(kFlowAddress, functions,
                                  uint16_t(line->simulator().registerValue(kFlowAddress, functions) & ~1u));
    line->simulator().setRegister(kFlowAddress, freg(39), 1);
    const size_t from = mark();
    openWindow();
    ASSERT_NE(flowView(), nullptr);
    EXPECT_FALSE(flowView()->IsController());
    EXPECT_TRUE(writesSince(from, kFlowAddress).empty()) << "a flow meter gets no write";
    form->close();
    form.reset();
}

// A generation-3 controller's sets are not switched from the view: its opening writes the mode it
// read back, and no set.
TEST_F(PidTuning, AGeneration3ControllerGetsItsModeBackAndNoSetWritten)
{
    listFlowController(QStringLiteral("3.1.09"), enumDeviceType::Vireo3);
    line->simulator().setRegister(kFlowAddress, freg(88), 2);
    line->simulator().setRegister(kFlowAddress, freg(39), 1);
    openWindow();
    TPidSettingsView *v = flowView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsController());
    EXPECT_EQ(v->PIDBox->currentIndex(), 2);
    // this generation is unlocked with its access code before every exchange
    std::vector<Write> writes;
    for (const Write &w : writesSince(0, kFlowAddress))
        if (w.reg != freg(86))
            writes.push_back(w);
    EXPECT_EQ(writes, (std::vector<Write>{{freg(39), 1}}));
    EXPECT_EQ(v->ComboBoxRegelModus->currentIndex(), indexOfControlMode(1));
    EXPECT_FALSE(v->ButtonChangePID->isEnabled());
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    form->close();
    form.reset();
}

// The balloons shown since the last clear.
QList<testsupport::ShownMessage> balloons(const testsupport::ScriptedUi &ui)
{
    QList<testsupport::ShownMessage> out;
    for (const testsupport::ShownMessage &m : ui.shown())
        if (m.kind == testsupport::ShownMessage::Balloon)
            out << m;
    return out;
}

// A key as the user gives it to an edit, on the text it holds (the cursor at the end).
struct TypedKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool refused; // the letter balloon
};
const TypedKey kTypedKeys[] = {{"Ctrl+A", Qt::Key_A, Qt::ControlModifier, false},
                               {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false},
                               {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, false},
                               {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, false},
                               {"Left", Qt::Key_Left, Qt::NoModifier, false},
                               {"Home", Qt::Key_Home, Qt::NoModifier, false},
                               {"Shift", Qt::Key_Shift, Qt::ShiftModifier, false},
                               {"Backspace", Qt::Key_Backspace, Qt::NoModifier, false},
                               {"7", Qt::Key_7, Qt::NoModifier, false},
                               {"q", Qt::Key_Q, Qt::NoModifier, true}};

// The flow view's set-point edit judges each key let go by its key code: after a value key (a digit
// of either block, the numeric pad's minus, plus and point, the space bar, Delete) the text is read as
// a number (a text that is none is told by the conversion and counts 0), and one below 0 is refused
// and the edit put back to 0; any other key of a letter or digit is refused with its balloon (with
// Ctrl too); every other key (the main block's minus, editing keys, Shift) does nothing. The valve
// output's limit is told in percent, and opening the mode list while the instrument's mode has no
// entry tells why again.
TEST_F(PidTuning, TheSetpointEditsCheckWhatIsTyped)
{
    listFlowController(QStringLiteral("4.3.06"));
    line->simulator().setRegister(kFlowAddress, freg(39), 1);
    openWindow();
    TPidSettingsView *v = flowView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->EditSollwert->isEnabled());
    const TypedKey flowKeys[] = {{"Ctrl+A", Qt::Key_A, Qt::ControlModifier, true},
                                 {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, true},
                                 {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, true},
                                 {"Left", Qt::Key_Left, Qt::NoModifier, false},
                                 {"Home", Qt::Key_Home, Qt::NoModifier, false},
                                 {"Shift", Qt::Key_Shift, Qt::ShiftModifier, false},
                                 {"F5", Qt::Key_F5, Qt::NoModifier, false},
                                 {"Backspace", Qt::Key_Backspace, Qt::NoModifier, false},
                                 {"7", Qt::Key_7, Qt::NoModifier, false},
                                 {"numeric pad 7", Qt::Key_7, Qt::KeypadModifier, false},
                                 {"space", Qt::Key_Space, Qt::NoModifier, false},
                                 {"semicolon", Qt::Key_Semicolon, Qt::NoModifier, false},
                                 {"q", Qt::Key_Q, Qt::NoModifier, true}};
    for (const TypedKey &k : flowKeys) {
        SCOPED_TRACE(k.name);
        v->EditSollwert->setText(QStringLiteral("12"));
        v->EditSollwert->end(false);
        ui.clear();
        QTest::keyClick(v->EditSollwert, k.key, k.modifiers);
        const QList<testsupport::ShownMessage> shown = balloons(ui);
        if (k.refused) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first().caption, t(620));
            EXPECT_EQ(shown.first().text, t(621) + v->EditSollwert->text());
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.first().caption.toStdString();
        }
        EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    }
    ASSERT_TRUE(waitUntil(
        [&] { return form->Project()->GetPendingFlowSetpoint() == TDocDataPresureLogger::kNoFlowSetpoint; }, 60000));
    struct ValueCase {
        const char *what;
        const char *before; // the edit's text; the key comes with the cursor at its start, or its end
        bool atEnd;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *typed; // the text the key left
        const char *after; // the edit's text afterwards
        bool refused;      // the balloon of a value below 0
        bool converted;    // the conversion's message: the text is no number
    };
    const ValueCase values[] = {
        {"the numeric pad's minus before a value", "5", false, Qt::Key_Minus, Qt::KeypadModifier, "-5", "0", true,
         false},
        {"the main block's minus before a value", "5", false, Qt::Key_Minus, Qt::NoModifier, "-5", "-5", false, false},
        {"a digit after a value below 0", "-5", true, Qt::Key_1, Qt::NoModifier, "-51", "0", true, false},
        {"Delete leaving a value below 0", "5-5", false, Qt::Key_Delete, Qt::NoModifier, "-5", "0", true, false},
        {"the numeric pad's minus alone", "", false, Qt::Key_Minus, Qt::KeypadModifier, "-", "-", false, true},
        {"a digit before a value", "5", false, Qt::Key_2, Qt::NoModifier, "25", "25", false, false},
    };
    for (const ValueCase &c : values) {
        SCOPED_TRACE(c.what);
        v->EditSollwert->setText(QLatin1String(c.before));
        if (c.atEnd)
            v->EditSollwert->end(false);
        else
            v->EditSollwert->home(false);
        ui.clear();
        QTest::keyClick(v->EditSollwert, c.key, c.modifiers);
        EXPECT_EQ(v->EditSollwert->text(), QLatin1String(c.after));
        ASSERT_EQ(balloons(ui).size(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(balloons(ui).first().caption, t(23) + QLatin1String(c.typed));
            EXPECT_EQ(balloons(ui).first().text, t(615));
        }
        ASSERT_EQ(ui.messageBoxes().size(), c.converted ? 1 : 0) << ui.texts().join('|').toStdString();
        if (c.converted) {
            EXPECT_EQ(ui.messageBoxes().first().text, invalidFloatText(QLatin1String(c.typed)));
        }
        EXPECT_EQ(form->Project()->GetPendingFlowSetpoint(), TDocDataPresureLogger::kNoFlowSetpoint)
            << "nothing handed on";
    }
    form->close();
    form.reset();

    // Valve mode: the limit in percent.
    line->simulator().setRegister(kFlowAddress, freg(39), 10);
    openWindow();
    v = flowView();
    ASSERT_TRUE(v->IsValveMode());
    v->EditSollwert->setText(QStringLiteral("150"));
    ui.clear();
    v->ButtonSollOk->click();
    ASSERT_EQ(balloons(ui).size(), 1);
    EXPECT_EQ(balloons(ui).first().text, t(616) + QStringLiteral("100%"));
    form->close();
    form.reset();

    // A pressure mode on an instrument the flow view serves: no entry; opening the list tells why.
    line->simulator().setRegister(kFlowAddress, freg(39), 5);
    ui.clear();
    openWindow();
    v = flowView();
    ASSERT_EQ(v->ComboBoxRegelModus->currentIndex(), -1);
    ASSERT_TRUE(waitUntil([&] { return !balloons(ui).isEmpty(); }));
    ui.clear();
    v->ComboBoxRegelModus->showPopup();
    ASSERT_TRUE(waitUntil([&] { return !balloons(ui).isEmpty(); }));
    EXPECT_EQ(balloons(ui).first().caption, t(91));
    EXPECT_EQ(balloons(ui).first().text, t(992));
    v->ComboBoxRegelModus->hidePopup();
    form->close();
    form.reset();
}

// The pressure view's two set-point edits refuse a letter typed, and nothing else of the keys.
TEST_F(PidTuning, ThePressureSetpointEditsRefuseOnlyLetters)
{
    listController();
    openWindow();
    TPressureControllerPIDSettings *v = pressureView();
    ASSERT_NE(v, nullptr);
    for (int which = 0; which < 2; ++which) {
        QLineEdit *edit = v->Setpoints[which].edit;
        for (const TypedKey &k : kTypedKeys) {
            SCOPED_TRACE(std::to_string(which) + " " + k.name);
            edit->setText(QStringLiteral("2"));
            edit->end(false);
            ui.clear();
            QTest::keyClick(edit, k.key, k.modifiers);
            const QList<testsupport::ShownMessage> shown = balloons(ui);
            ASSERT_EQ(shown.size(), k.refused ? 1 : 0);
            if (k.refused) {
                EXPECT_EQ(shown.first().caption, t(620));
                EXPECT_EQ(shown.first().text, t(621) + edit->text());
            }
        }
    }
}

// The pressure view's set-point rows carry their hints on their captions, in the language shown; the
// buttons that apply them keep their own fixed hints.
TEST_F(PidTuning, ThePressureSetpointHintsSitOnTheirCaptions)
{
    listController();
    for (const char *language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        openWindow();
        TPressureControllerPIDSettings *v = pressureView();
        ASSERT_NE(v, nullptr);
        for (int which = 0; which < 2; ++which) {
            const QString number = QString::number(which + 1);
            const TPressureControllerPIDSettings::TSetpointRow &row = v->Setpoints[which];
            EXPECT_EQ(row.label->objectName(), which == 0 ? QStringLiteral("Label3") : QStringLiteral("Label2"));
            EXPECT_EQ(row.label->text(), t(39) + QLatin1Char(' ') + number);
            EXPECT_EQ(row.label->toolTip(), t(834) + QLatin1Char(' ') + number);
            EXPECT_EQ(row.button->toolTip(), QStringLiteral("Setzte Sollwert ") + number);
        }
        ui.queueAnswer(platform::MsgAnswer::No);
        form->close();
        form.reset();
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// The pressure loop of a pressure controller in pressure control, tuned while the window records:
// opening names the table in use in LutAccess and reads a term read as "0" three times; the list
// offers the shares of the pressure range; choosing a set switches it inside the hold, names it in
// Press_PIDAccess and reads nothing back; choosing it again writes nothing; writing sends P, I, D, N,
// the untouched ones as they were, and puts Press_PIDAccess and LutAccess to 0; a refused write is
// told, and the two go to 0 all the same.
TEST_F(PidTuning, ThePressureLoopIsTunedWhileTheWindowRecords)
{
    listController();
    testsupport::setFloatAt(line->simulator(), kAddress, reg(OID_Press_Scale_min), 1.0f);
    testsupport::setFloatAt(line->simulator(), kAddress, reg(OID_Press_Scale_max), 11.0f);
    testsupport::setFloatAt(line->simulator(), kAddress, reg(196), 0.0f);
    openWindow();
    TPressureControllerPIDSettings *v = pressureView();
    ASSERT_NE(v, nullptr);
    const uint16_t lut = line->simulator().registerValue(kAddress, reg(87));
    EXPECT_EQ(writesSince(0, kAddress), (std::vector<Write>{{reg(52), lut}}))
        << "opening names the table in use, and the set its access register names already";
    EXPECT_EQ(readsOf(kAddress, reg(196)), 3) << "a \"0\" is read up to three times";
    EXPECT_EQ(v->Rows[kTermP].slider->maximum(), 10000);
    EXPECT_FALSE(v->Rows[kTermN].slider->isVisibleTo(v));
    EXPECT_EQ(v->PIDBox->currentIndex(), 0);
    EXPECT_EQ(v->Value(kTermI), 20);

    // Presets in pressure control mode 5: ten entries, the 20 % one before 0 %.
    ASSERT_EQ(v->SetList->count(), 10);
    EXPECT_EQ(v->SetList->item(5)->text(), QStringLiteral("  50%  =  6 bar"));
    EXPECT_EQ(v->SetList->item(8)->text(), QStringLiteral("  20%  =  3 bar"));
    v->SetListClick(5);
    EXPECT_TRUE(waitUntil([&] { return floatValue(OID_Press_Setpoint) == 6.0f; }, 60000));
    v->SetListClick(8);
    EXPECT_TRUE(waitUntil([&] { return floatValue(OID_Press_Setpoint) == 3.0f; }, 60000));
    // Entries: below the minimum and above the maximum refused, inside handed on (both separators).
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        platform::setDecimalSeparator(separator);
        const QString s(separator);
        QLineEdit *edit = v->Setpoints[1].edit;
        ASSERT_TRUE(waitUntil(
            [&] { return form->Project()->GetPendingPressureSetpoint() == TDocDataPresureLogger::kNoPressureSetpoint; },
            60000));
        edit->setText(QStringLiteral("0") + s + QStringLiteral("5"));
        ui.clear();
        v->ApplySetpoint(1);
        EXPECT_EQ(edit->text(), QStringLiteral("1") + s + QStringLiteral("0"));
        // The balloon names the minimum with its unit.
        ASSERT_EQ(balloons(ui).size(), 1);
        EXPECT_EQ(balloons(ui).first().text, t(1069).arg(QStringLiteral("1") + s + QStringLiteral("0"), "bar"));
        edit->setText(QStringLiteral("12"));
        v->ApplySetpoint(1);
        EXPECT_EQ(edit->text(), QStringLiteral("11"));
        EXPECT_EQ(form->Project()->GetPendingPressureSetpoint(), TDocDataPresureLogger::kNoPressureSetpoint)
            << "nothing handed on";
        // a value of its own for each separator, so that the instrument shows this one arrived
        const bool comma = separator == QLatin1Char(',');
        edit->setText(QStringLiteral("7") + s + (comma ? QStringLiteral("5") : QStringLiteral("25")));
        v->ApplySetpoint(1);
        EXPECT_TRUE(waitUntil([&] { return floatValue(OID_Press_Setpoint) == (comma ? 7.5f : 7.25f); }, 60000));
    }
    platform::setDecimalSeparator(QLatin1Char('.'));
    ASSERT_TRUE(waitUntil(
        [&] { return form->Project()->GetPendingPressureSetpoint() == TDocDataPresureLogger::kNoPressureSetpoint; },
        60000));

    // The user chooses set 4 (index 3).
    size_t from = mark();
    emit v->PIDBox->activated(3);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(writesSince(from, kAddress), (std::vector<Write>{{reg(52), lut}, {reg(192), 3}, {reg(195), 3}}));
    EXPECT_EQ(readsOf(kAddress, reg(192), from), 0) << "the set is not read back";
    EXPECT_EQ(line->simulator().registerValue(kAddress, reg(195)), 3) << "the access register stays";
    EXPECT_EQ(samplesAmidWrites(from, kAddress, reg(OID_Pressure)), 0) << "inside the hold";
    const sim::PressureSetValues set3 = sim::pressureSetStart(3);
    EXPECT_EQ(v->Value(kTermP), int(set3.kp));
    EXPECT_EQ(v->Value(kTermD), int(set3.kd));
    // The same set again writes nothing.
    from = mark();
    emit v->PIDBox->activated(3);
    EXPECT_FALSE(v->IsBusy());
    EXPECT_TRUE(writesSince(from, kAddress).empty());

    // The user changes P and writes: P, I, D, N in order, D with its fraction kept.
    v->Rows[kTermP].edit->setText(QStringLiteral("140"));
    emit v->Rows[kTermP].edit->textEdited(QStringLiteral("140"));
    from = mark();
    ui.clear();
    v->ButtonChangePID->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(writtenRegisters(from, kAddress),
              (std::vector<uint16_t>{reg(52), reg(195), reg(196), reg(197), reg(198), reg(199), reg(195), reg(52)}));
    EXPECT_EQ(writesSince(from, kAddress).at(1), (Write{reg(195), 3})) << "the active set named for the write";
    EXPECT_EQ(line->simulator().registerValue(kAddress, reg(195)), 0);
    EXPECT_EQ(line->simulator().registerValue(kAddress, reg(52)), 0);
    // Shown again, set 4 holds what was written.
    emit v->PIDBox->activated(0);
    ASSERT_TRUE(waitIdle());
    emit v->PIDBox->activated(3);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(v->Value(kTermP), 140);
    EXPECT_EQ(v->Value(kTermI), int(set3.ki));
    // N, which this loop does not show, went back as set 4 had it, not as another set holds it
    EXPECT_EQ(v->Value(kTermN), int(set3.n));
    EXPECT_NE(int(set3.n), int(sim::pressureSetStart(0).n));

    // A write refused part way says which terms the instrument holds now and which not; refused at
    // the first term it is not written at all. Press_PIDAccess is put back each time.
    const struct {
        int refused;
        const char *written;
        const char *notWritten;
    } refusals[] = {{196, "-", "Kp, Ki, Kd, N"}, {197, "Kp", "Ki, Kd, N"}, {199, "Kp, Ki, Kd", "N"}};
    int p = 150;
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.refused);
        v->Rows[kTermP].edit->setText(QString::number(++p));
        emit v->Rows[kTermP].edit->textEdited(QString::number(p));
        refuseWrites(kAddress, reg(r.refused), 4);
        ui.clear();
        v->ButtonChangePID->click();
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        const QString box = ui.texts().first();
        EXPECT_TRUE(box.contains(t(1300).arg(QLatin1String(r.written)))) << box.toStdString();
        EXPECT_TRUE(box.contains(t(1301).arg(QLatin1String(r.notWritten)))) << box.toStdString();
        EXPECT_EQ(line->simulator().registerValue(kAddress, reg(195)), 0);
        EXPECT_EQ(line->simulator().registerValue(kAddress, reg(52)), 0);
        line->simulator().clearFaults();
    }
    // the Kp the instrument took last is in set 4
    emit v->PIDBox->activated(0);
    ASSERT_TRUE(waitIdle());
    emit v->PIDBox->activated(3);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(v->Value(kTermP), p);
}

// Opening shows the active set's values also where the access register names another set (a write
// leaves it at 0): it is set to the active one, so that a write puts into the active set what the view
// shows of it. The chart's legend names the signals as the user knows them.
TEST_F(PidTuning, OpeningShowsTheActiveSetWhereverTheAccessRegisterStands)
{
    listController();
    line->simulator().setRegister(kAddress, reg(192), 2);
    ASSERT_EQ(line->simulator().registerValue(kAddress, reg(195)), 0);
    openWindow();
    TPressureControllerPIDSettings *v = pressureView();
    ASSERT_NE(v, nullptr);
    const sim::PressureSetValues set2 = sim::pressureSetStart(2);
    EXPECT_EQ(v->PIDBox->currentIndex(), 2);
    for (int term : {kTermP, kTermI, kTermD})
        EXPECT_TRUE(v->Rows[term].edit->isEnabled()) << term;
    EXPECT_EQ(v->Value(kTermP), int(set2.kp));
    EXPECT_EQ(v->Value(kTermI), int(set2.ki));
    EXPECT_EQ(v->Value(kTermD), int(set2.kd));
    EXPECT_EQ(v->Rows[kTermP].edit->text(), QString::number(int(set2.kp)));
    EXPECT_EQ(line->simulator().registerValue(kAddress, reg(195)), 2) << "names the active set";
    EXPECT_TRUE(v->ButtonChangePID->isEnabled());

    TViewChannelLogger *chart = form->Frame()->ChartView();
    ASSERT_NE(chart, nullptr);
    const QList<QLineSeries *> series = chart->series();
    ASSERT_EQ(series.size(), 4);
    QStringList names;
    for (QLineSeries *curve : series)
        names << curve->name();
    for (const char *key : {"Press_Setpoint", "FlowIst", "VentilAuslastung", "Pressure"}) {
        SCOPED_TRACE(key);
        const QString shown = IDTransformer.GetDisplayName(QLatin1String(key));
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_TRUE(names.contains(shown)) << names.join('|').toStdString();
        EXPECT_FALSE(names.contains(QLatin1String(key)));
    }
    form->close();
}

// The signals of the recording as its project file keeps them: each under a label that is the
// same in every language (the chart and the table show the display names), for the pressure loop,
// the flow loop of a controller and a flow meter alone, whose window is the shorter by the
// controller panel.
TEST_F(PidTuning, TheRecordingKeepsItsSignalsUnderFixedLabels)
{
    using Labels = QMap<QString, QString>;
    const QString flow = QStringLiteral("Flow");
    const struct {
        const char *name;
        int instrument; // 0 the pressure controller, 1 the flow controller, 2 the same as a meter
        Labels labels;  // signal name -> label in the file
    } cases[] = {
        {"pressure loop",
         0,
         {{QStringLiteral("Press_Setpoint"), QStringLiteral("Press_Setpoint")},
          {QStringLiteral("FlowIst"), flow},
          {QStringLiteral("VentilAuslastung"), QStringLiteral("VentilAuslastung")},
          {QStringLiteral("Pressure"), QStringLiteral("Pressure")}}},
        {"flow loop",
         1,
         {{QStringLiteral("FlowSoll"), QStringLiteral("FlowSoll")},
          {QStringLiteral("FlowIst"), flow},
          {QStringLiteral("VentilAuslastung"), QStringLiteral("VentilAuslastung")}}},
        {"flow meter", 2, {{QStringLiteral("FlowIst"), flow}}},
    };
    int heights[3] = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.instrument == 0) {
            listController();
        } else if (c.instrument == 1) {
            listFlowController(QStringLiteral("4.3.06"));
        } else {
            // the controller function (bit 0 of FunctionsSelected) switched off
            const uint16_t functions = freg(OID_FunctionsSelected);
            line->simulator().setRegister(kFlowAddress, functions,
                                          uint16_t(line->simulator().registerValue(kFlowAddress, functions) & ~1u));
            container()->setActiveDevice(kFlowSerial);
        }
        for (const char *language : {"DE", "EN"}) {
            SCOPED_TRACE(language);
            SLanguageManager::setLanguage(QLatin1String(language));
            openWindow();
            ASSERT_EQ(pressureView() != nullptr, c.instrument == 0);
            QString text;
            QTextStream out(&text);
            form->Project()->Write(out);
            out.flush();
            Labels labels;
            QString signalName;
            for (const QString &l : text.split(QLatin1Char('\n'))) {
                if (l.trimmed().startsWith(QLatin1String("SignalName\t:")))
                    signalName = l.section(QLatin1Char(':'), 1).trimmed();
                else if (l.trimmed().startsWith(QLatin1String("Bezeichner\t:")))
                    labels.insert(signalName, l.section(QLatin1Char(':'), 1).trimmed());
            }
            EXPECT_EQ(labels, c.labels) << text.toStdString();
            heights[c.instrument] = form->height();
            form->close();
            form.reset();
        }
    }
    // the window of a flow meter is shorter by the controller panel it does not show
    EXPECT_LE(heights[2], heights[1] - 100) << heights[1] << " " << heights[2];
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

} // namespace

// The window opens large enough to use, over either tuning view: every caption whole, and a chart
// whose plot is no strip beneath the tuning controls (at 800x500 it was 4 px high).
// The dark pixels of a picture of the chart in the band below its plot area, where the time axis
// writes its labels.
int darkPixelsUnderThePlot(const QImage &picture, const QRectF &plot)
{
    int dark = 0;
    for (int y = int(plot.bottom()) + 4; y < picture.height(); ++y)
        for (int x = int(plot.left()); x < int(plot.right()) && x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 128;
    return dark;
}

// At the window's opening size, in German and in English: the set chooser shows its set's name whole,
// the chart labels its time axis (on screen and in the exported picture) a fifth of the time window
// apart, and the time field shows the time of day of the latest sample.
TEST_F(PidTuning, TheChartLabelsItsTimesAndTheTimeFieldShowsTheLatestSample)
{
    listController();
    for (const char *language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        openWindow();
        testsupport::settle();
        QComboBox *chooser = view()->PIDBox;
        EXPECT_GE(chooser->width(), chooser->sizeHint().width()) << chooser->currentText().toStdString();

        TRecordingFrame *frame = form->Frame();
        ASSERT_NE(frame, nullptr);
        TViewChannelLogger *chart = frame->ChartView();
        ASSERT_NE(chart, nullptr);
        const QRectF plot = chart->Chart2->chart()->plotArea();
        const QImage shown = chart->Chart2->grab().toImage();
        // At least the two end labels of eight characters lie there (a label has some 50 dark pixels).
        EXPECT_GT(darkPixelsUnderThePlot(shown, plot), 80);
        const QString file = folder.path() + QStringLiteral("chart.bmp");
        ui.queueFileName(file);
        chart->DiagramminBildexportieren1Click();
        QImage exported;
        ASSERT_TRUE(exported.load(file));
        EXPECT_GT(darkPixelsUnderThePlot(exported, plot), 80);
        // At the size of a small screen, during the run and after it, the times show as well.
        form->resize(1024, 700);
        testsupport::settle();
        for (const char *when : {"running", "stopped"}) {
            SCOPED_TRACE(when);
            if (QLatin1String(when) == QLatin1String("stopped"))
                frame->BtnStopClick();
            testsupport::settle();
            TViewChannelLogger *now = frame->ChartView();
            ASSERT_NE(now, nullptr);
            EXPECT_GT(darkPixelsUnderThePlot(now->Chart2->grab().toImage(), now->Chart2->chart()->plotArea()), 80);
        }

        // The time labels stand a fifth of the project's time window apart.
        TViewChannelLogger *labelled = frame->ChartView();
        EXPECT_DOUBLE_EQ(labelled->timeAxisIncrement(),
                         form->Project()->GetPropertyByName(QStringLiteral("MaxXAxis")).toDouble() * 0.2);
        // The time field: the time of day of the latest sample.
        frame->ShowTick();
        TDocDataLogger *channel = form->Project()->GetChannel(0);
        const QString latest = platform::timeOf(channel->GetValue(channel->GetValueCount() - 1).GetX())
                                   .toString(QStringLiteral("hh:mm:ss"));
        EXPECT_EQ(frame->LabeledEdit1.edit->text(), latest);
        EXPECT_TRUE(frame->LabeledEdit1.label->text().endsWith(QStringLiteral("[sec]")));
        form.reset();
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

TEST_F(PidTuning, TheWindowOpensLargeEnoughForItsChartAndCaptions)
{
    for (const bool pressureLoop : {false, true}) {
        SCOPED_TRACE(pressureLoop ? "pressure loop" : "flow loop");
        if (pressureLoop)
            listController();
        else
            listFlowController(QStringLiteral("4.3.06"));
        openWindow();
        testsupport::settle();
        ASSERT_EQ(pressureView() != nullptr, pressureLoop);
        const QList<QChartView *> charts = form->findChildren<QChartView *>();
        ASSERT_FALSE(charts.isEmpty());
        for (QChartView *chart : charts) {
            const QRectF plot = chart->chart()->plotArea();
            EXPECT_GE(plot.height(), 150.0) << "the chart's plot at the opening size";
            EXPECT_GE(plot.width(), 500.0) << "the chart's plot at the opening size";
        }
        const QList<testsupport::Clipped> clipped = testsupport::clippedIn(form.get());
        EXPECT_TRUE(clipped.isEmpty()) << testsupport::describe(clipped).toStdString();
        form.reset();
    }
}

// The texts a chart view shows (its axes' labels and titles, its legend's entries), each where it
// stands in the scene without the margins of its text item.
struct ShownText {
    QString text;
    QRectF rect;
};
QList<ShownText> shownTexts(QChartView *view)
{
    QList<ShownText> texts;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || text->toPlainText().trimmed().isEmpty())
            continue;
        // the ink of its characters: where its first line's base line lies in the item
        const qreal margin = text->document()->documentMargin();
        const QFontMetricsF metrics(text->font());
        const QRectF ink = metrics.tightBoundingRect(text->toPlainText()).translated(margin, margin + metrics.ascent());
        texts << ShownText{text->toPlainText(), text->mapRectToScene(ink)};
    }
    return texts;
}

// The pairs of texts of the window's charts that lie over each other, one a line.
QStringList textsOverEachOther(QWidget *window)
{
    QStringList found;
    for (QChartView *chart : window->findChildren<QChartView *>()) {
        if (!chart->isVisible())
            continue;
        const QList<ShownText> texts = shownTexts(chart);
        for (int i = 0; i < texts.size(); ++i)
            for (int j = i + 1; j < texts.size(); ++j) {
                const QRectF common = texts[i].rect.intersected(texts[j].rect);
                if (common.width() > 0.5 && common.height() > 0.5)
                    found << QStringLiteral("\"%1\" over \"%2\"").arg(texts[i].text, texts[j].text);
            }
    }
    return found;
}

// In the pressure graph window of either loop, in German and in English, at the window's opening
// size, at the smallest it allows and at half as large again: no text of the chart lies over another
// (the legend begins where the plot does when the axes of several units stand at its left).
TEST_F(PidTuning, TheChartsTextsLieApartAtTheWindowsSizes)
{
    for (const bool pressureLoop : {true, false}) {
        SCOPED_TRACE(pressureLoop ? "pressure loop" : "flow loop");
        if (pressureLoop)
            listController();
        else
            listFlowController(QStringLiteral("4.3.06"));
        for (const char *language : {"DE", "EN"}) {
            SCOPED_TRACE(language);
            SLanguageManager::setLanguage(QLatin1String(language));
            openWindow();
            testsupport::settle();
            ASSERT_EQ(pressureView() != nullptr, pressureLoop);
            const QSize opening = form->size();
            for (const QSize size : {opening, form->minimumSizeHint(), opening * 3 / 2}) {
                SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
                form->resize(size);
                testsupport::settle();
                const QList<QChartView *> charts = form->findChildren<QChartView *>();
                ASSERT_FALSE(charts.isEmpty());
                // the chart shows its axes' labels and its legend
                EXPECT_GE(shownTexts(charts.first()).size(), 10);
                const QStringList over = textsOverEachOther(form.get());
                EXPECT_TRUE(over.isEmpty()) << over.join('\n').toStdString();
            }
            form.reset();
        }
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}
