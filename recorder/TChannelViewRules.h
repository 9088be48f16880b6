#pragma once
// What the channel views decide, apart from their widgets: a signal's value range and unit from the
// catalogue and its instrument's values, which vertical axis a signal's curve uses,
// how the time window follows the samples, when a value axis grows, the texts of the sample table and
// its tab-separated copy, the run controls per run state, the run's progress, and which points of a
// long curve are drawn. The views only apply these answers.

#include "DateTime.h"
#include "TIDTransformer.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace channelview {

// An instrument's value of a parameter id as the bus answered it; nothing while it is not known (not
// asked yet, or its read brought no value).
using TDeviceText = std::function<std::optional<QString>(int parameterId)>;
// A signal's value range: the catalogue's rule, the pressure set-point's from 0 to 4. A range of
// mode 1 takes its ends from the instrument's parameters that the catalogue names (the pressure
// set-point's from the instrument's pressure scale); an end the instrument did not give as a number
// keeps the rule's value.
TMinMax SignalRange(const QString &signalName, const TDeviceText &deviceText);
// A signal's unit: the catalogue's caption, or for a unit of kind 1 the instrument's value of the
// parameter the catalogue names (its unit setting); empty while that value is not known.
QString SignalUnit(const QString &signalName, const TDeviceText &deviceText);
// The parameter ids whose instrument values those two read, in order, each once.
QList<int> SignalDeviceParameters(const QString &signalName);

// The axis of each signal: -1 for a hidden signal (no axis), 0 the right axis, 1 the left axis,
// 1 + k the k-th further axis to the left. The first visible signal takes the right axis; a later
// one shares the axis of the first signal before it that shows the same unit; a new unit takes the
// left axis while it is free, else a further axis.
std::vector<int> AssignAxes(const QStringList &units, const QList<bool> &visible);
// The number of further axes in an assignment and the left margin they need (5 pixels and 50 a
// further axis), and the pixel position of further axis k (1-based).
int CustomAxisCount(const std::vector<int> &axes);
int LeftMargin(int customAxes);
int CustomAxisPosition(int k);

// The time axis after a new sample at x (days). The first sample opens the window [x, x + width];
// later, a sample beyond the window's right edge moves it so that the sample lies at the right edge.
// wholeRun: the axis scales itself to the whole run instead.
struct TTimeRange {
    double min = 0;
    double max = 0;
    bool automatic = true;
    bool operator==(const TTimeRange &o) const { return min == o.min && max == o.max && automatic == o.automatic; }
};
TTimeRange NextTimeRange(const TTimeRange &current, double x, bool firstSample, double width, bool wholeRun);

// The number of ticks of a time axis over span days whose labels stand an increment apart (the run
// panel's is a fifth of the project's time window), or a whole number of increments apart where
// labels labelPixels wide would not fit between two ticks on a plot pixels wide. The ticks spread
// evenly over the axis, so over a window of whole increments they fall on them exactly. 0: no
// increment (or no span), the chart's own count stands.
int TimeTickCount(double span, double increment, int pixels, int labelPixels);

// A value axis grows to take a new value y: when its maximum is not above y it becomes the signal's
// range maximum with a tenth on top; when its minimum is at or above y it becomes the range minimum.
// A totaliser (range mode 2) scales itself and is left alone.
struct TValueRange {
    double min = 0;
    double max = 0;
    bool operator==(const TValueRange &o) const { return min == o.min && max == o.max; }
};
TValueRange GrowValueRange(const TValueRange &axis, double y, int rangeMode, double rangeMin, double rangeMax);

// The texts of the sample table: a time stamp as date, time, the decimal separator and the
// milliseconds unpadded ("14.12.2026 08:30:05,7"); a value as the shortest text of the number.
QString TimeText(platform::TDateTime x);
QString ValueText(double y);
// The chart's value format: at most six decimals, no trailing zeros.
QString ChartValueText(double y);
// A table as text: every cell followed by a tab, every row ended by CR LF.
QString TableAsTsv(const QList<QStringList> &rows);

// The run controls by run state.
struct TRunButtons {
    bool start = false;
    bool pause = false;
    bool stop = false;
    bool rules = false; // the rule buttons of the channels
    bool operator==(const TRunButtons &o) const
    {
        return start == o.start && pause == o.pause && stop == o.stop && rules == o.rules;
    }
};
TRunButtons RunButtonsFor(int runState);
// The state a click on Pause leads to.
int PauseToggled(int runState);

// The progress bar's position (0 .. 65535) of a run from start to stop at time t; a time before the
// start or after the stop, and a run without length, stay within the bar.
constexpr int kProgressMax = 65535;
int ProgressPosition(platform::TDateTime t, platform::TDateTime start, platform::TDateTime stop);

// The points of a curve drawn in a window of x values on a plot of a given width in pixels: all of
// them while they are few, else per pixel column the first, the lowest, the highest and the last point
// in x order, so that no peak is lost. xs is ascending; ys goes with it.
QList<QPointF> ThinnedPoints(const std::vector<double> &xs, const std::vector<float> &ys, double from, double to,
                             int pixels);

// The same over rows first .. last - 1 of any list that gives a row's x and y (x ascending), so that a
// view thins straight from the samples it shows; the caller takes the rows of the window and one
// either side.
template <class TX, class TY>
QList<QPointF> ThinnedRows(std::size_t first, std::size_t last, TX x, TY y, double from, double to, int pixels)
{
    QList<QPointF> points;
    if (first >= last)
        return points;
    pixels = pixels < 1 ? 1 : pixels;
    const std::size_t count = last - first;
    if (count <= std::size_t(4 * pixels)) {
        points.reserve(int(count));
        for (std::size_t i = first; i < last; ++i)
            points.append(QPointF(x(i), y(i)));
        return points;
    }
    points.reserve(4 * pixels + 4);
    const double span = to > from ? to - from : 1;
    const auto columnOf = [&](double at) { return long(std::floor((at - from) / span * pixels)); };
    std::size_t i = first;
    double xi = x(i);
    while (i < last) {
        const long column = columnOf(xi);
        std::size_t lo = i, hi = i, end = i;
        double ylo = y(i), yhi = ylo, yfirst = ylo, ylast = ylo, xlo = xi, xhi = xi, xlast = xi;
        const double xfirst = xi;
        while (end < last) {
            const double xe = end == i ? xi : x(end);
            if (columnOf(xe) != column) {
                xi = xe;
                break;
            }
            const double ye = end == i ? yfirst : y(end);
            if (ye < ylo)
                lo = end, ylo = ye, xlo = xe;
            if (ye > yhi)
                hi = end, yhi = ye, xhi = xe;
            ylast = ye, xlast = xe;
            ++end;
        }
        const QPointF picks[4] = {QPointF(xfirst, yfirst), lo < hi ? QPointF(xlo, ylo) : QPointF(xhi, yhi),
                                  lo < hi ? QPointF(xhi, yhi) : QPointF(xlo, ylo), QPointF(xlast, ylast)};
        const std::size_t rows[4] = {i, std::min(lo, hi), std::max(lo, hi), end - 1};
        std::size_t previous = last;
        for (int p = 0; p < 4; ++p) {
            if (rows[p] != previous)
                points.append(picks[p]);
            previous = rows[p];
        }
        i = end;
    }
    return points;
}

// The same for rows whose x ascend, found by lowerBound(v) (the first row whose x is not below v): the
// rows of each pixel column are found by search, so only the y of a row is read where there are many,
// and the columns are found once for any number of curves (columnRows), then thinned per curve
// (ThinnedColumns).
template <class TLowerBound>
std::vector<std::size_t> ColumnRows(std::size_t first, std::size_t last, TLowerBound lowerBound, double from, double to,
                                    int pixels)
{
    // first, the rows of column 0, 1, ..., the rows from the window's right edge, last
    std::vector<std::size_t> bounds;
    pixels = pixels < 1 ? 1 : pixels;
    bounds.reserve(std::size_t(pixels) + 3);
    bounds.push_back(first);
    const double span = to > from ? to - from : 1;
    for (int c = 0; c <= pixels; ++c) {
        const std::size_t row = lowerBound(from + span * c / pixels);
        bounds.push_back(row < bounds.back() ? bounds.back() : row > last ? last : row);
    }
    bounds.push_back(last);
    return bounds;
}

template <class TX, class TY>
QList<QPointF> ThinnedColumns(const std::vector<std::size_t> &bounds, TX x, TY y)
{
    QList<QPointF> points;
    points.reserve(int(bounds.size()) * 4);
    for (std::size_t g = 0; g + 1 < bounds.size(); ++g) {
        const std::size_t begin = bounds[g], end = bounds[g + 1];
        if (begin >= end)
            continue;
        std::size_t lo = begin, hi = begin;
        double ylo = y(begin), yhi = ylo;
        for (std::size_t i = begin + 1; i < end; ++i) {
            const double yi = y(i);
            if (yi < ylo)
                lo = i, ylo = yi;
            if (yi > yhi)
                hi = i, yhi = yi;
        }
        const std::size_t rows[4] = {begin, lo < hi ? lo : hi, lo < hi ? hi : lo, end - 1};
        std::size_t previous = end;
        for (std::size_t r : rows) {
            if (r != previous)
                points.append(QPointF(x(r), r == lo ? ylo : r == hi ? yhi : y(r)));
            previous = r;
        }
    }
    return points;
}

// The thinned points of one curve whose x ascend, kept from one redraw to the next while the window
// only grows (the whole run in view): the samples fall into columns of a fixed width of x (a power of
// two, at most one pixel of the window, at least half a pixel), each keeping its first, lowest,
// highest and last point; the columns of one pixel are drawn as one. New samples only reach the last
// columns; when the window has grown so far that two columns fit into one pixel, neighbouring columns
// are merged. A redraw thus costs the new samples and the columns, however long the run.
class TColumnThinning
{
public:
    // Forgets every column (the samples were read again, the window shrank).
    void Reset();
    // The rows taken so far.
    std::size_t Rows() const { return m_rows; }
    // Leaves the rows before row out (rows without a time stamp).
    void SkipTo(std::size_t row) { m_rows = row > m_rows ? row : m_rows; }
    // Sets the column width for a window of x from .. to on a plot of pixels columns; false when the
    // window asks for narrower columns than those kept (the caller resets and takes the rows again).
    bool Fit(double from, double to, int pixels);
    // Takes the rows from Rows() to last - 1 (x ascending, not below the rows taken before).
    template <class TX, class TY>
    void Extend(std::size_t last, TX x, TY y)
    {
        for (std::size_t r = m_rows; r < last; ++r)
            Take(r, x(r), y(r));
        if (last > m_rows)
            m_rows = last;
    }
    // The points of the columns, in x order.
    QList<QPointF> Points() const;
    std::size_t ColumnCount() const { return m_columns.size(); }

private:
    struct TColumn {
        std::int64_t key = 0; // floor(x / width)
        std::size_t first = 0, lo = 0, hi = 0, last = 0;
        QPointF pFirst, pLo, pHi, pLast;
    };
    void Take(std::size_t row, double x, double y);
    static TColumn Merged(const TColumn &a, const TColumn &b);

    std::vector<TColumn> m_columns;
    std::size_t m_rows = 0;
    double m_width = 0; // 0: not fitted yet
    double m_from = 0;  // the window's start and the width of its pixels, as last fitted
    double m_pixel = 0;
};

} // namespace channelview
