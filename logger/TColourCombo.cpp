#include "TColourCombo.h"

#include "TDataLogValue.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace {
const TColourCombo::TNamedColour kStandard[] = {
    {0x000000, "Black"},  {0x000080, "Maroon"},  {0x008000, "Green"}, {0x008080, "Olive"},
    {0x800000, "Navy"},   {0x800080, "Purple"},  {0x808000, "Teal"},  {0x808080, "Gray"},
    {0xC0C0C0, "Silver"}, {0x0000FF, "Red"},     {0x00FF00, "Lime"},  {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},   {0xFF00FF, "Fuchsia"}, {0xFFFF00, "Aqua"},  {0xFFFFFF, "White"}};

QColor swatchColour(std::int32_t colour)
{
    if (colour == TSignalSetup::NoColour)
        return QColor(Qt::transparent);
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
} // namespace

const TColourCombo::TNamedColour *TColourCombo::StandardColours(int *count)
{
    *count = int(sizeof(kStandard) / sizeof(kStandard[0]));
    return kStandard;
}

TColourCombo::TColourCombo(QWidget *parent) : QComboBox(parent)
{
    for (const TNamedColour &c : kStandard)
        AddEntry(c.value, QString::fromLatin1(c.name));
    m_standardCount = count();
    setCurrentIndex(0);
}

void TColourCombo::AddEntry(std::int32_t colour, const QString &name)
{
    QPixmap swatch(16, 12);
    swatch.fill(swatchColour(colour));
    addItem(QIcon(swatch), name, QVariant(colour));
}

void TColourCombo::SetColour(std::int32_t colour)
{
    // an earlier colour of its own goes: only the one shown now is kept
    while (count() > m_standardCount)
        removeItem(count() - 1);
    int index = findData(QVariant(colour));
    if (index < 0) {
        AddEntry(colour, colour == TSignalSetup::NoColour ? QStringLiteral("-") : swatchColour(colour).name());
        index = count() - 1;
    }
    setCurrentIndex(index);
}

std::int32_t TColourCombo::Colour() const
{
    const int index = currentIndex() < 0 ? 0 : currentIndex();
    return std::int32_t(itemData(index).toInt());
}
