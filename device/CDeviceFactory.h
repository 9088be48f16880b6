#pragma once
// The device models' registry: makes device objects by their device type number. The device
// models enter their constructors here (the models build on the device core, so the core cannot
// name them itself); the program's wiring makes the registry, has the models enter it and hands it
// to the device container, which makes every instrument's object through it.

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CDeviceNew;
class CInterfaceSettings;

class CDeviceFactory
{
public:
    // address, port settings, offline (Vireo models: load only the default firmware's register map).
    using Creator = std::function<CDeviceNew *(int address, CInterfaceSettings *settings, bool offline)>;

    // Type numbers: 2 Ostra, 3 to 6 the Vireo generations, 7 the external reference instrument
    // (made without port: its creator is called with (0, nullptr, false)).
    void registerModel(int type, Creator creator);
    void unregisterModel(int type);
    bool hasModel(int type) const;
    // The new object, or nullptr when no model of that type is registered. Failures of the model's
    // constructor pass to the caller.
    std::unique_ptr<CDeviceNew> create(int type, int address, CInterfaceSettings *settings, bool offline) const;

private:
    mutable std::mutex m_lock;
    std::map<int, Creator> m_creators;
};
