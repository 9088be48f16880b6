// A day-long data-logger run as the views see it: 8 channels of 2 signals sampled every 100 ms
// (864,000 samples a channel at 24 hours), fed through the channels with their log lines written to
// the channels' real log files, the stepping clock standing in for the day, and shown by the run
// panel's channel views with the whole run in view. At 4, 12 and 24 hours the run goes on in real
// time for a while, the samples coming from a thread of their own as from the sampling engine: the
// GUI thread's busy share and the wait of an event posted to it are measured then. Prints the
// resident memory, whether every sample reached its log file, and the time of a chart update with
// 100,000 and with all points of a channel in view. --hours N shortens or lengthens the run,
// --measure S sets the seconds of each real-time stretch.

#include "BenchSupport.h"

#include "Clock.h"
#include "DateTime.h"
#include "SLanguageManager.h"
#include "TApplication.h"
#include "TDocDataLoggerProject.h"
#include "TSampleStore.h"
#include "TViewChannel.h"
#include "TViewLoggerContainer.h"

#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFile>
#include <QtCharts/QChartView>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

constexpr int kChannels = 8;
constexpr int kPeriodMs = 100;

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
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

TDataLogValue sampleAt(platform::TDateTime x, long s, int c)
{
    TDataLogValue sample;
    sample.SetX(x);
    sample.SetY(QStringLiteral("Temperatur"), QString::number(20 + (s + c) % 500 / 100.0));
    sample.SetY(QStringLiteral("VentilAuslastung"), QString::number((s * 7 + c) % 1000 / 10.0));
    return sample;
}

long lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long lines = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        lines += chunk.count('\n');
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    double hours = 24;
    int measureSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--hours"))
            hours = std::max(0.1, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--measure"))
            measureSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    bench::BenchProgramFolder folder;
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    SLanguageManager::setLanguage(QStringLiteral("DE"));

    const long samples = long(hours * 3600 * 1000 / kPeriodMs);
    const long rssStart = bench::statusKb("VmRSS:");

    TDocDataLoggerProject project;
    project.ApplyDefaults();
    project.SetFile(folder.path() + QStringLiteral("/Day.tprj"));
    QList<TDocDataLogger *> channels;
    for (int c = 0; c < kChannels; ++c) {
        TDocDataLogger *channel = project.AddChannel(QStringLiteral("7000000%1").arg(c + 1));
        channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
        channel->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("Temperatur"), QStringLiteral("Temperatur"),
                                        0x0000FF, true));
        channel->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("VentilAuslastung"),
                                        QStringLiteral("VentilAuslastung"), 0xFF0000, true));
        channels << channel;
    }
    project.ClearAllValues();
    project.CreateLogFiles();
    QList<long> linesBefore;
    for (TDocDataLogger *channel : channels)
        linesBefore << std::max(0L, lineCount(channel->GetLogFileName()));
    TViewLoggerContainer panel;
    panel.resize(1280, 1000);
    panel.SetDocument(&project);
    project.AddView(&panel);
    panel.RebuildChannelViews();
    panel.show();
    for (TViewChannel *view : panel.channelViews())
        view->SpeedButtonOldVisioModeClick(); // the whole run in view: the hardest case to draw

    const platform::TDateTime first = platform::nowDateTime();
    long s = 0;
    long added = 0;
    QElapsedTimer feed;
    feed.start();
    double feedSeconds = 0;
    std::vector<double> marks;
    for (double h : {4.0, 12.0, 24.0})
        if (h <= hours)
            marks.push_back(h);
    if (marks.empty() || marks.back() < hours)
        marks.push_back(hours);
    std::printf("run: %.1f h at %d ms, %d channels of 2 signals, %ld samples a channel; real-time stretches of %d s\n",
                hours, kPeriodMs, kChannels, samples, measureSeconds);
    for (double mark : marks) {
        // to the mark at full speed, the log lines written in blocks as a sampling pass writes them
        const long until = long(mark * 3600 * 1000 / kPeriodMs);
        QElapsedTimer fast;
        fast.start();
        while (s < until) {
            const long block = std::min(600L, until - s);
            std::vector<TDataLogValues> perChannel(kChannels);
            for (long k = 0; k < block; ++k, ++s) {
                const platform::TDateTime x = platform::nowDateTime();
                for (int c = 0; c < kChannels; ++c)
                    perChannel[std::size_t(c)].push_back(sampleAt(x, s, c));
                clock.advance(kPeriodMs);
            }
            for (int c = 0; c < kChannels; ++c)
                channels.at(c)->AddLoggedValues(perChannel[std::size_t(c)], true);
            added += block;
            QCoreApplication::processEvents(); // the redraws the views asked for, as the GUI would
        }
        feedSeconds += fast.elapsed() / 1000.0;

        // the run goes on in real time: a pass of the engine's thread every period
        std::atomic<bool> running{true};
        std::atomic<long> next{s};
        std::thread engine([&] {
            QElapsedTimer since;
            since.start();
            long pass = 0;
            while (running) {
                const long due = pass * kPeriodMs;
                const long wait = due - long(since.elapsed());
                if (wait > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
                const long at = next++;
                const platform::TDateTime x = platform::nowDateTime();
                for (int c = 0; c < kChannels; ++c)
                    channels.at(c)->AddLoggedValue(sampleAt(x, at, c), true);
                clock.advance(kPeriodMs);
                ++pass;
            }
        });
        bench::LatencyProbe probe;
        const double cpu0 = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        probe.start();
        bench::runEventLoop(measureSeconds * 1000);
        probe.stop();
        const double busy = (threadCpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
        running = false;
        engine.join();
        QCoreApplication::processEvents();
        added += next - s;
        s = next;
        const bench::Latency l = probe.result();
        std::printf("at %4.1f h (%ld points a signal in view): GUI thread busy %.1f %%, event wait median %.2f ms, "
                    "p99 %.2f ms, max %.2f ms; %.1f MB resident\n",
                    mark, s, busy * 100, l.median, l.p99, l.max, bench::statusKb("VmRSS:") / 1024.0);
        std::fflush(stdout);
    }
    const long rssEnd = bench::statusKb("VmRSS:");

    long missing = 0;
    for (int c = 0; c < kChannels; ++c) {
        const long lines = lineCount(channels.at(c)->GetLogFileName()) - linesBefore.at(c);
        missing += added - lines;
        if (lines != added)
            std::printf("channel %d: %ld samples, %ld lines in its log\n", c + 1, added, lines);
    }
    std::printf("every sample reached its log: %s (%ld samples a channel, %ld lines missing in all)\n",
                missing == 0 ? "yes" : "NO", added, missing);

    TViewChannel *view = panel.channelViews().at(0);
    const double last = platform::nowDateTime();
    const double span100k = 100000.0 * kPeriodMs / platform::kMsPerDay;
    const double in100k = updateMs(view, std::max(first, last - span100k), last, 15);
    const double inAll = updateMs(view, first, last, 15);

    std::printf("feeding the samples at full speed: %.1f s (%.1f us a channel sample)\n", feedSeconds,
                feedSeconds * 1e6 / double(std::max(1L, added) * kChannels));
    std::printf("resident memory: %.1f MB at the start, %.1f MB at the end (peak %.1f MB)\n", rssStart / 1024.0,
                rssEnd / 1024.0, std::max(rssEnd, bench::statusKb("VmHWM:")) / 1024.0);
    std::printf("chart update with %ld points of a signal in view: %.2f ms (median of 15); %d points drawn\n",
                std::min(added, 100000L), in100k, view->pointsDrawn());
    std::printf("chart update with the whole run (%ld points of a signal) in view: %.2f ms\n", added, inAll);

    // what the channels' samples take on their own
    std::size_t storeBytes = 0;
    for (TDocDataLogger *channel : channels)
        storeBytes += channel->ReadSamples([](const TSampleStore &store) { return store.HeapBytes(); });
    std::printf("the channels' sample stores: %.1f MB (%.1f bytes a channel sample)\n", storeBytes / 1048576.0,
                double(storeBytes) / double(std::max(1L, added) * kChannels));
    const long before = bench::statusKb("VmRSS:");
    project.ClearAllValues();
    QCoreApplication::processEvents();
    malloc_trim(0); // hand the freed heap back, so that the figure shows it
    std::printf("resident memory after the channels let go of their samples: %.1f MB (%.1f MB less)\n",
                bench::statusKb("VmRSS:") / 1024.0, (before - bench::statusKb("VmRSS:")) / 1024.0);
    return 0;
}
