#pragma once
// Drives a modal window the way a user would: open() shows it (and returns only when it has closed);
// meanwhile script runs on it once it is the active modal window, and the window is closed after the
// script unless it closed itself.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

namespace shelltest {

// Whether a window of type T came up while open() ran, or (a window that opens when a bus job has
// reported) within waitMs after it.
template <class T>
bool runModal(const std::function<void()>& open, const std::function<void(T&)>& script, int waitMs = 0)
{
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window)
            return;
        poll.stop();
        opened = true;
        QPointer<T> guard(window);
        script(*window);
        if (guard && guard->isVisible())
            guard->close();
    });
    poll.start();
    open();
    if (!opened && waitMs > 0)
        opened = QTest::qWaitFor([&opened] { return opened; }, waitMs);
    return opened;
}

} // namespace shelltest
