#pragma once
// The gas mixer's project: the data-logger project with gas channels, a mix mode and the total
// set-point of the mixture, kept as an XML file ("*.mix"). A run takes the data logger's run loop,
// bus lease and log folder; at each step it doses every controller with its share of the total
// set-point, or (meter reference) of the flow that the last meter before it in channel order
// measured, and logs every channel.
//
// Threads: as the data-logger project. The engine reads MixMode and SollWertMix at every step, while
// the GUI thread may set them (each one value, taken whole); the channels and their gases change only
// while no run is active.

#include "TDocDataLoggerProject.h"
#include "TDocGasLogger.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CDeviceNew;

enum { MIX_MODE_TOTAL_SETPOINT = 0, MIX_MODE_METER_REFERENCE = 1 };

class TMixDocProject : public TDocDataLoggerProject
{
public:
    enum { PROP_RUN_STATE = 18, PROP_MIX_MODE = 19, PROP_SOLL_WERT_MIX = 20, PROP_SUM_OF_ALL_FLOWS = 21 };
    // What an instrument is to a mixture.
    enum TRole { NotListed, Meter, Controller };
    // The function bit of an instrument that controls its flow.
    static constexpr int kControllerFunction = 2;
    // The mixer's number among the projects that hide the main tabs while they run.
    static constexpr int kMixerTabSet = 1;

    explicit TMixDocProject(TDocument *parent = nullptr);
    // A run still going is stopped first.
    ~TMixDocProject() override;

    // ---- channels ----
    // nullptr (nothing changes) when a channel of that serial number exists or a run is active.
    TDocGasLogger *AddChannel(const QString &serialNumber);
    TDocGasLogger *GetChannel(int position) const;
    TDocGasLogger *GetChannelBySerial(const QString &serialNumber) const;

    // ---- the mixture ----
    int GetMixMode() const { return m_mixMode; }
    float GetSollWertMix() const { return m_sollWertMix; }
    // Bus thread: what the instrument is to a mixture, its function word read from the instrument
    // now. A read that brought no value throws (a role is never guessed).
    static TRole ReadRole(CDeviceNew *instrument);
    // Bus thread: ReadRole of the listed instrument of that serial number; NotListed when none is.
    static TRole InstrumentRole(const QString &serialNumber);
    // Whether the mix may start: 0, or the number of the text that says why not (refusal names the
    // channel it is about, empty when none). firstRole is what the first channel's instrument is.
    // Only the channels that are switched on are dosed, so only they count toward the mixture; a
    // channel switched off that holds a share refuses the start by its name. In the meter reference
    // mode only a controller as the first channel refuses the start (a meter there is read whatever
    // its switch; an instrument not listed there leaves the reference at 0).
    int CheckMixSetup(TRole firstRole, QString *refusedChannel = nullptr);
    // A gas channel has no signal actions: the project keeps no action column, whatever its gases do.
    void UpdateSigActionColumns() override {}

    // What the start of a mix finds on the bus: each channel's role, read once for the whole run,
    // and the switched-off controllers that did not take the set-point 0 they get at the start.
    struct TRunStart {
        QHash<QString, TRole> roles; // serial number -> role; an instrument not listed is NotListed
        QString unreadRole;          // the instrument whose role could not be read (the start fails)
        QStringList notZeroed;       // switched-off controllers that did not take 0 (the start fails)
        bool ok() const { return unreadRole.isEmpty() && notZeroed.isEmpty(); }
    };
    struct TChannelStart {
        QString serialNumber;
        bool switchedOn = true;
    };
    // The channels as the start needs them (GUI thread, or the bus while a run holds it).
    QList<TChannelStart> ChannelStarts() const;
    // Bus thread: reads every channel's role and, with zeroSwitchedOff, sets the switched-off
    // controllers to 0 (roles: the roles read before, which are not read again).
    static TRunStart PrepareRun(const QList<TChannelStart> &channels, bool zeroSwitchedOff = true,
                                const QHash<QString, TRole> &roles = {});
    // GUI thread, before RunState becomes running: the start found on the bus for the run to come;
    // a run started without one makes its own at its first step (and stops when that fails).
    void TakeRunStart(const TRunStart &start);
    // The roles the last run read (empty before the first).
    QHash<QString, TRole> GetRoles() const;
    // Whether the mix writes the flow set-point of the instrument of that serial number at its steps:
    // a channel switched on and reading that has a dosed gas, in the total set-point mode, or in the
    // meter reference mode when the run found it a controller.
    bool DosesInstrument(const QString &serialNumber) const;

    // Writes the set-point 0 to every controller of the project (or of those serial numbers, when
    // given), on the bus, whatever a role read gives: only an instrument known to be a meter is
    // passed over. done hears, on context's thread, which instruments confirmed it and which did not.
    // false (nothing done) without a bus.
    bool ZeroAllSetpoints(QObject *context,
                          std::function<void(const QStringList &zeroed, const QStringList &failed)> done,
                          const QStringList &only = QStringList());

    // ---- the file ----
    // Reads a mixer file into a new project; nullptr when it cannot be read (the user is told why).
    // The caller's project is untouched either way and swapped for the new one only on success.
    static std::unique_ptr<TMixDocProject> OpenMixProject(const QString &fileName, TDocument *parent = nullptr);
    // The settings of a new project: no channels, a sample every 100 ms, 20 s in view, never ending.
    void ApplyMixDefaults();
    // 0, or -10 when the file could not be written.
    int WriteXml(const QString &path, const QString &projectName);
    // Reads a mixer file into this project (which is not cleared first): 0, -11 for a file that
    // cannot be read or is no well-formed mixer file, -10 for a value that is refused. What was read
    // before a failure stays.
    int ReadXml(const QString &path);
    // Why the last ReadXml failed; empty after a good one.
    QString GetReadError() const { return m_readError; }
    // Whether a gas's share gives a set-point: a finite share whose part of a flow (share x 0.01 of
    // it) is a finite single-precision number, as the set-points the instruments take are. A larger
    // share would be dosed as no number (nothing written, "INF" logged), so it is neither taken when
    // typed nor read from a file. Every share that passes is written by the mixer file as a text
    // that reads back as the same number.
    static bool ShareGivesSetpoint(double share);

    bool Open(const QString &fileName) override;
    // A project still named "default" is written as "default.mix" in its folder (the program folder
    // while it has none) without a question; any other asks whether to save. false when the user
    // cancelled or the file could not be written (the user was told why).
    bool QuerySave(bool ask) override;
    // A project named "default" is written as "default.mix" like one of any other name (the data
    // logger's Save would ask for another name).
    void Save() override;
    // The file is written by WriteXml (Save goes through here): a failure throws with text 1041.
    void Write(QTextStream &out) override;
    bool WritesOwnFile() const override { return true; }
    void Read(QTextStream &in) override;

    int GetPropertyIndex(const QString &name) const override;
    int GetProperty(int index, QVariant &value, bool flag = false) override;
    bool SetProperty(int index, const QVariant &value) override;

protected:
    TDocDataLogger *NewChannel(const QString &serialNumber) override;
    int TabSetNumber() const override { return kMixerTabSet; }
    TRunEngine::IRun::TTiming ReadRunSettings() override;
    TRunEngine::IRun::TPassReport SampleInstruments() override;
    void Failed() override;

private:
    // The flow a meter's sample gives the channels after it: its measured flow; 0 when it was not
    // read or is no number.
    static float MeasuredFlow(TDocGasLogger &meter, const TDataLogValue &sample, CDeviceNew *instrument);
    // Ends the run from the engine's side and tells the user why (GUI thread, later).
    void StopWithMessage(const QString &text);

    std::atomic<int> m_mixMode{MIX_MODE_TOTAL_SETPOINT};
    std::atomic<float> m_sollWertMix{0};
    double m_sumOfAllFlows = 0;
    double m_fileDate = 0;
    QString m_readError;
    // The roles of the run (set before it starts or at its first step, read on the bus meanwhile).
    mutable std::mutex m_rolesLock;
    QHash<QString, TRole> m_roles;
    // A start found on the bus was handed over for the next run; the run took it.
    std::atomic<bool> m_startTaken{false};
    std::atomic<bool> m_runPrepared{false};
    // The run's own start failed: it takes no step until it has stopped.
    std::atomic<bool> m_runRefused{false};
    // Why the run's own start failed (engine thread until the engine has ended).
    QString m_startFailure;
    // Receives what the engine hands to the GUI thread.
    QObject m_gui;
};
