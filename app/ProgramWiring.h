#pragma once
// The program's start-up wiring: enters the device models into the device factory, fills the hooks
// through which the shell reaches the device layer (the project manager's bus address change, the
// listed device by name, the serial traffic monitors, the Ostra mode switch) and those through which
// the lower layers reach the shell (the port chosen in the main window, the busy state). The program
// entry calls it before the main window is made; tests call the same function to run against the
// program's own wiring.

void wireProgram();
