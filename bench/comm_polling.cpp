// The running program's polling against a libmodbus master at the same request rate, and the
// communication machine's own figures.
//
// First, as separate processes at the same time: the program (its main window polling three
// simulated Vireo instruments of generations 4, 5 and 6 on one line) and a libmodbus master making
// the very requests the program makes, at the program's rate, to the same three instruments on a line
// of its own. The simulator runs in this process, which measures neither; it counts each line's
// requests. For at least 30 s (--seconds, 60 by default), in windows of --window seconds (10), the
// processor time of each process (and of the program's GUI thread) is read from /proc, so that both
// are measured over the same wall time under the same load; each window's shares, request rates and
// ratio are printed, then the ratio's median, least and most.
//
// Then, in this process: how long an event posted to the GUI thread waits while the machine polls,
// while it is paused and while a data-logger run samples two instruments; the time of one polling
// step against its wire time; a round of the polling machine against the same steps handed to the
// bus back to back.
//
//   bench_comm_polling [--seconds S] [--window S] [--baud RATE] [--steps N]

#include "AppPaths.h"
#include "BenchSupport.h"
#include "CDeviceContainer.h"
#include "CPortFactory.h"
#include "DeviceDbImage.h"
#include "DeviceModels.h"
#include "FormatSettings.h"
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
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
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

// The Vireo instruments of both lines, saved as the program's instruments on COM1.
const struct {
    const char *version;
    int address;
    const char *serial;
    int type;
} kInstruments[] = {{"4.4.12", 1, "40000001", 4}, {"5.4.15", 5, "40000005", 5}, {"6.0.10", 247, "40000247", 6}};
constexpr int kBitsPerCharacter = 11;

bool addInstruments(const QString &programFolder, sim::InstrumentSimulator &simulator, sim::LiveValueDriver &live)
{
    for (const auto &i : kInstruments) {
        sim::DbInstrument instrument;
        QString error;
        if (!sim::buildDbInstrument(programFolder, QLatin1String(i.version), uint8_t(i.address),
                                    QLatin1String(i.serial), &instrument, &error)) {
            std::fprintf(stderr, "instrument %s: %s\n", i.version, qPrintable(error));
            return false;
        }
        simulator.addSlave(instrument.image);
        live.add(instrument);
    }
    return true;
}

void saveInstruments(const QString &line, unsigned baud)
{
    for (const auto &i : kInstruments) {
        const QString section = QStringLiteral("Device") + QLatin1String(i.serial);
        staticIniFile().writeString(section, QStringLiteral("interfaceName"), QStringLiteral("COM1"));
        staticIniFile().writeString(section, QStringLiteral("DeviceType"), QString::number(i.type));
        staticIniFile().writeString(section, QStringLiteral("ModbusAddress"), QString::number(i.address));
        staticIniFile().writeString(section, QStringLiteral("DeviceIsOn"), QStringLiteral("1"));
    }
    staticIniFile().writeString(QStringLiteral("COM1"), QStringLiteral("Device"), line);
    staticIniFile().writeString(QStringLiteral("COM1"), QStringLiteral("baudRate"), QString::number(baud));
}

// A child process is ready once it has made this file.
void tellReady(const QString &file)
{
    QFile ready(file);
    ready.open(QIODevice::WriteOnly);
}

// The libmodbus child: the requests of the mix file ("address function register count" a line), in
// turn, one every 1/rate s, until it is ended.
int libmodbusChild(const std::string &path, unsigned baud, double rate, const std::string &mixFile,
                   const QString &readyFile)
{
    struct Request {
        int address, function, reg, count;
    };
    std::vector<Request> mix;
    std::ifstream in(mixFile);
    for (Request r{}; in >> r.address >> r.function >> r.reg >> r.count;)
        mix.push_back(r);
    if (mix.empty() || rate <= 0) {
        std::fprintf(stderr, "libmodbus: no requests to make\n");
        return 1;
    }
    modbus_t *ctx = modbus_new_rtu(path.c_str(), int(baud), 'N', 8, 2);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        if (ctx)
            modbus_free(ctx);
        return 1;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    tellReady(readyFile);
    uint16_t regs[128];
    QElapsedTimer wall;
    wall.start();
    for (long done = 0;; ++done) {
        const Request &r = mix[size_t(done) % mix.size()];
        const qint64 waitNs = qint64(double(done) * 1e9 / rate) - wall.nsecsElapsed();
        if (waitNs > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
        modbus_set_slave(ctx, r.address);
        const int count = std::min(std::max(r.count, 1), 125);
        if (r.function == 4)
            modbus_read_input_registers(ctx, r.reg, count, regs);
        else
            modbus_read_registers(ctx, r.reg, count, regs);
    }
}

// The program child: the main window restores the saved instruments and polls them until it is ended.
int programChild(const QString &readyFile, const QString &settingsFile)
{
    TfrmMain window;
    // The window's settings file is the one beside this program; use the bench's own again.
    staticIniFile().setFileName(settingsFile);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (window.getCommunicationState() != COMM_STATE_POLLING && waited.elapsed() < 120000)
        runEventLoop(50);
    if (window.getCommunicationState() != COMM_STATE_POLLING) {
        std::fprintf(stderr, "the saved instruments were not restored\n");
        return 1;
    }
    tellReady(readyFile);
    return QCoreApplication::exec();
}

// Processor time in ns of a process (the sum over its threads) or of one thread, from the scheduler's
// own count; -1 when it cannot be read.
double taskNs(const QString &statFile)
{
    QFile f(statFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

double processNs(qint64 pid)
{
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const double t = taskNs(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        if (t < 0)
            return -1;
        ns += t;
    }
    return ns;
}

bool waitForFile(const QString &file, QProcess &child, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(file) && waited.elapsed() < ms && child.state() != QProcess::NotRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return QFileInfo::exists(file);
}

void endChild(QProcess &child)
{
    if (child.state() == QProcess::NotRunning)
        return;
    child.kill();
    child.waitForFinished(10000);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The program and a libmodbus master as two processes at the same time, each on a line of its own.
int compareAsProcesses(const QString &programFolder, unsigned baud, int seconds, int windowSeconds)
{
    sim::InstrumentSimulator programLine, foreignLine;
    sim::LiveValueDriver programLive(programLine), foreignLive(foreignLine);
    for (sim::InstrumentSimulator *line : {&programLine, &foreignLine})
        line->setBaudRate(baud, kBitsPerCharacter);
    if (!addInstruments(programFolder, programLine, programLive) ||
        !addInstruments(programFolder, foreignLine, foreignLive))
        return 1;
    std::string error;
    if (!programLine.start(&error) || !foreignLine.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    programLive.start();
    foreignLive.start();
    QTemporaryDir folder;
    const QString self = QCoreApplication::applicationFilePath();
    QProcess program, foreign;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    foreign.setProcessChannelMode(QProcess::ForwardedChannels);
    int status = 0;
    const QString programReady = folder.filePath(QStringLiteral("program.ready"));
    program.start(self, {QStringLiteral("--role"), QStringLiteral("program"), QStringLiteral("--line"),
                         QString::fromStdString(programLine.devicePath()), QStringLiteral("--baud"),
                         QString::number(baud), QStringLiteral("--ready"), programReady});
    if (!waitForFile(programReady, program, 180000)) {
        std::fprintf(stderr, "the program did not start polling\n");
        status = 1;
    }
    // The program's requests over a first window: the libmodbus master makes the same at the same rate.
    double rate = 0;
    if (status == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        programLine.clearLog();
        QElapsedTimer wall;
        wall.start();
        std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
        const std::vector<sim::LoggedRequest> mix = programLine.requestLog();
        rate = double(mix.size()) / (double(wall.nsecsElapsed()) / 1e9);
        const QString mixFile = folder.filePath(QStringLiteral("mix.txt"));
        std::ofstream out(mixFile.toStdString());
        for (const sim::LoggedRequest &r : mix)
            out << int(r.address) << ' ' << int(r.function) << ' ' << r.reg << ' ' << r.count << '\n';
        out.close();
        const QString foreignReady = folder.filePath(QStringLiteral("libmodbus.ready"));
        foreign.start(self, {QStringLiteral("--role"), QStringLiteral("libmodbus"), QStringLiteral("--line"),
                             QString::fromStdString(foreignLine.devicePath()), QStringLiteral("--baud"),
                             QString::number(baud), QStringLiteral("--rate"), QString::number(rate, 'g', 10),
                             QStringLiteral("--mix"), mixFile, QStringLiteral("--ready"), foreignReady});
        if (mix.empty() || !waitForFile(foreignReady, foreign, 30000)) {
            std::fprintf(stderr, "the libmodbus master did not start\n");
            status = 1;
        }
    }
    if (status == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const int windows = std::max(3, (seconds + windowSeconds - 1) / windowSeconds);
        std::printf("separate processes at the same time, %d windows of %d s, %.1f requests a second, %u bit/s:\n",
                    windows, windowSeconds, rate, baud);
        std::printf("window  program %%  GUI thread %%  req/s   libmodbus %%  req/s   program / libmodbus\n");
        std::vector<double> ratios, programShares, foreignShares, guiShares;
        for (int w = 0; w < windows && status == 0; ++w) {
            const qint64 programPid = program.processId(), foreignPid = foreign.processId();
            const QString guiStat = QStringLiteral("/proc/%1/task/%1/schedstat").arg(programPid);
            const double p0 = processNs(programPid), g0 = taskNs(guiStat), f0 = processNs(foreignPid);
            programLine.clearLog();
            foreignLine.clearLog();
            QElapsedTimer wall;
            wall.start();
            std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
            const double p1 = processNs(programPid), g1 = taskNs(guiStat), f1 = processNs(foreignPid);
            const double wallNs = double(wall.nsecsElapsed());
            const double programRate = double(programLine.requestLog().size()) / (wallNs / 1e9);
            const double foreignRate = double(foreignLine.requestLog().size()) / (wallNs / 1e9);
            if (p0 < 0 || p1 < 0 || f0 < 0 || f1 < 0 || program.state() == QProcess::NotRunning ||
                foreign.state() == QProcess::NotRunning) {
                std::fprintf(stderr, "a process ended or its processor time could not be read\n");
                status = 1;
                break;
            }
            const double programShare = (p1 - p0) / wallNs, foreignShare = (f1 - f0) / wallNs;
            const double guiShare = (g1 - g0) / wallNs;
            programShares.push_back(programShare);
            foreignShares.push_back(foreignShare);
            guiShares.push_back(guiShare);
            ratios.push_back(programShare / std::max(foreignShare, 1e-9));
            std::printf("%6d  %9.2f  %12.2f  %5.1f  %11.2f  %5.1f  %19.2f\n", w + 1, programShare * 100, guiShare * 100,
                        programRate, foreignShare * 100, foreignRate, ratios.back());
            std::fflush(stdout);
        }
        if (!ratios.empty())
            std::printf("whole process against libmodbus: median ratio %.2f (least %.2f, most %.2f); program %.2f %%, "
                        "its GUI thread %.2f %%, libmodbus %.2f %% of one core (medians); goal at most 1.5\n",
                        median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()), median(programShares) * 100,
                        median(guiShares) * 100, median(foreignShares) * 100);
    }
    endChild(foreign);
    endChild(program);
    programLive.stop();
    foreignLive.stop();
    programLine.stop();
    foreignLine.stop();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 60;
    int windowSeconds = 10;
    unsigned baud = 9600;
    int steps = 40;
    QString role, line, readyFile, mixFile;
    double rate = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(30, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--window"))
            windowSeconds = std::max(2, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--baud"))
            baud = unsigned(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--steps"))
            steps = std::max(2, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--role"))
            role = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--line"))
            line = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--ready"))
            readyFile = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--mix"))
            mixFile = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rate"))
            rate = std::atof(argv[i + 1]);
    }
    if (role == QLatin1String("libmodbus"))
        return libmodbusChild(line.toStdString(), baud, rate, mixFile.toStdString(), readyFile);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    platform::startProgramNumbers();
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
    QTemporaryDir folder;
    staticIniFile().setFileName(folder.filePath(QStringLiteral("Trelvan.INI")));
    if (role == QLatin1String("program")) {
        saveInstruments(line, baud);
        return programChild(readyFile, folder.filePath(QStringLiteral("Trelvan.INI")));
    }
    if (compareAsProcesses(programFolder, baud, seconds, windowSeconds) != 0)
        return 1;

    sim::InstrumentSimulator simulator;
    const int bitsPerCharacter = kBitsPerCharacter;
    simulator.setBaudRate(baud, bitsPerCharacter);
    sim::LiveValueDriver live(simulator);
    if (!addInstruments(programFolder, simulator, live))
        return 1;
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    live.start();
    saveInstruments(QString::fromStdString(simulator.devicePath()), baud);
    // The in-process figures: a window of their own length each.
    seconds = windowSeconds;

    int status = 0;
    double pollingRate = 0, roundMs = 0, backToBackRoundMs = 0;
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
            pollingRate = double(simulator.requestLog().size()) / pollSeconds;
            const int perRound = 2 * CDeviceContainer::getInstance()->getDeviceCount();
            if (stepEnds.size() > size_t(perRound) + 1 && perRound > 0) {
                const size_t rounds = (stepEnds.size() - 1) / size_t(perRound);
                roundMs = (stepEnds[rounds * size_t(perRound)] - stepEnds[0]) / double(rounds);
            }
            std::printf("polling: GUI thread %.2f %% of one core\n", polling.gui * 100);
            std::printf("polling: bus thread %.2f %% of one core at %.1f requests a second\n", busShare * 100,
                        pollingRate);
            printLatency("polling", measureLatency(seconds));
            QObject::disconnect(counting);
            std::printf("polling steps shown by the window meanwhile: %d\n", stepsShown);
            window.setCommunicationState(COMM_STATE_PAUSED);
            const Share paused = measure(seconds);
            std::printf("paused:  GUI thread %.2f %% of one core\n", paused.gui * 100);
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
    }
    live.stop();
    simulator.stop();
    return status;
}
