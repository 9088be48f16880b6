// The main window's data-logger tab as the program wires it, against two Vireo instruments on the
// simulator: the frame that owns the project, its menu in the window's menu bar, the project tree
// with its menus and refusals, the file commands around a run, and opening a project file.

#include "DeviceListLine.h"

#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "ServedWait.h"
#include "TDataloggerFrame.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TProjectTreeView.h"
#include "TSetupRules.h"
#include "TViewLoggerContainer.h"
#include "TViewSetupChannel.h"
#include "TViewSetupSignal.h"
#include "TViewXSetup.h"
#include "TextFile.h"
#include "WiredProgram.h"
#include "deviceNew.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest/QTest>

using testsupport::waitUntilServed;

namespace {

// The two instruments of the tests. kFirst answers at bus address 3 and kSecond at 5, as the
// fixture's constructor sets them up. Later checks of registers and writes name the address, so
// the two have to change together.
const QString kFirst = QStringLiteral("40000003");
const QString kSecond = QStringLiteral("60000005");

// Looks the text up at each call, so an expectation follows the language that is current when the
// check runs, not the one at the start of the test.
QString t(int n) { return SLanguageManager::getText(n); }

// The class library's colour values of the channel colours.
constexpr std::int32_t kBlue = 0xFF0000, kGreen = 0x008000, kRed = 0x0000FF, kFuchsia = 0xFF00FF, kBlack = 0x000000,
                       kSilver = 0xC0C0C0, kPurple = 0x800080, kLime = 0x00FF00;

// Every test starts from a window of its own with two simulated instruments and an empty logger
// project. The accessors below ask the window anew at each call instead of keeping pointers,
// because opening a project file replaces the project and its tree.
class DataloggerTab : public devicelisttest::DeviceListLine
{
protected:
    // The order matters. The instruments and their saved sections exist before the window starts,
    // and the wiring needs the window. Clicking row 0 makes kFirst the selected instrument, which
    // later tests rely on. The recorded messages are cleared last, so that a test's count of zero
    // speaks of its own actions.
    DataloggerTab()
    {
        parts = testsupport::wireProgramAfresh(host());
        addMovingInstrument(QStringLiteral("4.4.12"), 3, kFirst);
        addMovingInstrument(QStringLiteral("6.0.10"), 5, kSecond);
        saveSection(kFirst, 4, QStringLiteral("3"), QStringLiteral("1"));
        saveSection(kSecond, 6, QStringLiteral("5"), QStringLiteral("1"));
        startWindow();
        wireMainWindow(*window);
        clickRow(0, 3);
        window->setLanguageTexts();
        ui.clear();
    }

    // Gives null when the window holds no logger frame of this type. The helpers that follow
    // dereference the result unchecked, so the first test asserts it before it uses them.
    TDataloggerFrame *frame() const { return dynamic_cast<TDataloggerFrame *>(window->DataloggerFrame); }
    // A pointer taken from here is good until a project file is opened. Afterwards project() and
    // tree() return the new objects.
    TDocDataLoggerProject *project() const { return frame()->GetProject(); }
    TProjectTreeView *tree() const { return frame()->GetTree(); }
    QTreeWidget *treeWidget() const { return tree()->TreeView1; }
    // Null until the tree has been built, since topLevelItem(0) finds nothing in an empty widget.
    // Tests that add no channel call RebuildTree first.
    QTreeWidgetItem *root() const { return treeWidget()->topLevelItem(0); }

    // The user chooses a tab.
    void showTab(QWidget *page)
    {
        // The handler is called explicitly as well, so it also runs when the page is already the
        // current one. QTabWidget reports no change in that case.
        window->pcCtrl->setCurrentWidget(page);
        window->pcCtrlTabChange();
    }

    // The signal keys a channel may log, in catalogue order.
    static QStringList signalKeys()
    {
        // The catalogue also lists the placeholder key of a signal that is not yet saved. It is
        // taken out so that the indexes used by the tests stand for real signals.
        QStringList keys = IDTransformer.GetSignalNames();
        keys.removeAll(TProjectTreeView::kNewSignal);
        return keys;
    }

    // A channel of the tab's project with signals of the given colours (visible unless listed in
    // hidden), the tree rebuilt.
    TDocDataLogger *channelWith(const QString &serial, const QList<std::int32_t> &colours, QList<int> hidden = {})
    {
        // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns
        // a value.
        TDocDataLogger *channel = project()->AddChannel(serial);
        EXPECT_NE(channel, nullptr);
        const QStringList keys = signalKeys();
        for (int i = 0; i < colours.size(); ++i) {
            // The i-th colour goes to the i-th catalogue key. With colours {kBlue, kGreen} and
            // hidden {1}, the first key is blue and visible and the second green and hidden. The
            // list must not be longer than signalKeys().
            TSignalSetup *signal = channel->AddSignalByName(keys.at(i));
            signal->Colour = colours.at(i);
            signal->Visible = !hidden.contains(i);
        }
        // The signals were added straight to the project, so the tree needs a rebuild to get their
        // nodes. The rebuild also selects the last channel, and tests that trigger a menu command
        // right afterwards depend on that selection.
        tree()->RebuildTree();
        return channel;
    }

    bool anySetupViewShown() const
    {
        // isHidden() is used rather than isVisible(), because many tests never choose the logger
        // tab. A widget on a page that is not shown is not visible even when its own view has been
        // opened.
        return !tree()->SetupChannel()->isHidden() || !tree()->SetupSignal()->isHidden() ||
               !tree()->XSetup()->isHidden();
    }

    // The project's first child is the X-axis node, so channel 0 is child 1 and channel 1 is child
    // 2.
    QTreeWidgetItem *channelNode(int index) const { return root()->child(index + 1); }

    // A project file the tests do not need to read.
    QString fixtureProject() const { return folder.path() + QStringLiteral("Any.tprj"); }

    TProgramParts parts;
};

TEST_F(DataloggerTab, TheWiredTabShowsTheLoggerFrameAndMergesItsMenuWhileShown)
{
    ASSERT_NE(frame(), nullptr) << "the wiring made no data-logger frame";
    EXPECT_EQ(frame()->parentWidget(), window->tsDataLogger);
    EXPECT_TRUE(window->pcCtrl->isTabEnabled(window->pcCtrl->indexOf(window->tsDataLogger)));
    EXPECT_EQ(project()->GetChannelCount(), 0);
    EXPECT_EQ(frame()->GroupBox1a->title(), project()->GetPropertyText(QStringLiteral("FileNameExt")));

    QMenuBar *bar = window->menuBar();
    // The menu is looked for before the tab is chosen, while it is shown and after it is left.
    // Without the first look, a menu that was in the bar from the start would pass as merged.
    EXPECT_FALSE(bar->actions().contains(frame()->Datei1->menuAction()));
    showTab(window->tsDataLogger);
    EXPECT_TRUE(frame()->IsFrameVisible());
    EXPECT_FALSE(frame()->isHidden());
    ASSERT_TRUE(bar->actions().contains(frame()->Datei1->menuAction()));
    EXPECT_EQ(frame()->Datei1->title(), t(459));
    const QList<QAction *> items = frame()->Datei1->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), t(46));
    EXPECT_EQ(items[1]->text(), t(47));
    EXPECT_EQ(items[2]->text(), t(48));

    showTab(window->tsConnection);
    EXPECT_FALSE(frame()->IsFrameVisible());
    EXPECT_FALSE(bar->actions().contains(frame()->Datei1->menuAction())) << "the menu goes with the tab";
    // A depth of zero means that each hourglass begun during the two tab changes was also ended.
    EXPECT_EQ(ui.hourglassDepth(), 0);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

TEST_F(DataloggerTab, TheTitleKeepsTheLanguageItWasFirstAskedIn)
{
    // This first call fixes the title. The later call has to return the same text even though the
    // language has changed in between.
    const QString first = frame()->GetTitle();
    EXPECT_FALSE(first.isEmpty());
    // Switches to whichever of the two languages is not current, so the test works from either
    // one.
    SLanguageManager::setLanguage(SLanguageManager::getLanguage() == QStringLiteral("EN") ? QStringLiteral("DE")
                                                                                          : QStringLiteral("EN"));
    window->setLanguageTexts();
    // Shows that text 209 really differs between the languages. If both were equal, the comparison
    // of the titles that follows would prove nothing.
    EXPECT_NE(t(209), first) << "the languages give different titles";
    EXPECT_EQ(frame()->GetTitle(), first);
    // The language is shared by the whole process, so the test ends on a fixed one. The checks
    // above are EXPECTs, which do not return early, so this line is reached even when one of them
    // fails.
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

TEST_F(DataloggerTab, TheTabStaysHiddenWhileTheSelectedInstrumentIsOff)
{
    // kFirst is the instrument the fixture selected. The project manager is asked as well, to make
    // sure that the selected instrument is the one now off before the tab is tried.
    ASSERT_TRUE(window->DeviceList->setOn(kFirst, false));
    ASSERT_TRUE(SProjectManager::getInstance()->isSelectedDeviceOff());
    showTab(window->tsDataLogger);
    EXPECT_FALSE(frame()->IsFrameVisible());
    EXPECT_TRUE(frame()->isHidden());
    EXPECT_FALSE(frame()->IsMenuMerged());
    EXPECT_EQ(ui.hourglassDepth(), 0) << "the cursor is given back";
}

TEST_F(DataloggerTab, TheTreeShowsTheProjectWithItsStateImagesAndSelectsTheLastChannel)
{
    // Without channels: the project and its X-axis node, nothing selected.
    tree()->RebuildTree();
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(treeWidget()->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), t(409));
    EXPECT_EQ(root()->data(0, TProjectTreeView::StateImageRole).toInt(), 3);
    ASSERT_EQ(root()->childCount(), 1);
    EXPECT_EQ(root()->child(0)->text(0), t(410));
    EXPECT_EQ(treeWidget()->currentItem(), nullptr);

    // Channel 1 on with a visible and a hidden signal, channel 2 off with a visible one.
    channelWith(kFirst, {kBlue, kGreen}, {1});
    TDocDataLogger *off = channelWith(kSecond, {kRed});
    // The property is changed behind the tree's back, hence the second rebuild.
    off->SetPropertyByName(QStringLiteral("ChannelOnOff"), false);
    tree()->RebuildTree();

    ASSERT_EQ(root()->childCount(), 3);
    const QStringList keys = signalKeys();
    struct Node {
        QTreeWidgetItem *node;
        QString text;
        int image;
    };
    // Image 1 stands for on and 2 for off or hidden. The last row is the special case: the signal
    // itself is visible, yet it shows 2 because its channel is off.
    const Node nodes[] = {
        {channelNode(0), QStringLiteral("CH 1: ") + kFirst, 1},
        {channelNode(0)->child(0), IDTransformer.GetDisplayName(keys[0]), 1},
        {channelNode(0)->child(1), IDTransformer.GetDisplayName(keys[1]), 2},
        {channelNode(1), QStringLiteral("CH 2: ") + kSecond, 2},
        {channelNode(1)->child(0), IDTransformer.GetDisplayName(keys[0]), 2},
    };
    for (const Node &n : nodes) {
        SCOPED_TRACE(n.text.toStdString());
        EXPECT_EQ(n.node->text(0), n.text);
        EXPECT_EQ(n.node->data(0, TProjectTreeView::StateImageRole).toInt(), n.image);
        EXPECT_EQ(n.node->icon(0).isNull(), n.image == 0);
        // Nodes without children are exempt, as there is nothing to expand.
        EXPECT_TRUE(n.node->childCount() == 0 || n.node->isExpanded());
    }
    EXPECT_EQ(treeWidget()->currentItem(), channelNode(1)) << "the last channel is selected";
    // From a signal's node, ChannelOf finds the channel that owns it and SignalOf the signal
    // itself. The second signal is used, so that an answer which always took the first would fail.
    EXPECT_EQ(TProjectTreeView::ChannelOf(channelNode(0)->child(1)), project()->GetChannel(0));
    EXPECT_EQ(tree()->SignalOf(channelNode(0)->child(1)), project()->GetChannel(0)->FindSignal(keys[1]));
}

TEST_F(DataloggerTab, ANewChannelIsRefusedWhenEveryListedInstrumentHasOne)
{
    channelWith(kFirst, {});
    channelWith(kSecond, {});
    // Both menu items must end in the same refusal when no instrument is free, muiEditX just like
    // muiNewChannel. The recorder is cleared in each pass, so one message is expected per item.
    for (QAction *item : {tree()->muiNewChannel, tree()->muiEditX}) {
        SCOPED_TRACE(item->objectName().toStdString());
        ui.clear();
        item->trigger();
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.messageBoxes()[0].text, t(129));
        EXPECT_EQ(ui.messageBoxes()[0].caption, t(103));
        EXPECT_EQ(project()->GetChannelCount(), 2);
        EXPECT_FALSE(anySetupViewShown());
        EXPECT_TRUE(treeWidget()->isEnabled());
        // A refused channel must not leave a first signal waiting, for there is no channel whose
        // save could release it.
        EXPECT_FALSE(tree()->IsAddSignalPending());
    }
}

TEST_F(DataloggerTab, ANewSignalTakesTheFirstChannelColourThatTheChannelDoesNotUse)
{
    // The order of preference is blue, green, red, fuchsia, black, silver, purple, lime. With
    // green and red in use the answer is blue, since the search begins at the front and does not
    // continue after the last colour used. 0x123456 is none of the eight, so beside blue it takes
    // no place and green is next. The values are written blue-green-red, which makes 0xFF0000
    // blue.
    const struct {
        const char *what;
        QList<std::int32_t> used;
        std::int32_t expected;
    } cases[] = {
        {"an empty channel", {}, kBlue},
        {"the first one taken", {kBlue}, kGreen},
        {"a gap comes first", {kGreen, kRed}, kBlue},
        {"four taken: the fifth", {kBlue, kGreen, kRed, kFuchsia}, kBlack},
        {"seven taken", {kBlue, kGreen, kRed, kFuchsia, kBlack, kSilver, kPurple}, kLime},
        {"all eight taken", {kBlue, kGreen, kRed, kFuchsia, kBlack, kSilver, kPurple, kLime}, TSignalSetup::NoColour},
        {"other colours do not count", {0x123456, kBlue}, kGreen},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without channels, so that its channel is node 0 and carries just the
        // colours of the table.
        project()->DeleteAllChannels();
        TDocDataLogger *channel = channelWith(kFirst, c.used);
        // The command adds the signal to the selected channel. The rebuild in channelWith has to
        // have selected it, or the trigger would act on something else.
        ASSERT_EQ(treeWidget()->currentItem(), channelNode(0));
        tree()->muiAddSignal->trigger();
        // Until it is saved in the setup view, the new signal is held in the channel under the
        // placeholder key. It is found by that key here and counted among the signals below.
        const TSignalSetup *added = channel->FindSignal(TProjectTreeView::kNewSignal);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->Colour, c.expected);
        EXPECT_TRUE(added->Visible);
        EXPECT_EQ(channel->GetSignalCount(), c.used.size() + 1);
        EXPECT_FALSE(tree()->SetupSignal()->isHidden()) << "the signal setup view opens for it";
        EXPECT_FALSE(treeWidget()->isEnabled()) << "the tree waits for the signal's save or cancel";
        // Closing the views releases the tree, which the next case needs before it can add its own
        // signal.
        tree()->HideSetupViews();
        EXPECT_TRUE(treeWidget()->isEnabled());
    }
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

// The signal of a new channel waits for the channel's save: a change of the project meanwhile (a
// rebuild of the tree) does not start it on the placeholder.
TEST_F(DataloggerTab, ANewChannelsSignalWaitsForTheChannelsSave)
{
    // The command puts a channel under the placeholder serial number into the project at once and
    // marks its first signal as pending. The signal itself may follow only after the channel has
    // been saved under a real serial number.
    tree()->muiNewChannel->trigger();
    ASSERT_TRUE(project()->HasChannel(TProjectTreeView::kNewChannel));
    ASSERT_TRUE(tree()->IsAddSignalPending());
    for (int msg : {WM_DOC_CHANGED, WM_DOC_REFRESH})
        project()->UpdateAllViews(msg, true, project());
    // Lets the event loop run, so that a signal setup started late by one of the messages would
    // show itself. Without the wait the checks below could pass merely because nothing had run
    // yet.
    QTest::qWait(20);
    EXPECT_TRUE(tree()->IsAddSignalPending());
    EXPECT_TRUE(tree()->SetupSignal()->isHidden());
    EXPECT_EQ(project()->GetChannelBySerial(TProjectTreeView::kNewChannel)->GetSignalCount(), 0);
    EXPECT_FALSE(tree()->SetupChannel()->isHidden());
    EXPECT_FALSE(treeWidget()->isEnabled());
    EXPECT_EQ(treeWidget()->currentItem(), channelNode(0)) << "the new channel stays the one edited";
}

TEST_F(DataloggerTab, AChannelThatLogsEverySignalGetsNoFurtherOne)
{
    // The catalogue's count includes the placeholder, which is no signal to log. With a catalogue
    // of 10 names a channel is full at 9, the same number that signalKeys() returns.
    const int limit = IDTransformer.GetSignalCount() - 1;
    ASSERT_GT(limit, 1);
    // All signals get the same colour, as the limit depends on their number and not on their
    // colours.
    TDocDataLogger *channel = channelWith(kFirst, QList<std::int32_t>(limit, kBlue));
    ASSERT_EQ(channel->GetSignalCount(), limit);
    tree()->muiAddSignal->trigger();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(130));
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(103));
    EXPECT_EQ(channel->GetSignalCount(), limit);
    EXPECT_FALSE(anySetupViewShown());
    EXPECT_TRUE(treeWidget()->isEnabled());
}

TEST_F(DataloggerTab, ClicksOnTheTreeOpenTheirNodesSetupViewAndDoNothingWithoutANode)
{
    // Without a selected node a double-click does nothing.
    tree()->RebuildTree();
    // The handlers are only of interest here if there really is no current node, so this is
    // asserted first.
    ASSERT_EQ(treeWidget()->currentItem(), nullptr);
    tree()->TreeView1DblClick();
    tree()->TreeView1Click();
    EXPECT_FALSE(anySetupViewShown());
    EXPECT_EQ(ui.count(), 0);

    channelWith(kFirst, {kBlue});
    // The node pointers are taken after channelWith has rebuilt the tree, and the loop calls no
    // further rebuild. A case that did so would have to fetch its node anew.
    const struct {
        const char *what;
        QTreeWidgetItem *node;
        bool doubleClick;
        TView *shown; // nullptr: none
        QMenu *menu;
    } cases[] = {
        {"the X-axis node", root()->child(0), false, tree()->XSetup(), tree()->pumXSetup},
        {"a channel", channelNode(0), false, tree()->SetupChannel(), tree()->pumSetupChannel},
        {"a signal", channelNode(0)->child(0), false, tree()->SetupSignal(), tree()->pumSetupSignal},
        {"the project", root(), false, nullptr, tree()->pumTreeView},
        {"the X-axis node twice", root()->child(0), true, tree()->XSetup(), tree()->pumXSetup},
        {"the project twice", root(), true, nullptr, tree()->pumTreeView},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Closes what the case before opened. Otherwise a click that opens nothing, as on the
        // project, would still find a view on the screen.
        tree()->HideSetupViews();
        treeWidget()->setCurrentItem(c.node);
        if (c.doubleClick)
            tree()->TreeView1DblClick();
        else
            tree()->TreeView1Click();
        // All three views are checked against the expected one, so exactly that one may be open.
        // Where the table says nullptr no view matches, and all three have to be hidden. The casts
        // give the list one common type.
        for (TView *view : {static_cast<TView *>(tree()->XSetup()), static_cast<TView *>(tree()->SetupChannel()),
                            static_cast<TView *>(tree()->SetupSignal())})
            EXPECT_EQ(!view->isHidden(), view == c.shown) << view->metaObject()->className();
        EXPECT_EQ(tree()->MenuForNode(c.node), c.menu);
    }
    EXPECT_EQ(tree()->MenuForNode(nullptr), tree()->pumTreeView);
    // The pop-up at a place without a node offers the project's menu.
    tree()->TreeView1ContextPopup(QPoint(-10, -10));
    // The handler returns with the pop-up still open, so the menu can be checked here and is then
    // closed by the test.
    EXPECT_EQ(tree()->PopupMenu(), tree()->pumTreeView);
    tree()->PopupMenu()->close();
}

TEST_F(DataloggerTab, DeletingAChannelOrASignalChangesTheProjectAndItsTree)
{
    channelWith(kFirst, {kBlue, kGreen});
    channelWith(kSecond, {kBlue});
    // channelWith leaves the last channel selected, so the signal to delete, in the first channel,
    // has to be selected explicitly.
    treeWidget()->setCurrentItem(channelNode(0)->child(0));
    tree()->muiDeleteSignal->trigger();
    EXPECT_EQ(project()->GetChannel(0)->GetSignalCount(), 1);
    EXPECT_TRUE(project()->IsModified()) << "closing asks to save the change";
    EXPECT_EQ(channelNode(0)->childCount(), 1);

    // The flag is reset so that deleting the channel has to set it by itself. It would otherwise
    // still be set from deleting the signal.
    project()->SetModified(false);
    treeWidget()->setCurrentItem(channelNode(0));
    tree()->muiDeleteChannel->trigger();
    ASSERT_EQ(project()->GetChannelCount(), 1);
    EXPECT_EQ(project()->GetChannel(0)->GetPropertyText(QStringLiteral("SerialNumber")), kSecond);
    // The number in the text is the channel's place in the project and not a stored property.
    // kSecond was CH 2 until the channel before it went.
    EXPECT_EQ(channelNode(0)->text(0), QStringLiteral("CH 1: ") + kSecond) << "the channels are numbered anew";
    EXPECT_TRUE(project()->IsModified());
    EXPECT_EQ(ui.count(), 0) << "deleting asks nothing";
}

// A run of the tab's project, started and stopped with the run panel's buttons.
class DataloggerTabRun : public DataloggerTab
{
protected:
    // The file name, sample rate and channel are in place before the start button is pressed. The
    // ASSERT leaves only this helper when it fails, and the calling test carries on.
    void startRun()
    {
        project()->SetFile(folder.path() + QStringLiteral("Tab.tprj"));
        // The rate is kept in days, so 100 ms becomes 100 / 86400000, about 0.00000116. The short
        // interval keeps the runs of these tests brief.
        project()->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 100.0 / platform::kMsPerDay);
        channelWith(kFirst, {kBlue});
        frame()->GetContainer()->BtnStartClick();
        ASSERT_TRUE(project()->IsRunActive());
    }
    void stopRun()
    {
        frame()->GetContainer()->BtnStopClick();
        ASSERT_FALSE(project()->IsRunActive());
    }
    bool fileItemsEnabled() const
    {
        return frame()->mnuOpen->isEnabled() && frame()->Speichern1->isEnabled() &&
               frame()->Speichernunter1->isEnabled();
    }
    // Not the same as the negation of fileItemsEnabled(), which would already hold with one item
    // disabled. Here all three have to be.
    bool fileItemsDisabled() const
    {
        return !frame()->mnuOpen->isEnabled() && !frame()->Speichern1->isEnabled() &&
               !frame()->Speichernunter1->isEnabled();
    }
    int fileDialogs() const
    {
        // Each comparison adds 0 or 1. Message boxes are left out, so a refusal that is shown as
        // text does not count as a file dialog.
        int n = 0;
        for (const testsupport::ShownMessage &m : ui.shown())
            n += m.kind == testsupport::ShownMessage::OpenFile || m.kind == testsupport::ShownMessage::SaveFile;
        return n;
    }
};

TEST_F(DataloggerTabRun, WhileARunIsActiveTheProgramDoesNotCloseAndTheFileCommandsWait)
{
    startRun();
    EXPECT_FALSE(treeWidget()->isEnabled()) << "channels and signals do not change while the engine samples";
    EXPECT_TRUE(fileItemsDisabled());
    EXPECT_EQ(frame()->GetRunState(), RUN_STATE_RUNNING);
    EXPECT_TRUE(window->recorderRunHoldsBus()) << "the main window sees the tab's run";

    // The second pass checks the paused run, because the pause button is clicked at the end of the
    // first. The same click at the end of the second pass lets the run go on.
    for (const char *state : {"running", "paused"}) {
        SCOPED_TRACE(state);
        ui.clear();
        EXPECT_FALSE(window->OnCloseQuery());
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.messageBoxes()[0].text, t(153));
        EXPECT_EQ(ui.messageBoxes()[0].caption, QStringLiteral("getKelpa"));
        // Open, Save and Save As act on nothing: no dialog, the same project.
        TDocDataLoggerProject *running = project();
        // With a name waiting, a dialog that was opened by mistake would get an answer, and a save
        // would leave Other.tprj behind for the check below to find.
        ui.queueFileName(folder.path() + QStringLiteral("Other.tprj"));
        frame()->OpenFileClicked();
        frame()->SaveFileClicked();
        frame()->SaveAsFileClicked();
        EXPECT_EQ(project(), running);
        EXPECT_EQ(fileDialogs(), 0);
        EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("Other.tprj")));
        frame()->GetContainer()->BtnPauseClick();
    }
    // Paused twice: running again, then stopped.
    ASSERT_TRUE(waitUntilServed([&] { return project()->GetChannel(0)->GetValueCount() >= 2; }, 60000));
    // Leaving the tab during the run asks nothing: a save would read what the engine appends to.
    ASSERT_TRUE(project()->IsModified());
    // The tab has to be shown first, since the point of interest is leaving it. The project is
    // known to be modified, so there would be a reason to ask.
    showTab(window->tsDataLogger);
    ui.clear();
    showTab(window->tsDevice);
    settle();
    EXPECT_FALSE(frame()->IsFrameVisible());
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
    EXPECT_EQ(fileDialogs(), 0);
    stopRun();
    EXPECT_TRUE(treeWidget()->isEnabled());
    EXPECT_TRUE(fileItemsEnabled());
    EXPECT_FALSE(window->recorderRunHoldsBus());
    ui.clear();
    // The stopped project may still hold unsaved changes. The queued No answers the question about
    // them, so that it does not stand in the way of closing.
    ui.queueAnswer(platform::MsgAnswer::No);
    EXPECT_TRUE(frame()->CanClose()) << "a stopped run lets the program close";
}

// A channel whose instrument fails during a run (it refuses the program's set-point) switches itself
// off, and the tree shows it off; the user switches it on again in its channel view, the tree shows
// it on, and the next run reads it.
TEST_F(DataloggerTabRun, AChannelSwitchedOffByAFailureReadsAgainOnceSwitchedOnInItsView)
{
    // The fault hits only function 16 on the set-point register of instrument 3, so other requests
    // are answered as usual. It has no limit of times and lasts until clearFaults(), so repeated
    // attempts to write fail too.
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.times = -1;
    refusal.onlyFunction = 16;
    refusal.onlyRegister = reg(3, OID_FlowSoll);
    line->simulator().injectFault(refusal);
    project()->SetFile(folder.path() + QStringLiteral("Tab.tprj"));
    project()->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 100.0 / platform::kMsPerDay);
    TDocDataLogger *channel = project()->AddChannel(kFirst);
    ASSERT_NE(channel, nullptr);
    channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    channel->AddSignalByName(QStringLiteral("FlowSoll"));
    // A long row of equal set-points, so that the run has one to write, and to be refused, however
    // many samples pass before the failure is noticed.
    for (int i = 0; i < 1000; ++i)
        channel->GetProgram() << 5.0f;
    tree()->RebuildTree();
    frame()->GetContainer()->BtnStartClick();
    ASSERT_TRUE(project()->IsRunActive());
    ASSERT_TRUE(waitUntilServed([&] { return channel->GetState() == CHANNEL_STATE_READ_FAILED; }, 60000));
    // The state changes in the channel and the message reaches the user separately, so each is
    // waited for on its own.
    ASSERT_TRUE(waitUntilServed([&] { return ui.messageBoxes().size() == 1; }, 60000));
    stopRun();
    // Without this the second run would meet the same refusal and switch the channel off again.
    line->simulator().clearFaults();
    EXPECT_EQ(channelNode(0)->data(0, TProjectTreeView::StateImageRole).toInt(), 2) << "the tree shows it off";

    treeWidget()->setCurrentItem(channelNode(0));
    tree()->TreeView1Click();
    TViewSetupChannel *channelView = tree()->SetupChannel();
    ASSERT_FALSE(channelView->isHidden());
    // The view reads from the instruments when it opens. The list is searched only after those
    // reads have ended, so that it does not change under the loop.
    ASSERT_TRUE(waitUntilServed([&] { return channelView->ReadsInFlight() == 0; }));
    EXPECT_FALSE(channelView->chkChannelVisible->isChecked());
    for (int i = 0; i < channelView->lstDevice->count(); ++i)
        if (setuprules::SerialOfEntry(channelView->lstDevice->item(i)->text()) == kFirst)
            channelView->lstDevice->setCurrentRow(i);
    // Choosing the row in code is followed by the click handler, as a user's click would run it,
    // and only then is the view saved.
    channelView->lstDeviceClick();
    channelView->chkChannelVisible->setChecked(true);
    channelView->btnSave->click();
    EXPECT_TRUE(channelView->isHidden());
    // Fetched from the project again, so the checks do not rest on the pointer from before the
    // save. Saving also has to clear the failed state, not merely tick the box.
    channel = project()->GetChannel(0);
    EXPECT_EQ(channel->GetState(), CHANNEL_STATE_READING);
    EXPECT_EQ(channelNode(0)->data(0, TProjectTreeView::StateImageRole).toInt(), 1) << "the tree shows it on";

    ui.clear();
    frame()->GetContainer()->BtnStartClick();
    ASSERT_TRUE(project()->IsRunActive());
    ASSERT_TRUE(waitUntilServed([&] { return channel->GetValueCount() >= 2; }, 60000));
    stopRun();
    // A count of values alone could be made up of empty samples from a channel that is not really
    // read, so the contents are looked at too.
    for (const TDataLogValue &v : channel->GetValues())
        EXPECT_FALSE(v.GetValues().isEmpty()) << "a sample of the instrument's values, not an empty one";
    EXPECT_EQ(ui.messageBoxes().size(), 0) << ui.texts().join('|').toStdString();
}

// A run's set-point program writes its values: the overview's set-point box shows the value the run
// wrote to the selected instrument, and none that it wrote to another one.
TEST_F(DataloggerTabRun, TheSetpointBoxShowsWhatTheRunWritesToTheSelectedInstrument)
{
    // Fixes the decimal comma for this test. The expected text "12,5" would otherwise depend on
    // the settings of the desktop it runs on.
    platform::ScopedFormatSettings format{',', '.'};
    ASSERT_EQ(window->selectedSerial, kFirst);
    // The box must not show the expected text beforehand, or finding it there later would say
    // nothing about the run.
    ASSERT_NE(window->EditSollwert->text(), QStringLiteral("12,5"));
    project()->SetFile(folder.path() + QStringLiteral("Tab.tprj"));
    project()->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 100.0 / platform::kMsPerDay);
    // The selected instrument's program, then the other one's: each pass writes the other one last.
    const struct {
        const QString &serial;
        float value;
    } programs[] = {{kFirst, 12.5f}, {kSecond, 33.25f}};
    QList<TDocDataLogger *> channels;
    for (const auto &p : programs) {
        TDocDataLogger *channel = project()->AddChannel(p.serial);
        ASSERT_NE(channel, nullptr);
        channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
        channel->AddSignalByName(QStringLiteral("FlowSoll"));
        // The values are all equal, so the text expected in the box does not depend on how many
        // samples have been taken, and there are enough of them to outlast the wait.
        for (int i = 0; i < 1000; ++i)
            channel->GetProgram() << p.value;
        channels << channel;
    }
    tree()->RebuildTree();
    frame()->GetContainer()->BtnStartClick();
    ASSERT_TRUE(project()->IsRunActive());
    // Waiting on the second channel makes sure that the other instrument's program has been at
    // work as well. Its 33.25 has then had its chance to reach the box wrongly.
    ASSERT_TRUE(waitUntilServed([&] { return channels[1]->GetValueCount() >= 3; }, 60000));
    // The pass's report reaches the window after the pass.
    EXPECT_TRUE(waitUntilServed([&] { return window->EditSollwert->text() == QStringLiteral("12,5"); }))
        << window->EditSollwert->text().toStdString();
    stopRun();
    // Delivers what is still under way after the stop. The second look at the box then catches a
    // late report of the other instrument overwriting the right value.
    settle();
    EXPECT_EQ(window->EditSollwert->text(), QStringLiteral("12,5")) << "the other instrument's program value";
}

TEST_F(DataloggerTab, CancellingTheQuestionToSaveKeepsTheProjectBeforeOpen)
{
    channelWith(kFirst, {kBlue});
    project()->SetModified(true);
    TDocDataLoggerProject *before = project();
    // Cancel answers the question to save. The file name is queued only so that an open which went
    // on regardless would succeed and be noticed by the checks below.
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    ui.queueFileName(fixtureProject());
    frame()->OpenFileClicked();
    EXPECT_EQ(project(), before);
    EXPECT_TRUE(project()->IsModified());
    EXPECT_EQ(project()->GetChannelCount(), 1);
    for (const testsupport::ShownMessage &m : ui.shown())
        EXPECT_NE(m.kind, testsupport::ShownMessage::OpenFile) << "no file is asked for";
}

TEST_F(DataloggerTab, OpenReplacesTheProjectAndItsViewsAndAFailedOpenKeepsTheCurrentOne)
{
    // A project of two channels, saved under a name of the user's choice.
    channelWith(kFirst, {kBlue});
    channelWith(kSecond, {kBlue, kGreen});
    const QString saved = folder.path() + QStringLiteral("Two.tprj");
    ui.queueFileName(saved);
    frame()->SaveAsFileClicked();
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_FALSE(project()->IsModified());
    EXPECT_EQ(frame()->GroupBox1a->title(), QStringLiteral("Two.tprj"));

    // A file that cannot be read leaves everything as it was and names the file.
    TDocDataLoggerProject *before = project();
    const QString missing = folder.path() + QStringLiteral("missing.tprj");
    ui.clear();
    ui.queueFileName(missing);
    frame()->OpenFileClicked();
    EXPECT_EQ(project(), before);
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_TRUE(ui.messageBoxes()[0].text.contains(missing)) << ui.messageBoxes()[0].text.toStdString();
    EXPECT_EQ(project()->GetChannelCount(), 2);

    // A new project, with the X-axis setup view open, then the saved one opened.
    project()->DeleteAllChannels();
    project()->SetFile(folder.path() + QStringLiteral("Empty.tprj"));
    tree()->RebuildTree();
    treeWidget()->setCurrentItem(root()->child(0));
    tree()->TreeView1Click();
    // QPointer turns null when its object is destroyed. Comparing addresses would not be reliable,
    // because a new object may be given the address of the old one. For the same reason the new
    // project is only checked for being there.
    QPointer<TViewXSetup> openView = tree()->XSetup();
    QPointer<TProjectTreeView> oldTree = tree();
    ASSERT_FALSE(openView->isHidden());
    ui.clear();
    ui.queueFileName(saved);
    frame()->OpenFileClicked();
    EXPECT_NE(project(), nullptr);
    EXPECT_TRUE(oldTree.isNull()) << "the tree of the old project is gone";
    EXPECT_TRUE(openView.isNull()) << "the setup view that was open is gone";
    ASSERT_EQ(project()->GetChannelCount(), 2);
    ASSERT_NE(root(), nullptr);
    ASSERT_EQ(root()->childCount(), 3);
    EXPECT_EQ(channelNode(0)->text(0), QStringLiteral("CH 1: ") + kFirst);
    EXPECT_EQ(channelNode(1)->text(0), QStringLiteral("CH 2: ") + kSecond);
    EXPECT_EQ(channelNode(1)->childCount(), 2);
    EXPECT_FALSE(anySetupViewShown());
    EXPECT_EQ(frame()->GetContainer()->channelViews().size(), 2);
    EXPECT_EQ(frame()->GroupBox1a->title(), QStringLiteral("Two.tprj"));
    EXPECT_EQ(ui.messageBoxes().size(), 0) << ui.texts().join('|').toStdString();
}

TEST_F(DataloggerTab, MissingPicturesAreReportedAndTheTabIsMadeAllTheSame)
{
    const QString images = folder.resources() + QStringLiteral("Images");
    // Images is a link in the test's own resources folder, so removing it takes away the link and
    // leaves the pictures it points to.
    ASSERT_TRUE(QFile::remove(images));
    std::unique_ptr<TDataloggerFrame> bare;
    // The window's own frame was made while the pictures were still there, so a second one is
    // built here. It is declared outside the macro because it is needed after it.
    EXPECT_NO_THROW(bare = std::make_unique<TDataloggerFrame>());
    ASSERT_TRUE(bare);
    const QString shown = ui.texts().join('|');
    // Each picture has to be named once: a missing one must not be passed over, and must not be
    // reported again for each node that would use it.
    for (const char *picture : {"application_scheme_datalogger.bmp", "TreeNodeEnabled.bmp", "TreeNodeDisabled.bmp"})
        EXPECT_EQ(shown.count(QLatin1String(picture)), 1) << picture << ": " << shown.toStdString();
    EXPECT_NE(bare->GetTree(), nullptr);
    EXPECT_NE(bare->GetContainer(), nullptr);
    bare.reset();
    ASSERT_TRUE(QFile::link(QStringLiteral(TRELVAN_RESOURCES_DIR "/Images"), images));
}

// A project built through the views from the two instruments: a cancelled channel leaves nothing,
// each saved channel opens the signal setup for its first signal, the X-axis view sets the sample
// rate. It is saved, run for a few samples while the main window hands it set-points (one of them
// refused once by the instrument), stopped, saved under a new name and opened again.
TEST_F(DataloggerTab, AProjectBuiltThroughTheViewsRunsAndIsSavedAndOpenedAgain)
{
    showTab(window->tsDataLogger);
    ASSERT_TRUE(frame()->IsFrameVisible());
    // Both views serve all the channels built below, so one pointer each is enough. They belong to
    // the tree of this project and must not be used after the file is opened at the end.
    TViewSetupChannel *channelView = tree()->SetupChannel();
    TViewSetupSignal *signalView = tree()->SetupSignal();

    // A new channel, cancelled: nothing stays and no signal setup follows.
    tree()->muiNewChannel->trigger();
    ASSERT_FALSE(channelView->isHidden());
    EXPECT_FALSE(channelView->btnCancel->isHidden()) << "a new channel may be cancelled";
    EXPECT_FALSE(treeWidget()->isEnabled());
    EXPECT_TRUE(tree()->IsAddSignalPending());
    channelView->btnCancel->click();
    settle();
    // Gives a first signal that was started late the chance to appear, so the checks below show
    // that cancelling really withdrew it.
    QTest::qWait(20);
    EXPECT_EQ(project()->GetChannelCount(), 0);
    EXPECT_FALSE(tree()->IsAddSignalPending());
    EXPECT_FALSE(anySetupViewShown());
    EXPECT_TRUE(treeWidget()->isEnabled());
    EXPECT_EQ(root()->childCount(), 1);

    // Two channels, each on the instrument picked in the channel view, each with its first signal.
    const struct {
        QString serial;
        QString signal;
    } channels[] = {{kFirst, QStringLiteral("FlowIst")}, {kSecond, QStringLiteral("Temperatur")}};
    for (const auto &c : channels) {
        SCOPED_TRACE(c.serial.toStdString());
        tree()->muiNewChannel->trigger();
        ASSERT_FALSE(channelView->isHidden());
        ASSERT_TRUE(waitUntilServed([&] { return channelView->ReadsInFlight() == 0; })) << "the tag names never came";
        int row = -1;
        // The entries hold more than the serial number, so each is taken apart to find the
        // instrument. The row stays at -1 when it is not offered, and the ASSERT then stops the
        // test before a wrong one is chosen.
        for (int i = 0; i < channelView->lstDevice->count(); ++i)
            if (setuprules::SerialOfEntry(channelView->lstDevice->item(i)->text()) == c.serial)
                row = i;
        ASSERT_GE(row, 0) << "the free instrument is offered";
        // Both instruments are free for the first channel, so 2 are listed. kFirst is then taken,
        // which leaves 1 for the second.
        EXPECT_EQ(channelView->lstDevice->count(), c.serial == kFirst ? 2 : 1) << "a used instrument is not";
        channelView->lstDevice->setCurrentRow(row);
        channelView->lstDeviceClick();
        channelView->btnSave->click();
        EXPECT_TRUE(channelView->isHidden());
        // Saving the channel does not open the signal setup on the spot. It comes with the events
        // that follow, so the test has to wait for it.
        ASSERT_TRUE(waitUntilServed([&] { return !signalView->isHidden(); })) << "no signal setup for the new channel";
        EXPECT_FALSE(treeWidget()->isEnabled()) << "the new signal holds the tree";
        // The instrument's functions, which decide what is offered, are read on the bus first.
        ASSERT_TRUE(
            waitUntilServed([&] { return signalView->ReadsInFlight() == 0 && signalView->btnSave->isEnabled(); }));
        const int index = signalView->cboSignals->findText(IDTransformer.GetDisplayName(c.signal));
        ASSERT_GE(index, 0);
        signalView->cboSignals->setCurrentIndex(index);
        signalView->cboSignalsChange();
        signalView->btnSave->click();
        EXPECT_TRUE(signalView->isHidden());
        EXPECT_TRUE(treeWidget()->isEnabled());
        TDocDataLogger *channel = project()->GetChannelBySerial(c.serial);
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->GetSignalCount(), 1);
        // The placeholder key has been replaced by the real one, and the count of 1 shows that no
        // second signal was left beside it. The colour is blue because nothing in the new channel
        // was using it.
        EXPECT_EQ(channel->GetSignal(0)->SignalName, c.signal);
        EXPECT_EQ(channel->GetSignal(0)->Colour, kBlue);
    }
    ASSERT_EQ(project()->GetChannelCount(), 2);
    EXPECT_EQ(channelNode(1)->text(0), QStringLiteral("CH 2: ") + kSecond);
    EXPECT_EQ(channelNode(1)->child(0)->text(0), IDTransformer.GetDisplayName(QStringLiteral("Temperatur")));

    // One sample a second.
    treeWidget()->setCurrentItem(root()->child(0));
    tree()->TreeView1Click();
    TViewXSetup *xView = tree()->XSetup();
    ASSERT_FALSE(xView->isHidden());
    xView->txtSampleRate->setText(QStringLiteral("1"));
    xView->cboSampleRateUnit->setCurrentIndex(0);
    xView->btnSaveX->click();
    EXPECT_TRUE(xView->isHidden());
    // The rate is stored in days: one second is 1 / 86400, about 0.0000116. The tolerance of 1e-9
    // days is less than a tenth of a millisecond.
    EXPECT_NEAR(project()->GetPropertyByName(QStringLiteral("SampleRate")).toDouble(), 1.0 / 86400, 1e-9);

    const QString built = folder.path() + QStringLiteral("Built.tprj");
    ui.queueFileName(built);
    frame()->SaveAsFileClicked();
    ASSERT_TRUE(QFileInfo::exists(built));

    // The run, with a set-point from the main window written by the engine before a sample.
    TViewLoggerContainer *panel = frame()->GetContainer();
    panel->BtnStartClick();
    ASSERT_TRUE(project()->IsRunActive());
    // The main window follows the tab's run: the polling rests and the other tabs go.
    EXPECT_TRUE(window->recorderRunHoldsBus());
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_PAUSED);
    for (QWidget *page : {window->tsConnection, window->tsParameter, window->tsJustieren})
        EXPECT_FALSE(window->isPageTabVisible(page)) << page->objectName().toStdString();
    // The lambda asks project() at each call, so it also counts the samples of the project that is
    // opened from the file at the end.
    auto samples = [&](int channel) { return project()->GetChannel(channel)->GetValueCount(); };
    auto waitForSamples = [&](int n) {
        return waitUntilServed([&] { return samples(0) >= n && samples(1) >= n; }, 60000);
    };
    ASSERT_TRUE(waitForSamples(3));
    // Clears the record of requests, so that the count of writes below covers only the set-point
    // entered next.
    line->simulator().clearLog();
    ui.clear();
    // Typed with the program's decimal mark, as the user of a desktop of either language types it.
    window->EditSollwert->setText(QStringLiteral("3") + platform::decimalSeparator() + QStringLiteral("5"));
    window->ButtonSollOkClick();
    settle();
    // The window hands its set-point to the run and does not write it itself. The pending entry
    // has an empty serial number once the run has dealt with it, and only then are the write and
    // the register checked.
    ASSERT_TRUE(waitUntilServed([&] { return project()->GetPendingSetpoint().serialNumber.isEmpty(); }, 60000));
    EXPECT_EQ(writesTo(3, OID_FlowSoll), 1);
    EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 3, reg(3, OID_FlowSoll)), 3.5f);
    EXPECT_EQ(ui.messageBoxes().size(), 0) << ui.texts().join('|').toStdString();

    // The instrument refuses the next one once: the user is told once, and the run writes it at a
    // later sample.
    sim::Fault refusal;
    // No number of times is set, so the refusal holds for one write. The next attempt on the same
    // register goes through.
    refusal.kind = sim::FaultKind::exception;
    refusal.onlyRegister = reg(3, OID_FlowSoll);
    line->simulator().injectFault(refusal);
    window->EditSollwert->setText(QStringLiteral("4") + platform::decimalSeparator() + QStringLiteral("5"));
    window->ButtonSollOkClick();
    settle();
    ASSERT_TRUE(waitUntilServed([&] { return ui.messageBoxes().size() >= 1; }, 60000)) << "the refusal was not shown";
    EXPECT_EQ(ui.messageBoxes()[0].text, t(105) + QLatin1Char('\n') + t(106));
    // The refused set-point stays pending and is tried again. An empty serial number here together
    // with 4.5 in the register shows that the second attempt succeeded.
    ASSERT_TRUE(waitUntilServed([&] { return project()->GetPendingSetpoint().serialNumber.isEmpty(); }, 60000));
    EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 3, reg(3, OID_FlowSoll)), 4.5f);
    // Leaves time for a second message to arrive before they are counted.
    QTest::qWait(20);
    EXPECT_EQ(ui.messageBoxes().size(), 1) << "one refusal, one message";

    // Asks for one sample more than there are now, which shows that the run still samples after
    // the refusal.
    const int taken = samples(0);
    ASSERT_TRUE(waitForSamples(taken + 1));
    panel->BtnStopClick();
    ASSERT_FALSE(project()->IsRunActive());
    EXPECT_FALSE(window->recorderRunHoldsBus());
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    for (QWidget *page : {window->tsConnection, window->tsParameter, window->tsJustieren})
        EXPECT_TRUE(window->isPageTabVisible(page)) << page->objectName().toStdString();
    // Taken after the stop, when the counts no longer grow. They are the measure for the log files
    // and for the project opened again.
    const int logged[2] = {samples(0), samples(1)};

    // Each channel's log holds its header and one line a sample.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(channels[i].serial.toStdString());
        const QString log = project()->GetChannel(i)->GetLogFileName();
        QStringList lines;
        ASSERT_TRUE(platform::readLatin1Lines(log, lines)) << log.toStdString();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DateTime\t") + channels[i].signal)) << lines[0].toStdString();
        // With 5 samples the file has 6 lines, the first being the header.
        EXPECT_EQ(lines.size(), logged[i] + 1);
    }

    // Saved under a new name, and opened again: the file carries both channels and their samples.
    const QString copy = folder.path() + QStringLiteral("Copy.tprj");
    ui.clear();
    ui.queueFileName(copy);
    // The samples are saved with the project, so this second file differs from Built.tprj, which
    // was written before the run began.
    frame()->SaveAsFileClicked();
    ASSERT_TRUE(QFileInfo::exists(copy));
    const QString text = QString::fromLatin1(devicetest::readAll(copy));
    EXPECT_TRUE(text.contains(kFirst) && text.contains(kSecond));
    ui.queueFileName(copy);
    frame()->OpenFileClicked();
    ASSERT_EQ(project()->GetChannelCount(), 2);
    EXPECT_NEAR(project()->GetPropertyByName(QStringLiteral("SampleRate")).toDouble(), 1.0 / 86400, 1e-9);
    ASSERT_EQ(root()->childCount(), 3);
    EXPECT_EQ(channelNode(0)->text(0), QStringLiteral("CH 1: ") + kFirst);
    EXPECT_EQ(channelNode(1)->text(0), QStringLiteral("CH 2: ") + kSecond);
    EXPECT_EQ(channelNode(0)->child(0)->text(0), IDTransformer.GetDisplayName(QStringLiteral("FlowIst")));
    // The samples now come from the file, and each channel has to have as many as at the stop.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(samples(i), logged[i]) << "channel " << i + 1;
    EXPECT_EQ(ui.messageBoxes().size(), 0) << ui.texts().join('|').toStdString();
}

} // namespace
