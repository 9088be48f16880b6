// The selected instrument of the main window the program's wiring made, against three Vireo
// controllers on the simulator: the selection is an instrument, not a row, so removing an instrument
// listed above it moves its row but neither the set-point nor the alarm lamps and counters to
// another instrument; removing the selected instrument itself leaves nothing selected.

#include "DeviceListLine.h"

#include "CDeviceContainer.h"
#include "ProgramWiring.h"
#include "TParamViewAlarm.h"
#include "TParameterFrame.h"
#include "WiredProgram.h"

#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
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
    void startThree()
    {
        addMovingInstrument(QStringLiteral("4.4.12"), 3, kFirst);
        addMovingInstrument(QStringLiteral("5.4.15"), 4, kSecond);
        addMovingInstrument(QStringLiteral("6.0.10"), 5, kThird);
        const struct {
            uint8_t address;
            const QString& serial;
            int type;
            uint16_t status, alarm;
        } rows[] = {{3, kFirst, 4, 0, 0}, {4, kSecond, 5, 0x040, 0x2}, {5, kThird, 6, 0x020, 0x1}};
        for (const auto& r : rows) {
            setValue(r.address, OID_FlowRange, QStringLiteral("100"));
            setValue(r.address, OID_FunctionsSelected, QStringLiteral("1"));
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

// The selected instrument itself goes: no other instrument takes its place. Only the connection page
// is left, the lamps are dark, the alarm word of no instrument is read, and a set-point given then
// is written nowhere.
TEST_F(SelectionTest, RemovingTheSelectedInstrumentLeavesNothingSelected)
{
    startThree();
    selectThirdWithItsAlarmPage();

    removeByPopup(2);
    EXPECT_TRUE(window->selectedSerial.isEmpty());
    EXPECT_TRUE(CDeviceContainer::getInstance()->getActiveDeviceName().isEmpty());
    EXPECT_EQ(window->visiblePages(), QList<QWidget*>{window->tsConnection});
    EXPECT_FALSE(parameterTabShowsAlarm());
    TParamViewAlarm* page = alarmPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(lamp(page->JvLEDCommunicationError), kLedOff);
    EXPECT_EQ(lamp(page->JvLEDNegativeFlow), kLedOff);
    EXPECT_TRUE(window->comm->alarmWordsOf().isEmpty());

    // The second instrument's status steps light nothing that looked like the removed one's.
    countShownStatusSteps();
    ASSERT_TRUE(waitPolled([&] { return shownStatusSteps.value(kSecond) >= 2; }));
    settle();
    EXPECT_EQ(lamp(page->JvLEDRAMWriteError), kLedOff);
    EXPECT_FALSE(parameterTabShowsAlarm());

    line->simulator().clearLog();
    window->EditSollwert->setText(QStringLiteral("12"));
    window->ButtonSollOkClick();
    settle();
    for (uint8_t address : {3, 4})
        EXPECT_EQ(writesTo(address, OID_FlowSoll), 0) << int(address);
}

} // namespace
