/*
 * Holds the calculations behind the channel views: a signal's range and unit, the sharing of axes,
 * the movement of the axis ranges, texts, button states and the thinning of curves. The free
 * functions work from their arguments and the signal catalogue and leave the drawing to their
 * callers. TColumnThinning is the part that keeps state: Fit sets its column width, Take adds rows
 * in ascending x, and Points gives the points to draw.
 */
#include "TChannelViewRules.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "TDataLogValue.h"

#include <algorithm>
#include <cmath>

namespace channelview {

namespace {

TMinMax RuleOf(const QString &signalName)
{
    // The pressure set-point's rule stands before the catalogue's: a controller's pressure scale.
    if (signalName == QLatin1String("Press_Setpoint"))
        return TMinMax(1, 0, 4);
    return IDTransformer.GetMinMax(signalName);
}

} // namespace

// In mode 1 the instrument may replace either end of the catalogue's range. Each end is settled by
// itself: without a parameter, an answer or a numeric text, that end keeps the catalogue's value.
TMinMax SignalRange(const QString &signalName, const TDeviceText &deviceText)
{
    TMinMax range = RuleOf(signalName);
    if (range.Mode != 1)
        return range;
    const auto instrumentEnd = [&deviceText](const QString &parameter, double &end) {
        if (parameter == QLatin1String("None") || parameter.isEmpty())
            return;
        const std::optional<QString> text = deviceText ? deviceText(int(TIDTransformer::FindOrderID(parameter)))
                                                       : std::nullopt;
        if (text && isFloat(*text))
            end = floatTextToDouble(*text);
    };
    const TCustomMinMax custom = IDTransformer.GetCustomMinMax(signalName);
    instrumentEnd(custom.MinParameter, range.Min);
    instrumentEnd(custom.MaxParameter, range.Max);
    return range;
}

QString SignalUnit(const QString &signalName, const TDeviceText &deviceText)
{
    const TUnit unit = IDTransformer.GetUnit(signalName);
    if (unit.Kind != 1)
        return unit.Caption;
    // A unit that is not known is shown as none, never as a number.
    if (!deviceText || unit.Parameter == QLatin1String("None") || unit.Parameter.isEmpty())
        return QString();
    return deviceText(int(TIDTransformer::FindOrderID(unit.Parameter))).value_or(QString());
}

// Collects the parameters that SignalRange and SignalUnit would ask deviceText for, each id once,
// so the conditions here must stay in step with those two.
QList<int> SignalDeviceParameters(const QString &signalName)
{
    QList<int> ids;
    const auto add = [&ids](const QString &parameter) {
        if (parameter == QLatin1String("None") || parameter.isEmpty())
            return;
        const int id = int(TIDTransformer::FindOrderID(parameter));
        if (!ids.contains(id))
            ids << id;
    };
    if (RuleOf(signalName).Mode == 1) {
        const TCustomMinMax custom = IDTransformer.GetCustomMinMax(signalName);
        add(custom.MinParameter);
        add(custom.MaxParameter);
    }
    const TUnit unit = IDTransformer.GetUnit(signalName);
    if (unit.Kind == 1)
        add(unit.Parameter);
    return ids;
}

// Gives each signal an axis: -1 hidden, 0 right, 1 left, 2 and up custom. The first visible signal
// takes the right axis; later ones join an earlier visible signal of the same unit or open the
// next axis. Five visible signals in bar, °C, bar, V and A get 0, 1, 0, 2 and 3.
std::vector<int> AssignAxes(const QStringList &units, const QList<bool> &visible)
{
    std::vector<int> axes(std::size_t(units.size()), -1);
    bool rightTaken = false;
    bool leftTaken = false;
    int custom = 0;
    for (int i = 0; i < units.size(); ++i) {
        if (i >= visible.size() || !visible.at(i))
            continue;
        if (!rightTaken) {
            axes[std::size_t(i)] = 0;
            rightTaken = true;
            continue;
        }
        int shared = -1;
        for (int j = 0; j < i && shared < 0; ++j)
            if (axes[std::size_t(j)] >= 0 && units.at(j) == units.at(i))
                shared = axes[std::size_t(j)];
        if (shared >= 0)
            axes[std::size_t(i)] = shared;
        else if (!leftTaken) {
            axes[std::size_t(i)] = 1;
            leftTaken = true;
        } else
            axes[std::size_t(i)] = 1 + ++custom;
    }
    return axes;
}

int CustomAxisCount(const std::vector<int> &axes)
{
    int count = 0;
    // Custom axes are numbered from 2, so the highest number less one is their count; -1, 0 and 1
    // never raise it.
    for (int a : axes)
        count = std::max(count, a - 1);
    return count;
}

// Two custom axes give a margin of 105, which has room for their positions at -50 and -100.
int LeftMargin(int customAxes) { return 5 + 50 * customAxes; }

int CustomAxisPosition(int k) { return -50 * k; }

TTimeRange NextTimeRange(const TTimeRange &current, double x, bool firstSample, double width, bool wholeRun)
{
    TTimeRange range = current;
    range.automatic = false;
    if (firstSample) {
        range.min = x;
        range.max = x + width;
    }
    // The whole run is shown by an automatic range, so the window does not slide.
    if (wholeRun) {
        range.automatic = true;
        return range;
    }
    // The window moves only when x passes its end: with a width of 60, a window of 0 to 60 becomes
    // 1 to 61 at x = 61.
    if (x > range.max) {
        range.min = x - width;
        range.max = x;
    }
    return range;
}

// Mode 2 leaves the axis as it is. Otherwise an end that y reaches moves to the signal's own
// range, not to y: with a rangeMax of 100 the upper end becomes 110.
TValueRange GrowValueRange(const TValueRange &axis, double y, int rangeMode, double rangeMin, double rangeMax)
{
    TValueRange range = axis;
    if (rangeMode == 2)
        return range;
    if (!(range.max > y))
        range.max = rangeMax * 1.1;
    if (range.min >= y)
        range.min = rangeMin;
    return range;
}

QString TimeText(platform::TDateTime x)
{
    const QDateTime at = platform::fromDateTime(x);
    // three digits of milliseconds: 4.021 s must not read as 4.21 s
    return at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + platform::decimalSeparator() +
           QStringLiteral("%1").arg(at.time().msec(), 3, 10, QLatin1Char('0'));
}

QString ValueText(double y) { return formatFloat(QStringLiteral("%f"), y); }

// Trailing zeros go, then a bare point: 1.500000 becomes 1.5 and 2.000000 becomes 2. A tiny
// negative value would be left as -0 and is shown as 0. The decimal separator is put in last,
// because the trimming looks for a point.
QString ChartValueText(double y)
{
    QString text = QString::number(y, 'f', 6);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return QString(text).replace(QLatin1Char('.'), platform::decimalSeparator());
}

QString TableAsTsv(const QList<QStringList> &rows)
{
    QString text;
    for (const QStringList &row : rows) {
        // The last cell of a row is followed by a tab too.
        for (const QString &cell : row)
            text += cell + QLatin1Char('\t');
        text += QLatin1String("\r\n");
    }
    return text;
}

TRunButtons RunButtonsFor(int runState)
{
    switch (runState) {
    case 1: return {false, true, true, false};  // running
    case 2: return {true, false, false, true};  // stopped
    case 3: return {false, true, false, false}; // paused: resume before stopping
    default: return {};
    }
}

// Only a running state turns into paused; any other, stopped included, turns into running.
int PauseToggled(int runState) { return runState == 1 ? 3 : 1; }

int TimeTickCount(double span, double increment, int pixels, int labelPixels)
{
    if (!(increment > 0) || !(span > 0) || !std::isfinite(span / increment))
        return 0;
    const double steps = span / increment;
    // the fewest increments between two labels that leave each label its room
    const double room = pixels > 0 ? double(pixels) : 1.0;
    // For 60 steps on 300 pixels with labels of 50 pixels, 60 * 50 / 300 gives 10 increments
    // between labels, hence 7 ticks. The small deduction keeps rounding noise from lifting an
    // exact 10 to 11.
    const double least = std::ceil(steps * std::max(1, labelPixels) / room - 1e-9);
    const double k = std::max(1.0, least);
    const double ticks = std::round(steps / k) + 1;
    return int(std::clamp(ticks, 2.0, double(std::max(2, pixels))));
}

int ProgressPosition(platform::TDateTime t, platform::TDateTime start, platform::TDateTime stop)
{
    const double total = stop - start;
    if (!(total > 0))
        return 0;
    // Times before the start give 0 and times after the stop give kProgressMax. The comparison is
    // made on the double, before the conversion to int.
    const double position = std::trunc((t - start) * (kProgressMax / total));
    if (!(position > 0))
        return 0;
    return position >= kProgressMax ? kProgressMax : int(position);
}

// The binary searches need xs in ascending order. If the lists differ in length, the surplus of
// the longer one is ignored.
QList<QPointF> ThinnedPoints(const std::vector<double> &xs, const std::vector<float> &ys, double from, double to,
                             int pixels)
{
    const std::size_t n = std::min(xs.size(), ys.size());
    // one point either side, so that the curve runs to the window's edges
    std::size_t first = std::size_t(std::lower_bound(xs.begin(), xs.begin() + long(n), from) - xs.begin());
    std::size_t last = std::size_t(std::upper_bound(xs.begin(), xs.begin() + long(n), to) - xs.begin());
    if (first > 0)
        --first;
    if (last < n)
        ++last;
    const auto x = [&](std::size_t i) { return xs[i]; };
    const auto y = [&](std::size_t i) { return double(ys[i]); };
    // Up to four rows a pixel, such as 3200 rows on 800 pixels, go directly to ThinnedRows; above
    // that, column borders are found by bisection.
    if (last - first <= std::size_t(4 * std::max(pixels, 1)))
        return ThinnedRows(first, last, x, y, from, to, pixels);
    const auto lowerBound = [&](double v) {
        return std::size_t(std::lower_bound(xs.begin(), xs.begin() + long(n), v) - xs.begin());
    };
    return ThinnedColumns(ColumnRows(first, last, lowerBound, from, to, pixels), x, y);
}

void TColumnThinning::Reset()
{
    m_columns.clear();
    m_rows = 0;
    m_width = 0;
}

// Adapts the column width to a new window. Returns false when narrower columns are needed: merged
// columns cannot be split, so the rows must be taken again after Reset. The window itself is
// stored in either case, and Points groups by it.
bool TColumnThinning::Fit(double from, double to, int pixels)
{
    const double perPixel = (to > from ? to - from : 1.0) / double(pixels < 1 ? 1 : pixels);
    m_from = from;
    m_pixel = perPixel;
    // the widest power of two that is not wider than a pixel
    const double width = std::exp2(std::floor(std::log2(perPixel)));
    if (m_width == 0 || (m_columns.empty() && m_rows == 0)) {
        m_width = width;
        return true;
    }
    if (width < m_width)
        return false;
    while (m_width < width) {
        m_width *= 2;
        std::vector<TColumn> merged;
        merged.reserve(m_columns.size() / 2 + 1);
        for (TColumn c : m_columns) {
            // Halves the key rounding down, also below zero: 5 becomes 2, -3 becomes -2 and -1
            // stays -1. Plain division would turn -1 into 0 and mix the two sides of zero.
            c.key = c.key >= 0 ? c.key / 2 : -((-c.key + 1) / 2);
            if (!merged.empty() && merged.back().key == c.key)
                merged.back() = Merged(merged.back(), c);
            else
                merged.push_back(c);
        }
        m_columns.swap(merged);
    }
    return true;
}

void TColumnThinning::Take(std::size_t row, double x, double y)
{
    const std::int64_t key = std::int64_t(std::floor(x / (m_width > 0 ? m_width : 1.0)));
    const QPointF p(x, y);
    // Only the newest column is compared, so rows have to arrive in ascending x; a row going back
    // would open a second column with an old key.
    if (m_columns.empty() || m_columns.back().key != key) {
        TColumn c;
        c.key = key;
        c.first = c.lo = c.hi = c.last = row;
        c.pFirst = c.pLo = c.pHi = c.pLast = p;
        m_columns.push_back(c);
        return;
    }
    TColumn &c = m_columns.back();
    // Strict comparisons keep the earliest row among equal values.
    if (y < c.pLo.y())
        c.lo = row, c.pLo = p;
    if (y > c.pHi.y())
        c.hi = row, c.pHi = p;
    c.last = row, c.pLast = p;
}

// a must lie before b: the first point stays a's, the last becomes b's.
TColumnThinning::TColumn TColumnThinning::Merged(const TColumn &a, const TColumn &b)
{
    TColumn m = a;
    m.last = b.last, m.pLast = b.pLast;
    if (b.pLo.y() < m.pLo.y())
        m.lo = b.lo, m.pLo = b.pLo;
    if (b.pHi.y() > m.pHi.y())
        m.hi = b.hi, m.pHi = b.pHi;
    return m;
}

QList<QPointF> TColumnThinning::Points() const
{
    QList<QPointF> points;
    points.reserve(qsizetype(m_columns.size() * 4));
    // A column is at least half a pixel wide: the columns that start in the same pixel are drawn as
    // one, so that a pixel gets four points at most.
    const auto pixelOf = [this](const TColumn &c) {
        // With a width of 0.5, a pixel of 0.75 and a window from 0, columns 0 and 1 both fall into
        // pixel 0, and column 2 into pixel 1.
        return m_pixel > 0 ? std::floor((double(c.key) * m_width - m_from) / m_pixel) : double(c.key);
    };
    for (std::size_t k = 0; k < m_columns.size();) {
        TColumn c = m_columns[k];
        const double pixel = pixelOf(c);
        for (++k; k < m_columns.size() && pixelOf(m_columns[k]) == pixel; ++k)
            c = Merged(c, m_columns[k]);
        // Lowest and highest point are put in row order, so that the line never runs backwards in
        // time.
        const bool loFirst = c.lo < c.hi;
        const std::size_t rows[4] = {c.first, loFirst ? c.lo : c.hi, loFirst ? c.hi : c.lo, c.last};
        const QPointF *picks[4] = {&c.pFirst, loFirst ? &c.pLo : &c.pHi, loFirst ? &c.pHi : &c.pLo, &c.pLast};
        std::size_t previous = std::size_t(-1);
        for (int j = 0; j < 4; ++j) {
            // A row picked twice is drawn once: first 10, lowest 10, highest 12 and last 14 give
            // three points. Row order makes equal picks neighbours, so comparing with the previous
            // one is enough.
            if (rows[j] != previous)
                points.append(*picks[j]);
            previous = rows[j];
        }
    }
    return points;
}

} // namespace channelview
