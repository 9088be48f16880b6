#pragma once
// The data-logger project: the run settings (start, stop, sample period, chart span), the channels
// (one TDocDataLogger per instrument, in the order they were added), the signal-action columns
// shared by all channels, the run state with its engine thread, and the set-point that the user gave
// during a run, waiting for the engine's next sample. It saves itself to and reads itself from a
// project file ("*.tprj").
//
// Threads: everything runs in the GUI thread except the run's. The engine's thread reads the run
// settings once and keeps what each pass found (stores, log files, views); each pass's exchanges
// with the instruments (the pending set-point, taken under its lock, and the channels' reads) run as
// a job on the bus, the one thread that uses device objects. Channels are added and deleted only
// while no run is active. The views read a channel's samples through its own lock
// (TDocDataLogger::GetValues gives a copy), never the list the engine appends to.

#include "IBus.h"
#include "TBusLease.h"
#include "TDocDataLogger.h"
#include "TRunEngine.h"
#include "TRunSettingsDocument.h"
#include "TSigAction.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QTextStream;
class TFileLineReader;

enum { RUN_STATE_NONE = -1, RUN_STATE_RUNNING = 1, RUN_STATE_STOPPED = 2, RUN_STATE_PAUSED = 3 };

// A set-point the user gave during a run, for the instrument of that serial number; an empty serial
// number stands for none.
struct TPendingSetpoint {
    QString serialNumber;
    QString value;
    int parameterId = 0;
    bool operator==(const TPendingSetpoint &other) const
    {
        return serialNumber == other.serialNumber && value == other.value && parameterId == other.parameterId;
    }
};

class TDocDataLoggerProject;
// TDocDataLoggerProject::SubmitToBus of project; false without a project.
bool SubmitToProjectBus(const TDocDataLoggerProject *project, IBus::TJob job, QObject *context, IBus::TDone done);

class TDocDataLoggerProject : public TRunSettingsDocument, private TRunEngine::IRun
{
public:
    // The run settings of a new project: about 20 s of chart and a sample every 100 ms.
    static constexpr double kDefaultMaxXAxis = 0.000231481;
    static constexpr double kDefaultSampleRate = 1.15741E-6;

    explicit TDocDataLoggerProject(TDocument *parent = nullptr);
    // A run still going is stopped first: its engine uses the channels deleted here.
    ~TDocDataLoggerProject() override;

    // ---- channels ----
    // Channels are added and deleted only while no run is active (the engine samples them): during a
    // run these change nothing.
    // nullptr (and nothing changes) when a channel of that serial number exists.
    TDocDataLogger *AddChannel(const QString &serialNumber);
    void DeleteChannel(const QString &serialNumber);
    void DeleteAllChannels();
    // Channel i gets ChannelIndex i (and so the log file "CH<i + 1>.log").
    void RenumberChannels();
    bool HasChannel(const QString &serialNumber) const;
    TDocDataLogger *GetChannelBySerial(const QString &serialNumber) const;
    TDocDataLogger *GetChannel(int position) const;
    int GetChannelCount() const override { return int(m_channels.size()); }
    // Listed instruments that have no channel yet.
    int GetFreeDeviceCount() const;
    void ClearAllValues();
    void CreateLogFiles();

    // ---- signal-action columns ----
    // Keeps exactly one column after the last one that holds an active rule in some channel.
    void UpdateSigActionColumns() override;
    void AddSigActionColumn();
    void RemoveSigActionColumn();
    TSigMajorActions &GetSigMajorActions() { return m_majorActions; }
    int GetSigActionColumn() const { return m_sigActionColumn; }

    // ---- the run ----
    int GetRunState() const { return m_runState; }
    // Running or paused: the engine uses the project, so the file menu's Open, Save and Save As wait
    // for the stop (the project tells its views by WM_DOC_FILE_MENU_OFF and WM_DOC_FILE_MENU_ON).
    bool IsRunActive() const;
    // The project whose run is running or paused, if any (one run of a data-logger project at a time).
    static TDocDataLoggerProject *GetRunningProject();
    // GUI thread: a newer set-point replaces one that was not written yet. A set-point not written
    // when the run stops is dropped: the next run never writes it.
    void SetPendingSetpoint(const QString &serialNumber, const QString &value, int parameterId);
    TPendingSetpoint GetPendingSetpoint() const;
    // Bus thread: writes a flow (25) or pressure (187) set-point to its listed instrument; once the
    // instrument confirmed it, the record is cleared (unless a newer one came meanwhile). An instrument
    // that is missing or refused, and any other id, leave the record for the next sample.
    void ApplyPendingSetpoint(const TPendingSetpoint &setpoint);
    // Bus thread: told once per handed set-point that its instrument refused it or did not answer
    // (the record stays and is tried again at the next sample). The data-logger tab tells the user.
    void SetSetpointRefusedHandler(std::function<void(const TPendingSetpoint &)> handler);
    // Bus thread: told of each set-point a channel's set-point program wrote (serial number, value,
    // parameter id). The data-logger tab hands it on to the main window.
    void SetSetpointWrittenHandler(std::function<void(const QString &, float, int)> handler);
    // The bus the run holds and the views read the instruments on (nullptr: none; a run then takes
    // no sample of an instrument). Set while no run is active.
    void SetBus(IBus *bus) { m_bus.SetBus(bus); }
    IBus *Bus() const { return m_bus.Bus(); }
    // The bus of the project a document belongs to (the project itself or one of its channels).
    static IBus *BusOf(const TDocument *document);
    // Hands a job to the project's bus (see IBus::submit); false, and nothing runs, without a bus
    // that runs.
    bool SubmitToBus(IBus::TJob job, QObject *context, IBus::TDone done) const;
    // The engine, while a run has one (for the views' progress display and tests).
    const TRunEngine *GetEngine() const { return m_engine.get(); }
    // Whether the engine may talk to the instruments (the polling let go of the bus).
    bool IsBusGranted() const { return m_bus.IsGranted(); }

    // ---- the file ----
    // Reads a project file into a new project. A file that cannot be read gives nullptr; a damaged
    // one throws the reader's CExceptions. The caller's current project is untouched either way and
    // is swapped for the new one only on success.
    static std::unique_ptr<TDocDataLoggerProject> OpenProject(const QString &fileName, TDocument *parent = nullptr);
    // The settings of a new project.
    void ApplyDefaults();
    // The most channels and signal-action columns a project file may hold.
    static constexpr int kMostChannels = 10000;
    static constexpr int kMostSigActionColumns = 10000;

    bool QuerySave(bool ask) override;
    void Save() override;
    bool Open(const QString &fileName) override;
    void Write(QTextStream &out) override;
    void Read(QTextStream &in) override;
    // A day of samples makes a file of tens of megabytes: it is read and written a line at a time.
    bool StreamsFile() const override { return true; }
    void WriteSettings(QTextStream &out);
    void ReadSettings(QTextStream &in);

protected:
    // The channel kind of the project: a data-logger channel here.
    virtual TDocDataLogger *NewChannel(const QString &serialNumber);
    // The project's number among those that hide the main tabs while they run (the data logger's 0).
    virtual int TabSetNumber() const { return 0; }
    // Ends a run's engine and waits for it. A kind that samples through members of its own stops the
    // engine in its destructor, before those members go.
    void StopEngine();
    // RunState after a file was opened: no run since, without the run-state change.
    void ForgetRunState() { m_runState = RUN_STATE_NONE; }

    // TRunEngine::IRun, on the engine's thread
    TTiming ReadRunSettings() override;
    TPassReport SampleInstruments() override;

private:
    // The run-state change, run when RunState takes a new value.
    void SetRunState() override;
    void GiveBusBack();
    void SetTabsVisible(bool visible);
    void ReadSettings(TFileLineReader &file);

    void StoreRunTimes(platform::TDateTime start, platform::TDateTime stop) override;
    bool IsPaused() override { return m_runState == RUN_STATE_PAUSED; }
    void Tick() override;
    void Finished() override;
    void PauseReached() override;

    std::unique_ptr<TRunEngine> m_engine;
    QList<TDocDataLogger *> m_channels;
    TSigMajorActions m_majorActions;

    TPendingSetpoint m_pending;
    bool m_refusalReported = false;
    mutable std::mutex m_pendingLock;
    std::function<void(const TPendingSetpoint &)> m_setpointRefused;
    std::function<void(const QString &, float, int)> m_setpointWritten;

    TBusLease m_bus;
    // Save is waiting for the frame to give the project a name.
    bool m_askingForName = false;
    // Receives what the engine hands back to the GUI thread (the pause reached).
    QObject m_gui;
};
