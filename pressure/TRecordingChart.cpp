/*
 * Turns a pressure channel's stored samples into chart curves. BuildView makes the axes and one
 * curve for each visible signal, then hands over to ShowSamples, which refills the curves and
 * moves both axes. ShowSamples works in two steps: it gathers plain point lists inside the
 * channel's ReadSamples, and touches the chart objects only after that call has returned. m_curves
 * and m_keys run in parallel, so a curve and its sample key share one index.
 */
#include "TRecordingChart.h"

#include "TChannelViewRules.h"
#include "TDocDataLoggerPressure.h"
#include "TSampleStore.h"

#include <QChart>
#include <QColor>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMsPerSecond = 1000.0;

// A signal's colour as the files keep it (0x00BBGGRR).
QColor colourOf(std::int32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

} // namespace

// The span comes in days and is kept in seconds: 0.01 days become 864 s. The floor of one second
// keeps the time axis from collapsing when the span is zero or negative.
TRecordingChart::TRecordingChart(TDocDataLoggerPressure *channel, double span, QWidget *parent)
    : QChartView(parent), m_channel(channel), m_spanSeconds(std::max(span * 86400.0, 1.0))
{
    setObjectName(QStringLiteral("RecordingChart"));
    setRenderHint(QPainter::Antialiasing, false);
    chart()->legend()->setAlignment(Qt::AlignTop);
    BuildView();
}

void TRecordingChart::BuildView()
{
    QChart *c = chart();
    // This deletes the curves, so the pointers in m_curves are dangling until the list is cleared
    // below.
    c->removeAllSeries();
    // removeAxis hands an axis back to its caller, which is why both axes are deleted by hand
    // afterwards.
    for (QAbstractAxis *axis : c->axes())
        c->removeAxis(axis);
    delete m_timeAxis;
    delete m_valueAxis;
    m_curves.clear();
    m_keys.clear();
    m_timeAxis = new QValueAxis;
    m_timeAxis->setLabelFormat(QStringLiteral("%.0f"));
    // a fifth of the chart span a tick
    m_timeAxis->setTickCount(6);
    m_timeAxis->setRange(0, m_spanSeconds);
    m_valueAxis = new QValueAxis;
    c->addAxis(m_timeAxis, Qt::AlignBottom);
    c->addAxis(m_valueAxis, Qt::AlignRight);
    if (m_channel) {
        for (int i = 0; i < m_channel->GetSignalCount(); ++i) {
            const TSignalSetup *signal = m_channel->GetSignal(i);
            // A hidden signal enters neither list, which keeps curve and key at the same index.
            if (!signal || !signal->Visible)
                continue;
            auto *curve = new QLineSeries;
            curve->setName(signal->Bezeichner);
            curve->setPen(QPen(colourOf(signal->Colour), 1));
            // The curve has to be in the chart before an axis can be attached to it.
            c->addSeries(curve);
            curve->attachAxis(m_timeAxis);
            curve->attachAxis(m_valueAxis);
            m_curves << curve;
            m_keys << signal->SignalName;
        }
    }
    ShowSamples();
}

void TRecordingChart::ShowSamples()
{
    if (!m_channel)
        return;
    // The plot area can have no width before the first layout; the thinning still gets one pixel.
    const int pixels = std::max(1, int(chart()->plotArea().width()));
    struct TDrawn {
        QList<QList<QPointF>> points;
        double from = 0;
        double to = 0;
    };
    const QStringList keys = m_keys;
    const double span = m_spanSeconds;
    const TDrawn drawn = m_channel->ReadSamples([&](const TSampleStore &store) {
        TDrawn d;
        d.to = span;
        const int count = store.Count();
        // Samples without a time (a channel switched off) are no points of the curve.
        int firstTimed = 0;
        while (firstTimed < count && store.TimeAt(firstTimed) == 0)
            ++firstTimed;
        // The search by time below needs ascending times. Otherwise each key gets an empty list,
        // which clears its curve, and the window stands at 0 to span.
        if (firstTimed >= count || !store.TimesAscending()) {
            d.points = QList<QList<QPointF>>(keys.size());
            return d;
        }
        const qint64 origin = store.MsAt(firstTimed);
        int last = count - 1;
        while (last > firstTimed && store.TimeAt(last) == 0)
            --last;
        const double latest = double(store.MsAt(last) - origin) / kMsPerSecond;
        // With a span of 60 s, a latest sample at 40 s gives the window 0 to 60, and one at 75 s
        // gives 15 to 75.
        d.from = std::max(0.0, latest - span);
        d.to = d.from + span;
        // One row earlier than the search result, so that the line enters from the left edge, but
        // never before the first timed sample.
        const int first = std::max(firstTimed, store.LowerBoundTime(store.TimeAt(firstTimed) + d.from / 86400.0) - 1);
        const auto x = [&](std::size_t row) { return double(store.MsAt(int(row)) - origin) / kMsPerSecond; };
        for (const QString &key : keys) {
            const int column = store.KeyIndex(key);
            // A key the store does not know still takes its place in the list, or later curves
            // would get the wrong points.
            if (column < 0) {
                d.points << QList<QPointF>();
                continue;
            }
            const TSampleStore::TNumbers numbers = store.Numbers(column);
            d.points << channelview::ThinnedRows(
                std::size_t(first), std::size_t(last + 1), x, [&](std::size_t row) { return numbers(int(row)); },
                d.from, d.to, pixels);
        }
        return d;
    });
    m_timeAxis->setRange(drawn.from, drawn.to);
    double low = 0;
    double high = 0;
    bool any = false;
    for (int i = 0; i < m_curves.size() && i < drawn.points.size(); ++i) {
        m_curves.at(i)->replace(drawn.points.at(i));
        for (const QPointF &p : drawn.points.at(i)) {
            low = any ? std::min(low, p.y()) : p.y();
            high = any ? std::max(high, p.y()) : p.y();
            any = true;
        }
    }
    // A tenth of the spread is left free at both ends: 2 to 4 is shown as 1.8 to 4.2. A flat curve
    // has no spread and gets a tenth of its value, at least 1: 50 gives 45 to 55, 3 gives 2 to 4.
    // Without points the axis keeps its range.
    if (any) {
        const double margin = high > low ? (high - low) * 0.1 : std::max(1.0, std::fabs(high) * 0.1);
        m_valueAxis->setRange(low - margin, high + margin);
    }
}
