#include "Guifactory.h"

#include "CDeviceContainer.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "TAboutBox.h"
#include "TDeviceListModel.h"
#include "TFormProgrammSettings.h"
#include "TfRegisterTool.h"
#include "UiService.h"

#include <QPointer>

#include <memory>

void showRegisterTool(TfrmMain& window, const QString& serialNumber)
{
    CDeviceNew* device = serialNumber.isEmpty() ? nullptr
                                                : CDeviceContainer::getInstance()->getDeviceByName(serialNumber);
    if (!device) {
        platform::messageBox(&window, SLanguageManager::getText(302), SLanguageManager::getText(91));
        return;
    }
    QPointer<TfrmMain> owner(&window);
    TRegisterToolHost host;
    host.runCommand = [owner](QWidget* anchor, std::function<void()> job,
                              std::function<void(const TBusOutcome&)> done) {
        return owner && owner->runCommand(anchor, std::move(job), std::move(done));
    };
    host.refreshDeviceGrid = [owner] {
        if (owner)
            owner->refreshDeviceGrid();
    };
    host.deviceSwitchedOff = [owner](const QString& serial) {
        if (owner)
            owner->DeviceList->setOn(serial, false);
    };
    host.addressChanged = [owner](const QString& serial, int address) {
        if (owner)
            owner->DeviceList->setAddress(serial, address);
    };
    struct TRefreshAfter {
        QPointer<TfrmMain> window;
        ~TRefreshAfter()
        {
            if (window)
                window->refreshDeviceGrid();
        }
    } refresh{owner};
    auto tool = std::make_unique<TfRegisterTool>(&window, device, serialNumber, std::move(host));
    tool->exec();
}

void showProgramSettings(TfrmMain& window)
{
    auto dialog = std::make_unique<TFormProgrammSettings>(&window, &window);
    dialog->exec();
}

void showAboutBox(QWidget* owner)
{
    auto box = std::make_unique<TAboutBox>(owner);
    box->exec();
}
