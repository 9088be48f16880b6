#pragma once
// What the main window asks of a subsystem that records (the data logger, the gas mixer and the
// pressure logger): whether its run holds the bus (the polling rests, the other tabs wait) and
// where a set-point given on the overview goes while it does: the run writes it at its next pass,
// on the bus, instead of the window writing it between two polling steps.
//
// GUI thread only.

#include <QString>

#include <functional>

class IRecorder
{
public:
    virtual ~IRecorder() = default;
    // The run is running (not paused, not stopped) and holds the bus.
    virtual bool RunHoldsBus() const = 0;
    // A set-point the user gave while this recorder's run holds the bus, for the instrument of that
    // serial number (parameter id: 25 flow, 187 pressure). A newer one replaces one not written yet.
    virtual void TakeSetpoint(const QString &serialNumber, const QString &value, int parameterId) = 0;
    // Told of each set-point the run writes to an instrument by itself (a set-point program): the
    // serial number, the value and the parameter id, on the GUI thread. A recorder whose runs write
    // none tells nothing.
    using TSetpointWritten = std::function<void(const QString &serialNumber, float value, int parameterId)>;
    virtual void SetSetpointWrittenHandler(TSetpointWritten handler) { (void)handler; }
};
