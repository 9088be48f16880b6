#include "CInterface.h"

#include "Clock.h"
#include "EventPump.h"
#include "GlobalFunctions.h"
#include "TComMonitor.h"
#include "UiService.h"
#include "serial/SerialPort.h"

#include <atomic>

namespace {

std::atomic<int> g_livePortObjects{0};

// Counts the fresh openings of devices; under the lock of the used-ports table.
uint64_t g_lastOpening = 0;

std::recursive_mutex& exchangeLockOf(const QString& portName)
{
    static std::mutex mapMutex;
    static std::map<QString, std::unique_ptr<std::recursive_mutex>> locks;
    std::lock_guard<std::mutex> guard(mapMutex);
    auto& slot = locks[portName];
    if (!slot)
        slot = std::make_unique<std::recursive_mutex>();
    return *slot;
}

// One more user of the table's handle of another port object; under the table's lock.
void share(THandleCount& entry, int& handle, uint64_t& opening)
{
    ++entry.count;
    handle = entry.handle;
    opening = entry.opening;
}

// Enters a freshly opened handle in the table with its one user, as a new opening; under the lock.
void enterOpened(t_mapUsedPorts& table, const QString& name, int handle, uint64_t& opening)
{
    opening = ++g_lastOpening;
    table[name] = THandleCount{handle, 1, opening};
}

} // namespace

t_mapUsedPorts& CInterface::getUsedPorts()
{
    static t_mapUsedPorts table;
    return table;
}

std::recursive_mutex& CInterface::usedPortsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void CInterface::closeUsedPort(const QString& portName)
{
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    auto it = getUsedPorts().find(portName);
    if (it == getUsedPorts().end())
        return;
    platform::serial::closePort(it->second.handle);
    getUsedPorts().erase(it);
}

int CInterface::livePortObjects() { return g_livePortObjects.load(); }

CInterface::CInterface() { ++g_livePortObjects; }

CInterface::CInterface(CInterfaceSettings* s)
{
    {
        std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
        if (g_livePortObjects.load() == 0) {
            // Nobody can use these handles any more; close them so the devices are free again.
            for (auto& entry : getUsedPorts())
                platform::serial::closePort(entry.second.handle);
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

CInterface::~CInterface()
{
    delete monitor;
    monitor = nullptr;
    --g_livePortObjects;
    delete settings;
    settings = nullptr;
}

void CInterface::discardInput() { platform::serial::purgeInput(handle); }

QString CInterface::getInterfaceName() const { return settings ? settings->interfaceName : QString(); }

std::unique_lock<std::recursive_mutex> CInterface::lockExchange() const
{
    return std::unique_lock<std::recursive_mutex>(exchangeLockOf(getInterfaceName()));
}

QString CInterface::portTitle() const
{
    // Several instruments share a port, each through a port object and monitor of its own: the title
    // tells their windows apart.
    const QString port = settings->interfaceName + QStringLiteral(": ") + QString::number(settings->baudRate) +
                         QStringLiteral("Baud");
    return m_monitorSubject.isEmpty() ? port : port + QStringLiteral(" - ") + m_monitorSubject;
}

void CInterface::setMonitorSubject(const QString& subject)
{
    auto exchange = lockExchange();
    m_monitorSubject = subject;
    if (monitor)
        monitor->SetTitle(portTitle());
}

QString CInterface::devicePath() const
{
    return QString::fromStdString(platform::serial::devicePathFor(settings->interfaceName.toStdString(),
                                                                  settings->configuredDevice().toStdString()));
}

bool CInterface::openShared(const TOpenAttempts& tries)
{
    if (!settings)
        return false;
    const QString name = settings->interfaceName;
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    t_mapUsedPorts& table = getUsedPorts();
    auto it = table.find(name);
    if (it != table.end()) {
        if (platform::serial::isAlive(it->second.handle)) {
            share(it->second, handle, m_opening);
            if (monitor)
                monitor->OpenWindow(portTitle());
            return true;
        }
        // The line behind the shared handle is gone: drop it and open the device afresh.
        platform::serial::closePort(it->second.handle);
        table.erase(it);
    }

    const std::string path = devicePath().toStdString();
    platform::serial::OpenResult opened;
    for (int attempt = 0; attempt < tries.attempts; ++attempt) {
        opened = platform::serial::openPort(path);
        if (opened.fd >= 0)
            break;
        platform::processEvents();
        platform::sleepMs(tries.waitMs);
    }
    if (opened.fd < 0) {
        platform::messageBox(nullptr, SLanguageManager::getText(648) + QStringLiteral("-> ") + name,
                             SLanguageManager::getText(679), platform::MsgButtons::Ok, platform::MsgIcon::None);
        return false;
    }
    handle = opened.fd;
    if (monitor)
        monitor->OpenWindow(portTitle());

    if (!platform::serial::baudSupported(settings->baudRate)) {
        platform::messageBox(nullptr, SLanguageManager::getText(635), SLanguageManager::getText(103),
                             platform::MsgButtons::Ok, platform::MsgIcon::Error);
        // Not entered in the table, so close it here or the device stays blocked.
        platform::serial::closePort(handle);
        handle = -1;
        return false;
    }
    initDCB();
    enterOpened(table, name, handle, m_opening);
    return true;
}

bool CInterface::regainLine()
{
    if (!settings)
        return false;
    const QString name = settings->interfaceName;
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    t_mapUsedPorts& table = getUsedPorts();
    auto it = table.find(name);
    // Only the table's handle of this object's own opening is known to be ours: after a line vanished
    // its descriptor number may have been handed out again.
    const bool own = it != table.end() && it->second.handle == handle && it->second.opening == m_opening;
    if (own && platform::serial::isAlive(handle))
        return true;
    if (it != table.end() && !own && platform::serial::isAlive(it->second.handle)) {
        // Another port object of this port has taken the line again: share its handle.
        share(it->second, handle, m_opening);
        notOpen = false;
        return true;
    }
    if (it != table.end()) {
        // The line behind the table's handle is gone: its users take the next one.
        platform::serial::closePort(it->second.handle);
        table.erase(it);
    }
    handle = -1;
    const platform::serial::OpenResult opened = platform::serial::openPort(devicePath().toStdString());
    if (opened.fd < 0)
        return false;
    if (!platform::serial::baudSupported(settings->baudRate)) {
        platform::serial::closePort(opened.fd);
        return false;
    }
    handle = opened.fd;
    initDCB();
    enterOpened(table, name, handle, m_opening);
    notOpen = false;
    return true;
}

bool CInterface::closeShared(const QString& callName)
{
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    t_mapUsedPorts& table = getUsedPorts();
    auto it = table.find(getInterfaceName());
    // Whatever happens below, this object uses the handle no more: a second close must not count
    // the shared handle down again.
    const int own = handle;
    handle = -1;
    if (it == table.end())
        return true;
    // A handle that was replaced after its line vanished is no longer ours to count down, even when
    // the new one came with the same descriptor number.
    if (it->second.handle != own || it->second.opening != m_opening)
        return true;
    if (--it->second.count > 0)
        return true;
    bool ok = checkApiResult(platform::serial::closePort(it->second.handle), callName);
    table.erase(it);
    return ok;
}

bool CInterface::writeLineSettings(platform::serial::LineSettings& dcb, const QString& callName)
{
    bool readOk = checkApiResult(platform::serial::isAlive(handle), callName);
    dcb.baudRate = settings->baudRate;
    dcb.byteSize = settings->byteSize;
    dcb.stopBits = settings->stopBits;
    dcb.parity = settings->parity;
    dcb.dtr = false;
    dcb.rts = false;
    if (monitor)
        monitor->SetTitle(portTitle());
    bool writeOk = checkApiResult(platform::serial::applyLineSettings(handle, dcb), callName);
    platform::sleepMs(100);
    return readOk || writeOk;
}

bool CInterface::takeLineSettings(const CInterfaceSettings& s)
{
    auto exchange = lockExchange();
    settings->interfaceName = s.interfaceName;
    settings->interfaceType = s.interfaceType;
    settings->baudRate = s.baudRate;
    settings->parity = s.parity;
    settings->stopBits = s.stopBits;
    settings->byteSize = s.byteSize;
    return initDCB();
}

bool CInterface::sendBytes(const uint8_t* bytes, int n, int maxBytes, bool check, uint8_t monitorMode,
                           const QString& className, int msPerByte, int constantMs)
{
    auto timeoutFor = [&](int bytes) { return msPerByte < 0 ? -1 : msPerByte * bytes + constantMs; };
    auto incomplete = [&](int sent, int line) {
        return CExceptions(QStringLiteral("Could not send all bytes (%1 of %2 send)").arg(sent).arg(n), className,
                           className, line, 3);
    };
    if (n < 0 || n > maxBytes)
        throw incomplete(0, __LINE__);
    // A send that cannot reach the line is a lost line, whoever asked and however: never an
    // instrument that answers wrongly.
    if (!regainLine())
        throw CPortLost(10000);
    bool failed = false;
    if (settings->sendBlock) {
        int written = platform::serial::writeAll(handle, bytes, n, timeoutFor(n), &failed);
        if (written < n && failed)
            throw CPortLost(10000);
        if (written < n && check)
            throw incomplete(written, __LINE__);
    } else {
        for (int i = 0; i < n; ++i) {
            if (platform::serial::writeAll(handle, bytes + i, 1, timeoutFor(1), &failed) != 1) {
                if (failed)
                    throw CPortLost(10000);
                if (check)
                    throw incomplete(i, __LINE__);
                return false;
            }
        }
    }
    if (monitor)
        monitor->AddSent(bytes, n, monitorMode);
    return true;
}
