#include "CCommController.h"

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
#include "deviceNew.h"

CCommController::CCommController(QObject* parent) : QObject(parent) {}

bool CCommController::setState(int state)
{
    if (state < -1 || state > 12 || state == 10)
        return false;
    if (state == m_state)
        return true;
    m_state = state;
    CDeviceContainer::getInstance()->closeUnusedPorts();
    emit stateChanged(state);
    return true;
}

bool CCommController::tickRuns(int state, bool engineRunHoldsBus)
{
    switch (state) {
    case COMM_STATE_SEARCH:
    case COMM_STATE_PAUSED: return true;
    case COMM_STATE_POLLING: return !engineRunHoldsBus;
    default: return false;
    }
}

CCommController::TPollStep CCommController::nextPollStep(int rowCount, int listedCount)
{
    ++m_pollCounter;
    TPollStep step;
    step.valueStep = m_pollCounter % 2 == 0;
    if (listedCount == 0) {
        step.row = 0;
        return step;
    }
    if (step.valueStep)
        ++m_pollRow;
    if (m_pollRow >= rowCount)
        m_pollRow = 1;
    step.row = m_pollRow;
    return step;
}

CCommController::TPollResult CCommController::pollDevice(CDeviceNew* device, bool valueStep)
{
    TPollResult result;
    const enumDeviceType type = device->getDeviceType();
    if (type == enumDeviceType::Ostra2) {
        if (!valueStep) {
            result.kind = TPollResult::Kind::OstraFlow;
            result.reading = device->getValueAsString(OID_FlowIst, kReport);
        }
    } else if (isVireoDevice(type)) {
        if (!valueStep) {
            const int status = device->getValueAsInt(OID_HardwareError, kReport);
            // With function 2 every error bit counts as an alarm, else only the bits 5 to 8.
            const int alarmBits = device->isFunctionSelected(2) ? 0x7FF : 0x1E0;
            device->setAlarmActive((status & alarmBits) != 0);
            result.kind = TPollResult::Kind::Status;
            result.alarm = device->isAlarmActive();
        } else {
            result.kind = TPollResult::Kind::Values;
            result.values = device->getValueList(kLiveValueBlock, kReport);
        }
    }
    return result;
}

double CCommController::applyReadFilter(int mode, double value)
{
    switch (mode) {
    case 1: m_shownLiveValue = meanOfLast(m_filterHistoryMedium, value, 5); break;
    case 2: m_shownLiveValue = meanOfLast(m_filterHistorySlow, value, 50); break;
    default: m_shownLiveValue = value; break;
    }
    return m_shownLiveValue;
}

void CCommController::resetReadFilter()
{
    m_filterHistoryMedium.clear();
    m_filterHistorySlow.clear();
}

bool CCommController::inSetpointBand(const QString& valueText, const QString& setpointText, int hysteresis)
{
    if (!isFloat(valueText) || !isFloat(setpointText))
        return true;
    const float value = float(floatTextToDouble(valueText));
    const float setpoint = float(floatTextToDouble(setpointText));
    const float upper = setpoint * (1.0f + float(hysteresis) / 100.0f);
    const float lower = setpoint * (1.0f - float(hysteresis) / 100.0f);
    return lower <= value && value <= upper;
}
