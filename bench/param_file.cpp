// The time to open a parameter file (*.tprm) of a generation-4 set by its number of lookup tables,
// up to the most an instrument of the kind holds, and the time per entry: a reader that takes each
// key in constant time keeps the time per entry flat as the file grows. Also the time to write the
// same file. The register map is one of the size of the generation's own (160 single, 25 per-table
// and 4 per-set registers); the median of five runs is given.

#include "BenchSupport.h"

#include "SLanguageManager.h"
#include "TDocParamBackupCompare.h"
#include "TDocParamDumpDev.h"
#include "TDocParamDumpFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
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

QString curveText()
{
    QString text;
    for (int i = 0; i < TDocParamDumpDev::kCurvePoints; ++i)
        text += QString::number((i - 127) * 256) + QLatin1Char(';');
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    return 0;
}
