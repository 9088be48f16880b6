/*
 * Keeps the settings and state of a logging run and gives access to them by property index. A name
 * goes through GetPropertyIndex to an index that GetProperty and SetProperty switch on, and names
 * or indexes not handled here pass to TDocument. Setting the run state is more than a store, as it
 * also runs SetRunState. Settings from a project file arrive in two steps: ReadRunSettingsLines
 * parses and checks them into a struct without touching the members, then TakeRunSettings copies
 * them in, so a refused file leaves the current settings as they were.
 */
#include "TRunSettingsDocument.h"

#include "GlobalFunctions.h"
#include "TFileLineReader.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

// The run state is stored directly, so building the document does not run SetRunState.
TRunSettingsDocument::TRunSettingsDocument(TDocument *parent, int sigActionColumn, int runState, double sampleRate,
                                           double maxXAxis)
    : TDocument(parent), m_sigActionColumn(sigActionColumn), m_sampleRate(sampleRate), m_maxXAxis(maxXAxis),
      m_runState(runState)
{}

int TRunSettingsDocument::GetPropertyIndex(const QString &name) const
{
    // A name's position is added to PROP_TIME_START, so this order must match the PROP_ constants:
    // "SampleRate" at position 6 has to give PROP_SAMPLE_RATE. A name inserted in the middle
    // shifts all those after it.
    static const QStringList names = {QStringLiteral("TimeStart"),       QStringLiteral("TimeStop"),
                                      QStringLiteral("StartLogging"),    QStringLiteral("StopLogging"),
                                      QStringLiteral("NeverEnding"),     QStringLiteral("MaxXAxis"),
                                      QStringLiteral("SampleRate"),      QStringLiteral("ChannelCount"),
                                      QStringLiteral("SigActionColumn"), QStringLiteral("RunState")};
    const int i = int(names.indexOf(name));
    return i < 0 ? TDocument::GetPropertyIndex(name) : PROP_TIME_START + i;
}

int TRunSettingsDocument::GetProperty(int index, QVariant &value, bool flag)
{
    switch (index) {
    case PROP_TIME_START: value = m_timeStart.load(); break;
    case PROP_TIME_STOP: value = m_timeStop.load(); break;
    case PROP_START_LOGGING: value = m_startLogging; break;
    case PROP_STOP_LOGGING: value = m_stopLogging; break;
    case PROP_NEVER_ENDING: value = m_neverEnding; break;
    case PROP_MAX_X_AXIS: value = m_maxXAxis; break;
    case PROP_SAMPLE_RATE: value = m_sampleRate; break;
    case PROP_CHANNEL_COUNT: value = GetChannelCount(); break;
    case PROP_SIG_ACTION_COLUMN: value = m_sigActionColumn; break;
    case PROP_RUN_STATE: value = m_runState.load(); break;
    default: return TDocument::GetProperty(index, value, flag);
    }
    return index;
}

bool TRunSettingsDocument::SetProperty(int index, const QVariant &value)
{
    switch (index) {
    case PROP_TIME_START: m_timeStart = value.toDouble(); return true;
    case PROP_TIME_STOP: m_timeStop = value.toDouble(); return true;
    case PROP_START_LOGGING: m_startLogging = value.toDouble(); return true;
    case PROP_STOP_LOGGING: m_stopLogging = value.toDouble(); return true;
    case PROP_NEVER_ENDING: m_neverEnding = value.toBool(); return true;
    case PROP_MAX_X_AXIS: m_maxXAxis = value.toDouble(); return true;
    case PROP_SAMPLE_RATE: m_sampleRate = value.toDouble(); return true;
    // The count follows the channel list; the column count follows the column upkeep.
    case PROP_CHANNEL_COUNT: return true;
    case PROP_SIG_ACTION_COLUMN: m_sigActionColumn = value.toInt(); return true;
    case PROP_RUN_STATE: {
        const int state = value.toInt();
        // Tested before the check for a change under way, so asking again for the state already
        // set succeeds even then.
        if (state == m_runState)
            return true;
        // A change asked for while another is under way (a stop lets the GUI's events run while it
        // waits for the engine) is refused rather than run inside the first.
        if (m_changingRunState)
            return false;
        // Stored before the call, because SetRunState gets no argument that tells it the new
        // state.
        m_runState = state;
        SetRunState();
        return true;
    }
    default: return TDocument::SetProperty(index, value);
    }
}

QString TRunSettingsDocument::ExponentText(double value)
{
    // Strips the exponent's leading zeros but keeps its last digit, which the lookahead demands:
    // "E+004" becomes "E+4", "E-010" becomes "E-10" and "E+000" becomes "E+0".
    static const QRegularExpression leadingZeros(QStringLiteral("E([+-])0+(?=\\d)"));
    return formatFloat(QStringLiteral("%E"), value).replace(leadingZeros, QStringLiteral("E\\1"));
}

const QString TRunSettingsDocument::kSettingsSection = QStringLiteral("X-Einstellungen");

TRunSettingsDocument::TRunSettingsLines TRunSettingsDocument::ReadRunSettingsLines(TFileLineReader &file,
                                                                                   double mostDays)
{
    // These three lines may hold anything; the section name passed here appears only in the
    // refusal of a file that ends too early.
    for (int i = 0; i < 3; ++i)
        file.Line(kSettingsSection);
    file.Expect(kSettingsSection, 758);
    // Times and periods a run cannot use are refused here: beyond the dates, the arithmetic of dates
    // overflows, and a period beyond the longest run never comes round.
    TRunSettingsLines lines;
    lines.startLogging = file.Number(QStringLiteral("StartLogging"), TFileLineReader::kFirstDateTime,
                                     TFileLineReader::kLastDateTime);
    lines.stopLogging = file.Number(QStringLiteral("StopLogging"), TFileLineReader::kFirstDateTime,
                                    TFileLineReader::kLastDateTime);
    // Any whole number but 0 counts as true.
    lines.neverEnding = strToInt(file.Value(QStringLiteral("NeverEnding"))) != 0;
    lines.maxXAxis = file.Number(QStringLiteral("MaxXAxis"), 0, mostDays);
    lines.sampleRate = file.Number(QStringLiteral("SampleRate"), 0, mostDays);
    // The value is dropped, but the line must be there with this key, and reading it leaves the
    // reader at the line after the settings.
    file.Value(QStringLiteral("ChannelCount"));
    return lines;
}

// The start and stop times, the signal action column and the run state are not among these lines
// and keep their values.
void TRunSettingsDocument::TakeRunSettings(const TRunSettingsLines &lines)
{
    m_startLogging = lines.startLogging;
    m_stopLogging = lines.stopLogging;
    m_neverEnding = lines.neverEnding;
    m_maxXAxis = lines.maxXAxis;
    m_sampleRate = lines.sampleRate;
}
