#pragma once
// Binds a channel of the logger project to an instrument and switches the channel on or off. The
// project tree shows it while a channel is created or edited and disables itself meanwhile; the
// view enables the tree again when it hides. It offers the listed instruments that no other channel
// of the tree uses, plus the channel's own.
//
// The tree: the root's first child is the X-axis settings node, every further child a channel node
// whose data (column 0, Qt::UserRole) is its TDocDataLogger pointer; a node without such data counts
// by its place (the n-th channel node is the project's n-th channel).

#include "TView.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDocDataLogger;
class TDocDataLoggerProject;

class TViewSetupChannel : public TView
{
    Q_OBJECT
public:
    explicit TViewSetupChannel(QWidget *owner = nullptr);
    ~TViewSetupChannel() override;

    // Binds the project and the tree control (not owned) and fills the view.
    void SetProjectAndTree(TDocDataLoggerProject *project, QTreeWidget *tree);
    void SetDocument(TDocument *document) override;
    void SetLanguageTexts() override;
    void UpdateView() override;
    void Apply() override;
    void OnDocumentChanged(TMessage &message) override;
    // The cancel button only for a channel the tree has just created ("Neuer Kanal").
    void ShowForChannel();
    // Hides, then enables the tree control again.
    void HideAndReleaseTree();

    // Filled by the project tree: a cancelled new channel drops the tree's pending signal addition.
    std::function<void()> onNewChannelCancelled;

    void Dispatch(TMessage &message) override;

    // The entries for the listed instruments, in list order: Ostra "<serial>:", Vireo "<serial>:
    // <TagName>" with the tag names read so far (reads them on the bus when they come in).
    QStringList OfferedInstruments() const;
    QString GetChannelSerial() const { return ChannelSerial; }
    // The entry the user (or the channel) chose; none when nothing is selected.
    QListWidgetItem *SelectedEntry() const;
    // Tag-name reads handed to the bus that have not reported back yet.
    int ReadsInFlight() const { return m_readsInFlight; }

    // ---- handlers ----
    void lstDeviceClick();
    void OnDblClick();
    virtual void btnSaveClick();
    void btnCancelClick();

    // ---- the form ----
    QGroupBox *Group = nullptr;
    QListWidget *lstDevice = nullptr;
    QLabel *Image2 = nullptr;
    QPlainTextEdit *memDescription = nullptr;
    QCheckBox *chkChannelVisible = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    // An entry as the list shows it (a kind of view may add to what it offers of an instrument).
    virtual QString DecorateEntry(const QString &serial, const QString &entry) const
    {
        Q_UNUSED(serial);
        return entry;
    }
    // The serial number an entry stands for (the text before its first ':').
    virtual QString SerialOf(const QString &entry) const;
    // The entries made again from what is known of the instruments.
    void ShowTagNames();
    TDocDataLoggerProject *Project() const;
    // The channel of the tree's selected node (a signal node stands for its channel); none for the
    // project and the X-axis settings node.
    TDocDataLogger *SelectedChannel() const;
    QTreeWidget *Tree() const { return TreeControl; }

private:
    TDocDataLogger *ChannelOfNode(QTreeWidgetItem *node) const;
    // Reads the tag names of the listed Vireo instruments on the bus; the entries follow.
    void ReadTagNames();

    QString ChannelSerial;
    QTreeWidget *TreeControl = nullptr;
    QHash<QString, QString> m_tagNames; // serial number -> tag name read
    int m_readsInFlight = 0;
};
