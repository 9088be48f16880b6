// The bus search on a line with one simulated Vireo instrument (wire time of the baud rate emulated):
// the time an address costs when nothing answers (the port's receive time-out) and when the
// instrument answers, the time of the whole search, and the wire time of the same questions.
// By default the scan is stopped after --addresses addresses and the whole search is reckoned from
// the figures; --full runs all 248 addresses (about four minutes).
//
//   bench_bus_search [--addresses N] [--baud RATE] [--full]

#include "AppPaths.h"
#include "BenchSupport.h"
#include "CDeviceContainer.h"
#include "CDeviceFactory.h"
#include "CException.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "DeviceDbImage.h"
#include "DeviceModels.h"
#include "FormatSettings.h"
#include "StaticIniFile.h"
#include "TApplication.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int addresses = 12;
    unsigned baud = 9600;
    bool full = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--full"))
            full = true;
        else if (!std::strcmp(argv[i], "--addresses") && i + 1 < argc)
            addresses = std::max(3, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--baud") && i + 1 < argc)
            baud = unsigned(std::atoi(argv[++i]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    platform::startProgramNumbers();
    bench::PrintingUi ui;
    platform::ScopedUiService useUi(&ui);
    const QString programFolder =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath();
    // The bench stands in for the program file beside Resources/.
    platform::setProgramFilePath(programFolder + QStringLiteral("/Trelvan"));
    QDir::setCurrent(programFolder);
    registerDeviceModels(CDeviceContainer::getInstance()->models());
    CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());

    // The instrument answers at address 1, the second address asked.
    sim::InstrumentSimulator simulator;
    const int bitsPerCharacter = 11;
    simulator.setBaudRate(baud, bitsPerCharacter);
    sim::DbInstrument instrument;
    QString dbError;
    if (!sim::buildDbInstrument(programFolder, QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"), &instrument,
                                &dbError)) {
        std::fprintf(stderr, "instrument: %s\n", qPrintable(dbError));
        return 1;
    }
    simulator.addSlave(instrument.image);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    QTemporaryDir folder;
    staticIniFile().setFileName(folder.filePath(QStringLiteral("Trelvan.INI")));
    staticIniFile().writeString(QStringLiteral("COM1"), QStringLiteral("Device"),
                                QString::fromStdString(simulator.devicePath()));
    staticIniFile().writeString(QStringLiteral("COM1"), QStringLiteral("baudRate"), QString::number(baud));
    CInterfaceSettings settings(QStringLiteral("COM1"));

    CDeviceContainer *container = CDeviceContainer::getInstance();
    // The time at which each address was asked, from the search's status texts.
    QList<qint64> askedAt;
    QElapsedTimer clock;
    TDeviceContainerHost host;
    host.setStatusText = [&](int, const QString &, const QList<TTextNo> &numbers) {
        if (numbers == QList<TTextNo>{textNo(361), textNo(362)}) {
            askedAt << clock.nsecsElapsed();
            if (!full && askedAt.size() > addresses)
                container->abortSearch();
        }
    };
    container->setHost(host);
    clock.start();
    const bool ran = container->searchDevices(&settings, 1, false);
    const double searchMs = clock.nsecsElapsed() / 1e6;
    if (!ran || container->getDeviceCount() != 1) {
        std::fprintf(stderr, "the search did not list the instrument (ran %d, listed %d, asked %d)\n", int(ran),
                     container->getDeviceCount(), int(askedAt.size()));
        return 1;
    }

    // askedAt[0] address 247 (silent), [1] address 1 (answers), [2..] silent addresses
    const double foundMs = (askedAt[2] - askedAt[1]) / 1e6;
    double silentMs = (askedAt[1] - askedAt[0]) / 1e6;
    int silentCount = 1;
    for (int i = 3; i < askedAt.size(); ++i, ++silentCount)
        silentMs += (askedAt[i] - askedAt[i - 1]) / 1e6;
    silentMs /= silentCount;
    const double listMs = searchMs - askedAt.last() / 1e6 - silentMs;
    const double charMs = 1000.0 * bitsPerCharacter / baud;
    // serial number question: request 8 bytes, answer 9; firmware word: request 8, answer 7
    const double wireAddress = 17 * charMs;
    const double wireSearch = 248 * wireAddress + 15 * charMs;

    std::printf("baud rate %u, %d addresses asked%s\n", baud, int(askedAt.size()), full ? " (whole search)" : "");
    std::printf("silent address: %.0f ms (wire time of the question alone %.1f ms)\n", silentMs, 8 * charMs);
    std::printf("answering instrument: %.0f ms (serial number and firmware word; wire time %.1f ms)\n", foundMs,
                wireAddress + 15 * charMs);
    std::printf("listing the instrument found (its object and register map): %.0f ms\n", listMs);
    if (full)
        std::printf("whole search: %.1f s\n", searchMs / 1000);
    else
        std::printf("whole search reckoned: %.1f s (246 silent addresses, one answering, the listing)\n",
                    (246 * silentMs + foundMs + listMs) / 1000);
    std::printf("wire time of a whole search if every address answered: %.1f s\n", wireSearch / 1000);
    CDeviceContainer::destroyInstance();
    simulator.stop();
    return 0;
}
