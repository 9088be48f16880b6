// The selected instrument of the main window the program's wiring made, against three Vireo
// controllers on the simulator: the selection is an instrument, not a row, so removing an instrument
// listed above it moves its row but neither the set-point nor the alarm lamps and counters to
// another instrument; removing the selected instrument itself selects the one that takes its row.
// However the overview comes to a controller, a set-point typed there replaces the one shown.

#include "DeviceListLine.h"

#include "FormatSettings.h"

#include "CDeviceContainer.h"
#include "OpenBoxUi.h"
#include "ProgramWiring.h"
#include "TBaseFrame.h"
#include "TDataloggerFrame.h"
#include "TDocDataLoggerProject.h"
#include "TParamExtrasView.h"
#include "TParamFrameRules.h"
#include "TParamViewAlarm.h"
#include "TParameterFrame.h"
#include "WiredProgram.h"

#include <QAction>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>

using namespace devicelisttest;

namespace {

const QString kFirst = QStringLiteral("40000003");
const QString kSecond = QStringLiteral("50000004");
const QString kThird = QStringLiteral("60000005");

constexpr int kLedOn = 1;
constexpr int kLedOff = 2;

class SelectionTest : public DeviceListLine
{
protected:
    SelectionTest() { parts = testsupport::wireProgramAfresh(host()); }

    // Three controllers at the addresses 3, 4 and 5, restored in that order. The second and the third
    // are in alarm, each with its own bits: the second a RAM write error and a threshold alarm, the
    // third a communication error and negative flow.
    // thirdFunctions, thirdMode: the third one's function word and control mode ("33" and "5": a
    // pressure controller working in pressure).
    void startThree(const QString& thirdFunctions = QStringLiteral("1"), const QString& thirdMode = QStringLiteral("0"))
    {
        addMovingInstrument(QStringLiteral("4.4.12"), 3, kFirst);
        addMovingInstrument(QStringLiteral("5.4.15"), 4, kSecond);
        addMovingInstrument(QStringLiteral("6.0.10"), 5, kThird);
        setValue(5, OID_ControlMode, thirdMode);
        const struct {
            uint8_t address;
            const QString& serial;
            int type;
            uint16_t status, alarm;
        } rows[] = {{3, kFirst, 4, 0, 0}, {4, kSecond, 5, 0x040, 0x2}, {5, kThird, 6, 0x020, 0x1}};
        for (const auto& r : rows) {
            setValue(r.address, OID_FlowRange, QStringLiteral("100"));
            setValue(r.address, OID_FunctionsSelected, r.address == 5 ? thirdFunctions : QStringLiteral("1"));
            line->simulator().setRegisters(r.address, reg(r.address, OID_HardwareError), {r.status});
            line->simulator().setRegisters(r.address, reg(r.address, OID_Alarm), {r.alarm});
            saveSection(r.serial, r.type, QString::number(r.address), QStringLiteral("1"));
        }
        startWindow();
        wireMainWindow(*window);
    }

    // Waits until pred holds for what the polling showed, the machine's ticks handed as soon as a
    // step is wanted instead of at the timer's 50 ms: the cases are about what the status steps show,
    // not about their rhythm. A tick that finds a step in flight is taken when it ends.
    template <class Pred>
    bool waitPolled(Pred pred)
    {
        return testsupport::waitUntilServed([&] {
            if (pred())
                return true;
            window->comm->tick();
            return false;
        });
    }

    // Selects the third instrument and opens its alarm page through the alarm spot of its row.
    void selectThirdWithItsAlarmPage()
    {
        ASSERT_TRUE(waitPolled([&] { return window->DeviceList->isAlarmActive(2); }));
        clickRow(2, TDeviceListModel::OnOff);
        ASSERT_EQ(window->selectedSerial, kThird);
        ASSERT_TRUE(testsupport::waitUntil([&] { return alarmPage() && !alarmPage()->isHidden(); }));
        ASSERT_TRUE(waitPolled([&] { return lamp(alarmPage()->JvLEDCommunicationError) == kLedOn; }));
    }

    // The pop-up menu opened on a row of the grid and its remove item chosen.
    void removeByPopup(int row)
    {
        QTableView* grid = window->StringGridDeviceConnections;
        grid->resize(900, 200);
        const int before = window->DeviceList->rowCount();
        // the right button's press makes the row current, then the menu opens on it
        const QModelIndex cell = window->DeviceList->index(row, 3);
        QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->visualRect(cell).center());
        QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, grid->visualRect(cell).center());
        window->pmStringGridDevice->hide();
        ASSERT_EQ(window->currentGridRow(), row);
        emit grid->customContextMenuRequested(grid->visualRect(window->DeviceList->index(row, 3)).center());
        window->pmStringGridDevice->hide();
        ASSERT_TRUE(window->popupMnuRemoveDevice->isEnabled());
        window->popupMnuRemoveDevice->trigger();
        settle();
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->DeviceList->rowCount() == before - 1; }));
    }

    TParamViewAlarm* alarmPage() const
    {
        auto* frame = dynamic_cast<TParameterFrame*>(window->ParameterFrame);
        return frame ? dynamic_cast<TParamViewAlarm*>(frame->GetAlarmPage()) : nullptr;
    }

    static int lamp(const QLabel* led) { return TParamViewAlarm::LedState(led); }

    bool parameterTabShowsAlarm() const
    {
        return !window->pcCtrl->tabIcon(window->pcCtrl->indexOf(window->tsParameter)).isNull();
    }

    // From now on, the status steps of each instrument that the window has been told of: the window's
    // own receivers were connected before this one, so they have shown a report once it is counted.
    void countShownStatusSteps()
    {
        shownStatusSteps.clear();
        QObject::connect(window->comm, &CCommController::pollReported, window.get(), [this](const TPollReport& r) {
            if (r.outcome == TPollReport::Outcome::Polled && r.result.kind == TPollResult::Kind::Status) {
                ++shownStatusSteps[r.serialNumber];
                lastShownStatusStep = r.serialNumber;
            }
        });
    }

    // The rows the list highlights.
    QList<int> highlightedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : window->StringGridDeviceConnections->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }

    // A set-point typed into the overview and applied; the writes it made, by bus address.
    QHash<int, int> applySetpoint(const QString& text)
    {
        line->simulator().clearLog();
        window->EditSollwert->setText(text);
        window->ButtonSollOkClick();
        settle();
        QHash<int, int> writes;
        for (uint8_t address : {3, 4, 5}) {
            writes[address] = writesTo(address, OID_FlowSoll);
            // the pressure set-point, where the instrument has one
            if (reg(address, OID_Press_Setpoint) != 0)
                writes[address] += writesTo(address, OID_Press_Setpoint);
        }
        return writes;
    }

    // Whether the instrument's register(s) of an order id hold the value of text ('.' as separator).
    bool holds(uint8_t address, int id, const QString& text) const
    {
        for (const TRegisterDefinition& d : instruments.at(address).registers) {
            if (int(d.reg.orderId) != id)
                continue;
            std::vector<uint16_t> words;
            return sim::encodeCastValue(d.reg.castType, text, d.reg.registerCount, &words) &&
                   line->simulator().registerValues(address, d.reg.registerAddress, d.reg.registerCount) == words;
        }
        return false;
    }

    QHash<QString, int> shownStatusSteps;
    QString lastShownStatusStep;
    TProgramParts parts;
};

// The instrument above the selected one goes: the selected one keeps its place as the selection in
// its new row; a set-point given then is written to it alone, and the alarm page goes on showing its
// lamps and counting its events, not those of the instrument that moved up into its old row.
TEST_F(SelectionTest, RemovingAnInstrumentAboveTheSelectedOneKeepsTheSelection)
{
    startThree();
    selectThirdWithItsAlarmPage();

    removeByPopup(0);
    EXPECT_EQ(window->selectedSerial, kThird);
    EXPECT_EQ(window->selectedRow(), 1);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), kThird);

    line->simulator().clearLog();
    ui.clear();
    window->EditSollwert->setText(QStringLiteral("12"));
    window->ButtonSollOkClick();
    settle();
    EXPECT_EQ(writesTo(5, OID_FlowSoll), 1) << "the set-point did not reach the selected instrument";
    EXPECT_EQ(writesTo(4, OID_FlowSoll), 0) << "the set-point reached the instrument in the selected one's old row";
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();

    // Both instruments' status steps have been shown since: the lamps are the selected one's. The other
    // instrument's step is the last one shown, so that lamps it lit would still be lit.
    countShownStatusSteps();
    ASSERT_TRUE(waitPolled([&] {
        return shownStatusSteps.value(kSecond) >= 2 && shownStatusSteps.value(kThird) >= 2 &&
               lastShownStatusStep == kSecond;
    }));
    settle();
    TParamViewAlarm* page = alarmPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(lamp(page->JvLEDCommunicationError), kLedOn);
    EXPECT_EQ(lamp(page->JvLEDRAMWriteError), kLedOff);
    EXPECT_EQ(lamp(page->JvLEDNegativeFlow), kLedOn);
    EXPECT_EQ(lamp(page->JvLEDThresholdExceedsFlow), kLedOff);
    EXPECT_GE(page->EditNegFlowCounter->text().toInt(), 2);
    EXPECT_EQ(window->comm->alarmWordsOf(), kThird);
    EXPECT_TRUE(parameterTabShowsAlarm());
}

// The selected instrument itself goes: the grid's current row stays where it was (the last row
// when the last instrument went), and the instrument now in it is selected with its pages, its alarm
// lamp and its overview; a set-point given then goes to it alone. With the last instrument gone only
// the connection page is left.
TEST_F(SelectionTest, RemovingTheSelectedInstrumentSelectsTheOneNowInItsRow)
{
    startThree();
    ASSERT_TRUE(
        waitPolled([&] { return window->DeviceList->isAlarmActive(1) && window->DeviceList->isAlarmActive(2); }));
    const QList<QWidget*> vireoPages{window->tsConnection, window->tsDevice,    window->tsJustieren,
                                     window->tsDataLogger, window->tsParameter, window->tsMixer};
    clickRow(1, 3);
    ASSERT_EQ(window->selectedSerial, kSecond);

    const struct {
        int removedRow;
        const QString& selected; // the instrument now in the row
        int row;
        uint8_t address;
        bool alarm;
    } removals[] = {
        {1, kThird, 1, 5, true}, // the third moves up into the second's row
        {1, kFirst, 0, 3, false} // the last row's instrument: the row before is the grid's current row
    };
    for (const auto& r : removals) {
        SCOPED_TRACE(r.selected.toStdString());
        removeByPopup(r.removedRow);
        EXPECT_EQ(window->selectedSerial, r.selected);
        EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), r.selected);
        EXPECT_EQ(highlightedRows(), QList<int>{r.row});
        EXPECT_EQ(window->visiblePages(), vireoPages);
        EXPECT_EQ(window->pcCtrl->currentWidget(), window->tsDevice);
        EXPECT_TRUE(waitPolled([&] { return window->EditSerialNumber->text() == r.selected; }));
        EXPECT_TRUE(waitPolled([&] { return parameterTabShowsAlarm() == r.alarm; })) << "the lamp of the one selected";
        const QHash<int, int> writes = applySetpoint(QStringLiteral("12"));
        for (uint8_t address : {3, 4, 5})
            EXPECT_EQ(writes.value(address), address == r.address ? 1 : 0) << int(address);
    }

    removeByPopup(0);
    EXPECT_TRUE(window->selectedSerial.isEmpty());
    EXPECT_TRUE(CDeviceContainer::getInstance()->getActiveDeviceName().isEmpty());
    EXPECT_EQ(window->visiblePages(), QList<QWidget*>{window->tsConnection});
    EXPECT_FALSE(parameterTabShowsAlarm());
}

// However the overview comes to a controller (a click on its row, the list's arrow key and then
// Enter, its tab chosen again), the set-point box has the keys with the set-point selected: what the
// user types replaces the set-point shown, and Enter writes it to that instrument. Under either
// decimal separator.
TEST_F(SelectionTest, ASetpointTypedWhereTheOverviewOpensReplacesTheOneShown)
{
    startThree();
    for (uint8_t address : {3, 4, 5})
        setValue(address, OID_FlowSoll, QStringLiteral("50"));
    window->show();
    settle();
    QTableView* grid = window->StringGridDeviceConnections;
    QTabBar* tabs = window->pcCtrl->tabBar();
    const auto chooseTab = [&](QWidget* page) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(window->pcCtrl->indexOf(page)).center());
        settle();
    };
    const struct {
        const char* way;
        std::function<void()> open;
        uint8_t address;
        const char* typed; // '.' stands for the decimal separator
    } ways[] = {
        {"a click on the row",
         [&] {
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(window->DeviceList->index(1, 3)).center());
             settle();
         },
         4, "12.5"},
        {"the arrow key, then Enter",
         [&] {
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_Down);
             settle();
             QTest::keyClick(grid, Qt::Key_Return);
             settle();
         },
         5, "7.25"},
        {"the overview's tab chosen again",
         [&] {
             chooseTab(window->tsConnection);
             chooseTab(window->tsDevice);
         },
         5, "33"},
    };
    for (const QChar mark : {QChar('.'), QChar(',')}) {
        platform::ScopedFormatSettings format{mark, mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.')};
        clickRow(0, 3);
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(w.way) + " with '" + char(mark.unicode()) + "'");
            const QString typed = QString::fromLatin1(w.typed).replace(QLatin1Char('.'), mark);
            w.open();
            ASSERT_EQ(window->selectedSerial, window->DeviceList->serialOf(w.address - 3));
            ASSERT_FALSE(window->EditSollwert->text().isEmpty()) << "the overview shows a set-point";
            // The keys go where the window's focus is, as a user's do.
            QWidget* keys = window->focusWidget();
            ASSERT_NE(keys, nullptr);
            line->simulator().clearLog();
            ui.clear();
            QTest::keyClicks(keys, typed);
            QTest::keyClick(keys, Qt::Key_Return);
            settle();
            EXPECT_EQ(window->EditSollwert->text(), typed);
            EXPECT_TRUE(ui.shown().isEmpty()) << ui.texts().join('|').toStdString();
            for (uint8_t address : {3, 4, 5})
                EXPECT_EQ(writesTo(address, OID_FlowSoll), address == w.address ? 1 : 0) << int(address);
            EXPECT_TRUE(holds(w.address, OID_FlowSoll, QLatin1String(w.typed))) << "the instrument's set-point";
        }
    }
}

// A right click on another row opens the pop-up on that row; closed with Esc, the menu leaves the
// highlight on the selected instrument, whose overview the window shows and to which a set-point
// typed then goes.
TEST_F(SelectionTest, ThePopupClosedWithEscLeavesTheSelectedInstrumentHighlighted)
{
    startThree();
    window->show();
    clickRow(2, 3);
    ASSERT_EQ(window->selectedSerial, kThird);
    QTableView* grid = window->StringGridDeviceConnections;
    QMenu* menu = window->pmStringGridDevice;
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint at = grid->viewport()->mapTo(window.get(), grid->visualRect(window->DeviceList->index(0, 3)).center());
    QTest::mousePress(handle, Qt::RightButton, {}, at);
    QTest::mouseRelease(handle, Qt::RightButton, {}, at);
    settle();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(window->currentGridRow(), 0) << "the menu acts on the row it was opened on";
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(menu->isVisible());

    // The highlight goes back once the close has been handled.
    EXPECT_TRUE(testsupport::waitUntil([&] { return highlightedRows() == QList<int>{2}; }))
        << "highlighted: " << (highlightedRows().isEmpty() ? -1 : highlightedRows().first());
    EXPECT_EQ(window->currentGridRow(), 2);
    EXPECT_EQ(window->selectedSerial, kThird);
    EXPECT_TRUE(waitPolled([&] { return window->EditSerialNumber->text() == kThird; }));
    const QHash<int, int> writes = applySetpoint(QStringLiteral("12"));
    EXPECT_EQ(writes.value(5), 1) << "the set-point did not reach the highlighted instrument";
    EXPECT_EQ(writes.value(3), 0) << "the set-point reached the row the menu was opened on";
    EXPECT_EQ(writes.value(4), 0);
}

// The keys that move the highlight in the list select the instrument they move to: the overview
// follows, and the keys stay in the list (the next arrow moves on instead of stepping a set-point).
TEST_F(SelectionTest, TheListsArrowKeysSelectTheInstrumentTheyMoveTo)
{
    startThree();
    window->show();
    clickRow(0, 3);
    ASSERT_EQ(window->selectedSerial, kFirst);
    QTableView* grid = window->StringGridDeviceConnections;
    grid->setFocus();
    line->simulator().clearLog();
    QTest::keyClick(grid, Qt::Key_Down);
    settle();
    EXPECT_EQ(window->selectedSerial, kSecond);
    EXPECT_EQ(highlightedRows(), QList<int>{1});
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Down);
    settle();
    EXPECT_EQ(window->selectedSerial, kThird);
    EXPECT_EQ(highlightedRows(), QList<int>{2});
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), kThird);
    for (uint8_t address : {3, 4, 5})
        EXPECT_EQ(writesTo(address, OID_FlowSoll), 0) << "an arrow key stepped a set-point of " << int(address);
    EXPECT_TRUE(waitPolled([&] { return window->EditSerialNumber->text() == kThird; }));
}

// Typing in the list moves nothing: digits that begin another instrument's serial number leave the
// highlight on the instrument the arrow keys chose, and Enter then keeps that one.
TEST_F(SelectionTest, TypingInTheListLeavesTheHighlightWhereItIs)
{
    startThree();
    window->show();
    clickRow(0, TDeviceListModel::SerialNumber);
    QTableView* grid = window->StringGridDeviceConnections;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    settle();
    ASSERT_EQ(window->selectedSerial, kSecond);
    ASSERT_EQ(highlightedRows(), QList<int>{1});
    for (const char* typed : {"6", "60", "4", " ", "x"}) {
        SCOPED_TRACE(typed);
        QTest::keyClicks(grid, QLatin1String(typed));
        settle();
        EXPECT_EQ(highlightedRows(), QList<int>{1});
        EXPECT_EQ(window->currentGridSerial(), kSecond);
        QTest::keyClick(grid, Qt::Key_Return);
        settle();
        EXPECT_EQ(window->selectedSerial, kSecond);
        EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), kSecond);
    }
    // The movement keys still move it.
    QTest::keyClick(grid, Qt::Key_Down);
    settle();
    EXPECT_EQ(window->selectedSerial, kThird);
    EXPECT_EQ(highlightedRows(), QList<int>{2});
}

// Another row clicked while the data logger's (or the mixer's) project asks to be saved: while the
// question is open the overview shows nothing of the instrument selected before (its firmware, its
// pressure, its control mode, its set-point), and offers no set-point for the new one until its own
// read came; once answered, the overview is the new instrument's and a set-point goes to it alone.
TEST_F(SelectionTest, WhileAProjectAsksToBeSavedTheOverviewShowsNothingOfTheInstrumentBefore)
{
    // The third one a pressure controller in pressure (mode 5), the way the first selection leaves
    // the overview full of its own values.
    startThree(QStringLiteral("33"), QStringLiteral("5"));
    setValue(5, OID_Pressure, QStringLiteral("1.013"));
    QTemporaryDir projects;
    ASSERT_TRUE(projects.isValid());
    const struct {
        const char* name;
        QWidget* page;
        TBaseFrame* frame;
    } cases[] = {{"data logger", window->tsDataLogger, window->DataloggerFrame},
                 {"mixer", window->tsMixer, window->MixFrame}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clickRow(2, 3);
        ASSERT_EQ(window->selectedSerial, kThird);
        ASSERT_TRUE(window->pressureMode);
        ASSERT_TRUE(waitPolled([&] {
            const QString shown = window->EditPressure->text();
            return !shown.isEmpty() && shown != QStringLiteral("????");
        }));
        const QString thirdPressure = window->EditPressure->text();
        const QString thirdFirmware = window->EditSoftwareVersion->text();
        ASSERT_FALSE(thirdFirmware.isEmpty());
        const QString thirdMode = window->LabelPressCont->text();

        window->pcCtrl->setCurrentWidget(c.page);
        window->pcCtrlTabChange();
        auto* recording = dynamic_cast<TDataloggerFrame*>(c.frame);
        ASSERT_NE(recording, nullptr);
        ASSERT_TRUE(recording->IsFrameVisible());
        // A project of a name of its own asks before it is let go (one still named default is kept
        // without a question); No leaves the folder empty.
        recording->GetProject()->SetFile(projects.filePath(QStringLiteral("Named ") + QLatin1String(c.name)));
        recording->GetProject()->SetModified(true);

        testsupport::OpenBoxUi boxes;
        platform::ScopedUiService useBoxes(&boxes);
        boxes.queueAnswer(platform::MsgAnswer::No);
        struct {
            bool seen = false;
            QString serial, firmware, pressure, mode, setpoint;
            bool pressureShown = false, applyOffered = false;
        } during;
        // Looked at once the polling has shown the clicked instrument while the question is open.
        boxes.mayClose = [&] {
            if (window->EditSerialNumber->text() != kSecond)
                return false;
            during.seen = true;
            during.serial = window->EditSerialNumber->text();
            during.firmware = window->EditSoftwareVersion->text();
            during.pressureShown = !window->EditPressure->isHidden();
            during.pressure = window->EditPressure->text();
            during.mode = window->LabelPressCont->text();
            during.setpoint = window->EditSollwert->text();
            during.applyOffered = window->ButtonSollOk->isEnabled() && window->EditSollwert->isEnabled();
            return true;
        };
        clickRow(1, 3);
        ASSERT_EQ(boxes.messageBoxes().size(), 1) << "the project did not ask to be saved";
        ASSERT_TRUE(during.seen) << "the question closed before the polling showed the clicked instrument";
        EXPECT_EQ(during.serial, kSecond);
        EXPECT_NE(during.firmware, thirdFirmware) << "the firmware of the instrument before";
        EXPECT_FALSE(during.pressureShown && during.pressure == thirdPressure)
            << "the pressure of the instrument before";
        EXPECT_NE(during.mode, thirdMode) << "the control mode of the instrument before";
        EXPECT_FALSE(during.applyOffered) << "a set-point offered before the clicked instrument was read";

        // Answered: the overview is the clicked instrument's, and a set-point goes to it alone.
        settle();
        EXPECT_EQ(window->selectedSerial, kSecond);
        EXPECT_EQ(highlightedRows(), QList<int>{1});
        EXPECT_FALSE(window->pressureMode);
        EXPECT_TRUE(window->EditPressure->isHidden());
        EXPECT_TRUE(window->ButtonSollOk->isEnabled());
        const QHash<int, int> writes = applySetpoint(QStringLiteral("12"));
        EXPECT_EQ(writes.value(4), 1) << "the set-point did not reach the highlighted instrument";
        EXPECT_EQ(writes.value(5), 0) << "the set-point reached the instrument selected before";
    }
}

// The parameter frame's alarm picture shows while the selected instrument is in alarm: at its
// selection, and when it enters or leaves an alarm while selected.
TEST_F(SelectionTest, TheAlarmPictureShowsWhileTheSelectedInstrumentIsInAlarm)
{
    startThree();
    auto* frame = dynamic_cast<TParameterFrame*>(window->ParameterFrame);
    ASSERT_NE(frame, nullptr);
    QLabel* picture = frame->ImageAlarmOn;
    ASSERT_NE(picture, nullptr);
    const auto shown = [&] { return !picture->isHidden() && picture->property("tag").toInt() == 1; };
    const auto hidden = [&] { return picture->isHidden() && picture->property("tag").toInt() == 0; };
    ASSERT_TRUE(
        waitPolled([&] { return window->DeviceList->isAlarmActive(2) && !window->DeviceList->isAlarmActive(0); }));
    const struct {
        int row;
        bool alarm;
    } selections[] = {{2, true}, {0, false}, {1, true}, {0, false}};
    for (const auto& c : selections) {
        SCOPED_TRACE(c.row);
        clickRow(c.row, 3);
        EXPECT_TRUE(c.alarm ? shown() : hidden());
    }
    // The first one, selected, enters an alarm and leaves it again.
    line->simulator().setRegisters(3, reg(3, OID_HardwareError), {0x020});
    EXPECT_TRUE(waitPolled(shown));
    line->simulator().setRegisters(3, reg(3, OID_HardwareError), {0});
    EXPECT_TRUE(waitPolled(hidden));
}

// The graph tool (and the overview's graph button) opens the graph window for a controller only:
// with a meter selected it stays off, also once the meter's Extras page was shown and when the
// Extras menu opens; it follows a function word the Extras page changes.
TEST_F(SelectionTest, TheGraphToolFollowsTheSelectedInstrumentsControllerFunction)
{
    // The third one a meter.
    startThree(QStringLiteral("0"));
    auto* frame = dynamic_cast<TParameterFrame*>(window->ParameterFrame);
    ASSERT_NE(frame, nullptr);
    // The selected instrument's Extras page shown, its read ended.
    const auto showExtras = [&]() -> TParamExtrasView* {
        window->pcCtrl->setCurrentWidget(window->tsParameter);
        window->pcCtrlTabChange();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !frame->InputsPending() && frame->BtnExtra->isEnabled(); }));
        // the button lies on the frame's first tab
        frame->PageControl1->setCurrentWidget(frame->PageParameter1);
        frame->RadioGroupOptionsClick(frame->BtnExtra);
        auto* page = dynamic_cast<TParamExtrasView*>(frame->Page(TAG_EXTRAS));
        EXPECT_NE(page, nullptr);
        if (page) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return !page->JobInFlight() && page->chkFRegler->isEnabled(); }));
        }
        settle();
        return page;
    };
    const struct {
        int row;
        bool controller;
    } cases[] = {{2, false}, {0, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        clickRow(c.row, 3);
        EXPECT_EQ(window->MenuItemGraph->isEnabled(), c.controller);
        EXPECT_EQ(window->ButtonGraphModus->isEnabled(), c.controller);
        TParamExtrasView* page = showExtras();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->chkFRegler->isChecked(), c.controller);
        EXPECT_EQ(window->MenuItemGraph->isEnabled(), c.controller);
        window->MenuItemExtrasClick();
        EXPECT_EQ(window->MenuItemGraph->isEnabled(), c.controller) << "when the Extras menu opens";
    }

    // The first one loses its controller function on its Extras page.
    clickRow(0, 3);
    TParamExtrasView* page = showExtras();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window->MenuItemGraph->isEnabled());
    page->chkFRegler->setChecked(false);
    page->SetDirty();
    QSignalSpy refreshed(window.get(), &TfrmMain::deviceGridRefreshed);
    page->BtnApplyClick();
    ASSERT_TRUE(testsupport::waitUntilServed([&] { return refreshed.count() >= 1 && !page->JobInFlight(); }));
    settle();
    EXPECT_GE(writesTo(3, OID_FunctionsSelected), 1);
    EXPECT_FALSE(window->MenuItemGraph->isEnabled());
    window->MenuItemExtrasClick();
    EXPECT_FALSE(window->MenuItemGraph->isEnabled());
}

} // namespace
