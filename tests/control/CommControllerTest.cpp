// The communication controller without a window: its states and their changes, which states run the
// tick, the order in which the listed rows are polled, the read filter and the set-point band; the
// closing of unused ports on a change of state against the simulator.

#include "CCommController.h"

#include "CException.h"
#include "ContainerLine.h"
#include "GlobalFunctions.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(CommControllerTest, OnlyTheMachinesStatesAreTakenAndEachChangeIsReportedOnce)
{
    CCommController comm(CDeviceContainer::getInstance());
    QSignalSpy changes(&comm, &CCommController::stateChanged);
    const struct {
        int state;
        bool taken;
        int stateAfter;
    } cases[] = {
        {COMM_STATE_INIT, true, COMM_STATE_INIT}, // the same state: no change
        {COMM_STATE_SEARCH, true, COMM_STATE_SEARCH},
        {10, false, COMM_STATE_SEARCH},
        {-2, false, COMM_STATE_SEARCH},
        {13, false, COMM_STATE_SEARCH},
        {COMM_STATE_POLLING, true, COMM_STATE_POLLING},
        {COMM_STATE_POLLING, true, COMM_STATE_POLLING},
        {COMM_STATE_PAUSED, true, COMM_STATE_PAUSED},
        {-1, true, -1},
        {12, true, 12},
    };
    QList<int> expectedChanges;
    int previous = comm.state();
    for (const auto &c : cases) {
        EXPECT_EQ(comm.setState(c.state), c.taken) << c.state;
        EXPECT_EQ(comm.state(), c.stateAfter) << c.state;
        if (c.stateAfter != previous)
            expectedChanges << c.stateAfter;
        previous = c.stateAfter;
    }
    QList<int> reported;
    for (const QList<QVariant> &change : changes)
        reported << change.at(0).toInt();
    EXPECT_EQ(reported, expectedChanges);
    CDeviceContainer::destroyInstance();
}

TEST(CommControllerTest, TheTickRunsWhileSearchingPausedOrPollingWithoutAnEngineRun)
{
    const struct {
        int state;
        bool engineRun;
        bool runs;
    } cases[] = {
        {COMM_STATE_SEARCH, false, true}, {COMM_STATE_SEARCH, true, true},    {COMM_STATE_PAUSED, false, true},
        {COMM_STATE_PAUSED, true, true},  {COMM_STATE_POLLING, false, true},  {COMM_STATE_POLLING, true, false},
        {COMM_STATE_INIT, false, false},  {COMM_STATE_STOPPED, false, false}, {-1, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CCommController::tickRuns(c.state, c.engineRun), c.runs) << c.state << " " << c.engineRun;
}

TEST(CommControllerTest, EachRowIsServedByTwoStepsInTurnAndTheRowsWrap)
{
    CCommController comm(CDeviceContainer::getInstance());
    comm.setPollRow(1);
    // four rows: the captions and three instruments
    const struct {
        int row;
        bool valueStep;
    } expected[] = {{1, false}, {2, true}, {2, false}, {3, true}, {3, false}, {1, true}, {1, false}, {2, true}};
    for (const auto &e : expected) {
        const CCommController::TPollStep step = comm.nextPollStep(4, 3);
        EXPECT_EQ(step.row, e.row);
        EXPECT_EQ(step.valueStep, e.valueStep) << e.row;
        EXPECT_EQ(comm.pollRow(), e.row);
    }
}

TEST(CommControllerTest, AStepWithNothingListedServesNoRowButCounts)
{
    CCommController comm(CDeviceContainer::getInstance());
    comm.setPollRow(2);
    const CCommController::TPollStep idle = comm.nextPollStep(4, 0);
    EXPECT_EQ(idle.row, 0);
    EXPECT_FALSE(idle.valueStep);
    EXPECT_EQ(comm.pollRow(), 2);
    // the count went on: the next step is a value step and moves on to the next row
    const CCommController::TPollStep next = comm.nextPollStep(4, 3);
    EXPECT_TRUE(next.valueStep);
    EXPECT_EQ(next.row, 3);
}

TEST(CommControllerTest, AShrunkenListStartsAgainAtTheFirstRow)
{
    CCommController comm(CDeviceContainer::getInstance());
    comm.setPollRow(5);
    EXPECT_EQ(comm.nextPollStep(3, 2).row, 1);
}

TEST(CommControllerTest, ReadFilter)
{
    CCommController comm(CDeviceContainer::getInstance());
    const struct {
        int mode;
        int values;
        double shown;
    } cases[] = {
        {0, 6, 6.0},   // off: the last value
        {1, 6, 4.0},   // medium: the mean of the last five (2 to 6)
        {2, 6, 3.5},   // slow: all six held
        {2, 60, 35.5}, // slow: the last fifty (11 to 60)
    };
    for (const auto &c : cases) {
        comm.resetReadFilter();
        double last = 0.0;
        for (int v = 1; v <= c.values; ++v)
            last = comm.applyReadFilter(c.mode, v);
        EXPECT_DOUBLE_EQ(last, c.shown) << c.mode << " " << c.values;
        EXPECT_DOUBLE_EQ(comm.shownLiveValue(), c.shown) << c.mode << " " << c.values;
    }
    // without a reset the medium filter goes on from the values it holds
    comm.resetReadFilter();
    for (int v = 1; v <= 5; ++v)
        comm.applyReadFilter(1, v);
    EXPECT_DOUBLE_EQ(comm.applyReadFilter(1, 6), 4.0);
}

TEST(CommControllerTest, SetpointBand)
{
    const struct {
        const char *value;
        const char *setpoint;
        int hysteresis;
        bool inBand;
    } cases[] = {
        {"90", "100", 10, true},    {"110", "100", 10, true},    {"100", "100", 10, true},
        {"89.9", "100", 10, false}, {"110.1", "100", 10, false}, {"abc", "100", 10, true},
        {"5", "----", 10, true},    {"100.5", "100", 0, false},  {"99", "100", 1, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CCommController::inSetpointBand(pointToDecimalSeparator(QLatin1String(c.value)),
                                                  pointToDecimalSeparator(QLatin1String(c.setpoint)), c.hysteresis),
                  c.inBand)
            << c.value << " " << c.setpoint << " " << c.hysteresis;
}

class CommControllerLine : public containertest::ContainerLine
{};

TEST_F(CommControllerLine, EveryChangeOfStateClosesThePortsThatNoListedInstrumentUses)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    CCommController comm(CDeviceContainer::getInstance());
    auto settings = settingsOf();
    std::unique_ptr<CDeviceNew> stray(container()->models().create(enumDeviceType::Vireo4, 3, settings.get(), true));
    auto comOpen = [] {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        return CInterface::getUsedPorts().count(QStringLiteral("COM5")) == 1;
    };
    ASSERT_TRUE(comOpen());

    // the same state again closes nothing
    EXPECT_TRUE(comm.setState(COMM_STATE_INIT));
    EXPECT_TRUE(comOpen());

    EXPECT_TRUE(comm.setState(COMM_STATE_PAUSED));
    EXPECT_FALSE(comOpen());
}

// The status step asks the status word first and sets the instrument's alarm flag from it; the value
// step asks the live value block; neither asks the other's question.
TEST_F(CommControllerLine, APollingStepAsksItsQuestionAndSetsTheAlarmFromTheStatusWord)
{
    const sim::DbInstrument instrument = addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    auto registerOf = [&instrument](int id) {
        for (const TRegisterDefinition &d : instrument.registers)
            if (int(d.reg.orderId) == id)
                return d.reg.registerAddress;
        ADD_FAILURE() << "no register for id " << id;
        return uint16_t(0);
    };
    auto settings = settingsOf();
    std::unique_ptr<CDeviceNew> device(container()->models().create(enumDeviceType::Vireo4, 3, settings.get(), true));
    ASSERT_TRUE(device);
    const bool allBits = device->isFunctionSelected(2);
    const struct {
        uint16_t status;
        bool alarm;
    } cases[] = {
        {0x0000, false}, {0x0020, true}, {0x0100, true}, {0x0001, allBits}, {0x0400, allBits}, {0x0800, false},
    };
    for (const auto &c : cases) {
        line->simulator().setRegister(3, registerOf(37), c.status);
        line->simulator().clearLog();
        const CCommController::TPollResult result = CCommController::pollDevice(device.get(), false);
        EXPECT_EQ(result.kind, CCommController::TPollResult::Kind::Status) << c.status;
        EXPECT_EQ(result.alarm, c.alarm) << c.status;
        EXPECT_EQ(device->isAlarmActive(), c.alarm) << c.status;
        ASSERT_FALSE(line->simulator().requestLog().empty()) << c.status;
        EXPECT_EQ(line->simulator().requestLog().front().reg, registerOf(37)) << c.status;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            EXPECT_NE(r.reg, registerOf(503)) << c.status;
    }

    line->simulator().clearLog();
    const CCommController::TPollResult values = CCommController::pollDevice(device.get(), true);
    EXPECT_EQ(values.kind, CCommController::TPollResult::Kind::Values);
    EXPECT_GE(values.values.size(), 3);
    ASSERT_FALSE(line->simulator().requestLog().empty());
    for (const sim::LoggedRequest &r : line->simulator().requestLog())
        EXPECT_EQ(r.reg, registerOf(503));
}

// An instrument that refuses the value block gives no values (the window shows them as missing), and
// a port that is lost makes either step fail with the lost port, leaving the alarm flag as the last
// status word set it.
TEST_F(CommControllerLine, ARefusedOrLostStepBringsNoValues)
{
    const sim::DbInstrument instrument = addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    uint16_t statusRegister = 0;
    for (const TRegisterDefinition &d : instrument.registers)
        if (int(d.reg.orderId) == 37 && statusRegister == 0)
            statusRegister = d.reg.registerAddress;
    auto settings = settingsOf();
    std::unique_ptr<CDeviceNew> device(container()->models().create(enumDeviceType::Vireo4, 3, settings.get(), true));
    ASSERT_TRUE(device);
    line->simulator().setRegister(3, statusRegister, 0x0020);
    ASSERT_TRUE(CCommController::pollDevice(device.get(), false).alarm);

    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.times = -1;
    line->simulator().injectFault(refusal);
    const CCommController::TPollResult refused = CCommController::pollDevice(device.get(), true);
    EXPECT_EQ(refused.kind, CCommController::TPollResult::Kind::Values);
    EXPECT_LT(refused.values.size(), 3) << refused.values.join(QLatin1Char(' ')).toStdString();
    line->simulator().clearFaults();

    // ten failed receives in a row already: the next one marks the port as lost
    sim::Fault silence;
    silence.kind = sim::FaultKind::silence;
    silence.times = -1;
    line->simulator().injectFault(silence);
    for (const bool valueStep : {false, true}) {
        device->getInterface()->failureCount = 10;
        EXPECT_THROW(CCommController::pollDevice(device.get(), valueStep), CPortLost) << valueStep;
        EXPECT_TRUE(device->isAlarmActive()) << valueStep;
    }
}

} // namespace
