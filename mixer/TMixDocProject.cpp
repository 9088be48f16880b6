#include "TMixDocProject.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TFileLineReader.h"
#include "TIDTransformer.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QMetaObject>
#include <QPair>

#include <cmath>

namespace {

// The base project's own index of RunState (the mixer's file and views number it 18).
constexpr int kBaseRunState = TDocDataLoggerProject::PROP_RUN_STATE;

// Shares that add up to 100 % within this make a whole mixture.
constexpr double kWholeMixture = 0.0001;

} // namespace

TMixDocProject::TMixDocProject(TDocument *parent) : TDocDataLoggerProject(parent)
{
    DefaultFileExt = QStringLiteral("mix");
    FileExt = QStringLiteral("mix");
    Description = QStringLiteral("Mischer Project");
}

TMixDocProject::~TMixDocProject()
{
    // The engine's passes run this project's own step: it ends before this part of the project goes.
    if (IsRunActive())
        TDocDataLoggerProject::SetProperty(kBaseRunState, RUN_STATE_STOPPED);
    StopEngine();
}

TDocDataLogger *TMixDocProject::NewChannel(const QString &serialNumber)
{
    return new TDocGasLogger(this, serialNumber);
}

TDocGasLogger *TMixDocProject::AddChannel(const QString &serialNumber)
{
    return static_cast<TDocGasLogger *>(TDocDataLoggerProject::AddChannel(serialNumber));
}

TDocGasLogger *TMixDocProject::GetChannel(int position) const
{
    return static_cast<TDocGasLogger *>(TDocDataLoggerProject::GetChannel(position));
}

TDocGasLogger *TMixDocProject::GetChannelBySerial(const QString &serialNumber) const
{
    return static_cast<TDocGasLogger *>(TDocDataLoggerProject::GetChannelBySerial(serialNumber));
}

// ---- the mixture ----

TMixDocProject::TRole TMixDocProject::ReadRole(CDeviceNew *instrument)
{
    if (!instrument)
        return NotListed;
    // Only the Vireo series has a function word: every other instrument measures.
    const int kind = deviceTypeNumber(instrument->getTypeNumber());
    if (kind < deviceTypeNumber(enumDeviceType::Vireo3) || kind > deviceTypeNumber(enumDeviceType::Vireo6))
        return Meter;
    // The function word is read from the instrument now; the model's answer for the function is
    // taken only when no read failed on the way.
    devicejob::readText(instrument, OID_FunctionsSelected);
    const TReadResult role = instrument->checkedRead([instrument] {
        return instrument->isFunctionSelected(kControllerFunction) ? QStringLiteral("1") : QStringLiteral("0");
    });
    devicejob::throwFailure(OID_FunctionsSelected, role, false);
    return role.value == QLatin1String("1") ? Controller : Meter;
}

TMixDocProject::TRole TMixDocProject::InstrumentRole(const QString &serialNumber)
{
    return ReadRole(CDeviceContainer::getInstance()->getDeviceByName(serialNumber));
}

int TMixDocProject::CheckMixSetup(TRole firstRole, QString *refusedChannel)
{
    const int count = GetChannelCount();
    if (count == 1 || (count == 0 && m_mixMode == MIX_MODE_METER_REFERENCE))
        return 1016;
    const auto refuseChannel = [&](TDocGasLogger *channel) {
        if (refusedChannel)
            *refusedChannel = channel->GetPropertyText(QStringLiteral("SerialNumber"));
        return 1270;
    };
    if (m_mixMode == MIX_MODE_TOTAL_SETPOINT) {
        // Only the channels that are dosed make the mixture.
        double sum = 0;
        for (int i = 0; i < count; ++i)
            if (GetChannel(i)->IsSwitchedOn())
                sum += GetChannel(i)->SumOfPercentages();
        if (std::fabs(sum - 100.0) > kWholeMixture) {
            // A share of a channel that is switched off is the likelier reason: it is named.
            for (int i = 0; i < count; ++i)
                if (!GetChannel(i)->IsSwitchedOn() && GetChannel(i)->SumOfPercentages() > 0)
                    return refuseChannel(GetChannel(i));
            return 1015;
        }
        for (int i = 0; i < count; ++i)
            if (GetChannel(i)->IsSwitchedOn() && !(GetChannel(i)->SumOfPercentages() > 0))
                return 1250;
    } else if (m_mixMode == MIX_MODE_METER_REFERENCE) {
        // The reference comes from a meter: a controller cannot be the first channel. A first
        // channel whose instrument is not listed gives no reference, and its controllers get 0.
        if (firstRole == Controller)
            return 1018;
        for (int i = 0; i < count; ++i) {
            TDocGasLogger *channel = GetChannel(i);
            // The reference meter is read whatever its switch; a controller switched off is not dosed.
            if (i > 0 && !channel->IsSwitchedOn())
                continue;
            double sum = channel->SumOfPercentages();
            // A meter that only measures has one measured gas of share 0.
            if (i == 0 && channel->GetSignalCount() == 1 &&
                channel->GetSignal(0).SignalState == TGasMixSetup::MeasuredGas)
                sum += 1;
            if (!(sum > 0))
                return 1251;
        }
    }
    return 0;
}

QList<TMixDocProject::TChannelStart> TMixDocProject::ChannelStarts() const
{
    QList<TChannelStart> channels;
    for (int i = 0; i < GetChannelCount(); ++i) {
        TDocGasLogger *channel = GetChannel(i);
        channels.append({channel->GetPropertyText(QStringLiteral("SerialNumber")), channel->IsSwitchedOn()});
    }
    return channels;
}

TMixDocProject::TRunStart TMixDocProject::PrepareRun(const QList<TChannelStart> &channels, bool zeroSwitchedOff,
                                                     const QHash<QString, TRole> &roles)
{
    TRunStart start;
    start.roles = roles;
    for (const TChannelStart &channel : channels) {
        if (start.roles.contains(channel.serialNumber))
            continue;
        try {
            start.roles[channel.serialNumber] = InstrumentRole(channel.serialNumber);
        } catch (...) {
            start.unreadRole = channel.serialNumber;
            return start;
        }
    }
    // A controller switched off is not dosed during the run: it must not go on dosing what it was
    // given before.
    for (const TChannelStart &channel : channels) {
        if (!zeroSwitchedOff)
            break;
        if (channel.switchedOn || start.roles.value(channel.serialNumber) != Controller)
            continue;
        CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(channel.serialNumber);
        if (!device->writeChecked(enumOrderID(TDocGasLogger::kFlowSetpointId), QStringLiteral("0"), kReport).answered())
            start.notZeroed << channel.serialNumber;
    }
    return start;
}

void TMixDocProject::TakeRunStart(const TRunStart &start)
{
    {
        std::lock_guard<std::mutex> guard(m_rolesLock);
        m_roles = start.roles;
    }
    m_startTaken = true;
}

QHash<QString, TMixDocProject::TRole> TMixDocProject::GetRoles() const
{
    std::lock_guard<std::mutex> guard(m_rolesLock);
    return m_roles;
}

bool TMixDocProject::ZeroAllSetpoints(QObject *context,
                                      std::function<void(const QStringList &zeroed, const QStringList &failed)> done,
                                      const QStringList &only)
{
    QStringList serials;
    for (int i = 0; i < GetChannelCount(); ++i) {
        const QString serial = GetChannel(i)->GetPropertyText(QStringLiteral("SerialNumber"));
        if (only.isEmpty() || only.contains(serial))
            serials << serial;
    }
    const QHash<QString, TRole> known = GetRoles();
    auto zeroed = std::make_shared<QStringList>();
    auto failed = std::make_shared<QStringList>();
    return SubmitToBus(
        [serials, known, zeroed, failed] {
            for (const QString &serial : serials) {
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
                if (!device)
                    continue;
                // The role the run read; one that cannot be read now does not spare the instrument
                // its 0: only a known meter is passed over.
                TRole role = known.value(serial, NotListed);
                if (role == NotListed) {
                    try {
                        role = ReadRole(device);
                    } catch (...) {
                        role = Controller;
                    }
                }
                if (role == Meter)
                    continue;
                // One instrument's failure leaves the others to be zeroed.
                const TReadResult written = device->writeChecked(enumOrderID(TDocGasLogger::kFlowSetpointId),
                                                                 QStringLiteral("0"), kReport);
                (written.answered() ? zeroed : failed)->append(serial);
            }
        },
        context,
        [zeroed, failed, done](const TBusOutcome &) {
            if (done)
                done(*zeroed, *failed);
        });
}

// ---- the run ----

TRunEngine::IRun::TTiming TMixDocProject::ReadRunSettings()
{
    TRunEngine::IRun::TTiming timing = TDocDataLoggerProject::ReadRunSettings();
    // A period that is no number or negative (a damaged file) would let the loop spin or never step.
    if (!std::isfinite(timing.period) || timing.period < 0)
        throw CExceptions(SLanguageManager::getText(1253), QStringLiteral("TMixDocProject"),
                          QStringLiteral("TMixDocProject"), __LINE__);
    // A start found before this run is its own; without one the first step makes it.
    m_runPrepared = m_startTaken.exchange(false);
    m_runRefused = false;
    m_startFailure.clear();
    return timing;
}

float TMixDocProject::MeasuredFlow(TDocGasLogger &meter, const TDataLogValue &sample, CDeviceNew *instrument)
{
    static const QString measured = QStringLiteral("FlowIst");
    QString text;
    if (!sample.FindValue(measured, text)) {
        // A meter logged without its measured flow still gives it, unless its read failed.
        if (meter.HasSignal(measured))
            return 0;
        const TReadResult read = instrument->readChecked(TIDTransformer::FindOrderID(measured), kReport);
        if (!read.answered())
            return 0;
        text = read.value;
    }
    double flow = 0;
    if (!TFileLineReader::QuietNumber(text, flow) || !std::isfinite(float(flow)))
        return 0;
    return float(flow);
}

void TMixDocProject::StopWithMessage(const QString &text)
{
    QMetaObject::invokeMethod(
        &m_gui,
        [this, text] {
            if (!IsRunActive())
                return;
            SetProperty(PROP_RUN_STATE, RUN_STATE_STOPPED);
            platform::messageBox(nullptr, text, SLanguageManager::getText(103), platform::MsgButtons::Ok,
                                 platform::MsgIcon::Error);
        },
        Qt::QueuedConnection);
}

TRunEngine::IRun::TPassReport TMixDocProject::SampleInstruments()
{
    const int mode = m_mixMode.load();
    // Another mode doses, reads and logs nothing.
    if (mode != MIX_MODE_TOTAL_SETPOINT && mode != MIX_MODE_METER_REFERENCE)
        return [] {};
    if (!m_runPrepared) {
        // A run started without the start checks (not from the run panel) makes its start here.
        const TRunStart start = PrepareRun(ChannelStarts());
        if (!start.ok()) {
            // The run ends without a step: the failure, thrown on the engine's thread, ends its loop,
            // and the user is told why once the engine has let go of the project.
            m_runPrepared = true;
            m_runRefused = true;
            m_startFailure = start.unreadRole.isEmpty()
                                 ? SLanguageManager::getText(1263).arg(start.notZeroed.join(QStringLiteral(", "))) +
                                       QLatin1Char('\n') + SLanguageManager::getText(1272)
                                 : SLanguageManager::getText(1271).arg(start.unreadRole);
            return [] { throw CRefusal(QStringLiteral("run start")); };
        }
        TakeRunStart(start);
        m_startTaken = false;
        m_runPrepared = true;
    }
    if (m_runRefused)
        return [] {};
    // A set-point the user gave on the overview during the mix is written first, as the data
    // logger's run does: the window does not reach the instruments while the mix holds the bus.
    try {
        ApplyPendingSetpoint(GetPendingSetpoint());
    } catch (...) {
        // Tried again at the next step.
    }
    const float total = m_sollWertMix;
    const QHash<QString, TRole> roles = GetRoles();
    // No meter before a controller: it is dosed with 0. A meter whose flow was not read gives the
    // controllers after it 0 too; it is read again at every step, so the mix follows it as soon as
    // it answers again.
    float reference = 0.0f;
    auto samples = std::make_shared<QList<QPair<TDocGasLogger *, TDataLogValue>>>();
    for (int i = 0; i < GetChannelCount(); ++i) {
        TDocGasLogger *channel = GetChannel(i);
        try {
            // The mode as it stands at this channel: a change takes effect where the step is.
            const int channelMode = m_mixMode.load();
            if (channelMode == MIX_MODE_METER_REFERENCE) {
                const QString serial = channel->GetPropertyText(QStringLiteral("SerialNumber"));
                const TRole role = roles.value(serial, NotListed);
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
                if (!device || role == NotListed)
                    continue;
                // A controller switched off is not dosed; a meter is read and gives the reference
                // whatever its switch.
                if (role == Controller) {
                    if (channel->IsSwitchedOn())
                        samples->append({channel, channel->ApplyMixSetpoint(reference)});
                    continue;
                }
                const TDataLogValue sample = channel->ReadLoggedValue(device);
                samples->append({channel, sample});
                reference = MeasuredFlow(*channel, sample, device);
                continue;
            }
            // A channel switched off (by the user or by a failure) is left alone and logs nothing.
            if (channelMode == MIX_MODE_TOTAL_SETPOINT && channel->IsSwitchedOn())
                samples->append({channel, channel->ApplyMixSetpoint(total)});
        } catch (...) {
            // One channel's failure is its own: the next channel follows.
        }
    }
    return [samples] {
        for (auto &[channel, sample] : *samples) {
            try {
                channel->AddLoggedValue(sample, true);
            } catch (...) {
                // A sample that cannot be kept is this channel's loss only.
            }
        }
    };
}

bool TMixDocProject::DosesInstrument(const QString &serialNumber) const
{
    TDocGasLogger *channel = GetChannelBySerial(serialNumber);
    if (!channel || !channel->IsSwitchedOn() || channel->GetState() != CHANNEL_STATE_READING)
        return false;
    bool dosed = false;
    for (const TGasMixSetup &gas : channel->GetGases())
        dosed = dosed || int(TIDTransformer::FindOrderID(gas.SignalName)) == TDocGasLogger::kFlowSetpointId;
    switch (m_mixMode.load()) {
    case MIX_MODE_TOTAL_SETPOINT: return dosed;
    case MIX_MODE_METER_REFERENCE: return dosed && GetRoles().value(serialNumber, NotListed) == Controller;
    default: return false;
    }
}

void TMixDocProject::Failed()
{
    StopWithMessage(m_startFailure.isEmpty() ? SLanguageManager::getText(1253) : m_startFailure);
}

// ---- properties ----

int TMixDocProject::GetPropertyIndex(const QString &name) const
{
    static const QStringList names = {QStringLiteral("RunState"), QStringLiteral("MixMode"),
                                      QStringLiteral("SollWertMix"), QStringLiteral("SumOfAllFlows")};
    const int i = int(names.indexOf(name));
    if (i >= 0)
        return PROP_RUN_STATE + i;
    // The data logger's signal-action columns are none of the mixer's.
    if (name == QLatin1String("SigActionColumn"))
        return TDocument::GetPropertyIndex(name);
    return TDocDataLoggerProject::GetPropertyIndex(name);
}

int TMixDocProject::GetProperty(int index, QVariant &value, bool flag)
{
    switch (index) {
    case PROP_RUN_STATE: TDocDataLoggerProject::GetProperty(kBaseRunState, value, flag); return index;
    case PROP_MIX_MODE: value = m_mixMode.load(); return index;
    case PROP_SOLL_WERT_MIX: value = m_sollWertMix.load(); return index;
    case PROP_SUM_OF_ALL_FLOWS: value = m_sumOfAllFlows; return index;
    default: return index < PROP_RUN_STATE ? TDocDataLoggerProject::GetProperty(index, value, flag) : -1;
    }
}

bool TMixDocProject::SetProperty(int index, const QVariant &value)
{
    switch (index) {
    case PROP_RUN_STATE: return TDocDataLoggerProject::SetProperty(kBaseRunState, value);
    case PROP_MIX_MODE: m_mixMode = value.toInt(); return true;
    case PROP_SOLL_WERT_MIX: m_sollWertMix = value.toFloat(); return true;
    case PROP_SUM_OF_ALL_FLOWS: m_sumOfAllFlows = value.toDouble(); return true;
    default: return index < PROP_RUN_STATE && TDocDataLoggerProject::SetProperty(index, value);
    }
}
