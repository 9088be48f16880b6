#pragma once
// Gives a correction list editor its export form: the editor's export menu exports the editor's
// document as text to a file or the clipboard, as a data set of the active instrument's production
// data file, or imports the clicked column from the clipboard, and tells the user how it went. The
// form is made once, owned by the editor, and bound to the editor's document at each command.

#include <QObject>
#include <QPoint>

class IBus;
class QWidget;
class TExportData;
class TViewLookupEditor;

class TLookupEditorExport : public QObject
{
    Q_OBJECT
public:
    TLookupEditorExport(TViewLookupEditor* editor, IBus* bus);

    TExportData* Form() const { return form; }
    // The grid column of the last right click (-1 outside the cells).
    int PopupColumn() const { return popupColumn; }
    void SetPopupColumn(int column) { popupColumn = column; }

    void mnuExportAsTextFileClick();
    void mnuExportToClipboardClick();
    void mnuExportAsDatfileClick();
    void ImportRow1Click();

    // Every editor below root gets its export form.
    static void attachAll(QWidget* root, IBus* bus);

private:
    void bind();
    // A file or clipboard export under the hourglass, then its report.
    void run(bool (TExportData::*exportTo)());
    void report(bool ok);

    TViewLookupEditor* editor;
    TExportData* form;
    int popupColumn = -1;
};
