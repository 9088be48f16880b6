#pragma once
// The drawing of the main window's device grid: rows of switched-off instruments in red and grey,
// the alarm picture over column 0 of an instrument in alarm, the polling picture on the polled row
// and the zoom picture in column 12 of the rows that are on. The pictures are drawn here.

#include "TDeviceListEntry.h"

#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class QTableWidget;

// The columns of the device grid. Row 0 holds their captions; each further row is one instrument.
// A plain enumeration in a namespace: its values are the grid's column numbers.
namespace GridColumn {
enum : int {
    OnOff = 0,        // "on"/"off"; the polling toggles "on "/"on-" on the polled row; alarm picture
    Address = 1,      // bus address, "AP" for an Ostra instrument
    SerialNumber = 2, // the device's name in the container
    TypeCode = 3,
    GasAndRange = 4, // gas and flow range
    Flow = 5,        // live flow value
    Setpoint = 6,    // "----" without controller function
    FlowUnit = 7,
    Temperature = 8,
    TemperatureUnit = 9,
    Totaliser = 10,
    TotaliserUnit = 11,
    TagName = 12, // also where the zoom picture is clicked
    Count = 13
};
} // namespace GridColumn

// The text of a grid cell ("" for a cell without an item), and writing one (making the item and the
// row when missing).
QString gridCellText(const QTableWidget* grid, int row, int column);
void setGridCellText(QTableWidget* grid, int row, int column, const QString& text);

// From row 1 on, the device grid shows "on"/"off", the bus address ("AP" for an Ostra instrument) and the
// serial number of each entry; search results are shown as on. Entries without a place on a bus are
// left out, and the grid ends with one empty row.
void showDeviceEntriesInGrid(QTableWidget* grid, const TDeviceList& entries, bool searchResults);

class TDeviceGridDelegate : public QStyledItemDelegate
{
public:
    // alarmOf: whether the listed instrument of a serial number has its alarm flag set; pollRow: the
    // row the polling serves.
    TDeviceGridDelegate(QTableWidget* grid, std::function<bool(const QString&)> alarmOf, std::function<int()> pollRow);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QPixmap alarmPicture();
    static QPixmap pollingPicture();
    static QPixmap zoomPicture();

private:
    QTableWidget* m_grid;
    std::function<bool(const QString&)> m_alarmOf;
    std::function<int()> m_pollRow;
};
