#pragma once
// Base of the four main tab frames: a title, one document, a group box that shows the document's
// file name, and the save and save-as commands.

#include <QFrame>
#include <QString>

class QGroupBox;
class QLabel;
class TDocument;
class TMessage;

// What a frame's file dialog is preset with; the dialog itself is the UI service's.
struct TFileDialogOptions {
    QString FileName;
    QString Filter; // "Text (*.txt)|*.txt" pairs as the file formats keep them
    QString DefaultExt;
    QString InitialDir;
    bool OverwritePrompt = false;
    bool HideReadOnly = false;
};

class TBaseFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TBaseFrame(QWidget* owner = nullptr);

    virtual QString GetTitle() = 0;
    virtual void CreateViews();
    // true without a document; else whether the document may be let go (it asks when modified).
    virtual bool CanClose();
    virtual void HideFrame();
    virtual void ShowFrame();
    virtual void SetLanguageTexts() = 0;
    virtual void UpdateCaption(TMessage& message);
    // Asks for a file name and saves the document under it; a cancelled dialog changes nothing.
    virtual void SaveAs();
    virtual void Save();

    virtual void Dispatch(TMessage& message);

    TDocument* GetDocument() const { return Document; }
    bool IsFrameVisible() const { return FrameVisible; }

    QLabel* Image1 = nullptr;
    QGroupBox* GroupBox1a = nullptr;
    TFileDialogOptions SaveDialog1;
    TFileDialogOptions OpenDialog1;

protected:
    bool event(QEvent* e) override;

    TDocument* Document = nullptr;
    bool FrameVisible = false;
};
