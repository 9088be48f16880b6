// How long an event posted to the GUI thread waits while a bus search runs, as a user runs it: the
// program built through its own wiring, the main window headless, the port chosen and the search's
// start button pressed; after --addresses addresses were asked the search's stop button is pressed.
// Three simulated Vireo instruments (generations 4, 5 and 6) answer among the first addresses, the
// others are silent and cost the port's receive time-out; the wire time of the baud rate is emulated.
// The addresses asked are counted from the simulator's log.
//
//   bench_search_latency [--addresses N] [--baud RATE]

#include "BenchSupport.h"

#include "CDeviceContainer.h"
#include "FormatSettings.h"
#include "InstrumentSimulator.h"
#include "MainWindow.h"
#include "ProgramWiring.h"
#include "TApplication.h"
#include "UiService.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

int main(int argc, char **argv)
{
    int addresses = 16;
    unsigned baud = 9600;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--addresses"))
            addresses = std::max(2, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--baud"))
            baud = unsigned(std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    platform::startProgramNumbers();
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    bench::BenchProgramFolder folder;

    sim::InstrumentSimulator simulator;
    const int bitsPerCharacter = 11;
    simulator.setBaudRate(baud, bitsPerCharacter);
    // The search asks 247 first, then 1 upwards: these answer among the first addresses asked.
    if (!bench::addSavedInstruments(
            simulator, nullptr,
            {{"4.4.12", 1, "40000001", 4}, {"5.4.15", 5, "40000005", 5}, {"6.0.10", 9, "40000009", 6}}, QString(),
            nullptr))
        return 1;
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    bench::savePort(QStringLiteral("COM1"), QString::fromStdString(simulator.devicePath()), baud);

    const TProgramParts parts = wireProgram();
    int status = 0;
    {
        TfrmMain window;
        wireMainWindow(window);
        window.show();
        // Nothing saved to restore: the machine settles in its paused state.
        bench::runEventLoop(500);
        auto *port = window.findChild<QComboBox *>(QStringLiteral("cboComPort"));
        QAbstractButton *start = bench::buttonNamed(&window, "btnSearchStart");
        QAbstractButton *stop = bench::buttonNamed(&window, "btnSearchEnd");
        if (!port || !start || !stop || port->findText(QStringLiteral("COM1")) < 0) {
            std::fprintf(stderr, "the window has no port choice or search buttons\n");
            return 1;
        }
        port->setCurrentIndex(port->findText(QStringLiteral("COM1")));

        bench::LatencyProbe probe;
        probe.start();
        bench::runEventLoop(1000);
        probe.stop();
        const bench::Latency idle = probe.result();

        std::set<int> asked, answered;
        bool stopPressed = false, pressReturned = false;
        QElapsedTimer clock, sinceNewAddress;
        qint64 stopPressedAtMs = -1;
        sinceNewAddress.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (const sim::LoggedRequest &r : simulator.takeLog()) {
                // The search's questions are reads; after the search the found instruments are polled.
                if (r.function != 3 || stopPressed)
                    continue;
                if (asked.insert(r.address).second)
                    sinceNewAddress.restart();
                if (r.answered)
                    answered.insert(r.address);
            }
            if (!stopPressed && int(asked.size()) >= addresses) {
                stopPressed = true;
                stopPressedAtMs = clock.elapsed();
                stop->click();
            }
        });
        simulator.clearLog();
        probe.start();
        clock.start();
        watch.start(10);
        // The press is handled from the event loop, as a user's is: the search may hold it for its run.
        QTimer::singleShot(0, [&] {
            start->click();
            pressReturned = true;
        });
        while (!(pressReturned && stopPressed && start->isEnabled()) && clock.elapsed() < 600000)
            bench::runEventLoop(20);
        const double endedMs = clock.nsecsElapsed() / 1e6;
        probe.stop();
        watch.stop();
        // The search runs on the bus: the stop frees its controls at once, and the search ends before
        // its next address; the instruments found so far are listed then.
        while (window.comm->searchRuns() && clock.elapsed() < 600000)
            bench::runEventLoop(5);
        const double searchEndedMs = clock.nsecsElapsed() / 1e6;
        const bench::Latency searching = probe.result();
        if (!stopPressed) {
            std::fprintf(stderr, "the search did not ask %d addresses within 10 minutes\n", addresses);
            status = 1;
        }
        std::printf("bus search at %u baud, stopped with the stop button after %zu addresses asked (%zu answered), "
                    "%d instruments listed\n",
                    baud, asked.size(), answered.size(), parts.container->getDeviceCount());
        std::printf("search: %.1f s until the stop button, %.1f s until the search's controls were free again, "
                    "%.1f s until the search had ended on the bus (%.0f ms an address)\n",
                    stopPressedAtMs / 1000.0, endedMs / 1000.0, searchEndedMs / 1000.0,
                    asked.empty() ? 0.0 : double(stopPressedAtMs) / double(asked.size()));
        bench::printLatency("idle before the search", idle);
        bench::printLatency("during the search", searching);
        window.close();
    }
    simulator.stop();
    return status;
}
