#include "TDocGasLogger.h"

#include "DateTime.h"
#include "GlobalFunctions.h"
#include "TDeviceJobs.h"
#include "TIDTransformer.h"
#include "deviceNew.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The instrument did not confirm a set-point.
class CNotConfirmed
{};

TSignalSetup columnOf(const TGasMixSetup &gas)
{
    return TSignalSetup(gas.ChannelIndex, gas.SignalName, gas.Description, gas.Color, gas.ShowInView);
}

} // namespace

TDocGasLogger::TDocGasLogger(TDocument *parent, const QString &serialNumber) : TDocDataLogger(parent, serialNumber) {}

TGasMixSetup *TDocGasLogger::AddSignal(const QString &signalName)
{
    return AddSignal(TGasMixSetup(GetPropertyText(QStringLiteral("ChannelIndex")), signalName, QString(),
                                  TGasMixSetup::NoColour, false, 0, 0));
}

TGasMixSetup *TDocGasLogger::AddSignal(const TGasMixSetup &gas)
{
    TDocDataLogger::AddSignal(columnOf(gas));
    std::lock_guard<std::mutex> guard(m_gasLock);
    // A name already listed goes after its namesakes, and the first of them is the one returned, as
    // the signal list beside it does.
    m_gases.insert(std::upper_bound(m_gases.begin(), m_gases.end(), gas), gas);
    return &*std::lower_bound(m_gases.begin(), m_gases.end(), gas);
}

TGasMixSetup *TDocGasLogger::FindSignal(const QString &signalName)
{
    std::lock_guard<std::mutex> guard(m_gasLock);
    for (TGasMixSetup &gas : m_gases)
        if (gas.SignalName == signalName)
            return &gas;
    return nullptr;
}

TSignalSetup *TDocGasLogger::AddSignalByName(const QString &signalName)
{
    AddSignal(signalName);
    return TDocDataLogger::FindSignal(signalName);
}

bool TDocGasLogger::HasSignal(const QString &signalName) const
{
    std::lock_guard<std::mutex> guard(m_gasLock);
    return std::any_of(m_gases.cbegin(), m_gases.cend(),
                       [&](const TGasMixSetup &gas) { return gas.SignalName == signalName; });
}

void TDocGasLogger::RemoveSignal(const QString &signalName)
{
    TDocDataLogger::DeleteSignal(signalName);
    std::lock_guard<std::mutex> guard(m_gasLock);
    for (int i = 0; i < m_gases.size(); ++i)
        if (m_gases.at(i).SignalName == signalName) {
            m_gases.removeAt(i);
            return;
        }
}

TGasMixSetup &TDocGasLogger::GetSignal(int position)
{
    std::lock_guard<std::mutex> guard(m_gasLock);
    if (position < 0 || position >= m_gases.size())
        throw std::out_of_range("TDocGasLogger::GetSignal");
    return m_gases[position];
}

int TDocGasLogger::GetSignalCount() const
{
    std::lock_guard<std::mutex> guard(m_gasLock);
    return int(m_gases.size());
}

TGasMixSetups TDocGasLogger::GetGases() const
{
    std::lock_guard<std::mutex> guard(m_gasLock);
    return m_gases;
}

double TDocGasLogger::SumOfPercentages() const
{
    double sum = 0;
    for (const TGasMixSetup &gas : GetGases())
        sum += gas.Percentage;
    return sum;
}

void TDocGasLogger::AssignDevice(const QString &serialNumber) { AssignInstrument(serialNumber); }

namespace {

// The value of a read, or none: a read without value is left out of the sample; a lost port is
// thrown on, so that the channel is switched off as on every other road.
bool readInto(CDeviceNew *device, enumOrderID id, QString &value)
{
    const TReadResult result = device->readChecked(id, kReport);
    devicejob::throwIfLost(result);
    if (!result.answered())
        return false;
    value = result.value;
    return true;
}

} // namespace

TDataLogValue TDocGasLogger::ReadLoggedValue(CDeviceNew *instrument)
{
    TDataLogValue sample;
    sample.SetX(platform::nowDateTime());
    try {
        if (!instrument)
            throw CNotConfirmed();
        for (const TGasMixSetup &gas : GetGases()) {
            QString value;
            if (readInto(instrument, TIDTransformer::FindOrderID(gas.SignalName), value))
                sample.SetY(gas.SignalName, value);
        }
    } catch (...) {
        SwitchOff();
    }
    return sample;
}

TDataLogValue TDocGasLogger::ApplyMixSetpoint(std::optional<float> total)
{
    TDataLogValue sample;
    if (GetState() != CHANNEL_STATE_READING)
        return sample;
    try {
        CDeviceNew *device = Instrument();
        sample.SetX(platform::nowDateTime());
        if (!device)
            throw CNotConfirmed();
        for (const TGasMixSetup &gas : GetGases()) {
            const enumOrderID id = TIDTransformer::FindOrderID(gas.SignalName);
            QString value;
            if (int(id) != kFlowSetpointId) {
                if (readInto(device, id, value))
                    sample.SetY(gas.SignalName, value);
                continue;
            }
            // The flow this controller follows was not read: it keeps its set-point, and the
            // sample holds no set-point it was not given.
            if (!total)
                continue;
            const bool currentKnown = readInto(device, id, value);
            const double current = currentKnown ? floatTextToDouble(value) : 0;
            const float target = float(static_cast<long double>(gas.Percentage) * 0.01L * *total);
            const QString text = formatFloat(QStringLiteral("%f"), double(target));
            // A negative share (a negative total) or no number is never sent to a controller; a
            // set-point that could not be read is sent again.
            if (target >= 0 && std::isfinite(target) &&
                (!currentKnown || !std::isfinite(current) || std::fabs(double(target) - current) > kDeadBand)) {
                const TReadResult written = device->writeChecked(id, text, kReport);
                devicejob::throwIfLost(written);
                if (written.outcome == TReadResult::Outcome::Refused)
                    throw CNotConfirmed();
                // No answer: the instrument may not hold it; the port counts the silence.
                if (!written.answered())
                    continue;
            }
            sample.SetY(gas.SignalName, text);
        }
    } catch (...) {
        SwitchOff();
    }
    return sample;
}
