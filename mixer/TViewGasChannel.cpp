#include "TViewGasChannel.h"

#include "TChartLook.h"
#include "TDocGasLogger.h"

#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QLegend>
#include <QTableView>

TViewChannel::TVariant TViewGasChannel::GasVariant()
{
    TVariant variant;
    variant.actions = false;
    // an analog input has the catalogue's range and unit, whatever the instrument's input setting
    variant.analogInputSwitch = false;
    return variant;
}

TViewGasChannel::TViewGasChannel(QWidget *owner) : TViewChannel(owner, GasVariant())
{
    // A gas view offers no copy or export of its table and chart: a right click opens nothing.
    for (QWidget *w :
         {static_cast<QWidget *>(this), static_cast<QWidget *>(StringGrid1), static_cast<QWidget *>(Chart2)})
        w->setContextMenuPolicy(Qt::PreventContextMenu);
    // The legend starts with each gas's last value; the next press hides it.
    CycleLegend();
    CycleLegend();
}

TViewChannel *TViewGasChannel::MakeCopy(QWidget *window) { return new TViewGasChannel(window); }

double TViewGasChannel::LegendLeft(double chartWidth) const { return double(int(chartWidth) / 10); }

int TViewGasChannel::LegendFontSize() const { return chartlook::current().mixerLegendSize; }

void TViewGasChannel::UpdateView()
{
    TViewChannel::UpdateView();
    if (TDocDataLogger *channel = Channel())
        GroupBox2->setTitle(channel->GetPropertyText(QStringLiteral("ChannelName")));
}

void TViewGasChannel::SetLanguageTexts()
{
    TViewChannel::SetLanguageTexts();
    StringGrid1->setToolTip(QString());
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
