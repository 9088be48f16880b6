// The mixer's step as a run makes it: the mixer's run engine, its bus lease and its logging, with N
// controllers (2, 4 and 8 by default) on the simulator's line, through the real port, protocol and
// device models. Both mix modes: the total set-point (every controller dosed with its share of the
// total) and the meter reference (a meter first in channel order, whose measured flow the controllers
// after it share). The total, or the meter's flow, changes before every step, so every controller is
// given a new set-point at every step (its set-point read and its write).
//
// A step is timed from the start of its exchanges on the bus thread to the end of its logging (every
// channel's sample kept and its log line written) on the engine's thread. It is set against
//  - the least the waits of the exchanges allow: for each request the wait before its answer is read
//    (20 ms for a read, 32 ms per register of a written set-point), which the request and its answer
//    spend on the wire, or their wire time where that is longer, and the 20 ms that follow every
//    read and write;
//  - the wire alone: the requests and answers (the bytes the simulator logged) at the baud rate.
//
//   bench_mixer_step [--steps N] [--baud RATE] [--controllers N]

#include "BenchSupport.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "DateTime.h"
#include "DeviceModels.h"
#include "FormatSettings.h"
#include "StaticIniFile.h"
#include "TIDTransformer.h"
#include "TMixDocProject.h"
#include "deviceNew.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kBitsPerCharacter = 11; // start bit, 8 data bits, no parity, 2 stop bits
constexpr double kReadWaitMs = 20;
constexpr double kWriteWaitPerRegisterMs = 32;
constexpr double kAfterExchangeMs = 20;

// The mixer project of the run, with each step timed around the project's own step and logging, and
// the total (or the meter's flow) changed before each step.
class TimedMix : public TMixDocProject
{
public:
    struct Step {
        double ms = 0;
        size_t firstRequest = 0, endRequest = 0; // the step's requests in the simulator's log
    };
    std::function<void(int step)> beforeStep;
    std::function<size_t()> requestsLogged;

    std::vector<Step> steps() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_steps;
    }
    int stepCount() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return int(m_steps.size());
    }

protected:
    TRunEngine::IRun::TPassReport SampleInstruments() override
    {
        beforeStep(m_started++);
        auto step = std::make_shared<Step>();
        step->firstRequest = requestsLogged();
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        TRunEngine::IRun::TPassReport report = TMixDocProject::SampleInstruments();
        step->endRequest = requestsLogged();
        return [this, timer, step, report] {
            report();
            step->ms = double(timer->nsecsElapsed()) / 1e6;
            std::lock_guard<std::mutex> guard(m_lock);
            m_steps.push_back(*step);
        };
    }

private:
    int m_started = 0; // bus thread only
    mutable std::mutex m_lock;
    std::vector<Step> m_steps;
};

struct Figures {
    double medianMs = 0, meanMs = 0, leastMs = 0, requests = 0, wireMs = 0, minimumMs = 0;
    int steps = 0;
    bool ok = false;
};

// The least an exchange may take with the waits it must keep, and its time on the wire. The wait
// before the answer is read begins as the request is handed to the line, so the request and its
// answer are on the wire during it; only where they take longer does the wire add to it. The wait
// after the exchange keeps the line silent far longer than the frame gap before the next request.
void account(const sim::LoggedRequest &r, double charMs, double &minimumMs, double &wireMs)
{
    const double wire = double(r.frame.size() + r.answer.size()) * charMs;
    const bool write = r.function == 6 || r.function == 16;
    const double wait = write ? kWriteWaitPerRegisterMs * (r.function == 16 ? std::max<int>(1, r.count) : 1)
                              : kReadWaitMs;
    minimumMs += std::max(wait, wire) + kAfterExchangeMs;
    wireMs += wire;
}

Figures measure(bool meterMode, int controllers, int steps, unsigned baud, const QString &folder)
{
    Figures f;
    sim::InstrumentSimulator simulator;
    simulator.setBaudRate(baud, kBitsPerCharacter);
    const int instruments = controllers + (meterMode ? 1 : 0);
    std::vector<bench::SavedInstrument> list;
    std::vector<QByteArray> serials;
    for (int i = 0; i < instruments; ++i)
        serials.push_back(QByteArray::number(40020001 + i));
    for (int i = 0; i < instruments; ++i)
        list.push_back({"4.4.12", i + 1, serials[size_t(i)].constData(), 4});
    std::vector<sim::DbInstrument> made;
    if (!bench::addSavedInstruments(simulator, nullptr, list, QString(), &made))
        return f;
    const int flowId = int(TIDTransformer::FindOrderID(QStringLiteral("FlowIst")));
    if (meterMode)
        bench::setParameter(simulator, made[0], 45, QStringLiteral("0")); // the first one only measures
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return f;
    }
    bench::savePort(QStringLiteral("COM5"), QString::fromStdString(simulator.devicePath()), baud);
    CDeviceContainer *container = CDeviceContainer::getInstance();
    registerDeviceModels(container->models());
    CInterfaceSettings settings(QStringLiteral("COM5"));
    for (int i = 0; i < instruments; ++i)
        if (!container->addDeviceFromSettings(true, i + 1, &settings, enumDeviceType::Vireo4,
                                              QString::fromLatin1(serials[size_t(i)]))) {
            std::fprintf(stderr, "instrument %d not listed\n", i + 1);
            return f;
        }
    {
        CCommController bus(container);
        bus.startBusThread();
        TimedMix project;
        project.SetBus(&bus);
        project.ApplyMixDefaults();
        project.SetFile(folder + QStringLiteral("/Step.mix"));
        project.SetProperty(TMixDocProject::PROP_MIX_MODE,
                            meterMode ? MIX_MODE_METER_REFERENCE : MIX_MODE_TOTAL_SETPOINT);
        project.SetProperty(TMixDocProject::PROP_SOLL_WERT_MIX, 20.0f);
        for (int i = 0; i < instruments; ++i) {
            TDocGasLogger *channel = project.AddChannel(QString::fromLatin1(serials[size_t(i)]));
            channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
            if (meterMode && i == 0)
                channel->AddSignal(QStringLiteral("FlowIst"));
            else
                channel->AddSignal(QStringLiteral("FlowSoll"))->Percentage = 100.0 / controllers;
        }
        // Each step at once after the one before: the period is shorter than any step.
        project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 1.0 / platform::kMsPerDay);
        // Before each step the total, or the meter's flow, moves between 10 and 20.
        project.beforeStep = [&](int step) {
            const QString value = step % 2 ? QStringLiteral("10") : QStringLiteral("20");
            if (meterMode)
                bench::setParameter(simulator, made[0], flowId, value);
            else
                project.SetProperty(TMixDocProject::PROP_SOLL_WERT_MIX, value.toFloat());
        };
        // The roles as the run sees them.
        bool rolesRight = false;
        bool asked = false;
        QObject receiver;
        bus.submit(
            [&] {
                rolesRight = true;
                for (int i = 0; i < instruments; ++i)
                    rolesRight = rolesRight &&
                                 TMixDocProject::InstrumentRole(QString::fromLatin1(serials[size_t(i)])) ==
                                     (meterMode && i == 0 ? TMixDocProject::Meter : TMixDocProject::Controller);
            },
            &receiver, [&asked](const TBusOutcome &) { asked = true; });
        while (!asked)
            bench::runEventLoop(1);
        if (!rolesRight) {
            std::fprintf(stderr, "the instruments' roles are not those of the mixture\n");
            return f;
        }

        project.requestsLogged = [&simulator] { return simulator.requestLog().size(); };
        simulator.clearLog();
        project.ClearAllValues();
        project.CreateLogFiles();
        project.SetProperty(TMixDocProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
        // Two steps first (the run's first step, the stores settling), then the steps measured.
        QElapsedTimer waited;
        waited.start();
        while (project.stepCount() < 2 + steps && waited.elapsed() < 600000)
            bench::runEventLoop(5);
        project.SetProperty(TMixDocProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
        const std::vector<TimedMix::Step> all = project.steps();
        const std::vector<sim::LoggedRequest> log = simulator.requestLog();
        if (all.size() < 3)
            return f;
        const double charMs = 1000.0 * kBitsPerCharacter / baud;
        std::vector<double> times;
        double minimumMs = 0, wireMs = 0;
        size_t requests = 0;
        for (size_t i = 2; i < all.size(); ++i) {
            times.push_back(all[i].ms);
            for (size_t r = all[i].firstRequest; r < all[i].endRequest && r < log.size(); ++r, ++requests)
                account(log[r], charMs, minimumMs, wireMs);
        }
        f.steps = int(times.size());
        const double counted = double(times.size());
        f.requests = double(requests) / counted;
        f.minimumMs = minimumMs / counted;
        f.wireMs = wireMs / counted;
        double sum = 0;
        for (double t : times)
            sum += t;
        f.meanMs = sum / counted;
        std::sort(times.begin(), times.end());
        f.medianMs = times[times.size() / 2];
        f.leastMs = times.front();
        bool allOn = true;
        for (int i = 0; i < project.GetChannelCount(); ++i)
            allOn = allOn && project.GetChannel(i)->IsSwitchedOn();
        if (!allOn)
            std::fprintf(stderr, "a channel was switched off during the run\n");
        f.ok = allOn;
    }
    CDeviceContainer::destroyInstance();
    simulator.stop();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    int steps = 20;
    unsigned baud = 9600;
    std::vector<int> counts = {2, 4, 8};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--steps"))
            steps = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--baud"))
            baud = unsigned(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--controllers"))
            counts = {std::max(1, std::atoi(argv[i + 1]))};
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::startProgramNumbers();
    bench::BenchProgramFolder folder;
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
    staticIniFile().setFileName(folder.path() + QStringLiteral("/Trelvan.INI"));
    std::printf("mixing step of the run engine with logging at %u bit/s, %d steps each, every controller given a "
                "new set-point at every step\n",
                baud, steps);
    // The ratios set the mean step against the mean of what the same steps' requests allow.
    std::printf("mode      controllers  step ms (median, mean, least)  requests  least the waits allow ms  "
                "step / least  wire ms  step / wire\n");
    int status = 0;
    for (bool meterMode : {false, true})
        for (int n : counts) {
            const Figures f = measure(meterMode, n, steps, baud, folder.path());
            if (!f.ok) {
                status = 1;
                std::printf("%-8s  %11d  failed\n", meterMode ? "meter" : "total", n);
                continue;
            }
            std::printf("%-8s  %11d  %8.1f %8.1f %8.1f           %8.1f  %24.1f  %12.3f  %7.1f  %11.1f\n",
                        meterMode ? "meter" : "total", n, f.medianMs, f.meanMs, f.leastMs, f.requests, f.minimumMs,
                        f.meanMs / f.minimumMs, f.wireMs, f.meanMs / f.wireMs);
            std::fflush(stdout);
        }
    return status;
}
