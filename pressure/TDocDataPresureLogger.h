#pragma once
// The pressure logger project: the recording of a tuning window. It samples one channel per
// instrument (TDocDataLoggerPressure) at the sample period on the recorder layer's run loop, and
// carries what the tuning window wants written between two samples: a flow set-point, a pressure
// set-point and one further parameter write (the valve output). It saves itself to and reads itself
// from a project file ("*.tprj") of the data logger's layout.
//
// The run mode lets the GUI hold the engine off the bus: it asks (RequestHold), the engine answers
// between two samples, never during one, and the GUI hears of the answer by a queued call; it then
// writes to its instruments on the bus and lets the engine go on (ReleaseHold). A paused or ended
// engine is off the bus already: the answer comes at once, so the GUI never waits for a grant that
// no engine can give.
//
// Locks: SetpointLock guards the pending set-points and the pending write; RunModeLock guards the
// run mode (and the engine's note that it is off the bus). Threads: the GUI thread for everything
// but the run's pass, whose exchanges with the instruments run as a job on the bus and whose
// samples are kept on the engine's thread.

#include "IBus.h"
#include "IRecorder.h"
#include "TBusLease.h"
#include "TDocDataLoggerPressure.h"
#include "TRunEngine.h"
#include "TRunSettingsDocument.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QTextStream;
class TFileLineReader;

enum {
    PRESSURE_RUN_MODE_SAMPLE = 1,
    PRESSURE_RUN_MODE_WAIT = 2,
    PRESSURE_RUN_MODE_PAUSED = 3,
    PRESSURE_RUN_MODE_HOLD_REQUEST = 4,
    PRESSURE_RUN_MODE_HELD = -1
};

// The run states a project's RunState takes (the data logger's numbers).
enum {
    PRESSURE_RUN_STATE_NONE = -1,
    PRESSURE_RUN_STATE_RUNNING = 1,
    PRESSURE_RUN_STATE_STOPPED = 2,
    PRESSURE_RUN_STATE_PAUSED = 3
};

// A parameter write handed to the engine: the instrument's serial number (empty: none), the value
// text and the parameter id.
struct TPendingWrite {
    QString serialNumber;
    QString value;
    int parameterId = 0;
    bool operator==(const TPendingWrite &other) const
    {
        return serialNumber == other.serialNumber && value == other.value && parameterId == other.parameterId;
    }
};

class TDocDataPresureLogger : public TRunSettingsDocument, public IRecorder, private TRunEngine::IRun
{
public:
    static constexpr float kNoFlowSetpoint = -1.0f;
    static constexpr float kNoPressureSetpoint = float(TDocDataLoggerPressure::kNoPressureSetpoint);
    // A tuning run: 20 s of chart and a sample every 100 ms.
    static constexpr double kDefaultMaxXAxis = 0.000231481;
    static constexpr double kDefaultSampleRate = 0.00000115741;
    // The parameter a pending write may set: the valve output.
    static constexpr int kPwmSignalId = 92;

    explicit TDocDataPresureLogger(TDocument *parent = nullptr);
    // Stops a run still going: its engine uses the channels deleted here.
    ~TDocDataPresureLogger() override;

    // ---- channels (changed only while no run is active) ----
    TDocDataLoggerPressure *AddChannel(const QString &serialNumber);
    void DeleteAllChannels();
    bool HasChannel(const QString &serialNumber) const;
    TDocDataLoggerPressure *GetChannelBySerial(const QString &serialNumber) const;
    TDocDataLoggerPressure *GetChannel(int position) const;
    int GetChannelCount() const override { return int(m_channels.size()); }
    void ClearAllValues();
    void CreateLogFiles();

    // ---- the run ----
    int GetRunState() const { return m_runState; }
    bool IsRunActive() const;
    // The bus the run holds and samples on (nullptr: none; a run then samples nothing). Set while
    // no run is active.
    void SetBus(IBus *bus) { m_bus.SetBus(bus); }
    IBus *Bus() const { return m_bus.Bus(); }
    const TRunEngine *GetEngine() const { return m_engine.get(); }

    // GUI thread: values for the engine's next sample; each replaces one not written yet.
    void SetPendingFlowSetpoint(float value);
    void SetPendingPressureSetpoint(float value);
    void SetPendingWrite(const TPendingWrite &write);
    float GetPendingFlowSetpoint() const;
    float GetPendingPressureSetpoint() const;
    TPendingWrite GetPendingWrite() const;
    // Bus thread: writes a pending valve output to its listed instrument; once the instrument
    // confirmed it the record is cleared (unless a newer one came meanwhile). Any other id, a missing
    // instrument or a refusal leave it for the next sample.
    void ApplyPendingWrite(const TPendingWrite &write);

    void SetRunMode(int mode);
    // Read without the lock (one 32-bit value).
    int GetRunMode() const { return m_runMode; }

    // GUI thread: asks for the engine to stay off the bus. granted runs queued on context's thread
    // once no sample is in flight and none will start until ReleaseHold (at once, queued, when no
    // engine samples: none, paused or ended). Every request is answered once; not at all when context
    // has gone.
    void RequestHold(QObject *context, std::function<void()> granted);
    // Lets the engine sample again once every granted hold has been released.
    void ReleaseHold();
    // A hold asked for or granted and not released yet.
    bool IsHoldWanted() const { return m_holders > 0; }
    // GUI thread: runs job on the bus while the engine is held off it (at once, as a plain bus job,
    // while no engine samples), and lets the engine go on afterwards; done runs on context's thread
    // with the job's outcome, not at all once context has gone.
    void RunWhileHeld(QObject *context, IBus::TJob job, IBus::TDone done);
    // GUI thread: writes a parameter of an instrument while the engine is held off the bus, and lets
    // the engine go on afterwards; done runs on context's thread with the write's outcome.
    void WriteWhileHeld(const QString &serialNumber, int parameterId, const QString &value, QObject *context,
                        IBus::TDone done);

    // IRecorder: the run holds the bus while it is running or paused (the tuning window keeps the
    // polling off the bus while it is open); a set-point given meanwhile is written at once through
    // the hold, and a refusal is told the user.
    bool RunHoldsBus() const override;
    void TakeSetpoint(const QString &serialNumber, const QString &value, int parameterId) override;

    // ---- the file ----
    // A new project's run settings (no channels, one default signal action per new channel).
    void ApplyDefaults();
    bool QuerySave(bool ask) override;
    void Save() override;
    // Reads the file, or, when it cannot (no file, an empty name, a damaged file), takes the
    // defaults; true either way. RunState becomes RUN_STATE_NONE.
    bool Open(const QString &fileName) override;
    void Write(QTextStream &out) override;
    void Read(QTextStream &in) override;
    // A day of samples makes a file of tens of megabytes: it is read and written a line at a time.
    bool StreamsFile() const override { return true; }
    void WriteSettings(QTextStream &out);
    void ReadSettings(QTextStream &in);

private:
    void SetRunState() override;
    void StopEngine();
    void ReadSettings(TFileLineReader &file);
    // AddChannel for a serial number known to have no channel yet.
    TDocDataLoggerPressure *AppendChannel(const QString &serialNumber);
    // The engine is off the bus: a hold asked for is granted (RunModeLock held).
    void GrantHeldLocked();
    // GUI thread: runs the granted holds' callbacks.
    void AnswerHolds();
    // The run mode a run state asks for, unless a hold is wanted.
    void SetRunModeForState();

    // TRunEngine::IRun
    TTiming ReadRunSettings() override;
    void StoreRunTimes(platform::TDateTime start, platform::TDateTime stop) override;
    bool IsPaused() override { return m_runState == PRESSURE_RUN_STATE_PAUSED; }
    bool MaySample() override;
    TPassReport SampleInstruments() override;
    void Tick() override;
    void Finished() override;
    void PauseReached() override;
    void Failed() override;

    std::unique_ptr<TRunEngine> m_engine;
    QList<TDocDataLoggerPressure *> m_channels;

    mutable std::mutex SetpointLock;
    float m_pendingFlowSetpoint = kNoFlowSetpoint;
    float m_pendingPressureSetpoint = kNoPressureSetpoint;
    TPendingWrite m_pendingWrite;

    mutable std::mutex RunModeLock;
    // Outside 1 to 4 until a run starts: a hold asked for before is answered by the GUI itself.
    std::atomic<int> m_runMode{0};
    // The engine has left the bus (paused, or ended); RunModeLock.
    bool m_engineOffBus = true;

    // GUI thread: the holds asked for and not answered yet, and the number not released.
    struct THoldWaiter {
        QPointer<QObject> context;
        std::function<void()> granted;
    };
    QList<THoldWaiter> m_waiters;
    int m_holders = 0;

    TBusLease m_bus;
    // Receives what the engine hands back to the GUI thread.
    QObject m_gui;
};
