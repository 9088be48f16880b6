#pragma once
// The drawing of the main window's device grid: rows of switched-off instruments in red and grey,
// the alarm picture over the on/off cell of an instrument in alarm, the polling picture on the polled
// row and the zoom picture in the tag name cell of the rows that are on. The pictures are drawn here;
// what they show is taken from the device list model's roles.

#include "TBusReports.h"
#include "TDeviceListEntry.h"

#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class TDeviceListModel;

// The entries a device list shows: those with a place on a bus (an Ostra instrument always has
// one, shown as "AP"); search results are shown as on, listed instruments by their own on/off flag.
void showDeviceEntriesInList(TDeviceListModel* list, const TDeviceList& entries, bool searchResults);
// The same for the plain values the communication controller reports.
void showDeviceSnapshotsInList(TDeviceListModel* list, const TDeviceSnapshotList& devices, bool searchResults);

class TDeviceGridDelegate : public QStyledItemDelegate
{
public:
    // pollRow: the model row the polling serves (-1 none).
    TDeviceGridDelegate(QObject* parent, std::function<int()> pollRow);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QPixmap alarmPicture();
    static QPixmap pollingPicture();
    static QPixmap zoomPicture();

    // Where a cell of the column draws its pictures (an empty rectangle where it has none) and its
    // text: apart, so that no picture covers the text.
    static QRect pictureRect(int column, const QRect& cell);
    static QRect textRect(int column, const QRect& cell);
    // The width the column needs to show text whole beside its pictures, with the header's margin on
    // either side.
    static int neededWidth(int column, const QString& text, const QFontMetrics& metrics, int margin);

private:
    std::function<int()> m_pollRow;
    // Drawn once: the grid paints its cells at every polling step.
    const QPixmap m_alarmPicture = alarmPicture();
    const QPixmap m_pollingPicture = pollingPicture();
    const QPixmap m_zoomPicture = zoomPicture();
};
