#pragma once
// What the parameter frame and its pages need of the main window: its bus, on which every exchange
// with the instrument runs as a job (never on the GUI thread), the refresh of its device grid after
// parameters were written, and the locking of that grid during a long operation. The program's
// wiring fills it from the main window it made.

#include "TBusReports.h"

#include <functional>

class QObject;

struct TParamPageHost {
    using TJob = std::function<void()>;
    using TDone = std::function<void(const TBusOutcome&)>;
    // CCommController::submit of the main window's controller: job runs on the bus, done on
    // context's thread with the outcome.
    std::function<void(TJob job, QObject* context, TDone done)> submit;
    std::function<void()> refreshDeviceGrid;
    std::function<void(bool enabled)> setDeviceGridEnabled;
};
