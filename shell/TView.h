#pragma once
// A frame bound to one document: it re-reads the document when told that it changed and takes the
// document's file name as its caption. Derived views handle their own messages in Dispatch first
// and pass the rest on.

#include "TDocument.h"

#include <QFrame>

class TMessage;

class TView : public QFrame, public TDocumentView
{
    Q_OBJECT
public:
    explicit TView(QWidget* owner = nullptr);

    // Stores the pointer only; the creator registers the view with TDocument::AddView.
    virtual void SetDocument(TDocument* document);
    virtual TDocument* GetDocument() const;
    virtual void OnDocumentChanged(TMessage& message);
    virtual void SetLanguageTexts() = 0;
    virtual void SetCaption(TMessage& message);
    // The view's edits are taken over: the document becomes modified.
    virtual void Apply();
    void UpdateView() override;

    void ShowView() override;
    void HideView();
    virtual void Dispatch(TMessage& message);

protected:
    bool event(QEvent* e) override;

    TDocument* Document = nullptr;
};
