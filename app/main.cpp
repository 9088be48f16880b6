// Program entry: the application, the main window, the message loop until the main window closes.

#include "ExceptionsForm.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "ProgramWiring.h"
#include "TApplication.h"

#include "AppPaths.h"
#include "FormatSettings.h"

#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <exception>
#include <memory>
#include <unistd.h>

namespace {

// A request to end the program from outside (SIGTERM, SIGINT, SIGHUP) closes the main window the
// ordinary way, so that its settings are written, instead of ending the process where it stands.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void catchTerminationSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    catchTerminationSignals();
    TApplication app(argc, argv);
    platform::startProgramNumbers();
    const TProgramParts parts = wireProgram();
    TApplication::setApplicationName(QStringLiteral("KelpaVireo Plix"));
    // Files that the program names without a folder lie beside the program, as with a Windows shortcut.
    QDir::setCurrent(platform::programFolder());

    int result = 0;
    try {
        TfrmMain mainWindow(nullptr, parts.container);
        wireMainWindow(mainWindow);
        // The forms the program creates at start, after the main window: the error window (it carries
        // no error and is never shown), the pressure controller dialog and the connection form.
        auto* startErrorForm = new TfrmExceptionsForm(&mainWindow);
        startErrorForm->hide();
        const TMainWindowServices& services = mainWindowServices();
        std::unique_ptr<QWidget> pressureControllerForm(
            services.createPressureControllerForm ? services.createPressureControllerForm() : nullptr);
        std::unique_ptr<QWidget> connectionForm(services.createConnectionForm ? services.createConnectionForm()
                                                                              : nullptr);
        if (g_signalPipe[0] >= 0) {
            auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
            QObject::connect(notifier, &QSocketNotifier::activated, &mainWindow, [&mainWindow] {
                char byte = 0;
                [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
                mainWindow.close();
            });
        }
        mainWindow.show();
        result = TApplication::exec();
    } catch (...) {
        TApplication::showStandardError(std::current_exception());
    }
    return result;
}
