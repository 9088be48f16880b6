/*
 * Turns the selection in the project tree into an editable form, then writes the form back to that
 * channel of the project. UpdateView rebuilds the instrument list from the device container,
 * removes the instruments other channels use, selects the channel's own and remembers its serial
 * number in ChannelSerial. Apply later finds the channel again by that remembered serial, so a
 * refresh has to come before a save. Tag names arrive separately: a bus job reads them, and its
 * completion rewrites the texts of the listed entries in place. Save and Cancel both end in
 * HideAndReleaseTree, which gives the tree back to the user.
 */
#include "TViewSetupChannel.h"

#include "CDeviceContainer.h"
#include "SLanguageManager.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TSetupRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

using namespace setuprules;

namespace {
QString t(int n) { return SLanguageManager::getText(n); }
const QString kNewChannel = QStringLiteral("Neuer Kanal");

TDeviceList listedDevices()
{
    // Without a device container the result is an empty list, so the loops over it do nothing and
    // no instrument is offered.
    return CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance()->getDevices() : TDeviceList();
}
} // namespace

TViewSetupChannel::TViewSetupChannel(QWidget *owner) : TView(owner)
{
    auto *outer = new QVBoxLayout(this);
    Group = new QGroupBox(this);
    outer->addWidget(Group);
    auto *inner = new QHBoxLayout(Group);
    lstDevice = new QListWidget(Group);
    inner->addWidget(lstDevice, 2);
    auto *side = new QVBoxLayout;
    inner->addLayout(side, 1);
    Image2 = new QLabel(Group);
    side->addWidget(Image2);
    memDescription = new QPlainTextEdit(Group);
    memDescription->setReadOnly(true);
    memDescription->setPlainText(
        QStringLiteral("Geräte, die schon einem Kanal zugeordnet sind, werden nicht gezeigt."));
    side->addWidget(memDescription);
    chkChannelVisible = new QCheckBox(Group);
    chkChannelVisible->setChecked(true);
    // Adding the box to the outer layout makes this view its parent instead of Group, so it stands
    // below the group and not inside it.
    outer->addWidget(chkChannelVisible);
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    btnSave = new QPushButton(this);
    btnCancel = new QPushButton(this);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSave);

    connect(lstDevice, &QListWidget::itemClicked, this, [this] { lstDeviceClick(); });
    connect(lstDevice, &QListWidget::itemDoubleClicked, this, [this] { OnDblClick(); });
    // The lambda calls the virtual btnSaveClick, so a derived view's override runs for the button,
    // and for a double click through OnDblClick as well.
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TViewSetupChannel::~TViewSetupChannel() = default;

// Null both without a document and with a document of another type; callers test for it before
// using the project.
TDocDataLoggerProject *TViewSetupChannel::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }

void TViewSetupChannel::SetProjectAndTree(TDocDataLoggerProject *project, QTreeWidget *tree)
{
    // Goes to the base class directly: this class's own SetDocument would already refresh with the
    // previously bound tree. The tree is set first, then a single UpdateView sees both.
    TView::SetDocument(project);
    TreeControl = tree;
    UpdateView();
}

void TViewSetupChannel::SetDocument(TDocument *document)
{
    // Until a tree is bound there is no selected channel to show, so the refresh is left to
    // SetProjectAndTree.
    TView::SetDocument(document);
    if (TreeControl)
        UpdateView();
}

void TViewSetupChannel::SetLanguageTexts()
{
    Group->setTitle(t(377));
    btnCancel->setText(t(172));
    btnSave->setText(t(320));
    chkChannelVisible->setText(t(378));
    memDescription->setPlainText(t(379) + QStringLiteral("\n\n") + t(380));
}

void TViewSetupChannel::Dispatch(TMessage &message)
{
    // A document change is taken but does not rebuild the list, so the user's choice in the form
    // survives it. Other messages are marked as ignored.
    if (message.Msg == WM_DOC_CHANGED)
        OnDocumentChanged(message);
    else
        message.ignore();
}

void TViewSetupChannel::OnDocumentChanged(TMessage &) {}

TDocDataLogger *TViewSetupChannel::ChannelOfNode(QTreeWidgetItem *node) const
{
    TDocDataLoggerProject *project = Project();
    if (!project || !node)
        return nullptr;
    // A node with a grandparent lies below a channel node; one step up reaches the channel.
    if (node->parent() && node->parent()->parent())
        node = node->parent(); // a signal node: its channel
    QTreeWidgetItem *root = node->parent();
    if (!root)
        return nullptr;
    const int place = root->indexOfChild(node);
    if (place <= 0)
        return nullptr; // the X-axis settings node
    // the node's data names its channel; only a channel the project holds counts
    const QVariant data = node->data(0, Qt::UserRole);
    void *named = nullptr;
    if (data.canConvert<TDocDataLogger *>())
        named = data.value<TDocDataLogger *>();
    else if (data.canConvert<void *>())
        named = data.value<void *>();
    // The stored pointer is only compared with the project's channels and not dereferenced, so one
    // left over from a deleted channel yields null. It does not fall back to the node's place,
    // which could name a different channel.
    if (named) {
        for (int i = 0; i < project->GetChannelCount(); ++i)
            if (project->GetChannel(i) == named)
                return project->GetChannel(i);
        return nullptr;
    }
    // Child 0 is the X-axis node, so places run one ahead of channel indexes: a node without data
    // at place 2 stands for channel 1.
    return project->GetChannel(place - 1);
}

QString TViewSetupChannel::SerialOf(const QString &entry) const { return SerialOfEntry(entry); }

QListWidgetItem *TViewSetupChannel::SelectedEntry() const
{
    // the chosen entry is the selected one: the list's focus marks an entry without choosing it
    const QList<QListWidgetItem *> selected = lstDevice->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

TDocDataLogger *TViewSetupChannel::SelectedChannel() const
{
    return TreeControl ? ChannelOfNode(TreeControl->currentItem()) : nullptr;
}

QStringList TViewSetupChannel::OfferedInstruments() const
{
    QStringList entries;
    for (const TDeviceListEntry &e : listedDevices()) {
        // A tag name not read yet comes out of the hash as an empty string; an empty entry means
        // the instrument is not offered.
        const QString entry = InstrumentEntry(deviceTypeNumber(e.type), e.name, m_tagNames.value(e.name));
        if (!entry.isEmpty())
            entries << DecorateEntry(e.name, entry);
    }
    return entries;
}

void TViewSetupChannel::UpdateView()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    lstDevice->clear();
    lstDevice->addItems(OfferedInstruments());
    // only the channel's own instrument is chosen (below), never one the list happens to start with
    lstDevice->clearSelection();
    ReadTagNames();
    TDocDataLogger *channel = SelectedChannel();
    if (!channel) {
        btnSave->setEnabled(SelectedEntry() != nullptr);
        return;
    }
    ChannelSerial = channel->GetPropertyText(QStringLiteral("SerialNumber"));

    // the instruments that the tree's other channels use are not offered
    QSet<QString> used;
    if (QTreeWidgetItem *root = TreeControl->topLevelItem(0))
        for (int i = 1; i < root->childCount(); ++i)
            if (TDocDataLogger *other = ChannelOfNode(root->child(i)))
                used << other->GetPropertyText(QStringLiteral("SerialNumber"));
    // Runs from the bottom up because taking a row shifts the later ones. The set also holds the
    // edited channel's own serial, hence the first test: with channels A (edited) and B and a list
    // of A, B, C, only B goes. takeItem hands over ownership, so the item is deleted here.
    for (int row = lstDevice->count() - 1; row >= 0; --row) {
        const QString serial = SerialOf(lstDevice->item(row)->text());
        if (serial != ChannelSerial && used.contains(serial))
            delete lstDevice->takeItem(row);
    }
    for (int row = 0; row < lstDevice->count(); ++row)
        if (SerialOf(lstDevice->item(row)->text()) == ChannelSerial)
            lstDevice->setCurrentRow(row);
    btnSave->setEnabled(SelectedEntry() != nullptr);
    chkChannelVisible->setChecked(channel->GetPropertyByName(QStringLiteral("ChannelOnOff")).toBool());
}

void TViewSetupChannel::ReadTagNames()
{
    QStringList serials;
    for (const TDeviceListEntry &e : listedDevices())
        if (OffersDependOnFunctions(deviceTypeNumber(e.type)))
            serials << e.name;
    if (serials.isEmpty())
        return;
    const enumOrderID tagName = IDTransformer.GetOrderID(QStringLiteral("TagName"));
    // Shared by the bus job, which fills it, and the completion, which copies it into m_tagNames;
    // the job itself touches no member of the view.
    auto read = std::make_shared<QHash<QString, QString>>();
    const bool handed = SubmitToProjectBus(
        Project(),
        [serials, tagName, read] {
            for (const QString &serial : serials) {
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
                if (!device)
                    continue;
                // an instrument that cannot tell its tag name is still offered, without a name
                const TReadResult name = device->readChecked(tagName, true);
                if (name.answered())
                    (*read)[serial] = name.value;
            }
        },
        this,
        [this, read](const TBusOutcome &) {
            // Counted down whatever the outcome. Serials without an answer are missing from the
            // result, so a name read earlier stays.
            --m_readsInFlight;
            for (auto it = read->begin(); it != read->end(); ++it)
                m_tagNames[it.key()] = it.value();
            ShowTagNames();
        });
    if (handed)
        ++m_readsInFlight;
}

void TViewSetupChannel::ShowTagNames()
{
    QHash<QString, int> kinds;
    for (const TDeviceListEntry &e : listedDevices())
        kinds[e.name] = deviceTypeNumber(e.type);
    // Only texts change, so rows, their order and the selection stay as they are. The serial is
    // recovered from the old text, which is why a decorated entry must still yield it through
    // SerialOf.
    for (int row = 0; row < lstDevice->count(); ++row) {
        QListWidgetItem *item = lstDevice->item(row);
        const QString serial = SerialOf(item->text());
        if (kinds.contains(serial))
            item->setText(
                DecorateEntry(serial, InstrumentEntry(kinds.value(serial), serial, m_tagNames.value(serial))));
    }
}

void TViewSetupChannel::Apply()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    TView::Apply();
    // The lookup needs the serial from before the save; ChannelSerial moves to the new one only
    // after AssignInstrument has returned.
    TDocDataLogger *channel = project->GetChannelBySerial(ChannelSerial);
    if (!channel)
        return;
    if (QListWidgetItem *item = SelectedEntry()) {
        const QString serial = SerialOf(item->text());
        if (serial != ChannelSerial) {
            try {
                channel->AssignInstrument(serial);
                ChannelSerial = serial;
            } catch (...) {
                // the channel keeps the instrument it had
            }
        }
    }
    // Also reached when the assignment threw, so the on/off switch is stored even if the
    // instrument stays the old one.
    channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, chkChannelVisible->isChecked());
    project->UpdateAllViews(WM_DOC_REFRESH, true, nullptr);
}

void TViewSetupChannel::ShowForChannel()
{
    TView::ShowView();
    TDocDataLogger *channel = SelectedChannel();
    const QString serial = channel ? channel->GetPropertyText(QStringLiteral("SerialNumber")) : ChannelSerial;
    // The placeholder name serves as serial number until an instrument is assigned, which is how a
    // channel just created is recognised.
    btnCancel->setVisible(serial == kNewChannel);
}

void TViewSetupChannel::HideAndReleaseTree()
{
    TView::HideView();
    if (TreeControl)
        TreeControl->setEnabled(true);
}

void TViewSetupChannel::lstDeviceClick() { btnSave->setEnabled(SelectedEntry() != nullptr); }

void TViewSetupChannel::OnDblClick() { btnSaveClick(); }

void TViewSetupChannel::btnSaveClick()
{
    // The button is disabled without a selection, but a direct call can still get here; the view
    // then stays open and nothing is stored.
    if (!SelectedEntry()) {
        platform::messageBox(this, t(160), t(103), platform::MsgButtons::Ok, platform::MsgIcon::None);
        return;
    }
    Apply();
    HideAndReleaseTree();
}

void TViewSetupChannel::btnCancelClick()
{
    TDocDataLoggerProject *project = Project();
    if (project) {
        // Only a channel still carrying the placeholder serial is deleted; cancelling for an
        // existing channel leaves it in the project and discards the form's edits.
        if (project->HasChannel(kNewChannel)) {
            project->DeleteChannel(kNewChannel);
            if (onNewChannelCancelled)
                onNewChannelCancelled();
        }
        project->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    }
    HideAndReleaseTree();
}
