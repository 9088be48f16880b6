// How much processor time waitMilliseconds costs while it waits, with and without running the
// event loop, next to a wait that spins on the tick counter. Prints wall and processor time per run.

#include "FormatSettings.h"
#include "GlobalFunctions.h"

#include "Clock.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

double processorMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double wallMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void spinWait(unsigned ms)
{
    const quint32 start = platform::tickCount();
    while (static_cast<qint32>(platform::tickCount() - start) <= static_cast<qint32>(ms)) {
    }
}

template <class F>
void measure(const char* what, unsigned ms, int runs, F wait)
{
    const double cpu0 = processorMs();
    const double wall0 = wallMs();
    for (int i = 0; i < runs; ++i)
        wait(ms);
    const double cpu = processorMs() - cpu0;
    const double wall = wallMs() - wall0;
    std::printf("%-34s %4u ms x %3d: wall %8.1f ms, processor %7.2f ms (%5.1f %% of the wait)\n", what, ms, runs, wall,
                cpu, wall > 0 ? 100.0 * cpu / wall : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::startProgramNumbers();
    // Something for the event loop to do while waiting, as the communication timer would.
    QTimer busy;
    busy.start(50);

    for (unsigned ms : {20u, 100u}) {
        const int runs = ms == 20 ? 50 : 10;
        measure("waitMilliseconds(ms, false)", ms, runs, [](unsigned m) { waitMilliseconds(m, false); });
        measure("waitMilliseconds(ms, true)", ms, runs, [](unsigned m) { waitMilliseconds(m, true); });
        measure("spinning on the tick counter", ms, runs, spinWait);
    }
    return 0;
}
