#pragma once
// The chart of a recording: the visible signals of one pressure logger channel as curves over the
// seconds since the recording's first sample, the time axis a window of the chart span that follows
// the latest sample. It draws from the channel's sample store, thinned to the plot's width, and is
// redrawn whole on each engine tick; it keeps no samples of its own.

#include <QChartView>

#include <QList>

class TDocDataLoggerPressure;
class QLineSeries;
class QValueAxis;

class TRecordingChart : public QChartView
{
    Q_OBJECT
public:
    // span: the width of the time window, in days.
    TRecordingChart(TDocDataLoggerPressure *channel, double span, QWidget *parent = nullptr);

    TDocDataLoggerPressure *Channel() const { return m_channel; }
    // Builds the curves of the channel's visible signals anew (their names, colours and axes).
    void BuildView();
    // Draws the samples there are now.
    void ShowSamples();

    // What the chart shows, for the window's owner and tests.
    QList<QLineSeries *> Curves() const { return m_curves; }
    QValueAxis *TimeAxis() const { return m_timeAxis; }

private:
    TDocDataLoggerPressure *m_channel;
    double m_spanSeconds;
    QList<QLineSeries *> m_curves;
    QStringList m_keys;
    QValueAxis *m_timeAxis = nullptr;
    QValueAxis *m_valueAxis = nullptr;
};
