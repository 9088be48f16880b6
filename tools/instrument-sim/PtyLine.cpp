#include "PtyLine.h"

#include "Clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

PtyLine::PtyLine() = default;

// A derived instrument stops the line in its own destructor, while run() can still reach its
// state; this only closes what is left.
PtyLine::~PtyLine() { stop(); }

bool PtyLine::start(std::string* error)
{
    if (m_running)
        return true;
    // A line that vanished ended its loop by itself: finish that loop and its wake pipe, so that the
    // line can come back (at a new device path, as a plugged-in adapter does).
    if (m_thread.joinable())
        stop();
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    raw.c_cflag |= CLOCAL | CREAD;
    char name[128] = {};
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        if (error)
            *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = std::string("pipe: ") + std::strerror(errno);
        ::close(master);
        ::close(slave);
        return false;
    }
    if (!m_linkPath.empty()) {
        // Put in place whole, so that a program never finds the link half-made or pointing elsewhere.
        const std::string made = m_linkPath + ".new";
        ::unlink(made.c_str());
        if (::symlink(name, made.c_str()) != 0 || ::rename(made.c_str(), m_linkPath.c_str()) != 0) {
            if (error)
                *error = "link " + m_linkPath + ": " + std::strerror(errno);
            ::unlink(made.c_str());
            ::close(master);
            ::close(slave);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return false;
        }
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    setNonBlocking(master);
    m_master = master;
    m_slaveHold = slave;
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_devicePath = name;
    m_vanishRequested = false;
    m_bytesRead = m_bytesWritten = 0;
    m_idle = false;
    m_lineTime = std::make_shared<platform::serial::LineTimeNs>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_lastTraffic = lineNow();
        m_pausing = false;
    }
    m_running = true;
    platform::serial::attachFarSide(m_devicePath, this, m_lineTime);
    m_thread = std::thread(&PtyLine::run, this);
    return true;
}

void PtyLine::stop()
{
    if (m_thread.joinable()) {
        m_running = false;
        platform::wakeLineTimeWaiters();
        if (m_wakeWrite >= 0)
            wake('s');
        m_logChanged.notify_all();
        m_thread.join();
    }
    m_running = false;
    closeLine();
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
    m_wakeRead = m_wakeWrite = -1;
}

void PtyLine::closeLine()
{
    // The link goes first: once the terminal is closed its name may be another line's.
    if (!m_linkPath.empty())
        ::unlink(m_linkPath.c_str());
    if (!m_devicePath.empty())
        platform::serial::detachFarSide(m_devicePath, this);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    m_master = m_slaveHold = -1;
}

void PtyLine::vanish()
{
    if (!m_thread.joinable()) {
        closeLine();
        return;
    }
    m_vanishRequested = true;
    platform::wakeLineTimeWaiters();
    wake('v');
    m_thread.join();
    m_running = false;
}

void PtyLine::drainWake()
{
    char drain[16];
    while (::read(m_wakeRead, drain, sizeof drain) > 0) {
    }
}

int PtyLine::waitForRequest(pollfd* fds, int count, int timeoutMs, bool idle)
{
    // Idle is claimed before the wait and given up before anything is read after it; a wake-up is
    // counted in between, so that a question asked across it sees the change.
    m_idle = idle;
    const int r = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
    m_idle = false;
    ++m_wakeUps;
    return r;
}

ssize_t PtyLine::readLine(void* into, size_t n)
{
    const ssize_t r = ::read(m_master, into, n);
    if (r > 0) {
        const auto at = lineNow();
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_lastTraffic = at;
        m_bytesRead += static_cast<uint64_t>(r);
    }
    return r;
}

ssize_t PtyLine::writeLine(const void* from, size_t n)
{
    const ssize_t r = ::write(m_master, from, n);
    if (r > 0) {
        const auto at = lineNow();
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_lastTraffic = at;
        m_bytesWritten += static_cast<uint64_t>(r);
    }
    return r;
}

bool PtyLine::settledWith(uint64_t written, uint64_t delivered) const
{
    const uint64_t before = m_wakeUps;
    if (!m_idle || !m_running)
        return false;
    const bool quiet = m_bytesRead == written && m_bytesWritten == delivered && !timedStateRuns();
    return quiet && m_idle && m_wakeUps == before;
}

platform::serial::TimePoint PtyLine::cameAt(uint64_t index) const
{
    platform::serial::TimePoint at;
    if (lineTimeStepped() && platform::serial::writtenAt(m_devicePath, index, &at))
        return std::min(at, lineNow());
    return lineNow();
}

platform::serial::TimePoint PtyLine::lineNow() const
{
    if (!m_lineTime || !lineTimeStepped())
        return std::chrono::steady_clock::now();
    return platform::serial::TimePoint(std::chrono::nanoseconds(m_lineTime->load()));
}

bool PtyLine::lineTimeStepped() const { return platform::lineTimeStepped() && !judgesSilence(); }

void PtyLine::pauseUntil(platform::serial::TimePoint until)
{
    const bool stepped = lineTimeStepped() && m_lineTime;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_pause = platform::serial::Pause{lineNow(), until, stepped};
        m_pausing = true;
    }
    if (stepped) {
        // Until the program's time has passed the silence; a line that stops, or whose time is real
        // again (the test's clock is gone), ends it at once.
        platform::waitForLineTime(*m_lineTime, until, [this, stepped] {
            return !m_running || m_vanishRequested || lineTimeStepped() != stepped;
        });
    } else {
        // Short slices, so that stop() is not held up by a long pause.
        while (m_running && !m_vanishRequested && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_until(
                std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pausing = false;
}

void PtyLine::awaitTaken(std::chrono::milliseconds ceiling)
{
    const auto giveUp = std::chrono::steady_clock::now() + ceiling;
    while (m_running && !m_vanishRequested && std::chrono::steady_clock::now() < giveUp) {
        const int64_t taken = platform::serial::takenByProgram(m_devicePath);
        if (taken < 0 || static_cast<uint64_t>(taken) >= m_bytesWritten)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool PtyLine::pausingWith(uint64_t written, uint64_t delivered, platform::serial::Pause* pause) const
{
    if (!m_running)
        return false;
    // A request not yet taken whole is work still to do, however long the thread waits for its turn;
    // in the stepped line time the instrument takes it only once its pause is over, as a real one
    // would, so the silence lasts until then.
    const bool requestTaken = m_bytesRead == written;
    const bool allDelivered = m_bytesWritten == delivered;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        if (m_pausing && allDelivered && (requestTaken || m_pause.stepped)) {
            *pause = m_pause;
            return true;
        }
    }
    if (!requestTaken)
        return false;
    // Idle in a timed state of its own (a bootloader listening after a restart), or idle with bytes
    // sent that never reached the program's reads (taken by its line on the way): silent since the
    // last byte on the line, until the state ends or for good.
    const uint64_t before = m_wakeUps;
    const bool timed = allDelivered && timedStateRuns();
    if (!m_idle || (allDelivered && !timed))
        return false;
    const bool stepped = lineTimeStepped();
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    *pause = platform::serial::Pause{m_lastTraffic, timed ? timedStateEnd() : platform::serial::TimePoint::max(),
                                     stepped};
    return m_idle && m_wakeUps == before && m_bytesRead == written;
}

ssize_t PtyLine::writeTakenByLine(const void* from, size_t n)
{
    const ssize_t r = ::write(m_master, from, n);
    if (r > 0) {
        const auto at = lineNow();
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_lastTraffic = at;
    }
    return r;
}

void PtyLine::wake(char reason) { [[maybe_unused]] ssize_t w = ::write(m_wakeWrite, &reason, 1); }

} // namespace sim
