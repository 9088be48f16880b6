#pragma once
// The look of the recorders' charts that the user chooses in the program's settings: the width of
// every measured-value curve and the legends' font sizes. The program's wiring names where the
// values are kept (the main window's settings); the views read them whenever they build a chart, so
// a changed setting shows at the next build. Without a source the settings' defaults stand.

#include <functional>

struct TChartLook {
    int lineWidth = 1;        // pixels, of every measured-value curve
    int loggerLegendSize = 8; // points, the data-logger charts' legends
    int mixerLegendSize = 12; // points, the mixer charts' legends
};

namespace chartlook {

using TSource = std::function<TChartLook()>;
void setSource(TSource source);
// The settings as the source gives them; a width or size below 1 (a settings file edited by hand)
// gives the default.
TChartLook current();

} // namespace chartlook
