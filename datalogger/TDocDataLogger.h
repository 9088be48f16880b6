#pragma once
// One channel of a data-logger project: an instrument named by its serial number, the signals logged
// from it, the signal actions evaluated on each sample, the samples taken so far, a set-point program
// with its script lines, and the channel's log file. The run engine calls ReadLoggedValue,
// EvaluateSigActions and AddLoggedValue from its own thread; everything else runs in the GUI thread.
// Nothing here touches a widget: views hear of changes through document messages, and the user is
// told through the UI service.

#include "GlobalFunctions.h"
#include "TDataLogValue.h"
#include "TDocument.h"
#include "TSampleStore.h"
#include "TSigAction.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class CDeviceNew;
class QTextStream;
class TFileLineReader;

enum { CHANNEL_STATE_READING = 0, CHANNEL_STATE_READ_FAILED = 3 };

class TDocDataLogger : public TDocument
{
public:
    enum {
        PROP_CHANNEL_NAME = 10,
        PROP_CHANNEL_INDEX = 11,
        PROP_SERIAL_NUMBER = 12,
        PROP_CHANNEL_ON_OFF = 13,
        PROP_VIEW_MODE = 14
    };

    TDocDataLogger(TDocument *parent, const QString &serialNumber);
    ~TDocDataLogger() override;

    // ---- the run (engine thread) ----
    // One sample of the instrument. A read that brings no value leaves that signal out of the sample;
    // a pass whose signals gave no value at all, and any pass while the channel is switched off, is
    // no sample (a channel without signals samples the time of each pass).
    // Any other failure (a lost port, an instrument no longer listed, a refused set-point write)
    // switches the channel off with one message; the sample built so far is returned. A flow or
    // pressure set-point signal with a program writes the program's next value (the write must be
    // confirmed) and logs that value; when the program has run out, the project's first view is told
    // the run finished.
    std::optional<TDataLogValue> ReadLoggedValue();
    // The set-point the last sample wrote from the set-point program, once: the project tells the
    // main window of it (its set-point box shows the selected instrument's).
    struct TWrittenSetpoint {
        QString serialNumber;
        float value = 0;
        int parameterId = 0; // 25 flow, 187 pressure
    };
    std::optional<TWrittenSetpoint> TakeWrittenSetpoint();
    // Adds each active rule's result under "xActionNo<n>". A rule whose value or reference is no
    // number counts as 0 and is reported once per run, not on every sample.
    void EvaluateSigActions(TDataLogValue &sample);
    // Appends the sample and, with writeLogLine, one line to the log file (opened and closed per
    // sample, so a crash loses at most that line). Errors pass on as CExceptions.
    void AddLoggedValue(TDataLogValue sample, bool writeLogLine);
    // Appends samples read back from a project file: with writeLogLines their lines go to the log
    // file in one write, and the views hear of them once.
    void AddLoggedValues(const TDataLogValues &samples, bool writeLogLines);

    // ---- run start and samples ----
    // Creates or empties the log file and writes its header line.
    void CreateLogFile();
    void ClearValues();
    int GetValueCount() const;
    // The sample as it was added.
    TDataLogValue GetValue(int position) const;
    // A copy of every sample, for a caller that needs them all at once; never for drawing.
    TDataLogValues GetValues() const;
    // Runs read on the samples while the engine's next append waits: the views thin and list from the
    // store itself, with no copy. read must not call back into this channel.
    template <class TRead>
    auto ReadSamples(TRead &&read) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return read(static_cast<const TSampleStore &>(m_store));
    }

    // The folder of the channel's log file: beside the project file, named after it ("run.tprj"
    // keeps its logs in "run/"), so that two projects never write into each other's logs.
    QString GetLogFolder() const;
    // The full path of the log file: the log folder, the prefix ("CH" here) and "<ChannelIndex + 1>.log".
    QString GetLogFileName() const;
    // The file CreateLogFile made last, which holds the samples of the run (or of the file read)
    // until the next CreateLogFile, also after the channel was renumbered; empty before.
    QString GetSamplesLogFile() const;

    // ---- signals ----
    // A signal whose label the channel's file cannot keep as it stands (TakesLabel) is refused:
    // nullptr, the user told why, nothing changed.
    TSignalSetup *AddSignal(const TSignalSetup &setup);
    // Whether the channel's file keeps a signal's label as it stands; when not, the user is told why
    // (the message of acceptLatin1Entry). A data-logger project file keeps Latin-1 only.
    virtual bool TakesLabel(const QString &label) const { return acceptLatin1Entry(label); }
    // A kind of channel that keeps more of a signal than its setup (the mixer's gases) adds and
    // deletes that too.
    virtual TSignalSetup *AddSignalByName(const QString &signalName);
    TSignalSetup *FindSignal(const QString &signalName);
    TSignalSetup *GetSignal(int position);
    int GetSignalCount() const;
    bool HasSignal(const QString &signalName) const;
    virtual void DeleteSignal(const QString &signalName);

    // ---- rules ----
    void DeactivateSigActions(const QString &signalName);
    void AddSigAction(const TSigAction &action);
    TSigActions &GetSigActions() { return m_sigActions; }

    // ---- instrument, state, program ----
    void AssignInstrument(const QString &serialNumber);
    void SetState(int state);
    int GetState() const;
    QList<float> &GetProgram() { return m_program; }
    QStringList &GetScriptLines() { return m_scriptLines; }
    // The instrument's current value of a signal or parameter; none when the read failed.
    std::optional<QString> ReadSignalValue(const QString &signalName);
    std::optional<QString> ReadParameterValue(int parameterId);

    // ---- the channel block of the project file ----
    void Write(QTextStream &out) override;
    // The block as Write writes it; a block that is not is refused with the reader's CExceptions
    // (naming the line), and the channel keeps what it had.
    void Read(QTextStream &in) override;
    void Read(TFileLineReader &file);
    // The channel's part of the data section, written from the samples the channel holds (a sample
    // that the log could not take is in it all the same): "Channel: " and the serial number, then,
    // when there are samples, the log's header line and one line a sample, each after a tab, and a
    // tab after the last line.
    void WriteDataSection(QTextStream &out) const;
    // Reads a project file's data section (what WriteDataSection wrote for each channel) into the
    // channels that channelOf finds by serial number; a channel it does not find is read past. The
    // whole section is read before any log is rebuilt: a file refused half-way changes nothing.
    static void ReadDataSection(TFileLineReader &file,
                                const std::function<TDocDataLogger *(const QString &serialNumber)> &channelOf);

    int GetPropertyIndex(const QString &name) const override;
    int GetProperty(int index, QVariant &value, bool flag = false) override;
    bool SetProperty(int index, const QVariant &value) override;

protected:
    // What the log file's name starts with; a channel kind of another recorder names its own.
    virtual QString LogFilePrefix() const { return QStringLiteral("CH"); }
    // A signal's Y range in the channel block: how it is written and read back.
    virtual QString ScaleText(double value) const;
    virtual double ReadScale(TFileLineReader &file, const QString &key) const;
    // The instrument of the channel's serial number; nullptr when it is not listed. Bus thread.
    CDeviceNew *Instrument() const;
    // A failed read or write: the channel is switched off, its project's views hear of it, and the
    // user is told once.
    void SwitchOff();
    // Reads id into the sample under key. A read that brings no value leaves the key out and answers
    // false; a lost port and other failures pass on. Bus thread.
    static bool ReadInto(CDeviceNew *device, int id, const QString &key, TDataLogValue &sample);

private:
    void ReportOnce(const QString &key, const QString &text);
    QString DataLine(const TDataLogValue &sample) const;
    // The store's columns of the log's cells: each signal, then each rule (-1: no sample has one).
    QList<int> LogColumns() const;
    // A stored sample as a line of the log and of the project file's data section (the program's
    // decimal mark).
    void AppendRowText(QString &line, int row, const QList<int> &columns) const;
    // Appends the log lines of the stored samples from first on to the log file.
    void WriteLogRows(int first);
    class TRebuiltLog;
    // The samples read from a project file join the channel's, and its log is rebuilt: log takes the
    // log's place when it holds the lines, or else the log is written from the samples.
    void TakeReadSamples(TSampleStore &samples, TRebuiltLog &log);
    // The channel's samples are in file from now on (made: it was created with its header line).
    void TakeLogFile(const QString &file, bool made);
    QString HeaderLine() const;
    // Sorts the signal list by name (ordinal, case-sensitive; equal names keep their order).
    void SortSignals();
    int RuleLinesInBlock() const;

    TSigActions m_sigActions;
    TSetupSignals m_signals;
    TSampleStore m_store;
    QString m_serialNumber;
    QString m_channelName;
    int m_state = CHANNEL_STATE_READING;
    int m_channelIndex = 0;
    // A run's thread switches a silent channel off while the GUI builds its views from the flag.
    std::atomic<bool> m_channelOnOff{true};
    QString m_logFile; // the file CreateLogFile made (it holds the samples); empty until then
    int m_viewMode = 0;
    QStringList m_scriptLines;
    QList<float> m_program;

    // Guards the samples and the run's notices: the engine appends while the views read.
    mutable std::mutex m_lock;
    QSet<QString> m_reported; // what this run has told the user or the views already
    std::optional<TWrittenSetpoint> m_writtenSetpoint;
};
