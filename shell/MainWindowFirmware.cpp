// The main window's side of the firmware update: the dialog opened with the polling paused, and the
// bus search that finds the instruments again after an update.

#include "MainWindow.h"
#include "TFormFirmwareUpdate.h"

#include "EventPump.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "UiService.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTimer>

void TfrmMain::MenuItemFirmwareUpdateClick()
{
    if (FormFirmwareUpdate)
        return;
    // A search holds the bus and opens the port it searches: the update would meet it on the line.
    if (comm->state() == COMM_STATE_SEARCH) {
        platform::messageBox(this, SLanguageManager::getText(1170), SLanguageManager::getText(91));
        return;
    }
    // No polling step reaches the line while the dialog is open; its own instrument work runs on
    // the bus between steps.
    TimerCommunication->stop();
    comm->pausePolling();
    TFirmwareUpdateHost host;
    host.comm = comm;
    host.updateLocation = [this] { return getUpdateLocation(); };
    host.chosenPort = [this] { return cboComPort->currentText(); };
    host.showConnectionPage = [this] {
        pcCtrl->setCurrentWidget(tsConnection);
        platform::processEvents();
    };
    int result = 1;
    QString updatedPort;
    // Whatever fails on the way, from making the dialog on, the timer and the polling go on.
    try {
        TFormFirmwareUpdate dialog(this, host);
        FormFirmwareUpdate = &dialog;
        dialog.FormShow();
        result = dialog.exec();
        updatedPort = dialog.updatedPort();
        FormFirmwareUpdate = nullptr;
    } catch (...) {
        FormFirmwareUpdate = nullptr;
        TimerCommunication->start();
        comm->resumePolling();
        throw;
    }
    TimerCommunication->start();
    firmwareUpdateEnded(result, updatedPort);
}

void TfrmMain::firmwareUpdateEnded(int result, const QString& portName)
{
    if (result != 3 && result != 4) {
        comm->resumePolling();
        return;
    }
    // The instruments of the updated port were taken off the list: the search of that port finds
    // them again, with the new firmware; the other ports' instruments stayed listed. The pauses
    // give an instrument that has just started time to answer.
    const int port = cboComPort->findText(portName);
    if (port >= 0)
        cboComPort->setCurrentIndex(port);
    waitMilliseconds(500, true);
    pcCtrl->setCurrentWidget(tsConnection);
    waitMilliseconds(500, true);
    if (result == 3)
        for (int i = 0; i < 1000; ++i)
            platform::processEvents();
    btnSearchStartClick();
}
