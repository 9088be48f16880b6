#pragma once
// The raw port of a firmware update: the instrument's COM port opened outside the Modbus port
// objects, at the bootloader's fixed line settings (57600 bit/s, 8 data bits, no parity, one stop
// bit, XON/XOFF both ways, modem lines off). Plain descriptors: every call may come from any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>

class TSerialComUpdate
{
public:
    // The descriptor of a closed port.
    static constexpr int kClosed = -1;

    // The device a port name opens: the Device of its section of the settings file, else the
    // system's device for "COMn". Reads the settings file: call it where the settings may be read.
    static QString devicePathOf(const QString& portName);

    // Opens the device and puts the bootloader's line settings on it: up to 100 tries, 100 ms apart
    // (an instrument restarting may hold the adapter a moment). The descriptor, or kClosed when the
    // device cannot be opened or set up (a device opened but not set up is closed again, so that it
    // is not left blocked).
    static int Open(const QString& devicePath);
    // Closes a descriptor that is open and sets it to kClosed.
    static void Close(int& handle);
    // Writes n bytes; the number written (less when the line failed or stalled for longer than the
    // write time-out of 100 ms a byte), -1 on a closed port.
    static int Write(int handle, const uint8_t* bytes, int n);
    static int Write(int handle, const QByteArray& bytes);
    // Reads what arrives within about a millisecond, up to n bytes; the number read.
    static int Read(int handle, uint8_t* into, int n);
    // Discards what has come in and not been read yet; what is still on its way out stays.
    static bool Purge(int handle);

    static constexpr int kOpenAttempts = 100;
    static constexpr unsigned kOpenRetryMs = 100;
    static constexpr int kReadTimeoutMs = 1;
    static constexpr int kWriteMsPerByte = 100;
};
