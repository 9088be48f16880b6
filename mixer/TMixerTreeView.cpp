/*
 * Shows a mixer project as a tree whose root holds the operation mode node first and the channels
 * after it, each with its gases as leaves. A rebuild sets up the sum panel, lets the base build
 * the nodes, names them and then asks the bus for gas names not yet requested; the answer leads
 * back to the naming. Naming also writes the channel names into the project and tells the views
 * once when one changed. Menus are worked out from the mix mode each time they open, and saving
 * and opening are locked while a run is logging.
 */
#include "TMixerTreeView.h"

#include "CDeviceContainer.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "TDataloggerFrame.h"
#include "TDeviceJobs.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TMixDocProject.h"
#include "TViewSetupGas.h"
#include "TViewSetupGasSignal.h"
#include "TXViewOperationModeSetup.h"
#include "UiService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The gas short name of an instrument.
constexpr int kGasShortName = 34;
// The mode node's text in the total set-point mode (the meter reference mode has 1023).
constexpr TTextNo kTotalSetpointNode = textNo(1024);

// Tells whether the device container has an entry of this name; without a container nothing counts
// as listed. NameNodes and ReadGasNames rely on it: an unlisted channel is shown by its bare
// serial number, and its gas is not asked for.
bool listed(const QString &serial)
{
    if (!CDeviceContainer::hasInstance())
        return false;
    for (const TDeviceListEntry &e : CDeviceContainer::getInstance()->getDevices())
        if (e.name == serial)
            return true;
    return false;
}

} // namespace

TMixerTreeView::TMixerTreeView(QWidget *owner) : TProjectTreeView(owner)
{
    setObjectName(QStringLiteral("TMixerTreeView"));
    NoFreeDeviceText = textNo(1059);
    NewChannelText = textNo(1022);

    PanelSum = new QWidget(this);
    auto *sum = new QHBoxLayout(PanelSum);
    sum->setContentsMargins(4, 2, 4, 2);
    LabelSumOfGases = new QLabel(PanelSum);
    LabelSumOfGases->setObjectName(QStringLiteral("LabelSumOfGases"));
    QFont bold = LabelSumOfGases->font();
    bold.setBold(true);
    LabelSumOfGases->setFont(bold);
    sum->addWidget(LabelSumOfGases);

    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    ButtonOpen = new QPushButton(QStringLiteral("Öffnen"), buttons);
    ButtonOpen->setObjectName(QStringLiteral("ButtonOpen"));
    // Adding Speichern to this row's layout also makes the new button widget its parent, so it
    // moves there from wherever it was.
    row->addWidget(Speichern);
    row->addWidget(ButtonOpen, 1);
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout())) {
        outer->addWidget(PanelSum);
        outer->addWidget(buttons);
    }
    // A channel and a gas are edited by a click on their node: their menus offer no edit item.
    muiEditChannel->setVisible(false);
    muiEditSignal->setVisible(false);
    connect(Speichern, &QPushButton::clicked, this, [this] { SpeichernClick(); });
    connect(ButtonOpen, &QPushButton::clicked, this, [this] { ButtonOpenClick(); });
    // The popups are prepared on aboutToShow because their texts and enabled state depend on the
    // mode and the channels present at that moment.
    connect(pumSetupChannel, &QMenu::aboutToShow, this, [this] { pumSetupChannelPopup(); });
    connect(pumTreeView, &QMenu::aboutToShow, this, [this] { pumTreeViewPopup(); });
    connect(pumXSetup, &QMenu::aboutToShow, this, [this] { pumTreeViewPopup(); });
}

TViewSetupChannel *TMixerTreeView::NewSetupChannel(QWidget *area)
{
    auto *view = new TViewSetupGas(area);
    view->SetMixerTree(this);
    return view;
}

TViewSetupSignal *TMixerTreeView::NewSetupSignal(QWidget *area) { return new TViewSetupGasSignal(area); }

TViewXSetup *TMixerTreeView::NewXSetup(QWidget *area) { return new TXViewOperationModeSetup(area); }

// The unchecked cast here, and in the two getters below, holds because the New... overrides above
// create exactly these view types. A change there needs the same change here.
TViewSetupGas *TMixerTreeView::SetupGas() const { return static_cast<TViewSetupGas *>(SetupChannel()); }

TViewSetupGasSignal *TMixerTreeView::SetupGasSignal() const
{
    return static_cast<TViewSetupGasSignal *>(SetupSignal());
}

TXViewOperationModeSetup *TMixerTreeView::ModeSetup() const
{
    return static_cast<TXViewOperationModeSetup *>(XSetup());
}

TMixDocProject *TMixerTreeView::MixProject() const { return dynamic_cast<TMixDocProject *>(Document); }

// Anything that is not a mixer project, nullptr included, counts as total set-point mode, so
// callers can pass Document unchecked.
int TMixerTreeView::GetMixMode(const TDocument *project)
{
    const auto *mix = dynamic_cast<const TMixDocProject *>(project);
    return mix ? mix->GetMixMode() : int(MIX_MODE_TOTAL_SETPOINT);
}

void TMixerTreeView::SetDocument(TDocument *document)
{
    // The base goes first because MixProject() reads Document, and the mode view must be bound to
    // the new project.
    TProjectTreeView::SetDocument(document);
    if (TXViewOperationModeSetup *mode = ModeSetup())
        mode->Bind(MixProject(), this);
}

// Gives one to three decimals: 20.000 is cut to 20.0, 12.500 to 12.5, and 0.125 stays. The local
// decimal separator goes in last, since the loop looks for the point. A share below half a
// thousandth shows as 0.0.
QString TMixerTreeView::ShareText(double share)
{
    QString text = QString::number(share, 'f', 3);
    // "0.0##": the trailing zeros go, down to one decimal
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 2)
        text.chop(1);
    return text.replace(QLatin1Char('.'), platform::decimalSeparator());
}

void TMixerTreeView::SetLanguageTexts()
{
    TProjectTreeView::SetLanguageTexts();
    muiEditX->setText(t(1022));
    muiNewChannel->setText(t(1022));
    Speichern->setText(t(1039));
    ButtonOpen->setText(t(1040));
    // The project is saved with the tree's own button.
    Speichern->show();
    // Node names and the sum line contain language texts, so both are built again.
    NameNodes();
    ShowSum();
}

void TMixerTreeView::RebuildTree()
{
    ShowSumPanelForMode();
    TProjectTreeView::RebuildTree();
    // Without a channel the operation mode is what there is to set up.
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    // One child means that only the mode node is there.
    if (root && root->childCount() == 1)
        TreeView1->setCurrentItem(root->child(0));
    NameNodes();
    ReadGasNames();
}

// Builds the texts of all nodes and stores each channel's name in the project. A listed channel
// with ChannelIndex 1, serial M1 and gas N2 gets text 1264 followed by "2 N2: (M1)"; until its gas
// has been read, the part before the colon is empty. It can be called repeatedly: unchanged names
// cause no further message to the views.
void TMixerTreeView::NameNodes()
{
    TMixDocProject *project = MixProject();
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    if (!project || !root)
        return;
    const int mode = project->GetMixMode();
    // Any other mode leaves m_modeText as it was.
    if (mode == MIX_MODE_METER_REFERENCE)
        m_modeText = t(1023);
    else if (mode == MIX_MODE_TOTAL_SETPOINT)
        m_modeText = textOf(kTotalSetpointNode);
    bool renamed = false;
    root->setText(0, t(1006));
    if (root->childCount() > 0)
        root->child(0)->setText(0, m_modeText);
    // Starts at 1 because child 0 is the mode node.
    for (int i = 1; i < root->childCount(); ++i) {
        QTreeWidgetItem *node = root->child(i);
        auto *channel = dynamic_cast<TDocGasLogger *>(ChannelOf(node));
        if (!channel)
            continue;
        const QString serial = channel->GetPropertyText(QStringLiteral("SerialNumber"));
        QString name = t(1264) +
                       QString::number(channel->GetPropertyByName(QStringLiteral("ChannelIndex")).toInt() + 1);
        // The reference of the meter reference mode is the first channel.
        if (mode == MIX_MODE_METER_REFERENCE && i == 1)
            name = t(1037) + QLatin1Char('-') + t(1264).trimmed();
        if (listed(serial))
            name += QLatin1Char(' ') + m_gasNames.value(serial) + QStringLiteral(": (") + serial + QLatin1Char(')');
        else
            name = serial;
        // Compared before the new name is stored; afterwards the two would always be equal.
        renamed = renamed || channel->GetPropertyText(QStringLiteral("ChannelName")) != name;
        channel->SetPropertyByName(QStringLiteral("ChannelName"), name);
        node->setText(0, name);
        for (int g = 0; g < node->childCount(); ++g) {
            QTreeWidgetItem *leaf = node->child(g);
            // The gas is found through the name kept in the leaf's data role, as the visible text
            // is rewritten below with share and display name.
            const TGasMixSetup *gas = channel->FindSignal(leaf->data(0, SignalNameRole).toString());
            if (!gas)
                continue;
            QString text = IDTransformer.GetDisplayName(gas->SignalName);
            if (gas->Percentage > 0)
                text = ShareText(gas->Percentage) + QStringLiteral("% ") + text;
            leaf->setText(0, text);
        }
    }
    if (!renamed || m_renamePosted)
        return;
    // Several renamings before the event loop runs end in a single message. It is queued so that
    // the views are not updated in the middle of a rebuild, and the project is fetched again
    // because it may have been replaced by then.
    m_renamePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_renamePosted = false;
            if (TMixDocProject *mix = MixProject())
                mix->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        },
        Qt::QueuedConnection);
}

// Collects the listed serial numbers not asked for before and reads their gas names in one bus
// job. The nodes are already named at that point, and the completion names them again with the
// gases added.
void TMixerTreeView::ReadGasNames()
{
    TMixDocProject *project = MixProject();
    if (!project)
        return;
    QStringList serials;
    for (int i = 0; i < project->GetChannelCount(); ++i) {
        const QString serial = project->GetChannel(i)->GetPropertyText(QStringLiteral("SerialNumber"));
        if (listed(serial) && !m_gasNamesAsked.contains(serial))
            serials << serial;
    }
    if (serials.isEmpty())
        return;
    // Marked before the job is submitted, so a rebuild while it is pending does not request the
    // same names again.
    for (const QString &serial : std::as_const(serials))
        m_gasNamesAsked.insert(serial);
    // Shared by the job, which fills it, and the completion, which empties it into m_gasNames;
    // both can run after this method has returned. The job itself touches no tree state.
    auto read = std::make_shared<QHash<QString, QString>>();
    const bool handed = project->SubmitToBus(
        [serials, read] {
            for (const QString &serial : serials) {
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
                if (!device)
                    continue;
                // The try stands inside the loop so that one failing instrument does not cost the
                // others their names.
                try {
                    (*read)[serial] = devicejob::readText(device, kGasShortName);
                } catch (...) {
                    // A channel whose gas cannot be read is named without it.
                }
            }
        },
        this,
        [this, read](const TBusOutcome &) {
            --m_readsInFlight;
            for (auto it = read->cbegin(); it != read->cend(); ++it)
                m_gasNames[it.key()] = it.value();
            NameNodes();
        });
    // Counted only when the bus took the job, to match the count the completion takes off.
    if (handed)
        ++m_readsInFlight;
}

void TMixerTreeView::OnDocumentChanged(TMessage &message)
{
    TProjectTreeView::OnDocumentChanged(message);
    ShowSum();
}

void TMixerTreeView::Dispatch(TMessage &message)
{
    // Taken before the base gets the message by reference, so the test below does not depend on
    // what the base does with it.
    const int kind = message.Msg;
    TProjectTreeView::Dispatch(message);
    if (kind == WM_DOC_LOGGING_STARTED || kind == WM_DOC_LOGGING_STOPPED) {
        Speichern->setEnabled(kind == WM_DOC_LOGGING_STOPPED);
        ButtonOpen->setEnabled(kind == WM_DOC_LOGGING_STOPPED);
    }
}

// Only the two named modes switch the panel; any other leaves its visibility alone.
void TMixerTreeView::ShowSumPanelForMode()
{
    const int mode = GetMixMode(Document);
    if (mode == MIX_MODE_TOTAL_SETPOINT)
        PanelSum->show();
    else if (mode == MIX_MODE_METER_REFERENCE)
        PanelSum->hide();
    ShowSum();
}

double TMixerTreeView::SumOfShares() const
{
    TMixDocProject *project = MixProject();
    double sum = 0;
    for (int i = 0; project && i < project->GetChannelCount(); ++i)
        sum += project->GetChannel(i)->SumOfPercentages();
    return sum;
}

void TMixerTreeView::ShowSum()
{
    if (GetMixMode(Document) != MIX_MODE_TOTAL_SETPOINT)
        return;
    // Shares of 60 and 45 give 105 and turn the label red; exactly 100 stays black.
    const double sum = SumOfShares();
    // Shares that make more than the whole mixture, or less than nothing, are marked.
    LabelSumOfGases->setStyleSheet(sum > 100 || sum < 0 ? QStringLiteral("color: red")
                                                        : QStringLiteral("color: black"));
    LabelSumOfGases->setText(SLanguageManager::getText(1008) + QLatin1Char(' ') + ShareText(sum) +
                             QStringLiteral(" %"));
}

void TMixerTreeView::pumTreeViewPopup()
{
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    // With one child or none under the root there is no channel yet, so the next one added would
    // be the meter.
    const bool firstChannel = GetMixMode(Document) != MIX_MODE_TOTAL_SETPOINT && root && root->childCount() <= 1;
    // In the meter reference mode the first channel is the meter.
    const QString caption = firstChannel ? t(1022) + QStringLiteral(" (") + t(1037) + QLatin1Char(')') : t(1022);
    muiNewChannel->setText(caption);
    muiEditX->setText(caption);
}

// Decides whether another gas may be added to the current channel. In the meter reference mode the
// first channel takes a gas while it has none and is locked at one; a later channel is still open
// with one and locked at two.
void TMixerTreeView::pumSetupChannelPopup()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    TDocDataLogger *channel = ChannelOf(node);
    if (!channel)
        return;
    const int gases = channel->GetSignalCount();
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    // Index 1 is the first channel, behind the mode node.
    const bool first = root && root->indexOfChild(node) == 1;
    bool enabled = gases <= 1;
    switch (GetMixMode(Document)) {
    case MIX_MODE_METER_REFERENCE:
        // The meter measures one gas.
        enabled = first && gases > 0 ? false : gases != 2;
        break;
    case 2: enabled = gases != 2; break;
    default: break;
    }
    muiAddSignal->setEnabled(enabled);
}

// Returns true when the device kind suits the mode, otherwise shows the reason and returns false.
// The count includes the mode node: in the meter reference mode, 2 children mean one channel,
// where a controller is refused, and 3 mean two channels, where anything but a controller is
// refused. The total set-point mode accepts controllers only.
bool TMixerTreeView::CheckDeviceForMixMode(bool controller)
{
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    const int children = root ? root->childCount() : 0;
    TTextNo refusal;
    switch (GetMixMode(Document)) {
    case MIX_MODE_TOTAL_SETPOINT:
        if (!controller)
            refusal = textNo(1017);
        break;
    case MIX_MODE_METER_REFERENCE:
        if (children == 2 && controller)
            refusal = textNo(1018);
        else if (children == 3 && !controller)
            refusal = textNo(1017);
        break;
    default: break;
    }
    if (refusal.isNone())
        return true;
    platform::messageBox(this, textOf(refusal), t(103), platform::MsgButtons::Ok);
    return false;
}

void TMixerTreeView::DeleteAllChannels()
{
    // The setup views are put away before the channels they may be showing are deleted. This
    // happens even when a running mix then prevents the deletion.
    HideSetupViews();
    TMixDocProject *project = MixProject();
    if (!project || project->IsRunActive())
        return;
    project->DeleteAllChannels();
    // Set before the views are told, so that they already find the project modified.
    project->SetModified(true);
    project->UpdateAllViews(WM_DOC_REFRESH, true, nullptr);
    project->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
}

// Climbs the parent chain and asks the nearest data-logger frame to open a file; without such a
// frame the click does nothing.
void TMixerTreeView::ButtonOpenClick()
{
    // Opening replaces this tree: it runs once this click's handling has returned.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *frame = qobject_cast<TDataloggerFrame *>(w)) {
            // Becomes null if the frame is destroyed before the queued call runs.
            QPointer<TDataloggerFrame> target(frame);
            QMetaObject::invokeMethod(
                frame,
                [target] {
                    if (target)
                        target->OpenFileClicked();
                },
                Qt::QueuedConnection);
            return;
        }
}
