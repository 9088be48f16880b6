#include "CSerialOstra.h"

#include "CException.h"
#include "SLanguageManager.h"
#include "TComMonitor.h"
#include "UiService.h"

#include <QElapsedTimer>

#include <algorithm>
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

bool CSerialOstra::send(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(528, kClass, __LINE__,
                     [&] { return sendBytes(n, kOstraBufferSize, check, monitorMode, kClass); });
}

uint8_t* CSerialOstra::receive(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    return passingOn(529, kClass, __LINE__, [&] { return receiveInner(n, check, monitorMode); });
}

int CSerialOstra::readWithTimeouts(int n) {
    // The whole read may take kReadMsPerByte per byte plus a constant; once bytes have come, a pause
    // of the interval between them ends it as well.
    QElapsedTimer total;
    total.start();
    const qint64 totalMs = static_cast<qint64>(kReadMsPerByte) * n + kReadConstantMs;
    int got = 0;
    while (got < n) {
        qint64 left = totalMs - total.elapsed();
        if (left <= 0) break;
        bool hungUp = false;
        int r = platform::serial::readFor(handle, receiveBuffer + got, n - got,
                                          static_cast<int>(std::min<qint64>(left, kReadIntervalMs)), &hungUp);
        got += r;
        if (hungUp) break;
        if (r == 0 && got > 0) break;  // the interval passed without a byte
    }
    return got;
}

uint8_t* CSerialOstra::receiveInner(int n, bool check, uint8_t monitorMode) {
    std::memset(receiveBuffer, 0, 4);
    receivedCount = 0;
    if (n < 0 || n > kMaxReceive)
        throw CExceptions(QStringLiteral("Could not receive all bytes (%1 of %2 received)").arg(0).arg(n), kClass,
                          kClass, __LINE__, 2);
    const int got = n > 0 ? readWithTimeouts(n) : 0;
    receivedCount = got;
    checkReply(n, got);
    receiveBuffer[got] = 0;

    if (check && got != n) {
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
