#include "CSerialOstra.h"

#include "CException.h"
#include "CProtocolOstra.h"
#include "SLanguageManager.h"
#include "TComMonitor.h"
#include "UiService.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

const QString kClass = QStringLiteral("CSerialOstra");

// The instrument may still hold the port for a moment after a previous user let it go.
constexpr int kOpenAttempts = 100;
constexpr unsigned kOpenRetryMs = 100;

// Wrong-length receives beyond this many in a row mean the instrument is gone.
constexpr int kLostLimit = 20;

}  // namespace

CSerialOstra::CSerialOstra(CDeviceNew* ownerDevice, const QString& /*portName*/, CInterfaceSettings* s)
    : CInterface(s), m_send(kOstraBufferSize, 0), m_receive(kOstraBufferSize, 0) {
    handle = -1;
    owner = ownerDevice;
    sendBuffer = m_send.data();
    receiveBuffer = m_receive.data();
    notOpen = !open();
    wrongLengthCount = 0;
    emptyReadCount = 0;
    portLost = false;
}

CSerialOstra::~CSerialOstra() {
    if (handle != -1) close();
    sendBuffer = nullptr;
    receiveBuffer = nullptr;
}

bool CSerialOstra::open() {
    // The read time-outs are applied by every receive itself; the driver's queues need no sizing.
    return passingOn(519, kClass, __LINE__, [&] { return openShared(TOpenAttempts{kOpenAttempts, kOpenRetryMs}); });
}

bool CSerialOstra::close() { return closeShared(QStringLiteral("CSerialOstra::close()")); }

bool CSerialOstra::initDCB() { return writeLineSettings(dcb, QStringLiteral("CSerialOstra::initDCB()")); }

bool CSerialOstra::send(const uint8_t* bytes, int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(528, kClass, __LINE__, [&] {
        return sendBytes(bytes, n, kOstraBufferSize, check, monitorMode, kClass, kWriteMsPerByte, kWriteConstantMs);
    });
}

bool CSerialOstra::send(int n, bool check, uint8_t monitorMode) { return send(sendBuffer, n, check, monitorMode); }

int CSerialOstra::receive(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer&) {
    auto exchange = lockExchange();
    receive(n, check, monitorMode);
    const int got = std::clamp(receivedCount, 0, std::max(n, 0));
    std::copy(receiveBuffer, receiveBuffer + got, into);
    return got;
}

uint8_t* CSerialOstra::receive(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(n, check, monitorMode, ReadEnd::count); });
}

uint8_t* CSerialOstra::receiveEcho(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(n, check, monitorMode, ReadEnd::refusal); });
}

uint8_t* CSerialOstra::receiveLine(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(n, check, monitorMode, ReadEnd::line); });
}

bool CSerialOstra::isRefusal(int got) const { return CProtocolOstra::isRefusal(receiveBuffer, got); }

int CSerialOstra::readWithTimeouts(int n, ReadEnd end) {
    // The whole read may take kReadMsPerByte per byte plus a constant; once bytes have come, a pause
    // of the interval after the last of them ends it as well.
    using Steady = std::chrono::steady_clock;
    const Steady::time_point totalEnd =
        Steady::now() + std::chrono::milliseconds(static_cast<qint64>(kReadMsPerByte) * n + kReadConstantMs);
    Steady::time_point gapEnd = Steady::time_point::max();
    auto msUntil = [](Steady::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - Steady::now()).count();
    };
    auto complete = [&](int got) {
        if (end == ReadEnd::line) return got >= 2 && receiveBuffer[got - 2] == '\r' && receiveBuffer[got - 1] == '\n';
        if (end == ReadEnd::refusal) return got == 9 && isRefusal(got);
        return false;
    };
    int got = 0;
    while (got < n) {
        const qint64 left = std::min(msUntil(totalEnd), msUntil(gapEnd));
        if (left <= 0) break;
        bool hungUp = false;
        // One byte at a time while the line is quiet, so that the gap is timed from the last byte;
        // whatever else is already there is taken at once.
        int r = platform::serial::readFor(handle, receiveBuffer + got, 1, static_cast<int>(left), &hungUp);
        if (r == 0 || hungUp) break;
        ++got;
        while (got < n && !hungUp && !complete(got)) {
            // An answer that may end early is taken byte by byte, so that nothing behind it is read.
            r = platform::serial::readFor(handle, receiveBuffer + got, end == ReadEnd::count ? n - got : 1, 0, &hungUp);
            if (r == 0) break;
            got += r;
        }
        gapEnd = Steady::now() + std::chrono::milliseconds(kReadIntervalMs);
        if (hungUp || complete(got)) break;
    }
    return got;
}

uint8_t* CSerialOstra::receiveInner(int n, bool check, uint8_t monitorMode, ReadEnd end) {
    std::memset(receiveBuffer, 0, 4);
    receivedCount = 0;
    refused = false;
    if (n < 0 || n > kMaxReceive)
        throw CExceptions(QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(0).arg(n), kClass,
                          kClass, __LINE__, 2);
    const int got = n > 0 ? readWithTimeouts(n, end) : 0;
    receivedCount = got;
    refused = !checkReply(n, got);
    receiveBuffer[got] = 0;
    // A refusal or a whole answer line is an answer of the instrument, however long.
    const bool answered = got == n || (end == ReadEnd::refusal && isRefusal(got)) ||
                          (end == ReadEnd::line && got >= 2 && receiveBuffer[got - 2] == '\r' &&
                           receiveBuffer[got - 1] == '\n');

    if (check && !answered) {
        if (monitor) monitor->AddReceived(receiveBuffer, got, monitorMode);
        if (++wrongLengthCount > kLostLimit) {
            portLost = true;
            wrongLengthCount = 0;
            throw CPortLost(10000);
        }
    } else if (check && n == 0) {
        // Counted twice: ten empty requests in a row are allowed, the eleventh is not.
        ++emptyReadCount;
        if (monitor) monitor->AddReceived(receiveBuffer, 0, monitorMode);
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
    if (monitor) monitor->AddReceived(receiveBuffer, got, monitorMode);
    return receiveBuffer;
}

bool CSerialOstra::checkReply(int n, int got) {
    // Only bytes that arrived count: what an earlier receive left behind is no reply.
    if (n < 7 || got < 7) return true;
    static const char kPattern[] = "Error ";
    if (std::memcmp(receiveBuffer, kPattern, 6) != 0) return true;
    const uint8_t digit = receiveBuffer[6];
    if (digit < '0' || digit > '9') return true;
    // "Error 0" is an unknown error; "Error 1" to "Error 9" each have a text of their own.
    static constexpr TTextNo kErrorTexts[10] = {textNo(481), textNo(740), textNo(741), textNo(742), textNo(743),
                                                textNo(744), textNo(745), textNo(746), textNo(747), textNo(748)};
    const TTextNo textNumber = kErrorTexts[digit - '0'];

    auto asText = [](const uint8_t* bytes, int count) {
        QString text;
        for (int i = 0; i < count && bytes[i] != 0; ++i) text += QChar::fromLatin1(static_cast<char>(bytes[i]));
        return text;
    };
    const QString command = asText(sendBuffer, kOstraBufferSize);
    const QString reply = asText(receiveBuffer, got);
    const QString text = textOf(textNumber) + QStringLiteral("\n\n") +
                         SLanguageManager::getText(750) + QStringLiteral("\n") + command + QStringLiteral("\n\n") +
                         SLanguageManager::getText(751) + QStringLiteral("\n") + reply;
    platform::messageBox(nullptr, text, SLanguageManager::getText(749), platform::MsgButtons::Ok,
                         platform::MsgIcon::None);
    return false;
}

bool CSerialOstra::applySettings(const CInterfaceSettings& s) { return takeLineSettings(s); }

void CSerialOstra::saveSettings() {
    if (settings) settings->save();
}

void CSerialOstra::purge() { platform::serial::purge(handle); }
