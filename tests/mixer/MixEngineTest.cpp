// Dosing a gas channel and the mixer's run with the stepping clock, on Vireo controllers and a meter
// on the simulator's line: what each controller is given in both mix modes and channel orders, a
// switched-off channel, zeroing, pause and resume, a run that fails, and a project that goes while
// its run is going.

#include "MixFixture.h"

#include "CCommController.h"
#include "GlobalFunctions.h"
#include "ServedWait.h"
#include "TDocMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>

#include <cmath>
#include <limits>

using namespace mixtest;
using testsupport::waitUntilServed;

namespace {

// Runs the mixer against simulated instruments and judges it by what arrives there: set-points,
// write requests, logged samples and messages. A test adds gas channels to the project, sets mix
// mode, total and sample rate, and starts the run through the run-state property; the engine then
// works over the shared bus while the test waits for a condition. Because the work goes on beside
// the test, results are read after such a wait and usually after stopping. The simulator's request
// log is cleared just before the part whose requests are counted.
const QString kMeter = QStringLiteral("40010001");
const QString kA = QStringLiteral("40010002");
const QString kB = QStringLiteral("40010003");
const QString kUnlisted = QStringLiteral("49999999");
const QString kSoll = QStringLiteral("FlowSoll");
const QString kIst = QStringLiteral("FlowIst");
// The addresses follow the order in which the fixture lists the instruments. The unlisted serial
// has none, and addressOf() answers 0 for it.
constexpr uint8_t kMeterAt = 1, kAAt = 2, kBAt = 3;

// A view that counts the document messages it gets, from any thread.
class CountingView : public QObject
{
public:
    // The type check comes first because the cast to TMessage is valid only for that event type.
    // Document messages are reported as handled whether or not they are ticks.
    bool event(QEvent *e) override
    {
        if (e->type() != TMessage::eventType())
            return QObject::event(e);
        if (static_cast<TMessage *>(e)->Msg == WM_DOC_ENGINE_TICK)
            ++ticks;
        return true;
    }
    std::atomic<int> ticks{0};
};

// Holds one meter and two controllers on a running bus, with a project bound to it. Tests add the
// channels themselves, since their order decides which controllers see the meter's flow.
class MixRun : public MixLine
{
protected:
    MixRun()
    {
        list({{kMeter, Meter}, {kA, Controller}, {kB, Controller}});
        bus.startBusThread();
        project.SetBus(&bus);
        project.ApplyMixDefaults();
        project.SetFile(folder.path() + QStringLiteral("Mix.mix"));
        project.AddView(&view);
        // The meter's flow of 8 is the reference in the meter mode: a share of 50 then means a
        // set-point of 4, and 25 means 2. The total of 10 used in the tests would give other
        // numbers.
        setFloat(kMeterAt, OID_FlowIst, 8.0f);
        line->simulator().clearLog();
    }
    // Stops a run that a failed ASSERT may have left going, before the project and the bus are
    // destroyed.
    ~MixRun() override { setRunState(RUN_STATE_STOPPED); }

    void setRunState(int state) { project.SetProperty(TMixDocProject::PROP_RUN_STATE, state); }
    // Values are cleared and log files created before the run begins, so that samples and log
    // lines count from the same start. The later check of one header line plus one line per sample
    // depends on it.
    void start()
    {
        project.ClearAllValues();
        project.CreateLogFiles();
        setRunState(RUN_STATE_RUNNING);
    }
    // A run until every switched-on channel of a listed instrument has taken n samples.
    void runSteps(int n)
    {
        start();
        ASSERT_TRUE(waitUntilServed([&] {
            for (int i = 0; i < project.GetChannelCount(); ++i) {
                TDocGasLogger *c = project.GetChannel(i);
                // Channels that are switched off or whose instrument is not listed take no
                // samples, so waiting for them would never succeed.
                if (c->IsSwitchedOn() && container()->hasDevice(c->GetPropertyText(QStringLiteral("SerialNumber"))) &&
                    c->GetValueCount() < n)
                    return false;
            }
            return true;
        }));
        // Stopping here keeps the sample counts still while the caller checks them. A failed wait
        // above leaves only this helper, so the caller goes on and the run is ended by the
        // destructor.
        setRunState(RUN_STATE_STOPPED);
    }
    // Runs job on the bus, which owns the instruments, and waits for its end.
    void onBus(const std::function<void()> &job)
    {
        // The flag is set by the completion callback, and the function waits for it, so the job
        // can fill the caller's local variables by reference and the caller can read them
        // afterwards.
        bool ended = false;
        bus.submit(job, &view, [&ended](const TBusOutcome &) { ended = true; });
        ASSERT_TRUE(waitUntilServed([&ended] { return ended; }));
    }
    // Doses one channel once without an engine, so a test sees the effect of a single step.
    TDataLogValue dose(TDocGasLogger *channel, float total)
    {
        TDataLogValue sample;
        onBus([&] { sample = channel->ApplyMixSetpoint(total); });
        return sample;
    }
    static uint8_t addressOf(const QString &serial)
    {
        return serial == kMeter ? kMeterAt : serial == kA ? kAAt : serial == kB ? kBAt : 0;
    }

    // Declared before the project, so the project, which was given its address, is destroyed
    // first.
    CCommController bus{container()};
    TMixDocProject project;
    CountingView view;
};

TEST_F(MixRun, AChannelIsDosedWithItsShareOnlyWhenTheSetpointMovesAndNeverWithANegativeOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        double share;
        float total;
        float before; // the instrument's set-point
        QChar separator;
        bool written;
        float after;
        QString logged;
    };
    // A share of 50 of 2.0 asks for 1; the instrument already holds 1.00005, so nothing is
    // written, yet the 1 asked for is logged. A share of 30 of 1.0 is logged as 0.300000011920929,
    // the exact float 0.3. A total of 0 is written, while the -1 from a negative total and the
    // result that is no number are logged but not sent.
    const Case cases[] = {
        {"inside the dead band", 50, 2.0f, 1.00005f, '.', false, 1.00005f, "1"},
        {"a new share", 30, 1.0f, 0.0f, '.', true, 0.3f, "0.300000011920929"},
        {"a new share, decimal comma", 30, 1.0f, 0.0f, ',', true, 0.3f, "0,300000011920929"},
        {"a total of 0", 50, 0.0f, 0.3f, '.', true, 0.0f, "0"},
        {"a negative total", 50, -2.0f, 0.3f, '.', false, 0.3f, "-1"},
        {"a share that is no number", nan, 10.0f, 0.3f, '.', false, 0.3f, formatFloat(QStringLiteral("%f"), nan)},
    };
    // Both signals start with share 0; the loop sets the share of the set-point signal for the
    // case at hand.
    TDocGasLogger *channel = gasChannel(project, kA, {{kSoll, 0}, {kIst, 0}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::setDecimalSeparator(c.separator);
        channel->FindSignal(kSoll)->Percentage = c.share;
        setFloat(kAAt, 25, c.before);
        setFloat(kAAt, OID_FlowIst, 4.5f);
        // Cleared after the instrument has been prepared, so the count below covers this one dose.
        line->simulator().clearLog();
        const TDataLogValue sample = dose(channel, c.total);
        EXPECT_EQ(setpointWrites(kAAt), c.written ? 1 : 0);
        EXPECT_FLOAT_EQ(setpointOf(kAAt), c.after);
        EXPECT_EQ(sample.GetValueOrZero(kSoll), c.logged);
        // The logged text follows the separator of the case, so it is read with the tolerant
        // conversion.
        EXPECT_DOUBLE_EQ(strToFloatTolerant(sample.GetValueOrZero(kIst)), 4.5);
        // The channel's last value is the set-point, although the measured flow is logged beside
        // it.
        EXPECT_EQ(sample.GetLastValue(), sample.GetValueOrZero(kSoll));
    }
    EXPECT_EQ(ui.count(), 0);

    // A write the instrument refuses is no value written: the channel is switched off and says so.
    platform::setDecimalSeparator(QLatin1Char('.'));
    // Half of 4.0 asks for 2, well away from the 0.3 the instrument holds, so a write is really
    // attempted. Limiting the fault to function 16 refuses that write and leaves reads of the same
    // register answered.
    channel->FindSignal(kSoll)->Percentage = 50;
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.onlyRegister = reg(25);
    refuse.onlyFunction = 16;
    line->simulator().injectFault(refuse);
    const TDataLogValue refused = dose(channel, 4.0f);
    // The sample has no set-point entry at all, so the log cannot show a value the instrument
    // never took.
    QString value;
    EXPECT_FALSE(refused.FindValue(kSoll, value)) << value.toStdString();
    EXPECT_FALSE(channel->IsSwitchedOn());
    EXPECT_EQ(channel->GetState(), CHANNEL_STATE_READ_FAILED);
    ASSERT_TRUE(waitUntilServed([&] { return ui.count() == 1; }));
    EXPECT_EQ(ui.texts().first(), SLanguageManager::getText(142) + kA + SLanguageManager::getText(143) +
                                      QLatin1Char('\n') + SLanguageManager::getText(144));
    EXPECT_TRUE(dose(channel, 4.0f).GetValues().isEmpty()) << "a switched-off channel doses nothing";
}

TEST_F(MixRun, EachStepDosesTheControllersByTheMixModeAndTheChannelOrder)
{
    using Gases = QList<QPair<QString, double>>;
    struct Channel {
        QString serial;
        Gases gases;
        // The default lets a case leave out the switch; only the meter that is switched off names
        // it.
        bool on = true;
    };
    struct Case {
        const char *what;
        int mode;
        float total;
        QList<Channel> channels;
        QList<QPair<QString, float>> setpoints; // the controllers' set-points after the steps
    };
    // In total mode the shares of 10 give 3 and 7. In meter mode the reference is the flow of 8,
    // whatever the total. It builds up in channel order and begins each step at 0: a controller
    // ahead of the meter stays at 0 through all steps, while one behind it gets 25 percent of 8,
    // which is 2. An unlisted meter leaves the reference at 0 for both controllers.
    const Case cases[] = {
        {"total set-point",
         MIX_MODE_TOTAL_SETPOINT,
         10,
         {{kA, {{kSoll, 30}}}, {kB, {{kSoll, 70}}}},
         {{kA, 3}, {kB, 7}}},
        // The meter's set-point sorts after its measured flow: the measured flow is the reference.
        {"a meter before the controllers",
         MIX_MODE_METER_REFERENCE,
         10,
         {{kMeter, {{kIst, 0}, {kSoll, 0}}}, {kA, {{kSoll, 50}}}, {kB, {{kSoll, 25}, {kIst, 0}}}},
         {{kA, 4}, {kB, 2}}},
        {"a meter logged without its measured flow",
         MIX_MODE_METER_REFERENCE,
         10,
         {{kMeter, {{QStringLiteral("Temperatur"), 0}}}, {kA, {{kSoll, 50}}}},
         {{kA, 4}}},
        {"a controller before the meter",
         MIX_MODE_METER_REFERENCE,
         10,
         {{kA, {{kSoll, 50}}}, {kMeter, {{kIst, 0}}}, {kB, {{kSoll, 25}}}},
         {{kA, 0}, {kB, 2}}},
        // A meter gives the reference whatever its switch.
        {"a meter switched off",
         MIX_MODE_METER_REFERENCE,
         10,
         {{kMeter, {{kIst, 0}}, false}, {kA, {{kSoll, 50}}}},
         {{kA, 4}}},
        {"a meter that is not listed",
         MIX_MODE_METER_REFERENCE,
         10,
         {{kUnlisted, {{kIst, 0}}}, {kA, {{kSoll, 50}}}, {kB, {{kSoll, 25}}}},
         {{kA, 0}, {kB, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        project.DeleteAllChannels();
        for (const Channel &ch : c.channels)
            gasChannel(project, ch.serial, ch.gases)->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, ch.on);
        // No case expects 77, so even an expected set-point of 0 shows that a write took place.
        setFloat(kAAt, 25, 77);
        setFloat(kBAt, 25, 77);
        setFloat(kMeterAt, 25, 55);
        project.SetPropertyByName(QStringLiteral("MixMode"), c.mode);
        project.SetPropertyByName(QStringLiteral("SollWertMix"), c.total);
        // The rate is a fraction of a day, so dividing by the milliseconds of a day gives a sample
        // every 100 ms.
        project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 100 / platform::kMsPerDay);
        line->simulator().clearLog();
        runSteps(3);
        for (const auto &[serial, setpoint] : c.setpoints) {
            EXPECT_FLOAT_EQ(setpointOf(addressOf(serial)), setpoint) << serial.toStdString();
            // At least three steps have run, but the share did not move after the first, so one
            // write must be all.
            EXPECT_EQ(setpointWrites(addressOf(serial)), 1) << "no write while the share stays";
        }
        EXPECT_FLOAT_EQ(setpointOf(kMeterAt), 55) << "a meter is never dosed";
        for (int i = 0; i < project.GetChannelCount(); ++i) {
            TDocGasLogger *channel = project.GetChannel(i);
            if (channel->GetPropertyText(QStringLiteral("SerialNumber")) == kUnlisted) {
                EXPECT_EQ(channel->GetValueCount(), 0) << "a meter that is not listed is passed over";
                continue;
            }
            // More than three samples are possible, because the run goes on until the stop takes
            // effect. The log must still have one line for each of them and the header.
            EXPECT_GE(channel->GetValueCount(), 3);
            EXPECT_EQ(logLines(channel), channel->GetValueCount() + 1);
        }
        EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
    }
}

TEST_F(MixRun, AnotherMixModeStepsWithoutDosingReadingOrLogging)
{
    TDocGasLogger *a = gasChannel(project, kA, {{kSoll, 50}});
    TDocGasLogger *b = gasChannel(project, kB, {{kSoll, 50}});
    project.SetPropertyByName(QStringLiteral("MixMode"), 2);
    project.SetPropertyByName(QStringLiteral("SollWertMix"), 10.0f);
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 100 / platform::kMsPerDay);
    start();
    // No channel takes samples in this mode, so runSteps() would wait in vain; the ticks show that
    // the engine is running.
    ASSERT_TRUE(waitUntilServed([&] { return view.ticks >= 30; })) << "the views hear of every pass";
    setRunState(RUN_STATE_STOPPED);
    EXPECT_EQ(a->GetValueCount() + b->GetValueCount(), 0);
    // The log was last cleared in the fixture, so this covers the start of the run as well as its
    // passes.
    EXPECT_TRUE(line->simulator().requestLog().empty());
}

TEST_F(MixRun, ASwitchedOffControllerIsSetToZeroAtTheStartAndLeftAloneAfterwards)
{
    gasChannel(project, kA, {{kSoll, 50}});
    TDocGasLogger *b = gasChannel(project, kB, {{kSoll, 50}});
    b->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, false);
    // A set-point left over from before the run shows whether the start really sends the 0.
    setFloat(kBAt, 25, 77);
    project.SetPropertyByName(QStringLiteral("SollWertMix"), 10.0f);
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 100 / platform::kMsPerDay);
    runSteps(3);
    // Half of the total of 10. The share of the switched-off channel is not handed to the one that
    // is on.
    EXPECT_FLOAT_EQ(setpointOf(kAAt), 5);
    EXPECT_FLOAT_EQ(setpointOf(kBAt), 0) << "a controller that is not dosed does not go on dosing";
    EXPECT_EQ(setpointWrites(kBAt), 1);
    EXPECT_EQ(b->GetValueCount(), 0);
    EXPECT_EQ(logLines(b), 1) << "the header only";
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

TEST_F(MixRun, ZeroingSendsZeroToEveryControllerWhateverItsRoleReadGives)
{
    gasChannel(project, kMeter, {{kIst, 0}});
    gasChannel(project, kA, {{kSoll, 50}});
    gasChannel(project, kB, {{kSoll, 50}});
    gasChannel(project, kUnlisted, {{kSoll, 50}});
    // An empty list of names means all controllers; otherwise the 0 goes to those named. The two
    // result lists are filled by the callback, so the helper waits for it before returning.
    const auto zero = [&](QStringList &zeroed, QStringList &failed, const QStringList &only) {
        bool done = false;
        ASSERT_TRUE(project.ZeroAllSetpoints(
            &view,
            [&](const QStringList &z, const QStringList &f) {
                zeroed = z;
                failed = f;
                done = true;
            },
            only));
        ASSERT_TRUE(waitUntilServed([&] { return done; }));
    };
    struct Case {
        const char *what;
        sim::FaultKind fault; // on controller A's function word
        bool faulted;
    };
    // The first row has no fault set, so its fault kind is not used. The others spoil the read
    // that tells a controller from a meter, each in a different way.
    const Case cases[] = {
        {"every role read", sim::FaultKind::silence, false},
        {"A's role read garbled", sim::FaultKind::badCrc, true},
        {"A's role read unanswered", sim::FaultKind::silence, true},
        {"A's role read refused", sim::FaultKind::exception, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setFloat(kMeterAt, 25, 5);
        setFloat(kAAt, 25, 5);
        setFloat(kBAt, 25, 5);
        line->simulator().clearFaults();
        if (c.faulted) {
            sim::Fault f;
            f.kind = c.fault;
            f.onlyAddress = kAAt;
            f.onlyRegister = reg(OID_FunctionsSelected);
            // With -1 the fault does not wear off, so asking again gets no better answer.
            f.times = -1;
            line->simulator().injectFault(f);
        }
        line->simulator().clearLog();
        QStringList zeroed, failed;
        zero(zeroed, failed, {});
        line->simulator().clearFaults();
        // A controller whose role could not be read is sent the 0 like the others: an unknown role
        // must not leave gas flowing. The unlisted serial appears in neither list.
        EXPECT_EQ(zeroed, (QStringList{kA, kB}));
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_FLOAT_EQ(setpointOf(kAAt), 0);
        EXPECT_FLOAT_EQ(setpointOf(kBAt), 0);
        EXPECT_FLOAT_EQ(setpointOf(kMeterAt), 5) << "a meter is passed over";
        EXPECT_EQ(setpointWrites(kMeterAt), 0);
    }

    // A controller that refuses the 0 is named; the 0 is sent again to those named, and taken.
    sim::Fault refuse;
    // No repeat count is given, and this fault is spent on one refused write: the second attempt
    // below succeeds without the faults being cleared.
    refuse.kind = sim::FaultKind::exception;
    refuse.onlyAddress = kBAt;
    refuse.onlyRegister = reg(25);
    refuse.onlyFunction = 16;
    line->simulator().injectFault(refuse);
    setFloat(kAAt, 25, 5);
    setFloat(kBAt, 25, 5);
    QStringList zeroed, failed;
    zero(zeroed, failed, {});
    EXPECT_EQ(zeroed, QStringList{kA});
    EXPECT_EQ(failed, QStringList{kB});
    EXPECT_FLOAT_EQ(setpointOf(kBAt), 5);
    line->simulator().clearLog();
    // The list naming B goes in as the selection, and the same variable then receives the new
    // result, which is empty.
    zero(zeroed, failed, failed);
    EXPECT_EQ(zeroed, QStringList{kB});
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_FLOAT_EQ(setpointOf(kBAt), 0);
    EXPECT_EQ(setpointWrites(kAAt), 0) << "only the named controller is sent the 0 again";
}

// The requests that read the function word of the instrument at address.
int functionWordReads(const std::vector<sim::LoggedRequest> &log, uint8_t address, uint16_t reg)
{
    int n = 0;
    for (const sim::LoggedRequest &r : log)
        n += r.address == address && r.function == 3 && r.reg == reg;
    return n;
}

TEST_F(MixRun, AMeterReferenceRunReadsTheRolesOnceAndAGarbledAnswerMakesNoMeter)
{
    gasChannel(project, kMeter, {{kIst, 0}});
    gasChannel(project, kA, {{kSoll, 50}});
    gasChannel(project, kB, {{kSoll, 25}});
    project.SetPropertyByName(QStringLiteral("MixMode"), MIX_MODE_METER_REFERENCE);
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 100 / platform::kMsPerDay);
    setFloat(kAAt, 25, 77);
    setFloat(kBAt, 25, 77);
    // A's own flow is set to 1 so that a mistake would show: with A taken for a meter, B would get
    // 25 percent of 1, that is 0.25, instead of 2.
    setFloat(kAAt, OID_FlowIst, 1.0f);
    start();
    // B is the last channel, so its first sample means that the roles have been read and the
    // set-points of the first step are in place.
    ASSERT_TRUE(waitUntilServed([&] { return project.GetChannel(2)->GetValueCount() >= 1; }));
    // Every answer of A's function word garbled from now on: a run that asked again would take A
    // for a meter and dose B from A's flow.
    sim::Fault garble;
    garble.kind = sim::FaultKind::badCrc;
    garble.onlyAddress = kAAt;
    garble.onlyRegister = reg(OID_FunctionsSelected);
    garble.times = -1;
    line->simulator().injectFault(garble);
    // Clearing the log here leaves out the role reads and the first writes, so the zero counts
    // below speak for the later steps alone.
    line->simulator().clearLog();
    const int before = project.GetChannel(2)->GetValueCount();
    ASSERT_TRUE(waitUntilServed([&] { return project.GetChannel(2)->GetValueCount() >= before + 5; }));
    setRunState(RUN_STATE_STOPPED);
    line->simulator().clearFaults();
    const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
    for (const uint8_t address : {kMeterAt, kAAt, kBAt})
        EXPECT_EQ(functionWordReads(log, address, reg(OID_FunctionsSelected)), 0)
            << int(address) << ": the roles are read at the start only";
    EXPECT_FLOAT_EQ(setpointOf(kAAt), 4);
    EXPECT_FLOAT_EQ(setpointOf(kBAt), 2);
    EXPECT_EQ(setpointWrites(kBAt), 0) << "B never followed another flow";
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

// While the reference meter does not answer, the reference is 0: the controllers after it are dosed
// 0, and the meter's channel goes off with its message. The meter is read again at every step, so
// the mix follows it as soon as it answers again.
TEST_F(MixRun, ASilentMetersControllersAreDosedZeroAndFollowItWhenItAnswersAgain)
{
    TDocGasLogger *meter = gasChannel(project, kMeter, {{kIst, 0}});
    TDocGasLogger *a = gasChannel(project, kA, {{kSoll, 50}});
    project.SetPropertyByName(QStringLiteral("MixMode"), MIX_MODE_METER_REFERENCE);
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 100 / platform::kMsPerDay);
    start();
    // Half of the meter's 8 is 4. Comparing floats exactly is fine here, because 8, 4, 6 and 3
    // have exact binary values.
    ASSERT_TRUE(waitUntilServed([&] { return a->GetValueCount() >= 2 && setpointOf(kAAt) == 4.0f; }));
    sim::Fault silent;
    silent.kind = sim::FaultKind::silence;
    silent.onlyAddress = kMeterAt;
    // The fault is bound to the meter's address but to no register, and does not wear off, so none
    // of its reads gets through while A keeps answering.
    silent.times = -1;
    line->simulator().injectFault(silent);
    // A step under way may still log what the meter answered before its silence; from its first
    // request met by the silence on, every sample comes from reads that failed.
    auto silenced = [&] {
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            if (r.address == kMeterAt && r.faulted)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntilServed(silenced));
    // Samples from this index on must hold no flow; the earlier ones may stem from answers given
    // before the silence.
    const int logged = meter->GetValueCount();
    // The meter's silence is counted as on every road: its channel goes off with its message.
    ASSERT_TRUE(waitUntilServed([&] { return !meter->IsSwitchedOn(); }, 60000));
    ASSERT_TRUE(waitUntilServed([&] { return setpointOf(kAAt) == 0.0f; }, 60000))
        << "a flow that was not read is a reference of 0: " << setpointOf(kAAt);
    // Three more samples of A show that the run goes on without the meter and that the 0 holds,
    // instead of being a passing value.
    const int aSamples = a->GetValueCount();
    ASSERT_TRUE(waitUntilServed([&] { return a->GetValueCount() >= aSamples + 3; }));
    EXPECT_FLOAT_EQ(setpointOf(kAAt), 0);
    // The run is still adding samples, so the end of the range is fixed once before the loop.
    const int silentSamples = meter->GetValueCount();
    for (int i = logged; i < silentSamples; ++i) {
        QString value;
        EXPECT_FALSE(meter->GetValue(i).FindValue(kIst, value)) << "a failed read logged as " << value.toStdString();
    }
    ASSERT_TRUE(waitUntilServed([&] { return ui.count() >= 1; }));
    EXPECT_EQ(ui.texts().first(), SLanguageManager::getText(142) + kMeter + SLanguageManager::getText(143) +
                                      QLatin1Char('\n') + SLanguageManager::getText(144));

    // The meter answers again, with a new flow: the mix follows it.
    setFloat(kMeterAt, OID_FlowIst, 6.0f);
    line->simulator().clearFaults();
    ASSERT_TRUE(waitUntilServed([&] { return setpointOf(kAAt) == 3.0f; }, 60000)) << setpointOf(kAAt);
    setRunState(RUN_STATE_STOPPED);
    QString flow;
    // The channel was switched off by the failure, yet the meter's new answers are logged again.
    ASSERT_TRUE(meter->GetValue(meter->GetValueCount() - 1).FindValue(kIst, flow)) << "the meter's flow is logged";
    EXPECT_DOUBLE_EQ(strToDouble(flow), 6);
    EXPECT_EQ(ui.count(), 1) << "the meter's failure is told once: " << ui.texts().join('|').toStdString();
}

TEST_F(MixRun, ARunWhoseRolesCannotBeReadDoesNotStart)
{
    gasChannel(project, kMeter, {{kIst, 0}});
    gasChannel(project, kA, {{kSoll, 50}});
    project.SetPropertyByName(QStringLiteral("MixMode"), MIX_MODE_METER_REFERENCE);
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 100 / platform::kMsPerDay);
    setFloat(kAAt, 25, 77);
    sim::Fault silent;
    silent.kind = sim::FaultKind::silence;
    silent.onlyAddress = kAAt;
    // Only the read of A's role is silenced, so the failure lies in finding out what A is, not in
    // dosing it.
    silent.onlyRegister = reg(OID_FunctionsSelected);
    silent.times = -1;
    line->simulator().injectFault(silent);
    start();
    // The start itself does not report the failure; the run state goes back to stopped later, once
    // the role read has been given up.
    ASSERT_TRUE(waitUntilServed([&] { return project.GetRunState() == RUN_STATE_STOPPED; }, 60000));
    line->simulator().clearFaults();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.texts().first(), SLanguageManager::getText(1271).arg(kA));
    EXPECT_EQ(setpointWrites(kAAt), 0);
    // The old set-point is left as it was, because nothing may be dosed before the roles are
    // known. Zeroing differs: there an unread role does not hold back the 0.
    EXPECT_FLOAT_EQ(setpointOf(kAAt), 77);
}

TEST_F(MixRun, APausedRunDosesNothingAndResumesWithTheNewTotal)
{
    TDocGasLogger *a = gasChannel(project, kA, {{kSoll, 30}});
    gasChannel(project, kB, {{kSoll, 70}});
    project.SetPropertyByName(QStringLiteral("SollWertMix"), 10.0f);
    // One sample per 1000 ms, so the 5000 ms waited during the pause would have held several
    // steps.
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 1000 / platform::kMsPerDay);
    start();
    ASSERT_TRUE(waitUntilServed([&] { return a->GetValueCount() >= 2; }));
    EXPECT_FLOAT_EQ(setpointOf(kAAt), 3);
    setRunState(RUN_STATE_PAUSED);
    ASSERT_TRUE(waitUntilServed([&] { return !project.IsBusGranted(); })) << "the bus goes back while paused";
    const TRunEngine *engine = project.GetEngine();
    // Taken after the bus has been given back, so no step can still be adding a sample.
    const int samples = a->GetValueCount();
    project.SetPropertyByName(QStringLiteral("SollWertMix"), 20.0f);
    // Time is measured on the test's clock, the one the run is paced by, and not on the wall
    // clock.
    const quint64 pausedAt = clock.elapsedMs();
    ASSERT_TRUE(waitUntilServed([&] { return clock.elapsedMs() > pausedAt + 5000; }));
    EXPECT_EQ(a->GetValueCount(), samples);
    EXPECT_FLOAT_EQ(setpointOf(kAAt), 3) << "no step while paused";

    setRunState(RUN_STATE_RUNNING);
    EXPECT_EQ(project.GetEngine(), engine) << "a resumed run keeps its engine";
    ASSERT_TRUE(waitUntilServed([&] { return a->GetValueCount() > samples; }));
    setRunState(RUN_STATE_STOPPED);
    // Pausing keeps the engine, stopping releases it.
    EXPECT_EQ(project.GetEngine(), nullptr);
    // The total set during the pause counts from the first step after it: 30 percent of 20 is 6
    // and 70 percent is 14.
    EXPECT_FLOAT_EQ(setpointOf(kAAt), 6);
    EXPECT_FLOAT_EQ(setpointOf(kBAt), 14);
    EXPECT_EQ(a->GetValues().last().GetValueOrZero(kSoll), QStringLiteral("6"));
}

TEST_F(MixRun, ARunThatFailsStopsAndSaysSo)
{
    gasChannel(project, kA, {{kSoll, 50}});
    gasChannel(project, kB, {{kSoll, 50}});
    // A sample rate that is no number makes the run fail, with the instruments themselves in
    // order.
    project.SetProperty(TMixDocProject::PROP_SAMPLE_RATE, std::numeric_limits<double>::quiet_NaN());
    start();
    ASSERT_TRUE(waitUntilServed([&] { return project.GetRunState() == RUN_STATE_STOPPED; }));
    EXPECT_EQ(project.GetEngine(), nullptr);
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.texts().first(), SLanguageManager::getText(1253));
    // The failure comes before the first dose, so no set-point was sent.
    EXPECT_EQ(setpointWrites(kAAt), 0);
}

TEST_F(MixRun, AProjectThatGoesEndsItsRunFirst)
{
    for (const int state : {RUN_STATE_RUNNING, RUN_STATE_PAUSED}) {
        SCOPED_TRACE(state);
        // The project is held by pointer so that the test can destroy it in the middle of a run,
        // while the fixture's bus lives on.
        auto p = std::make_unique<TMixDocProject>();
        p->SetBus(&bus);
        p->ApplyMixDefaults();
        p->SetFile(folder.path() + QStringLiteral("Gone.mix"));
        TDocGasLogger *a = gasChannel(*p, kA, {{kSoll, 100}});
        p->SetPropertyByName(QStringLiteral("SollWertMix"), 1.0f);
        p->SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 0.0);
        p->SetProperty(TMixDocProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
        // Two samples show that the engine is at work before the project is taken away.
        ASSERT_TRUE(waitUntilServed([&] { return a->GetValueCount() >= 2; }));
        // The first round repeats the running state; the second pauses, so that the project also
        // goes while its engine is waiting.
        p->SetProperty(TMixDocProject::PROP_RUN_STATE, state);
        p.reset();
        // The engine went with the project: nothing asks the instruments any more.
        line->simulator().clearLog();
        // Events are processed during these 200 ms, so a step or job left over from the run would
        // have time to show up in the log.
        QTest::qWait(200);
        EXPECT_TRUE(line->simulator().requestLog().empty());
    }
}

} // namespace
