#include "SProjectManager.h"

#include "AppPaths.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "CGuiState.h"
#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "TDeviceGrid.h"
#include "UiService.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QTableWidget>
#include <QThread>
#include <QUrl>

#include <cerrno>

SProjectManager* SProjectManager::s_instance = nullptr;

namespace {
SProjectManager::DialogFactory& busAddressFactory()
{
    static SProjectManager::DialogFactory f;
    return f;
}
SProjectManager::DialogFactory& tagNameFactory()
{
    static SProjectManager::DialogFactory f;
    return f;
}

// Runs f in the main window's thread; a worker thread waits for it.
template <class F>
void inMainWindowThread(F&& f)
{
    if (!frmMain || frmMain->thread() == QThread::currentThread())
        f();
    else
        QMetaObject::invokeMethod(frmMain, std::forward<F>(f), Qt::BlockingQueuedConnection);
}
} // namespace

SProjectManager::SProjectManager() : m_guiState(new CGuiState) {}

SProjectManager::~SProjectManager()
{
    delete m_guiState;
}

SProjectManager* SProjectManager::getInstance()
{
    if (!s_instance)
        s_instance = new SProjectManager;
    return s_instance;
}

void SProjectManager::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

bool SProjectManager::hasInstance()
{
    return s_instance != nullptr;
}

bool SProjectManager::setCommunicationState(int state)
{
    bool result = false;
    inMainWindowThread([&] {
        if (!frmMain)
            return;
        // A running bus search keeps the machine until the tick handles its end: a pause and resume
        // of some user action meanwhile would move it to polling, and the search's end would be lost.
        const bool searchRuns = frmMain->getCommunicationState() == COMM_STATE_SEARCH &&
                                CDeviceContainer::hasInstance() && CDeviceContainer::getInstance()->isSearching();
        if (searchRuns && (state == COMM_STATE_PAUSED || state == COMM_STATE_POLLING))
            return;
        result = frmMain->setCommunicationState(state);
    });
    return result;
}

int SProjectManager::getCommunicationState()
{
    int state = COMM_STATE_INIT;
    inMainWindowThread([&] {
        if (frmMain)
            state = frmMain->getCommunicationState();
    });
    return state;
}

void SProjectManager::setTabsVisible(bool visible, int runningProject)
{
    if (!frmMain || (runningProject != 0 && runningProject != 1))
        return;
    inMainWindowThread([&] {
        frmMain->setPageTabVisible(frmMain->tsJustieren, visible);
        frmMain->setPageTabVisible(runningProject == 0 ? frmMain->tsMixer : frmMain->tsDataLogger, visible);
        frmMain->setPageTabVisible(frmMain->tsConnection, visible);
        frmMain->setPageTabVisible(frmMain->tsParameter, visible);
    });
}

void SProjectManager::setStatusText(int panel, const QString& text)
{
    inMainWindowThread([&] {
        if (frmMain)
            frmMain->setStatusText(panel, text);
    });
}

bool SProjectManager::isSelectedDeviceOff()
{
    if (!frmMain)
        return false;
    QTableWidget* grid = frmMain->StringGridDeviceConnections;
    const QTableWidgetItem* cell = grid->item(frmMain->selectedRow, GridColumn::OnOff);
    return cell && cell->text() == QLatin1String("off");
}

void SProjectManager::setBusAddressDialogFactory(DialogFactory factory)
{
    busAddressFactory() = std::move(factory);
}

void SProjectManager::setTagNameDialogFactory(DialogFactory factory)
{
    tagNameFactory() = std::move(factory);
}

void SProjectManager::runDialogThenResumePolling(QDialog* dialog)
{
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
    QDialog* dialog = nullptr;
    try {
        if (factory)
            dialog = factory(frmMain);
    } catch (...) {
        setCommunicationState(COMM_STATE_POLLING);
        throw;
    }
    runDialogThenResumePolling(dialog);
}

void SProjectManager::showBusAddressDialog()
{
    showDialogThenResumePolling(busAddressFactory());
}

void SProjectManager::showTagNameDialog()
{
    showDialogThenResumePolling(tagNameFactory());
}

void SProjectManager::showReferenceDeviceList()
{
    const TMainWindowServices& services = mainWindowServices();
    if (!frmMain || !frmMain->RefDeviceListDoc || !services.showRefDeviceList)
        return;
    try {
        const QPoint corner = frmMain->mapToGlobal(QPoint(frmMain->width() / 2, frmMain->height() / 2));
        services.showRefDeviceList(frmMain->RefDeviceListDoc, corner.x(), corner.y());
    } catch (...) {
        // A list that cannot be shown is not reported.
    }
}

void SProjectManager::addToReferenceList(const QString& serialNumber)
{
    if (serialNumber.isEmpty() || !frmMain)
        return;
    const TMainWindowServices& services = mainWindowServices();
    TDocument* list = frmMain->RefDeviceListDoc;
    try {
        if (!list || !services.refDeviceListContains || !services.addToRefDeviceList)
            throw CRefusal(QStringLiteral("no reference-instrument list"));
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

void SProjectManager::changeModbusAddress(CDeviceNew* device, int address)
{
    const TMainWindowServices& services = mainWindowServices();
    if (!services.readBusAddress || !services.changeBusAddress)
        throw CRefusal(QStringLiteral("no device layer"));
    if (services.readBusAddress(device) == QString::number(address))
        throw CRefusal(SLanguageManager::getText(197));
    try {
        setCommunicationState(COMM_STATE_PAUSED);
        // The grid shows the new address only when the instrument confirmed it.
        if (services.changeBusAddress(device, address) && frmMain) {
            QTableWidget* grid = frmMain->StringGridDeviceConnections;
            const int row = frmMain->selectedRow;
            if (row > 0 && row < grid->rowCount()) {
                if (!grid->item(row, GridColumn::Address))
                    grid->setItem(row, GridColumn::Address, new QTableWidgetItem);
                grid->item(row, GridColumn::Address)->setText(QString::number(address));
            }
        }
        setCommunicationState(COMM_STATE_POLLING);
    } catch (...) {
        setCommunicationState(COMM_STATE_POLLING);
    }
}

void SProjectManager::changeModbusAddressOf(const QString& deviceName, int address)
{
    const TMainWindowServices& services = mainWindowServices();
    try {
        CDeviceNew* device = services.deviceByName ? services.deviceByName(deviceName) : nullptr;
        if (!device || !services.changeBusAddress)
            throw CRefusal(QStringLiteral("no such device"));
        if (!services.changeBusAddress(device, address))
            throw CRefusal(QStringLiteral("address not taken"));
    } catch (...) {
        platform::messageBox(nullptr, SLanguageManager::getText(107), SLanguageManager::getText(108));
    }
}

void SProjectManager::toggleSerialMonitor()
{
    if (!frmMain)
        return;
    QAction* item = frmMain->MenuItemExtras_ShowSerialMonitor;
    const bool show = !item->isChecked();
    if (mainWindowServices().setSerialMonitorsVisible)
        mainWindowServices().setSerialMonitorsVisible(show);
    item->setChecked(show);
}

void SProjectManager::openManual()
{
    const QString file = getFilePath(platform::programFilePath()) + SLanguageManager::getText(1177);
    int error = 0;
    if (!QFileInfo(file).isFile())
        error = ENOENT;
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        error = ENOEXEC;
    if (error != 0)
        platform::messageBox(nullptr, getSystemErrorText(error),
                             SLanguageManager::getText(596), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
}
