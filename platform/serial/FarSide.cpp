#include "FarSide.h"

#include "Clock.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <sys/ioctl.h>

namespace platform::serial {

namespace {

struct Line {
    const IFarSide* side = nullptr;
    uint64_t written = 0;
    uint64_t read = 0;
    // Where the last time-out on the line ran out in its far side's pause; none since the last traffic.
    TimePoint timedOutAt{};
    std::shared_ptr<LineTimeNs> time; // the line's stepped time
    uint64_t timeBase = 0;            // which stepped time it is (lineTimeOf)
    std::thread::id talker;           // the thread that wrote to the line last
    // The program's last writes in the stepped time: `written` once each was done, and the line's
    // time then. A far side held back by a busy machine learns from it when a byte came on the line.
    std::deque<std::pair<uint64_t, std::int64_t>> writeTimes;
};
constexpr std::size_t kWriteTimesKept = 8192;

// One lock for the table and for every question to a far side, so that detaching waits for them.
std::mutex g_mutex;
// The stepped times handed to lines so far (under g_mutex): each is a time base of its own.
uint64_t g_timeBases = 0;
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

std::int64_t realNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t nsOf(TimePoint t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Moves a line's time on by us microseconds, to the end of its range at most; the microseconds it
// moved. Under g_mutex.
uint64_t advance(Line& line, uint64_t us)
{
    if (!line.time)
        return 0;
    const std::int64_t now = line.time->load();
    // counted without a sign, in which every distance within the range fits
    const uint64_t roomNs = static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(now);
    const uint64_t ns = us > roomNs / 1000 ? roomNs : us * 1000;
    line.time->store(static_cast<std::int64_t>(static_cast<uint64_t>(now) + ns));
    return ns / 1000;
}

// Moves a line's time on to at least `to` (in whole microseconds); the microseconds it moved. Under
// g_mutex.
uint64_t moveTo(Line& line, std::int64_t to)
{
    if (!line.time)
        return 0;
    const std::int64_t now = line.time->load();
    if (to <= now)
        return 0;
    const uint64_t behind = static_cast<uint64_t>(to) - static_cast<uint64_t>(now);
    return advance(line, behind / 1000 + (behind % 1000 != 0));
}

// Bytes waiting in the input of every descriptor the program has open on the line at path.
uint64_t inputWaitingOn(const std::string& path)
{
    uint64_t waiting = 0;
    for (const auto& [fd, itsPath] : pathOfFd())
        if (itsPath == path)
            waiting += inputWaiting(fd);
    return waiting;
}

} // namespace

void attachFarSide(const std::string& devicePath, const IFarSide* side, std::shared_ptr<LineTimeNs> time)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Line& line = lines()[canonical(devicePath)];
    g_attached += int(side != nullptr) - int(line.side != nullptr);
    line.side = side;
    line.written = line.read = 0;
    line.timedOutAt = TimePoint{};
    line.time = std::move(time);
    line.timeBase = line.time ? ++g_timeBases : 0;
    line.talker = std::thread::id();
    // A terminal's name is handed on: what the program wrote to an earlier line of this name, and
    // when, is nothing the new far side took.
    line.writeTimes.clear();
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
    if (!pause->stepped)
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

namespace {

// Whether there is a far side attached and every one is settled or, where silencesCount, keeps a
// silence in its line's stepped time that the line's time has not reached yet. Under g_mutex.
bool allSettled(bool silencesCount)
{
    bool any = false;
    for (const auto& [path, line] : lines()) {
        if (!line.side)
            continue;
        any = true;
        const uint64_t delivered = line.read + inputWaitingOn(path);
        if (line.side->settledWith(line.written, delivered))
            continue;
        Pause pause;
        if (silencesCount && line.time && line.side->pausingWith(line.written, delivered, &pause) && pause.stepped &&
            nsOf(pause.until) > line.time->load())
            continue;
        return false;
    }
    return any;
}

} // namespace

bool allFarSidesSettled()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return allSettled(false);
}

bool allFarSidesAtRest()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return allSettled(true);
}

bool writtenAt(const std::string& devicePath, uint64_t index, TimePoint* at)
{
    if (!platform::lineTimeStepped())
        return false;
    const std::string path = canonical(devicePath);
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto line = lines().find(path);
    if (line == lines().end())
        return false;
    // the bytes before `index` have been taken: their writes are done with
    auto& times = line->second.writeTimes;
    while (!times.empty() && times.front().first <= index)
        times.pop_front();
    if (times.empty())
        return false;
    *at = TimePoint(std::chrono::nanoseconds(times.front().second));
    return true;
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

bool passSteppedPauses()
{
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& [path, line] : lines()) {
            if (!line.side)
                continue;
            Pause pause;
            // A silence for good has no end for the line's time to go on to.
            if (!line.side->pausingWith(line.written, line.read + inputWaitingOn(path), &pause) || !pause.stepped ||
                pause.until == TimePoint::max())
                continue;
            any = true;
            moveTo(line, nsOf(pause.until));
        }
    }
    if (any)
        platform::wakeLineTimeWaiters();
    return any;
}

TimePoint lineTimeOf(int fd, uint64_t* base)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const Line* line = lineOf(fd);
    const bool stepped = line && line->time && platform::lineTimeStepped();
    if (base)
        *base = stepped ? line->timeBase : 0;
    if (!stepped)
        return std::chrono::steady_clock::now();
    return TimePoint(std::chrono::nanoseconds(line->time->load()));
}

uint64_t passLineTime(int fd, TimePoint until)
{
    uint64_t us = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Line* line = lineOf(fd))
            us = moveTo(*line, nsOf(until));
    }
    if (us > 0)
        platform::wakeLineTimeWaiters();
    return us;
}

void passThreadsLineTime(uint64_t us)
{
    if (g_attached.load(std::memory_order_relaxed) == 0)
        return;
    const std::thread::id self = std::this_thread::get_id();
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& [path, line] : lines()) {
            if (line.side && line.time && line.talker == self) {
                advance(line, us);
                any = true;
            }
        }
    }
    if (any)
        platform::wakeLineTimeWaiters();
}

void passAllLineTimes(uint64_t us)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& [path, line] : lines())
            advance(line, us);
    }
    platform::wakeLineTimeWaiters();
}

void startLineTimesAtRealTime()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::int64_t now = realNs();
    for (auto& [path, line] : lines())
        if (line.time)
            moveTo(line, now);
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
        if (n > 0) {
            line->timedOutAt = TimePoint{};
            line->talker = std::this_thread::get_id();
            if (line->time && platform::lineTimeStepped()) {
                line->writeTimes.emplace_back(line->written, line->time->load());
                if (line->writeTimes.size() > kWriteTimesKept)
                    line->writeTimes.pop_front();
            }
        }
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
