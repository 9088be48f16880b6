#pragma once
// What the parameter frame and its pages are given: the program's bus, on which every exchange with
// the instrument runs as a job (never on the GUI thread) and which a long operation holds, the
// refresh of the main window's device grid after parameters were written, and the locking of that
// grid during a long operation. The program's wiring fills it.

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
};
