#pragma once
// The program's composition: the one place that makes the parts the program is built of and hands
// them to those that use them. The program entry calls wireProgram before the main window is made
// and wireMainWindow with the window it made; tests build the program through the same two calls.

#include <memory>

class CDeviceContainer;
class CPortFactory;
class TfrmMain;

// What wireProgram made, for the caller that keeps the program together.
struct TProgramParts {
    // The ports' factory that every device makes its port through.
    std::shared_ptr<const CPortFactory> portFactory;
    // The one device container (CDeviceContainer::getInstance answers it from now on), with the
    // device models' registry that the wiring filled.
    CDeviceContainer *container = nullptr;
};

// Makes the ports' factory, the device models' registry and the device container, and
// fills the hooks through which the shell reaches the device layer (the main window's services)
// and through which the devices report the busy state.
TProgramParts wireProgram();

// What the lower layers take from the main window the program made: the port chosen in its port
// choice (read in the GUI thread only, and nothing once the window is gone); and what the main
// window's services do on its bus (showing or hiding the serial monitors).
void wireMainWindow(TfrmMain &window);
