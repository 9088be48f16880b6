/*
 * Shows the lines of a lookup document in a grid and turns the user's actions into changes of that
 * document. TLookupListModel holds no values of the lines: it reads them through LookupDocument
 * and hands edited texts to OnSetEditText, which stores them and refreshes the row. Changes
 * announced with WM_DOC_CHANGED arrive in Dispatch and lead to UpdateView, which rebuilds the
 * model and restores the selection. The editor's methods count the caption as row 0 while the
 * model starts at the first line, so their row numbers differ by one.
 */
#include "TViewLookupEditor.h"

#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TDocLookupVonHand.h"
#include "TDocMessages.h"
#include "TDocRefDeviceList.h"
#include "TEditInputForm.h"
#include "TViewLookupEditProperty.h"
#include "UiService.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kFilter = QStringLiteral("LUT files (*.lookup)");
const QString kExtension = QStringLiteral("lookup");

// This and kKeyDelete are the key numbers StringGrid1KeyUp takes; eventFilter translates Qt's key
// codes, which have other values, into them.
constexpr int kKeyInsert = 45;

// The instrument header the document holds now: a new or opened list keeps it.
TLookupDeviceHeader headerOf(TDocLookup* doc)
{
    TLookupDeviceHeader header;
    header.serialNumber = doc->GetPropertyByName(QStringLiteral("SerialNumber")).toInt();
    header.media = doc->GetPropertyText(QStringLiteral("Media"));
    header.range = doc->getRange();
    header.dynamic = doc->GetPropertyByName(QStringLiteral("Dynamic")).toFloat();
    header.unit = doc->GetPropertyText(QStringLiteral("Unit"));
    return header;
}
constexpr int kKeyDelete = 46;
} // namespace

// The document's lines as the grid shows them: one column per input column, one row per line. An
// edit goes through the editor into the line, and the grid shows the line again.
class TLookupListModel : public QAbstractTableModel
{
public:
    explicit TLookupListModel(TViewLookupEditor* editor) : QAbstractTableModel(editor), m_editor(editor) {}

    // The names and headers run in parallel, one item per grid column. Only columns with
    // GetEingabe set get in, so a grid column number is no column index of a line: data and
    // OnSetEditText go by the name instead.
    void rebuild()
    {
        beginResetModel();
        m_names.clear();
        m_headers.clear();
        if (TDocLookup* doc = m_editor->LookupDocument())
            for (const auto& [key, column] : doc->GetColumns())
                if (column.GetEingabe()) {
                    m_names << column.GetName();
                    m_headers << textOf(column.GetHeaderTextNumber()) + QLatin1Char(' ') + column.GetUnit();
                }
        endResetModel();
    }
    void refreshRow(int row)
    {
        // Without columns the second index would be invalid, so nothing is announced then.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    // The row's cells but one: the cell being typed into keeps what the user typed.
    void refreshRowBut(int row, int column)
    {
        if (row < 0 || row >= rowCount())
            return;
        // A view reloads an open editor when its cell is announced as changed, so that cell is
        // left out. Of five columns with column 2 being typed into, 0 to 1 and 3 to 4 are
        // announced; for column 0 only 1 to 4, for column 4 only 0 to 3.
        if (column > 0)
            emit dataChanged(index(row, 0), index(row, column - 1));
        if (column + 1 < columnCount())
            emit dataChanged(index(row, column + 1), index(row, columnCount() - 1));
    }

    // An unknown column gives an empty name, and columnOf gives -1 for an unknown name.
    QString name(int column) const { return m_names.value(column); }
    int columnOf(const QString& name) const { return int(m_names.indexOf(name)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        TDocLookup* doc = m_editor->LookupDocument();
        // Without input columns there are no rows either, even if the document has lines.
        return parent.isValid() || !doc || m_names.isEmpty() ? 0 : int(doc->GetElementList().size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        TDocLookup* doc = m_editor->LookupDocument();
        // The document can lose lines before the model is rebuilt, and the view may ask in
        // between: a row past the end gives no value instead of a read outside the list.
        if (!doc || index.row() >= doc->GetElementList().size())
            return QVariant();
        const TListElement& line = doc->GetElementList().at(index.row());
        return line.GetValueAsString(TListElement::GetColumnIndex(m_names.value(index.column())));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (orientation == Qt::Horizontal)
            return m_headers.value(section);
        // The vertical header numbers the lines from 1, which matches the row numbers the editor's
        // methods take.
        return section + 1;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Columns to the left of FixedCols stay selectable but cannot be edited.
        if (index.column() >= m_editor->FixedCols())
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // The text was stored as it was typed: the end of the edit stores it once more only when
        // it is another one (a conversion message is not shown twice).
        const QString text = value.toString();
        // Example: typing 1 and then 2 has stored 1 and 12 through typed; the commit brings 12
        // again and only refreshes the row. A text that differs, or that did not come through
        // typed, is stored.
        const bool stored = index == m_typedCell && text == m_typedText;
        // Cleared before OnSetEditText runs: isTyping is then false, and the refresh covers this
        // cell as well.
        m_typedCell = QPersistentModelIndex();
        if (stored)
            refreshRow(index.row());
        else
            m_editor->OnSetEditText(index.column(), index.row() + 1, text);
        return true;
    }
    // A keystroke in the cell's editor: the cell's text as it stands now.
    void typed(const QModelIndex& index, const QString& text)
    {
        // The mark is set before the call, because OnSetEditText asks isTyping whether this cell
        // may be refreshed.
        m_typedCell = index;
        m_typedText = text;
        m_editor->OnSetEditText(index.column(), index.row() + 1, text);
    }
    // The cell's editor closed (also without a commit, the typing stays stored).
    void typingEnded(const QPersistentModelIndex& cell)
    {
        // An editor can be destroyed after typing in another cell has begun; the comparison keeps
        // it from clearing that cell's mark.
        if (cell == m_typedCell)
            m_typedCell = QPersistentModelIndex();
    }
    bool isTyping(int row, int column) const
    {
        // A model reset makes the persistent index invalid, and the typing then counts as ended.
        return m_typedCell.isValid() && m_typedCell.row() == row && m_typedCell.column() == column;
    }
    // Renews the texts without a reset, so the current cell survives a change of language. A name
    // the document no longer has gets an empty header, which keeps both lists equally long.
    void headersChanged()
    {
        TDocLookup* doc = m_editor->LookupDocument();
        if (!doc)
            return;
        m_headers.clear();
        for (const QString& n : m_names) {
            const TListRowElement* column = doc->GetColumn(n);
            m_headers << (column ? textOf(column->GetHeaderTextNumber()) + QLatin1Char(' ') + column->GetUnit()
                                 : QString());
        }
        if (!m_names.isEmpty())
            emit headerDataChanged(Qt::Horizontal, 0, int(m_names.size()) - 1);
    }

private:
    TViewLookupEditor* m_editor;
    QStringList m_names;
    QStringList m_headers;
    QPersistentModelIndex m_typedCell;
    QString m_typedText;
};

namespace {
// The grid's cell editor: each change of the text goes into the line as it is typed, so that the
// row's error follows the typing.
class TLookupCellDelegate : public QStyledItemDelegate
{
public:
    TLookupCellDelegate(TLookupListModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // A plain index must not be kept beyond this call; the persistent one follows its line
            // and turns invalid when the model is reset.
            const QPersistentModelIndex cell(index);
            TLookupListModel* model = m_model;
            // textEdited comes from the user's typing, not from the view filling the editor, so
            // opening a cell stores nothing.
            QObject::connect(line, &QLineEdit::textEdited, line, [model, cell](const QString& text) {
                if (cell.isValid())
                    model->typed(cell, text);
            });
            // The model is the context object: if it is destroyed first, the connection goes with
            // it and typingEnded is not called.
            QObject::connect(line, &QObject::destroyed, model, [model, cell] { model->typingEnded(cell); });
        }
        return editor;
    }

private:
    TLookupListModel* m_model;
};
} // namespace

TViewLookupEditor::TViewLookupEditor(QWidget* owner) : TView(owner)
{
    setObjectName(QStringLiteral("TViewLookupEditor1"));
    m_model = new TLookupListModel(this);
    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setModel(m_model);
    StringGrid1->setItemDelegate(new TLookupCellDelegate(m_model, StringGrid1));
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The triggers include the change of the current cell, so moving to an editable cell already
    // opens its editor.
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid1->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid1->installEventFilter(this);

    BInsert = new QPushButton(QStringLiteral("BInsert"), this);
    BInsert->setObjectName(QStringLiteral("BInsert"));
    BDel = new QPushButton(QStringLiteral("BDel"), this);
    BDel->setObjectName(QStringLiteral("BDel"));
    Button1 = new QPushButton(QStringLiteral("more.."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    PropertyPanel = new TViewLookupEditProperty(this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Button2 = new QPushButton(QStringLiteral("Reset"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setToolTip(QStringLiteral("Setze DUT und Referenze Werte auf Nominal Val"));
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BInsert, BDel, Button1, Button2})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(buttons);

    PopupMenu1 = new QMenu(this);
    Aspercentage1 = PopupMenu1->addAction(QStringLiteral("show value in percentage"));
    AsAbsoluteValue1 = PopupMenu1->addAction(QStringLiteral("as absolute value"));
    newline1 = PopupMenu1->addAction(QStringLiteral("new line"));
    deleteline1 = PopupMenu1->addAction(QStringLiteral("delete line"));
    Aspercentage1->setCheckable(true);
    AsAbsoluteValue1->setCheckable(true);
    connect(Aspercentage1, &QAction::triggered, this, [this] { Aspercentage1Click(); });
    connect(AsAbsoluteValue1, &QAction::triggered, this, [this] { AsAbsoluteValue1Click(); });
    connect(newline1, &QAction::triggered, this, [this] { newline1Click(); });
    connect(deleteline1, &QAction::triggered, this, [this] { deleteline1Click(); });

    pmRefDevice = new QMenu(this);
    pmRefDevice->setObjectName(QStringLiteral("pmRefDevice"));

    // The export commands are the export form's (TLookupEditorExport, which the program gives every
    // correction frame's editor): an editor without one offers them disabled.
    pmExport = new QMenu(this);
    mnuExportAsTextFile = pmExport->addAction(QStringLiteral("Export as file "));
    mnuExportToClipboard = pmExport->addAction(QStringLiteral("Export to clipboard"));
    mnuExportAsDatfile = pmExport->addAction(QStringLiteral("Export as DatFile"));
    ImportRow1 = pmExport->addAction(QStringLiteral("Import full column"));
    for (QAction* a : {mnuExportAsTextFile, mnuExportToClipboard, mnuExportAsDatfile, ImportRow1})
        a->setEnabled(false);
    mnuExportAsDatfile->setVisible(false);

    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = StringGrid1->indexAt(pos);
        // Outside the cells the pair -1, -1 leads to the export menu; for a cell the row is raised
        // by one, as row 0 is the caption row.
        QMenu* menu = at.isValid() ? OnContextPopup(at.column(), at.row() + 1) : OnContextPopup(-1, -1);
        if (menu)
            menu->popup(StringGrid1->viewport()->mapToGlobal(pos));
    });
    connect(StringGrid1->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Beyond the last column logicalIndexAt gives -1, which OnContextPopup answers with the
        // export menu.
        QMenu* menu = OnContextPopup(StringGrid1->horizontalHeader()->logicalIndexAt(pos), 0);
        if (menu)
            menu->popup(StringGrid1->horizontalHeader()->mapToGlobal(pos));
    });
    // Has to follow setModel, which gives the grid a new selection model; a connection to an
    // earlier one would hear nothing.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    emit cellSelected(current.column(), current.row() + 1);
            });
}

TViewLookupEditor::~TViewLookupEditor()
{
    // The grid asks its model, which asks this editor, while it goes (a cell's editor is placed once
    // more as the window closes): it goes while the editor is still whole.
    delete StringGrid1;
    StringGrid1 = nullptr;
}

void TViewLookupEditor::SetDocument(TDocument* document)
{
    TView::SetDocument(document);
    if (document)
        document->AddView(this);
    if (TDocLookup* doc = LookupDocument())
        PropertyPanel->SetColumns(&doc->GetColumns());
    UpdateView();
}

// Null when no document is bound or when it is of another kind, so callers have to test the
// result.
TDocLookup* TViewLookupEditor::LookupDocument() const { return dynamic_cast<TDocLookup*>(Document); }

QString TViewLookupEditor::dialogFolder() const
{
    return Document ? Document->GetPropertyText(QStringLiteral("DefaultFilePath")) : QString();
}

void TViewLookupEditor::SetLanguageTexts()
{
    auto t = [](int n) { return SLanguageManager::getText(n); };
    Button1->setText(t(291));
    Button1->setToolTip(t(784));
    Button2->setText(t(293));
    Button2->setToolTip(t(786));
    BInsert->setToolTip(t(789));
    BDel->setToolTip(t(790));
    mnuExportAsDatfile->setText(t(448));
    mnuExportAsTextFile->setText(t(446));
    mnuExportToClipboard->setText(t(447));
    ImportRow1->setText(t(449));
    Aspercentage1->setText(t(1245));
    AsAbsoluteValue1->setText(t(451));
    newline1->setText(t(1246));
    deleteline1->setText(t(453));
    m_model->headersChanged();
    // The headers of the other language need their own widths.
    StringGrid1->resizeColumnsToContents();
    PropertyPanel->SetLanguageTexts();
}

void TViewLookupEditor::UpdateView()
{
    // Remembered before the rebuild, because the model's reset clears the current index.
    const int selected = SelectedRow();
    const int selectedColumn = StringGrid1->currentIndex().column();
    m_model->rebuild();
    TDocLookup* doc = LookupDocument();
    if (doc && m_model->columnCount() > 0) {
        // ShowRangeAs 1 stands for percent and other values for absolute; the two menu marks are
        // kept opposite.
        const bool percent = doc->GetPropertyByName(QStringLiteral("ShowRangeAs")).toInt() == 1;
        Aspercentage1->setChecked(percent);
        AsAbsoluteValue1->setChecked(!percent);
    }
    StringGrid1->resizeColumnsToContents();
    // A list read or made anew replaces the column descriptions the panel's rows point at: the rows
    // are made again, unless the user works in the open panel (nothing replaces the list then).
    if (PropertyPanel->isVisible())
        PropertyPanel->RefreshRows();
    else if (doc)
        PropertyPanel->SetColumns(&doc->GetColumns());
    // If the list became shorter, its last line is taken: with row 8 selected and 5 lines left,
    // RowCount is 6 and row 5 is selected. An empty list gives 0, which SetSelectedRow ignores.
    if (selected > 0)
        SetSelectedRow(qMin(selected, RowCount() - 1));
    // After the reset SetSelectedRow found no current column and chose column 0, so the former
    // column is put back here, held to the columns there are now.
    if (selectedColumn >= 0 && SelectedRow() > 0) {
        const QSignalBlocker quiet(StringGrid1->selectionModel());
        StringGrid1->setCurrentIndex(m_model->index(SelectedRow() - 1, qMin(selectedColumn, ColumnCount() - 1)));
    }
}

void TViewLookupEditor::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_DOC_CHANGED: UpdateView(); break;
    case WM_PROPERTY_PRESET: OnPropertyPreset(message); break;
    case WM_LOOKUP_NEW: OnLookupNew(); break;
    case WM_LOOKUP_OPEN: OnLookupOpen(); break;
    case WM_DOC_REQUEST_SAVE_AS: OnRequestSaveAs(); break;
    // The hosting frame is a view of the document itself and takes the name from it.
    case WM_DOC_NAME_CHANGED:
        // Hidden first, so that UpdateView takes the branch that makes the panel's rows anew from
        // the current columns.
        PropertyPanel->hide();
        UpdateView();
        break;
    case WM_PROPERTY_INPUT:
        // The parameter carries the new state: 0 clears the modified mark, another value sets it.
        if (Document)
            Document->SetModified(message.WParam != 0);
        break;
    default: message.ignore(); break;
    }
}

void TViewLookupEditor::Button1Click()
{
    // With the main window at x 100 and 1200 wide, the panel goes to x 800 and 30 below the
    // window's top. Without a main window it stays where it is.
    if (TfrmMain* window = SProjectManager::hasInstance() ? SProjectManager::getInstance()->mainWindow() : nullptr)
        PropertyPanel->move(window->x() + window->width() - 500, window->y() + 30);
    // Modal without a loop of its own: the rest of the program waits until the panel is closed.
    PropertyPanel->setWindowModality(Qt::ApplicationModal);
    // Comes after the modality is set, since Qt does not apply a new modality to a window that is
    // already visible.
    PropertyPanel->ShowPanel();
}

void TViewLookupEditor::Button2Click()
{
    if (TDocLookup* doc = LookupDocument())
        doc->ResetMeasurements();
}

// The property and the unit are both set before the views are told, because UpdateView reads both:
// the menu marks follow ShowRangeAs, the header text contains the unit.
void TViewLookupEditor::setNominalUnit(const QString& unit, int showRangeAs)
{
    TDocLookup* doc = LookupDocument();
    if (!doc)
        return;
    doc->SetPropertyByName(QStringLiteral("ShowRangeAs"), showRangeAs);
    if (TListRowElement* nominal = doc->GetColumn(QStringLiteral("Nominal")))
        nominal->SetUnit(unit);
    doc->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
}

void TViewLookupEditor::Aspercentage1Click()
{
    // A click toggles a checkable action, so choosing the active one again would uncheck it. Both
    // marks are set outright to keep exactly one checked.
    Aspercentage1->setChecked(true);
    AsAbsoluteValue1->setChecked(false);
    setNominalUnit(QStringLiteral("[%]"), 1);
}

void TViewLookupEditor::AsAbsoluteValue1Click()
{
    Aspercentage1->setChecked(false);
    AsAbsoluteValue1->setChecked(true);
    TDocLookup* doc = LookupDocument();
    // Absolute values take the unit of the DUT column; without that column the unit becomes empty.
    const TListRowElement* dut = doc ? doc->GetColumn(QStringLiteral("DUT")) : nullptr;
    setNominalUnit(dut ? dut->GetUnit() : QString(), 0);
}

void TViewLookupEditor::newline1Click()
{
    TDocLookup* doc = LookupDocument();
    if (!doc)
        return;
    TEditInputForm form(this);
    form.move(StringGrid1->mapToGlobal(QPoint(10, 10)));
    const TListRowElement* nominal = doc->GetColumn(QStringLiteral("Nominal"));
    // Shows the unit in which AddLine will read the number: percent or a flow, as the list shows
    // it now.
    form.Label1->setText(nominal ? nominal->GetUnit() : QString());
    if (form.exec() == QDialog::Accepted)
        AddLine(strToFloat(form.Edit1->text()));
}

// The line is completed first and inserted last, so a refused value leaves the list untouched. The
// number is percent or a flow, depending on ShowRangeAs.
void TViewLookupEditor::AddLine(float v)
{
    TDocLookup* doc = LookupDocument();
    if (!doc)
        return;
    TListElement line(doc, 0.0f);
    // A flow cannot be turned into percent of a range of 0: nothing is added.
    if (!line.SetValueAsString(TListElement::colNominal, formatFloat(QStringLiteral("%f"), double(v)))) {
        platform::messageBox(this, SLanguageManager::getText(1234), SLanguageManager::getText(103),
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return;
    }
    const bool percent = doc->getShowRangeAs() == 1;
    // In percent mode the value is a share of the range: 50 with a range of 200 gives 50 * 200 *
    // 0.01 = 100. In absolute mode 50 stays 50. DUT and Reference both start at this flow.
    const float flow = percent ? v * doc->getRange() * 0.01f : v;
    line.SetDUT(flow);
    line.SetReference(flow);
    doc->InsertElement(SelectedRow(), line, true);
}

void TViewLookupEditor::deleteline1Click()
{
    TDocLookup* doc = LookupDocument();
    // RowCount includes the caption row, so 2 means that a single line is left, and that one
    // cannot be deleted. With two lines it is 3 and the deletion goes ahead.
    if (!doc || RowCount() <= 2 || SelectedRow() < 1)
        return;
    doc->DeleteElement(SelectedRow(), true);
}

void TViewLookupEditor::StringGrid1KeyUp(int key, bool shift)
{
    // Delete needs Shift to remove a line; Insert works without it.
    if (key == kKeyDelete && shift)
        deleteline1Click();
    else if (key == kKeyInsert)
        newline1Click();
}

bool TViewLookupEditor::eventFilter(QObject* watched, QEvent* e)
{
    // Acts when the key is released, so Shift must still be down at that moment. The base filter
    // gets the event in either case.
    if (watched == StringGrid1 && e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Delete)
            StringGrid1KeyUp(kKeyDelete, key->modifiers() & Qt::ShiftModifier);
        else if (key->key() == Qt::Key_Insert)
            StringGrid1KeyUp(kKeyInsert, false);
    }
    return TView::eventFilter(watched, e);
}

// Typing, the end of an edit and the reference instrument menu all come through here, so the same
// checks hold for each of them.
void TViewLookupEditor::OnSetEditText(int column, int row, const QString& text)
{
    TDocLookup* doc = LookupDocument();
    // Row 0 and rows past the end are ignored. So is a lone minus: while -5 is typed, the first
    // call returns here and the second stores the number.
    if (!doc || row < 1 || row > doc->GetElementList().size() || text == QLatin1String("-"))
        return;
    // A character the list file would turn into '?' is refused as it is typed.
    if (!acceptLatin1Entry(text, this)) {
        // This refresh includes the cell being typed into, so the refused text gives way to the
        // stored one.
        m_model->refreshRow(row - 1);
        return;
    }
    TListElement& line = doc->GetElementList()[row - 1];
    if (!line.SetValueAsString(TListElement::GetColumnIndex(m_model->name(column)), text))
        platform::messageBox(this, SLanguageManager::getText(1243).arg(text), SLanguageManager::getText(103),
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
    doc->SetModified(true);
    // the row shows the line again (the error follows DUT and Reference); a cell being typed into
    // keeps its text
    if (m_model->isTyping(row - 1, column))
        m_model->refreshRowBut(row - 1, column);
    else
        m_model->refreshRow(row - 1);
}

QMenu* TViewLookupEditor::OnContextPopup(int column, int row)
{
    const QString datPath = staticIniFile().readString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"),
                                                       QStringLiteral("0"));
    // A missing setting reads as 0, and 0 hides the command.
    mnuExportAsDatfile->setVisible(datPath != QLatin1String("0"));
    // Positions outside the cells get the export menu, and further down so do the caption row and
    // the columns without a menu of their own.
    if (column < 0 || row < 0 || column >= ColumnCount())
        return pmExport;
    ImportRow1->setVisible(column == 1 || column == 2);
    const QString name = m_model->name(column);
    if (name == QLatin1String("Nominal") && row > 0) {
        // New line and delete line work on the selected row, so the row under the mouse is
        // selected before the menu opens.
        SetSelectedRow(row);
        return PopupMenu1;
    }
    if (name != QLatin1String("RefInstr") || row == 0)
        return pmExport;

    // Filled anew on each call, so the menu follows the reference list as it stands now. Without a
    // main window or a list, only the disabled title is offered.
    pmRefDevice->clear();
    QAction* title = pmRefDevice->addAction(SLanguageManager::getText(216));
    title->setEnabled(false);
    QStringList serials;
    if (SProjectManager::hasInstance())
        if (TfrmMain* window = SProjectManager::getInstance()->mainWindow())
            if (auto* list = dynamic_cast<TDocRefDeviceList*>(window->RefDeviceListDoc))
                for (const TRefDevice& device : list->GetDevices())
                    if (device.IsOffered())
                        serials << device.SerialNumber;
    for (const QString& serial : serials) {
        QAction* item = pmRefDevice->addAction(serial);
        item->setToolTip(QStringLiteral("%1;%2").arg(column).arg(row));
        // The serial number and the cell are captured by value, because the menu is shown only
        // after this method has returned.
        connect(item, &QAction::triggered, this,
                [this, serial, column, row] { RefDevicePopupClick(serial, column, row); });
    }
    return pmRefDevice;
}

void TViewLookupEditor::RefDevicePopupClick(const QString& serial, int column, int row)
{
    QString text = serial;
    // Takes out the first ampersand: 12&34 becomes 1234. Without one the count is 0 and the text
    // stays as it is.
    text.remove(text.indexOf(QLatin1Char('&')), text.contains(QLatin1Char('&')) ? 1 : 0);
    OnSetEditText(column, row, text);
}

TDocLookupVonHand* TViewLookupEditor::listToReplace()
{
    // An open panel would keep its rows on the old column descriptions, because UpdateView makes
    // new rows only while the panel is hidden.
    PropertyPanel->hide();
    auto* doc = dynamic_cast<TDocLookupVonHand*>(LookupDocument());
    // A modified list goes through QuerySave first; when that returns false, the null result tells
    // the callers to leave the list alone.
    if (!doc || (doc->IsModified() && !doc->QuerySave(true)))
        return nullptr;
    return doc;
}

void TViewLookupEditor::OnLookupNew()
{
    TDocLookupVonHand* doc = listToReplace();
    if (!doc)
        return;
    // The new list is saved where the list is kept: a saved list goes only when the user says so.
    const QString saved = doc->GetFile();
    if (!saved.isEmpty() && QFileInfo::exists(saved) &&
        !platform::question(this, SLanguageManager::getText(572).arg(QDir::toNativeSeparators(saved)),
                            SLanguageManager::getText(91)))
        return;
    // Read before Clear, since it is taken from the very document that is about to be emptied.
    const TLookupDeviceHeader header = headerOf(doc);
    doc->Clear();
    doc->OpenForDevice(QString(), header);
    // Set last, so that the new list carries the default name, path and extension whatever the
    // calls before left there.
    doc->SetPropertyByName(QStringLiteral("FileName"), TDocument::GetDefaultName());
    doc->SetPropertyByName(QStringLiteral("FilePath"), doc->GetPropertyText(QStringLiteral("DefaultFilePath")));
    doc->SetPropertyByName(QStringLiteral("FileExt"), doc->GetPropertyText(QStringLiteral("DefaultFileExt")));
}

void TViewLookupEditor::OnLookupOpen()
{
    TDocLookupVonHand* doc = listToReplace();
    if (!doc)
        return;
    const QString chosen = platform::openFileName(this, QString(), dialogFolder(), kFilter);
    // Cancelling the file box leaves the present list as it is.
    if (chosen.isEmpty())
        return;
    const TLookupDeviceHeader header = headerOf(doc);
    // The list read replaces the columns and the lines only when the file reads whole.
    doc->OpenForDevice(chosen, header);
}

void TViewLookupEditor::OnRequestSaveAs()
{
    if (!Document)
        return;
    // Folder and name are joined without a separator, so the folder text has to end in one.
    const QString proposal = dialogFolder() + Document->GetPropertyText(QStringLiteral("FileName"));
    QString chosen = platform::saveFileName(this, QString(), proposal, kFilter);
    if (chosen.isEmpty())
        return;
    // The name abc becomes abc.lookup, while abc.txt keeps its own extension.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + kExtension;
    Document->SetFile(chosen);
    Document->SetModified(true);
    Document->Save();
}

void TViewLookupEditor::OnPropertyPreset(TMessage& message)
{
    TDocLookup* doc = LookupDocument();
    if (!doc)
        return;
    const TMsgLookupProperty preset = message.LParam.value<TMsgLookupProperty>();
    const int column = TListElement::GetColumnIndex(preset.Name);
    // Flag 1 fills only the empty cells, another flag overwrites the whole column. With the cells
    // A, empty, B and the preset X, flag 1 gives A, X, B; otherwise the result is X, X, X.
    for (TListElement& line : doc->GetElementList())
        if (preset.Flag != 1 || line.GetValueAsString(column).isEmpty())
            line.SetValueAsString(column, preset.Value);
    doc->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    doc->SetModified(true);
}

int TViewLookupEditor::SelectedRow() const
{
    // Without a current cell the result is 0, the number of the caption row, so callers can test
    // for a line with a single comparison.
    const QModelIndex current = StringGrid1->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void TViewLookupEditor::SetSelectedRow(int row)
{
    // Row 0 is ignored like a row past the end, so only a line can be selected and the old
    // selection stays otherwise.
    if (row < 1 || row > m_model->rowCount())
        return;
    // The column is kept; without a current cell it is -1, which is raised to 0.
    const int column = qMax(0, StringGrid1->currentIndex().column());
    // Selecting from code is no selection of the user's: no cell handler runs.
    const QSignalBlocker quiet(StringGrid1->selectionModel());
    StringGrid1->setCurrentIndex(m_model->index(row - 1, qMin(column, qMax(0, ColumnCount() - 1))));
}

QString TViewLookupEditor::ColumnName(int column) const { return m_model->name(column); }

int TViewLookupEditor::ColumnOf(const QString& name) const { return m_model->columnOf(name); }

QString TViewLookupEditor::CellText(int column, int row) const
{
    // A position outside the grid gives an empty text, both for the caption row and for the lines.
    if (row == 0)
        return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return m_model->index(row - 1, column).data().toString();
}

// The caption row counts too, so a grid without lines has 1 row and the last line has the number
// RowCount() - 1.
int TViewLookupEditor::RowCount() const { return 1 + m_model->rowCount(); }

int TViewLookupEditor::ColumnCount() const { return m_model->columnCount(); }
