#include "TLoggerBus.h"

#include "CCommController.h"
#include "MainWindow.h"
#include "SProjectManager.h"

bool SubmitToMainWindowBus(std::function<void()> job, QObject *context, std::function<void(const TBusOutcome &)> done)
{
    if (!SProjectManager::hasInstance())
        return false;
    TfrmMain *window = SProjectManager::getInstance()->mainWindow();
    if (!window || !window->comm)
        return false;
    // The controller drops the outcome when the context has gone meanwhile.
    window->comm->submit(std::move(job), context, std::move(done));
    return true;
}
