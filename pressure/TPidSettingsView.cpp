/*
 * Builds the controller panel below a flow recording and ties its controls to the instrument.
 * InitFromDevice reads the instrument in one bus job into a shared record; the answer stores it in
 * the members, fills the controls and then sends the PID set and the control mode back. From then
 * on, set-points and valve outputs are handed to the frame, while a control mode is written by
 * RunHeld. ApplyControlModeUi sets m_valveMode, which decides whether the number in the edit is a
 * flow or a percentage, and enables the controls the mode allows.
 */
#include "TPidSettingsView.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TBusOutcome.h"
#include "TDeviceJobs.h"
#include "TDocDataPresureLogger.h"
#include "TPressureView.h"
#include "TSetpointCommand.h"
#include "TTypedKeys.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace pidtuning;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

constexpr int kControllerFunction = 2;

// The shares of the full scale that the set-point list offers, in its order.
const double kShares[] = {1, 0.95, 0.9, 0.75, 0.5, 0.25, 0.1, 0.05};
// Runs parallel to kShares: FillSetpointList pairs the two by index and SetListClick takes the
// factor by row. A share added or moved must change in both arrays, and the literal 8 in those two
// methods must follow.
const char *const kShareTexts[] = {
    "100%  =  ", "  95%  =  ", "  90%  =  ", "  75%  =  ", "  50%  =  ", "  25%  =  ", "  10%  =  ", "    5%  =  "};

QString upToTwo(double value) { return formatUpToDecimals(value, 2); }

// A list that tells when the user opens it.
class TDropDownList : public QComboBox
{
public:
    TDropDownList(QWidget *parent, std::function<void()> dropDown) : QComboBox(parent), m_dropDown(std::move(dropDown))
    {}
    void showPopup() override
    {
        // The callback runs before the list opens.
        m_dropDown();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_dropDown;
};

// The keys after which the set-point edit's text is checked as a value: the digits of both blocks,
// the codes 43 to 46 (Insert and Delete among them), the numeric pad's plus, minus and decimal point,
// and the space bar.
bool isValueKey(int virtualKey)
{
    return (virtualKey >= 48 && virtualKey <= 57) || (virtualKey >= 96 && virtualKey <= 105) ||
           (virtualKey >= 43 && virtualKey <= 46) || virtualKey == 107 || virtualKey == 109 || virtualKey == 110 ||
           virtualKey == 32;
}

// The virtual key code of a key let go, with the three of the codes 43 to 45 that the program's own
// table has no use for elsewhere.
int virtualKeyOfEvent(const QKeyEvent *key)
{
    // The program's own table goes first, told whether the key is on the numeric pad; only a 0
    // from it lets the switch below decide. A key neither knows yields 0, which EditSollwertKeyUp
    // ignores.
    if (const int code = virtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier))
        return code;
    switch (key->key()) {
    case Qt::Key_Execute: return 43;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    default: return 0;
    }
}

// The lower control limit's divisor as the instrument's limit applies it.
double limitDivisor(int divisor) { return divisor * 5.0 / 6.0; }

// What the opening job reads. Bus job and answer share one instance, so it lives until both are
// done with it. When controller is false the job has stopped early and the fields after it still
// hold their defaults.
struct TFlowOpening {
    bool controller = false;
    QString firmware;
    QString flowUnit;
    float fullScale = 0;
    int limitDivisor = 0;
    int deviceType = 0;
    QString setpoint;
    int controlMode = -1;
    TPidSetValues pid;
};

} // namespace

TPidSettingsView::TPidSettingsView(QWidget *owner, IBus &bus, TDocDataPresureLogger *project, TPressureView *frame,
                                   const QString &serialNumber)
    : TPidTuningView(owner, bus, project, serialNumber, kFlowPid), m_frame(frame)
{
    setObjectName(QStringLiteral("PidSettingsView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ReglerBox = new QGroupBox(this);
    ReglerBox->setObjectName(QStringLiteral("ReglerBox"));
    outer->addWidget(ReglerBox);
    auto *row = new QHBoxLayout(ReglerBox);

    auto *setpoints = new QGridLayout;
    LabelSetpointSetting = new QLabel(ReglerBox);
    SetList = new QListWidget(ReglerBox);
    SetList->setObjectName(QStringLiteral("SetList"));
    QFont bold = SetList->font();
    bold.setBold(true);
    SetList->setFont(bold);
    SetList->setStyleSheet(QStringLiteral("color: blue;"));
    LabelSollwert = new QLabel(ReglerBox);
    LabelSollwert->setObjectName(QStringLiteral("LabelSollwert"));
    EditSollwert = new QLineEdit(ReglerBox);
    EditSollwert->setObjectName(QStringLiteral("EditSollwert"));
    EditSollwert->setAlignment(Qt::AlignRight);
    // Two listeners serve this edit: the event filter takes Enter and the arrow keys on the press
    // and may swallow them, while the watcher below checks the text once a key is let go and the
    // character has arrived.
    EditSollwert->installEventFilter(this);
    (new TTypedKeys(this, [this](QKeyEvent *key, const QString &) {
        EditSollwertKeyUp(virtualKeyOfEvent(key));
    }))->watch(EditSollwert);
    SpinUp = new QToolButton(ReglerBox);
    SpinUp->setObjectName(QStringLiteral("SpinUp"));
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown = new QToolButton(ReglerBox);
    SpinDown->setObjectName(QStringLiteral("SpinDown"));
    SpinDown->setArrowType(Qt::DownArrow);
    lbUnit = new QLabel(ReglerBox);
    lbUnit->setObjectName(QStringLiteral("lbUnit"));
    ButtonSollOk = new QPushButton(ReglerBox);
    ButtonSollOk->setObjectName(QStringLiteral("ButtonSollOk"));
    ButtonSollOk->setStyleSheet(QStringLiteral("color: red;"));
    setpoints->addWidget(LabelSetpointSetting, 0, 0, 1, 4);
    setpoints->addWidget(SetList, 1, 0, 1, 4);
    setpoints->addWidget(LabelSollwert, 2, 0, 1, 4);
    setpoints->addWidget(EditSollwert, 3, 0);
    setpoints->addWidget(SpinUp, 3, 1);
    setpoints->addWidget(SpinDown, 3, 2);
    setpoints->addWidget(lbUnit, 3, 3);
    setpoints->addWidget(ButtonSollOk, 4, 0, 1, 4);
    row->addLayout(setpoints);

    Label2 = new QLabel(ReglerBox);
    ComboBoxRegelModus = new TDropDownList(ReglerBox, [this] { ComboBoxRegelModusDropDown(); });
    ComboBoxRegelModus->setObjectName(QStringLiteral("ComboBoxRegelModus"));
    ComboBoxRegelModus->setEnabled(false);
    PidGrid->addWidget(Label2, kTerms + 2, 0);
    PidGrid->addWidget(ComboBoxRegelModus, kTerms + 2, 1, 1, 3);
    row->addLayout(PidGrid, 1);

    // Nothing can be sent before the instrument's mode is known; ApplyControlModeUi enables these
    // controls later, as far as the mode allows.
    for (QWidget *w :
         {static_cast<QWidget *>(SetList), static_cast<QWidget *>(EditSollwert), static_cast<QWidget *>(SpinUp),
          static_cast<QWidget *>(SpinDown), static_cast<QWidget *>(ButtonSollOk)})
        w->setEnabled(false);
    connect(ButtonSollOk, &QPushButton::clicked, this, &TPidSettingsView::ButtonSollOkClick);
    connect(SpinUp, &QToolButton::clicked, this, [this] { SpinClick(true); });
    connect(SpinDown, &QToolButton::clicked, this, [this] { SpinClick(false); });
    connect(SetList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { SetListClick(SetList->row(item)); });
    // The user's choice writes the mode; filling the list from code does not.
    connect(ComboBoxRegelModus, &QComboBox::activated, this, &TPidSettingsView::ComboBoxRegelModusActivated);
}

void TPidSettingsView::SetLanguageTexts()
{
    // The mode is carried by list position alone, so the order of these texts has to match
    // indexOfControlMode and controlModeOfIndex.
    FillTexts(ComboBoxRegelModus, 800, 807);
    TPidTuningView::SetLanguageTexts();
    // In valve mode the label carries the text ApplyControlModeUi gave it, which the flow caption
    // would overwrite.
    if (!m_valveMode)
        LabelSollwert->setText(t(39) + QStringLiteral(" (") + t(815) + QLatin1Char(')'));
    ButtonSollOk->setText(t(29));
    Label2->setText(t(668));
    ReglerBox->setTitle(t(19));
    LabelSetpointSetting->setText(t(39) + QStringLiteral(" (%)"));
}

// m_firmware is stored by the answer in InitFromDevice, so the rule fits the instrument only from
// then on.
TTermRule TPidSettingsView::TermRule(int term) const { return flowTermRule(m_firmware, term); }

void TPidSettingsView::InitFromDevice()
{
    ShowView();
    // The panel stays hidden until the answer shows that the instrument is a controller, so a flow
    // meter never displays controls it has no use for.
    ReglerBox->hide();
    auto opening = std::make_shared<TFlowOpening>();
    // The job touches only the shared record and no widget; the second function moves the values
    // into members and controls.
    ReadOnBus(
        [opening](CDeviceNew *d) {
            TFlowOpening &o = *opening;
            o.controller = devicejob::functionSelected(d, kControllerFunction);
            // A flow meter is not asked for set-point, mode or PID values; the answer needs no
            // more than the flag.
            if (!o.controller)
                return;
            o.firmware = devicejob::firmwareText(d);
            o.flowUnit = devicejob::readText(d, 21).trimmed();
            o.fullScale = float(devicejob::readFloat(d, 29));
            // The register is looked up first, and 0 stands for an instrument without it;
            // FillSetpointList then leaves out the row of the lower limit.
            o.limitDivisor = d->hasRegister(devicejob::oid(72)) ? devicejob::readInt(d, 72) : 0;
            o.deviceType = int(d->getTypeNumber());
            o.setpoint = devicejob::readText(d, 25).trimmed();
            o.controlMode = devicejob::readInt(d, 39);
            o.pid = openSet(d, kFlowPid);
        },
        [this, opening] {
            const TFlowOpening &o = *opening;
            m_controller = o.controller;
            if (!m_controller) {
                // A flow meter: the window shows the chart alone, shorter by the controller panel.
                const int panel = ReglerBox->sizeHint().height();
                hide();
                QWidget *owner = window();
                // The window shrinks by the panel's height but not below its minimum size hint:
                // 720 high with a panel of 250 gives 470, or 500 if that is the minimum. A view
                // that is its own window, or a window not visible, is not resized.
                if (owner != this && owner->isVisible())
                    owner->resize(owner->width(), std::max(owner->minimumSizeHint().height(), owner->height() - panel));
                return;
            }
            ReglerBox->show();
            // The members are stored before the controls are filled, because TermRule, the slider
            // ranges and FillSetpointList work from them.
            m_firmware = o.firmware;
            m_flowUnit = o.flowUnit;
            m_fullScale = o.fullScale;
            m_limitDivisor = o.limitDivisor;
            m_deviceType = o.deviceType;
            EditSollwert->setText(o.setpoint);
            lbUnit->setText(m_flowUnit);
            // Ranges come before values: a slider holds a value only within the range it has at
            // that moment, so a set shown first could be cut.
            ApplySliderRanges(flowSliderRanges(m_firmware));
            ShowSet(o.pid);
            FillSetpointList();
            m_controlMode = o.controlMode;
            ComboBoxRegelModus->setEnabled(true);
            ComboBoxRegelModus->setCurrentIndex(indexOfControlMode(o.controlMode));
            // An index of -1 means the list has no entry for this mode. ApplyControlModeUi is then
            // skipped, and the set-point controls stay disabled as the constructor left them.
            if (ComboBoxRegelModus->currentIndex() >= 0)
                ApplyControlModeUi(o.controlMode);
            else if (o.controlMode == 5 || o.controlMode == 6)
                ShowPressureModeNotice();
            // The set and the mode read are sent back as the user's choice of them would be: the set
            // written and read back, its values read again, the mode written. A mode that has no
            // entry in the list is left as the instrument has it.
            PIDBoxActivated(PIDBox->currentIndex());
            ComboBoxRegelModusActivated(ComboBoxRegelModus->currentIndex());
        });
}

void TPidSettingsView::ShowPressureModeNotice()
{
    // Opening the view gives both the balloon and the message; opening the mode list later repeats
    // just the balloon.
    platform::balloonHint(ComboBoxRegelModus, t(91), t(992));
    platform::showMessageLater(t(992), t(91));
}

// Needs m_fullScale, m_flowUnit, m_limitDivisor and m_deviceType. SetListClick relies on the row
// order built here: rows 0 to 7 are the shares, then for device types 3 to 6 the lower limit, if
// there is one, and zero last. That makes 8, 9 or 10 rows.
void TPidSettingsView::FillSetpointList()
{
    SetList->clear();
    const QString unit = m_flowUnit;
    for (int k = 0; k < 8; ++k)
        SetList->addItem(QLatin1String(kShareTexts[k]) + upToTwo(m_fullScale * kShares[k]) + QLatin1Char(' ') + unit);
    if (m_deviceType >= 3 && m_deviceType <= 6) {
        if (m_limitDivisor != 0) {
            // With a full scale of 200 and a divisor of 60, limitDivisor gives 50, so x is 4 and p
            // is 2: the row reads 2% = 4. A full scale of 0 would make the share 0/0, hence the
            // test in the next line.
            const double x = m_fullScale / limitDivisor(m_limitDivisor);
            const double p = m_fullScale != 0 ? x / m_fullScale * 100 : 0;
            SetList->addItem(QStringLiteral("    ") + upToTwo(p) + QStringLiteral("%  =  ") + upToTwo(x) +
                             QLatin1Char(' ') + unit);
        }
        SetList->addItem(QStringLiteral("    0%  =  0 ") + unit);
    }
}

void TPidSettingsView::SetListClick(int row)
{
    if (row < 0 || row >= SetList->count() || m_valveMode)
        return;
    double factor = 0;
    // Row 8 is the lower limit only in a list of 10 rows; in a list of 9 it is the zero entry.
    // That one, and row 9, keep the factor 0.
    if (row < 8)
        factor = kShares[row];
    else if (row == 8 && SetList->count() == 10)
        factor = 1 / limitDivisor(m_limitDivisor);
    const double value = m_fullScale * factor;
    EditSollwert->setText(formatFixed(QString(), 2, 10, value));
    // The frame gets the computed value, not the edit's text read back, so formatting for display
    // does not alter the set-point.
    m_frame->SetFlowSetpoint(float(value));
}

void TPidSettingsView::ButtonSollOkClick()
{
    const QString text = EditSollwert->text().trimmed();
    // The upper limit follows the meaning of the number: 100 for a valve output, the full scale
    // for a flow. Outside the limits nothing is sent; a corrected text, if there is one, goes into
    // the edit and has to be confirmed again.
    const TSetpointCheck check = checkSetpoint(text, 0.0f, m_valveMode ? 100.0f : m_fullScale, false);
    if (check.result != TSetpointCheck::Within) {
        // The valve output is a share: its limit is told in percent.
        const QString text = m_valveMode && check.result == TSetpointCheck::Above ? t(616) + QStringLiteral("100%")
                                                                                  : check.balloonText;
        platform::balloonHint(EditSollwert, check.balloonTitle, text);
        if (!check.correctedText.isEmpty())
            EditSollwert->setText(check.correctedText);
    } else if (m_valveMode) {
        // The valve output travels as a pending write, which the engine carries out between two
        // samples. The parameter id must be kPwmSignalId, since ApplyPendingWrite takes no other.
        TPendingWrite write;
        write.serialNumber = m_serial;
        write.value = floatToText(check.value);
        write.parameterId = TDocDataPresureLogger::kPwmSignalId;
        m_frame->SetPendingWrite(write);
    } else {
        m_frame->SetFlowSetpoint(check.value);
    }
    // After either outcome the whole text is selected, so the next number typed replaces it.
    EditSollwert->setFocus();
    EditSollwert->selectAll();
}

void TPidSettingsView::SpinClick(bool up)
{
    // The step is sent at once. The limits are checked in ButtonSollOkClick, so a step beyond them
    // ends in its balloon, not in a write.
    EditSollwert->setText(spinSetpointText(EditSollwert->text().trimmed(), up));
    ButtonSollOkClick();
}

void TPidSettingsView::EditSollwertKeyUp(int virtualKey)
{
    if (!EditSollwert->isEnabled())
        return;
    const QString text = EditSollwert->text();
    // Typing -5 passes at the minus, which counts 0, and is refused at the 5, leaving 0 in the
    // edit. The negated comparison would refuse a NaN too, which a test for below 0 lets through.
    // The upper limit waits for ButtonSollOkClick.
    if (isValueKey(virtualKey)) {
        // The text as a number (one that is none is told by the conversion and counts 0); below 0 it
        // is refused at once and the edit starts again from 0.
        if (!(strToDouble(text) >= 0)) {
            platform::balloonHint(EditSollwert, t(23) + text, t(615));
            EditSollwert->setText(QStringLiteral("0"));
            EditSollwert->selectAll();
        }
        return;
    }
    // Any other letter or digit key is refused; every other key is left alone.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        platform::balloonHint(EditSollwert, t(620), t(621) + text);
}

void TPidSettingsView::ComboBoxRegelModusDropDown()
{
    if (ComboBoxRegelModus->currentIndex() >= 0)
        return;
    // The instrument's mode has no entry: the notice again when it is one of the pressure modes.
    auto mode = std::make_shared<int>(-1);
    // The mode is read afresh, as it may have changed at the instrument since the opening. It
    // starts at -1, which matches neither pressure mode.
    ReadOnBus([mode](CDeviceNew *d) { *mode = devicejob::readInt(d, 39); },
              [this, mode] {
                  if (*mode == 5 || *mode == 6)
                      platform::balloonHint(ComboBoxRegelModus, t(91), t(992));
              });
}

bool TPidSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from going further; an Enter passed on could reach the dialog
    // and press its default button. A disabled edit sends nothing, so the keys follow the same
    // rule as the buttons.
    if (watched == EditSollwert && event->type() == QEvent::KeyPress && EditSollwert->isEnabled()) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: ButtonSollOkClick(); return true;
        case Qt::Key_Up: SpinClick(true); return true;
        case Qt::Key_Down: SpinClick(false); return true;
        default: break;
        }
    }
    return TPidTuningView::eventFilter(watched, event);
}

void TPidSettingsView::ComboBoxRegelModusActivated(int index)
{
    const int mode = controlModeOfIndex(index);
    if (mode < 0)
        return;
    // The list stays disabled until the outcome arrives, so a second choice cannot overlap a write
    // still under way.
    ComboBoxRegelModus->setEnabled(false);
    ComboBoxRegelModus->setStyleSheet(QStringLiteral("background-color: #FFFBF0;"));
    RunHeld([mode](CDeviceNew *d) { writeControlMode(d, mode); },
            [this, mode](const TBusOutcome &outcome) {
                ComboBoxRegelModus->setEnabled(true);
                // Setting the index from code does not emit activated, so going back to the old
                // mode starts no new write.
                if (outcome.kind != TBusOutcome::Kind::Done) {
                    // The list shows the mode the instrument still has.
                    ComboBoxRegelModus->setCurrentIndex(indexOfControlMode(m_controlMode));
                    Report(1318, outcome);
                    return;
                }
                // Stored only after a successful write, because the failure branch above falls
                // back on it. During the opening it already holds the mode just read.
                m_controlMode = mode;
                ApplyControlModeUi(mode);
            });
}

void TPidSettingsView::ApplyControlModeUi(int mode)
{
    // Mode 10 makes the edit a valve output in percent: entry is on, the list of flows off. Modes
    // 0 and 1 allow both list and entry. In other modes both are off, and 22 and 23 just change
    // the unit shown to percent.
    m_valveMode = mode == 10;
    const QString colour = m_valveMode ? QStringLiteral("color: #008000;") : QStringLiteral("color: black;");
    for (QWidget *w :
         {static_cast<QWidget *>(EditSollwert), static_cast<QWidget *>(lbUnit), static_cast<QWidget *>(LabelSollwert)})
        w->setStyleSheet(colour);
    bool list = false;
    bool entry = false;
    if (m_valveMode) {
        lbUnit->setText(QStringLiteral("%"));
        LabelSollwert->setText(t(607));
        entry = true;
    } else {
        lbUnit->setText(m_flowUnit);
        LabelSollwert->setText(t(39) + QStringLiteral(" (") + t(815) + QLatin1Char(')'));
        list = entry = mode == 0 || mode == 1;
        if (mode == 22 || mode == 23)
            lbUnit->setText(QStringLiteral("%"));
    }
    SetList->setEnabled(list);
    // Disabling the edit also turns off Enter, the arrow keys and the check on key release, since
    // eventFilter and EditSollwertKeyUp ask for its enabled state.
    for (QWidget *w : {static_cast<QWidget *>(EditSollwert), static_cast<QWidget *>(SpinUp),
                       static_cast<QWidget *>(SpinDown), static_cast<QWidget *>(ButtonSollOk)})
        w->setEnabled(entry);
}
