#include "CDeviceFactory.h"

#include <map>
#include <mutex>

namespace {

std::mutex &factoryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<enumDeviceType, CDeviceFactory::Creator> &creators()
{
    static std::map<enumDeviceType, CDeviceFactory::Creator> table;
    return table;
}

} // namespace

void CDeviceFactory::registerModel(enumDeviceType type, Creator creator)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    creators()[type] = std::move(creator);
}

void CDeviceFactory::unregisterModel(enumDeviceType type)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    creators().erase(type);
}

bool CDeviceFactory::hasModel(enumDeviceType type)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    return creators().count(type) != 0;
}

CDeviceNew *CDeviceFactory::create(enumDeviceType type, int address, CInterfaceSettings *settings, bool offline)
{
    Creator creator;
    {
        std::lock_guard<std::mutex> guard(factoryLock());
        auto it = creators().find(type);
        if (it == creators().end())
            return nullptr;
        creator = it->second;
    }
    // The constructor runs outside the lock: it talks to the instrument and lets events run.
    return creator(address, settings, offline);
}
