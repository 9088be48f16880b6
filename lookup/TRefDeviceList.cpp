/*
 * Keeps a table of label, serial number and description in step with a list document. UpdateView
 * copies the document's entries into the grid model and the popup menu; edits stay in the model
 * until Enter, in a cell editor or on the grid, reaches strRefDeviceListKeyPress, which writes the
 * row into the document and saves it. An addition goes from the input dialog through a bus job,
 * whose outcome handler adds the entry. The document's change message comes back through event and
 * Dispatch to UpdateView. The frame and its tool window can each be destroyed first, so each side
 * checks its pointer to the other.
 */
#include "TRefDeviceList.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TDocRefDeviceList.h"
#include "TFormRefListInput.h"
#include "UiService.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QString t(int n) { return SLanguageManager::getText(n); }

// Both Enter keys count, the main one and the keypad's. Releases do not, so one press is handled
// once.
bool isEnter(QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The grid's cell editor: opening it keeps the cell's text, and Enter in it ends the edit and then
// takes the row into the list, as Enter on the grid does.
class TRefCellDelegate : public QStyledItemDelegate
{
public:
    TRefCellDelegate(TRefDeviceList* frame) : QStyledItemDelegate(frame), frame(frame) {}

    // Only when the editor opens: the view hands it the cell's data again after every commit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The frame counts rows with the caption as row 0, so the model's row 0 goes over as 1.
        // The old text is remembered before typing starts, because a renamed serial number is
        // later traced to its entry by it.
        frame->strRefDeviceListGetEditText(index.row() + 1, index.column());
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* editor = qobject_cast<QWidget*>(watched);
        if (editor && isEnter(e)) {
            // The order matters: commitData lets the view write the text into the model through
            // setData, and only then may the frame read the row. The other way round the old text
            // would go into the list.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            frame->strRefDeviceListKeyPress(13);
            // The key ends here; passed on, it would get the delegate's own Enter handling too.
            return true;
        }
        return QStyledItemDelegate::eventFilter(watched, e);
    }

private:
    TRefDeviceList* frame;
};
} // namespace

// The tool window tells the frame when it goes first (its parent took it along), so that the frame
// does not free it a second time.
class TRefDeviceListHost : public QDialog
{
public:
    explicit TRefDeviceListHost(TRefDeviceList* frame) : frame(frame) {}
    ~TRefDeviceListHost() override
    {
        // The QPointer is null when the frame is already gone. Otherwise clearing toolWindow makes
        // the frame's destructor, which may run next because the frame is this window's child,
        // skip the deletion.
        if (frame)
            frame->toolWindow = nullptr;
    }

private:
    QPointer<TRefDeviceList> frame;
};

// ---------------------------------------------------------------- grid model

TRefDeviceGridModel::TRefDeviceGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset makes the view drop its current cell, so UpdateView has to set the current row again
// afterwards.
void TRefDeviceGridModel::setRows(const QList<TRow>& newRows)
{
    beginResetModel();
    rows = newRows;
    endResetModel();
}

void TRefDeviceGridModel::setCaptions(const TRow& newCaptions)
{
    captions = newCaptions;
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

int TRefDeviceGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows.size()); }

int TRefDeviceGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

// Display and edit roles give the same text. The row is not checked against the list, so the index
// must come from this model and be no older than the last setRows.
QVariant TRefDeviceGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return rows.at(index.row()).at(size_t(index.column()));
}

// Changes the grid's copy alone. The next setRows discards whatever was typed without Enter.
bool TRefDeviceGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    rows[index.row()][size_t(index.column())] = value.toString();
    emit dataChanged(index, index);
    return true;
}

QVariant TRefDeviceGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections outside 0 to 2 must not reach captions.at, which throws for them.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return captions.at(size_t(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TRefDeviceGridModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// ---------------------------------------------------------------- frame

TRefDeviceList::TRefDeviceList(QWidget* owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("RefDeviceList"));
    gridModel = new TRefDeviceGridModel(this);
    strRefDeviceList = new QTableView(this);
    strRefDeviceList->setObjectName(QStringLiteral("strRefDeviceList"));
    strRefDeviceList->setModel(gridModel);
    // A view does not own its delegate; the frame, as the delegate's parent, frees it.
    strRefDeviceList->setItemDelegate(new TRefCellDelegate(this));
    strRefDeviceList->verticalHeader()->hide();
    strRefDeviceList->setColumnWidth(0, 45);
    strRefDeviceList->setColumnWidth(1, 138);
    strRefDeviceList->horizontalHeader()->setStretchLastSection(true);
    strRefDeviceList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Catches Enter while the grid itself has the focus; in an open cell editor the delegate's
    // filter handles it instead.
    strRefDeviceList->installEventFilter(this);

    btnAdd = new QPushButton(QStringLiteral("Hinzufügen"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("Entfernen"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    // In the tool window Enter belongs to the grid: no button may take it as the dialog's default.
    for (QPushButton* button : {btnAdd, btnDelete})
        button->setAutoDefault(false);
    pmnRefDeviceList = new QMenu(this);
    pmnRefDeviceList->setObjectName(QStringLiteral("pmnRefDeviceList"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(strRefDeviceList);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    layout->addLayout(buttons);
    resize(356, 179);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });

    // Made without a parent, so the frame has to delete it, unless PrepareHostForm gives it a
    // parent that goes first.
    toolWindow = new TRefDeviceListHost(this);
    toolWindow->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint);
    toolWindow->resize(width(), height());
    new QVBoxLayout(toolWindow);
    toolWindow->layout()->setContentsMargins(0, 0, 0, 0);
}

// If the tool window went first, toolWindow is null and only the document has to be told.
// Otherwise the frame closes the window, leaves the document's views and then frees the window.
TRefDeviceList::~TRefDeviceList()
{
    if (toolWindow)
        toolWindow->close();
    if (document)
        document->RemoveView(this);
    if (toolWindow) {
        // Detaching comes before the delete: a frame still placed in the window is its child, and
        // the window's destructor would delete it again while it is being destroyed.
        QDialog* host = toolWindow;
        toolWindow = nullptr;
        if (parentWidget() == host)
            setParent(nullptr);
        delete host;
    }
}

QDialog* TRefDeviceList::ToolWindow() const { return toolWindow; }

void TRefDeviceList::SetLanguageTexts()
{
    if (toolWindow) {
        toolWindow->setWindowTitle(t(58));
        fitTitle(toolWindow);
    }
    // The captions are set before the widths are taken, because sectionSizeHint measures the
    // caption. With a hint of 60 the first column becomes 60 wide, with a hint of 30 it stays at
    // 45.
    gridModel->setCaptions({t(444), t(25), t(156)});
    // The first two columns keep their design widths unless their captions need more.
    const int designWidths[] = {45, 138};
    for (int c = 0; c < 2; ++c)
        strRefDeviceList->setColumnWidth(
            c, qMax(designWidths[c], strRefDeviceList->horizontalHeader()->sectionSizeHint(c)));
    btnAdd->setText(t(773));
    btnDelete->setText(t(445));
}

// Null is allowed: UpdateView then shows the single empty row and leaves the menu empty.
void TRefDeviceList::SetDocument(TDocRefDeviceList* doc)
{
    document = doc;
    if (document)
        document->AddView(this);
    UpdateView();
}

void TRefDeviceList::AddDevice(const QString& serialNumber)
{
    if (document)
        document->AddDevice(serialNumber);
}

QDialog* TRefDeviceList::PrepareHostForm(QWidget* parent)
{
    if (!toolWindow)
        return nullptr;
    // Without the flags setParent would reset them and turn the window into a plain child of the
    // parent. Qt hides a widget it reparents, so the caller has to show the window.
    toolWindow->setParent(parent, toolWindow->windowFlags());
    setParent(toolWindow);
    toolWindow->layout()->addWidget(this);
    return toolWindow;
}

// Rebuilds the grid and the menu, so cell text not yet taken with Enter is lost. The last entry
// becomes current: with three entries that is model row 2, which CurrentRow reports as 3.
void TRefDeviceList::UpdateView()
{
    QList<TRefDeviceGridModel::TRow> rows;
    pmnRefDeviceList->clear();
    if (document) {
        for (const TRefDevice& device : document->GetDevices()) {
            rows.append({device.Label, device.SerialNumber, device.Description});
            // The grid shows entries that are not offered as well; only the menu leaves them out.
            if (device.IsOffered())
                pmnRefDeviceList->addAction(device.SerialNumber);
        }
    }
    gridModel->setCaptions({t(444), t(25), t(156)});
    // An empty list still shows one empty row, with the caption row current.
    const bool empty = rows.isEmpty();
    if (empty)
        rows.append(TRefDeviceGridModel::TRow());
    gridModel->setRows(rows);
    // An invalid index makes CurrentRow return 0, which Enter and the delete button treat as no
    // entry.
    if (empty)
        strRefDeviceList->setCurrentIndex(QModelIndex());
    else
        strRefDeviceList->setCurrentIndex(gridModel->index(int(rows.size()) - 1, 0));
    strRefDeviceList->viewport()->update();
}

void TRefDeviceList::OnDocumentChanged(TMessage&) { UpdateView(); }

// Passes the name on to the parent of the tool window; without one the message ends here.
void TRefDeviceList::SetCaption(TMessage& message)
{
    if (toolWindow && toolWindow->parentWidget())
        sendDocMessage(toolWindow->parentWidget(), WM_DOC_NAME_CHANGED, 0, message.LParam);
}

int TRefDeviceList::CurrentRow() const
{
    const QModelIndex current = strRefDeviceList->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

// A row out of range gives an empty text, and the column is held within 0 to 2.
void TRefDeviceList::strRefDeviceListGetEditText(int row, int column)
{
    lastEditText = gridModel->row(row - 1).at(size_t(qBound(0, column, 2)));
}

// Works in two passes: the first tests copies of the entries the row could go to, the second
// writes. A refused row therefore leaves the document untouched, and UpdateView puts the stored
// texts back into the grid.
void TRefDeviceList::strRefDeviceListKeyPress(int key)
{
    // The caption row is no entry.
    const int row = CurrentRow();
    if (key != 13 || !document || row < 1)
        return;
    const TRefDeviceGridModel::TRow cells = gridModel->row(row - 1);
    // There is no break after a match: when entries share a serial number, each of them gets the
    // row's texts.
    auto takeRowInto = [&](const QString& serialNumber) {
        bool changed = false;
        for (TRefDevice& device : document->GetDevices()) {
            if (device.SerialNumber != serialNumber)
                continue;
            device.SerialNumber = cells[1];
            device.Description = cells[2];
            device.Label = cells[0];
            changed = true;
        }
        return changed;
    };
    // A row the list file could not give back as it stands is not taken: the grid shows the entries.
    for (const TRefDevice& device : document->GetDevices()) {
        if (device.SerialNumber != cells[1] && device.SerialNumber != lastEditText)
            continue;
        TRefDevice edited = device;
        edited.Label = cells[0];
        edited.SerialNumber = cells[1];
        edited.Description = cells[2];
        if (!TRefDevice::IsStorable(edited)) {
            platform::messageBox(this, t(462), t(91), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
            UpdateView();
            return;
        }
    }
    // A serial number cell just edited to a number that no entry has renames the entry it held.
    const bool changed = takeRowInto(cells[1]) || takeRowInto(lastEditText);
    // Example: the entry 1001 is edited to 1002. No entry has 1002, so the first call finds
    // nothing and the second, with lastEditText 1001, writes 1002 into it. If only the label was
    // edited, the first call already matches. Without a match, as in the row of an empty list,
    // nothing is saved.
    if (!changed)
        return;
    document->SetModified(true);
    document->Save();
}

void TRefDeviceList::btnAddClick()
{
    TFormRefListInput dialog(this);
    QString name;
    QString description;
    bool external = false;
    if (dialog.ShowOwnModal(name, description, external) != QDialog::Accepted || !document)
        return;
    // The range check is for numbers not marked external; an external one goes straight to the
    // storability test in AddWithExternDevice.
    if (!external && !isSerialNumberInRange(name)) {
        platform::messageBox(this, t(1109), t(91));
        return;
    }
    AddWithExternDevice(name, description, external);
}

void TRefDeviceList::AddWithExternDevice(const QString& name, const QString& description, bool external)
{
    TRefDevice entry;
    entry.SerialNumber = name;
    entry.Description = description;
    entry.External = external;
    // an entry the list file could not carry is refused before anything is made for it
    if (!TRefDevice::IsStorable(entry)) {
        platform::messageBox(this, t(462), t(91), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return;
    }
    // An empty reason shows the general text alone; otherwise the reason follows on a line of its
    // own.
    auto refuse = [this](const QString& reason) {
        platform::messageBox(this, reason.isEmpty() ? t(1185) : t(1185) + QLatin1Char('\n') + reason, t(91),
                             platform::MsgButtons::Ok, platform::MsgIcon::Error);
    };
    if (!bus) {
        refuse(QString());
        return;
    }
    // The first function is the job, the second receives its outcome. The second captures entry
    // and refuse by value, because the locals of this call may be gone when it runs.
    bus->submit(
        [] {
            // made on first use; a program without the model has none to make
            if (!CDeviceContainer::getInstance()->getExternDevice())
                throw CRefusal(t(1186));
        },
        this,
        [this, entry, refuse](const TBusOutcome& outcome) {
            // A lost port gets a text built from its error number; other failures show the text
            // the outcome carries.
            if (outcome.kind != TBusOutcome::Kind::Done) {
                refuse(outcome.kind == TBusOutcome::Kind::PortLost
                           ? textOf(CCommController::lostPortText(outcome.errorNumber, enumDeviceType::None))
                           : outcome.text);
                return;
            }
            // Looked at again here, as the binding may have changed since the job was submitted.
            if (!document)
                return;
            if (!document->AddDevice(entry))
                platform::messageBox(this, t(462), t(91), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        });
}

void TRefDeviceList::btnDeleteClick()
{
    const int row = CurrentRow();
    if (row == 0) {
        platform::messageBox(this, t(158), t(159), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return;
    }
    // The question and the removal use this one copy, so a refresh while the box is open cannot
    // make them name different entries.
    const TRefDeviceGridModel::TRow cells = gridModel->row(row - 1);
    const QString question = t(155) + QStringLiteral("\n\n") + t(25) + QLatin1Char('\t') + cells[1] +
                             QLatin1Char('\n') + t(156) + QLatin1Char('\t') + cells[2] + QLatin1Char('\n');
    if (platform::messageBox(this, question, t(157), platform::MsgButtons::YesNo, platform::MsgIcon::Question) ==
            platform::MsgAnswer::Yes &&
        document)
        document->RemoveDevice(cells[1]);
    update();
}

void TRefDeviceList::Dispatch(TMessage& message)
{
    if (message.Msg == WM_DOC_CHANGED)
        OnDocumentChanged(message);
    else
        message.ignore();
}

bool TRefDeviceList::event(QEvent* e)
{
    if (e->type() == TMessage::eventType()) {
        // Accepted first, because Dispatch calls ignore on a message it does not know; accepting
        // afterwards would undo that. Returning true keeps the message from QFrame.
        e->accept();
        Dispatch(*static_cast<TMessage*>(e));
        return true;
    }
    return QFrame::event(e);
}

bool TRefDeviceList::eventFilter(QObject* watched, QEvent* e)
{
    // The key is acted on but not swallowed here: unless the base filter stops it, the grid
    // handles Enter as well.
    if (watched == strRefDeviceList && isEnter(e))
        strRefDeviceListKeyPress(13);
    return QFrame::eventFilter(watched, e);
}
