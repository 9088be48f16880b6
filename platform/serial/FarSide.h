#pragma once
// The far end of a line that lives in the program's own process (a simulated instrument on a
// pseudo-terminal) can say when the line is settled: it has read every byte the program wrote,
// every byte it wrote has reached the program, and it sends nothing until it is asked again. A
// test's stepping clock then ends a receive's time-out at once instead of watching a silent line
// for real. The program's own traffic on each line is counted here, by the serial port calls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::serial {

using TimePoint = std::chrono::steady_clock::time_point;

// A line's stepped time (platform/Clock.h lineTimeStepped): nanoseconds of the steady clock's count.
using LineTimeNs = std::atomic<std::int64_t>;

// A silence that the far side keeps on purpose, from since until until: in real time, or in the
// line's stepped time where stepped.
struct Pause {
    TimePoint since;
    TimePoint until;
    bool stepped = false;
};

class IFarSide
{
public:
    virtual ~IFarSide() = default;
    // Whether the far side has read `written` bytes, has sent `delivered` bytes, and now waits for
    // nothing but the next request. Called from the program's threads.
    virtual bool settledWith(uint64_t written, uint64_t delivered) const = 0;
    // Whether the far side, having read `written` bytes and sent `delivered` bytes, keeps the line
    // silent on purpose now (a late answer, a pause inside an answer, the wire time of its bytes, a
    // timed state of its own), and in *pause from when until when. What it does otherwise (its work,
    // or waiting for the processor on a busy machine) is no time of the instrument's: a time-out on a
    // stepping clock runs out only in its pauses. Called from the program's threads.
    virtual bool pausingWith(uint64_t /*written*/, uint64_t /*delivered*/, Pause* /*pause*/) const { return false; }
    // Whether the far side takes a frame however soon it follows the one before.
    virtual bool ignoresSilence() const = 0;
};

// Attaches the far side of a device path; its count of the program's traffic starts afresh. time is
// the line's stepped time, which the far side reads and the program's sleeps and waits move on.
void attachFarSide(const std::string& devicePath, const IFarSide* side, std::shared_ptr<LineTimeNs> time = nullptr);
// Detaches side from the device path unless another far side has the path by now (a terminal's
// name is handed on once it is closed). It returns when no thread asks side any more.
void detachFarSide(const std::string& devicePath, const IFarSide* side);

// Whether fd's line has a far side attached.
bool hasFarSide(int fd);
// What fd's far side does now: none attached, settled, keeping a pause (in *pause, counted from
// where an earlier time-out on the line ran out), or busy with what it was asked.
enum class FarSideState { none, settled, pausing, busy };
FarSideState farSideState(int fd, Pause* pause);
// A time-out on fd's line ran out at `at` of its far side's pause: the next wait counts the pause on
// from there, as the program would have waited on from there. Traffic on the line starts afresh.
void noteTimedOut(int fd, TimePoint at);

// Whether fd's line has a far side attached and it is settled with what the program wrote and read
// on the line (bytes waiting in fd's input count as read).
bool farSideSettled(int fd);
// Whether fd's line has a far side attached that ignores the silence between frames.
bool farSideIgnoresSilence(int fd);

// Whether there is a far side attached and every one is settled.
bool allFarSidesSettled();
// Whether there is a far side attached and every one is settled or keeps a silence in its line's
// stepped time that the line's time has not reached: none sends anything until the program's time
// moves on.
bool allFarSidesAtRest();
// Lets every silence that a far side keeps in its line's stepped time now pass (a test that waits
// for the lines to settle); false when there is none.
bool passSteppedPauses();

// The stepped time of fd's line (the real time where it has none). Where base is given it tells
// which time that is: 0 for the real time, else a number that only this stepped time of this line
// has (a line attached afresh under the same name has a time of its own).
TimePoint lineTimeOf(int fd, uint64_t* base = nullptr);
// Moves the stepped time of fd's line on to until; the microseconds it moved.
uint64_t passLineTime(int fd, TimePoint until);
// Moves on by us the stepped time of the lines the calling thread talks on (the last to write to
// them): the thread slept.
void passThreadsLineTime(uint64_t us);
// Moves on by us the stepped time of every line.
void passAllLineTimes(uint64_t us);
// Brings every line's stepped time up to the real time at least (the lines' time starts to be stepped).
void startLineTimesAtRealTime();

// The line time at which the program wrote byte number `index` (counted over the line's life) of
// what it wrote to the line at devicePath, for its far side: true where the line's time is stepped
// and that write is still known. The far side asks in the order it takes the bytes; what lies
// before `index` is forgotten.
bool writtenAt(const std::string& devicePath, uint64_t index, TimePoint* at);
// For the far side: how many of its bytes a program of this process has taken from the line at
// devicePath (read, or discarded by a purge), or -1 when no program here has the line open.
int64_t takenByProgram(const std::string& devicePath);

// The program's traffic, noted by the serial port calls.
void noteOpened(int fd, const std::string& devicePath);
void noteClosed(int fd);
void noteWritten(int fd, uint64_t n);
void noteRead(int fd, uint64_t n);
// Notes what waits in fd's input as read, before a purge discards it.
void notePurged(int fd);

} // namespace platform::serial
