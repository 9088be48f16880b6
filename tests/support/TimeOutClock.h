#pragma once
// A test's stepping clock that also adds up what the serial time-outs would cost on a real line: the
// waits for input that ran out without input, each at its whole length. On a stepping clock such a
// wait passes at once once the simulated instrument is settled; on a real line it takes its time.

#include "Clock.h"

#include <atomic>

namespace testsupport {

class TimeOutClock : public platform::SteppingClock
{
public:
    bool waitForInput(int fd, int timeoutMs) override
    {
        const bool came = SteppingClock::waitForInput(fd, timeoutMs);
        if (!came && timeoutMs > 0)
            m_ranOutMs += static_cast<quint64>(timeoutMs);
        return came;
    }
    // The milliseconds of the waits for input that ran out since the clock was made.
    quint64 ranOutMs() const { return m_ranOutMs.load(); }

private:
    std::atomic<quint64> m_ranOutMs{0};
};

} // namespace testsupport
