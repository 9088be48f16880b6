#include "TViewGasChannel.h"

#include "TDocGasLogger.h"

#include <QGroupBox>

TViewChannel::TVariant TViewGasChannel::GasVariant()
{
    TVariant variant;
    variant.actions = false;
    return variant;
}

TViewGasChannel::TViewGasChannel(QWidget *owner) : TViewChannel(owner, GasVariant())
{
    // The legend starts with each gas's last value; the next press hides it.
    CycleLegend();
    CycleLegend();
}

TViewChannel *TViewGasChannel::MakeCopy(QWidget *window) { return new TViewGasChannel(window); }

void TViewGasChannel::UpdateView()
{
    TViewChannel::UpdateView();
    if (TDocDataLogger *channel = Channel())
        GroupBox2->setTitle(channel->GetPropertyText(QStringLiteral("ChannelName")));
}

void TViewGasChannel::Apply()
{
    TViewChannel::Apply();
    auto *channel = dynamic_cast<TDocGasLogger *>(Channel());
    if (!channel)
        return;
    for (int i = 0; i < channel->GetSignalCount(); ++i) {
        TGasMixSetup &gas = channel->GetSignal(i);
        if (TSignalSetup *column = channel->TDocDataLogger::FindSignal(gas.SignalName)) {
            gas.SetScaleYMin(column->GetScaleYMin());
            gas.SetScaleYMax(column->GetScaleYMax());
            gas.SetScaleYUnit(column->GetScaleYUnit());
        }
    }
}
