// One mixing step of N controllers (2, 4 and 8 by default) on the simulator's line at 9600 bit/s,
// through the real port, protocol and device models, on the bus thread as in a run: every step gives
// each controller a new share of the total (one set-point read and one write each). Prints the time
// of a step against the wire time of its requests and answers (the bytes the simulator logged) plus
// the fixed waits the exchanges sleep (counted by a clock that sleeps for real), and their ratio.
//
//   bench_mixer_step [--steps N] [--baud RATE] [--controllers N]

#include "BenchSupport.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "Clock.h"
#include "DeviceModels.h"
#include "StaticIniFile.h"
#include "TMixDocProject.h"
#include "deviceNew.h"

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The real clock, counting what the bus thread sleeps.
class CountingClock : public platform::IClock
{
public:
    quint32 tickCount() override { return quint32(m_timer.elapsed()); }
    void sleepMs(unsigned ms) override
    {
        m_slept += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    std::atomic<quint64> m_slept{0};

private:
    QElapsedTimer m_timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

struct Figures {
    double stepMs = 0, wireMs = 0, waitMs = 0;
    double requests = 0;
};

Figures measure(int controllers, int steps, unsigned baud)
{
    Figures f;
    sim::InstrumentSimulator simulator;
    const int bitsPerCharacter = 11; // start bit, 8 data bits, no parity, 2 stop bits
    simulator.setBaudRate(baud, bitsPerCharacter);
    std::vector<bench::SavedInstrument> list;
    std::vector<QByteArray> serials;
    for (int i = 0; i < controllers; ++i)
        serials.push_back(QByteArray::number(40020001 + i));
    for (int i = 0; i < controllers; ++i)
        list.push_back({"4.4.12", i + 1, serials[size_t(i)].constData(), 4});
    if (!bench::addSavedInstruments(simulator, nullptr, list, QString(), nullptr))
        return f;
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return f;
    }
    bench::savePort(QStringLiteral("COM5"), QString::fromStdString(simulator.devicePath()), baud);
    CDeviceContainer *container = CDeviceContainer::getInstance();
    registerDeviceModels(container->models());
    CInterfaceSettings settings(QStringLiteral("COM5"));
    for (int i = 0; i < controllers; ++i)
        if (!container->addDeviceFromSettings(true, i + 1, &settings, enumDeviceType::Vireo4,
                                              QString::fromLatin1(serials[size_t(i)]))) {
            std::fprintf(stderr, "instrument %d not listed\n", i + 1);
            return f;
        }
    {
        CCommController bus(container);
        bus.startBusThread();
        TMixDocProject project;
        project.SetBus(&bus);
        project.ApplyMixDefaults();
        QList<TDocGasLogger *> channels;
        for (int i = 0; i < controllers; ++i) {
            TDocGasLogger *channel = project.AddChannel(QString::fromLatin1(serials[size_t(i)]));
            channel->AddSignal(QStringLiteral("FlowSoll"))->Percentage = 100.0 / controllers;
            channels << channel;
        }
        QObject receiver;
        CountingClock clock;
        platform::ScopedClock useClock(&clock);
        const double charMs = 1000.0 * bitsPerCharacter / baud;
        size_t bytes = 0, requests = 0;
        for (int s = 0; s < steps; ++s) {
            simulator.clearLog();
            const float total = s % 2 ? 10.0f : 20.0f;
            double stepMs = 0;
            quint64 slept = 0;
            bool ended = false;
            bus.submit(
                [&] {
                    const quint64 before = clock.m_slept;
                    QElapsedTimer step;
                    step.start();
                    for (TDocGasLogger *channel : std::as_const(channels))
                        channel->ApplyMixSetpoint(total);
                    stepMs = step.nsecsElapsed() / 1e6;
                    slept = clock.m_slept - before;
                },
                &receiver, [&ended](const TBusOutcome &) { ended = true; });
            while (!ended)
                bench::runEventLoop(1);
            f.stepMs += stepMs;
            f.waitMs += double(slept);
            for (const sim::LoggedRequest &r : simulator.requestLog()) {
                bytes += r.frame.size() + r.answer.size();
                ++requests;
            }
            for (TDocGasLogger *channel : std::as_const(channels))
                if (!channel->IsSwitchedOn())
                    std::fprintf(stderr, "a controller failed at step %d\n", s + 1);
        }
        f.stepMs /= steps;
        f.waitMs /= steps;
        f.wireMs = double(bytes) * charMs / steps;
        f.requests = double(requests) / steps;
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
    QApplication app(argc, argv);
    bench::BenchProgramFolder folder;
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
    staticIniFile().setFileName(folder.path() + QStringLiteral("/Trelvan.INI"));
    std::printf("mixing step at %u bit/s, %d steps each, every controller given a new set-point\n", baud, steps);
    // The fixed waits run while the request and its answer are on the wire, so a step may take less
    // than both together; what it takes beyond its waits is the time neither the line nor a wait needs.
    std::printf("controllers  step ms  requests  wire ms  waits ms  step / (wire + waits)  beyond waits ms\n");
    for (int n : counts) {
        const Figures f = measure(n, steps, baud);
        std::printf("%11d  %7.1f  %8.1f  %7.1f  %8.1f  %21.2f  %15.1f\n", n, f.stepMs, f.requests, f.wireMs, f.waitMs,
                    f.wireMs + f.waitMs > 0 ? f.stepMs / (f.wireMs + f.waitMs) : 0.0, f.stepMs - f.waitMs);
    }
    return 0;
}
