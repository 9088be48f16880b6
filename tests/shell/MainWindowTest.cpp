// The main window shell: start state, tab frames, status bar templates, the communication state
// setter, closing, destruction order and the handler of uncaught errors.

#include "DocViewTestKit.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include "CDeviceContainer.h"
#include "CDeviceFactory.h"
#include "CException.h"
#include "CGuiState.h"
#include "CInterface.h"
#include "ExceptionsForm.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TApplication.h"
#include "TBaseFrame.h"
#include "TestRecorderFrame.h"
#include "deviceNew.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class TTestTabFrame : public TBaseFrame
{
public:
    TTestTabFrame(QWidget* page, TDocument* doc) : TBaseFrame(page) { Document = doc; }
    QString GetTitle() override { return QStringLiteral("test"); }
    void SetLanguageTexts() override { ++languageCalls; }
    int languageCalls = 0;
};

class TTrackedDocument : public TTextDocument
{
public:
    // The destructor writes through this pointer, so the flag must outlive the document.
    explicit TTrackedDocument(bool* deleted) : m_deleted(deleted) {}
    ~TTrackedDocument() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

// Closes the next modal window as soon as it shows and keeps what it showed.
struct ModalCatcher {
    QString className;
    QString message;
    QString details;
    // Call this before the code that opens the modal window, since that code blocks until the
    // window is closed. The timers capture this object, so it must live until the window has been
    // caught.
    void arm()
    {
        QTimer::singleShot(0, [this] { poll(); });
    }
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // The timer may fire in an event loop that runs before the window is up, so it looks
            // again every 5 ms until there is a modal window.
            QTimer::singleShot(5, [this] { poll(); });
            return;
        }
        // The class name is kept for whatever window is modal, so a test can tell when the wrong
        // one appeared; message and details stay empty unless it is the error window.
        className = modal->metaObject()->className();
        if (auto* form = qobject_cast<TfrmExceptionsForm*>(modal)) {
            message = form->m_txtMessage->toPlainText();
            details = form->m_txtDetails->toPlainText();
        }
        // Closing ends the modal loop and lets the blocked call in the test return.
        modal->close();
    }
};

// The external reference instrument of the container, made by the test: its object notes the moment
// it is deleted, which is the moment the container goes.
class TGoneNotingDevice : public CDeviceNew
{
public:
    // The callback runs inside the destructor, so whatever it captures by reference must still
    // exist when the container deletes its devices.
    explicit TGoneNotingDevice(std::function<void()> onGone) : m_onGone(std::move(onGone)) {}
    ~TGoneNotingDevice() override { m_onGone(); }

    // The overrides from here on give neutral answers; the tests use this device for its type and
    // for the moment of its deletion.
    bool changeModbusAddress(int) override { return false; }
    bool setValueAsString(enumOrderID, const QString&, bool) override { return false; }
    bool setValueAsFloat(enumOrderID, double, bool) override { return false; }
    void showMultiSample() override {}
    bool isFunctionSelected(int) override { return false; }
    int getValueAsInt(enumOrderID, bool) override { return 0; }
    double getValueAsFloat(enumOrderID, bool) override { return 0; }
    QStringList getValueList(enumOrderID, bool) override { return {}; }
    TLutValues sendLUT(enumOrderID, int) override { return {}; }
    bool writeValue(enumOrderID, const QString&, bool) override { return false; }
    bool writeValueAtAddress(const QString&, quint16, enumCastType, bool) override { return false; }
    void receiveLUT(enumOrderID, TLutValues*, int) override {}
    bool softReset() override { return false; }
    enumDeviceType getTypeNumber() override { return enumDeviceType::ExternalReference; }

private:
    std::function<void()> m_onGone;
};

// A port table entry that no listed instrument uses: the next closing of the unused ports removes it.
const QString kStalePort = QStringLiteral("COM250");

void addStalePortEntry()
{
    // The table is shared by the whole process, so it is touched only while its lock is held.
    // Indexing creates the entry, or resets one that is already there, to a default handle count.
    std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
    CInterface::getUsedPorts()[kStalePort] = THandleCount();
}

bool stalePortEntryLeft()
{
    std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
    return CInterface::getUsedPorts().count(kStalePort) == 1;
}

using MainWindowTest = MainWindowFixture;

// Counts the events of one type that reach a widget.
class TEventCounter : public QObject
{
public:
    TEventCounter(QObject* watched, QEvent::Type type, int* count) : m_type(type), m_count(count)
    {
        // The counter sees the events before the widget does. It must be created after the events
        // that should not count, as it starts counting at once.
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        // False passes the event on, so the widget behaves as if nobody were counting.
        return false;
    }

private:
    QEvent::Type m_type;
    int* m_count;
};

} // namespace

TEST_F(MainWindowTest, StartsWithOnlyTheConnectionTabAndThePortChoice)
{
    // The window makes its frames in its constructor, so the factories have to be in place before
    // it is created.
    TMainWindowServices& services = mainWindowServices();
    for (TMainWindowServices::TFrameFactory* factory : {&services.createLUTBaseFrame, &services.createDataloggerFrame,
                                                        &services.createParameterFrame, &services.createMixFrame})
        *factory = [](QWidget* page, IBus&) -> TBaseFrame* { return new TTestTabFrame(page, nullptr); };
    TfrmMain w;
    EXPECT_EQ(SProjectManager::getInstance()->mainWindow(), &w);
    EXPECT_EQ(w.visiblePages(), QList<QWidget*>{w.tsConnection});
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsConnection);
    EXPECT_EQ(w.pcCtrl->count(), 9);
    // The index is the port number less one: index 0 is COM1, 99 is COM100 and 255 is COM256.
    ASSERT_EQ(w.cboComPort->count(), 256);
    EXPECT_EQ(w.cboComPort->itemText(0), "COM1");
    EXPECT_EQ(w.cboComPort->itemText(99), "COM100");
    EXPECT_EQ(w.cboComPort->itemText(255), "COM256");
    EXPECT_EQ(w.cboComPort->currentIndex(), 1) << "the constructor selects the second port";
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_INIT);
    // The constructor leaves the timer off; showing the window starts it, as checked below with an
    // interval of 50 ms.
    EXPECT_FALSE(w.TimerCommunication->isActive());
    EXPECT_EQ(SProjectManager::getInstance()->getGuiState()->getState(), 0);
    EXPECT_EQ(w.StringGridDeviceConnections->model()->rowCount(), 0);
    EXPECT_EQ(w.StringGridDeviceConnections->model()->columnCount(), 13);
    EXPECT_TRUE(w.statusPanelText(0).isEmpty());

    const struct {
        TBaseFrame* frame;
        QWidget* page;
    } frames[] = {{w.LUTBaseFrame, w.tsJustieren},
                  {w.DataloggerFrame, w.tsDataLogger},
                  {w.ParameterFrame, w.tsParameter},
                  {w.MixFrame, w.tsMixer}};
    for (const auto& f : frames) {
        ASSERT_NE(f.frame, nullptr);
        EXPECT_TRUE(w.pcCtrl->isTabEnabled(w.pcCtrl->indexOf(f.page)));
        EXPECT_EQ(f.frame->parentWidget(), f.page);
        // isVisibleTo asks whether the frame would show if its page did. Plain isVisible would be
        // false here anyway, because the window has not been shown yet, and would prove nothing.
        EXPECT_FALSE(f.frame->isVisibleTo(f.page));
        EXPECT_EQ(f.frame->pos(), QPoint(0, 0));
    }

    w.show();
    // The same box stood at index 1 before show(), so it is showing the window, not building it,
    // that applies the settings.
    EXPECT_EQ(w.cboComPort->currentIndex(), -1) << "no settings file: no port chosen";
    EXPECT_TRUE(w.TimerCommunication->isActive());
    EXPECT_EQ(w.TimerCommunication->interval(), 50);
    EXPECT_EQ(w.pcCtrl->tabText(w.pcCtrl->indexOf(w.tsConnection)), SLanguageManager::getText(2));
    EXPECT_EQ(w.pcCtrl->tabText(w.pcCtrl->indexOf(w.tsMixer)), SLanguageManager::getText(1058));
    EXPECT_TRUE(w.StringGridDeviceConnections->horizontalHeader()->isVisible());
    EXPECT_EQ(w.StringGridDeviceConnections->model()->headerData(2, Qt::Horizontal).toString(),
              SLanguageManager::getText(35));
    EXPECT_EQ(w.visiblePages(), QList<QWidget*>{w.tsConnection});
}

TEST_F(MainWindowTest, FramesComeFromTheSubsystemsWhenTheyProvideThem)
{
    TTestTabFrame* made = nullptr;
    mainWindowServices().createDataloggerFrame = [&](QWidget* page, IBus&) {
        made = new TTestTabFrame(page, nullptr);
        return made;
    };
    TfrmMain w;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(w.DataloggerFrame, made);
    EXPECT_EQ(made->parentWidget(), w.tsDataLogger);
    EXPECT_FALSE(made->isVisibleTo(w.tsDataLogger));
    w.setLanguageTexts();
    // Exactly one call also means that the constructor did not set the frame's texts itself.
    EXPECT_EQ(made->languageCalls, 1) << "each frame sets its own texts";
}

TEST_F(MainWindowTest, StatusTemplatesAreFilledAndFollowTheLanguage)
{
    TfrmMain w;
    SLanguageManager::setLanguage("DE");
    w.setStatusText(1, "Found %s and %s!", {textNo(123), textNo(146)});
    const QString de = "Found " + SLanguageManager::getText(123) + " and " + SLanguageManager::getText(146) + "!";
    EXPECT_EQ(w.statusPanelText(1), de);

    SLanguageManager::setLanguage("EN");
    w.setLanguageTexts();
    const QString en = "Found " + SLanguageManager::getText(123) + " and " + SLanguageManager::getText(146) + "!";
    // No new setStatusText call was made after the switch, so the window must have kept the
    // template and the text numbers and filled them again.
    EXPECT_EQ(w.statusPanelText(1), en);
    // If both languages gave the same words, the check above would pass without any refill.
    EXPECT_NE(de, en);

    struct Case {
        QString tmpl;
        QList<TTextNo> numbers;
        QString expected;
    };
    // Markers are filled from left to right. In "a %s b" with texts 121 and 146 only 121 finds a
    // place and 146 is dropped. "100%% %s." goes through formatting, so the doubled percent sign
    // becomes one, whereas a template without numbers is not formatted and keeps its %s.
    const Case cases[] = {
        {"COM3 %s", {}, "COM3 %s"},                            // no numbers: as it stands
        {"%s", {textNo(121)}, SLanguageManager::getText(121)}, // one marker
        {"a %s b",
         {textNo(121), textNo(146)},
         "a " + SLanguageManager::getText(121) + " b"},                               // more numbers than markers
        {"100%% %s.", {textNo(121)}, "100% " + SLanguageManager::getText(121) + "."}, // a formatted piece
        {"", {textNo(121)}, ""},
    };
    for (const Case& c : cases) {
        w.setStatusText(0, c.tmpl, c.numbers);
        EXPECT_EQ(w.statusPanelText(0), c.expected) << c.tmpl.toStdString();
    }
    w.setStatusText(2, "ignored", {});
    EXPECT_EQ(w.statusPanelText(1), en) << "only panels 0 and 1 exist";

    SProjectManager::getInstance()->setStatusText(0, "Searching %s");
    EXPECT_EQ(w.statusPanelText(0), "Searching %s");
    // The language is set for the whole process, so it is put back to the German the test began
    // with.
    SLanguageManager::setLanguage("DE");
}

TEST_F(MainWindowTest, CommunicationStateSetter)
{
    // The frame reports a running log only for the value 1, so 2 means no run. The lambdas capture
    // the variable by reference, which lets the test start a run later without building a new
    // window.
    int runState = 2;
    mainWindowServices().createDataloggerFrame = [&](QWidget* page, IBus&) -> TBaseFrame* {
        auto* frame = new testsupport::TestRecorderFrame(page);
        frame->holds = [&] { return runState == 1; };
        return frame;
    };
    TfrmMain w;

    struct Case {
        int state;
        bool accepted;
        bool timerOn;
    };
    // The order of the rows matters: each state must differ from the one before, because setting
    // the same state again does nothing and would leave the stale port in place.
    const Case cases[] = {
        {COMM_STATE_PAUSED, true, true},
        {COMM_STATE_SEARCH, true, true},
        {COMM_STATE_POLLING, true, true},
        {COMM_STATE_STOPPED, true, false},
        {-1, true, false},
        {2, true, false},
        {12, true, false},
        {COMM_STATE_INIT, true, false},
    };
    for (const Case& c : cases) {
        // Added anew for each row, since an accepted change removes it.
        addStalePortEntry();
        EXPECT_EQ(w.setCommunicationState(c.state), c.accepted) << c.state;
        EXPECT_EQ(w.getCommunicationState(), c.state);
        EXPECT_EQ(w.TimerCommunication->isActive(), c.timerOn) << c.state;
        EXPECT_FALSE(stalePortEntryLeft()) << c.state << ": every change closes the unused ports";
    }

    w.setCommunicationState(COMM_STATE_PAUSED);
    // The accepted values are not one plain range: -1 and 12 were taken above, while -2, 10 and 13
    // are refused. A refusal must leave state, timer and port table as they were.
    for (int refused : {10, 13, -2, 100}) {
        addStalePortEntry();
        EXPECT_FALSE(w.setCommunicationState(refused)) << refused;
        EXPECT_EQ(w.getCommunicationState(), COMM_STATE_PAUSED);
        EXPECT_TRUE(w.TimerCommunication->isActive());
        EXPECT_TRUE(stalePortEntryLeft()) << refused;
    }

    // The same state again touches nothing.
    w.TimerCommunication->stop();
    addStalePortEntry();
    EXPECT_TRUE(w.setCommunicationState(COMM_STATE_PAUSED));
    EXPECT_FALSE(w.TimerCommunication->isActive());
    EXPECT_TRUE(stalePortEntryLeft());
    // The stale entry is still in the shared table after the call that did nothing, so it is
    // removed here.
    CDeviceContainer::getInstance()->closeUnusedPorts();

    // Polling during a data-logger run keeps the timer off; pausing switches it on.
    runState = 1;
    // This is a real change from paused to polling. It is accepted although the timer stays off,
    // so the return value does not tell whether the timer runs.
    EXPECT_TRUE(w.setCommunicationState(COMM_STATE_POLLING));
    EXPECT_FALSE(w.TimerCommunication->isActive());
    EXPECT_TRUE(w.setCommunicationState(COMM_STATE_PAUSED));
    EXPECT_TRUE(w.TimerCommunication->isActive());
}

TEST_F(MainWindowTest, RefusedCloseKeepsTheWindowAndItsPollingState)
{
    // Declared before the window, so they are destroyed after it; the frames hold plain pointers
    // to them.
    TTextDocument lookupDoc, loggerDoc;
    lookupDoc.SetFile(program.file("lookup.txd"));
    loggerDoc.SetFile(program.file("logger.txd"));
    mainWindowServices().createLUTBaseFrame = [&](QWidget* page, IBus&) { return new TTestTabFrame(page, &lookupDoc); };
    mainWindowServices().createDataloggerFrame = [&](QWidget* page, IBus&) {
        return new TTestTabFrame(page, &loggerDoc);
    };
    TfrmMain w;
    QSignalSpy closed(&w, &TfrmMain::closed);
    // The container is shared, so an abort request left from earlier would make the check after
    // the refused close pass by itself.
    CDeviceContainer::getInstance()->clearAbortRequest();
    w.show();
    w.setCommunicationState(COMM_STATE_POLLING);
    lookupDoc.SetModified(true);
    loggerDoc.SetModified(true);

    // The answers are used in the order queued: Cancel for the lookup document, then No for the
    // logger document. The first Cancel already refuses the close, but the second frame is still
    // asked.
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    ui.queueAnswer(platform::MsgAnswer::No);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ui.messageBoxes().size(), 2) << "both frames are asked";
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_TRUE(CDeviceContainer::getInstance()->isAbortRequested()) << "a running search is told to stop";
    EXPECT_TRUE(lookupDoc.IsModified()) << "Cancel keeps the changes";
    EXPECT_FALSE(QFile::exists(program.settingsFile())) << "a refused close writes no settings";
    EXPECT_EQ(closed.count(), 0) << "a refused close does not end the program";

    ui.queueAnswer(platform::MsgAnswer::Yes);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(QFile::exists(program.file("lookup.txd"))) << "Yes saved the changes";
    // An accepted close ends in the paused state, while the refused one above left polling as it
    // was.
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_PAUSED);
    EXPECT_TRUE(program.readSettings().contains("[Programm]"));
    EXPECT_EQ(closed.count(), 1) << "the program ends with its window";
}

// The window brings itself to the front when it is active again after it was not, but never over an
// open menu: a menu hidden under the window would take the user's next click as a choice of an item
// the user never saw.
TEST_F(MainWindowTest, TheWindowComesToTheFrontAgainButNeverOverAnOpenMenu)
{
    TfrmMain w;
    QWidget other;
    w.show();
    other.show();
    // the test gives the ticks itself
    w.TimerCommunication->stop();
    int raised = 0;
    // Raising a widget sends it a ZOrderChange event, so the count stands for the number of times
    // the window was brought to the front.
    TEventCounter counter(&w, QEvent::ZOrderChange, &raised);
    QApplication::setActiveWindow(&other);
    // This tick lets the window notice that it is inactive. Without it the later activation would
    // not be a return to the front.
    w.TimerCommunicationTimer();
    ASSERT_FALSE(w.isActiveWindow());

    // The click that activates the window opens the device list's menu.
    QApplication::setActiveWindow(&w);
    // popup() returns at once, unlike exec(), so the test can give ticks while the menu is open.
    w.pmStringGridDevice->popup(w.mapToGlobal(QPoint(100, 300)));
    ASSERT_TRUE(w.isActiveWindow());
    ASSERT_EQ(QApplication::activePopupWidget(), w.pmStringGridDevice);
    // The ticks under the open menu must not use up the pending raise, which is still expected
    // once the menu has closed.
    for (int tick = 0; tick < 3; ++tick)
        w.TimerCommunicationTimer();
    EXPECT_EQ(raised, 0) << "raised over the open menu";
    EXPECT_TRUE(w.pmStringGridDevice->isVisible());

    // Once the menu has closed the window comes to the front as before, once.
    w.pmStringGridDevice->hide();
    w.TimerCommunicationTimer();
    // The second tick shows that the raise happens once per return and not on every tick.
    w.TimerCommunicationTimer();
    EXPECT_EQ(raised, 1);
}

TEST_F(MainWindowTest, CloseWhoseSaveFailsShowsTheErrorAndKeepsTheWindow)
{
    TTextDocument lookupDoc;
    // The folder does not exist, so the save that follows the answer Yes has to fail.
    lookupDoc.SetFile(program.file("no/such/folder/lookup.txd"));
    mainWindowServices().createLUTBaseFrame = [&](QWidget* page, IBus&) { return new TTestTabFrame(page, &lookupDoc); };
    TfrmMain w;
    w.show();
    lookupDoc.SetModified(true);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ModalCatcher catcher;
    // Armed before close(), which blocks in the error window until the catcher closes it.
    catcher.arm();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(catcher.className, "TfrmExceptionsForm");
    EXPECT_TRUE(w.isVisible());
    // The document stays marked as changed, so the next close asks about it again.
    EXPECT_TRUE(lookupDoc.IsModified());
}

TEST_F(MainWindowTest, DestructionOrder)
{
    // These records are declared outside the window's block because the destructors started by the
    // end of that block write to them.
    QStringList order;
    bool listDeleted = false;
    QVector<QString> deletedViews;
    TTrackedDocument* list = nullptr;
    mainWindowServices().createRefDeviceList = [&] {
        list = new TTrackedDocument(&listDeleted);
        list->SetFile(program.file("References.RefInstr"));
        return list;
    };
    QStringList opened;
    mainWindowServices().openRefDeviceList = [&](TDocument*, const QString& file) {
        opened << file;
        return false;
    };
    // Registered before the first request for the external device, so that the container builds
    // the noting device for this type.
    CDeviceContainer::getInstance()->models().registerModel(
        enumDeviceType::ExternalReference, [&](int, CInterfaceSettings*, bool) -> CDeviceNew* {
            // The text is put together while the device is being deleted, so it captures what was
            // already gone or written at that moment.
            return new TGoneNotingDevice([&] {
                order << QStringLiteral("container, project manager %1, views %2, settings %3")
                             .arg(SProjectManager::hasInstance() ? "alive" : "gone")
                             .arg(deletedViews.size())
                             .arg(QFile::exists(program.settingsFile()) ? "written" : "missing");
            });
        });
    ASSERT_NE(CDeviceContainer::getInstance()->getExternDevice(), nullptr);
    bool previousCalled = false;
    // Installed before the window exists, so this is the handler the window must put back when it
    // goes. The one that was there before is kept and restored at the end of the test.
    const auto previous = TApplication::setExceptionHandler(
        [&](QObject*, std::exception_ptr) { previousCalled = true; });
    {
        TfrmMain w;
        EXPECT_EQ(opened, QStringList{program.file("References.RefInstr")}) << "the list opens its own file";
        ASSERT_EQ(w.RefDeviceListDoc, list);
        // With a view attached, the recorded "views 1" proves that the views were deleted before
        // the container.
        list->AddView(new TRecordingView(nullptr, &deletedViews, "list view"));
    }
    // Read as a sequence: settings written, views deleted and project manager destroyed, all
    // before the container deletes its device.
    EXPECT_EQ(order, QStringList{"container, project manager gone, views 1, settings written"});
    EXPECT_FALSE(CDeviceContainer::hasInstance());
    EXPECT_TRUE(listDeleted);
    // The old project manager is gone, so getInstance() makes a new one here, and that one knows
    // no window.
    EXPECT_EQ(SProjectManager::getInstance()->mainWindow(), nullptr);
    TApplication::handleException(nullptr, std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(previousCalled) << "the previous error handler is back";
    TApplication::setExceptionHandler(previous);
}

TEST_F(MainWindowTest, UncaughtErrorText)
{
    TfrmMain w;
    const QString head = SLanguageManager::getText(123);
    struct Case {
        QObject* sender;
        std::exception_ptr error;
        QString expected;
    };
    // The labels stay even where there is nothing to put after them. The class name comes without
    // its namespace, and a thrown int has neither class nor message, so both fields are empty. A
    // sender is given by its class, as in "Sender:TfrmMain".
    const Case cases[] = {
        {nullptr, std::make_exception_ptr(std::runtime_error("boom")),
         head + "\r\nClassName=runtime_error\r\nMsg=boom\r\nStack-Trace=\r\nSender="},
        {&w, std::make_exception_ptr(CExceptions("outer", "TX", "X", 1)),
         head + "\r\nClassName=CExceptions\r\nMsg=outer\r\nStack-Trace=\r\nSender=Sender:TfrmMain"},
        {nullptr, std::make_exception_ptr(42), head + "\r\nClassName=\r\nMsg=\r\nStack-Trace=\r\nSender="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfrmMain::uncaughtErrorText(c.sender, c.error), c.expected);
}

TEST_F(MainWindowTest, UncaughtErrorShowsTheErrorWindowEvenWhenOneIsOpen)
{
    TfrmMain w;
    TfrmExceptionsForm alreadyOpen(nullptr, CExceptions("earlier", "T", "T", 1));
    // Without an open, counted window the test would not show anything special: showCaught drops
    // an error in this situation, but an uncaught one must still appear.
    ASSERT_GE(TfrmExceptionsForm::getOpenCount(), 1);
    // The earlier form was never shown, so the modal window caught here is the one opened by the
    // handler.
    ModalCatcher catcher;
    catcher.arm();
    TApplication::handleException(w.cboComPort, std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_EQ(catcher.className, "TfrmExceptionsForm");
    EXPECT_TRUE(catcher.message.contains("Msg=boom")) << catcher.message.toStdString();
    EXPECT_TRUE(catcher.message.endsWith("(TfrmMain)")) << catcher.message.toStdString();
    EXPECT_TRUE(catcher.details.contains("Line: 555"));
    EXPECT_TRUE(catcher.details.contains("File: MainWindow"));
}
