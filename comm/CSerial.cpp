#include "CSerial.h"

#include "CException.h"
#include "EventPump.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TComMonitor.h"
#include "UiService.h"
#include "Clock.h"

#include <cstring>

namespace {

const QString kClass = QStringLiteral("CSerial");

std::mutex g_unlockMutex;
std::function<void(CDeviceNew*)> g_unlockHandler;

// Windows read time-outs of this port: 10 ms per expected byte, no interval, no constant.
constexpr int kReadMsPerByte = 10;
constexpr int kBlockReadAttempts = 10;
constexpr unsigned kByteGapMs = 600;

}  // namespace

void CSerial::setUnlockHandler(std::function<void(CDeviceNew*)> handler) {
    std::lock_guard<std::mutex> lock(g_unlockMutex);
    g_unlockHandler = std::move(handler);
}

CSerial::CSerial(CDeviceNew* ownerDevice, const QString& /*portName*/, CInterfaceSettings* s) : CInterface(s) {
    handle = -1;
    owner = ownerDevice;
    sendBuffer = m_send.data();
    receiveBuffer = m_receive.data();
    notOpen = !open();
    failureCount = 0;
}

CSerial::CSerial() {
    handle = -1;
    notOpen = true;
    sendBuffer = m_send.data();
    receiveBuffer = m_receive.data();
    failureCount = 0;
}

CSerial::~CSerial() {
    if (handle != -1) close();
}

QString CSerial::portTitle() const {
    return settings->interfaceName + QStringLiteral(": ") + QString::number(settings->baudRate) + QStringLiteral("Baud");
}

QString CSerial::devicePath() const {
    return QString::fromStdString(platform::serial::devicePathFor(settings->interfaceName.toStdString(),
                                                                  settings->configuredDevice().toStdString()));
}

bool CSerial::open() {
    if (!settings) return false;
    const QString name = settings->interfaceName;
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    t_mapUsedPorts& table = getUsedPorts();
    auto it = table.find(name);
    if (it != table.end()) {
        if (platform::serial::isAlive(it->second.handle)) {
            ++it->second.count;
            handle = it->second.handle;
            if (monitor) monitor->OpenWindow(portTitle());
            return true;
        }
        // The line behind the shared handle is gone: drop it and open the device afresh.
        platform::serial::closePort(it->second.handle);
        table.erase(it);
    }

    const std::string path = devicePath().toStdString();
    platform::serial::OpenResult opened;
    for (int attempt = 0; attempt < 10; ++attempt) {
        opened = platform::serial::openPort(path);
        if (opened.fd >= 0) break;
        platform::processEvents();
        platform::sleepMs(100);
    }
    if (opened.fd < 0) {
        platform::messageBox(nullptr, SLanguageManager::getText(648) + QStringLiteral("-> ") + name,
                             SLanguageManager::getText(679), platform::MsgButtons::Ok, platform::MsgIcon::None);
        return false;
    }
    handle = opened.fd;
    if (monitor) monitor->OpenWindow(portTitle());

    if (!platform::serial::baudSupported(settings->baudRate)) {
        platform::messageBox(nullptr, SLanguageManager::getText(635), SLanguageManager::getText(103),
                             platform::MsgButtons::Ok, platform::MsgIcon::Error);
        // Not entered in the table, so close it here or the device stays blocked.
        platform::serial::closePort(handle);
        handle = -1;
        return false;
    }
    initDCB();
    table[name] = THandleCount{handle, 1};
    return true;
}

bool CSerial::close() {
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    t_mapUsedPorts& table = getUsedPorts();
    auto it = table.find(getInterfaceName());
    if (it == table.end()) return true;
    if (--it->second.count > 0) return true;
    bool ok = checkApiResult(platform::serial::closePort(it->second.handle), QStringLiteral("CSerial::close()"));
    table.erase(it);
    handle = -1;
    return ok;
}

bool CSerial::initDCB() {
    bool readOk = checkApiResult(platform::serial::isAlive(handle), QStringLiteral("CSerial::initDCB()"));
    dcb.baudRate = settings->baudRate;
    dcb.byteSize = settings->byteSize;
    dcb.stopBits = settings->stopBits;
    dcb.parity = settings->parity;
    if (monitor) monitor->SetTitle(portTitle());
    bool writeOk = checkApiResult(platform::serial::applyLineSettings(handle, dcb), QStringLiteral("CSerial::initDCB()"));
    platform::sleepMs(100);
    return readOk || writeOk;
}

bool CSerial::send(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    try {
        return sendInner(n, check, monitorMode);
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(528), kClass, kClass, __LINE__);
    }
}

bool CSerial::sendInner(int n, bool check, uint8_t monitorMode) {
    if (n < 0 || n > kBufferSize)
        throw CExceptions(QStringLiteral("Could not send all bytes (%1 of %2 send)").arg(0).arg(n), kClass, kClass,
                          __LINE__, 3);
    if (settings->sendBlock) {
        int written = platform::serial::writeAll(handle, sendBuffer, n);
        if (written < n && check)
            throw CExceptions(QStringLiteral("Could not send all bytes (%1 of %2 send)").arg(written).arg(n), kClass,
                              kClass, __LINE__, 3);
    } else {
        for (int i = 0; i < n; ++i) {
            if (platform::serial::writeAll(handle, sendBuffer + i, 1) != 1) {
                if (check)
                    throw CExceptions(QStringLiteral("Could not send all bytes (%1 of %2 send)").arg(i).arg(n), kClass,
                                      kClass, __LINE__, 3);
                return false;
            }
        }
    }
    if (monitor) monitor->AddSent(sendBuffer, n, monitorMode);
    return true;
}

uint8_t* CSerial::receive(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    try {
        return receiveInner(n, check, monitorMode);
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(529), kClass, kClass, __LINE__);
    }
}

uint8_t* CSerial::receiveInner(int n, bool check, uint8_t monitorMode) {
    timedOut = false;
    m_receive.fill(0);
    if (n < 0 || n > kBufferSize)
        throw CExceptions(QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(0).arg(n), kClass,
                          kClass, __LINE__, 2);
    int got = 0;
    if (settings->receiveBlock) {
        for (int attempt = 0; attempt < kBlockReadAttempts && got == 0; ++attempt) {
            bool hungUp = false;
            got = platform::serial::readFor(handle, receiveBuffer, n, kReadMsPerByte * n, &hungUp);
            checkExceptionAnswer();
        }
        if (got == n && n != 0) {
            failureCount = 0;
        } else {
            timedOut = true;
            if (check && !exceptionAnswer) {
                if (monitor) monitor->AddReceived(receiveBuffer, got, monitorMode);
                if (++failureCount > 10) {
                    failureCount = 0;
                    throw CPortLost(10000);
                }
            }
        }
    } else {
        quint32 lastByte = platform::tickCount();
        while (got < n) {
            int r = platform::serial::readFor(handle, receiveBuffer + got, 1, kReadMsPerByte);
            checkExceptionAnswer();
            if (r == 1) {
                ++got;
                lastByte = platform::tickCount();
                continue;
            }
            if (static_cast<qint32>(platform::tickCount() - lastByte) > static_cast<qint32>(kByteGapMs)) {
                if (check)
                    throw CExceptions(
                        QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(got).arg(n), kClass,
                        kClass, __LINE__, 2);
                break;
            }
            platform::sleepMs(10);
        }
    }
    if (monitor) monitor->AddReceived(receiveBuffer, got, monitorMode);
    return receiveBuffer;
}

void CSerial::checkExceptionAnswer() {
    exceptionAnswer = false;
    if (!(receiveBuffer[1] & 0x80)) return;
    exceptionAnswer = true;
    if (receiveBuffer[2] != 128 || m_unlocking || !owner) return;
    std::function<void(CDeviceNew*)> unlock;
    {
        std::lock_guard<std::mutex> lock(g_unlockMutex);
        unlock = g_unlockHandler;
    }
    if (!unlock) return;
    // The unlock is an exchange of its own on this port: keep this receive's bytes and state.
    std::array<uint8_t, kBufferSize> kept = m_receive;
    bool keptTimedOut = timedOut;
    m_unlocking = true;
    try {
        unlock(owner);
    } catch (...) {
        m_unlocking = false;
        m_receive = kept;
        timedOut = keptTimedOut;
        exceptionAnswer = true;
        throw;
    }
    m_unlocking = false;
    m_receive = kept;
    timedOut = keptTimedOut;
    exceptionAnswer = true;
}

bool CSerial::applySettings(const CInterfaceSettings& s) {
    auto exchange = lockExchange();
    settings->interfaceName = s.interfaceName;
    settings->interfaceType = s.interfaceType;
    settings->baudRate = s.baudRate;
    settings->parity = s.parity;
    settings->stopBits = s.stopBits;
    settings->byteSize = s.byteSize;
    return initDCB();
}

void CSerial::saveSettings() {
    if (settings) settings->save();
}

void CSerial::purge() { platform::serial::purge(handle); }
