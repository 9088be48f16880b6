#pragma once
// Makes device objects by their device type number. The device models register their constructors
// here (the models build on the device core, so the core cannot name them itself); the device
// container makes every instrument's object through it.

#include <functional>
#include <memory>

class CDeviceNew;
class CInterfaceSettings;

class CDeviceFactory
{
public:
    // address, port settings, offline (Vireo models: load only the default firmware's register map).
    using Creator = std::function<CDeviceNew *(int address, CInterfaceSettings *settings, bool offline)>;

    // Type numbers: 2 Ostra, 3 to 6 the Vireo generations, 7 the external reference instrument
    // (made without port: its creator is called with (0, nullptr, false)).
    static void registerModel(int type, Creator creator);
    static void unregisterModel(int type);
    static bool hasModel(int type);
    // The new object, or nullptr when no model of that type is registered. Failures of the model's
    // constructor pass to the caller.
    static std::unique_ptr<CDeviceNew> create(int type, int address, CInterfaceSettings *settings, bool offline);
};
