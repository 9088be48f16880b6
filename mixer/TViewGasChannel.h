#pragma once
// One gas channel of a mixer project as a chart of its gases against time, or as a table: the data
// logger's channel view without signal actions, titled by the channel's name and starting with the
// legend that shows each gas's last value. The axes it is left with are the gases' scale settings.
// It offers no pop-up menu.

#include "TViewChannel.h"

class TViewGasChannel : public TViewChannel
{
    Q_OBJECT
public:
    explicit TViewGasChannel(QWidget *owner = nullptr);

    // The channel's samples again, under the channel's name.
    void UpdateView() override;
    // The data logger's texts, without a hint on the table.
    void SetLanguageTexts() override;
    // The axes' ranges and units become the scale settings of the gases as well.
    void Apply() override;

protected:
    TViewChannel *MakeCopy(QWidget *window) override;
    // The legend stands a tenth of the chart's width from its left, at its top, in the mixer charts'
    // legend size.
    double LegendLeft(double chartWidth) const override;
    int LegendFontSize() const override;

private:
    static TVariant GasVariant();
};
