// What the channel views and the run panel decide, as tables of cases: the axis of each signal, the
// time window after a sample, the growth of a value axis, the run controls per run state, the
// progress of a run, the texts of the sample table and its copy, and the thinning of long curves.

#include "FormatSettings.h"
#include "TChannelViewRules.h"

#include <gtest/gtest.h>

using namespace channelview;

namespace {

TEST(ViewRules, AxisAssignment)
{
    struct Case {
        const char *what;
        QStringList units;
        QList<bool> visible;
        std::vector<int> axes;
        int customAxes;
        int leftMargin;
    };
    const QString flow = QStringLiteral("ln/min"), pct = QStringLiteral("%"), bar = QStringLiteral("mbar");
    const Case cases[] = {
        {"first right, new unit left, same unit shares", {flow, pct, flow}, {true, true, true}, {0, 1, 0}, 0, 5},
        {"a further unit gets a further axis", {flow, pct, flow, bar}, {true, true, true, true}, {0, 1, 0, 2}, 1, 55},
        {"and one more", {flow, pct, bar, QStringLiteral("V")}, {true, true, true, true}, {0, 1, 2, 3}, 2, 105},
        {"a hidden signal takes no axis", {flow, pct, bar}, {false, true, true}, {-1, 0, 1}, 0, 5},
        {"a hidden one's unit is not shared", {flow, pct, flow}, {false, true, true}, {-1, 0, 1}, 0, 5},
        {"sharing the left axis", {flow, pct, bar, pct}, {true, true, true, true}, {0, 1, 2, 1}, 1, 55},
        {"no signal", {}, {}, {}, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> axes = AssignAxes(c.units, c.visible);
        EXPECT_EQ(axes, c.axes);
        EXPECT_EQ(CustomAxisCount(axes), c.customAxes);
        EXPECT_EQ(LeftMargin(CustomAxisCount(axes)), c.leftMargin);
    }
    EXPECT_EQ(CustomAxisPosition(1), -50);
    EXPECT_EQ(CustomAxisPosition(2), -100);
}

TEST(ViewRules, SlidingWindow)
{
    const double x = 45000.5;
    struct Case {
        const char *what;
        TTimeRange before;
        double sample;
        bool first;
        bool wholeRun;
        TTimeRange after;
    };
    const Case cases[] = {
        {"the first sample opens the window", {}, x, true, false, {x, x + 0.01, false}},
        {"a sample inside leaves it", {x, x + 0.01, false}, x + 0.005, false, false, {x, x + 0.01, false}},
        {"a sample at the edge leaves it", {x, x + 0.01, false}, x + 0.01, false, false, {x, x + 0.01, false}},
        {"a sample beyond moves it to its right edge",
         {x, x + 0.01, false},
         x + 0.02,
         false,
         false,
         {x + 0.01, x + 0.02, false}},
        {"the whole run scales itself", {x, x + 0.01, false}, x + 0.02, false, true, {x, x + 0.01, true}},
        {"after a re-read the next sample jumps",
         {x, x + 0.004, true},
         x + 0.005,
         false,
         false,
         {x + 0.005 - 0.01, x + 0.005, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TTimeRange got = NextTimeRange(c.before, c.sample, c.first, 0.01, c.wholeRun);
        EXPECT_DOUBLE_EQ(got.min, c.after.min);
        EXPECT_DOUBLE_EQ(got.max, c.after.max);
        EXPECT_EQ(got.automatic, c.after.automatic);
    }
}

// The time labels an increment apart, or a whole number of increments where they would not fit.
TEST(ViewRules, TimeTicksStandAnIncrementApart)
{
    struct Case {
        const char *what;
        double span, increment;
        int pixels, labelPixels;
        int ticks;
    };
    const Case cases[] = {
        {"a window of five increments", 0.01, 0.002, 800, 60, 6},
        {"a window of ten", 0.02, 0.002, 800, 60, 11},
        {"a window between whole increments", 0.0105, 0.002, 800, 60, 6},
        {"crowded: every second increment", 0.02, 0.002, 500, 60, 6},
        {"a day at a fifth of a minute: labels that fit", 1.0, 1.0 / 7200, 700, 70, 11},
        {"no increment: the chart's own count", 0.01, 0, 800, 60, 0},
        {"no span", 0, 0.002, 800, 60, 0},
        {"never fewer than two ticks", 0.001, 0.002, 800, 60, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TimeTickCount(c.span, c.increment, c.pixels, c.labelPixels), c.ticks);
    }
}

TEST(ViewRules, GrowthRule)
{
    struct Case {
        const char *what;
        TValueRange axis;
        double y;
        int mode;
        TValueRange after;
    };
    // the signal's range 0 .. 50: the axis grows to 0 .. 55
    const Case cases[] = {
        {"inside: unchanged", {10, 40}, 20, 0, {10, 40}},
        {"at the top: grows to the range with a tenth", {10, 40}, 40, 0, {10, 55}},
        {"above: grows", {0, 40}, 70, 1, {0, 55}},
        {"at the bottom: the range's minimum", {10, 40}, 10, 0, {0, 40}},
        {"below: the range's minimum", {10, 40}, -5, 0, {0, 40}},
        {"a totaliser is left alone", {10, 40}, 70, 2, {10, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TValueRange got = GrowValueRange(c.axis, c.y, c.mode, 0, 50);
        EXPECT_DOUBLE_EQ(got.min, c.after.min);
        EXPECT_DOUBLE_EQ(got.max, c.after.max);
    }
}

TEST(ViewRules, RunButtonsPerRunState)
{
    struct Case {
        int state;
        TRunButtons buttons;
        int afterPause;
    };
    const Case cases[] = {
        {-1, {false, false, false, false}, 1},
        {1, {false, true, true, false}, 3},
        {2, {true, false, false, true}, 1},
        {3, {false, true, false, false}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(RunButtonsFor(c.state), c.buttons);
        EXPECT_EQ(PauseToggled(c.state), c.afterPause);
    }
}

TEST(ViewRules, ProgressIsClampedToTheBar)
{
    const double start = 45000.5, minute = 1.0 / 1440;
    struct Case {
        const char *what;
        double t;
        double stop;
        int position;
    };
    const Case cases[] = {
        {"half of a ten-minute run", start + 5 * minute, start + 10 * minute, 32767},
        {"at the start", start, start + 10 * minute, 0},
        {"at the stop", start + 10 * minute, start + 10 * minute, 65535},
        {"before the start", start - minute, start + 10 * minute, 0},
        {"past the stop", start + 20 * minute, start + 10 * minute, 65535},
        {"a run without length", start + minute, start, 0},
        {"a stop before the start", start + minute, start - minute, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProgressPosition(c.t, start, c.stop), c.position);
    }
}

TEST(ViewRules, TableTextsAndCopy)
{
    const platform::TDateTime x = platform::encodeDateTime(QDate(2026, 12, 14), QTime(8, 30, 5, 70));
    struct Case {
        QChar decimal;
        QString time;
        QString value;
        QString chart;
    };
    const Case cases[] = {
        {QLatin1Char(','), QStringLiteral("14.12.2026 08:30:05,070"), QStringLiteral("12,5"),
         QStringLiteral("0,333333")},
        {QLatin1Char('.'), QStringLiteral("14.12.2026 08:30:05.070"), QStringLiteral("12.5"),
         QStringLiteral("0.333333")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decimal.toLatin1());
        platform::ScopedFormatSettings format(c.decimal, QLatin1Char(' '));
        EXPECT_EQ(TimeText(x), c.time);
        EXPECT_EQ(ValueText(12.5), c.value);
        EXPECT_EQ(ChartValueText(1.0 / 3), c.chart);
        EXPECT_EQ(ChartValueText(2.0), QStringLiteral("2"));
        EXPECT_EQ(ValueText(0), QStringLiteral("0"));
    }
    // The milliseconds always take three digits, so that the table's times read and sort as times.
    const std::pair<int, const char *> milliseconds[] = {
        {21, "08:18:04.021"}, {5, "08:18:04.005"}, {999, "08:18:04.999"}, {0, "08:18:04.000"}};
    platform::ScopedFormatSettings point(QLatin1Char('.'), QLatin1Char(' '));
    for (const auto &[ms, text] : milliseconds)
        EXPECT_EQ(TimeText(platform::encodeDateTime(QDate(2026, 12, 14), QTime(8, 18, 4, ms))),
                  QStringLiteral("14.12.2026 ") + QLatin1String(text));
    EXPECT_EQ(TableAsTsv({{"Zeit", "A", "B"}, {"", "", ""}}), QStringLiteral("Zeit\tA\tB\t\r\n\t\t\t\r\n"));
    EXPECT_EQ(TableAsTsv({}), QString());
}

TEST(ViewRules, ThinningKeepsEveryPeakAndEdge)
{
    const int n = 100000;
    std::vector<double> xs(n);
    std::vector<float> ys(n);
    for (int i = 0; i < n; ++i) {
        xs[std::size_t(i)] = i;
        ys[std::size_t(i)] = float(i % 7);
    }
    ys[54321] = 1000;  // one sample's peak
    ys[12345] = -1000; // and one dip
    const QList<QPointF> drawn = ThinnedPoints(xs, ys, 0, n - 1, 800);
    EXPECT_LE(drawn.size(), 4 * 800 + 4);
    bool peak = false, dip = false;
    for (const QPointF &p : drawn) {
        peak = peak || (p.x() == 54321 && p.y() == 1000);
        dip = dip || (p.x() == 12345 && p.y() == -1000);
    }
    EXPECT_TRUE(peak);
    EXPECT_TRUE(dip);
    EXPECT_EQ(drawn.first().x(), 0);
    EXPECT_EQ(drawn.last().x(), n - 1);
    for (int i = 1; i < drawn.size(); ++i)
        ASSERT_LT(drawn.at(i - 1).x(), drawn.at(i).x()) << "in time order";

    // a window of a few points draws them all, one either side running to the edges
    const QList<QPointF> few = ThinnedPoints(xs, ys, 100.5, 110.5, 800);
    ASSERT_EQ(few.size(), 12);
    EXPECT_EQ(few.first().x(), 100);
    EXPECT_EQ(few.last().x(), 111);
    EXPECT_TRUE(ThinnedPoints({}, {}, 0, 1, 800).isEmpty());
}

// A whole run in view, its window growing with every sample: the columns kept between redraws, fed
// piece by piece and merged as the window grows, draw what thinning the whole run at once would keep:
// every peak and dip, the first and the last point, in time order, at most four points a pixel.
TEST(ViewRules, ThinningExtendedPieceByPieceKeepsWhatAFreshThinningKeeps)
{
    const int n = 200000;
    std::vector<double> xs(n);
    std::vector<float> ys(n);
    for (int i = 0; i < n; ++i) {
        xs[std::size_t(i)] = 1000.0 + i * 100.0; // 100 ms apart
        ys[std::size_t(i)] = float(i % 5);
    }
    ys[777] = 900;     // early: merged many times over
    ys[123456] = -900; // in the middle
    ys[n - 2] = 500;   // among the last samples
    const struct {
        const char *what;
        int piece;  // samples between two redraws
        int pixels; // 600: columns of nearly a pixel; 611: of half a pixel, two to a pixel
    } cases[] = {{"one sample a redraw", 1, 600}, {"a few", 7, 600},         {"many", 5000, 600},
                 {"all at once", n, 600},         {"a few, narrow", 7, 611}, {"all at once, narrow", n, 611}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int pixels = c.pixels;
        TColumnThinning kept;
        int last = 0;
        while (last < n) {
            last = std::min(n, last + c.piece);
            // the window runs from the first to the newest sample
            const double to = std::max(xs[std::size_t(last - 1)], xs[0] + 1000);
            if (!kept.Fit(xs[0], to, pixels)) {
                kept.Reset();
                ASSERT_TRUE(kept.Fit(xs[0], to, pixels));
            }
            kept.Extend(
                std::size_t(last), [&](std::size_t r) { return xs[r]; }, [&](std::size_t r) { return double(ys[r]); });
        }
        const QList<QPointF> drawn = kept.Points();
        EXPECT_EQ(kept.Rows(), std::size_t(n));
        EXPECT_LE(drawn.size(), 4 * pixels + 8);
        bool peak = false, dip = false, late = false;
        for (const QPointF &p : drawn) {
            peak = peak || (p.x() == xs[777] && p.y() == 900);
            dip = dip || (p.x() == xs[123456] && p.y() == -900);
            late = late || (p.x() == xs[std::size_t(n - 2)] && p.y() == 500);
        }
        EXPECT_TRUE(peak);
        EXPECT_TRUE(dip);
        EXPECT_TRUE(late);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(drawn.first().x(), xs[0]);
        EXPECT_EQ(drawn.last().x(), xs[std::size_t(n - 1)]);
        for (int i = 1; i < drawn.size(); ++i)
            ASSERT_LT(drawn.at(i - 1).x(), drawn.at(i).x()) << "in time order";
    }

    // a narrower window (the plot grew wider) asks for a fresh start
    TColumnThinning kept;
    ASSERT_TRUE(kept.Fit(0, 1000000, 100));
    kept.Extend(
        10, [](std::size_t r) { return double(r); }, [](std::size_t) { return 0.0; });
    EXPECT_FALSE(kept.Fit(0, 1000000, 1000));
}

} // namespace
