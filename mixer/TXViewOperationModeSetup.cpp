#include "TXViewOperationModeSetup.h"

#include "SLanguageManager.h"
#include "TBalloonMark.h"
#include "TMixDocProject.h"
#include "TMixerTreeView.h"
#include "UiService.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QString t(int n) { return SLanguageManager::getText(n); }
} // namespace

TXViewOperationModeSetup::TXViewOperationModeSetup(QWidget *owner) : TViewXSetup(owner)
{
    m_mark = new TBalloonMark(this);
    auto *group = new QGroupBox(QStringLiteral("Mixer-Betriebsmodi"), this);
    GroupBoxBetriebsModi = group;
    auto *row = new QHBoxLayout(group);
    LabelMischerTyp = new QLabel(QStringLiteral("Mischer-Typ"), group);
    ComboBoxTyp = new QComboBox(group);
    ComboBoxTyp->addItems({QStringLiteral("Gesamtsollwert"), QStringLiteral("Referenzmessung")});
    ImgHint = new QLabel(QStringLiteral("?"), group);
    ImgHint->setCursor(Qt::PointingHandCursor);
    ImgHint->installEventFilter(this);
    row->addWidget(LabelMischerTyp);
    row->addWidget(ComboBoxTyp, 1);
    row->addWidget(ImgHint);
    // The type comes first: it decides what the channels may be. The page holds one group more than
    // the data logger's in the same room, so groups stand side by side where they are short: the type
    // beside the chart's span, the kind of run beside the sample rate.
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout())) {
        auto *top = new QHBoxLayout;
        outer->removeWidget(gbxVisual);
        top->addWidget(group, 1);
        top->addWidget(gbxVisual, 1);
        outer->insertLayout(0, top);
    }
    if (auto *settings = qobject_cast<QVBoxLayout *>(gbxDataLogXSettings->layout())) {
        auto *first = new QHBoxLayout;
        settings->removeWidget(rgpLogTimeType);
        settings->removeWidget(gbxSampleRate);
        first->addWidget(rgpLogTimeType, 1);
        first->addWidget(gbxSampleRate, 1);
        settings->insertLayout(0, first);
    }
}

TMixDocProject *TXViewOperationModeSetup::MixProject() const { return dynamic_cast<TMixDocProject *>(Document); }

void TXViewOperationModeSetup::Bind(TMixDocProject *project, TMixerTreeView *tree)
{
    m_tree = tree;
    SetDocument(project);
}

void TXViewOperationModeSetup::SetLanguageTexts()
{
    TViewXSetup::SetLanguageTexts();
    static_cast<QGroupBox *>(GroupBoxBetriebsModi)->setTitle(t(1010));
    LabelMischerTyp->setText(t(1007));
    const QSignalBlocker block(ComboBoxTyp);
    const int index = ComboBoxTyp->currentIndex();
    ComboBoxTyp->clear();
    ComboBoxTyp->addItems({t(1008), t(1009)});
    ComboBoxTyp->setCurrentIndex(index);
}

void TXViewOperationModeSetup::UpdateView()
{
    TViewXSetup::UpdateView();
    TMixDocProject *project = MixProject();
    if (!project)
        return;
    int mode = project->GetMixMode();
    // A mode the list does not offer (a damaged file) shows as the first.
    if (mode < 0 || mode > 1)
        mode = MIX_MODE_TOTAL_SETPOINT;
    const QSignalBlocker block(ComboBoxTyp);
    ComboBoxTyp->setCurrentIndex(mode);
    UpdateEnabling();
}

void TXViewOperationModeSetup::Apply()
{
    TMixDocProject *project = MixProject();
    if (!project)
        return;
    // The mode is stored before the run settings, whose change tells the views (the tree's rebuild
    // names the mode node).
    project->SetProperty(TMixDocProject::PROP_MIX_MODE, ComboBoxTyp->currentIndex());
    TViewXSetup::Apply();
}

bool TXViewOperationModeSetup::CheckModeChange()
{
    TMixDocProject *project = MixProject();
    const int chosen = ComboBoxTyp->currentIndex();
    if (chosen < 0) {
        // Red until the balloon closes.
        m_mark->Refuse(ComboBoxTyp, t(103), t(1011));
        return false;
    }
    if (!project)
        return false;
    const int old = project->GetMixMode();
    if (chosen == old || project->GetChannelCount() < 1)
        return true;
    TTextNo question;
    if (old == MIX_MODE_TOTAL_SETPOINT)
        question = textNo(1034);
    else if (old == MIX_MODE_METER_REFERENCE)
        question = textNo(1036);
    else
        return true;
    const platform::MsgAnswer answer = platform::messageBox(QApplication::activeWindow(),
                                                            textOf(question) + QLatin1Char('\n') + t(1033), t(1032),
                                                            platform::MsgButtons::YesNo, platform::MsgIcon::Question);
    if (answer == platform::MsgAnswer::Yes) {
        // The channels go; the next save finds none and stores the new type.
        if (m_tree)
            m_tree->DeleteAllChannels();
        // The views re-read the project as the channels go: the choice stays for the next save.
        const QSignalBlocker block(ComboBoxTyp);
        ComboBoxTyp->setCurrentIndex(chosen);
        return false;
    }
    platform::messageBox(QApplication::activeWindow(), t(1035), t(164), platform::MsgButtons::Ok,
                         platform::MsgIcon::Information);
    return true;
}

void TXViewOperationModeSetup::btnSaveXClick()
{
    if (!CheckModeChange())
        return;
    Apply();
    HideView();
    if (m_tree)
        m_tree->ShowSumPanelForMode();
}

void TXViewOperationModeSetup::BalloonHintErrrorClose() { m_mark->BalloonClosed(); }

void TXViewOperationModeSetup::ImgHintClick()
{
    // The description takes the place of a refusal's balloon.
    BalloonHintErrrorClose();
    const int index = ComboBoxTyp->currentIndex();
    const QString text = index == 0 ? t(1012) : index == 1 ? t(1013) : t(1014);
    platform::balloonHint(ComboBoxTyp, t(164), text, 5000, platform::BalloonIcon::Info);
}

bool TXViewOperationModeSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImgHint && event->type() == QEvent::MouseButtonRelease) {
        ImgHintClick();
        return true;
    }
    return TViewXSetup::eventFilter(watched, event);
}
