#pragma once
// The window in which the user keeps the reference-instrument list: one grid row per entry, edited
// in place and written back with Enter, a button that adds an entry through the input dialog and one
// that removes the entry of the current row. Every change goes through the list document, which
// saves itself at once and tells every frame bound to it to refresh.
//
// The frame has no page of its own: it builds a small tool window that it can place itself in. The
// serial numbers of the list are also the items of its popup menu, from which the list editor lets
// the user pick the reference instrument of a line.
//
// An entry added through the input dialog first makes sure that the system's external reference
// instrument exists: the device container makes it on the bus (device objects belong to the bus
// thread), and the entry is added once that job has ended well.

#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>

#include <array>

class IBus;
class QDialog;
class QMenu;
class QPushButton;
class QTableView;
class TDocRefDeviceList;
class TMessage;
class TRefDeviceListHost;

// The grid's cells: a header row of captions and one row of label, serial number and description per
// entry. The cells are what the user types; only Enter takes a row into the list.
class TRefDeviceGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using TRow = std::array<QString, 3>;
    explicit TRefDeviceGridModel(QObject* parent = nullptr);

    void setRows(const QList<TRow>& rows);
    void setCaptions(const TRow& captions);
    TRow row(int r) const { return r >= 0 && r < rows.size() ? rows.at(r) : TRow(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TRow> rows;
    TRow captions;
};

class TRefDeviceList : public QFrame
{
    Q_OBJECT
public:
    explicit TRefDeviceList(QWidget* owner = nullptr);
    ~TRefDeviceList() override;

    QTableView* strRefDeviceList = nullptr;
    TRefDeviceGridModel* gridModel = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QMenu* pmnRefDeviceList = nullptr;

    void SetLanguageTexts();
    void SetDocument(TDocRefDeviceList* document);
    // The bus on which an add through the input dialog makes the external reference instrument.
    void SetBus(IBus* bus) { this->bus = bus; }
    QMenu* GetPopupMenu() const { return pmnRefDeviceList; }
    // The tool window the frame builds for itself (null once it has gone).
    QDialog* ToolWindow() const;

    virtual void AddDevice(const QString& serialNumber);
    // Gives the tool window that parent (it may be null) and places the frame in it.
    virtual QDialog* PrepareHostForm(QWidget* parent);
    virtual void UpdateView();
    virtual void OnDocumentChanged(TMessage& message);
    virtual void SetCaption(TMessage& message);

    void btnAddClick();
    void btnDeleteClick();
    // A key typed in the grid or its cell editor; Enter takes the current row into the list.
    void strRefDeviceListKeyPress(int key);
    // The grid opens its cell editor on that cell (row 1 is the first entry).
    void strRefDeviceListGetEditText(int row, int column);
    // The current row as the grid counts it: 0 the caption row, 1 the first entry.
    int CurrentRow() const;
    QString LastEditText() const { return lastEditText; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TRefDeviceListHost;
    void Dispatch(TMessage& message);
    // Adds the entry once the external reference instrument exists; a failure is told, nothing added.
    void AddWithExternDevice(const QString& name, const QString& description, bool external);

    TDocRefDeviceList* document = nullptr;
    IBus* bus = nullptr;
    TRefDeviceListHost* toolWindow = nullptr;
    QString lastEditText;
};
