#pragma once
// The communication controller: the state of the communication machine (restore the saved
// instruments, follow a bus search, poll, pause), the order in which the listed instruments are
// polled, the read filter of the live value and the set-point band. It holds no widget: the main
// window shows what it reports and hands it the user's commands, so the rules run, and are tested,
// without a window.
//
// Results leave by signals with plain value types, and commands arrive through plain methods, so
// that the exchanges can later move to a worker thread per port and the window connects the same
// signals with queued connections.
//
// Engines that need the bus for themselves (the data logger and the ones that follow) pause the
// polling: they set the state COMM_STATE_PAUSED before their own exchanges and COMM_STATE_POLLING
// after them (TPollingResume does the latter when a scope is left). A paused tick touches no device,
// and each port serialises a whole exchange with its own lock, so an engine's exchange never meets a
// polling exchange on the wire. While a bus search runs, neither a pause nor a resume takes the
// search's state away (the project manager refuses them).

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CDeviceNew;

// The states of the communication machine.
enum {
    COMM_STATE_INIT = 0,
    COMM_STATE_SEARCH = 1,
    COMM_STATE_POLLING = 3,
    COMM_STATE_PAUSED = 8,
    COMM_STATE_STOPPED = 9
};

class CCommController : public QObject
{
    Q_OBJECT
public:
    explicit CCommController(QObject* parent = nullptr);

    // ---- the machine's state ----
    int state() const { return m_state; }
    // Sets the state; false (nothing changes) for a value that is no state. A change closes the ports
    // that no listed instrument uses and is reported by stateChanged.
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
    struct TPollResult {
        enum class Kind { None, OstraFlow, Status, Values };
        Kind kind = Kind::None;
        QString reading;    // OstraFlow: the flow as the instrument answered it
        QStringList values; // Values: the live value block
        bool alarm = false; // Status: the instrument's alarm flag after the step
    };
    static TPollResult pollDevice(CDeviceNew* device, bool valueStep);

    // ---- the live value's read filter: 0 off, 1 medium (mean of the last 5), 2 slow (last 50) ----
    double applyReadFilter(int mode, double value);
    double shownLiveValue() const { return m_shownLiveValue; }
    void resetReadFilter();

    // Whether a live value lies within the set-point band of +/- hysteresis percent; values that are
    // not numbers count as in the band (nothing to colour).
    static bool inSetpointBand(const QString& valueText, const QString& setpointText, int hysteresis);

signals:
    void stateChanged(int state);

private:
    int m_state = COMM_STATE_INIT;
    int m_pollRow = 1;
    // Counts the polling steps; its parity chooses the step's work.
    quint8 m_pollCounter = 0;
    double m_shownLiveValue = 0.0;
    QList<double> m_filterHistoryMedium;
    QList<double> m_filterHistorySlow;
};
