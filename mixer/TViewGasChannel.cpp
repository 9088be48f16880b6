#include "TViewGasChannel.h"

#include "MainWindow.h"
#include "SProjectManager.h"
#include "TDocGasLogger.h"

#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QLegend>
#include <QTableView>

namespace {

// The legend's font size where no main window tells it.
constexpr int kDefaultLegendSize = 12;

} // namespace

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
    // The legend keeps its place as the chart is resized.
    connect(chart(), &QGraphicsWidget::geometryChanged, this, [this] { PlaceLegend(); });
    // The legend starts with each gas's last value; the next press hides it.
    CycleLegend();
    CycleLegend();
}

TViewChannel *TViewGasChannel::MakeCopy(QWidget *window) { return new TViewGasChannel(window); }

int TViewGasChannel::LegendSize()
{
    if (SProjectManager::hasInstance())
        if (TfrmMain *window = SProjectManager::getInstance()->mainWindow())
            return window->getMixerLegendSize();
    return kDefaultLegendSize;
}

void TViewGasChannel::PlaceLegend()
{
    QLegend *legend = chart()->legend();
    QFont font = legend->font();
    if (const int size = LegendSize(); size > 0 && font.pointSize() != size) {
        font.setPointSize(size);
        legend->setFont(font);
    }
    // A tenth of the chart's width from its left edge, at its top.
    const QRectF area = chart()->geometry();
    const double left = double(int(area.width()) / 10);
    legend->detachFromChart();
    legend->setBackgroundVisible(false);
    const QSizeF wanted = legend->effectiveSizeHint(Qt::PreferredSize);
    legend->setGeometry(QRectF(left, 0, qMax(0.0, area.width() - left), wanted.height()));
    legend->update();
}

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
