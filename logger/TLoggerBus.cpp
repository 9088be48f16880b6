#include "TLoggerBus.h"

#include "CCommController.h"
#include "MainWindow.h"
#include "SProjectManager.h"
#include "UiService.h"

#include <QPointer>

bool SubmitToMainWindowBus(std::function<void()> job, QObject *context, std::function<void(const TBusOutcome &)> done)
{
    if (!SProjectManager::hasInstance())
        return false;
    TfrmMain *window = SProjectManager::getInstance()->mainWindow();
    if (!window || !window->comm)
        return false;
    // The controller outlives every delivery; a view that went meanwhile is simply not told.
    QPointer<QObject> guard(context);
    window->comm->submit(std::move(job), window->comm, [guard, done](const TBusOutcome &outcome) {
        if (guard && done)
            done(outcome);
    });
    return true;
}

void ShowBusFailure(const TBusOutcome &outcome) { CCommController::showFailure(outcome); }
