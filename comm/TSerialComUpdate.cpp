/*
 * Stateless wrappers over platform::serial: devicePathOf turns a port name into the path Open
 * takes, and Open returns a descriptor that the caller owns and passes to the other calls until
 * Close.
 */
#include "TSerialComUpdate.h"

#include "CInterfaceSettings.h"
#include "Clock.h"
#include "serial/SerialPort.h"

QString TSerialComUpdate::devicePathOf(const QString& portName)
{
    const CInterfaceSettings settings(portName);
    return QString::fromStdString(
        platform::serial::devicePathFor(portName.toStdString(), settings.configuredDevice().toStdString()));
}

int TSerialComUpdate::Open(const QString& devicePath)
{
    const std::string path = devicePath.toStdString();
    platform::serial::OpenResult opened;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // The wait also precedes the first try, so even a ready port costs 100 ms, and a missing
        // one blocks the calling thread for at least 10 s.
        platform::sleepMs(kOpenRetryMs);
        opened = platform::serial::openPort(path);
        if (opened.fd >= 0)
            break;
    }
    if (opened.fd < 0)
        return kClosed;
    platform::serial::LineSettings line;
    line.baudRate = 57600;
    line.byteSize = 8;
    line.parity = 0;
    line.stopBits = 0;
    line.xonXoff = true;
    line.dtr = false;
    line.rts = false;
    if (!platform::serial::applyLineSettings(opened.fd, line)) {
        platform::serial::closePort(opened.fd);
        return kClosed;
    }
    return opened.fd;
}

void TSerialComUpdate::Close(int& handle)
{
    if (handle != kClosed)
        platform::serial::closePort(handle);
    // Resetting the caller's variable makes a second Close do nothing, rather than close a number
    // the system may have reused.
    handle = kClosed;
}

int TSerialComUpdate::Write(int handle, const uint8_t* bytes, int n)
{
    if (handle == kClosed)
        return -1;
    if (n <= 0)
        return 0;
    // The time-out covers the whole block: 64 bytes get 6400 ms.
    return platform::serial::writeAll(handle, bytes, n, kWriteMsPerByte * n);
}

int TSerialComUpdate::Write(int handle, const QByteArray& bytes)
{
    return Write(handle, reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
}

int TSerialComUpdate::Read(int handle, uint8_t* into, int n)
{
    // A closed port reads like a silent one.
    if (handle == kClosed)
        return 0;
    return platform::serial::readFor(handle, into, n, kReadTimeoutMs);
}

bool TSerialComUpdate::Purge(int handle) { return platform::serial::purgeInput(handle); }
