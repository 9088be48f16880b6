#include "CSerial.h"

#include "CException.h"
#include "Clock.h"
#include "TComMonitor.h"

#include <cstring>

namespace {

const QString kClass = QStringLiteral("CSerial");

std::mutex g_unlockMutex;
std::function<void(CDeviceNew*)> g_unlockHandler;

// Opening a device afresh: ten tries, 100 ms apart.
constexpr int kOpenAttempts = 10;
constexpr unsigned kOpenRetryMs = 100;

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

bool CSerial::open() { return openShared(TOpenAttempts{kOpenAttempts, kOpenRetryMs}); }

bool CSerial::close() { return closeShared(QStringLiteral("CSerial::close()")); }

bool CSerial::initDCB() { return writeLineSettings(dcb, QStringLiteral("CSerial::initDCB()")); }

bool CSerial::send(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(528, kClass, __LINE__, [&] { return sendBytes(n, kBufferSize, check, monitorMode, kClass); });
}

uint8_t* CSerial::receive(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(n, check, monitorMode); });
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

bool CSerial::applySettings(const CInterfaceSettings& s) { return takeLineSettings(s); }

void CSerial::saveSettings() {
    if (settings) settings->save();
}

void CSerial::purge() { platform::serial::purge(handle); }
