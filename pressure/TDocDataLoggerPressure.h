#pragma once
// One channel of a pressure logger project: an instrument named by its serial number, sampled like a
// data-logger channel, whose sample also writes the set-points a tuning view handed to the project.
// The run's pass calls ReadLoggedValue on the bus thread and AddLoggedValue on the engine's thread;
// everything else runs in the GUI thread. The channel block keeps its Y ranges in a number form that
// reads the same under every decimal separator.

#include "TDocDataLogger.h"

class TDocDataLoggerPressure : public TDocDataLogger
{
public:
    // A pressure set-point at or below this is none.
    static constexpr double kNoPressureSetpoint = -60000000.0;

    // What a sample wrote of the set-points handed to it.
    struct TWritten {
        bool flowSetpoint = false;
        bool pressureSetpoint = false;
    };

    TDocDataLoggerPressure(TDocument *parent, const QString &serialNumber);

    // Bus thread: one sample of the instrument. A flow set-point f >= 0 is written to the instrument
    // in place of reading the "FlowSoll" signal, and is what the sample keeps under it; a pressure
    // set-point p above kNoPressureSetpoint is written once after the signals were read. A read that
    // brings no value leaves its signal out of the sample, and a pass whose signals gave no value at
    // all (or one while the channel is switched off) is no sample. Any other failure (a lost port, a write
    // that fails) switches the channel off with one message; the sample built so far is returned,
    // and a set-point not confirmed by the instrument is not in written.
    std::optional<TDataLogValue> ReadLoggedValue(float flowSetpoint, float pressureSetpoint,
                                                 TWritten *written = nullptr);

protected:
    QString ScaleText(double value) const override;
    double ReadScale(TFileLineReader &file, const QString &key) const override;
};
