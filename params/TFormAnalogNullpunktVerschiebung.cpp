#include "TFormAnalogNullpunktVerschiebung.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TApplication.h"
#include "TParamPageJobs.h"
#include "TPressureRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

using namespace pressure;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

constexpr int kTicks = 30;
constexpr int kLiveMs = 500;

// The slider's centre for a shift the instrument holds: the nearest whole number (a fractional shift
// itself stays in the edit).
int sliderCentre(const QString& shift)
{
    const double value = strToFloatTolerant(shift.trimmed());
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp(value, -1.0e6, 1.0e6)));
}

// A shift moved by a whole number of steps, written with the decimals and the decimal mark of the
// shift it starts from ("20.5" and 1 give "21.5", "7" and -2 give "5").
QString shiftedText(const QString& shift, int steps)
{
    const QString from = shift.trimmed();
    const QChar mark = from.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char('.');
    const int at = int(from.indexOf(mark));
    const int decimals = at < 0 ? 0 : std::min(6, int(from.size()) - at - 1);
    double value = strToFloatTolerant(from);
    if (!std::isfinite(value))
        value = 0;
    QString text = QString::number(value + steps, 'f', decimals);
    if (mark != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), mark);
    return text;
}

// A failure that came before the write itself (the instrument left the list, the port was lost), as
// the error it was reported for.
std::exception_ptr failureOf(const TBusOutcome& outcome)
{
    if (outcome.kind == TBusOutcome::Kind::PortLost)
        return std::make_exception_ptr(CPortLost(outcome.errorNumber));
    return std::make_exception_ptr(CRefusal(outcome.text));
}

void colour(QWidget* w, const QColor& c)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, c);
    w->setPalette(palette);
}

} // namespace

TFormAnalogNullpunktVerschiebung::TFormAnalogNullpunktVerschiebung(QWidget* owner, IBus* bus, const QString& deviceName)
    : QDialog(owner), m_jobs(bus, deviceName, this)
{
    setObjectName(QStringLiteral("FormAnalogNullpunktVerschiebung"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* grid = new QGridLayout(this);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    LabelAnalogEingang = label("LabelAnalogEingang");
    EditAnalogEingang = edit("EditAnalogEingang");
    EditAnalogEingang->setEnabled(false);
    lblPControlPLabel = label("lblPControlPLabel");
    EditPressure = edit("EditPressure");
    EditPressure->setEnabled(false);
    EditPressure->setReadOnly(true);
    lblPressureUnit = label("lblPressureUnit");
    LabelNullpunktverschiebung = label("LabelNullpunktverschiebung");
    EditAnalogNullpunktVerschiebung = edit("EditAnalogNullpunktVerschiebung");
    EditAnalogNullpunktVerschiebung->installEventFilter(this);
    JvxSliderNullPunkt = new QSlider(Qt::Horizontal, this);
    JvxSliderNullPunkt->setObjectName(QStringLiteral("JvxSliderNullPunkt"));
    JvxSliderNullPunkt->setPageStep(1);
    JvxSliderNullPunkt->setTickPosition(QSlider::TicksBothSides);
    JvxSliderNullPunkt->setRange(10, 100);
    JvxSliderNullPunkt->setTickInterval(10);
    LabelMin = label("LabelMin");
    LabelMax = label("LabelMax");
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoDefault(false);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setAutoDefault(false);

    grid->addWidget(LabelAnalogEingang, 0, 0);
    grid->addWidget(EditAnalogEingang, 0, 1);
    grid->addWidget(lblPControlPLabel, 1, 0);
    grid->addWidget(EditPressure, 1, 1);
    grid->addWidget(lblPressureUnit, 1, 2);
    grid->addWidget(LabelNullpunktverschiebung, 2, 0);
    grid->addWidget(EditAnalogNullpunktVerschiebung, 2, 1);
    grid->addWidget(JvxSliderNullPunkt, 3, 0, 1, 3);
    auto* ends = new QHBoxLayout;
    ends->addWidget(LabelMin);
    ends->addStretch(1);
    ends->addWidget(LabelMax);
    grid->addLayout(ends, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);

    TimerNullpunktVerschiebung = new QTimer(this);
    TimerNullpunktVerschiebung->setInterval(kLiveMs);
    connect(TimerNullpunktVerschiebung, &QTimer::timeout, this, [this] { TimerNullpunktVerschiebungTimer(); });
    connect(JvxSliderNullPunkt, &QSlider::valueChanged, this, [this](int v) { JvxSliderNullPunktChanged(v); });
    connect(JvxSliderNullPunkt, &QSlider::sliderReleased, this, [this] { SliderReleased(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });

    SetLanguageTexts();
    Load();
}

void TFormAnalogNullpunktVerschiebung::SetLanguageTexts()
{
    setWindowTitle(t(1002));
    // The title bar shows the title whole: the window is at least as wide as the title (set bold, as
    // title bars often show it) with room for the bar's icon and buttons.
    QFont titleFont = font();
    titleFont.setBold(true);
    setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(windowTitle()) +
                    4 * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    btnSave->setText(t(29));
    LabelNullpunktverschiebung->setText(t(1001));
    LabelAnalogEingang->setText(t(1000));
    lblPControlPLabel->setText(t(948));
}

int TFormAnalogNullpunktVerschiebung::ShiftId() const { return m_voltage ? kVoltageShift : kCurrentShift; }

bool TFormAnalogNullpunktVerschiebung::RunOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done)
{
    return m_jobs.run(std::move(job), std::move(done));
}

void TFormAnalogNullpunktVerschiebung::Load()
{
    // nothing is written before the value it replaces was read
    btnSave->setEnabled(false);
    JvxSliderNullPunkt->setEnabled(false);
    EditAnalogNullpunktVerschiebung->setEnabled(false);
    struct TFound {
        bool voltage = false;
        QString shift, unit;
    };
    auto found = std::make_shared<TFound>();
    RunOnBus(
        [found](CDeviceNew* d) {
            found->unit = parampage::readText(d, kPressureUnit);
            found->voltage = parampage::readInt(d, kVoltageOutActive) == 1;
            found->shift = parampage::readText(d, found->voltage ? kVoltageShift : kCurrentShift);
        },
        [this, found](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                CCommController::showFailure(outcome);
                return;
            }
            m_voltage = found->voltage;
            lblPressureUnit->setText(found->unit);
            EditAnalogNullpunktVerschiebung->setText(found->shift);
            EditAnalogNullpunktVerschiebung->setEnabled(true);
            SetupSliderAround(found->shift);
            btnSave->setEnabled(true);
            JvxSliderNullPunkt->setEnabled(true);
            TimerNullpunktVerschiebung->start();
        });
}

void TFormAnalogNullpunktVerschiebung::SetupSlider(int value) { SetupSliderAround(QString::number(value)); }

void TFormAnalogNullpunktVerschiebung::SetupSliderAround(const QString& shift)
{
    m_sliderCentre = sliderCentre(shift);
    m_sliderBase = shift.trimmed();
    const int value = m_sliderCentre;
    // the dialog's own moves of the slider are no user's changes: they write nothing
    const QSignalBlocker block(JvxSliderNullPunkt);
    JvxSliderNullPunkt->setRange(value - kSliderReach, value + kSliderReach);
    JvxSliderNullPunkt->setTickInterval(kTicks);
    JvxSliderNullPunkt->setValue(value);
    LabelMin->setText(ShiftAt(JvxSliderNullPunkt->minimum()));
    LabelMax->setText(ShiftAt(JvxSliderNullPunkt->maximum()));
}

QString TFormAnalogNullpunktVerschiebung::ShiftAt(int position) const
{
    return shiftedText(m_sliderBase, position - m_sliderCentre);
}

void TFormAnalogNullpunktVerschiebung::WriteShift(const QString& text, bool save, std::function<void(bool)> after)
{
    const int id = ShiftId();
    const bool unlock = save;
    const bool direct = save && m_voltage;
    // what the write threw, kept for the handler of uncaught errors (its record names it)
    auto failure = std::make_shared<std::exception_ptr>();
    const bool running = RunOnBus(
        [id, text, unlock, direct, failure](CDeviceNew* d) {
            try {
                if (unlock)
                    parampage::unlockDevice(d);
                parampage::writeText(d, id, text);
                if (direct)
                    parampage::writeDirect(d, id, text);
            } catch (...) {
                *failure = std::current_exception();
                throw;
            }
        },
        [this, after, failure, save](const TBusOutcome& outcome) {
            const bool taken = outcome.kind == TBusOutcome::Kind::Done;
            if (!taken && outcome.kind != TBusOutcome::Kind::NotRun) {
                if (save)
                    platform::messageBox(this, t(854), t(91), platform::MsgButtons::Ok, platform::MsgIcon::Error);
                else
                    // the slider's write has no handling of its own: its failure is an uncaught error
                    TApplication::handleException(this, *failure ? *failure : failureOf(outcome));
            }
            if (after)
                after(taken);
        });
    if (!running && after)
        after(false);
}

void TFormAnalogNullpunktVerschiebung::JvxSliderNullPunktChanged(int position)
{
    const QString shift = ShiftAt(position);
    EditAnalogNullpunktVerschiebung->setText(shift);
    // a drag writes once, when the slider is let go; a key or a click beside the handle at once. The
    // slider writes without the unlock: an instrument that refuses it for want of rights is reported,
    // and the bus unlocks it for the next write.
    if (!JvxSliderNullPunkt->isSliderDown())
        WriteShift(shift, false, {});
}

void TFormAnalogNullpunktVerschiebung::SliderReleased() { WriteShift(ShiftAt(JvxSliderNullPunkt->value()), false, {}); }

bool TFormAnalogNullpunktVerschiebung::ValidateInput()
{
    const QString text = EditAnalogNullpunktVerschiebung->text();
    bool ok = false;
    text.trimmed().toInt(&ok);
    if (!text.isEmpty() && !ok)
        platform::messageBox(this, t(981) + QStringLiteral(": ") + text, t(981), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
    if (text.isEmpty() || !ok) {
        colour(EditAnalogNullpunktVerschiebung, Qt::red);
        platform::balloonHint(EditAnalogNullpunktVerschiebung, t(103), t(981), 5000);
        QTimer::singleShot(5000, this, [this] { BalloonHintErrorClose(); });
        return false;
    }
    return true;
}

void TFormAnalogNullpunktVerschiebung::btnSaveClick()
{
    // A live read on the bus does not stand in the way: the write queues behind it. Only a save
    // still on its way (its button is off meanwhile) refuses another.
    if (!btnSave->isEnabled() || !ValidateInput())
        return;
    const QString text = EditAnalogNullpunktVerschiebung->text().trimmed();
    btnSave->setEnabled(false);
    // what is being saved stays in the edit until the instrument answered
    EditAnalogNullpunktVerschiebung->setReadOnly(true);
    WriteShift(text, true, [this, text](bool taken) {
        btnSave->setEnabled(true);
        EditAnalogNullpunktVerschiebung->setReadOnly(false);
        // the slider's range is centred on the value last written
        if (taken)
            SetupSlider(text.toInt());
    });
}

void TFormAnalogNullpunktVerschiebung::EditAnalogNullpunktVerschiebungKeyUp(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        btnSaveClick();
}

bool TFormAnalogNullpunktVerschiebung::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditAnalogNullpunktVerschiebung && event->type() == QEvent::KeyRelease)
        EditAnalogNullpunktVerschiebungKeyUp(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

void TFormAnalogNullpunktVerschiebung::ButtonCancelClick() { reject(); }

void TFormAnalogNullpunktVerschiebung::TimerNullpunktVerschiebungTimer()
{
    if (m_liveInFlight)
        return;
    auto input = std::make_shared<QString>();
    auto pressure = std::make_shared<QString>();
    m_liveInFlight = RunOnBus(
        [input, pressure](CDeviceNew* d) {
            *input = parampage::readText(d, kAnalogIn);
            *pressure = parampage::readText(d, kPressure);
        },
        [this, input, pressure](const TBusOutcome& outcome) {
            m_liveInFlight = false;
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // the reads stop and the dialog stays open; a value of an earlier read is no reading
                TimerNullpunktVerschiebung->stop();
                if (outcome.kind != TBusOutcome::Kind::NotRun) {
                    EditAnalogEingang->clear();
                    EditPressure->clear();
                }
                return;
            }
            EditAnalogEingang->setText(*input);
            EditPressure->setText(*pressure);
        });
}

void TFormAnalogNullpunktVerschiebung::BalloonHintErrorClose() { colour(EditAnalogNullpunktVerschiebung, Qt::white); }
