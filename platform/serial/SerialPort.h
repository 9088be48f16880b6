#pragma once
// POSIX serial lines in place of the Windows COM port calls: open a device exclusively, put line
// settings on termios, read with a total time-out, write, purge, close. Plain file descriptors, no
// state of its own, so every call may come from any thread.

#include <cstdint>
#include <string>

namespace platform::serial {

// Line settings with the Windows codes: parity 0 none, 1 odd, 2 even, 3 mark, 4 space;
// stop bits 0 one, 1 one and a half, 2 two.
struct LineSettings {
    uint32_t baudRate = 9600;
    uint8_t parity = 0;
    uint8_t stopBits = 2;
    uint8_t byteSize = 8;
    // The modem control lines. Both stay off unless asked for: an RS-485 adapter that switches its
    // driver with RTS would otherwise hold the bus and never hear the instrument's answer.
    bool dtr = false;
    bool rts = false;
    // Software flow control both ways (XON 0x11, XOFF 0x13): only for a line that carries no binary
    // answers, such as an instrument's bootloader taking a firmware file.
    bool xonXoff = false;
};

// Why an open failed.
enum class OpenFailure { none, missing, notATty, busy, other };

struct OpenResult {
    int fd = -1;
    OpenFailure failure = OpenFailure::none;
    std::string reason; // the system's text, for messages
};

// The device a port name opens: the configured device when one is given, else "COMn" opens
// /dev/ttyS(n-1); any other name is taken as a device path as it stands.
std::string devicePathFor(const std::string& portName, const std::string& configuredDevice);

// Opens a terminal device for reading and writing, not as controlling terminal, and takes it
// exclusively (no second open of the same device while this one is held, also within one process).
// The line is put in raw mode; the caller sets the line settings.
OpenResult openPort(const std::string& path);

// True while fd is an open terminal whose line has not hung up (the test a shared handle must pass).
bool isAlive(int fd);

// True when the baud rate is one the terminal driver can set.
bool baudSupported(uint32_t baudRate);

// Puts the line settings on the port, no flow control but the software one the settings ask for, and sets DTR and RTS as the
// settings say (a line without modem control, such as a pseudo-terminal, keeps what it has).
bool applyLineSettings(int fd, const LineSettings& settings, std::string* reason = nullptr);

// Reads up to n bytes, returning when n bytes have come or timeoutMs has passed since the call,
// or at once when the line is gone. Returns the number of bytes read (0..n); *hungUp tells whether
// the line has vanished.
// The time-out runs on the program's clock (platform/Clock.h).
int readFor(int fd, uint8_t* buffer, int n, int timeoutMs, bool* hungUp = nullptr);

// Waits up to timeoutMs (the program's clock) for input, then reads what is there, up to n bytes,
// in one call. Returns the number of bytes read: 0 when the time passed or the line is gone
// (*hungUp tells which).
int readSome(int fd, uint8_t* buffer, int n, int timeoutMs, bool* hungUp = nullptr);

// Writes n bytes and waits until the driver took them, the line failed or timeoutMs passed (a
// negative time-out: 2000 ms plus 10 ms per byte). Returns the bytes taken; *failed tells whether
// the line failed (a write error, the device gone) rather than took its time.
int writeAll(int fd, const uint8_t* buffer, int n, int timeoutMs = -1, bool* failed = nullptr);

// Discards what the driver holds in its input and output queues.
bool purge(int fd);
// Discards what the driver holds in its input queue only; what is still on its way out stays.
bool purgeInput(int fd);

// Releases the exclusive hold and closes the descriptor.
bool closePort(int fd);

// Time in microseconds one character takes on the wire with these settings (start bit, data bits,
// parity bit, stop bits).
double characterMicroseconds(const LineSettings& settings);

// The silence that ends a Modbus RTU frame on this line: three and a half characters, and a fixed
// 1750 microseconds above 19200 bit/s, where the character time would make it needlessly short.
double frameSilenceMicroseconds(const LineSettings& settings);

} // namespace platform::serial
