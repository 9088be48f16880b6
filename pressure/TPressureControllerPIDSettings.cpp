/*
 * Lets the user hand pressure set-points to the recording and tune the pressure PID set beside
 * them. The view starts disabled; InitFromDevice reads range, unit, control mode and PID values in
 * one bus job, and its second step copies them into the members, enables the view and fills the
 * list. The list, the two edits and their arrows all end in the frame's SetPressureSetpoint, which
 * leaves the value pending in the project, so nothing here writes a set-point to the instrument
 * itself. List text and click handling both work from the range and control mode of that opening
 * read.
 */
#include "TPressureControllerPIDSettings.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TBusOutcome.h"
#include "TDeviceJobs.h"
#include "TPressureView.h"
#include "TSetpointCommand.h"
#include "TTypedKeys.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace pidtuning;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The shares of the pressure range the list offers before its last entries.
const int kShares[] = {100, 90, 80, 70, 60, 50, 40, 25};

// Carries the opening read from the bus job to the GUI step: the job fills it, and only afterwards
// does the second step read it. The widgets are therefore not touched from the job.
struct TPressureOpening {
    QString firmware;
    float max = 0;
    float min = 0;
    int deviceType = 0;
    QString setpoint;
    QString unit;
    int controlMode = -1;
    TPidSetValues pid;
};

} // namespace

TPressureControllerPIDSettings::TPressureControllerPIDSettings(QWidget *owner, IBus &bus,
                                                               TDocDataPresureLogger *project,
                                                               TPressurePIDControllerView *frame,
                                                               const QString &serialNumber)
    : TPidTuningView(owner, bus, project, serialNumber, kPressurePid), m_frame(frame)
{
    setObjectName(QStringLiteral("PressureControllerPIDSettings"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *left = new QGridLayout;
    SetList = new QListWidget(this);
    SetList->setObjectName(QStringLiteral("SetList"));
    QFont bold = SetList->font();
    bold.setBold(true);
    SetList->setFont(bold);
    left->addWidget(SetList, 0, 0, 1, 6);
    // Each row holds the object names in the order of the grid's columns, the same order as the
    // widgets array further down; both must change together.
    const char *names[2][6] = {
        {"Label3", "EditSollwert", "CSpinButton1Up", "CSpinButton1Down", "lblPControlSUnit", "ButtonSetpoint1"},
        {"Label2", "EditSollwert2", "CSpinButton2Up", "CSpinButton2Down", "lblPControlS2Unit", "ButtonSetpoint2"}};
    for (int i = 0; i < 2; ++i) {
        TSetpointRow &s = Setpoints[i];
        s.label = new QLabel(this);
        s.label->setObjectName(QLatin1String(names[i][0]));
        s.edit = new QLineEdit(this);
        s.edit->setObjectName(QLatin1String(names[i][1]));
        s.edit->setAlignment(Qt::AlignRight);
        // Enter and the arrow keys are taken by eventFilter before the edit handles them; typed
        // characters are checked separately, through the key watcher.
        s.edit->installEventFilter(this);
        (new TTypedKeys(this, [this, i](QKeyEvent *, const QString &typed) {
            EditSollwertKeyUp(i, typed);
        }))->watch(s.edit);
        s.up = new QToolButton(this);
        s.up->setObjectName(QLatin1String(names[i][2]));
        s.up->setArrowType(Qt::UpArrow);
        s.down = new QToolButton(this);
        s.down->setObjectName(QLatin1String(names[i][3]));
        s.down->setArrowType(Qt::DownArrow);
        // Stands only until the opening read puts the instrument's own unit here.
        s.unit = new QLabel(QStringLiteral("bar a"), this);
        s.unit->setObjectName(QLatin1String(names[i][4]));
        s.button = new QPushButton(QStringLiteral(">"), this);
        s.button->setObjectName(QLatin1String(names[i][5]));
        s.button->setToolTip(QStringLiteral("Setzte Sollwert %1").arg(i + 1));
        QWidget *widgets[] = {s.label, s.edit, s.up, s.down, s.unit, s.button};
        for (int c = 0; c < 6; ++c)
            left->addWidget(widgets[c], i + 1, c);
        // The row index is captured by value, since the loop variable is gone when the click
        // comes.
        connect(s.button, &QPushButton::clicked, this, [this, i] { ApplySetpoint(i); });
        connect(s.up, &QToolButton::clicked, this, [this, i] { SpinClick(i, true); });
        connect(s.down, &QToolButton::clicked, this, [this, i] { SpinClick(i, false); });
    }
    row->addLayout(left);
    row->addLayout(PidGrid, 1);
    QFont boldLabel = LabelPidSet->font();
    boldLabel.setBold(true);
    LabelPidSet->setFont(boldLabel);
    // Listens for clicks and not for a change of the current row, so refilling the list hands no
    // set-point to the recording.
    connect(SetList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { SetListClick(SetList->row(item)); });
    // Stays disabled until the opening read is shown: before that the range is 0 to 0 and no
    // set-point could be checked against it.
    setEnabled(false);
}

void TPressureControllerPIDSettings::SetLanguageTexts()
{
    // The base goes first, so the texts this view gives to the set label and the write button are
    // the ones that remain.
    TPidTuningView::SetLanguageTexts();
    Setpoints[0].label->setText(t(39) + QStringLiteral(" 1"));
    Setpoints[0].label->setToolTip(t(834) + QStringLiteral(" 1"));
    Setpoints[1].label->setText(t(39) + QStringLiteral(" 2"));
    Setpoints[1].label->setToolTip(t(834) + QStringLiteral(" 2"));
    LabelPidSet->setText(t(832));
    ButtonChangePID->setText(t(835));
}

TTermRule TPressureControllerPIDSettings::TermRule(int term) const { return pressureTermRule(term); }

void TPressureControllerPIDSettings::InitFromDevice()
{
    ShowView();
    // Shared by both steps, so the values outlive the job and are still there when the second step
    // runs.
    auto opening = std::make_shared<TPressureOpening>();
    ReadOnBus(
        [opening](CDeviceNew *d) {
            TPressureOpening &o = *opening;
            o.firmware = devicejob::firmwareText(d);
            o.max = float(devicejob::readFloat(d, 185));
            o.min = float(devicejob::readFloat(d, 186));
            o.deviceType = int(d->getTypeNumber());
            o.setpoint = devicejob::readText(d, 187).trimmed();
            o.unit = devicejob::readText(d, 188).trimmed();
            o.controlMode = devicejob::readInt(d, 39);
            o.pid = openSet(d, kPressurePid);
        },
        [this, opening] {
            const TPressureOpening &o = *opening;
            setEnabled(true);
            m_firmware = o.firmware;
            m_max = o.max;
            m_min = o.min;
            m_deviceType = o.deviceType;
            m_unit = o.unit;
            m_controlMode = o.controlMode;
            // Both edits start with the same set-point, the one the instrument reported.
            for (TSetpointRow &s : Setpoints) {
                s.edit->setText(o.setpoint);
                s.unit->setText(m_unit);
            }
            ApplySliderRanges(pressureSliderRanges(m_firmware));
            ShowSet(o.pid);
            // Comes last because the entries are built from the range, unit and control mode
            // stored above.
            FillSetpointList();
        });
}

// Builds 9 rows, or 10 in control modes 5 and 6, which get an extra 20 % or 10 % entry before the
// last. ShareOfRow turns a row back into its share, so the order here and there must agree, as
// must the count of eight fixed shares.
void TPressureControllerPIDSettings::FillSetpointList()
{
    SetList->clear();
    const auto entry = [this](const QString &share, double value) {
        SetList->addItem(share + formatUpToDecimals(value, 2) + QLatin1Char(' ') + m_unit);
    };
    // One percent of the span, counted from the minimum: with a range of 1 to 11 the step is 0.1,
    // and the 70 % entry shows 1 + 0.1 * 70 = 8.
    const double step = (double(m_max) - m_min) * 0.01;
    entry(QStringLiteral(" 100%  =  "), m_max);
    for (int k = 1; k < 8; ++k)
        entry(QStringLiteral("  %1%  =  ").arg(kShares[k]), m_min + step * kShares[k]);
    if (m_controlMode == 5)
        entry(QStringLiteral("  20%  =  "), m_min + step * 20);
    else if (m_controlMode == 6)
        entry(QStringLiteral("  10%  =  "), m_min + step * 10);
    entry(QStringLiteral("    0%  =  "), m_min);
}

double TPressureControllerPIDSettings::ShareOfRow(int row) const
{
    if (row < 8)
        return kShares[row];
    // Row 8 is the extra entry only when the list has 10 rows; with 9 rows it is already the 0 %
    // entry. A tenth row exists only in modes 5 and 6, so any mode but 5 means 10 % here.
    if (row == 8 && SetList->count() == 10)
        return m_controlMode == 5 ? 20 : 10;
    return 0;
}

void TPressureControllerPIDSettings::SetListClick(int row)
{
    if (row < 0 || row >= SetList->count())
        return;
    const double step = (double(m_max) - m_min) * 0.01;
    m_frame->SetPressureSetpoint(float(m_min + step * ShareOfRow(row)));
}

// Takes a zero-based row. Only a value within the range reaches the recording; otherwise a hint
// appears and the corrected text, if there is one, is put into the edit but not sent, so the user
// has to apply it again.
void TPressureControllerPIDSettings::ApplySetpoint(int which)
{
    QLineEdit *edit = Setpoints[which].edit;
    const TSetpointCheck check = checkSetpoint(edit->text().trimmed(), m_min, m_max, true);
    if (check.result != TSetpointCheck::Within) {
        QString text = check.balloonText;
        if (check.result == TSetpointCheck::Below) {
            // The minimum with one or two decimals, and its unit.
            QString minimum = formatUpToDecimals(m_min, 2);
            // A minimum formatted as 1 is shown as 1.0, with the system's decimal separator.
            if (!minimum.contains(platform::decimalSeparator()))
                minimum += platform::decimalSeparator() + QStringLiteral("0");
            text = t(1069).arg(minimum, Setpoints[which].unit->text());
        }
        platform::balloonHint(edit, check.balloonTitle, text);
        if (!check.correctedText.isEmpty())
            edit->setText(check.correctedText);
    } else {
        m_frame->SetPressureSetpoint(check.value);
    }
    // Focus and selection return in both cases, so the next typed digits replace the old value.
    edit->setFocus();
    edit->selectAll();
}

// Steps the text and applies it at once, so a step that leaves the range is caught by the same
// check as a typed value.
void TPressureControllerPIDSettings::SpinClick(int which, bool up)
{
    QLineEdit *edit = Setpoints[which].edit;
    edit->setText(spinSetpointText(edit->text().trimmed(), up));
    ApplySetpoint(which);
}

void TPressureControllerPIDSettings::EditSollwertKeyUp(int which, const QString &typed)
{
    QLineEdit *edit = Setpoints[which].edit;
    // An empty refusal means the typed text is acceptable; otherwise the refusal becomes the
    // hint's text.
    const QString refusal = typedSetpointRefusal(typed, edit->text());
    if (!refusal.isEmpty())
        platform::balloonHint(edit, t(620), refusal);
}

bool TPressureControllerPIDSettings::eventFilter(QObject *watched, QEvent *event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != Setpoints[i].edit || event->type() != QEvent::KeyPress)
            continue;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        // Returning true ends the key's handling here, so Enter does not travel on to the edit or
        // its window. Other keys leave the switch and go to the base class.
        case Qt::Key_Enter: ApplySetpoint(i); return true;
        case Qt::Key_Up: SpinClick(i, true); return true;
        case Qt::Key_Down: SpinClick(i, false); return true;
        default: break;
        }
    }
    return TPidTuningView::eventFilter(watched, event);
}
