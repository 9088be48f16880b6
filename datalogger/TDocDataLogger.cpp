#include "TDocDataLogger.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "DateTime.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TDocParamDump.h"
#include "TIDTransformer.h"
#include "TextFile.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {

// The parameter ids of the two set-points a program drives.
constexpr int kFlowSetpointId = 25;
constexpr int kPressureSetpointId = 187;

// The log files this program created in this run. Renumbering a channel deletes a stale file of its
// new name only when it is one of these: a file someone else put there, or one of an earlier run,
// is never deleted.
std::mutex &writtenLock()
{
    static std::mutex lock;
    return lock;
}
QSet<QString> &writtenLogs()
{
    static QSet<QString> files;
    return files;
}

QString canonicalKey(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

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
}

CDeviceNew *TDocDataLogger::Instrument() const
{
    return CDeviceContainer::getInstance()->getDeviceByName(m_serialNumber);
}

TDataLogValue TDocDataLogger::ReadLoggedValue()
{
    TDataLogValue sample;
    if (GetState() != CHANNEL_STATE_READING)
        return sample;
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
                sample.SetY(signal.SignalName, device->getValueAsString(id, kReport));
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
            // The log keeps the value the program asked for; the flow set-point is read back so the
            // instrument's store follows, but the read does not replace the logged value.
            sample.SetY(signal.SignalName, formatFloat(QStringLiteral("%f"), double(v)));
            if (kind == SignalKind::FlowSetpoint)
                device->getValueAsString(id, kReport);
        }
    } catch (...) {
        SwitchOff();
    }
    return sample;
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
    return GetLogFolder() + QStringLiteral("CH") + QString::number(m_channelIndex + 1) + QStringLiteral(".log");
}

void TDocDataLogger::CreateLogFile()
{
    const QString file = GetLogFileName();
    QString header = QStringLiteral("DateTime\t");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_logFile = file;
        for (const TSignalSetup &signal : std::as_const(m_signals))
            header += signal.SignalName + QLatin1String("\t ");
        for (int k = 1; k <= m_sigActions.size(); ++k)
            header += QStringLiteral("Alarm") + QString::number(k) + QLatin1String("\t ");
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    platform::CTextAppendFile log;
    if (!log.open(file, true) || !log.writeLine(header)) {
        ReportOnce(QStringLiteral("log file"), SLanguageManager::getText(1139).arg(QDir::toNativeSeparators(file)));
        return;
    }
    std::lock_guard<std::mutex> guard(writtenLock());
    writtenLogs().insert(canonicalKey(file));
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
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_signals.append(setup);
        // Ordinal, case-sensitive: the order in which a sample's values iterate, so columns line up.
        std::stable_sort(m_signals.begin(), m_signals.end(),
                         [](const TSignalSetup &a, const TSignalSetup &b) { return a.SignalName < b.SignalName; });
    }
    return FindSignal(setup.SignalName);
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

QString TDocDataLogger::ReadSignalValue(const QString &signalName)
{
    return ReadParameterValue(int(orderIdOf(signalName)));
}

QString TDocDataLogger::ReadParameterValue(int parameterId)
{
    try {
        if (CDeviceNew *device = Instrument())
            return device->getValueAsString(enumOrderID(parameterId), kReport);
    } catch (...) {
    }
    return QStringLiteral("0");
}

QString TDocDataLogger::HeldParameterValue(int parameterId) const
{
    CDeviceNew *device = Instrument();
    const TDocParamDump *store = device ? device->getParamStore() : nullptr;
    return store ? store->GetValue(parameterId) : QString();
}

void TDocDataLogger::Write(QTextStream &out)
{
    out << " ChannelIndex\t:" << m_channelIndex << '\n';
    out << " ChannelOnOff\t:" << flag(m_channelOnOff) << '\n';
    out << " ChannelView\t\t:" << m_viewMode << '\n';
    out << " SigCount\t:" << m_signals.size() << '\n';
    for (const TSignalSetup &s : std::as_const(m_signals)) {
        out << " SignalName\t:" << s.SignalName << '\n';
        out << "  Signal Farbe\t:" << s.Colour << '\n';
        out << "  Sichtbar\t:" << flag(s.Visible) << '\n';
        out << "  Bezeichner\t:" << s.Bezeichner << '\n';
        out << "  ScaleYMin\t:" << formatFloat(QStringLiteral("%E"), s.GetScaleYMin()) << '\n';
        out << "  ScaleYMax\t:" << formatFloat(QStringLiteral("%E"), s.GetScaleYMax()) << '\n';
        out << "  ScaleYUnit\t:" << s.GetScaleYUnit() << '\n';
    }
    for (const TSigAction &rule : std::as_const(m_sigActions))
        rule.Write(out);
    out << " ScriptWalkerCount\t:" << m_scriptLines.size() << '\n';
    for (const QString &line : std::as_const(m_scriptLines))
        out << '\t' << line << '\n';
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
    ReadLineValue(in); // the index: the project numbers its channels by position
    m_channelOnOff = strToInt(ReadLineValue(in)) != 0;
    m_viewMode = strToInt(ReadLineValue(in));
    const int signalCount = strToInt(ReadLineValue(in));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_signals.clear();
    }
    for (int i = 0; i < signalCount && !in.atEnd(); ++i) {
        TSignalSetup s;
        s.SignalName = ReadLineValue(in);
        s.Colour = strToInt(ReadLineValue(in));
        s.Visible = strToInt(ReadLineValue(in)) != 0;
        s.Bezeichner = ReadLineValue(in);
        s.SetScaleYMin(strToDouble(ReadLineValue(in)));
        s.SetScaleYMax(strToDouble(ReadLineValue(in)));
        s.SetScaleYUnit(ReadLineValue(in));
        AddSignal(s);
    }
    const int rules = RuleLinesInBlock();
    m_sigActions.clear();
    for (int i = 0; i < rules; ++i) {
        TSigAction rule;
        rule.Read(in);
        m_sigActions.append(rule);
    }
    m_scriptLines.clear();
    const int scriptCount = strToInt(ReadLineValue(in));
    for (int i = 0; i < scriptCount && !in.atEnd(); ++i)
        m_scriptLines << ReadLineValue(in);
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
    case PROP_CHANNEL_ON_OFF: value = m_channelOnOff; break;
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
        m_channelIndex = value.toInt();
        m_logFile.clear();
        // A file of the new name left by a channel of this run would mix two channels' samples;
        // anything else under that name is not ours to delete.
        const QString key = canonicalKey(GetLogFileName());
        std::lock_guard<std::mutex> guard(writtenLock());
        if (writtenLogs().remove(key))
            QFile::remove(key);
        return true;
    }
    case PROP_SERIAL_NUMBER:
        if (value.toString() != m_serialNumber) {
            m_serialNumber = value.toString();
            SetModified(true);
        }
        return true;
    case PROP_CHANNEL_ON_OFF: m_channelOnOff = value.toBool(); return true;
    case PROP_VIEW_MODE: m_viewMode = value.toInt(); return true;
    default: return TDocument::SetProperty(index, value);
    }
}
