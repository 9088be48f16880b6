#include "CSerial.h"

#include "CException.h"
#include "Clock.h"
#include "TComMonitor.h"
#include "serial/FarSide.h"

#include <algorithm>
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

// Answers that may still come after their requests timed out, by port name: every port object of
// one COM port shares its line. Each is known by what a Modbus RTU answer repeats of its request
// (the address and the function code), has the length its request asked for, and is awaited until
// one time-out after its own ran out, in the line's time.
struct TLateAnswer {
    uint8_t address = 0;
    uint8_t function = 0;
    int length = 0;
    quint32 timeoutMs = 0;
    platform::serial::TimePoint until{};
    uint64_t timeBase = 0; // the line's time that `until` is of (platform::serial::lineTimeOf)
};

// The line's time now, and which time it is.
struct TLineNow {
    platform::serial::TimePoint at;
    uint64_t base = 0;
};

// ms after t, at the end of the time's range at the latest.
platform::serial::TimePoint msAfter(platform::serial::TimePoint t, quint32 ms)
{
    using TimePoint = platform::serial::TimePoint;
    const std::chrono::milliseconds span(ms);
    return t < TimePoint::max() - span ? t + span : TimePoint::max();
}

// From now until `until` in whole milliseconds rounded up, at most capMs; 0 once it has come.
quint32 msUntil(platform::serial::TimePoint until, platform::serial::TimePoint now, quint32 capMs)
{
    if (until <= now)
        return 0;
    // counted without a sign, in which the distance of any two points fits
    const uint64_t ns = static_cast<uint64_t>(until.time_since_epoch().count()) -
                        static_cast<uint64_t>(now.time_since_epoch().count());
    const uint64_t ms = ns / 1000000 + (ns % 1000000 != 0);
    return static_cast<quint32>(std::min<uint64_t>(ms, capMs));
}

std::mutex g_lateMutex;
std::map<QString, std::vector<TLateAnswer>>& lateAnswers()
{
    static std::map<QString, std::vector<TLateAnswer>> answers;
    return answers;
}

// The late answers of a line still awaited at `now`; under g_lateMutex. One noted in another time of
// the line (stepped by a test's clock, or real, or a line attached afresh) has a rest that this time
// cannot tell: it is awaited for a whole time-out from now.
std::vector<TLateAnswer>& awaitedAt(const QString& portName, const TLineNow& now)
{
    std::vector<TLateAnswer>& due = lateAnswers()[portName];
    for (TLateAnswer& a : due)
        if (a.timeBase != now.base) {
            a.until = msAfter(now.at, a.timeoutMs);
            a.timeBase = now.base;
        }
    due.erase(std::remove_if(due.begin(), due.end(), [&now](const TLateAnswer& a) { return a.until <= now.at; }),
              due.end());
    return due;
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
    m_requestAddress = n >= 1 ? bytes[0] : 0;
    m_requestFunction = n >= 2 ? bytes[1] : 0;
    settleBeforeRequest();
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
    if (settings->receiveBlock) {
        // Each wake-up takes what has come in one read. Each wait is a time-out of its own on the
        // program's clock, counted from where the wait begins: a deadline taken before would also be
        // spent by the sleeps of the program's other threads on a clock that they share.
        const int firstByteMs = kBlockReadAttempts * kReadMsPerByte * n;
        const int gapMs = kReadMsPerByte * n;
        // What came: this answer, or first a late answer to an earlier request (at most a buffer too).
        std::array<uint8_t, kBufferSize> line{};
        int lateLength = 0; // the length of the late answer being read; 0: this request's answer
        bool hungUp = false;
        while (got < (lateLength ? lateLength : n) && !hungUp) {
            const int r = platform::serial::readSome(handle, line.data() + got, (lateLength ? lateLength : n) - got,
                                                     got == 0 ? firstByteMs : gapMs, &hungUp);
            if (r == 0)
                break;
            got += r;
            // A late answer is no answer to this request: it is dropped whole, and the wait for
            // this request's own answer goes on.
            for (;;) {
                if (lateLength == 0)
                    lateLength = lateAnswerLength(line.data(), got);
                if (lateLength == 0 || got < lateLength)
                    break;
                dropLateAnswer(line.data(), lateLength);
                std::memmove(line.data(), line.data() + lateLength, static_cast<size_t>(got - lateLength));
                got -= lateLength;
                lateLength = 0;
            }
            // an answer the protocol finds whole: nothing more will come
            if (lateLength == 0 && (wholeEarly = wholeAt && wholeAt(line.data(), got)))
                break;
        }
        // A late answer broken off: what came of it is shown, and this request had no answer.
        const bool lateBrokenOff = lateLength != 0;
        if (lateBrokenOff) {
            if (monitor)
                monitor->AddReceived(line.data(), got, monitorMode);
            noteLineBusy(0);
            got = 0;
        }
        got = std::min(got, n);
        std::memcpy(into, line.data(), static_cast<size_t>(got));
        if (got > 0 && (got == n || wholeEarly))
            noteLineBusy(0, true);
        else if (got > 0)
            noteLineBusy(0);
        // A whole answer is judged by the protocol (answerJudged): bytes that came are no answer yet.
        if (got != n || n == 0 || wholeEarly) {
            timedOut = true;
            // The instrument may still be at work on this answer: it must not be read as the next
            // one. An answer that ended early (an exception answer) is whole. Where nothing came,
            // only a request it could pass for waits for it; where bytes are still coming (an answer
            // broken off), the line is let fall quiet at once.
            if (!wholeEarly && !hungUp) {
                const auto timeoutMs = static_cast<quint32>(firstByteMs);
                if (got == 0 && !lateBrokenOff && n > 0)
                    noteLateAnswerDue(n, timeoutMs);
                else
                    settleAfterTimeOut(timeoutMs, timeoutMs);
            }
            if (check && !wholeEarly) {
                if (monitor)
                    monitor->AddReceived(into, got, monitorMode);
                countFailedReceive();
            }
        }
    } else {
        auto endsEarly = [&] { return wholeAt && wholeAt(into, got); };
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

void CSerial::settleAfterTimeOut(quint32 firstQuietMs, quint32 timeoutMs)
{
    std::array<uint8_t, kBufferSize> dropped{};
    // Each arrival starts the quiet time again; a line that never falls quiet is given up after a
    // few rounds, and what it holds then is purged all the same.
    quint32 quietMs = firstQuietMs;
    for (int round = 0; round < kSettleRounds; ++round) {
        bool hungUp = false;
        const int r = platform::serial::readSome(handle, dropped.data(), kBufferSize, static_cast<int>(quietMs),
                                                 &hungUp);
        if (r == 0 || hungUp)
            break;
        // What is dropped was on the line all the same: the next frame keeps its silence after it.
        noteLineBusy(0);
        if (monitor)
            monitor->AddReceived(dropped.data(), r, 0);
        quietMs = timeoutMs;
    }
    purge();
}

void CSerial::noteLateAnswerDue(int length, quint32 timeoutMs)
{
    TLineNow now;
    now.at = platform::serial::lineTimeOf(handle, &now.base);
    std::lock_guard<std::mutex> lock(g_lateMutex);
    std::vector<TLateAnswer>& due = awaitedAt(getInterfaceName(), now);
    due.erase(std::remove_if(due.begin(), due.end(),
                             [this](const TLateAnswer& a) {
                                 return a.address == m_requestAddress && a.function == m_requestFunction;
                             }),
              due.end());
    due.push_back(
        TLateAnswer{m_requestAddress, m_requestFunction, length, timeoutMs, msAfter(now.at, timeoutMs), now.base});
}

void CSerial::settleBeforeRequest()
{
    TLineNow now;
    now.at = platform::serial::lineTimeOf(handle, &now.base);
    TLateAnswer owed;
    {
        std::lock_guard<std::mutex> lock(g_lateMutex);
        std::vector<TLateAnswer>& due = awaitedAt(getInterfaceName(), now);
        auto it = std::find_if(due.begin(), due.end(), [this](const TLateAnswer& a) {
            return a.address == m_requestAddress && a.function == m_requestFunction;
        });
        if (it == due.end())
            return;
        owed = *it;
        due.erase(it);
    }
    // The rest of the late answer's time, whole milliseconds rounded up: never longer than a time-out.
    settleAfterTimeOut(msUntil(owed.until, now.at, owed.timeoutMs), owed.timeoutMs);
}

int CSerial::lateAnswerLength(const uint8_t* bytes, int got)
{
    if (got < 2)
        return 0;
    const uint8_t function = bytes[1] & 0x7f;
    // The answer to this request's own address and function code is never taken for a late one.
    if (bytes[0] == m_requestAddress && function == m_requestFunction)
        return 0;
    TLineNow now;
    now.at = platform::serial::lineTimeOf(handle, &now.base);
    std::lock_guard<std::mutex> lock(g_lateMutex);
    for (const TLateAnswer& a : awaitedAt(getInterfaceName(), now))
        if (a.address == bytes[0] && a.function == function)
            return (bytes[1] & 0x80) ? 5 : a.length;
    return 0;
}

void CSerial::dropLateAnswer(const uint8_t* bytes, int length)
{
    noteLineBusy(0);
    if (monitor)
        monitor->AddReceived(bytes, length, 0);
    std::lock_guard<std::mutex> lock(g_lateMutex);
    std::vector<TLateAnswer>& due = lateAnswers()[getInterfaceName()];
    due.erase(
        std::remove_if(due.begin(), due.end(),
                       [&](const TLateAnswer& a) { return a.address == bytes[0] && a.function == (bytes[1] & 0x7f); }),
        due.end());
}

bool CSerial::applySettings(const CInterfaceSettings& s) { return takeLineSettings(s); }

void CSerial::saveSettings()
{
    if (settings)
        settings->save();
}

void CSerial::purge() { platform::serial::purge(handle); }
