// The alarm page against generation-6 instruments on the simulator, through the program's wiring:
// the lamps and counters fed by the main window's polling, the entries Apply refuses, the detector
// and threshold writes with their restart, the LED switch of newer firmware, the reset of the
// hardware errors, and what the instrument refuses.

#include "PageLine.h"

#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "TParamViewAlarm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QTest>

using namespace paramtest;

namespace {

const TInstrument kVireo6{"6.0.10", 6, 5, "60000005"};
const TInstrument kVireo6Led{"6.0.11", 6, 5, "60000005"};
// controller, negative flow detection and measurement
constexpr int kAllAlarmFunctions = 0x0D;
constexpr int kAlarmWord = 36;
constexpr int kStatusWord = 37;
constexpr int kThreshold = 211;

class AlarmPage : public PageLine<TParamViewAlarm>
{
protected:
    TParamViewAlarm& showWith(const TInstrument& instrument, int functions, int detector = 1)
    {
        return showPage(instrument, [this, instrument, functions, detector] {
            setValue(instrument.address, OID_FunctionsSelected, QString::number(functions));
            setValue(instrument.address, OID_DetectorMode, QString::number(detector));
        });
    }
    // The alarm page as the frame makes it, chosen with its button: the one the polling feeds.
    TParamViewAlarm* showFramesAlarmPage(const TInstrument& instrument, int functions)
    {
        address = instrument.address;
        start({instrument}, [this, instrument, functions] {
            setValue(instrument.address, OID_FunctionsSelected, QString::number(functions));
        });
        showParameterTab();
        frame()->BtnAlarm->click();
        auto* alarm = dynamic_cast<TParamViewAlarm*>(frame()->Page(TAG_ALARM));
        EXPECT_NE(alarm, nullptr);
        if (alarm) {
            EXPECT_TRUE(waitUntil([alarm] { return !alarm->JobInFlight(); }));
        }
        return alarm;
    }
};

// Each bit of the polled hardware-error word lights its lamp, and only that one.
TEST_F(AlarmPage, TheLampsFollowThePolledStatusWord)
{
    TParamViewAlarm* p = showFramesAlarmPage(kVireo6, kAllAlarmFunctions);
    ASSERT_NE(p, nullptr);
    const std::pair<int, QLabel*> lamps[] = {
        {0x001, p->JvLEDPowerUpAlarm},
        {0x002, p->JvLEDAnalogCoilAlarm},
        {0x004, p->JvLEDPWM},
        {0x008, p->JvLEDSW},
        {0x010, p->JvLEDNoFlowChange},
        {0x020, p->JvLEDCommunicationError},
        {0x040, p->JvLEDRAMWriteError},
        {0x080, p->JvLEDEEPROMAccessError},
        {0x100, p->JvLEDTotalisatorLost},
        {0x200, p->JvLEDNoParameters},
        {0x400, p->JvLEDCurrentAlarm},
    };
    for (const auto& [bit, lit] : lamps) {
        SCOPED_TRACE(lit->objectName().toStdString());
        setValue(address, kStatusWord, QString::number(bit));
        ASSERT_TRUE(waitUntil([lit = lit] { return TParamViewAlarm::LedState(lit) == 1; }));
        for (const auto& [other, lamp] : lamps)
            if (other != bit) {
                EXPECT_EQ(TParamViewAlarm::LedState(lamp), 2) << lamp->objectName().toStdString();
            }
    }
    setValue(address, kStatusWord, QStringLiteral("0"));
    EXPECT_TRUE(waitUntil([p] { return TParamViewAlarm::LedState(p->JvLEDCurrentAlarm) == 2; }));
}

// The alarm word's bits count their events in the device object while the page exists; "Nullen"
// sets a count to 0 and the next poll with the bit set shows 1.
TEST_F(AlarmPage, TheCountersCountPolledAlarmEventsAndAreZeroed)
{
    TParamViewAlarm* p = showFramesAlarmPage(kVireo6, kAllAlarmFunctions);
    ASSERT_NE(p, nullptr);
    struct Case {
        int bit;
        QLabel* lamp;
        QLineEdit* counter;
        QPushButton* zero;
    };
    const Case cases[] = {{0x1, p->JvLEDNegativeFlow, p->EditNegFlowCounter, p->Button1},
                          {0x2, p->JvLEDThresholdExceedsFlow, p->EditNegThresholdCounter, p->Button2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        setValue(address, kAlarmWord, QString::number(c.bit));
        ASSERT_TRUE(waitUntil([&c] { return c.counter->text().toInt() >= 2; })) << "a lasting condition counts on";
        EXPECT_EQ(TParamViewAlarm::LedState(c.lamp), 1);
        setValue(address, kAlarmWord, QStringLiteral("0"));
        ASSERT_TRUE(waitUntil([&c] { return TParamViewAlarm::LedState(c.lamp) == 2; }));
        c.zero->click();
        EXPECT_EQ(c.counter->text(), QStringLiteral("0"));
        setValue(address, kAlarmWord, QString::number(c.bit));
        EXPECT_TRUE(waitUntil([&c] { return c.counter->text() == QStringLiteral("1"); }));
        setValue(address, kAlarmWord, QStringLiteral("0"));
        ASSERT_TRUE(waitUntil([&c] { return TParamViewAlarm::LedState(c.lamp) == 2; }));
    }
}

// The alarm spot's hook of the program's wiring opens this page in the frame.
TEST_F(AlarmPage, TheWiringsAlarmHookShowsThePage)
{
    address = kVireo6.address;
    start({kVireo6});
    showParameterTab();
    ASSERT_TRUE(bool(mainWindowServices().showAlarmPage));
    mainWindowServices().showAlarmPage(frame());
    // shown once the page has read the instrument
    EXPECT_TRUE(waitUntil([this] { return frame()->Page(TAG_ALARM) && !frame()->Page(TAG_ALARM)->isHidden(); }));
    EXPECT_TRUE(dynamic_cast<TParamViewAlarm*>(frame()->Page(TAG_ALARM)));
}

TEST_F(AlarmPage, ApplyRefusesWrongEntriesBeforeAnyTraffic)
{
    struct Case {
        const char* threshold;
        const char* delay;
        int refusedWith; // 0: accepted
        bool atThreshold;
    };
    const Case cases[] = {
        {"21", "5", 718, true}, {"", "5", 719, true}, {"20", "", 719, false},
        {"20", "7", 0, false},  {"0", "0", 0, false},
    };
    TParamViewAlarm& p = showWith(kVireo6, kAllAlarmFunctions);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threshold) + "/" + c.delay);
        p.ReverseFlowEdit->setText(QLatin1String(c.threshold));
        p.Verzug->setText(QLatin1String(c.delay));
        apply();
        if (c.refusedWith) {
            EXPECT_EQ(balloons(), QStringList{SLanguageManager::getText(c.refusedWith)});
            EXPECT_EQ(p.MarkedControl(), c.atThreshold ? static_cast<QWidget*>(p.ReverseFlowEdit) : p.Verzug);
            EXPECT_EQ(writeRequests(), 0);
            p.BalloonClosed();
        } else {
            EXPECT_TRUE(balloons().isEmpty());
            EXPECT_EQ(p.ReverseFlowEdit->text(), QLatin1String(c.threshold)) << "read back";
            EXPECT_EQ(p.Verzug->text(), QLatin1String(c.delay)) << "read back";
        }
        line->simulator().clearLog();
        ui.clear();
    }
}

// Typing into a field leaves Apply off until Enter confirms the entry, and no balloon pops up while
// the user types.
TEST_F(AlarmPage, TypingWaitsForEnterWithoutABalloon)
{
    TParamViewAlarm& p = showWith(kVireo6, kAllAlarmFunctions);
    ui.clear();
    p.Verzug->setFocus();
    p.Verzug->selectAll();
    QTest::keyClicks(p.Verzug, QStringLiteral("12"));
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_FALSE(p.IsDirty());
    QTest::keyClick(p.Verzug, Qt::Key_Return);
    EXPECT_TRUE(p.IsDirty());
    EXPECT_TRUE(ui.shown().isEmpty());
}

// A click on the help picture explains it and leaves Apply off; a click on the page's background
// makes the page dirty, so Apply is offered.
TEST_F(AlarmPage, ThePictureExplainsItselfAndTheBackgroundOffersApply)
{
    TParamViewAlarm* page = showFramesAlarmPage(kVireo6, kAllAlarmFunctions);
    ASSERT_NE(page, nullptr);
    TParamViewAlarm& p = *page;
    // clicks land on what the user sees
    window->show();
    ASSERT_TRUE(p.ImageDiagramm->isVisible());
    ui.clear();
    p.Timer2Timer();
    ASSERT_FALSE(p.BtnApply->isEnabled());
    QTest::mouseClick(p.ImageDiagramm, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    p.Timer2Timer();
    EXPECT_FALSE(p.BtnApply->isEnabled());
    EXPECT_FALSE(p.IsDirty());
    EXPECT_EQ(balloons(), QStringList{SLanguageManager::getText(1102)}) << "the picture explains itself";
    QTest::mouseClick(&p, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    p.Timer2Timer();
    EXPECT_TRUE(p.IsDirty());
    EXPECT_TRUE(p.BtnApply->isEnabled());
}

// Showing the page and applying it unchanged neither rewrites the threshold nor restarts the
// instrument; a changed threshold is written with a restart once, and not again when unchanged.
TEST_F(AlarmPage, TheThresholdAndTheRestartAreWrittenOnlyWhenChanged)
{
    TParamViewAlarm& p = showWith(kVireo6, kAllAlarmFunctions);
    apply();
    EXPECT_EQ(writtenWords(address, kThreshold), std::vector<int>{});
    EXPECT_EQ(writtenWords(address, OID_Softreset), std::vector<int>{});
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();

    p.ReverseFlowEdit->setText(QStringLiteral("12"));
    apply();
    EXPECT_EQ(writesTo(address, kThreshold), 1);
    EXPECT_EQ(writtenWords(address, OID_Softreset), std::vector<int>{1});
    std::vector<int> order = writeOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(std::find(order.begin(), order.end(), kThreshold) <
                  std::find(order.begin(), order.end(), int(OID_Softreset)),
              true);
    line->simulator().clearLog();
    apply();
    EXPECT_EQ(writesTo(address, kThreshold), 0);
    EXPECT_EQ(writesTo(address, OID_Softreset), 0);
}

// Switching the detector off writes 0 and restarts the instrument; switching it on writes 1 only.
TEST_F(AlarmPage, TheDetectorRule)
{
    struct Case {
        int stored;
        int written;
        bool restart;
    };
    const Case cases[] = {{1, 0, true}, {0, 1, false}};
    TParamViewAlarm& p = showWith(kVireo6, kAllAlarmFunctions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        setValue(address, OID_DetectorMode, QString::number(c.stored));
        readAgain();
        EXPECT_EQ(p.CheckboxDectorSet->isChecked(), c.stored != 0);
        p.CheckboxDectorSet->click();
        EXPECT_TRUE(p.IsDirty());
        apply();
        EXPECT_EQ(writtenWords(address, OID_DetectorMode), std::vector<int>{c.written});
        EXPECT_EQ(writesTo(address, OID_Softreset), c.restart ? 1 : 0);
        EXPECT_EQ(registerValue(OID_DetectorMode), c.written);
        EXPECT_EQ(p.DetectorState(), c.written != 0);
        line->simulator().clearLog();
    }
}

// What each instrument kind shows: the groups follow its functions and firmware.
struct TGroupCase {
    TInstrument instrument;
    int functions;
    bool detector, meter, reverse, led;
};

class AlarmGroups : public AlarmPage, public ::testing::WithParamInterface<TGroupCase>
{};

TEST_P(AlarmGroups, FollowFunctionsAndFirmware)
{
    const TGroupCase& c = GetParam();
    TParamViewAlarm& p = showWith(c.instrument, c.functions);
    EXPECT_EQ(!p.GroupBoxDetektorVerhalten->isHidden(), c.detector);
    EXPECT_EQ(!p.GroupBoxMeterAlarm->isHidden(), c.meter);
    EXPECT_EQ(!p.GroupBoxReverseFlow->isHidden(), c.reverse);
    EXPECT_EQ(!p.GroupBoxAlarmLEDOff->isHidden(), c.led);
    EXPECT_FALSE(p.GroupBoxSensorAlarm->isHidden());
    EXPECT_FALSE(p.GroupBoxControllerAlarms->isHidden());
    if (c.functions == 0 && !c.led) {
        // a plain meter: only the alarm delay is written
        p.Verzug->setText(QStringLiteral("9"));
        apply();
        std::vector<int> pageWrites;
        for (int id : writeOrder())
            if (id == 33 || id == 42 || id == int(OID_Softreset) || id == kThreshold || id == 617)
                pageWrites.push_back(id);
        EXPECT_EQ(pageWrites, std::vector<int>{42});
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AlarmGroups,
                         ::testing::Values(TGroupCase{kVireo6, 0x00, false, false, false, false},
                                           TGroupCase{kVireo6, kAllAlarmFunctions, true, true, true, false},
                                           TGroupCase{kVireo6Led, 0x08, false, true, false, true}));

// Newer firmware switches the instrument's alarm LED with a direct write of 617.
TEST_F(AlarmPage, TheLedSwitchIsWrittenDirectly)
{
    TParamViewAlarm& p = showWith(kVireo6Led, 0x00);
    ASSERT_FALSE(p.GroupBoxAlarmLEDOff->isHidden());
    EXPECT_FALSE(p.CheckBoxAlarmLed->isChecked());
    p.CheckBoxAlarmLed->click();
    apply();
    EXPECT_EQ(writtenWords(address, 617), std::vector<int>{1});
    EXPECT_TRUE(p.CheckBoxAlarmLed->isChecked()) << "read back";
    line->simulator().clearLog();
    p.CheckBoxAlarmLed->click();
    apply();
    EXPECT_EQ(writtenWords(address, 617), std::vector<int>{0});
}

// The reset button writes 65535 to the hardware-error reset; a refusal is told.
TEST_F(AlarmPage, TheHardwareErrorReset)
{
    TParamViewAlarm& p = showWith(kVireo6, kAllAlarmFunctions);
    EXPECT_EQ(p.BtnUndo->text(), SLanguageManager::getText(699));
    p.BtnUndo->click();
    settlePage();
    EXPECT_EQ(writtenWords(address, OID_HardwareErrorReset), std::vector<int>{65535});
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
    line->simulator().clearLog();
    injectException(address, OID_HardwareErrorReset, -1);
    p.BtnUndo->click();
    settlePage();
    EXPECT_EQ(ui.messageBoxes().size(), 1);
}

// A threshold the instrument refuses: told, no restart after it.
TEST_F(AlarmPage, ARefusedThresholdIsReported)
{
    TParamViewAlarm& p = showWith(kVireo6, kAllAlarmFunctions);
    injectException(address, kThreshold, -1);
    p.ReverseFlowEdit->setText(QStringLiteral("15"));
    apply();
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(writesTo(address, OID_Softreset), 0);
}

} // namespace
