/*
 * Carries document messages to the frame: event picks out the TMessage type, Dispatch sorts by
 * Msg, and the handlers refresh the view or its caption. Apply works the other way and marks the
 * document modified.
 */
#include "TView.h"

#include "TDocMessages.h"
#include "TDocument.h"

TView::TView(QWidget* owner) : QFrame(owner) { resize(320, 240); }

void TView::SetDocument(TDocument* document) { Document = document; }

TDocument* TView::GetDocument() const { return Document; }

void TView::OnDocumentChanged(TMessage&) { UpdateView(); }

void TView::SetCaption(TMessage& message)
{
    setWindowTitle(message.LParam.toString());
    UpdateView();
}

void TView::Apply()
{
    if (Document)
        Document->SetModified(true);
}

void TView::UpdateView() {}

void TView::ShowView()
{
    show();
    SetLanguageTexts();
}

void TView::HideView() { hide(); }

void TView::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_DOC_CHANGED: OnDocumentChanged(message); break;
    case WM_DOC_NAME_CHANGED: SetCaption(message); break;
    // Reaches the sender as not accepted, though event still returns true for it.
    default: message.ignore(); break;
    }
}

bool TView::event(QEvent* e)
{
    if (e->type() == TMessage::eventType()) {
        e->accept();
        Dispatch(*static_cast<TMessage*>(e));
        return true;
    }
    return QFrame::event(e);
}
