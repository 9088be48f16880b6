#pragma once
// A channel logger document as a chart or a table, for the recording frames: the channel view
// without signal actions, without the legend switch and without the channel's large number, its
// legend shown from the start, the signals' scale settings following the ranges it finds at build,
// and every sample the channel reports taken, also one that arrives while its run is paused.

#include "TViewChannel.h"

class TViewChannelLogger : public TViewChannel
{
    Q_OBJECT
public:
    explicit TViewChannelLogger(QWidget *owner = nullptr);
    // For a hosting frame (also the owner); kind is kept for the host.
    TViewChannelLogger(QWidget *frame, int kind);

    int hostKind() const { return HostKind; }
    QWidget *hostFrame() const { return HostFrame; }

protected:
    TViewChannel *MakeCopy(QWidget *window) override;
    // The legend stands 100 pixels from the chart's left edge, in the chart's own font size.
    double LegendLeft(double chartWidth) const override;
    int LegendFontSize() const override { return 0; }

private:
    static TVariant LoggerVariant();
    int HostKind = 0;
    QWidget *HostFrame = nullptr;
};
