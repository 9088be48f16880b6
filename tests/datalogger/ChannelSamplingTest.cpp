// A channel sampling a Vireo instrument on the simulator's pseudo-terminal through the real device
// model and the program's device list: plain readings, a set-point program written value by value,
// the instrument refusing or the line going away, and a sample taken in a thread of its own.

#include "ChannelFixture.h"
#include "PendingMessages.h"

#include "ContainerLine.h"
#include "GlobalFunctions.h"
#include "SimRegisters.h"
#include "SimulatedLine.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstring>

using namespace channeltest;

namespace {

// The same serial goes to the simulated instrument, to the device list entry and to the channel.
// The channel knows its instrument by this text alone, so a change in one place would leave it
// with an instrument that is not listed.
const QString kSerial = QStringLiteral("40012345");

// Puts one simulated instrument at address 1 behind the real device list and a project document
// with a recording view above the channels. A test sets register contents or injects faults on the
// simulator, takes samples through the channel, then compares the sample, the log file, the
// request log, the view's messages and the message boxes. The line, the device list, the folder
// and the scripted boxes come from the base class.
class ChannelSampling : public containertest::ContainerLine
{
protected:
    // The order counts: the instrument must exist on the simulator before its settings can be
    // taken and the device list can add it. Adding it causes traffic and a notice, so the boxes
    // and the request log are emptied afterwards and the tests count from zero.
    ChannelSampling()
    {
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        instrument = addInstrument(QStringLiteral("4.4.12"), 1, kSerial);
        settings = settingsOf();
        EXPECT_TRUE(container()->addDeviceFromSettings(true, 1, settings.get(), enumDeviceType::Vireo4, kSerial));
        // The notice of the register file made on first use is the device list's, not the channel's.
        ui.clear();
        line->simulator().clearLog();
        project.SetFile(folder.path() + QStringLiteral("run.tprj"));
        project.AddView(&projectView);
    }
    // The language is global to the process, and one test switches it to English. Setting it back
    // here covers a test that ends early as well.
    ~ChannelSampling() override { SLanguageManager::setLanguage(QStringLiteral("DE")); }

    uint16_t reg(int id) const { return testsupport::registerAddress(instrument, id); }
    float simFloat(int id) const { return testsupport::floatAt(line->simulator(), 1, reg(id)); }
    void setFloat(int id, float f) { testsupport::setFloatAt(line->simulator(), 1, reg(id), f); }
    // Limits a fault to one function code and one register. An id of 0 becomes register -1, which
    // lifts the register limit, and function -1 does the same for the function. The default of one
    // time disturbs a single request, so the request after it is answered normally.
    void injectAt(sim::FaultKind kind, int function, int id, int times = 1)
    {
        sim::Fault f;
        f.kind = kind;
        f.onlyFunction = function;
        f.onlyRegister = id ? reg(id) : -1;
        f.times = times;
        line->simulator().injectFault(f);
    }
    size_t requests() const { return line->simulator().requestLog().size(); }
    // Counts both Modbus write forms, 6 for a single register and 16 for several, so the result
    // does not depend on which one the device model picks. It runs over the whole request log, so
    // a test that loops over cases has to clear the log first.
    int writesTo(int id) const
    {
        int n = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            n += (r.function == 6 || r.function == 16) && r.reg == reg(id);
        return n;
    }

    std::unique_ptr<TDocDataLogger> channel(const QStringList &signalNames)
    {
        return switchedOnChannel(&project, kSerial, signalNames);
    }

    // The counts are totals since the last clearing, so a test that loops must empty the boxes and
    // the view's messages before each case. The pending messages have to be shown before the boxes
    // are counted. The ASSERT leaves only this helper, not the calling test.
    void expectSwitchedOffOnce(TDocDataLogger &c)
    {
        EXPECT_EQ(c.GetState(), CHANNEL_STATE_READ_FAILED);
        EXPECT_FALSE(c.GetPropertyByName("ChannelOnOff").toBool());
        EXPECT_EQ(projectView.count(WM_DOC_CHANGED), 1);
        testsupport::showPendingMessages();
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_TRUE(ui.texts().at(0).contains(kSerial));
        EXPECT_EQ(ui.messageBoxes().at(0).caption, SLanguageManager::getText(145));
    }

    sim::DbInstrument instrument;
    std::unique_ptr<CInterfaceSettings> settings;
    // Channels keep a pointer to this project. They are locals of the test bodies and so are gone
    // before the fixture's members are destroyed.
    ProjectDoc project;
    RecordingView projectView;
};

// Turns a logged text back into a number, so that the comparisons hold whatever number of digits
// the text was written with.
double number(const QString &text) { return floatTextToDouble(text); }

TEST_F(ChannelSampling, PlainReadingsAreLoggedAsTheInstrumentGivesThem)
{
    setFloat(OID_FlowIst, 12.5f);
    setFloat(OID_Temperatur, 21.75f);
    // Added in reverse alphabetical order on purpose: the header checked below lists FlowIst
    // first, because the channel keeps its signals sorted by name. The rule gives "1" for 12.5 >
    // 10 in the first sample and "0" for 8.25 > 10 in the second.
    auto c = channel({"Temperatur", "FlowIst"});
    c->AddSigAction(makeRule("FlowIst", ">", "10", true));
    c->CreateLogFile();
    const platform::TDateTime before = platform::nowDateTime();
    const TDataLogValue first = sampleOnce(*c);
    EXPECT_DOUBLE_EQ(number(first.GetValueOrZero("FlowIst")), 12.5);
    EXPECT_DOUBLE_EQ(number(first.GetValueOrZero("Temperatur")), 21.75);
    EXPECT_EQ(first.GetValueOrZero("xActionNo1"), "1");
    EXPECT_EQ(first.GetX(), before) << "stamped before the instrument is asked";

    setFloat(OID_FlowIst, 8.25f);
    const TDataLogValue second = sampleOnce(*c);
    EXPECT_DOUBLE_EQ(number(second.GetValueOrZero("FlowIst")), 8.25) << "every sample asks the instrument";
    EXPECT_EQ(second.GetValueOrZero("xActionNo1"), "0");

    EXPECT_EQ(c->GetValueCount(), 2);
    const QList<QByteArray> lines = fileBytes(c->GetLogFileName()).split('\n');
    // Splitting at the line feed gives the header, two data lines and the empty piece after the
    // last line feed, four in all. The carriage return stays at the end of each full line, which
    // is why the expected texts end in "\r".
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "DateTime\tFlowIst\t Temperatur\t Alarm1\t \r");
    EXPECT_EQ(lines[2], (formatFloat("%f", second.GetX()) + "\t" + second.GetValueOrZero("FlowIst") + "\t " +
                         second.GetValueOrZero("Temperatur") + "\t 0\t \r")
                            .toLatin1());
    EXPECT_EQ(ui.count(), 0);
    // A single read outside the sampling must give the same text as the sample did. The
    // replacement text cannot equal a reading, so a missing value fails the comparison.
    EXPECT_EQ(c->ReadSignalValue("FlowIst").value_or("no value"), second.GetValueOrZero("FlowIst"));
}

// A read that brings no value (refused, garbled, unanswered) leaves that signal out of the sample and
// its cell of the log empty: never a "0". The channel goes on; its next sample has the value again.
TEST_F(ChannelSampling, AReadWithoutAValueLeavesItsSignalOutOfTheSample)
{
    setFloat(OID_FlowIst, 12.5f);
    setFloat(OID_Temperatur, 21.75f);
    const sim::FaultKind faults[] = {sim::FaultKind::exception, sim::FaultKind::badCrc, sim::FaultKind::silence,
                                     sim::FaultKind::shortAnswer};
    for (sim::FaultKind kind : faults) {
        SCOPED_TRACE(int(kind));
        auto c = channel({"FlowIst", "Temperatur"});
        c->CreateLogFile();
        // Function 3 is the read of registers, and the fault is used up by one request. The first
        // sample therefore loses FlowIst alone, while Temperatur in the same pass and the whole
        // second sample come through.
        injectAt(kind, 3, OID_FlowIst);
        const TDataLogValue without = sampleOnce(*c);
        // Absence is checked on the values themselves, since a "0" would be a valid reading and
        // must stay distinguishable from no reading at all.
        EXPECT_FALSE(without.GetValues().contains("FlowIst"));
        EXPECT_DOUBLE_EQ(number(without.GetValueOrZero("Temperatur")), 21.75);
        EXPECT_NE(without.GetX(), 0);
        EXPECT_EQ(c->GetState(), CHANNEL_STATE_READING);
        const TDataLogValue with = sampleOnce(*c);
        EXPECT_DOUBLE_EQ(number(with.GetValueOrZero("FlowIst")), 12.5);
        ASSERT_EQ(c->GetValueCount(), 2);
        const QList<QByteArray> lines = fileBytes(c->GetLogFileName()).split('\n');
        ASSERT_EQ(lines.size(), 4);
        // The first tab closes the time stamp and the second closes the empty FlowIst cell. The
        // cell keeps its place, so Temperatur does not slide into the wrong column.
        EXPECT_TRUE(lines[1].startsWith(formatFloat("%f", without.GetX()).toLatin1() + "\t\t "))
            << lines[1].toStdString();
        // one value missing is no failure of the instrument: nothing is told
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        const std::optional<QString> read = c->ReadSignalValue("FlowIst");
        ASSERT_TRUE(read.has_value());
        EXPECT_DOUBLE_EQ(number(*read), 12.5);
        injectAt(kind, 3, OID_FlowIst);
        EXPECT_FALSE(c->ReadSignalValue("FlowIst").has_value());
        // Faults live in the simulator, not in the channel, so one left over would disturb the
        // next kind's first sample.
        line->simulator().clearFaults();
    }
}

TEST_F(ChannelSampling, ASetpointProgramIsWrittenValueByValueThenFinishesOnce)
{
    setFloat(OID_FlowIst, 1.0f);
    setFloat(OID_Temperatur, 20.0f);
    // The order of the names matters here: sorted, FlowIst stands before the set-point and
    // Temperatur after it. That puts one plain signal on either side of the point where a pass
    // stops once the program has run out.
    auto c = channel({"FlowIst", "FlowSoll", "Temperatur"});
    c->GetProgram() << 10.5f << 20.25f << 0.1f;
    c->CreateLogFile();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float v = c->GetProgram().at(k);
        const TDataLogValue s = sampleOnce(*c);
        // The third value, 0.1f, has no exact binary form. The register is compared as a float,
        // and the expected text below is made from the widened float, not from the decimal 0.1.
        EXPECT_FLOAT_EQ(simFloat(OID_FlowSoll), v) << "the instrument holds the program's value";
        // The logged value is the value the program asked for, not the one read back.
        EXPECT_EQ(s.GetValueOrZero("FlowSoll"), formatFloat("%f", double(v)));
        EXPECT_TRUE(s.GetValues().contains("Temperatur"));
    }
    EXPECT_EQ(writesTo(OID_FlowSoll), 3);
    // The end of a program reaches the view as a posted event. Delivering the events first makes
    // the zero mean that none was sent, not that one is still waiting.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(projectView.count(WM_DOC_LOGGING_FINISHED), 0);

    // The three values are used up by the first three passes, so the fourth finds none left. It
    // reports the end, logs "0" for the set-point without writing it to the instrument, and stops
    // before Temperatur.
    const TDataLogValue fourth = sampleOnce(*c);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(projectView.count(WM_DOC_LOGGING_FINISHED), 1);
    EXPECT_EQ(fourth.GetValueOrZero("FlowSoll"), "0");
    EXPECT_TRUE(fourth.GetValues().contains("FlowIst")) << "signals before the set-point are read";
    EXPECT_FALSE(fourth.GetValues().contains("Temperatur")) << "signals after it stay out";
    EXPECT_EQ(writesTo(OID_FlowSoll), 3);
    // Running out of values is no failure: the channel tells the views and stays in the reading
    // state, so further passes can still arrive.
    EXPECT_EQ(c->GetState(), CHANNEL_STATE_READING);
    // A pass the engine takes before the GUI thread handled the end does not end the run again.
    const TDataLogValue fifth = sampleOnce(*c);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(projectView.count(WM_DOC_LOGGING_FINISHED), 1);
    EXPECT_EQ(fifth.GetValueOrZero("FlowSoll"), "0");
    EXPECT_EQ(writesTo(OID_FlowSoll), 3);
    // The next run ends again when its program runs out.
    c->ClearValues();
    // With one value, the first pass writes 4.0 and the second finds the program used up, which
    // takes the count of end messages from 1 to 2. Without the reset by ClearValues the channel
    // would still count as finished.
    c->GetProgram() = {4.0f};
    sampleOnce(*c);
    sampleOnce(*c);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(projectView.count(WM_DOC_LOGGING_FINISHED), 2);
    EXPECT_EQ(ui.count(), 0);
    // The line of that sample keeps the Temperatur column as an empty cell.
    const QList<QByteArray> lines = fileBytes(c->GetLogFileName()).split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[4].endsWith("\t 0\t \t \r")) << lines[4].toStdString();
}

// A set-point signal is recognised by its display text, which changes with the language and must
// equal a marker text. Without a match the signal is simply read: the sample then shows the
// register's 3.0 and nothing is written. With a match the two passes write 7.0 and 8.0.
TEST_F(ChannelSampling, TheProgramDrivesOnlyASignalMarkedAsSetpointInTheCurrentLanguage)
{
    struct Case {
        const char *language;
        bool marked; // the markers are set to the language's texts
        int writes;
    };
    const Case cases[] = {
        {"EN", false, 0}, // "Flow setpoint" is not the German marker: a plain reading
        {"EN", true, 2},
        {"DE", false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.marked ? " marked" : ""));
        line->simulator().clearLog();
        // The language has to be set before the marker texts are fetched, because getText answers
        // in the current language.
        SLanguageManager::setLanguage(QString::fromLatin1(c.language));
        if (c.marked)
            setSetpointDisplays(SLanguageManager::getText(608), SLanguageManager::getText(837));
        setFloat(OID_FlowSoll, 3.0f);
        auto ch = channel({"FlowSoll"});
        ch->GetProgram() << 7.0f << 8.0f;
        const TDataLogValue a = sampleOnce(*ch);
        sampleOnce(*ch);
        EXPECT_EQ(writesTo(OID_FlowSoll), c.writes);
        EXPECT_DOUBLE_EQ(number(a.GetValueOrZero("FlowSoll")), c.writes ? 7.0 : 3.0);
        // The markers are global, so they are put back after each case. Otherwise the German case
        // would run with the English texts.
        setSetpointDisplays("Fluss Sollwert", "Pressure Setpoint");
    }
    EXPECT_EQ(ui.count(), 0) << ui.texts().join("|").toStdString();
}

TEST_F(ChannelSampling, EachSetpointSignalWritesItsOwnParameter)
{
    // The markers as a signal setup view sets them in the current language.
    setSetpointDisplays(SLanguageManager::getText(608), SLanguageManager::getText(837));
    struct Case {
        QString signal;
        int id;
        int readsAfterWrite; // reads of the set-point register per sample
    };
    const Case cases[] = {
        {"FlowSoll", OID_FlowSoll, 1}, // read back, so the instrument's store follows
        {"Press_Setpoint", 187, 0},    // written only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signal.toStdString());
        line->simulator().clearLog();
        auto ch = channel({c.signal});
        ch->GetProgram() << 2.5f << 3.75f;
        for (int k = 0; k < 2; ++k) {
            const float v = ch->GetProgram().at(k);
            const TDataLogValue s = sampleOnce(*ch);
            EXPECT_FLOAT_EQ(simFloat(c.id), v);
            EXPECT_EQ(s.GetValueOrZero(c.signal), formatFloat("%f", double(v)));
        }
        int reads = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            reads += r.function == 3 && r.reg == reg(c.id);
        EXPECT_EQ(writesTo(c.id), 2);
        // Two samples give two reads of the register for FlowSoll, one after each write, and none
        // for Press_Setpoint. Reading back the second one would show up here as extra traffic on
        // the line.
        EXPECT_EQ(reads, 2 * c.readsAfterWrite);
    }
    setSetpointDisplays("Fluss Sollwert", "Pressure Setpoint");
    EXPECT_EQ(ui.count(), 0);
}

// Each case first takes a good sample that writes 5.0, then lets the write of 6.0 fail once.
// FlowIst sorts before the set-point and is read by then, so the failing pass still yields a
// sample, without FlowSoll, and the value count ends at 2.
TEST_F(ChannelSampling, AFailingInstrumentSwitchesTheChannelOffWithOneNotice)
{
    struct Case {
        const char *name;
        sim::FaultKind kind;
        int function; // -1: any
        int id;       // 0: any register
        int times;
        uint8_t exceptionCode;
        bool program;
    };
    const Case cases[] = {
        {"the set-point write refused: illegal address", sim::FaultKind::exception, 16, OID_FlowSoll, 1, 2, true},
        {"the set-point write refused: illegal value", sim::FaultKind::exception, 16, OID_FlowSoll, 1, 3, true},
        {"the set-point write unanswered", sim::FaultKind::silence, 16, OID_FlowSoll, 1, 0, true},
        {"the set-point write answered garbled", sim::FaultKind::badCrc, 16, OID_FlowSoll, 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        projectView.messages.clear();
        line->simulator().clearFaults();
        setFloat(OID_FlowSoll, 1.0f);
        auto ch = channel({"FlowIst", "FlowSoll"});
        if (c.program)
            ch->GetProgram() << 5.0f << 6.0f << 7.0f;
        ch->CreateLogFile();
        sampleOnce(*ch); // a good sample first
        ASSERT_EQ(ch->GetState(), CHANNEL_STATE_READING);
        sim::Fault f;
        f.kind = c.kind;
        f.onlyFunction = c.function;
        f.onlyRegister = c.id ? reg(c.id) : -1;
        f.times = c.times;
        f.exceptionCode = c.exceptionCode;
        line->simulator().injectFault(f);
        const TDataLogValue failed = sampleOnce(*ch);
        expectSwitchedOffOnce(*ch);
        EXPECT_NE(failed.GetX(), 0) << "the sample built so far is kept";
        // Taken after the failure, so that the three passes below can be shown to send nothing.
        const size_t before = requests();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(ch->ReadLoggedValue()) << "a switched-off channel takes no sample";
        EXPECT_EQ(requests(), before) << "a switched-off channel leaves the line alone";
        testsupport::showPendingMessages();
        EXPECT_EQ(ui.messageBoxes().size(), 1) << "one notice, not one per sample";
        EXPECT_EQ(ch->GetValueCount(), 2) << "the good sample and the one built before the failure";
        if (c.program) {
            EXPECT_FALSE(failed.GetValues().contains("FlowSoll")) << "a write not confirmed is not logged as written";
            // The register is checked only after a refusal, where the instrument itself said no.
            // With a missing or garbled answer the write may have been carried out all the same,
            // so nothing is claimed about the register.
            if (c.kind == sim::FaultKind::exception) {
                EXPECT_FLOAT_EQ(simFloat(OID_FlowSoll), 5.0f) << "the refused value did not reach the instrument";
            }
        }
        line->simulator().clearFaults();
    }
}

// A line that brings only garbage is as lost as one that went away.
TEST_F(ChannelSampling, ALineThatGoesAwayOrOnlyBringsGarbageSwitchesTheChannelOffOnceThePortIsLost)
{
    const struct {
        const char *what;
        sim::FaultKind kind;
    } cases[] = {{"every answer garbled", sim::FaultKind::badCrc}, {"the line gone", sim::FaultKind::vanish}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        ui.clear();
        projectView.messages.clear();
        line->simulator().clearFaults();
        auto c = channel({"FlowIst", "Temperatur"});
        c->CreateLogFile();
        sampleOnce(*c);
        // No limit on function or register, and a count of -1, so the fault does not run out while
        // the loop below is sampling.
        injectAt(k.kind, -1, 0, -1);
        // Reads without an answer give no value, and a pass without any value no sample, until the
        // port counts as lost (eleven missing answers in a row); that pass switches the channel off.
        int passes = 0;
        // The limit of 20 passes ends the loop if the channel never switches off, so the test
        // fails at the checks below and does not hang.
        while (c->GetState() == CHANNEL_STATE_READING && passes < 20) {
            const TDataLogValue sample = sampleOnce(*c);
            EXPECT_TRUE(sample.GetValues().isEmpty()) << passes;
            ++passes;
        }
        // Two signals give two missing answers per pass. Five passes make ten, and the eleventh
        // falls in the sixth pass, which is the last one allowed.
        EXPECT_LE(passes, 6);
        expectSwitchedOffOnce(*c);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(c->ReadLoggedValue());
        testsupport::showPendingMessages();
        EXPECT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_EQ(c->GetValueCount(), 1) << "only the sample the instrument answered";
        const QList<QByteArray> lines = fileBytes(c->GetLogFileName()).split('\n');
        EXPECT_EQ(lines.size(), 3) << "the header, the one sample and the end of the last line";
    }
}

TEST_F(ChannelSampling, ASampleTakenInTheEnginesThreadTellsTheUserThroughTheGuiThread)
{
    auto c = channel({"FlowIst", "FlowSoll"});
    c->GetProgram() << 5.0f;
    c->CreateLogFile();
    injectAt(sim::FaultKind::exception, -1, OID_FlowSoll, 2);
    // Set by the engine's thread and read by the GUI thread's loop, hence atomic.
    std::atomic<bool> done{false};
    QThread *engine = QThread::create([&] {
        if (std::optional<TDataLogValue> sample = c->ReadLoggedValue()) {
            c->EvaluateSigActions(*sample);
            c->AddLoggedValue(*sample, true);
        }
        done = true;
    });
    engine->start();
    // The GUI thread keeps handling events while the engine waits for its notices.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The flag is set just before the thread ends, so the thread may still be running when the
    // loop stops. A QThread must have finished before it is deleted, and the wait also ends the
    // engine's use of the channel before the checks read it.
    engine->wait();
    delete engine;
    expectSwitchedOffOnce(*c);
    EXPECT_TRUE(ui.messageBoxes().at(0).inGuiThread);
    // FlowIst was read before the set-point failed, so the pass still logs one sample.
    EXPECT_EQ(c->GetValueCount(), 1);
}

} // namespace
