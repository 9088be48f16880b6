// The set-point controls of the Vireo overview: a set-point checked against the instrument's range
// and written (or handed to a running data-logger run), the spin buttons and keys of the edit box,
// all set-points to zero and the totaliser reset.

#include "MainWindow.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TPollingResume.h"
#include "TSetpointCommand.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

class TSetpointEditHook : public QObject
{
public:
    explicit TSetpointEditHook(TfrmMain* window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A key held with Ctrl, Alt or Meta is a shortcut (Ctrl+A selects all): it types nothing.
            const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (!key->isAutoRepeat())
                m_window->EditSollwertKeyUp(virtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier),
                                            shortcut ? QString() : key->text());
        } else if (event->type() == QEvent::MouseMove) {
            m_window->EditSollwertMouseMove();
        }
        return false;
    }

private:
    TfrmMain* m_window;
};

} // namespace

void showInstrumentWriteFailure()
{
    platform::messageBox(nullptr, SLanguageManager::getText(105) + QLatin1Char('\n') + SLanguageManager::getText(106),
                         SLanguageManager::getText(23));
}

void TfrmMain::createSetpointHooks() { EditSollwert->installEventFilter(new TSetpointEditHook(this)); }

void TfrmMain::submitSetpoint(const QString& text)
{
    SProjectManager* pm = SProjectManager::getInstance();
    auto focusEdit = [this] {
        EditSollwert->setFocus();
        EditSollwert->selectAll();
    };
    try {
        pm->setCommunicationState(COMM_STATE_PAUSED);
        CDeviceNew* device = CDeviceContainer::getInstance()->getActiveDevice();
        const float minimum = pressureMode ? pressureScaleMin : 0.0f;
        const float maximum = pressureMode ? pressureScaleMax
                              : device     ? static_cast<float>(device->getValueAsFloat(OID_FlowRange, kReport))
                                           : 0.0f;
        const TSetpointCheck check = checkSetpoint(text, minimum, maximum, pressureMode);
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
            const TMainWindowServices& services = mainWindowServices();
            const bool runActive = DataloggerFrame && services.dataloggerRunState &&
                                   services.dataloggerRunState(DataloggerFrame) == 1;
            if (runActive) {
                // The run's worker writes it at its next sample.
                if (services.setPendingSetpoint && device)
                    services.setPendingSetpoint(DataloggerFrame, device->getSerialNumber(false),
                                                floatToText(check.value), check.parameter);
            } else if (device) {
                // A refused or unanswered write must not look taken: it ends in the failure message.
                if (!device->setValueAsFloat(enumOrderID(check.parameter), check.value, kReport))
                    throw CRefusal(QStringLiteral("set-point not taken"));
                setpointTakenText = EditSollwert->text();
            }
            break;
        }
        }
        focusEdit();
        pm->setCommunicationState(COMM_STATE_POLLING);
    } catch (...) {
        pm->setCommunicationState(COMM_STATE_POLLING);
        // The box goes back to the set-point the instrument holds, not the one it did not take.
        EditSollwert->setText(setpointTakenText);
        showInstrumentWriteFailure();
        focusEdit();
        pm->setCommunicationState(COMM_STATE_POLLING);
    }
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

void TfrmMain::EditSollwertKeyUp(int key, const QString& typed)
{
    if (key == 38)
        SpinButtonSollWertTopClick();
    else if (key == 40)
        SpinButtonSollWertBottomClick();
    else if (key == 13)
        submitSetpoint(EditSollwert->text());
    // Only what the key typed is judged: navigation keys and Ctrl combinations type nothing.
    const QString refusal = typedSetpointRefusal(typed, EditSollwert->text());
    if (!refusal.isEmpty())
        platform::balloonHint(EditSollwert, SLanguageManager::getText(620), refusal, 5000);
}

void TfrmMain::EditSollwertMouseMove()
{
    if (EditSollwert->isEnabled())
        EditSollwert->setFocus();
}

void TfrmMain::ButtonAlleSoll_ZeroClick()
{
    platform::HourglassScope hourglass;
    TPollingResume resume;
    SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED);
    CDeviceContainer* container = CDeviceContainer::getInstance();
    const QStringList notTaken = container->resetSetpoints();
    // The box shows the active instrument's set-point: 0 once that one took it.
    if (!notTaken.contains(container->getActiveDeviceName())) {
        EditSollwert->setText(QStringLiteral("0"));
        setpointTakenText = EditSollwert->text();
    }
    if (!notTaken.isEmpty())
        showInstrumentWriteFailure();
    refreshDeviceGrid();
}

void TfrmMain::ButtonTotal_ZeroClick()
{
    platform::HourglassScope hourglass;
    TPollingResume resume;
    SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED);
    if (CDeviceNew* device = CDeviceContainer::getInstance()->getActiveDevice()) {
        bool taken = false;
        try {
            taken = device->setValueAsString(OID_Totalisator, QStringLiteral("0"), kReport);
        } catch (...) {
            taken = false;
        }
        if (!taken)
            showInstrumentWriteFailure();
    }
    refreshDeviceGrid();
}
