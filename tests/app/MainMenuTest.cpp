// The main window's main menu in the program as it is wired, with Vireo instruments on the
// simulator: which items show, their shortcuts and captions, the Extras menu's enabling rules (the
// active device, a data-logger run), the graph tool's message, the firmware update opened from the
// menu with what follows each of its results, the web forms, F1 and the window's resize rule.

#include "DeviceListLine.h"

#include "CInterfaceSettings.h"
#include "FirmwareSamples.h"
#include "IRecorder.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TAboutBox.h"
#include "TComMonitor.h"
#include "TDataloggerFrame.h"
#include "TDocDataLoggerProject.h"
#include "TFormFirmwareUpdate.h"
#include "TFormPressureGraph.h"
#include "TFormProgrammSettings.h"
#include "TViewLoggerContainer.h"
#include "TestProgramFolder.h"
#include "WiredProgram.h"

#include "AppPaths.h"
#include "GlobalFunctions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest/QTest>

#include <functional>

using namespace devicelisttest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

const QString kSerial = QStringLiteral("50000005");

// Takes the addresses the program hands to the desktop to open, instead of the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class MainMenuTest : protected testsupport::YieldingClockHolder, public DeviceListLine
{
protected:
    MainMenuTest() { parts = testsupport::wireProgramAfresh(host()); }

    // A Vireo 5 controller (range 100, set-point 7) at address 5, restored at start, with blank
    // answerers at the other addresses so that a search ends soon. The port chosen is the
    // instrument's.
    void startWithInstrument()
    {
        addMovingInstrument(QStringLiteral("5.4.15"), 5, kSerial);
        setValue(5, OID_FunctionsSelected, QStringLiteral("1"));
        setValue(5, OID_FlowRange, QStringLiteral("100"));
        setValue(5, OID_FlowSoll, QStringLiteral("7"));
        serialRegister = reg(5, OID_SerialNumber);
        addBlankAnswerersFrom(1);
        saveSection(kSerial, 5, QStringLiteral("5"), QStringLiteral("1"));
        startWindow();
        wireMainWindow(*window);
        window->cboComPort->setCurrentIndex(window->cboComPort->findText(QStringLiteral("COM5")));
        // Listed, and not selected yet.
        CDeviceContainer::getInstance()->setActiveDevice(QString());
    }

    // Opens the Extras menu as the user does (its items are set as it opens) and closes it again.
    void openExtras()
    {
        window->MenuItemExtras->popup(QPoint(0, 0));
        window->MenuItemExtras->hide();
    }

    bool activeDevice() const { return CDeviceContainer::getInstance()->getActiveDevice() != nullptr; }

    TProgramParts parts;
};

// Every item of the main menu: whether it shows, its shortcut and its caption in both languages.
TEST_F(MainMenuTest, TheMenusShowTheirItemsWithTheirShortcutsAndLanguageTexts)
{
    startWithInstrument();
    TfrmMain& w = *window;
    const struct {
        const char* name;
        QAction* item;
        bool shown;
        QKeySequence shortcut;
        int text; // 0: a caption of its own
    } items[] = {
        {"file menu", w.MenuItemDatei->menuAction(), true, {}, 44},
        {"new", w.MenuItemDatei_Neu, false, QKeySequence(Qt::CTRL | Qt::Key_N), 45},
        {"open", w.MenuItemDatei_Oeffnen, false, {}, 46},
        {"save", w.MenuItemDatei_Speichern, false, {}, 47},
        {"save as", w.MenuItemDatei_SpeichernUnter, false, {}, 48},
        {"print", w.MenuItemDatei_Drucken, false, {}, 49},
        {"printer setup", w.MenuItemDatei_Druckereinrichtung, false, {}, 450},
        {"devices", w.MenuItemDatei_Geraete, false, QKeySequence(Qt::CTRL | Qt::Key_D), 51},
        {"connections", w.MenuItemDatei_Verbindungen, false, {}, 0},
        {"exit", w.MenuItemDatei_Beenden, true, QKeySequence(Qt::ALT | Qt::Key_F4), 52},
        {"system menu", w.MenuItem_System->menuAction(), false, {}, 54},
        {"extras menu", w.MenuItemExtras->menuAction(), true, {}, 55},
        {"register tool", w.MenuItemExtras_RegisterTool, false, QKeySequence(Qt::CTRL | Qt::Key_T), 56},
        {"serial monitor", w.MenuItemExtras_ShowSerialMonitor, true, QKeySequence(Qt::CTRL | Qt::Key_M), 57},
        {"reference list", w.MenuItemExtras_ReferenceDeviceList, true, QKeySequence(Qt::CTRL | Qt::Key_R), 58},
        {"graph tool", w.MenuItemGraph, true, QKeySequence(Qt::CTRL | Qt::Key_G), 851},
        {"firmware update", w.MenuItemFirmwareUpdate, true, {}, 0},
        {"help menu", w.MenuItemHelp->menuAction(), true, {}, 59},
        {"manual", w.MenuItemHelpHandbuch, true, {}, 60},
        {"contact", w.MenuItemHelpKontakt, false, {}, 61},
        {"info", w.MenuItemHelp_Info, true, {}, 64},
        {"settings", w.mnuProgrammSettings, true, {}, 1062},
        {"user feedback", w.MenuItemExtras_UserFeedback, true, {}, 994},
        {"error reporting", w.MenuItemExtras_Errorreporting, true, {}, 993},
    };
    const QList<QMenu*> menus{w.MenuItemDatei, w.MenuItemExtras, w.MenuItemHelp};
    for (const QString& language : {QStringLiteral("DE"), QStringLiteral("EN")}) {
        SLanguageManager::setLanguage(language);
        w.setLanguageTexts();
        for (const auto& c : items) {
            SCOPED_TRACE(std::string(c.name) + " " + language.toStdString());
            EXPECT_EQ(c.item->isVisible(), c.shown);
            EXPECT_EQ(c.item->shortcut(), c.shortcut);
            if (c.text != 0) {
                EXPECT_EQ(c.item->text(), t(c.text));
            }
            // An item that is not shown does nothing either, by shortcut or otherwise.
            if (!c.shown && !c.item->menu()) {
                EXPECT_FALSE(c.item->isEnabled());
            }
            const bool inAMenu = c.item->menu() ? w.menuBar()->actions().contains(c.item)
                                                : std::any_of(menus.begin(), menus.end(),
                                                              [&](QMenu* m) { return m->actions().contains(c.item); });
            EXPECT_TRUE(inAMenu);
        }
        EXPECT_EQ(w.MenuItemFirmwareUpdate->text(), t(554)) << "in the language in use";
    }
    EXPECT_EQ(w.MenuItemHelp_Info->statusTip(), t(73));
    EXPECT_EQ(w.MenuItemDatei_Beenden->statusTip(), t(72));
}

// Opening the Extras menu: the firmware update always; the serial monitor, whose monitors the
// program makes; the reference-instrument list, whose window the program makes; the
// graph tool (without an active device it says that a device is to be selected) and the overview's
// graph button (only with an active device) never during a data-logger run.
TEST_F(MainMenuTest, TheExtrasMenuFollowsTheActiveDeviceAndTheDataloggerRun)
{
    startWithInstrument();
    platform::ScopedClock realClock{nullptr};
    TfrmMain& w = *window;
    ASSERT_FALSE(activeDevice());

    struct {
        const char* name;
        bool select;
        bool run;
        bool graph;
        bool graphButton;
    } cases[] = {{"no device", false, false, true, false},
                 {"no device, logging", false, true, false, false},
                 {"device", true, false, true, true},
                 {"device, logging", true, true, false, false}};
    // The run is the data-logger tab's, which the main window asks about.
    auto* tab = dynamic_cast<TDataloggerFrame*>(w.DataloggerFrame);
    ASSERT_NE(tab, nullptr);
    TDocDataLoggerProject* project = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.select && !activeDevice()) {
            clickRow(0, 3);
            ASSERT_TRUE(activeDevice());
        }
        if (c.run) {
            project = tab->GetProject();
            project->ApplyDefaults();
            project->SetFile(folder.path() + QStringLiteral("Menu.tprj"));
            project->AddChannel(kSerial)->AddSignalByName(QStringLiteral("FlowIst"));
            project->ClearAllValues();
            project->CreateLogFiles();
            project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
            ASSERT_TRUE(w.recorderRunHoldsBus());
        }
        openExtras();
        EXPECT_TRUE(w.MenuItemFirmwareUpdate->isEnabled());
        EXPECT_TRUE(w.MenuItemExtras_ShowSerialMonitor->isEnabled());
        EXPECT_TRUE(w.MenuItemExtras_ReferenceDeviceList->isEnabled());
        EXPECT_EQ(w.MenuItemGraph->isEnabled(), c.graph);
        EXPECT_EQ(w.ButtonGraphModus->isEnabled(), c.graphButton);
        if (project) {
            project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !w.recorderRunHoldsBus(); }));
            project = nullptr;
        }
    }
}

// Without a selected device the graph tool says so and opens nothing; with one, the item and the
// overview's graph button open the graph window.
TEST_F(MainMenuTest, TheGraphToolWithoutADeviceShowsItsMessageAndOpensNothing)
{
    startWithInstrument();
    TfrmMain& w = *window;
    openExtras();
    ASSERT_TRUE(w.MenuItemGraph->isEnabled());
    w.MenuItemGraph->trigger();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(852));
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(194));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w.TimerCommunication->isActive());

    ui.clear();
    clickRow(0, 3);
    ASSERT_EQ(w.pcCtrl->currentWidget(), w.tsDevice)
        << "shown: tab " << w.pcCtrl->currentIndex()
        << (w.pcCtrl->currentWidget() == w.tsConnection ? " (connection)" : "") << ", listed "
        << w.DeviceList->rowCount() << ", on " << (w.DeviceList->rowCount() > 0 && w.DeviceList->isOn(0));
    EXPECT_TRUE(w.ButtonGraphModus->isEnabled());
    openExtras();
    EXPECT_TRUE(w.MenuItemGraph->isEnabled());
}

// Whether a modal window of type T came up while open ran; it is closed as soon as it shows.
template <class T>
bool opensModal(const std::function<void()>& open)
{
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        poll.stop();
        opened = true;
        modal->close();
    });
    poll.start();
    open();
    return opened;
}

// With an active device the graph tool and the overview's graph button open the graph window
// modally; closed, it leaves no recording behind that holds the bus.
TEST_F(MainMenuTest, TheGraphToolAndButtonOpenTheGraphWindow)
{
    startWithInstrument();
    TfrmMain& w = *window;
    clickRow(0, 3);
    ASSERT_TRUE(activeDevice());
    ASSERT_TRUE(w.ButtonGraphModus->isEnabled());
    EXPECT_TRUE(opensModal<TFormPressureGraph>([&] { w.ButtonGraphModus->click(); }));
    EXPECT_FALSE(w.recorderRunHoldsBus());
    openExtras();
    EXPECT_TRUE(opensModal<TFormPressureGraph>([&] { w.MenuItemGraph->trigger(); }));
    EXPECT_FALSE(w.recorderRunHoldsBus());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The graph window writes set-points: once it has closed, the overview is shown and read again, so
// that its set-point box holds what the instrument holds and a following Apply sends nothing old.
TEST_F(MainMenuTest, ClosingTheGraphWindowShowsTheOverviewReadAgain)
{
    startWithInstrument();
    TfrmMain& w = *window;
    clickRow(0, 3);
    ASSERT_EQ(w.EditSollwert->text(), QStringLiteral("7"));
    // Opened by its shortcut's item from another page.
    w.pcCtrl->setCurrentWidget(w.tsDataLogger);
    w.pcCtrlTabChange();
    openExtras();
    ASSERT_TRUE(w.MenuItemGraph->isEnabled());
    bool written = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TFormPressureGraph*>(QApplication::activeModalWidget());
        if (!form)
            return;
        poll.stop();
        // What the window's set-point control leaves: the instrument holds another set-point. The
        // window's recording holds the bus while it is open, so the test puts it into the instrument
        // itself rather than waiting there for a job of its own.
        setValue(5, OID_FlowSoll, QStringLiteral("42"));
        written = true;
        form->close();
    });
    poll.start();
    w.MenuItemGraph->trigger();
    ASSERT_TRUE(written);
    settle();
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsDevice);
    EXPECT_EQ(w.EditSollwert->text(), QStringLiteral("42"));

    line->simulator().clearLog();
    w.ButtonSollOkClick();
    settle();
    EXPECT_EQ(busValue(kSerial, OID_FlowSoll), QStringLiteral("42")) << "Apply sent the box's old text back";
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
}

// The graph window's recording leaves the window's list of recorders before the window (and with it
// the recording) is destroyed: nothing asks a recorder that is gone.
TEST_F(MainMenuTest, TheGraphWindowsRecordingLeavesTheListBeforeItGoes)
{
    startWithInstrument();
    TfrmMain& w = *window;
    clickRow(0, 3);
    ASSERT_TRUE(activeDevice());
    IRecorder* recording = nullptr;
    bool listedWhileOpen = false;
    bool listedAtDestruction = true;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TFormPressureGraph*>(QApplication::activeModalWidget());
        if (!form)
            return;
        poll.stop();
        recording = form->Recorder();
        listedWhileOpen = w.recorders().contains(recording);
        QObject::connect(form, &QObject::destroyed, [&] { listedAtDestruction = w.recorders().contains(recording); });
        form->close();
    });
    poll.start();
    w.ButtonGraphModus->click();
    ASSERT_NE(recording, nullptr);
    EXPECT_TRUE(listedWhileOpen);
    EXPECT_FALSE(listedAtDestruction);
    EXPECT_FALSE(w.recorders().contains(recording));
}

// The about box and the settings dialog open from the help menu over the main window; the exit
// item closes the window, which rests the polling and keeps the settings.
TEST_F(MainMenuTest, TheHelpMenuOpensItsDialogsAndTheExitItemClosesTheWindow)
{
    startWithInstrument();
    TfrmMain& w = *window;
    EXPECT_TRUE(opensModal<TAboutBox>([&] { w.MenuItemHelp_Info->trigger(); }));
    EXPECT_TRUE(opensModal<TFormProgrammSettings>([&] { w.mnuProgrammSettings->trigger(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QFile::remove(staticIniFile().fileName());
    w.MenuItemDatei_Beenden->trigger();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_PAUSED);
    EXPECT_TRUE(QFile::exists(staticIniFile().fileName()));
}

// A click on "Datei" whose release lands a few pixels lower, on the exit item right under the title,
// only opens the menu; the exit item acts when the user clicks it.
TEST_F(MainMenuTest, TheReleaseOfTheClickThatOpensAMenuChoosesNothing)
{
    startWithInstrument();
    TfrmMain& w = *window;
    w.show();
    settle();
    QSignalSpy closed(&w, &TfrmMain::closed);
    QWindow* handle = w.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QRect title = w.menuBar()->actionGeometry(w.MenuItemDatei->menuAction());
    QTest::mousePress(handle, Qt::LeftButton, {}, w.menuBar()->mapTo(&w, title.center()));
    settle();
    ASSERT_TRUE(w.MenuItemDatei->isVisible()) << "the menu opens on the press";
    const QPoint exitItem = w.MenuItemDatei->actionGeometry(w.MenuItemDatei_Beenden).center();
    QTest::mouseRelease(handle, Qt::LeftButton, {}, w.mapFromGlobal(w.MenuItemDatei->mapToGlobal(exitItem)));
    settle();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(closed.count(), 0) << "the release ended the program";
    EXPECT_TRUE(w.MenuItemDatei->isVisible());

    QTest::mouseClick(w.MenuItemDatei->windowHandle(), Qt::LeftButton, {}, exitItem);
    settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(w.isVisible());
}

// Closing the main window ends the program's event loop, also while other windows of the program
// (here the traffic monitor) are still open; they close with it.
TEST_F(MainMenuTest, ClosingTheMainWindowEndsTheProgramWhileOtherWindowsAreOpen)
{
    startWithInstrument();
    TfrmMain& w = *window;
    // The traffic monitor's window, shown from its menu item.
    CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(kSerial);
    ASSERT_NE(device, nullptr);
    openExtras();
    w.MenuItemExtras_ShowSerialMonitor->trigger();
    QPointer<QWidget> monitorWindow = device->getInterface()->getMonitor()->window();
    ASSERT_NE(monitorWindow, nullptr);
    // shown by a job on the bus
    ASSERT_TRUE(testsupport::waitUntilServed([&] { return monitorWindow && monitorWindow->isVisible(); }));

    bool gaveUp = false;
    QTimer::singleShot(0, &w, [&w] { w.MenuItemDatei_Beenden->trigger(); });
    // Only a loop that never ends reaches this: the program would have stayed after its window.
    QTimer::singleShot(60000, [&gaveUp] {
        gaveUp = true;
        QCoreApplication::exit(7);
    });
    const int result = QApplication::exec();
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(!monitorWindow || !monitorWindow->isVisible());
}

// The serial monitor item shows the traffic monitors of the listed instruments and hides them.
TEST_F(MainMenuTest, TheSerialMonitorItemShowsAndHidesTheTrafficMonitors)
{
    startWithInstrument();
    TfrmMain& w = *window;
    CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(kSerial);
    ASSERT_NE(device, nullptr);
    TComMonitor* monitor = device->getInterface()->getMonitor();
    ASSERT_NE(monitor, nullptr);
    openExtras();
    // shown and hidden by a job on the bus
    auto shown = [monitor](bool visible) {
        return testsupport::waitUntilServed(
            [&] { return monitor->window() && monitor->window()->isVisible() == visible; });
    };
    w.MenuItemExtras_ShowSerialMonitor->trigger();
    EXPECT_TRUE(w.MenuItemExtras_ShowSerialMonitor->isChecked());
    EXPECT_TRUE(shown(true));
    w.MenuItemExtras_ShowSerialMonitor->trigger();
    EXPECT_FALSE(w.MenuItemExtras_ShowSerialMonitor->isChecked());
    EXPECT_TRUE(shown(false));
}

// A traffic monitor opens where it leaves the data logger's run panel free: the run panel shown on
// its tab, the monitor switched on from the menu, and the two never overlap on the screen.
TEST_F(MainMenuTest, ATrafficMonitorOpensWhereItLeavesTheDataLoggersRunPanelFree)
{
    startWithInstrument();
    TfrmMain& w = *window;
    clickRow(0, 3);
    w.show();
    // the user chooses the tab
    w.pcCtrl->setCurrentWidget(w.tsDataLogger);
    w.pcCtrlTabChange();
    QCoreApplication::processEvents();
    auto* frame = qobject_cast<TDataloggerFrame*>(w.DataloggerFrame);
    ASSERT_NE(frame, nullptr);
    QWidget* panel = frame->GetContainer();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    const QRect panelArea(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    ASSERT_FALSE(panelArea.isEmpty());

    TComMonitor* monitor = CDeviceContainer::getInstance()->getDeviceByName(kSerial)->getInterface()->getMonitor();
    ASSERT_NE(monitor, nullptr);
    openExtras();
    w.MenuItemExtras_ShowSerialMonitor->trigger();
    // shown by a job on the bus
    ASSERT_TRUE(testsupport::waitUntilServed([&] { return monitor->window() && monitor->window()->isVisible(); }));
    const QRect shown = monitor->window()->frameGeometry();
    EXPECT_FALSE(shown.intersects(panelArea)) << "monitor " << shown.x() << ',' << shown.y() << ' ' << shown.width()
                                              << 'x' << shown.height() << ", run panel " << panelArea.x() << ','
                                              << panelArea.y() << ' ' << panelArea.width() << 'x' << panelArea.height();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(monitor->window()->geometry()));
    EXPECT_GT(monitor->window()->height(), 100) << "a window to read in";
    w.MenuItemExtras_ShowSerialMonitor->trigger();
}

// The firmware update opened from the Extras menu: the polling rests while its dialog is open and
// the communication timer runs again afterwards, whatever the result; after result 3 or 4 the connection
// page shows and a bus search runs on the chosen port, after any other the polling goes on.
TEST_F(MainMenuTest, TheFirmwareUpdateFromTheMenuActsOnItsResult)
{
    const struct {
        int result;
        bool search;
    } cases[] = {{1, false}, {3, true}, {4, true}};
    startWithInstrument();
    TfrmMain& w = *window;
    platform::ScopedClock useClock(&yielding);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        clickRow(0, 3);
        w.pcCtrl->setCurrentWidget(w.tsDevice);
        bool pausedMeanwhile = false;
        QTimer::singleShot(0, &w, [&] {
            TFormFirmwareUpdate* dialog = w.FormFirmwareUpdate;
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->isListed(); }));
            pausedMeanwhile = w.getCommunicationState() == COMM_STATE_PAUSED;
            dialog->UpdateResult = c.result;
            dialog->close();
        });
        openExtras();
        ASSERT_TRUE(w.MenuItemExtras->actions().contains(w.MenuItemFirmwareUpdate));
        ASSERT_TRUE(w.MenuItemFirmwareUpdate->isEnabled());
        w.MenuItemFirmwareUpdate->trigger();
        EXPECT_TRUE(pausedMeanwhile);
        EXPECT_TRUE(w.TimerCommunication->isActive());
        EXPECT_EQ(w.FormFirmwareUpdate, nullptr);
        if (!c.search) {
            EXPECT_FALSE(w.searchStarted);
            EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
            EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsDevice);
            continue;
        }
        EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsConnection);
        EXPECT_TRUE(w.searchStarted);
        EXPECT_EQ(w.getCommunicationState(), COMM_STATE_SEARCH);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !w.comm->searchRuns() && !w.searchStarted; }, 120000));
        // The search went over the chosen port: it found the instrument there again.
        EXPECT_NE(CDeviceContainer::getInstance()->getDeviceByName(kSerial), nullptr);
        EXPECT_TRUE(w.TimerCommunication->isActive());
        ASSERT_TRUE(testsupport::waitUntil([&] { return w.getCommunicationState() == COMM_STATE_POLLING; }));
    }
}

// The web forms open the addresses of the settings file, and only as web addresses: anything else
// there is reported with the address and never handed on.
TEST_F(MainMenuTest, TheWebFormsOpenOnlyWebAddressesFromTheSettingsFile)
{
    startWithInstrument();
    TfrmMain& w = *window;
    UrlRecorder recorder;
    // Without settings, the program's own addresses.
    w.MenuItemExtras_UserFeedback->trigger();
    w.MenuItemExtras_Errorreporting->trigger();
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(recorder.opened[1].scheme(), QStringLiteral("https"));
    EXPECT_NE(recorder.opened[0], recorder.opened[1]);
    EXPECT_TRUE(ui.messageBoxes().isEmpty());

    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://forms.trelvan.example/feedback?lang=de", true},
        {"http://intranet.example/report", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"xterm -e sh", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
    };
    const struct {
        QAction* item;
        const char* key;
        int caption;
    } forms[] = {{w.MenuItemExtras_UserFeedback, "UserFeedbackAddress", 994},
                 {w.MenuItemExtras_Errorreporting, "ErrorReportAddress", 993}};
    for (const auto& f : forms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.key) + " " + c.address);
            recorder.opened.clear();
            ui.clear();
            staticIniFile().writeString(QStringLiteral("Programm"), QLatin1String(f.key), QLatin1String(c.address));
            f.item->trigger();
            if (c.opened) {
                ASSERT_EQ(recorder.opened.size(), 1);
                EXPECT_EQ(recorder.opened[0], QUrl(QLatin1String(c.address)));
                EXPECT_TRUE(ui.messageBoxes().isEmpty());
            } else {
                EXPECT_TRUE(recorder.opened.isEmpty());
                ASSERT_EQ(ui.messageBoxes().size(), 1);
                EXPECT_EQ(ui.messageBoxes()[0].caption, t(f.caption));
                EXPECT_TRUE(ui.messageBoxes()[0].text.endsWith(QLatin1String(c.address)));
            }
        }
    }
}

// F1 anywhere in the window opens the manual of the program folder, and the manual item does the
// same; the window takes the key before the control that has the focus.
TEST_F(MainMenuTest, FOneAndTheManualItemOpenTheManualOfTheProgramFolder)
{
    startWithInstrument();
    TfrmMain& w = *window;
    UrlRecorder recorder;
    const QString manual = getFilePath(platform::programFilePath()) + t(1177);
    testsupport::writeFile(manual, QByteArray("%PDF-1.4\n"));
    const QUrl expected = QUrl::fromLocalFile(QFileInfo(manual).absoluteFilePath());

    QTest::keyClick(w.cboComPort, Qt::Key_F1);
    QTest::keyClick(w.StringGridDeviceConnections, Qt::Key_F1);
    w.MenuItemHelpHandbuch->trigger();
    EXPECT_EQ(recorder.opened, (QList<QUrl>{expected, expected, expected}));
    EXPECT_TRUE(ui.messageBoxes().isEmpty());

    // Other keys are the controls' own.
    recorder.opened.clear();
    QTest::keyClick(w.cboComPort, Qt::Key_F2);
    EXPECT_TRUE(recorder.opened.isEmpty());
}

// The manual of each language covers every subsystem a user reaches, each with the files it reads and
// writes: the mixer, pressure control and PID tuning, the adjustment and lookup correction with the
// production data folder, the reference list and the LUT data page.
TEST(Manual, EachLanguageCoversEverySubsystemWithItsFiles)
{
    testsupport::TestProgramFolder folder;
    const char* const named[] = {"*.mix",
                                 "Gas&lt;n&gt;.log",
                                 "PID",
                                 "*.tprj",
                                 "_last.lookup",
                                 "_backup.lookup",
                                 "_toDLL.xml",
                                 "fromDLL.xml",
                                 "corvo.mcf",
                                 "DeviceDatPath",
                                 "[Produktion]",
                                 "400001v04.dat",
                                 "References.RefInstr",
                                 "GetLutBbefore.txt",
                                 "ExternalReferenceFile"};
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        QFile file(QStringLiteral(TRELVAN_SOURCE_DIR "/Resources/Manual/") + SLanguageManager::getText(1177));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const char* name : named)
            EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
        // one section for each subsystem, numbered without a gap
        static const QRegularExpression heading(QStringLiteral("<h2>(\\d+)\\. "));
        int expected = 1;
        for (auto it = heading.globalMatch(text); it.hasNext(); ++expected)
            EXPECT_EQ(it.next().captured(1).toInt(), expected);
        EXPECT_EQ(expected - 1, 12);
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// The manual is the document of the program folder that the translation file names, and nothing
// else: a name that leads out of the folder or into a sub-folder, a program, a link or a name that
// could be taken as an option is refused with a message, and nothing is opened.
TEST_F(MainMenuTest, TheManualIsOnlyAPlainDocumentOfTheProgramFolder)
{
    startWithInstrument();
    TfrmMain& w = *window;
    UrlRecorder recorder;
    QTemporaryDir elsewhere;
    const QString programFolder = getFilePath(platform::programFilePath());
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("outside.pdf"));
    const QString outsideFromProgram = QDir(programFolder).relativeFilePath(outside);
    testsupport::writeFile(outside, QByteArray("%PDF-1.4\n"));
    testsupport::writeFile(programFolder + QStringLiteral("Manual.pdf"), QByteArray("%PDF-1.4\n"));
    testsupport::writeFile(programFolder + QStringLiteral("-x.pdf"), QByteArray("%PDF-1.4\n"));
    testsupport::writeFile(programFolder + QStringLiteral("sub/Manual.pdf"), QByteArray("%PDF-1.4\n"));
    testsupport::writeFile(programFolder + QStringLiteral("tool.sh"), QByteArray("#!/bin/sh\n"));
    QFile::setPermissions(programFolder + QStringLiteral("tool.sh"),
                          QFile::permissions(programFolder + QStringLiteral("tool.sh")) | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(outside, programFolder + QStringLiteral("link.pdf")));

    // The translation file of the test's own, whose manual name each case sets.
    const QString languages = folder.resources() + QStringLiteral("Languages");
    QFile built(languages + QStringLiteral("/Translation.xml"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QString original = QString::fromUtf8(built.readAll());
    built.close();
    ASSERT_TRUE(QFile::remove(languages));
    ASSERT_TRUE(QDir().mkpath(languages));
    auto setManualName = [&](const QString& name) {
        QString xml = original;
        const QString escaped = name.toHtmlEscaped();
        xml.replace(QRegularExpression(QStringLiteral("<ROW Nr=\"1177\">.*</ROW>")),
                    QStringLiteral("<ROW Nr=\"1177\"><Nr>1177</Nr><DE>%1</DE><EN>%1</EN></ROW>").arg(escaped));
        testsupport::writeFile(languages + QStringLiteral("/Translation.xml"), xml.toUtf8());
        SLanguageManager::destroyInstance();
    };

    const struct {
        const char* name;
        QString manual;
        int error; // 0: opened
    } cases[] = {
        {"plain document", QStringLiteral("Manual.pdf"), 0},
        {"missing document", QStringLiteral("Missing.pdf"), ENOENT},
        {"out of the folder", outsideFromProgram, EINVAL},
        {"absolute path", outside, EINVAL},
        {"sub-folder", QStringLiteral("sub/Manual.pdf"), EINVAL},
        {"back-slashes", QStringLiteral("sub\\Manual.pdf"), EINVAL},
        {"drive or scheme", QStringLiteral("C:Manual.pdf"), EINVAL},
        {"option", QStringLiteral("-x.pdf"), EINVAL},
        {"the folder itself", QStringLiteral(".."), EINVAL},
        {"empty", QString(), EINVAL},
        {"program", QStringLiteral("tool.sh"), EACCES},
        {"link out of the folder", QStringLiteral("link.pdf"), EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setManualName(c.manual);
        recorder.opened.clear();
        ui.clear();
        QTest::keyClick(w.StringGridDeviceConnections, Qt::Key_F1);
        if (c.error == 0) {
            EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(programFolder + c.manual)});
            EXPECT_TRUE(ui.messageBoxes().isEmpty());
            continue;
        }
        EXPECT_TRUE(recorder.opened.isEmpty());
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_TRUE(ui.messageBoxes()[0].text.startsWith(getSystemErrorText(c.error) + QLatin1Char('\n')))
            << ui.messageBoxes()[0].text.toStdString();
        EXPECT_EQ(ui.messageBoxes()[0].caption, t(596));
        // A missing manual is named, with the folder it was looked for in.
        if (c.error == ENOENT) {
            EXPECT_TRUE(ui.messageBoxes()[0].text.endsWith(programFolder + c.manual))
                << ui.messageBoxes()[0].text.toStdString();
        }
    }
}

// Without a program to open it (no handler on the headless desktop), the manual's file and a web
// form's address are shown for the user to open by hand.
TEST_F(MainMenuTest, WithoutABrowserTheFileOrAddressIsShown)
{
    startWithInstrument();
    TfrmMain& w = *window;
    const QString manual = getFilePath(platform::programFilePath()) + t(1177);
    testsupport::writeFile(manual, QByteArray("<html></html>\n"));
    w.MenuItemHelpHandbuch->trigger();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(1125) + QLatin1Char('\n') + QFileInfo(manual).absoluteFilePath());

    ui.clear();
    const QString address = QStringLiteral("https://forms.trelvan.example/feedback");
    staticIniFile().writeString(QStringLiteral("Programm"), QStringLiteral("UserFeedbackAddress"), address);
    w.MenuItemExtras_UserFeedback->trigger();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(1124) + QLatin1Char('\n') + address);
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(994));
}

// The program folder the build makes holds the manual of each language under the name its language
// text gives, as a page a desktop opens.
TEST(ShippedManual, EachLanguageHasItsManualInTheProgramFolder)
{
    testsupport::TestProgramFolder program;
    const QString programFolder = QStringLiteral(TRELVAN_RESOURCES_DIR "/../");
    QStringList names;
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        const QString name = SLanguageManager::getText(1177);
        names << name;
        QFile file(programFolder + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << (programFolder + name).toStdString();
        const QString page = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(page.startsWith(QLatin1String("<!DOCTYPE html>")));
        EXPECT_TRUE(page.contains(QStringLiteral("lang=\"%1\"").arg(QString::fromLatin1(language).toLower())));
    }
    EXPECT_NE(names[0], names[1]);
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// The window keeps its width and may be made higher; it is made lower down to 595 pixels but never
// below: dragging the lower edge to 594 stops at 595, a side edge or a corner leaves the width as it is.
TEST_F(MainMenuTest, TheWindowKeepsItsWidthAndGrowsInHeight)
{
    startWithInstrument();
    TfrmMain& w = *window;
    EXPECT_EQ(w.size(), QSize(1024, 700)) << "the size it opens with";
    const struct {
        const char* name;
        int width;
        int height;
        int expectedHeight;
    } cases[] = {
        {"lower edge to 600", 1024, 600, 600},        {"lower edge to 594", 1024, 594, 595},
        {"lower edge down to 900", 1024, 900, 900},   {"lower edge to 595", 1024, 595, 595},
        {"side edge wider", 1144, 900, 900},          {"side edge narrower", 904, 900, 900},
        {"corner wider and lower", 1300, 1000, 1000}, {"corner narrower and lower", 974, 300, 595},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.resize(c.width, c.height);
        EXPECT_EQ(w.width(), 1024);
        EXPECT_EQ(w.height(), c.expectedHeight);
    }
}

} // namespace

#include "MainMenuTest.moc"
