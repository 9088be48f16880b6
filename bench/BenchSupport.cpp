/*
 * Support code for benches that run the program against simulated instruments without a user. A
 * bench folder redirects the program's paths and settings file, instruments built from the device
 * database go onto a simulator and into those settings, and helpers then find and click controls
 * in the window. The latency probe posts timed events from its own thread and collects their waits
 * in the GUI thread, so its stop has to run the event loop. The settings helpers write through the
 * shared staticIniFile(), so the folder must be constructed before they are used.
 */
#include "BenchSupport.h"

#include "AppPaths.h"
#include "InstrumentSimulator.h"
#include "StaticIniFile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {

platform::MsgAnswer PrintingUi::messageBox(QWidget *, const QString &text, const QString &caption, platform::MsgButtons,
                                           platform::MsgIcon)
{
    // Messages go to stderr, which keeps them apart from the figures printed on stdout.
    std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    return platform::MsgAnswer::Ok;
}

void runEventLoop(int ms)
{
    // The nested loop keeps handling events while the caller waits; a handler still running when
    // the timer is due delays the return beyond ms.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The clock is started once and not restarted, so the poster thread and the GUI thread can both
// read it as a common time base.
LatencyProbe::LatencyProbe() { m_clock.start(); }

LatencyProbe::~LatencyProbe() { stop(); }

void LatencyProbe::start()
{
    // A former run must end first: assigning to a thread that is still joinable terminates the
    // process, and late events would add their waits to the new run.
    stop();
    m_waits.clear();
    m_posting = true;
    m_poster = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (m_posting) {
            const qint64 posted = m_clock.nsecsElapsed();
            // Counted before posting, so stop() cannot see zero while an event is on its way.
            ++m_inFlight;
            QMetaObject::invokeMethod(
                qApp,
                [this, posted] {
                    m_waits.push_back((m_clock.nsecsElapsed() - posted) / 1e6);
                    --m_inFlight;
                },
                Qt::QueuedConnection);
            // The deadline advances from the previous deadline, not from now, so the time spent
            // posting does not stretch the 5 ms interval.
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);
        }
    });
}

void LatencyProbe::stop()
{
    if (!m_poster.joinable())
        return;
    m_posting = false;
    m_poster.join();
    QElapsedTimer waited;
    waited.start();
    // The events are handled in the GUI thread, so this wait must run its event loop; merely
    // sleeping here would leave them queued. It gives up after 60 s.
    while (m_inFlight > 0 && waited.elapsed() < 60000)
        runEventLoop(10);
}

Latency LatencyProbe::result() const
{
    if (m_waits.empty())
        return {};
    std::vector<double> waits = m_waits;
    std::sort(waits.begin(), waits.end());
    // Takes the sample at rank q without interpolating: of 150 sorted waits the median is index 75
    // and the 99th percentile index 148 (148.5 cut down). The min keeps the index inside the list.
    auto at = [&](double q) { return waits[std::min(waits.size() - 1, size_t(q * double(waits.size())))]; };
    return {at(0.5), at(0.99), waits.back(), waits.size()};
}

void printLatency(const char *what, const Latency &l)
{
    std::printf("%s: an event posted to the GUI thread waits %.1f ms (median), %.1f ms (99th percentile), "
                "%.1f ms (longest) over %zu events\n",
                what, l.median, l.p99, l.max, l.samples);
}

QString BenchProgramFolder::builtFolder()
{
    // Needs the application object to exist. The canonical path has the ".." resolved, and is
    // empty if the folder does not exist.
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath();
}

BenchProgramFolder::BenchProgramFolder()
{
    QFile::link(builtFolder() + QStringLiteral("/Resources"), m_dir.filePath(QStringLiteral("Resources")));
    // The bench stands in for the program file; the settings file lies beside it.
    platform::setProgramFilePath(m_dir.filePath(QStringLiteral("Trelvan")));
    QDir::setCurrent(m_dir.path());
    // Asked for only after the program file path is set, so that the settings land in the
    // temporary folder.
    staticIniFile().setFileName(platform::settingsFilePath());
}

int registerOf(const sim::DbInstrument &instrument, int orderId)
{
    for (const TRegisterDefinition &d : instrument.registers)
        if (int(d.reg.orderId) == orderId)
            return d.reg.registerAddress;
    return -1;
}

bool setParameter(sim::InstrumentSimulator &simulator, const sim::DbInstrument &instrument, int orderId,
                  const QString &text)
{
    // The first definition with the order id decides. The result is false both when there is none
    // and when the text cannot be encoded for its type.
    for (const TRegisterDefinition &d : instrument.registers) {
        if (int(d.reg.orderId) != orderId)
            continue;
        std::vector<uint16_t> words;
        if (!sim::encodeCastValue(d.reg.castType, text, d.reg.registerCount, &words))
            return false;
        simulator.setRegisters(instrument.image.address, d.reg.registerAddress, words);
        return true;
    }
    return false;
}

bool addSavedInstruments(sim::InstrumentSimulator &simulator, sim::LiveValueDriver *live,
                         const std::vector<SavedInstrument> &list, const QString &port,
                         std::vector<sim::DbInstrument> *made)
{
    for (const SavedInstrument &i : list) {
        sim::DbInstrument instrument;
        QString error;
        if (!sim::buildDbInstrument(BenchProgramFolder::builtFolder(), QLatin1String(i.version), uint8_t(i.address),
                                    QLatin1String(i.serial), &instrument, &error)) {
            std::fprintf(stderr, "instrument %s: %s\n", i.version, qPrintable(error));
            return false;
        }
        // The slave goes on the simulator before its parameters are set, since setParameter writes
        // to the simulator by slave address and leaves the instrument itself unchanged.
        simulator.addSlave(instrument.image);
        // A controller (function 1, digital set-point) with a range of 100 and a set-point of 7.
        setParameter(simulator, instrument, 29, QStringLiteral("100"));
        setParameter(simulator, instrument, 45, QStringLiteral("1"));
        setParameter(simulator, instrument, 39, QStringLiteral("0"));
        setParameter(simulator, instrument, 25, QStringLiteral("7"));
        if (live)
            live->add(instrument);
        // This copy is the instrument as built; the values set above are to be read from the
        // simulator.
        if (made)
            made->push_back(instrument);
        if (port.isEmpty())
            continue;
        // One section per serial number, such as Device40000001; a repeated serial overwrites the
        // earlier entry.
        const QString section = QStringLiteral("Device") + QLatin1String(i.serial);
        staticIniFile().writeString(section, QStringLiteral("interfaceName"), port);
        staticIniFile().writeString(section, QStringLiteral("DeviceType"), QString::number(i.type));
        staticIniFile().writeString(section, QStringLiteral("ModbusAddress"), QString::number(i.address));
        staticIniFile().writeString(section, QStringLiteral("DeviceIsOn"), QStringLiteral("1"));
    }
    return true;
}

float floatAt(const sim::InstrumentSimulator &simulator, uint8_t slave, uint16_t reg)
{
    const std::vector<uint16_t> w = simulator.registerValues(slave, reg, 2);
    // Words 0x42C8 and 0x0000 join to 0x42C80000, which is 100.0. If fewer than two words come
    // back, at() throws.
    const uint32_t u = (uint32_t(w.at(0)) << 16) | w.at(1);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void savePort(const QString &port, const QString &device, unsigned baud)
{
    staticIniFile().writeString(port, QStringLiteral("Device"), device);
    staticIniFile().writeString(port, QStringLiteral("baudRate"), QString::number(baud));
}

QAbstractButton *buttonNamed(QWidget *window, const char *name)
{
    return window->findChild<QAbstractButton *>(QLatin1String(name));
}

QAction *actionNamed(QWidget *window, const char *name) { return window->findChild<QAction *>(QLatin1String(name)); }

QLineEdit *editNamed(QWidget *window, const char *name) { return window->findChild<QLineEdit *>(QLatin1String(name)); }

bool clickGridRow(QWidget *window, const QString &serial)
{
    auto *grid = window->findChild<QAbstractItemView *>(QStringLiteral("StringGridDeviceConnections"));
    if (!grid || !grid->model())
        return false;
    const QAbstractItemModel *model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            if (model->data(cell).toString() != serial)
                continue;
            // The serial number's own cell: a plain cell, not a spot that opens another window.
            grid->scrollTo(cell);
            const QRect at = grid->visualRect(cell);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at.center());
            return true;
        }
    return false;
}

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace bench
