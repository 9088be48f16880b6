#pragma once
// Enters the constructors of the device models into a device models' registry, through which the
// device container makes the instruments' objects. The program's wiring calls it for the registry it
// hands to the container; tests call it for the container's registry.

class CDeviceFactory;

void registerDeviceModels(CDeviceFactory &models);
