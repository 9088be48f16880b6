/*
 * Catches what event handlers throw and passes it to one replaceable handler, or to a message box
 * when none is installed. notify is the entry for events, and other code can call handleException
 * directly. The handler is shared by the whole program, not held per object.
 */
#include "TApplication.h"

#include "CException.h"
#include "UiService.h"

namespace {
TApplication::ExceptionHandler& currentHandler()
{
    // A local static is created on first use, so a handler can be installed before the application
    // object exists.
    static TApplication::ExceptionHandler handler;
    return handler;
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(receiver, std::current_exception());
        return false;
    }
}

TApplication::ExceptionHandler TApplication::setExceptionHandler(ExceptionHandler handler)
{
    ExceptionHandler previous = currentHandler();
    currentHandler() = std::move(handler);
    return previous;
}

void TApplication::handleException(QObject* sender, std::exception_ptr error)
{
    // The copy keeps the running handler alive if it installs another one meanwhile.
    const ExceptionHandler handler = currentHandler();
    try {
        if (handler)
            handler(sender, error);
        else
            showStandardError(error);
    } catch (...) {
        // An error thrown by the handler itself is shown in place of the original one.
        showStandardError(std::current_exception());
    }
}

void TApplication::showStandardError(std::exception_ptr error)
{
    // Stays empty for an unknown error type; the box still appears.
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const CExceptions& e) {
        text = e.count() > 0 ? e.last().getMessage() : QString();
    } catch (const std::exception& e) {
        text = exceptionText(e);
    } catch (const CRefusal& e) {
        text = e.getText();
    } catch (const CPortLost& e) {
        text = QString::number(e.getNumber());
    } catch (...) {
    }
    platform::messageBox(nullptr, text, QApplication::applicationName(), platform::MsgButtons::Ok,
                         platform::MsgIcon::Error);
}
