#include "CSerialOstra.h"

#include "CException.h"
#include "Clock.h"
#include "EventPump.h"
#include "GlobalFunctions.h"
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

CExceptions sendError(int sent, int n, int line) {
    return CExceptions(QStringLiteral("Could not send all bytes (%1 of %2 send)").arg(sent).arg(n), kClass, kClass,
                       line, 3);
}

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

QString CSerialOstra::portTitle() const {
    return settings->interfaceName + QStringLiteral(": ") + QString::number(settings->baudRate) + QStringLiteral("Baud");
}

QString CSerialOstra::devicePath() const {
    return QString::fromStdString(platform::serial::devicePathFor(settings->interfaceName.toStdString(),
                                                                  settings->configuredDevice().toStdString()));
}

bool CSerialOstra::open() {
    try {
        return openInner();
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(519), kClass, kClass, __LINE__);
    }
}

bool CSerialOstra::openInner() {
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
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        opened = platform::serial::openPort(path);
        if (opened.fd >= 0) break;
        platform::processEvents();
        platform::sleepMs(kOpenRetryMs);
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
    // The read time-outs are applied by every receive itself; the driver's queues need no sizing.
    table[name] = THandleCount{handle, 1};
    return true;
}

bool CSerialOstra::close() {
    std::lock_guard<std::recursive_mutex> guard(usedPortsLock());
    t_mapUsedPorts& table = getUsedPorts();
    auto it = table.find(getInterfaceName());
    // A handle that was replaced after its line vanished is no longer ours to count down.
    if (it == table.end() || it->second.handle != handle) {
        handle = -1;
        return true;
    }
    if (--it->second.count > 0) {
        handle = -1;
        return true;
    }
    bool ok = checkApiResult(platform::serial::closePort(it->second.handle), QStringLiteral("CSerialOstra::close()"));
    table.erase(it);
    handle = -1;
    return ok;
}

bool CSerialOstra::initDCB() {
    bool readOk = checkApiResult(platform::serial::isAlive(handle), QStringLiteral("CSerialOstra::initDCB()"));
    dcb.baudRate = settings->baudRate;
    dcb.byteSize = settings->byteSize;
    dcb.stopBits = settings->stopBits;
    dcb.parity = settings->parity;
    if (monitor) monitor->SetTitle(portTitle());
    bool writeOk =
        checkApiResult(platform::serial::applyLineSettings(handle, dcb), QStringLiteral("CSerialOstra::initDCB()"));
    platform::sleepMs(100);
    return readOk || writeOk;
}

bool CSerialOstra::send(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    try {
        return sendInner(n, check, monitorMode);
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(528), kClass, kClass, __LINE__);
    }
}

bool CSerialOstra::sendInner(int n, bool check, uint8_t monitorMode) {
    if (n < 0 || n > kOstraBufferSize) throw sendError(0, n, __LINE__);
    if (settings->sendBlock) {
        int written = platform::serial::writeAll(handle, sendBuffer, n);
        if (written < n && check) throw sendError(written, n, __LINE__);
    } else {
        for (int i = 0; i < n; ++i) {
            if (platform::serial::writeAll(handle, sendBuffer + i, 1) != 1) {
                if (check) throw sendError(i, n, __LINE__);
                return false;
            }
        }
    }
    if (monitor) monitor->AddSent(sendBuffer, n, monitorMode);
    return true;
}

uint8_t* CSerialOstra::receive(int n, bool check, uint8_t monitorMode) {
    auto exchange = lockExchange();
    try {
        return receiveInner(n, check, monitorMode);
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(529), kClass, kClass, __LINE__);
    }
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
    const int textNumber = digit == '0' ? 481 : 740 + (digit - '1');

    auto asText = [](const uint8_t* bytes, int count) {
        QString text;
        for (int i = 0; i < count && bytes[i] != 0; ++i) text += QChar::fromLatin1(static_cast<char>(bytes[i]));
        return text;
    };
    const QString command = asText(sendBuffer, kOstraBufferSize);
    const QString reply = asText(receiveBuffer, got);
    const QString text = SLanguageManager::getText(textNumber) + QStringLiteral("\n\n") +
                         SLanguageManager::getText(750) + QStringLiteral("\n") + command + QStringLiteral("\n\n") +
                         SLanguageManager::getText(751) + QStringLiteral("\n") + reply;
    platform::messageBox(nullptr, text, SLanguageManager::getText(749), platform::MsgButtons::Ok,
                         platform::MsgIcon::None);
    return false;
}

bool CSerialOstra::applySettings(const CInterfaceSettings& s) {
    auto exchange = lockExchange();
    settings->interfaceName = s.interfaceName;
    settings->interfaceType = s.interfaceType;
    settings->baudRate = s.baudRate;
    settings->parity = s.parity;
    settings->stopBits = s.stopBits;
    settings->byteSize = s.byteSize;
    return initDCB();
}

void CSerialOstra::saveSettings() {
    if (settings) settings->save();
}

void CSerialOstra::purge() { platform::serial::purge(handle); }
