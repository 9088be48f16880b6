#pragma once
// One channel of a gas mixture: the data logger's channel with gases in place of signals. Each gas
// names a signal of the instrument and its share of the mixture; the channel doses its controller
// (the flow set-point becomes the gas's share of a total) or only reads its instrument, and keeps
// and logs the samples as a data-logger channel does, to "Gas<n>.log". A gas channel has no signal
// actions. The gases stand in the data logger's signal list as well (same names, same order), so
// that the log's columns, the sample store and the channel views work unchanged.
//
// Threads: ReadLoggedValue and ApplyMixSetpoint run on the bus thread (they use the instrument),
// AddLoggedValue on the engine's; the gases are changed in the GUI thread while no run is active.

#include "TDataLogValue.h"
#include "TDocDataLogger.h"
#include "TGasMixSetup.h"

#include <mutex>

class CDeviceNew;

class TDocGasLogger : public TDocDataLogger
{
public:
    TDocGasLogger(TDocument *parent, const QString &serialNumber);

    // ---- gases ----
    // A gas of that signal name with the channel's index, no label, no colour, not shown, share 0.
    TGasMixSetup *AddSignal(const QString &signalName);
    // A copy of the gas, kept in signal-name order; the stored entry of that name is returned.
    TGasMixSetup *AddSignal(const TGasMixSetup &gas);
    TGasMixSetup *FindSignal(const QString &signalName);
    bool HasSignal(const QString &signalName) const;
    void RemoveSignal(const QString &signalName);
    // The data logger's views add and delete gases through the signal list.
    TSignalSetup *AddSignalByName(const QString &signalName) override;
    // The mixer's project file is XML in UTF-8: it keeps every label as it stands.
    bool TakesLabel(const QString &) const override { return true; }
    void DeleteSignal(const QString &signalName) override { RemoveSignal(signalName); }
    // The gas at that position of the sorted list; a position outside it throws std::out_of_range.
    TGasMixSetup &GetSignal(int position);
    int GetSignalCount() const;
    // A copy of the gases in order.
    TGasMixSetups GetGases() const;
    // The sum of the gases' shares in per cent.
    double SumOfPercentages() const;

    // Takes the instrument of that serial number: reading again, no samples.
    void AssignDevice(const QString &serialNumber);
    bool IsSwitchedOn() { return GetPropertyByName(QStringLiteral("ChannelOnOff")).toBool(); }

    // ---- the run (bus thread) ----
    // One sample of every gas as the instrument reads it. A read that brings no value leaves its gas
    // out of the sample (the port counts the silence); a lost port or an instrument that is not
    // listed switches the channel off with its message.
    TDataLogValue ReadLoggedValue(CDeviceNew *instrument);
    // Doses the flow set-point gas with its share of total and reads every other gas. The set-point is
    // written only when it differs from the instrument's by more than kDeadBand and the share is not
    // negative (nor no number); the sample holds the share, written or not, and the instrument must
    // confirm a write: a refusal switches the channel off, a write without answer leaves the value out
    // of the sample. A channel that is not reading gives an empty sample.
    TDataLogValue ApplyMixSetpoint(float total);

    // A set-point within this of the instrument's is not written again.
    static constexpr double kDeadBand = 0.0001;
    // The flow set-point's parameter id, the gas a controller is dosed by.
    static constexpr int kFlowSetpointId = 25;

protected:
    QString LogFilePrefix() const override { return QStringLiteral("Gas"); }

private:
    mutable std::mutex m_gasLock;
    TGasMixSetups m_gases;
};
