// Every page of the parameter frame, the pressure controller page among them, after it had shown a
// first instrument and a second one was chosen that refuses or ignores what is asked of it:
// - chosen from the very page, the frame shows nothing of the first instrument, neither while it
//   asks the second one what it offers nor after, and no Apply, Undo or background click writes to
//   either instrument;
// - chosen from another page and then shown, the page shows nothing of the first one and offers no
//   write until the second one answers; then it shows it and offers its writes again.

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

#include <tuple>

using namespace paramtest;

namespace {

const TInstrument kFirst{"6.0.11", 6, 5, "60000005"};
const TInstrument kSecond{"6.0.11", 6, 6, "60000006"};

struct PageRow {
    const char* name;
    int tag;
    bool secondSheet;
};

// The backup page, which reads nothing when it is shown.
const PageRow kBackupPage{"backup", TAG_BACKUP, false};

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

class TwoInstruments : public ParamLine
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

    // A page chosen with its button, once its read has ended.
    TParamBaseOption* showPageOf(const PageRow& row)
    {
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
    static QStringList filledControls(TParamBaseOption* page, bool visibleOnly = false)
    {
        QStringList filled;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w == page->CheckExpert || (visibleOnly && !w->isVisible()))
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

class StalePage : public TwoInstruments, public ::testing::WithParamInterface<PageRow>
{
protected:
    TParamBaseOption* showRowPage() { return showPageOf(GetParam()); }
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

std::string testName(const char* text)
{
    std::string name = text;
    for (char& c : name)
        if (c == ' ' || c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, StalePage, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return testName(info.param.name); });

// How the second instrument fails whatever is asked of it.
enum class Failing { Refuses, IsSilent };

class SwitchedFromPage : public TwoInstruments, public ::testing::WithParamInterface<std::tuple<PageRow, Failing>>
{
protected:
    // The second instrument failing every request from now on.
    void makeSecondFail()
    {
        sim::Fault f;
        f.kind = std::get<1>(GetParam()) == Failing::Refuses ? sim::FaultKind::exception : sim::FaultKind::silence;
        f.times = -1;
        f.onlyAddress = kSecond.address;
        line->simulator().injectFault(f);
    }

    // The second instrument chosen in the device list while the page is shown, and the parameter
    // tab shown again, as the user goes; the frame is still asking the instrument what it offers.
    void chooseSecondFromThePage()
    {
        const int row = window->DeviceList->rowOf(QLatin1String(kSecond.serial));
        ASSERT_GE(row, 0);
        clickRow(row, 3);
        ASSERT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), QLatin1String(kSecond.serial));
        window->pcCtrl->setCurrentWidget(window->tsParameter);
        window->pcCtrlTabChange();
        ASSERT_TRUE(frame()->IsFrameVisible());
    }

    // What the frame shows of an instrument on its visible pages: a page bound to the first
    // instrument, and the filled fields, lists and choices that can be seen, by page.
    QStringList shownValues()
    {
        QStringList shown;
        for (int tag = 0; tag < kParamPageTags; ++tag) {
            TParamBaseOption* page = frame()->Page(tag);
            if (!page || !page->isVisible())
                continue;
            if (page->DeviceName() == QLatin1String(kFirst.serial))
                shown << page->objectName() + QStringLiteral(" bound to the first instrument");
            for (const QString& value : filledControls(page, true))
                shown << page->objectName() + QStringLiteral(" ") + value;
        }
        return shown;
    }

    // What a user can do on the frame to write: edit and Apply or Undo on every page made, and the
    // click on the frame's background that opens the set-point delay page, edited and applied.
    void tryEveryWrite()
    {
        for (int tag = 0; tag < kParamPageTags; ++tag)
            if (TParamBaseOption* page = frame()->Page(tag)) {
                page->SetDirty();
                page->Timer2Timer();
                page->BtnApplyClick();
                page->BtnUndoClick();
            }
        frame()->RadioGroupOptionsClick(nullptr);
        if (TParamBaseOption* delay = frame()->Page(TAG_SETPOINT_DELAY)) {
            delay->SetDirty();
            delay->Timer2Timer();
            delay->BtnApplyClick();
        }
        for (int tag = 0; tag < kParamPageTags; ++tag)
            if (TParamBaseOption* page = frame()->Page(tag)) {
                EXPECT_TRUE(testsupport::waitUntilServed([page] { return !page->JobInFlight(); })) << tag;
            }
    }
};

TEST_P(SwitchedFromPage, NothingOfTheFirstIsShownAndNothingIsWritten)
{
    const PageRow& row = std::get<0>(GetParam());
    // on screen, as the user sees it
    window->show();
    choose(kFirst);
    TParamBaseOption* page = showPageOf(row);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->ReadingShown());
    if (row.tag != TAG_BACKUP) {
        ASSERT_FALSE(filledControls(page).isEmpty()) << "the page holds the first instrument's values";
    }
    // what the pages shown for the first instrument read has come
    for (int tag = 0; tag < kParamPageTags; ++tag)
        if (TParamBaseOption* p = frame()->Page(tag)) {
            ASSERT_TRUE(testsupport::waitUntilServed([p] { return !p->JobInFlight(); })) << tag;
        }

    makeSecondFail();
    line->simulator().clearLog();
    chooseSecondFromThePage();
    ASSERT_TRUE(frame()->InputsPending());
    // while the frame asks the second instrument what it offers
    EXPECT_EQ(shownValues(), QStringList());
    tryEveryWrite();
    EXPECT_EQ(shownValues(), QStringList());
    // and once it has its answer
    ASSERT_TRUE(testsupport::waitUntilServed([this] { return !frame()->InputsPending(); }));
    EXPECT_EQ(shownValues(), QStringList());
    tryEveryWrite();
    EXPECT_EQ(shownValues(), QStringList());

    EXPECT_EQ(writeRequestsTo(kFirst.address), 0) << "a write to the instrument chosen before";
    EXPECT_EQ(writeRequestsTo(kSecond.address), 0) << "a write to an instrument never read";
}

INSTANTIATE_TEST_SUITE_P(EveryPage, SwitchedFromPage,
                         ::testing::Combine(::testing::Values(kBackupPage, kPages[0], kPages[1], kPages[2], kPages[3],
                                                              kPages[4], kPages[5], kPages[6], kPages[7], kPages[8],
                                                              kPages[9]),
                                            ::testing::Values(Failing::Refuses, Failing::IsSilent)),
                         [](const auto& info) {
                             return testName(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Failing::Refuses ? "_refusing" : "_silent");
                         });

} // namespace
