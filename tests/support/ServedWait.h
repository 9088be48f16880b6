#pragma once
// Waiting for a program that waits for the GUI thread at every step (a run engine's blocking calls
// to the GUI thread): the event loop sleeps until an event comes or a short tick has passed, never
// for a fixed slice, so each of the program's calls is served at once. The time-out only ends a wait
// that would never end; no test asserts on the time taken.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace testsupport {

// Turns the event loop until pred holds; false after timeoutMs. A condition that another thread
// changes without an event is seen a tick later. Events that come one after the other are taken as
// they come, not in one batch: a test that awaits one of two events must await the one it reads.
template <class Pred>
bool waitUntilServed(Pred pred, int timeoutMs = 60000)
{
    constexpr int kLookMs = 2;
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(kLookMs);
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace testsupport
