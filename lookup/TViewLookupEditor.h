#pragma once
// The editor of a correction list: the lookup document's measurement lines in a grid, one column per
// input column of the document's column descriptions. Typed cells go into the lines; the nominal
// column shows percent of the range or absolute flows; lines are added and deleted; the reference
// instrument column offers the reference list; new, open and save-as of ".lookup" lists. The grid
// is a view of the document's lines, never read back.

#include "TView.h"

#include <QAbstractTableModel>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QTableView;
class TDocLookup;
class TLookupListModel;

class TViewLookupEditor : public TView
{
    Q_OBJECT
public:
    explicit TViewLookupEditor(QWidget* owner = nullptr);
    ~TViewLookupEditor() override;

    // Binds the editor to a document and registers it as the document's view.
    void SetDocument(TDocument* document) override;
    TDocLookup* LookupDocument() const;
    void SetFixedCols(int count) { m_fixedCols = count; }
    int FixedCols() const { return m_fixedCols; }

    void SetLanguageTexts() override;
    void UpdateView() override;
    void Dispatch(TMessage& message) override;

    void OnLookupNew();
    void OnLookupOpen();
    void OnRequestSaveAs();
    void OnPropertyPreset(TMessage& message);

    void Button2Click();
    void Aspercentage1Click();
    void AsAbsoluteValue1Click();
    // Asks for the nominal value of a new line (a small modal input window) and adds it.
    void newline1Click();
    // A new line of nominal v (percent in percent view, a flow in absolute view) below the selected line.
    void AddLine(float v);
    void deleteline1Click();
    // Shift+Delete deletes, Insert adds a line (Windows virtual key codes 46 and 45).
    void StringGrid1KeyUp(int key, bool shift);
    // A typed cell: grid column, grid row (1 is the first line) and text.
    void OnSetEditText(int column, int row, const QString& text);
    // The menu a right click on the cell (column, row) opens; -1 for outside the cells. The reference
    // menu is made once and filled again on each opening.
    QMenu* OnContextPopup(int column, int row);
    // A reference instrument chosen from the reference menu for a cell.
    void RefDevicePopupClick(const QString& serial, int column, int row);

    // The grid row of the selected line (1 is the first line, 0 none) and selecting one.
    int SelectedRow() const;
    void SetSelectedRow(int row);
    // The column name shown in grid column i ("" past the last).
    QString ColumnName(int column) const;
    int ColumnOf(const QString& name) const;
    // The text the grid shows in a cell (row 0: the header).
    QString CellText(int column, int row) const;
    int RowCount() const; // header included
    int ColumnCount() const;

    QTableView* StringGrid1 = nullptr;
    QPushButton* BInsert = nullptr;
    QPushButton* BDel = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Aspercentage1 = nullptr;
    QAction* AsAbsoluteValue1 = nullptr;
    QAction* newline1 = nullptr;
    QAction* deleteline1 = nullptr;
    QMenu* pmRefDevice = nullptr;
    QMenu* pmExport = nullptr;
    QAction* mnuExportAsTextFile = nullptr;
    QAction* mnuExportToClipboard = nullptr;
    QAction* mnuExportAsDatfile = nullptr;
    QAction* ImportRow1 = nullptr;

signals:
    // The user selected a cell (grid column, grid row).
    void cellSelected(int column, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setNominalUnit(const QString& unit, int showRangeAs);
    QString dialogFolder() const;

    TLookupListModel* m_model = nullptr;
    int m_fixedCols = 0;
};
