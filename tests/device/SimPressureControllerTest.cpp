// A generation-6 instrument of the database playing a pressure controller on the simulator, read and
// written through CModbus over the pseudo-terminal: the functions and control mode it reports, its
// five pressure PID sets behind Press_PIDAccess, the set numbers it refuses, and a pressure that
// follows its set-point only while it controls pressure.

#include "CPortFactory.h"
#include "DeviceCoreKit.h"
#include "DeviceDbImage.h"
#include "DeviceFolderFixture.h"
#include "PressureController.h"
#include "ScriptedUi.h"
#include "SimulatedLine.h"
#include "VireoBehaviour.h"

#include <gtest/gtest.h>

#include <memory>

using namespace devicetest;

namespace {

class SimPressureController : public DeviceFolderFixture
{
protected:
    SimPressureController()
    {
        CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
        QString error;
        EXPECT_TRUE(sim::buildDbInstrument(folder.path(), "6.0.11", 1, QString(), &instrument, &error))
            << error.toStdString();
        sim::addVireoBehaviour(&instrument);
        EXPECT_TRUE(sim::makePressureController(instrument, &instrument.image));
        line = std::make_unique<testsupport::SimulatedLine>(ini, "COM5");
        line->simulator().addSlave(instrument.image);
        settings = std::make_unique<CInterfaceSettings>("COM5");
        device = std::make_unique<TestModbusDevice>(1, settings.get());
        device->loadRegisterSet("6.0.11");
    }
    ~SimPressureController() override
    {
        device.reset();
        settings.reset();
        line.reset();
    }
    QString read(enumOrderID id) { return device->readParameter(id); }
    double number(enumOrderID id) { return read(id).toDouble(); }
    bool write(enumOrderID id, const QString& text) { return device->writeValue(id, text, kNoReport); }

    testsupport::ScriptedUiScope ui;
    sim::DbInstrument instrument;
    std::unique_ptr<testsupport::SimulatedLine> line;
    std::unique_ptr<CInterfaceSettings> settings;
    std::unique_ptr<TestModbusDevice> device;
};

TEST_F(SimPressureController, IsAControllerWithThePressureFunctionInPressureControl)
{
    const int functions = read(OID_FunctionsSelected).toInt();
    EXPECT_TRUE(functions & 0x01) << "function 2, the controller";
    EXPECT_TRUE(functions & 0x20) << "function 4, the pressure controller";
    EXPECT_EQ(read(OID_ControlMode), "5");
    EXPECT_EQ(read(OID_Press_PIDSelect), "0");
    // the control mode is an ordinary setting: both pressure modes are kept
    for (const char* mode : {"6", "5"}) {
        ASSERT_TRUE(write(OID_ControlMode, mode));
        EXPECT_EQ(read(OID_ControlMode), mode);
    }
}

// Each of the five sets shows its own values behind Press_PIDAccess, and a value written to one set
// stays that set's.
TEST_F(SimPressureController, FiveSetsLieBehindTheSetSelector)
{
    for (int set = 0; set < sim::kPressureSets; ++set) {
        SCOPED_TRACE(set);
        ASSERT_TRUE(write(OID_Press_PIDAccess, QString::number(set)));
        const sim::PressureSetValues v = sim::pressureSetStart(set);
        EXPECT_DOUBLE_EQ(number(OID_Press_Kp), v.kp);
        EXPECT_DOUBLE_EQ(number(OID_Press_Ki), v.ki);
        EXPECT_DOUBLE_EQ(number(OID_Press_Kd), v.kd);
        EXPECT_DOUBLE_EQ(number(OID_Press_N), v.n);
    }
    ASSERT_TRUE(write(OID_Press_PIDAccess, "2"));
    ASSERT_TRUE(write(OID_Press_Kp, "7.5"));
    ASSERT_TRUE(write(OID_Press_PIDAccess, "3"));
    EXPECT_DOUBLE_EQ(number(OID_Press_Kp), sim::pressureSetStart(3).kp);
    ASSERT_TRUE(write(OID_Press_PIDAccess, "2"));
    EXPECT_DOUBLE_EQ(number(OID_Press_Kp), 7.5);
}

// A set number beyond the five is refused with an exception answer and changes nothing.
TEST_F(SimPressureController, RefusesASetNumberBeyondItsFive)
{
    const struct {
        enumOrderID id;
        const char* value;
        bool taken;
    } cases[] = {{OID_Press_PIDAccess, "4", true},
                 {OID_Press_PIDAccess, "5", false},
                 {OID_Press_PIDSelect, "4", true},
                 {OID_Press_PIDSelect, "5", false},
                 {OID_Press_PIDSelect, "65535", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QString before = read(c.id);
        line->simulator().clearLog();
        EXPECT_EQ(write(c.id, c.value), c.taken);
        EXPECT_EQ(read(c.id), c.taken ? QString::fromLatin1(c.value) : before);
        const auto log = line->simulator().requestLog();
        ASSERT_FALSE(log.empty());
        const auto& answer = log.front().answer;
        ASSERT_GE(answer.size(), 3u);
        EXPECT_EQ(bool(answer[1] & 0x80), !c.taken);
        if (!c.taken) {
            EXPECT_EQ(answer[2], 3) << "illegal data value";
        }
    }
}

// In pressure control the pressure approaches the set-point (within the sensor's scale); in flow
// control it stays where it is.
TEST_F(SimPressureController, ThePressureFollowsItsSetPointWhileItControlsPressure)
{
    sim::PressureDriver driver(line->simulator());
    driver.add(instrument, 1);
    const struct {
        const char* mode;
        const char* setpoint;
        double expected; // after a long time; < 0: where it was
    } cases[] = {{"5", "4", 4.0}, {"6", "2.5", 2.5}, {"5", "12", 10.0}, {"0", "7", -1}, {"1", "7", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.setpoint);
        ASSERT_TRUE(write(OID_ControlMode, c.mode));
        ASSERT_TRUE(write(OID_Press_Setpoint, c.setpoint));
        const double before = number(OID_Pressure);
        driver.step(0.5);
        const double halfway = number(OID_Pressure);
        driver.step(20.0);
        const double after = number(OID_Pressure);
        if (c.expected < 0) {
            EXPECT_DOUBLE_EQ(after, before);
            continue;
        }
        EXPECT_NEAR(after, c.expected, 1e-3);
        EXPECT_GT(std::abs(halfway - before), 0.0) << "it moves at once";
        EXPECT_LT(std::abs(halfway - c.expected), std::abs(before - c.expected)) << "towards the set-point";
    }
}

} // namespace
