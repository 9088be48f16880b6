#pragma once
// Waiting for what the program reports by queued signals: the event loop turns until a condition
// holds. The time-out only ends a wait that would never end; no test asserts on the time taken.

#include <QElapsedTimer>
#include <QTest>

namespace testsupport {

// Turns the event loop until pred holds; false after timeoutMs.
template <class Pred>
bool waitUntil(Pred pred, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace testsupport
