// The analogue input's zero-shift dialog against a pressure controller on the simulator: the input
// whose shift it reads, the slider's range around it, the slider writing once when it is let go,
// Save and Enter (also while a live read is on the bus), a refused entry, failed writes, every way
// of leaving without Save closing at once and keeping what was written, and the live values.

#include "PressureLine.h"

#include "CDeviceContainer.h"
#include "ExceptionsForm.h"
#include "SLanguageManager.h"
#include "TDocParamDump.h"
#include "TFormAnalogNullpunktVerschiebung.h"
#include "TFormPressureControllerForm.h"
#include "deviceNew.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>
#include <functional>

using namespace paramtest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Closes every error window of the handler of uncaught errors as soon as it shows, keeping its
// message, as a user who reads it and presses OK.
class ErrorWindows : public QObject
{
public:
    ErrorWindows() { qApp->installEventFilter(this); }
    ~ErrorWindows() override { qApp->removeEventFilter(this); }
    QStringList messages;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* form = qobject_cast<TfrmExceptionsForm*>(watched))
                QTimer::singleShot(0, form, [this, form] {
                    messages << form->m_txtMessage->toPlainText();
                    form->close();
                });
        return false;
    }
};

class PressureZeroShift : public PressureLine
{
protected:
    // The dialog for the page's instrument, its shift read; before runs on the simulated registers.
    TFormAnalogNullpunktVerschiebung& openDialog(const std::function<void()>& before = {})
    {
        if (!page)
            showController();
        if (before)
            before();
        dialog = std::make_unique<TFormAnalogNullpunktVerschiebung>(nullptr, frame()->PageHost().bus,
                                                                    QLatin1String(kPressureController.serial));
        dialog->show();
        settleDialog();
        dialog->TimerNullpunktVerschiebung->stop();
        line->simulator().clearLog();
        ui.clear();
        return *dialog;
    }
    void settleDialog()
    {
        ASSERT_TRUE(waitUntil([this] { return !dialog->JobInFlight(); })) << "the dialog's job never ended";
    }
    // The device forgets what its store holds of a parameter, so that its next read asks the instrument.
    void forget(int id)
    {
        onBus([id] {
            if (CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(kPressureController.serial))
                device->getParamStore()->SetValue(QString(), id);
        });
    }
    // The dialog with its live timer running, as the user has it.
    TFormAnalogNullpunktVerschiebung& openLiveDialog(const std::function<void()>& before = {})
    {
        TFormAnalogNullpunktVerschiebung& d = openDialog(before);
        d.TimerNullpunktVerschiebung->start();
        return d;
    }
    // The instrument's voltage input chosen with a shift, both forgotten by the device so that the
    // dialog reads them from the instrument.
    std::function<void()> voltageInputWith(const QString& shift)
    {
        return [this, shift] {
            setValue(address, kVoltageOutActive, QStringLiteral("1"));
            setValue(address, kVoltageShift, shift);
            forget(kVoltageOutActive);
            forget(kVoltageShift);
        };
    }
    // A fault on the writes (function 16) of the voltage input's shift.
    void faultOnShiftWrites(sim::FaultKind kind, int code, int times)
    {
        sim::Fault f;
        f.kind = kind;
        f.exceptionCode = code;
        f.onlyAddress = address;
        f.onlyRegister = reg(address, kVoltageShift);
        f.onlyFunction = 16;
        f.times = times;
        line->simulator().injectFault(f);
    }
    void pressEnter()
    {
        QTest::keyClick(dialog->EditAnalogNullpunktVerschiebung, Qt::Key_Return);
        settleDialog();
    }

    std::unique_ptr<TFormAnalogNullpunktVerschiebung> dialog;
    ErrorWindows errorWindows;
};

// The input the instrument reports decides which shift is read; the slider runs 150 either side of
// it with ticks every 30.
TEST_F(PressureZeroShift, TheSliderRunsAroundTheShiftOfTheReportedInput)
{
    const struct {
        int voltage;
        const char* voltageShift;
        const char* currentShift;
        const char* shown;
        int min, max;
    } cases[] = {{1, "20", "-40", "20", -130, 170}, {0, "20", "-40", "-40", -190, 110}, {1, "0", "5", "0", -150, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voltage);
        TFormAnalogNullpunktVerschiebung& d = openDialog([this, c] {
            setValue(address, kVoltageOutActive, QString::number(c.voltage));
            setValue(address, kVoltageShift, QLatin1String(c.voltageShift));
            setValue(address, kCurrentShift, QLatin1String(c.currentShift));
            for (int id : {kVoltageOutActive, kVoltageShift, kCurrentShift})
                forget(id);
        });
        EXPECT_EQ(d.UseVoltageInput(), c.voltage == 1);
        EXPECT_EQ(d.EditAnalogNullpunktVerschiebung->text(), QLatin1String(c.shown));
        EXPECT_EQ(d.JvxSliderNullPunkt->minimum(), c.min);
        EXPECT_EQ(d.JvxSliderNullPunkt->maximum(), c.max);
        EXPECT_EQ(d.JvxSliderNullPunkt->value(), QByteArray(c.shown).toInt());
        EXPECT_EQ(d.JvxSliderNullPunkt->tickInterval(), 30);
        EXPECT_EQ(d.LabelMin->text(), QString::number(c.min));
        EXPECT_EQ(d.LabelMax->text(), QString::number(c.max));
        EXPECT_EQ(writeRequests(), 0) << "opening writes nothing";
    }
}

// A drag writes nothing while it moves and the position once when it is let go; a step by key writes
// at once. The slider's writes go without the unlock.
TEST_F(PressureZeroShift, TheSliderWritesWhenItIsLetGo)
{
    TFormAnalogNullpunktVerschiebung& d = openDialog(
        [this] { setValue(address, kVoltageShift, QStringLiteral("20")); });
    d.JvxSliderNullPunkt->setSliderDown(true);
    for (int position : {30, 40, 50}) {
        d.JvxSliderNullPunkt->setValue(position);
        EXPECT_EQ(d.EditAnalogNullpunktVerschiebung->text(), QString::number(position));
    }
    settleDialog();
    EXPECT_EQ(writeRequests(), 0);
    d.JvxSliderNullPunkt->setSliderDown(false);
    settleDialog();
    EXPECT_EQ(writeOrder(), (std::vector<int>{kVoltageShift}));
    EXPECT_FLOAT_EQ(floatValue(kVoltageShift), 50.0f);
    line->simulator().clearLog();
    QTest::keyClick(d.JvxSliderNullPunkt, Qt::Key_Right);
    settleDialog();
    EXPECT_EQ(d.EditAnalogNullpunktVerschiebung->text(), QStringLiteral("51"));
    EXPECT_FLOAT_EQ(floatValue(kVoltageShift), 51.0f);
    EXPECT_EQ(d.JvxSliderNullPunkt->minimum(), -130) << "the range stays until a save";
}

// A slider step that the instrument refuses or leaves unanswered goes to the handler of uncaught
// errors: the error window opens with the failure in its record, and no box of the dialog's own is
// shown. A refused Save is told with the dialog's box, its text alone. A step refused for want of
// rights has the bus give the access code meanwhile, so the next step is written, still without an
// unlock of the dialog's own.
TEST_F(PressureZeroShift, FailedWritesOfTheSliderAndOfSave)
{
    const struct {
        const char* what;
        bool save;
        sim::FaultKind fault;
        int code;
        float held;     // what the instrument holds after it (an unanswered write may have been taken)
        QString record; // the failure the error window names (none: no error window)
    } cases[] = {
        {"slider step refused", false, sim::FaultKind::exception, 128, 20.0f,
         t(1179).arg(kVoltageShift) + QLatin1Char(' ') + t(827).arg(128)},
        {"slider step unanswered", false, sim::FaultKind::silence, 0, 21.0f,
         t(1179).arg(kVoltageShift) + QLatin1Char(' ') + t(106)},
        {"save refused", true, sim::FaultKind::exception, 4, 20.0f, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormAnalogNullpunktVerschiebung& d = openDialog(voltageInputWith(QStringLiteral("20")));
        faultOnShiftWrites(c.fault, c.code, -1);
        errorWindows.messages.clear();
        if (c.save) {
            d.EditAnalogNullpunktVerschiebung->setText(QStringLiteral("35"));
            d.btnSave->click();
        } else {
            QTest::keyClick(d.JvxSliderNullPunkt, Qt::Key_Right);
        }
        settleDialog();
        line->simulator().clearFaults();
        EXPECT_FLOAT_EQ(floatValue(kVoltageShift), c.held);
        if (c.record.isEmpty()) {
            EXPECT_TRUE(errorWindows.messages.isEmpty()) << errorWindows.messages.join('|').toStdString();
            ASSERT_EQ(ui.messageBoxes().size(), 1);
            EXPECT_EQ(ui.messageBoxes().first().text, t(854));
            EXPECT_EQ(ui.messageBoxes().first().caption, t(91));
        } else {
            EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
            ASSERT_EQ(errorWindows.messages.size(), 1);
            const QString& shown = errorWindows.messages.first();
            EXPECT_TRUE(shown.startsWith(t(123))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("Msg=") + c.record)) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("Sender:TFormAnalogNullpunktVerschiebung")))
                << shown.toStdString();
        }
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
        dialog.reset();
    }

    TFormAnalogNullpunktVerschiebung& d = openDialog(voltageInputWith(QStringLiteral("20")));
    faultOnShiftWrites(sim::FaultKind::exception, 128, 1);
    line->simulator().clearLog();
    QTest::keyClick(d.JvxSliderNullPunkt, Qt::Key_Right);
    settleDialog();
    EXPECT_FLOAT_EQ(floatValue(kVoltageShift), 20.0f) << "refused";
    EXPECT_EQ(writeOrder(), (std::vector<int>{kVoltageShift, kPassword})) << "the bus gave the access code";
    line->simulator().clearFaults();
    line->simulator().clearLog();
    errorWindows.messages.clear();
    ui.clear();
    QTest::keyClick(d.JvxSliderNullPunkt, Qt::Key_Right);
    settleDialog();
    EXPECT_TRUE(errorWindows.messages.isEmpty());
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
    EXPECT_EQ(writeOrder(), (std::vector<int>{kVoltageShift}));
    EXPECT_FLOAT_EQ(floatValue(kVoltageShift), 22.0f);
}

// A shift with a fraction: the slider stands at its nearest whole number, its ends are the shift
// 150 either side, and one step by key writes the shift one up or down from the shift itself, with
// its decimals, to the pressure controller and nowhere else.
TEST_F(PressureZeroShift, OneStepFromAFractionalShiftMovesItByOne)
{
    const struct {
        const char* shift;
        Qt::Key key;
        const char* written;
        const char* min;
        const char* max;
    } cases[] = {{"20.5", Qt::Key_Right, "21.5", "-129.5", "170.5"},
                 {"20.5", Qt::Key_Left, "19.5", "-129.5", "170.5"},
                 {"-3.25", Qt::Key_Right, "-2.25", "-153.25", "146.75"},
                 {"20", Qt::Key_Left, "19", "-130", "170"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        TFormAnalogNullpunktVerschiebung& d = openDialog(voltageInputWith(QLatin1String(c.shift)));
        ASSERT_EQ(d.EditAnalogNullpunktVerschiebung->text(), QLatin1String(c.shift));
        EXPECT_EQ(d.LabelMin->text(), QLatin1String(c.min));
        EXPECT_EQ(d.LabelMax->text(), QLatin1String(c.max));
        QTest::keyClick(d.JvxSliderNullPunkt, c.key);
        settleDialog();
        EXPECT_EQ(d.EditAnalogNullpunktVerschiebung->text(), QLatin1String(c.written));
        EXPECT_FLOAT_EQ(floatValue(kVoltageShift), QByteArray(c.written).toFloat());
        EXPECT_EQ(writeOrder(), (std::vector<int>{kVoltageShift}));
        for (const sim::LoggedRequest& q : line->simulator().requestLog())
            EXPECT_EQ(q.address, address) << "a request to another instrument";
        line->simulator().clearLog();
        d.ButtonCancel->click();
        EXPECT_FALSE(d.isVisible());
        settleDialog();
        EXPECT_EQ(writeRequests(), 0) << "Cancel takes nothing back";
        EXPECT_FLOAT_EQ(floatValue(kVoltageShift), QByteArray(c.written).toFloat());
    }
}

// Enter saves the typed shift: the voltage input's once through the store and once directly, the
// current input's once; the slider is centred on it.
TEST_F(PressureZeroShift, EnterSavesTheTypedShiftAndCentresTheSlider)
{
    const struct {
        int voltage;
        int id;
        std::vector<int> order;
    } cases[] = {{1, kVoltageShift, {kPassword, kVoltageShift, kVoltageShift}},
                 {0, kCurrentShift, {kPassword, kCurrentShift}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voltage);
        TFormAnalogNullpunktVerschiebung& d = openDialog([this, c] {
            setValue(address, kVoltageOutActive, QString::number(c.voltage));
            forget(kVoltageOutActive);
        });
        d.EditAnalogNullpunktVerschiebung->setText(QStringLiteral("35"));
        pressEnter();
        EXPECT_EQ(writeOrder(), c.order);
        EXPECT_FLOAT_EQ(floatValue(c.id), 35.0f);
        EXPECT_EQ(d.JvxSliderNullPunkt->minimum(), -115);
        EXPECT_EQ(d.JvxSliderNullPunkt->maximum(), 185);
        EXPECT_EQ(d.JvxSliderNullPunkt->value(), 35);
        EXPECT_TRUE(ui.messageBoxes().isEmpty());
    }
}

// An entry that is no whole number is refused before anything is sent; closing the balloon turns the
// field white again.
TEST_F(PressureZeroShift, AnEntryThatIsNoWholeNumberIsRefused)
{
    const struct {
        const char* entry;
        int boxes;
    } cases[] = {{"3.5", 1}, {"abc", 1}, {"", 0}};
    TFormAnalogNullpunktVerschiebung& d = openDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ui.clear();
        d.EditAnalogNullpunktVerschiebung->setText(QLatin1String(c.entry));
        d.btnSave->click();
        settleDialog();
        EXPECT_EQ(ui.messageBoxes().size(), c.boxes);
        ASSERT_FALSE(ui.shown().isEmpty());
        EXPECT_EQ(ui.shown().last().kind, testsupport::ShownMessage::Balloon);
        EXPECT_EQ(ui.shown().last().text, t(981));
        EXPECT_EQ(d.EditAnalogNullpunktVerschiebung->palette().color(QPalette::Base), QColor(Qt::red));
        EXPECT_EQ(writeRequests(), 0);
        d.BalloonHintErrorClose();
        EXPECT_EQ(d.EditAnalogNullpunktVerschiebung->palette().color(QPalette::Base), QColor(Qt::white));
    }
}

// The raw input and the pressure are read on every tick; a read the instrument fails stops the
// ticks, and the fields show no value rather than those of the read before.
TEST_F(PressureZeroShift, TheLiveValuesStopAtAFailedRead)
{
    TFormAnalogNullpunktVerschiebung& d = openDialog([this] { setValue(address, kAnalogIn, QStringLiteral("2048")); });
    d.TimerNullpunktVerschiebungTimer();
    settleDialog();
    EXPECT_EQ(d.EditAnalogEingang->text(), QStringLiteral("2048"));
    EXPECT_FALSE(d.EditPressure->text().isEmpty());
    setValue(address, kAnalogIn, QStringLiteral("1000"));
    injectException(address, kAnalogIn, 3);
    d.TimerNullpunktVerschiebung->start();
    d.TimerNullpunktVerschiebungTimer();
    settleDialog();
    EXPECT_FALSE(d.TimerNullpunktVerschiebung->isActive());
    EXPECT_EQ(d.EditAnalogEingang->text(), QString());
    EXPECT_EQ(d.EditPressure->text(), QString());
    EXPECT_TRUE(d.isVisible());
}

// The settings dialog's calibration button opens it for the same instrument.
TEST_F(PressureZeroShift, TheSettingsDialogOpensIt)
{
    showController([this] { setValue(address, kVoltageShift, QStringLiteral("7")); });
    TFormPressureControllerForm settings(nullptr, frame()->PageHost().bus, QLatin1String(kPressureController.serial));
    settings.ButtonNullpunktVerschiebung->click();
    TFormAnalogNullpunktVerschiebung* opened = settings.ZeroShiftDialog();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    ASSERT_TRUE(waitUntil([opened] { return !opened->JobInFlight(); }));
    EXPECT_EQ(opened->EditAnalogNullpunktVerschiebung->text(), QStringLiteral("7"));
    opened->ButtonCancelClick();
    EXPECT_TRUE(waitUntil([&settings] { return settings.ZeroShiftDialog() == nullptr; })) << "closed, it goes";
}

// In either language the zero-shift window is wide enough for its title (set bold, as title bars
// often show it) and the title bar's icon and buttons; the settings dialog's pressure gauge group
// keeps its own caption.
TEST_F(PressureZeroShift, TheTitlesShowWholeInTheLanguageInUse)
{
    showController();
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        TFormAnalogNullpunktVerschiebung& d = openDialog();
        EXPECT_EQ(d.windowTitle(), t(1002));
        QFont bold = d.font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(d.windowTitle()) +
                           3 * d.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &d);
        EXPECT_GE(d.width(), needed);
        EXPECT_EQ(d.ButtonCancel->text(), QStringLiteral("Cancel")) << "the button keeps its own caption";
        dialog.reset();

        TFormPressureControllerForm settings(nullptr, frame()->PageHost().bus,
                                             QLatin1String(kPressureController.serial));
        settings.SetLanguageTexts();
        EXPECT_EQ(settings.gbxPControlPMRange->title(), QStringLiteral("Druckmessgerät"));
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// Every way of leaving without Save (the Cancel button, Escape, the window's close button) closes
// the dialog at once and sends nothing: what the slider wrote stays on the instrument, also after a
// step whose answer was lost, and leaving without any step writes nothing either.
TEST_F(PressureZeroShift, EveryWayOfLeavingWithoutSaveKeepsWhatWasWritten)
{
    const auto cancel = [](TFormAnalogNullpunktVerschiebung& d) { d.ButtonCancel->click(); };
    const auto escape = [](TFormAnalogNullpunktVerschiebung& d) { QTest::keyClick(&d, Qt::Key_Escape); };
    const auto closeButton = [](TFormAnalogNullpunktVerschiebung& d) { d.close(); };
    const struct {
        const char* how;
        std::function<void(TFormAnalogNullpunktVerschiebung&)> leave;
        bool step;
        bool answerLost;
        float kept;
    } cases[] = {
        {"Cancel", cancel, true, false, 21.5f},
        {"Escape", escape, true, false, 21.5f},
        {"close button", closeButton, true, false, 21.5f},
        {"Cancel after a lost answer", cancel, true, true, 21.5f},
        {"Escape after a lost answer", escape, true, true, 21.5f},
        {"Cancel without a step", cancel, false, false, 20.5f},
        {"close button without a step", closeButton, false, false, 20.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TFormAnalogNullpunktVerschiebung& d = openLiveDialog(voltageInputWith(QStringLiteral("20.5")));
        EXPECT_EQ(d.EditAnalogNullpunktVerschiebung->text(), QStringLiteral("20.5"));
        if (c.answerLost)
            faultOnShiftWrites(sim::FaultKind::silence, 0, 1);
        if (c.step) {
            QTest::keyClick(d.JvxSliderNullPunkt, Qt::Key_Right);
            settleDialog();
            ASSERT_TRUE(waitUntil([this] { return floatValue(kVoltageShift) != 20.5f; })) << "the step reached it";
            EXPECT_FLOAT_EQ(floatValue(kVoltageShift), 21.5f) << "one step from the shift itself";
        }
        line->simulator().clearFaults();
        ui.clear();
        const int before = writeRequests();
        c.leave(d);
        EXPECT_FALSE(d.isVisible()) << "closed at once";
        EXPECT_EQ(d.result(), QDialog::Rejected);
        settleDialog();
        EXPECT_EQ(writeRequests(), before) << "nothing is taken back";
        EXPECT_FLOAT_EQ(floatValue(kVoltageShift), c.kept);
        EXPECT_TRUE(ui.messageBoxes().isEmpty());
    }
}

// Save and Enter given while a live read is on the bus wait for it and are written.
TEST_F(PressureZeroShift, SaveAndEnterDuringALiveReadAreWritten)
{
    const struct {
        const char* how;
        const char* value;
        bool enter;
    } cases[] = {{"Save", "35", false}, {"Enter", "-12", true}, {"Save again", "7", false}};
    TFormAnalogNullpunktVerschiebung& d = openLiveDialog([this] {
        setValue(address, kVoltageOutActive, QStringLiteral("1"));
        forget(kVoltageOutActive);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        d.TimerNullpunktVerschiebungTimer();
        ASSERT_TRUE(d.JobInFlight()) << "a live read is on the bus";
        d.EditAnalogNullpunktVerschiebung->setText(QLatin1String(c.value));
        if (c.enter)
            QTest::keyClick(d.EditAnalogNullpunktVerschiebung, Qt::Key_Return);
        else
            d.btnSave->click();
        const float wanted = QByteArray(c.value).toFloat();
        EXPECT_TRUE(waitUntil([&] { return floatValue(kVoltageShift) == wanted; })) << floatValue(kVoltageShift);
        settleDialog();
        EXPECT_EQ(d.JvxSliderNullPunkt->value(), int(wanted)) << "centred on the saved value";
    }
    d.ButtonCancel->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FLOAT_EQ(floatValue(kVoltageShift), 7.0f);
}

} // namespace
