/*
 * Shows a data-logger project as a tree, with the project at the root, the X axis as its first
 * child, then the channels with their signals, and opens the setup view that fits the chosen node.
 * CreateSetupViews has to run before SetDocument, because SetDocument registers with the project
 * just the setup views that exist by then. Changes flow back as document messages: Dispatch leads
 * them to OnDocumentChanged, which rebuilds the tree from the project. The click and menu handlers
 * act on the tree's current node, so the selection is shared state, and a rebuild moves it to the
 * last channel. While a channel or signal view is open the tree is disabled, and HideSetupViews
 * gives it free again.
 */
#include "TProjectTreeView.h"

#include "TMenuClickGuard.h"

#include "AppPaths.h"
#include "SLanguageManager.h"
#include "TBaseFrame.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TViewSetupChannel.h"
#include "TViewSetupSignal.h"
#include "TViewXSetup.h"
#include "UiService.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Serves as the serial number of a channel that has no instrument yet, so it is a key and not a
// translated text. AddChannel refuses a second one, and HasChannel(kNewChannel) tells whether the
// new channel is still unsaved.
const QString TProjectTreeView::kNewChannel = QStringLiteral("Neuer Kanal");
// The name under which muiAddSignalClick adds a signal and finds it again after the tree was
// rebuilt.
const QString TProjectTreeView::kNewSignal = QStringLiteral("Neues Signal");
// The order matters: FreeSignalColour hands out the first entry that no signal of the channel
// uses.
const std::int32_t TProjectTreeView::kChannelColours[8] = {0xFF0000, 0x008000, 0x0000FF, 0xFF00FF,
                                                           0x000000, 0xC0C0C0, 0x800080, 0x00FF00};

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// A state image of the program folder; a picture that cannot be read leaves an empty image and is
// named in missing (the frame tells the user).
QIcon stateImage(const QString &name, QStringList &missing)
{
    // The parts are joined without a separator, so the path is right only if resourcesFolder ends
    // with one.
    const QString path = platform::resourcesFolder() + QStringLiteral("Images/") + name;
    QPixmap picture;
    if (!picture.load(path)) {
        missing << path;
        return QIcon();
    }
    return QIcon(picture);
}

// The node keeps a bare pointer and owns nothing. A void pointer has lost its type, so it must be
// cast back to exactly the type it was stored from, as ChannelOf does for channels.
QVariant reference(const void *data) { return QVariant::fromValue(const_cast<void *>(data)); }

} // namespace

// Tries the palette in order against the channel's signals. With 0xFF0000 and 0x0000FF in use the
// result is 0x008000, the second entry; with all eight in use it is NoColour. Colours used in
// other channels do not count.
std::int32_t TProjectTreeView::FreeSignalColour(TDocDataLogger &channel)
{
    for (std::int32_t colour : kChannelColours) {
        bool taken = false;
        for (int i = 0; i < channel.GetSignalCount() && !taken; ++i)
            taken = channel.GetSignal(i)->Colour == colour;
        if (!taken)
            return colour;
    }
    return TSignalSetup::NoColour;
}

TProjectTreeView::TProjectTreeView(QWidget *owner) : TView(owner)
{
    setObjectName(QStringLiteral("TProjectTreeView"));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setIndentation(10);
    TreeView1->setRootIsDecorated(false);
    // The tree is always open in full: no node shows a button to fold it.
    TreeView1->setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    TreeView1->setItemsExpandable(false);
    TreeView1->setExpandsOnDoubleClick(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TreeView1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With this policy Qt emits customContextMenuRequested, which the constructor connects to
    // TreeView1ContextPopup.
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Sizing the column to its contents, with no stretching of the last section, lets long names
    // run past the edge, where the horizontal scroll bar reaches them.
    TreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TreeView1->header()->setStretchLastSection(false);

    Speichern = new QPushButton(QStringLiteral("Speichern"), this);
    Speichern->setObjectName(QStringLiteral("Speichern"));
    // The frame's file menu saves the project; the button is not offered.
    Speichern->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeView1, 1);
    layout->addWidget(Speichern);

    auto menu = [this](const char *name) {
        auto *m = new QMenu(this);
        m->setObjectName(QLatin1String(name));
        TMenuClickGuard::guard(m);
        return m;
    };
    // The action starts without a text, which SetLanguageTexts fills in. The member function
    // pointer is captured by value, so the connection outlives this local lambda.
    auto item = [this](QMenu *m, const char *name, void (TProjectTreeView::*handler)()) {
        QAction *action = m->addAction(QString());
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    pumTreeView = menu("pumTreeView");
    muiNewChannel = item(pumTreeView, "muiNewChannel", &TProjectTreeView::muiNewChannelClick);
    pumSetupChannel = menu("pumSetupChannel");
    muiEditChannel = item(pumSetupChannel, "muiEditChannel", &TProjectTreeView::muiEditChannelClick);
    muiDeleteChannel = item(pumSetupChannel, "muiDeleteChannel", &TProjectTreeView::muiDeleteChannelClick);
    muiAddSignal = item(pumSetupChannel, "muiAddSignal", &TProjectTreeView::muiAddSignalClick);
    pumSetupSignal = menu("pumSetupSignal");
    muiEditSignal = item(pumSetupSignal, "muiEditSignal", &TProjectTreeView::muiEditSignalClick);
    muiDeleteSignal = item(pumSetupSignal, "muiDeleteSignal", &TProjectTreeView::muiDeleteSignalClick);
    pumXSetup = menu("pumXSetup");
    muiEditX = item(pumXSetup, "muiEditX", &TProjectTreeView::muiEditXClick);

    const QIcon disabled = stateImage(QStringLiteral("TreeNodeDisabled.bmp"), m_missingPictures);
    // The position is the state index used by SetStateImage: 0 no picture, 1 enabled, 2 disabled,
    // 3 the project root. Entries 2 and 3 share one loaded icon, so a missing file is reported
    // once and not twice.
    ImageList1 = {QIcon(), stateImage(QStringLiteral("TreeNodeEnabled.bmp"), m_missingPictures), disabled, disabled};

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { TreeView1ContextPopup(pos); });
}

// The views are children of the area passed to CreateSetupViews, so Qt would not delete them
// together with this widget. Deleting a null pointer does nothing, which covers a tree whose setup
// views were never made.
TProjectTreeView::~TProjectTreeView()
{
    // The setup views lie over the run panel, outside the tree, but they go with it.
    delete m_setupChannel.data();
    delete m_setupSignal.data();
    delete m_xSetup.data();
}

// Builds the three setup views on area and leaves them hidden. The tree itself is hidden meanwhile
// and shown at the end, once views and texts are in place.
void TProjectTreeView::CreateSetupViews(QWidget *area)
{
    hide();
    m_setupChannel = NewSetupChannel(area);
    m_setupSignal = NewSetupSignal(area);
    m_setupSignal->SetLanguageTexts();
    m_xSetup = NewXSetup(area);
    auto *grid = qobject_cast<QGridLayout *>(area ? area->layout() : nullptr);
    for (TView *view :
         {static_cast<TView *>(m_setupChannel), static_cast<TView *>(m_setupSignal), static_cast<TView *>(m_xSetup)}) {
        // A setup view lies over the run panel and hides it where it lies.
        view->setAutoFillBackground(true);
        // All three share one cell and so lie on top of each other; the handlers call raise() to
        // bring the wanted one to the front. Without a grid layout the views are still made, just
        // not placed.
        if (grid)
            grid->addWidget(view, 0, 0);
        view->HideView();
    }
    // A cancelled channel must withdraw the request for its first signal. Otherwise the next
    // document change would find the placeholder gone and add a signal to an unrelated channel.
    m_setupChannel->onNewChannelCancelled = [this] { PendingAddSignal = false; };
    m_setupSignal->SetTreeControl(TreeView1);
    SetLanguageTexts();
    ShowView();
}

TViewSetupChannel *TProjectTreeView::NewSetupChannel(QWidget *area) { return new TViewSetupChannel(area); }
TViewSetupSignal *TProjectTreeView::NewSetupSignal(QWidget *area) { return new TViewSetupSignal(area); }
TViewXSetup *TProjectTreeView::NewXSetup(QWidget *area) { return new TViewXSetup(area); }

TViewSetupChannel *TProjectTreeView::SetupChannel() const { return m_setupChannel; }
TViewSetupSignal *TProjectTreeView::SetupSignal() const { return m_setupSignal; }
TViewXSetup *TProjectTreeView::XSetup() const { return m_xSetup; }

// Null without a document or with one of another kind, so callers have to test the result.
TDocDataLoggerProject *TProjectTreeView::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }

// The base class takes the document first, because Project() reads it from there. A document that
// is no project empties the tree and hands null to the channel and X views. The signal view gets
// its project later, through SetSignal.
void TProjectTreeView::SetDocument(TDocument *document)
{
    TView::SetDocument(document);
    TDocDataLoggerProject *project = Project();
    if (m_setupChannel)
        m_setupChannel->SetProjectAndTree(project, TreeView1);
    if (m_xSetup)
        m_xSetup->SetDocument(project);
    if (project)
        for (TView *view : {static_cast<TView *>(m_xSetup), static_cast<TView *>(m_setupChannel),
                            static_cast<TView *>(m_setupSignal)})
            if (view)
                project->AddView(view);
    RebuildTree();
}

// Renames the existing nodes in place instead of rebuilding, which keeps the selection. XNodeLabel
// is stored because RebuildTree needs it for later trees.
void TProjectTreeView::SetLanguageTexts()
{
    muiAddSignal->setText(t(405));
    muiDeleteChannel->setText(t(406));
    muiDeleteSignal->setText(t(406));
    muiEditChannel->setText(t(407));
    muiEditSignal->setText(t(407));
    muiEditX->setText(t(408));
    muiNewChannel->setText(t(408));
    XNodeLabel = t(410);
    Speichern->setText(t(979));
    Speichern->hide();
    for (TView *view :
         {static_cast<TView *>(m_setupChannel), static_cast<TView *>(m_setupSignal), static_cast<TView *>(m_xSetup)})
        if (view)
            view->SetLanguageTexts();
    if (QTreeWidgetItem *root = TreeView1->topLevelItem(0)) {
        root->setText(0, t(409));
        // Child 0 is the X node, since RebuildTree adds it before any channel.
        if (root->childCount() > 0)
            root->child(0)->setText(0, XNodeLabel);
        // The signals are named in the language now chosen.
        for (int c = 0; c < root->childCount(); ++c)
            for (int i = 0; i < root->child(c)->childCount(); ++i) {
                // The leaf's text is a translated display name, so the new one is derived from the
                // signal name kept under SignalNameRole. Channel nodes keep their text, which is
                // built from index and serial number.
                QTreeWidgetItem *leaf = root->child(c)->child(i);
                if (KindOf(leaf) == NodeSignal)
                    leaf->setText(0, IDTransformer.GetDisplayName(leaf->data(0, SignalNameRole).toString()));
            }
    }
}

void TProjectTreeView::UpdateView() { RebuildTree(); }

void TProjectTreeView::OnDocumentChanged(TMessage &)
{
    if (!Project())
        return;
    // The rebuild must come before the posted addition: it selects the last channel, which is
    // where a new one is appended, and muiAddSignalClick adds to the selected channel.
    RebuildTree();
    // A new channel gets its first signal once it was saved: while it still carries the placeholder
    // the change came from elsewhere. The addition runs after the handler that saved the channel has
    // closed its view, or that view's closing would give the tree free under the signal view.
    if (PendingAddSignal && !Project()->HasChannel(kNewChannel) && !m_addSignalPosted) {
        // Cleared before posting, so that a second message straight after, such as WM_DOC_CHANGED
        // following WM_DOC_REFRESH, does not post another addition. m_addSignalPosted also blocks
        // one if the request is raised again before the posted call has run.
        PendingAddSignal = false;
        m_addSignalPosted = true;
        // Giving this as the context makes Qt drop the queued call if the view is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_addSignalPosted = false;
                muiAddSignalClick();
            },
            Qt::QueuedConnection);
    }
}

// Messages handled here do not reach the base class. A starting run locks the whole tree, so its
// nodes take no clicks until the stop message.
void TProjectTreeView::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_DOC_CHANGED:
    case WM_DOC_REFRESH: OnDocumentChanged(message); break;
    case WM_DOC_LOGGING_STARTED: TreeView1->setEnabled(false); break;
    case WM_DOC_LOGGING_STOPPED: TreeView1->setEnabled(true); break;
    default: TView::Dispatch(message); break;
    }
}

void TProjectTreeView::SetTreeEnabled(bool enabled) { TreeView1->setEnabled(enabled); }

// The index is stored beside the icon because an icon cannot tell which state it stands for. An
// index outside the list gives an empty icon.
void TProjectTreeView::SetStateImage(QTreeWidgetItem *node, int index) const
{
    node->setData(0, StateImageRole, index);
    node->setIcon(0, ImageList1.value(index));
}

void TProjectTreeView::AddChannelNode(QTreeWidgetItem *root, TDocDataLogger *channel)
{
    const bool on = channel->GetPropertyByName(QStringLiteral("ChannelOnOff")).toBool();
    auto *node = new QTreeWidgetItem(root);
    // ChannelIndex counts from 0 and the label from 1, so index 0 reads "CH 1:".
    node->setText(0, QStringLiteral("CH %1: %2")
                         .arg(channel->GetPropertyByName(QStringLiteral("ChannelIndex")).toInt() + 1)
                         .arg(channel->GetPropertyText(QStringLiteral("SerialNumber"))));
    node->setData(0, Qt::UserRole, reference(channel));
    node->setData(0, KindRole, int(NodeChannel));
    SetStateImage(node, on ? 1 : 2);
    for (int i = 0; i < channel->GetSignalCount(); ++i) {
        TSignalSetup *signal = channel->GetSignal(i);
        auto *leaf = new QTreeWidgetItem(node);
        leaf->setText(0, IDTransformer.GetDisplayName(signal->SignalName));
        leaf->setData(0, Qt::UserRole, reference(signal));
        leaf->setData(0, KindRole, int(NodeSignal));
        leaf->setData(0, SignalNameRole, signal->SignalName);
        // A signal looks enabled only if its channel is on as well: a visible signal in a channel
        // that is off gets image 2.
        SetStateImage(leaf, on && signal->Visible ? 1 : 2);
    }
}

// Throws away every node and builds the tree anew from the project, so node pointers fetched
// earlier are invalid afterwards. Without a project the tree stays empty.
void TProjectTreeView::RebuildTree()
{
    TreeView1->clear();
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    QTreeWidgetItem *lastChannel = nullptr;
    try {
        auto *root = new QTreeWidgetItem(TreeView1);
        root->setText(0, t(409));
        root->setData(0, Qt::UserRole, reference(project));
        root->setData(0, KindRole, int(NodeProject));
        SetStateImage(root, 3);
        auto *xNode = new QTreeWidgetItem(root);
        xNode->setText(0, XNodeLabel);
        xNode->setData(0, KindRole, int(NodeXSetup));
        for (int i = 0; i < project->GetChannelCount(); ++i) {
            AddChannelNode(root, project->GetChannel(i));
            lastChannel = root->child(root->childCount() - 1);
        }
    } catch (...) {
        // The tree shows what was built so far.
    }
    // Setting the current item does not emit itemClicked, so this selects the channel without
    // opening its setup view.
    if (lastChannel)
        TreeView1->setCurrentItem(lastChannel);
    TreeView1->expandAll();
}

QTreeWidgetItem *TProjectTreeView::SelectedNode() const { return TreeView1->currentItem(); }

// A missing node counts as the project, for which ChannelOf and SignalOf give null.
TProjectTreeView::TNodeKind TProjectTreeView::KindOf(const QTreeWidgetItem *node)
{
    return node ? TNodeKind(node->data(0, KindRole).toInt()) : NodeProject;
}

// A signal node answers with the channel above it; the project and X nodes give null. The pointer
// is not checked against the project, so after a channel was deleted the tree has to be rebuilt
// before this is asked again.
TDocDataLogger *TProjectTreeView::ChannelOf(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    if (KindOf(node) == NodeSignal)
        node = node->parent();
    if (!node || KindOf(node) != NodeChannel)
        return nullptr;
    return static_cast<TDocDataLogger *>(node->data(0, Qt::UserRole).value<void *>());
}

TSignalSetup *TProjectTreeView::SignalOf(const QTreeWidgetItem *node) const
{
    TDocDataLogger *channel = ChannelOf(node);
    if (!channel || KindOf(node) != NodeSignal)
        return nullptr;
    // Looked up by name in the channel's present list instead of through the pointer in the leaf,
    // which could be out of date.
    return channel->FindSignal(node->data(0, SignalNameRole).toString());
}

void TProjectTreeView::HideSetupViews()
{
    // Only the channel and the signal view hold the tree; either gives it free when it goes.
    bool released = false;
    // Has to be noted before the views are hidden below. isHidden() is false for an open view even
    // when a parent widget is not showing, so such a view still counts as holding the tree.
    for (TView *view : {static_cast<TView *>(m_setupChannel), static_cast<TView *>(m_setupSignal)})
        released = released || (view && !view->isHidden());
    if (m_setupChannel)
        m_setupChannel->HideAndReleaseTree();
    if (m_setupSignal)
        m_setupSignal->HideAndReleaseTree();
    if (m_xSetup)
        m_xSetup->HideView();
    // Done only if a view was open; otherwise a call during a run would unlock the tree that
    // WM_DOC_LOGGING_STARTED had disabled.
    if (released)
        TreeView1->setEnabled(true);
}

// Adds a channel under the placeholder serial number and opens its setup view. Its first signal
// follows by itself: PendingAddSignal stays set until OnDocumentChanged sees that the placeholder
// is gone.
void TProjectTreeView::muiNewChannelClick()
{
    HideSetupViews();
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    // Each channel needs an instrument of its own, so with every listed one in use the user is
    // told and nothing is added.
    if (project->GetFreeDeviceCount() < 1) {
        platform::messageBox(this, textOf(NoFreeDeviceText), t(103), platform::MsgButtons::Ok);
        return;
    }
    TDocDataLogger *channel = project->AddChannel(kNewChannel);
    // A run is active or a new channel still waits for its instrument: nothing to add.
    if (!channel)
        return;
    channel->SetPropertyByName(QStringLiteral("ChannelOnOff"), true);
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    if (!root) {
        RebuildTree();
        root = TreeView1->topLevelItem(0);
    }
    // The node is added by hand to carry the text for a new channel; AddChannelNode would show the
    // placeholder as a serial number.
    auto *node = new QTreeWidgetItem(root);
    node->setText(0, textOf(NewChannelText));
    node->setData(0, Qt::UserRole, reference(channel));
    node->setData(0, KindRole, int(NodeChannel));
    SetStateImage(node, 1);
    // The setup view is handed the project and the tree but no channel, so the new node has to be
    // the current one before the view is shown.
    TreeView1->setCurrentItem(node);
    TreeView1->setEnabled(false);
    PendingAddSignal = true;
    if (m_setupChannel) {
        m_setupChannel->SetProjectAndTree(project, TreeView1);
        m_setupChannel->ShowForChannel();
        m_setupChannel->raise();
    }
}

void TProjectTreeView::muiEditChannelClick()
{
    HideSetupViews();
    // A selected signal passes this test too, and then its channel is the one to edit.
    if (!m_setupChannel || !ChannelOf(SelectedNode()))
        return;
    m_setupChannel->SetProjectAndTree(Project(), TreeView1);
    m_setupChannel->ShowForChannel();
    m_setupChannel->raise();
}

void TProjectTreeView::muiDeleteChannelClick()
{
    HideSetupViews();
    TDocDataLoggerProject *project = Project();
    QTreeWidgetItem *node = SelectedNode();
    // ChannelOf alone would accept a signal node and so delete the whole channel around it.
    TDocDataLogger *channel = KindOf(node) == NodeChannel ? ChannelOf(node) : nullptr;
    // DeleteChannel changes nothing during a run, so going on would mark an unchanged project as
    // modified.
    if (!project || !channel || project->IsRunActive())
        return;
    // From here on channel points to a deleted object, and so does the node's stored pointer until
    // the messages below have the tree rebuilt.
    project->DeleteChannel(channel->GetPropertyText(QStringLiteral("SerialNumber")));
    // The file no longer matches the project: closing asks to save it.
    project->SetModified(true);
    project->UpdateAllViews(WM_DOC_REFRESH, true, project);
    project->UpdateAllViews(WM_DOC_CHANGED, true, project);
}

// Reached from the menu and, for a new channel, from the call posted by OnDocumentChanged. It puts
// a signal with the placeholder name into the selected channel and opens the signal view on it.
void TProjectTreeView::muiAddSignalClick()
{
    HideSetupViews();
    TDocDataLoggerProject *project = Project();
    TDocDataLogger *channel = ChannelOf(SelectedNode());
    if (!project || !channel || project->IsRunActive())
        return;
    // A channel holds at most one signal fewer than IDTransformer counts: with a count of 10, the
    // ninth can still be added and a tenth is refused with a message.
    if (channel->GetSignalCount() >= IDTransformer.GetSignalCount() - 1) {
        platform::messageBox(this, t(130), t(103), platform::MsgButtons::Ok);
        return;
    }
    TSignalSetup *signal = channel->AddSignalByName(kNewSignal);
    if (!signal)
        return;
    signal->Visible = true;
    signal->Colour = FreeSignalColour(*channel);
    RebuildTree();
    // The signal is found again by its name: the rebuild leaves the list alone, the setup view
    // keeps the pointer only while it is open.
    signal = channel->FindSignal(kNewSignal);
    TreeView1->setEnabled(false);
    if (m_setupSignal && signal) {
        // Channel and signal are passed outright because the rebuild has moved the selection to
        // the last channel, which need not be the one that got the signal.
        m_setupSignal->SetSignal(project, channel, signal);
        m_setupSignal->ShowForSignal();
        m_setupSignal->raise();
    }
}

void TProjectTreeView::muiEditSignalClick()
{
    HideSetupViews();
    QTreeWidgetItem *node = SelectedNode();
    TSignalSetup *signal = SignalOf(node);
    if (!m_setupSignal || !signal)
        return;
    m_setupSignal->SetSignal(Project(), ChannelOf(node), signal);
    m_setupSignal->ShowForSignal();
    m_setupSignal->raise();
}

void TProjectTreeView::muiDeleteSignalClick()
{
    HideSetupViews();
    TDocDataLoggerProject *project = Project();
    QTreeWidgetItem *node = SelectedNode();
    TSignalSetup *signal = SignalOf(node);
    // Both are fetched before the deletion, while the leaf still leads to a live signal and its
    // channel.
    TDocDataLogger *channel = ChannelOf(node);
    if (!project || !signal || !channel || project->IsRunActive())
        return;
    // The signal pointer must not be used after this call. The tree drops the leaf when the
    // messages below arrive.
    channel->DeleteSignal(signal->SignalName);
    project->SetModified(true);
    project->UpdateAllViews(WM_DOC_REFRESH, true, project);
    project->UpdateAllViews(WM_DOC_CHANGED, true, project);
}

void TProjectTreeView::muiEditXClick() { muiNewChannelClick(); }

// Works on the current node, not on the item Qt reports. The X view is shown without locking the
// tree, so another node can be clicked while it is open.
void TProjectTreeView::TreeView1Click()
{
    QTreeWidgetItem *node = SelectedNode();
    if (!node)
        return;
    node->setExpanded(true);
    switch (KindOf(node)) {
    case NodeProject: HideSetupViews(); break;
    case NodeXSetup:
        HideSetupViews();
        if (m_xSetup) {
            m_xSetup->ShowView();
            m_xSetup->raise();
        }
        break;
    case NodeChannel: muiEditChannelClick(); break;
    case NodeSignal: muiEditSignalClick(); break;
    }
}

// Differs from a single click only at the project node, where open setup views are left as they
// are.
void TProjectTreeView::TreeView1DblClick()
{
    QTreeWidgetItem *node = SelectedNode();
    if (!node)
        return;
    node->setExpanded(true);
    switch (KindOf(node)) {
    case NodeProject: break;
    case NodeXSetup: TreeView1Click(); break;
    case NodeChannel: muiEditChannelClick(); break;
    case NodeSignal: muiEditSignalClick(); break;
    }
}

// A click beside the nodes and one on the project both get the menu for adding a channel.
QMenu *TProjectTreeView::MenuForNode(QTreeWidgetItem *node) const
{
    if (!node)
        return pumTreeView;
    switch (KindOf(node)) {
    case NodeXSetup: return pumXSetup;
    case NodeChannel: return pumSetupChannel;
    case NodeSignal: return pumSetupSignal;
    default: return pumTreeView;
    }
}

void TProjectTreeView::TreeView1ContextPopup(const QPoint &pos)
{
    QTreeWidgetItem *node = TreeView1->itemAt(pos);
    // The menu handlers act on the selected node, so the node under the mouse has to become
    // current before the menu opens. A click on empty space leaves the selection as it was.
    if (node)
        TreeView1->setCurrentItem(node);
    m_popupMenu = MenuForNode(node);
    // The position is relative to the viewport, as itemAt also expects, so the viewport has to map
    // it to the screen. popup() returns at once, and the chosen action arrives later through its
    // own signal.
    m_popupMenu->popup(TreeView1->viewport()->mapToGlobal(pos));
}

void TProjectTreeView::SpeichernClick()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *frame = dynamic_cast<TBaseFrame *>(w)) {
            frame->SaveAs();
            return;
        }
}
