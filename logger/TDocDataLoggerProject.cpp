/*
 * Keeps a logger project's channels and drives the engine that samples them. SetRunState turns the
 * run state into actions: holding or releasing the bus, starting or stopping the engine, and
 * hiding or showing tabs. The engine calls back for each pass: SampleInstruments first writes a
 * waiting set-point, then reads the channels, and returns a function that evaluates and stores the
 * samples later. The waiting set-point is shared between threads under m_pendingLock, whereas the
 * channel list has no lock and so keeps its shape during a run.
 */
#include "TDocDataLoggerProject.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "Clock.h"
#include "DateTime.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TDocMessages.h"
#include "deviceNew.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

// The parameter ids of the set-points a user may hand to a run.
constexpr int kFlowSetpointId = 25;
constexpr int kPressureSetpointId = 187;
// Set when a run starts and kept through a pause; cleared by the stop or by the project's
// destructor.
TDocDataLoggerProject *s_runningProject = nullptr;

// The highest number (from 1) of an active rule of a channel; 0 when none is active.
int highestActiveRule(TDocDataLogger *channel)
{
    // Searched from the end, so the first hit is the highest: active, inactive, active, inactive
    // gives 3.
    const TSigActions &rules = channel->GetSigActions();
    for (int i = int(rules.size()) - 1; i >= 0; --i)
        if (rules.at(i).IsActive())
            return i + 1;
    return 0;
}

} // namespace

TDocDataLoggerProject::TDocDataLoggerProject(TDocument *parent)
    : TRunSettingsDocument(parent, 0, RUN_STATE_STOPPED, 0, 0)
{
    DefaultFileExt = QStringLiteral("tprj");
    FileExt = QStringLiteral("tprj");
    Description = QStringLiteral("Datalogger Project");
}

TDocDataLoggerProject::~TDocDataLoggerProject()
{
    // The engine goes first, because it samples through the channels and the bus that are given up
    // below.
    StopEngine();
    m_bus.Release();
    if (s_runningProject == this) {
        s_runningProject = nullptr;
        SetTabsVisible(true);
    }
    // The member list is emptied before the deletions, so a lookup made while a channel is being
    // destroyed finds no dangling pointer.
    const QList<TDocDataLogger *> channels = m_channels;
    m_channels.clear();
    for (TDocDataLogger *channel : channels)
        delete channel;
    m_majorActions.clear();
}

// ---- channels ----

TDocDataLogger *TDocDataLoggerProject::AddChannel(const QString &serialNumber)
{
    // The engine walks the channel list without a lock: it changes only while no run is active.
    if (IsRunActive() || HasChannel(serialNumber))
        return nullptr;
    TDocDataLogger *channel = NewChannel(serialNumber);
    // The new channel gets as many default rules as there are columns now, so its list is as long
    // as the others'.
    for (int i = 0; i < m_sigActionColumn; ++i)
        channel->AddSigAction(TSigAction());
    m_channels.append(channel);
    channel->SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, int(m_channels.size()) - 1);
    return channel;
}

TDocDataLogger *TDocDataLoggerProject::NewChannel(const QString &serialNumber)
{
    return new TDocDataLogger(this, serialNumber);
}

void TDocDataLoggerProject::DeleteChannel(const QString &serialNumber)
{
    TDocDataLogger *channel = GetChannelBySerial(serialNumber);
    if (!channel || IsRunActive())
        return;
    // Taken out of the list before the deletion; renumbering then closes the gap, so that removing
    // index 1 of 0, 1, 2 leaves 0 and 1.
    m_channels.removeAll(channel);
    delete channel;
    RenumberChannels();
}

void TDocDataLoggerProject::DeleteAllChannels()
{
    // The run state belongs in the condition: DeleteChannel does nothing during a run, and the
    // loop would never end.
    while (!m_channels.isEmpty() && !IsRunActive())
        DeleteChannel(m_channels.first()->GetPropertyText(QStringLiteral("SerialNumber")));
}

void TDocDataLoggerProject::RenumberChannels()
{
    for (int i = 0; i < m_channels.size(); ++i)
        m_channels.at(i)->SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, i);
}

bool TDocDataLoggerProject::HasChannel(const QString &serialNumber) const
{
    return GetChannelBySerial(serialNumber) != nullptr;
}

TDocDataLogger *TDocDataLoggerProject::GetChannelBySerial(const QString &serialNumber) const
{
    for (TDocDataLogger *channel : m_channels)
        if (channel->GetPropertyText(QStringLiteral("SerialNumber")) == serialNumber)
            return channel;
    return nullptr;
}

TDocDataLogger *TDocDataLoggerProject::GetChannel(int position) const
{
    return position >= 0 && position < m_channels.size() ? m_channels.at(position) : nullptr;
}

int TDocDataLoggerProject::GetFreeDeviceCount() const
{
    return CDeviceContainer::getInstance()->getDeviceCount() - GetChannelCount();
}

void TDocDataLoggerProject::ClearAllValues()
{
    for (TDocDataLogger *channel : std::as_const(m_channels))
        channel->ClearValues();
}

void TDocDataLoggerProject::CreateLogFiles()
{
    for (TDocDataLogger *channel : std::as_const(m_channels))
        channel->CreateLogFile();
}

// ---- signal-action columns ----

void TDocDataLoggerProject::UpdateSigActionColumns()
{
    // One spare column is kept behind the highest active rule of all channels. If that is rule 2,
    // there are 3 columns, so 5 existing ones lose two; with no active rule, one column remains.
    int highest = 0;
    for (TDocDataLogger *channel : std::as_const(m_channels))
        highest = qMax(highest, highestActiveRule(channel));
    while (m_sigActionColumn != highest + 1) {
        if (m_sigActionColumn > highest + 1)
            RemoveSigActionColumn();
        else
            AddSigActionColumn();
    }
}

void TDocDataLoggerProject::AddSigActionColumn()
{
    // The rule lists, the column count and the major actions change together, since a column
    // number is an index into each of them.
    for (TDocDataLogger *channel : std::as_const(m_channels))
        channel->AddSigAction(TSigAction());
    ++m_sigActionColumn;
    m_majorActions.append(TSigMajorAction());
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}

void TDocDataLoggerProject::RemoveSigActionColumn()
{
    for (TDocDataLogger *channel : std::as_const(m_channels))
        if (!channel->GetSigActions().isEmpty())
            channel->GetSigActions().removeLast();
    --m_sigActionColumn;
    if (!m_majorActions.isEmpty())
        m_majorActions.removeLast();
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}

// ---- the run ----

bool TDocDataLoggerProject::IsRunActive() const
{
    // A pause counts as active, because the engine still exists and works on the channels once the
    // run goes on.
    return m_runState == RUN_STATE_RUNNING || m_runState == RUN_STATE_PAUSED;
}

TDocDataLoggerProject *TDocDataLoggerProject::GetRunningProject() { return s_runningProject; }

void TDocDataLoggerProject::SetRunState()
{
    // The flag is reset by the destructor of done, so it is also cleared when a step below throws.
    m_changingRunState = true;
    struct TDone {
        bool &flag;
        ~TDone() { flag = false; }
    } done{m_changingRunState};

    switch (m_runState) {
    case RUN_STATE_RUNNING:
        s_runningProject = this;
        // Open, Save and Save As would delete or read the project while the engine uses it.
        UpdateAllViews(WM_DOC_FILE_MENU_OFF, true, this);
        // The bus is held before the engine starts, so the first pass finds it already reserved
        // for the run.
        m_bus.Hold();
        SetTabsVisible(false);
        // Resuming after a pause finds the engine still there and only takes the bus and hides the
        // tabs again.
        if (!m_engine) {
            m_engine = std::make_unique<TRunEngine>(static_cast<TRunEngine::IRun &>(*this), m_bus);
            // The instruments get a moment after the polling rests before the run's first pass.
            platform::sleepMs(100);
            m_engine->Start();
        }
        break;
    case RUN_STATE_STOPPED: {
        // The engine is stopped before the set-point is dropped and the bus released, as a pass
        // uses both. Dropping the record keeps an unwritten set-point out of the next run.
        StopEngine();
        {
            std::lock_guard<std::mutex> guard(m_pendingLock);
            m_pending = TPendingSetpoint();
            m_refusalReported = false;
        }
        GiveBusBack();
        if (s_runningProject == this)
            s_runningProject = nullptr;
        UpdateAllViews(WM_DOC_FILE_MENU_ON, true, this);
        break;
    }
    case RUN_STATE_PAUSED:
        SetTabsVisible(true);
        // The bus goes back once the engine has left the instruments alone (PauseReached); an engine
        // that has ended uses nothing any more.
        if (!m_engine || m_engine->HasEnded())
            GiveBusBack();
        break;
    default: break;
    }
}

void TDocDataLoggerProject::StopEngine()
{
    // Without an engine there is nothing to do, so a stop followed by the destructor is harmless.
    if (!m_engine)
        return;
    m_engine->Stop();
    m_engine.reset();
}

void TDocDataLoggerProject::SetTabsVisible(bool visible)
{
    SProjectManager::getInstance()->setTabsVisible(visible, TabSetNumber());
}

void TDocDataLoggerProject::GiveBusBack()
{
    m_bus.Release();
    SetTabsVisible(true);
}

void TDocDataLoggerProject::SetPendingSetpoint(const QString &serialNumber, const QString &value, int parameterId)
{
    std::lock_guard<std::mutex> guard(m_pendingLock);
    // There is one slot: a newer set-point replaces one not yet written, and its own refusal may
    // be reported again.
    m_pending = TPendingSetpoint{serialNumber, value, parameterId};
    m_refusalReported = false;
}

void TDocDataLoggerProject::SetSetpointRefusedHandler(std::function<void(const TPendingSetpoint &)> handler)
{
    // The handler is called directly from the sampling pass, so one that touches widgets has to
    // post to their thread. It is stored without a lock and should be set before a run starts.
    m_setpointRefused = std::move(handler);
}

void TDocDataLoggerProject::SetSetpointWrittenHandler(std::function<void(const QString &, float, int)> handler)
{
    m_setpointWritten = std::move(handler);
}

TPendingSetpoint TDocDataLoggerProject::GetPendingSetpoint() const
{
    // The caller gets a copy, so the lock is not held during the slow write to the instrument.
    std::lock_guard<std::mutex> guard(m_pendingLock);
    return m_pending;
}

void TDocDataLoggerProject::ApplyPendingSetpoint(const TPendingSetpoint &setpoint)
{
    // An empty serial number marks the slot as having nothing to write.
    if (setpoint.serialNumber.isEmpty())
        return;
    if (setpoint.parameterId != kFlowSetpointId && setpoint.parameterId != kPressureSetpointId)
        return;
    CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(setpoint.serialNumber);
    if (!device)
        return;
    bool written = false;
    try {
        written = device->setValueAsString(enumOrderID(setpoint.parameterId), setpoint.value, kReport);
    } catch (...) {
        // An exception counts as a refusal, just like a false result.
        written = false;
    }
    if (!written) {
        // The user learns once that the set-point was not taken; the record stays for the next sample.
        bool report = false;
        {
            std::lock_guard<std::mutex> guard(m_pendingLock);
            // Reported only if the slot still holds this set-point. If the user has replaced it
            // meanwhile, the old refusal stays silent and the new one's first refusal can still be
            // told.
            report = m_pending == setpoint && !m_refusalReported;
            m_refusalReported = m_refusalReported || report;
        }
        // Called after the lock is released: a handler that handed over a new set-point would
        // otherwise block on the same mutex.
        if (report && m_setpointRefused)
            m_setpointRefused(setpoint);
        return;
    }
    std::lock_guard<std::mutex> guard(m_pendingLock);
    // A set-point given while this one was on its way is the next one to write, not a written one.
    if (m_pending == setpoint)
        m_pending.serialNumber.clear();
}

TRunEngine::IRun::TTiming TDocDataLoggerProject::ReadRunSettings()
{
    TTiming timing;
    timing.start = m_startLogging;
    timing.stop = m_stopLogging;
    timing.period = m_sampleRate;
    timing.neverEnding = m_neverEnding;
    return timing;
}

void TDocDataLoggerProject::StoreRunTimes(platform::TDateTime start, platform::TDateTime stop)
{
    m_timeStart = start;
    m_timeStop = stop;
}

TRunEngine::IRun::TPassReport TDocDataLoggerProject::SampleInstruments()
{
    const TPendingSetpoint setpoint = GetPendingSetpoint();
    try {
        ApplyPendingSetpoint(setpoint);
    } catch (...) {
        // Tried again at the next sample.
    }
    // Shared with the returned function, which runs after this method has ended.
    auto samples = std::make_shared<QList<QPair<TDocDataLogger *, TDataLogValue>>>();
    for (TDocDataLogger *channel : std::as_const(m_channels)) {
        try {
            if (std::optional<TDataLogValue> sample = channel->ReadLoggedValue())
                samples->append({channel, *sample});
            // Asked for even when the channel gave no sample, so a written set-point is still
            // announced.
            if (const auto written = channel->TakeWrittenSetpoint(); written && m_setpointWritten)
                m_setpointWritten(written->serialNumber, written->value, written->parameterId);
        } catch (...) {
            // One channel's failure is its own: the others are sampled all the same.
        }
    }
    // The rules, the store, the log line and the views: on the engine's thread, off the bus.
    return [this, samples] {
        // The channel pointers are still valid here because channels are neither added nor deleted
        // while the run is active.
        for (auto &[channel, sample] : *samples) {
            try {
                // Both steps share one try block: if evaluating the rules throws, this sample is
                // not stored either.
                channel->EvaluateSigActions(sample);
                channel->AddLoggedValue(sample, true);
            } catch (...) {
                // A sample that cannot be kept is this channel's loss only.
            }
        }
    };
}

bool SubmitToProjectBus(const TDocDataLoggerProject *project, IBus::TJob job, QObject *context, IBus::TDone done)
{
    return project && project->SubmitToBus(std::move(job), context, std::move(done));
}

IBus *TDocDataLoggerProject::BusOf(const TDocument *document)
{
    // Starts with the document itself and climbs its parents; the nearest project decides, even if
    // its bus is null.
    for (const TDocument *d = document; d; d = d->GetParent())
        if (const auto *project = dynamic_cast<const TDocDataLoggerProject *>(d))
            return project->Bus();
    return nullptr;
}

bool TDocDataLoggerProject::SubmitToBus(IBus::TJob job, QObject *context, IBus::TDone done) const
{
    IBus *bus = Bus();
    // False means the job was not handed over, so done will not be called for it and the caller
    // must deal with that.
    if (!bus || !bus->busRuns())
        return false;
    bus->submit(std::move(job), context, std::move(done));
    return true;
}

void TDocDataLoggerProject::Tick() { UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr); }

void TDocDataLoggerProject::Finished()
{
    // Only a message is posted; the run state and the engine stay as they are until the view acts
    // on it. Without a view nothing is sent.
    if (QObject *view = GetFirstView())
        postDocMessage(view, WM_DOC_LOGGING_FINISHED);
}

void TDocDataLoggerProject::PauseReached()
{
    // Queued to m_gui's thread, where the release then runs; since m_gui is a member, a call still
    // waiting is dropped when the project is destroyed.
    QMetaObject::invokeMethod(
        &m_gui,
        [this] {
            // The state is tested again on arrival: if the run was resumed in between, it holds
            // the bus anew and must keep it.
            if (m_runState == RUN_STATE_PAUSED)
                m_bus.Release();
        },
        Qt::QueuedConnection);
}
