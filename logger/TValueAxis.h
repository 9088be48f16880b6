#pragma once
// A value axis of the charts whose labels read as the program writes a chart value: at most six
// decimals, no trailing zeros, never an exponent, with the desktop's decimal mark ("1018550", not
// "1.01855e+06"). The labels stand evenly from the axis's least to its most value and follow every
// change of its range.

#include <QtCharts/QCategoryAxis>

class TValueAxis : public QCategoryAxis
{
    Q_OBJECT
public:
    // labels: how many labels stand from the least to the most value (at least 2).
    explicit TValueAxis(QObject *parent = nullptr, int labels = 5);

private:
    void Relabel();

    int m_labels;
};
