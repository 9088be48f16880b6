// The mixer tab in the program as it is wired: Vireo controllers and a meter on the simulator's line,
// restored and polled by the main window, whose mixer tab the program's wiring fills. The views read
// what they need of the instruments on the window's bus; the user's answers and file names come from
// the scripted UI service.

#include "DeviceListLine.h"

#include "ChannelLegend.h"

#include "CCommController.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "IRecorder.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "ServedWait.h"
#include "SimRegisters.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TMixDocProject.h"
#include "TMixFrame.h"
#include "TMixerTreeView.h"
#include "TViewGasChannel.h"
#include "TViewGasLoggerContainer.h"
#include "TViewSetupGas.h"
#include "TViewSetupGasSignal.h"
#include "TXViewOperationModeSetup.h"
#include "WiredProgram.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest/QTest>

#include <functional>

#include <cmath>

using testsupport::waitUntilServed;

namespace {

const QString kMeter = QStringLiteral("40003333");
const QString kA = QStringLiteral("40005555");
const QString kB = QStringLiteral("40007777");
const QString kC = QStringLiteral("40009999");

QString t(int n) { return SLanguageManager::getText(n); }

// A number as the program shows it: with the decimal mark the program keeps.
QString shown(const char *number)
{
    return QString::fromLatin1(number).replace(QLatin1Char('.'), platform::decimalSeparator());
}

class MixViews : public devicelisttest::DeviceListLine
{
protected:
    MixViews()
    {
        parts = testsupport::wireProgramAfresh(host());
        SLanguageManager::setLanguage(QStringLiteral("DE"));
    }
    ~MixViews() override { window.reset(); }

    // An instrument at address, a controller (function 2) or a meter, with its full-scale flow and
    // gas short name.
    void place(const QString &serial, uint8_t address, bool controller, const QString &range = QStringLiteral("100"),
               const QString &gas = QStringLiteral("N2"))
    {
        addMovingInstrument(QStringLiteral("4.4.12"), address, serial);
        setValue(address, OID_FunctionsSelected, controller ? QStringLiteral("1") : QStringLiteral("0"));
        setValue(address, OID_FlowRange, range);
        setValue(address, OID_Gas_Medium_Short, gas);
        saveSection(serial, 4, QString::number(address), QStringLiteral("1"));
        placed << serial;
    }
    // The window with the mixer tab the wiring made.
    void start()
    {
        startWindow();
        wireMainWindow(*window);
        frame = dynamic_cast<TMixFrame *>(window->MixFrame);
        ASSERT_NE(frame, nullptr) << "the wiring fills the mixer tab";
        ASSERT_TRUE(window->pcCtrl->isTabEnabled(window->pcCtrl->indexOf(window->tsMixer)));
        // The checks below ask the instruments on the bus: each placed one is listed and on first
        // (on a loaded machine the restore may list one switched off until it answers).
        ASSERT_TRUE(waitUntilServed(
            [&] {
                for (const QString &serial : placed) {
                    const int row = window->DeviceList->rowOf(serial);
                    if (row < 0 || !window->DeviceList->isOn(row))
                        return false;
                }
                return true;
            },
            30000))
            << "a placed instrument is not listed switched on";
    }
    TMixDocProject *project() const { return frame->GetMixProject(); }
    TMixerTreeView *tree() const { return frame->GetMixTree(); }
    TViewGasLoggerContainer *panel() const { return frame->GetGasContainer(); }

    // A channel with gases of (signal name, share), as the file or the views leave it.
    TDocGasLogger *channel(const QString &serial, const QList<QPair<QString, double>> &gases)
    {
        TDocGasLogger *c = project()->AddChannel(serial);
        c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
        for (const auto &[name, share] : gases) {
            TGasMixSetup gas(QStringLiteral("0"), name, QString(), 0xFF0000, true, share, share > 0 ? 1 : 2);
            c->AddSignal(gas);
        }
        return c;
    }
    void changed() { project()->UpdateAllViews(WM_DOC_CHANGED, true, nullptr); }
    // Every read the tab's views handed to the bus has come back.
    bool readsDone()
    {
        return waitUntilServed(
            [&] {
                return panel()->ReadsInFlight() == 0 && tree()->ReadsInFlight() == 0 &&
                       tree()->SetupGas()->GasReadsInFlight() == 0 && tree()->SetupGas()->ReadsInFlight() == 0 &&
                       tree()->SetupGasSignal()->ReadsInFlight() == 0;
            },
            30000);
    }
    QStringList balloons() const
    {
        QStringList texts;
        for (const testsupport::ShownMessage &m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                texts << m.text;
        return texts;
    }
    float simSetpoint(uint8_t address) const
    {
        const sim::DbInstrument &i = instruments.at(address);
        return testsupport::floatAt(line->simulator(), address, testsupport::registerAddress(i, OID_FlowSoll));
    }

    TProgramParts parts;
    TMixFrame *frame = nullptr;
    QStringList placed;
};

TEST_F(MixViews, TheStartChecksRefuseWhatCannotMix)
{
    place(kMeter, 3, false);
    place(kA, 5, true);
    place(kB, 7, true);
    start();
    const QList<QPair<QString, double>> meterGas = {{QStringLiteral("FlowIst"), 0}};
    struct Case {
        const char *what;
        int mode;
        QList<QPair<QString, QList<QPair<QString, double>>>> channels;
        int refusal; // 0: the mix starts
    };
    const QList<Case> cases = {
        {"no channel, total set-point", 0, {}, 1015},
        {"no channel, meter reference", 1, {}, 1016},
        {"one channel", 0, {{kA, {{"FlowSoll", 100}}}}, 1016},
        {"one channel, meter reference", 1, {{kMeter, meterGas}}, 1016},
        {"shares 60 and 40.1", 0, {{kA, {{"FlowSoll", 60}}}, {kB, {{"FlowSoll", 40.1}}}}, 1015},
        {"a channel without share", 0, {{kA, {{"FlowSoll", 100}}}, {kB, {{"FlowIst", 0}}}}, 1250},
        {"a controller first in meter reference", 1, {{kA, {{"FlowSoll", 50}}}, {kMeter, meterGas}}, 1018},
        {"shares 60 and 40.00005", 0, {{kA, {{"FlowSoll", 60}}}, {kB, {{"FlowSoll", 40.00005}}}}, 0},
        {"a meter, then a controller", 1, {{kMeter, meterGas}, {kA, {{"FlowSoll", 50}}}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        project()->DeleteAllChannels();
        project()->SetProperty(TMixDocProject::PROP_MIX_MODE, c.mode);
        for (const auto &[serial, gases] : c.channels)
            channel(serial, gases);
        changed();
        ASSERT_TRUE(readsDone());
        ui.clear();
        panel()->BtnStartClick();
        ASSERT_TRUE(readsDone());
        if (c.refusal) {
            EXPECT_EQ(ui.texts(), QStringList{t(c.refusal)});
            EXPECT_FALSE(project()->IsRunActive());
            continue;
        }
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
        ASSERT_TRUE(project()->IsRunActive());
        EXPECT_EQ(window->recorderHoldingBus(), static_cast<IRecorder *>(frame)) << "the mix holds the bus";
        panel()->BtnStopClick();
        EXPECT_FALSE(project()->IsRunActive());
        EXPECT_TRUE(ui.texts().isEmpty()) << "no total set-point: no question after the stop";
    }
}

TEST_F(MixViews, TheTotalSetpointIsCheckedAgainstTheRanges)
{
    place(kA, 3, true, QStringLiteral("20"));
    place(kB, 5, true, QStringLiteral("30"));
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 50}});
    channel(kB, {{QStringLiteral("FlowSoll"), 50}});
    changed();
    ASSERT_TRUE(readsDone());
    EXPECT_DOUBLE_EQ(project()->GetPropertyByName(QStringLiteral("SumOfAllFlows")).toDouble(), 50);
    EXPECT_TRUE(panel()->EditSollwert->isVisibleTo(panel()));
    struct Case {
        const char *entry;
        QString balloon; // empty: taken
        float total;     // the total afterwards
    };
    const QList<Case> cases = {
        {"abc", t(96), 0},
        {"-1", t(615), 0},
        {"50.5", t(1067).arg(formatFloat(QStringLiteral("%f"), 50.0), panel()->LabelUnit->text()), 0},
        // half of 41 is more than the 20 the first controller can dose
        {"41", t(783).arg(formatFloat(QStringLiteral("%f"), 20.0)), 0},
        {"40", QString(), 40},
        {"0", QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        ui.clear();
        panel()->EditSollwert->setText(QString::fromLatin1(c.entry));
        panel()->ButtonSollOk->click();
        EXPECT_EQ(balloons(), c.balloon.isEmpty() ? QStringList() : QStringList{c.balloon});
        EXPECT_FLOAT_EQ(project()->GetSollWertMix(), c.total);
    }
}

TEST_F(MixViews, TheTreeShowsModeChannelsSharesAndTheirSum)
{
    place(kA, 3, true, QStringLiteral("100"), QStringLiteral("N2"));
    place(kB, 5, true, QStringLiteral("100"), QStringLiteral("O2"));
    start();
    QTreeWidgetItem *root = tree()->TreeView1->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), t(1006));
    ASSERT_EQ(root->childCount(), 1) << "a new project: the operation mode only";
    EXPECT_EQ(root->child(0)->text(0), t(1024));
    EXPECT_EQ(tree()->TreeView1->currentItem(), root->child(0));

    channel(kA, {{QStringLiteral("FlowSoll"), 60}, {QStringLiteral("FlowIst"), 0}});
    channel(kB, {{QStringLiteral("FlowSoll"), 40.5}});
    changed();
    ASSERT_TRUE(readsDone());
    root = tree()->TreeView1->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(1)->text(0), t(1264) + QStringLiteral("1 N2: (") + kA + QLatin1Char(')'));
    EXPECT_EQ(root->child(2)->text(0), t(1264) + QStringLiteral("2 O2: (") + kB + QLatin1Char(')'));
    EXPECT_EQ(project()->GetChannel(1)->GetPropertyText(QStringLiteral("ChannelName")), root->child(2)->text(0));
    // the channel views are titled by the channel's name, numbered by its place
    ASSERT_TRUE(waitUntilServed([&] {
        return panel()->channelViews().size() == 2 && panel()->channelViews().at(1)->GroupBox2->title() ==
                                                          t(1264) + QStringLiteral("2 O2: (") + kB + QLatin1Char(')');
    })) << panel()->channelViews().value(1)->GroupBox2->title().toStdString();
    EXPECT_EQ(panel()->channelViews().at(1)->Panel1->text(), QStringLiteral("2"));
    root = tree()->TreeView1->topLevelItem(0); // the names came: the tree was built again
    // the gases in name order, a share before the dosed one only
    ASSERT_EQ(root->child(1)->childCount(), 2);
    EXPECT_EQ(root->child(1)->child(0)->text(0), IDTransformer.GetDisplayName(QStringLiteral("FlowIst")));
    EXPECT_EQ(root->child(1)->child(1)->text(0),
              shown("60.0% ") + IDTransformer.GetDisplayName(QStringLiteral("FlowSoll")));
    EXPECT_EQ(tree()->LabelSumOfGases->text(), t(1008) + shown(" 100.5 %"));
    EXPECT_TRUE(tree()->LabelSumOfGases->styleSheet().contains(QStringLiteral("red")));

    project()->GetChannel(1)->FindSignal(QStringLiteral("FlowSoll"))->Percentage = 40;
    changed();
    EXPECT_EQ(tree()->LabelSumOfGases->text(), t(1008) + shown(" 100.0 %"));
    EXPECT_FALSE(tree()->LabelSumOfGases->styleSheet().contains(QStringLiteral("red")));
    EXPECT_TRUE(tree()->PanelSum->isVisibleTo(tree()));

    // a channel whose instrument is not listed goes by its serial number alone
    channel(QStringLiteral("40001111"), {});
    changed();
    EXPECT_EQ(tree()->TreeView1->topLevelItem(0)->child(3)->text(0), QStringLiteral("40001111"));

    // the meter reference mode: the first channel is the reference, no sum
    project()->SetProperty(TMixDocProject::PROP_MIX_MODE, MIX_MODE_METER_REFERENCE);
    changed();
    root = tree()->TreeView1->topLevelItem(0);
    EXPECT_EQ(root->child(0)->text(0), t(1023));
    EXPECT_EQ(root->child(1)->text(0),
              t(1037) + QLatin1Char('-') + t(1264).trimmed() + QStringLiteral(" N2: (") + kA + QLatin1Char(')'));
    EXPECT_FALSE(tree()->PanelSum->isVisibleTo(tree()));
    EXPECT_FALSE(panel()->EditSollwert->isVisibleTo(panel()));
}

// A right click on a channel or on a gas offers deleting it (and adding a gas to a channel); editing
// is a click on the node, and the menus offer no edit item.
TEST_F(MixViews, TheChannelAndGasMenusOfferNoEditItem)
{
    place(kA, 3, true);
    start();
    window->resize(1024, 700);
    window->show();
    window->pcCtrl->setCurrentWidget(window->tsMixer);
    frame->ShowFrame();
    channel(kA, {{QStringLiteral("FlowSoll"), 100}});
    changed();
    ASSERT_TRUE(readsDone());
    settle();
    QTreeWidgetItem *channelNode = tree()->TreeView1->topLevelItem(0)->child(1);
    ASSERT_NE(channelNode, nullptr);
    QTreeWidgetItem *gasNode = channelNode->child(0);
    ASSERT_NE(gasNode, nullptr);
    struct Case {
        const char *what;
        QTreeWidgetItem *node;
        QStringList offered;
    };
    const Case cases[] = {
        {"a channel", channelNode, {t(406), t(405)}},
        {"a gas", gasNode, {t(406)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree()->TreeView1ContextPopup(tree()->TreeView1->visualItemRect(c.node).center());
        QMenu *menu = tree()->PopupMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(waitUntilServed([&] { return menu->isVisible(); }));
        QStringList shownItems;
        for (QAction *item : menu->actions())
            if (item->isVisible())
                shownItems << item->text();
        EXPECT_EQ(shownItems, c.offered);
        EXPECT_FALSE(shownItems.contains(t(407)));
        menu->close();
    }
}

TEST_F(MixViews, AModeChangeWithChannelsAsksFirst)
{
    place(kA, 3, true);
    place(kB, 5, true);
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 50}});
    channel(kB, {{QStringLiteral("FlowSoll"), 50}});
    changed();
    TXViewOperationModeSetup *mode = tree()->ModeSetup();
    // Yes: the channels go, the mode stays until the next save
    mode->ComboBoxTyp->setCurrentIndex(MIX_MODE_METER_REFERENCE);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    mode->btnSaveX->click();
    EXPECT_EQ(ui.texts(), QStringList{t(1034) + QLatin1Char('\n') + t(1033)});
    EXPECT_EQ(project()->GetChannelCount(), 0);
    EXPECT_EQ(project()->GetMixMode(), MIX_MODE_TOTAL_SETPOINT);
    EXPECT_EQ(tree()->TreeView1->topLevelItem(0)->childCount(), 1);
    ui.clear();
    mode->btnSaveX->click();
    EXPECT_TRUE(ui.texts().isEmpty()) << "no channel: saved without a question";
    EXPECT_EQ(project()->GetMixMode(), MIX_MODE_METER_REFERENCE);
    EXPECT_EQ(tree()->TreeView1->topLevelItem(0)->child(0)->text(0), t(1023));

    // No: the channels stay and the new mode is saved after the note
    channel(kA, {{QStringLiteral("FlowIst"), 0}});
    channel(kB, {{QStringLiteral("FlowSoll"), 50}});
    changed();
    ui.clear();
    mode->ComboBoxTyp->setCurrentIndex(MIX_MODE_TOTAL_SETPOINT);
    ui.queueAnswer(platform::MsgAnswer::No);
    mode->btnSaveX->click();
    EXPECT_EQ(ui.texts(), (QStringList{t(1036) + QLatin1Char('\n') + t(1033), t(1035)}));
    EXPECT_EQ(project()->GetChannelCount(), 2);
    EXPECT_EQ(project()->GetMixMode(), MIX_MODE_TOTAL_SETPOINT);
}

TEST_F(MixViews, AViewDeletedWhileItsReadIsOnTheBusIsNoTrouble)
{
    place(kA, 3, true);
    place(kB, 5, true);
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 50}});
    channel(kB, {{QStringLiteral("FlowSoll"), 50}});
    for (int round = 0; round < 3; ++round) {
        auto *panelView = new TViewGasLoggerContainer;
        panelView->SetDocument(project());
        panelView->UpdateView();
        auto *setup = new TViewSetupGas;
        setup->SetProjectAndTree(project(), tree()->TreeView1);
        EXPECT_GT(panelView->ReadsInFlight() + setup->GasReadsInFlight(), 0) << "the reads are on the bus";
        delete panelView;
        delete setup;
    }
    // the answers arrive after their views have gone
    onBus([] {});
    settle();
    ASSERT_TRUE(readsDone());
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

// The gas channel view's legend hides and shows single curves as the data logger's does; the view
// starts with its legend shown.
TEST(GasChannelView, ALegendEntryHidesItsCurveAndShowsItAgain)
{
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    TMixDocProject project; // no bus: nothing is read of an instrument
    project.ApplyDefaults();
    TDocGasLogger *c = project.AddChannel(kA);
    ASSERT_NE(c, nullptr);
    c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    c->AddSignal(QStringLiteral("Temperatur"));
    c->AddSignal(QStringLiteral("VentilAuslastung"));
    const std::int32_t colours[] = {0x0000FF, 0xFF0000}; // red, blue
    for (int i = 0; i < 2; ++i) {
        c->TDocDataLogger::GetSignal(i)->Colour = colours[i];
        c->TDocDataLogger::GetSignal(i)->Visible = true;
    }
    const platform::TDateTime x0 = platform::encodeDateTime(QDate(2026, 12, 14), QTime(8, 0));
    for (int k = 0; k < 20; ++k) {
        TDataLogValue s;
        s.SetX(x0 + k / platform::kMsPerDay * 1000);
        s.SetY(QStringLiteral("Temperatur"), QStringLiteral("20"));
        s.SetY(QStringLiteral("VentilAuslastung"), QStringLiteral("50"));
        c->AddLoggedValue(s, false);
    }
    TViewGasChannel view;
    view.resize(900, 300);
    view.SetDocument(c);
    view.BuildView();
    view.ShowView();
    ASSERT_TRUE(view.chart()->legend()->isVisible());
    testsupport::expectLegendHidesCurve(view, 0, ui, folder.file(QStringLiteral("hidden.bmp")));
    EXPECT_TRUE(view.series().at(1)->isVisible()) << "the other curve stays";
}

TEST(MixShare, TheShareOfAGasIsCheckedByTheMixMode)
{
    struct Case {
        const char *entry;
        int mode;
        int refusal;
    };
    const Case cases[] = {
        {"abc", MIX_MODE_TOTAL_SETPOINT, 96},
        {"0", MIX_MODE_TOTAL_SETPOINT, 1005},
        {"100", MIX_MODE_TOTAL_SETPOINT, 1005},
        {"150", MIX_MODE_TOTAL_SETPOINT, 1005},
        {"0.1", MIX_MODE_TOTAL_SETPOINT, 0},
        {"99.9", MIX_MODE_TOTAL_SETPOINT, 0},
        {"0", MIX_MODE_METER_REFERENCE, 1260},
        {"150", MIX_MODE_METER_REFERENCE, 0},
        {"-5", 2, 0},
        // a share whose part of a flow (share x 0.01) a single-precision set-point holds, and shares
        // whose part it does not: their set-point would be no number
        {"3.40282346638528e40", MIX_MODE_METER_REFERENCE, 0},
        {"3.41e40", MIX_MODE_METER_REFERENCE, 1389},
        {"1e300", MIX_MODE_METER_REFERENCE, 1389},
        {"1.7976931348623157e308", MIX_MODE_METER_REFERENCE, 1389},
        {"1.7976931348623157e308", 2, 1389},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TViewSetupGasSignal::CheckShare(shown(c.entry), c.mode).number(), c.refusal)
            << c.entry << " in mode " << c.mode;
}

// A mix of two simulated controllers built through the views, run following a total set-point,
// saved, reopened and run again; the main window hands a set-point of another instrument to the run.
class MixViewsRun : public MixViews
{
protected:
    // Adds a channel for serial with one gas of share through the tree and its setup views; an empty
    // share: a gas that is only measured (its page offers no share).
    void addThroughViews(const QString &serial, const QString &share,
                         const std::function<void()> &onGasPage = std::function<void()>())
    {
        tree()->muiNewChannelClick();
        TViewSetupGas *setup = tree()->SetupGas();
        ASSERT_TRUE(setup->isVisibleTo(frame));
        ASSERT_TRUE(readsDone());
        QListWidgetItem *entry = nullptr;
        for (int i = 0; i < setup->lstDevice->count(); ++i)
            if (setup->lstDevice->item(i)->text().contains(serial))
                entry = setup->lstDevice->item(i);
        ASSERT_NE(entry, nullptr) << serial.toStdString();
        setup->lstDevice->setCurrentItem(entry);
        setup->lstDeviceClick();
        ASSERT_TRUE(setup->btnSave->isEnabled());
        setup->btnSave->click();
        TViewSetupGasSignal *gas = tree()->SetupGasSignal();
        // the channel stored, the tree opens the adding of its gas
        ASSERT_TRUE(waitUntilServed([&] { return gas->isVisibleTo(frame); }, 30000))
            << ui.texts().join('|').toStdString();
        ASSERT_TRUE(readsDone());
        ASSERT_EQ(gas->EditProzent->isVisibleTo(gas), !share.isEmpty())
            << (share.isEmpty() ? "a measured gas has no share" : "a controller's gas is dosed");
        if (onGasPage)
            onGasPage();
        if (!share.isEmpty())
            gas->EditProzent->setText(share);
        gas->btnSave->click();
        EXPECT_FALSE(gas->isVisibleTo(frame));
        EXPECT_TRUE(tree()->TreeView1->isEnabled());
    }
    void enterTotal(const QString &total)
    {
        ASSERT_TRUE(readsDone());
        panel()->EditSollwert->setText(total);
        panel()->ButtonSollOk->click();
        ASSERT_TRUE(balloons().isEmpty()) << balloons().join('|').toStdString();
    }
    bool holds(float a, float b)
    {
        return waitUntilServed(
            [&] { return std::fabs(simSetpoint(3) - a) < 1e-4 && std::fabs(simSetpoint(5) - b) < 1e-4; }, 60000);
    }
    // Starts the mix and waits until the controllers hold a and b.
    void runUntil(float a, float b)
    {
        panel()->BtnStart->click();
        ASSERT_TRUE(readsDone());
        ASSERT_TRUE(project()->IsRunActive()) << ui.texts().join('|').toStdString();
        EXPECT_EQ(window->getCommunicationState(), COMM_STATE_PAUSED);
        ASSERT_TRUE(holds(a, b)) << simSetpoint(3) << " " << simSetpoint(5);
        ASSERT_TRUE(waitUntilServed([&] { return project()->GetChannel(1)->GetValueCount() >= 2; }, 60000));
    }
    // Controllers A (30 %) and B (70 %) built through the views and dosed from a total of 10.
    void mixThirtySeventy()
    {
        place(kA, 3, true);
        place(kB, 5, true);
        start();
        addThroughViews(kA, QStringLiteral("30"));
        addThroughViews(kB, QStringLiteral("70"));
        enterTotal(QStringLiteral("10"));
        runUntil(3, 7);
    }
    // Stops the mix, leaving the controllers' set-points as they are.
    void stopMix()
    {
        ui.queueAnswer(platform::MsgAnswer::No);
        panel()->BtnStop->click();
        EXPECT_FALSE(project()->IsRunActive());
        EXPECT_EQ(ui.texts().last(), t(1021)) << "a total above 0: the stop asks about the set-points";
        EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    }
};

TEST_F(MixViewsRun, AMixBuiltThroughTheViewsRunsIsSavedReopenedAndRunsAgain)
{
    place(kA, 3, true);
    place(kB, 5, true);
    place(kC, 7, true);
    start();
    addThroughViews(kA, QStringLiteral("30"));
    addThroughViews(kB, QStringLiteral("70"));
    ASSERT_EQ(project()->GetChannelCount(), 2);
    EXPECT_EQ(project()->GetChannel(0)->GetGases().value(0).SignalName, QStringLiteral("FlowSoll"));
    EXPECT_EQ(tree()->LabelSumOfGases->text(), t(1008) + shown(" 100.0 %"));
    enterTotal(QStringLiteral("10"));

    // The overview's set-point of an instrument outside the mix goes to the mix, which writes it.
    panel()->BtnStart->click();
    ASSERT_TRUE(readsDone());
    ASSERT_TRUE(project()->IsRunActive()) << ui.texts().join('|').toStdString();
    IRecorder *recorder = window->recorderHoldingBus();
    ASSERT_EQ(recorder, static_cast<IRecorder *>(frame));
    recorder->TakeSetpoint(kC, QStringLiteral("5"), 25);
    ASSERT_TRUE(waitUntilServed([&] { return std::fabs(simSetpoint(7) - 5) < 1e-4; }, 60000)) << simSetpoint(7);
    ASSERT_TRUE(waitUntilServed(
        [&] { return std::fabs(simSetpoint(3) - 3) < 1e-4 && std::fabs(simSetpoint(5) - 7) < 1e-4; }, 60000));
    ui.queueAnswer(platform::MsgAnswer::Yes);
    panel()->BtnStop->click();
    // Yes sets every controller of the mix to 0
    ASSERT_TRUE(waitUntilServed([&] { return simSetpoint(3) == 0 && simSetpoint(5) == 0; }, 60000));
    EXPECT_FLOAT_EQ(simSetpoint(7), 5) << "an instrument outside the mix keeps its set-point";

    // Saved through the tree's button.
    const QString file = folder.path() + QStringLiteral("Mix.mix");
    ui.queueFileName(file);
    tree()->Speichern->click();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(project()->IsModified());

    // Opening through the tree's button replaces the tree the button sits in.
    QPointer<TMixerTreeView> oldTree = tree();
    TMixDocProject *oldProject = project();
    ui.queueFileName(file);
    oldTree->ButtonOpen->click();
    ASSERT_TRUE(waitUntilServed([&] { return oldTree.isNull(); }, 30000));
    ASSERT_NE(project(), oldProject);
    ASSERT_EQ(project()->GetChannelCount(), 2);
    EXPECT_DOUBLE_EQ(project()->GetChannel(0)->SumOfPercentages(), 30);
    EXPECT_DOUBLE_EQ(project()->GetChannel(1)->SumOfPercentages(), 70);
    EXPECT_EQ(tree()->TreeView1->topLevelItem(0)->childCount(), 3);
    enterTotal(QStringLiteral("20"));
    runUntil(6, 14);
    EXPECT_GE(project()->GetChannel(0)->GetValueCount(), 2);
    // A total given while the mix is paused doses at the first step after the resume.
    panel()->BtnPause->click();
    EXPECT_EQ(project()->GetRunState(), RUN_STATE_PAUSED);
    enterTotal(QStringLiteral("10"));
    EXPECT_TRUE(waitUntilServed([&] { return window->getCommunicationState() == COMM_STATE_POLLING; }))
        << "a paused mix gives the bus back";
    panel()->BtnPause->click();
    EXPECT_EQ(project()->GetRunState(), RUN_STATE_RUNNING);
    ASSERT_TRUE(holds(3, 7)) << simSetpoint(3) << " " << simSetpoint(5);
    stopMix();
    EXPECT_FLOAT_EQ(simSetpoint(3), 3) << "No leaves the set-points";
}

// Saving through the tree's button to a file named default.mix writes the project there, as any
// other name: no warning, and the file opens again with its channels.
TEST_F(MixViewsRun, SavingToDefaultMixWritesTheProject)
{
    place(kA, 3, true);
    place(kB, 5, true);
    start();
    addThroughViews(kA, QStringLiteral("40"));
    addThroughViews(kB, QStringLiteral("60"));
    const QString file = folder.path() + QStringLiteral("default.mix");
    ASSERT_FALSE(QFile::exists(file));
    ui.clear();
    ui.queueFileName(file);
    tree()->Speichern->click();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(project()->IsModified());
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_FALSE(ui.texts().contains(t(154)));

    QPointer<TMixerTreeView> oldTree = tree();
    ui.queueFileName(file);
    oldTree->ButtonOpen->click();
    ASSERT_TRUE(waitUntilServed([&] { return oldTree.isNull(); }, 30000));
    ASSERT_EQ(project()->GetChannelCount(), 2);
    EXPECT_DOUBLE_EQ(project()->GetChannel(0)->SumOfPercentages(), 40);
    EXPECT_DOUBLE_EQ(project()->GetChannel(1)->SumOfPercentages(), 60);
}

TEST_F(MixViewsRun, OpenKeepsTheProjectOnCancelAndOnAFileItCannotRead)
{
    place(kA, 3, true);
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 50}});
    // A project of a name of its own asks before it is let go (one named "default" is kept without).
    project()->SetFile(folder.path() + QStringLiteral("Kept.mix"));
    project()->SetModified(true);
    TMixDocProject *kept = project();
    // Cancel of the save question: no file dialog, nothing replaced
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    tree()->ButtonOpen->click();
    ASSERT_TRUE(waitUntilServed([&] { return ui.count() >= 1; }));
    settle();
    EXPECT_EQ(project(), kept);
    EXPECT_EQ(project()->GetChannelCount(), 1);
    EXPECT_EQ(ui.shown().size(), 1) << "no file dialog after Cancel";

    // A file that is no mixer file: the user is told, the project stays
    const QString bad = folder.path() + QStringLiteral("Bad.mix");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<MixerProject><Configuration");
    f.close();
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::No);
    ui.queueFileName(bad);
    QPointer<TMixerTreeView> sameTree = tree();
    tree()->ButtonOpen->click();
    ASSERT_TRUE(waitUntilServed([&] { return ui.messageBoxes().size() >= 2; }, 30000));
    EXPECT_TRUE(ui.messageBoxes().last().text.contains(QDir::toNativeSeparators(bad)));
    EXPECT_EQ(project(), kept);
    EXPECT_EQ(tree(), sameTree.data());
    EXPECT_EQ(project()->GetChannelCount(), 1);
}

TEST_F(MixViewsRun, StopNamesAControllerThatDidNotTakeTheZeroAndSendsItAgain)
{
    mixThirtySeventy();
    // B refuses the first 0 it is sent.
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.onlyAddress = 5;
    refuse.onlyFunction = 16;
    refuse.onlyRegister = testsupport::registerAddress(instruments.at(5), OID_FlowSoll);
    line->simulator().injectFault(refuse);
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ui.queueAnswer(platform::MsgAnswer::Retry);
    panel()->BtnStop->click();
    ASSERT_TRUE(waitUntilServed([&] { return simSetpoint(3) == 0 && simSetpoint(5) == 0; }, 60000))
        << simSetpoint(3) << " " << simSetpoint(5) << " " << ui.texts().join('|').toStdString();
    EXPECT_EQ(ui.texts(), (QStringList{t(1021), t(1263).arg(kB) + QLatin1Char('\n') + t(1273)}));
}

TEST_F(MixViewsRun, AStartReadsTheRolesZeroesTheSwitchedOffControllersAndRefusesWhatItCannotRead)
{
    place(kA, 3, true);
    place(kB, 5, true);
    place(kC, 7, true);
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 30}});
    channel(kB, {{QStringLiteral("FlowSoll"), 70}});
    TDocGasLogger *c = channel(kC, {{QStringLiteral("FlowSoll"), 50}});
    c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, false);
    changed();
    enterTotal(QStringLiteral("10"));
    setValue(7, OID_FlowSoll, QStringLiteral("9"));
    const uint16_t functions = testsupport::registerAddress(instruments.at(3), OID_FunctionsSelected);

    // A's function word does not come: the mix does not start, and nothing is written.
    sim::Fault silent;
    silent.kind = sim::FaultKind::silence;
    silent.onlyAddress = 3;
    silent.onlyRegister = functions;
    silent.times = -1;
    line->simulator().injectFault(silent);
    ui.clear();
    panel()->BtnStart->click();
    ASSERT_TRUE(readsDone());
    line->simulator().clearFaults();
    EXPECT_EQ(ui.texts(), QStringList{t(1271).arg(kA)});
    EXPECT_FALSE(project()->IsRunActive());
    EXPECT_FLOAT_EQ(simSetpoint(7), 9);

    // Read: the switched-off C gets 0 before the mix doses A and B.
    ui.clear();
    runUntil(3, 7);
    EXPECT_FLOAT_EQ(simSetpoint(7), 0);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    stopMix();
}

// A total typed into the field but not applied: Start asks nothing and the mix doses the total that
// was applied; the typing stays in the field until the user applies it.
TEST_F(MixViewsRun, StartAsksNothingOfATotalTypedButNotApplied)
{
    place(kA, 3, true);
    place(kB, 5, true);
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 30}});
    channel(kB, {{QStringLiteral("FlowSoll"), 70}});
    changed();
    ASSERT_TRUE(readsDone());

    panel()->EditSollwert->setText(QStringLiteral("10"));
    ui.clear();
    panel()->BtnStart->click();
    ASSERT_TRUE(readsDone());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    ASSERT_TRUE(project()->IsRunActive());
    EXPECT_FLOAT_EQ(project()->GetSollWertMix(), 0);
    ASSERT_TRUE(waitUntilServed([&] { return project()->GetChannel(1)->GetValueCount() >= 2; }, 60000));
    EXPECT_FLOAT_EQ(simSetpoint(3), 0);
    EXPECT_FLOAT_EQ(simSetpoint(5), 0);
    EXPECT_EQ(panel()->EditSollwert->text(), QStringLiteral("10"));
    // The total dosed is 0: the stop asks nothing either.
    panel()->BtnStop->click();
    EXPECT_FALSE(project()->IsRunActive());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
}

// The window's set-point during a mix is refused, naming the mix, only for an instrument the mix
// doses; one whose channel is switched off is not dosed, and the run writes the user's set-point.
TEST_F(MixViewsRun, TheWindowsSetpointIsRefusedOnlyForAControllerTheMixDoses)
{
    place(kA, 3, true);
    place(kB, 5, true);
    place(kC, 7, true);
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 30}});
    channel(kB, {{QStringLiteral("FlowSoll"), 70}});
    channel(kC, {{QStringLiteral("FlowSoll"), 50}})->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, false);
    changed();
    enterTotal(QStringLiteral("10"));
    runUntil(3, 7);
    IRecorder *recorder = window->recorderHoldingBus();
    ASSERT_EQ(recorder, static_cast<IRecorder *>(frame));
    struct Case {
        const char *what;
        QString serial;
        uint8_t address;
        bool refused;
        float after;
    };
    const Case cases[] = {
        {"a controller the mix doses", kA, 3, true, 3},
        {"a controller switched off in the mix", kC, 7, false, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        recorder->TakeSetpoint(c.serial, QStringLiteral("5"), 25);
        if (c.refused) {
            ASSERT_EQ(ui.messageBoxes().size(), 1);
            EXPECT_EQ(ui.messageBoxes().first().text,
                      t(1274).arg(c.serial, project()->GetPropertyText(QStringLiteral("FileNameExt"))));
            EXPECT_TRUE(project()->GetPendingSetpoint().serialNumber.isEmpty()) << "nothing waits to be written";
            const int samples = project()->GetChannel(0)->GetValueCount();
            ASSERT_TRUE(
                waitUntilServed([&] { return project()->GetChannel(0)->GetValueCount() >= samples + 3; }, 60000));
        } else {
            EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
            ASSERT_TRUE(waitUntilServed([&] { return std::fabs(simSetpoint(c.address) - c.after) < 1e-4; }, 60000))
                << simSetpoint(c.address);
        }
        EXPECT_FLOAT_EQ(simSetpoint(c.address), c.after);
    }
    EXPECT_FLOAT_EQ(simSetpoint(3), 3) << "the mix keeps its set-point";
    stopMix();
}

// The control under the middle of w in the window: w itself (or a part of it) when nothing lies
// over it.
bool uncovered(QWidget *window, QWidget *w)
{
    QWidget *hit = window->childAt(w->mapTo(window, w->rect().center()));
    return hit == w || (hit && w->isAncestorOf(hit));
}

// A mouse click where the user sees w: on whatever control lies at its middle.
void clickWhereShown(QWidget *window, QWidget *w)
{
    const QPoint at = w->mapTo(window, w->rect().center());
    QWidget *hit = window->childAt(at);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(window, at));
}

// The mixer tab as the program builds it, at the smallest size the window takes and a large one, in
// German and in English: the run panel shows Start, with the total set-point's label, entry and OK beside it,
// each whole and none over another; the total typed and OK clicked, a click on Start starts the mix,
// which doses the controllers.
TEST_F(MixViewsRun, StartAndTheTotalStandWholeInTheMixerTabAndStartTheMix)
{
    place(kA, 3, true);
    place(kB, 5, true);
    start();
    addThroughViews(kA, QStringLiteral("30"));
    addThroughViews(kB, QStringLiteral("70"));
    ASSERT_TRUE(readsDone());
    struct Case {
        const char *language;
        QSize size;
        const char *total;
        float a, b;
    };
    const Case cases[] = {
        {"DE", QSize(1024, 595), "10", 3, 7},
        {"DE", QSize(1024, 900), "20", 6, 14},
        {"EN", QSize(1024, 595), "30", 9, 21},
        {"EN", QSize(1024, 900), "40", 12, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.size.height()));
        SLanguageManager::setLanguage(QString::fromLatin1(c.language));
        window->setLanguageTexts();
        window->resize(c.size);
        window->show();
        window->pcCtrl->setCurrentWidget(window->tsMixer);
        frame->ShowFrame();
        settle();
        ASSERT_EQ(window->size(), c.size);
        TViewGasLoggerContainer *p = panel();
        QWidget *w = window.get();
        const QList<QWidget *> controls = {p->BtnStart, p->LabelSollwert, p->EditSollwert, p->ButtonSollOk};
        // The row is laid out again for the texts of the language chosen.
        ASSERT_TRUE(waitUntilServed([&] {
            for (QWidget *control : controls)
                if (control->width() < control->minimumSizeHint().width())
                    return false;
            return true;
        }));
        for (QWidget *control : controls) {
            SCOPED_TRACE(control->metaObject()->className());
            ASSERT_TRUE(control->isVisible());
            EXPECT_TRUE(w->rect().contains(QRect(control->mapTo(w, QPoint(0, 0)), control->size())))
                << "inside the window";
            EXPECT_TRUE(uncovered(w, control)) << "nothing lies over it";
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << "shown whole";
            for (QWidget *other : controls)
                if (other != control) {
                    EXPECT_FALSE(QRect(control->mapTo(w, QPoint(0, 0)), control->size())
                                     .intersects(QRect(other->mapTo(w, QPoint(0, 0)), other->size())))
                        << other->metaObject()->className();
                }
        }
        EXPECT_EQ(p->BtnStart->text(), t(312));
        EXPECT_EQ(p->LabelSollwert->text(), t(23));
        EXPECT_EQ(p->ButtonSollOk->text(), t(29));
        ASSERT_TRUE(p->BtnStart->isEnabled());

        // The total typed into its entry and taken with OK.
        p->EditSollwert->selectAll();
        QTest::keyClicks(p->EditSollwert, QString::fromLatin1(c.total));
        ui.clear();
        clickWhereShown(w, p->ButtonSollOk);
        ASSERT_TRUE(balloons().isEmpty()) << balloons().join('|').toStdString();
        EXPECT_FLOAT_EQ(project()->GetSollWertMix(), strToDouble(QString::fromLatin1(c.total)));

        // A click where Start is shown starts the mix.
        clickWhereShown(w, p->BtnStart);
        ASSERT_TRUE(readsDone());
        ASSERT_TRUE(project()->IsRunActive()) << ui.texts().join('|').toStdString();
        ASSERT_TRUE(holds(c.a, c.b)) << simSetpoint(3) << " " << simSetpoint(5);
        stopMix();
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

TEST_F(MixViewsRun, ANewDosedGasIsTheSetpointAndKeepsChoiceAndLabelThroughSaveAndReopen)
{
    place(kA, 3, true, QStringLiteral("100"), QStringLiteral("Ar"));
    place(kB, 5, true);
    start();
    // The instruments are offered by their gas first.
    tree()->muiNewChannelClick();
    ASSERT_TRUE(readsDone());
    QStringList entries;
    for (int i = 0; i < tree()->SetupGas()->lstDevice->count(); ++i)
        entries << tree()->SetupGas()->lstDevice->item(i)->text();
    ASSERT_EQ(entries.size(), 2) << entries.join('|').toStdString();
    EXPECT_TRUE(entries.at(0).startsWith(QStringLiteral("Ar (") + kA + QLatin1Char(':')) &&
                entries.at(0).endsWith(QLatin1Char(')')))
        << entries.at(0).toStdString();
    tree()->SetupGas()->btnCancel->click();

    const QString setpoint = IDTransformer.GetDisplayName(QStringLiteral("FlowSoll"));
    TViewSetupGasSignal *gas = tree()->SetupGasSignal();
    const QString measured = IDTransformer.GetDisplayName(QStringLiteral("FlowIst"));
    addThroughViews(kA, QStringLiteral("30"), [&] {
        EXPECT_EQ(gas->cboSignals->currentText(), setpoint);
        EXPECT_TRUE(gas->txtDescription->text().isEmpty()) << "a new gas has no label yet";
        EXPECT_FALSE(gas->SkriptWalkerPanel->isVisibleTo(gas)) << "the script panel goes by the label";
        gas->txtDescription->setText(QStringLiteral("Argon"));
        // Choosing a signal steers the share, never the label the user typed.
        for (const QString &choice : {measured, setpoint}) {
            gas->cboSignals->setCurrentIndex(gas->cboSignals->findText(choice));
            EXPECT_EQ(gas->txtDescription->text(), QStringLiteral("Argon")) << choice.toStdString();
            EXPECT_EQ(gas->EditProzent->isVisibleTo(gas), choice == setpoint) << choice.toStdString();
        }
    });
    addThroughViews(kB, QStringLiteral("70"));
    const QString file = folder.path() + QStringLiteral("Labels.mix");
    ui.queueFileName(file);
    tree()->Speichern->click();
    ASSERT_TRUE(QFile::exists(file));
    QPointer<TMixerTreeView> oldTree = tree();
    ui.queueFileName(file);
    oldTree->ButtonOpen->click();
    ASSERT_TRUE(waitUntilServed([&] { return oldTree.isNull(); }, 30000));
    ASSERT_TRUE(readsDone());
    // The gas's page after reopening: the set-point chosen, the label as saved.
    QTreeWidgetItem *gasNode = tree()->TreeView1->topLevelItem(0)->child(1)->child(0);
    ASSERT_NE(gasNode, nullptr);
    tree()->TreeView1->setCurrentItem(gasNode);
    tree()->TreeView1Click();
    gas = tree()->SetupGasSignal();
    ASSERT_TRUE(waitUntilServed([&] { return gas->isVisibleTo(frame); }));
    ASSERT_TRUE(readsDone());
    QStringList offered;
    for (int i = 0; i < gas->cboSignals->count(); ++i)
        offered << gas->cboSignals->itemText(i);
    EXPECT_EQ(gas->cboSignals->currentText(), setpoint) << offered.join('|').toStdString();
    EXPECT_EQ(gas->txtDescription->text(), QStringLiteral("Argon"));
    EXPECT_TRUE(gas->EditProzent->isVisibleTo(gas));
}

// The script panel and its preview's full scale go by the gas's label: a gas labelled as the flow
// set-point shows the panel on its page, and its preview takes percentages of the instrument's flow
// range; a dosed gas of another label shows no script panel.
TEST_F(MixViewsRun, TheScriptPanelAndThePreviewsFullScaleFollowTheGasLabel)
{
    place(kA, 3, true, QStringLiteral("200"));
    place(kB, 5, true, QStringLiteral("100"));
    start();
    TViewSetupGasSignal *gas = tree()->SetupGasSignal();
    addThroughViews(kA, QStringLiteral("30"), [&] { gas->txtDescription->setText(t(608)); });
    addThroughViews(kB, QStringLiteral("70"), [&] { gas->txtDescription->setText(QStringLiteral("Argon")); });
    struct Case {
        const char *what;
        int channel;
        bool panel;
    };
    const Case cases[] = {{"labelled as the flow set-point", 0, true}, {"labelled Argon", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTreeWidgetItem *gasNode = tree()->TreeView1->topLevelItem(0)->child(1 + c.channel)->child(0);
        ASSERT_NE(gasNode, nullptr);
        tree()->TreeView1->setCurrentItem(gasNode);
        tree()->TreeView1Click();
        ASSERT_TRUE(waitUntilServed([&] { return gas->isVisibleTo(frame); }));
        ASSERT_TRUE(readsDone());
        EXPECT_EQ(gas->SkriptWalkerPanel->isVisibleTo(gas), c.panel);
        EXPECT_EQ(gas->LabelWarning->isVisibleTo(gas), c.panel);
        if (c.panel) {
            // half of the instrument's flow range of 200
            gas->MemoScriptWalker->setPlainText(QStringLiteral("STEP 50%\nWAIT 1"));
            gas->Button1Click();
            ASSERT_TRUE(readsDone());
            const QList<float> &program = project()->GetChannel(c.channel)->GetProgram();
            ASSERT_FALSE(program.isEmpty());
            EXPECT_FLOAT_EQ(program.first(), 100);
        }
        gas->HideAndReleaseTree();
    }
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(MixViews, AGasChannelViewHasTheMixersLegendAndRangesAndNoMenu)
{
    // The desktop's decimal mark is a comma here: the axes' labels take it.
    platform::ScopedFormatSettings comma(QLatin1Char(','), QLatin1Char('.'));
    place(kA, 3, true);
    start();
    window->setMixerLegendSize(17);
    window->setDiagrammBorderWidth(3);
    setValue(3, OID_Press_Scale_min, QStringLiteral("1"));
    setValue(3, OID_Press_Scale_max, QStringLiteral("7"));
    setValue(3, OID_VoltageInActive, QStringLiteral("0"));
    TDocGasLogger *c = channel(kA, {{QStringLiteral("Press_Setpoint"), 0}, {QStringLiteral("AnalogInput"), 0}});
    c->FindSignal(QStringLiteral("AnalogInput"))->ShowInView = true;
    c->TDocDataLogger::FindSignal(QStringLiteral("Press_Setpoint"))->Visible = true;
    c->TDocDataLogger::FindSignal(QStringLiteral("AnalogInput"))->Visible = true;
    TViewGasChannel view;
    view.SetDocument(c);
    view.resize(600, 200);
    view.show();
    bool answered = false;
    QObject::connect(&view, &TViewChannel::deviceTextsAnswered, [&](int) { answered = true; });
    view.BuildView();
    ASSERT_TRUE(waitUntilServed([&] { return answered; }, 30000));
    // The pressure set-point runs over the instrument's pressure scale; the analog input has the
    // catalogue's range and unit, whatever the instrument's input setting says.
    ASSERT_EQ(view.series().size(), 2);
    const auto axisOf = [&](int i) { return view.valueAxes().at(view.axisSlots().at(std::size_t(i))); };
    const int press = c->GetSignal(0).SignalName == QLatin1String("Press_Setpoint") ? 0 : 1;
    EXPECT_DOUBLE_EQ(axisOf(press)->min(), 1);
    EXPECT_NEAR(axisOf(press)->max(), 7.7, 1e-9);
    EXPECT_DOUBLE_EQ(axisOf(1 - press)->min(), 0);
    EXPECT_NEAR(axisOf(1 - press)->max(), 11, 1e-9);
    EXPECT_EQ(axisOf(1 - press)->titleText(), QStringLiteral("V"));
    // The axes' labels are plain numbers with the desktop's decimal mark.
    settle();
    QStringList labels;
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$|e[+-]"));
    for (QGraphicsItem *item : view.Chart2->scene()->items())
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            text && text->isVisible() && number.match(text->toPlainText()).hasMatch())
            labels << text->toPlainText();
    labels.sort();
    QStringList expected;
    for (const char *label : {"1", "2.675", "4.35", "6.025", "7.7", "0", "2.75", "5.5", "8.25", "11"})
        expected << shown(label);
    expected.sort();
    EXPECT_EQ(labels, expected);

    // The curves are as wide as the program's settings say.
    for (QLineSeries *line : view.series())
        EXPECT_EQ(line->pen().width(), 3) << line->name().toStdString();

    // The legend: the mixer's size, a tenth of the chart's width from its left, at its top; where the
    // value axis's labels stand there, it begins where the plot does, beside them.
    view.chart()->resize(1000, 300);
    QLegend *legend = view.chart()->legend();
    EXPECT_EQ(legend->font().pointSize(), 17);
    ASSERT_LT(view.chart()->plotArea().left(), 100);
    EXPECT_DOUBLE_EQ(legend->geometry().left(), 100);
    EXPECT_DOUBLE_EQ(legend->geometry().top(), 0);
    view.chart()->resize(400, 150);
    EXPECT_GT(view.chart()->plotArea().left(), 40);
    EXPECT_DOUBLE_EQ(legend->geometry().left(), view.chart()->plotArea().left());

    // A right click opens no menu, neither on the chart nor on the table.
    for (QWidget *target : {static_cast<QWidget *>(view.Chart2), static_cast<QWidget *>(view.StringGrid1)}) {
        QWidget *area = qobject_cast<QAbstractScrollArea *>(target)
                            ? qobject_cast<QAbstractScrollArea *>(target)->viewport()
                            : target;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), area->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(area, &event);
        settle();
        EXPECT_FALSE(view.PopupMenu1->isVisible()) << target->metaObject()->className();
        view.PopupMenu1->hide();
    }
}

TEST_F(MixViews, TheMixerPagesShowWholeAtTheDefaultWindowSize)
{
    place(kA, 3, true);
    start();
    window->resize(1024, 700);
    window->show();
    window->pcCtrl->setCurrentWidget(window->tsMixer);
    frame->ShowFrame();
    settle();
    // The run panel's time field holds a whole time of day.
    QLineEdit *time = panel()->LabeledEdit1;
    time->setText(QStringLiteral("17:43:53"));
    settle();
    EXPECT_GE(time->contentsRect().width() - time->textMargins().left() - time->textMargins().right(),
              time->fontMetrics().horizontalAdvance(time->text()))
        << time->width();
    // The operation mode page: each group shows its controls whole.
    tree()->TreeView1->setCurrentItem(tree()->TreeView1->topLevelItem(0)->child(0));
    tree()->TreeView1Click();
    TXViewOperationModeSetup *mode = tree()->ModeSetup();
    ASSERT_TRUE(waitUntilServed([&] { return mode->isVisibleTo(frame); }));
    settle();
    for (QGroupBox *group : mode->findChildren<QGroupBox *>()) {
        for (QWidget *control : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!control->isVisibleTo(mode) || qobject_cast<QGroupBox *>(control))
                continue;
            SCOPED_TRACE(control->metaObject()->className());
            EXPECT_GE(control->height(), control->minimumSizeHint().height()) << group->title().toStdString();
            const QRect inGroup = control->geometry();
            EXPECT_TRUE(group->contentsRect().contains(inGroup)) << group->title().toStdString();
        }
        EXPECT_GE(group->height(), group->minimumSizeHint().height()) << group->title().toStdString();
    }
}

// Records the filters the file dialogs are given.
class FilterUi : public testsupport::ScriptedUi
{
public:
    QString openFileName(QWidget *owner, const QString &caption, const QString &folder, const QString &filter) override
    {
        openFilters << filter;
        return ScriptedUi::openFileName(owner, caption, folder, filter);
    }
    QString saveFileName(QWidget *owner, const QString &caption, const QString &fileName,
                         const QString &filter) override
    {
        saveFilters << filter;
        return ScriptedUi::saveFileName(owner, caption, fileName, filter);
    }
    QStringList openFilters;
    QStringList saveFilters;
};

TEST_F(MixViews, TheSaveDialogAndTheOpenDialogEachOfferTheirOwnFilter)
{
    place(kA, 3, true);
    start();
    FilterUi dialogs;
    platform::ScopedUiService useDialogs{&dialogs};
    const QString file = folder.path() + QStringLiteral("Dialogs.mix");
    dialogs.queueFileName(file);
    tree()->Speichern->click();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(dialogs.saveFilters, QStringList{QStringLiteral("Brannick Projekt (*.mix)")});
    dialogs.queueFileName(QString());
    tree()->ButtonOpen->click();
    ASSERT_TRUE(waitUntilServed([&] { return !dialogs.openFilters.isEmpty(); }, 30000));
    EXPECT_EQ(dialogs.openFilters, QStringList{QStringLiteral("Brannick Projekt Mixtures (*.mix)")});
}

// The texts of the mixer tab follow a language switch while its views are open: the tree's nodes and
// sum, the gas's page with its signal list, the channel views' legends, the zoom window's panel and its
// views; the save question names the project by its fixed name.
TEST_F(MixViews, ALanguageSwitchReachesEveryOpenViewOfTheMixerTab)
{
    place(kA, 3, true);
    place(kB, 5, true);
    start();
    channel(kA, {{QStringLiteral("FlowSoll"), 60}});
    channel(kB, {{QStringLiteral("FlowSoll"), 40}});
    changed();
    ASSERT_TRUE(readsDone());
    ASSERT_TRUE(waitUntilServed([&] { return panel()->channelViews().size() == 2; }));
    QTreeWidgetItem *gasNode = tree()->TreeView1->topLevelItem(0)->child(1)->child(0);
    ASSERT_NE(gasNode, nullptr);
    tree()->TreeView1->setCurrentItem(gasNode);
    tree()->TreeView1Click();
    TViewSetupGasSignal *gas = tree()->SetupGasSignal();
    ASSERT_TRUE(waitUntilServed([&] { return gas->isVisibleTo(frame); }));
    ASSERT_TRUE(readsDone());
    project()->SetFile(folder.path() + QStringLiteral("Named.mix"));
    project()->SetModified(true);
    // The zoom window, with a panel and channel views of its own.
    panel()->SpeedButton1->click();
    QPointer<TViewGasLoggerContainer> zoom = qobject_cast<TViewGasLoggerContainer *>(panel()->zoomContainer());
    ASSERT_TRUE(zoom);
    ASSERT_EQ(zoom->channelViews().size(), 2);
    for (const QString &language : {QStringLiteral("EN"), QStringLiteral("DE")}) {
        SCOPED_TRACE(language.toStdString());
        SLanguageManager::setLanguage(language);
        window->setLanguageTexts();
        settle();
        const QString setpoint = t(608);
        EXPECT_EQ(tree()->LabelSumOfGases->text(), t(1008) + shown(" 100.0 %"));
        EXPECT_EQ(tree()->TreeView1->topLevelItem(0)->child(1)->child(0)->text(0), shown("60.0% ") + setpoint);
        EXPECT_EQ(gas->cboSignals->currentText(), setpoint);
        EXPECT_EQ(zoom->LabelSollwert->text(), t(23));
        EXPECT_EQ(zoom->LabeledEdit1Label->text(), t(315));
        for (TViewChannel *view : panel()->channelViews() + zoom->channelViews()) {
            ASSERT_EQ(view->series().size(), 1);
            EXPECT_EQ(view->series().at(0)->name().section(QStringLiteral(": "), 0, 0), setpoint);
        }
        ui.clear();
        ui.queueAnswer(platform::MsgAnswer::Cancel);
        EXPECT_FALSE(project()->QuerySave(true));
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        // The project is called by its fixed name in either language.
        EXPECT_EQ(ui.messageBoxes().first().caption, QStringLiteral("Trelvan, Mischer Project"));
    }
}

// A refused share and a missing mixer type stay red while their balloon is up, and take their own
// colour again when it closes.
TEST_F(MixViewsRun, ARefusedEntryStaysRedUntilItsBalloonCloses)
{
    place(kA, 3, true);
    start();
    const auto red = [](QWidget *w) { return w->styleSheet().contains(QStringLiteral("red")); };
    TViewSetupGasSignal *gas = tree()->SetupGasSignal();
    addThroughViews(kA, QStringLiteral("50"), [&] {
        gas->EditProzent->setText(QStringLiteral("150"));
        ui.clear();
        gas->btnSave->click();
        EXPECT_EQ(balloons(), QStringList{t(1005)});
        EXPECT_TRUE(gas->isVisibleTo(frame)) << "a refused share stores nothing";
        EXPECT_TRUE(red(gas->EditProzent));
        // The balloon closes after its time, and the share with it.
        EXPECT_TRUE(waitUntilServed([&] { return !red(gas->EditProzent); }, 30000));
    });
    EXPECT_DOUBLE_EQ(project()->GetChannel(0)->SumOfPercentages(), 50);

    TXViewOperationModeSetup *mode = tree()->ModeSetup();
    mode->ComboBoxTyp->setCurrentIndex(-1);
    ui.clear();
    mode->btnSaveX->click();
    EXPECT_EQ(balloons(), QStringList{t(1011)});
    EXPECT_TRUE(red(mode->ComboBoxTyp));
    mode->BalloonHintErrrorClose();
    EXPECT_FALSE(red(mode->ComboBoxTyp));
}

// In the meter reference mode the first channel's meter gives the reference: its gas is measured,
// and its page offers no share once the instrument's functions have come.
TEST_F(MixViewsRun, TheReferenceMetersGasIsMeasuredWithoutAShare)
{
    place(kMeter, 3, false);
    place(kA, 5, true);
    start();
    project()->SetProperty(TMixDocProject::PROP_MIX_MODE, MIX_MODE_METER_REFERENCE);
    changed();
    addThroughViews(kMeter, QString());
    addThroughViews(kA, QStringLiteral("50"));
    ASSERT_EQ(project()->GetChannelCount(), 2);
    const TGasMixSetups reference = project()->GetChannel(0)->GetGases();
    ASSERT_EQ(reference.size(), 1);
    EXPECT_EQ(reference.first().SignalName, QStringLiteral("FlowIst"));
    EXPECT_EQ(reference.first().SignalState, TGasMixSetup::MeasuredGas);
    EXPECT_DOUBLE_EQ(reference.first().Percentage, 0);
    EXPECT_EQ(project()->GetChannel(1)->GetGases().value(0).SignalName, QStringLiteral("FlowSoll"));
}

} // namespace
