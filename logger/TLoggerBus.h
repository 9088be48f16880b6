#pragma once
// The setup views read what they need of an instrument (tag names, functions, ranges) as jobs on the
// main window's bus, never on the GUI thread: the job runs between two polling steps and done runs in
// the GUI thread with the outcome.

#include "TBusReports.h"

#include <functional>

class QObject;

// false (and nothing runs) when there is no main window with a bus to run the job on. done runs only
// while context still exists.
bool SubmitToMainWindowBus(std::function<void()> job, QObject *context, std::function<void(const TBusOutcome &)> done);
