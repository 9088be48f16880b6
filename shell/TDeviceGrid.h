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

private:
    std::function<int()> m_pollRow;
};
