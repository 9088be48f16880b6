/*
 * Maps each device type to a creator function under one mutex, and makes device objects by looking
 * up the type's creator and calling it.
 */
#include "CDeviceFactory.h"

#include "deviceNew.h"

void CDeviceFactory::registerModel(enumDeviceType type, Creator creator)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Registering a type again replaces its earlier creator.
    m_creators[type] = std::move(creator);
}

void CDeviceFactory::unregisterModel(enumDeviceType type)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Erasing a type that was not registered does nothing.
    m_creators.erase(type);
}

bool CDeviceFactory::hasModel(enumDeviceType type) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_creators.count(type) != 0;
}

std::unique_ptr<CDeviceNew> CDeviceFactory::create(enumDeviceType type, int address, CInterfaceSettings *settings,
                                                   bool offline) const
{
    Creator creator;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_creators.find(type);
        if (it == m_creators.end())
            return nullptr;
        // The copy stays callable after the lock is released, even if another thread replaces or
        // erases the entry meanwhile.
        creator = it->second;
    }
    // The constructor runs outside the lock: it talks to the instrument and lets events run.
    return std::unique_ptr<CDeviceNew>(creator(address, settings, offline));
}
