#pragma once
// The application object. Whatever an event handler throws and does not catch itself ends here and
// goes to the application's error handler (the main window installs its own), so no error unwinds
// into the event loop.

#include <QApplication>

#include <exception>
#include <functional>

class TApplication : public QApplication
{
    Q_OBJECT
public:
    // sender: the object whose event handler threw (none when unknown).
    using ExceptionHandler = std::function<void(QObject* sender, std::exception_ptr error)>;

    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Installs a handler and returns the one it replaces (empty: the standard error box).
    static ExceptionHandler setExceptionHandler(ExceptionHandler handler);
    // Hands an error to the current handler; used by notify and by code that catches on its own
    // behalf what it must not let through (a slot called outside an event).
    static void handleException(QObject* sender, std::exception_ptr error);
    // The standard error box: the error's message in a message box.
    static void showStandardError(std::exception_ptr error);
};
