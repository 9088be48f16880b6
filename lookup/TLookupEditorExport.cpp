/*
 * Connects an editor's export menu to its export form and reports each result in a message box.
 * Each command first binds the form to the editor's present document, since that may have changed
 * since the last one. The text and clipboard exports return their result to run, while the data
 * file export delivers it to a callback. The import works on popupColumn, which the last right
 * click in the grid or its heading has set.
 */
#include "TLookupEditorExport.h"

#include "SLanguageManager.h"
#include "TDocLookup.h"
#include "TDocMessages.h"
#include "TExportData.h"
#include "TViewLookupEditor.h"
#include "UiService.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

namespace {
QString t(int n) { return SLanguageManager::getText(n); }
} // namespace

TLookupEditorExport::TLookupEditorExport(TViewLookupEditor* editor, IBus* bus)
    : QObject(editor), editor(editor), form(new TExportData(editor))
{
    form->SetBus(bus);
    form->hide();
    connect(editor->mnuExportAsTextFile, &QAction::triggered, this, [this] { mnuExportAsTextFileClick(); });
    connect(editor->mnuExportToClipboard, &QAction::triggered, this, [this] { mnuExportToClipboardClick(); });
    connect(editor->mnuExportAsDatfile, &QAction::triggered, this, [this] { mnuExportAsDatfileClick(); });
    connect(editor->ImportRow1, &QAction::triggered, this, [this] { ImportRow1Click(); });
    for (QAction* a :
         {editor->mnuExportAsTextFile, editor->mnuExportToClipboard, editor->mnuExportAsDatfile, editor->ImportRow1})
        a->setEnabled(true);
    // The editor opens its menu first; the column clicked is kept for the import.
    connect(editor->StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = this->editor->StringGrid1->indexAt(pos);
        popupColumn = at.isValid() ? at.column() : -1;
    });
    // A right click on a heading picks its column too; beyond the last section logicalIndexAt
    // gives -1, the same mark as outside the cells.
    QHeaderView* header = editor->StringGrid1->horizontalHeader();
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint& pos) { popupColumn = header->logicalIndexAt(pos); });
}

void TLookupEditorExport::attachAll(QWidget* root, IBus* bus)
{
    // findChildren searches all levels below root but leaves out root itself. The export object is
    // a direct child of its editor, so a repeated call finds it and adds no second one.
    for (TViewLookupEditor* editor : root->findChildren<TViewLookupEditor*>())
        if (!editor->findChild<TLookupEditorExport*>(QString(), Qt::FindDirectChildrenOnly))
            new TLookupEditorExport(editor, bus);
}

void TLookupEditorExport::bind() { form->SetDocument(editor->LookupDocument()); }

void TLookupEditorExport::report(bool ok)
{
    QWidget* owner = editor->parentWidget() ? editor->parentWidget() : editor;
    if (ok)
        platform::messageBox(owner, t(137), t(138));
    else
        platform::messageBox(owner, t(136), t(103));
}

void TLookupEditorExport::run(bool (TExportData::*exportTo)())
{
    bind();
    platform::setHourglass(true);
    const bool ok = (form->*exportTo)();
    // The hourglass goes before the message box opens, so the user does not answer it under a busy
    // cursor.
    platform::setHourglass(false);
    report(ok);
}

void TLookupEditorExport::mnuExportAsTextFileClick() { run(&TExportData::ExportToTextFile); }

void TLookupEditorExport::mnuExportToClipboardClick() { run(&TExportData::ExportToClipboard); }

void TLookupEditorExport::mnuExportAsDatfileClick()
{
    bind();
    platform::setHourglass(true);
    // The callback needs this object alive: it takes off the hourglass and reports through it.
    form->ExportAsDatFile([this](bool ok) {
        platform::setHourglass(false);
        report(ok);
    });
}

void TLookupEditorExport::ImportRow1Click()
{
    bind();
    TDocLookup* document = editor->LookupDocument();
    QWidget* owner = editor->parentWidget() ? editor->parentWidget() : editor;
    // Row 0 of the clicked column supplies the text that goes with the column number. Without a
    // document the import is not tried and the failure message appears.
    if (document && form->ImportColumn(editor->CellText(popupColumn, 0), popupColumn, editor->StringGrid1)) {
        document->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        platform::messageBox(owner, t(793), t(138));
    } else {
        platform::messageBox(owner, t(794), t(103));
    }
}
