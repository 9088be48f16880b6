/*
 * Runs one measurement as a chain of bus jobs and timer steps, each callback starting the next.
 * The phase goes from Setpoint (left out without a set-point instrument) through Countdown and
 * WaitBus to Sampling, and back to Idle in report. Stop sets a flag that the steps check, and a
 * job that fails ends the chain through endsOn. All the ways to end meet in end and report, which
 * release the bus before finished is emitted.
 */
#include "TLineMeasurement.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "deviceNew.h"

#include <QTimer>

#include <memory>

namespace {

CDeviceNew* listed(const QString& serial)
{
    // Looked up inside each job instead of keeping a pointer between jobs; a serial number that is
    // empty or not found refuses the job.
    CDeviceNew* device = serial.isEmpty() ? nullptr : CDeviceContainer::getInstance()->getDeviceByName(serial);
    if (!device)
        throw CRefusal(SLanguageManager::getText(1237).arg(serial));
    return device;
}

// The samples from the 22nd on enter within +-5 % of the mean of those before.
constexpr int kUnlimitedSamples = 21;

} // namespace

TLineMeasurement::TLineMeasurement(IBus* bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { countdownStep(); });
}

TLineMeasurement::~TLineMeasurement()
{
    if (m_holding && m_bus)
        m_bus->releaseBus(this);
}

// A listed reference is read with each sample, so the divisor is the sample count. The external
// one is read less often and counts its own readings, with 1 as the least so that nobody divides
// by zero.
int TLineMeasurement::ReferenceDivisor() const
{
    if (!m_request.externalReference)
        return m_request.samples;
    return m_refReadings > 0 ? m_refReadings : 1;
}

bool TLineMeasurement::Start(const TMeasureRequest& request)
{
    if (IsRunning() || request.samples <= 0 || !m_bus)
        return false;
    m_request = request;
    m_stop = false;
    m_samplingStarted = false;
    m_taken = 0;
    m_refReadings = 0;
    m_dutSum = 0.0f;
    m_refSum = 0.0f;
    m_lastReference = 0.0;
    m_secondsLeft = qMax(0, request.seconds);

    if (request.setpointSerial.isEmpty()) {
        m_phase = Phase::Countdown;
        countdownStep();
        return true;
    }
    m_phase = Phase::Setpoint;
    if (request.checkRange)
        readRangeThenWrite();
    else
        writeSetpoint();
    return true;
}

void TLineMeasurement::readRangeThenWrite()
{
    // A nominal flow of 100 is compared as 99: a range of 98 gives the warning, a range of 100
    // does not.
    auto above = std::make_shared<bool>(false);
    const TMeasureRequest r = m_request;
    m_bus->submit(
        [r, above] {
            *above = strToDouble(r.setpointText) * 0.99 >
                     listed(r.setpointSerial)->getValueAsFloat(OID_FlowRange, kReport);
        },
        this,
        [this, above](const TBusOutcome& outcome) {
            if (endsOn(outcome))
                return;
            // The user hears of the range before the instrument is given the flow; a measurement
            // stopped meanwhile gives none.
            if (*above && !m_stop)
                emit aboveRange();
            // Checked again after the signal, because a receiver of aboveRange may have called
            // Stop.
            if (m_stop) {
                end(End::Stopped, QString());
                return;
            }
            writeSetpoint();
        });
}

void TLineMeasurement::writeSetpoint()
{
    const TMeasureRequest r = m_request;
    m_bus->submit(
        [r] {
            if (!listed(r.setpointSerial)->setValueAsString(OID_FlowSoll, r.setpointText, kReport))
                throw CRefusal(SLanguageManager::getText(1237).arg(r.setpointSerial));
        },
        this,
        [this](const TBusOutcome& outcome) {
            if (endsOn(outcome))
                return;
            // A stop requested during the write is noticed by countdownStep, which then ends the
            // measurement before any waiting.
            m_phase = Phase::Countdown;
            countdownStep();
        });
}

void TLineMeasurement::Stop()
{
    if (!IsRunning() || m_stop)
        return;
    m_stop = true;
    // A countdown ends at once; a bus job in flight ends the measurement when it reports.
    if (m_phase == Phase::Countdown) {
        m_timer->stop();
        end(End::Stopped, QString());
    }
}

bool TLineMeasurement::endsOn(const TBusOutcome& outcome)
{
    if (outcome.kind == TBusOutcome::Kind::Done)
        return false;
    if (outcome.kind == TBusOutcome::Kind::PortLost)
        end(End::PortLost, QString());
    else
        end(End::Failed, outcome.text);
    return true;
}

void TLineMeasurement::countdownStep()
{
    if (m_phase != Phase::Countdown)
        return;
    if (m_stop) {
        end(End::Stopped, QString());
        return;
    }
    if (m_secondsLeft <= 0) {
        beginSampling();
        return;
    }
    // With 3 seconds this reports 3, 2 and 1 at intervals of kCountdownStepMs, and the step after
    // that begins the sampling.
    emit countdown(m_secondsLeft);
    --m_secondsLeft;
    m_timer->start(kCountdownStepMs);
}

void TLineMeasurement::beginSampling()
{
    m_phase = Phase::WaitBus;
    // Set before the request, so that report and the destructor call releaseBus even if the bus
    // has not been granted yet.
    m_holding = true;
    m_bus->holdBus(this, [this] {
        if (m_phase != Phase::WaitBus)
            return;
        if (m_stop) {
            end(End::Stopped, QString());
            return;
        }
        m_phase = Phase::Sampling;
        m_samplingStarted = true;
        emit samplingBegins();
        nextSample();
    });
}

void TLineMeasurement::nextSample()
{
    if (m_stop) {
        end(End::Stopped, QString());
        return;
    }
    if (m_taken >= m_request.samples) {
        end(End::Done, QString());
        return;
    }
    const int s = m_taken;
    const int samples = m_request.samples;
    bool readReference = !m_request.referenceSerial.isEmpty() || m_request.externalReference;
    if (m_request.externalReference) {
        // With 10 samples, factor 3 reads the reference at samples 3, 6 and 9. Factor 0, or one
        // above 10 such as 20, makes it 10, so only the last sample reads it.
        const int every = m_request.factor > 0 && samples / m_request.factor > 0 ? m_request.factor : samples;
        readReference = (s + 1) % every == 0;
    }
    struct TRead {
        double dut = 0.0;
        double reference = 0.0;
    };
    auto read = std::make_shared<TRead>();
    const TMeasureRequest r = m_request;
    m_bus->submit(
        [r, read, readReference] {
            read->dut = strToDouble(listed(r.dutSerial)->getValueAsString(OID_FlowIst, kReport));
            if (!readReference)
                return;
            CDeviceNew* reference = r.externalReference ? CDeviceContainer::getInstance()->getExternDevice()
                                                        : listed(r.referenceSerial);
            read->reference = strToDouble(reference->getValueAsString(OID_FlowIst, kReport));
        },
        this,
        [this, read, readReference](const TBusOutcome& outcome) {
            if (endsOn(outcome))
                return;
            takeSample(read->dut, readReference, read->reference);
            nextSample();
        });
}

void TLineMeasurement::takeSample(double dut, bool referenceRead, double reference)
{
    const int s = m_taken;
    double entered = dut;
    double mean = 0.0;
    if (s >= kUnlimitedSamples) {
        // At the 22nd sample s is 21, the number of values in the sum. With a mean of 100, a
        // reading of 110 enters as 105, and this limited value also counts in the next mean.
        mean = double(m_dutSum) / s;
        if (m_request.limitDut)
            entered = qBound(0.95 * mean, dut, 1.05 * mean);
    }
    if (referenceRead) {
        m_lastReference = reference;
        ++m_refReadings;
        m_refSum += float(reference);
    }
    m_dutSum += float(entered);
    ++m_taken;
    // Reports the reading as it came, not the limited value that went into the sum.
    emit sampled(m_taken, dut, mean, referenceRead || !m_request.externalReference ? reference : m_lastReference);
}

void TLineMeasurement::end(End how, const QString& text)
{
    if (m_phase == Phase::Idle)
        return;
    m_timer->stop();
    m_end = how;
    m_endText = text;
    // The set-point written stays in force however the measurement ends.
    report();
}

void TLineMeasurement::report()
{
    if (m_holding) {
        m_holding = false;
        m_bus->releaseBus(this);
    }
    // Idle is set before the signal, so a receiver of finished can start the next measurement at
    // once.
    m_phase = Phase::Idle;
    emit finished(m_end, m_endText);
}
