// The device base class: version texts, type code, lookup table layouts, construction with ports
// that cannot be opened, register map loads into the parameter store, and reads and writes through
// CModbus against the instrument simulator.

#include "CException.h"
#include "CGuiState.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "CSerial.h"
#include "CSerialOstra.h"
#include "Clock.h"
#include "DeviceCoreKit.h"
#include "DeviceDbImage.h"
#include "DeviceFolderFixture.h"
#include "DeviceTestFolder.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "ScriptedUi.h"
#include "SimRegisters.h"
#include "SimulatedLine.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

using namespace devicetest;

namespace {

// --- pure operations ---

TEST(DeviceBase, FormatVersion)
{
    // The high byte is the first number, the next nibble the second and the low nibble the last,
    // written with at least two digits: 0x0309 gives 3, 0 and 9, so 3.0.09.
    RecordingDevice device;
    const struct {
        quint16 word;
        const char *text;
    } cases[] = {{0x044C, "4.4.12"}, {0x0309, "3.0.09"},    {0x0A05, "10.0.05"}, {0x060A, "6.0.10"},
                 {0x0319, "3.1.09"}, {0xFFFF, "255.15.15"}, {0x0000, "0.0.00"}};
    for (const auto &c : cases)
        EXPECT_EQ(device.formatVersion(c.word), QString::fromLatin1(c.text)) << c.text;
}

TEST(DeviceBase, TypeCodeIsJoinedCutAndKept)
{
    // The two texts are joined and cut into groups of three, four and four characters. FC-2 and
    // N2-100 give FC-2N2-100, cut into "FC-", "2N2-" and "100", so the joining dashes stand next
    // to the text's own. What lies beyond eleven characters is dropped.
    const struct {
        const char *first, *second, *code;
    } cases[] = {
        {"ABCDEFGH", "IJKLMNOP", "ABC-DEFG-HIJK"},
        {"FC-2", "N2-100", "FC--2N2--100"},
        {"AB", "", "AB--"}, // too short: the dashes go to the end
        {"", "", "--"},
    };
    for (const auto &c : cases) {
        RecordingDevice device;
        device.answers[31] = QString::fromLatin1(c.first);
        device.answers[32] = QString::fromLatin1(c.second);
        EXPECT_EQ(device.getTypeCode(false), QString::fromLatin1(c.code)) << c.first << c.second;
        // The second half, id 32, is read before the first, id 31; the recorded list fixes this
        // order.
        EXPECT_EQ(device.readIds, (QList<int>{32, 31}));
    }

    // A code once read is kept in the device. With false the changed answer is not noticed and no
    // id is read; true reads both halves again and replaces the kept code.
    RecordingDevice device;
    device.answers[31] = "ABCDEFGH";
    device.answers[32] = "IJKLMNOP";
    device.getTypeCode(false);
    device.answers[31] = "QRSTUVWX";
    EXPECT_EQ(device.getTypeCode(false), "ABC-DEFG-HIJK"); // kept, no read
    EXPECT_EQ(device.readIds.size(), 2);
    EXPECT_EQ(device.getTypeCode(true), "QRS-TUVW-XIJK");
    EXPECT_EQ(device.readIds.size(), 4);
}

// Makes a table whose values rise evenly with the index, so that each point shows where a
// conversion moved it.
TLutValues ramp(int format, float scale)
{
    TLutValues lut;
    for (int i = 0; i < 256; ++i)
        lut.values[i] = float(i) * scale;
    lut.format = format;
    return lut;
}

// The comparison covers the whole structure, so the format mark must stay too: a table marked 5 is
// still marked 5 after a conversion to 4 or 6.
TEST(DeviceBase, ConvertLutToItsOwnLayoutChangesNothing)
{
    for (int format : {2, 3, 4, 5, 6}) {
        TLutValues lut = ramp(format, 1.5f);
        const TLutValues before = lut;
        CDeviceNew::convertLUT(&lut, format);
        // 4, 5 and 6 are one layout
        for (int target : {4, 5, 6})
            if (format >= 4)
                CDeviceNew::convertLUT(&lut, target);
        EXPECT_EQ(std::memcmp(&lut, &before, sizeof lut), 0) << format;
    }
}

TEST(DeviceBase, ConvertLutBetweenLayouts)
{
    // Vireo4-6 to Ostra: order reversed
    TLutValues lut = ramp(5, 2.0f);
    // The last point, 255 times 2.0, becomes the first, so values[0] is 510.
    CDeviceNew::convertLUT(&lut, 2);
    EXPECT_EQ(lut.format, 2);
    EXPECT_EQ(lut.values[0], 510.0f);
    EXPECT_EQ(lut.values[255], 0.0f);

    // Ostra to Vireo4-6: reversed back, always marked 4
    CDeviceNew::convertLUT(&lut, 6);
    EXPECT_EQ(lut.format, 4);
    // Reversing moves values without computing, so after two reversals the bytes must be the same.
    EXPECT_EQ(std::memcmp(lut.values, ramp(5, 2.0f).values, sizeof lut.values), 0);

    // Vireo3 to Vireo4-6: mirrored negative half, 0 at 127, full scale at 255
    TLutValues v3;
    // The curve reaches 1.0 at index 126, the full-scale point of this layout. The points above it
    // exceed 1.0, so a conversion that read them would give values beyond full scale.
    for (int i = 0; i < 256; ++i)
        v3.values[i] = float(i) / 126.0f;
    v3.format = 3;
    TLutValues common = v3;
    CDeviceNew::convertLUT(&common, 4);
    EXPECT_EQ(common.format, 4);
    EXPECT_EQ(common.values[127], 0.0f);
    EXPECT_EQ(common.values[255], 32512.0f);
    // In the lower half index i takes source 126 - i with its sign changed, so index 100 takes
    // source 26. In the upper half index 128 + i takes source i. Indexes 127 and 255 have fixed
    // values and no source point.
    EXPECT_FLOAT_EQ(common.values[0], -32512.0f); // source 126
    EXPECT_FLOAT_EQ(common.values[126], 0.0f);    // source 0
    EXPECT_FLOAT_EQ(common.values[100], -(26.0f / 126.0f) * 32512.0f);
    EXPECT_FLOAT_EQ(common.values[128], 0.0f);
    EXPECT_FLOAT_EQ(common.values[254], 32512.0f); // source 126
    for (int i = 0; i < 127; ++i)
        EXPECT_LE(common.values[i], 0.0f) << i;

    // Vireo4-6 to Vireo3: the upper half scaled down into 0..127; 128..255 keep the source's values
    TLutValues back = common;
    // Index i takes source 128 + i divided by 32512. Index 127 therefore comes from the fixed end
    // point 255 and gives exactly 1.
    CDeviceNew::convertLUT(&back, 3);
    EXPECT_EQ(back.format, 3);
    for (int i = 0; i < 128; ++i)
        EXPECT_FLOAT_EQ(back.values[i], common.values[128 + i] / 32512.0f) << i;
    EXPECT_EQ(back.values[127], 1.0f) << "full scale";
    for (int i = 128; i < 256; ++i)
        EXPECT_EQ(back.values[i], common.values[i]) << i;

    // Ostra to Vireo3, Vireo3 to Ostra, unknown targets and formats: nothing
    for (auto [format, target] : {std::pair{2, 3}, {3, 2}, {4, 7}, {4, 0}, {9, 4}, {9, 2}, {0, 3}}) {
        TLutValues t = ramp(format, 1.0f);
        const TLutValues before = t;
        CDeviceNew::convertLUT(&t, target);
        // The bytes of the whole structure are compared, so a refused conversion may not change
        // the format mark either.
        EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << format << "->" << target;
    }
}

TEST(DeviceBase, ConvertLutRoundTripsKeepEveryPoint)
{
    // Vireo3 tables of several shapes: 3 -> 4 -> 3 gives back the points 0..126 the layout carries
    // (126 is the full-scale point), and 4 -> 3 -> 4 gives back the whole Vireo4-6 table.
    auto v3Table = [](auto shape) {
        // Points above 126 are set to 0 because the layout does not carry them through a
        // conversion, and unset floats would make the table differ from run to run.
        TLutValues t;
        for (int i = 0; i < 256; ++i)
            t.values[i] = i <= 126 ? shape(i) : 0.0f;
        t.format = 3;
        return t;
    };
    // A straight line, a curve that is steep at the start, and a nearly flat one that jumps to
    // full scale at the last point. The third would show a conversion that scaled by a
    // neighbouring point.
    const TLutValues cases[] = {
        v3Table([](int i) { return float(i) / 126.0f; }),
        v3Table([](int i) { return std::sqrt(float(i) / 126.0f); }),
        v3Table([](int i) { return i == 126 ? 1.0f : 0.1234567f * float(i) / 126.0f; }),
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        TLutValues t = cases[c];
        CDeviceNew::convertLUT(&t, 4);
        const TLutValues common = t;
        CDeviceNew::convertLUT(&t, 3);
        for (int i = 0; i <= 126; ++i)
            EXPECT_FLOAT_EQ(t.values[i], cases[c].values[i]) << c << " point " << i;
        // The full-scale point is 1.0, which survives multiplying and dividing by 32512 without
        // rounding, so it is compared exactly and not just closely.
        EXPECT_EQ(t.values[126], cases[c].values[126]) << c;
        CDeviceNew::convertLUT(&t, 4);
        // The negative half is made anew from points 0 to 126, so comparing all 256 points shows
        // that nothing of it was lost in the step through layout 3.
        for (int i = 0; i < 256; ++i)
            EXPECT_FLOAT_EQ(t.values[i], common.values[i]) << c << " point " << i;
    }
}

TEST(DeviceBase, LutTextReadsBackToTheSameFloats)
{
    // Values whose short decimal forms would change the calibration, under both separators.
    const float values[] = {0.1234567f, 1.0f / 3.0f,   -0.000123456789f, 32512.0f,    -32512.0f,
                            1e-8f,      3.4028235e38f, 1.17549435e-38f,  123456.789f, 0.0f};
    // getLUTAsString takes its table from sendLUT; overriding that feeds it chosen values without
    // an instrument.
    struct FixedLutDevice : RecordingDevice {
        TLutValues lut;
        TLutValues sendLUT(enumOrderID, int) override { return lut; }
    };
    testsupport::ScriptedUiScope ui;
    for (QChar separator : {QChar('.'), QChar(',')}) {
        platform::ScopedFormatSettings format(separator, separator == '.' ? QChar(',') : QChar('.'));
        FixedLutDevice device;
        // The ten values repeat over the 256 points, so each of them is written and read back many
        // times.
        for (int i = 0; i < 256; ++i)
            device.lut.values[i] = values[i % std::size(values)];
        const QStringList parts = device.getLUTAsString(OID_LookupTicks, 1).split(QLatin1Char(';'));
        // A semicolon follows each value, the last one too, so splitting gives 256 values and an
        // empty part at the end.
        ASSERT_EQ(parts.size(), 257);
        EXPECT_EQ(parts.at(0), QString("0") + separator + "1234567");
        for (int i = 0; i < 256; ++i) {
            // The comparison is exact: the text must carry enough digits to lead back to the same
            // float, which can take up to nine significant digits.
            EXPECT_EQ(strToFloat(parts.at(i)), device.lut.values[i]) << parts.at(i).toStdString();
            EXPECT_FALSE(parts.at(i).contains(separator == '.' ? ',' : '.')) << parts.at(i).toStdString();
        }
    }
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty()) << "every text reads back without a conversion error";
}

TEST(DeviceBase, LutAsText)
{
    for (QChar separator : {QChar('.'), QChar(',')}) {
        platform::ScopedFormatSettings format(separator, separator == '.' ? QChar(',') : QChar('.'));
        RecordingDevice device;
        // The recording device's table starts at 1 and rises by 0.25, so its last point is 1 + 255
        // * 0.25 = 64.75.
        const QString text = device.getLUTAsString(OID_LookupTicks, 1);
        EXPECT_EQ(text.count(QLatin1Char(';')), 256);
        EXPECT_TRUE(text.endsWith(QLatin1Char(';')));
        const QStringList parts = text.split(QLatin1Char(';'));
        EXPECT_EQ(parts.at(0), "1");
        EXPECT_EQ(parts.at(1), QString("1%1%2").arg(separator).arg("25"));
        EXPECT_EQ(parts.at(255), QString("64%1%2").arg(separator).arg("75"));
    }
}

// A device made without settings has neither port nor parameter store. Its methods must cope with
// both pointers being null, and a read must throw instead of giving a text that looks like a
// value.
TEST(DeviceBase, DeviceWithoutPortOrStore)
{
    RecordingDevice device;
    EXPECT_TRUE(device.hasPortError());
    EXPECT_EQ(device.getInterface(), nullptr);
    EXPECT_EQ(device.getInterfaceSettings(), nullptr);
    EXPECT_EQ(device.getParamStore(), nullptr);
    // These three calls have nothing to assert; they must return although there is no store to
    // work on.
    device.clearParamStore();
    device.invalidateCachedValues();
    device.saveSettings();

    // the base bodies
    EXPECT_FALSE(device.setValueAtAddress("1", 16, CAST_UINT16, kReport));
    // without an instrument a read has no value: no empty text in its place
    EXPECT_THROW(device.CDeviceNew::getValueAsString(OID_SerialNumber, kReport), CReadFailed);
    EXPECT_THROW(device.getValueAtAddress(16, CAST_UINT16, kReport), CReadFailed);
    EXPECT_THROW(device.readValueFromDevice(OID_SerialNumber), CReadFailed);
    EXPECT_EQ(device.getVariant(), 0);
    EXPECT_EQ(device.scaleToDisplay("1,5"), "1,5");
    EXPECT_EQ(device.convertAfterRead(OID_FlowIst, "x"), "x");
    // An address that belongs to no register gives OID_SensorTestMode, so this id alone does not
    // prove that a register was found.
    EXPECT_EQ(device.getOrderIdByAddress(16), OID_SensorTestMode);

    // The flag decides whether the number is also written to the instrument: with false it is kept
    // in the device alone, with true a write to id 17 follows.
    device.setSerialNumber("123", false);
    EXPECT_EQ(device.getSerialNumber(false), "123");
    EXPECT_TRUE(device.writes.isEmpty());
    device.setSerialNumber("456", true);
    EXPECT_EQ(device.writes, (QList<QPair<int, QString>>{{17, "456"}}));
    // Reading with true asks the device and returns 789 but leaves the kept number as it was, so
    // the next call with false still gives 456.
    device.answers[17] = "789";
    EXPECT_EQ(device.getSerialNumber(true), "789");
    EXPECT_EQ(device.getSerialNumber(false), "456");
}

// --- the thread contract ---

// Records the thread check's failures in place of ending the program.
class ThreadCheckRecorder
{
public:
    // The check is switched on here, so a recorder has to exist before the calls it is to observe.
    // It stays on when the recorder ends.
    ThreadCheckRecorder()
    {
        CDeviceNew::setThreadCheck(true);
        CDeviceNew::setThreadCheckFailure([this](const QString &message) {
            // A failure is reported on the thread that made the wrong call, so messages can arrive
            // while the test's own thread reads them.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages << message;
        });
    }
    // The handler holds a pointer to this object and must be taken out before the object ends.
    ~ThreadCheckRecorder() { CDeviceNew::setThreadCheckFailure({}); }
    // The list is returned by value under the lock, so the caller's copy does not change when
    // another message arrives.
    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

// Without handToBus the owner is the making thread: its own calls give no message, a call from
// another thread gives one.
TEST(DeviceThreads, ADeviceNotHandedToABusBelongsToTheThreadThatMadeIt)
{
    ThreadCheckRecorder check;
    RecordingDevice device;
    device.clearParamStore();
    (void)device.getParamStore();
    EXPECT_TRUE(check.messages().isEmpty());
    std::thread other([&] { device.invalidateCachedValues(); });
    // Joining first makes sure that the message is recorded before the list is looked at.
    other.join();
    ASSERT_EQ(check.messages().size(), 1);
    EXPECT_TRUE(check.messages()[0].startsWith("CDeviceNew::invalidateCachedValues used on thread"))
        << check.messages()[0].toStdString();
    EXPECT_TRUE(check.messages()[0].endsWith("the thread that made it")) << check.messages()[0].toStdString();
}

// Ownership here depends on two things: whether the device was handed over, and whether a bus
// thread is announced. The test goes through no bus, running bus, ended bus and device taken back,
// counting messages at each stage.
TEST(DeviceThreads, AListedDeviceBelongsToTheBusThreadWhileItRuns)
{
    ThreadCheckRecorder check;
    RecordingDevice device;
    device.handToBus();
    // no bus runs: the thread that runs the machine without one uses it
    std::thread([&] { device.clearParamStore(); }).join();
    EXPECT_TRUE(check.messages().isEmpty());

    QThread *bus = QThread::create([&] {
        EXPECT_TRUE(CDeviceNew::onBusThread());
        device.clearParamStore();
    });
    bus->setObjectName(QStringLiteral("bus"));
    // The bus is announced before its thread starts. The call to getParamStore below therefore
    // falls into the time the bus counts as running, without depending on how fast the thread gets
    // going.
    CDeviceNew::busThreadStarted(bus);
    EXPECT_FALSE(CDeviceNew::onBusThread());
    (void)device.getParamStore(); // the GUI thread while the bus runs
    bus->start();
    // The thread is waited for before it is reported as ended and deleted; its use of the device
    // must not outlast the announcement.
    bus->wait();
    CDeviceNew::busThreadEnded(bus);
    delete bus;
    // The single message is the GUI thread's; the call made on the bus thread itself gave none.
    ASSERT_EQ(check.messages().size(), 1);
    EXPECT_EQ(check.messages()[0],
              "CDeviceNew::getParamStore used on the GUI thread, but the device belongs to the bus thread");

    // the bus has ended: the GUI thread may use it again; taken back, it is the taking thread's
    device.clearParamStore();
    EXPECT_EQ(check.messages().size(), 1);
    // Taking the device back makes the calling thread its owner, so the other thread's call that
    // passed before the handover's end now gives the second message.
    device.takeFromBus();
    std::thread([&] { device.clearParamStore(); }).join();
    EXPECT_EQ(check.messages().size(), 2);
}

TEST(DeviceThreads, TheCheckIsASwitch)
{
    ThreadCheckRecorder check;
    RecordingDevice device;
    // Switched off after the recorder switched it on, the check must let a call from a foreign
    // thread pass silently; it is switched on again for what follows.
    CDeviceNew::setThreadCheck(false);
    std::thread([&] { device.clearParamStore(); }).join();
    CDeviceNew::setThreadCheck(true);
    EXPECT_TRUE(check.messages().isEmpty());
    EXPECT_TRUE(CDeviceNew::threadCheckOn());
}

// --- construction and register maps ---

// Records the GUI state while a message box is shown.
class StateRecordingUi : public testsupport::ScriptedUi
{
public:
    // The state is noted before the call goes on to ScriptedUi, which keeps the text and gives the
    // answer, so both records belong to the same box.
    platform::MsgAnswer messageBox(QWidget *owner, const QString &text, const QString &caption,
                                   platform::MsgButtons buttons, platform::MsgIcon icon) override
    {
        states.append(SProjectManager::getInstance()->getGuiState()->getState());
        return ScriptedUi::messageBox(owner, text, caption, buttons, icon);
    }
    QList<int> states;
};

class DeviceCore : public DeviceFolderFixture
{
protected:
    // The busy state reaches the project manager through the program's wiring.
    DeviceCore() { wireProgram(); }

    // The user interface is declared before the scope that installs it, so the scope ends first
    // and does not leave a pointer to a destroyed object in place.
    StateRecordingUi ui;
    platform::ScopedUiService useUi{&ui};
};

// A port that cannot be opened is reported once and does not stop the construction: the device
// exists with a store of its own and says so through hasPortError.
TEST_F(DeviceCore, PortThatCannotBeOpened)
{
    ini.writeString("COM7", "Device", folder.path() + "no-such-device");
    CInterfaceSettings s("COM7");
    TestModbusDevice device(1, &s);
    EXPECT_TRUE(device.hasPortError());
    ASSERT_NE(device.getParamStore(), nullptr);
    EXPECT_EQ(device.getParamStore()->GetDevice(), &device);
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().first().startsWith(SLanguageManager::getText(648))) << ui.texts().first().toStdString();
    EXPECT_TRUE(ui.texts().first().endsWith("COM7"));
    // Opening a port may show the hourglass; it must be taken back on the failing path as well.
    EXPECT_EQ(ui.hourglassDepth(), 0);
    // it answers nothing and stores nothing
    device.loadRegisterSet("4.4.12");
    // The register map loads without a port, so the register is known here and the failure comes
    // from the read itself.
    EXPECT_THROW(device.getValueAsString(OID_SerialNumber, kReport), CReadFailed);
    EXPECT_EQ(device.getParamStore()->GetValue(17), "");
}

TEST_F(DeviceCore, OtherInterfaceTypeGivesNoPort)
{
    CInterfaceSettings s("COM7");
    // With this type no port is tried at all, so unlike an unopened port there is no message box.
    // Later tests use it to get a device that has a store but no bus.
    s.interfaceType = 1;
    TestModbusDevice device(1, &s);
    EXPECT_TRUE(device.hasPortError());
    EXPECT_EQ(device.getInterface(), nullptr);
    EXPECT_EQ(device.getInterfaceSettings(), nullptr);
    EXPECT_NE(device.getParamStore(), nullptr);
    EXPECT_TRUE(ui.texts().isEmpty());
}

TEST_F(DeviceCore, PortKindFollowsTheProtocol)
{
    testsupport::SimulatedLine line(ini, "COM5");
    CInterfaceSettings s("COM5");
    {
        // Each device lives in a block of its own, so the first has released COM5 before the
        // second opens it.
        TestModbusDevice device(1, &s);
        EXPECT_FALSE(device.hasPortError());
        EXPECT_NE(dynamic_cast<CSerial *>(device.getInterface()), nullptr);
        EXPECT_EQ(device.getInterfaceSettings()->interfaceName, "COM5");
    }
    // Protocol 0 gives the Ostra port; the settings' default gave CSerial on the same line.
    s.protocol = 0;
    {
        TestModbusDevice device(1, &s);
        EXPECT_FALSE(device.hasPortError());
        EXPECT_NE(dynamic_cast<CSerialOstra *>(device.getInterface()), nullptr);
    }
    ini.writeString("COM8", "Device", folder.path() + "no-such-device");
    CInterfaceSettings missing("COM8");
    missing.protocol = 0;
    TestModbusDevice device(1, &missing);
    EXPECT_TRUE(device.hasPortError());
    EXPECT_EQ(ui.texts().size(), 1);
}

// A failure inside the port's construction (here: the box that reports the unopened port).
class ThrowingUi : public testsupport::ScriptedUi
{
public:
    // Throwing from the box that reports the unopened port puts the failure in the middle of the
    // port's construction.
    platform::MsgAnswer messageBox(QWidget *, const QString &, const QString &, platform::MsgButtons,
                                   platform::MsgIcon) override
    {
        throw std::runtime_error("no window");
    }
};

TEST_F(DeviceCore, FailureWhileThePortIsMadeIsAPlainText)
{
    ini.writeString("COM7", "Device", folder.path() + "no-such-device");
    ThrowingUi throwing;
    platform::ScopedUiService use(&throwing);
    // Both protocols are tried because each makes a different port class. The second pass uses
    // COM7 again, which the first must have released.
    for (int protocol : {1, 0}) {
        CInterfaceSettings s("COM7");
        s.protocol = protocol;
        try {
            TestModbusDevice device(1, &s);
            ADD_FAILURE() << "no exception";
        } catch (const CRefusal &r) {
            // The caller gets the general text; the inner exception's "no window" is not passed
            // on.
            EXPECT_EQ(r.getText(), "Error while initiating Interface");
        }
        EXPECT_EQ(throwing.hourglassDepth(), 0);
        // After a failed construction the port's name may not stay among the used ports, where it
        // would still count as taken.
        EXPECT_TRUE(CInterface::getUsedPorts().find("COM7") == CInterface::getUsedPorts().end());
    }
}

TEST_F(DeviceCore, RegisterMapFillsTheStoreFromDatabaseThenFile)
{
    CInterfaceSettings s("COM7");
    s.interfaceType = 1;
    TestModbusDevice first(0, &s);
    // The first load finds no register file and takes the database, which shows the warning and
    // writes the file; the second device finds that file and must end up with equal maps and store
    // without another warning.
    first.loadRegisterSet("4.4.12");
    // the database branch warns once, with the program busy
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().first().startsWith(SLanguageManager::getText(768)));
    // One recorded state means one box, shown while the program was busy; the line below checks
    // that the load set it back to idle.
    EXPECT_EQ(ui.states, QList<int>{CGuiState::STATE_BUSY});
    EXPECT_EQ(SProjectManager::getInstance()->getGuiState()->getState(), CGuiState::STATE_IDLE);
    EXPECT_TRUE(QFileInfo::exists(folder.registerFile("4.4.12")));

    const TDevParams entries = first.getParamStore()->GetParams();
    // The store has one entry for each register name, so two registers that share an id are both
    // present in it, while the map below has room for one of them.
    ASSERT_EQ(entries.size(), first.getRegisterNames().size());
    ASSERT_EQ(entries.size(), first.getRegisterIds().size());
    for (const TDevParam &p : entries) {
        const TRegisterSetMb reg = first.getRegisterMaps().registerMap.at(enumOrderID(p.OrderID));
        if (reg.registerName != p.Name)
            continue; // an id with two registers keeps the later one in the map
        EXPECT_EQ(p.Address, reg.registerAddress) << p.Name.toStdString();
        EXPECT_EQ(p.CastType, int(reg.castType));
        EXPECT_EQ(p.Value, "");
        EXPECT_FALSE(p.ReadOnly);
        EXPECT_EQ(p.Index1, 0);
        EXPECT_EQ(p.Index2, 0);
    }
    // Fifty characters at two to a register take 25 registers.
    EXPECT_EQ(first.getCastRegisterCount(CAST_STRING50), 25);

    TestModbusDevice second(0, &s);
    second.loadRegisterSet("4.4.12");
    EXPECT_EQ(ui.texts().size(), 1); // the file was there
    EXPECT_EQ(second.getRegisterMaps().registerMap, first.getRegisterMaps().registerMap);
    EXPECT_EQ(second.getKeyIdMap(), first.getKeyIdMap());
    EXPECT_EQ(second.getParamStore()->GetParams(), entries);
    EXPECT_EQ(SProjectManager::getInstance()->getGuiState()->getState(), CGuiState::STATE_IDLE);
}

TEST_F(DeviceCore, SecondVersionAddsToTheMapsAndReplacesTheStore)
{
    CInterfaceSettings s("COM7");
    s.interfaceType = 1;
    TestModbusDevice device(0, &s);
    device.loadRegisterSet("4.4.12");
    // The maps grow with each load but the store is built anew, so a register can be known to
    // hasRegister and still have no entry in the store, which FindParam reports as -1.
    device.loadRegisterSet("4.3.06");
    EXPECT_TRUE(device.hasRegister(OID_Pressure)); // a register 4.3.06 lacks stays in the map
    EXPECT_EQ(device.getParamStore()->FindParam(OID_Pressure), -1);
    EXPECT_GE(device.getParamStore()->FindParam(OID_SerialNumber), 0);
}

TEST_F(DeviceCore, LoadFailureLeavesTheProgramIdle)
{
    QFile::remove(folder.database());
    CInterfaceSettings s("COM7");
    s.interfaceType = 1;
    TestModbusDevice device(0, &s);
    // The database is gone and no register file was written yet, so there is no source left. The
    // exception must pass through to the caller with the busy state already taken back and no
    // partial file behind it.
    EXPECT_THROW(device.loadRegisterSet("4.4.12"), CExceptions);
    EXPECT_EQ(SProjectManager::getInstance()->getGuiState()->getState(), CGuiState::STATE_IDLE);
    EXPECT_TRUE(folder.registerFiles().isEmpty());
}

TEST_F(DeviceCore, RegisterLookups)
{
    CInterfaceSettings s("COM7");
    s.interfaceType = 1;
    TestModbusDevice device(0, &s);
    device.loadRegisterSet("4.4.12");
    // The maps are copied before the lookups of an unknown id: a lookup that used the map's index
    // operator would insert an entry, and the comparison below would show it.
    const t_mapRegisterSet before = device.getRegisterMaps().registerMap;
    const enumOrderID unmapped = enumOrderID(9999); // no firmware has it
    EXPECT_EQ(device.getRegisterAddress(unmapped), 0);
    EXPECT_EQ(device.getCastType(unmapped), CAST_NONE);
    EXPECT_EQ(device.getRegisterCount(unmapped), 0);
    EXPECT_EQ(device.getRegisterMaps().registerMap, before);
    EXPECT_EQ(device.getRegisterAddress(OID_SerialNumber), 20);
    EXPECT_EQ(device.getCastType(OID_SerialNumber), CAST_UINT32);
    // FlowIst and the live value block both begin at 256: the smaller id
    EXPECT_EQ(device.getOrderIdByAddress(256), OID_FlowIst);
    // An address outside the map gives the same fallback id as a device that has no map loaded.
    EXPECT_EQ(device.getOrderIdByAddress(60000), OID_SensorTestMode);

    const QList<TRegisterSetMb> sets = device.getRegisterSets();
    ASSERT_EQ(sets.size(), int(before.size()));
    // The order is strictly ascending, so besides being sorted the list holds no id twice.
    for (int i = 1; i < sets.size(); ++i)
        EXPECT_LT(int(sets.at(i - 1).orderId), int(sets.at(i).orderId));
}

TEST_F(DeviceCore, ClearAndInvalidateTheStore)
{
    CInterfaceSettings s("COM7");
    s.interfaceType = 1;
    TestModbusDevice device(0, &s);
    device.loadRegisterSet("4.4.12");
    TDocParamDump *store = device.getParamStore();
    // The values are changed in a copy and take effect when SetParams puts it back.
    TDevParams params = store->GetParams();
    for (TDevParam &p : params)
        p.Value = "v";
    store->SetParams(params);

    device.invalidateCachedValues();
    // Invalidating empties these seven ids and the ids 52 to 85, together 41, and must leave the
    // other values standing.
    QList<int> dependent = {21, 27, 28, 29, 34, 35, 88};
    for (int id = 52; id <= 85; ++id)
        dependent.append(id);
    for (const TDevParam &p : store->GetParams()) {
        // FindParam gives the first entry of an id. Where two registers share an id, the second
        // entry is left out of the comparison.
        const bool first = store->FindParam(p.OrderID) >= 0 &&
                           store->GetParams().at(store->FindParam(p.OrderID)).Name == p.Name;
        if (first) {
            EXPECT_EQ(p.Value, dependent.contains(p.OrderID) ? "" : "v") << p.Name.toStdString();
        }
    }

    // Clearing keeps the entries and gives each the text -999999, a second entry of an id
    // included; it also marks the store as modified.
    device.clearParamStore();
    for (const TDevParam &p : store->GetParams())
        EXPECT_EQ(p.Value, "-999999");
    EXPECT_TRUE(store->IsModified());
}

// --- reads and writes against the simulator ---

class DeviceOnLine : public DeviceCore
{
protected:
    // The instrument joins the line before the device is made and loads its map, so it is there
    // from the first request on. The box shown by the load is cleared, and tests start with an
    // empty record.
    DeviceOnLine() : line(ini, "COM5")
    {
        QString error;
        EXPECT_TRUE(sim::buildDbInstrument(folder.path(), "4.4.12", 3, "40099001", &instrument, &error))
            << error.toStdString();
        line.simulator().addSlave(instrument.image);
        device = std::make_unique<TestModbusDevice>(3, &settings);
        device->loadRegisterSet("4.4.12");
        ui.clear();
    }
    // The device uses the settings and the line, so it is ended while both still exist.
    ~DeviceOnLine() override { device.reset(); }

    // Reads the simulator's registers directly, past the device and its store, so a test sees what
    // the instrument really holds.
    float simFloat(quint16 reg) { return testsupport::floatAt(line.simulator(), 3, reg); }
    // The length of the request log; the difference between two calls tells how many requests a
    // step sent.
    size_t requests() { return line.simulator().requestLog().size(); }

    testsupport::SimulatedLine line;
    sim::DbInstrument instrument;
    CInterfaceSettings settings{"COM5"};
    std::unique_ptr<TestModbusDevice> device;
};

TEST_F(DeviceOnLine, ReadsAreStoredAndAnsweredFromTheStore)
{
    ASSERT_FALSE(device->hasPortError());
    EXPECT_EQ(device->getValueAsString(OID_SerialNumber, kReport), "40099001");
    EXPECT_EQ(device->getSerialNumber(false), "40099001");
    EXPECT_EQ(device->getParamStore()->GetValue(17), "40099001");
    EXPECT_EQ(device->formatVersion(quint16(device->getValueAsInt(OID_SoftwareVersion, kReport))), "4.4.12");
    EXPECT_EQ(device->getValueAsString(OID_TypeCode1, kReport), "FC-2");

    // The type code was read just before, so the second read must leave the number of requests
    // unchanged.
    const size_t before = requests();
    EXPECT_EQ(device->getValueAsString(OID_TypeCode1, kReport), "FC-2"); // from the store
    EXPECT_EQ(requests(), before);
    // The two halves, FC-2 and N2-100, are joined and grouped as in the test of the type code
    // above.
    EXPECT_EQ(device->getTypeCode(false), "FC--2N2--100");
}

TEST_F(DeviceOnLine, SetpointWriteReachesTheInstrumentAndTheFlowFollows)
{
    EXPECT_TRUE(device->setValueAsString(OID_Setpoint, "42.5", kReport));
    EXPECT_FLOAT_EQ(simFloat(device->getRegisterAddress(OID_Setpoint)), 42.5f);
    EXPECT_EQ(device->getParamStore()->GetValue(OID_Setpoint), "42.5");

    // writing the same text again is sent: the instrument may hold another value by now
    testsupport::setFloatAt(line.simulator(), 3, device->getRegisterAddress(OID_Setpoint), 7.0f);
    const size_t before = requests();
    // The store still holds 42.5 while the instrument now holds 7.0; comparing with the store and
    // leaving the write out would keep the instrument at the wrong value.
    EXPECT_TRUE(device->setValueAsString(OID_Setpoint, "42.5", kReport));
    EXPECT_EQ(requests(), before + 1);
    EXPECT_FLOAT_EQ(simFloat(device->getRegisterAddress(OID_Setpoint)), 42.5f);

    sim::LiveValueDriver live(line.simulator());
    live.add(instrument);
    const double total0 = device->getValueAsFloat(OID_Totalisator, kReport);
    live.step(60.0);
    const double flow = device->getValueAsFloat(OID_FlowIst, kReport);
    EXPECT_NEAR(flow, 42.5, 42.5 * 0.005);
    // A step of 60 adds one minute's flow, so the count grows by about the flow itself, here near
    // 42.5.
    EXPECT_NEAR(device->getValueAsFloat(OID_Totalisator, kReport) - total0, flow, 0.1);
    EXPECT_NEAR(device->getValueAsFloat(OID_Temperatur, kReport), 21.5, 0.25);

    // the live value block gives the nine values in its order
    const QStringList block = device->getValueList(kLiveValueBlock, kReport);
    ASSERT_EQ(block.size(), 9);
    EXPECT_NEAR(block.at(0).toDouble(), flow, 0.01);
    // The fourth value of the block is the set-point, given exactly as it was written.
    EXPECT_EQ(block.at(3), "42.5");
}

TEST_F(DeviceOnLine, FailedReadIsNoValueAndStoresNothing)
{
    // The store gets 30 while the instrument holds 5, so the value found afterwards tells whether
    // a failed read touched the store.
    device->getParamStore()->SetValue("30", OID_AlarmDelay);
    for (sim::FaultKind kind :
         {sim::FaultKind::silence, sim::FaultKind::badCrc, sim::FaultKind::exception, sim::FaultKind::wrongAddress}) {
        sim::Fault f;
        f.kind = kind;
        line.simulator().injectFault(f);
        // No answer, a damaged one, a refusal and an answer from another address must all end in
        // the same exception, so callers have one failure to handle.
        EXPECT_THROW(device->readParameter(OID_AlarmDelay), CReadFailed) << int(kind);
        EXPECT_EQ(device->getParamStore()->GetValue(OID_AlarmDelay), "30") << int(kind);
    }
    // The first read without a fault succeeds, gives the instrument's 5 and replaces the 30 in the
    // store.
    EXPECT_EQ(device->readParameter(OID_AlarmDelay), "5");
    EXPECT_EQ(device->getParamStore()->GetValue(OID_AlarmDelay), "5");
}

TEST_F(DeviceOnLine, FailedWriteIsNotKeptInTheStore)
{
    ASSERT_EQ(device->getValueAsString(OID_AlarmDelay, kReport), "5");
    const quint16 reg = device->getRegisterAddress(OID_AlarmDelay);
    // Raised before each write, so the three attempts send 11, 12 and 13 and none can be mistaken
    // for an earlier one.
    int value = 10;
    // (a write answer's CRC is not checked: the echo of address and value decides)
    for (sim::FaultKind kind : {sim::FaultKind::silence, sim::FaultKind::exception, sim::FaultKind::shortAnswer}) {
        SCOPED_TRACE(int(kind));
        sim::Fault f;
        f.kind = kind;
        line.simulator().injectFault(f);
        EXPECT_FALSE(device->setValueAsString(OID_AlarmDelay, QString::number(++value), kReport));
        // whether the instrument took it is unknown: the store does not claim it, the next read asks
        EXPECT_EQ(device->getParamStore()->GetValue(OID_AlarmDelay), "");
        const size_t before = requests();
        // The expected value is taken from the simulator because, depending on the fault, the
        // instrument may have accepted the write or not; either way the device must report what is
        // really there.
        EXPECT_EQ(device->getValueAsString(OID_AlarmDelay, kReport),
                  QString::number(line.simulator().registerValue(3, reg)));
        // The emptied entry makes the read go to the bus, and one request must be enough.
        EXPECT_EQ(requests(), before + 1);
    }
    // a good write afterwards goes to the bus and is kept
    EXPECT_TRUE(device->setValueAsString(OID_AlarmDelay, "9", kReport));
    EXPECT_EQ(line.simulator().registerValue(3, reg), 9);
    EXPECT_EQ(device->getParamStore()->GetValue(OID_AlarmDelay), "9");
}

TEST_F(DeviceOnLine, LostLineIsPassedOn)
{
    EXPECT_EQ(device->getValueAsString(OID_SerialNumber, kReport), "40099001");
    line.simulator().vanish();
    bool lost = false;
    // The loss need not show on the first request: other failures are passed over, and within
    // twenty reads one must come as CPortLost.
    for (int i = 0; i < 20 && !lost; ++i) {
        try {
            device->readParameter(OID_AlarmDelay);
        } catch (const CPortLost &e) {
            EXPECT_EQ(e.getNumber(), 10000);
            lost = true;
        } catch (const CExceptions &) {
        }
    }
    EXPECT_TRUE(lost);
    // None of the failed reads may have left a value in the store.
    EXPECT_EQ(device->getParamStore()->GetValue(OID_AlarmDelay), "");
}

} // namespace
