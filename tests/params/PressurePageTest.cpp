// The pressure controller page against a generation-6 pressure controller on the simulator: which
// firmware offers the extended controls, the set-point's bounds and step buttons under both decimal
// separators, an Apply that writes only what the user changed (and of the work mode only the flow
// limit's bit), a write the instrument refuses, the live cycle's share of the bus, the live values
// as the running page shows them, an Apply given during a live read, the graph window opened from
// the page and from the settings dialog, the parameter frame offering the page for pressure
// controllers only, a failed read of another controller that shows nothing and offers no Apply, and
// the start-up set-point read when it is switched on.

#include "PressureLine.h"

#include "CDeviceContainer.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocDataPresureLogger.h"
#include "TFormPressureControllerForm.h"
#include "TFormPressureGraph.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace paramtest;

namespace {

const TInstrument kController = kPressureController;

QString t(int n) { return SLanguageManager::getText(n); }

class PressurePage : public PressureLine
{};

// Controllers of generation 6 after 6.0.10 offer the flow/pressure choice and the start-up
// set-point, the firmware compared part by part; an instrument without the controller function
// offers neither, and what is hidden is never written.
TEST_F(PressurePage, TheExtendedControlsNeedAControllerAfter6_0_10)
{
    const struct {
        TInstrument instrument;
        bool controller;
        bool extended;
    } cases[] = {{{"6.0.10", 6, 11, "60000011"}, true, false},
                 {{"6.0.11", 6, 12, "60000012"}, true, true},
                 {{"6.1.00", 6, 13, "60000013"}, true, true},
                 {{"6.0.09", 6, 14, "60000014"}, true, false},
                 {{"6.0.11", 6, 15, "60000015"}, false, false}};
    QList<TInstrument> list;
    for (const auto& c : cases)
        list << c.instrument;
    start(list, [&] {
        for (const auto& c : cases) {
            const uint8_t at = c.instrument.address;
            makeController(at);
            if (!c.controller)
                line->simulator().setRegister(
                    at, reg(at, kFunctionsSelected),
                    uint16_t(line->simulator().registerValue(at, reg(at, kFunctionsSelected)) & ~1u));
        }
    });
    showParameterTab();
    page = std::make_unique<TPressureControllerView>(frame()->PanelFrameContainer, frame()->PageHost());
    TPressureControllerView& p = *page;
    for (int row = 0; row < int(std::size(cases)); ++row) {
        clickRow(row, 3);
        const QString active = CDeviceContainer::getInstance()->getActiveDeviceName();
        const auto* c = std::find_if(std::begin(cases), std::end(cases),
                                     [&](const auto& k) { return active == QLatin1String(k.instrument.serial); });
        ASSERT_NE(c, std::end(cases)) << active.toStdString();
        SCOPED_TRACE(c->instrument.serial);
        address = c->instrument.address;
        readPage();
        EXPECT_EQ(p.Shown().extended, c->extended);
        EXPECT_EQ(p.RadioGroupReglerVerhalten->isVisibleTo(&p), c->extended);
        EXPECT_EQ(p.CheckBoxDruckAufstartSollwertAktiv->isVisibleTo(&p), c->extended);
        EXPECT_EQ(p.LabelDruckAufstartSollwert->isVisibleTo(&p),
                  c->extended && p.CheckBoxDruckAufstartSollwertAktiv->isChecked());
        // a change of the tag name writes the tag alone where the extended controls are hidden
        p.txtPControlPTagName->setText(QStringLiteral("PC-%1").arg(row));
        p.RadioFlowControl->setChecked(true);
        p.CheckBoxDruckAufstartSollwertAktiv->setChecked(true);
        savePress();
        EXPECT_EQ(writesTo(address, kTag), 1);
        EXPECT_EQ(writesTo(address, kControlMode), c->extended ? 1 : 0);
        EXPECT_EQ(writesTo(address, kPowerUp), c->extended ? 1 : 0);
        EXPECT_EQ(writesTo(address, kStartUpSetpoint), 0) << "its value was not changed";
        line->simulator().clearLog();
    }
}

// The page's description line is left empty in either language.
TEST_F(PressurePage, TheDescriptionLineStaysEmpty)
{
    TPressureControllerView& p = showController();
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        p.SetLanguageTexts();
        EXPECT_TRUE(p.LabelDescription->text().isEmpty()) << p.LabelDescription->text().toStdString();
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// The start-up set-point's value (its label, field and unit) shows exactly while its check box is
// on: as the instrument holds it when the page is read, and as the user clicks it.
TEST_F(PressurePage, TheStartUpSetPointsValueShowsWithItsCheckBoxOnly)
{
    TPressureControllerView& p = showController([this] { setValue(address, kPowerUp, QStringLiteral("1")); });
    QCheckBox* box = p.CheckBoxDruckAufstartSollwertAktiv;
    const auto valueShown = [&p] {
        const bool label = p.LabelDruckAufstartSollwert->isVisibleTo(&p);
        EXPECT_EQ(p.EditDruckaufstartSollwertWert->isVisibleTo(&p), label);
        EXPECT_EQ(p.LabelDruckAufstartSollwertEinheit->isVisibleTo(&p), label);
        return label;
    };
    ASSERT_TRUE(box->isVisibleTo(&p));
    ASSERT_TRUE(box->isChecked()) << "read as the instrument holds it";
    EXPECT_TRUE(valueShown());
    box->click();
    ASSERT_FALSE(box->isChecked());
    EXPECT_FALSE(valueShown()) << "switched off by the user";

    // switched off on the instrument, then read again
    savePress();
    ASSERT_EQ(registerOf(kPowerUp), 0);
    readPage();
    ASSERT_TRUE(box->isVisibleTo(&p));
    ASSERT_FALSE(box->isChecked());
    EXPECT_FALSE(valueShown()) << "read switched off";
    box->click();
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(valueShown()) << "switched on by the user";
}

// An entry outside the scale is refused with the balloon and the limit in the edit; one inside is
// written. The limit keeps the decimals the user typed.
TEST_F(PressurePage, TheSetPointIsHeldWithinTheScale)
{
    const struct {
        QChar separator;
        const char* entry;
        const char* shown; // after the click
        int balloon;       // 0: written
        const char* limit; // as the balloon tells it
        float written;
    } cases[] = {
        {',', "12", "10", 616, "10", 0},     {',', "12,50", "10,00", 616, "10", 0}, {'.', "12.5", "10.0", 616, "10", 0},
        {',', "-1", "0", 1104, "0", 0},      {',', "-0,5", "0", 1104, "0", 0},      {',', "5,5", "5,5", 0, "", 5.5f},
        {'.', "7.25", "7.25", 0, "", 7.25f}, {',', "10", "10", 0, "", 10.0f},       {',', "0", "0", 0, "", 0.0f},
    };
    TPressureControllerView& p = showController([this] {
        setValue(address, kScaleMin, QStringLiteral("0"));
        setValue(address, kScaleMax, QStringLiteral("10"));
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        platform::ScopedFormatSettings format(c.separator, c.separator == ',' ? '.' : ',');
        setValue(address, kSetpoint, QStringLiteral("3"));
        p.EditSollWert->setText(QLatin1String(c.entry));
        p.Button1->click();
        settlePage();
        EXPECT_EQ(p.EditSollWert->text(), QLatin1String(c.shown));
        if (c.balloon) {
            EXPECT_EQ(balloons(), QStringList{t(c.balloon) + QLatin1String(c.limit)});
            // the header names what was typed, and the edit is marked until the balloon closes
            ASSERT_EQ(ui.shown().size(), 1);
            EXPECT_EQ(ui.shown().first().caption, t(23) + QLatin1String(c.entry));
            EXPECT_EQ(p.EditSollWert->palette().color(QPalette::Base), QColor(Qt::red));
            EXPECT_EQ(writesTo(address, kSetpoint), 0);
            EXPECT_FLOAT_EQ(floatValue(kSetpoint), 3.0f);
        } else {
            EXPECT_TRUE(balloons().isEmpty());
            EXPECT_EQ(writesTo(address, kSetpoint), 1);
            EXPECT_FLOAT_EQ(floatValue(kSetpoint), c.written);
        }
        p.BalloonClosed();
        line->simulator().clearLog();
        ui.clear();
    }
}

// The step buttons change the last decimal place shown and write at once.
TEST_F(PressurePage, StepButtonsStepTheLastDecimalAndWrite)
{
    const struct {
        QChar separator;
        const char* entry;
        bool up;
        const char* shown;
        float written;
    } cases[] = {{',', "12,345", true, "12,346", 12.346f},
                 {'.', "12.345", false, "12.344", 12.344f},
                 {',', "3", true, "4", 4.0f},
                 {',', "3,5", false, "3,4", 3.4f},
                 {',', "3,", true, "4", 4.0f}};
    TPressureControllerView& p = showController([this] { setValue(address, kScaleMax, QStringLiteral("20")); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        platform::ScopedFormatSettings format(c.separator, c.separator == ',' ? '.' : ',');
        p.EditSollWert->setText(QLatin1String(c.entry));
        (c.up ? p.CSpinButtonSollwertUp : p.CSpinButtonSollwertDown)->click();
        settlePage();
        EXPECT_EQ(p.EditSollWert->text(), QLatin1String(c.shown));
        EXPECT_FLOAT_EQ(floatValue(kSetpoint), c.written);
        line->simulator().clearLog();
    }
}

// The set-point edit refuses a letter typed, with its balloon, and no editing key or shortcut that
// every field takes (Ctrl+A selects all, Ctrl+C/X/Z, the cursor keys).
TEST_F(PressurePage, TheSetPointEditRefusesLettersTypedOnly)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool refused;
    } keys[] = {
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, false},       {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, false},       {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, false},
        {"Left", Qt::Key_Left, Qt::NoModifier, false},           {"End", Qt::Key_End, Qt::NoModifier, false},
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, false},      {"Delete", Qt::Key_Delete, Qt::NoModifier, false},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, false}, {"4", Qt::Key_4, Qt::NoModifier, false},
        {"Minus", Qt::Key_Minus, Qt::NoModifier, false},         {"k", Qt::Key_K, Qt::NoModifier, true}};
    TPressureControllerView& p = showController();
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        p.EditSollWert->setText(QStringLiteral("2"));
        p.EditSollWert->end(false);
        ui.clear();
        QTest::keyClick(p.EditSollWert, k.key, k.modifiers);
        QStringList balloons;
        for (const testsupport::ShownMessage& m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                balloons << m.caption + QLatin1Char('|') + m.text;
        if (k.refused)
            EXPECT_EQ(balloons, QStringList{t(620) + QLatin1Char('|') + t(621) + p.EditSollWert->text()});
        else
            EXPECT_TRUE(balloons.isEmpty()) << balloons.join(QLatin1Char(';')).toStdString();
    }
}

// Apply writes what the user changed since the page was read, and nothing when nothing changed:
// whatever control mode the instrument holds stays as it is.
TEST_F(PressurePage, ApplyWithoutAChangeWritesNothing)
{
    const struct {
        int controlMode;
        int item;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {5, 1}, {6, 1}, {3, -1}};
    TPressureControllerView& p = showController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controlMode);
        line->simulator().setRegister(address, reg(address, kControlMode), uint16_t(c.controlMode));
        readPage();
        EXPECT_EQ(p.RadioFlowControl->isChecked(), c.item == 0);
        EXPECT_EQ(p.RadioPressureControl->isChecked(), c.item == 1);
        savePress();
        EXPECT_EQ(writeRequests(), 0);
        EXPECT_EQ(line->simulator().registerValue(address, reg(address, kControlMode)), c.controlMode);
        EXPECT_TRUE(ui.messageBoxes().isEmpty());
    }
    // a choice the user made is written: pressure control is 5, flow control 0
    line->simulator().setRegister(address, reg(address, kControlMode), 6);
    readPage();
    p.RadioFlowControl->click();
    savePress();
    EXPECT_EQ(writeOrder(), std::vector<int>{kControlMode});
    EXPECT_EQ(line->simulator().registerValue(address, reg(address, kControlMode)), 0);
    line->simulator().clearLog();
    p.RadioPressureControl->click();
    savePress();
    EXPECT_EQ(line->simulator().registerValue(address, reg(address, kControlMode)), 5);
}

// The flow limit's box changes bit 0 of the work mode as the instrument holds it at the Apply; every
// other bit, also those above bit 4, stays.
TEST_F(PressurePage, TheFlowLimitChangesOnlyItsBitOfTheWorkMode)
{
    const struct {
        int before;
        bool limitOn;
        int after;
    } cases[] = {{0x06, true, 0x07}, {0x27, false, 0x26}, {0x40, true, 0x41}, {0x1F, false, 0x1E}};
    TPressureControllerView& p = showController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        line->simulator().setRegister(address, reg(address, kWorkMode), uint16_t(c.before));
        readPage();
        EXPECT_EQ(p.chkPControlFLimit->isChecked(), !c.limitOn);
        p.chkPControlFLimit->click();
        settlePage();
        EXPECT_EQ(p.txtPControlFLimit->isVisibleTo(&p), c.limitOn);
        savePress();
        EXPECT_EQ(line->simulator().registerValue(address, reg(address, kWorkMode)), c.after);
        EXPECT_EQ(writesTo(address, kWorkMode), 1);
        EXPECT_EQ(writesTo(address, kFlowLimit), 0) << "the limit's value was not changed";
    }
    // an active limit of "0" is refused before anything is written
    line->simulator().setRegister(address, reg(address, kWorkMode), 1);
    readPage();
    ASSERT_TRUE(p.chkPControlFLimit->isChecked());
    p.txtPControlFLimit->setText(QStringLiteral("0"));
    p.txtPControlPTagName->setText(QStringLiteral("changed"));
    savePress();
    EXPECT_EQ(balloons(), QStringList{t(956) + QLatin1Char('\n') + t(957)});
    EXPECT_EQ(writeRequests(), 0);
}

// The instrument refuses the flow limit: the user learns that the tag name was written and the limit
// was not, and the page is not read again as if it had been saved.
TEST_F(PressurePage, ARefusedWriteSaysWhatWasWrittenAndWhatWasNot)
{
    TPressureControllerView& p = showController([this] { setValue(address, kWorkMode, QStringLiteral("1")); });
    injectException(address, kFlowLimit, -1);
    p.txtPControlPTagName->setText(QStringLiteral("PC-7"));
    p.txtPControlFLimit->setText(QStringLiteral("42"));
    savePress();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    const QString box = ui.messageBoxes().first().text;
    EXPECT_TRUE(box.contains(t(1300).arg(p.lblMessstellenbezeichnung->text()))) << box.toStdString();
    EXPECT_TRUE(box.contains(t(1301).arg(p.LabelWertDurchflussbegrenzung->text()))) << box.toStdString();
    EXPECT_EQ(p.txtPControlFLimit->text(), QStringLiteral("42")) << "the entry stays to be applied";
    EXPECT_NE(p.Shown().flowLimit, QStringLiteral("42"));
}

// Two ticks of three hold the bus and read the live values; the third gives the polling its turn.
TEST_F(PressurePage, TheLiveCycleReadsTwoTicksOfThree)
{
    TPressureControllerView& p = showController();
    sim::PressureDriver driver(line->simulator());
    driver.add(instruments.at(address), address);
    driver.step(30.0);
    for (int tick = 1; tick <= 7; ++tick) {
        SCOPED_TRACE(tick);
        line->simulator().clearLog();
        p.Timer2Timer();
        settlePage();
        int pressureReads = 0;
        for (const sim::LoggedRequest& q : line->simulator().requestLog())
            if (q.address == address && q.function == 3 && q.reg == reg(address, kPressure))
                ++pressureReads;
        // the page's own count decides (its timer may have ticked while it was being shown): from a
        // fresh page ticks 1, 2, 3 read, 4 polls, 5 and 6 read, 7 polls
        const int count = p.TickCount();
        const bool expectRead = count <= 3 || count % 3 != 1;
        EXPECT_EQ(pressureReads > 0, expectRead);
        IBus* bus = frame()->PageHost().bus;
        EXPECT_TRUE(waitUntil([bus, expectRead] { return bus->isPollingPaused() == expectRead; }));
    }
    EXPECT_EQ(p.EditPressure->text().left(1), QStringLiteral("1")) << "the pressure reached its set-point 1";
    p.HidePage();
    EXPECT_TRUE(waitUntil([this] { return !frame()->PageHost().bus->isPollingPaused(); }))
        << "a hidden page gives the bus back";
}

// The parameter frame offers the page for pressure controllers and shows it with the instrument's
// values; an instrument without the pressure function gets a disabled button.
TEST_F(PressurePage, TheFrameOffersThePageToPressureControllersOnly)
{
    start({kController}, [this] {
        makeController(kController.address);
        setValue(kController.address, kTag, QStringLiteral("Halle 3"));
    });
    address = kController.address;
    showParameterTab();
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter2);
    ASSERT_TRUE(frame()->BtnDruckregler->isEnabled());
    frame()->BtnDruckregler->click();
    auto* shown = dynamic_cast<TPressureControllerView*>(frame()->Page(TAG_PRESSURE_CONTROLLER));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(waitUntil([shown] { return !shown->JobInFlight(); }));
    EXPECT_FALSE(shown->isHidden());
    EXPECT_EQ(shown->txtPControlPTagName->text(), QStringLiteral("Halle 3"));
    EXPECT_TRUE(shown->RadioPressureControl->isChecked());

    // without the pressure function
    const uint16_t functions = line->simulator().registerValue(address, reg(address, kFunctionsSelected));
    line->simulator().setRegister(address, reg(address, kFunctionsSelected), uint16_t(functions & ~0x20u));
    frame()->HideFrame();
    showParameterTab();
    EXPECT_FALSE(frame()->BtnDruckregler->isEnabled());
    EXPECT_TRUE(shown->isHidden());
}

// The running page shows the instrument's live values and follows them when they change, in both
// languages and each value whole in its field; meanwhile the polling of the device list gets its
// turns (the bus is not held for good).
TEST_F(PressurePage, TheRunningPageFollowsTheLiveValuesAndLetsThePollingRun)
{
    TPressureControllerView& p = showLiveController([this] { setValue(address, kSetpoint, QStringLiteral("5")); });
    window->resize(1024, 700);
    window->show();
    IBus* bus = frame()->PageHost().bus;
    // The cycle stepped by hand up to its last reading tick, so that each language below waits for
    // one cycle of the real timer: that reading tick, the polling's turn, the page's turn again.
    // The values shown so far are none of those asked for below.
    p.Timer2->stop();
    setValue(address, kPressure, QStringLiteral("0"));
    setValue(address, kValveLoad, QStringLiteral("0"));
    while (p.TickCount() % 3 != 2) {
        p.Timer2Timer();
        settlePage();
    }
    const auto shows = [](QLineEdit* field, double value) {
        return waitUntil([field, value] {
            const QString text = field->text();
            return !text.isEmpty() && std::abs(strToFloatTolerant(text) - value) < 1e-3;
        });
    };
    const struct {
        const char* language;
        const char* pressure;
        double shown;
    } cases[] = {{"DE", "5", 5.0}, {"EN", "7.25", 7.25}, {"DE", "3.125", 3.125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SLanguageManager::setLanguage(QLatin1String(c.language));
        readAgain();
        setValue(address, kPressure, QLatin1String(c.pressure));
        setValue(address, kValveLoad, QStringLiteral("37.5"));
        EXPECT_TRUE(shows(p.EditPressure, c.shown)) << p.EditPressure->text().toStdString();
        EXPECT_TRUE(shows(p.EditValveUtil, 37.5)) << p.EditValveUtil->text().toStdString();
        EXPECT_TRUE(waitUntil([&p] { return !p.EditFlow->text().isEmpty(); }));
        for (QLineEdit* field : {p.EditPressure, p.EditFlow, p.EditValveUtil}) {
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_TRUE(field->isVisible());
            EXPECT_GE(field->contentsRect().width(),
                      field->fontMetrics().horizontalAdvance(QStringLiteral("-00000.000")));
        }
        // the polling rests while the page reads, and has its turn in between
        EXPECT_TRUE(waitUntil([bus] { return !bus->isPollingPaused(); }));
        EXPECT_TRUE(waitUntil([bus] { return bus->isPollingPaused(); }));
    }
    EXPECT_TRUE(p.Timer2->isActive());
    p.HidePage();
    EXPECT_FALSE(p.Timer2->isActive());
    EXPECT_TRUE(waitUntil([bus] { return !bus->isPollingPaused(); })) << "a hidden page gives the bus back";
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// An Apply given while a live read is on the bus waits for it and is written, every time.
TEST_F(PressurePage, AnApplyDuringALiveReadIsWritten)
{
    TPressureControllerView& p = showLiveController();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        for (int tick = 0; tick < 3 && !p.JobInFlight(); ++tick)
            p.Timer2Timer();
        ASSERT_TRUE(p.JobInFlight()) << "a live read is on the bus";
        line->simulator().clearLog();
        const QString tag = QStringLiteral("PC-%1").arg(i);
        p.txtPControlPTagName->setText(tag);
        p.btnSavePress->click();
        EXPECT_TRUE(waitUntil([&] { return writesTo(address, kTag) == 1 && p.Shown().tagName == tag; }))
            << p.Shown().tagName.toStdString();
        EXPECT_TRUE(ui.messageBoxes().isEmpty());
    }
}

// Whether a graph window came up while open ran: it is watched until its recording has samples,
// the bus state is noted, and it is closed, its recording not saved.
bool opensRecordingGraph(testsupport::ScriptedUi& ui, IBus* bus, bool* pollingPaused, const std::function<void()>& open)
{
    bool opened = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TFormPressureGraph*>(QApplication::activeModalWidget());
        if (!form || !form->Project() || !form->Project()->GetChannel(0) ||
            form->Project()->GetChannel(0)->GetValueCount() < 2)
            return;
        poll.stop();
        opened = true;
        *pollingPaused = bus->isPollingPaused();
        ui.queueAnswer(platform::MsgAnswer::No);
        form->close();
    });
    poll.start();
    open();
    return opened;
}

// The page's graph button and the settings dialog's open the graph window on the instrument; while
// it records, the polling rests; closed, the page's live cycle runs again.
TEST_F(PressurePage, TheGraphButtonsOpenTheGraphWindow)
{
    TPressureControllerView& p = showLiveController();
    IBus* bus = frame()->PageHost().bus;
    ASSERT_TRUE(p.ButtonGraphTool->isEnabled());
    bool paused = false;
    EXPECT_TRUE(opensRecordingGraph(ui, bus, &paused, [&] { p.ButtonGraphTool->click(); }));
    EXPECT_TRUE(paused) << "the polling rests while the window records";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(p.Timer2->isActive());

    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnPressSettings->click();
    TFormPressureControllerForm* settings = p.SettingsDialog();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([settings] { return settings->btnSave->isEnabled(); }));
    ASSERT_TRUE(settings->ButtonShowPressureGraph->isEnabled());
    paused = false;
    EXPECT_TRUE(opensRecordingGraph(ui, bus, &paused, [&] { settings->ButtonShowPressureGraph->click(); }));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(settings->isVisible()) << "the settings dialog stays open";
    ASSERT_TRUE(waitUntil([settings] { return !settings->JobInFlight(); }));
    EXPECT_EQ(settings->Set(0)->EditKp->text(), QStringLiteral("100")) << "read again after the window";
    settings->reject();
}

// At the main window's default size the frame's page shows the control choice with both its
// buttons whole, not an empty frame.
TEST_F(PressurePage, TheControlChoiceShowsItsButtonsAtTheDefaultWindowSize)
{
    start({kController}, [this] { makeController(kController.address); });
    address = kController.address;
    showParameterTab();
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter2);
    frame()->BtnDruckregler->click();
    auto* shown = dynamic_cast<TPressureControllerView*>(frame()->Page(TAG_PRESSURE_CONTROLLER));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(waitUntil([shown] { return !shown->JobInFlight(); }));
    window->resize(1024, 700);
    window->show();
    ASSERT_TRUE(waitUntil([shown] { return shown->RadioGroupReglerVerhalten->isVisible(); }));
    for (QRadioButton* button : {shown->RadioFlowControl, shown->RadioPressureControl}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->isVisible());
        EXPECT_GE(button->height(), button->fontMetrics().height());
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
        EXPECT_FALSE(button->visibleRegion().isEmpty());
    }
}

} // namespace

// Another pressure controller chosen whose tag name the instrument refuses to give: the page tells
// the refusal, shows nothing of the controller it showed before and offers no Apply; pressing it
// anyway writes to neither. Once the chosen controller is read, Apply writes to it alone.
TEST_F(PressurePage, AFailedReadShowsNothingOfTheControllerBeforeAndOffersNoApply)
{
    const TInstrument other{"6.0.11", 6, 7, "60000007"};
    start({kController, other}, [this, other] {
        for (const TInstrument& i : {kController, other})
            makeController(i.address);
        setValue(kController.address, kTag, QStringLiteral("PC-ONE"));
        setValue(kController.address, kPowerUp, QStringLiteral("1"));
        setValue(other.address, kTag, QStringLiteral("PC-TWO"));
    });
    const auto choose = [this](const TInstrument& instrument) {
        const int row = window->DeviceList->rowOf(QLatin1String(instrument.serial));
        ASSERT_GE(row, 0);
        showParameterTab(row);
        ASSERT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), QLatin1String(instrument.serial));
        address = instrument.address;
    };
    choose(kController);
    page = std::make_unique<TPressureControllerView>(frame()->PanelFrameContainer, frame()->PageHost());
    TPressureControllerView& p = *page;
    readPage();
    ASSERT_EQ(p.txtPControlPTagName->text(), QStringLiteral("PC-ONE"));
    ASSERT_FALSE(p.EditSollWert->text().isEmpty());
    ASSERT_FALSE(p.lblPControlSUnit->text().isEmpty());
    ASSERT_TRUE(p.CheckBoxDruckAufstartSollwertAktiv->isChecked());

    injectException(other.address, kTag, 3);
    choose(other);
    ui.clear();
    p.ReadFromDevice();
    settlePage();
    p.Timer2->stop();
    EXPECT_EQ(ui.messageBoxes().size(), 1) << "the refusal is told";
    EXPECT_EQ(p.DeviceName(), QLatin1String(other.serial));
    EXPECT_FALSE(p.ReadShown());
    for (QLineEdit* e : {p.txtPControlPTagName, p.EditSollWert, p.txtPControlFLimit, p.EditDruckaufstartSollwertWert,
                         p.EditPressure, p.EditFlow, p.EditValveUtil})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString() << ": " << e->text().toStdString();
    EXPECT_TRUE(p.lblPControlSUnit->text().isEmpty());
    EXPECT_FALSE(p.CheckBoxDruckAufstartSollwertAktiv->isChecked());
    EXPECT_FALSE(p.btnSavePress->isEnabled()) << "no Apply is offered";
    EXPECT_FALSE(p.Button1->isEnabled()) << "no set-point write is offered";

    ui.clear();
    line->simulator().clearLog();
    p.txtPControlPTagName->setText(QStringLiteral("PC-NEW"));
    p.btnSavePressClick();
    p.Button1Click();
    settlePage();
    EXPECT_EQ(writeRequests(), 0);
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();

    line->simulator().clearFaults();
    readPage();
    ASSERT_TRUE(p.ReadShown());
    EXPECT_EQ(p.txtPControlPTagName->text(), QStringLiteral("PC-TWO"));
    EXPECT_TRUE(p.btnSavePress->isEnabled());
    p.txtPControlPTagName->setText(QStringLiteral("PC-NEW"));
    savePress();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(writesTo(other.address, kTag), 1);
    EXPECT_EQ(writesTo(kController.address, kTag), 0);
    EXPECT_EQ(writeRequests(), 1) << "only the changed tag name is written";
    EXPECT_EQ(p.txtPControlPTagName->text(), QStringLiteral("PC-NEW")) << "read back from the instrument";
}

// Switching the start-up set-point on reads the instrument's value into its field; a read the
// instrument refuses leaves the field without a value and tells the failure.
TEST_F(PressurePage, SwitchingTheStartUpSetPointOnReadsItsValue)
{
    TPressureControllerView& p = showController([this] {
        setValue(address, kPowerUp, QStringLiteral("0"));
        setValue(address, kStartUpSetpoint, QStringLiteral("2"));
    });
    QCheckBox* box = p.CheckBoxDruckAufstartSollwertAktiv;
    QLineEdit* field = p.EditDruckaufstartSollwertWert;
    ASSERT_FALSE(box->isChecked());
    ASSERT_EQ(strToDouble(field->text()), 2.0) << field->text().toStdString();

    // the instrument's value changed since the page was read
    setValue(address, kStartUpSetpoint, QStringLiteral("3"));
    box->click();
    settlePage();
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(field->isVisibleTo(&p));
    EXPECT_EQ(strToDouble(field->text()), 3.0) << field->text().toStdString();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();

    box->click();
    ASSERT_FALSE(box->isChecked());
    setValue(address, kStartUpSetpoint, QStringLiteral("4"));
    injectException(address, kStartUpSetpoint, 3);
    box->click();
    settlePage();
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(field->isVisibleTo(&p));
    EXPECT_TRUE(field->text().isEmpty()) << "no value, not the one read before: " << field->text().toStdString();
    EXPECT_EQ(ui.messageBoxes().size(), 1) << "the failure is told";
}
