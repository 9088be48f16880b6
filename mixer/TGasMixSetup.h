#pragma once
// One gas of a mixer channel: which signal of the instrument it is, its share of the mixture in per
// cent, and how its curve is drawn. A plain value type; a channel keeps its gases sorted by signal
// name, the order of the columns of its samples and its log.

#include "TDataLogValue.h"

#include <QList>
#include <QString>

#include <cstdint>

class TGasMixSetup : public TScaleY
{
public:
    // The colour value that stands for "no colour".
    static constexpr std::int32_t NoColour = 0x1FFFFFFF;
    // The state of a gas that is measured (a meter's reading), as the setup views mark it.
    static constexpr std::int32_t MeasuredGas = 2;

    TGasMixSetup() = default;
    // The Y axis of a gas made this way runs from 0 to 0 in the unit "None".
    TGasMixSetup(const QString &channelIndex, const QString &signalName, const QString &description, std::int32_t color,
                 bool showInView, double percentage, std::int32_t signalState);

    // Ordinal by signal name (code unit by code unit), as the keys of a sample are ordered.
    bool operator<(const TGasMixSetup &other) const { return SignalName < other.SignalName; }
    bool operator==(const TGasMixSetup &other) const;

    QString ChannelIndex = QStringLiteral("0");
    QString Description = QStringLiteral("Default");
    std::int32_t Color = 0;
    bool ShowInView = false;
    QString SignalName = QStringLiteral("Default");
    // Share of the mixture in per cent: dosing gives the gas Percentage * 0.01 of the total.
    double Percentage = 0;
    std::int32_t SignalState = 0;
};

using TGasMixSetups = QList<TGasMixSetup>;
