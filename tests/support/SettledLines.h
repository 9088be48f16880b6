#pragma once
// Waiting for the simulated instruments on a test's lines to have sent all they will: what a test
// waits for before it drops the rest of an answer it let break off, instead of a fixed real time.

#include "serial/FarSide.h"

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// True once every simulated instrument on a line of this process has delivered all it sends for
// what it was asked and waits for the next request; false after ceilingMs, which only ends a wait
// on a simulator that hangs. meanwhile runs at every look: an answer longer than the line holds
// comes whole only while the program takes it off the line. A silence kept in the time of a
// test's stepping clock passes: the wait lets the line's time go on to its end.
inline bool waitForSettledLines(int ceilingMs = 60000, const std::function<void()>& meanwhile = {})
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
    while (!platform::serial::allFarSidesSettled()) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        platform::serial::passSteppedPauses();
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testsupport
