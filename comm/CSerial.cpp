#include "CSerial.h"

#include "CException.h"
#include "CModbus.h"
#include "Clock.h"
#include "TComMonitor.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace {

const QString kClass = QStringLiteral("CSerial");

// Opening a device afresh: ten tries, 100 ms apart.
constexpr int kOpenAttempts = 10;
constexpr unsigned kOpenRetryMs = 100;

// Read time-outs of this port: 10 ms per expected byte for one read, repeated up to ten times while
// nothing arrives. The first byte may therefore come as late as ten reads allow; once an answer has
// begun, it may pause between bytes for as long as one read takes, so that an answer that starts
// near the end of one read is read whole.
constexpr int kReadMsPerByte = 10;
constexpr int kBlockReadAttempts = 10;
constexpr unsigned kByteGapMs = 600;

using SteadyClock = std::chrono::steady_clock;

int msUntil(SteadyClock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// When each line has been silent long enough for the next frame, by port name: every port object of
// one COM port shares its line. Real time, like the line itself.
std::mutex g_quietMutex;
std::map<QString, SteadyClock::time_point>& quietTimes() {
    static std::map<QString, SteadyClock::time_point> times;
    return times;
}

}  // namespace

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
    keepFrameSilence();
    const bool sent =
        passingOn(528, kClass, __LINE__, [&] { return sendBytes(n, kBufferSize, check, monitorMode, kClass); });
    // The driver took the bytes; they are on the wire for their character times.
    noteLineBusy(n * platform::serial::characterMicroseconds(lineSettings()));
    return sent;
}

platform::serial::LineSettings CSerial::lineSettings() const {
    platform::serial::LineSettings line;
    if (settings) {
        line.baudRate = settings->baudRate;
        line.byteSize = settings->byteSize;
        line.stopBits = settings->stopBits;
        line.parity = settings->parity;
    }
    return line;
}

void CSerial::keepFrameSilence() {
    SteadyClock::time_point quietAt;
    {
        std::lock_guard<std::mutex> lock(g_quietMutex);
        auto it = quietTimes().find(getInterfaceName());
        if (it == quietTimes().end()) return;
        quietAt = it->second;
    }
    // A few milliseconds at most; the line's own timing, not a pause of the program's.
    if (SteadyClock::now() < quietAt) std::this_thread::sleep_until(quietAt);
}

void CSerial::noteLineBusy(double busyMicroseconds) {
    // One character more than the frame gap: the wire time of what was sent is only an estimate.
    const double silence = platform::serial::frameSilenceMicroseconds(lineSettings()) +
                           platform::serial::characterMicroseconds(lineSettings());
    const auto quietAt =
        SteadyClock::now() + std::chrono::microseconds(static_cast<long long>(busyMicroseconds + silence));
    std::lock_guard<std::mutex> lock(g_quietMutex);
    auto& at = quietTimes()[getInterfaceName()];
    if (at < quietAt) at = quietAt;
}

uint8_t* CSerial::receive(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(n, check, monitorMode); });
}

uint8_t* CSerial::receiveInner(int n, bool check, uint8_t monitorMode) {
    timedOut = false;
    exceptionAnswer = false;
    exceptionCode = 0;
    m_receive.fill(0);
    if (n < 0 || n > kBufferSize)
        throw CExceptions(QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(0).arg(n), kClass,
                          kClass, __LINE__, 2);
    int got = 0;
    if (settings->receiveBlock) {
        const auto firstByteDeadline = SteadyClock::now() + std::chrono::milliseconds(kBlockReadAttempts * kReadMsPerByte * n);
        const auto gap = std::chrono::milliseconds(kReadMsPerByte * n);
        auto lastByte = SteadyClock::now();
        bool hungUp = false;
        while (got < n && !hungUp) {
            const int waitMs = msUntil(got == 0 ? firstByteDeadline : lastByte + gap);
            if (platform::serial::readFor(handle, receiveBuffer + got, 1, waitMs, &hungUp) == 0) break;
            ++got;
            // whatever else of the answer is already there
            got += platform::serial::readFor(handle, receiveBuffer + got, n - got, 0, &hungUp);
            lastByte = SteadyClock::now();
            // an exception answer is complete at five bytes: nothing more will come
            if (isExceptionAnswer(receiveBuffer, got)) break;
        }
        if (got > 0) noteLineBusy(0);
        checkExceptionAnswer(got);
        if (got == n && n != 0 && !exceptionAnswer) {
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
            if (r == 1) {
                ++got;
                lastByte = platform::tickCount();
                if (isExceptionAnswer(receiveBuffer, got)) break;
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
        if (got > 0) noteLineBusy(0);
        checkExceptionAnswer(got);
        // the caller asked for more than an exception answer brings
        if (exceptionAnswer && got < n) timedOut = true;
    }
    if (monitor) monitor->AddReceived(receiveBuffer, got, monitorMode);
    return receiveBuffer;
}

bool CSerial::isExceptionAnswer(const uint8_t* bytes, int got) {
    if (got < 5 || !(bytes[1] & 0x80)) return false;
    const uint16_t crc = CModbus::crc16(bytes, 3);
    return bytes[3] == (crc & 0xff) && bytes[4] == (crc >> 8);
}

void CSerial::checkExceptionAnswer(int got) {
    exceptionAnswer = isExceptionAnswer(receiveBuffer, got);
    exceptionCode = exceptionAnswer ? receiveBuffer[2] : 0;
}

bool CSerial::applySettings(const CInterfaceSettings& s) { return takeLineSettings(s); }

void CSerial::saveSettings() {
    if (settings) settings->save();
}

void CSerial::purge() { platform::serial::purge(handle); }
