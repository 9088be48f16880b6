#pragma once
// One measurement of a correction list's line against the instruments: the line's nominal flow is
// given as set-point to a controller, the flow settles for the line's time, then the instrument under
// test (and, when there is one, the line's reference instrument) is read sample by sample. Everything
// that touches an instrument is a job on the bus; the settling countdown runs on a timer and the
// sampling holds the bus (the polling rests) from the first sample to the last. Nothing waits in the
// GUI thread.
//
// However a measurement ends (run through, stopped, its port lost or its instrument refusing), the
// set-point it wrote stays in force; it lets go of the bus, so the polling resumes, and only then
// reports its end.
//
// GUI thread only.

#include "SLanguageManager.h"

#include <QObject>
#include <QString>

class IBus;
struct TBusOutcome;
class QTimer;

struct TMeasureRequest {
    QString dutSerial;       // the instrument under test
    QString referenceSerial; // a listed reference instrument; empty: none or the external one
    bool externalReference = false;
    QString setpointSerial;  // the controller that takes the set-point; empty: none is written
    QString setpointText;    // the line's nominal flow in the instrument's unit
    TTextNo rangeWarning;    // shown (and the measurement goes on) when the nominal x 0.99 exceeds
    bool checkRange = false; // the set-point instrument's flow range
    int seconds = 0;         // settling time
    int samples = 0;         // > 0
    int factor = 1;          // external reference: read at every factor-th sample (0: the last only)
    bool limitDut = false;   // from the 22nd sample on, each DUT sample within +-5 % of the mean so far
};

class TLineMeasurement : public QObject
{
    Q_OBJECT
public:
    enum class End { Done, Stopped, PortLost, Failed };

    explicit TLineMeasurement(IBus* bus, QObject* parent = nullptr);
    ~TLineMeasurement() override;

    // Starts a measurement; false (nothing started) while one runs or without samples.
    bool Start(const TMeasureRequest& request);
    // Asks the running measurement to stop: it ends at its next step (countdown second or sample),
    // resumes the polling, then reports Stopped.
    void Stop();
    bool IsRunning() const { return m_phase != Phase::Idle; }
    bool StopRequested() const { return m_stop; }
    // Whether sampling had begun (the line's sums are then what the measurement gathered).
    bool SamplingStarted() const { return m_samplingStarted; }

    // The sums so far, in single precision as the line keeps them, and how many readings went in.
    float DutSum() const { return m_dutSum; }
    float ReferenceSum() const { return m_refSum; }
    int SamplesTaken() const { return m_taken; }
    int ReferenceReadings() const { return m_refReadings; }
    // What the reference sum is divided by at the end.
    int ReferenceDivisor() const;

    // The interval of one countdown step.
    static constexpr int kCountdownStepMs = 800;

signals:
    // The set-point instrument's flow range lies below the nominal flow (when the request asked for
    // the check): told before the set-point is written, and the measurement goes on.
    void aboveRange();
    void countdown(int secondsLeft);
    void samplingBegins();
    // One sample: its number from 1, the DUT reading as read, the running DUT mean before it (0 for
    // the first 21 samples), the reference reading (the last one taken for an external reference).
    void sampled(int number, double dutRead, double dutMean, double referenceShown);
    void finished(TLineMeasurement::End end, const QString& text);

private:
    enum class Phase { Idle, Setpoint, Countdown, WaitBus, Sampling };

    // A job that did not run through ends the measurement (true).
    bool endsOn(const TBusOutcome& outcome);
    // The set-point instrument's flow range read, then the set-point written.
    void readRangeThenWrite();
    void writeSetpoint();
    void countdownStep();
    void beginSampling();
    void nextSample();
    void takeSample(double dut, bool referenceRead, double reference);
    // Ends the measurement; the set-point written stays.
    void end(End how, const QString& text);
    void report();

    IBus* m_bus = nullptr;
    QTimer* m_timer = nullptr;
    TMeasureRequest m_request;
    Phase m_phase = Phase::Idle;
    bool m_stop = false;
    bool m_samplingStarted = false;
    bool m_holding = false;
    int m_secondsLeft = 0;
    int m_taken = 0;
    int m_refReadings = 0;
    float m_dutSum = 0.0f;
    float m_refSum = 0.0f;
    double m_lastReference = 0.0;
    End m_end = End::Done;
    QString m_endText;
};
