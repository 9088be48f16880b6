#pragma once
// Firmware update tests: sample firmware files of the simulated instrument (made on the spot, with the
// simulator's own file layout), and a clock for the bootloader dialogue on a real line.
// Header only: a test that uses it links the library instrument_sim.

#include "Clock.h"
#include "InstrumentSimulator.h"
#include "serial/FarSide.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace testsupport {

// A firmware file the simulated bootloader accepts: payloadSize bytes of a pattern in which every
// byte value occurs, the flow-control characters among them.
inline QByteArray sampleFirmware(size_t payloadSize, uint8_t seed = 1)
{
    std::vector<uint8_t> payload(payloadSize);
    uint32_t x = seed;
    for (size_t i = 0; i < payloadSize; ++i) {
        x = x * 1103515245u + 12345u;
        payload[i] = static_cast<uint8_t>((x >> 16) ^ i);
    }
    const std::vector<uint8_t> image = sim::firmwareImage(payload);
    return QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()));
}

inline std::vector<uint8_t> bytesOf(const QByteArray& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A stepping clock whose sleeps also take a little real time (at most 20 ms) while a simulated
// instrument has something in hand (a request, its answer), until it has done with it: the program's
// waits between the tries of the bootloader dialogue cost the test next to nothing, and still leave
// the simulator on the far side of the line time to answer. A silence the instrument keeps in the
// line's time (a bootloader's own timing) passes with the program's sleeps, not with real time.
class YieldingClock : public platform::SteppingClock
{
public:
    void sleepMs(unsigned ms) override
    {
        platform::SteppingClock::sleepMs(ms);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(ms, 20u));
        while (!platform::serial::allFarSidesAtRest() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// A fixture's yielding clock, held by a base class that the fixture names before its line and its
// window: the bus thread may still be inside a sleep or a line watch on the clock when a test's
// ScopedClock has put the previous clock back, so the clock goes only after the window and its bus
// thread have gone.
struct YieldingClockHolder {
    YieldingClock yielding;
};

} // namespace testsupport
