#include "TDocDataLogger.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TDocParamDump.h"
#include "TFileLineReader.h"
#include "TIDTransformer.h"
#include "TRunSettingsDocument.h"
#include "TextFile.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTextStream>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The parameter ids of the two set-points a program drives.
constexpr int kFlowSetpointId = 25;
constexpr int kPressureSetpointId = 187;

// The log files this program created in this run, each with the channel whose samples it holds (none
// once that channel has gone or has begun another log). Renumbering a channel deletes a file of its
// new name only when it is one of these and holds no channel's samples: a log that a channel still
// holds, a file someone else put there, or one of an earlier run, is never deleted.
std::mutex &writtenLock()
{
    static std::mutex lock;
    return lock;
}
QHash<QString, const TDocDataLogger *> &writtenLogs()
{
    static QHash<QString, const TDocDataLogger *> files;
    return files;
}

QString canonicalKey(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

// The log of key holds no channel's samples any more (writtenLock held).
void letGoOfLog(const QString &key, const TDocDataLogger *holder)
{
    auto it = writtenLogs().find(key);
    if (it != writtenLogs().end() && it.value() == holder)
        it.value() = nullptr;
}

// The most signals and script lines a channel block may promise.
constexpr int kMostBlockLines = 10000000;

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

enumOrderID orderIdOf(const QString &signalName) { return TIDTransformer::FindOrderID(signalName); }

// The column of a rule's result in a sample.
QString actionKey(int number) { return QStringLiteral("xActionNo") + QString::number(number); }

enum class SignalKind { Plain, FlowSetpoint, PressureSetpoint };

// A set-point signal is known by its display text: only while it equals the shared marker does the
// program drive it (a language whose text differs leaves it a plain reading until a setup view sets
// the markers).
SignalKind kindOf(const QString &signalName)
{
    if (signalName == QLatin1String("FlowSoll"))
        return SLanguageManager::getText(608) == g_FlowSetpointDisplay() ? SignalKind::FlowSetpoint : SignalKind::Plain;
    if (signalName == QLatin1String("Press_Setpoint"))
        return SLanguageManager::getText(837) == g_PressureSetpointDisplay() ? SignalKind::PressureSetpoint
                                                                             : SignalKind::Plain;
    return SignalKind::Plain;
}

// An instrument that is not listed, or one that did not confirm a write, is a failed sample.
class CSampleFailure
{};

} // namespace

TDocDataLogger::TDocDataLogger(TDocument *parent, const QString &serialNumber)
    : TDocument(parent), m_serialNumber(serialNumber)
{
    Description = QStringLiteral("Datalogger");
}

TDocDataLogger::~TDocDataLogger()
{
    // A view shows this channel only while it exists: a view left behind would read a deleted channel.
    DeleteAllViews();
    ClearValues();
    if (!m_logFile.isEmpty()) {
        std::lock_guard<std::mutex> guard(writtenLock());
        letGoOfLog(canonicalKey(m_logFile), this);
    }
}

CDeviceNew *TDocDataLogger::Instrument() const
{
    return CDeviceContainer::getInstance()->getDeviceByName(m_serialNumber);
}

std::optional<TDataLogValue> TDocDataLogger::ReadLoggedValue()
{
    // A channel that is switched off takes no sample: a pass over it adds nothing to its log.
    if (GetState() != CHANNEL_STATE_READING)
        return std::nullopt;
    TDataLogValue sample;
    try {
        CDeviceNew *device = Instrument();
        sample.SetX(platform::nowDateTime());
        TSetupSignals signalList;
        QList<float> program;
        int n = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            signalList = m_signals;
            program = m_program;
            n = m_store.Count();
        }
        for (const TSignalSetup &signal : std::as_const(signalList)) {
            if (!device)
                throw CSampleFailure();
            const SignalKind kind = kindOf(signal.SignalName);
            const enumOrderID id = orderIdOf(signal.SignalName);
            if (kind == SignalKind::Plain || program.isEmpty()) {
                ReadInto(device, id, signal.SignalName, sample);
                continue;
            }
            if (n >= program.size()) {
                // The program has run out: the run ends, and the signals after this one stay out.
                // The end is told once: the engine may take another pass before the GUI thread
                // has handled the posted message.
                bool first = false;
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    first = !m_reported.contains(QStringLiteral("program finished"));
                    m_reported.insert(QStringLiteral("program finished"));
                }
                if (TDocument *project = GetParent())
                    if (QObject *view = project->GetFirstView(); view && first)
                        postDocMessage(view, WM_DOC_LOGGING_FINISHED);
                sample.SetY(signal.SignalName, QStringLiteral("0"));
                return sample;
            }
            const float v = program.at(n);
            const int setpointId = kind == SignalKind::FlowSetpoint ? kFlowSetpointId : kPressureSetpointId;
            if (!device->setValueAsFloat(enumOrderID(setpointId), double(v), kReport))
                throw CSampleFailure();
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_writtenSetpoint = TWrittenSetpoint{m_serialNumber, v, setpointId};
            }
            // The log keeps the value the program asked for; the flow set-point is read back so the
            // instrument's store follows, but the read does not replace the logged value.
            sample.SetY(signal.SignalName, formatFloat(QStringLiteral("%f"), double(v)));
            if (kind == SignalKind::FlowSetpoint) {
                try {
                    device->getValueAsString(id, kReport);
                } catch (const CReadFailed &) {
                }
            }
        }
    } catch (...) {
        SwitchOff();
    }
    // A pass over signals that read none of them is no sample; a channel without signals keeps the
    // time of each pass.
    if (sample.GetValues().isEmpty() && GetSignalCount() > 0)
        return std::nullopt;
    return sample;
}

std::optional<TDocDataLogger::TWrittenSetpoint> TDocDataLogger::TakeWrittenSetpoint()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::optional<TWrittenSetpoint> written;
    written.swap(m_writtenSetpoint);
    return written;
}

bool TDocDataLogger::ReadInto(CDeviceNew *device, int id, const QString &key, TDataLogValue &sample)
{
    // No value leaves its cell empty, never a number; a silent line counts toward the lost port, which
    // switches the channel off.
    try {
        sample.SetY(key, device->getValueAsString(enumOrderID(id), kReport));
        return true;
    } catch (const CReadFailed &) {
        return false;
    }
}

void TDocDataLogger::SwitchOff()
{
    SetState(CHANNEL_STATE_READ_FAILED);
    m_channelOnOff = false;
    if (TDocument *project = GetParent())
        project->UpdateAllViews(WM_DOC_CHANGED, true, this);
    else
        UpdateAllViews(WM_DOC_CHANGED, true, this);
    ReportOnce(QStringLiteral("switched off"), SLanguageManager::getText(142) + m_serialNumber +
                                                   SLanguageManager::getText(143) + QLatin1Char('\n') +
                                                   SLanguageManager::getText(144));
}

void TDocDataLogger::ReportOnce(const QString &key, const QString &text)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_reported.contains(key))
            return;
        m_reported.insert(key);
    }
    // The report is sent on and not waited for: it comes from the run's sampling, which a box the
    // user has not closed yet must not hold (the other channels go on being sampled meanwhile).
    platform::showMessageLater(text, SLanguageManager::getText(145), platform::MsgButtons::Ok,
                               platform::MsgIcon::Warning);
}

void TDocDataLogger::EvaluateSigActions(TDataLogValue &sample)
{
    try {
        for (int i = 0; i < m_sigActions.size(); ++i) {
            const TSigAction &rule = m_sigActions.at(i);
            QString value;
            if (!rule.IsActive() || !sample.FindValue(rule.SignalName, value))
                continue;
            bool convertible = true;
            const bool on = rule.Test(value, &convertible);
            sample.SetY(actionKey(i + 1), flag(on));
            if (!convertible)
                ReportOnce(actionKey(i + 1), SLanguageManager::getText(1138).arg(i + 1).arg(m_serialNumber));
        }
    } catch (...) {
        // A rule that cannot be evaluated leaves the results so far; the sample itself is not lost.
    }
}

QString TDocDataLogger::DataLine(const TDataLogValue &sample) const
{
    // Every column of the header gets a cell, an empty one where the sample has no value, so that
    // the lines stay aligned with the header and each value is read back under its own column.
    QString line = formatFloat(QStringLiteral("%f"), sample.GetX()) + QLatin1Char('\t');
    QString value;
    for (const TSignalSetup &signal : m_signals) {
        value.clear();
        sample.FindValue(signal.SignalName, value);
        line += value + QLatin1String("\t ");
    }
    for (int k = 1; k <= m_sigActions.size(); ++k) {
        value.clear();
        sample.FindValue(actionKey(k), value);
        line += value + QLatin1String("\t ");
    }
    return line;
}

QString TDocDataLogger::HeaderLine() const
{
    QString header = QStringLiteral("DateTime\t");
    for (const TSignalSetup &signal : m_signals)
        header += signal.SignalName + QLatin1String("\t ");
    for (int k = 1; k <= m_sigActions.size(); ++k)
        header += QStringLiteral("Alarm") + QString::number(k) + QLatin1String("\t ");
    return header;
}

void TDocDataLogger::AddLoggedValue(TDataLogValue sample, bool writeLogLine)
{
    try {
        QString line;
        QString file;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_store.Append(sample);
            if (writeLogLine) {
                line = DataLine(sample);
                file = m_logFile.isEmpty() ? GetLogFileName() : m_logFile;
            }
        }
        if (writeLogLine) {
            // Created when missing, folder and all: a run need not have started with CreateLogFile.
            QDir().mkpath(QFileInfo(file).absolutePath());
            platform::CTextAppendFile log;
            if (!log.open(file) || !log.writeLine(line))
                ReportOnce(QStringLiteral("log file"),
                           SLanguageManager::getText(1139).arg(QDir::toNativeSeparators(file)));
        }
        UpdateAllViews(WM_DOC_NEW_SAMPLE, true, this);
        if (TDocument *project = GetParent())
            project->SetModified(true);
    } catch (...) {
        CExceptions::passOn(QStringLiteral("TDocDataLogger::AddLoggedValue"), classNameOf(this),
                            QStringLiteral("TDocDataLogger"), 558);
    }
}

QString TDocDataLogger::GetLogFolder() const
{
    QString folder = DefaultFilePath;
    QString name = TDocument::GetDefaultName();
    if (const TDocument *project = GetParent()) {
        TDocument *p = const_cast<TDocument *>(project);
        const QString projectPath = p->GetPropertyText(QStringLiteral("FilePath"));
        const QString projectName = p->GetPropertyText(QStringLiteral("FileName"));
        folder = projectPath.isEmpty() ? p->GetPropertyText(QStringLiteral("DefaultFilePath")) : projectPath;
        if (!projectName.isEmpty())
            name = projectName;
    }
    // The project's name becomes one folder below the project's own: never a path of its own.
    name = QFileInfo(name).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = TDocument::GetDefaultName();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return QDir(folder).filePath(name) + QLatin1Char('/');
}

QString TDocDataLogger::GetLogFileName() const
{
    return GetLogFolder() + LogFilePrefix() + QString::number(m_channelIndex + 1) + QStringLiteral(".log");
}

void TDocDataLogger::AddLoggedValues(const TDataLogValues &samples, bool writeLogLines)
{
    int first = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        first = m_store.Count();
        for (const TDataLogValue &sample : samples)
            m_store.Append(sample);
    }
    if (writeLogLines)
        WriteLogRows(first);
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}

QList<int> TDocDataLogger::LogColumns() const
{
    // Each signal, then each rule, a cell each whether the sample has a value.
    QList<int> columns;
    for (const TSignalSetup &signal : m_signals)
        columns << m_store.KeyIndex(signal.SignalName);
    for (int k = 1; k <= m_sigActions.size(); ++k)
        columns << m_store.KeyIndex(actionKey(k));
    return columns;
}

void TDocDataLogger::AppendRowText(QString &line, int row, const QList<int> &columns) const
{
    line += formatFloat(QStringLiteral("%f"), m_store.TimeAt(row));
    line += QLatin1Char('\t');
    QString value;
    for (int column : columns) {
        value.clear();
        m_store.FindText(row, column, value);
        line += value;
        line += QLatin1String("\t ");
    }
}

void TDocDataLogger::WriteLogRows(int first)
{
    QString file;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (first >= m_store.Count())
            return;
        file = m_logFile.isEmpty() ? GetLogFileName() : m_logFile;
    }
    // A part at a time: the lines of a day of samples never stand in memory as one text.
    constexpr int kRowsPerWrite = 4096;
    QDir().mkpath(QFileInfo(file).absolutePath());
    platform::CTextAppendFile log;
    bool written = log.open(file);
    QString lines;
    for (int row = first; written;) {
        lines.clear();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const QList<int> columns = LogColumns();
            const int end = std::min(m_store.Count(), row + kRowsPerWrite);
            if (row >= end)
                break;
            for (; row < end; ++row) {
                if (!lines.isEmpty())
                    lines += QLatin1String("\r\n");
                AppendRowText(lines, row, columns);
            }
        }
        written = log.writeLine(lines);
    }
    if (!written)
        ReportOnce(QStringLiteral("log file"), SLanguageManager::getText(1139).arg(QDir::toNativeSeparators(file)));
}

void TDocDataLogger::WriteDataSection(QTextStream &out) const
{
    out << "Channel: " << m_serialNumber;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_store.Count() == 0) {
        out << "\t\n";
        return;
    }
    out << "\n\t" << HeaderLine();
    const QList<int> columns = LogColumns();
    QString line;
    for (int row = 0; row < m_store.Count(); ++row) {
        line.clear();
        AppendRowText(line, row, columns);
        out << "\n\t" << line;
    }
    out << "\t\n";
}

QString TDocDataLogger::GetSamplesLogFile() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logFile;
}

void TDocDataLogger::CreateLogFile()
{
    const QString file = GetLogFileName();
    QString header;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        header = HeaderLine();
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    platform::CTextAppendFile log;
    const bool written = log.open(file, true) && log.writeLine(header);
    TakeLogFile(file, written);
    if (!written)
        ReportOnce(QStringLiteral("log file"), SLanguageManager::getText(1139).arg(QDir::toNativeSeparators(file)));
}

void TDocDataLogger::TakeLogFile(const QString &file, bool made)
{
    QString previous;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        previous = m_logFile;
        m_logFile = file;
    }
    // The log this channel wrote before holds none of its samples from now on.
    std::lock_guard<std::mutex> guard(writtenLock());
    if (!previous.isEmpty())
        letGoOfLog(canonicalKey(previous), this);
    if (made)
        writtenLogs().insert(canonicalKey(file), this);
}

void TDocDataLogger::ClearValues()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_store.Clear();
        m_reported.clear();
    }
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}

int TDocDataLogger::GetValueCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.Count();
}

TDataLogValue TDocDataLogger::GetValue(int position) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.Sample(position);
}

TDataLogValues TDocDataLogger::GetValues() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    TDataLogValues values;
    values.reserve(m_store.Count());
    for (int i = 0; i < m_store.Count(); ++i)
        values.append(m_store.Sample(i));
    return values;
}

TSignalSetup *TDocDataLogger::AddSignal(const TSignalSetup &setup)
{
    // a label the file would keep changed ("?" for "€") is no label the user gave
    if (!TakesLabel(setup.Bezeichner))
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    // Ordinal, case-sensitive: the order in which a sample's values iterate, so columns line up. A
    // name already listed goes after its namesakes, and the first of them is the one returned.
    const auto byName = [](const TSignalSetup &a, const TSignalSetup &b) { return a.SignalName < b.SignalName; };
    m_signals.insert(std::upper_bound(m_signals.begin(), m_signals.end(), setup, byName), setup);
    return &*std::lower_bound(m_signals.begin(), m_signals.end(), setup, byName);
}

void TDocDataLogger::SortSignals()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::stable_sort(m_signals.begin(), m_signals.end(),
                     [](const TSignalSetup &a, const TSignalSetup &b) { return a.SignalName < b.SignalName; });
}

TSignalSetup *TDocDataLogger::AddSignalByName(const QString &signalName)
{
    return AddSignal(
        TSignalSetup(QString::number(m_channelIndex), signalName, QString(), TSignalSetup::NoColour, false));
}

TSignalSetup *TDocDataLogger::FindSignal(const QString &signalName)
{
    for (TSignalSetup &signal : m_signals)
        if (signal.SignalName == signalName)
            return &signal;
    return nullptr;
}

TSignalSetup *TDocDataLogger::GetSignal(int position)
{
    return position >= 0 && position < m_signals.size() ? &m_signals[position] : nullptr;
}

int TDocDataLogger::GetSignalCount() const { return int(m_signals.size()); }

bool TDocDataLogger::HasSignal(const QString &signalName) const
{
    return std::any_of(m_signals.cbegin(), m_signals.cend(),
                       [&](const TSignalSetup &s) { return s.SignalName == signalName; });
}

void TDocDataLogger::DeleteSignal(const QString &signalName)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int i = 0; i < m_signals.size(); ++i)
            if (m_signals.at(i).SignalName == signalName) {
                m_signals.removeAt(i);
                break;
            }
    }
    DeactivateSigActions(signalName);
    // The rules on the signal are off now: the project drops the columns no active rule needs.
    try {
        if (auto *project = dynamic_cast<TRunSettingsDocument *>(GetParent()))
            project->UpdateSigActionColumns();
    } catch (...) {
    }
}

void TDocDataLogger::DeactivateSigActions(const QString &signalName)
{
    for (TSigAction &rule : m_sigActions)
        if (rule.SignalName == signalName)
            rule.SetActive(false);
}

void TDocDataLogger::AddSigAction(const TSigAction &action) { m_sigActions.append(action); }

void TDocDataLogger::AssignInstrument(const QString &serialNumber)
{
    SetProperty(PROP_SERIAL_NUMBER, serialNumber);
    SetState(CHANNEL_STATE_READING);
    std::lock_guard<std::mutex> guard(m_lock);
    m_store.Clear();
}

void TDocDataLogger::SetState(int state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = state;
}

int TDocDataLogger::GetState() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

std::optional<QString> TDocDataLogger::ReadSignalValue(const QString &signalName)
{
    return ReadParameterValue(int(orderIdOf(signalName)));
}

std::optional<QString> TDocDataLogger::ReadParameterValue(int parameterId)
{
    try {
        if (CDeviceNew *device = Instrument())
            return device->getValueAsString(enumOrderID(parameterId), kReport);
    } catch (...) {
    }
    return std::nullopt;
}

void TDocDataLogger::Write(QTextStream &out)
{
    out << " ChannelIndex\t:" << m_channelIndex << '\n';
    out << " ChannelOnOff\t:" << flag(m_channelOnOff.load()) << '\n';
    out << " ChannelView\t\t:" << m_viewMode << '\n';
    out << " SigCount\t:" << m_signals.size() << '\n';
    for (const TSignalSetup &s : std::as_const(m_signals)) {
        out << " SignalName\t:" << s.SignalName << '\n';
        out << "  Signal Farbe\t:" << s.Colour << '\n';
        out << "  Sichtbar\t:" << flag(s.Visible) << '\n';
        out << "  Bezeichner\t:" << s.Bezeichner << '\n';
        out << "  ScaleYMin\t:" << ScaleText(s.GetScaleYMin()) << '\n';
        out << "  ScaleYMax\t:" << ScaleText(s.GetScaleYMax()) << '\n';
        out << "  ScaleYUnit\t:" << s.GetScaleYUnit() << '\n';
    }
    for (const TSigAction &rule : std::as_const(m_sigActions))
        rule.Write(out);
    out << " ScriptWalkerCount\t:" << m_scriptLines.size() << '\n';
    for (const QString &line : std::as_const(m_scriptLines))
        out << '\t' << line << '\n';
}

QString TDocDataLogger::ScaleText(double value) const { return TRunSettingsDocument::ExponentText(value); }

double TDocDataLogger::ReadScale(TFileLineReader &file, const QString &key) const
{
    // Either decimal mark: a file written under the other one reads the same.
    return file.Number(key, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

int TDocDataLogger::RuleLinesInBlock() const
{
    // The block does not say how many rule lines it holds: the project's column count does, and a
    // channel made by its project already holds that many rules.
    if (TDocument *project = GetParent())
        if (project->GetPropertyIndex(QStringLiteral("SigActionColumn")) >= 0)
            return project->GetPropertyByName(QStringLiteral("SigActionColumn")).toInt();
    return int(m_sigActions.size());
}

void TDocDataLogger::Read(QTextStream &in)
{
    TFileLineReader file(in);
    Read(file);
}

void TDocDataLogger::Read(TFileLineReader &file)
{
    // Read whole before anything is taken: a block refused half-way leaves the channel as it was.
    file.Value(QStringLiteral("ChannelIndex")); // the project numbers its channels by position
    const bool on = strToInt(file.Value(QStringLiteral("ChannelOnOff"))) != 0;
    const int viewMode = strToInt(file.Value(QStringLiteral("ChannelView")));
    const int signalCount = file.Count(QStringLiteral("SigCount"), kMostBlockLines);
    TSetupSignals signalList;
    for (int i = 0; i < signalCount; ++i) {
        TSignalSetup s;
        s.SignalName = file.Value(QStringLiteral("SignalName"));
        s.Colour = strToInt(file.Value(QStringLiteral("Signal Farbe")));
        s.Visible = strToInt(file.Value(QStringLiteral("Sichtbar"))) != 0;
        s.Bezeichner = file.Value(QStringLiteral("Bezeichner"));
        s.SetScaleYMin(ReadScale(file, QStringLiteral("ScaleYMin")));
        s.SetScaleYMax(ReadScale(file, QStringLiteral("ScaleYMax")));
        s.SetScaleYUnit(file.Value(QStringLiteral("ScaleYUnit")));
        signalList.append(s);
    }
    TSigActions rules;
    const int ruleCount = RuleLinesInBlock();
    for (int i = 0; i < ruleCount; ++i) {
        const QString line = file.Line(QStringLiteral("Action"));
        if (line.left(int(line.indexOf(QLatin1Char(':')))).trimmed() != QLatin1String("Action"))
            file.Refuse(QStringLiteral("Action"));
        TSigAction rule;
        rule.ReadLine(line);
        rules.append(rule);
    }
    const int scriptCount = file.Count(QStringLiteral("ScriptWalkerCount"), kMostBlockLines);
    QStringList scriptLines;
    for (int i = 0; i < scriptCount; ++i) {
        // A script line is kept whole after the tab that opens it: colons and tabs are its own.
        const QString line = file.Line(QStringLiteral("ScriptWalker"));
        if (!line.startsWith(QLatin1Char('\t')))
            file.Refuse(QStringLiteral("ScriptWalker"));
        scriptLines << line.mid(1);
    }

    m_channelOnOff = on;
    m_viewMode = viewMode;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_signals = signalList;
    }
    // Sorted once: a channel of many signals is read in time that grows with its size only.
    SortSignals();
    m_sigActions = rules;
    m_scriptLines = scriptLines;
    m_program.clear();
}

int TDocDataLogger::GetPropertyIndex(const QString &name) const
{
    static const QStringList names = {QStringLiteral("ChannelName"), QStringLiteral("ChannelIndex"),
                                      QStringLiteral("SerialNumber"), QStringLiteral("ChannelOnOff"),
                                      QStringLiteral("ViewMode")};
    const int i = int(names.indexOf(name));
    return i < 0 ? TDocument::GetPropertyIndex(name) : PROP_CHANNEL_NAME + i;
}

int TDocDataLogger::GetProperty(int index, QVariant &value, bool flagArg)
{
    switch (index) {
    case PROP_CHANNEL_NAME: value = m_channelName; break;
    case PROP_CHANNEL_INDEX: value = m_channelIndex; break;
    case PROP_SERIAL_NUMBER: value = m_serialNumber; break;
    case PROP_CHANNEL_ON_OFF: value = m_channelOnOff.load(); break;
    case PROP_VIEW_MODE: value = m_viewMode; break;
    default: return TDocument::GetProperty(index, value, flagArg);
    }
    return index;
}

bool TDocDataLogger::SetProperty(int index, const QVariant &value)
{
    switch (index) {
    case PROP_CHANNEL_NAME: m_channelName = value.toString(); return true;
    case PROP_CHANNEL_INDEX: {
        // The samples stay in the log that holds them until the next CreateLogFile.
        m_channelIndex = value.toInt();
        // A file of the new name that this program wrote and that holds no channel's samples would
        // mix with the next run's; a log a channel still holds, or anything else under that name,
        // is not ours to delete.
        const QString key = canonicalKey(GetLogFileName());
        std::lock_guard<std::mutex> guard(writtenLock());
        const auto it = writtenLogs().constFind(key);
        if (it != writtenLogs().constEnd() && it.value() == nullptr) {
            writtenLogs().erase(it);
            QFile::remove(key);
        }
        return true;
    }
    case PROP_SERIAL_NUMBER:
        if (value.toString() != m_serialNumber) {
            m_serialNumber = value.toString();
            SetModified(true);
        }
        return true;
    case PROP_CHANNEL_ON_OFF:
        m_channelOnOff = value.toBool();
        if (m_channelOnOff && GetState() != CHANNEL_STATE_READING) {
            // Switched on again after a failure switched it off: the channel reads its instrument
            // at the next sample, and a new failure is told again.
            SetState(CHANNEL_STATE_READING);
            std::lock_guard<std::mutex> guard(m_lock);
            m_reported.remove(QStringLiteral("switched off"));
        }
        return true;
    case PROP_VIEW_MODE: m_viewMode = value.toInt(); return true;
    default: return TDocument::SetProperty(index, value);
    }
}

namespace {

template <class C>
bool isDigit(C c)
{
    return c >= C('0') && c <= C('9');
}

// A decimal [-]digits[mark digits] (either mark) taken apart: its digits without the leading zeros
// of the integer part and the trailing zeros of the decimals.
struct TPlainDecimal {
    bool negative = false;
    const char16_t *intFirst = nullptr, *intEnd = nullptr, *fracStart = nullptr, *fracLast = nullptr;
};

bool splitPlain(QStringView t, TPlainDecimal &d)
{
    const char16_t *i = t.utf16();
    const char16_t *const end = i + t.size();
    d.negative = i < end && *i == u'-';
    if (d.negative)
        ++i;
    const char16_t *const intStart = i;
    while (i < end && isDigit(*i))
        ++i;
    d.intEnd = i;
    d.fracStart = d.fracLast = i;
    if (i < end && (*i == u'.' || *i == u',')) {
        d.fracStart = ++i;
        while (i < end && isDigit(*i))
            ++i;
        d.fracLast = i;
        if (d.fracLast == d.fracStart)
            return false;
    }
    if (i != end || d.intEnd == intStart)
        return false;
    d.intFirst = intStart;
    while (d.intFirst < d.intEnd && *d.intFirst == u'0')
        ++d.intFirst;
    while (d.fracLast > d.fracStart && d.fracLast[-1] == u'0')
        --d.fracLast;
    return true;
}

// The decimal in the form formatFloat "%f" gives its number, without going through a double: the
// program's mark, written to `to` (room for as many characters as the text had). The count written,
// or -1 where that form would write it in exponent form or round it (more than 15 significant
// digits, below 1E-5).
qsizetype writePlain(const TPlainDecimal &d, QChar mark, char16_t *to)
{
    const qsizetype intDigits = d.intEnd - d.intFirst;
    const qsizetype fracDigits = d.fracLast - d.fracStart;
    if (intDigits == 0) {
        const char16_t *firstDigit = d.fracStart;
        while (firstDigit < d.fracLast && *firstDigit == u'0')
            ++firstDigit;
        if (firstDigit == d.fracLast) {
            to[0] = u'0';
            return 1;
        }
        if (firstDigit - d.fracStart >= 5 || d.fracLast - firstDigit > 15)
            return -1;
    } else if (intDigits + fracDigits > 15) {
        return -1;
    }
    char16_t *out = to;
    if (d.negative)
        *out++ = u'-';
    if (intDigits == 0)
        *out++ = u'0';
    else
        out = std::copy(d.intFirst, d.intEnd, out);
    if (fracDigits > 0) {
        *out++ = mark.unicode();
        out = std::copy(d.fracStart, d.fracLast, out);
    }
    return out - to;
}

// The decimal's number where its digits and its power of ten are exact as doubles: one division
// of the two is then rounded as reading the text rounds it. false for any other.
constexpr double kTenPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool exactValue(const TPlainDecimal &d, double &value)
{
    const qsizetype fracDigits = d.fracLast - d.fracStart;
    if ((d.intEnd - d.intFirst) + fracDigits > 15)
        return false;
    std::uint64_t digits = 0;
    for (const char16_t *c = d.intFirst; c < d.intEnd; ++c)
        digits = digits * 10 + std::uint64_t(*c - u'0');
    for (const char16_t *c = d.fracStart; c < d.fracLast; ++c)
        digits = digits * 10 + std::uint64_t(*c - u'0');
    value = double(digits) / kTenPowers[fracDigits];
    if (d.negative)
        value = -value;
    return true;
}

// A cell of the file's bytes that is a plain decimal [-]digits[mark digits] (either mark), taken
// apart and written to `to` as writePlain writes it (the program's mark, no leading zeros of the
// integer part nor trailing zeros of the decimals, a zero as "0"). The cell runs from p to the next
// tab or the line's end, the ASCII blanks around it not its own. Returns where the cell ends (its
// tab or the line's end), with parts.empty for a cell of blanks only; nullptr, with `to` as it was,
// where writePlain would not write it so (below 1E-5, more than 15 significant digits) or the cell
// is no plain decimal.
struct TPlainParts {
    std::uint64_t digits = 0; // all digits kept, as one number
    int decimals = 0;
    bool negative = false;
    bool zero = false;
    bool empty = false;
};

// The time stamp a cell's parts give, as exactValue reads it; false where it lies outside the dates a
// recording can hold.
bool timeStampOf(const TPlainParts &parts, double &x)
{
    x = double(parts.digits) / kTenPowers[parts.decimals];
    if (parts.negative)
        x = -x;
    return x >= TFileLineReader::kFirstDateTime && x <= TFileLineReader::kLastDateTime;
}

// A value cell's parts as the sample store keeps them (0: it cannot keep them).
std::uint32_t storedCellOf(const TPlainParts &parts, bool comma)
{
    return TSampleStore::CompactCell(parts.digits, parts.decimals, parts.negative && !parts.zero,
                                     comma && parts.decimals > 0);
}

// A blank that trimming a cell takes off (a cell holds no tab: the tab ends it).
bool isCellBlank(char c) { return c == ' ' || (c >= '\n' && c <= '\r'); }

// The decimal digits from c on, up to end, added to digits (which wraps past 19 digits); where they end.
const char *addDigits(const char *c, const char *const end, std::uint64_t &digits)
{
    for (; c < end && isDigit(*c); ++c)
        digits = digits * 10 + std::uint64_t(*c - '0');
    return c;
}

// A cell in the very form the log writes, from its first character (no blank before it, none after
// it, no zero that the kept form drops, no sign on a zero), taken apart; markAt is where its decimal
// mark stands (nullptr: none). Returns where the cell ends (its tab or the line's end); nullptr, with
// parts as they were, for any other cell.
const char *scanKeptCell(const char *c, const char *const end, TPlainParts &parts, const char *&markAt)
{
    const bool negative = c < end && *c == '-';
    if (negative)
        ++c;
    const char *const intStart = c;
    std::uint64_t digits = 0;
    c = addDigits(c, end, digits);
    const qsizetype intSize = c - intStart;
    // a leading zero is dropped
    if (intSize == 0 || (*intStart == '0' && intSize > 1))
        return nullptr;
    const int intDigits = *intStart == '0' ? 0 : int(intSize);
    markAt = nullptr;
    int decimals = 0;
    if (c < end && (*c == '.' || *c == ',')) {
        markAt = c++;
        const char *const fracStart = c;
        c = addDigits(c, end, digits);
        decimals = int(c - fracStart);
        // a trailing zero is dropped; below 1E-5 the number is written in exponent form
        if (decimals == 0 || c[-1] == '0' ||
            (intDigits == 0 && decimals >= 5 && std::memcmp(fracStart, "00000", 5) == 0))
            return nullptr;
    }
    // a zero's sign is dropped
    if ((c < end && *c != '\t') || intDigits + decimals > 15 || (negative && intDigits == 0 && decimals == 0))
        return nullptr;
    parts.digits = digits;
    parts.decimals = decimals;
    parts.negative = negative;
    parts.zero = intDigits == 0 && decimals == 0;
    parts.empty = false;
    return c;
}

// writePlainCell for a cell in the very form the log writes (the one blank of "\t " before it at
// most): such a cell is kept as it stands but for its mark, so it is scanned once and copied whole.
// nullptr, with nothing written, for any other cell, which writePlainCell takes apart.
const char *writeKeptCell(const char *p, const char *const end, char mark, char *&to, TPlainParts &parts)
{
    const char *const start = p < end && *p == ' ' ? p + 1 : p;
    const char *markAt = nullptr;
    const char *const c = scanKeptCell(start, end, parts, markAt);
    if (!c)
        return nullptr;
    const qsizetype size = c - start;
    std::memcpy(to, start, std::size_t(size));
    if (markAt)
        to[markAt - start] = mark;
    to += size;
    return c;
}

const char *writePlainCell(const char *p, const char *const end, char mark, char *&to, TPlainParts &parts)
{
    if (const char *kept = writeKeptCell(p, end, mark, to, parts))
        return kept;
    parts = TPlainParts();
    while (p < end && isCellBlank(*p))
        ++p;
    if (p == end || *p == '\t') {
        parts.empty = true;
        return p;
    }
    // One pass: each digit is read, kept and written where it stands; what a refused cell wrote
    // stays beyond `to`, which is not moved.
    char *o = to;
    const bool negative = *p == '-';
    if (negative) {
        ++p;
        *o++ = '-';
    }
    const char *const intStart = p;
    while (p < end && *p == '0')
        ++p;
    const char *const intFirst = p;
    std::uint64_t digits = 0; // wraps for more than 19 digits, which are refused
    for (; p < end && isDigit(*p); ++p) {
        digits = digits * 10 + std::uint64_t(*p - '0');
        *o++ = *p;
    }
    if (p == intStart)
        return nullptr;
    const int intDigits = int(p - intFirst);
    if (intDigits == 0)
        *o++ = '0';
    int decimals = 0;
    if (p < end && (*p == '.' || *p == ',')) {
        const char *const fracStart = ++p;
        char *const markAt = o;
        *o++ = mark;
        // the decimals up to the last that is no 0 are kept: the digits and the end of what was
        // written as they stood after it (the mark too is dropped when no decimal is kept)
        std::uint64_t all = digits;
        char *kept = markAt;
        for (; p < end && isDigit(*p); ++p) {
            all = all * 10 + std::uint64_t(*p - '0');
            *o++ = *p;
            const bool significant = *p != '0';
            digits = significant ? all : digits;
            kept = significant ? o : kept;
        }
        if (p == fracStart)
            return nullptr;
        o = kept;
        decimals = kept == markAt ? 0 : int(kept - markAt) - 1;
        // below 1E-5 the number is written in exponent form
        if (intDigits == 0 && decimals > 0) {
            const char *firstDigit = fracStart;
            while (*firstDigit == '0')
                ++firstDigit;
            if (firstDigit - fracStart >= 5)
                return nullptr;
        }
    }
    while (p < end && isCellBlank(*p))
        ++p;
    if (p < end && *p != '\t')
        return nullptr;
    // the decimals' leading zeros count where the integer part is 0
    if (intDigits + decimals > 15)
        return nullptr;
    if (intDigits == 0 && decimals == 0) {
        parts.zero = true;
        o = to;
        *o++ = '0';
    }
    parts.digits = digits;
    parts.decimals = decimals;
    parts.negative = negative;
    to = o;
    return p;
}

qsizetype plainDecimal(QStringView t, QChar mark, char16_t *to)
{
    TPlainDecimal d;
    return splitPlain(t, d) ? writePlain(d, mark, to) : -1;
}

// A number written with either decimal mark; false when the text is none or is not finite.
bool numberOf(QStringView t, double &value)
{
    char text[64];
    const qsizetype n = t.size();
    bool plain = n > 0 && n < qsizetype(sizeof text);
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = t[i].unicode();
        plain = c < 128;
        text[i] = c == u',' ? '.' : char(c);
    }
    if (plain) {
        const auto [end, error] = std::from_chars(text, text + n, value);
        if (error == std::errc() && end == text + n && std::isfinite(value))
            return true;
    }
    // the forms the fast way does not take ("+5", a locale's own)
    return TFileLineReader::QuietNumber(t.toString(), value);
}

// Whether a character is a blank that trimming takes off, as QStringView::trimmed judges it.
bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || (c >= 0x80 && QChar::isSpace(c)); }

QStringView trimmedCell(const char16_t *begin, const char16_t *end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    return QStringView(begin, end);
}

// Reads the lines of one channel's part of the data section into a store. The line is the log's:
// the time stamp, then one cell per signal and one per rule, each cell followed by "\t " (a cell
// without a value is empty), so that every value comes back under its own column. The channel's
// last rule is the spare column and is not read. Each sample is stored as the sample that sets its
// columns' values in line order would be. A value is kept as the program keeps a number it read:
// in formatFloat "%f" form with the program's mark; any other text as it stands, so that what was
// written is read back the same.
class TSampleLineReader
{
public:
    explicit TSampleLineReader(TDocDataLogger &channel) : m_mark(platform::decimalSeparator())
    {
        for (int i = 0; i < channel.GetSignalCount(); ++i)
            m_keys << channel.GetSignal(i)->SignalName;
        const int rules = int(channel.GetSigActions().size());
        for (int k = 1; k < rules; ++k)
            m_keys << actionKey(k);
        // The store takes the values in key order; of two columns of one name the first one's value stays.
        for (int i = 0; i < m_keys.size(); ++i)
            m_order.push_back(i);
        std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) { return m_keys[a] < m_keys[b]; });
        m_texts.resize(std::size_t(m_keys.size()) + 1);
        // The log's cell of a column holds the value kept under its name: of two columns of one name
        // the first that has a value.
        m_sameName.resize(std::size_t(m_keys.size()));
        m_nameOf.resize(std::size_t(m_keys.size()));
        for (int i = 0; i < m_keys.size(); ++i)
            for (int j = 0; j < m_keys.size(); ++j)
                if (m_keys[j] == m_keys[i]) {
                    m_sameName[std::size_t(i)].push_back(j);
                    m_nameOf[std::size_t(i)] = m_sameName[std::size_t(i)].front();
                }
        // The log has a cell for the spare rule too, which is not read.
        m_logRuleCells = rules > 0 ? 1 : 0;
        m_plain = (m_mark == QLatin1Char('.') || m_mark == QLatin1Char(',')) &&
                  std::all_of(m_sameName.begin(), m_sameName.end(), [](const auto &same) { return same.size() == 1; });
        // A plain line's cells go to the store in key order, each key in its place on every line.
        m_placeOf.resize(std::size_t(m_keys.size()));
        for (std::size_t place = 0; place < m_order.size(); ++place) {
            m_placeOf[std::size_t(m_order[place])] = int(place);
            m_codedRow.push_back({&m_keys[m_order[place]], 0});
        }
    }

    // A line whose time stamp and values are all decimals that the program keeps as they are read
    // (nearly every line of a recording) is stored and logged from the file's bytes, as Append
    // stores and logs it, without a text made for it. false, with nothing stored or logged, for any
    // other line, which Append reads.
    bool AppendPlain(TSampleStore &store, QByteArrayView line)
    {
        if (!m_plain)
            return false;
        // The cells after the line's opening tab: the time stamp, then one per key; more are not read.
        const char *at = line.data() + std::min<qsizetype>(line.size(), 1);
        const char *const end = line.data() + line.size();
        // The log's line is written as the cells are read, and taken back when the line is none of these.
        QByteArray &out = log ? *log : m_noLog;
        const qsizetype start = out.size();
        out.resize(start + line.size() + 2 * (m_keys.size() + m_logRuleCells) + 3);
        char *to = out.data() + start;
        const auto refuse = [&] {
            out.resize(start);
            return false;
        };
        const char mark = char(m_mark.unicode());
        if (char *const written = AppendKeptLine(store, at, end, mark, to)) {
            out.resize(log ? written - out.constData() : start);
            return true;
        }
        // The time stamp: its number as exactValue gives it.
        TPlainParts parts;
        at = writePlainCell(at, end, mark, to, parts);
        if (!at || parts.empty)
            return refuse();
        double x = 0;
        if (!timeStampOf(parts, x))
            return refuse();
        *to++ = '\t';
        std::uint32_t lastCell = 0;
        const bool comma = mark == ',';
        for (std::size_t i = 0; i < m_placeOf.size(); ++i) {
            std::uint32_t cell = 0;
            // a line that ends early has no value under the keys it does not reach
            if (at < end) {
                at = writePlainCell(at + 1, end, mark, to, parts);
                if (!at)
                    return refuse();
                if (!parts.empty) {
                    cell = storedCellOf(parts, comma);
                    if (!cell)
                        return refuse();
                    lastCell = cell;
                }
            }
            m_codedRow[std::size_t(m_placeOf[i])].cell = cell;
            *to++ = '\t';
            *to++ = ' ';
        }
        store.Append(x, m_codedRow, lastCell);
        for (int k = 0; k < m_logRuleCells; ++k) {
            *to++ = '\t';
            *to++ = ' ';
        }
        *to++ = '\r';
        *to++ = '\n';
        out.resize(log ? to - out.constData() : start);
        return true;
    }

    // AppendPlain for a line in the very form the log writes (nearly every line of a recording): the
    // log's line is the file's line after its opening tab, but for the decimal mark, so it is copied
    // whole and its cells are only taken apart. from..end is the line after its opening tab, `to`
    // the room for the log's line. Where the log's line ends in that room; nullptr, with nothing
    // stored, for any other line, which the cell by cell way reads.
    char *AppendKeptLine(TSampleStore &store, const char *const from, const char *const end, char mark, char *to)
    {
        // a channel without values ends its time stamp's cell with the tab alone
        if (m_placeOf.empty())
            return nullptr;
        std::memcpy(to, from, std::size_t(end - from));
        const auto putMark = [&](const char *markAt) {
            if (markAt)
                to[markAt - from] = mark;
        };
        TPlainParts parts;
        const char *markAt = nullptr;
        const char *at = scanKeptCell(from, end, parts, markAt);
        if (!at || at == end)
            return nullptr;
        putMark(markAt);
        double x = 0;
        if (!timeStampOf(parts, x))
            return nullptr;
        std::uint32_t lastCell = 0;
        const bool comma = mark == ',';
        for (std::size_t i = 0; i < m_placeOf.size(); ++i) {
            // the log writes "\t" after the time stamp and "\t " after each value; every cell is
            // followed by its tab
            const char *cell = at + 1;
            if (i > 0) {
                if (cell == end || *cell != ' ')
                    return nullptr;
                ++cell;
            }
            std::uint32_t coded = 0;
            if (cell < end && *cell == '\t') {
                at = cell;
            } else {
                at = scanKeptCell(cell, end, parts, markAt);
                if (!at || at == end)
                    return nullptr;
                coded = storedCellOf(parts, comma);
                if (!coded)
                    return nullptr;
                putMark(markAt);
                lastCell = coded;
            }
            m_codedRow[std::size_t(m_placeOf[i])].cell = coded;
        }
        // the rest: the last value's "\t " and the empty cells of the rules the log writes
        const qsizetype tail = 2 * (1 + qsizetype(m_logRuleCells));
        if (end - at != tail)
            return nullptr;
        for (const char *c = at; c != end; c += 2)
            if (c[0] != '\t' || c[1] != ' ')
                return nullptr;
        store.Append(x, m_codedRow, lastCell);
        to += end - from;
        *to++ = '\r';
        *to++ = '\n';
        return to;
    }

    void Append(TSampleStore &store, QStringView line, const TFileLineReader &file)
    {
        // The cells after the line's opening tab: the time stamp, then one per key; more are not read.
        const char16_t *at = line.utf16() + std::min<qsizetype>(line.size(), 1);
        const char16_t *const end = line.utf16() + line.size();
        m_cells.clear();
        for (;;) {
            const char16_t *tab = std::find(at, end, u'\t');
            m_cells.push_back(trimmedCell(at, tab));
            if (tab == end || int(m_cells.size()) > m_keys.size())
                break;
            at = tab + 1;
        }
        // The time stamp: read as the reader of numbers reads it, and kept for the log as the log
        // writes it (formatFloat "%f").
        double x = 0;
        TPlainDecimal time;
        const bool plainTime = splitPlain(m_cells[0], time);
        if (!(plainTime && exactValue(time, x)) && !numberOf(m_cells[0], x))
            file.RefuseValue(QStringLiteral("DateTime"));
        if (x < TFileLineReader::kFirstDateTime || x > TFileLineReader::kLastDateTime)
            file.RefuseValue(QStringLiteral("DateTime"));

        // The texts as kept, one after the other in one buffer: the time stamp's, then each key's
        // (empty where the line has no value).
        m_chars.clear();
        const qsizetype timeSize = plainTime ? writePlain(time, m_mark, Room(m_cells[0].size())) : -1;
        if (timeSize >= 0) {
            m_texts[0] = Keep(0, timeSize);
        } else {
            m_chars.clear();
            m_texts[0] = Keep(formatFloat(QStringLiteral("%f"), x));
        }
        int last = -1;
        for (int i = 0; i < m_keys.size(); ++i) {
            const QStringView cell = std::size_t(i) + 1 < m_cells.size() ? m_cells[std::size_t(i) + 1] : QStringView();
            m_texts[std::size_t(i) + 1] = cell.isEmpty() ? TSpan() : SampleText(cell);
            if (!cell.isEmpty())
                last = i;
        }
        m_row.clear();
        int previousName = -1;
        for (int i : m_order) {
            const QStringView text = Text(std::size_t(i) + 1);
            if (!text.isEmpty() && m_nameOf[std::size_t(i)] != previousName) {
                m_row.push_back({&m_keys[i], text});
                previousName = m_nameOf[std::size_t(i)];
            }
        }
        store.Append(x, m_row, last < 0 ? QStringView() : Text(std::size_t(last) + 1));
        if (log)
            AppendLogLine(*log);
    }

    // Where Append also puts each sample's line of the channel's log (none: no log line).
    QByteArray *log = nullptr;

private:
    struct TSpan {
        qsizetype at = 0, size = 0;
    };

    char16_t *Room(qsizetype size)
    {
        const qsizetype at = m_chars.size();
        m_chars.resize(at + size);
        return m_chars.data() + at;
    }
    TSpan Keep(qsizetype at, qsizetype size)
    {
        m_chars.resize(at + size);
        return {at, size};
    }
    TSpan Keep(QStringView text)
    {
        const qsizetype at = m_chars.size();
        std::copy(text.utf16(), text.utf16() + text.size(), Room(text.size()));
        return {at, text.size()};
    }
    QStringView Text(std::size_t i) const { return QStringView(m_chars.data() + m_texts[i].at, m_texts[i].size); }

    TSpan SampleText(QStringView cell)
    {
        const qsizetype at = m_chars.size();
        const qsizetype size = plainDecimal(cell, m_mark, Room(cell.size()));
        if (size >= 0)
            return Keep(at, size);
        m_chars.resize(at);
        double v = 0;
        return numberOf(cell, v) ? Keep(formatFloat(QStringLiteral("%f"), v)) : Keep(cell);
    }

    // The sample's line of the channel's log, as the log writes a stored sample: the time stamp,
    // then a cell for each signal and each rule, the spare rule's empty; Latin-1 as the log is.
    void AppendLogLine(QByteArray &bytes)
    {
        const qsizetype start = bytes.size();
        bytes.resize(start + qsizetype(m_chars.size()) + 2 * (m_keys.size() + m_logRuleCells) + 3);
        char *to = bytes.data() + start;
        const auto put = [&to](QStringView text) {
            for (const char16_t *c = text.utf16(), *end = c + text.size(); c != end; ++c)
                *to++ = *c < 256 ? char(*c) : '?';
        };
        put(Text(0));
        *to++ = '\t';
        for (int i = 0; i < m_keys.size(); ++i) {
            for (int j : m_sameName[std::size_t(i)])
                if (m_texts[std::size_t(j) + 1].size > 0) {
                    put(Text(std::size_t(j) + 1));
                    break;
                }
            *to++ = '\t';
            *to++ = ' ';
        }
        for (int k = 0; k < m_logRuleCells; ++k) {
            *to++ = '\t';
            *to++ = ' ';
        }
        *to++ = '\r';
        *to++ = '\n';
        bytes.resize(to - bytes.constData());
    }

    QChar m_mark;
    QStringList m_keys;
    bool m_plain = false;                             // no two columns of one name
    std::vector<int> m_placeOf;                       // each key's place in m_codedRow
    std::vector<TSampleStore::TCodedCell> m_codedRow; // the keys in order, with the cells of a line
    QByteArray m_noLog;                               // where the log's line is made when there is no log
    std::vector<int> m_order;
    std::vector<QStringView> m_cells;
    QVarLengthArray<char16_t, 256> m_chars; // grows without clearing what it adds
    std::vector<TSpan> m_texts;             // the time stamp's, then each key's
    std::vector<TSampleStore::TCell> m_row;
    std::vector<std::vector<int>> m_sameName;
    std::vector<int> m_nameOf; // the first column of each column's name
    int m_logRuleCells = 0;
};

} // namespace

// A channel's log rebuilt from the lines read: written beside the log, which it replaces only once
// the whole file has been read; gone when the file was refused.
class TDocDataLogger::TRebuiltLog
{
public:
    // The lines go to a file of their own beside the log (a link's target's, where the log is a
    // link), which replaces the log whole by a rename once everything was written, and goes (no file
    // left behind) when the file was refused or a write fell short; the log keeps its permissions.
    //
    // The lines are not synced to the disk before the rename, as a save syncs a file: the rebuilt
    // log is a copy of samples that stay in the project file. A power cut before the system writes
    // the lines out may leave the log short or empty, which loses nothing the project file does not
    // hold (opening it again rebuilds the log), and the log it replaced was to be replaced by these
    // lines anyway; without a power cut the rename only ever puts the whole lines in its place. The
    // sync would wait for a day of lines to reach the disk, longer than the rest of the open.
    explicit TRebuiltLog(const QString &target) : m_target(target)
    {
        QFileInfo final(target);
        for (int links = 0; final.isSymLink() && links < 16; ++links)
            final.setFile(final.symLinkTarget());
        if (final.exists() && (final.isDir() || !final.isWritable()))
            return;
        m_final = final.filePath();
        // until the log's own permissions are set, only its owner may open the lines
        const QFileDevice::Permissions permissions = final.exists()
                                                         ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                               QFileDevice::ReadOther | QFileDevice::WriteOther;
        for (int attempt = 0; attempt < 16 && !m_written; ++attempt) {
            m_file.setFileName(
                m_final + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            m_written = m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions);
        }
        if (m_written && final.exists())
            m_written = m_file.setPermissions(final.permissions());
    }
    ~TRebuiltLog()
    {
        if (m_file.isOpen())
            m_file.remove();
    }
    TRebuiltLog(const TRebuiltLog &) = delete;
    TRebuiltLog &operator=(const TRebuiltLog &) = delete;

    void Write(const QByteArray &bytes)
    {
        if (m_written && !bytes.isEmpty())
            m_written = m_file.write(bytes) == bytes.size();
    }
    // Puts the lines in the log's place; false (and the log as it was) when they are not all there.
    bool Replace()
    {
        if (!m_written)
            return false;
        m_written = false;
        m_file.close();
        if (m_file.error() != QFileDevice::NoError || std::rename(QFile::encodeName(m_file.fileName()).constData(),
                                                                  QFile::encodeName(m_final).constData()) != 0) {
            m_file.remove();
            return false;
        }
        return true;
    }
    QString Target() const { return m_target; }

private:
    QString m_target;
    QString m_final; // the file the lines replace: the target, or where its link leads
    QFile m_file;
    bool m_written = false;
};

void TDocDataLogger::ReadDataSection(TFileLineReader &file,
                                     const std::function<TDocDataLogger *(const QString &serialNumber)> &channelOf)
{
    // Each channel's samples go into a store of their own, which the channel takes only once the whole
    // section has been read: a file refused half-way changes nothing. The lines of its rebuilt log
    // go to a file beside the log meanwhile, taken from the texts just read.
    struct TRead {
        TDocDataLogger *channel;
        std::unique_ptr<TSampleStore> samples;
        std::unique_ptr<TRebuiltLog> log;
        QByteArray pending;
    };
    constexpr qsizetype kLogPart = 1 << 18;
    // A log folder made for the rebuilt logs goes again with them when the file is refused.
    struct TMadeFolders {
        QStringList folders;
        bool keep = false;
        ~TMadeFolders()
        {
            if (!keep)
                for (const QString &folder : std::as_const(folders))
                    QDir().rmdir(folder);
        }
    } madeFolders;
    std::vector<TRead> read;
    const QString marker = QStringLiteral("Channel:");
    while (!file.AtEnd()) {
        QString line = file.Line(marker);
        const int at = int(line.indexOf(marker));
        if (at < 0)
            continue;
        // A channel whose log held nothing ends its "Channel: " line with a tab and matches none.
        TDocDataLogger *channel = channelOf(line.mid(at + int(marker.size()) + 1));
        if (file.AtEnd())
            break;
        file.Line(QStringLiteral("DateTime")); // the log's header line
        if (!channel)
            continue;
        auto it = std::find_if(read.begin(), read.end(), [channel](const TRead &r) { return r.channel == channel; });
        if (it == read.end()) {
            const QString logFile = channel->GetLogFileName();
            const QString folder = QFileInfo(logFile).absolutePath();
            if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
                madeFolders.folders << folder;
            it = read.insert(
                read.end(),
                TRead{channel, std::make_unique<TSampleStore>(), std::make_unique<TRebuiltLog>(logFile), {}});
            QString header;
            {
                std::lock_guard<std::mutex> guard(channel->m_lock);
                header = channel->HeaderLine();
            }
            it->pending = platform::joinLatin1Lines({header});
            it->pending.reserve(kLogPart + (1 << 12));
        }
        TSampleLineReader reader(*channel);
        reader.log = &it->pending;
        QByteArrayView bytes;
        bool first = it->samples->Count() == 0;
        while (!file.AtEnd()) {
            if (file.LineBytes(bytes, QString())) {
                if (bytes.isEmpty())
                    break;
                // a day of samples: as many as lines of this one's length fill the rest of the file
                if (first) {
                    it->samples->Reserve(
                        int(std::min<qint64>(file.BytesLeft() / (bytes.size() + 1), std::numeric_limits<int>::max())));
                    first = false;
                }
                if (!reader.AppendPlain(*it->samples, bytes)) {
                    line = QLatin1StringView(bytes);
                    reader.Append(*it->samples, line, file);
                }
            } else {
                file.LineInto(line, QString());
                if (line.isEmpty())
                    break;
                reader.Append(*it->samples, line, file);
            }
            if (it->pending.size() >= kLogPart) {
                it->log->Write(it->pending);
                it->pending.resize(0); // keeps its room for the next part
            }
        }
        it->log->Write(it->pending);
        it->pending.resize(0);
    }
    madeFolders.keep = true;
    for (TRead &r : read)
        r.channel->TakeReadSamples(*r.samples, *r.log);
}

void TDocDataLogger::TakeReadSamples(TSampleStore &samples, TRebuiltLog &log)
{
    int first = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        first = m_store.Count();
        if (first == 0)
            m_store.Swap(samples);
        else
            for (int row = 0; row < samples.Count(); ++row)
                m_store.Append(samples.Sample(row));
    }
    // The rebuilt log holds the samples read and nothing else: a channel that held samples before
    // logs the ones read after its new header, as it always did.
    if (first == 0 && log.Target() == GetLogFileName() && log.Replace()) {
        TakeLogFile(log.Target(), true);
    } else {
        CreateLogFile();
        WriteLogRows(first);
    }
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}
