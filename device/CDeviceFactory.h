#pragma once
// Makes device objects by their device type. The device models register their constructors
// here (the models build on the device core, so the core cannot name them itself); the device
// container makes every instrument's object through it.

#include "enumDeviceType.h"

#include <functional>

class CDeviceNew;
class CInterfaceSettings;

class CDeviceFactory
{
public:
    // address, port settings, offline (Vireo models: load only the default firmware's register map).
    using Creator = std::function<CDeviceNew *(int address, CInterfaceSettings *settings, bool offline)>;

    // The external reference instrument is made without port: its creator is called with
    // (0, nullptr, false).
    static void registerModel(enumDeviceType type, Creator creator);
    static void unregisterModel(enumDeviceType type);
    static bool hasModel(enumDeviceType type);
    // The new object, or nullptr when no model of that type is registered. Failures of the model's
    // constructor pass to the caller.
    static CDeviceNew *create(enumDeviceType type, int address, CInterfaceSettings *settings, bool offline);
};
