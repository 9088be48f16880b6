#include "CCommController.h"

#include <QPointer>

#include "CBusWorker.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "CRegisterSetLoader.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "UiService.h"
#include "deviceNew.h"

#include <exception>

namespace {

// The machine's tick.
constexpr int kTickMs = 50;

// The text of the failure being handled (call inside a catch block).
QString textOfCaught()
{
    try {
        throw;
    } catch (const CRefusal& refusal) {
        return refusal.getText();
    } catch (const CExceptions& errors) {
        return errors.count() > 0 ? errors.first().getMessage() : QString();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

CCommController::CCommController(CDeviceContainer* devices, QObject* parent)
    : QObject(parent), m_devices(devices), m_bus(std::make_unique<CBusWorker>())
{
    qRegisterMetaType<TPollReport>();
    qRegisterMetaType<TDeviceSnapshotList>();
    qRegisterMetaType<TStatusText>();
    qRegisterMetaType<TSearchProgress>();
    qRegisterMetaType<TSearchOutcome>();
    qRegisterMetaType<TBusOutcome>();

    connect(this, &CCommController::pollingPaused, this, [this] { grantHolds(); });
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
    // The machine's own bookkeeping, on the GUI thread, before any other receiver hears of it.
    connect(
        this, &CCommController::pollReported, this, [this](const TPollReport&) { stepEnded(); }, Qt::QueuedConnection);
    connect(
        this, &CCommController::restoreFinished, this,
        [this](const TDeviceSnapshotList& devices) {
            m_restoreInFlight = false;
            if (m_state != COMM_STATE_INIT)
                return;
            setPollRow(1);
            setState(devices.isEmpty() ? COMM_STATE_PAUSED : COMM_STATE_POLLING);
        },
        Qt::QueuedConnection);
    connect(
        this, &CCommController::searchFinished, this,
        [this](const TSearchOutcome& outcome) {
            m_searchInFlight = false;
            setPollRow(1);
            if (m_state == COMM_STATE_SEARCH)
                setState(outcome.found ? COMM_STATE_POLLING : COMM_STATE_PAUSED);
        },
        Qt::QueuedConnection);
}

CCommController::~CCommController() { stopBus(); }

bool CCommController::setState(int state)
{
    if (state < -1 || state > 12 || state == 10)
        return false;
    if (state == m_state)
        return true;
    m_state = state;
    // While the machine runs on the bus, the ports' table and the objects' lists are the bus's to
    // change; a bus that only runs submitted jobs leaves them to the thread that runs the machine.
    if (m_devices && m_machineOnBus)
        m_bus->post([this] { m_devices->closeUnusedPorts(); });
    else if (m_devices)
        m_devices->closeUnusedPorts();
    emit stateChanged(state);
    // A hold that waited for a search's end pauses the polling the search ended in.
    if (state != COMM_STATE_SEARCH && !m_holders.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { grantHolds(); }, Qt::QueuedConnection);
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

CCommController::TPollResult CCommController::pollDevice(CDeviceNew* device, bool valueStep, bool alarmWords)
{
    TPollResult result;
    const enumDeviceType type = device->getDeviceType();
    // A read that brings no value shows as missing and leaves what the window shows of the rest as it
    // was; a silent line counts toward the lost port, which the step then throws.
    if (type == enumDeviceType::Ostra2) {
        if (!valueStep) {
            result.kind = TPollResult::Kind::OstraFlow;
            try {
                result.reading = device->getValueAsString(OID_FlowIst, kReport);
            } catch (const CReadFailed&) {
                result.reading = ERROR_READ_FLOAT_VALUE;
            }
        }
    } else if (isVireoDevice(type)) {
        if (!valueStep) {
            int status = 0;
            bool allBits = false;
            try {
                status = device->getValueAsInt(OID_HardwareError, kReport);
                // With function 2 every error bit counts as an alarm, else only the bits 5 to 8.
                allBits = device->isFunctionSelected(2);
            } catch (const CReadFailed&) {
                return result;
            }
            const int alarmBits = allBits ? 0x7FF : 0x1E0;
            device->setAlarmActive((status & alarmBits) != 0);
            result.kind = TPollResult::Kind::Status;
            result.alarm = device->isAlarmActive();
            result.statusWord = status;
            if (alarmWords) {
                try {
                    // A lasting condition keeps counting: once per status step that sees its bit.
                    const int alarm = device->getValueAsInt(OID_Alarm, kReport);
                    if (alarm & 0x1)
                        device->setNegativeFlowCount(device->getNegativeFlowCount() + 1);
                    if (alarm & 0x2)
                        device->setThresholdCount(device->getThresholdCount() + 1);
                    result.alarmWordRead = true;
                    result.alarmWord = alarm;
                } catch (const CReadFailed&) {
                }
                result.negativeFlowCount = device->getNegativeFlowCount();
                result.thresholdCount = device->getThresholdCount();
            }
        } else {
            result.kind = TPollResult::Kind::Values;
            try {
                result.values = device->getValueList(kLiveValueBlock, kReport);
            } catch (const CReadFailed&) {
                result.values.clear();
            }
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

void CCommController::showFailure(const TBusOutcome& outcome)
{
    QString text;
    if (outcome.kind == TBusOutcome::Kind::Refused)
        text = outcome.text;
    else if (outcome.kind == TBusOutcome::Kind::PortLost)
        text = textOf(lostPortText(outcome.errorNumber, enumDeviceType::None));
    if (!text.isEmpty())
        platform::messageBox(nullptr, text, SLanguageManager::getText(103), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
}

TTextNo CCommController::lostPortText(int errorNumber, enumDeviceType type)
{
    return errorNumber == 10000 && type == enumDeviceType::Ostra2 ? textNo(739) : textNo(638);
}

// ---- the bus ----

void CCommController::startBus()
{
    m_machineOnBus = true;
    m_bus->start();
    m_tick.start();
}

void CCommController::stopBus()
{
    m_machineOnBus = false;
    m_tick.stop();
    if (m_searchInFlight && m_devices) {
        // A whole scan would keep the stop waiting for minutes: it ends before its next address.
        m_userAborted = true;
        m_devices->abortSearch();
    }
    m_bus->stop();
}

void CCommController::startBusThread() { m_bus->start(); }

bool CCommController::busRuns() const { return m_bus->isRunning(); }

QThread* CCommController::busThread() const { return m_bus->thread(); }

void CCommController::tick()
{
    if (!busRuns())
        return;
    if (m_holdBack && (m_state == COMM_STATE_INIT || m_state == COMM_STATE_POLLING) && m_holdBack(m_state))
        return;
    // While someone holds the bus the polling rests, whoever set the state meanwhile.
    if (m_state == COMM_STATE_POLLING && !m_holders.isEmpty())
        return;
    switch (m_state) {
    case COMM_STATE_INIT: handRestore(); break;
    case COMM_STATE_POLLING:
        if (m_stepInFlight) {
            ++m_ticksWhileStepInFlight;
            // The tick fell due while the step ran: the step's end hands the next one.
            m_tickDueAtStepEnd = true;
            break;
        }
        handNextStep();
        break;
    default:
        // A search reports by itself; a paused or stopped machine hands nothing to the bus.
        break;
    }
}

void CCommController::handRestore()
{
    if (m_restoreInFlight)
        return;
    m_restoreInFlight = true;
    m_bus->post(
        [this] {
            CDeviceContainer* devices = m_devices;
            devices->setHost(busHost());
            // Register files missing for the saved instruments' versions are made on the way.
            CRegisterSetLoader::TMadeFiles madeFiles;
            try {
                devices->loadDevices();
            } catch (...) {
                // What was restored before the failure stays listed; the machine goes on with it.
            }
            emit restoreFinished(listSnapshot());
            // after the list: the polling is under way when the note shows
            if (!madeFiles.files().isEmpty())
                emit restoreMadeRegisterFiles(madeFiles.files());
        },
        [this] { m_restoreInFlight = false; });
}

void CCommController::handNextStep()
{
    const TDeviceList list = m_devices->getDevices();
    // The polling order is the order of the rows the device list shows: instruments at address 0
    // have none.
    QStringList rows;
    for (const TDeviceListEntry& entry : list)
        if (entry.address != 0)
            rows << entry.name;
    const TPollStep step = nextPollStep(rows.size() + 1, list.size());
    if (step.row == 0) {
        setState(COMM_STATE_PAUSED);
        return;
    }
    if (step.row > rows.size())
        return;
    const QString serial = rows.at(step.row - 1);
    m_stepInFlight = true;
    const bool alarmWords = !m_alarmWordsOf.isEmpty() && serial == m_alarmWordsOf;
    m_bus->post(
        [this, serial, step, alarmWords] {
            TPollReport report;
            report.serialNumber = serial;
            report.row = step.row;
            report.valueStep = step.valueStep;
            CDeviceNew* device = m_devices->getDeviceByName(serial);
            if (device && device->getDeviceIsOn()) {
                report.deviceType = device->getDeviceType();
                try {
                    report.result = pollDevice(device, step.valueStep, alarmWords);
                    report.outcome = TPollReport::Outcome::Polled;
                } catch (const CPortLost& lost) {
                    // Skipped from now on; the other instruments are polled on.
                    device->setDeviceIsOn(false);
                    report.outcome = TPollReport::Outcome::PortLost;
                    report.errorNumber = lost.getNumber();
                    report.lostText = lostPortText(lost.getNumber(), report.deviceType);
                } catch (...) {
                    report.outcome = TPollReport::Outcome::Failed;
                    report.failureText = textOfCaught();
                }
            }
            emit pollReported(report);
        },
        [this] { stepEnded(); });
}

void CCommController::stepEnded()
{
    m_stepInFlight = false;
    if (m_pauseReportDue && m_state != COMM_STATE_POLLING) {
        m_pauseReportDue = false;
        emit pollingPaused();
    }
    // A step longer than the tick would otherwise wait for the next tick with the bus idle: the tick
    // that fell due meanwhile is taken now, with all of a tick's checks (state, holders, hold-back).
    if (m_tickDueAtStepEnd) {
        m_tickDueAtStepEnd = false;
        if (m_machineOnBus && m_tick.isActive())
            tick();
    }
}

bool CCommController::searchHoldsMachine() const
{
    return m_state == COMM_STATE_SEARCH && (m_searchInFlight || (m_devices && m_devices->isSearching()));
}

void CCommController::submit(std::function<void()> job, QObject* context, TDone done)
{
    submitJob(std::move(job), context, std::move(done));
}

void CCommController::holdBus(QObject* holder, std::function<void()> granted)
{
    if (!holder)
        return;
    for (THold& hold : m_holders)
        if (hold.holder == holder) {
            hold.granted = std::move(granted);
            hold.reported = false;
            grantHolds();
            return;
        }
    m_holders.append(THold{QPointer<QObject>(holder), std::move(granted), false});
    grantHolds();
}

void CCommController::releaseBus(QObject* holder)
{
    const qsizetype before = m_holders.size();
    m_holders.removeIf([holder](const THold& hold) { return !hold.holder || hold.holder == holder; });
    if (before == 0 || !m_holders.isEmpty())
        return;
    // The last holder let go: the polling resumes, unless a search has the machine meanwhile.
    if (!searchHoldsMachine() && m_state == COMM_STATE_PAUSED)
        resumePolling();
}

bool CCommController::isPollingPaused() const { return m_state == COMM_STATE_PAUSED && !m_stepInFlight; }

void CCommController::grantHolds()
{
    m_holders.removeIf([](const THold& hold) { return !hold.holder; });
    if (m_holders.isEmpty() || searchHoldsMachine())
        return;
    if (m_state != COMM_STATE_PAUSED) {
        pausePolling();
        return; // the pause's report grants
    }
    if (m_stepInFlight) {
        m_pauseReportDue = true;
        return;
    }
    for (THold& hold : m_holders) {
        if (hold.reported)
            continue;
        hold.reported = true;
        QPointer<QObject> guard = hold.holder;
        std::function<void()> granted = hold.granted;
        if (granted)
            QMetaObject::invokeMethod(
                hold.holder.data(),
                [guard, granted] {
                    if (guard)
                        granted();
                },
                Qt::QueuedConnection);
    }
}

bool CCommController::startSearch(const CInterfaceSettings& settings, int mode, bool stopAfterFirst)
{
    if (!busRuns() || m_searchInFlight)
        return false;
    m_searchInFlight = true;
    m_userAborted = false;
    setState(COMM_STATE_SEARCH);
    auto searchSettings = std::make_shared<CInterfaceSettings>(settings);
    m_bus->post(
        [this, searchSettings, mode, stopAfterFirst] {
            CDeviceContainer* devices = m_devices;
            devices->setHost(busHost());
            TSearchOutcome outcome;
            // Register files missing for the versions found are made on the way; told once, at the end.
            CRegisterSetLoader::TMadeFiles madeFiles;
            try {
                outcome.ran = devices->searchDevices(searchSettings.get(), mode, stopAfterFirst);
            } catch (...) {
                outcome.ran = true;
                outcome.failureText = textOfCaught();
            }
            outcome.aborted = m_userAborted;
            outcome.madeRegisterFiles = madeFiles.files();
            outcome.devices = listSnapshot();
            for (const TDeviceSnapshot& device : outcome.devices)
                outcome.found = outcome.found || device.address != 0;
            emit searchFinished(outcome);
        },
        [this] {
            TSearchOutcome outcome;
            outcome.aborted = true;
            emit searchFinished(outcome);
        });
    return true;
}

void CCommController::abortSearch()
{
    m_userAborted = true;
    if (m_devices)
        m_devices->abortSearch();
}

void CCommController::removeDevice(const QString& serialNumber, bool eraseSection)
{
    m_bus->post([this, serialNumber, eraseSection] {
        m_devices->removeDevice(serialNumber, eraseSection);
        emit deviceListChanged(listSnapshot());
    });
}

void CCommController::submitJob(std::function<void()> job, QObject* context,
                                std::function<void(const TBusOutcome&)> done)
{
    // A context may go while its job waits or runs (a view closed meanwhile): its outcome is then
    // dropped. The check runs in the GUI thread, where contexts are deleted.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    auto deliver = [this, hasContext, guard, done](const TBusOutcome& outcome) {
        if (done && hasContext)
            QMetaObject::invokeMethod(
                this,
                [guard, done, outcome] {
                    if (guard)
                        done(outcome);
                },
                Qt::QueuedConnection);
    };
    m_bus->post(
        [job, deliver] {
            TBusOutcome outcome;
            try {
                job();
            } catch (const CPortLost& lost) {
                outcome.kind = TBusOutcome::Kind::PortLost;
                outcome.errorNumber = lost.getNumber();
            } catch (...) {
                outcome.kind = TBusOutcome::Kind::Refused;
                outcome.text = textOfCaught();
            }
            deliver(outcome);
        },
        [deliver] {
            TBusOutcome outcome;
            outcome.kind = TBusOutcome::Kind::NotRun;
            deliver(outcome);
        });
}

void CCommController::pausePolling()
{
    setState(COMM_STATE_PAUSED);
    if (m_stepInFlight)
        m_pauseReportDue = true;
    else
        QMetaObject::invokeMethod(
            this, [this] { emit pollingPaused(); }, Qt::QueuedConnection);
}

void CCommController::resumePolling()
{
    m_pauseReportDue = false;
    setState(COMM_STATE_POLLING);
}

TDeviceContainerHost CCommController::busHost()
{
    TDeviceContainerHost host;
    host.setStatusText = [this](int panel, const QString& templateText, const QList<TTextNo>& numbers) {
        TStatusText status;
        status.panel = panel;
        status.templateText = templateText;
        status.numbers = numbers;
        CDeviceContainer* devices = m_devices;
        // The search clears its abort flag when it starts: an abort that came in before is passed
        // on here, before the next address is asked.
        if (m_userAborted && devices->isSearching())
            devices->abortSearch();
        emit statusTextChanged(status);
        if (devices->isSearching()) {
            TSearchProgress progress;
            // The other ports' instruments stay listed as they are while this port is searched.
            progress.results = snapshotOf(devices->getDevices(), false) + snapshotOf(devices->getSearchResults(), true);
            progress.status = status;
            emit searchProgress(progress);
        }
    };
    host.choosePort = [this](const QString& portName) { emit portChosen(portName); };
    host.stopSearch = [this] {
        m_devices->abortSearch();
        emit searchControlsIdle(true);
    };
    host.setSearchControlsIdle = [this](bool idle) { emit searchControlsIdle(idle); };
    host.showDeviceList = [this](const TDeviceList& entries) { emit deviceListChanged(snapshotOf(entries, false)); };
    return host;
}

// On the bus thread only: the entries' objects are alive there.
TDeviceSnapshotList CCommController::snapshotOf(const QList<TDeviceListEntry>& entries, bool allOn)
{
    TDeviceSnapshotList list;
    for (const TDeviceListEntry& entry : entries) {
        TDeviceSnapshot snapshot;
        snapshot.name = entry.name;
        snapshot.address = entry.address;
        snapshot.type = entry.type;
        // Every instrument a search lists is switched on.
        snapshot.isOn = allOn || (entry.device && entry.device->getDeviceIsOn());
        snapshot.answered = entry.verified;
        if (entry.device)
            if (CInterface* port = entry.device->getInterface())
                snapshot.port = port->getInterfaceName();
        list << snapshot;
    }
    return list;
}

TDeviceSnapshotList CCommController::listSnapshot() const { return snapshotOf(m_devices->getDevices(), false); }
