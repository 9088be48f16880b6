#include "SerialPort.h"

#include "Clock.h"
#include "FarSide.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serial {

namespace {

struct BaudEntry {
    uint32_t rate;
    speed_t code;
};

const BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},         {200, B200},
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},   {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool speedCode(uint32_t rate, speed_t* code)
{
    for (const BaudEntry& e : kBaudRates) {
        if (e.rate == rate) {
            *code = e.code;
            return true;
        }
    }
    return false;
}

std::string systemText(int err) { return std::strerror(err); }

using SteadyClock = std::chrono::steady_clock;

int remainingMs(SteadyClock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::string devicePathFor(const std::string& portName, const std::string& configuredDevice)
{
    if (!configuredDevice.empty())
        return configuredDevice;
    static const std::regex comName("^COM([0-9]{1,3})$", std::regex::icase);
    std::smatch m;
    if (std::regex_match(portName, m, comName)) {
        int n = std::stoi(m[1].str());
        if (n >= 1)
            return "/dev/ttyS" + std::to_string(n - 1);
    }
    return portName;
}

OpenResult openPort(const std::string& path)
{
    OpenResult r;
    if (path.empty()) {
        r.failure = OpenFailure::missing;
        r.reason = systemText(ENOENT);
        return r;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        r.failure = (err == ENOENT || err == ENXIO || err == ENODEV) ? OpenFailure::missing
                    : err == EBUSY                                   ? OpenFailure::busy
                                                                     : OpenFailure::other;
        r.reason = systemText(err);
        return r;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        r.failure = OpenFailure::notATty;
        r.reason = systemText(ENOTTY);
        return r;
    }
    // flock holds against every other open of the device, this process included; TIOCEXCL in
    // addition keeps programs that do not lock out (it does not bind a privileged user).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        r.failure = OpenFailure::busy;
        r.reason = systemText(err);
        return r;
    }
    ::ioctl(fd, TIOCEXCL);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        int err = errno;
        ::close(fd);
        r.failure = OpenFailure::other;
        r.reason = systemText(err);
        return r;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With the descriptor non-blocking, VMIN 1 makes an empty queue read as EAGAIN, so a read of
    // 0 bytes always means the line has hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    noteOpened(fd, path);
    r.fd = fd;
    return r;
}

bool isAlive(int fd)
{
    if (fd < 0)
        return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    pollfd p{fd, 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return false;
    return true;
}

bool baudSupported(uint32_t baudRate)
{
    speed_t code;
    return speedCode(baudRate, &code);
}

bool applyLineSettings(int fd, const LineSettings& s, std::string* reason)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        if (reason)
            *reason = systemText(errno);
        return false;
    }
    speed_t code;
    if (!speedCode(s.baudRate, &code)) {
        if (reason)
            *reason = systemText(EINVAL);
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, code);
    ::cfsetospeed(&tio, code);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CRTSCTS | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    switch (s.byteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break; // mark: parity bit always 1
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;          // space: parity bit always 0
    default: break;
    }
    // termios knows one or two stop bits; one and a half goes out as two, which every receiver
    // expecting one and a half accepts.
    if (s.stopBits != 0)
        tio.c_cflag |= CSTOPB;
    if (s.xonXoff) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 0x11;
        tio.c_cc[VSTOP] = 0x13;
    }
    // With the descriptor non-blocking, VMIN 1 makes an empty queue read as EAGAIN, so a read of
    // 0 bytes always means the line has hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        if (reason)
            *reason = systemText(errno);
        return false;
    }
    // Opening a terminal raises DTR and RTS; put them where the settings want them.
    int off = (s.dtr ? 0 : TIOCM_DTR) | (s.rts ? 0 : TIOCM_RTS);
    int on = (s.dtr ? TIOCM_DTR : 0) | (s.rts ? TIOCM_RTS : 0);
    if (off != 0)
        ::ioctl(fd, TIOCMBIC, &off);
    if (on != 0)
        ::ioctl(fd, TIOCMBIS, &on);
    return true;
}

int readSome(int fd, uint8_t* buffer, int n, int timeoutMs, bool* hungUp)
{
    if (hungUp)
        *hungUp = false;
    if (fd < 0) {
        if (hungUp)
            *hungUp = true;
        return 0;
    }
    if (n <= 0)
        return 0;
    // Wait first, then one read of whatever is there: two calls a wake-up, however many bytes came.
    if (!platform::waitForInput(fd, timeoutMs))
        return 0;
    for (;;) {
        const ssize_t r = ::read(fd, buffer, static_cast<size_t>(n));
        if (r > 0) {
            noteRead(fd, static_cast<uint64_t>(r));
            return static_cast<int>(r);
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0; // woken without input (another reader of the line took it)
        // End of file or EIO: the far side of the line is gone.
        if (hungUp)
            *hungUp = true;
        return 0;
    }
}

int readFor(int fd, uint8_t* buffer, int n, int timeoutMs, bool* hungUp)
{
    if (hungUp)
        *hungUp = false;
    bool gone = fd < 0;
    int got = 0;
    // The deadline on the program's clock: a test's stepping clock lets a time-out pass at once.
    const quint32 deadline = platform::tickCount() + static_cast<quint32>(std::max(timeoutMs, 0));
    while (got < n && !gone) {
        const qint32 left = static_cast<qint32>(deadline - platform::tickCount());
        const int r = readSome(fd, buffer + got, n - got, left > 0 ? left : 0, &gone);
        if (r == 0)
            break;
        got += r;
    }
    if (hungUp)
        *hungUp = gone;
    return got;
}

int writeAll(int fd, const uint8_t* buffer, int n, int timeoutMs, bool* failed)
{
    if (failed)
        *failed = fd < 0;
    if (fd < 0)
        return 0;
    int put = 0;
    // Without a time-out of the caller's: a line that takes nothing for this long is broken.
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs >= 0 ? timeoutMs : 2000 + n * 10);
    while (put < n) {
        ssize_t r = ::write(fd, buffer + put, static_cast<size_t>(n - put));
        if (r > 0) {
            put += static_cast<int>(r);
            noteWritten(fd, static_cast<uint64_t>(r));
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (failed)
                *failed = true;
            break;
        }
        int left = remainingMs(deadline);
        if (left <= 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        int pr = ::poll(&p, 1, left);
        if (pr < 0 && errno == EINTR)
            continue;
        if (pr > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            if (failed)
                *failed = true;
            break;
        }
        if (pr <= 0)
            break;
    }
    return put;
}

// What a purge discards of the input counts as taken by the program.
bool purge(int fd)
{
    if (fd < 0)
        return false;
    notePurged(fd);
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

bool purgeInput(int fd)
{
    if (fd < 0)
        return false;
    notePurged(fd);
    return ::tcflush(fd, TCIFLUSH) == 0;
}

bool closePort(int fd)
{
    if (fd < 0)
        return false;
    noteClosed(fd);
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    return ::close(fd) == 0;
}

double characterMicroseconds(const LineSettings& s)
{
    int bits = 1 + (s.byteSize >= 5 && s.byteSize <= 8 ? s.byteSize : 8) + (s.parity != 0 ? 1 : 0) +
               (s.stopBits == 0 ? 1 : 2);
    double rate = s.baudRate ? s.baudRate : 9600;
    return bits * 1e6 / rate;
}

double frameSilenceMicroseconds(const LineSettings& s)
{
    if (s.baudRate > 19200)
        return 1750.0;
    return 3.5 * characterMicroseconds(s);
}

} // namespace platform::serial
