// One-register Modbus reads against the instrument simulator on a pseudo-terminal, through the real
// port code, with the simulator emulating the wire time of the baud rate. Prints the time and the
// processor time per exchange against the time the exchange cannot beat (below), and the processor
// time a small fraction of it (the waits sleep, they do not spin).
//
//   bench_modbus_exchange [--count N] [--baud RATE]

#include "CInterfaceSettings.h"
#include "CModbus.h"
#include "CSerial.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "InstrumentSimulator.h"
#include "StaticIniFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 200;
    unsigned baud = 9600;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--count"))
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--baud"))
            baud = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    QCoreApplication app(argc, argv);
    platform::startProgramNumbers();

    sim::InstrumentSimulator simulator;
    sim::SlaveImage slave;
    slave.address = 1;
    slave.registers[0] = 100;
    simulator.addSlave(slave);
    const int bitsPerCharacter = 11; // start bit, 8 data bits, no parity, 2 stop bits
    simulator.setBaudRate(baud, bitsPerCharacter);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

    QTemporaryDir folder;
    platform::CIniFile& ini = staticIniFile();
    ini.setFileName(folder.filePath("bench.INI"));
    ini.writeString("COM1", "Device", QString::fromStdString(simulator.devicePath()));
    ini.writeString("COM1", "baudRate", QString::number(baud));
    CInterfaceSettings settings("COM1");
    CSerial port("COM1", &settings);
    if (port.notOpen) {
        std::fprintf(stderr, "cannot open %s\n", simulator.devicePath().c_str());
        return 1;
    }
    CModbus modbus;

    int failures = 0;
    const double cpuStart = processSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!modbus.readRegisters(port, 1, 0, 1, CAST_UINT16, TExchangeChecks::answer, 20).good())
            ++failures;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = processSeconds() - cpuStart;

    // The master hands the request to the driver and then sleeps its fixed wait before it reads. The
    // wait starts while the request is still going out, and the instrument answers within it: request
    // and answer are on the wire during the wait, not after it. The read then finds the answer whole,
    // unless the wire time is the longer. Before its next request the master keeps the line quiet for
    // the frame gap (3.5 characters) and one character of margin after the last byte it received.
    const double charMs = bitsPerCharacter * 1000.0 / baud;
    const double wireMs = (8 + 7) * charMs;
    const double fixedWaitMs = 20.0;
    const double silenceMs = (3.5 + 1) * charMs;
    const double boundMs = std::max(wireMs, fixedWaitMs) + silenceMs;
    std::printf("Modbus read of one register, %u Baud, %d exchanges (%d failed)\n", baud, count, failures);
    std::printf("  wire time (8 + 7 bytes)   %8.2f ms\n", wireMs);
    std::printf("  fixed wait before reading %8.2f ms   (overlaps the wire time)\n", fixedWaitMs);
    std::printf("  frame silence kept        %8.2f ms\n", silenceMs);
    std::printf("  exchange time             %8.2f ms   (bound: larger of wire time and wait, plus silence = "
                "%.2f ms)\n",
                wall * 1000.0 / count, boundMs);
    std::printf("  processor time            %8.3f ms   (%.1f %% of the exchange, simulator included)\n",
                cpu * 1000.0 / count, 100.0 * cpu / wall);
    ini.setFileName(QString());
    return failures ? 1 : 0;
}
