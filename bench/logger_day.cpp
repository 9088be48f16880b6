// A day-long data-logger run as the views see it: 8 channels of 2 signals sampled every 100 ms
// (864,000 samples a channel at 24 hours), fed through the channels as the engine adds them, with the
// stepping clock standing in for the day, and shown by the run panel's channel views. Prints the
// resident memory at the end (with the part of it the channels' samples take), the time the views
// took per sample, and the time of a chart update (the thinned redraw and a paint of the chart) with
// 100,000 and with all points of a channel in view. --hours N shortens or lengthens the run.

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
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    double hours = 24;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--hours"))
            hours = std::max(0.1, std::atof(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    bench::BenchProgramFolder folder;
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    platform::SteppingClock clock;
    platform::ScopedClock useClock(&clock);
    SLanguageManager::setLanguage(QStringLiteral("DE"));

    constexpr int kChannels = 8;
    constexpr int kPeriodMs = 100;
    const long samples = long(hours * 3600 * 1000 / kPeriodMs);
    const long rssStart = bench::statusKb("VmRSS:");

    TDocDataLoggerProject project;
    project.ApplyDefaults();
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
    TViewLoggerContainer panel;
    panel.resize(1280, 1000);
    panel.SetDocument(&project);
    project.AddView(&panel);
    panel.RebuildChannelViews();
    panel.show();
    for (TViewChannel *view : panel.channelViews())
        view->SpeedButtonOldVisioModeClick(); // the whole run in view: the hardest case to draw

    const QString keyT = QStringLiteral("Temperatur"), keyV = QStringLiteral("VentilAuslastung");
    const platform::TDateTime first = platform::nowDateTime();
    QElapsedTimer feed;
    feed.start();
    for (long s = 0; s < samples; ++s) {
        const platform::TDateTime x = platform::nowDateTime();
        for (int c = 0; c < kChannels; ++c) {
            TDataLogValue sample;
            sample.SetX(x);
            sample.SetY(keyT, QString::number(20 + (s + c) % 500 / 100.0));
            sample.SetY(keyV, QString::number((s * 7 + c) % 1000 / 10.0));
            channels.at(c)->AddLoggedValue(sample, false);
        }
        clock.advance(kPeriodMs);
        if (s % 600 == 0)
            QCoreApplication::processEvents(); // the redraws the views asked for, as the GUI would
        if (s % 36000 == 0 && s > 0)
            std::fprintf(stderr, "%.1f h, %.1f MB\n", s / 36000.0, bench::statusKb("VmRSS:") / 1024.0);
    }
    QCoreApplication::processEvents();
    const double feedSeconds = feed.elapsed() / 1000.0;
    const long rssEnd = bench::statusKb("VmRSS:");

    TViewChannel *view = panel.channelViews().at(0);
    const double last = platform::nowDateTime();
    const double span100k = 100000.0 * kPeriodMs / platform::kMsPerDay;
    const double in100k = updateMs(view, std::max(first, last - span100k), last, 15);
    const double inAll = updateMs(view, first, last, 15);

    std::printf("run: %.1f h at %d ms, %d channels of 2 signals, %ld samples a channel\n", hours, kPeriodMs, kChannels,
                samples);
    std::printf("feeding the samples through the views: %.1f s (%.1f us a channel sample)\n", feedSeconds,
                feedSeconds * 1e6 / double(samples * kChannels));
    std::printf("resident memory: %.1f MB at the start, %.1f MB at the end (peak %.1f MB)\n", rssStart / 1024.0,
                rssEnd / 1024.0, std::max(rssEnd, bench::statusKb("VmHWM:")) / 1024.0);
    std::printf("chart update with %ld points of a signal in view: %.2f ms (median of 15); %d points drawn\n",
                std::min(samples, 100000L), in100k, view->pointsDrawn());
    std::printf("chart update with the whole run (%ld points of a signal) in view: %.2f ms\n", samples, inAll);

    // what the channels' samples take on their own
    std::size_t storeBytes = 0;
    for (TDocDataLogger *channel : channels)
        storeBytes += channel->ReadSamples([](const TSampleStore &store) { return store.HeapBytes(); });
    std::printf("the channels' sample stores: %.1f MB (%.1f bytes a channel sample)\n", storeBytes / 1048576.0,
                double(storeBytes) / double(samples * kChannels));
    const long before = bench::statusKb("VmRSS:");
    project.ClearAllValues();
    QCoreApplication::processEvents();
    malloc_trim(0); // hand the freed heap back, so that the figure shows it
    std::printf("resident memory after the channels let go of their samples: %.1f MB (%.1f MB less)\n",
                bench::statusKb("VmRSS:") / 1024.0, (before - bench::statusKb("VmRSS:")) / 1024.0);
    return 0;
}
