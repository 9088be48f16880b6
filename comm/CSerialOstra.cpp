#include "CSerialOstra.h"

#include "CException.h"
#include "Clock.h"
#include "SLanguageManager.h"
#include "TComMonitor.h"

#include <algorithm>
#include <chrono>

namespace {

const QString kClass = QStringLiteral("CSerialOstra");

// The instrument may still hold the port for a moment after a previous user let it go.
constexpr int kOpenAttempts = 100;
constexpr unsigned kOpenRetryMs = 100;

// Wrong-length receives beyond this many in a row mean the instrument is gone.
constexpr int kLostLimit = 20;

} // namespace

CSerialOstra::CSerialOstra(const QString& /*portName*/, CInterfaceSettings* s) : CInterface(s)
{
    handle = -1;
    notOpen = !open();
    wrongLengthCount = 0;
    emptyReadCount = 0;
    portLost = false;
}

CSerialOstra::~CSerialOstra()
{
    if (handle != -1)
        close();
}

bool CSerialOstra::open()
{
    // The read time-outs are applied by every receive itself; the driver's queues need no sizing.
    return passingOn(519, kClass, __LINE__, [&] { return openShared(TOpenAttempts{kOpenAttempts, kOpenRetryMs}); });
}

bool CSerialOstra::close() { return closeShared(QStringLiteral("CSerialOstra::close()")); }

bool CSerialOstra::initDCB() { return writeLineSettings(dcb, QStringLiteral("CSerialOstra::initDCB()")); }

bool CSerialOstra::send(const uint8_t* bytes, int n, bool check, uint8_t monitorMode)
{
    auto exchange = lockExchange();
    return passingOn(528, kClass, __LINE__, [&] {
        return sendBytes(bytes, n, kMaxSend, check, monitorMode, kClass, kWriteMsPerByte, kWriteConstantMs);
    });
}

int CSerialOstra::receive(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt)
{
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(into, n, check, monitorMode, wholeAt); });
}

int CSerialOstra::readWithTimeouts(uint8_t* into, int n, const TWholeAnswer& wholeAt)
{
    // The whole read may take kReadMsPerByte per byte plus a constant; once bytes have come, a pause
    // of the interval after the last of them ends it as well. Both on the program's clock.
    const quint32 totalEnd = platform::tickCount() + static_cast<quint32>(kReadMsPerByte * n + kReadConstantMs);
    quint32 gapEnd = 0;
    bool gapRuns = false;
    auto msUntil = [](quint32 t) { return static_cast<qint32>(t - platform::tickCount()); };
    auto whole = [&](int got) { return wholeAt && wholeAt(into, got); };
    int got = 0;
    while (got < n) {
        const qint32 left = gapRuns ? std::min(msUntil(totalEnd), msUntil(gapEnd)) : msUntil(totalEnd);
        if (left <= 0)
            break;
        bool hungUp = false;
        // While the line is quiet, one wait, timed from the last byte; whatever is there then is
        // taken at once.
        int r = platform::serial::readSome(handle, into + got, wholeAt ? 1 : n - got, left, &hungUp);
        if (r == 0 || hungUp)
            break;
        got += r;
        while (got < n && !hungUp && !whole(got)) {
            // An answer that may end early is taken byte by byte, so that nothing behind it is read.
            r = platform::serial::readFor(handle, into + got, wholeAt ? 1 : n - got, 0, &hungUp);
            if (r == 0)
                break;
            got += r;
        }
        gapEnd = platform::tickCount() + static_cast<quint32>(kReadIntervalMs);
        gapRuns = true;
        if (hungUp || whole(got))
            break;
    }
    return got;
}

int CSerialOstra::receiveInner(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt)
{
    if (n < 0 || n > kMaxReceive)
        throw CExceptions(QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(0).arg(n), kClass,
                          kClass, __LINE__, 2);
    const int got = n > 0 ? readWithTimeouts(into, n, wholeAt) : 0;
    const bool answered = got == n || (wholeAt && wholeAt(into, got));

    if (check && !answered) {
        if (monitor)
            monitor->AddReceived(into, got, monitorMode);
        if (++wrongLengthCount > kLostLimit) {
            portLost = true;
            wrongLengthCount = 0;
            throw CPortLost(10000);
        }
    } else if (check && n == 0) {
        // Counted twice: ten empty requests in a row are allowed, the eleventh is not.
        ++emptyReadCount;
        if (monitor)
            monitor->AddReceived(into, 0, monitorMode);
        if (++emptyReadCount > kLostLimit) {
            portLost = true;
            emptyReadCount = 0;
            throw CPortLost(10002);
        }
    } else {
        portLost = false;
        wrongLengthCount = 0;
        emptyReadCount = 0;
    }
    if (monitor)
        monitor->AddReceived(into, got, monitorMode);
    return got;
}

bool CSerialOstra::applySettings(const CInterfaceSettings& s) { return takeLineSettings(s); }

void CSerialOstra::saveSettings()
{
    if (settings)
        settings->save();
}

void CSerialOstra::purge() { platform::serial::purge(handle); }
