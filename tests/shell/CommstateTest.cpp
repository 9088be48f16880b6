// The communication machine's states against the simulator: the first tick with and without saved
// instruments, a busy GUI, a search followed by the ticks that show and end it, and a failing tick.

#include "CommstateLine.h"

#include "SLanguageManager.h"

#include "CException.h"
#include "CInterfaceSettings.h"
#include "OstraLine.h"
#include "SProjectManager.h"
#include "TBaseFrame.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSet>

using namespace commstatetest;

namespace {

// The data-logger frame, as far as the main window asks it.
class TLoggerFrame : public TBaseFrame
{
public:
    using TBaseFrame::TBaseFrame;
    QString GetTitle() override { return QString(); }
    void SetLanguageTexts() override {}
};

class CommstateTest : public CommstateLine
{};

TEST_F(CommstateTest, FirstTickWithoutSavedInstrumentsPauses)
{
    TfrmMain &w = makeWindow();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_INIT);

    tick();

    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_PAUSED);
    EXPECT_TRUE(w.TimerCommunication->isActive());
    EXPECT_TRUE(w.btnSearchStart->isEnabled());
    EXPECT_FALSE(w.btnSearchEnd->isEnabled());
}

TEST_F(CommstateTest, FirstTickRestoresTheSavedInstrumentsAndPolls)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("5.4.15"), 7, QStringLiteral("40000007"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000007"), 5, QStringLiteral("7"), QStringLiteral("1"));
    TfrmMain &w = makeWindow();

    tick();

    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_TRUE(w.TimerCommunication->isActive());
    EXPECT_EQ(w.currentGridRow(), 0);
    EXPECT_EQ(w.DeviceList->rowCount(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("3"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000003"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("40000007"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("on"));
    EXPECT_EQ(w.comm->pollRow(), 1);
    EXPECT_EQ(w.cboComPort->currentText(), QStringLiteral("COM5"));
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), QStringLiteral("40000003"));
}

TEST_F(CommstateTest, BusyGuiHoldsTheRestoreBack)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    TfrmMain &w = makeWindow();
    SProjectManager::getInstance()->getGuiState()->setState(CGuiState::STATE_BUSY);

    tick(3);
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_INIT);
    EXPECT_TRUE(line->simulator().requestLog().empty());

    SProjectManager::getInstance()->getGuiState()->setState(CGuiState::STATE_IDLE);
    tick();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
}

TEST_F(CommstateTest, SearchShowsItsResultsAsItGoesAndEndsInPolling)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("40000005"));
    addBlankAnswerersFrom(1);
    // the wire time of 9600 baud keeps the scan long enough for the timer to tick meanwhile
    line->simulator().setBaudRate(9600);
    TfrmMain &w = makeWindow();
    tick();
    ASSERT_EQ(w.getCommunicationState(), COMM_STATE_PAUSED);
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));

    // the search copies its results into the grid at the ticks of the running timer
    QStringList copiedWhileSearching;
    // The user picks the first instrument found; the rows found later do not take that away.
    bool picked = false;
    int currentWhenBothShown = -2;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!CDeviceContainer::getInstance()->isSearching())
            return;
        if (!cell(0, 2).isEmpty()) {
            copiedWhileSearching = QStringList{cell(0, 0), cell(0, 1), cell(0, 2)};
            if (!picked)
                w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 3));
            picked = true;
        }
        if (!cell(1, 2).isEmpty())
            currentWhenBothShown = w.currentGridRow();
    });
    watch.start(20);
    w.btnSearchStart->click();
    watch.stop();

    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_SEARCH);
    EXPECT_EQ(copiedWhileSearching,
              QStringList({QStringLiteral("on"), QStringLiteral("1"), QStringLiteral("40000001")}));
    EXPECT_EQ(currentWhenBothShown, 0);
    EXPECT_FALSE(CDeviceContainer::getInstance()->isSearching());

    w.TimerCommunication->stop();
    tick();

    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_FALSE(w.searchStarted);
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000001"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("40000005"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("5"));
    EXPECT_EQ(w.DeviceList->rowCount(), 2);
    // The search is over: its controls are free again without the stop button.
    EXPECT_TRUE(w.btnSearchStart->isEnabled());
    EXPECT_TRUE(w.cboComPort->isEnabled());
    EXPECT_FALSE(w.btnSearchEnd->isEnabled());
    EXPECT_TRUE(w.SearchAnimation->isHidden());
}

// The user's actions that pause and resume the polling, taken while the search runs: the port
// settings button is disabled, and a pause and resume (the port settings form, switching an
// instrument on or off, the set-point commands) leaves the search state alone, so that the search's
// end is handled by the next tick.
TEST_F(CommstateTest, ActionsDuringASearchLeaveTheSearchStateAlone)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addBlankAnswerersFrom(1);
    line->simulator().setBaudRate(9600);
    int formsShown = 0;
    mainWindowServices().showConnectionForm = [&]() -> std::shared_ptr<CInterfaceSettings> {
        ++formsShown;
        return nullptr;
    };
    TfrmMain &w = makeWindow();
    tick();
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.setSearchControlsIdle(true);
    ASSERT_TRUE(w.btnConfigCom->isEnabled());

    bool acted = false;
    bool configEnabledDuringSearch = true;
    QList<int> statesAfter;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (acted || !CDeviceContainer::getInstance()->isSearching() || cell(0, 2).isEmpty())
            return;
        acted = true;
        configEnabledDuringSearch = w.btnConfigCom->isEnabled();
        w.btnConfigComClick();
        statesAfter << w.getCommunicationState();
        w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 0));
        w.MnuDeviceEnabledClick();
        statesAfter << w.getCommunicationState();
        w.MnuDeviceEnabledClick();
        w.ButtonTotal_ZeroClick();
        statesAfter << w.getCommunicationState();
    });
    during.start(20);
    w.btnSearchStart->click();
    during.stop();

    ASSERT_TRUE(acted);
    EXPECT_FALSE(configEnabledDuringSearch);
    // The search holds the bus: an instrument command given meanwhile (the totaliser reset at least;
    // the switch finds no listed instrument while the list is rebuilt) says why it was not given.
    int refusedWhileSearching = 0;
    for (const testsupport::ShownMessage &m : ui.shown())
        refusedWhileSearching += m.kind == testsupport::ShownMessage::Balloon &&
                                 m.text == SLanguageManager::getText(1170);
    EXPECT_GE(refusedWhileSearching, 1);
    EXPECT_EQ(w.commandsInFlight(), 0);
    EXPECT_EQ(statesAfter, QList<int>({COMM_STATE_SEARCH, COMM_STATE_SEARCH, COMM_STATE_SEARCH}));
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_SEARCH);

    w.TimerCommunication->stop();
    tick();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_FALSE(w.searchStarted);
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000001"));
    EXPECT_TRUE(w.btnConfigCom->isEnabled());
    EXPECT_TRUE(w.btnSearchStart->isEnabled());

    // Without its form the port settings button stays disabled.
    mainWindowServices().showConnectionForm = nullptr;
    w.setSearchControlsIdle(true);
    EXPECT_FALSE(w.btnConfigCom->isEnabled());
}

TEST_F(CommstateTest, SearchThatFindsNothingPausesWithTheSearchControlsIdle)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    line->simulator().removeSlave(1);
    addBlankAnswerersFrom(1);
    TfrmMain &w = makeWindow();
    tick();
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));

    w.btnSearchStart->click();
    w.TimerCommunication->stop();
    tick();

    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_PAUSED);
    EXPECT_TRUE(w.btnSearchStart->isEnabled());
    EXPECT_FALSE(w.btnSearchEnd->isEnabled());
    EXPECT_TRUE(cell(0, 2).isEmpty());
}

TEST_F(CommstateTest, APortChosenAfterASearchIsSearchedWithItsOwnSettings)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addBlankAnswerersFrom(2);
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    TfrmMain &w = makeWindow();
    tick();

    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.btnSearchStart->click();
    w.TimerCommunication->stop();
    tick();
    ASSERT_EQ(cell(0, 2), QStringLiteral("40000001"));

    // COM2 is an Ostra port: its search asks the port's one instrument, not the Vireo bus addresses
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM2")));
    w.btnSearchStartClick();
    w.TimerCommunication->stop();
    tick();

    const CDeviceNew *found = CDeviceContainer::getInstance()->getDeviceByName(QStringLiteral("20012345"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(const_cast<CDeviceNew *>(found)->getTypeNumber(), enumDeviceType::Ostra2);
    // and the instrument found is in the device grid, to be chosen and polled
    w.fillDeviceGrid();
    QStringList names;
    for (int row = 0; row < w.DeviceList->rowCount(); ++row)
        names << cell(row, 1) + QLatin1Char(' ') + cell(row, 2);
    EXPECT_TRUE(names.contains(QStringLiteral("AP 20012345"))) << names.join(QLatin1Char('|')).toStdString();
}

TEST_F(CommstateTest, RowsShownDuringASearchAreEachTheirOwnInstrument)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    std::vector<int> all;
    for (int a = 2; a <= 247; ++a)
        all.push_back(a);
    addBlankAnswerers(all);
    // the wire time of 9600 baud keeps the scan long enough for the watch below
    line->simulator().setBaudRate(9600);
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    // Both restored at start: the Ostra instrument from its saved section.
    saveSection(QStringLiteral("40000001"), 4, QStringLiteral("1"), QStringLiteral("1"));
    saveSection(QStringLiteral("20012345"), 2, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("COM2"));
    TfrmMain &w = makeWindow();
    tick();
    ASSERT_EQ(CDeviceContainer::getInstance()->getDeviceCount(), 2);

    // Every pass of the event loop during the search is a tick of the machine, and what the grid
    // shows then is kept.
    QSet<QString> rowsSeen;
    QTimer everyPass;
    everyPass.setInterval(0);
    QObject::connect(&everyPass, &QTimer::timeout, [&] {
        if (!CDeviceContainer::getInstance()->isSearching())
            return;
        w.TimerCommunication->stop();
        tick();
        for (int row = 0; row < w.DeviceList->rowCount(); ++row)
            if (!cell(row, 2).isEmpty())
                rowsSeen << cell(row, 0) + QLatin1Char(' ') + cell(row, 1) + QLatin1Char(' ') + cell(row, 2);
    });
    everyPass.start();
    w.cboComPort->setCurrentIndex(w.cboComPort->findText(QStringLiteral("COM5")));
    w.btnSearchStartClick();
    everyPass.stop();
    w.TimerCommunication->stop();
    tick();

    // The Ostra instrument has no bus address: it shows as "AP" in every row it had, and the Vireo
    // instrument at its own address.
    EXPECT_TRUE(rowsSeen.contains(QStringLiteral("on AP 20012345"))) << rowsSeen.values().join('|').toStdString();
    EXPECT_TRUE(rowsSeen.contains(QStringLiteral("on 1 40000001"))) << rowsSeen.values().join('|').toStdString();
    for (const QString &row : rowsSeen) {
        if (row.endsWith(QStringLiteral("20012345")))
            EXPECT_EQ(row, QStringLiteral("on AP 20012345"));
        else
            EXPECT_EQ(row, QStringLiteral("on 1 40000001"));
    }
}

TEST_F(CommstateTest, AFailingTickDoesNotStopTheNextOne)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    // A restore beforehand writes the register file, whose first writing is announced.
    ASSERT_TRUE(container()->loadDevices());
    container()->removeAllDevices(false);
    ui.clear();
    // The data-logger's run state cannot be read for a while: the change to polling after the
    // restore fails inside the tick.
    bool failing = true;
    int thrown = 0;
    mainWindowServices().createDataloggerFrame = [](QWidget *page) -> TBaseFrame * { return new TLoggerFrame(page); };
    mainWindowServices().dataloggerRunState = [&](TBaseFrame *) {
        if (failing) {
            ++thrown;
            throw CExceptions(QStringLiteral("run state"), QStringLiteral("Test"), QStringLiteral("Test"), 1);
        }
        return 0;
    };
    TfrmMain &w = makeWindow();

    tick();
    EXPECT_GT(thrown, 0);
    EXPECT_EQ(ui.count(), 0) << "a failing tick shows nothing: " << ui.texts().join(QLatin1Char('|')).toStdString();

    failing = false;
    w.setCommunicationState(COMM_STATE_INIT);
    tick();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_EQ(cell(0, 2), QStringLiteral("40000003"));
}

} // namespace
