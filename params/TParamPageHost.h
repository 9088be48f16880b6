#pragma once
// What the parameter frame and its pages are given: the program's bus, on which every exchange with
// the instrument runs as a job (never on the GUI thread) and which a long operation holds, the
// refresh of the main window's device grid after parameters were written, the locking of that
// grid during a long operation, and the main window's pressure graph window. The program's wiring
// fills it.

#include "IBus.h"
#include "TBusReports.h"

#include <functional>

class QObject;

struct TParamPageHost {
    using TJob = std::function<void()>;
    using TDone = std::function<void(const TBusOutcome&)>;
    // The one bus (nullptr: none; no page then reaches an instrument).
    IBus* bus = nullptr;
    std::function<void()> refreshDeviceGrid;
    std::function<void(bool enabled)> setDeviceGridEnabled;
    // The pressure graph window of the active instrument, shown modally as the main window's graph
    // tool shows it (its recording holds the bus while it is open); returns once it has closed.
    std::function<void()> openPressureGraph;
};
