/*
 * Keeps a channel's gases in a name-sorted list of its own beside the data logger's signal list,
 * and turns that list into samples, either by reading the instrument or by dosing its flow
 * set-point. Adding and removing go through both lists, so a change made to one alone would part
 * the log's columns from the gases. The gas lock covers single list operations only. Both run
 * methods walk a copy from GetGases, so no lock is held during exchanges with the instrument, and
 * both answer an exception by switching the channel off and returning what the sample holds so
 * far.
 */
#include "TDocGasLogger.h"

#include "DateTime.h"
#include "GlobalFunctions.h"
#include "TDeviceJobs.h"
#include "TIDTransformer.h"
#include "deviceNew.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The instrument did not confirm a set-point.
class CNotConfirmed
{};

// The gas as the signal list sees it; the share is not carried over and stands only in m_gases.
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

// The pointer leads into m_gases and outlives the lock, so it holds only until the list next
// changes.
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
    // The caller gets the signal list's entry, not the gas; the qualified name is needed because
    // FindSignal of this class searches the gases.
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
    // The qualified call matters: this class overrides DeleteSignal to call RemoveSignal, so an
    // unqualified one would recurse without end.
    TDocDataLogger::DeleteSignal(signalName);
    std::lock_guard<std::mutex> guard(m_gasLock);
    for (int i = 0; i < m_gases.size(); ++i)
        if (m_gases.at(i).SignalName == signalName) {
            m_gases.removeAt(i);
            // One call takes out one entry, so a namesake further down stays.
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

TDataLogValue TDocGasLogger::ReadLoggedValue(CDeviceNew *instrument)
{
    TDataLogValue sample;
    // One time, taken before the first exchange, serves the whole sample.
    sample.SetX(platform::nowDateTime());
    try {
        if (!instrument)
            throw CNotConfirmed();
        for (const TGasMixSetup &gas : GetGases())
            ReadInto(instrument, TIDTransformer::FindOrderID(gas.SignalName), gas.SignalName, sample);
    } catch (...) {
        SwitchOff();
    }
    return sample;
}

TDataLogValue TDocGasLogger::ApplyMixSetpoint(float total)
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
            if (int(id) != kFlowSetpointId) {
                ReadInto(device, id, gas.SignalName, sample);
                continue;
            }
            // A set-point that could not be read is not known to be near the target: it is sent.
            double current = std::numeric_limits<double>::quiet_NaN();
            // After CReadFailed, current stays NaN. A comparison with NaN is false, so the negated
            // dead-band test below lets the write through; turned round to a plain "greater than",
            // it would block it.
            try {
                current = device->getValueAsFloat(id, kReport);
            } catch (const CReadFailed &) {
            }
            // A share of 25 with a total of 2 gives 0.5. If the instrument reports 0.50005, the
            // difference of 0.00005 is within the dead band: nothing is written, yet 0.5 enters
            // the sample.
            const float target = float(static_cast<long double>(gas.Percentage) * 0.01L * total);
            // The same text is sent and logged.
            const QString text = formatFloat(QStringLiteral("%f"), double(target));
            // A negative share (a negative total) or no number is never sent to a controller.
            if (target >= 0 && std::isfinite(target) && !(std::fabs(double(target) - current) <= kDeadBand)) {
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
        // The gases after the failing one are neither dosed nor read in this pass.
        SwitchOff();
    }
    return sample;
}
