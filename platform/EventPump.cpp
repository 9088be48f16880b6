/*
 * Compares the calling thread with the application object's thread before it runs the event queue,
 * so calls from other threads return at once.
 */
#include "EventPump.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

bool isGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void processEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    // AllEvents includes user input, so other handlers may run before this returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
