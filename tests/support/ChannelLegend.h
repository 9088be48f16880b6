#pragma once
// The legend of a channel view, driven as the user drives it: a mouse click on a curve's legend entry
// where the chart shows it, and what the chart then shows. Every kind of channel view (data logger,
// recording frames, gas mixer) is checked with the same steps.

#include "ScriptedUi.h"
#include "TChannelTableModel.h"
#include "TViewChannel.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Clicks with the mouse on the legend entry of a series, on its name where the chart draws it; false
// when the chart shows no such entry.
inline bool clickLegendEntry(QChartView *view, QAbstractSeries *series)
{
    QChart *chart = view->chart();
    QLegend *legend = chart->legend();
    const QList<QLegendMarker *> markers = legend->markers(series);
    if (!legend->isVisible() || markers.isEmpty() || !markers.first()->isVisible())
        return false;
    const QString label = markers.first()->label();
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || !legend->isAncestorOf(text) || text->toPlainText() != label)
            continue;
        const QPoint at = view->mapFromScene(text->sceneBoundingRect().center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    return false;
}

// The pixels of a colour within a rectangle of a picture.
inline int pixelsOfColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

// The plot area of a chart view in the view's own coordinates (where its picture shows it), less the
// axis lines at its edges.
inline QRect plotAreaInView(QChartView *view)
{
    const QRect inViewport = view->mapFromScene(view->chart()->plotArea()).boundingRect();
    return inViewport.translated(view->viewport()->mapTo(view, QPoint(0, 0))).adjusted(2, 2, -2, -2);
}

// The curve of series index of a built view that shows samples: a click on its legend entry hides it,
// its entry stays (an empty white box, its name in grey), the table keeps its column, the enlarged copy and
// the exported picture show it hidden as well, and a click on the copy's entry shows it again in both.
// showLegend shows a view's legend where it starts hidden.
inline void expectLegendHidesCurve(TViewChannel &view, int index, ScriptedUi &ui, const QString &exportFile,
                                   const std::function<void(TViewChannel &)> &showLegend = {})
{
    view.show();
    if (showLegend)
        showLegend(view);
    QTest::qWait(20);
    ASSERT_LT(index, view.series().size());
    QLineSeries *line = view.series().at(index);
    const QColor colour = line->color();
    QLegendMarker *marker = view.chart()->legend()->markers(line).value(0);
    ASSERT_NE(marker, nullptr);
    const int columns = view.tableModel()->columnCount();
    const QString heading = view.tableModel()->headerData(index + 1, Qt::Horizontal).toString();
    // the curve's pixels in a view's plot area, drawn from the samples as they stand
    const auto drawnIn = [&](TViewChannel &v) {
        v.RefreshChart();
        QTest::qWait(10);
        return pixelsOfColour(v.Chart2->grab().toImage(), plotAreaInView(v.Chart2), colour);
    };
    ASSERT_TRUE(line->isVisible());
    ASSERT_GT(drawnIn(view), 0) << "the curve is drawn before the click";

    ASSERT_TRUE(clickLegendEntry(view.Chart2, line)) << "the legend shows an entry for the curve";
    QTest::qWait(20);
    EXPECT_TRUE(view.curveHidden(index));
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(drawnIn(view), 0) << "the hidden curve is not drawn";
    EXPECT_TRUE(marker->isVisible()) << "the entry stays, to show the curve again";
    EXPECT_EQ(marker->brush().color(), QColor(Qt::white)) << "an empty box";
    EXPECT_EQ(marker->labelBrush().color(), QColor(Qt::gray));
    EXPECT_EQ(view.tableModel()->columnCount(), columns);
    EXPECT_EQ(view.tableModel()->headerData(index + 1, Qt::Horizontal).toString(), heading);
    for (int i = 0; i < view.series().size(); ++i) {
        if (i != index) {
            EXPECT_EQ(view.series().at(i)->isVisible(), !view.curveHidden(i)) << "curve " << i;
        }
    }

    // The exported picture shows what the view shows.
    ui.queueFileName(exportFile);
    view.DiagramminBildexportieren1Click();
    const QImage exported(exportFile);
    ASSERT_FALSE(exported.isNull());
    EXPECT_EQ(pixelsOfColour(exported, plotAreaInView(view.Chart2), colour), 0);

    // The enlarged copy hides it as well; a click on the copy's entry shows it again in both.
    if (!view.zoomShown())
        view.SpeedZoomClick();
    TViewChannel *copy = view.zoomCopy();
    ASSERT_NE(copy, nullptr);
    copy->resize(800, 400);
    if (showLegend)
        showLegend(*copy);
    QTest::qWait(20);
    QLineSeries *copied = copy->series().value(index);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copy->curveHidden(index));
    EXPECT_FALSE(copied->isVisible());
    EXPECT_EQ(drawnIn(*copy), 0);
    ASSERT_TRUE(clickLegendEntry(copy->Chart2, copied));
    QTest::qWait(20);
    EXPECT_FALSE(copy->curveHidden(index));
    EXPECT_FALSE(view.curveHidden(index));
    EXPECT_TRUE(copied->isVisible());
    EXPECT_TRUE(line->isVisible());
    EXPECT_GT(drawnIn(view), 0) << "shown again";
    EXPECT_GT(drawnIn(*copy), 0);
    EXPECT_EQ(marker->brush().color(), colour);
    EXPECT_EQ(marker->labelBrush().color(), colour);
    view.SpeedZoomClick();
}

} // namespace testsupport
