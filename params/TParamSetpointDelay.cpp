/*
 * Shows and changes the set-point delay held in one instrument parameter. ReadFromDevice fetches
 * its text on the bus and ShowDelay turns it into a check box and an edit, where a number below
 * the shortest delay counts as off. Clicks on the box and keys in the edit mark the page as
 * changed. On applying, ApplyJob validates the entry and hands back a job that writes it, and
 * AfterApply reads the page again, so it shows what the instrument then holds.
 */
#include "TParamSetpointDelay.h"

#include "TParamPageJobs.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

constexpr int kSetpointDelay = 612;
// Shorter delays are not offered by the instrument: below this a stored value means "off".
constexpr int kShortestDelay = 200;
// The largest number that fits into 16 unsigned bits.
constexpr int kLongestDelay = 65535;

} // namespace

TParamSetpointDelay::TParamSetpointDelay(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamSetpointDelay"));
    auto* area = new QVBoxLayout(PageArea);
    GroupBoxSetpointDelay = new QGroupBox(QStringLiteral("Sollwertverzögerung"), PageArea);
    GroupBoxSetpointDelay->setObjectName(QStringLiteral("GroupBoxSetpointDelay"));
    GroupBoxSetpointDelay->setMinimumSize(350, 210);
    area->addWidget(GroupBoxSetpointDelay);
    area->addStretch(1);
    auto* grid = new QGridLayout(GroupBoxSetpointDelay);
    CheckboxSetpointDelayActive = new QCheckBox(QStringLiteral("Verzögerung aktiv"), GroupBoxSetpointDelay);
    CheckboxSetpointDelayActive->setObjectName(QStringLiteral("CheckboxSetpointDelayActive"));
    CheckboxSetpointDelayActive->setLayoutDirection(Qt::RightToLeft);
    LabelSetpointDelay = new QLabel(QStringLiteral("Verzögerung"), GroupBoxSetpointDelay);
    LabelSetpointDelay->setObjectName(QStringLiteral("LabelSetpointDelay"));
    EditSetpointDelay = new QLineEdit(GroupBoxSetpointDelay);
    EditSetpointDelay->setObjectName(QStringLiteral("EditSetpointDelay"));
    EditSetpointDelay->setFixedWidth(56);
    // Admits digits only, but also an empty text and numbers outside the range; ValidateInput
    // catches those when applying.
    EditSetpointDelay->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditSetpointDelay));
    EditSetpointDelay->installEventFilter(this);
    LabelUnit = new QLabel(QStringLiteral("[200..65525 ms]"), GroupBoxSetpointDelay);
    LabelUnit->setObjectName(QStringLiteral("LabelUnit"));
    grid->addWidget(CheckboxSetpointDelayActive, 0, 0, 1, 3);
    grid->addWidget(LabelSetpointDelay, 1, 0);
    grid->addWidget(EditSetpointDelay, 1, 1);
    grid->addWidget(LabelUnit, 1, 2);
    grid->setRowStretch(2, 1);
    BtnUndo->hide();

    // Qt emits clicked for the user's clicks but not for setChecked, so ShowDelay can set the box
    // without marking the page as changed.
    connect(CheckboxSetpointDelayActive, &QCheckBox::clicked, this, [this] { CheckboxSetpointDelayActiveClick(); });
}

void TParamSetpointDelay::SetLanguageTexts()
{
    TParamBaseOption::SetLanguageTexts();
    LabelHeaderLine->setText(t(1042));
    LabelDescription->setText(t(1043));
    LabelSetpointDelay->setText(t(1045));
    CheckboxSetpointDelayActive->setText(t(1046));
    GroupBoxSetpointDelay->setTitle(t(1042));
}

// A stored "500" ticks the box and enables the edit; "150", "0" or a text that is no number leaves
// the box clear and the edit disabled, still showing the text as read.
void TParamSetpointDelay::ShowDelay(const QString& text)
{
    bool ok = false;
    const int delay = parampage::entryNumber(text, &ok);
    const bool active = ok && delay >= kShortestDelay;
    CheckboxSetpointDelayActive->setChecked(active);
    EditSetpointDelay->setText(text);
    EditSetpointDelay->setEnabled(active);
}

void TParamSetpointDelay::ReadFromDevice()
{
    BindActiveDevice();
    // Shared by both callbacks: the first fills the text on the bus, the second shows it.
    auto text = std::make_shared<QString>();
    ReadOnBusAndShow([text](CDeviceNew* d) { *text = parampage::readText(d, kSetpointDelay); },
                     [this, text] { ShowDelay(*text); });
}

void TParamSetpointDelay::HidePage()
{
    // the frame may have hidden itself first: the page's own visibility is what counts
    if (!isHidden())
        HideView();
}

void TParamSetpointDelay::CheckboxSetpointDelayActiveClick()
{
    SetDirty();
    EditSetpointDelay->setEnabled(CheckboxSetpointDelayActive->isChecked());
}

void TParamSetpointDelay::SetDirtyFlag(int) { SetDirty(); }

bool TParamSetpointDelay::ValidateInput()
{
    // A disabled edit means the delay is off: its text may then be empty or below the limit,
    // because ApplyJob writes "0" instead.
    if (!EditSetpointDelay->isEnabled())
        return true;
    if (EditSetpointDelay->text().isEmpty()) {
        ShowEntryError(EditSetpointDelay, textNo(23), textNo(706));
        return false;
    }
    bool ok = false;
    const int delay = parampage::entryNumber(EditSetpointDelay->text(), &ok);
    // Both limits are allowed: 200 and 65535 pass, 199 and 65536 are refused.
    if (!ok || delay < kShortestDelay || delay > kLongestDelay) {
        ShowEntryError(EditSetpointDelay, textNo(23), textNo(1044));
        return false;
    }
    return true;
}

// A refused entry gives an empty job. Otherwise the text is taken from the widgets here and copied
// into the job, which then works without them.
TParamBaseOption::TDeviceJob TParamSetpointDelay::ApplyJob()
{
    if (!ValidateInput())
        return {};
    const QString value = CheckboxSetpointDelayActive->isChecked() ? EditSetpointDelay->text() : QStringLiteral("0");
    return [value](CDeviceNew* d) { parampage::writeText(d, kSetpointDelay, value); };
}

bool TParamSetpointDelay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditSetpointDelay && event->type() == QEvent::KeyRelease)
        SetDirtyFlag(static_cast<QKeyEvent*>(event)->key());
    return TParamBaseOption::eventFilter(watched, event);
}
