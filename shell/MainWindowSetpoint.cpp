// The set-point controls of the Vireo overview: a set-point checked against the instrument's range
// and written (or handed to a running data-logger run), the spin buttons and keys of the edit box,
// all set-points to zero and the totaliser reset.

#include "MainWindow.h"

#include "IRecorder.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TApplication.h"
#include "TDeviceJobs.h"
#include "TSetpointCommand.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>

#include <exception>
#include <memory>
#include <utility>

namespace {

class TSetpointEditHook : public QObject
{
public:
    explicit TSetpointEditHook(TfrmMain* window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            m_window->EditSollwertMouseMove();
        } else if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                m_window->EditSollwertKeyUp(virtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier));
        }
        return false;
    }

private:
    TfrmMain* m_window;
};

} // namespace

void showInstrumentWriteFailure() { showInstrumentWriteFailure(95); }

void showInstrumentWriteFailure(int captionText)
{
    platform::messageBox(nullptr, SLanguageManager::getText(105) + QLatin1Char('\n') + SLanguageManager::getText(106),
                         SLanguageManager::getText(captionText));
}

void TfrmMain::createSetpointHooks() { EditSollwert->installEventFilter(new TSetpointEditHook(this)); }

bool TfrmMain::runCommand(QWidget* anchor, std::function<void()> job, std::function<void(const TBusOutcome&)> done)
{
    // The search holds the bus for as long as it runs and takes the device list apart: a command
    // would wait behind it and might meet another instrument than the one it was given for.
    if (comm->state() == COMM_STATE_SEARCH) {
        platform::balloonHint(anchor, SLanguageManager::getText(91), SLanguageManager::getText(1170), 5000);
        return false;
    }
    // The polling is not paused: the bus runs the job between two of its steps. The hourglass shows
    // while commands are in flight.
    if (m_commandsInFlight++ == 0)
        platform::setHourglass(true);
    bus().submit(std::move(job), this, [this, done](const TBusOutcome& outcome) {
        if (--m_commandsInFlight == 0)
            platform::setHourglass(false);
        // A command the closing window's bus did not run has nothing left to show.
        if (!m_destroyed && done)
            done(outcome);
    });
    return true;
}

bool TfrmMain::runUncaughtCommand(QWidget* anchor, QObject* sender, std::function<void()> job,
                                  std::function<void(const TBusOutcome&)> done)
{
    // What the job throws, kept as it was thrown: its records reach the error window whole.
    auto thrown = std::make_shared<std::exception_ptr>();
    QPointer<QObject> origin(sender);
    return runCommand(
        anchor,
        [job = std::move(job), thrown] {
            try {
                job();
            } catch (...) {
                *thrown = std::current_exception();
                throw;
            }
        },
        [this, done = std::move(done), thrown, origin](const TBusOutcome& outcome) {
            if (done)
                done(outcome);
            if (outcome.kind != TBusOutcome::Kind::NotRun && *thrown)
                TApplication::handleException(origin, *thrown);
        });
}

void TfrmMain::submitSetpoint(const QString& text)
{
    auto focusEdit = [this] {
        EditSollwert->setFocus();
        EditSollwert->selectAll();
    };
    // Without a selected instrument the set-point has nowhere to go: the user is told, nothing is sent.
    const QString serial = CDeviceContainer::getInstance()->getActiveDeviceName();
    if (serial.isEmpty()) {
        platform::balloonHint(EditSollwert, SLanguageManager::getText(91), SLanguageManager::getText(1337), 5000);
        return;
    }
    // A text that is no number is refused at once, without asking the instrument for its range.
    const TSetpointCheck form = checkSetpoint(text, 0.0f, 0.0f, pressureMode);
    if (form.result == TSetpointCheck::Invalid) {
        platform::balloonHint(EditSollwert, form.balloonTitle, form.balloonText, 5000);
        focusEdit();
        return;
    }
    const bool pressure = pressureMode;
    const float scaleMin = pressureScaleMin;
    const float scaleMax = pressureScaleMax;
    // During a recorder's run the run writes the set-point at its next pass, on the bus.
    const bool runActive = recorderRunHoldsBus();
    struct TOutcome {
        bool found = false;
        TSetpointCheck check;
    };
    auto result = std::make_shared<TOutcome>();
    runCommand(
        EditSollwert,
        [serial, text, pressure, scaleMin, scaleMax, runActive, result] {
            CDeviceNew* device = serial.isEmpty() ? nullptr : CDeviceContainer::getInstance()->getDeviceByName(serial);
            result->found = device != nullptr;
            const float minimum = pressure ? scaleMin : 0.0f;
            const float maximum = pressure ? scaleMax
                                  : device ? static_cast<float>(device->getValueAsFloat(OID_FlowRange, kReport))
                                           : 0.0f;
            result->check = checkSetpoint(text, minimum, maximum, pressure);
            // A refused or unanswered write must not look taken: it ends in the failure message.
            if (result->check.result == TSetpointCheck::Within && !runActive && device &&
                !device->setValueAsFloat(enumOrderID(result->check.parameter), result->check.value, kReport))
                throw CRefusal(QStringLiteral("set-point not taken"));
        },
        [this, serial, text, runActive, result, focusEdit](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // The typed text stays in the box, selected, to be corrected or given again; the
                // device list and the overview show the set-point the instrument holds.
                showInstrumentWriteFailure(23);
                focusEdit();
                return;
            }
            const TSetpointCheck& check = result->check;
            switch (check.result) {
            case TSetpointCheck::Invalid:
                platform::balloonHint(EditSollwert, check.balloonTitle, check.balloonText, 5000);
                break;
            case TSetpointCheck::Below:
            case TSetpointCheck::Above:
                platform::balloonHint(EditSollwert, check.balloonTitle, check.balloonText, 5000);
                EditSollwert->setText(check.correctedText);
                break;
            case TSetpointCheck::Within: {
                if (runActive) {
                    // The recorder whose run holds the bus now: the run may have ended meanwhile.
                    if (IRecorder* recorder = recorderHoldingBus(); recorder && result->found)
                        recorder->TakeSetpoint(serial, floatToText(check.value), check.parameter);
                }
                break;
            }
            }
            focusEdit();
        });
}

void TfrmMain::showRunSetpoint(const QString& serialNumber, float value, int parameterId)
{
    if (serialNumber.isEmpty() || serialNumber != selectedSerial || parameterId != (pressureMode ? 187 : 25))
        return;
    const QSignalBlocker block(EditSollwert);
    EditSollwert->setText(floatToText(value));
}

void TfrmMain::ButtonSollOkClick() { submitSetpoint(EditSollwert->text()); }

void TfrmMain::SpinButtonSollWertTopClick()
{
    EditSollwert->setText(spinSetpointText(EditSollwert->text(), true));
    submitSetpoint(EditSollwert->text());
}

void TfrmMain::SpinButtonSollWertBottomClick()
{
    EditSollwert->setText(spinSetpointText(EditSollwert->text(), false));
    submitSetpoint(EditSollwert->text());
}

void TfrmMain::EditSollwertKeyUp(int key)
{
    if (key == 38)
        SpinButtonSollWertTopClick();
    else if (key == 40)
        SpinButtonSollWertBottomClick();
    else if (key == 13)
        submitSetpoint(EditSollwert->text());
    // Every key let go is judged by the numeric fields' key filter, whatever it typed.
    if (!isNumericKey(key))
        platform::balloonHint(EditSollwert, SLanguageManager::getText(620),
                              SLanguageManager::getText(621) + EditSollwert->text(), 5000);
}

void TfrmMain::EditSollwertMouseMove()
{
    if (EditSollwert->isEnabled())
        EditSollwert->setFocus();
}

void TfrmMain::ButtonAlleSoll_ZeroClick()
{
    // The box shows the active instrument's set-point: 0 once that one took it.
    const QString active = CDeviceContainer::getInstance()->getActiveDeviceName();
    auto notTaken = std::make_shared<QStringList>();
    runUncaughtCommand(
        ButtonAlleSoll_Zero, ButtonAlleSoll_Zero,
        [notTaken] {
            *notTaken = CDeviceContainer::getInstance()->resetSetpoints();
            // The others were written all the same; those that did not take it are named.
            if (!notTaken->isEmpty())
                throw CExceptions(SLanguageManager::getText(1179).arg(int(OID_FlowSoll)) + QLatin1Char(' ') +
                                      SLanguageManager::getText(35) + QStringLiteral(": ") +
                                      notTaken->join(QStringLiteral(", ")),
                                  QStringLiteral("TfrmMain"), QStringLiteral("MainWindow"), __LINE__);
        },
        [this, active, notTaken](const TBusOutcome& outcome) {
            if (outcome.kind == TBusOutcome::Kind::NotRun)
                return;
            const bool ran = outcome.kind == TBusOutcome::Kind::Done || !notTaken->isEmpty();
            if (ran && !notTaken->contains(active))
                EditSollwert->setText(QStringLiteral("0"));
            // After a failure the polling shows each row's set-point as the instrument holds it.
            if (outcome.kind == TBusOutcome::Kind::Done)
                refreshDeviceGrid();
        });
}

void TfrmMain::ButtonTotal_ZeroClick()
{
    const QString serial = CDeviceContainer::getInstance()->getActiveDeviceName();
    runUncaughtCommand(
        ButtonTotal_Zero, ButtonTotal_Zero,
        [serial] {
            CDeviceNew* device = serial.isEmpty() ? nullptr : CDeviceContainer::getInstance()->getDeviceByName(serial);
            // A reset the instrument did not take is a failure, named by the parameter.
            if (device)
                devicejob::writeText(device, OID_Totalisator, QStringLiteral("0"));
        },
        [this](const TBusOutcome& outcome) {
            if (outcome.kind == TBusOutcome::Kind::Done)
                refreshDeviceGrid();
        });
}
