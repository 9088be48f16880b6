#include "TMixDocProject.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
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
    Description = SLanguageManager::getText(1377);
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

TMixDocProject::TRole TMixDocProject::InstrumentRole(const QString &serialNumber)
{
    CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serialNumber);
    if (!device)
        return NotListed;
    return device->isFunctionSelected(kControllerFunction) ? Controller : Meter;
}

int TMixDocProject::CheckMixSetup(TRole firstRole)
{
    const int count = GetChannelCount();
    if (count == 1 || (count == 0 && m_mixMode == MIX_MODE_METER_REFERENCE))
        return 1016;
    if (m_mixMode == MIX_MODE_TOTAL_SETPOINT) {
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += GetChannel(i)->SumOfPercentages();
        if (std::fabs(sum - 100.0) > kWholeMixture)
            return 1015;
        for (int i = 0; i < count; ++i)
            if (!(GetChannel(i)->SumOfPercentages() > 0))
                return 1250;
    } else if (m_mixMode == MIX_MODE_METER_REFERENCE) {
        // The reference comes from a meter: the first channel must be one.
        if (firstRole != Meter)
            return 1018;
        for (int i = 0; i < count; ++i) {
            TDocGasLogger *channel = GetChannel(i);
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

bool TMixDocProject::ZeroAllSetpoints(QObject *context,
                                      std::function<void(const QStringList &zeroed, const QStringList &failed)> done)
{
    QStringList serials;
    for (int i = 0; i < GetChannelCount(); ++i)
        serials << GetChannel(i)->GetPropertyText(QStringLiteral("SerialNumber"));
    auto zeroed = std::make_shared<QStringList>();
    auto failed = std::make_shared<QStringList>();
    return SubmitToBus(
        [serials, zeroed, failed] {
            for (const QString &serial : serials) {
                try {
                    if (InstrumentRole(serial) != Controller)
                        continue;
                    CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
                    const bool confirmed = device->setValueAsString(enumOrderID(TDocGasLogger::kFlowSetpointId),
                                                                    QStringLiteral("0"), kReport);
                    (confirmed ? zeroed : failed)->append(serial);
                } catch (...) {
                    // One instrument's failure leaves the others to be zeroed.
                    failed->append(serial);
                }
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
    return timing;
}

float TMixDocProject::MeasuredFlow(TDocGasLogger &meter, const TDataLogValue &sample, CDeviceNew *instrument)
{
    static const QString measured = QStringLiteral("FlowIst");
    QString text;
    if (!sample.FindValue(measured, text)) {
        // A meter logged without its measured flow still gives it, unless its read failed.
        if (meter.HasSignal(measured) || meter.GetState() != CHANNEL_STATE_READING)
            return 0;
        text = instrument->getValueAsString(TIDTransformer::FindOrderID(measured), kReport);
    }
    const float flow = float(floatTextToDouble(text));
    return std::isfinite(flow) ? flow : 0.0f;
}

TRunEngine::IRun::TPassReport TMixDocProject::SampleInstruments()
{
    // A set-point the user gave on the overview during the mix is written first, as the data
    // logger's run does: the window does not reach the instruments while the mix holds the bus.
    try {
        ApplyPendingSetpoint(GetPendingSetpoint());
    } catch (...) {
        // Tried again at the next step.
    }
    const float total = m_sollWertMix;
    float reference = 0;
    auto samples = std::make_shared<QList<QPair<TDocGasLogger *, TDataLogValue>>>();
    for (int i = 0; i < GetChannelCount(); ++i) {
        TDocGasLogger *channel = GetChannel(i);
        try {
            // A channel switched off (by the user or by a failure) is left alone and logs nothing.
            if (!channel->IsSwitchedOn())
                continue;
            switch (m_mixMode.load()) {
            case MIX_MODE_TOTAL_SETPOINT: samples->append({channel, channel->ApplyMixSetpoint(total)}); break;
            case MIX_MODE_METER_REFERENCE: {
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(
                    channel->GetPropertyText(QStringLiteral("SerialNumber")));
                if (!device)
                    break;
                if (device->isFunctionSelected(kControllerFunction)) {
                    samples->append({channel, channel->ApplyMixSetpoint(reference)});
                    break;
                }
                const TDataLogValue sample = channel->ReadLoggedValue(device);
                samples->append({channel, sample});
                reference = MeasuredFlow(*channel, sample, device);
                break;
            }
            default: break;
            }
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

void TMixDocProject::Failed()
{
    QMetaObject::invokeMethod(
        &m_gui,
        [this] {
            if (!IsRunActive())
                return;
            SetProperty(PROP_RUN_STATE, RUN_STATE_STOPPED);
            platform::messageBox(nullptr, SLanguageManager::getText(1253), SLanguageManager::getText(103),
                                 platform::MsgButtons::Ok, platform::MsgIcon::Error);
        },
        Qt::QueuedConnection);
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
