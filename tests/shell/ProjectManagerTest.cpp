// The project manager and the GUI state: the single instance, the tabs during runs, pausing and
// resuming from any thread, the dialog openers, the reference list and the manual.

#include "DocViewTestKit.h"

#include "AppPaths.h"

#include "CException.h"
#include "CGuiState.h"
#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TDeviceListModel.h"
#include "TDocument.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

namespace {

// Drives the project manager singleton from both sides: calls made with no main window, which
// change nothing, and calls made once a TfrmMain exists, which take effect in that window's tabs,
// timer, dialogs and menu. Tests reach the manager through getInstance() and build the window
// themselves where they need one. The outside world is replaced by hooks in mainWindowServices(),
// lambdas that record or throw, and by the message boxes collected in ui. Because the instance is
// static and outlives a test object, teardown destroys it, so the busy flag and GUI state of one
// test cannot reach the next.
class ProjectManagerTest : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        // The base goes first, so that an instance created again during its teardown would still
        // be destroyed by the next line.
        MainWindowFixture::TearDown();
        SProjectManager::destroyInstance();
    }
};

} // namespace

TEST_F(ProjectManagerTest, SingleInstanceWithItsGuiState)
{
    // Start from no instance at all, whatever the fixture's setup has already created.
    SProjectManager::destroyInstance();
    EXPECT_FALSE(SProjectManager::hasInstance());
    SProjectManager* pm = SProjectManager::getInstance();
    EXPECT_EQ(SProjectManager::getInstance(), pm);
    ASSERT_NE(pm->getGuiState(), nullptr);
    EXPECT_EQ(pm->getGuiState()->getState(), 0);
    EXPECT_EQ(pm->getGuiState()->workingFolder, QDir::currentPath() + "/");
    EXPECT_FALSE(pm->isPageBusy());
    // Both values leave their defaults here, so the checks below can tell a fresh instance from
    // the old one. Comparing pointers would not do: the allocator may hand out the same address
    // again.
    pm->setPageBusy(true);
    pm->getGuiState()->setState(CGuiState::STATE_BUSY);
    SProjectManager::destroyInstance();
    EXPECT_FALSE(SProjectManager::hasInstance());
    EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy()) << "a new instance starts afresh";
    EXPECT_EQ(SProjectManager::getInstance()->getGuiState()->getState(), 0);
}

TEST_F(ProjectManagerTest, GuiStateReadsItsFoldersFromTheSettings)
{
    // One folder has a value and one key is present but empty; the update and reference folders
    // are not set here and fall back to the program folder as well.
    program.writeSettings("[Programm]\r\nVerzeichnis=/opt/data/\r\nDatVerzeichnis=\r\n"
                          "[Init]\r\nNewDirectoryStructure=1\r\n");
    // The order matters: the text must be written before the file is opened, and the file opened
    // before CGuiState is constructed, since its constructor is what reads the folders.
    openStaticIniFile();
    CGuiState state;
    EXPECT_EQ(state.programFolder, "/opt/data/");
    EXPECT_EQ(state.datFolder, program.path()) << "empty means the program folder";
    EXPECT_EQ(state.updateFolder, program.path());
    EXPECT_EQ(state.refFolder, program.path());
    EXPECT_EQ(state.newDirectoryStructure, 1);
}

TEST_F(ProjectManagerTest, WithoutMainWindowNothingIsForwarded)
{
    ASSERT_EQ(SProjectManager::getInstance()->mainWindow(), nullptr);
    // The refused state is not remembered either: after asking for PAUSED the manager still
    // reports INIT.
    EXPECT_FALSE(SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED));
    EXPECT_EQ(SProjectManager::getInstance()->getCommunicationState(), COMM_STATE_INIT);
    EXPECT_FALSE(SProjectManager::getInstance()->isSelectedDeviceOff());
}

TEST_F(ProjectManagerTest, TabsDuringRuns)
{
    TfrmMain w;
    const QList<QWidget*> vireo = {w.tsConnection, w.tsDevice, w.tsJustieren, w.tsDataLogger, w.tsParameter, w.tsMixer};
    // Puts the same six tabs back before each case, so that tabs hidden by one case do not count
    // in the next.
    auto showVireo = [&] {
        for (QWidget* page : w.pageSetAll)
            w.setPageTabVisible(page, vireo.contains(page));
    };
    struct Case {
        bool visible;
        int project;
        QList<QWidget*> expected;
    };
    // Hiding for project 0 or 1 leaves the device tab and that run's own tab; 2 and -1 hide
    // nothing. The expected lists follow the order visiblePages() returns, in which the mixer
    // comes third, not the order of the list above.
    const Case cases[] = {
        {false, 0, {w.tsDevice, w.tsDataLogger}},
        {false, 1, {w.tsDevice, w.tsMixer}},
        {false, 2, {w.tsConnection, w.tsDevice, w.tsMixer, w.tsJustieren, w.tsDataLogger, w.tsParameter}},
        {false, -1, {w.tsConnection, w.tsDevice, w.tsMixer, w.tsJustieren, w.tsDataLogger, w.tsParameter}},
    };
    for (const Case& c : cases) {
        showVireo();
        SProjectManager::getInstance()->setTabsVisible(c.visible, c.project);
        EXPECT_EQ(w.visiblePages(), c.expected) << c.project;
    }
    // Showing again after a data-logger run.
    for (QWidget* page : w.pageSetAll)
        w.setPageTabVisible(page, page == w.tsDataLogger);
    SProjectManager::getInstance()->setTabsVisible(true, 0);
    // Five tabs come back but not tsDevice, which the loop above had hidden: showing does not
    // touch the device tab.
    EXPECT_EQ(w.visiblePages(),
              (QList<QWidget*>{w.tsConnection, w.tsMixer, w.tsJustieren, w.tsDataLogger, w.tsParameter}));
}

TEST_F(ProjectManagerTest, CommunicationStateFromAWorkerThreadRunsInTheGuiThread)
{
    TfrmMain w;
    EXPECT_TRUE(SProjectManager::getInstance()->setCommunicationState(COMM_STATE_POLLING));
    EXPECT_EQ(SProjectManager::getInstance()->getCommunicationState(), COMM_STATE_POLLING);
    // Stopped, the communication timer is off; the pause from the worker starts it again, which a
    // timer only does in its own thread.
    EXPECT_TRUE(SProjectManager::getInstance()->setCommunicationState(COMM_STATE_STOPPED));
    ASSERT_FALSE(w.TimerCommunication->isActive());

    // Atomic because the worker writes them while this thread polls. done is set last, so once the
    // loop sees it, result and seen are final.
    std::atomic<bool> done{false};
    std::atomic<bool> result{false};
    std::atomic<int> seen{-1};
    QThread* worker = QThread::create([&] {
        result = SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED);
        seen = SProjectManager::getInstance()->getCommunicationState();
        done = true;
    });
    worker->start();
    // This thread has to keep handling events, because the worker's call is carried out here.
    // Going straight to worker->wait() would block the very thread that the worker is waiting for.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // done is set inside the worker's function, so the thread may still be finishing; destroying a
    // QThread that is still running aborts the program.
    worker->wait();
    delete worker;
    EXPECT_TRUE(result);
    EXPECT_EQ(seen, COMM_STATE_PAUSED);
    EXPECT_TRUE(w.TimerCommunication->isActive()) << "the change ran in the GUI thread";
}

// A dialog whose run fails.
class TFailingDialog : public QDialog
{
public:
    using QDialog::QDialog;
    // Throws before any event loop starts, so this dialog needs no timer to close it.
    int exec() override { throw CExceptions("broken", "TDialog", "TDialog", 1); }
};

TEST_F(ProjectManagerTest, DialogOpenersResumePollingAlsoWhenTheDialogFails)
{
    using Opener = void (SProjectManager::*)(const QString&);
    const struct {
        Opener open;
        const char* dialogClass;
    } openers[] = {{&SProjectManager::showBusAddressDialog, "TInputValidatorBox"},
                   {&SProjectManager::showTagNameDialog, "TFormChangeTagName"}};
    SProjectManager* pm = SProjectManager::getInstance();
    // Without a main window there is nothing to show a dialog over: only the polling is resumed.
    for (const auto& o : openers) {
        SCOPED_TRACE(o.dialogClass);
        (pm->*o.open)(QString());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    TfrmMain w;
    for (const auto& o : openers) {
        SCOPED_TRACE(o.dialogClass);
        // The dialog is shown over the main window, and deleted once closed; the polling is resumed.
        QPointer<QWidget> shown;
        QString shownClass;
        QWidget* owner = nullptr;
        // The opener blocks in the dialog's own event loop. The timer is queued beforehand, fires
        // inside that loop and closes the dialog; without it the test would hang.
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget();
            if (!shown)
                return;
            shownClass = QString::fromLatin1(shown->metaObject()->className());
            // Taken while the dialog lives, as it is deleted by the time the opener returns.
            owner = shown->parentWidget();
            shown->close();
        });
        // Paused first, so that POLLING afterwards can only come from the opener.
        pm->setCommunicationState(COMM_STATE_PAUSED);
        (pm->*o.open)(QString());
        EXPECT_EQ(shownClass, QString::fromLatin1(o.dialogClass));
        EXPECT_EQ(owner, &w);
        // QPointer turns null when its object is destroyed. It would also be null had no dialog
        // appeared, which the class name check above rules out.
        EXPECT_TRUE(shown.isNull()) << "the dialog is deleted";
        EXPECT_EQ(pm->getCommunicationState(), COMM_STATE_POLLING);
    }

    // A dialog that fails: the error passes on, the polling is resumed all the same, the dialog is gone.
    QPointer<QDialog> failing = new TFailingDialog(&w);
    pm->setCommunicationState(COMM_STATE_PAUSED);
    // The call takes over the dialog and deletes it on the error path too. Its parent w is still
    // alive, so the null pointer below cannot be the parent's doing.
    EXPECT_THROW(pm->runDialogThenResumePolling(failing), CExceptions);
    EXPECT_EQ(pm->getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_TRUE(failing.isNull());
}

TEST_F(ProjectManagerTest, SelectedDeviceOffAsksTheListForTheSelectedRow)
{
    TfrmMain w;
    w.DeviceList->setDevices({{"40000003", 3, enumDeviceType::Vireo4, false},
                              {"40000005", 5, enumDeviceType::Vireo5, true},
                              {"40000007", 7, enumDeviceType::Vireo6, true}});
    // The grid's current row (40000005, on) and selectedSerial (40000003, off) disagree on
    // purpose, and are swapped below, so each answer shows which of the two was asked.
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(1, 0));
    w.selectedSerial = "40000003";
    EXPECT_TRUE(SProjectManager::getInstance()->isSelectedDeviceOff()) << "the grid's current row does not count";
    w.selectedSerial = "40000005";
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 0));
    EXPECT_FALSE(SProjectManager::getInstance()->isSelectedDeviceOff());
    // The polling's mark ("on-", "on ") is a row that is on, whatever its text.
    w.DeviceList->togglePolledMarker("40000005");
    EXPECT_FALSE(SProjectManager::getInstance()->isSelectedDeviceOff());
    w.DeviceList->setOn("40000005", false);
    EXPECT_TRUE(SProjectManager::getInstance()->isSelectedDeviceOff());
    // No instrument selected, or one that is gone: nothing is off.
    for (const char* serial : {"", "40000009"}) {
        // Neither the empty serial nor 40000009 matches a row, and the answer is false rather than
        // an error.
        w.selectedSerial = serial;
        EXPECT_FALSE(SProjectManager::getInstance()->isSelectedDeviceOff()) << serial;
    }
}

TEST_F(ProjectManagerTest, AddToReferenceList)
{
    // Stands in for the reference list; the hooks below hold it by reference, so the test sees
    // each addition.
    QStringList listed = {"111111"};
    mainWindowServices().createRefDeviceList = [] { return new TDocument; };
    mainWindowServices().refDeviceListContains = [&](TDocument*, const QString& s) { return listed.contains(s); };
    mainWindowServices().addToRefDeviceList = [&](TDocument*, const QString& s) { listed.append(s); };
    TfrmMain w;
    SProjectManager* pm = SProjectManager::getInstance();

    // An empty serial ends quietly, with neither a message nor an entry.
    pm->addToReferenceList(QString());
    EXPECT_TRUE(ui.messageBoxes().isEmpty());

    pm->addToReferenceList("111111");
    EXPECT_EQ(listed, QStringList{"111111"}) << "not added twice";
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, SLanguageManager::getText(120));
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(121));

    // Cleared before each step, so that the count of one covers that call alone.
    ui.clear();
    pm->addToReferenceList("222222");
    EXPECT_EQ(listed, (QStringList{"111111", "222222"}));
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, SLanguageManager::getText(771));
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(164));

    ui.clear();
    // Replaced after the window was built and still used by the next call. The refusal does not
    // escape: it becomes message 772, without the "disk full" text.
    mainWindowServices().addToRefDeviceList = [](TDocument*, const QString&) { throw CRefusal("disk full"); };
    pm->addToReferenceList("333333");
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, SLanguageManager::getText(772));
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(91));
}

TEST_F(ProjectManagerTest, MissingManualShowsTheSystemMessage)
{
    // Relies on no file with the name given by text 1177 lying beside the test program. No main
    // window is needed for the message.
    SProjectManager::getInstance()->openManual();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    // The message names the file that is missing.
    EXPECT_EQ(ui.messageBoxes()[0].text,
              getSystemErrorText(ENOENT) + QLatin1Char('\n') +
                  QDir::toNativeSeparators(
                      QFileInfo(getFilePath(platform::programFilePath()) + SLanguageManager::getText(1177))
                          .absoluteFilePath()));
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(596));
    EXPECT_EQ(ui.messageBoxes()[0].icon, platform::MsgIcon::Error);
}

TEST_F(ProjectManagerTest, ToggleSerialMonitor)
{
    QList<bool> calls;
    mainWindowServices().setSerialMonitorsVisible = [&](bool visible) { calls.append(visible); };
    TfrmMain w;
    SProjectManager::getInstance()->toggleSerialMonitor();
    EXPECT_TRUE(w.MenuItemExtras_ShowSerialMonitor->isChecked());
    SProjectManager::getInstance()->toggleSerialMonitor();
    EXPECT_FALSE(w.MenuItemExtras_ShowSerialMonitor->isChecked());
    // Comparing the whole list also catches a toggle that reaches the hook twice, which the check
    // mark alone would not show.
    EXPECT_EQ(calls, (QList<bool>{true, false}));
}
