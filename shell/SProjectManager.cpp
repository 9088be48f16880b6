/*
 * Lets pages and dialogs act on the main window through one shared object: pausing and resuming
 * bus polling, hiding tabs, writing the status bar, opening dialogs and the manual. The window
 * registers through setMainWindow; without one, calls that need it do nothing or return a default.
 * Controller, tab and status calls run in the window's thread while the caller waits, whereas the
 * dialog, list and menu methods touch widgets directly and belong in the GUI thread. The dialog
 * openers resume polling but do not pause it.
 */
#include "SProjectManager.h"

#include "AppPaths.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "CGuiState.h"
#include "GlobalFunctions.h"
#include "InputValidatorForm.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "TDeviceListModel.h"
#include "TFormChangeTagName.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include <cerrno>

SProjectManager* SProjectManager::s_instance = nullptr;

namespace {
// Runs f in the thread of window (when there is one); a worker thread waits for it.
template <class F>
void inMainWindowThread(TfrmMain* window, F&& f)
{
    // The same-thread case must call f directly, since a blocking queued call to the caller's own
    // thread would deadlock. As the caller waits, f may refer to its local variables.
    if (!window || window->thread() == QThread::currentThread())
        f();
    else
        QMetaObject::invokeMethod(window, std::forward<F>(f), Qt::BlockingQueuedConnection);
}
} // namespace

SProjectManager::SProjectManager() : m_guiState(new CGuiState) {}

SProjectManager::~SProjectManager() { delete m_guiState; }

SProjectManager* SProjectManager::getInstance()
{
    if (!s_instance)
        s_instance = new SProjectManager;
    return s_instance;
}

// Clearing the pointer lets a later getInstance build a fresh object, with a new GUI state and no
// main window. Pointers obtained earlier dangle after this call.
void SProjectManager::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

void SProjectManager::setMainWindow(TfrmMain* window) { m_mainWindow = window; }

// The QPointer turns null by itself when the window is destroyed, so callers test the result.
TfrmMain* SProjectManager::mainWindow() const { return m_mainWindow.data(); }

bool SProjectManager::hasInstance() { return s_instance != nullptr; }

bool SProjectManager::setCommunicationState(int state)
{
    TfrmMain* const window = mainWindow();
    bool result = false;
    inMainWindowThread(window, [&] {
        if (!window)
            return;
        // A running bus search keeps the machine until the tick handles its end: a pause and resume
        // of some user action meanwhile would move it to polling, and the search's end would be lost.
        CCommController* comm = window->comm;
        // The state alone does not decide: once neither the controller nor the device container is
        // searching, pause and resume go through again even if the state still reads
        // COMM_STATE_SEARCH. The container is asked only if it exists.
        const bool searchRuns = comm->state() == COMM_STATE_SEARCH &&
                                (comm->searchRuns() ||
                                 (CDeviceContainer::hasInstance() && CDeviceContainer::getInstance()->isSearching()));
        if (searchRuns && (state == COMM_STATE_PAUSED || state == COMM_STATE_POLLING))
            return;
        // A pause waits for the polling step in flight (pollingPaused tells when the bus is free).
        if (state == COMM_STATE_PAUSED) {
            comm->pausePolling();
            // True means that the request was passed on, not that the bus is already free.
            result = true;
        } else if (state == COMM_STATE_POLLING) {
            comm->resumePolling();
            result = true;
        } else {
            result = comm->setState(state);
        }
    });
    return result;
}

int SProjectManager::getCommunicationState()
{
    TfrmMain* const window = mainWindow();
    int state = COMM_STATE_INIT;
    inMainWindowThread(window, [&] {
        if (window)
            state = window->comm->state();
    });
    return state;
}

void SProjectManager::setTabsVisible(bool visible, int runningProject)
{
    TfrmMain* const window = mainWindow();
    if (!window || (runningProject != 0 && runningProject != 1))
        return;
    inMainWindowThread(window, [&] {
        window->setPageTabVisible(window->tsJustieren, visible);
        window->setPageTabVisible(runningProject == 0 ? window->tsMixer : window->tsDataLogger, visible);
        window->setPageTabVisible(window->tsConnection, visible);
        window->setPageTabVisible(window->tsParameter, visible);
    });
}

void SProjectManager::setStatusText(int panel, const QString& text)
{
    TfrmMain* const window = mainWindow();
    inMainWindowThread(window, [&] {
        if (window)
            window->setStatusText(panel, text);
    });
}

bool SProjectManager::isSelectedDeviceOff()
{
    TfrmMain* const window = mainWindow();
    if (!window)
        return false;
    // The row is checked at both ends before isOn is asked: -1, or 3 in a list of three, gives
    // false. So false also covers having no such row.
    const int row = window->selectedRow();
    return row >= 0 && row < window->DeviceList->rowCount() && !window->DeviceList->isOn(row);
}

void SProjectManager::runDialogThenResumePolling(QDialog* dialog)
{
    // Declared before the dialog's owner, the guard is destroyed last: the dialog is deleted
    // first, then polling resumes. This holds on a normal return, when exec throws and for a null
    // dialog.
    struct ResumePolling {
        SProjectManager* pm;
        ~ResumePolling() { pm->setCommunicationState(COMM_STATE_POLLING); }
    } resume{this};
    std::unique_ptr<QDialog> owned(dialog);
    if (owned)
        owned->exec();
}

void SProjectManager::showDialogThenResumePolling(const DialogFactory& factory)
{
    TfrmMain* const window = mainWindow();
    QDialog* dialog = nullptr;
    // No guard exists while the dialog is being made, so an error from the factory needs its own
    // resume before it passes on.
    try {
        if (window)
            dialog = factory(window);
    } catch (...) {
        setCommunicationState(COMM_STATE_POLLING);
        throw;
    }
    runDialogThenResumePolling(dialog);
}

void SProjectManager::showBusAddressDialog(const QString& serialNumber)
{
    showDialogThenResumePolling([serialNumber](QWidget* owner) { return new TInputValidatorBox(owner, serialNumber); });
}

void SProjectManager::showTagNameDialog(const QString& serialNumber)
{
    showDialogThenResumePolling([serialNumber](QWidget* owner) { return new TFormChangeTagName(owner, serialNumber); });
}

void SProjectManager::showReferenceDeviceList()
{
    TfrmMain* const window = mainWindow();
    const TMainWindowServices& services = mainWindowServices();
    if (!window || !window->RefDeviceListDoc || !services.showRefDeviceList)
        return;
    try {
        // The point is the middle of the window in screen coordinates: for a window of 800 by 600,
        // its point (400, 300).
        const QPoint corner = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
        services.showRefDeviceList(window->RefDeviceListDoc, window->bus(), corner.x(), corner.y());
    } catch (...) {
        // A list that cannot be shown is not reported.
    }
}

void SProjectManager::addToReferenceList(const QString& serialNumber)
{
    TfrmMain* const window = mainWindow();
    if (serialNumber.isEmpty() || !window)
        return;
    const TMainWindowServices& services = mainWindowServices();
    TDocument* list = window->RefDeviceListDoc;
    try {
        // A missing list or service ends in the catch below, with the same message as a failed
        // lookup or add.
        if (!list || !services.refDeviceListContains || !services.addToRefDeviceList)
            throw CRefusal(SLanguageManager::getText(1192));
        if (services.refDeviceListContains(list, serialNumber)) {
            platform::messageBox(nullptr, SLanguageManager::getText(120), SLanguageManager::getText(121));
            return;
        }
        services.addToRefDeviceList(list, serialNumber);
        platform::messageBox(nullptr, SLanguageManager::getText(771), SLanguageManager::getText(164));
    } catch (...) {
        platform::messageBox(nullptr, SLanguageManager::getText(772), SLanguageManager::getText(91));
    }
}

void SProjectManager::toggleSerialMonitor()
{
    TfrmMain* const window = mainWindow();
    if (!window)
        return;
    QAction* item = window->MenuItemExtras_ShowSerialMonitor;
    // The check mark holds the current state, so its opposite is wanted. It is updated after the
    // service call, so an error there leaves it unchanged.
    const bool show = !item->isChecked();
    if (mainWindowServices().setSerialMonitorsVisible)
        mainWindowServices().setSerialMonitorsVisible(show);
    item->setChecked(show);
}

void SProjectManager::openManual()
{
    // The translation file names the manual of each language; the name is taken only as the name of
    // a document in the program folder, never as a path elsewhere, an address or a program to run.
    const QString name = SLanguageManager::getText(1177);
    // "manual.pdf" passes, while "../manual.pdf" and "C:manual.pdf" fail here and end as EINVAL.
    const bool plainName = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                           !name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('-'));
    const QFileInfo file(getFilePath(platform::programFilePath()) + name);
    int error = 0;
    // openUrl comes last because it is the step with an effect and must run only when the other
    // tests pass. isFile follows links, so a link to a document is refused only by isSymLink.
    // ENOEXEC just marks a failed openUrl and selects text 1125 below.
    if (!plainName)
        error = EINVAL;
    else if (!file.isFile())
        error = ENOENT;
    else if (file.isExecutable() || file.isSymLink())
        error = EACCES;
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())))
        error = ENOEXEC;
    if (error == 0)
        return;
    // The message names the file the program looked for, so that the user can find or open it.
    const QString text = error == ENOEXEC ? SLanguageManager::getText(1125) : getSystemErrorText(error);
    platform::messageBox(nullptr, text + QLatin1Char('\n') + QDir::toNativeSeparators(file.absoluteFilePath()),
                         SLanguageManager::getText(596), platform::MsgButtons::Ok, platform::MsgIcon::Error);
}

bool SProjectManager::changeModbusAddress(CDeviceNew* device, int newAddress)
{
    // The comparison is between texts: for newAddress 17, a reported "17" is refused. The device
    // must not be null.
    if (device->getValueAsString(OID_ModbusAddress, kReport) == QString::number(newAddress))
        throw CRefusal(SLanguageManager::getText(197));
    return device->changeModbusAddress(newAddress);
}
