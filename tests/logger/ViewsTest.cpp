// The views of a data-logger run, driven headless: the channel view's axes, time window, growth,
// table and its copy, legend and modes; the enlarged copy, which goes with its channel; the signal
// action dialog; the run panel's buttons, alarm switches, progress, and the stop that the engine's
// end of run posts. Channels without signals need no instrument; the samples are the channel's own,
// added as the engine adds them.

#include "ProjectFixture.h"

#include "ChannelLegend.h"

#include "CCommController.h"

#include "AppPaths.h"
#include "SLanguageManager.h"
#include "TButtonGlyph.h"
#include "TChannelTableModel.h"
#include "TChartLook.h"
#include "TDataloggerFrame.h"
#include "TDlgBoolSigAction.h"
#include "TIDTransformer.h"
#include "TImageSwitch.h"
#include "TProjectTreeView.h"
#include "TViewChannel.h"
#include "TViewChannelLogger.h"
#include "TViewLoggerContainer.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QImage>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <functional>

using namespace loggertest;

namespace {

// Times in these tests are counted in days, so dividing by this constant turns milliseconds into a
// time step: 100 / kDay is 100 ms and 1000 / kDay is one second.
constexpr double kDay = platform::kMsPerDay;

// Gives each test a fresh project with its bus, scripted user interface and folder, and helpers to
// add a channel, feed it samples and open a view on it. A sample goes into the channel, which
// passes it to the attached views at once, so a test can check a view's state right after sample()
// returns. What is painted needs more: RefreshChart() for the time axis and the curve, and
// processed events for the labels in the scene.
class Views : public ::testing::Test
{
protected:
    // The bus thread is started before the project gets the bus. The language is fixed to German
    // because several tests compare literal texts such as "Zeit" or "Kanal: 1". The file name is
    // appended to the folder's path without a separator, so that path has to end in one.
    Views()
    {
        // A run's passes are jobs on a bus, as in the program (no instrument here).
        bus.startBusThread();
        project.SetBus(&bus);
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        project.ApplyDefaults();
        project.SetFile(folder.path() + QStringLiteral("Run.tprj"));
    }
    // A destructor's body runs before the members are destroyed, so a run still going is stopped
    // while the bus, the clock and the scripted user interface exist.
    ~Views() override { project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED); }

    // Adds a channel that is switched on, with its signals all in the same red. The project keeps
    // the channel and the caller gets a plain pointer, which is dead once the channel is deleted.
    // GetSignal(i) counts in name order, not in the order of signalList.
    TDocDataLogger *channel(const QString &serial, const QList<std::pair<QString, bool>> &signalList = {})
    {
        TDocDataLogger *c = project.AddChannel(serial);
        c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
        for (const auto &[name, visible] : signalList)
            c->AddSignal(TSignalSetup(QStringLiteral("0"), name, name, 0x0000FF, visible));
        return c;
    }
    // A sample as the engine adds it (the views hear of it at once).
    static void sample(TDocDataLogger *c, platform::TDateTime x, const QMap<QString, QString> &values)
    {
        // Values are handed over as text under the signal's name. A signal left out of the map has
        // no value in this sample; the table then shows "0" for it, as the copy test expects.
        TDataLogValue s;
        s.SetX(x);
        for (auto it = values.begin(); it != values.end(); ++it)
            s.SetY(it.key(), it.value());
        c->AddLoggedValue(s, false);
    }
    // Opens a view ready for use: document first, then the build that makes axes and curves, then
    // ShowView(). The caller owns the view, and it has to be gone before its channel is deleted,
    // since deleting a channel deletes the views on it too and the unique_ptr would delete a
    // second time.
    std::unique_ptr<TViewChannel> view(TDocDataLogger *c)
    {
        auto v = std::make_unique<TViewChannel>();
        v->resize(900, 300);
        v->SetDocument(c);
        v->BuildView();
        v->ShowView();
        return v;
    }
    // The name is looked up in the language set at the moment of the call, so an expectation built
    // with it must be made after the language switch it is meant for.
    static QString title(const char *key) { return IDTransformer.GetDisplayName(QLatin1String(key)); }

    // The order of these members matters: they are made from top to bottom and destroyed from
    // bottom to top. The clock and the user interface exist before the scoped objects that point
    // to them, and the project goes before the bus it was given.
    testsupport::TestProgramFolder folder;
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    CCommController bus{nullptr};
    TDocDataLoggerProject project;
    // A fixed start on a full hour, so that expected texts such as "08:02:00" can be written out
    // in the tests.
    const platform::TDateTime x0 = platform::encodeDateTime(QDate(2026, 12, 14), QTime(8, 0));
};

// One axis stands for one unit among the visible signals, and signals of the same unit share it.
// Slots are numbered as the units first turn up in name order; a hidden signal gets -1 and takes
// no slot. Here the two tick counters without a unit share slot 0, "°C" gets slot 1 and "%" slot
// 2.
TEST_F(Views, AxesFollowTheUnitsOfTheVisibleSignals)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true},
                                                             {"VentilAuslastung", true},
                                                             {"SensorTicks", true},
                                                             {"SensorTicksFiltered", true},
                                                             {"AnalogInput", false}});
    auto v = view(c);
    // the channel keeps its signals in name order: AnalogInput, SensorTicks, SensorTicksFiltered,
    // Temperatur, VentilAuslastung
    EXPECT_EQ(v->axisSlots(), (std::vector<int>{-1, 0, 0, 1, 2}));
    ASSERT_EQ(v->valueAxes().size(), 3);
    struct Axis {
        int slot;
        QString unit;
        double min, max;
        Qt::Alignment side;
    };
    // The upper ends are a range's maximum and a tenth: 32000 gives 35200, 60 gives 66 and 100
    // gives 110. The axis without a unit stands on the right, those with a unit on the left.
    const Axis axes[] = {{0, QString(), 0, 35200, Qt::AlignRight},
                         {1, QStringLiteral("°C"), 0, 66, Qt::AlignLeft},
                         {2, QStringLiteral("%"), 0, 110, Qt::AlignLeft}};
    for (const Axis &a : axes) {
        SCOPED_TRACE(a.slot);
        QValueAxis *axis = v->valueAxes().at(a.slot);
        EXPECT_EQ(axis->titleText(), a.unit);
        EXPECT_DOUBLE_EQ(axis->min(), a.min);
        EXPECT_DOUBLE_EQ(axis->max(), a.max);
        EXPECT_EQ(axis->alignment(), a.side);
        EXPECT_TRUE(axis->isVisible());
    }
    EXPECT_EQ(v->chart()->margins().left(), 55) << "one further axis";
    // The hidden signal has its column but no curve; Apply takes the axes into the setups.
    EXPECT_FALSE(v->series().at(0)->isVisible());
    EXPECT_EQ(v->tableModel()->columnCount(), 1 + 5 + 1) << "time, five signals, the spare action column";
    // Index 4 is VentilAuslastung and index 3 Temperatur, by name order. Building the view has
    // written the axes' range and unit back into the channel's signals.
    EXPECT_DOUBLE_EQ(c->GetSignal(4)->GetScaleYMax(), 110);
    EXPECT_EQ(c->GetSignal(3)->GetScaleYUnit(), QStringLiteral("°C"));
}

TEST_F(Views, TheTimeWindowSlidesWithTheSamplesAndTheValueAxesGrow)
{
    // The window is given in days: 0.01 day is 14.4 minutes. It is set before the view is built.
    project.SetProperty(TDocDataLoggerProject::PROP_MAX_X_AXIS, 0.01);
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"VentilAuslastung", true}});
    auto v = view(c);
    // Read anew at each call, because each sample below may move the window.
    const auto range = [&] { return v->timeRange(); };

    // The first sample opens the window at its own time: from x0 to x0 + 0.01. The next one, at x0
    // + 0.005, lies inside and moves nothing.
    sample(c, x0, {{"VentilAuslastung", "50"}});
    EXPECT_EQ(range(), (channelview::TTimeRange{x0, x0 + 0.01, false}));
    sample(c, x0 + 0.005, {{"VentilAuslastung", "50"}});
    EXPECT_EQ(range(), (channelview::TTimeRange{x0, x0 + 0.01, false}));
    // This sample lies beyond the window's end, so the window slides until the sample is at its
    // right edge: the end becomes x0 + 0.02 and the start x0 + 0.01, the width staying 0.01.
    sample(c, x0 + 0.02, {{"VentilAuslastung", "50"}});
    EXPECT_DOUBLE_EQ(range().min, x0 + 0.01);
    EXPECT_DOUBLE_EQ(range().max, x0 + 0.02);
    // timeRange() is already right after the sample; the chart's own axis is compared after a
    // refresh has carried the range over.
    v->RefreshChart();
    EXPECT_EQ(v->timeAxis()->max(), platform::fromDateTime(x0 + 0.02));

    // The value axis, narrowed by the user, grows back to the signal's range.
    QValueAxis *axis = v->valueAxes().at(0);
    // 45 is above the narrowed end of 40, so the upper end jumps to the signal's full 110 while
    // the lower end stays at 10. The later 5 is below 10 and brings the lower end back to 0. The
    // two ends grow independently.
    axis->setRange(10, 40);
    sample(c, x0 + 0.021, {{"VentilAuslastung", "45"}});
    EXPECT_DOUBLE_EQ(axis->min(), 10);
    EXPECT_DOUBLE_EQ(axis->max(), 110);
    sample(c, x0 + 0.022, {{"VentilAuslastung", "5"}});
    EXPECT_DOUBLE_EQ(axis->min(), 0);

    // The whole run: the axis scales itself from the next sample on; a re-read leaves it automatic.
    v->SpeedButtonOldVisioMode->click();
    sample(c, x0 + 0.05, {{"VentilAuslastung", "5"}});
    EXPECT_TRUE(range().automatic);
    // The second click goes back to the sliding window, yet the range stays automatic through the
    // re-read, as no new sample has come since the click.
    v->SpeedButtonOldVisioMode->click();
    c->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    EXPECT_TRUE(range().automatic);
    // The six samples with a time so far: x0 and x0 plus 0.005, 0.02, 0.021, 0.022 and 0.05.
    // Samples that slid out of the window are still kept.
    EXPECT_EQ(v->pointsKept(), 6);
    // A sample without time adds nothing.
    sample(c, 0, {{"VentilAuslastung", "5"}});
    EXPECT_EQ(v->pointsKept(), 6);
}

TEST_F(Views, TheTableAndItsCopyHoldEverySampleAsText)
{
    // The decimal mark decides how value texts are read and how the milliseconds of a time stamp
    // are written, so it is pinned here instead of being taken from the desktop.
    platform::ScopedFormatSettings format(QLatin1Char(','), QLatin1Char('.'));
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}, {"VentilAuslastung", false}});
    auto v = view(c);
    // the headings, then the empty row below them
    const QString head = QStringLiteral("Zeit\t") + title("Temperatur") + QLatin1Char('\t') +
                         title("VentilAuslastung") + QStringLiteral("\tAlarm Nr. 1\t\r\n\t\t\t\t\r\n");
    // In the copy each cell is followed by a tab and each row ends in CR LF. The four columns
    // (time, two signals, the spare action column) therefore give four tabs a row, and the empty
    // row is nothing but those four tabs.
    v->MessdatenindieZwischenablagespeichern1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), head);

    const platform::TDateTime x = platform::encodeDateTime(QDate(2026, 12, 14), QTime(8, 30, 5, 7));
    // "21,5" is a number under the comma and is copied as it stands; "abc" is none and comes out
    // as "0". The second sample, 100 ms later, has no value for VentilAuslastung and gives "0" as
    // well.
    sample(c, x, {{"Temperatur", "21,5"}, {"VentilAuslastung", "abc"}});
    sample(c, x + 1.0 / kDay * 100, {{"Temperatur", "22"}});
    EXPECT_EQ(v->tableModel()->rowCount(), 3) << "the empty row and a row for each sample";
    v->MessdatenindieZwischenablagespeichern1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), head + QStringLiteral("14.12.2026 08:30:05,007\t21,5\t0\t\t\r\n") +
                                                        QStringLiteral("14.12.2026 08:30:05,107\t22\t0\t\t\r\n"));

    // the same under the other decimal mark, after a re-read
    platform::ScopedFormatSettings point(QLatin1Char('.'), QLatin1Char(','));
    // The re-read converts the kept samples again under the new mark: the time stamp now ends in
    // ".007" instead of ",007", and "21,5" no longer counts as a number while "22" still does. Row
    // 0 is the empty row, so the samples start at row 1.
    c->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    EXPECT_EQ(v->tableModel()->CellText(1, 0), QStringLiteral("14.12.2026 08:30:05.007"));
    EXPECT_EQ(v->tableModel()->CellText(2, 1), QStringLiteral("22"));
    EXPECT_EQ(v->tableModel()->CellText(1, 1), QStringLiteral("0")) << "\"21,5\" is no number under '.'";
    EXPECT_EQ(v->tableModel()->CellText(0, 0), QString()) << "the row below the headings stays empty";

    // the rules' columns keep their fixed heading in every language
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    v->SetLanguageTexts();
    // Column 3 is the spare action column, behind the time and the two signals.
    EXPECT_EQ(v->tableModel()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Alarm Nr. 1"));
    // The language is set for the whole program, not for this view, so it is put back.
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// Two rule columns, of which just the first rule is active. The rules are set before the view is
// built, and the test compares what the active and the inactive one leave in the buttons, the
// reference lines and the table.
TEST_F(Views, ActionColumnsShowTheRuleResultsOfActiveRules)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    project.AddSigActionColumn();
    project.AddSigActionColumn();
    c->GetSigActions()[0].SetActive(true);
    c->GetSigActions()[0].SetSignalName(QStringLiteral("Temperatur"));
    c->GetSigActions()[0].SetReference(QStringLiteral("30"));
    auto v = view(c);
    ASSERT_EQ(v->actionButtons().size(), 2);
    // A button's flat value is 0 for an active rule and 1 for an inactive one.
    EXPECT_EQ(v->actionButtons().at(0)->getFlat(), 0) << "active";
    EXPECT_EQ(v->actionButtons().at(1)->getFlat(), 1);
    EXPECT_TRUE(v->referenceLines().at(0)->isVisible());
    EXPECT_FALSE(v->referenceLines().at(1)->isVisible());
    // The reference line lies at the rule's reference, given as the text "30" and drawn at the
    // number 30.
    EXPECT_EQ(v->referenceLines().at(0)->at(0).y(), 30);
    EXPECT_EQ(v->referenceLines().at(0)->attachedAxes().size(), 2) << "time and the signal's axis";

    // Rule results travel in the sample itself, under names that count from 1. The test hands in a
    // raised result for both rules, so the empty cell of column 3 can come from nothing but the
    // second rule being inactive.
    sample(c, x0, {{"Temperatur", "31"}, {"xActionNo1", "1"}, {"xActionNo2", "1"}});
    EXPECT_EQ(v->tableModel()->CellText(1, 2), QStringLiteral("1"));
    EXPECT_EQ(v->tableModel()->CellText(1, 3), QString()) << "an inactive rule's column stays empty";
    // The raised result of the latest sample also shows on the button of the active rule.
    EXPECT_EQ(v->actionButtons().at(0)->getState(), 1);
}

// The view and its enlarged copy are attached to the same channel but treat a pause differently:
// the view stands still while the copy goes on taking samples. The first sample after the pause
// brings the view up to date.
TEST_F(Views, APausedRunFeedsOnlyTheEnlargedCopy)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    auto v = view(c);
    // The first click makes the enlarged copy and shows its window; the click at the end of the
    // test hides it again.
    v->SpeedZoom->click();
    ASSERT_NE(v->zoomCopy(), nullptr);
    EXPECT_TRUE(v->zoomShown());
    project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_PAUSED);
    sample(c, x0, {{"Temperatur", "20"}});
    EXPECT_EQ(v->pointsKept(), 0);
    EXPECT_EQ(v->zoomCopy()->pointsKept(), 1);
    project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
    // One sample is added here but two points are expected, because the sample taken during the
    // pause is fetched as well.
    sample(c, x0 + 0.001, {{"Temperatur", "20"}});
    // the curve catches up with the samples of the pause, as the table does
    EXPECT_EQ(v->pointsKept(), 2);
    EXPECT_EQ(v->tableModel()->SampleRows(), 2);
    v->SpeedZoom->click();
    EXPECT_FALSE(v->zoomShown());
}

// Deleting a channel takes down the view on it, the view's enlarged copy and the window around the
// copy. The guarded pointers turn null when their objects are destroyed, which is how the test
// sees it.
TEST_F(Views, TheEnlargedCopyNeverOutlivesItsChannel)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    // The view is left without an owner on purpose: deleting the channel destroys it, and a
    // unique_ptr would delete it a second time.
    QPointer<TViewChannel> v = new TViewChannel;
    v->SetDocument(c);
    v->BuildView();
    v->SpeedZoomClick();
    QPointer<TViewChannel> copy = v->zoomCopy();
    QPointer<QWidget> window = v->zoomWindow();
    // Checked before the deletion, as pointers that were null from the start would make the checks
    // below pass without showing anything.
    ASSERT_TRUE(copy && window);
    project.DeleteChannel(QStringLiteral("70000001"));
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(copy.isNull());
    EXPECT_TRUE(window.isNull());
}

// The button goes from no legend to the curves' names, then to names with their latest values,
// then back to none. A view starts in state 0, so the first click gives 1.
TEST_F(Views, TheLegendStepsThroughItsThreeStates)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    auto v = view(c);
    // The legend writes its value with the current decimal mark, and the test compares the text
    // "20.25".
    platform::ScopedFormatSettings point(QLatin1Char('.'), QLatin1Char(','));
    sample(c, x0, {{"Temperatur", "20.25"}});
    struct Step {
        int state;
        bool shown;
        QString name;
        int hint;
    };
    // The states have to come in this order, as each pass clicks once more on the same view. The
    // last column is the number of the hint's text, which is looked up in the current language for
    // the comparison.
    const Step steps[] = {{1, true, title("Temperatur"), 983},
                          {2, true, title("Temperatur") + QStringLiteral(": 20.25"), 984},
                          {0, false, title("Temperatur"), 982}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.state);
        v->SpeedButtonShowLegend->click();
        EXPECT_EQ(v->legendState(), s.state);
        EXPECT_EQ(v->chart()->legend()->isVisible(), s.shown);
        EXPECT_EQ(v->series().at(0)->name(), s.name);
        EXPECT_EQ(v->SpeedButtonShowLegend->toolTip(), SLanguageManager::getText(s.hint));
    }
    // the run panel steps all channels' legends together
    project.UpdateAllViews(WM_DOC_PROGRESS, true, nullptr);
    // The loop has left the legend in state 0, so one common step gives 1.
    EXPECT_EQ(v->legendState(), 1);
}

// A click on a curve's legend entry hides that curve and a second click shows it again, in the data
// logger's channel view (once its legend is shown) and in the channel logger view of the recording
// frames; the entry and the table column stay, and the enlarged copy and the exported picture follow.
TEST_F(Views, ALegendEntryHidesItsCurveAndShowsItAgain)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}, {"VentilAuslastung", true}});
    c->GetSignal(0)->Colour = 0x0000FF; // red
    c->GetSignal(1)->Colour = 0xFF0000; // blue
    // Twenty samples one second apart, added before there is a view: the curves have to be filled
    // from the samples the channel already holds.
    for (int k = 0; k < 20; ++k)
        sample(c, x0 + k / kDay * 1000, {{"Temperatur", "20"}, {"VentilAuslastung", "50"}});
    // Each case brings its own way to make a view and to show its legend. The channel logger view
    // has its legend on show from the start, so its function is left empty.
    const struct {
        const char *what;
        std::function<std::unique_ptr<TViewChannel>()> make;
        std::function<void(TViewChannel &)> showLegend;
    } cases[] = {
        {"channel view", [] { return std::make_unique<TViewChannel>(); },
         [](TViewChannel &v) { v.SpeedButtonShowLegend->click(); }},
        {"channel logger view", [] { return std::make_unique<TViewChannelLogger>(nullptr, 2); }, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // Made anew for each case, so that a curve hidden in one view cannot influence the other.
        std::unique_ptr<TViewChannel> v = k.make();
        v->resize(900, 300);
        v->SetDocument(c);
        v->BuildView();
        v->ShowView();
        // The curve to hide is number 0, Temperatur; the curve with index 1 must not be touched by
        // that.
        testsupport::expectLegendHidesCurve(*v, 0, ui, folder.file(QStringLiteral("hidden.bmp")), k.showLegend);
        EXPECT_TRUE(v->series().at(1)->isVisible()) << "the other curve stays";
    }
}

TEST_F(Views, TheChartIsCopiedAndExportedAsAPicture)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    auto v = view(c);
    sample(c, x0, {{"Temperatur", "20"}});
    // With the clipboard emptied first, a picture found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    v->mnuCopyDiagrammToClipboardClick();
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

    // An empty chosen name stands for a cancelled file dialog, an empty written name means that no
    // file is looked for, and boxes is the number of messages the user must have got.
    struct Case {
        const char *what;
        QString chosen;
        QString written;
        int boxes;
    };
    const Case cases[] = {
        {"a name without extension gets .bmp", folder.file(QStringLiteral("chart")),
         folder.file(QStringLiteral("chart.bmp")), 0},
        {"cancelled", QString(), QString(), 0},
        {"a folder that does not exist is reported", folder.file(QStringLiteral("missing/chart.bmp")), QString(), 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Drops the messages of the case before, so that the count below belongs to this case
        // alone.
        ui.clear();
        // The answer has to be waiting before the export asks for a file name, since no real
        // dialog is there to be operated.
        ui.queueFileName(k.chosen);
        v->DiagramminBildexportieren1Click();
        if (!k.written.isEmpty()) {
            EXPECT_FALSE(QImage(k.written).isNull());
        }
        EXPECT_EQ(ui.messageBoxes().size(), k.boxes);
    }
}

// First the stored mode decides what a new view shows, then the buttons write the mode back into
// the channel.
TEST_F(Views, TheModeButtonsKeepTheChannelsViewMode)
{
    struct Case {
        int mode;
        bool table;
        bool diagramPressed;
        bool listPressed;
    };
    // Mode 0 is the chart and mode 1 the table. A value that is neither, here 5, shows the chart
    // with neither button pressed.
    const Case cases[] = {{0, false, true, false}, {1, true, false, true}, {5, false, false, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        // Deleting a channel deletes its views too. This is sound here because the view of the
        // pass before was local to that pass and is gone already.
        project.DeleteAllChannels();
        TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
        // Set before the view is made, so that the new view starts in this mode.
        c->SetProperty(TDocDataLogger::PROP_VIEW_MODE, k.mode);
        auto v = view(c);
        EXPECT_EQ(v->showsTable(), k.table);
        EXPECT_EQ(v->SpeedDiagram->isChecked(), k.diagramPressed);
        EXPECT_EQ(v->SpeedListe->isChecked(), k.listPressed);
    }
    // The channel left over from the last pass, whose mode is still 5.
    TDocDataLogger *c = project.GetChannel(0);
    auto v = view(c);
    for (int i = 0; i < 50; ++i)
        sample(c, x0 + i / kDay, {{"Temperatur", "20"}});
    // Cleared right before the click, so that the project being modified afterwards is the click's
    // doing.
    project.SetModified(false);
    v->SpeedListe->click();
    EXPECT_EQ(c->GetPropertyByName(QStringLiteral("ViewMode")).toInt(), 1);
    EXPECT_TRUE(project.IsModified());
    EXPECT_TRUE(v->showsTable());
    // The 50 samples and the empty row. The view's header is counted here, not the model, because
    // the two differ while the table is hidden.
    EXPECT_EQ(v->StringGrid1->verticalHeader()->count(), 51) << "the table shown has the empty row and every sample";
    sample(c, x0 + 50 / kDay, {{"Temperatur", "20"}});
    // With the table on show, a new sample appears as one more row at once: 51 becomes 52.
    EXPECT_EQ(v->StringGrid1->verticalHeader()->count(), 52);
    v->SpeedDiagram->click();
    EXPECT_EQ(c->GetPropertyByName(QStringLiteral("ViewMode")).toInt(), 0);
    // the table hidden keeps no row of its own; its model and copy still hold every sample
    EXPECT_EQ(v->StringGrid1->verticalHeader()->count(), 0);
    EXPECT_EQ(v->tableModel()->rowCount(), 52);
}

// The value axes show their numbers whole, never cut to "…", and the table's time column shows the
// whole time stamp of its first row.
TEST_F(Views, AxisLabelsAndTheTimeColumnShowWhole)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    auto v = view(c);
    v->show();
    // The values run from 123456.75 up to 142461.50, so the axis needs long labels, which are the
    // ones at risk of being shortened.
    for (int i = 0; i < 20; ++i)
        sample(c, x0 + i / kDay, {{"Temperatur", QString::number(123456.75 + i * 1000.25, 'f', 2)}});
    v->RefreshChart();
    QCoreApplication::processEvents();
    // Counts the texts looked at. Without it the loop would pass just as well if the scene held no
    // visible text at all.
    int labels = 0;
    for (QGraphicsItem *item : v->Chart2->scene()->items())
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible()) {
            // The character with code 0x2026 is the ellipsis put at the end of a shortened text.
            EXPECT_FALSE(text->toPlainText().contains(QChar(0x2026))) << text->toPlainText().toStdString();
            ++labels;
        }
    EXPECT_GT(labels, 4) << "the axes' labels were looked at";

    v->SpeedListe->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(v->showsTable());
    const QString first = v->tableModel()->CellText(1, 0);
    EXPECT_FALSE(first.isEmpty()) << "the row below the empty one is a sample";
    // Qt's item views leave the style's focus frame margin and one pixel free on either side of a
    // cell's text, so the column needs the text's width and twice that margin.
    const int margins = 2 * (v->StringGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    EXPECT_LE(v->StringGrid1->fontMetrics().horizontalAdvance(first) + margins, v->StringGrid1->columnWidth(0));
}

// The curves' width and the legend's font size are the program's chart settings, read when a view
// is built; the legend stands at the chart's top, half the chart's width from its left in the data
// logger's channel view and 100 pixels from it in the channel logger view.
TEST_F(Views, CurvesAndLegendFollowTheChartSettings)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}, {"VentilAuslastung", true}});
    // A legendSize of 0 leaves the font out of the check.
    struct Case {
        const char *kind;
        std::function<std::unique_ptr<TViewChannel>()> make;
        TChartLook look;
        double legendLeft; // in a chart 400 pixels wide
        int legendSize;    // 0: the chart's own
    };
    const Case cases[] = {
        {"channel view", [] { return std::make_unique<TViewChannel>(); }, {3, 14, 12}, 200, 14},
        {"channel view, defaults", [] { return std::make_unique<TViewChannel>(); }, TChartLook(), 200, 8},
        {"channel logger view", [] { return std::make_unique<TViewChannelLogger>(nullptr, 2); }, {5, 14, 12}, 100, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        const TChartLook look = k.look;
        // Has to be set before the view is built, as that is when the settings are read. The
        // source holds its own copy of the settings.
        chartlook::setSource([look] { return look; });
        std::unique_ptr<TViewChannel> v = k.make();
        v->SetDocument(c);
        v->BuildView();
        v->show();
        // The data logger's channel view starts with its legend hidden and needs one step to show
        // it; the channel logger view already has it on show.
        if (v->legendState() == 0)
            v->CycleLegend();
        // A fixed size makes the places exact numbers: half of 400 is 200 in the channel view,
        // against a fixed 100 in the channel logger view.
        v->chart()->resize(400, 150);
        ASSERT_EQ(v->series().size(), 2);
        for (QLineSeries *line : v->series())
            EXPECT_EQ(line->pen().width(), k.look.lineWidth) << line->name().toStdString();
        QLegend *legend = v->chart()->legend();
        EXPECT_TRUE(legend->isVisible());
        EXPECT_DOUBLE_EQ(legend->geometry().left(), k.legendLeft);
        EXPECT_DOUBLE_EQ(legend->geometry().top(), 0);
        if (k.legendSize > 0) {
            EXPECT_EQ(legend->font().pointSize(), k.legendSize);
        }
        // the place follows the chart's width
        v->chart()->resize(600, 150);
        // At 600 pixels the half becomes 300, while the fixed place stays at 100.
        EXPECT_DOUBLE_EQ(legend->geometry().left(), k.legendLeft == 100 ? 100 : 300);
    }
    // The source is shared by the whole program, so it is taken back for the tests that follow.
    chartlook::setSource(nullptr);
}

// Units in signal order "", "°C", "" (the first and third share the right axis): the channel logger
// view gives each axis the colours of the first curve on it, which the third curve leaves alone; the
// data logger's channel view leaves its axes in the chart's own colours.
TEST_F(Views, AnAxisKeepsTheColoursOfItsFirstCurve)
{
    // The channel is added by hand because the fixture's helper gives its signals one and the same
    // colour.
    TDocDataLogger *c = project.AddChannel(QStringLiteral("70000001"));
    // The names are already in alphabetical order, so curve numbers and list positions agree.
    // Colours hold red in the lowest byte: 0x0000FF is red, 0x00FF00 green and 0xFF0000 blue.
    const std::pair<const char *, std::int32_t> signalList[] = {
        {"SensorTicks", 0x0000FF}, {"Temperatur", 0x00FF00}, {"Totalisator", 0xFF0000}};
    for (const auto &[name, colour] : signalList)
        c->AddSignal(TSignalSetup(QStringLiteral("0"), name, name, colour, true));
    const QColor red(0xFF, 0, 0), green(0, 0xFF, 0);
    // the colour the chart gives an axis of its own
    QChart themed;
    // addAxis() makes the chart the owner of the axis and gives it the chart's theme, so the
    // colour is read after that call.
    auto *themedAxis = new QValueAxis;
    themed.addAxis(themedAxis, Qt::AlignLeft);
    const QColor plain = themedAxis->labelsColor();
    struct Case {
        const char *kind;
        std::function<std::unique_ptr<TViewChannel>()> make;
        QColor right, left;
    };
    const Case cases[] = {
        {"channel logger view", [] { return std::make_unique<TViewChannelLogger>(nullptr, 2); }, red, green},
        {"channel view", [] { return std::make_unique<TViewChannel>(); }, plain, plain},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        std::unique_ptr<TViewChannel> v = k.make();
        v->SetDocument(c);
        v->BuildView();
        // The first and third signal have no unit and share slot 0; Temperatur has slot 1. The
        // checks below use the slot as index into valueAxes(), so they rest on this.
        ASSERT_EQ(v->axisSlots(), (std::vector<int>{0, 1, 0}));
        QValueAxis *right = v->valueAxes().at(0);
        QValueAxis *left = v->valueAxes().at(1);
        // Red, not blue: the third curve lies on this axis too but comes after the first one has
        // given it its colour.
        EXPECT_EQ(right->labelsColor(), k.right);
        EXPECT_EQ(right->titleBrush().color(), k.right);
        EXPECT_EQ(left->labelsColor(), k.left);
        EXPECT_EQ(left->titleBrush().color(), k.left);
    }
}

// The time labels of the run panel's channel views stand a fifth of the project's time window apart.
TEST_F(Views, TheTimeLabelsStandAFifthOfTheWindowApart)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    struct Case {
        double windowMinutes;
        QStringList labels; // after a sample at 08:00:00
    };
    const Case cases[] = {
        {10, {"08:00:00", "08:02:00", "08:04:00", "08:06:00", "08:08:00", "08:10:00"}},
        {1, {"08:00:00", "08:00:12", "08:00:24", "08:00:36", "08:00:48", "08:01:00"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.windowMinutes);
        // Minutes to days: 10 minutes are 10 / 1440 of a day.
        project.SetProperty(TDocDataLoggerProject::PROP_MAX_X_AXIS, k.windowMinutes / 1440);
        // Empties the channel, so that the sample of this pass is the first one and opens the new
        // window at 08:00:00.
        project.ClearAllValues();
        TViewLoggerContainer panel;
        panel.resize(1000, 500);
        panel.SetDocument(&project);
        project.AddView(&panel);
        panel.RebuildChannelViews();
        panel.show();
        ASSERT_EQ(panel.channelViews().size(), 1);
        TViewChannel *v = panel.channelViews().at(0);
        // A fifth of the window, in days: 2 minutes for a window of 10 and 12 seconds for a window
        // of 1. Six labels therefore span it from end to end.
        EXPECT_DOUBLE_EQ(v->timeAxisIncrement(), 0.2 * k.windowMinutes / 1440);
        sample(c, x0, {{"Temperatur", "20"}});
        v->RefreshChart();
        QCoreApplication::processEvents();
        QStringList labels;
        // Picks the time labels out of the scene, which also holds the labels and titles of the
        // value axes.
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        for (QGraphicsItem *item : v->Chart2->scene()->items(Qt::AscendingOrder))
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item);
                text && text->isVisible() && time.match(text->toPlainText()).hasMatch())
                labels << text->toPlainText();
        // The scene's order is not the order in time. For texts of the fixed form hh:mm:ss,
        // sorting as text gives the order in time.
        labels.sort();
        EXPECT_EQ(labels, k.labels);
        // The panel lives for one pass while the project goes on, so it is taken out of the
        // project's views before it is destroyed.
        project.RemoveView(&panel);
    }
}

// The view keeps all samples but draws fewer points, and the thinning must not lose an extreme
// value. Of 20000 samples, 100 ms apart, one alone is 59 and the others are 20, so a thinning that
// simply took each n-th sample could miss it.
TEST_F(Views, AChartOfADayDrawsAThinnedCurveOfEverySample)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    auto v = view(c);
    // Switches to the whole run, so that the early samples are not pushed out by a sliding window.
    v->SpeedButtonOldVisioMode->click();
    for (int i = 0; i < 20000; ++i)
        sample(c, x0 + i * 100.0 / kDay, {{"Temperatur", i == 12345 ? "59" : "20"}});
    v->RefreshChart();
    EXPECT_EQ(v->pointsKept(), 20000);
    // Fewer than 5000 points drawn for 20000 kept.
    EXPECT_LT(v->pointsDrawn(), 20000 / 4);
    bool peak = false;
    for (const QPointF &p : v->series().at(0)->points())
        peak = peak || p.y() == 59;
    EXPECT_TRUE(peak) << "a one-sample peak is drawn";
    // The table is not thinned: 20000 samples and the empty row.
    EXPECT_EQ(v->tableModel()->rowCount(), 20001);
}

// The chart of a minute: 600 samples at 100 ms climbing by one a sample, the whole minute in view.
struct MinuteChart {
    // Owned by this struct; the functions below read the chart through it and need the view built
    // with at least one curve.
    std::unique_ptr<TViewChannel> v;
    QWidget *viewport = nullptr;
    qint64 spanMs() const
    {
        return v->timeAxis()->max().toMSecsSinceEpoch() - v->timeAxis()->min().toMSecsSinceEpoch();
    }
    qint64 minMs() const { return v->timeAxis()->min().toMSecsSinceEpoch(); }
    // the time (ms) at a point of the viewport, and the viewport's point of a value
    double timeAt(QPointF at) const { return v->chart()->mapToValue(at, v->series().at(0)).x(); }
    // Goes from the value to a place in the chart, then to the scene and then to the viewport, the
    // coordinates in which mouse events are sent. The first curve tells which axes the value
    // belongs to. The result holds for the current axis ranges only.
    QPoint pointOf(QPointF value) const
    {
        return v->Chart2->mapFromScene(v->chart()->mapToScene(v->chart()->mapToPosition(value, v->series().at(0))));
    }
    QPoint middle() const { return v->chart()->plotArea().center().toPoint(); }
};

TEST_F(Views, TheMousePansAndZoomsTheTimeAxisAndShowsTheValueUnderIt)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"VentilAuslastung", true}});
    // The viewport is still null here and is filled in once the view has its final size.
    MinuteChart m{view(c)};
    // The values climb from 0 to 99 and start again, one round in 10 seconds. A time gives its
    // value directly: at 25 s it is sample 250, which is 50.
    for (int i = 0; i < 600; ++i)
        sample(c, platform::addMilliseconds(x0, i * 100), {{"VentilAuslastung", QString::number(i % 100)}});
    // The size is set and the events are handled first, because the plot area and the mapped
    // points used below depend on the layout.
    m.v->resize(900, 300);
    QCoreApplication::processEvents();
    m.viewport = m.v->Chart2->viewport();
    // Puts the axis back to the whole minute. Called before a check that must not depend on where
    // the last one left the window.
    const auto window = [&] {
        m.v->timeAxis()->setRange(platform::fromDateTime(x0),
                                  platform::fromDateTime(platform::addMilliseconds(x0, 60000)));
    };

    // the wheel and the arrow keys move the window by a tenth of its width, keeping its width
    struct Pan {
        const char *what;
        std::function<void()> act;
        qint64 moved; // ms
    };
    // Qt counts 120 units for one notch of a wheel, positive when turned away from the user. The
    // event is sent to the viewport, where the chart view takes its mouse input.
    const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers, QPoint at) {
        QWheelEvent e(at, m.v->Chart2->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m.viewport, &e);
    };
    const Pan pans[] = {
        {"wheel up: earlier", [&] { wheel(1, Qt::NoModifier, m.middle()); }, -6000},
        {"wheel down: later", [&] { wheel(-1, Qt::NoModifier, m.middle()); }, 6000},
        {"left arrow", [&] { QTest::keyClick(m.v->Chart2, Qt::Key_Left); }, -6000},
        {"right arrow", [&] { QTest::keyClick(m.v->Chart2, Qt::Key_Right); }, 6000},
    };
    for (const Pan &p : pans) {
        SCOPED_TRACE(p.what);
        window();
        p.act();
        // The tolerance of 100 ms leaves room for rounding between days, pixels and milliseconds.
        EXPECT_NEAR(double(m.minMs() - platform::fromDateTime(x0).toMSecsSinceEpoch()), double(p.moved), 100);
        EXPECT_NEAR(double(m.spanMs()), 60000, 100);
    }

    // Ctrl with the wheel zooms nothing: the window keeps its width and moves as the wheel alone moves it
    window();
    // A quarter into the plot, not its middle: a zoom around the mouse would move the two ends by
    // different amounts here and so be noticed.
    const QPoint at(int(m.v->chart()->plotArea().left() + m.v->chart()->plotArea().width() / 4), m.middle().y());
    wheel(1, Qt::ControlModifier, at);
    EXPECT_NEAR(double(m.spanMs()), 60000, 100);
    EXPECT_NEAR(double(m.minMs() - platform::fromDateTime(x0).toMSecsSinceEpoch()), -6000, 100);
    // The window is not put back before this turn, so the notch down undoes the notch up: from
    // -6000 back to 0.
    wheel(-1, Qt::ControlModifier, at);
    EXPECT_NEAR(double(m.spanMs()), 60000, 100);
    EXPECT_NEAR(double(m.minMs() - platform::fromDateTime(x0).toMSecsSinceEpoch()), 0, 100);

    // a drag with the left button zooms to the stretch it swept
    window();
    const QRectF area = m.v->chart()->plotArea();
    const QPoint from(int(area.left() + area.width() * 0.25), int(area.center().y()));
    const QPoint to(int(area.left() + area.width() * 0.75), int(area.center().y()));
    // Taken before the drag, because the same pixels stand for other times once the axis has
    // changed.
    const double t1 = m.timeAt(from), t2 = m.timeAt(to);
    QTest::mousePress(m.viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(m.viewport, to);
    QTest::mouseRelease(m.viewport, Qt::LeftButton, Qt::NoModifier, to);
    // The time one pixel covers in the full window. A drag is exact to the pixel at best, so the
    // ends may be off by two of them.
    const double pixelMs = 60000.0 / area.width();
    EXPECT_NEAR(double(m.minMs()), t1, 2 * pixelMs);
    EXPECT_NEAR(double(m.minMs() + m.spanMs()), t2, 2 * pixelMs);
    // the curve is drawn again for the new window: its points lie in it
    m.v->RefreshChart();
    // Half of the minute is 30 s or 300 samples; 302 allows for one more at either end. All 600
    // would mean that the curve was still that of the full window.
    EXPECT_LE(m.v->series().at(0)->count(), 302);

    // the mouse on the curve shows the curve's value there, off it nothing
    window();
    // The window was put back to the full minute, so the curve is drawn again before the mouse is
    // placed on it.
    m.v->RefreshChart();
    const qint64 at250 = platform::fromDateTime(platform::addMilliseconds(x0, 25000)).toMSecsSinceEpoch();
    QTest::mouseMove(m.viewport, m.pointOf(QPointF(double(at250), 50)));
    EXPECT_EQ(m.v->LabelShowSeriesData->text(), QStringLiteral("Y=50"));
    // The same moment, but at height 95 while the curve is at 50, so the mouse is off the curve
    // and the label is emptied.
    QTest::mouseMove(m.viewport, m.pointOf(QPointF(double(at250), 95)));
    EXPECT_EQ(m.v->LabelShowSeriesData->text(), QString());
}

TEST_F(Views, TheButtonsShowPicturesOfTheirOwn)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    auto v = view(c);
    // Drawn at one fixed size, so that two icons can be compared pixel by pixel.
    const auto picture = [](const QIcon &icon) { return icon.pixmap(QSize(20, 20)).toImage(); };
    struct Step {
        const char *what;
        std::function<void()> act;
        QToolButton *button;
        const char *file;
    };
    // The steps build on each other: a step without an action looks at the view as it is, the
    // others click once and leave the view changed for the next one. Three clicks take the legend
    // through its whole cycle.
    const Step steps[] = {
        {"zoom at start", nullptr, v->SpeedZoom, "buttonZoom_inactive.bmp"},
        {"chart", nullptr, v->SpeedDiagram, "buttonDiagram.bmp"},
        {"table", nullptr, v->SpeedListe, "buttonList.bmp"},
        {"no legend", nullptr, v->SpeedButtonShowLegend, "Legend1.bmp"},
        {"sliding window", nullptr, v->SpeedButtonOldVisioMode, "diagrammMode.bmp"},
        {"series legend", [&] { v->SpeedButtonShowLegend->click(); }, v->SpeedButtonShowLegend, "Legend2.bmp"},
        {"last values", [&] { v->SpeedButtonShowLegend->click(); }, v->SpeedButtonShowLegend, "Legend3.bmp"},
        {"no legend again", [&] { v->SpeedButtonShowLegend->click(); }, v->SpeedButtonShowLegend, "Legend1.bmp"},
        {"whole run", [&] { v->SpeedButtonOldVisioMode->click(); }, v->SpeedButtonOldVisioMode,
         "diagrammModeToogle.bmp"},
        {"zoom shown", [&] { v->SpeedZoom->click(); }, v->SpeedZoom, "buttonZoom_1103.bmp"},
        {"zoom hidden", [&] { v->SpeedZoom->click(); }, v->SpeedZoom, "buttonZoom_inactive.bmp"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.act)
            s.act();
        const QImage shown = picture(s.button->icon());
        ASSERT_FALSE(shown.isNull()) << "no picture: the button shows its letter";
        const QString path = QStringLiteral("Resources/Images/") + QLatin1String(s.file);
        ASSERT_FALSE(QImage(platform::programFolder() + path).isNull()) << s.file;
        EXPECT_EQ(shown, picture(ButtonGlyph(path)));
        // the picture's background is left out, its drawing is not
        EXPECT_EQ(qAlpha(shown.pixel(0, shown.height() - 1)), 0);
        // The middle of the 20 by 20 picture belongs to the drawing and must be fully opaque.
        EXPECT_EQ(qAlpha(shown.pixel(10, 10)), 255);
    }
    // the run panel's zoom button too
    TViewLoggerContainer panel;
    EXPECT_FALSE(panel.SpeedButton1->icon().isNull());
}

// The channel logger view builds on the channel view but shows no rule buttons, even with a rule
// column in the project, and no legend button, while the legend itself is always there at the
// start. Its second constructor argument comes back from hostKind().
TEST_F(Views, TheChannelLoggerViewHasNoActionsAndSetsTheScales)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"VentilAuslastung", true}});
    project.AddSigActionColumn();
    TViewChannelLogger v(nullptr, 2);
    v.SetDocument(c);
    v.BuildView();
    EXPECT_TRUE(v.actionButtons().isEmpty());
    // isVisibleTo() tells whether the button would show if the view were shown. The view itself is
    // not on screen here, so isVisible() would be false in any case.
    EXPECT_FALSE(v.SpeedButtonShowLegend->isVisibleTo(&v));
    EXPECT_TRUE(v.chart()->legend()->isVisible());
    EXPECT_EQ(v.hostKind(), 2);
    EXPECT_FALSE(v.Panel1->isVisibleTo(&v)) << "no large channel number beside the chart";
    // Building this view also writes the range into the signal: 100 and a tenth.
    EXPECT_DOUBLE_EQ(c->GetSignal(0)->GetScaleYMax(), 110);
    // unlike the run panel's views, it takes a sample that comes while the run is paused
    project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_PAUSED);
    sample(c, x0, {{"VentilAuslastung", "20"}});
    EXPECT_EQ(v.pointsKept(), 1);
    EXPECT_EQ(v.tableModel()->SampleRows(), 1);
    project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
    v.SpeedZoomClick();
    ASSERT_NE(v.zoomCopy(), nullptr);
    // The enlarged copy is of the same kind as the view it was made from, not a plain channel
    // view.
    EXPECT_NE(dynamic_cast<TViewChannelLogger *>(v.zoomCopy()), nullptr);
}

// Typing a capital C in the channel logger view's chart copies the chart as a picture; other letters
// (a small c among them) copy nothing; Ctrl+C copies it as the key goes down and again as it comes
// up. The data logger's channel view takes no key for it.
TEST_F(Views, TheChannelLoggerChartsKeysCopyIt)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    TViewChannelLogger v(nullptr, 2);
    v.resize(900, 300);
    v.SetDocument(c);
    v.BuildView();
    v.ShowView();
    v.show();
    sample(c, x0, {{"Temperatur", "20"}});
    QCoreApplication::processEvents();
    struct Case {
        char typed;
        bool copied;
    };
    // Qt's test function sends the same key for 'c' and 'C' and just the text differs, so it is
    // the typed character that has to decide.
    for (const Case k : {Case{'c', false}, Case{'x', false}, Case{'C', true}}) {
        SCOPED_TRACE(k.typed);
        QGuiApplication::clipboard()->clear();
        // Confirms that the clear worked, as a picture left over would look like a copy.
        ASSERT_TRUE(QGuiApplication::clipboard()->image().isNull());
        QTest::keyClick(v.Chart2, k.typed);
        EXPECT_EQ(!QGuiApplication::clipboard()->image().isNull(), k.copied);
    }

    // Ctrl+C copies when the key goes down and again when it comes up.
    QGuiApplication::clipboard()->clear();
    // Press and release are sent apart, with the clipboard emptied in between, so that each of the
    // two copies is seen on its own.
    QTest::keyPress(v.Chart2, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull()) << "not copied as the key went down";
    QGuiApplication::clipboard()->clear();
    QTest::keyRelease(v.Chart2, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull()) << "not copied as the key came up";
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();

    // The data logger's channel view copies its chart through its menu only.
    TViewChannel plain;
    plain.resize(900, 300);
    plain.SetDocument(c);
    plain.BuildView();
    plain.ShowView();
    plain.show();
    QCoreApplication::processEvents();
    QGuiApplication::clipboard()->clear();
    // Both ways that work in the channel logger view are tried on the plain view, and the
    // clipboard emptied just before has to stay without a picture.
    QTest::keyClick(plain.Chart2, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(plain.Chart2, 'C');
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull()) << "a key copied the channel view's chart";
}

// The value axes label their values as the program writes a chart value: at most six decimals, no
// trailing zeros and never an exponent, with the desktop's decimal mark; in the data logger's channel
// view and in the channel logger view alike.
TEST_F(Views, ValueAxisLabelsArePlainNumbers)
{
    struct Range {
        const char *what;
        double min, max;
        QStringList labels; // with "." for the decimal mark
    };
    // Five labels divide a range into quarters: 1018550 / 4 is 254637.5, and 1.5 / 4 is 0.375.
    const Range ranges[] = {
        {"a million", 0, 1018550, {"0", "254637.5", "509275", "763912.5", "1018550"}},
        {"fractions", 0, 1.5, {"0", "0.375", "0.75", "1.125", "1.5"}},
        {"below zero", -2, 2, {"-2", "-1", "0", "1", "2"}},
    };
    // Matches plain numbers, and also texts with an exponent: such a label must get into the list
    // and make the comparison fail, not be passed over. Time labels have colons and do not match.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$|e[+-]"));
    // Both marks are run through whatever the desktop uses; the other character takes the second
    // place in the settings.
    for (const char separator : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(separator), QLatin1Char(separator == '.' ? ',' : '.'));
        for (const Range &r : ranges)
            for (const bool logger : {false, true}) {
                SCOPED_TRACE(std::string(r.what) + (logger ? " in the channel logger view" : " in the channel view") +
                             " with '" + separator + "'");
                // The view of the pass before is gone by now, so deleting its channel does not
                // touch it.
                project.DeleteAllChannels();
                TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
                std::unique_ptr<TViewChannel> v = logger ? std::make_unique<TViewChannelLogger>(nullptr, 2)
                                                         : std::make_unique<TViewChannel>();
                v->resize(900, 300);
                v->SetDocument(c);
                v->BuildView();
                v->ShowView();
                v->show();
                // Set after BuildView(), which writes a range of its own into the signal, and
                // before UpdateView(), which is to take over this one.
                c->GetSignal(0)->SetScaleYMin(r.min);
                c->GetSignal(0)->SetScaleYMax(r.max);
                // 0 lies in all three ranges, so the sample does not make the axis grow.
                sample(c, x0, {{"Temperatur", "0"}});
                v->UpdateView();
                v->RefreshChart();
                QCoreApplication::processEvents();
                QStringList shown;
                for (QGraphicsItem *item : v->Chart2->scene()->items())
                    if (auto *text = dynamic_cast<QGraphicsTextItem *>(item);
                        text && text->isVisible() && number.match(text->toPlainText()).hasMatch())
                        shown << text->toPlainText();
                QStringList expected;
                // replace() changes the string it is called on, so it works on a copy of the
                // label.
                for (const QString &label : r.labels)
                    expected << QString(label).replace(QLatin1Char('.'), QLatin1Char(separator));
                // Both lists are sorted because the scene hands out its items in an order of its
                // own.
                shown.sort();
                expected.sort();
                EXPECT_EQ(shown, expected);
            }
    }
}

// ---- the signal action dialog ----

TEST_F(Views, TheActionDialogShowsAndStoresTheRule)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}, {"VentilAuslastung", true}});
    // Three columns, so that the channel has a third rule to edit.
    project.AddSigActionColumn();
    project.AddSigActionColumn();
    project.AddSigActionColumn();
    struct Case {
        const char *what;
        QString signal; // of the rule
        QString shownSignal;
    };
    // A rule without a signal offers the channel's first one, Temperatur. A rule whose signal the
    // channel does not have shows an empty choice and does not fall back to another signal.
    const Case cases[] = {{"a default rule", QString(), QStringLiteral("Temperatur")},
                          {"a listed signal", QStringLiteral("VentilAuslastung"), QStringLiteral("VentilAuslastung")},
                          {"a removed signal", QStringLiteral("Druck"), QString()}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Rules are stored from index 0 while the dialog counts from 1: index 2 is action number
        // 3. Starting from a new rule keeps the pass before from showing through.
        c->GetSigActions()[2] = TSigAction();
        c->GetSigActions()[2].SetSignalName(k.signal);
        TDlgBoolSigAction dialog;
        dialog.SetChannel(c, 3);
        dialog.FillControls();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kanal: 1, Aktion Nummer: 3"));
        EXPECT_EQ(dialog.ComboBox2->currentText(), k.shownSignal);
        EXPECT_EQ(dialog.ComboBox1->currentText(), SLanguageManager::getText(600));
        EXPECT_EQ(dialog.ComboBox3->currentText(), QStringLiteral("="));
        EXPECT_EQ(dialog.EditReference->text(), QStringLiteral("1"));
        EXPECT_FALSE(dialog.CheckStatus->isChecked());
        dialog.StoreControls();
        const TSigAction &rule = c->GetSigActions().at(2);
        // Storing without a change writes what the dialog showed: the default rule now names
        // Temperatur, and the rule on the removed signal ends up with no signal.
        EXPECT_EQ(rule.SignalName, k.shownSignal);
        EXPECT_EQ(rule.GetComparator(), QStringLiteral("="));
        EXPECT_EQ(rule.GetAction(), SLanguageManager::getText(600));
    }
    // what the user typed is stored as it stands
    TDlgBoolSigAction dialog;
    dialog.SetChannel(c, 1);
    dialog.FillControls();
    dialog.ComboBox3->setEditText(QStringLiteral(">="));
    dialog.EditReference->setText(QStringLiteral("abc"));
    dialog.CheckStatus->setChecked(true);
    dialog.StoreControls();
    // Action number 1 is the rule at index 0. The comparator was typed into the combo box, not
    // picked from its list.
    EXPECT_EQ(c->GetSigActions().at(0).GetComparator(), QStringLiteral(">="));
    EXPECT_EQ(c->GetSigActions().at(0).GetReference(), QStringLiteral("abc"));
    EXPECT_TRUE(c->GetSigActions().at(0).IsActive());
}

// Ticks the status box and leaves the dialog by Cancel, then by OK. Cancel must leave the rule
// inactive and the project unmodified; OK must store the rule, mark the project and have the panel
// built again.
TEST_F(Views, ARuleButtonOpensTheDialogAndOkKeepsTheRule)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    TViewLoggerContainer panel;
    panel.SetDocument(&project);
    project.AddView(&panel);
    panel.RebuildChannelViews();
    ASSERT_EQ(panel.channelViews().size(), 1);
    TViewChannel *v = panel.channelViews().at(0);
    ASSERT_EQ(v->actionButtons().size(), 1) << "the spare column";
    struct Case {
        bool ok;
        bool active;
    };
    for (const Case &k : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(k.ok);
        project.SetModified(false);
        // ButtonClick() returns only when the dialog has been closed, so the dialog must be
        // operated from inside its own event loop. The timer is set before and fires there; the
        // references it captures are still valid, as this pass is waiting meanwhile.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TDlgBoolSigAction *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->CheckStatus->setChecked(true);
            (k.ok ? dialog->OKBtn : dialog->CancelBtn)->click();
        });
        // The view is fetched from the panel again, because the rebuild after a change may have
        // replaced the one seen earlier.
        panel.channelViews().at(0)->ButtonClick(panel.channelViews().at(0)->actionButtons().at(0));
        EXPECT_EQ(c->GetSigActions().at(0).IsActive(), k.active);
        EXPECT_EQ(project.IsModified(), k.ok);
        QCoreApplication::processEvents(); // the posted rebuild
    }
    // an active rule in the last column opens a new spare column: two buttons now
    ASSERT_EQ(panel.channelViews().size(), 1);
    // The one spare column has become a used one, and a new spare one stands behind it.
    EXPECT_EQ(project.GetSigActionColumn(), 2);
    EXPECT_EQ(panel.channelViews().at(0)->actionButtons().size(), 2);
}

// ---- the run panel ----

TEST_F(Views, TheRunButtonsFollowTheRunState)
{
    channel(QStringLiteral("70000001"));
    // A sample every 100 ms.
    project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 100 / kDay);
    TViewLoggerContainer panel;
    panel.SetDocument(&project);
    project.AddView(&panel);
    panel.RebuildChannelViews();
    // The button is given as a pointer to a member of the panel; null means that nothing is
    // pressed and the state is looked at as it is.
    struct Step {
        const char *what;
        QPushButton *TViewLoggerContainer::*click;
        int state;
        bool start, pause, stop, rules;
    };
    // The order is a run's course, each step starting from the state the last one left. The pause
    // button both pauses and resumes; while paused, Stop cannot be pressed. The rules can be
    // changed only while the run is stopped.
    const Step steps[] = {
        {"stopped", nullptr, RUN_STATE_STOPPED, true, false, false, true},
        {"started", &TViewLoggerContainer::BtnStart, RUN_STATE_RUNNING, false, true, true, false},
        {"paused", &TViewLoggerContainer::BtnPause, RUN_STATE_PAUSED, false, true, false, false},
        {"resumed", &TViewLoggerContainer::BtnPause, RUN_STATE_RUNNING, false, true, true, false},
        {"stopped again", &TViewLoggerContainer::BtnStop, RUN_STATE_STOPPED, true, false, false, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.click)
            (panel.*(s.click))->click();
        EXPECT_EQ(panel.GetRunState(), s.state);
        EXPECT_EQ(panel.BtnStart->isEnabled(), s.start);
        EXPECT_EQ(panel.BtnPause->isEnabled(), s.pause);
        EXPECT_EQ(panel.BtnStop->isEnabled(), s.stop);
        EXPECT_EQ(panel.channelViews().at(0)->Panel2->isEnabled(), s.rules);
    }
    // Stop has ended the engine as well, not just changed the state.
    EXPECT_EQ(project.GetEngine(), nullptr);

    // A project with channels but no signals, as opened, waits in no run state: nothing to press.
    project.SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_NONE);
    // The view takes the state from the project first, and the buttons are then set from it.
    panel.UpdateView();
    panel.UpdateButtons();
    EXPECT_FALSE(panel.BtnStart->isEnabled() || panel.BtnPause->isEnabled() || panel.BtnStop->isEnabled());
    // a signal added: the project becomes stopped and Start can be pressed
    project.GetChannel(0)->AddSignal(
        TSignalSetup(QStringLiteral("0"), QStringLiteral("Temperatur"), QStringLiteral("Temperatur"), 0, true));
    panel.UpdateView();
    panel.UpdateButtons();
    EXPECT_EQ(panel.GetRunState(), RUN_STATE_STOPPED);
    EXPECT_TRUE(panel.BtnStart->isEnabled());
}

TEST_F(Views, TheEndOfARunPostsTheStopThatEndsTheEngine)
{
    channel(QStringLiteral("70000001"));
    TViewLoggerContainer panel;
    panel.SetDocument(&project);
    project.AddView(&panel);
    panel.RebuildChannelViews();
    // The start and stop times are both derived from this one reading, so the run lasts exactly
    // one second by its settings.
    const platform::TDateTime now = platform::nowDateTime();
    project.SetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, false);
    project.SetProperty(TDocDataLoggerProject::PROP_START_LOGGING, now);
    project.SetProperty(TDocDataLoggerProject::PROP_STOP_LOGGING, now + 1000 / kDay);
    project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 100 / kDay);
    panel.BtnStart->click();
    ASSERT_EQ(project.GetRunState(), RUN_STATE_RUNNING);
    // The stop comes as a posted event, so the loop has to handle events while it waits; without
    // that the state would stay at running.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return project.GetRunState() == RUN_STATE_STOPPED;
    }));
    EXPECT_EQ(project.GetEngine(), nullptr);
    // One second at 100 ms a sample makes about ten samples; nine allow for one lost at the edge.
    EXPECT_GE(project.GetChannel(0)->GetValueCount(), 9);
    EXPECT_TRUE(panel.BtnStart->isEnabled());
    EXPECT_EQ(panel.ProgressBar1->value(), channelview::kProgressMax);
}

TEST_F(Views, ProgressAndTimeOfTheLatestSample)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"));
    TViewLoggerContainer panel;
    panel.SetDocument(&project);
    project.AddView(&panel);
    panel.RebuildChannelViews();
    const double minute = 1.0 / 1440;
    project.SetProperty(TDocDataLoggerProject::PROP_TIME_START, x0);
    // A run of ten minutes, so that a sample's minute is a tenth of the progress.
    project.SetProperty(TDocDataLoggerProject::PROP_TIME_STOP, x0 + 10 * minute);
    struct Case {
        double at;
        int position;
        QString time;
    };
    // The bar goes to 65535. Half of that is 32767.5 and is cut to 32767. A sample past the end,
    // at 12 minutes, leaves the bar full while the time shown is still the sample's own.
    const Case cases[] = {{5, 32767, QStringLiteral("08:05:00")},
                          {10, 65535, QStringLiteral("08:10:00")},
                          {12, 65535, QStringLiteral("08:12:00")}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.at);
        // A sample with a time and no values is enough here; the tick that follows makes the panel
        // read the latest one.
        sample(c, x0 + k.at * minute, {});
        project.UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr);
        EXPECT_EQ(panel.ProgressBar1->value(), k.position);
        EXPECT_EQ(panel.LabeledEdit1->text(), k.time);
    }
}

TEST_F(Views, OneAlarmSwitchPerColumnTheSpareOneOutside)
{
    TDocDataLogger *c = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    TViewLoggerContainer panel;
    panel.SetDocument(&project);
    project.AddView(&panel);
    panel.RebuildChannelViews();
    // There is one column more than is in use: with no active rule it is the spare one alone, and
    // the panel then gives its switches no room.
    EXPECT_EQ(project.GetSigActionColumn(), 1);
    EXPECT_EQ(panel.alarmSwitches().size(), 1);
    EXPECT_EQ(panel.Panel3->width(), 0);
    EXPECT_FALSE(panel.Label1->isVisibleTo(&panel));

    // an active rule in the last column opens the next one
    for (int rule : {0, 1}) {
        c->GetSigActions()[rule].SetActive(true);
        // Has to follow each activation: the first call opens the column that the second pass then
        // activates. So the count goes from 1 to 2 to 3.
        project.UpdateSigActionColumns();
    }
    EXPECT_EQ(project.GetSigActionColumn(), 3);
    ASSERT_EQ(panel.alarmSwitches().size(), 3);
    // Two columns are in use, so the strip opens. The third switch exists but belongs to the spare
    // column and stays hidden.
    EXPECT_EQ(panel.Panel3->width(), 24);
    EXPECT_TRUE(panel.Label1->isVisibleTo(&panel));
    EXPECT_TRUE(panel.alarmSwitches().at(1)->isVisibleTo(&panel));
    EXPECT_FALSE(panel.alarmSwitches().at(2)->isVisibleTo(&panel));

    // the engine's tick shows the columns' flags
    project.GetSigMajorActions()[0].Flag2 = true;
    // The two flags show differently: the second flag makes a switch flat, the third one puts it
    // into state 1 and sounds the beep.
    project.GetSigMajorActions()[1].Flag3 = true;
    project.UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr);
    EXPECT_EQ(panel.alarmSwitches().at(0)->getFlat(), 1);
    EXPECT_EQ(panel.alarmSwitches().at(1)->getState(), 1);
    EXPECT_EQ(ui.beeps(), 1) << "a raised column sounds once";
    // The flag is still up at this tick. It is the change to raised that sounds, so the count
    // stays at 1.
    project.UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr);
    EXPECT_EQ(ui.beeps(), 1);
}

// The alarm switches stand below the channel views, each under the rule button of its column, also
// after the panel was made narrower or wider.
TEST_F(Views, EachAlarmSwitchStandsUnderTheRuleButtonsOfItsColumn)
{
    TDocDataLogger *first = channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    channel(QStringLiteral("70000002"), {{"Temperatur", true}});
    TViewLoggerContainer panel;
    panel.SetDocument(&project);
    project.AddView(&panel);
    // Two active rules give two visible switches and the hidden spare one; the rules of one
    // channel are enough to open the columns for both.
    for (int rule : {0, 1}) {
        first->GetSigActions()[rule].SetActive(true);
        project.UpdateSigActionColumns();
    }
    panel.RebuildChannelViews();
    ASSERT_EQ(project.GetSigActionColumn(), 3);
    // Goes narrower and then wider than at first, since the switches' places have to be worked out
    // again at each change of size.
    for (const int width : {900, 600, 1200}) {
        SCOPED_TRACE(width);
        panel.resize(width, 600);
        panel.show();
        // Lets the layout settle; the places read below would otherwise be those of the width
        // before.
        QCoreApplication::processEvents();
        ASSERT_EQ(panel.channelViews().size(), 2);
        TViewChannel *lowest = panel.channelViews().last();
        const int viewsBottom = lowest->mapToGlobal(QPoint(0, lowest->height())).y();
        ASSERT_TRUE(panel.Label1->isVisible());
        // Looks at the two columns in use; the third switch is the spare one.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            TImageSwitch *alarm = panel.alarmSwitches().at(i);
            ASSERT_TRUE(alarm->isVisible());
            EXPECT_EQ(alarm->getCaption(), QString::number(i + 1));
            // Places are compared in screen coordinates because the switches and the rule buttons
            // do not share a parent.
            const QPoint at = alarm->mapToGlobal(QPoint(0, 0));
            EXPECT_GE(at.y(), viewsBottom) << "below the channel views";
            for (TViewChannel *view : panel.channelViews()) {
                ASSERT_GT(view->actionButtons().size(), i);
                TImageSwitch *rule = view->actionButtons().at(i);
                EXPECT_EQ(rule->getCaption(), QString::number(i + 1));
                EXPECT_EQ(at.x(), rule->mapToGlobal(QPoint(0, 0)).x()) << "under rule button " << i + 1;
                EXPECT_EQ(alarm->width(), rule->width());
            }
        }
        // The label stands before the switches, whole.
        const QRect label(panel.Label1->mapToGlobal(QPoint(0, 0)), panel.Label1->size());
        EXPECT_LE(label.right(), panel.alarmSwitches().at(0)->mapToGlobal(QPoint(0, 0)).x());
        // The text needs no more room than the label has, so nothing of it is cut off.
        EXPECT_LE(panel.Label1->fontMetrics().horizontalAdvance(panel.Label1->text()), panel.Label1->width());
    }
}

TEST_F(Views, ThePanelShowsTheVisibleChannelsAndItsZoomCopy)
{
    channel(QStringLiteral("70000001"), {{"Temperatur", true}});
    channel(QStringLiteral("70000002"), {{"Temperatur", true}})
        ->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, false);
    channel(QStringLiteral("70000003"), {{"Temperatur", true}});
    // Held by pointer so that the test can destroy the panel before the project and look at what
    // is left.
    auto panel = std::make_unique<TViewLoggerContainer>();
    panel->SetDocument(&project);
    project.AddView(panel.get());
    panel->RebuildChannelViews();
    ASSERT_EQ(panel->channelViews().size(), 3);
    // The channel that is switched off still has its view, at index 1, but does not show.
    EXPECT_EQ(panel->visibleViews(), 2);
    // The time axis is labelled below the lowest visible view alone; the views above it have their
    // labels shrunk to size 1.
    EXPECT_EQ(panel->channelViews().at(0)->timeAxis()->labelsFont().pointSize(), 1);
    EXPECT_EQ(panel->channelViews().at(2)->timeAxis()->labelsFont().pointSize(), 8) << "the last visible one";

    panel->SpeedButton1->click();
    QPointer<TViewLoggerContainer> zoom = panel->zoomContainer();
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->channelViews().size(), 3);
    // The panel in the zoom window is built like the first one but cannot be enlarged once more,
    // so its button is hidden.
    EXPECT_FALSE(zoom->SpeedButton1->isVisibleTo(zoom));
    EXPECT_EQ(panel->SpeedButton1->toolTip(), SLanguageManager::getText(977));
    panel->SpeedButton1->click();
    EXPECT_EQ(panel->SpeedButton1->toolTip(), SLanguageManager::getText(978));
    // a set-point given during a run goes to the project
    panel->SetPendingSetpoint(QStringLiteral("70000001"), QStringLiteral("5"), 25);
    EXPECT_EQ(project.GetPendingSetpoint().value, QStringLiteral("5"));
    // Destroying the panel must take the zoom window's panel with it and detach the channel views
    // from the channels, which live on in the project.
    panel.reset();
    EXPECT_TRUE(zoom.isNull());
    EXPECT_EQ(project.GetChannel(0)->GetViews().size(), 0) << "the channel views left with the panel";
}

// The texts of the data-logger tab follow a language switch while its views are open: the run
// panel, its channel views' legends, tables and hints, a view's enlarged copy, the zoom window's
// panel with its views and the project tree's nodes; the save question names the project by its
// fixed name.
TEST_F(Views, ALanguageSwitchReachesEveryOpenViewOfTheDataLoggerTab)
{
    // The frame has a project of its own, so this test works on that one and not on the fixture's;
    // only the bus is shared.
    TDataloggerFrame frame(nullptr, &bus);
    frame.resize(1024, 700);
    TDocDataLoggerProject *tab = frame.GetProject();
    ASSERT_NE(tab, nullptr);
    tab->SetFile(folder.path() + QStringLiteral("Named.tprj"));
    for (const QString &serial : {QStringLiteral("70000001"), QStringLiteral("70000002")}) {
        TDocDataLogger *c = tab->AddChannel(serial);
        c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
        c->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("Temperatur"), QStringLiteral("Temperatur"),
                                  0x0000FF, true));
    }
    // Tells the frame's views about the channels just added, upon which the panel has a view for
    // each.
    tab->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    TViewLoggerContainer *panel = frame.GetContainer();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->channelViews().size(), 2);
    TViewChannel *first = panel->channelViews().at(0);
    first->SpeedZoom->click();
    ASSERT_TRUE(first->zoomCopy());
    panel->SpeedButton1->click();
    QPointer<TViewLoggerContainer> zoom = panel->zoomContainer();
    ASSERT_TRUE(zoom);
    ASSERT_EQ(zoom->channelViews().size(), 2);
    // An unmodified project would have nothing to ask about when it is queried below.
    tab->SetModified(true);
    QStringList names;
    // The fixture starts in German, so English comes first and both passes are real changes of
    // language.
    for (const QString &language : {QStringLiteral("EN"), QStringLiteral("DE")}) {
        SCOPED_TRACE(language.toStdString());
        SLanguageManager::setLanguage(language);
        frame.SetLanguageTexts();
        // Looked up after the switch, so it is the name in the language of this pass.
        const QString name = title("Temperatur");
        names << name;
        const auto t = [](int n) { return SLanguageManager::getText(n); };
        for (TViewLoggerContainer *shown : {panel, zoom.data()}) {
            EXPECT_EQ(shown->BtnStart->text(), t(312));
            EXPECT_EQ(shown->LabeledEdit1Label->text(), t(315));
            EXPECT_EQ(shown->Label2->text(), t(317));
        }
        // Five views in all: two in the panel, two in the zoom window and the enlarged copy of the
        // first one.
        QList<TViewChannel *> views = panel->channelViews() + zoom->channelViews();
        views << first->zoomCopy();
        for (TViewChannel *view : views) {
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(view->series().size(), 1);
            // Compares the part before ": ", so that a latest value behind the name does not
            // matter.
            EXPECT_EQ(view->series().at(0)->name().section(QStringLiteral(": "), 0, 0), name);
            const QAbstractItemModel *table = view->tableModel();
            EXPECT_EQ(table->headerData(1, Qt::Horizontal).toString(), name);
            EXPECT_EQ(view->SpeedDiagram->toolTip(), t(412));
        }
        EXPECT_EQ(first->SpeedZoom->toolTip(), t(977)) << "the enlarged copy is open";
        const QTreeWidgetItem *root = frame.GetTree()->TreeView1->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->text(0), t(409));
        EXPECT_EQ(root->child(0)->text(0), t(410));
        // Child 0 is the node checked just above; the channels follow from 1, and the first child
        // of a channel is its signal.
        for (int c = 1; c < root->childCount(); ++c)
            EXPECT_EQ(root->child(c)->child(0)->text(0), name) << "the tree's signal node";
        ui.clear();
        // The answer must be waiting before the question is asked. Cancel makes QuerySave() return
        // false and leaves the project modified for the next pass.
        ui.queueAnswer(platform::MsgAnswer::Cancel);
        EXPECT_FALSE(tab->QuerySave(true));
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        // The project is called by its fixed name in either language.
        EXPECT_EQ(ui.messageBoxes().first().caption, QStringLiteral("Trelvan, Datalogger Project"));
    }
    // If both names were the same, the comparisons above would pass even without a switch of
    // language.
    EXPECT_NE(names.at(0), names.at(1)) << "the signal's name differs between the languages";
}

} // namespace
