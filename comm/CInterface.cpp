#include "CInterface.h"

#include "TComMonitor.h"
#include "serial/SerialPort.h"

#include <atomic>

namespace {

std::atomic<int> g_livePortObjects{0};

std::recursive_mutex& exchangeLockOf(const QString& portName) {
    static std::mutex mapMutex;
    static std::map<QString, std::unique_ptr<std::recursive_mutex>> locks;
    std::lock_guard<std::mutex> guard(mapMutex);
    auto& slot = locks[portName];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    return *slot;
}

}  // namespace

t_mapUsedPorts& CInterface::getUsedPorts() {
    static t_mapUsedPorts table;
    return table;
}

std::recursive_mutex& CInterface::usedPortsLock() {
    static std::recursive_mutex lock;
    return lock;
}

void CInterface::closeUsedPort(const QString& portName) {
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    auto it = getUsedPorts().find(portName);
    if (it == getUsedPorts().end()) return;
    platform::serial::closePort(it->second.handle);
    getUsedPorts().erase(it);
}

int CInterface::livePortObjects() { return g_livePortObjects.load(); }

CInterface::CInterface() { ++g_livePortObjects; }

CInterface::CInterface(CInterfaceSettings* s) {
    {
        std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
        if (g_livePortObjects.load() == 0) {
            // Nobody can use these handles any more; close them so the devices are free again.
            for (auto& entry : getUsedPorts()) platform::serial::closePort(entry.second.handle);
            getUsedPorts().clear();
        }
    }
    ++g_livePortObjects;
    notOpen = true;
    TComMonitorLayout layout;
    layout.decodeModbus = s && s->protocol != 0;
    monitor = new TComMonitor(nullptr, layout);
    settings = new CInterfaceSettings(s ? *s : CInterfaceSettings(QString()));
}

CInterface::~CInterface() {
    delete monitor;
    monitor = nullptr;
    --g_livePortObjects;
    delete settings;
    settings = nullptr;
}

QString CInterface::getInterfaceName() const { return settings ? settings->interfaceName : QString(); }

std::unique_lock<std::recursive_mutex> CInterface::lockExchange() const {
    return std::unique_lock<std::recursive_mutex>(exchangeLockOf(getInterfaceName()));
}
