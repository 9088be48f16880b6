#pragma once
// Enters the constructors of the device models into the device factory, through which the device
// container makes the instruments' objects. The program entry and the tests call it once.

void registerDeviceModels();
