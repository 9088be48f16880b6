// The channel and signal setup views against instruments on the simulator, in the program as it is
// wired: a Vireo flow controller with pressure (generation 4), a Vireo meter without functions 2 and 4
// (generation 6) and an Ostra instrument, restored and polled by the main window. The views read what
// they need of the instruments (tag names, functions, ranges) as jobs on the main window's bus.

#include "ProjectFixture.h"

#include "DeviceListLine.h"

#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "OstraLine.h"
#include "ProgramWiring.h"
#include "ServedWait.h"
#include "SimRegisters.h"
#include "TColourCombo.h"
#include "TIDTransformer.h"
#include "TViewSetupChannel.h"
#include "TViewSetupSignal.h"
#include "TextFile.h"
#include "WiredProgram.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>

using namespace loggertest;
using testsupport::waitUntilServed;

namespace {

// These serial numbers tie the pieces together: they name the saved sections, the project's
// channels and the start of the list entries.
const QString kController = QStringLiteral("40000003");
const QString kMeter = QStringLiteral("60000005");
const QString kOstra = QStringLiteral("20012345");
// The project keeps its sample rate in days, so the tests write 0.5 s as 0.5 * kSecond.
constexpr double kSecond = 1.0 / 86400;

// Holds a project, its tree and a recording view next to the running main window. A test calls
// startInstruments first, then adds channels, and rebuilds the tree where a view works with it.
// Opening a view or computing a program starts reads on the bus that finish while the test waits,
// so readsDone has to come before checks that depend on instrument data.
class SetupSim : public devicelisttest::DeviceListLine
{
protected:
    SetupSim()
    {
        parts = testsupport::wireProgramAfresh(host());
        // Signal names are shown in the current language, so it is fixed here to keep one test's
        // switch from reaching the next.
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        project.ApplyDefaults();
        // Saving the project writes to this path, inside the fixture's own folder.
        project.SetFile(folder.path() + QStringLiteral("Run.tprj"));
        project.AddView(&projectView);
    }

    // The three instruments restored and polled by the main window.
    void startInstruments()
    {
        // The number after the version is the bus address. The same 3 and 5 return in the saved
        // sections and in the setValue calls, and have to agree for the window to find the
        // instruments.
        addMovingInstrument(QStringLiteral("4.4.12"), 3, kController);
        addMovingInstrument(QStringLiteral("6.0.10"), 5, kMeter);
        saveSection(kController, 4, QStringLiteral("3"), QStringLiteral("1"));
        saveSection(kMeter, 6, QStringLiteral("5"), QStringLiteral("1"));
        // the controller: function 2 (bit 0) and pressure, function 4 (bit 5); the meter neither
        setValue(3, OID_FunctionsSelected, QStringLiteral("33"));
        setValue(5, OID_FunctionsSelected, QStringLiteral("0"));
        // The tag names reach the channel list through a read and show up there behind the serial
        // number, as in "40000003: Reactor A".
        setValue(3, OID_TagName, QStringLiteral("Reactor A"));
        setValue(5, OID_TagName, QStringLiteral("Line 2"));
        // These two full scales give percent steps their size: STEP 50% is 50 on the flow range of
        // 100 and 5 on the pressure range of 10.
        setValue(3, OID_FlowRange, QStringLiteral("100"));
        setValue(3, OID_Press_Scale_max, QStringLiteral("10"));
        ostra = std::make_unique<testsupport::OstraLine>(staticIniFile(), QStringLiteral("COM2"));
        // The port's settings and the sections must be written before startWindow, because the
        // window restores its instruments from them.
        staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
        staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
        saveSection(kOstra, 2, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("COM2"));
        startWindow();
        // The setup views read the instruments on the bus the program hands the project.
        project.SetBus(&window->bus());
        wireMainWindow(*window);
        // A fatal assertion needs a function returning void, so this check could not stand in the
        // constructor. It stops a test with fewer instruments from looking like a fault of the
        // views.
        ASSERT_EQ(CDeviceContainer::getInstance()->getDeviceCount(), 3);
    }

    // The tree as the project tree shows the project (withData false: nodes without their channel).
    void buildTree(bool withData = true)
    {
        // Nodes carry raw channel pointers, so the tree has to be built anew after channels are
        // added or deleted.
        tree.clear();
        auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Projekt")});
        // The axis node takes child place 0, which moves channel i to child i + 1; select relies
        // on this.
        new QTreeWidgetItem(root, QStringList{QStringLiteral("X-Achse")});
        for (int i = 0; i < project.GetChannelCount(); ++i) {
            TDocDataLogger *c = project.GetChannel(i);
            auto *node = new QTreeWidgetItem(root, QStringList{c->GetPropertyText("SerialNumber")});
            // Without the pointer a view can tell the channel only by the node's place among its
            // siblings.
            if (withData)
                node->setData(0, Qt::UserRole, QVariant::fromValue(c));
        }
    }
    void select(int channel) { tree.setCurrentItem(tree.topLevelItem(0)->child(channel + 1)); }

    static QStringList entries(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    static QStringList choices(const QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    // Looks the name up at the time of the call, so a result taken before a language switch is out
    // of date after it.
    static QString shown(const char *key) { return IDTransformer.GetDisplayName(QLatin1String(key)); }
    // A template because the channel view and the signal view are both waited for through
    // ReadsInFlight. The result is false when the reads have not ended within 30 seconds, so
    // callers assert it.
    template <class View>
    bool readsDone(View &view)
    {
        return waitUntilServed([&] { return view.ReadsInFlight() == 0; }, 30000);
    }

    // The signal view for a new signal of a channel, as the tree opens it.
    std::unique_ptr<TViewSetupSignal> newSignalView(TDocDataLogger *c)
    {
        auto v = std::make_unique<TViewSetupSignal>();
        v->SetLanguageTexts();
        v->SetTreeControl(&tree);
        // The new signal already belongs to the channel under its placeholder name before the view
        // opens; saving renames it instead of adding another.
        TSignalSetup *added = c->AddSignalByName(QStringLiteral("Neues Signal"));
        added->Colour = 0xFF0000;
        added->Visible = true;
        // The view is handed back while its reads may still be running. Callers wait with
        // readsDone before they look at the choices.
        v->SetSignal(&project, c, added);
        v->ShowForSignal();
        return v;
    }

    TProgramParts parts;
    // Kept as a member so that the simulated Ostra line outlives startInstruments and goes on
    // answering for the whole test.
    std::unique_ptr<testsupport::OstraLine> ostra;
    TDocDataLoggerProject project;
    // Counts the project's notifications; tests compare the count before and after a save.
    RecordingView projectView;
    QTreeWidget tree;
};

TEST_F(SetupSim, TheChannelListOffersTheFreeInstrumentsWithTheirTagNames)
{
    startInstruments();
    project.AddChannel(kController);
    project.AddChannel(kOstra);
    project.AddChannel(kMeter);
    struct Case {
        const char *what;
        // Index in the order of the AddChannel calls: 0 is the controller, 1 the Ostra instrument,
        // 2 the meter.
        int edited;
        bool withData;
        QStringList listed;
        QString selected;
    } cases[] = {
        {"the controller's channel: the others' instruments are not offered",
         0,
         true,
         {"40000003: Reactor A"},
         "40000003: Reactor A"},
        {"the meter's channel, tree nodes by their place", 2, false, {"60000005: Line 2"}, "60000005: Line 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built per case, because the cases differ in whether the nodes carry their channel. Both
        // ways must lead the view to the same kind of result.
        buildTree(c.withData);
        select(c.edited);
        TViewSetupChannel view;
        view.SetProjectAndTree(&project, &tree);
        // The entries contain tag names that come from the instruments, so the list is complete
        // only after the reads.
        ASSERT_TRUE(readsDone(view));
        EXPECT_EQ(entries(view.lstDevice), c.listed);
        // Stops the test before the next line dereferences a missing entry.
        ASSERT_NE(view.SelectedEntry(), nullptr);
        EXPECT_EQ(view.SelectedEntry()->text(), c.selected);
        EXPECT_TRUE(view.btnSave->isEnabled());
    }

    // With only the meter's channel, the other two are offered: the Ostra instrument by its serial
    // number alone, in the order of the device list.
    project.DeleteChannel(kController);
    project.DeleteChannel(kOstra);
    // The old nodes still point to the two deleted channels. In the new tree the meter's channel
    // has moved from place 2 to place 0.
    buildTree();
    select(0);
    TViewSetupChannel view;
    view.SetProjectAndTree(&project, &tree);
    ASSERT_TRUE(readsDone(view));
    QStringList all = entries(view.lstDevice);
    // Sorting makes this a check of which entries are offered, not of their order.
    all.sort();
    EXPECT_EQ(all, (QStringList{"20012345:", "40000003: Reactor A", "60000005: Line 2"}));
    EXPECT_EQ(view.SelectedEntry()->text(), QStringLiteral("60000005: Line 2"));
    EXPECT_EQ(ui.messageBoxes().size(), 0);
}

TEST_F(SetupSim, ANewChannelIsBoundToTheChosenInstrumentOnSave)
{
    startInstruments();
    project.AddChannel(kController);
    // The placeholder serial number belongs to no instrument, so nothing can be preselected and
    // saving stays closed until a choice is made.
    TDocDataLogger *fresh = project.AddChannel(QStringLiteral("Neuer Kanal"));
    fresh->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    buildTree();
    select(1);
    // Disabled here so that the check at the end can show that saving enables the tree again.
    tree.setEnabled(false);
    TViewSetupChannel view;
    view.SetProjectAndTree(&project, &tree);
    view.ShowForChannel();
    ASSERT_TRUE(readsDone(view));
    EXPECT_TRUE(view.btnCancel->isVisible());
    EXPECT_EQ(view.SelectedEntry(), nullptr);
    EXPECT_FALSE(view.btnSave->isEnabled());
    QStringList offered = entries(view.lstDevice);
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"20012345:", "60000005: Line 2"}));

    // The row is looked up by text because the list order is not assumed. An unexpected list gives
    // -1, and the assertion below then ends the test before an item is fetched with that row.
    const int row = offered.size() == 2 ? entries(view.lstDevice).indexOf(QStringLiteral("20012345:")) : -1;
    ASSERT_GE(row, 0);
    // visualItemRect works in viewport coordinates, so the clicks are sent to the viewport and not
    // to the list widget.
    const QPoint at = view.lstDevice->visualItemRect(view.lstDevice->item(row)).center();
    QTest::mouseClick(view.lstDevice->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(view.btnSave->isEnabled());
    // The channel was switched on above, so a stored false can come only from this box.
    view.chkChannelVisible->setChecked(false);
    // Taken right before the save, so the later + 1 stands for exactly one refresh from it.
    const int refreshes = projectView.count(WM_DOC_REFRESH);
    // a double click saves as the save button does
    QTest::mouseDClick(view.lstDevice->viewport(), Qt::LeftButton, {}, at);

    EXPECT_FALSE(project.HasChannel(QStringLiteral("Neuer Kanal")));
    // The same object must now answer to the new serial number: saving rebinds the existing
    // channel and does not replace it.
    ASSERT_EQ(project.GetChannelBySerial(kOstra), fresh);
    EXPECT_FALSE(fresh->GetPropertyByName(QStringLiteral("ChannelOnOff")).toBool());
    EXPECT_EQ(projectView.count(WM_DOC_REFRESH), refreshes + 1);
    EXPECT_TRUE(project.IsModified());
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(tree.isEnabled());
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

TEST_F(SetupSim, SignalsAreOfferedByTheInstrumentsKindAndFunctions)
{
    startInstruments();
    // Ten names, all that the controller offers with functions 2 and 4 present. They are resolved
    // here, while the language is German.
    const QStringList controllerAll{
        shown("FlowIst"),        shown("FlowSoll"),           shown("Temperatur"),  shown("VentilAuslastung"),
        shown("Press_Setpoint"), shown("Pressure"),           shown("AnalogInput"), shown("Totalisator"),
        shown("SensorTicks"),    shown("SensorTicksFiltered")};
    struct Case {
        const char *what;
        QString serial;
        QStringList logged; // signals the channel logs already
        QStringList offered;
    } cases[] = {
        {"the controller with pressure: everything", kController, {}, controllerAll},
        {"the meter: nothing of functions 2 and 4",
         kMeter,
         {},
         {shown("FlowIst"), shown("Temperatur"), shown("Totalisator"), shown("SensorTicks"),
          shown("SensorTicksFiltered")}},
        {"the Ostra instrument: flow, temperature, totaliser less what it logs",
         kOstra,
         {"Temperatur"},
         {shown("FlowIst"), shown("Totalisator")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case adds its channel and deletes it at the end of the loop, so the project holds
        // one channel at a time.
        TDocDataLogger *channel = project.AddChannel(c.serial);
        for (const QString &logged : c.logged)
            channel->AddSignalByName(logged);
        auto view = newSignalView(channel);
        ASSERT_TRUE(readsDone(*view));
        // Has to hold for the Ostra instrument too, although its offer does not depend on
        // functions.
        EXPECT_TRUE(view->FunctionsKnown());
        QStringList expected = c.offered;
        QStringList got = choices(view->cboSignals);
        expected.sort();
        // Both lists are sorted, so the comparison covers the set of names and leaves the order
        // open.
        got.sort();
        EXPECT_EQ(got, expected);
        // a new signal takes the first offered signal and its text as label
        EXPECT_EQ(view->cboSignals->currentIndex(), 0);
        EXPECT_EQ(view->txtDescription->text(), view->cboSignals->itemText(0));
        EXPECT_TRUE(view->cboSignals->isEnabled());
        EXPECT_TRUE(view->btnSave->isEnabled());
        project.DeleteChannel(c.serial);
    }
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

// An open signal view names the signals it offers in the language the user switches to, and keeps
// the choice.
TEST_F(SetupSim, TheOfferedSignalsFollowALanguageSwitch)
{
    startInstruments();
    TDocDataLogger *channel = project.AddChannel(kMeter);
    auto view = newSignalView(channel);
    ASSERT_TRUE(readsDone(*view));
    // The entry is found by its shown text, since its index depends on what the instrument offers.
    const int temperature = view->cboSignals->findText(shown("Temperatur"));
    ASSERT_GE(temperature, 0);
    view->cboSignals->setCurrentIndex(temperature);
    QStringList chosen;
    // The fixture starts in German, so going to EN and then back to DE makes both rounds real
    // switches.
    for (const QString &language : {QStringLiteral("EN"), QStringLiteral("DE")}) {
        SCOPED_TRACE(language.toStdString());
        SLanguageManager::setLanguage(language);
        view->SetLanguageTexts();
        // Resolved inside the loop, after the switch, to get the names of the new language.
        QStringList expected{shown("FlowIst"), shown("Temperatur"), shown("Totalisator"), shown("SensorTicks"),
                             shown("SensorTicksFiltered")};
        QStringList got = choices(view->cboSignals);
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(view->cboSignals->currentText(), shown("Temperatur"));
        chosen << view->cboSignals->currentText();
    }
    // Guards the test itself: with equal names in both languages, the checks above could pass
    // without any renaming.
    EXPECT_NE(chosen.at(0), chosen.at(1)) << "the name differs between the languages";
}

TEST_F(SetupSim, SavingASignalTakesTheChoiceAndKeepsTheNameOrder)
{
    startInstruments();
    TDocDataLogger *channel = project.AddChannel(kController);
    // Serves two checks: a signal already logged must be missing from the choices, and the saved
    // one must be sorted in front of it.
    channel->AddSignalByName(QStringLiteral("Temperatur"));
    buildTree();
    tree.setEnabled(false);
    auto view = newSignalView(channel);
    ASSERT_TRUE(readsDone(*view));
    EXPECT_FALSE(choices(view->cboSignals).contains(shown("Temperatur"))) << "a channel logs a signal once";

    // Choosing a signal also replaces the label text and, for a set-point signal, opens the script
    // panel. The label typed below must therefore come after the choice.
    view->cboSignals->setCurrentText(shown("FlowSoll"));
    EXPECT_EQ(view->txtDescription->text(), shown("FlowSoll"));
    EXPECT_TRUE(view->SkriptWalkerPanel->isVisible());
    EXPECT_TRUE(view->LabelWarning->isVisible());
    view->txtDescription->setText(QStringLiteral("Feed"));
    view->clbColor->SetColour(0x008000);
    view->chkVisibleInView->setChecked(false);
    view->MemoScriptWalker->setPlainText(QStringLiteral("STEP 50%\nWAIT 2"));
    // One sample is put into the channel so that the count of 0 after saving proves that samples
    // were removed.
    TDataLogValue sample;
    sample.SetX(1);
    channel->AddLoggedValue(sample, false);
    const int refreshes = projectView.count(WM_DOC_REFRESH);
    view->btnSave->click();

    ASSERT_EQ(channel->GetSignalCount(), 2);
    // Temperatur was added first, yet FlowSoll stands at index 0, so the save must have sorted the
    // signals.
    EXPECT_EQ(channel->GetSignal(0)->SignalName, QStringLiteral("FlowSoll")) << "name order";
    EXPECT_EQ(channel->GetSignal(1)->SignalName, QStringLiteral("Temperatur"));
    const TSignalSetup *saved = channel->GetSignal(0);
    EXPECT_EQ(saved->Bezeichner, QStringLiteral("Feed"));
    EXPECT_EQ(saved->Colour, 0x008000);
    EXPECT_FALSE(saved->Visible);
    // Together with the count of 2 this shows that the placeholder was renamed and not left beside
    // the saved signal.
    EXPECT_FALSE(channel->HasSignal(QStringLiteral("Neues Signal")));
    EXPECT_EQ(channel->GetScriptLines(), (QStringList{"STEP 50%", "WAIT 2"}));
    // Saving stores the script text alone; the set points are computed through Button1.
    EXPECT_TRUE(channel->GetProgram().isEmpty()) << "a save does not compute the program";
    EXPECT_EQ(channel->GetValueCount(), 0) << "the samples go";
    EXPECT_EQ(projectView.count(WM_DOC_REFRESH), refreshes + 1);
    EXPECT_TRUE(project.IsModified());
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(tree.isEnabled());

    // Opened again, the renamed set-point signal still shows its script; another choice hides it.
    view->SetSignal(&project, channel, channel->FindSignal(QStringLiteral("FlowSoll")));
    ASSERT_TRUE(readsDone(*view));
    view->ShowForSignal();
    // The channel logs FlowSoll by now, but the signal being edited must still find its own name
    // among the choices.
    EXPECT_EQ(view->cboSignals->currentText(), shown("FlowSoll"));
    EXPECT_EQ(view->txtDescription->text(), QStringLiteral("Feed"));
    EXPECT_EQ(view->MemoScriptWalker->toPlainText(), QStringLiteral("STEP 50%\nWAIT 2"));
    EXPECT_TRUE(view->SkriptWalkerPanel->isVisible());
    // Changes the choice without saving; the panel has to follow at once.
    view->cboSignals->setCurrentText(shown("FlowIst"));
    EXPECT_FALSE(view->SkriptWalkerPanel->isVisible());
    EXPECT_FALSE(view->LabelWarning->isVisible());
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

// The program's chart labels its axes whole in the room the data-logger tab gives the setup view in a
// small window and in a large one: no label is cut short.
TEST_F(SetupSim, TheProgramChartLabelsItsAxesWhole)
{
    startInstruments();
    TDocDataLogger *channel = project.AddChannel(kController);
    buildTree();
    // This local hides the fixture's function of the same name, which is why the display name is
    // fetched from IDTransformer directly further down.
    auto shown = newSignalView(channel);
    ASSERT_TRUE(readsDone(*shown));
    TViewSetupSignal &view = *shown;
    view.cboSignals->setCurrentText(IDTransformer.GetDisplayName(QStringLiteral("FlowSoll")));
    ASSERT_TRUE(view.SkriptWalkerPanel->isVisible());
    // A decimal value and a negative one give the value axis long labels, the ones most likely to
    // be cut in a small window.
    view.MemoScriptWalker->setPlainText(QStringLiteral("STEP 1250.5\nWAIT 20\nSTEP -35\nWAIT 20"));
    view.Button1Click();
    ASSERT_TRUE(readsDone(view));
    ASSERT_FALSE(channel->GetProgram().isEmpty());
    for (const QSize size : {QSize(560, 420), QSize(900, 640)}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        // Lets the pending resize and layout work run, so that the labels read next belong to the
        // new size.
        QCoreApplication::processEvents();
        QStringList labels;
        // The axis labels are text items among the other items of the chart's scene, so they are
        // picked out by type. Hidden ones are passed over.
        for (QGraphicsItem *item : view.Chart1->scene()->items())
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible()) {
                const QString shownText = text->toPlainText();
                // A shortened text would end in an ellipsis, either the single character U+2026 or
                // three dots.
                EXPECT_FALSE(shownText.contains(QChar(0x2026)) || shownText.contains(QStringLiteral("...")))
                    << shownText.toStdString();
                labels << shownText;
            }
        // Keeps the loop from passing on an empty chart, where no label could be found cut.
        EXPECT_GE(labels.size(), 4) << "both axes are labelled";
        EXPECT_TRUE(labels.contains(QStringLiteral("1250.5"))) << labels.join('|').toStdString();
    }

    // The values are labelled as plain numbers: at most six decimals, never an exponent, with the
    // desktop's decimal mark.
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        // The other mark becomes the second argument, so the two never coincide. The settings last
        // for one round of the loop.
        platform::ScopedFormatSettings format(QLatin1Char(separator), QLatin1Char(separator == '.' ? ',' : '.'));
        view.MemoScriptWalker->setPlainText(separator == '.' ? QStringLiteral("STEP 1018550\nWAIT 20")
                                                             : QStringLiteral("STEP 2037101\nWAIT 20"));
        view.Button1Click();
        ASSERT_TRUE(readsDone(view));
        QCoreApplication::processEvents();
        QStringList labels;
        for (QGraphicsItem *item : view.Chart1->scene()->items())
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                labels << text->toPlainText();
        // The labels divide the range from 0 to the step value into quarters: 1018550 / 4 is
        // 254637.5, and 2037101 / 4 is 509275.25, which needs two decimals and a comma in the
        // second round.
        const QStringList values = separator == '.'
                                       ? QStringList{"0", "254637.5", "509275", "763912.5", "1018550"}
                                       : QStringList{"0", "509275,25", "1018550,5", "1527825,75", "2037101"};
        for (const QString &value : values)
            EXPECT_TRUE(labels.contains(value)) << value.toStdString() << " in " << labels.join('|').toStdString();
        for (const QString &label : labels)
            EXPECT_FALSE(label.contains(QLatin1Char('e'))) << label.toStdString();
    }
}

// A signal label the project file cannot hold (it keeps Latin-1) is refused where it enters, the
// signal view and the channel's AddSignal alike, with the message naming the character; the signal
// keeps its label and the saved project holds it as it was. A Latin-1 label is taken on both roads.
TEST_F(SetupSim, ALabelTheProjectFileCannotHoldIsRefusedOnEveryRoad)
{
    startInstruments();
    TDocDataLogger *channel = project.AddChannel(kController);
    // AddSignal answers with a null pointer when it refuses a signal, so this also confirms that
    // the starting label was accepted.
    ASSERT_NE(channel->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("FlowIst"), QStringLiteral("Fluss"),
                                              0xFF0000, true)),
              nullptr);
    buildTree();
    // Opens a fresh view on the existing signal, types the label and clicks save. The result is
    // read from the channel and not from the view: true if the signal now carries that label.
    const auto byView = [this, channel](const QString &label) {
        auto view = std::make_unique<TViewSetupSignal>();
        view->SetLanguageTexts();
        view->SetTreeControl(&tree);
        view->SetSignal(&project, channel, channel->FindSignal(QStringLiteral("FlowIst")));
        view->ShowForSignal();
        EXPECT_TRUE(readsDone(*view));
        view->txtDescription->setText(label);
        view->btnSave->click();
        // a refused label leaves the view open, its field showing the label kept
        EXPECT_EQ(view->isVisible(), !platform::fitsLatin1(label));
        EXPECT_EQ(view->txtDescription->text(), channel->FindSignal(QStringLiteral("FlowIst"))->Bezeichner);
        return channel->FindSignal(QStringLiteral("FlowIst"))->Bezeichner == label;
    };
    // Tries to add a second signal with the label. A refusal must add nothing, which the signal
    // count after the loop confirms.
    const auto bySetter = [channel](const QString &label) {
        return channel->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("Temperatur"), label, 0xFF, true)) !=
               nullptr;
    };
    const struct {
        const char *road;
        std::function<bool(const QString &)> set;
        QString label;
        // The euro sign, U+20AC, lies outside Latin-1, while the micro, degree and plus-minus
        // signs lie within it. The label with both kinds shows that the message picks out the
        // right character.
        QString refused; // the character the message names; empty: taken
    } cases[] = {
        {"view", byView, QStringLiteral("Fluss € °C"), QStringLiteral("€")},
        {"document", bySetter, QStringLiteral("Fluss € °C"), QStringLiteral("€")},
        {"view", byView, QStringLiteral("Fluss µ °C"), QString()},
        {"document", bySetter, QStringLiteral("Temperatur in °C ±"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road + (" " + c.label.toStdString()));
        // Messages from the case before must not count towards this one.
        ui.clear();
        const bool taken = c.set(c.label);
        EXPECT_EQ(taken, c.refused.isEmpty());
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
        } else {
            ASSERT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
            EXPECT_EQ(ui.messageBoxes()[0].text, SLanguageManager::getText(580).arg(c.refused, c.label));
        }
    }
    // FlowIst from the start and Temperatur from the last case: the refused attempt left no signal
    // behind.
    EXPECT_EQ(channel->GetSignalCount(), 2);

    project.Save();
    // Reads the file into a second project, so the labels checked below come from disk and not
    // from memory.
    std::unique_ptr<TDocDataLoggerProject> read = TDocDataLoggerProject::OpenProject(project.GetFile());
    ASSERT_TRUE(read);
    TDocDataLogger *again = read->GetChannelBySerial(kController);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetSignalCount(), 2);
    EXPECT_EQ(again->FindSignal(QStringLiteral("FlowIst"))->Bezeichner, QStringLiteral("Fluss µ °C"));
    EXPECT_EQ(again->FindSignal(QStringLiteral("Temperatur"))->Bezeichner, QStringLiteral("Temperatur in °C ±"));
}

TEST_F(SetupSim, TheScriptBecomesTheProgramOfSetPoints)
{
    startInstruments();
    // At 0.5 s per sample a wait of 2 s spans four samples, the entry of the preceding STEP
    // counted among them.
    project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 0.5 * kSecond);
    TDocDataLogger *channel = project.AddChannel(kController);
    auto view = newSignalView(channel);
    ASSERT_TRUE(readsDone(*view));
    struct Case {
        const char *what;
        const char *signal;
        const char *script;
        // In the ramp case STEP 0 gives the first 0 and RAMP 10, 2 climbs by 10 / 4 = 2.5 per
        // sample. The program ends at 7.5, one step short of the target. For FlowIst there is no
        // full scale, so STEP 50% counts as 0 while the plain STEP 3 stays 3.
        QList<float> program;
        // The ramp over no time drops everything from its line on, so STEP 30 is lost as well. The
        // unknown word costs a message too, but keeps its place in the program as 0.
        int messages; // boxes shown while computing
    } cases[] = {
        {"STEP 50% of the flow range 100, then WAIT 2 s at 500 ms",
         "FlowSoll",
         "STEP 50%\nWAIT 2",
         {50, 50, 50, 50},
         0},
        {"an empty line adds nothing", "FlowSoll", "STEP 10\n\nWAIT 1", {10, 10}, 0},
        {"a ramp from the last value", "FlowSoll", "STEP 0\nRAMP 10, 2", {0, 2.5f, 5, 7.5f}, 0},
        {"the pressure range 10", "Press_Setpoint", "STEP 50%", {5}, 0},
        {"not a set-point signal: no full scale", "FlowIst", "STEP 50%\nSTEP 3", {0, 3}, 0},
        {"a ramp over no time keeps the lines before it", "FlowSoll", "STEP 20\nRAMP 5, 0\nSTEP 30", {20}, 1},
        {"a line without keyword counts as 0, with the conversion's message", "FlowSoll", "STEP 1\nHELLO", {1, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One view serves all the cases. The computation goes by the signal chosen in the box,
        // even though the signal is never saved here.
        view->cboSignals->setCurrentText(shown(c.signal));
        view->MemoScriptWalker->setPlainText(QString::fromLatin1(c.script));
        ui.clear();
        view->Button1->click();
        ASSERT_TRUE(readsDone(*view));
        EXPECT_EQ(channel->GetProgram(), c.program);
        // Computing also stores the script in the channel, including empty lines and lines that
        // led to a message.
        EXPECT_EQ(channel->GetScriptLines(), QString::fromLatin1(c.script).split('\n'));
        const QStringList listed = view->ListedValues();
        // Fatal on a mismatch, because the loop below uses the same index for both lists.
        ASSERT_EQ(listed.size(), c.program.size());
        QList<double> steps;
        for (int i = 0; i < listed.size(); ++i)
            EXPECT_FLOAT_EQ(float(floatTextToDouble(listed.at(i))), c.program.at(i)) << i;
        // The chart holds doubles; widening a float is exact, so the two lists can be compared for
        // equality.
        for (float v : c.program)
            steps << double(v);
        EXPECT_EQ(view->ChartSteps(), steps);
        EXPECT_EQ(ui.messageBoxes().size(), c.messages);
        EXPECT_TRUE(view->Button1->isEnabled());
    }
}

TEST_F(SetupSim, AnInstrumentThatRefusesAReadIsReportedAndNothingIsTaken)
{
    startInstruments();
    project.SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 1 * kSecond);
    TDocDataLogger *channel = project.AddChannel(kController);
    auto view = newSignalView(channel);
    ASSERT_TRUE(readsDone(*view));
    view->cboSignals->setCurrentText(shown("Press_Setpoint"));
    view->MemoScriptWalker->setPlainText(QStringLiteral("STEP 50%"));
    view->Button1->click();
    ASSERT_TRUE(readsDone(*view));
    // Sets up a known program, 50% of 10, without which the later check that the program stays
    // would say nothing.
    ASSERT_EQ(channel->GetProgram(), QList<float>{5});

    // The pressure range is read anew each time: the instrument refuses it now.
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.times = -1;
    // Limits the refusal to one register of the controller, so the other reads and the polling go
    // on as before.
    refuse.onlyAddress = 3;
    refuse.onlyRegister = reg(3, OID_Press_Scale_max);
    line->simulator().injectFault(refuse);
    // With the range of 10, a computation that went through would give 2, clearly different from
    // the 5 that has to remain.
    view->MemoScriptWalker->setPlainText(QStringLiteral("STEP 20%"));
    ui.clear();
    view->Button1->click();
    ASSERT_TRUE(readsDone(*view));
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(103));
    EXPECT_EQ(channel->GetProgram(), QList<float>{5}) << "the program stays";
    // The new script is not kept either: after a failed read, program and script still belong
    // together.
    EXPECT_EQ(channel->GetScriptLines(), QStringList{"STEP 50%"});
    EXPECT_TRUE(view->Button1->isEnabled());

    // The functions are refused: the choice stays closed rather than offer too little.
    sim::Fault functions = refuse;
    // The copy keeps kind and address and moves the refusal to the functions register, which a
    // view reads when it is given its signal.
    functions.onlyRegister = reg(3, OID_FunctionsSelected);
    line->simulator().injectFault(functions);
    TDocDataLogger *other = project.AddChannel(kMeter);
    (void)other;
    ui.clear();
    // A second view is needed, because the first one already knows the functions from its own
    // successful read.
    auto second = std::make_unique<TViewSetupSignal>();
    second->SetSignal(&project, channel, channel->FindSignal(QStringLiteral("Neues Signal")));
    ASSERT_TRUE(readsDone(*second));
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    // The failed read is not taken as an instrument without functions. That would offer a
    // shortened list, so choice and save both stay disabled.
    EXPECT_FALSE(second->FunctionsKnown());
    EXPECT_FALSE(second->cboSignals->isEnabled());
    EXPECT_FALSE(second->btnSave->isEnabled());
}

} // namespace
