#include "TDeviceGrid.h"

#include "deviceNew.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>

QString gridCellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid ? grid->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

void setGridCellText(QTableWidget* grid, int row, int column, const QString& text)
{
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

void showDeviceEntriesInGrid(QTableWidget* grid, const TDeviceList& entries, bool searchResults)
{
    grid->setRowCount(2);
    for (const TDeviceListEntry& entry : entries) {
        const bool ostra = entry.type == enumDeviceType::Ostra2 ||
                           (entry.device && entry.device->getTypeNumber() == enumDeviceType::Ostra2);
        if (entry.address == 0 && !ostra)
            continue;
        const int row = grid->rowCount() - 1;
        const bool on = searchResults || !entry.device || entry.device->getDeviceIsOn();
        setGridCellText(grid, row, GridColumn::OnOff, on ? QStringLiteral("on") : QStringLiteral("off"));
        setGridCellText(grid, row, GridColumn::Address, deviceAddressText(ostra ? -1 : entry.address));
        setGridCellText(grid, row, GridColumn::SerialNumber, entry.name);
        grid->setRowCount(grid->rowCount() + 1);
    }
    grid->viewport()->update();
}

TDeviceGridDelegate::TDeviceGridDelegate(QTableWidget* grid, std::function<bool(const QString&)> alarmOf,
                                         std::function<int()> pollRow)
    : QStyledItemDelegate(grid), m_grid(grid), m_alarmOf(std::move(alarmOf)), m_pollRow(std::move(pollRow))
{}

QPixmap TDeviceGridDelegate::alarmPicture()
{
    QPixmap picture(16, 16);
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

void TDeviceGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column();
    const bool off = gridCellText(m_grid, row, GridColumn::OnOff) == QLatin1String("off");
    const bool selected = option.state & QStyle::State_Selected;
    QColor background = option.palette.color(QPalette::Base);
    QColor text = option.palette.color(QPalette::Text);
    if (selected && off)
        background = QColor(224, 255, 255);
    else if (selected)
        background = option.palette.color(QPalette::Highlight), text = option.palette.color(QPalette::HighlightedText);
    if (off)
        text = column == GridColumn::OnOff ? QColor(Qt::red) : QColor(128, 128, 128);
    if (row == 0)
        background = m_grid->palette().color(QPalette::Window), text = m_grid->palette().color(QPalette::WindowText);

    painter->save();
    painter->fillRect(option.rect, background);
    painter->setPen(text);
    painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, index.data().toString());

    if (row >= 1) {
        const QString serial = gridCellText(m_grid, row, GridColumn::SerialNumber);
        const int pollRow = m_pollRow ? m_pollRow() : 0;
        if (column == GridColumn::OnOff && !serial.isEmpty()) {
            if (m_alarmOf && m_alarmOf(serial))
                painter->drawPixmap(option.rect.translated(2, 1), alarmPicture());
            if (row == pollRow && gridCellText(m_grid, pollRow, GridColumn::OnOff) == QLatin1String("on-"))
                painter->drawPixmap(option.rect.translated(10, -4), pollingPicture());
        }
        if (column == GridColumn::TagName && !serial.isEmpty() &&
            gridCellText(m_grid, row, GridColumn::OnOff).contains(QLatin1String("on")))
            // Where a click opens the enlarged value window (x 650 to 670 of the grid).
            painter->drawPixmap(option.rect.left() + 7, option.rect.top() + (option.rect.height() - 16) / 2,
                                zoomPicture());
    }
    painter->restore();
}
