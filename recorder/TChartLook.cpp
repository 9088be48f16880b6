/*
 * Hands the charts their look from one replaceable source, with the default standing in for each
 * value below 1.
 */
#include "TChartLook.h"

#include <utility>

namespace {

chartlook::TSource &source()
{
    // Built on first use, so setSource also works during static initialisation.
    static chartlook::TSource s;
    return s;
}

} // namespace

void chartlook::setSource(TSource s) { source() = std::move(s); }

TChartLook chartlook::current()
{
    const TChartLook defaults;
    TChartLook look = source() ? source()() : defaults;
    if (look.lineWidth < 1)
        look.lineWidth = defaults.lineWidth;
    if (look.loggerLegendSize < 1)
        look.loggerLegendSize = defaults.loggerLegendSize;
    if (look.mixerLegendSize < 1)
        look.mixerLegendSize = defaults.mixerLegendSize;
    return look;
}
