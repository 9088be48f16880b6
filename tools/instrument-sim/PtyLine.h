#pragma once
// The simulator's end of a pseudo-terminal line: the line itself, a pipe that wakes the serving
// thread, and that thread. A simulated instrument derives from it and provides run(), the loop
// that reads the line and answers; stop() and vanish() end that loop from outside.

#include "serial/FarSide.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <thread>

namespace sim {

class PtyLine : private platform::serial::IFarSide
{
public:
    PtyLine();
    virtual ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pseudo-terminal and starts answering. False with *error filled when it cannot. After
    // the line vanished it comes back at a new device path.
    bool start(std::string* error = nullptr);
    // Stops answering and closes the line.
    void stop();
    bool running() const { return m_running; }
    // Closes the line at once, as a pulled USB adapter: the program's next read or write fails.
    void vanish();

    // The device a program opens (the pseudo-terminal's slave side).
    std::string devicePath() const { return m_devicePath; }
    // A link at path to the device while the line is up: made by start(), removed when the line
    // vanishes or stops. A terminal's own name goes to the next terminal made once this one is closed,
    // in any process; a program given the link and trying it again after the line is gone finds
    // nothing there instead of another simulator's line. Set it before start().
    void setLinkPath(const std::string& path) { m_linkPath = path; }
    std::string linkPath() const { return m_linkPath; }

protected:
    // The line's traffic goes through these, so that a program in this process can tell when the
    // line is settled (see platform/serial/FarSide.h). waitForRequest is the loop's poll; while it
    // waits with no time-out and nothing half-received the instrument is idle until asked again; a
    // loop that only looks at the line now and then while nothing is half-received says so by idle.
    int waitForRequest(pollfd* fds, int count, int timeoutMs)
    {
        return waitForRequest(fds, count, timeoutMs, timeoutMs < 0);
    }
    int waitForRequest(pollfd* fds, int count, int timeoutMs, bool idle);
    ssize_t readLine(void* into, size_t n);
    ssize_t writeLine(const void* from, size_t n);
    // Bytes that the program's line takes on the way and never hands to its reads (XON and XOFF on
    // a line with software flow control): not counted as delivered.
    ssize_t writeTakenByLine(const void* from, size_t n);
    // Whether the instrument runs a timed state of its own (a restart, a bootloader that listens for
    // a while): its silence then lasts only for a while and the line is not settled.
    virtual bool timedStateRuns() const { return false; }
    // When the timed state ends (while timedStateRuns); unless overridden: not by itself.
    virtual platform::serial::TimePoint timedStateEnd() const { return platform::serial::TimePoint::max(); }
    // Whether the instrument refuses a frame that follows the one before too soon.
    virtual bool judgesSilence() const { return false; }
    // Keeps the line silent on purpose until `until` of lineNow() (a late answer, a pause inside an
    // answer, the wire time of its bytes), on the line's thread: a program's time-out counts this
    // silence, never the time the thread spends otherwise. Returns when the time has come or the
    // line stops (or its time changes from stepped to real).
    void pauseUntil(platform::serial::TimePoint until);
    // Waits until a program of this process that has the line open has taken every byte written so
    // far (read it, or discarded it by a purge), for a pause that is timed from there; at most
    // `ceiling`, and not at all when no program here has the line open.
    void awaitTaken(std::chrono::milliseconds ceiling);
    // The line's time, which its silences and timed states are counted in: the program's time as
    // this line sees it where a test's clock steps it (platform/Clock.h lineTimeStepped), so that a
    // silence ends only when the program has waited or slept past it; the real time otherwise, and
    // always on a line whose instrument judges the real silence between frames.
    platform::serial::TimePoint lineNow() const;
    // When byte number `index` of what the line has read (counted over its life) came on the line:
    // in the stepped line time, when the program wrote it, which is earlier than now where a busy
    // machine held this thread back; now otherwise. Asked in the order the bytes are taken.
    platform::serial::TimePoint cameAt(uint64_t index) const;
    uint64_t bytesRead() const { return m_bytesRead; }
    bool lineTimeStepped() const;

    // The serving loop, on the line's own thread. It returns once m_running is false or the line
    // is gone, and closes the line itself when m_vanishRequested is set.
    virtual void run() = 0;
    void closeLine();
    // Empties the wake pipe after poll() reported it readable.
    void drainWake();

    // Guards the line's descriptors and whatever state the instrument keeps behind it.
    mutable std::mutex m_mutex;
    // Waiters on the instrument's log; stop() wakes them too.
    mutable std::condition_variable m_logChanged;
    int m_master = -1;
    int m_slaveHold = -1; // keeps the line up while no program has it open
    int m_wakeRead = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_vanishRequested{false};

private:
    void wake(char reason);
    bool settledWith(uint64_t written, uint64_t delivered) const override;
    bool ignoresSilence() const override { return !judgesSilence(); }
    bool pausingWith(uint64_t written, uint64_t delivered, platform::serial::Pause* pause) const override;

    std::atomic<uint64_t> m_bytesRead{0};
    std::atomic<uint64_t> m_bytesWritten{0};
    std::atomic<bool> m_idle{false};
    std::atomic<uint64_t> m_wakeUps{0};
    // The last byte read or written, and the pause kept now (pauseUntil), under m_pauseMutex.
    mutable std::mutex m_pauseMutex;
    platform::serial::TimePoint m_lastTraffic{};
    bool m_pausing = false;
    platform::serial::Pause m_pause;

    // The line's stepped time, shared with the program's side (serial/FarSide.h).
    std::shared_ptr<platform::serial::LineTimeNs> m_lineTime;
    std::string m_devicePath;
    std::string m_linkPath;
    int m_wakeWrite = -1;
    std::thread m_thread;
};

} // namespace sim
