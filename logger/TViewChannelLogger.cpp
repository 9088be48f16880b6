/*
 * Fits the shared channel view to the recording frames: a set of switches goes to the base
 * constructor, and two overrides settle the legend's place and the class of the enlarged copy.
 */
#include "TViewChannelLogger.h"

TViewChannel::TVariant TViewChannelLogger::LoggerVariant()
{
    TVariant variant;
    variant.actions = false;
    variant.legendButton = false;
    variant.channelNumber = false;
    variant.restsWhilePaused = false;
    variant.legendAtBuild = true;
    variant.legendWhole = true;
    variant.scaleToSetup = true;
    variant.axisColours = true;
    variant.copyKeys = true;
    return variant;
}

TViewChannelLogger::TViewChannelLogger(QWidget *owner) : TViewChannel(owner, LoggerVariant())
{
    // the view's one time axis shows its times
    SetTimeAxisLabelled(true);
}

TViewChannelLogger::TViewChannelLogger(QWidget *frame, int kind)
    : TViewChannel(frame, LoggerVariant()), HostKind(kind), HostFrame(frame)
{
    SetTimeAxisLabelled(true);
}

double TViewChannelLogger::LegendLeft(double) const { return 100; }

// Uses the one-argument constructor, so a copy has hostKind 0 and no host frame.
TViewChannel *TViewChannelLogger::MakeCopy(QWidget *window) { return new TViewChannelLogger(window); }
