#include "CSerial.h"

#include "CException.h"
#include "Clock.h"
#include "TComMonitor.h"

#include <array>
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
// How often the quiet time after a time-out starts again when bytes keep coming.
constexpr int kSettleRounds = 8;
constexpr unsigned kByteGapMs = 600;

using SteadyClock = std::chrono::steady_clock;

// When each line has been silent long enough for the next frame, by port name: every port object of
// one COM port shares its line. Real time, like the line itself; the wait for it goes through the
// program's clock.
std::mutex g_quietMutex;
std::map<QString, SteadyClock::time_point>& quietTimes()
{
    static std::map<QString, SteadyClock::time_point> times;
    return times;
}

} // namespace

CSerial::CSerial(const QString& /*portName*/, CInterfaceSettings* s) : CInterface(s)
{
    handle = -1;
    notOpen = !open();
    failureCount = 0;
}

CSerial::CSerial()
{
    handle = -1;
    notOpen = true;
    failureCount = 0;
}

CSerial::~CSerial()
{
    if (handle != -1)
        close();
}

bool CSerial::open() { return openShared(TOpenAttempts{kOpenAttempts, kOpenRetryMs}); }

bool CSerial::close() { return closeShared(QStringLiteral("CSerial::close()")); }

bool CSerial::initDCB() { return writeLineSettings(dcb, QStringLiteral("CSerial::initDCB()")); }

bool CSerial::send(const uint8_t* bytes, int n, bool check, uint8_t monitorMode)
{
    auto exchange = lockExchange();
    keepFrameSilence();
    // Whatever came in since the last answer was read (an answer that came after its time-out, line
    // noise) belongs to no request of ours: it must not be taken for the answer to this one.
    discardInput();
    const bool sent = passingOn(528, kClass, __LINE__,
                                [&] { return sendBytes(bytes, n, kBufferSize, check, monitorMode, kClass); });
    // The driver took the bytes; they are on the wire for their character times.
    noteLineBusy(n * platform::serial::characterMicroseconds(lineSettings()));
    return sent;
}

platform::serial::LineSettings CSerial::lineSettings() const
{
    platform::serial::LineSettings line;
    if (settings) {
        line.baudRate = settings->baudRate;
        line.byteSize = settings->byteSize;
        line.stopBits = settings->stopBits;
        line.parity = settings->parity;
    }
    return line;
}

void CSerial::keepFrameSilence()
{
    SteadyClock::time_point quietAt;
    {
        std::lock_guard<std::mutex> lock(g_quietMutex);
        auto it = quietTimes().find(getInterfaceName());
        if (it == quietTimes().end())
            return;
        quietAt = it->second;
    }
    // A few milliseconds at most; the line's own timing, not a pause of the program's.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(quietAt - SteadyClock::now()).count();
    if (left > 0)
        platform::keepLineSilent(handle, static_cast<unsigned>(left));
}

void CSerial::noteLineBusy(double busyMicroseconds, bool answerEnded)
{
    // One character more than the frame gap: the wire time of what was sent is only an estimate.
    const double silence = platform::serial::frameSilenceMicroseconds(lineSettings()) +
                           platform::serial::characterMicroseconds(lineSettings());
    const auto quietAt = SteadyClock::now() +
                         std::chrono::microseconds(static_cast<long long>(busyMicroseconds + silence));
    std::lock_guard<std::mutex> lock(g_quietMutex);
    auto& at = quietTimes()[getInterfaceName()];
    // An answer that came whole proves the request before it had left the wire long ago: the line is
    // quiet a frame gap after its last byte, whatever the estimate of the request's wire time said.
    if (answerEnded || at < quietAt)
        at = quietAt;
}

int CSerial::receive(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt)
{
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(into, n, check, monitorMode, wholeAt); });
}

int CSerial::receiveInner(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt)
{
    timedOut = false;
    if (n < 0 || n > kBufferSize)
        throw CExceptions(QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(0).arg(n), kClass,
                          kClass, __LINE__, 2);
    std::memset(into, 0, static_cast<size_t>(n));
    int got = 0;
    bool wholeEarly = false;
    auto endsEarly = [&] { return wholeAt && wholeAt(into, got); };
    if (settings->receiveBlock) {
        // Each wake-up takes what has come in one read. Each wait is a time-out of its own on the
        // program's clock, counted from where the wait begins: a deadline taken before would also be
        // spent by the sleeps of the program's other threads on a clock that they share.
        const int firstByteMs = kBlockReadAttempts * kReadMsPerByte * n;
        const int gapMs = kReadMsPerByte * n;
        bool hungUp = false;
        while (got < n && !hungUp) {
            const int r = platform::serial::readSome(handle, into + got, n - got, got == 0 ? firstByteMs : gapMs,
                                                     &hungUp);
            if (r == 0)
                break;
            got += r;
            // an answer the protocol finds whole: nothing more will come
            if ((wholeEarly = endsEarly()))
                break;
        }
        if (got > 0 && (got == n || wholeEarly))
            noteLineBusy(0, true);
        else if (got > 0)
            noteLineBusy(0);
        // A whole answer is judged by the protocol (answerJudged): bytes that came are no answer yet.
        if (got != n || n == 0 || wholeEarly) {
            timedOut = true;
            // The instrument may still be at work on this answer: it must not be read as the next
            // one. An answer that ended early (an exception answer) is whole.
            if (!wholeEarly && !hungUp)
                settleAfterTimeOut(static_cast<quint32>(kBlockReadAttempts * kReadMsPerByte * n));
            if (check && !wholeEarly) {
                if (monitor)
                    monitor->AddReceived(into, got, monitorMode);
                countFailedReceive();
            }
        }
    } else {
        quint32 lastByte = platform::tickCount();
        while (got < n) {
            int r = platform::serial::readFor(handle, into + got, 1, kReadMsPerByte);
            if (r == 1) {
                ++got;
                lastByte = platform::tickCount();
                if ((wholeEarly = endsEarly()))
                    break;
                continue;
            }
            if (static_cast<qint32>(platform::tickCount() - lastByte) > static_cast<qint32>(kByteGapMs)) {
                if (check)
                    throw CExceptions(QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(got).arg(n),
                                      kClass, kClass, __LINE__, 2);
                break;
            }
            platform::sleepMs(10);
        }
        if (got > 0)
            noteLineBusy(0);
        // the caller asked for more than the early answer brings
        if (wholeEarly && got < n)
            timedOut = true;
    }
    if (monitor)
        monitor->AddReceived(into, got, monitorMode);
    return got;
}

void CSerial::countFailedReceive()
{
    if (++failureCount > 10) {
        failureCount = 0;
        throw CPortLost(10000);
    }
}

void CSerial::answerJudged(bool good, bool check)
{
    // Read byte by byte, a port counts no failures: a missing answer is reported by its receive.
    if (!settings || !settings->receiveBlock)
        return;
    if (good)
        failureCount = 0;
    else if (check)
        countFailedReceive();
}

void CSerial::settleAfterTimeOut(quint32 timeoutMs)
{
    std::array<uint8_t, kBufferSize> dropped{};
    // Each arrival starts the quiet time again; a line that never falls quiet is given up after a
    // few rounds, and what it holds then is purged all the same.
    for (int round = 0; round < kSettleRounds; ++round) {
        bool hungUp = false;
        const int r = platform::serial::readSome(handle, dropped.data(), kBufferSize, static_cast<int>(timeoutMs),
                                                 &hungUp);
        if (r == 0 || hungUp)
            break;
        // What is dropped was on the line all the same: the next frame keeps its silence after it.
        noteLineBusy(0);
        if (monitor)
            monitor->AddReceived(dropped.data(), r, 0);
    }
    purge();
}

bool CSerial::applySettings(const CInterfaceSettings& s) { return takeLineSettings(s); }

void CSerial::saveSettings()
{
    if (settings)
        settings->save();
}

void CSerial::purge() { platform::serial::purge(handle); }
