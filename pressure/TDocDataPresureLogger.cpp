#include "TDocDataPresureLogger.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "Clock.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TDocMessages.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QMetaObject>

TDocDataPresureLogger::TDocDataPresureLogger(TDocument *parent)
    : TRunSettingsDocument(parent, 1, PRESSURE_RUN_STATE_STOPPED, kDefaultSampleRate, kDefaultMaxXAxis)
{
    DefaultFileExt = QStringLiteral("tprj");
    FileExt = QStringLiteral("tprj");
    // The document's own name, the same in every language: it captions the save question.
    Description = QStringLiteral("Datalogger Presuure Project");
}

TDocDataPresureLogger::~TDocDataPresureLogger()
{
    StopEngine();
    m_bus.Release();
    const QList<TDocDataLoggerPressure *> channels = m_channels;
    m_channels.clear();
    for (TDocDataLoggerPressure *channel : channels)
        delete channel;
}

// ---- channels ----

TDocDataLoggerPressure *TDocDataPresureLogger::AddChannel(const QString &serialNumber)
{
    return HasChannel(serialNumber) ? nullptr : AppendChannel(serialNumber);
}

TDocDataLoggerPressure *TDocDataPresureLogger::AppendChannel(const QString &serialNumber)
{
    // The engine walks the channel list without a lock: it changes only while no run is active.
    if (IsRunActive())
        return nullptr;
    auto *channel = new TDocDataLoggerPressure(this, serialNumber);
    for (int i = 0; i < m_sigActionColumn; ++i)
        channel->AddSigAction(TSigAction());
    m_channels.append(channel);
    channel->SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, int(m_channels.size()) - 1);
    return channel;
}

void TDocDataPresureLogger::DeleteAllChannels()
{
    if (IsRunActive())
        return;
    const QList<TDocDataLoggerPressure *> channels = m_channels;
    m_channels.clear();
    for (TDocDataLoggerPressure *channel : channels)
        delete channel;
}

bool TDocDataPresureLogger::HasChannel(const QString &serialNumber) const
{
    return GetChannelBySerial(serialNumber) != nullptr;
}

TDocDataLoggerPressure *TDocDataPresureLogger::GetChannelBySerial(const QString &serialNumber) const
{
    for (TDocDataLoggerPressure *channel : m_channels)
        if (channel->GetPropertyText(QStringLiteral("SerialNumber")) == serialNumber)
            return channel;
    return nullptr;
}

TDocDataLoggerPressure *TDocDataPresureLogger::GetChannel(int position) const
{
    return position >= 0 && position < m_channels.size() ? m_channels.at(position) : nullptr;
}

void TDocDataPresureLogger::ClearAllValues()
{
    for (TDocDataLoggerPressure *channel : std::as_const(m_channels))
        channel->ClearValues();
}

void TDocDataPresureLogger::CreateLogFiles()
{
    for (TDocDataLoggerPressure *channel : std::as_const(m_channels))
        channel->CreateLogFile();
}

// ---- the run ----

bool TDocDataPresureLogger::IsRunActive() const
{
    return m_runState == PRESSURE_RUN_STATE_RUNNING || m_runState == PRESSURE_RUN_STATE_PAUSED;
}

void TDocDataPresureLogger::SetRunState()
{
    m_changingRunState = true;
    struct TDone {
        bool &flag;
        ~TDone() { flag = false; }
    } done{m_changingRunState};
    switch (m_runState) {
    case PRESSURE_RUN_STATE_RUNNING:
        // The tuning window's recording keeps the polling off the bus until it stops.
        m_bus.Hold();
        if (!m_engine) {
            {
                std::lock_guard<std::mutex> guard(RunModeLock);
                m_engineOffBus = false;
            }
            m_engine = std::make_unique<TRunEngine>(static_cast<TRunEngine::IRun &>(*this), m_bus);
            // The instruments get a moment after the polling rests before the recording's first pass.
            platform::sleepMs(100);
            m_engine->Start();
        }
        SetRunModeForState();
        break;
    case PRESSURE_RUN_STATE_STOPPED:
        StopEngine();
        m_bus.Release();
        break;
    case PRESSURE_RUN_STATE_PAUSED: SetRunModeForState(); break;
    default: break;
    }
}

void TDocDataPresureLogger::SetRunModeForState()
{
    // A hold that is wanted keeps the engine off the bus whatever the run does meanwhile.
    if (m_holders > 0)
        return;
    if (m_runState == PRESSURE_RUN_STATE_RUNNING)
        SetRunMode(PRESSURE_RUN_MODE_SAMPLE);
    else if (m_runState == PRESSURE_RUN_STATE_PAUSED)
        SetRunMode(PRESSURE_RUN_MODE_PAUSED);
}

void TDocDataPresureLogger::StopEngine()
{
    if (m_engine) {
        m_engine->Stop();
        m_engine.reset();
    }
    std::lock_guard<std::mutex> guard(RunModeLock);
    m_engineOffBus = true;
    GrantHeldLocked();
}

void TDocDataPresureLogger::SetPendingFlowSetpoint(float value)
{
    std::lock_guard<std::mutex> guard(SetpointLock);
    m_pendingFlowSetpoint = value;
}

void TDocDataPresureLogger::SetPendingPressureSetpoint(float value)
{
    std::lock_guard<std::mutex> guard(SetpointLock);
    m_pendingPressureSetpoint = value;
}

void TDocDataPresureLogger::SetPendingWrite(const TPendingWrite &write)
{
    std::lock_guard<std::mutex> guard(SetpointLock);
    m_pendingWrite = write;
}

float TDocDataPresureLogger::GetPendingFlowSetpoint() const
{
    std::lock_guard<std::mutex> guard(SetpointLock);
    return m_pendingFlowSetpoint;
}

float TDocDataPresureLogger::GetPendingPressureSetpoint() const
{
    std::lock_guard<std::mutex> guard(SetpointLock);
    return m_pendingPressureSetpoint;
}

TPendingWrite TDocDataPresureLogger::GetPendingWrite() const
{
    std::lock_guard<std::mutex> guard(SetpointLock);
    return m_pendingWrite;
}

void TDocDataPresureLogger::ApplyPendingWrite(const TPendingWrite &write)
{
    if (write.serialNumber.isEmpty() || write.parameterId != kPwmSignalId)
        return;
    bool written = false;
    try {
        if (CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(write.serialNumber))
            written = device->setValueAsString(enumOrderID(kPwmSignalId), write.value, kReport);
    } catch (...) {
        written = false;
    }
    // Not taken: it stays and is tried again at the next sample.
    if (!written)
        return;
    std::lock_guard<std::mutex> guard(SetpointLock);
    // A write handed over while this one was on its way is the next one, not a written one.
    if (m_pendingWrite == write)
        m_pendingWrite.serialNumber.clear();
}

void TDocDataPresureLogger::SetRunMode(int mode)
{
    std::lock_guard<std::mutex> guard(RunModeLock);
    m_runMode = mode;
}

void TDocDataPresureLogger::RequestHold(QObject *context, std::function<void()> granted)
{
    ++m_holders;
    m_waiters.append({context, std::move(granted)});
    std::lock_guard<std::mutex> guard(RunModeLock);
    if (m_engineOffBus || !m_engine || m_engine->HasEnded() || m_runMode == PRESSURE_RUN_MODE_HELD) {
        // Nothing samples: the engine's grant would never come, and none is needed.
        m_runMode = PRESSURE_RUN_MODE_HOLD_REQUEST;
        GrantHeldLocked();
    } else {
        m_runMode = PRESSURE_RUN_MODE_HOLD_REQUEST;
    }
}

void TDocDataPresureLogger::GrantHeldLocked()
{
    if (m_runMode != PRESSURE_RUN_MODE_HOLD_REQUEST)
        return;
    m_runMode = PRESSURE_RUN_MODE_HELD;
    QMetaObject::invokeMethod(
        &m_gui, [this] { AnswerHolds(); }, Qt::QueuedConnection);
}

void TDocDataPresureLogger::AnswerHolds()
{
    if (m_runMode != PRESSURE_RUN_MODE_HELD)
        return;
    const QList<THoldWaiter> waiters = m_waiters;
    m_waiters.clear();
    for (const THoldWaiter &waiter : waiters) {
        if (waiter.context)
            waiter.granted();
        else
            ReleaseHold(); // its asker has gone: nobody will let go of it
    }
}

void TDocDataPresureLogger::ReleaseHold()
{
    if (m_holders == 0)
        return;
    if (--m_holders > 0)
        return;
    std::lock_guard<std::mutex> guard(RunModeLock);
    if (m_runState == PRESSURE_RUN_STATE_RUNNING)
        m_runMode = PRESSURE_RUN_MODE_SAMPLE;
    else if (m_runState == PRESSURE_RUN_STATE_PAUSED)
        m_runMode = PRESSURE_RUN_MODE_PAUSED;
    else
        m_runMode = 0;
}

void TDocDataPresureLogger::RunWhileHeld(QObject *context, IBus::TJob job, IBus::TDone done)
{
    QPointer<QObject> asker(context);
    // The answers come to the project itself, so that the hold is let go even when the asker went.
    RequestHold(&m_gui, [this, job, asker, done] {
        const auto finish = [this, asker, done](const TBusOutcome &outcome) {
            ReleaseHold();
            if (asker && done)
                done(outcome);
        };
        IBus *bus = Bus();
        if (!bus || !bus->busRuns()) {
            TBusOutcome outcome;
            outcome.kind = TBusOutcome::Kind::NotRun;
            finish(outcome);
            return;
        }
        bus->submit(job, &m_gui, finish);
    });
}

void TDocDataPresureLogger::WriteWhileHeld(const QString &serialNumber, int parameterId, const QString &value,
                                           QObject *context, IBus::TDone done)
{
    RunWhileHeld(
        context,
        [serialNumber, parameterId, value] {
            CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serialNumber);
            if (!device)
                throw CRefusal(SLanguageManager::getText(1175).arg(serialNumber));
            devicejob::writeText(device, parameterId, value);
        },
        std::move(done));
}

bool TDocDataPresureLogger::RunHoldsBus() const { return IsRunActive() && m_bus.IsHeld(); }

void TDocDataPresureLogger::TakeSetpoint(const QString &serialNumber, const QString &value, int parameterId)
{
    WriteWhileHeld(serialNumber, parameterId, value, &m_gui, [serialNumber](const TBusOutcome &outcome) {
        if (outcome.kind == TBusOutcome::Kind::Done)
            return;
        QString text = SLanguageManager::getText(1312).arg(serialNumber);
        if (!outcome.text.isEmpty())
            text += QLatin1Char('\n') + outcome.text;
        platform::messageBox(nullptr, text, SLanguageManager::getText(145), platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
    });
}

// ---- the engine's side ----

TRunEngine::IRun::TTiming TDocDataPresureLogger::ReadRunSettings()
{
    TTiming timing;
    timing.start = m_startLogging;
    timing.stop = m_stopLogging;
    timing.period = m_sampleRate;
    timing.neverEnding = m_neverEnding;
    timing.sampleBeforeStart = true;
    return timing;
}

void TDocDataPresureLogger::StoreRunTimes(platform::TDateTime start, platform::TDateTime stop)
{
    m_timeStart = start;
    m_timeStop = stop;
}

bool TDocDataPresureLogger::MaySample()
{
    int mode = 0;
    {
        std::lock_guard<std::mutex> guard(RunModeLock);
        m_engineOffBus = false;
        // Here no sample is in flight: a hold asked for is granted, and none starts until released.
        GrantHeldLocked();
        mode = m_runMode;
    }
    switch (mode) {
    case PRESSURE_RUN_MODE_SAMPLE: return true;
    case PRESSURE_RUN_MODE_WAIT: platform::sleepMs(100); return false;
    case PRESSURE_RUN_MODE_PAUSED: platform::sleepMs(10); return false;
    default: return false;
    }
}

TRunEngine::IRun::TPassReport TDocDataPresureLogger::SampleInstruments()
{
    float flow = kNoFlowSetpoint;
    float pressure = kNoPressureSetpoint;
    {
        std::lock_guard<std::mutex> guard(SetpointLock);
        flow = m_pendingFlowSetpoint;
        pressure = m_pendingPressureSetpoint;
    }
    TPendingWrite write;
    {
        std::lock_guard<std::mutex> guard(SetpointLock);
        write = m_pendingWrite;
    }
    ApplyPendingWrite(write);
    struct TTaken {
        TDocDataLoggerPressure *channel;
        std::optional<TDataLogValue> sample; // none: the pass took no sample of the channel
        TDocDataLoggerPressure::TWritten written;
    };
    auto taken = std::make_shared<QList<TTaken>>();
    for (TDocDataLoggerPressure *channel : std::as_const(m_channels)) {
        try {
            TTaken t{channel, {}, {}};
            t.sample = channel->ReadLoggedValue(flow, pressure, &t.written);
            taken->append(t);
        } catch (...) {
            // One channel's failure is its own: the others are sampled all the same.
        }
    }
    // The store, the log line and the views: on the engine's thread, off the bus.
    return [this, taken, flow, pressure] {
        bool flowWritten = false;
        bool pressureWritten = false;
        for (TTaken &t : *taken) {
            try {
                if (t.sample)
                    t.channel->AddLoggedValue(*t.sample, true);
            } catch (...) {
                // A sample that cannot be kept is this channel's loss only; what it wrote is written
                // again at the next sample.
                continue;
            }
            flowWritten = flowWritten || t.written.flowSetpoint;
            pressureWritten = pressureWritten || t.written.pressureSetpoint;
        }
        // A set-point is done once an instrument took it; one handed over since the copy stays.
        std::lock_guard<std::mutex> guard(SetpointLock);
        if (flowWritten && m_pendingFlowSetpoint == flow)
            m_pendingFlowSetpoint = kNoFlowSetpoint;
        if (pressureWritten && m_pendingPressureSetpoint == pressure)
            m_pendingPressureSetpoint = kNoPressureSetpoint;
    };
}

void TDocDataPresureLogger::Tick() { UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr); }

void TDocDataPresureLogger::Finished()
{
    {
        std::lock_guard<std::mutex> guard(RunModeLock);
        m_engineOffBus = true;
        GrantHeldLocked();
    }
    if (QObject *view = GetFirstView())
        postDocMessage(view, WM_DOC_LOGGING_FINISHED);
}

void TDocDataPresureLogger::PauseReached()
{
    std::lock_guard<std::mutex> guard(RunModeLock);
    m_engineOffBus = true;
    GrantHeldLocked();
}

void TDocDataPresureLogger::Failed()
{
    // The thread ends without a message; the run keeps its state until it is stopped.
    std::lock_guard<std::mutex> guard(RunModeLock);
    m_engineOffBus = true;
    GrantHeldLocked();
}
