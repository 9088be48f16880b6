#include "TLoggerBus.h"

#include "CCommController.h"
#include "MainWindow.h"
#include "SProjectManager.h"
#include "UiService.h"

bool SubmitToMainWindowBus(std::function<void()> job, QObject *context, std::function<void(const TBusOutcome &)> done)
{
    if (!SProjectManager::hasInstance())
        return false;
    TfrmMain *window = SProjectManager::getInstance()->mainWindow();
    if (!window || !window->comm)
        return false;
    window->comm->submit(std::move(job), context, std::move(done));
    return true;
}

void ShowBusFailure(const TBusOutcome &outcome)
{
    QString text;
    if (outcome.kind == TBusOutcome::Kind::Refused)
        text = outcome.text;
    else if (outcome.kind == TBusOutcome::Kind::PortLost)
        text = textOf(CCommController::lostPortText(outcome.errorNumber, enumDeviceType::None));
    if (!text.isEmpty())
        platform::messageBox(nullptr, text, SLanguageManager::getText(103), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
}
