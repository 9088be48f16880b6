// Every page of the parameter frame, the pressure controller page among them, chosen for a second
// instrument that refuses the page's first read, after the page had shown a first instrument: the
// page shows nothing of the first one and offers no write, and nothing reaches the second one's bus
// address. Once the second instrument answers, the page shows it and offers its writes again.

#include "ParamLine.h"

#include "PressureController.h"
#include "SimRegisters.h"
#include "TParamBaseOption.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

using namespace paramtest;

namespace {

const TInstrument kFirst{"6.0.11", 6, 5, "60000005"};
const TInstrument kSecond{"6.0.11", 6, 6, "60000006"};

struct PageRow {
    const char* name;
    int tag;
    bool secondSheet;
};

// Every page that reads its instrument when it is shown.
const PageRow kPages[] = {
    {"measuring range", TAG_MEASURING_RANGE, false},
    {"filter", TAG_FILTER, false},
    {"alarm", TAG_ALARM, false},
    {"signals", TAG_SIGNALS, false},
    {"extras", TAG_EXTRAS, false},
    {"profibus", TAG_PROFIBUS, true},
    {"pressure controller", TAG_PRESSURE_CONTROLLER, true},
    {"lookup data", TAG_LOOKUP_DATA, true},
    {"set-point delay", TAG_SETPOINT_DELAY, true},
    {"display", TAG_DISPLAY, true},
};

class StalePage : public ParamLine, public ::testing::WithParamInterface<PageRow>
{
protected:
    void SetUp() override
    {
        start({kFirst, kSecond}, [this] {
            for (const TInstrument& i : {kFirst, kSecond}) {
                // a controller with the Profibus, pressure-controller and display functions
                setValue(i.address, OID_FunctionsSelected, QStringLiteral("113"));
                reshapeSlave(i.address, [this, i](sim::SlaveImage& image) {
                    ASSERT_TRUE(sim::makePressureController(instruments.at(i.address), &image));
                });
            }
        });
    }

    void choose(const TInstrument& instrument)
    {
        const int row = window->DeviceList->rowOf(QLatin1String(instrument.serial));
        ASSERT_GE(row, 0);
        showParameterTab(row);
        ASSERT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), QLatin1String(instrument.serial));
    }

    // The row's page chosen with its button, once its read has ended.
    TParamBaseOption* showRowPage()
    {
        const PageRow& row = GetParam();
        frame()->PageControl1->setCurrentWidget(row.secondSheet ? frame()->PageParameter2 : frame()->PageParameter1);
        QToolButton* button = frame()->Button(row.tag);
        EXPECT_TRUE(button && button->isEnabled());
        if (!button)
            return nullptr;
        button->click();
        TParamBaseOption* page = frame()->Page(row.tag);
        EXPECT_NE(page, nullptr);
        if (page) {
            EXPECT_TRUE(testsupport::waitUntilServed([page] { return !page->JobInFlight(); }));
        }
        return page;
    }

    int writeRequestsTo(uint8_t address) const
    {
        int n = 0;
        for (const sim::LoggedRequest& q : line->simulator().requestLog())
            if (q.address == address && (q.function == 6 || q.function == 16))
                ++n;
        return n;
    }

    // What of an instrument the page's controls still show: fields, lists and choices that are
    // filled (the Expert box is none of them).
    static QStringList filledControls(TParamBaseOption* page)
    {
        QStringList filled;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w == page->CheckExpert)
                continue;
            const QString name = w->objectName();
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                if (combo->currentIndex() >= 0)
                    filled << name + QStringLiteral(": ") + combo->currentText();
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                if (!qobject_cast<QComboBox*>(edit->parentWidget()) &&
                    !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) && !edit->text().isEmpty())
                    filled << name + QStringLiteral(": ") + edit->text();
            } else if (auto* list = qobject_cast<QListWidget*>(w)) {
                if (list->count() > 0)
                    filled << name + QStringLiteral(": ") + list->item(0)->text();
            } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                if (static_cast<QAbstractButton*>(w)->isChecked())
                    filled << name + QStringLiteral(": checked");
            }
        }
        return filled;
    }

    // The controls of the page that take input or start a write.
    static QStringList offeredControls(TParamBaseOption* page)
    {
        QStringList offered;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const bool input = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                               qobject_cast<QComboBox*>(w) || qobject_cast<QListWidget*>(w) ||
                               qobject_cast<QAbstractSpinBox*>(w);
            if (input && w->isEnabled() && w->isVisible() && w != page->CheckExpert)
                offered << w->objectName();
        }
        return offered;
    }
};

TEST_P(StalePage, AnotherInstrumentRefusingItsReadSeesNothingOfTheFirstAndGetsNoWrite)
{
    const PageRow& row = GetParam();
    choose(kFirst);
    TParamBaseOption* page = showRowPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->ReadingShown()) << "the first instrument's read";
    ASSERT_FALSE(filledControls(page).isEmpty()) << "the page shows the first instrument";

    // the second instrument chosen while another page is shown, then the row's page for it
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
    frame()->BtnBackup->click();
    choose(kSecond);
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.times = -1;
    refuse.onlyAddress = kSecond.address;
    refuse.onlyFunction = 3;
    line->simulator().injectFault(refuse);
    line->simulator().clearLog();
    ui.clear();
    ASSERT_EQ(showRowPage(), page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->DeviceName(), QLatin1String(kSecond.serial));
    EXPECT_FALSE(ui.messageBoxes().isEmpty()) << "the refusal is told";

    EXPECT_FALSE(page->ReadingShown());
    EXPECT_TRUE(page->PageArea->isHidden()) << "nothing of the first instrument is seen";
    EXPECT_EQ(filledControls(page), QStringList()) << row.name;
    page->SetDirty();
    page->Timer2Timer();
    EXPECT_FALSE(page->BtnApply->isEnabled());
    EXPECT_FALSE(page->BtnUndo->isEnabled());
    EXPECT_FALSE(page->PageArea->isEnabled());
    EXPECT_EQ(offeredControls(page), QStringList());
    // Apply and Undo asked for all the same write nothing
    page->BtnApplyClick();
    page->BtnUndoClick();
    EXPECT_TRUE(testsupport::waitUntilServed([page] { return !page->JobInFlight(); }));
    EXPECT_EQ(writeRequestsTo(kSecond.address), 0);

    // the second instrument answers: the page shows it and offers its writes
    line->simulator().clearFaults();
    ASSERT_EQ(showRowPage(), page);
    EXPECT_TRUE(page->ReadingShown());
    EXPECT_FALSE(page->PageArea->isHidden());
    EXPECT_TRUE(page->PageArea->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(EveryPage, StalePage, ::testing::ValuesIn(kPages), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ' || c == '-')
            c = '_';
    return name;
});

} // namespace
