#pragma once
// The main window. This file holds the window's frame and its settings side; the device grid, the
// pages, the menus and the communication machine are added around it.

#include "SLanguageManager.h"
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include "CCommController.h"
#include "IniFile.h"
#include "TApplication.h"

class CDeviceContainer;
class CDeviceNew;
class IRecorder;
struct TDeviceRowRead;
class CInterfaceSettings;
class QAction;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;
class QMenu;
class QTabWidget;
class QTableView;
class TDeviceListModel;
class QTimer;
class TBaseFrame;
class TDocument;
class TFormFirmwareUpdate;

// A write that the instrument refused or never answered, from a command of the main window or its
// small dialogs: the one failure message they show. The set-point's write and the overview's read
// carry the set-point's caption, text 23; the other commands the instrument access caption, text 95.
void showInstrumentWriteFailure();
void showInstrumentWriteFailure(int captionText);

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // devices: the container whose instruments the window's bus works on (the program's wiring hands
    // it in; without one, the container's process-wide instance).
    explicit TfrmMain(QWidget* owner = nullptr, CDeviceContainer* devices = nullptr);
    ~TfrmMain() override;

    // ---- settings (section "Programm" and "LanguageSelected" of the settings file) ----
    void loadSettings();
    // Writes the window's settings and the language, then the sections of the other subsystems
    // (port sections, saved instruments: registered settings writers), and puts it all on the disk.
    // A file that cannot be written is reported once and the old file stays as it was; returns false then.
    bool saveSettings();
    QString getUpdateLocation();

    int getHysteresis() const { return m_hysteresis; }
    int getDiagrammBorderWidth() const { return m_diagrammBorderWidth; }
    int getMixerLegendSize() const { return m_mixerLegendSize; }
    int getGraphLegendSize() const { return m_graphLegendSize; }
    int getFlowStabilizationTime() const { return m_flowStabilizationTime; }
    int getAdjustmentSamplePointFaktorExternalDevice() const { return m_adjustmentSamplePointFaktorExternalDevice; }
    int getAdjustmentNumberOfSamples() const { return m_adjustmentNumberOfSamples; }
    int getAdjustmentNumberOfAdjustmentPoints() const { return m_adjustmentNumberOfAdjustmentPoints; }
    void setHysteresis(int v) { m_hysteresis = v; }
    void setDiagrammBorderWidth(int v) { m_diagrammBorderWidth = v; }
    void setMixerLegendSize(int v) { m_mixerLegendSize = v; }
    void setGraphLegendSize(int v) { m_graphLegendSize = v; }
    void setFlowStabilizationTime(int v) { m_flowStabilizationTime = v; }
    void setAdjustmentSamplePointFaktorExternalDevice(int v) { m_adjustmentSamplePointFaktorExternalDevice = v; }
    void setAdjustmentNumberOfSamples(int v) { m_adjustmentNumberOfSamples = v; }
    void setAdjustmentNumberOfAdjustmentPoints(int v) { m_adjustmentNumberOfAdjustmentPoints = v; }
    QString getExternalReferenceFile() const { return m_externalReferenceFile; }
    void setExternalReferenceFile(const QString& v) { m_externalReferenceFile = v; }
    QString getFirmwareUpdatePath() const { return m_firmwareUpdatePath; }
    int getReadFilterMode() const { return m_readFilterMode; }
    // Sets the read filter mode and checks its menu item (another value checks none).
    void setReadFilterMode(int mode);

    // ---- window events ----
    void FormShow();
    bool OnCloseQuery();
    void FormClose();
    void FormDestroy();

    // ---- pages, frames, device grid, status bar ----
    QTabWidget* pcCtrl = nullptr;
    QWidget* tsStartUp = nullptr;
    QWidget* tsConnection = nullptr;
    QWidget* tsDevice = nullptr;
    QWidget* tsDeviceOstra = nullptr;
    QWidget* TabSheet5 = nullptr; // the empty page, in no page set
    QWidget* tsMixer = nullptr;
    QWidget* tsJustieren = nullptr;
    QWidget* tsDataLogger = nullptr;
    QWidget* tsParameter = nullptr;
    // One page set: the pages whose tabs show, in their order.
    using TPageSet = QList<QWidget*>;
    TPageSet pageSetAll, pageSetStart, pageSetConnection, pageSetVireo3, pageSetVireo, pageSetOstra;
    TPageSet* currentPageSet = nullptr;
    int currentPageNumber = 1;
    void setPageTabVisible(QWidget* page, bool visible);
    bool isPageTabVisible(QWidget* page) const;
    // The pages whose tabs show, in tab order.
    QList<QWidget*> visiblePages() const;

    // The four tab frames (created once, hidden) and the reference-instrument list document.
    TBaseFrame* LUTBaseFrame = nullptr;
    TBaseFrame* DataloggerFrame = nullptr;
    TBaseFrame* ParameterFrame = nullptr;
    TBaseFrame* MixFrame = nullptr;
    TDocument* RefDeviceListDoc = nullptr;

    // The listed instruments, one row each, and the grid that shows them. Every state the window
    // keeps of an instrument row is read from the list, never from the grid.
    TDeviceListModel* DeviceList = nullptr;
    QTableView* StringGridDeviceConnections = nullptr;
    void clearDeviceGrid();
    // The grid's current row (the row the pop-up menu's commands act on), -1 none, and its serial number.
    int currentGridRow() const;
    QString currentGridSerial() const;
    QLabel* ImageLogo = nullptr;
    // Checked while the serial traffic monitors are shown (the menus place it).
    QAction* MenuItemExtras_ShowSerialMonitor = nullptr;

    // Status bar texts: "%s" markers of the template are filled with the language texts of the
    // numbers, again after every language change. Panels 0 and 1.
    void setStatusText(int panel, const QString& templateText, const QList<TTextNo>& numbers = QList<TTextNo>());
    void updateStatusPanel(int panel);
    QString statusPanelText(int panel) const;
    QLabel* StatusPanels[2] = {nullptr, nullptr};

    // Every caption in the current language; renders the status panels again.
    void setLanguageTexts();

    // ---- communication state (the tick and the polling are added by the communication machine) ----
    bool setCommunicationState(int state);
    int getCommunicationState() const { return comm->state(); }
    // Starts or stops the tick for a state the controller reports.
    void communicationStateChanged(int state);
    // The machine's state, the order of polling, the read filter and the set-point band.
    CCommController* comm = nullptr;
    QTimer* TimerCommunication = nullptr;
    bool searchStarted = false;
    // The tab the user pressed last, until the page control has changed to it; -1 none.
    int userTab = -1;
    // The selected instrument, by its serial number (set by a click in the grid), empty none; not
    // the grid's current row. Rows move when instruments above are removed or the list is filled
    // anew; the selection stays with its instrument while it is listed.
    QString selectedSerial;
    // The row the selected instrument is listed in now, -1 none.
    int selectedRow() const;
    // The selected instrument is no longer listed: no instrument is selected, its pages and its
    // alarm lamps are taken away (nothing would show which instrument they belong to).
    void clearSelection();
    // The list highlights the selected instrument's row (none without a selection): the row a
    // pop-up menu was opened on is highlighted only while that menu is open.
    void showSelectionInGrid();
    // Another instrument is selected: the overview shows nothing of the one before (its values,
    // versions, control mode, pressure, set-point) and offers no set-point until the new one's own
    // read has come; the alarm lamps go dark until its first status step.
    void clearOverview();
    bool pressureMode = false;

    // ---- communication machine and polling (MainWindowComm.cpp) ----
    // The machine runs on the controller's bus; the window shows what it reports. The bus starts
    // when the window is first shown (the restore of the saved instruments comes after the settings).
    void startCommunication();
    // The bus, the one road to the instruments, as the frames and dialogs are given it.
    IBus& bus() const { return *comm; }
    // What records: the data-logger and mixer frames, and the pressure graph window's recording
    // while that window is open.
    const QList<IRecorder*>& recorders() const { return m_recorders; }
    // The recorder whose run is running and holds the bus (the polling waits, set-points go to the
    // run); nullptr when none, or when that cannot be read.
    IRecorder* recorderHoldingBus() const;
    bool recorderRunHoldsBus() const { return recorderHoldingBus() != nullptr; }
    // A set-point a recorder's run wrote by itself (its set-point program): the set-point box shows
    // it when it went to the selected instrument as the box's kind of set-point (flow, or pressure in
    // pressure mode).
    void showRunSetpoint(const QString& serialNumber, float value, int parameterId);
    // The window's own tick: what the window does while the machine runs (display only).
    void TimerCommunicationTimer();
    void setSearchControlsIdle(bool idle);
    void showPollReport(const TPollReport& report);
    void showRestore(const TDeviceSnapshotList& devices);
    void showSearchEnd(const TSearchOutcome& outcome);
    // One note for the register files that a restore or a search made from the device database.
    void showMadeRegisterFiles(const QStringList& files);
    // The live value block of a polled instrument into its row (and the selected row's fields).
    void pollValueList(const QString& serialNumber, const QStringList& values);
    // The alarm picture on the parameter tab while the selected instrument is in alarm.
    void showAlarmState(const QString& serial, bool alarm);
    // The alarm page's lamps and counters from a status step, and which instrument reads its alarm word.
    void showAlarmWords(const QString& serial, const TPollResult& result);
    void Timer1Timer();
    // The device grid from the device container's list, read on the bus (a command of its own);
    // the rows' descriptive cells come with the device list's refresh.
    void fillDeviceGrid();
    // The same from the list a bus job or report gave.
    void fillDeviceGrid(const TDeviceSnapshotList& devices);
    void refreshDeviceGrid();
    // A zoom spot's read failed: the failure is shown, and the overview read of the same click, which
    // meets the same failure after it, shows none of its own.
    void showZoomReadFailure(const TBusOutcome& outcome);
    void btnSearchStartClick();
    void btnSearchEndClick();
    QTimer* Timer1 = nullptr;
    QPushButton* btnSearchStart = nullptr;
    QPushButton* btnSearchEnd = nullptr;
    QProgressBar* SearchAnimation = nullptr;
    // The overview pages' value fields (Vireo page, Ostra page), the set-point edit box and button.
    QLineEdit* EditFlowIst = nullptr;
    QLineEdit* EditFlowSoll = nullptr;
    QLineEdit* EditTotalisator = nullptr;
    QLineEdit* EditSerialNumber = nullptr;
    QLineEdit* EditPressure = nullptr;
    QLineEdit* EditFlowIstOstra = nullptr;
    QLineEdit* EditFlowSollOstra = nullptr;
    QLineEdit* EditTotalisatorOstra = nullptr;
    QLineEdit* EditSerialNumberOstra = nullptr;
    QLineEdit* EditSollwert = nullptr;
    QPushButton* ButtonSollOk = nullptr;

    // ---- device list, pages and set-point controls (MainWindowDeviceList.cpp, MainWindowPages.cpp,
    // MainWindowSetpoint.cpp) ----
    void createDeviceListControls();
    void setDeviceListLanguageTexts();
    void createPageControls();
    void layOutConnectionPage(QLabel* portLabel);
    void setPageLanguageTexts();
    // Asks whether an instrument that no longer answers is to be removed; Cancel keeps it, switched off.
    void offerRemoval(const QString& serialNumber);
    // The grid's click handling at a position of the grid's viewport; (-1, -1) selects the device of
    // the grid's current row without touching a cell.
    void StringGridDeviceConnectionsMouseUp(Qt::MouseButton button, int x, int y);
    void StringGridDeviceConnectionsKeyUp(int key);
    void pmStringGridDevicePopup();
    void MnuDeviceEnabledClick();
    void popupMnuRemoveDeviceClick();
    void popupMnuChangeModbusAddressClick();
    void mnuTagNameChangeClick();
    void popupMnuAddToReferenceListClick();
    void MenuItemDatei_RegisterToolClick();
    void btnConfigComClick();
    void ImgHintClick();
    // The firmware update (MainWindowFirmware.cpp): the dialog opens modally with the polling paused;
    // after an update that ended (3) or failed (4) the connection page shows and the updated port
    // (portName; "" the port chosen) is searched anew, as the search button does; otherwise (1)
    // the polling goes on.
    void MenuItemFirmwareUpdateClick();
    // What the firmware update does with the dialog's result.
    void firmwareUpdateEnded(int result, const QString& portName = QString());
    // The item of the Extras menu that starts it (the menu places it).
    QAction* MenuItemFirmwareUpdate = nullptr;
    // The firmware update dialog while it is open, else none.
    TFormFirmwareUpdate* FormFirmwareUpdate = nullptr;

    // ---- the main menu, F1, the web forms and the resize rule (MainWindowMenu.cpp) ----
    void createMenus();
    void setMenuLanguageTexts();
    void MenuItemDatei_BeendenClick();
    // The Extras menu opens: its items follow the active device and the data-logger run.
    void MenuItemExtrasClick();
    void MenuItemExtras_ShowSerialMonitorClick();
    void MenuItemExtras_ReferenceDeviceListClick();
    // The graph tool item and the overview's graph button: the graph window, after which the
    // overview is shown and read again.
    void test1Click();
    void ButtonGraphModusClick();
    // The graph window of the active instrument, shown modally while its recording holds the bus;
    // closed runs when the window has closed, before its recording lets go of the bus. False when
    // no window was shown (no active instrument: the user is told so).
    bool openGraphWindow(const std::function<void()>& closed = {});
    // Enables the graph tool item and the graph button by the active device, whether it is a
    // controller, and a recorder's run.
    void updateGraphControls();
    // Whether the selected instrument has the controller function, as last read (the overview, the
    // device list's refresh); unknown until read.
    enum class TControllerFunction { Unknown, Yes, No };
    TControllerFunction selectedController = TControllerFunction::Unknown;
    void MenuItemHelpHandbuchClick();
    void MenuItemHelp_InfoClick();
    void mnuProgrammSettingsClick();
    void MenuItemExtras_UserFeedbackClick();
    void MenuItemExtras_ErrorreportingClick();
    // A key released anywhere in the window: the window sees every key before its controls.
    void FormKeyUp(int key);
    // The addresses of the two web forms (section "Programm" of the settings file).
    QString userFeedbackAddress() const;
    QString errorReportAddress() const;
    QMenu* MenuItemDatei = nullptr;
    QMenu* MenuItem_System = nullptr;
    QMenu* MenuItemExtras = nullptr;
    QMenu* MenuItemHelp = nullptr;
    QAction* MenuItemDatei_Neu = nullptr;
    QAction* MenuItemDatei_Oeffnen = nullptr;
    QAction* MenuItemDatei_Speichern = nullptr;
    QAction* MenuItemDatei_SpeichernUnter = nullptr;
    QAction* MenuItemDatei_Drucken = nullptr;
    QAction* MenuItemDatei_Druckereinrichtung = nullptr;
    QAction* MenuItemDatei_Geraete = nullptr;
    QAction* MenuItemDatei_Verbindungen = nullptr;
    QAction* MenuItemDatei_Beenden = nullptr;
    QAction* MenuItemExtras_RegisterTool = nullptr;
    QAction* MenuItemExtras_ReferenceDeviceList = nullptr;
    QAction* MenuItemGraph = nullptr;
    QAction* MenuItemHelpHandbuch = nullptr;
    QAction* MenuItemHelpKontakt = nullptr;
    QAction* MenuItemHelp_Info = nullptr;
    QAction* mnuProgrammSettings = nullptr;
    QAction* MenuItemExtras_UserFeedback = nullptr;
    QAction* MenuItemExtras_Errorreporting = nullptr;
    // Where the serial adapters of the system are listed by name.
    static QString serialAdapterFolder();
    QMenu* pmStringGridDevice = nullptr;
    QAction* MnuDeviceEnabled = nullptr;
    QAction* popupMnuRemoveDevice = nullptr;
    QAction* popupMnuChangeModbusAddress = nullptr;
    QAction* mnuTagNameChange = nullptr;
    QAction* popupMnuAddToReferenceList = nullptr;
    QAction* popupMnuRegisterTool = nullptr;
    QMenu* pmStringGridConnection = nullptr;
    QAction* pmStringGridConnectionRegisterTool = nullptr;
    QPushButton* btnConfigCom = nullptr;
    QLabel* ImgHint = nullptr;
    QLabel* lblSearchDeviceOnCom = nullptr;

    void applyPageSet();
    void showPage(int pageIndex);
    // Before the user changes to another tab: false refuses the change.
    bool pcCtrlChanging();
    void pcCtrlTabChange();
    void tsParameterShow();
    void tsDataLoggerShow();
    QLineEdit* EditSoftwareVersion = nullptr;
    QLineEdit* EditHardwareVersion = nullptr;
    QLineEdit* EditSoftwareVersionOstra = nullptr;
    QLineEdit* EditHardwareVersionOstra = nullptr;
    QLineEdit* txtTagName = nullptr;
    QLabel* LabelEinheit = nullptr;
    QLabel* LabelPressCont = nullptr;
    // The text of the control mode that LabelPressCont shows (none before a controller was shown):
    // a change of language writes the line again with it.
    TTextNo controlModeText;
    QLabel* LabelControllModeWarning = nullptr;
    QLabel* LabelIstWert = nullptr;
    QLabel* LabelIstWertDruck = nullptr;
    QPushButton* ButtonGraphModus = nullptr;
    float pressureScaleMin = 0;
    float pressureScaleMax = 0;

    // A command of the user to the instruments: job makes its exchanges as one job on the
    // controller's bus (after the polling step in flight, before any later one; commands keep the
    // order they were given in), done gets its outcome on the GUI thread. A job looks its instrument
    // up by serial number itself and hands its findings to done by values, never by a device object.
    // While a bus search runs nothing starts: a balloon at anchor says so, and false is returned.
    bool runCommand(QWidget* anchor, std::function<void()> job, std::function<void(const TBusOutcome&)> done);
    // A command whose failure the window leaves to the handler of uncaught errors: done runs first
    // (its clean-up runs also after a failure), then what the job threw reaches the handler as it was
    // thrown, with sender as the object whose handler failed.
    bool runUncaughtCommand(QWidget* anchor, QObject* sender, std::function<void()> job,
                            std::function<void(const TBusOutcome&)> done);
    // Commands handed to the bus whose done has not run yet.
    int commandsInFlight() const { return m_commandsInFlight; }

    void createSetpointHooks();
    void submitSetpoint(const QString& text);
    void ButtonSollOkClick();
    void SpinButtonSollWertTopClick();
    void SpinButtonSollWertBottomClick();
    // A key released in the set-point edit box, as its Windows virtual key code.
    void EditSollwertKeyUp(int key);
    void EditSollwertMouseMove();
    void ButtonAlleSoll_ZeroClick();
    void ButtonTotal_ZeroClick();
    QGroupBox* GroupBoxRegler = nullptr;
    QLabel* LabelSollwert = nullptr;
    QToolButton* SpinButtonSollwertUp = nullptr;
    QToolButton* SpinButtonSollwertDown = nullptr;
    QPushButton* ButtonAlleSoll_Zero = nullptr;
    QPushButton* ButtonTotal_Zero = nullptr;

    // The handler of errors that no event handler caught: shows them in a new error window.
    void onApplicationException(QObject* sender, std::exception_ptr error);
    // The text that handler shows.
    static QString uncaughtErrorText(QObject* sender, std::exception_ptr error);

    // The settings image (the process-wide one, staticIniFile()).
    platform::CIniFile& StaticIniFile;

    // The port choice: "COM1" .. "COM256".
    QComboBox* cboComPort = nullptr;
    // The live value's read filter menu.
    QMenu* PopupMenuReadFilter = nullptr;
    QAction* MenuItemFilterOff = nullptr;
    QAction* MenuItemFilterMedium = nullptr;
    QAction* MenuItemFilterSlow = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

signals:
    // The rows' descriptive cells read by refreshDeviceGrid are in the device list.
    void deviceGridRefreshed();
    // The window has closed (its close was not refused): the program ends with it.
    void closed();

private:
    void centreOnDesktop();
    void placeWindow(int left, int top);
    void createSettingsControls();

    // Settings held in memory.
    QString m_firmwareUpdatePath;
    QString m_updateLocation;
    int m_hysteresis = 10;
    int m_diagrammBorderWidth = 1;
    int m_mixerLegendSize = 12;
    int m_graphLegendSize = 8;
    int m_flowStabilizationTime = 10;
    int m_adjustmentSamplePointFaktorExternalDevice = 1;
    int m_adjustmentNumberOfSamples = 100;
    int m_adjustmentNumberOfAdjustmentPoints = 6;
    QString m_externalReferenceFile = QStringLiteral("corvo.mcf");
    int m_readFilterMode = 0;

    void createShellControls();
    void createFrames();

    void createCommunicationControls();
    void connectCommunication();
    void showReadRows(const QList<TDeviceRowRead>& rows);
    void showPolled(const QString& serialNumber, const TPollResult& result);
    // Asks whether an instrument whose polling failed is to be removed (once while the question is open).
    void askRemovalOfFailed(const QString& serialNumber);
    QSet<QString> m_removalAsked;
    // The instrument of the last polling step (the grid marks its row).
    QString m_polledSerial;
    // Whether the window was not the active window at the last tick.
    bool m_wasInactive = false;
    // The port settings of the bus search, made at the first search.
    std::shared_ptr<CInterfaceSettings> m_searchSettings;
    QString m_statusTemplates[2];
    QList<TTextNo> m_statusNumbers[2];
    TApplication::ExceptionHandler m_previousExceptionHandler;

    bool m_destroyed = false;
    CDeviceContainer* m_devices = nullptr;
    QList<IRecorder*> m_recorders;
    int m_commandsInFlight = 0;
    // A switch on or off, or a removal, from the device pop-up menu is on the bus: the menu offers
    // neither until it has ended, so that a second one never acts on a state the first is changing.
    bool m_deviceCommandInFlight = false;
    // Counts the overview's reads: only the latest one shows what it read.
    int m_overviewReads = 0;
    // The grid's click handling runs for a row the keys moved to: the overview's read then leaves the
    // keyboard's focus in the list, so that the next arrow key moves on in it instead of stepping a
    // set-point.
    bool m_selectingByKeys = false;
    // The overview read whose failure a zoom spot's read of the same click told already.
    int m_overviewFailureTold = 0;
    QString m_reportedSaveError;
};
