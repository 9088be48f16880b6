/*
 * Offers a fixed palette followed by at most one extra colour, each entry carrying its colour
 * number as item data. Setting a colour selects its entry or appends one, and reading returns the
 * selected number. The palette must stay first and in table order, because relabelling goes by
 * index.
 */
#include "TColourCombo.h"

#include "TDataLogValue.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace {
const TColourCombo::TNamedColour kStandard[] = {
    {0x000000, textNo(1355)}, {0x000080, textNo(1356)}, {0x008000, textNo(1357)}, {0x008080, textNo(1358)},
    {0x800000, textNo(1359)}, {0x800080, textNo(1360)}, {0x808000, textNo(1361)}, {0x808080, textNo(1362)},
    {0xC0C0C0, textNo(1363)}, {0x0000FF, textNo(1364)}, {0x00FF00, textNo(1365)}, {0x00FFFF, textNo(1366)},
    {0xFF0000, textNo(1367)}, {0xFF00FF, textNo(1368)}, {0xFFFF00, textNo(1369)}, {0xFFFFFF, textNo(1370)}};

QColor swatchColour(std::int32_t colour)
{
    if (colour == TSignalSetup::NoColour)
        return QColor(Qt::transparent);
    // Red is the lowest byte: 0x000080 gives red 128, green 0, blue 0.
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
        AddEntry(c.value, textOf(c.name));
    // Counted before an extra colour can be added, so any index from here on is an extra.
    m_standardCount = count();
    setCurrentIndex(0);
}

void TColourCombo::SetLanguageTexts()
{
    // An extra entry keeps its dash or hex name, which needs no translation.
    for (int i = 0; i < m_standardCount; ++i)
        setItemText(i, textOf(kStandard[i].name));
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
    // Without a selection the index is -1; the first entry's colour is returned then.
    const int index = currentIndex() < 0 ? 0 : currentIndex();
    return std::int32_t(itemData(index).toInt());
}
