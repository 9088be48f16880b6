// The Ostra device model against the Ostra simulator on a pseudo-terminal: the start-up dialogue and
// its end states, the EEPROM image and its dump, reads from the store and over the line, the flow,
// writes, and the lookup tables read, uploaded with their checksum and read back.

#include "CDeviceContainer.h"
#include "CDeviceOstra2.h"
#include "CException.h"
#include "CGuiState.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "CSerialOstra.h"
#include "Clock.h"
#include "DeviceModels.h"
#include "DeviceTestFolder.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "OstraLine.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TComMonitor.h"
#include "TDeviceJobs.h"
#include "TDocParamDump.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The conversion's message in the language shown.
QString notAnInteger(const char* text) { return SLanguageManager::getText(1350).arg(QLatin1String(text)); }
// Returns the start of the box text for a value that a float field can't take. Tests compare only
// with startsWith, so the box may carry more text behind it.
QString notANumber(const char* text) { return SLanguageManager::getText(1351).arg(QLatin1String(text)); }

// The test framework builds this fixture anew for each TEST_F: a temporary folder with its own
// settings file, a stepping clock, a scripted user interface that records messages, and a
// simulator on COM2. The device itself is not made here, so that a test can first change the image
// or inject a fault and then watch the start with make().
class OstraDevice : public ::testing::Test
{
protected:
    // The settings file is named before the line is made, because the line is given that file
    // together with the port name. The name COM2 must be the same in the line and in the interface
    // settings, or the device would not find the simulator.
    OstraDevice()
    {
        CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
        staticIniFile().setFileName(folder.path() + QStringLiteral("Trelvan.INI"));
        line = std::make_unique<testsupport::OstraLine>(staticIniFile(), QStringLiteral("COM2"));
        settings = std::make_unique<CInterfaceSettings>(QStringLiteral("COM2"));
        settings->protocol = 0;
    }
    // The device goes first, because its destructor may still send the command that ends the mode
    // and needs the simulator to answer. The settings file is detached before the folder member is
    // destroyed, so nothing later in the process refers to a file in a removed folder.
    ~OstraDevice() override
    {
        device.reset();
        line.reset();
        staticIniFile().setFileName(QString());
        SProjectManager::destroyInstance();
    }

    // The new device is built completely before the assignment destroys the one held until then. A
    // test that makes a second device must therefore call device.reset() first, or two devices
    // would have the same port open and the old one's closing commands would mix into the new
    // one's log.
    CDeviceOstra2& make()
    {
        device = std::make_unique<CDeviceOstra2>(0, settings.get());
        return *device;
    }
    sim::OstraSimulator& simulator() { return line->simulator(); }
    std::vector<std::string> commands() { return simulator().commands(); }
    // Counts the logged commands that begin with the prefix: rfind with position 0 can match only
    // at the start, and the comparison adds 0 or 1. A prefix may cover a range of addresses, so
    // "RBEEPROM=121" counts 1218, 1219, 121A and 121B together.
    size_t countOf(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& c : commands())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Looks into the store directly and sends nothing. Tests use it to tell a stored value from
    // one that getValueAsString fetched over the line.
    QString stored(int id) { return device->getParamStore()->GetValue(id); }
    // The monitor may have no window yet, so a null window counts as not shown.
    static bool monitorShown(CDeviceOstra2& d)
    {
        const QListWidget* window = d.getInterface()->getMonitor()->window();
        return window && window->isVisible();
    }
    // The messages shown, but for the notice that the register file is made afresh in the test's folder.
    QStringList shown()
    {
        // The texts are filtered by their beginning, as the notice may go on with text that
        // differs from run to run, such as a path in the temporary folder.
        QStringList texts;
        for (const QString& t : ui.ui.texts())
            if (!t.startsWith(SLanguageManager::getText(768)))
                texts << t;
        return texts;
    }

    // Members are destroyed in the reverse of this order, so the folder outlives whatever keeps
    // files in it, and the clock outlives the scope that installs it. The device holds a plain
    // pointer to the settings, which is why settings stands before device.
    devicetest::DeviceTestFolder folder;
    platform::ScopedFormatSettings format{QChar('.'), QChar(',')};
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUiScope ui;
    std::unique_ptr<testsupport::OstraLine> line;
    std::unique_ptr<CInterfaceSettings> settings;
    std::unique_ptr<CDeviceOstra2> device;
};

// --- construction and destruction ---

// The firmware that a bus job reads of an Ostra instrument is the version text the instrument gives,
// never a number read from that text.
TEST_F(OstraDevice, AJobsFirmwareTextIsTheVersionTheInstrumentGives)
{
    CDeviceOstra2& d = make();
    EXPECT_EQ(devicejob::firmwareText(&d), "2.05.5");
}

// Checks a whole start in the order of its effects: the handshake, the mode, the few values read
// byte by byte, the image decoded into the store, the monitor hidden again and the dump on disk.
TEST_F(OstraDevice, ACompleteStartReadsTheImageIntoTheStore)
{
    CDeviceOstra2& d = make();
    ASSERT_FALSE(d.hasPortError());
    EXPECT_EQ(d.getName(), "20012345");
    EXPECT_EQ(d.getSoftwareVersion(), "2.05.5");
    EXPECT_EQ(d.getTypeNumber(), enumDeviceType::Ostra2);
    EXPECT_EQ(d.getDeviceType(), enumDeviceType::Ostra2);
    EXPECT_TRUE(d.getModeFlag());
    ASSERT_NE(d.getProtocol(), nullptr);
    EXPECT_EQ(d.getEepromMap().size(), 30u);
    EXPECT_EQ(d.getFlowDecimals(), 2);
    EXPECT_EQ(d.getFlowUnitCode(), 2);
    EXPECT_EQ(d.getFlowDivisor(), 10);
    EXPECT_EQ(simulator().mode(), 1);

    // The log is copied once, so the index checks below look at one fixed state. The size is
    // asserted first because an index past the end would be undefined behaviour.
    const std::vector<std::string> c = commands();
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[0], "SETINTERFACE=2,8,n,1");
    EXPECT_EQ(c[1], "SETMODE=1");
    EXPECT_EQ(countOf("REEPROM=130E"), 1u);
    // 99, 100 and 98 a byte each, the serial number four bytes, each over the line.
    EXPECT_EQ(countOf("RBEEPROM="), 7u);

    // These values come out of the store, so they prove that the image was decoded and not merely
    // received.
    EXPECT_EQ(stored(31), "OS-2");
    EXPECT_EQ(stored(32), "N2-10");
    EXPECT_EQ(stored(34), "N2");
    EXPECT_EQ(stored(29), "10");
    EXPECT_EQ(stored(238), "5");
    EXPECT_EQ(stored(26), "1234");
    EXPECT_EQ(stored(242), "7");
    EXPECT_EQ(stored(17), "20012345");
    EXPECT_EQ(stored(98), "10");
    EXPECT_EQ(stored(30), "0");
    EXPECT_EQ(stored(241), QString::number(sim::OstraSimulator::checksumOf(simulator().image())));
    const QString block3 = stored(232);
    // Each of the 256 table values is followed by a semicolon, the last one included, so the count
    // is 256 and not 255.
    EXPECT_EQ(block3.count(';'), 256);
    EXPECT_TRUE(block3.startsWith("-8192;-8128;")) << block3.left(40).toStdString();
    EXPECT_EQ(d.getCastType(OID_Einheit_Ticks_SCCM), enumCastType(1));
    EXPECT_FALSE(d.getInterface()->getMonitor()->window()->isVisible()) << "hidden after a complete start";

    // The dump of the image: 304 complete lines of 16 bytes, one-based positions.
    QFile dump(folder.path() + "REEPROM.txt");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = dump.readAll().split('\n');
    ASSERT_EQ(lines.size(), 305); // the last line end leaves an empty tail
    EXPECT_TRUE(lines[0].startsWith("1: "));
    EXPECT_TRUE(lines[303].startsWith("4849: "));
    EXPECT_TRUE(lines[0].endsWith("\r"));
    const std::vector<uint8_t> image = simulator().image();
    // The serial number lies high byte first: 1 * 16777216 + 49 * 65536 + 93 * 256 + 57 =
    // 20012345. The last byte of the line is address 0x100F, the 7 that the store holds under 242.
    EXPECT_EQ(lines[256], "4097: 1 49 93 57 0 0 0 0 0 0 0 0 0 0 1 7 \r") << "the serial number 20012345 at 0x1000";
    EXPECT_EQ(image[0x1001], 49);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
}

TEST_F(OstraDevice, APortThatCannotBeOpenedGivesADeviceThatSendsNothing)
{
    // COM8 is pointed at a path that does not exist in the test's folder, so opening it fails
    // whatever ports the machine has.
    staticIniFile().writeString("COM8", "Device", folder.path() + "no-such-device");
    CInterfaceSettings s("COM8");
    s.protocol = 0;
    {
        // The device lives in an inner block so that its destructor has run before the messages
        // are counted below.
        CDeviceOstra2 d(0, &s);
        EXPECT_TRUE(d.hasPortError());
        EXPECT_EQ(d.getProtocol(), nullptr);
        EXPECT_TRUE(d.getEepromMap().empty());
        EXPECT_FALSE(d.getModeFlag());
        EXPECT_THROW(d.writeLUTBlocks(nullptr), CExceptions) << "nothing is uploaded without the handshake";
    }
    ASSERT_EQ(shown().size(), 1) << "only the port's own message; the destructor shows none";
    EXPECT_TRUE(commands().empty());
}

TEST_F(OstraDevice, AnInstrumentThatDoesNotEchoIsAskedTwiceAndLeftNameless)
{
    // The fault covers two commands, one for each try of the handshake. With a count of 1 the
    // second try would succeed, as in the garbled echo test below.
    line->inject(sim::OstraFaultKind::silence, 2, "SETINTERFACE");
    CDeviceOstra2& d = make();
    // The whole log is compared, so this also proves that no mode, serial number or image was
    // asked for after the second silent try.
    EXPECT_EQ(commands(), (std::vector<std::string>{"SETINTERFACE=2,8,n,1", "SETINTERFACE=2,8,n,1"}));
    EXPECT_EQ(d.getName(), "");
    EXPECT_EQ(stored(17), "");
    EXPECT_EQ(d.getProtocol(), nullptr);
    EXPECT_FALSE(d.getModeFlag());
    EXPECT_TRUE(monitorShown(d)) << "the traffic monitor stays open when the handshake fails";
    EXPECT_THROW(d.setValueAsString(OID_FlowRange, "20", kReport), CExceptions) << "no writes without the handshake";
    // The device is destroyed here and not by the fixture, so that the log can be checked for what
    // the destructor sends.
    device.reset();
    EXPECT_EQ(countOf("SETMODE"), 0u) << "no mode was set, so none is ended";
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
}

// One bad echo must not cost the start: the second SETINTERFACE gets a clean echo, and the serial
// number read afterwards shows that the start went on.
TEST_F(OstraDevice, AGarbledEchoFailsTheHandshakeOnce)
{
    line->inject(sim::OstraFaultKind::garbledEcho, 1, "SETINTERFACE");
    CDeviceOstra2& d = make();
    EXPECT_EQ(countOf("SETINTERFACE"), 2u);
    EXPECT_EQ(d.getName(), "20012345");
}

TEST_F(OstraDevice, WithoutAUsableSerialNumberTheImageIsNotRead)
{
    // One instrument image per case. The first has the serial number 0 with usable flow settings;
    // the second has a good serial number, but its decimals and its divisor are both 0. Either one
    // stops the start before the image is read.
    struct Case {
        int32_t serial;
        uint8_t decimals;
        uint8_t divisor;
        const char* name;
    };
    for (const Case& c : {Case{0, 2, 10, ""}, Case{20012345, 0, 0, "20012345"}}) {
        // The device of the previous case is destroyed before the log is cleared, so its closing
        // command is not counted for this case, and before make() opens the port again.
        device.reset();
        simulator().clearLog();
        std::vector<uint8_t> image = sim::OstraSimulator::defaultImage();
        // The default image goes in first and the three fields are changed on top of it, so
        // nothing of the previous case is left behind.
        simulator().setImage(image);
        simulator().setInt32(0x1000, c.serial);
        simulator().setBytes(0x1022, {c.decimals});
        simulator().setBytes(0x102B, {c.divisor});
        CDeviceOstra2& d = make();
        EXPECT_EQ(countOf("REEPROM"), 0u) << c.serial;
        // The handshake and the mode did succeed; it is a later step that stops. The protocol is
        // therefore there and the mode flag is set, unlike after a failed handshake.
        EXPECT_NE(d.getProtocol(), nullptr);
        EXPECT_TRUE(d.getModeFlag());
        EXPECT_TRUE(monitorShown(d)) << "the traffic monitor stays open when the start stops";
        EXPECT_EQ(stored(31), "") << "the image was not decoded";
        if (c.serial == 0) {
            // Each try begins with the byte at 0x1000, so counting that one address counts the
            // tries and not the four bytes of each.
            EXPECT_EQ(countOf("RBEEPROM=1000"), 2u) << "the serial number is asked twice";
            EXPECT_EQ(d.getName(), "0");
        }
    }
}

// The listed instrument leaves its service mode once when it goes. Removed from the list while the
// program runs, it shows the end of the mode's box (texts 90 and 91) once, echoed or not; when the
// program closes (the device container goes with the main window) no box may stand alone after the
// main window has gone, and the reply check stays quiet too.
TEST_F(OstraDevice, AnInstrumentThatGoesEndsItsModeOnceAndTellsItOnlyWhileTheProgramRuns)
{
    // The field kind matters only where faulted is true. modeAfter is the simulator's mode at the
    // end: a silent instrument carries out SETMODE=2 and merely withholds the echo, so it ends in
    // 2, while one that answers with an error stays in 1.
    struct Case {
        const char* name;
        bool faulted;
        sim::OstraFaultKind kind;
        bool programCloses;
        int modeAfter;
    };
    const Case cases[] = {
        {"removed, echoed", false, sim::OstraFaultKind::silence, false, 2},
        {"removed, silent", true, sim::OstraFaultKind::silence, false, 2},
        {"removed, refused", true, sim::OstraFaultKind::errorReply, false, 1},
        {"program closes, echoed", false, sim::OstraFaultKind::silence, true, 2},
        {"program closes, silent", true, sim::OstraFaultKind::silence, true, 2},
        {"program closes, refused", true, sim::OstraFaultKind::errorReply, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceContainer* container = CDeviceContainer::getInstance();
        registerDeviceModels(container->models());
        ASSERT_TRUE(container->searchDevices(settings.get(), 2, false));
        ASSERT_EQ(container->getDeviceCount(), 1);
        // The search has already run a start on this port. Its commands and messages are cleared
        // so that the counts below belong to the leaving alone.
        simulator().clearLog();
        ui.ui.clear();
        // The fault is injected after the search, because the start sends a SETMODE of its own
        // that would otherwise use it up.
        if (c.faulted)
            line->inject(c.kind, 1, "SETMODE");
        if (c.programCloses)
            CDeviceContainer::destroyInstance();
        else
            EXPECT_TRUE(container->removeDevice(QStringLiteral("20012345"), false));
        // This is checked before the container is destroyed at the end of the loop, so for a
        // removed instrument the command must come from removeDevice itself.
        EXPECT_EQ(countOf("SETMODE=2"), 1u);
        EXPECT_EQ(simulator().mode(), c.modeAfter);
        int endBoxes = 0;
        for (const testsupport::ShownMessage& m : ui.ui.messageBoxes())
            if (m.text == SLanguageManager::getText(90) && m.caption == SLanguageManager::getText(91))
                ++endBoxes;
        if (c.programCloses) {
            EXPECT_TRUE(ui.ui.messageBoxes().isEmpty()) << ui.ui.texts().join(" | ").toStdString();
        } else {
            EXPECT_EQ(endBoxes, 1) << ui.ui.texts().join(" | ").toStdString();
        }
        // Gives the next case a new container. For the cases where the program closes, the
        // container has already gone above, and this second call must do no harm.
        CDeviceContainer::destroyInstance();
    }
}

// The port's traffic monitor shows the start-up dialogue and is hidden once the start is whole.
TEST_F(OstraDevice, ACompleteStartShowsTheTrafficMonitorAndHidesItAtTheEnd)
{
    bool shownDuringStart = false;
    QTimer watch;
    // A timer of 0 ms fires whenever events are processed, so the lambda looks at the windows
    // while the start waits for its answers. It works only because the start lets events run; if
    // it blocked them, the flag would stay false and the test would fail.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QListWidget*>(w) && w->isVisible())
                shownDuringStart = true;
    });
    watch.start(0);
    // The start runs entirely inside this call. The flag can become true only here, as the timer
    // is stopped directly afterwards.
    CDeviceOstra2& d = make();
    watch.stop();
    EXPECT_EQ(d.getName(), "20012345");
    EXPECT_TRUE(shownDuringStart);
    EXPECT_FALSE(monitorShown(d));
}

// setMode returns whether the echo came. Its message box belongs to the command that ends the mode
// and does not depend on that result. The state of the user interface must be idle again after the
// call.
TEST_F(OstraDevice, SetModeAnswersTheEchoAndShowsItsMessageOnlyForTheEnd)
{
    CDeviceOstra2& d = make();
    ui.ui.clear();
    EXPECT_TRUE(d.setMode(1));
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
    EXPECT_EQ(SProjectManager::getInstance()->getGuiState()->getState(), CGuiState::STATE_IDLE);
    line->inject(sim::OstraFaultKind::silence, 1, "SETMODE");
    EXPECT_FALSE(d.setMode(2));
    EXPECT_EQ(ui.ui.messageBoxes().size(), 1) << "shown even without an echo";
}

// --- reads ---

TEST_F(OstraDevice, ReadsAnswerFromTheStoreOrTheLineByTheirId)
{
    CDeviceOstra2& d = make();
    simulator().clearLog();
    // The rows show that having a stored value does not decide the path: 29 and 31 both have one
    // after the start, but 29 is answered from the store while 31 is asked from the instrument
    // each time.
    struct Case {
        int id;
        const char* value;
        const char* command; // the first command it sends; "" none
    };
    const Case cases[] = {
        {16, "-1", ""},
        {64, "-1", ""},
        {65, "-1", ""},
        {71, "7", "RBEEPROM=100F"}, // read in the place of 242
        {21, "l/min", ""},
        {72, "50", ""},
        {87, "1", ""},
        {29, "10", ""},
        {31, "OS-2", "RBEEPROM=1200"},
        {19, "2", "RBEEPROM=1238"},
        {17, "20012345", ""},
    };
    for (const Case& c : cases) {
        simulator().clearLog();
        EXPECT_EQ(d.getValueAsString(enumOrderID(c.id), kReport), c.value) << c.id;
        // Only the first command is compared. A value of several bytes sends one RBEEPROM for each
        // byte, and the first address is enough to show which field was read.
        const std::vector<std::string> sent = commands();
        if (std::string(c.command).empty()) {
            EXPECT_TRUE(sent.empty()) << c.id << " sent " << (sent.empty() ? "" : sent.front());
        } else {
            ASSERT_FALSE(sent.empty()) << c.id;
            EXPECT_EQ(sent.front(), c.command) << c.id;
        }
    }
    // 71 is stored under 242.
    simulator().setBytes(0x100F, {9});
    // The store still holds 7 under 242 from the start, so the answer 9 can only have come over
    // the line.
    EXPECT_EQ(d.getValueAsString(OID_HeatPower, kReport), "9");
    EXPECT_EQ(stored(242), "9");
    EXPECT_EQ(stored(71), "");
    // A stored "0" counts as no value; 17 keeps it.
    d.getParamStore()->SetValue("0", 29);
    simulator().clearLog();
    EXPECT_EQ(d.getValueAsString(OID_FlowRange, kReport), "10");
    // The four bytes of the float at 0x1218 to 0x121B are fetched one by one, because the stored
    // "0" was not taken as an answer.
    EXPECT_EQ(countOf("RBEEPROM=121"), 4u);
    EXPECT_EQ(d.getValueAsInt(enumOrderID(OstraOrderID::kFlowDivisor), kReport), 10);
    EXPECT_DOUBLE_EQ(d.getValueAsFloat(OID_FlowRange, kReport), 10.0);
    EXPECT_EQ(d.getSerialNumber(false), "20012345");
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
}

// The arguments used here are the address, the number of bytes and the cast type. Numbers lie high
// byte first, so 01 02 03 04 is 0x01020304 = 16909060, and FF CE read as a signed word is -50.
TEST_F(OstraDevice, ReadBytesDecodesEachCastType)
{
    CDeviceOstra2& d = make();
    simulator().setBytes(0x1100, {0x01, 0x02, 0x03, 0x04});
    simulator().setBytes(0x1110, {0xFF, 0xFF, 0xFF, 0xFF});
    simulator().setBytes(0x1120, {'A', 0x07, 0xA5, 'b', 0x00, 'c', 0xFF, 'd'});
    simulator().setBytes(0x1130, {0x12, 0x34});
    simulator().setBytes(0x1140, {0xFF, 0xCE});
    simulator().setBytes(0x1150, {0x3F, 0xC0, 0x00, 0x00});
    EXPECT_EQ(d.readBytes(0x1100, 4, 4, true), "16909060");
    EXPECT_EQ(d.readBytes(0x1110, 4, 4, true), "-1");
    // Of the eight bytes A5, 00 and FF drop out, while the control character 07 stays. The literal
    // is split in two because the compiler would otherwise read the b, c and d after \x07 as more
    // hexadecimal digits.
    EXPECT_EQ(d.readBytes(0x1120, 8, 8, true), "A\x07"
                                               "bcd")
        << "bytes from 0xA0 up are dropped";
    EXPECT_EQ(d.readBytes(0x1130, 2, 3, true), "4660");
    EXPECT_EQ(d.readBytes(0x1140, 2, 6, true), "-50");
    // The bytes 3F C0 00 00 are 1.5 in single precision, which the cast type 1 decodes.
    EXPECT_EQ(d.readBytes(0x1150, 4, 1, true), "1.5");
    EXPECT_EQ(d.readBytes(0x1130, 1, 2, true), "18");
    simulator().clearLog();
    // With no bytes asked for, the result is the number 0 as a text, and the line is left alone.
    EXPECT_EQ(d.readBytes(0x1100, 0, 4, true), "0");
    EXPECT_TRUE(commands().empty());
}

// --- the flow ---

TEST_F(OstraDevice, FlowFromTicksWithZeroCutAndSign)
{
    for (QChar decimal : {QChar('.'), QChar(',')}) {
        // This hides the fixture's format of the same name for one pass of the loop and puts the
        // previous one back at its end. The thousands separator is the other of the two
        // characters, so the two can't be confused.
        platform::ScopedFormatSettings format(decimal, decimal == '.' ? ',' : '.');
        auto text = [&](QString t) {
            t.replace('.', decimal);
            return t;
        };
        CDeviceOstra2& d = make();
        simulator().setFlowTicks(12345);
        // The default image has divisor 10 and two decimals: 12345 / 10 / 100 = 12.345. The result
        // is shown with three places.
        EXPECT_EQ(d.getValueAsString(OID_FlowIst, kReport), text("12.345"));
        // One flow value costs one question, and the start itself asks for no flow.
        EXPECT_EQ(countOf("GETFV"), 1u);
        simulator().setFlowTicks(-50);
        d.setValueAsString(enumOrderID(OstraOrderID::kZeroCut), "100", kReport);
        EXPECT_EQ(d.getValueAsString(OID_FlowIst, kReport), text("-0.050")) << "no zero cut below 0";
        simulator().setFlowTicks(12345);
        d.setValueAsString(enumOrderID(OstraOrderID::kZeroCut), "13000", kReport);
        // 12345 ticks lie below the zero cut of 13000, so the flow is shown as zero. The same
        // ticks gave 12.345 above, before a zero cut was written.
        EXPECT_EQ(d.getValueAsString(OID_FlowIst, kReport), text("0.000"));
        d.setValueAsString(enumOrderID(OstraOrderID::kZeroCut), "-100", kReport);
        simulator().setFlowTicks(-50);
        // Here -50 lies between the zero cut of -100 and 0. With the positive zero cut of 100 the
        // same ticks were shown as -0.050.
        EXPECT_EQ(d.getValueAsString(OID_FlowIst, kReport), text("0.000")) << "a negative zero cut cuts negative ticks";
        device.reset();
        // The default image returns so that the second pass does not start with the zero cut
        // written in this one. The log is cleared too, because the count of GETFV in the next pass
        // must again be 1.
        simulator().setImage(sim::OstraSimulator::defaultImage());
        simulator().clearLog();
    }
}

TEST_F(OstraDevice, FlowIsDividedOnceByThePowerOfTenOfItsDecimals)
{
    // 29999 ticks over divisor 2 with three decimals is 14.9995: one division in single precision
    // gives 15.000; a division per decimal place would show 14.999.
    for (QChar decimal : {QChar('.'), QChar(',')}) {
        platform::ScopedFormatSettings format(decimal, decimal == '.' ? ',' : '.');
        simulator().setBytes(0x1022, {3}); // decimals
        simulator().setBytes(0x102B, {2}); // divisor
        CDeviceOstra2& d = make();
        simulator().setFlowTicks(29999);
        EXPECT_EQ(d.getValueAsString(OID_FlowIst, kReport), QStringLiteral("15") + decimal + QStringLiteral("000"));
        // The device goes before the image is reset and the next pass calls make(), so each pass
        // has the port to itself.
        device.reset();
        simulator().setImage(sim::OstraSimulator::defaultImage());
    }
}

TEST_F(OstraDevice, FlowShowsThousandsAndZeroDivisorIsRefused)
{
    // With no decimals and divisor 1 the ticks are the flow itself: 1234567 is shown with
    // thousands separators and three places. The number is below 2 to the power of 24, so single
    // precision holds it exactly.
    simulator().setBytes(0x1022, {0});  // decimals
    simulator().setBytes(0x102B, {1});  // divisor
    simulator().setBytes(0x1023, {12}); // a unit code without a text
    CDeviceOstra2& d = make();
    simulator().clearLog();
    // A unit code without a text is answered with the word for none, and from the store, so a
    // wrong code in the instrument does not make the read fail.
    EXPECT_EQ(d.getValueAsString(OID_FlowEinheit, kReport), "keine");
    EXPECT_TRUE(commands().empty());
    simulator().setFlowTicks(1234567);
    EXPECT_EQ(d.getValueAsString(OID_FlowIst, kReport), "1,234,567.000");
    device.reset();
    ui.ui.clear();

    // The second half changes the same instrument in place; the unit code 12 stays. The divisor is
    // now 0, which must end in a failed read and not in an infinite flow.
    simulator().setBytes(0x1022, {2});
    simulator().setBytes(0x102B, {0});
    CDeviceOstra2& zero = make();
    EXPECT_EQ(zero.getFlowDivisor(), 0);
    EXPECT_THROW(zero.getValueAsString(OID_FlowIst, kReport), CReadFailed) << "a zero divisor gives no flow";
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
}

TEST_F(OstraDevice, FlowTicksAreTrimmedAndNonNumericAnswersEndInTheLostNumber)
{
    CDeviceOstra2& d = make();
    simulator().setFlowTicks(1234);
    // The simulator answers with a space before the digits, so this passes only if the text is
    // trimmed.
    EXPECT_EQ(d.readFlowTicks(), "1234");
    line->inject(sim::OstraFaultKind::nonNumericFlow, 2, "GETFV");
    EXPECT_EQ(d.readFlowTicks(), "1234") << "two bad answers, then a number";
    simulator().clearLog();
    // A count of -1 keeps the fault in force until clearFaults, so no retry can succeed and the
    // limit on the retries must end the read.
    line->inject(sim::OstraFaultKind::nonNumericFlow, -1, "GETFV");
    // A try block is used in place of EXPECT_THROW because the number in the exception is checked
    // as well.
    try {
        d.readFlowTicks();
        FAIL() << "21 answers that are no number must end in 10002";
    } catch (const CPortLost& lost) {
        EXPECT_EQ(lost.getNumber(), 10002);
    }
    EXPECT_EQ(countOf("GETFV"), 22u);
    simulator().clearFaults();
    // The lost number is no lasting state: once the answers are good again, the same device reads
    // on without a new start.
    EXPECT_EQ(d.readFlowTicks(), "1234");
}

// --- writes ---

TEST_F(OstraDevice, WritesGoToTheStoreAndTheEeprom)
{
    CDeviceOstra2& d = make();
    simulator().clearLog();
    EXPECT_TRUE(d.setValueAsString(OID_FlowRange, "20", kReport));
    EXPECT_EQ(stored(29), "20");
    // A float is written as four single bytes. 20 in single precision is 41 A0 00 00, and these
    // must stand at 0x1218 to 0x121B.
    EXPECT_EQ(countOf("WBEEPROM="), 4u);
    const std::vector<uint8_t> image = simulator().image();
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x1218, image.begin() + 0x121C),
              (std::vector<uint8_t>{0x41, 0xA0, 0x00, 0x00}));

    simulator().clearLog();
    EXPECT_TRUE(d.setValueAsString(enumOrderID(OstraOrderID::kFlowDivisor), "44", kReport));
    // 44 is 2C in hexadecimal. The whole log is compared, so nothing is sent before or after this
    // one byte.
    EXPECT_EQ(commands(), (std::vector<std::string>{"WBEEPROM=102B,2C"})) << "one byte whatever the count";

    simulator().clearLog();
    // Ids the model never writes: nothing is sent, and the write says it was not done.
    EXPECT_FALSE(d.takesWrite(OID_Setpoint));
    EXPECT_FALSE(d.setValueAsString(OID_Setpoint, "5", kReport));
    EXPECT_FALSE(d.setValueAsString(OID_Gain, "5", kReport));
    EXPECT_TRUE(d.takesWrite(OID_FlowRange));
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(stored(70), "1") << "ignored ids are not stored either";

    // The form of the text picks the cast type: three semicolons give 4 and two give 1. This id
    // changes only the program's side, so the log must stay empty.
    EXPECT_TRUE(d.setValueAsString(OID_Einheit_Ticks_SCCM, "1;;;", kReport));
    EXPECT_EQ(d.getCastType(OID_Einheit_Ticks_SCCM), enumCastType(4));
    EXPECT_TRUE(d.setValueAsString(OID_Einheit_Ticks_SCCM, "1;;", kReport));
    EXPECT_EQ(d.getCastType(OID_Einheit_Ticks_SCCM), enumCastType(1));
    EXPECT_TRUE(commands().empty());

    // A word is written high byte first: 0x12 goes to 0x1008 and 0x34 to 0x1009.
    d.setValueAsInt(enumOrderID(OstraOrderID::kConfig239), 0x1234, kReport);
    EXPECT_EQ(simulator().byteAt(0x1008), 0x12);
    EXPECT_EQ(simulator().byteAt(0x1009), 0x34);
    // 0.1 has no exact form in single precision and is rounded to 3D CC CC CD. The last byte is CD
    // where cutting off would give CC, so this also checks the rounding.
    d.setValueAsFloat(OID_FlowRange, 0.1, kReport);
    EXPECT_EQ(simulator().byteAt(0x1218), 0x3D);
    EXPECT_EQ(simulator().byteAt(0x121B), 0xCD);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
}

TEST_F(OstraDevice, ARefusedOrUnfitValueIsNotStoredAndStopsTheWrite)
{
    CDeviceOstra2& d = make();
    // Each row writes one value and says how far it gets. Rows without a command are judged by the
    // program before anything is sent; rows with one are refused by the instrument at that byte,
    // and writesSent counts the bytes up to and including it.
    struct Case {
        int id;
        const char* value;
        const char* refusedCommand; // the command the instrument answers with "Error 7"; "" none
        bool accepted;
        size_t writesSent;
        QString message; // the start of the one message shown; empty: none
    };
    const QString refusal = SLanguageManager::getText(746);
    // The ranges follow the field: 238 is a signed word, 239 an unsigned one and 98 a single byte.
    // A dollar sign marks a hexadecimal number, so $FF is 255 and fits a byte, while $100 is 256
    // and does not. A fraction is cut off before the range is checked: -32768.7 becomes -32768 and
    // is accepted.
    const Case cases[] = {
        {29, "20", "WBEEPROM=1218", false, 1, "refusal"},    // the first byte of a float
        {29, "20", "WBEEPROM=121A", false, 3, "refusal"},    // a later byte: the rest is not sent
        {239, "4660", "WBEEPROM=1009", false, 2, "refusal"}, // the second byte of a word
        {238, "40000", "", false, 0, notAnInteger("40000")},
        {238, "-32769", "", false, 0, notAnInteger("-32769")},
        {238, "32767", "", true, 2, ""},
        {238, "-32768.7", "", true, 2, ""},
        {98, "300", "", false, 0, notAnInteger("300")},
        {98, "255", "", true, 1, ""},
        {98, "$FF", "", true, 1, ""},
        {98, "$100", "", false, 0, notAnInteger("$100")},
        {239, "65536", "", false, 0, notAnInteger("65536")},
        {239, "abc", "", false, 0, notAnInteger("abc")},
        // a float field: a text that is no number, or one beyond single precision, would reach the
        // instrument as 0 or as an infinity
        {29, "abc", "", false, 0, notANumber("abc")},
        {29, "2,5", "", false, 0, notANumber("2,5")},
        {29, "1E39", "", false, 0, notANumber("1E39")},
        {29, "-2.5E7", "", true, 4, ""},
    };
    for (const Case& c : cases) {
        // Read anew for each row, as accepted rows change the store: after 238 took 32767, that
        // text is the value a later refusal would have to keep.
        const QString before = stored(c.id);
        const std::vector<uint8_t> imageBefore = simulator().image();
        if (*c.refusedCommand)
            line->inject(sim::OstraFaultKind::errorReply, 1, c.refusedCommand);
        simulator().clearLog();
        ui.ui.clear();
        EXPECT_EQ(d.setValueAsString(enumOrderID(c.id), c.value, kReport), c.accepted) << c.id << " " << c.value;
        EXPECT_EQ(countOf("WBEEPROM="), c.writesSent) << c.id << " " << c.value;
        // An accepted value is stored as the text that was given, so the store holds "$FF" or
        // "-32768.7" and not the number that was sent.
        EXPECT_EQ(stored(c.id), c.accepted ? QString(c.value) : before) << c.id << " " << c.value;
        const QStringList texts = shown();
        if (!c.message.isEmpty()) {
            ASSERT_EQ(texts.size(), 1) << c.id << " " << c.value;
            // The word refusal in a row stands for the translated text 746; the other rows carry
            // the expected text itself.
            const QString expected = c.message == QLatin1String("refusal") ? refusal : c.message;
            EXPECT_TRUE(texts.first().startsWith(expected)) << texts.first().toStdString();
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(" | ").toStdString();
        }
        // The image is compared only for values rejected before sending. After a refusal by the
        // instrument the bytes before the refused one have already been written, so the image may
        // differ.
        if (!*c.refusedCommand && !c.accepted) {
            EXPECT_EQ(simulator().image(), imageBefore) << "nothing sent";
        }
        simulator().clearFaults();
    }
    // Error answers are shorter than or different from the expected echo, but they must not be
    // counted as replies of a wrong length.
    EXPECT_EQ(static_cast<CSerialOstra*>(d.getInterface())->wrongLengthCount, 0) << "a refusal is an answer";
}

TEST_F(OstraDevice, ARefusedReadIsAFailureAndStoresNothing)
{
    CDeviceOstra2& d = make();
    d.getParamStore()->SetValue("0", 29); // no value at hand: the read goes to the instrument
    // 0x121A is the third byte of the float, so two bytes have been read well when the refusal
    // comes. The value must be given up as a whole and not be put together from half its bytes.
    line->inject(sim::OstraFaultKind::errorReply, 1, "RBEEPROM=121A");
    simulator().clearLog();
    ui.ui.clear();
    try {
        d.getValueAsString(OID_FlowRange, kReport);
        FAIL() << "a refused read must not give a value";
    } catch (const CReadFailed& e) {
        // The exception carries the reason and the id, so a caller can tell a refusal from other
        // failed reads.
        EXPECT_EQ(e.outcome(), TReadResult::Outcome::Refused);
        EXPECT_EQ(e.id(), int(OID_FlowRange));
    }
    EXPECT_EQ(stored(29), "0");
    EXPECT_EQ(countOf("RBEEPROM="), 3u) << "nothing asked behind the refused byte";
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().first().startsWith(SLanguageManager::getText(746)));
    // The fault was for one command and is used up. The stored "0" still counts as no value, so
    // this read goes to the instrument and gets 10.
    EXPECT_EQ(d.getValueAsString(OID_FlowRange, kReport), "10") << "the next read asks again";
}

TEST_F(OstraDevice, AWriteThatFailsLeavesTheStoreAsItWas)
{
    CDeviceOstra2& d = make();
    // From here on the simulator no longer answers. The fixture still destroys the device
    // afterwards, so the device's destructor must also cope with a dead line.
    simulator().vanish();
    // the line is gone: a lost line, not a refusal
    EXPECT_THROW(d.setValueAsString(OID_FlowRange, "20", kReport), CPortLost);
    // The store still has the value from the start, which shows that it is changed only after the
    // instrument has taken the write.
    EXPECT_EQ(stored(29), "10");
}

TEST_F(OstraDevice, UnsupportedOperationsRefuseOrAnswerNothing)
{
    CDeviceOstra2& d = make();
    simulator().clearLog();
    // Runs the call and gives the text of the refusal, or a fixed text if nothing was thrown, so a
    // missing refusal shows up as a plain difference. An exception of another type is not caught
    // and fails the test.
    auto refusal = [](auto&& call) {
        try {
            call();
        } catch (const CRefusal& r) {
            return r.getText();
        }
        return QString("nothing thrown");
    };
    EXPECT_EQ(refusal([&] { d.setModbusAddress(3); }), "Not yet implemented!");
    EXPECT_EQ(refusal([&] { d.changeModbusAddress(3); }), "Not yet implemented!");
    EXPECT_EQ(refusal([&] { d.showMultiSample(); }), "Not yet implemented!");
    EXPECT_EQ(refusal([&] { d.softReset(); }), "Not yet implemented!");
    EXPECT_EQ(refusal([&] { d.unimplementedOperation(); }), "Not yet implemented!");
    TLutValues lut;
    EXPECT_EQ(refusal([&] { d.receiveLUT(OID_FlowTicks_0x4000, &lut, 0); }), "Funktion nicht benutzen bei Ostra!");
    EXPECT_EQ(refusal([&] { d.receiveLUTFromString(OID_FlowTicks_0x4000, "1;", 0); }),
              "Funktion nicht benutzen bei Ostra!");
    // These calls report by their result that nothing was done: false for the writes, an empty
    // text or list for the reads. None of them may throw.
    EXPECT_FALSE(d.setValueAtAddress("1", 0x1000, CAST_UINT16, kReport));
    EXPECT_FALSE(d.writeValue(OID_FlowRange, "1", kReport));
    EXPECT_FALSE(d.writeValueAtAddress("1", 0x1000, CAST_UINT16, kReport));
    EXPECT_EQ(d.getValueAtAddress(0x1000, CAST_UINT16, kReport), "");
    EXPECT_TRUE(d.getValueList(OID_FlowRange, kReport).isEmpty());
    EXPECT_FALSE(d.isFunctionSelected(2));
    d.reservedOperation();
    EXPECT_TRUE(commands().empty());
}

// --- settings ---

TEST_F(OstraDevice, TheInstrumentsSectionIsWrittenAndErased)
{
    CDeviceOstra2& d = make();
    d.setDeviceIsOn(true);
    d.saveSettings();
    // A second reader opens the file from disk, so the checks prove that the settings were written
    // out and not just kept in memory.
    platform::CIniFile reread(folder.path() + "Trelvan.INI");
    EXPECT_EQ(reread.readSection("Device20012345"),
              (QStringList{"interfaceName", "SoftwareVersion", "DeviceType", "ModbusAddress", "DeviceIsOn"}));
    EXPECT_EQ(reread.readString("Device20012345", "interfaceName", ""), "COM2");
    EXPECT_EQ(reread.readString("Device20012345", "SoftwareVersion", ""), "2.05.5");
    EXPECT_EQ(reread.readString("Device20012345", "DeviceType", ""), "2");
    EXPECT_EQ(reread.readString("Device20012345", "DeviceIsOn", ""), "1");
    // Saving the instrument also saves the settings of its interface, in the section named after
    // the port.
    EXPECT_EQ(reread.readString("COM2", "protocol", ""), "0");
    d.eraseSettings();
    EXPECT_FALSE(staticIniFile().sectionExists("Device20012345"));
}

// --- lookup tables ---

TEST_F(OstraDevice, TablesAreReadFromTheImage)
{
    CDeviceOstra2& d = make();
    simulator().clearLog();
    const TLutValues ticks = d.sendLUT(OID_LookupTicks, 0);
    EXPECT_EQ(ticks.format, 2);
    // The three values checked fit steps of 256: -32512 + 127 * 256 = 0 and -32512 + 255 * 256 =
    // 32768. The last one is beyond a signed word, which a float can hold.
    EXPECT_EQ(ticks.values[0], -32512.0f);
    EXPECT_EQ(ticks.values[127], 0.0f);
    EXPECT_EQ(ticks.values[255], 32768.0f);
    // The id named after 0x4000 and the id of block 2 must give the same table, compared byte by
    // byte. The second argument differs between the two calls and must not matter here.
    const TLutValues a = d.sendLUT(OID_FlowTicks_0x4000, 0);
    const TLutValues b = d.sendLUT(enumOrderID(OstraOrderID::kLookupBlock0 + 2), 3);
    EXPECT_EQ(std::memcmp(a.values, b.values, sizeof a.values), 0);
    EXPECT_EQ(a.values[0], float(simulator().lookupValue(2, 0)));
    EXPECT_EQ(a.values[255], float(simulator().lookupValue(2, 255)));
    // In the same way the id named after 0xC000 stands for block 6; a value inside the table is
    // compared so that a shift of the block would show.
    EXPECT_EQ(d.sendLUT(OID_FlowTicks_0xC000, 0).values[200], float(simulator().lookupValue(6, 200)));
    EXPECT_TRUE(commands().empty()) << "tables come from the stored image";
    EXPECT_EQ(a.format, 2);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
}

TEST(OstraChecksum, IsOnePlusTheByteSumModulo65536)
{
    std::vector<uint8_t> image(CDeviceOstra2::kImageSize, 0);
    // With all bytes 0 the sum is 0 and only the added one is left.
    EXPECT_EQ(CDeviceOstra2::checksumOf(image.data()), 1);
    // 257 bytes of 255 sum to 65535: the checksum wraps to 0.
    std::fill(image.begin(), image.begin() + 257, 0xFF);
    EXPECT_EQ(CDeviceOstra2::checksumOf(image.data()), 0);
    image[0x1044] = 0x55; // the checksum word itself is not summed
    image[0x1043] = 0x01;
    // Before these two bytes were set the result was 0. The 1 at 0x1043 raises it to 1, so that
    // byte is still summed; had the 0x55 at 0x1044 been summed too, the result would be 86.
    EXPECT_EQ(CDeviceOstra2::checksumOf(image.data()), 1);
}

// Values 0 to 254 of each block are written; value 255 keeps the word the instrument holds when the
// upload reads its image, also where the table holds another value there.
TEST_F(OstraDevice, ATableReadChangedUploadedAndReadBackIsEqualWithAValidChecksum)
{
    CDeviceOstra2& d = make();
    // 0x0400 is 1024, the first word of block 2, as a block takes 512 bytes. The new word 0x7F00
    // is 32512, the value expected in tables[2][0] below.
    simulator().setBytes(0x0400, {0x7F, 0x00}); // the instrument changed since the start
    simulator().updateChecksum();
    std::vector<std::vector<float>> tables(8, std::vector<float>(256));
    for (int k = 0; k < 8; ++k) {
        const TLutValues read = d.sendLUT(enumOrderID(OstraOrderID::kLookupBlock0 + k), 0);
        for (int i = 0; i < 256; ++i)
            tables[k][i] = read.values[i];
    }
    // The loop asked for block 0 first, and that read brought the new image into the store; block
    // 2 was then taken from it. Without the fresh read the word from the start would be here.
    EXPECT_EQ(tables[2][0], 32512.0f) << "229 reads the whole image again";
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            tables[k][i] = tables[k][i] / 2 + float(k) + (i == 255 ? 7.9f : 0.0f);
    // The upload takes eight plain pointers to 256 values each. They point into the vectors, so
    // the tables must not be resized while the pointers are in use.
    const float* pointers[8];
    for (int k = 0; k < 8; ++k)
        pointers[k] = tables[k].data();
    // the instrument's last word of each block changed after the program read the tables
    std::vector<int16_t> lastWords(8);
    for (int k = 0; k < 8; ++k) {
        // Each block gets a last word of its own, from -1000 for block 0 to -1777 for block 7, so
        // a word kept in the wrong block would be noticed.
        lastWords[k] = int16_t(-1000 - 111 * k);
        const uint16_t bits = uint16_t(lastWords[k]);
        // Value 255 lies 2 * 255 = 510 bytes into its block, high byte first. For block 0 the word
        // -1000 is FC 18.
        simulator().setBytes(512 * k + 510, {uint8_t(bits >> 8), uint8_t(bits & 0xFF)});
    }
    simulator().updateChecksum();
    simulator().clearLog();
    d.writeLUTBlocks(pointers);

    EXPECT_EQ(countOf("REEPROM=1044"), 1u);
    // All eight blocks go in one transfer: 8 * 256 values * 2 bytes = 4096 bytes, checked below as
    // the data the simulator received.
    EXPECT_EQ(countOf("WEEPROM=0FFF"), 1u);
    const std::vector<sim::OstraRequest> log = simulator().requestLog();
    for (const sim::OstraRequest& r : log)
        if (r.command == "WEEPROM=0FFF") {
            EXPECT_EQ(r.dataBytes, 4096);
        }
    for (int k = 0; k < 8; ++k) {
        // Halving the tables may leave a fraction, and the upload cuts it off towards zero, so 2.5
        // becomes 2 and -2.5 becomes -2. Value 255 is left out here because it is not taken from
        // the table.
        for (int i = 0; i < 255; ++i)
            ASSERT_EQ(simulator().lookupValue(k, i), int16_t(std::trunc(tables[k][i]))) << k << " " << i;
        EXPECT_EQ(simulator().lookupValue(k, 255), lastWords[k]) << "block " << k << " keeps its last word";
    }
    // The checksum the instrument holds must match its image as it is now, with the last words
    // that were kept, and not the tables that were passed in.
    EXPECT_EQ(simulator().storedChecksum(), sim::OstraSimulator::checksumOf(simulator().image()));
    EXPECT_EQ(stored(241), QString::number(simulator().storedChecksum()));

    // Reading the tables again closes the circle: the fraction is gone and the last value is the
    // instrument's, not the one changed in the program.
    for (int k = 0; k < 8; ++k) {
        const TLutValues back = d.sendLUT(enumOrderID(OstraOrderID::kLookupBlock0 + k), 0);
        for (int i = 0; i < 255; ++i)
            ASSERT_EQ(back.values[i], std::trunc(tables[k][i])) << k << " " << i;
        EXPECT_EQ(back.values[255], float(lastWords[k])) << k;
    }
    EXPECT_TRUE(shown().isEmpty()) << shown().join(" | ").toStdString();
}

TEST_F(OstraDevice, AFailedTableWriteIsReportedAndGetsNoChecksum)
{
    CDeviceOstra2& d = make();
    const QString checksumBefore = stored(241);
    std::vector<float> table(256, 100.0f);
    const float* pointers[8];
    for (auto& p : pointers)
        p = table.data();
    // The line breaks off after 100 of the 4096 data bytes, so the instrument's tables may be
    // partly new. Leaving the checksum out means that it does not vouch for such a mixed state.
    line->inject(sim::OstraFaultKind::vanishAfterData, 1, "WEEPROM", 100);
    simulator().clearLog();
    try {
        d.writeLUTBlocks(pointers);
        FAIL() << "a write that broke off must be reported";
    } catch (const CExceptions& e) {
        EXPECT_EQ(e.first().getClassName(), "CDeviceOstra2");
    }
    // The checksum is written byte by byte with WBEEPROM, while the tables go with WEEPROM, so no
    // WBEEPROM at all means no checksum was sent.
    EXPECT_EQ(countOf("WBEEPROM"), 0u) << "no checksum after a broken write";
    EXPECT_EQ(stored(241), checksumBefore);
}

TEST_F(OstraDevice, ARefusedOrUnfitTableUploadGetsNoChecksum)
{
    struct Case {
        const char* name;
        sim::OstraFaultKind kind;
        const char* command;
        float value;
        size_t blockWrites;
    };
    // The first two rows are refused by the instrument, one at the command and one at the data.
    // The last two hold a value just or far outside -32768 to 32767 and must be stopped before a
    // block is sent; their empty command means that no fault is injected.
    const Case cases[] = {
        {"the block command refused", sim::OstraFaultKind::errorReply, "WEEPROM", 100.0f, 1},
        {"the block's data refused", sim::OstraFaultKind::refuseData, "WEEPROM", 100.0f, 1},
        {"a value beyond a signed word", sim::OstraFaultKind::silence, "", 40000.0f, 0},
        {"a value below a signed word", sim::OstraFaultKind::silence, "", -32769.0f, 0},
    };
    for (const Case& c : cases) {
        device.reset();
        simulator().setImage(sim::OstraSimulator::defaultImage());
        CDeviceOstra2& d = make();
        const QString checksumBefore = stored(241);
        const std::vector<uint8_t> imageBefore = simulator().image();
        std::vector<float> table(256, 100.0f);
        // One bad value in the middle is enough. All eight pointers share this table, so the value
        // is in every block.
        table[17] = c.value;
        const float* pointers[8];
        for (auto& p : pointers)
            p = table.data();
        if (*c.command)
            line->inject(c.kind, 1, c.command);
        simulator().clearLog();
        EXPECT_THROW(d.writeLUTBlocks(pointers), CExceptions) << c.name;
        EXPECT_EQ(countOf("WEEPROM"), c.blockWrites) << c.name;
        EXPECT_EQ(countOf("WBEEPROM"), 0u) << c.name << ": no checksum after a refused block";
        EXPECT_EQ(stored(241), checksumBefore) << c.name;
        // Comparing the whole image shows that a refused upload is not half done: neither the
        // tables nor the checksum have changed.
        EXPECT_EQ(simulator().image(), imageBefore) << c.name << ": the instrument keeps its tables and checksum";
        simulator().clearFaults();
    }
}

TEST_F(OstraDevice, FlowAnswersShorterThanTheirReadAreWholeAnswers)
{
    // The ticks come as a line of 7 bytes; reads of it must never count toward a lost port.
    CDeviceOstra2& d = make();
    // The echo is followed by a space, the digits 1234 and the line end: 1 + 4 + 2 = 7 bytes.
    simulator().setFlowTicks(1234);
    // Many reads in a row are needed, because a count of short answers would build up from read to
    // read and a single one would not show it.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(d.readFlowTicks(), "1234") << i;
    EXPECT_EQ(static_cast<CSerialOstra*>(d.getInterface())->wrongLengthCount, 0);
    const std::vector<sim::OstraRequest> log = simulator().requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::string(log.back().reply.begin(), log.back().reply.end()), "GETFV\r\n 1234\r\n");
}

TEST_F(OstraDevice, AStartWhoseImageComesShortStopsBeforeStoringIt)
{
    // The serial number is asked before the image and comes through, so the device has its name
    // although the start then stops.
    line->inject(sim::OstraFaultKind::shortReply, 1, "REEPROM", 10);
    CDeviceOstra2& d = make();
    EXPECT_EQ(d.getName(), "20012345");
    EXPECT_EQ(stored(31), "") << "nothing decoded from the short image";
    EXPECT_EQ(stored(30), "") << "the start stopped before its last steps";
    EXPECT_TRUE(monitorShown(d)) << "the traffic monitor stays open when the start stops";
}

TEST_F(OstraDevice, AnImageThatComesShortIsNotStored)
{
    CDeviceOstra2& d = make();
    // 231 is block 2, whose first word is changed at 0x0400 below. If the short image were stored
    // after all, this text would differ.
    const QString before = stored(231);
    simulator().setBytes(0x0400, {0x00, 0x01});
    line->inject(sim::OstraFaultKind::shortReply, 1, "REEPROM", 10);
    simulator().clearLog();
    const QString block0 = stored(229);
    // The read of block 0 is the one that fetches the whole image. It comes short, and the read
    // answers with the table at hand and does not throw.
    EXPECT_EQ(d.getValueAsString(enumOrderID(OstraOrderID::kLookupBlock0), kReport), block0)
        << "the tables stored before";
    EXPECT_EQ(stored(231), before) << "decoded zeros of a short read would replace good tables";
    std::vector<float> table(256, 1.0f);
    const float* pointers[8];
    for (auto& p : pointers)
        p = table.data();
    // The first fault was used up by the read above, so the upload needs one of its own.
    line->inject(sim::OstraFaultKind::shortReply, 1, "REEPROM", 10);
    // The upload needs the instrument's image for the last word of each block. Without it the
    // words can't be kept, so it must stop before the first block write.
    EXPECT_THROW(d.writeLUTBlocks(pointers), CExceptions);
    EXPECT_EQ(countOf("WEEPROM"), 0u);
}

// --- the simulator as a program ---

TEST_F(OstraDevice, TheSimulatorProgramPlaysAnOstraInstrumentBehindALink)
{
    const QString link = folder.path() + "ostra-line";
    QProcess program;
    program.start(QStringLiteral(INSTRUMENT_SIM_PROGRAM), {"--ostra", link});
    ASSERT_TRUE(program.waitForStarted(10000));
    QStringList lines;
    // The output may arrive in pieces, so whole lines are collected until there are two. The wait
    // ends the loop after ten seconds without output, and the assertion below then shows the
    // program's error text.
    while (lines.size() < 2 && program.waitForReadyRead(10000))
        while (program.canReadLine())
            lines << QString::fromLatin1(program.readLine()).trimmed();
    ASSERT_EQ(lines.size(), 2) << program.readAllStandardError().toStdString();
    // The second line printed is the terminal's path, and the link in the test's folder must lead
    // there.
    EXPECT_EQ(QFile::symLinkTarget(link), lines[1]);
    staticIniFile().writeString("COM3", "Device", link);
    {
        // The device lives in this block so that it closes its port while the program is still
        // there to answer.
        CInterfaceSettings s("COM3");
        s.protocol = 0;
        CDeviceOstra2 d(0, &s);
        EXPECT_EQ(d.getName(), "20012345");
        EXPECT_EQ(d.getValueAsString(OID_FlowIst, kReport), "12.345");
        EXPECT_EQ(d.getValueAsString(OID_FlowEinheit, kReport), "l/min");
    }
    // The program is asked to end and not killed, so it has the chance to remove its link and
    // return 0, as checked below.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(link)) << "the link goes with the program";
}

// --- in the device container ---

TEST_F(OstraDevice, ASearchOnTheOstraPortListsTheInstrumentWithItsFlow)
{
    CDeviceContainer* container = CDeviceContainer::getInstance();
    registerDeviceModels(container->models());
    ASSERT_TRUE(container->searchDevices(settings.get(), 2, false));
    ASSERT_EQ(container->getDeviceCount(), 1);
    // The entry is a copy, but its device pointer refers to the container's device. It must not be
    // used after the container is destroyed below.
    const TDeviceListEntry entry = container->getDevices().first();
    EXPECT_EQ(entry.name, "20012345");
    EXPECT_EQ(entry.type, enumDeviceType::Ostra2);
    ASSERT_NE(entry.device, nullptr);
    EXPECT_TRUE(entry.device->getDeviceIsOn());
    // The search by name must give the same device object and not a second one on the same port.
    EXPECT_EQ(container->getDeviceByName("20012345"), entry.device);
    simulator().setFlowTicks(2500);
    EXPECT_EQ(entry.device->getValueAsString(OID_FlowIst, kReport), "2.500");
    EXPECT_EQ(entry.device->getValueAsString(OID_FlowEinheit, kReport), "l/min");
    CDeviceContainer::destroyInstance();
    EXPECT_EQ(countOf("SETMODE=2"), 1u) << "the listed instrument's mode is ended when the list goes";
}

TEST_F(OstraDevice, ASavedInstrumentIsRestoredFromTheSettings)
{
    make().setDeviceIsOn(true);
    device->saveSettings();
    // The first device has to release the port before the container opens it. The log is cleared
    // afterwards, so the SETINTERFACE counted below belongs to the restored device.
    device.reset();
    simulator().clearLog();
    CDeviceContainer* container = CDeviceContainer::getInstance();
    registerDeviceModels(container->models());
    EXPECT_TRUE(container->loadDevices());
    ASSERT_EQ(container->getDeviceCount(), 1);
    EXPECT_EQ(container->getDevices().first().name, "20012345");
    EXPECT_EQ(container->getDevices().first().type, enumDeviceType::Ostra2);
    EXPECT_EQ(countOf("SETINTERFACE"), 1u);
    // The container's device still uses the line, so it must go before the fixture takes the
    // simulator away.
    CDeviceContainer::destroyInstance();
}

} // namespace
