// The running program's communication machine against three simulated Vireo instruments (generations
// 4, 5 and 6, live values moving, wire time of the baud rate emulated): the processor time of the GUI
// thread and of the whole process while the machine polls and while it is paused, as a share of one
// core; how long an event posted to the GUI thread waits before it is handled, in both cases (what a
// user's click or a repaint waits), and also while a data-logger run samples two instruments; and the
// time of one polling step per kind against its wire time; a round of the polling machine against the
// same steps handed to the bus back to back; and the processor time of the bus thread (and of the
// process) against a libmodbus master making the same requests at the same rate, in the same run.
//
//   bench_comm_polling [--seconds S] [--baud RATE] [--steps N]

#include "AppPaths.h"
#include "BenchSupport.h"
#include "CDeviceContainer.h"
#include "CPortFactory.h"
#include "DeviceDbImage.h"
#include "DeviceModels.h"
#include "MainWindow.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TApplication.h"
#include "TDocDataLoggerProject.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <modbus/modbus.h>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

using bench::Latency;
using bench::printLatency;
using bench::runEventLoop;

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Share {
    double gui, process;
};

Share measure(int seconds)
{
    const double gui0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double proc0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    runEventLoop(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    return {(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui0) / elapsed,
            (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - proc0) / elapsed};
}

Latency measureLatency(int seconds)
{
    bench::LatencyProbe probe;
    probe.start();
    runEventLoop(seconds * 1000);
    probe.stop();
    return probe.result();
}

// A libmodbus master on its own thread making the requests of `mix` in turn, one every 1/rate s, for
// the given seconds; the processor time of its thread and of the whole process, as shares of one core.
struct ForeignFigures {
    double thread = 0, process = 0, rate = 0;
    int failed = 0;
    bool ran = false;
};

ForeignFigures pollWithLibmodbus(const std::string &path, unsigned baud, const std::vector<sim::LoggedRequest> &mix,
                                 double rate, int seconds)
{
    ForeignFigures f;
    if (mix.empty() || rate <= 0)
        return f;
    std::thread poller([&] {
        modbus_t *ctx = modbus_new_rtu(path.c_str(), int(baud), 'N', 8, 2);
        if (!ctx || modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
            if (ctx)
                modbus_free(ctx);
            return;
        }
        modbus_set_response_timeout(ctx, 1, 0);
        uint16_t regs[128];
        const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double proc0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        long done = 0;
        while (wall.elapsed() < seconds * 1000) {
            const sim::LoggedRequest &r = mix[size_t(done) % mix.size()];
            const qint64 dueNs = qint64(done * 1e9 / rate);
            const qint64 waitNs = dueNs - wall.nsecsElapsed();
            if (waitNs > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
            modbus_set_slave(ctx, r.address);
            const int count = std::min<int>(std::max<int>(r.count, 1), 125);
            const int got = r.function == 4 ? modbus_read_input_registers(ctx, r.reg, count, regs)
                                            : modbus_read_registers(ctx, r.reg, count, regs);
            if (got != count)
                ++f.failed;
            ++done;
        }
        const double elapsed = wall.nsecsElapsed() / 1e9;
        f.thread = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0) / elapsed;
        f.process = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - proc0) / elapsed;
        f.rate = done / elapsed;
        f.ran = true;
        modbus_close(ctx);
        modbus_free(ctx);
    });
    poller.join();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 5;
    unsigned baud = 9600;
    int steps = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--baud"))
            baud = unsigned(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--steps"))
            steps = std::max(2, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    // The device database lies in Resources/ beside the program, one folder up from bench/.
    const QString programFolder =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath();
    // The bench stands in for the program file beside Resources/.
    platform::setProgramFilePath(programFolder + QStringLiteral("/Trelvan"));
    QDir::setCurrent(programFolder);
    registerDeviceModels(CDeviceContainer::getInstance()->models());
    CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());

    sim::InstrumentSimulator simulator;
    const int bitsPerCharacter = 11;
    simulator.setBaudRate(baud, bitsPerCharacter);
    sim::LiveValueDriver live(simulator);
    const struct {
        const char *version;
        int address;
        const char *serial;
        int type;
    } instruments[] = {{"4.4.12", 1, "40000001", 4}, {"5.4.15", 5, "40000005", 5}, {"6.0.10", 247, "40000247", 6}};
    QTemporaryDir folder;
    staticIniFile().setFileName(folder.filePath(QStringLiteral("Trelvan.INI")));
    for (const auto &i : instruments) {
        sim::DbInstrument instrument;
        QString error;
        if (!sim::buildDbInstrument(programFolder, QLatin1String(i.version), uint8_t(i.address),
                                    QLatin1String(i.serial), &instrument, &error)) {
            std::fprintf(stderr, "instrument %s: %s\n", i.version, qPrintable(error));
            return 1;
        }
        simulator.addSlave(instrument.image);
        live.add(instrument);
        const QString section = QStringLiteral("Device") + QLatin1String(i.serial);
        staticIniFile().writeString(section, QStringLiteral("interfaceName"), QStringLiteral("COM1"));
        staticIniFile().writeString(section, QStringLiteral("DeviceType"), QString::number(i.type));
        staticIniFile().writeString(section, QStringLiteral("ModbusAddress"), QString::number(i.address));
        staticIniFile().writeString(section, QStringLiteral("DeviceIsOn"), QStringLiteral("1"));
    }
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    live.start();
    staticIniFile().writeString(QStringLiteral("COM1"), QStringLiteral("Device"),
                                QString::fromStdString(simulator.devicePath()));
    staticIniFile().writeString(QStringLiteral("COM1"), QStringLiteral("baudRate"), QString::number(baud));

    int status = 0;
    std::vector<sim::LoggedRequest> pollingMix;
    double pollingRate = 0, pollingBusShare = 0, pollingProcessShare = 0, roundMs = 0, backToBackRoundMs = 0;
    {
        TfrmMain window;
        // The window's settings file is the one beside this program; use the bench's own again.
        staticIniFile().setFileName(folder.filePath(QStringLiteral("Trelvan.INI")));
        window.show();
        QElapsedTimer waited;
        waited.start();
        while (window.getCommunicationState() != COMM_STATE_POLLING && waited.elapsed() < 60000)
            runEventLoop(50);
        if (window.getCommunicationState() != COMM_STATE_POLLING) {
            std::fprintf(stderr, "the saved instruments were not restored\n");
            status = 1;
        } else {
            std::printf("instruments polled: %d, baud rate %u, %d s each\n",
                        CDeviceContainer::getInstance()->getDeviceCount(), baud, seconds);
            // The steps the window was shown while it was measured: the polling did run meanwhile.
            int stepsShown = 0;
            const QMetaObject::Connection counting = QObject::connect(
                window.comm, &CCommController::pollReported, &window, [&stepsShown] { ++stepsShown; },
                Qt::QueuedConnection);
            // The bus thread's processor clock, and the time each polling step ended there.
            clockid_t busClock{};
            bool busClockKnown = false;
            bool asked = false;
            window.comm->submit([&] { busClockKnown = pthread_getcpuclockid(pthread_self(), &busClock) == 0; }, &window,
                                [&asked](const TBusOutcome &) { asked = true; });
            while (!asked)
                runEventLoop(1);
            std::vector<double> stepEnds;
            stepEnds.reserve(100000);
            QElapsedTimer since;
            since.start();
            const QMetaObject::Connection timing = QObject::connect(
                window.comm, &CCommController::pollReported, window.comm,
                [&stepEnds, &since](const TPollReport &) { stepEnds.push_back(since.nsecsElapsed() / 1e6); },
                Qt::DirectConnection);
            simulator.clearLog();
            const double bus0 = busClockKnown ? cpuSeconds(busClock) : 0;
            QElapsedTimer pollWall;
            pollWall.start();
            const Share polling = measure(seconds);
            const double pollSeconds = pollWall.nsecsElapsed() / 1e9;
            const double busShare = busClockKnown ? (cpuSeconds(busClock) - bus0) / pollSeconds : 0;
            QObject::disconnect(timing);
            runEventLoop(300); // a step that was reporting as the connection went has ended
            pollingMix = simulator.requestLog();
            pollingRate = pollingMix.size() / pollSeconds;
            pollingBusShare = busShare;
            pollingProcessShare = polling.process;
            const int perRound = 2 * CDeviceContainer::getInstance()->getDeviceCount();
            if (stepEnds.size() > size_t(perRound) + 1 && perRound > 0) {
                const size_t rounds = (stepEnds.size() - 1) / size_t(perRound);
                roundMs = (stepEnds[rounds * size_t(perRound)] - stepEnds[0]) / double(rounds);
            }
            std::printf("polling: GUI thread %.2f %% of one core, whole process %.2f %% (simulator included)\n",
                        polling.gui * 100, polling.process * 100);
            std::printf("polling: bus thread %.2f %% of one core at %.1f requests a second\n", busShare * 100,
                        pollingRate);
            printLatency("polling", measureLatency(seconds));
            QObject::disconnect(counting);
            std::printf("polling steps shown by the window meanwhile: %d\n", stepsShown);
            window.setCommunicationState(COMM_STATE_PAUSED);
            const Share paused = measure(seconds);
            std::printf("paused:  GUI thread %.2f %% of one core, whole process %.2f %% (simulator included)\n",
                        paused.gui * 100, paused.process * 100);
            printLatency("paused", measureLatency(seconds));

            // A data-logger run of two channels of two signals at 100 ms: the engine times it, each
            // sampling pass runs on the bus, and the GUI thread only hears of the samples.
            {
                TDocDataLoggerProject project;
                project.SetBus(window.comm);
                project.ApplyDefaults();
                project.SetFile(folder.filePath(QStringLiteral("Latency.tprj")));
                const TDeviceList devices = CDeviceContainer::getInstance()->getDevices();
                for (int i = 0; i < 2 && i < devices.size(); ++i) {
                    TDocDataLogger *c = project.AddChannel(devices.at(i).name);
                    c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
                    c->AddSignalByName(QStringLiteral("FlowIst"));
                    c->AddSignalByName(QStringLiteral("Temperatur"));
                }
                project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 100.0 / platform::kMsPerDay);
                project.ClearAllValues();
                project.CreateLogFiles();
                project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
                printLatency("run samples", measureLatency(seconds));
                std::printf("samples the run took meanwhile: %d and %d\n",
                            project.GetChannelCount() > 0 ? project.GetChannel(0)->GetValueCount() : 0,
                            project.GetChannelCount() > 1 ? project.GetChannel(1)->GetValueCount() : 0);
                project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
            }

            // One polling step at a time, with the polling paused: each step is handed to the bus as
            // a job of its own (a status step and a value-list step per row, the rows in turn) and
            // timed there, so that the time a step waits for the tick is not counted.
            window.setCommunicationState(COMM_STATE_PAUSED);
            runEventLoop(200);
            const TDeviceList listed = CDeviceContainer::getInstance()->getDevices();
            // The wire time is taken from the bytes each step put on the line (requests and answers as
            // the simulator logged them), not from an assumed exchange per step.
            const double charMs = 1000.0 * bitsPerCharacter / baud;
            double total = 0;
            size_t requests = 0, bytes = 0;
            for (int s = 0; s < steps && !listed.isEmpty(); ++s) {
                simulator.clearLog();
                CDeviceNew *device = listed.at((s / 2) % listed.size()).device;
                const bool valueStep = s % 2 == 1;
                double stepMs = 0;
                bool ended = false;
                window.comm->submit(
                    [&stepMs, device, valueStep] {
                        QElapsedTimer step;
                        step.start();
                        try {
                            CCommController::pollDevice(device, valueStep);
                        } catch (...) {
                        }
                        stepMs = step.nsecsElapsed() / 1e6;
                    },
                    &window, [&ended](const TBusOutcome &) { ended = true; });
                while (!ended)
                    runEventLoop(1);
                total += stepMs;
                const std::vector<sim::LoggedRequest> log = simulator.requestLog();
                requests += log.size();
                for (const sim::LoggedRequest &r : log)
                    bytes += r.frame.size() + r.answer.size();
                if (s < 2) {
                    std::printf("step %d:", s + 1);
                    for (const sim::LoggedRequest &r : log)
                        std::printf(" [function %u, register %u, count %u: %zu + %zu bytes]", r.function, r.reg,
                                    r.count, r.frame.size(), r.answer.size());
                    std::printf("\n");
                }
            }
            const double perStep = total / steps;
            const double wirePerStep = double(bytes) * charMs / steps;
            std::printf("polling step: %.1f ms on average, %.2f requests; wire time %.1f ms on average, so %.1f ms "
                        "are not on the wire\n",
                        perStep, double(requests) / steps, wirePerStep, perStep - wirePerStep);
            backToBackRoundMs = perStep * 2 * listed.size();
        }
        window.setCommunicationState(COMM_STATE_PAUSED);
    }
    if (status == 0) {
        if (roundMs > 0 && backToBackRoundMs > 0)
            std::printf("round of the polling machine: %.1f ms; the same steps back to back: %.1f ms; ratio %.3f\n",
                        roundMs, backToBackRoundMs, roundMs / backToBackRoundMs);
        // The program's ports are closed with its window; a libmodbus master takes the line and makes
        // the polling's requests at the polling's rate.
        const ForeignFigures foreign = pollWithLibmodbus(simulator.devicePath(), baud, pollingMix, pollingRate,
                                                         seconds);
        if (foreign.ran) {
            std::printf("libmodbus at %.1f requests a second: its thread %.2f %% of one core, whole process %.2f %% "
                        "(%d requests failed)\n",
                        foreign.rate, foreign.thread * 100, foreign.process * 100, foreign.failed);
            if (foreign.thread > 0)
                std::printf("processor share, bus thread against libmodbus's thread: ratio %.2f; whole process: "
                            "ratio %.2f\n",
                            pollingBusShare / foreign.thread, pollingProcessShare / std::max(foreign.process, 1e-9));
        }
    }
    live.stop();
    simulator.stop();
    return status;
}
