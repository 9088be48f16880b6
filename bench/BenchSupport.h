#pragma once
// What the benches share: a UI service that prints the program's messages instead of waiting for a
// user, the probe of the GUI thread's event latency, a program folder of the bench's own, Vireo
// instruments from the device database on the simulator saved as the program's instruments, and the
// user's hand on the main window (buttons, menu items and grid rows found by their object names).

#include "DeviceDbImage.h"
#include "UiService.h"

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

class QAbstractButton;
class QAction;
class QLineEdit;
class QWidget;

namespace bench {

// Messages of the program are printed, never waited for: a bench runs unattended.
class PrintingUi : public platform::IUiService
{
public:
    platform::MsgAnswer messageBox(QWidget *, const QString &text, const QString &caption, platform::MsgButtons,
                                   platform::MsgIcon) override;
    bool inputQuery(QWidget *, const QString &, const QString &, QString &) override { return false; }
    void balloonHint(QWidget *, const QString &, const QString &, int, platform::BalloonIcon) override {}
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    void setHourglass(bool) override {}
    void beep() override {}
};

void runEventLoop(int ms);

// A figure of /proc/self/status in kB (key with its colon, e.g. "VmRSS:"); -1 when it cannot be read.
long statusKb(const char *key);

struct Latency {
    double median = 0, p99 = 0, max = 0;
    size_t samples = 0;
};

// Every 5 ms a thread of the probe posts an event to the GUI thread; its wait until it is handled is
// one sample. The events are posted at that rate whatever the GUI thread does (as a user's clicks and
// the window system's repaints come), so work that holds the GUI thread shows in full: every event
// posted while it runs waits for its end.
class LatencyProbe
{
public:
    LatencyProbe();
    ~LatencyProbe();
    LatencyProbe(const LatencyProbe &) = delete;
    LatencyProbe &operator=(const LatencyProbe &) = delete;
    void start();
    // Stops posting and lets the events in flight arrive.
    void stop();
    Latency result() const;

private:
    std::vector<double> m_waits; // GUI thread only
    QElapsedTimer m_clock;
    std::thread m_poster;
    std::atomic<bool> m_posting{false};
    std::atomic<int> m_inFlight{0};
};

void printLatency(const char *what, const Latency &l);

// A temporary folder that stands in for the program's folder (its settings file, whatever it writes
// beside itself) with a link to the built Resources/, made the working folder as at the program's start.
class BenchProgramFolder
{
public:
    BenchProgramFolder();
    // Where the bench program's build keeps Resources/ (one folder up from bench/).
    static QString builtFolder();
    QString path() const { return m_dir.path(); }
    bool valid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

struct SavedInstrument {
    const char *version;
    int address;
    const char *serial;
    int type;
};

// Builds the instruments from the device database, puts them on the simulator as controllers with
// a flow range of 100 (and keeps their live values moving when live is given), and saves them in the
// settings file as the instruments the program restores at start on port (an empty port: not
// saved, for a search to find them). False with the reason
// printed when the database cannot make one.
bool addSavedInstruments(sim::InstrumentSimulator &simulator, sim::LiveValueDriver *live,
                         const std::vector<SavedInstrument> &list, const QString &port,
                         std::vector<sim::DbInstrument> *made);

// The register of a parameter (its order id) in an instrument's register map; -1 when it has none.
int registerOf(const sim::DbInstrument &instrument, int orderId);
// Puts a value into the instrument's registers of an order id.
bool setParameter(sim::InstrumentSimulator &simulator, const sim::DbInstrument &instrument, int orderId,
                  const QString &text);

// A float held in two registers, high word first, as the instruments keep them.
float floatAt(const sim::InstrumentSimulator &simulator, uint8_t slave, uint16_t reg);

// Writes the port's section: the simulator's line at the baud rate.
void savePort(const QString &port, const QString &device, unsigned baud);

// The user's hand: controls of the window by object name (nullptr when there is none).
QAbstractButton *buttonNamed(QWidget *window, const char *name);
QAction *actionNamed(QWidget *window, const char *name);
QLineEdit *editNamed(QWidget *window, const char *name);
// Clicks the row of the device grid that shows this serial number; false when no row shows it.
bool clickGridRow(QWidget *window, const QString &serial);

} // namespace bench
