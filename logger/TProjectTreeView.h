#pragma once
// The left-hand view of the data-logger tab: the open project as a tree (the project, its X-axis
// settings, its channels and their signals) with the pop-up menus that add, edit and delete
// channels and signals. It owns the three setup views that edit a node; they lie over the run panel,
// one at a time. While a new channel or a new signal waits for its save or cancel, and while a run
// samples, the tree is disabled, so that channels and signals do not change under either.

#include "SLanguageManager.h"
#include "TView.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

class QAction;
class QMenu;
class QPoint;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDocDataLogger;
class TDocDataLoggerProject;
class TSignalSetup;
class TViewSetupChannel;
class TViewSetupSignal;
class TViewXSetup;

class TProjectTreeView : public TView
{
    Q_OBJECT
public:
    // What a node stands for; its data reference (Qt::UserRole) is the project, the channel document
    // or the signal's setup, and the X-axis node carries none.
    enum TNodeKind { NodeProject, NodeXSetup, NodeChannel, NodeSignal };
    // Item data roles besides Qt::UserRole: the node kind, the state image's index, and for a
    // signal node the signal's name (the setup a signal node points to moves when the channel's
    // signal list changes; the name finds it again).
    static constexpr int KindRole = 0x0101;
    static constexpr int StateImageRole = 0x0102;
    static constexpr int SignalNameRole = 0x0103;

    // The placeholders a new channel and a new signal carry until they are saved.
    static const QString kNewChannel;
    static const QString kNewSignal;
    // The colours new signals of a channel get, in the order they are taken (the class library's
    // colour values: blue, green, red, fuchsia, black, silver, purple, lime).
    static const std::int32_t kChannelColours[8];
    // The first of the channel colours that no signal of the channel has; NoColour when all are taken.
    static std::int32_t FreeSignalColour(TDocDataLogger &channel);

    explicit TProjectTreeView(QWidget *owner = nullptr);
    ~TProjectTreeView() override;

    // Makes the three setup views over area (the run panel's place in the frame), hidden.
    void CreateSetupViews(QWidget *area);
    void SetDocument(TDocument *document) override;
    void SetLanguageTexts() override;
    void UpdateView() override;
    void Apply() override {}
    void OnDocumentChanged(TMessage &message) override;
    void Dispatch(TMessage &message) override;
    void SetTreeEnabled(bool enabled);

    // The rebuild of the tree from the project.
    virtual void RebuildTree();
    // Hides the three setup views; the channel and signal views give the tree free again.
    void HideSetupViews();
    bool IsAddSignalPending() const { return PendingAddSignal; }

    // ---- handlers ----
    void muiNewChannelClick();
    void muiEditChannelClick();
    void muiDeleteChannelClick();
    void muiAddSignalClick();
    void muiEditSignalClick();
    void muiDeleteSignalClick();
    void muiEditXClick();
    void TreeView1Click();
    void TreeView1DblClick();
    // Selects the node at pos (viewport coordinates), chooses its menu and pops it up.
    void TreeView1ContextPopup(const QPoint &pos);
    void SpeichernClick();
    // The menu that a node's context pop-up offers (no node: the project's).
    QMenu *MenuForNode(QTreeWidgetItem *node) const;

    // ---- the form ----
    QTreeWidget *TreeView1 = nullptr;
    QPushButton *Speichern = nullptr;
    QMenu *pumTreeView = nullptr;
    QAction *muiNewChannel = nullptr;
    QMenu *pumSetupChannel = nullptr;
    QAction *muiEditChannel = nullptr;
    QAction *muiDeleteChannel = nullptr;
    QAction *muiAddSignal = nullptr;
    QMenu *pumSetupSignal = nullptr;
    QAction *muiEditSignal = nullptr;
    QAction *muiDeleteSignal = nullptr;
    QMenu *pumXSetup = nullptr;
    QAction *muiEditX = nullptr;
    // State images: none, enabled, disabled, disabled (the project's).
    QList<QIcon> ImageList1;
    // The pictures of the state images that could not be read (full paths); their nodes show none.
    QStringList MissingPictures() const { return m_missingPictures; }

    TViewSetupChannel *SetupChannel() const;
    TViewSetupSignal *SetupSignal() const;
    TViewXSetup *XSetup() const;
    QString GetXNodeLabel() const { return XNodeLabel; }
    // The menu chosen by the last context pop-up.
    QMenu *PopupMenu() const { return m_popupMenu; }

    // A node's parts.
    static TNodeKind KindOf(const QTreeWidgetItem *node);
    static TDocDataLogger *ChannelOf(const QTreeWidgetItem *node);
    TSignalSetup *SignalOf(const QTreeWidgetItem *node) const;

protected:
    // The setup views of the tree's kind (the mixer's are variants of these).
    virtual TViewSetupChannel *NewSetupChannel(QWidget *area);
    virtual TViewSetupSignal *NewSetupSignal(QWidget *area);
    virtual TViewXSetup *NewXSetup(QWidget *area);
    TDocDataLoggerProject *Project() const;
    QTreeWidgetItem *SelectedNode() const;
    void SetStateImage(QTreeWidgetItem *node, int index) const;

    QString XNodeLabel;
    // The texts that tell there is no instrument left for a channel, and that stand on a new
    // channel's node until it is saved.
    TTextNo NoFreeDeviceText = textNo(129);
    TTextNo NewChannelText = textNo(408);

private:
    void AddChannelNode(QTreeWidgetItem *root, TDocDataLogger *channel);

    QStringList m_missingPictures;
    QPointer<TViewSetupChannel> m_setupChannel;
    QPointer<TViewSetupSignal> m_setupSignal;
    QPointer<TViewXSetup> m_xSetup;
    // A new channel waits for its save; a signal is added to it then.
    bool PendingAddSignal = false;
    bool m_addSignalPosted = false;
    QMenu *m_popupMenu = nullptr;
};
