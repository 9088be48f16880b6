// A day-long data-logger run as the program makes one: the data logger's run engine samples channels
// of 2 signals (the flow and the temperature) of Vireo instruments that the simulator plays
// on a pseudo-terminal, through the real serial code and the communication controller's bus; each
// sample goes to its channel's store and log file, and the run panel's channel views show the whole
// run. The day passes on a stepping clock: the engine's waits between its passes and the silences
// between frames cost nothing, so the run goes as fast as the exchanges, the logs and the views
// allow. At 4, 12 and 24 hours of run time the clock runs at real pace for a while (the engine then
// samples at its real period, the line keeps its real silences): the GUI thread's busy share (its
// processor time over the wall time) and the wait of an event posted to it are measured then. At the
// end: the resident memory, each channel's samples against the lines of its log file, and the time
// of a chart update with 100,000 and with all points of a channel in view.
//
// The instruments' reads keep their waits (20 ms before the answer is read, 20 ms after it), which
// pass on the stepping clock as run time: a sampling pass of 8 channels of 2 signals takes some 660 ms,
// and samples would come at that pace whatever the period set. By default the run has as many
// channels as a pass at the period can read (one at 100 ms), so that a day holds a sample every 100 ms,
// 864,000 points a signal; the bench says whether the period was kept, and fails when it was not.
//
//   bench_logger_day [--hours N] [--measure S] [--period-ms N] [--baud RATE] [--channels N]
//
// --hours: run time (24); --measure: seconds of each real-time stretch (10); --period-ms: the
// sample period (100); --baud: the line's bit rate (115200); --channels: 1 to 8 (1).

#include "BenchSupport.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "Clock.h"
#include "DateTime.h"
#include "DeviceModels.h"
#include "FormatSettings.h"
#include "InstrumentSimulator.h"
#include "SLanguageManager.h"
#include "TApplication.h"
#include "TDocDataLoggerProject.h"
#include "TSampleStore.h"
#include "TViewChannel.h"
#include "TViewLoggerContainer.h"
#include "deviceNew.h"

#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFile>
#include <QtCharts/QChartView>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

constexpr int kMostChannels = 8;

// The stepping clock of a day that cannot pass in real time, switched to real pace for the stretches
// that are measured: then its tick count and date run on with the wall clock from where the stepping
// left them, sleeps and line waits take their real time. Back to stepping, it keeps the time that
// passed meanwhile, so its time never goes back.
class DayClock : public platform::IClock
{
public:
    DayClock() { m_stepping.keepLineTimeReal(false); }
    quint32 tickCount() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stepping.tickCount() + (m_real ? quint32(m_since.elapsed()) : 0);
    }
    void sleepMs(unsigned ms) override
    {
        if (m_real)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        else
            m_stepping.sleepMs(ms);
    }
    QDateTime now() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_real ? m_stepping.now().addMSecs(m_since.elapsed()) : m_stepping.now();
    }
    bool waitForInput(int fd, int timeoutMs) override
    {
        return m_real ? IClock::waitForInput(fd, timeoutMs) : m_stepping.waitForInput(fd, timeoutMs);
    }
    void keepLineSilent(int fd, unsigned us) override
    {
        if (m_real)
            IClock::keepLineSilent(fd, us);
        else
            m_stepping.keepLineSilent(fd, us);
    }
    void setRealPace(bool on)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (on == m_real)
            return;
        if (on)
            m_since.start();
        else
            m_stepping.advance(quint64(m_since.elapsed()));
        m_real = on;
    }
    quint64 elapsedMs()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stepping.elapsedMs() + (m_real ? quint64(m_since.elapsed()) : 0);
    }

private:
    std::mutex m_lock;
    platform::SteppingClock m_stepping;
    QElapsedTimer m_since;
    std::atomic<bool> m_real{false};
};

// The median of the times of a chart update with the window [from, to] of the run.
double updateMs(TViewChannel *view, double from, double to, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        view->timeAxis()->setRange(platform::fromDateTime(from), platform::fromDateTime(to));
        QElapsedTimer timer;
        timer.start();
        view->RefreshChart();
        view->Chart2->grab();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

long lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long lines = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        lines += long(chunk.count('\n'));
    }
    return lines;
}

struct Mark {
    double hours = 0;
    long samples = 0;
    double busy = 0;
    bench::Latency latency;
    double residentMb = 0;
    long stretchSamples = 0;
};

} // namespace

int main(int argc, char **argv)
{
    double hours = 24;
    int measureSeconds = 10;
    int periodMs = 100;
    unsigned baud = 115200;
    int channelCount = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--hours"))
            hours = std::max(0.01, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--measure"))
            measureSeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--period-ms"))
            periodMs = std::max(20, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--baud"))
            baud = unsigned(std::max(1200, std::atoi(argv[i + 1])));
        else if (!std::strcmp(argv[i], "--channels"))
            channelCount = std::clamp(std::atoi(argv[i + 1]), 1, kMostChannels);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    platform::startProgramNumbers();
    bench::BenchProgramFolder folder;
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    DayClock clock;
    platform::ScopedClock useClock(&clock);
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    CDeviceContainer *container = CDeviceContainer::getInstance();
    registerDeviceModels(container->models());
    CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());

    // 8 Vireo controllers on one line, their flow following the set-point, their temperature drifting.
    sim::InstrumentSimulator simulator;
    sim::LiveValueDriver live(simulator);
    std::vector<bench::SavedInstrument> list;
    std::vector<QByteArray> serials;
    for (int i = 0; i < channelCount; ++i)
        serials.push_back(QByteArray::number(40030001 + i));
    for (int i = 0; i < channelCount; ++i)
        list.push_back({"4.4.12", i + 1, serials[size_t(i)].constData(), 4});
    if (!bench::addSavedInstruments(simulator, &live, list, QString(), nullptr))
        return 1;
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    live.start();
    bench::savePort(QStringLiteral("COM5"), QString::fromStdString(simulator.devicePath()), baud);
    CInterfaceSettings settings(QStringLiteral("COM5"));
    for (int i = 0; i < channelCount; ++i)
        if (!container->addDeviceFromSettings(true, i + 1, &settings, enumDeviceType::Vireo4,
                                              QString::fromLatin1(serials[size_t(i)]))) {
            std::fprintf(stderr, "instrument %d not listed\n", i + 1);
            return 1;
        }

    int status = 0;
    {
        CCommController bus(container);
        bus.startBusThread();
        TDocDataLoggerProject project;
        project.SetBus(&bus);
        project.ApplyDefaults(); // starts at once, no stop time
        project.SetFile(folder.path() + QStringLiteral("/Day.tprj"));
        QList<TDocDataLogger *> channels;
        for (int c = 0; c < channelCount; ++c) {
            TDocDataLogger *channel = project.AddChannel(QString::fromLatin1(serials[size_t(c)]));
            channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
            // both curves shown on the chart
            channel->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("FlowIst"), QStringLiteral("FlowIst"),
                                            0x0000FF, true));
            channel->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("Temperatur"),
                                            QStringLiteral("Temperatur"), 0xFF0000, true));
            channels << channel;
        }
        project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, double(periodMs) / platform::kMsPerDay);

        TViewLoggerContainer panel;
        panel.resize(1280, 1000);
        panel.SetDocument(&project);
        project.AddView(&panel);
        panel.RebuildChannelViews();
        panel.show();
        for (TViewChannel *view : panel.channelViews())
            view->SpeedButtonOldVisioModeClick(); // the whole run in view: the hardest case to draw

        std::vector<double> marks;
        for (double h : {4.0, 12.0, 24.0})
            if (h <= hours)
                marks.push_back(h);
        if (marks.empty() || marks.back() < hours)
            marks.push_back(hours);
        std::printf("run: %.2f h of run time sampled every %d ms by the data logger's engine: %d channels of 2 "
                    "signals (FlowIst, Temperatur) on %d simulated Vireo 4.4.12 instrument(s) at %u bit/s; "
                    "real-time stretches of %d s\n",
                    hours, periodMs, channelCount, channelCount, baud, measureSeconds);
        std::fflush(stdout);

        const long rssStart = bench::statusKb("VmRSS:");
        project.ClearAllValues();
        project.CreateLogFiles();
        QList<long> linesBefore;
        for (TDocDataLogger *channel : channels)
            linesBefore << std::max(0L, lineCount(channel->GetLogFileName()));
        const quint64 runStart = clock.elapsedMs();
        project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
        const auto runHours = [&] { return double(clock.elapsedMs() - runStart) / 3.6e6; };

        QElapsedTimer total;
        total.start();
        double fastSeconds = 0;
        std::vector<Mark> results;
        for (double mark : marks) {
            // to the mark on the stepping clock: the engine's waits pass at once
            QElapsedTimer fast;
            fast.start();
            QElapsedTimer told;
            told.start();
            while (runHours() < mark && project.IsRunActive()) {
                bench::runEventLoop(20);
                // the simulator's log of every request would outgrow what the program holds
                simulator.clearLog();
                if (told.elapsed() > 60000) {
                    told.restart();
                    std::fprintf(stderr, "%.2f h of run time, %d samples a channel, %.0f s\n", runHours(),
                                 channels.at(0)->GetValueCount(), total.elapsed() / 1000.0);
                }
            }
            fastSeconds += double(fast.elapsed()) / 1000.0;

            // the run goes on in real time: the engine samples at its period, the views draw as they would
            Mark m;
            m.hours = mark;
            const long before = channels.at(0)->GetValueCount();
            clock.setRealPace(true);
            bench::LatencyProbe probe;
            const double cpu0 = threadCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            probe.start();
            bench::runEventLoop(measureSeconds * 1000);
            probe.stop();
            m.busy = (threadCpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
            clock.setRealPace(false);
            simulator.clearLog();
            m.latency = probe.result();
            m.samples = channels.at(0)->GetValueCount();
            m.stretchSamples = m.samples - before;
            m.residentMb = double(bench::statusKb("VmRSS:")) / 1024.0;
            results.push_back(m);
            std::printf("at %5.2f h (%ld points a signal in view, %ld taken in the %d s stretch): GUI thread busy "
                        "%.1f %%, event wait median %.2f ms, p99 %.2f ms, max %.2f ms; %.1f MB resident\n",
                        mark, m.samples, m.stretchSamples, measureSeconds, m.busy * 100, m.latency.median,
                        m.latency.p99, m.latency.max, m.residentMb);
            std::fflush(stdout);
        }
        const double ranHours = runHours();
        const long perChannel = channels.at(0)->GetValueCount();
        // paused, the views keep what they show and the charts can be timed without new samples
        project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_PAUSED);
        while (project.IsBusGranted())
            bench::runEventLoop(20);
        bench::runEventLoop(200);
        const long rssEnd = bench::statusKb("VmRSS:");

        long missing = 0;
        long taken = 0;
        for (int c = 0; c < channelCount; ++c) {
            const long samples = channels.at(c)->GetValueCount();
            const long lines = lineCount(channels.at(c)->GetLogFileName()) - linesBefore.at(c);
            taken += samples;
            missing += std::abs(samples - lines);
            std::printf("channel %d (%s): %ld samples taken, %ld lines in its log\n", c + 1,
                        serials[size_t(c)].constData(), samples, lines);
        }
        std::printf("every sample reached its log: %s (%ld samples in all, %ld differ)\n", missing == 0 ? "yes" : "NO",
                    taken, missing);
        if (missing)
            status = 1;
        std::printf("run time %.2f h in %.1f s of wall time (%.1f s on the stepping clock, %.2f ms of wall time a "
                    "sampling pass); a sample every %.0f ms of run time on average (the period set: %d ms)\n",
                    ranHours, total.elapsed() / 1000.0, fastSeconds,
                    fastSeconds * 1000 / double(std::max(1L, perChannel)),
                    ranHours * 3.6e6 / double(std::max(1L, perChannel)), periodMs);
        // The period is kept when the samples came at it (within 2 %): else the day held fewer points.
        const double meanPeriodMs = ranHours * 3.6e6 / double(std::max(1L, perChannel));
        const bool periodKept = meanPeriodMs <= periodMs * 1.02;
        std::printf("the period was kept: %s (%ld points a signal; %.0f at the period)\n", periodKept ? "yes" : "NO",
                    perChannel, ranHours * 3.6e6 / periodMs);
        if (!periodKept)
            status = 1;
        std::printf("resident memory: %.1f MB at the start, %.1f MB at the end (peak %.1f MB)\n", rssStart / 1024.0,
                    rssEnd / 1024.0, std::max(rssEnd, bench::statusKb("VmHWM:")) / 1024.0);

        TViewChannel *view = panel.channelViews().at(0);
        if (perChannel > 0) {
            const double first = channels.at(0)->GetValue(0).GetX();
            const double last = channels.at(0)->GetValue(int(perChannel - 1)).GetX();
            // the window of the last 100,000 samples (or of all there are)
            const double from100k = channels.at(0)->GetValue(int(std::max(0L, perChannel - 100000))).GetX();
            const double in100k = updateMs(view, std::max(first, from100k), last, 15);
            const double inAll = updateMs(view, first, last, 15);
            std::printf("chart update with %ld points of a signal in view: %.2f ms (median of 15); %d points drawn\n",
                        std::min(perChannel, 100000L), in100k, view->pointsDrawn());
            std::printf("chart update with the whole run (%ld points of a signal) in view: %.2f ms\n", perChannel,
                        inAll);
        }
        project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
        std::size_t storeBytes = 0;
        for (TDocDataLogger *channel : channels)
            storeBytes += channel->ReadSamples([](const TSampleStore &store) { return store.HeapBytes(); });
        std::printf("the channels' sample stores: %.1f MB (%.1f bytes a channel sample)\n", storeBytes / 1048576.0,
                    double(storeBytes) / double(std::max(1L, taken)));
        std::printf("summary:");
        for (const Mark &m : results)
            std::printf(" %.2f h: busy %.1f %%, p99 %.2f ms;", m.hours, m.busy * 100, m.latency.p99);
        std::printf(" goal under 15 %% and 16 ms\n");
        project.RemoveView(&panel);
    }
    live.stop();
    CDeviceContainer::destroyInstance();
    simulator.stop();
    malloc_trim(0);
    return status;
}
