/*
 * Builds one row widget per panel column, stacks them above a stretch and sizes the dialog to
 * them. SetColumns has to be called again whenever the column descriptions are replaced, because
 * the rows are made with pointers to them. Messages from the rows arrive in event, which sends
 * them on to the owner with their parameters.
 */
#include "TViewLookupEditProperty.h"

#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TPropertyFrame.h"

#include <QVBoxLayout>

TViewLookupEditProperty::TViewLookupEditProperty(QWidget* theOwner) : QDialog(theOwner), owner(theOwner)
{
    setObjectName(QStringLiteral("ViewLookupEditProperty"));
    setWindowTitle(QStringLiteral("ViewLookupEditProperty"));
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("TViewLookupEditProperty { background: #FFFBF0; }"));
    resize(439, 228);
    rowLayout = new QVBoxLayout(this);
    rowLayout->setContentsMargins(10, 10, 10, 10);
    rowLayout->setSpacing(0);
    rowLayout->addStretch(1);
}

TViewLookupEditProperty::~TViewLookupEditProperty() = default;

void TViewLookupEditProperty::SetColumns(TColumnMap* theColumns)
{
    columns = theColumns;
    BuildRows();
    SetLanguageTexts();
}

// The old rows go first, as they refer to the previous columns; deleting a widget also takes it
// out of the layout. With null columns the panel stays without rows.
void TViewLookupEditProperty::BuildRows()
{
    for (TPropertyFrame* row : rows)
        delete row;
    rows.clear();
    if (columns)
        for (int key : propertyPanelColumns(*columns)) {
            TListRowElement& column = (*columns)[key];
            auto* row = new TPropertyFrame(this, &column, column.GetName());
            // rows.size() is the place just before the stretch: 0 for the first row, 1 for the
            // second, so the stretch stays last.
            rowLayout->insertWidget(rows.size(), row);
            rows << row;
        }
    panelHeight = propertyPanelHeight(rows.size());
    resize(width(), qMax(panelHeight, minimumSizeHint().height()));
}

void TViewLookupEditProperty::RefreshRows()
{
    for (TPropertyFrame* row : rows)
        row->UpdateFromRow();
}

void TViewLookupEditProperty::OnDocumentChanged()
{
    if (owner)
        sendDocMessage(owner, WM_DOC_CHANGED, 0);
}

void TViewLookupEditProperty::OnPropertyPreset(qintptr wParam, const QVariant& lParam)
{
    if (owner)
        sendDocMessage(owner, WM_PROPERTY_PRESET, wParam, lParam);
}

void TViewLookupEditProperty::OnPropertyInput(qintptr wParam, const QVariant& lParam)
{
    if (owner)
        sendDocMessage(owner, WM_PROPERTY_INPUT, wParam, lParam);
}

void TViewLookupEditProperty::ShowPanel()
{
    show();
    SetLanguageTexts();
    RefreshRows();
}

void TViewLookupEditProperty::SetLanguageTexts()
{
    setWindowTitle(SLanguageManager::getText(617));
    for (TPropertyFrame* row : rows)
        row->SetLanguageTexts();
}

// Unknown messages end here too: the result is true for each TMessage, so QDialog does not get to
// see it.
bool TViewLookupEditProperty::event(QEvent* e)
{
    if (e->type() == TMessage::eventType()) {
        auto* m = static_cast<TMessage*>(e);
        switch (m->Msg) {
        case WM_DOC_CHANGED: OnDocumentChanged(); break;
        case WM_PROPERTY_PRESET: OnPropertyPreset(m->WParam, m->LParam); break;
        case WM_PROPERTY_INPUT: OnPropertyInput(m->WParam, m->LParam); break;
        default: break;
        }
        return true;
    }
    return QDialog::event(e);
}
