#pragma once
// The device models' registry: makes device objects by their device type. The device
// models enter their constructors here (the models build on the device core, so the core cannot
// name them itself); the program's wiring makes the registry, has the models enter it and hands it
// to the device container, which makes every instrument's object through it.

#include "enumDeviceType.h"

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

    // The external reference instrument is made without port: its creator is called with
    // (0, nullptr, false).
    void registerModel(enumDeviceType type, Creator creator);
    void unregisterModel(enumDeviceType type);
    bool hasModel(enumDeviceType type) const;
    // The new object, or nullptr when no model of that type is registered. Failures of the model's
    // constructor pass to the caller.
    std::unique_ptr<CDeviceNew> create(enumDeviceType type, int address, CInterfaceSettings *settings,
                                       bool offline) const;

private:
    mutable std::mutex m_lock;
    std::map<enumDeviceType, Creator> m_creators;
};
