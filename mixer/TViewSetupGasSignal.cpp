#include "TViewSetupGasSignal.h"

#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TBalloonMark.h"
#include "TColourCombo.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TMixDocProject.h"
#include "TMixerTreeView.h"
#include "UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

const QString kNewSignal = QStringLiteral("Neues Signal");
const QString kMeasured = QStringLiteral("FlowIst");
const QString kSetpoint = QStringLiteral("FlowSoll");

// Texts of the share's help and of a refused share (meter reference mode), and of a gas whose kind
// the channel has already.
constexpr TTextNo kShareHelp = textNo(1259);
constexpr TTextNo kKindTaken = textNo(1262);
// A share too large to give a set-point.
constexpr TTextNo kShareTooLarge = textNo(1389);

enum { StateNew = 0, StateSetpoint = 1, StateMeasured = 2 };

} // namespace

TViewSetupGasSignal::TViewSetupGasSignal(QWidget *owner) : TViewSetupSignal(owner)
{
    setObjectName(QStringLiteral("TViewSetupGasSignal"));
    m_mark = new TBalloonMark(this);
    m_shareRow = new QWidget(GroupBox1);
    auto *row = new QHBoxLayout(m_shareRow);
    row->setContentsMargins(0, 0, 0, 0);
    LabelProz = new QLabel(QStringLiteral("Anteil:"), m_shareRow);
    EditProzent = new QLineEdit(m_shareRow);
    EditProzent->setObjectName(QStringLiteral("EditProzent"));
    EditProzent->installEventFilter(this);
    // The list is enabled once the instrument's functions have come and the offer is complete.
    cboSignals->installEventFilter(this);
    LabelProzent = new QLabel(QStringLiteral("%"), m_shareRow);
    ImgHint = new QLabel(QStringLiteral("?"), m_shareRow);
    ImgHint->setCursor(Qt::PointingHandCursor);
    ImgHint->installEventFilter(this);
    LabelMissing = new QLabel(m_shareRow);
    EditSumTo100 = new QLineEdit(m_shareRow);
    EditSumTo100->setEnabled(false);
    Label6 = new QLabel(QStringLiteral("%"), m_shareRow);
    for (QWidget *w :
         {static_cast<QWidget *>(LabelProz), static_cast<QWidget *>(EditProzent), static_cast<QWidget *>(LabelProzent),
          static_cast<QWidget *>(ImgHint), static_cast<QWidget *>(LabelMissing), static_cast<QWidget *>(EditSumTo100),
          static_cast<QWidget *>(Label6)})
        row->addWidget(w);
    if (auto *grid = qobject_cast<QGridLayout *>(GroupBox1->layout()))
        grid->addWidget(m_shareRow, 5, 0, 1, 2);
}

TMixDocProject *TViewSetupGasSignal::MixProject() const { return dynamic_cast<TMixDocProject *>(Project()); }

TDocGasLogger *TViewSetupGasSignal::GasChannel() const { return dynamic_cast<TDocGasLogger *>(EditedChannel()); }

TGasMixSetup *TViewSetupGasSignal::Gas() const
{
    TDocGasLogger *channel = GasChannel();
    TSignalSetup *signal = EditedSignal();
    return channel && signal ? channel->FindSignal(signal->SignalName) : nullptr;
}

void TViewSetupGasSignal::SetLanguageTexts()
{
    TViewSetupSignal::SetLanguageTexts();
    LabelProz->setText(t(1004) + QLatin1Char(':'));
    LabelMissing->setText(t(1081));
    NameSignals();
}

void TViewSetupGasSignal::NameSignals()
{
    // The list holds the signals offered that no other gas of the channel is, in the catalogue's
    // order, whatever the language: each entry takes its signal's name in the language now chosen,
    // and the choice stays.
    TDocGasLogger *channel = GasChannel();
    const TGasMixSetup *gas = Gas();
    if (!channel || !gas)
        return;
    QStringList keys;
    for (const QString &key : GetOfferedSignals())
        if (key != kNewSignal && (key == gas->SignalName || !channel->HasSignal(key)))
            keys << key;
    if (keys.size() != cboSignals->count())
        return;
    const QSignalBlocker block(cboSignals);
    for (int i = 0; i < keys.size(); ++i)
        cboSignals->setItemText(i, IDTransformer.GetDisplayName(keys.at(i)));
}

QStringList TViewSetupGasSignal::GetOfferedSignals() const
{
    // A gas is measured or dosed: its flow or its flow set-point.
    QStringList offered;
    for (const QString &key : TViewSetupSignal::GetOfferedSignals())
        if (key.contains(kMeasured) || key.contains(kSetpoint))
            offered << key;
    return offered;
}

bool TViewSetupGasSignal::ShareControlsShown() const { return !m_shareRow->isHidden(); }

void TViewSetupGasSignal::ShowShareControls(bool shown) { m_shareRow->setVisible(shown); }

void TViewSetupGasSignal::UpdateView()
{
    m_rereading = true;
    TViewSetupSignal::UpdateView();
    m_rereading = false;
    TGasMixSetup *gas = Gas();
    if (!gas)
        return;
    // The label is the user's: the gas's own, whatever signal the list shows.
    txtDescription->setText(gas->Description);
    EditProzent->setText(TMixerTreeView::ShareText(gas->Percentage));
    ApplyShareRules(true);
    ShowScriptPanel(IsSetpointText(ScriptSetpointText()));
}

void TViewSetupGasSignal::cboSignalsChange()
{
    // The choice steers the share controls; the label the user typed stays as it is, and the
    // script panel goes by the label.
    // The re-read sets the share controls itself, once the choice is complete.
    if (!m_rereading)
        ApplyShareRules(false);
}

QString TViewSetupGasSignal::ScriptSetpointText() const
{
    const QString label = txtDescription->text();
    return !label.isEmpty() && label == g_FlowSetpointDisplay() ? label : QString();
}

int TViewSetupGasSignal::IndexOf(const QString &key) const
{
    return cboSignals->findText(IDTransformer.GetDisplayName(key));
}

bool TViewSetupGasSignal::SetpointChosen() const
{
    return cboSignals->currentIndex() >= 0 && cboSignals->currentIndex() == IndexOf(kSetpoint);
}

bool TViewSetupGasSignal::IsReferenceChannel() const
{
    TMixDocProject *project = MixProject();
    return project && project->GetMixMode() == MIX_MODE_METER_REFERENCE && project->GetChannel(0) == GasChannel();
}

int TViewSetupGasSignal::FirstChoice() const
{
    // A new gas of a channel that doses is its flow set-point; the reference meter's its flow.
    TMixDocProject *project = MixProject();
    const int mode = project ? project->GetMixMode() : -1;
    const bool known = mode == MIX_MODE_TOTAL_SETPOINT || mode == MIX_MODE_METER_REFERENCE;
    if (!known || IsReferenceChannel() || cboSignals->count() < 2 || IndexOf(kSetpoint) < 0)
        return 0;
    return IndexOf(kSetpoint);
}

void TViewSetupGasSignal::ApplyShareRules(bool reread)
{
    TGasMixSetup *gas = Gas();
    TMixDocProject *project = MixProject();
    if (!gas || !project)
        return;
    const int mode = project->GetMixMode();
    const int items = cboSignals->count();
    const bool known = mode == MIX_MODE_TOTAL_SETPOINT || mode == MIX_MODE_METER_REFERENCE;
    if (gas->SignalState == StateSetpoint) {
        if (known)
            ShowShareControls(true);
        return;
    }
    if (gas->SignalState == StateMeasured) {
        ShowShareControls(false);
        return;
    }
    auto channelDoses = [&] { return GasChannel()->HasSignal(kSetpoint); };
    if (reread) {
        // Until the instrument's functions are known the offer is not complete: the choice and the
        // share controls follow when they come.
        m_sharesPending = known && !FunctionsKnown();
        if (!known || !FunctionsKnown())
            return;
        {
            const QSignalBlocker block(cboSignals);
            if (IsReferenceChannel()) {
                cboSignals->setCurrentIndex(items > 0 ? qMax(0, IndexOf(kMeasured)) : -1);
                ShowShareControls(false);
            } else if (items == 2) {
                cboSignals->setCurrentIndex(FirstChoice());
                ShowShareControls(true);
            } else if (items == 1) {
                cboSignals->setCurrentIndex(0);
                ShowShareControls(!channelDoses());
            }
        }
        ShowScriptPanel(IsSetpointText(ScriptSetpointText()));
        return;
    }
    // The share is the set-point's: shown exactly while the flow set-point is chosen.
    if (mode == MIX_MODE_TOTAL_SETPOINT && items == 2)
        ShowShareControls(SetpointChosen());
    else if (mode == MIX_MODE_METER_REFERENCE)
        ShowShareControls(!(items == 2 && !SetpointChosen()));
}

TTextNo TViewSetupGasSignal::CheckShare(const QString &text, int mixMode)
{
    if (!isFloat(text))
        return textNo(96);
    const double share = strToDouble(text);
    if (mixMode == MIX_MODE_TOTAL_SETPOINT && !(share > 0 && share < 100))
        return textNo(1005);
    if (mixMode == MIX_MODE_METER_REFERENCE && !(share > 0))
        return textNo(1260);
    // Its set-point would be no number: the run would dose nothing and say nothing.
    if (!TMixDocProject::ShareGivesSetpoint(share))
        return kShareTooLarge;
    return TTextNo();
}

void TViewSetupGasSignal::Refuse(TTextNo text)
{
    // Red and focused until the balloon closes.
    EditProzent->setFocus();
    m_mark->Refuse(EditProzent, t(103), textOf(text));
}

void TViewSetupGasSignal::BalloonHintErrrorClose() { m_mark->BalloonClosed(); }

bool TViewSetupGasSignal::InputValid()
{
    if (cboSignals->currentIndex() < 0) {
        platform::messageBox(parentWidget(), t(141), t(103), platform::MsgButtons::Ok, platform::MsgIcon::None);
        return false;
    }
    TGasMixSetup *gas = Gas();
    TDocGasLogger *channel = GasChannel();
    double share = 0;
    if (ShareControlsShown()) {
        if (const TTextNo refusal = CheckShare(EditProzent->text(), TMixerTreeView::GetMixMode(Project()));
            !refusal.isNone()) {
            Refuse(refusal);
            return false;
        }
        share = strToDouble(EditProzent->text());
    }
    // Two gases of one kind in a channel would be one column of its samples and its file.
    const QString name = share > 0 ? kSetpoint : kMeasured;
    if (gas && channel && name != gas->SignalName && channel->HasSignal(name)) {
        Refuse(kKindTaken);
        return false;
    }
    return true;
}

void TViewSetupGasSignal::btnSaveClick()
{
    if (!InputValid())
        return;
    Apply();
    HideAndReleaseTree();
}

void TViewSetupGasSignal::Apply()
{
    TMixDocProject *project = MixProject();
    TDocGasLogger *channel = GasChannel();
    TGasMixSetup *stored = Gas();
    if (!project || !channel || !stored)
        return;
    TView::Apply();
    TGasMixSetup gas = *stored;
    gas.Description = txtDescription->text();
    gas.Color = clbColor->Colour();
    gas.ShowInView = chkVisibleInView->isChecked();
    // The share decides what the gas is: a dosed gas has one, a measured one none.
    const double share = ShareControlsShown() && isFloat(EditProzent->text()) ? strToDouble(EditProzent->text()) : 0;
    gas.SignalName = share > 0 ? kSetpoint : kMeasured;
    gas.Percentage = share;
    gas.SignalState = gas.SignalName == kSetpoint ? StateSetpoint : StateMeasured;
    // Taken out and put back: the gas takes its place in the name order, and the signal list that
    // the channel's samples and views follow takes the same.
    channel->RemoveSignal(stored->SignalName);
    channel->AddSignal(gas);
    project->SetModified(true);
    channel->ClearValues();
    channel->GetScriptLines() = MemoLines();
    project->UpdateAllViews(WM_DOC_REFRESH, true, nullptr);
}

void TViewSetupGasSignal::EditProzentEnter()
{
    TMixDocProject *project = MixProject();
    const TGasMixSetup *edited = Gas();
    double sum = 0;
    for (int i = 0; project && i < project->GetChannelCount(); ++i) {
        TDocGasLogger *channel = project->GetChannel(i);
        for (int g = 0; g < channel->GetSignalCount(); ++g)
            if (&channel->GetSignal(g) != edited)
                sum += channel->GetSignal(g).Percentage;
    }
    EditSumTo100->setText(TMixerTreeView::ShareText(100 - sum));
}

void TViewSetupGasSignal::ImgHintClick()
{
    // The help takes the place of a refusal's balloon.
    BalloonHintErrrorClose();
    platform::balloonHint(ImgHint, t(164), textOf(kShareHelp), 5000, platform::BalloonIcon::Info);
}

bool TViewSetupGasSignal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditProzent && event->type() == QEvent::FocusIn)
        EditProzentEnter();
    if (watched == cboSignals && event->type() == QEvent::EnabledChange && cboSignals->isEnabled() && m_sharesPending &&
        FunctionsKnown()) {
        m_sharesPending = false;
        ApplyShareRules(true);
    }
    if (watched == ImgHint && event->type() == QEvent::MouseButtonRelease) {
        ImgHintClick();
        return true;
    }
    return TViewSetupSignal::eventFilter(watched, event);
}
