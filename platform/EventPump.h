#pragma once
// The one place where the program lets queued events run in the middle of a long operation.

namespace platform {

// True in the thread that runs the application's event loop (also true before the application
// object exists, when there is only one thread that matters).
bool isGuiThread();

// Handles all pending events of the GUI thread. Does nothing in any other thread and when no
// application object exists.
void processEvents();

} // namespace platform
