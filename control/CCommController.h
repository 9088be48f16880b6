#pragma once
// The communication controller: the state of the communication machine (restore the saved
// instruments, follow a bus search, poll, pause), the order in which the listed instruments are
// polled, the read filter of the live value and the set-point band. It holds no widget: the main
// window shows what it reports and hands it the user's commands, so the rules run, and are tested,
// without a window.
//
// The bus: every exchange with the instruments runs on one bus thread (CBusWorker): the polling
// steps, the restore of the saved instruments at start, the bus search and the jobs handed in by
// the user's commands and the engines. The controller owns the machine's 50 ms tick on the GUI
// thread; a tick only hands work to the bus and never waits for it: in COMM_STATE_INIT it hands
// the restore, in COMM_STATE_POLLING the next polling step unless one is still in flight (steps
// never pile up; a tick that finds one in flight is taken when it ends, so the bus never idles
// until the next tick after a step longer than the tick), and a search is one job of its own. Results leave by the signals below, emitted
// on the bus thread with plain values: a receiver in the GUI thread gets them queued.
//
// The thread contract: device objects are used on the bus thread only. Every exchange with an
// instrument and every read of a device's store is a job on the bus; the GUI and the engines work
// from what the jobs and the polling report.
//
// The controller is the program's one bus (IBus), which the program's wiring hands to every frame,
// page, view and engine. Engines and commands share it in two ways:
// - submit(job, context, done): the job runs on the bus between two polling steps, never during
//   one, and done runs on the context's thread with the outcome (done, refused with the
//   instrument's text, port lost, or not run because the bus stopped). A command or an engine's
//   sampling pass of several exchanges handed in as one job is never split by polling traffic.
// - holdBus(holder, granted) / releaseBus(holder): for a run that works over a longer time (a
//   recorder's run, a long page operation). The hold pauses the polling at once and reports granted
//   once the step in flight (if any) has ended; the polling resumes when the last holder has let go.
//   While a bus search runs a hold waits for its end. The run's passes are jobs handed in by submit.
// pausePolling() / resumePolling() set the state for the window's own pauses (a dialog open).
//
// The thread contract: device objects are used only on the bus thread (every exchange and every use
// of a parameter store; CDeviceNew checks it in debug builds and tests). The GUI shows what the
// signals and the jobs' done callbacks report; a read a window needs is a job that looks its
// instrument up by serial number on the bus, so a device removed meanwhile is simply not found.
//
// The bus works on the device container it was given: stop the bus before the container goes.
//
// Before the bus starts (the main window starts it when it is first shown), setState closes unused
// ports at once.

#include "IBus.h"
#include "TBusReports.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class CBusWorker;
class CDeviceContainer;
class CDeviceNew;
class CInterfaceSettings;
class QThread;
struct TDeviceContainerHost;
struct TDeviceListEntry;

// The states of the communication machine.
enum {
    COMM_STATE_INIT = 0,
    COMM_STATE_SEARCH = 1,
    COMM_STATE_POLLING = 3,
    COMM_STATE_PAUSED = 8,
    COMM_STATE_STOPPED = 9
};

class CCommController : public QObject, public IBus
{
    Q_OBJECT
public:
    // devices: the container whose instruments the bus polls, restores and searches (nullptr: the
    // controller's rules alone, without instruments).
    explicit CCommController(CDeviceContainer* devices, QObject* parent = nullptr);
    ~CCommController() override; // stops the bus

    // ---- the machine's state ----
    int state() const { return m_state; }
    // Sets the state; false (nothing changes) for a value that is no state. A change closes the ports
    // that no listed instrument uses (on the bus while it runs) and is reported by stateChanged.
    bool setState(int state);
    // Whether the machine's tick runs in a state: while searching, paused or polling, but polling only
    // when no engine run holds the bus.
    static bool tickRuns(int state, bool engineRunHoldsBus);

    // ---- the order of polling ----
    // Each listed row is served by two steps in turn (the status step, then the value step) before
    // the next row; row 0 holds the captions, so rows run from 1 to rowCount - 1. With no instrument
    // listed a step is counted but serves no row (row 0): the machine then pauses.
    struct TPollStep {
        int row = 1;
        bool valueStep = false; // the second step of the row (even count)
    };
    TPollStep nextPollStep(int rowCount, int listedCount);
    int pollRow() const { return m_pollRow; }
    void setPollRow(int row) { m_pollRow = row; }

    // ---- the exchange of a polling step with a listed instrument ----
    // An Ostra instrument reads its flow on the first step of its row and rests on the second; a
    // Vireo instrument reads its status word on the first step (and sets its alarm flag from it) and
    // its live value block on the second. Errors of the exchange (a lost port, a refusal) pass on to
    // the caller, who decides what the user sees.
    using TPollResult = ::TPollResult;
    // With alarmWords the status step also reads the alarm word (parameter 36) and counts its events
    // in the instrument's negative-flow and threshold counts.
    static TPollResult pollDevice(CDeviceNew* device, bool valueStep, bool alarmWords = false);
    // The instrument (serial number; empty: none) whose status steps read the alarm word: the one
    // whose alarm page is open.
    void setAlarmWordsOf(const QString& serialNumber) { m_alarmWordsOf = serialNumber; }
    QString alarmWordsOf() const { return m_alarmWordsOf; }

    // ---- the live value's read filter: 0 off, 1 medium (mean of the last 5), 2 slow (last 50) ----
    double applyReadFilter(int mode, double value);
    double shownLiveValue() const { return m_shownLiveValue; }
    void resetReadFilter();

    // Whether a live value lies within the set-point band of +/- hysteresis percent; values that are
    // not numbers count as in the band (nothing to colour).
    static bool inSetpointBand(const QString& valueText, const QString& setpointText, int hysteresis);

    // The text that tells the user of a lost port: an Ostra instrument that stopped answering
    // (10000) has its own; every other loss the general one.
    static TTextNo lostPortText(int errorNumber, enumDeviceType type);
    // Tells the user why a job did not go through (caption 103): the instrument's refusal or the lost
    // port. A job that never ran because the bus stopped says nothing.
    static void showFailure(const TBusOutcome& outcome);

    // ---- the bus ----
    // Starts the bus thread and the tick (50 ms).
    void startBus();
    // Starts the bus thread without the tick: jobs handed in by submit run, the controller polls
    // nothing (for a window that still ticks the machine itself). startBus adds the tick later.
    void startBusThread();
    // Stops the tick and the bus: a running search is told to stop, the job in flight ends (the
    // GUI's event pump turns meanwhile), the jobs not run report so. Returns when the bus is idle.
    void stopBus();
    bool busRuns() const override;
    // Whether the machine runs on the bus (startBus), not only the bus thread (startBusThread).
    bool machineRuns() const { return m_machineOnBus; }
    QThread* busThread() const;
    // One tick of the machine (the timer's; callable directly).
    void tick();
    // Asked on every tick before it hands work (the restore or a polling step) to the bus: true holds
    // the tick back. The layers above know what the controller cannot, e.g. that the program is busy
    // loading a register map or that an engine's run holds the bus.
    void setHoldBack(std::function<bool(int state)> holdBack) { m_holdBack = std::move(holdBack); }
    // Ticks that found the previous polling step still in flight and handed nothing.
    int ticksWhileStepInFlight() const { return m_ticksWhileStepInFlight; }

    // Runs the bus search as one bus job (mode and stopAfterFirst as CDeviceContainer::searchDevices)
    // and moves to COMM_STATE_SEARCH; its end moves to polling (instruments listed) or paused.
    // false, and nothing starts, while a search runs or without the bus.
    bool startSearch(const CInterfaceSettings& settings, int mode, bool stopAfterFirst);
    // Returns at once; the running search ends before its next address.
    void abortSearch();
    bool searchRuns() const { return m_searchInFlight; }

    // Removes a listed instrument (and with eraseSection its saved section) on the bus, after the
    // step in flight; deviceListChanged reports the list after it.
    void removeDevice(const QString& serialNumber, bool eraseSection);

    // A job with its exchanges, run on the bus between two steps. It reports a refusal by throwing
    // CRefusal (or CExceptions) and lets a lost port's CPortLost through; done gets the outcome on
    // context's thread. context must outlive the delivery of done (the bus's stop delivers it too).
    void submit(TJob job, QObject* context, TDone done) override;
    // See the header's text; IBus.
    void holdBus(QObject* holder, std::function<void()> granted) override;
    void releaseBus(QObject* holder) override;
    bool isPollingPaused() const override;
    // Someone holds the bus.
    bool busHeld() const { return !m_holders.isEmpty(); }

    // See the header's text: pause with a report once the bus is free of polling, resume.
    void pausePolling();
    void resumePolling();

    // The device list as the GUI may show it. On the bus thread only (in a job): the entries'
    // objects are alive there.
    TDeviceSnapshotList listSnapshot() const;

signals:
    void stateChanged(int state);

    // Emitted on the bus thread.
    void pollReported(const TPollReport& report);
    void restoreFinished(const TDeviceSnapshotList& devices);
    // The register files the restore made from the device database (emitted after restoreFinished,
    // only when it made any): told once, not once per file while the polling waits.
    void restoreMadeRegisterFiles(const QStringList& files);
    void searchProgress(const TSearchProgress& progress);
    void searchFinished(const TSearchOutcome& outcome);
    void deviceListChanged(const TDeviceSnapshotList& devices);
    void statusTextChanged(const TStatusText& text);
    void portChosen(const QString& portName);
    void searchControlsIdle(bool idle);
    // Emitted on the GUI thread: polling is paused and no polling step is in flight.
    void pollingPaused();

private:
    void submitJob(std::function<void()> job, QObject* context, std::function<void(const TBusOutcome&)> done);
    // Pauses the polling for the holders and reports to each once no step is in flight.
    void grantHolds();
    bool searchHoldsMachine() const;
    void handNextStep();
    void handRestore();
    void stepEnded();
    // The container's host while the bus restores or searches: each call leaves as a signal.
    TDeviceContainerHost busHost();
    static TDeviceSnapshotList snapshotOf(const QList<TDeviceListEntry>& entries, bool allOn);

    CDeviceContainer* m_devices = nullptr;
    std::unique_ptr<CBusWorker> m_bus;
    struct THold {
        QPointer<QObject> holder;
        std::function<void()> granted;
        bool reported = false;
    };
    QList<THold> m_holders;
    std::function<bool(int)> m_holdBack;
    QTimer m_tick;
    // startBus, not startBusThread: the machine's tick hands its work to the bus.
    bool m_machineOnBus = false;
    bool m_stepInFlight = false;
    bool m_restoreInFlight = false;
    bool m_pauseReportDue = false;
    int m_ticksWhileStepInFlight = 0;
    // A tick found the step in flight: the step's end hands the next one at once.
    bool m_tickDueAtStepEnd = false;
    std::atomic<bool> m_searchInFlight{false};
    std::atomic<bool> m_userAborted{false};

    int m_state = COMM_STATE_INIT;
    int m_pollRow = 1;
    QString m_alarmWordsOf;
    // Counts the polling steps; its parity chooses the step's work.
    quint8 m_pollCounter = 0;
    double m_shownLiveValue = 0.0;
    QList<double> m_filterHistoryMedium;
    QList<double> m_filterHistorySlow;
};
