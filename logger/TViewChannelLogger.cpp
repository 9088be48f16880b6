#include "TViewChannelLogger.h"

TViewChannel::TVariant TViewChannelLogger::LoggerVariant()
{
    TVariant variant;
    variant.actions = false;
    variant.legendButton = false;
    variant.legendAtBuild = true;
    variant.scaleToSetup = true;
    return variant;
}

TViewChannelLogger::TViewChannelLogger(QWidget *owner) : TViewChannel(owner, LoggerVariant()) {}

TViewChannelLogger::TViewChannelLogger(QWidget *frame, int kind)
    : TViewChannel(frame, LoggerVariant()), HostKind(kind), HostFrame(frame)
{}

TViewChannel *TViewChannelLogger::MakeCopy(QWidget *window) { return new TViewChannelLogger(window); }
