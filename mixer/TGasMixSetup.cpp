/*
 * Fills a gas from given values and compares two gases by their own fields and, through
 * SameScaleY, their Y scale.
 */
#include "TGasMixSetup.h"

TGasMixSetup::TGasMixSetup(const QString &channelIndex, const QString &signalName, const QString &description,
                           std::int32_t color, bool showInView, double percentage, std::int32_t signalState)
    : ChannelIndex(channelIndex), Description(description), Color(color), ShowInView(showInView),
      SignalName(signalName), Percentage(percentage), SignalState(signalState)
{}

bool TGasMixSetup::operator==(const TGasMixSetup &other) const
{
    // Percentage must match exactly, so 33.3 and 33.3001 differ. Two gases of one signal name can
    // be unequal although operator< puts neither first.
    return ChannelIndex == other.ChannelIndex && Description == other.Description && Color == other.Color &&
           ShowInView == other.ShowInView && SameScaleY(other) && SignalName == other.SignalName &&
           Percentage == other.Percentage && SignalState == other.SignalState;
}
