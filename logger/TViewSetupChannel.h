#pragma once
// Binds a channel of the logger project to an instrument and switches the channel on or off. The
// project tree shows it while a channel is created or edited and disables itself meanwhile; the
// view enables the tree again when it hides. It offers the listed instruments that no other channel
// of the tree uses, plus the channel's own.

#include "TView.h"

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

    // The entries for the listed instruments: Ostra "<serial>:", Vireo "<serial>: <TagName>".
    static QStringList OfferedInstruments();
    // The serial number of an entry: its text before the first ':'.
    static QString SerialOfEntry(const QString &entry);
    QString GetChannelSerial() const { return ChannelSerial; }

    // ---- handlers ----
    void lstDeviceClick();
    void OnDblClick();
    void btnSaveClick();
    void btnCancelClick();

    // ---- the form ----
    QGroupBox *Group = nullptr;
    QListWidget *lstDevice = nullptr;
    QLabel *Image2 = nullptr;
    QPlainTextEdit *memDescription = nullptr;
    QCheckBox *chkChannelVisible = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TDocDataLoggerProject *Project() const;

    QString ChannelSerial;
    QString XNodeLabel;
    QTreeWidget *TreeControl = nullptr;
};
