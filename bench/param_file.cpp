// The time to open a parameter file (*.tprm) of a generation-4 set by its number of lookup tables,
// up to the most an instrument of the kind holds, and the time per entry: a reader that takes each
// key in constant time keeps the time per entry flat as the file grows. Also the time to write the
// same file. The register map is one of the size of the generation's own (160 single, 25 per-table
// and 4 per-set registers); the median of five runs is given.
// Then the other readers by the size of their input, each with its time per item, which stays flat
// for a reader linear in its input: a production data file (*.dat) of 500 and 5,000 data sets and
// one of a single section of 2,000 and 20,000 keys, and a pressure logger project of 1,000 and
// 10,000 channels.

#include "BenchSupport.h"

#include "DatFile.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "TDocDataPresureLogger.h"
#include "TDocParamBackupCompare.h"
#include "TDocParamDumpDev.h"
#include "TDocParamDumpFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QList<TRegisterSetMb> registerMap()
{
    QList<TRegisterSetMb> list;
    int address = 100;
    auto add = [&](const QString &name, int id, enumCastType cast) {
        TRegisterSetMb r;
        r.registerName = name;
        r.orderId = enumOrderID(id);
        r.registerAddress = quint16(address++);
        r.registerCount = 2;
        r.castType = cast;
        r.compareRelevant = true;
        list.append(r);
    };
    add(QStringLiteral("LutCount"), OID_LutCount, CAST_UINT16_B);
    for (int i = 0; i < 159; ++i)
        add(QStringLiteral("Single%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i, CAST_FLOAT32);
    add(QStringLiteral("#LookupTicks"), OID_LookupTicks, CAST_INT16_ARRAY);
    for (int i = 0; i < 24; ++i)
        add(QStringLiteral("#Table%1").arg(i, 2, 10, QLatin1Char('0')), 2000 + i, CAST_FLOAT32);
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("##Set%1").arg(i), 3000 + i, CAST_FLOAT32);
    return list;
}

// The tick scale as an instrument holds it: (i - 127) * 256, ending at its register's top (32767),
// as the table upload ends it.
QString curveText()
{
    QString text;
    for (int i = 0; i < TDocParamDumpDev::kCurvePoints; ++i)
        text += QString::number(qMin((i - 127) * 256, 32767)) + QLatin1Char(';');
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toLatin1()) == text.size();
}

// The median time of three loads of a production data file, in milliseconds.
double datLoadMs(const QString &path)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        DatFile file(path);
        QElapsedTimer timer;
        timer.start();
        file.load();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// Production data files: data sets as the program writes them (ten points each), and one section
// of many keys.
void productionDataFiles(const QString &folder)
{
    std::printf("\nproduction data file (*.dat): load by data sets and by keys of one section\n");
    std::printf("%9s %9s %11s %12s %14s\n", "sections", "keys", "file kB", "load ms", "load us/item");
    const QString path = QDir(folder).filePath(QStringLiteral("bench.dat"));
    for (int sets : {500, 5000}) {
        QString text;
        for (int n = 0; n < sets; ++n) {
            text += QStringLiteral("[DATA%1]\r\n").arg(n);
            for (int c = 0; c < DATA::kNumberColumns; ++c)
                text += DATA::columnKey(c) + QStringLiteral("=1.5;2.5;3.5;4.5;5.5;6.5;7.5;8.5;9.5;10.5\r\n");
            text += QStringLiteral("Samples=10\r\nMode=Flow\r\nDate=12.05.2011\r\nOperatorName=bench\r\n");
        }
        if (!writeText(path, text))
            return;
        const double ms = datLoadMs(path);
        std::printf("%9d %9d %11.0f %12.1f %14.2f\n", sets, sets * (DATA::kNumberColumns + 4),
                    double(QFileInfo(path).size()) / 1024.0, ms, 1000.0 * ms / sets);
    }
    for (int keys : {2000, 20000}) {
        QString text = QStringLiteral("[DATA0]\r\n");
        for (int k = 0; k < keys; ++k)
            text += QStringLiteral("Key%1=%2\r\n").arg(k).arg(k * 0.5);
        if (!writeText(path, text))
            return;
        const double ms = datLoadMs(path);
        std::printf("%9d %9d %11.0f %12.1f %14.2f\n", 1, keys, double(QFileInfo(path).size()) / 1024.0, ms,
                    1000.0 * ms / keys);
    }
}

// Pressure logger projects of many channels of one signal each, as the program saves them.
void pressureProjects(const QString &folder)
{
    std::printf("\npressure logger project (*.tprj): open by channels\n");
    std::printf("%9s %11s %12s %17s\n", "channels", "file kB", "open ms", "open us/channel");
    for (int channels : {1000, 10000}) {
        const QString path = QDir(folder).filePath(QStringLiteral("bench%1.tprj").arg(channels));
        {
            TDocDataPresureLogger project;
            project.Open(QString());
            const TSignalSetup pressure(QStringLiteral("0"), QStringLiteral("Pressure"), QStringLiteral("Druck"), 0xFF,
                                        true);
            for (int c = 0; c < channels; ++c)
                if (TDocDataLoggerPressure *channel = project.AddChannel(QString::number(60000000 + c)))
                    channel->AddSignal(pressure);
            project.SetFile(path);
            project.SetModified(true);
            project.Save();
        }
        std::vector<double> times;
        int read = 0;
        for (int run = 0; run < 3; ++run) {
            TDocDataPresureLogger project;
            QElapsedTimer timer;
            timer.start();
            project.Open(path);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            read = project.GetChannelCount();
        }
        if (read != channels) {
            std::printf("the project of %d channels opened with %d\n", channels, read);
            continue;
        }
        std::printf("%9d %11.0f %12.1f %17.2f\n", channels, double(QFileInfo(path).size()) / 1024.0, median(times),
                    1000.0 * median(times) / channels);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::startProgramNumbers();
    bench::BenchProgramFolder folder;
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    SLanguageManager::setLanguage(QStringLiteral("DE"));

    const QList<TRegisterSetMb> registers = registerMap();
    const TParamSetRegisters groups = TDocParamDumpDev::SplitRegisters(registers);
    const QString curve = curveText();
    std::printf("parameter file of a generation-4 set: open and save by lookup tables\n");
    std::printf("%7s %9s %11s %12s %12s %11s\n", "tables", "entries", "file kB", "open ms", "open us/entry", "save ms");
    const int most = TDocParamDumpDev::MaxTables(enumDeviceType::Vireo4);
    for (int tables : {1, 10, 25, 50, most}) {
        TDocParamBackupCompare doc;
        TDocParamDumpFile out(&doc, QDir(folder.path()).filePath(QStringLiteral("bench.tprm")),
                              QStringLiteral("40012345"));
        TDevParams params;
        for (const TRegisterSetMb &r : groups.single)
            params.append(TDocParamDumpDev::MakeEntry(
                r, r.orderId == OID_LutCount ? QString::number(tables) : QStringLiteral("12.5"), -1, -1));
        for (int t = 1; t <= tables; ++t) {
            for (const TRegisterSetMb &r : groups.perTable)
                params.append(TDocParamDumpDev::MakeEntry(
                    r, r.orderId == OID_LookupTicks ? curve : QStringLiteral("0.25"), t, -1));
            for (int s = 0; s < TDocParamDumpDev::kPidSets; ++s)
                for (const TRegisterSetMb &r : groups.perSet)
                    params.append(TDocParamDumpDev::MakeEntry(r, QStringLiteral("3.75"), t, s));
        }
        out.SetParams(params);
        out.SetPropertyByName(QStringLiteral("DeviceType"), 4);
        std::vector<double> saves, opens;
        int entries = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            out.SetModified(true);
            timer.start();
            out.Save();
            saves.push_back(double(timer.nsecsElapsed()) / 1e6);
            TDocParamDumpFile *in = doc.AddFileDump(out.GetPropertyText(QStringLiteral("Path")),
                                                    QStringLiteral("40012345"), false);
            in->SetRegisterSource(enumDeviceType::Vireo4, registers);
            timer.start();
            const bool read = in->Open(out.GetPropertyText(QStringLiteral("Path")));
            opens.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!read) {
                std::printf("the file of %d tables was not read: %s\n", tables, qPrintable(in->ReadFailure()));
                return 1;
            }
            entries = in->Count();
        }
        const QFileInfo info(out.GetPropertyText(QStringLiteral("Path")));
        std::printf("%7d %9d %11.0f %12.1f %12.2f %11.1f\n", tables, entries, double(info.size()) / 1024.0,
                    median(opens), 1000.0 * median(opens) / entries, median(saves));
    }
    productionDataFiles(folder.path());
    pressureProjects(folder.path());
    return 0;
}
