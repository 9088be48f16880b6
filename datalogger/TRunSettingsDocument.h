#pragma once

#include "TDocument.h"

#include <atomic>

class TFileLineReader;

// The run settings a recording project shares with every other (the data logger's, the mixer's, the
// pressure logger's): the times, the chart window, the sample period, the signal-action column and
// the run state, and their properties by number and name. A project keeps its channels and says what
// a change of the run state does.
class TRunSettingsDocument : public TDocument
{
public:
    enum {
        PROP_TIME_START = 10,
        PROP_TIME_STOP = 11,
        PROP_START_LOGGING = 12,
        PROP_STOP_LOGGING = 13,
        PROP_NEVER_ENDING = 14,
        PROP_MAX_X_AXIS = 15,
        PROP_SAMPLE_RATE = 16,
        PROP_CHANNEL_COUNT = 17,
        PROP_SIG_ACTION_COLUMN = 18,
        PROP_RUN_STATE = 19
    };

    virtual int GetChannelCount() const = 0;
    // Keeps the project's signal-action columns in step with its channels' rules after a channel
    // lost a signal (and so the rules on it). A project without signal actions keeps none.
    virtual void UpdateSigActionColumns() {}

    // A number in the exponent form of the project files: ten significant digits, the program's
    // decimal mark, the exponent without leading zeros (2.314810000E-4; 0 gives 0.000000000E+0).
    static QString ExponentText(double value);

    int GetPropertyIndex(const QString &name) const override;
    int GetProperty(int index, QVariant &value, bool flag = false) override;
    bool SetProperty(int index, const QVariant &value) override;

protected:
    TRunSettingsDocument(TDocument *parent, int sigActionColumn, int runState, double sampleRate, double maxXAxis);
    // What a new run state (already in m_runState) sets going; m_changingRunState is set meanwhile by
    // the project, so that a change asked for during it is refused.
    virtual void SetRunState() = 0;

    // The run-settings lines every project file starts with: three heading lines, the section's name,
    // the times, the chart window and the sample period (neither beyond mostDays) and the channel
    // count, which the channel section counts again. They are read whole before any is taken, so a
    // refused line leaves the project as it was.
    struct TRunSettingsLines {
        double startLogging = 0;
        double stopLogging = 0;
        bool neverEnding = true;
        double maxXAxis = 0;
        double sampleRate = 0;
    };
    static TRunSettingsLines ReadRunSettingsLines(TFileLineReader &file, double mostDays);
    void TakeRunSettings(const TRunSettingsLines &lines);
    static const QString kSettingsSection;

    int m_sigActionColumn;
    std::atomic<double> m_timeStart{0};
    std::atomic<double> m_timeStop{0};
    double m_startLogging = 0;
    double m_stopLogging = 0;
    bool m_neverEnding = true;
    double m_sampleRate;
    double m_maxXAxis;
    std::atomic<int> m_runState;
    bool m_changingRunState = false;
};
