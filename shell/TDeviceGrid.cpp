/*
 * Turns two kinds of device list into rows for the list model and paints the model's cells. Both
 * fill functions pass each entry through appendShown and hand the model one finished list. From
 * then on the delegate works from the model alone: paint reads the serial number, on state and
 * alarm through roles, and asks a callback which row is being polled. How much of a cell belongs
 * to pictures is settled in pictureRoom, from which the picture area, the text area and the needed
 * column width are derived, so these cannot drift apart.
 */
#include "TDeviceGrid.h"

#include "TDeviceListModel.h"
#include "deviceNew.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

void appendShown(QList<TDeviceListModel::TEntry>& shown, const QString& name, int address, enumDeviceType type,
                 bool ostra, bool on)
{
    // Address 0 means no place on a bus, so the entry gets no row; an Ostra entry is kept even
    // with address 0.
    if (address == 0 && !ostra)
        return;
    // The type is forced as well as the address: an entry recognised only through its device still
    // gets a row with -1 and Ostra2.
    shown.append({name, ostra ? -1 : address, ostra ? enumDeviceType::Ostra2 : type, on});
}

} // namespace

void showDeviceEntriesInList(TDeviceListModel* list, const TDeviceList& entries, bool searchResults)
{
    QList<TDeviceListModel::TEntry> shown;
    for (const TDeviceListEntry& entry : entries) {
        // Either the entry's own type or that of its device is enough; the device can be null and
        // is tested before it is asked.
        const bool ostra = entry.type == enumDeviceType::Ostra2 ||
                           (entry.device && entry.device->getTypeNumber() == enumDeviceType::Ostra2);
        // An entry without a device has no flag to read and counts as on.
        const bool on = searchResults || !entry.device || entry.device->getDeviceIsOn();
        appendShown(shown, entry.name, entry.address, entry.type, ostra, on);
    }
    list->setDevices(shown);
}

void showDeviceSnapshotsInList(TDeviceListModel* list, const TDeviceSnapshotList& devices, bool searchResults)
{
    QList<TDeviceListModel::TEntry> shown;
    for (const TDeviceSnapshot& device : devices)
        appendShown(shown, device.name, device.address, device.type, device.type == enumDeviceType::Ostra2,
                    searchResults || device.isOn);
    list->setDevices(shown);
}

// The picture members are drawn while the delegate is constructed, so the application object must
// already exist: a QPixmap needs it.
TDeviceGridDelegate::TDeviceGridDelegate(QObject* parent, std::function<int()> pollRow)
    : QStyledItemDelegate(parent), m_pollRow(std::move(pollRow))
{}

QPixmap TDeviceGridDelegate::alarmPicture()
{
    QPixmap picture(16, 16);
    // A new pixmap has undefined content; without this fill, stray pixels could surround the
    // triangle.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(8, 1);
    triangle.lineTo(15, 14);
    triangle.lineTo(1, 14);
    triangle.closeSubpath();
    p.fillPath(triangle, QColor(230, 30, 30));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(8, 5, 8, 10);
    p.drawPoint(8, 12);
    return picture;
}

QPixmap TDeviceGridDelegate::pollingPicture()
{
    QPixmap picture(8, 8);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 180, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 6, 6);
    return picture;
}

QPixmap TDeviceGridDelegate::zoomPicture()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawEllipse(2, 2, 8, 8);
    p.drawLine(9, 9, 14, 14);
    return picture;
}

namespace {

// The room at the left of the on/off cell for the alarm picture or the polling lamp, and of the tag
// name cell for the zoom picture.
constexpr int kOnOffPictureRoom = 18;
constexpr int kTagPictureRoom = 28; // the zoom spot lies 7 to 27 pixels into the cell

int pictureRoom(int column)
{
    return column == TDeviceListModel::OnOff     ? kOnOffPictureRoom
           : column == TDeviceListModel::TagName ? kTagPictureRoom
                                                 : 0;
}

} // namespace

QRect TDeviceGridDelegate::pictureRect(int column, const QRect& cell)
{
    const int room = pictureRoom(column);
    // A column without room yields a null rectangle, which callers can test with isEmpty.
    return room ? QRect(cell.left(), cell.top(), room, cell.height()) : QRect();
}

QRect TDeviceGridDelegate::textRect(int column, const QRect& cell)
{
    // Only the left edge moves: a tag name cell at x 100, 120 wide, leaves its text x 128 and a
    // width of 92.
    return cell.adjusted(pictureRoom(column), 0, 0, 0);
}

int TDeviceGridDelegate::neededWidth(int column, const QString& text, const QFontMetrics& metrics, int margin)
{
    // Measured with the same single-line flag that paint draws with. A 60 pixel text in the on/off
    // column with margin 3 needs 18 + 60 + 6 + 1 = 85.
    return pictureRoom(column) + metrics.size(Qt::TextSingleLine, text).width() + 2 * margin + 1;
}

void TDeviceGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column();
    // A row without a serial number holds no instrument: it is never treated as off, gets no
    // pictures and centres its text in the whole cell.
    const bool listed = !index.data(TDeviceListModel::SerialNumberRole).toString().isEmpty();
    const bool on = index.data(TDeviceListModel::IsOnRole).toBool();
    const bool off = listed && !on;
    const bool selected = option.state & QStyle::State_Selected;
    QColor background = option.palette.color(QPalette::Base);
    QColor text = option.palette.color(QPalette::Text);
    if (selected && off)
        background = QColor(224, 255, 255);
    else if (selected)
        background = option.palette.color(QPalette::Highlight), text = option.palette.color(QPalette::HighlightedText);
    // Comes after the selection colours and replaces their text colour, so a selected off row
    // shows red or grey on the pale background, not on the highlight.
    if (off)
        text = column == TDeviceListModel::OnOff ? QColor(Qt::red) : QColor(128, 128, 128);

    painter->save();
    painter->fillRect(option.rect, background);
    painter->setPen(text);
    // A listed row's pictures lie beside its text, never over it.
    painter->drawText(listed ? textRect(column, option.rect) : option.rect, Qt::AlignCenter | Qt::TextSingleLine,
                      index.data().toString());

    if (listed) {
        const QRect pictures = pictureRect(column, option.rect);
        // In an 18 by 20 area the 8 by 8 polling picture is shifted by 5 and 6.
        const auto centred = [&pictures](const QPixmap& picture) {
            return QPoint(pictures.left() + (pictures.width() - picture.width()) / 2,
                          pictures.top() + (pictures.height() - picture.height()) / 2);
        };
        if (column == TDeviceListModel::OnOff) {
            // Without a callback the row is -1, which matches no cell. Alarm and polling share one
            // area, so a polled row in alarm shows the triangle alone.
            const int pollRow = m_pollRow ? m_pollRow() : -1;
            if (index.data(TDeviceListModel::AlarmRole).toBool())
                // Where a click opens the alarm page (the alarm spot at the cell's left).
                painter->drawPixmap(pictures.left() + 2, pictures.top() + 1, m_alarmPicture);
            else if (row == pollRow && index.data(TDeviceListModel::PolledMarkerRole).toBool())
                painter->drawPixmap(centred(m_pollingPicture), m_pollingPicture);
        }
        if (column == TDeviceListModel::TagName && on)
            // Where a click opens the enlarged value window (isZoomSpot).
            painter->drawPixmap(pictures.left() + 7, centred(m_zoomPicture).y(), m_zoomPicture);
    }
    painter->restore();
}
