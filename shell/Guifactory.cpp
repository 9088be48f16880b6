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
#include <QTableView>

#include <memory>

namespace {

// The tool of a listed instrument, opened with the copy of its register map.
void openRegisterTool(TfrmMain& window, const QString& serialNumber, const TRegisterToolMap& map)
{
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
    auto tool = std::make_unique<TfRegisterTool>(&window, map, serialNumber, std::move(host));
    tool->exec();
}

} // namespace

void showRegisterTool(TfrmMain& window, const QString& serialNumber)
{
    auto refuse = [](QWidget* owner) {
        platform::messageBox(owner, SLanguageManager::getText(302), SLanguageManager::getText(91));
    };
    if (serialNumber.isEmpty()) {
        refuse(&window);
        return;
    }
    // The register map is copied on the bus, where the device object lives; the tool opens when
    // the copy has come (an instrument removed meanwhile is not there to be copied).
    auto map = std::make_shared<TRegisterToolMap>();
    QPointer<TfrmMain> owner(&window);
    // A copy that fails goes to the handler of uncaught errors, and no tool opens.
    window.runUncaughtCommand(
        window.StringGridDeviceConnections, window.StringGridDeviceConnections,
        [serialNumber, map] {
            *map = TfRegisterTool::mapOf(CDeviceContainer::getInstance()->getDeviceByName(serialNumber));
        },
        [owner, serialNumber, map, refuse](const TBusOutcome& outcome) {
            if (!owner || outcome.kind != TBusOutcome::Kind::Done)
                return;
            if (!map->listed) {
                refuse(owner);
                return;
            }
            openRegisterTool(*owner, serialNumber, *map);
        });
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
