#pragma once
// The single object through which pages, dialogs and workflows reach the main window without
// depending on it: pausing and resuming the polling, the status bar, the main tabs during runs, a
// few dialogs, the reference-instrument list and the manual. It holds the GUI state.

#include "CCommController.h"

#include <QPointer>
#include <QString>

#include <functional>

class CDeviceNew;
class CGuiState;
class QDialog;
class QWidget;
class TfrmMain;

class SProjectManager
{
public:
    static SProjectManager* getInstance();
    static void destroyInstance();
    // True while an instance exists (getInstance would not create one).
    static bool hasInstance();

    // The main window that the project manager forwards to; the window enters itself when it is
    // made and leaves when it goes (none meanwhile: the forwarding calls do nothing).
    void setMainWindow(TfrmMain* window);
    TfrmMain* mainWindow() const;

    CGuiState* getGuiState() const { return m_guiState; }
    bool isPageBusy() const { return m_pageBusy; }
    void setPageBusy(bool busy) { m_pageBusy = busy; }

    // The state of the main window's communication controller; false without a main window. A pause
    // and a resume go to the controller's pausePolling and resumePolling. A call from another thread
    // runs in the GUI thread while the caller waits. While a bus search runs, a pause or resume is
    // refused (false) and the search state stays.
    bool setCommunicationState(int state);
    int getCommunicationState();

    // Shows (visible) or hides the main tabs that a running project must not share: for a
    // data-logger run (0) the adjustment, mixer, connection and parameter tabs; for a mixer run (1)
    // the same with the data-logger tab instead of the mixer tab; any other value changes nothing.
    void setTabsVisible(bool visible, int runningProject);
    void setStatusText(int panel, const QString& text);
    // True when the instrument of the selected row of the device list is switched off.
    bool isSelectedDeviceOff();

    // The bus address and tag name dialogs, shown modally and deleted; the polling is resumed
    // afterwards, also when the dialog fails (the error then passes on). Without a main window to
    // show them over, the openers only resume the polling.
    // Each for the instrument of a serial number; without one, for the active instrument.
    void showBusAddressDialog(const QString& serialNumber = QString());
    void showTagNameDialog(const QString& serialNumber = QString());
    // Shows dialog modally, deletes it and resumes the polling, whatever happens.
    void runDialogThenResumePolling(QDialog* dialog);

    // The register tool's change of an instrument's bus address, on the bus thread (the device is the
    // bus's): an instrument asked for the address it has (its parameter 16) is sent nothing, and
    // language text 197 is thrown as a refusal; any other address goes to the device's own change,
    // whose confirmation is returned.
    static bool changeModbusAddress(CDeviceNew* device, int newAddress);

    // The reference-instrument list of the main window (the list, its frame and its form belong to
    // the lookup workflows, which provide them through TfrmMain's services).
    void showReferenceDeviceList();
    void addToReferenceList(const QString& serialNumber);

    // Shows the serial traffic monitors when the menu item is not checked, else hides them; the
    // item's check mark follows.
    void toggleSerialMonitor();

    // Opens the manual: the document of the program folder that language text 1177 names. A name
    // that is not a plain file name there, or names a program or a link, is refused with a message.
    void openManual();

private:
    SProjectManager();
    using DialogFactory = std::function<QDialog*(QWidget* owner)>;
    void showDialogThenResumePolling(const DialogFactory& factory);
    ~SProjectManager();

    CGuiState* m_guiState = nullptr;
    QPointer<TfrmMain> m_mainWindow;
    bool m_pageBusy = false;

    static SProjectManager* s_instance;
};
