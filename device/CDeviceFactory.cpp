#include "CDeviceFactory.h"

#include "deviceNew.h"

#include <map>
#include <mutex>

namespace {

std::mutex &factoryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<int, CDeviceFactory::Creator> &creators()
{
    static std::map<int, CDeviceFactory::Creator> table;
    return table;
}

} // namespace

void CDeviceFactory::registerModel(int type, Creator creator)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    creators()[type] = std::move(creator);
}

void CDeviceFactory::unregisterModel(int type)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    creators().erase(type);
}

bool CDeviceFactory::hasModel(int type)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    return creators().count(type) != 0;
}

std::unique_ptr<CDeviceNew> CDeviceFactory::create(int type, int address, CInterfaceSettings *settings, bool offline)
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
    return std::unique_ptr<CDeviceNew>(creator(address, settings, offline));
}
