// A day-long recording opened and saved: a data-logger project of one channel of 2 signals and a
// pressure logger recording of one channel of 4 signals, each holding a day of samples at 100 ms
// (--samples N, 864,000 by default). The recording is made by the program (its channels take the
// samples as a run's would) and saved; then it is opened again by a project of its kind, as the user
// opens it. Reported for each: the file's size; the time to open it against the time to read the
// file's lines alone (the least an open can take), in rounds of the two one after the other (--rounds
// N, 5 by default), each round's ratio and their median, least and most; the memory an open and a
// save take at their peak above what the process held before, against what the channels' sample
// stores hold once open. The machine's load is printed at the start and at the end.
//
//   bench_recording_open [--samples N] [--rounds N]

#include "BenchSupport.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TApplication.h"
#include "TDocDataLoggerProject.h"
#include "TDocDataPresureLogger.h"
#include "TSampleStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The process's resident memory now, in kB, with the peak counted anew from here.
long restartPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return bench::statusKb("VmRSS:");
}

long peakKb() { return bench::statusKb("VmHWM:"); }

// The time to read the file's lines into text and nothing else, as a plain program reads a text
// file line by line, in ms.
double linesMs(const QString &path, long &lines)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Latin1);
    lines = 0;
    QString line;
    while (in.readLineInto(&line))
        ++lines;
    return double(timer.nsecsElapsed()) / 1e6;
}

void printLoad(const char *when)
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load %s: %s", when, load.readAll().constData());
}

template <class TProject>
std::size_t storeBytes(TProject &project)
{
    std::size_t bytes = 0;
    for (int c = 0; c < project.GetChannelCount(); ++c)
        bytes += project.GetChannel(c)->ReadSamples([](const TSampleStore &store) { return store.HeapBytes(); });
    return bytes;
}

// A day of samples: the values move as a recording's do, with one to three decimals.
template <class TChannel>
void fill(TChannel *channel, const QStringList &signalNames, long samples)
{
    const double start = 45300.0;
    TDataLogValues batch;
    for (long s = 0; s < samples; ++s) {
        TDataLogValue sample;
        sample.SetX(start + double(s) * 100.0 / platform::kMsPerDay);
        for (int i = 0; i < signalNames.size(); ++i)
            sample.SetY(signalNames.at(i),
                        pointToDecimalSeparator(QString::number(double((s * 37 + i * 101) % 100000) / 1000.0)));
        batch << sample;
        if (batch.size() == 10000 || s + 1 == samples) {
            channel->AddLoggedValues(batch, false);
            batch.clear();
        }
    }
}

struct Round {
    double linesMs = 0, openMs = 0;
    double ratio() const { return openMs / linesMs; }
};

struct Figures {
    double fileMb = 0, storeMb = 0, openPeakMb = 0, savePeakMb = 0;
    long lines = 0, samples = 0;
    std::vector<Round> rounds;
};

void print(const char *what, const Figures &f)
{
    std::printf("%s: a file of %.1f MB, %ld lines, %ld samples a channel read\n", what, f.fileMb, f.lines, f.samples);
    std::vector<double> ratios;
    for (const Round &r : f.rounds) {
        std::printf("  open %.0f ms; reading its lines alone %.0f ms; ratio %.2f\n", r.openMs, r.linesMs, r.ratio());
        ratios.push_back(r.ratio());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  ratio of %zu rounds: median %.2f, least %.2f, most %.2f (goal at most 2)\n", ratios.size(),
                ratios[ratios.size() / 2], ratios.front(), ratios.back());
    std::printf("  sample stores %.1f MB; peak above the start while opening %.1f MB, ratio %.2f; while saving "
                "%.1f MB, ratio %.2f (goal under 2)\n",
                f.storeMb, f.openPeakMb, f.openPeakMb / f.storeMb, f.savePeakMb, f.savePeakMb / f.storeMb);
}

template <class TProject>
bool measure(TProject &made, const QString &file, int rounds, Figures &f)
{
    constexpr double kMb = 1024.0;
    long start = restartPeak();
    if (!made.SaveAs(file))
        return false;
    f.savePeakMb = double(peakKb() - start) / kMb;
    f.fileMb = double(QFileInfo(file).size()) / 1048576.0;
    // The file was just written, so both read it from the system's cache.
    for (int i = 0; i < rounds; ++i) {
        Round r;
        r.linesMs = linesMs(file, f.lines);
        if (r.linesMs <= 0)
            return false;
        TProject project;
        project.ApplyDefaults();
        start = restartPeak();
        QElapsedTimer timer;
        timer.start();
        const bool opened = project.Open(file);
        r.openMs = double(timer.nsecsElapsed()) / 1e6;
        f.openPeakMb = std::max(f.openPeakMb, double(peakKb() - start) / kMb);
        if (!opened || project.GetChannelCount() != 1)
            return false;
        f.samples = project.GetChannel(0)->GetValueCount();
        f.storeMb = double(storeBytes(project)) / 1048576.0;
        f.rounds.push_back(r);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    long samples = 864000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--samples"))
            samples = std::max(1L, std::atol(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    platform::startProgramNumbers();
    bench::BenchProgramFolder folder;
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    platform::ScopedFormatSettings separators(QLatin1Char(','), QLatin1Char('.'));
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    int status = 0;
    printLoad("at the start");
    {
        TDocDataLoggerProject made;
        made.ApplyDefaults();
        TDocDataLogger *channel = made.AddChannel(QStringLiteral("40000001"));
        const QStringList names = {QStringLiteral("FlowIst"), QStringLiteral("Temperatur")};
        for (const QString &name : names)
            channel->AddSignalByName(name);
        fill(channel, names, samples);
        Figures f;
        if (measure(made, folder.path() + QStringLiteral("/Day.tprj"), rounds, f))
            print("data-logger project, 1 channel of 2 signals", f);
        else {
            std::fprintf(stderr, "the data-logger project was not saved and opened again\n");
            status = 1;
        }
    }
    {
        TDocDataPresureLogger made;
        made.ApplyDefaults();
        TDocDataLoggerPressure *channel = made.AddChannel(QStringLiteral("40000002"));
        const QStringList names = {QStringLiteral("FlowIst"), QStringLiteral("Press_Ist"),
                                   QStringLiteral("Press_Setpoint"), QStringLiteral("Ventilstrom")};
        for (const QString &name : names)
            channel->AddSignalByName(name);
        fill(channel, names, samples);
        Figures f;
        if (measure(made, folder.path() + QStringLiteral("/Day.tprs"), rounds, f))
            print("pressure recording, 1 channel of 4 signals", f);
        else {
            std::fprintf(stderr, "the pressure recording was not saved and opened again\n");
            status = 1;
        }
    }
    printLoad("at the end");
    std::printf("(a comma as the decimal separator; figures of one run, on a machine that may be busy)\n");
    return status;
}
