#include "TValueAxis.h"

#include "TChannelViewRules.h"

#include <algorithm>

TValueAxis::TValueAxis(QObject *parent, int labels) : QCategoryAxis(parent), m_labels(std::max(2, labels))
{
    setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    connect(this, &QValueAxis::rangeChanged, this, &TValueAxis::Relabel);
    Relabel();
}

void TValueAxis::Relabel()
{
    const QStringList old = categoriesLabels();
    for (auto label = old.crbegin(); label != old.crend(); ++label)
        remove(*label);
    const double least = min();
    const double most = max();
    setStartValue(least);
    if (!(most > least))
        return;
    for (int i = 0; i < m_labels; ++i) {
        const double value = i == m_labels - 1 ? most : least + (most - least) * i / (m_labels - 1);
        // Values closer than the labels' last decimal would read the same: the axis shows each text
        // once (a category axis takes no label twice).
        append(channelview::ChartValueText(value), value);
    }
}
