#include "FarSide.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include <sys/ioctl.h>

namespace platform::serial {

namespace {

struct Line {
    const IFarSide* side = nullptr;
    uint64_t written = 0;
    uint64_t read = 0;
    // Where the last time-out on the line ran out in its far side's pause; none since the last traffic.
    TimePoint timedOutAt{};
};

// One lock for the table and for every question to a far side, so that detaching waits for them.
std::mutex g_mutex;
// How many lines have a far side: with none (the program on real lines) the traffic is not counted,
// and a read, a write or a purge costs no lock and no look-up.
std::atomic<int> g_attached{0};
std::map<std::string, Line>& lines()
{
    static std::map<std::string, Line> table;
    return table;
}
std::map<int, std::string>& pathOfFd()
{
    static std::map<int, std::string> table;
    return table;
}

// The device's own path: a link to a pseudo-terminal names the same line as its target.
std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

Line* lineOf(int fd)
{
    const auto at = pathOfFd().find(fd);
    if (at == pathOfFd().end())
        return nullptr;
    const auto line = lines().find(at->second);
    return line == lines().end() ? nullptr : &line->second;
}

// Bytes waiting in fd's input.
uint64_t inputWaiting(int fd)
{
    int waiting = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<uint64_t>(waiting) : 0;
}

} // namespace

void attachFarSide(const std::string& devicePath, const IFarSide* side)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Line& line = lines()[canonical(devicePath)];
    g_attached += int(side != nullptr) - int(line.side != nullptr);
    line.side = side;
    line.written = line.read = 0;
    line.timedOutAt = TimePoint{};
}

void detachFarSide(const std::string& devicePath, const IFarSide* side)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto at = lines().find(canonical(devicePath));
    if (at != lines().end() && at->second.side == side && side) {
        at->second.side = nullptr;
        --g_attached;
    }
}

bool hasFarSide(int fd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const Line* line = lineOf(fd);
    return line && line->side;
}

bool farSideSettled(int fd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const Line* line = lineOf(fd);
    return line && line->side && line->side->settledWith(line->written, line->read + inputWaiting(fd));
}

FarSideState farSideState(int fd, Pause* pause)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const Line* line = lineOf(fd);
    if (!line || !line->side)
        return FarSideState::none;
    const uint64_t delivered = line->read + inputWaiting(fd);
    if (line->side->settledWith(line->written, delivered))
        return FarSideState::settled;
    if (!line->side->pausingWith(line->written, delivered, pause))
        return FarSideState::busy;
    pause->since = std::max(pause->since, line->timedOutAt);
    return FarSideState::pausing;
}

void noteTimedOut(int fd, TimePoint at)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Line* line = lineOf(fd))
        line->timedOutAt = std::max(line->timedOutAt, at);
}

bool farSideIgnoresSilence(int fd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const Line* line = lineOf(fd);
    return line && line->side && line->side->ignoresSilence();
}

bool allFarSidesSettled()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    bool any = false;
    for (const auto& [path, line] : lines()) {
        if (!line.side)
            continue;
        any = true;
        uint64_t waiting = 0;
        for (const auto& [fd, itsPath] : pathOfFd())
            if (itsPath == path)
                waiting += inputWaiting(fd);
        if (!line.side->settledWith(line.written, line.read + waiting))
            return false;
    }
    return any;
}

int64_t takenByProgram(const std::string& devicePath)
{
    const std::string path = canonical(devicePath);
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto line = lines().find(path);
    if (line == lines().end())
        return -1;
    for (const auto& [fd, itsPath] : pathOfFd())
        if (itsPath == path)
            return static_cast<int64_t>(line->second.read);
    return -1;
}

void noteOpened(int fd, const std::string& devicePath)
{
    const std::string path = canonical(devicePath);
    std::lock_guard<std::mutex> lock(g_mutex);
    pathOfFd()[fd] = path;
}

void noteClosed(int fd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    pathOfFd().erase(fd);
}

void noteWritten(int fd, uint64_t n)
{
    if (g_attached.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Line* line = lineOf(fd)) {
        line->written += n;
        if (n > 0)
            line->timedOutAt = TimePoint{};
    }
}

void noteRead(int fd, uint64_t n)
{
    if (g_attached.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Line* line = lineOf(fd)) {
        line->read += n;
        if (n > 0)
            line->timedOutAt = TimePoint{};
    }
}

void notePurged(int fd)
{
    if (g_attached.load(std::memory_order_relaxed) != 0)
        noteRead(fd, inputWaiting(fd));
}

} // namespace platform::serial
