// The parameter tab as the program's wiring builds it, against instruments on the simulator: the
// frame shows for a selected Vireo instrument, offers the pages its rules and the program allow,
// reads what the rules ask of the instrument on the bus, and resumes the polling when it is left.

#include "ParamLine.h"
#include "RuleStatesText.h"

#include "CDeviceContainer.h"
#include "CaptionWalker.h"
#include "SLanguageManager.h"
#include "TParamAdjustRange.h"
#include "TParamBaseOption.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QTest>

using namespace paramtest;

namespace {

class FrameSim : public ParamLine
{};

// The tab shows the wired frame for a selected generation-4 instrument: a button is offered exactly
// when the rules allow it; every other button is disabled under its grey image.
// The pages are made on first use, one is visible at a time, and leaving the tab hides it and
// resumes the polling.
TEST_F(FrameSim, TheParameterTabShowsTheWiredFrameWithItsBackupPage)
{
    start({{"4.4.12", 4, 3, "40000003"}});
    ASSERT_NE(frame(), nullptr) << "the wiring did not put the parameter frame into the tab";
    showParameterTab();
    EXPECT_TRUE(frame()->PanelBtnContainer->isEnabled());
    for (int tag = 0; tag < kParamPageTags; ++tag) {
        QToolButton* button = frame()->Button(tag);
        if (!button)
            continue;
        SCOPED_TRACE(tag);
        EXPECT_NE(standardParamPages()[size_t(tag)], nullptr) << "a button without its page";
        EXPECT_EQ(button->isEnabled(), frame()->RuleStates()[size_t(tag)]);
        if (QLabel* grey = frame()->GreyImage(tag)) {
            EXPECT_EQ(!grey->isHidden(), !button->isEnabled());
        }
    }
    // first shown: the second sheet's remembered page (Profibus), which this instrument does not
    // offer (no Profibus function): no page
    EXPECT_EQ(frame()->VisiblePage(), nullptr);
    EXPECT_EQ(frame()->Page(TAG_BACKUP), nullptr) << "a page was made before its first use";

    frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
    // the first sheet's remembered page, once it has read the instrument
    EXPECT_TRUE(waitUntil([this] {
        return frame()->Page(TAG_MEASURING_RANGE) && frame()->VisiblePage() == frame()->Page(TAG_MEASURING_RANGE);
    }));
    frame()->BtnBackup->click();
    TParamBaseOption* backup = frame()->Page(TAG_BACKUP);
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(frame()->VisiblePage(), backup);
    EXPECT_EQ(backup->DeviceName(), QStringLiteral("40000003"));
    EXPECT_EQ(frame()->RememberedTag1(), TAG_BACKUP);
    // a disabled button's page is never shown: asking for it hides the one shown
    for (int tag : {TAG_ALARM, TAG_EXTRAS}) {
        if (frame()->Button(tag) && !frame()->Button(tag)->isEnabled()) {
            frame()->ShowOptions1Page(tag);
            EXPECT_EQ(frame()->VisiblePage(), nullptr) << tag;
            frame()->ShowOptions1Page(TAG_BACKUP);
        }
    }
    frame()->ShowOptions1Page(TAG_BACKUP);
    EXPECT_EQ(frame()->VisiblePage(), backup);

    // leaving the tab hides the page and lets go of the bus the page still held: the polling resumes
    window->bus().holdBus(backup, {});
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_PAUSED);
    window->pcCtrl->setCurrentWidget(window->tsConnection);
    window->pcCtrlTabChange();
    EXPECT_FALSE(frame()->IsFrameVisible());
    EXPECT_EQ(frame()->VisiblePage(), nullptr);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    // the page made once is kept
    showParameterTab();
    EXPECT_EQ(frame()->Page(TAG_BACKUP), backup);
}

// What the rules ask (functions, firmware) is read from the instrument on the bus; the answer for
// each instrument, over both sides of the Profibus firmware.
TEST_F(FrameSim, TheRulesTakeTheInstrumentsFunctionsAndFirmware)
{
    const struct {
        TInstrument instrument;
        const char* functions; // parameter 45
        const char* firmware;  // parameter 18, the version word
        const char* states;    // tags 0..11
    } cases[] = {
        {{"4.4.12", 4, 1, "40000001"}, "16", "1077", "111111001-00"},  // 4.3.05, Profibus function
        {{"4.4.12", 4, 2, "40000002"}, "16", "1078", "111111101-00"},  // 4.3.06
        {{"4.4.12", 4, 3, "40000003"}, "48", "1184", "111111111-00"},  // 4.10.00, pressure too
        {{"5.4.15", 5, 4, "50000004"}, "1", "1345", "111111001-10"},   // controller
        {{"6.0.10", 6, 5, "60000005"}, "113", "1552", "111111111-11"}, // everything, display
        {{"6.0.10", 6, 6, "60000006"}, "1", "1552", "111111001-10"},   // no display function
    };
    QList<TInstrument> list;
    for (const auto& c : cases)
        list << c.instrument;
    start(list, [&] {
        for (const auto& c : cases) {
            setValue(c.instrument.address, OID_FunctionsSelected, QLatin1String(c.functions));
            setValue(c.instrument.address, OID_SoftwareVersion, QLatin1String(c.firmware));
        }
    });
    for (int row = 0; row < int(std::size(cases)); ++row) {
        showParameterTab(row);
        const QString serial = CDeviceContainer::getInstance()->getActiveDeviceName();
        int index = -1;
        for (int i = 0; i < int(std::size(cases)); ++i)
            if (serial == QLatin1String(cases[i].instrument.serial))
                index = i;
        ASSERT_GE(index, 0) << serial.toStdString();
        EXPECT_EQ(paramtest::statesText(frame()->RuleStates()), std::string(cases[index].states))
            << cases[index].instrument.serial;
        // of the pages offered, only the built ones are enabled
        EXPECT_TRUE(frame()->BtnBackup->isEnabled());
        EXPECT_TRUE(frame()->BtnAlarm->isEnabled());
    }
}

// The stored choice presses the buttons that carry it as their form tag, but the first pages shown
// are those of the remembered tags; switching sheets shows the page last chosen on the new sheet; a
// click on the frame's background chooses the set-point delay page, which this instrument does not
// offer, on either sheet; the choice of the first sheet is stored when the frame goes.
TEST_F(FrameSim, RememberedPagesAndTheStoredChoice)
{
    staticIniFile().writeString(QStringLiteral("Programm"), QStringLiteral("ParameterIndex"), QStringLiteral("3"));
    start({{"4.4.12", 4, 3, "40000003"}});
    EXPECT_TRUE(frame()->BtnAlarm->isChecked());
    EXPECT_TRUE(frame()->BtnSetpointDelay->isChecked());
    EXPECT_FALSE(frame()->BtnBackup->isChecked());
    EXPECT_EQ(frame()->RememberedTag1(), TAG_MEASURING_RANGE);
    EXPECT_EQ(frame()->RememberedTag2(), TAG_PROFIBUS);

    showParameterTab();
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
    frame()->BtnBackup->click();
    EXPECT_TRUE(frame()->BtnBackup->isChecked());
    EXPECT_FALSE(frame()->BtnAlarm->isChecked());
    // to the second sheet (its remembered page, Profibus, which this instrument does not offer: no
    // page) and back (the backup page again)
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter2);
    EXPECT_EQ(frame()->VisiblePage(), nullptr);
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
    EXPECT_EQ(frame()->VisiblePage(), frame()->Page(TAG_BACKUP));

    const QPoint blank(frame()->width() - 3, frame()->height() - 3);
    ASSERT_EQ(frame()->childAt(blank), nullptr) << "the frame's own background";
    frame()->BtnAlarm->click();
    ASSERT_TRUE(
        waitUntil([this] { return frame()->Page(TAG_ALARM) && frame()->VisiblePage() == frame()->Page(TAG_ALARM); }));
    // a click on the background chooses the set-point delay page, which a generation-4 instrument
    // does not offer: no page, on either sheet
    QTest::mouseClick(frame(), Qt::LeftButton, Qt::NoModifier, blank);
    EXPECT_EQ(frame()->VisiblePage(), nullptr);
    EXPECT_FALSE(frame()->BtnAlarm->isChecked());
    EXPECT_EQ(frame()->RememberedTag1(), TAG_SETPOINT_DELAY);
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter2);
    QTest::mouseClick(frame(), Qt::LeftButton, Qt::NoModifier, blank);
    EXPECT_EQ(frame()->RememberedTag2(), TAG_SETPOINT_DELAY);
    EXPECT_EQ(frame()->VisiblePage(), nullptr);
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
    frame()->BtnBackup->click();
    EXPECT_EQ(frame()->RememberedTag1(), TAG_BACKUP);

    window.reset();
    EXPECT_EQ(staticIniFile().readInteger(QStringLiteral("Programm"), QStringLiteral("ParameterIndex"), -1),
              TAG_BACKUP);
}

// A click on the frame's background shows the set-point delay page of a controller on the sheet
// that is active, with its button pressed, and a click on a button or a page does not.
TEST_F(FrameSim, ABackgroundClickShowsTheSetpointDelayPageOnEitherSheet)
{
    start({{"6.0.10", 6, 5, "60000005"}}, [this] { setValue(5, OID_FunctionsSelected, QStringLiteral("1")); });
    showParameterTab();
    ASSERT_TRUE(frame()->BtnSetpointDelay->isEnabled());
    const QPoint blank(frame()->width() - 3, frame()->height() - 3);
    ASSERT_EQ(frame()->childAt(blank), nullptr);
    const struct {
        QWidget* sheet;
        QToolButton* other;
        int tag;
    } sheets[] = {{frame()->PageParameter1, frame()->BtnBackup, TAG_BACKUP},
                  {frame()->PageParameter2, frame()->BtnLUTDatensatz, TAG_LOOKUP_DATA}};
    for (const auto& c : sheets) {
        QWidget* sheet = c.sheet;
        SCOPED_TRACE(sheet->objectName().toStdString());
        frame()->PageControl1->setCurrentWidget(sheet);
        c.other->click();
        ASSERT_TRUE(waitUntil([&] {
            return frame()->Page(c.tag) && frame()->VisiblePage() == frame()->Page(c.tag) &&
                   !frame()->Page(c.tag)->JobInFlight();
        }));
        QTest::mouseClick(frame(), Qt::LeftButton, Qt::NoModifier, blank);
        TParamBaseOption* delay = frame()->Page(TAG_SETPOINT_DELAY);
        ASSERT_NE(delay, nullptr);
        EXPECT_TRUE(waitUntil([&] { return frame()->VisiblePage() == delay && !delay->JobInFlight(); }));
        EXPECT_TRUE(frame()->BtnSetpointDelay->isChecked());
        EXPECT_FALSE(c.other->isChecked());
        EXPECT_EQ(sheet == frame()->PageParameter1 ? frame()->RememberedTag1() : frame()->RememberedTag2(),
                  TAG_SETPOINT_DELAY);
        // a click on the shown page is none on the frame's background
        QTest::mouseClick(delay, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        EXPECT_EQ(frame()->VisiblePage(), delay);
    }
}

// At the main window's default size the option buttons show whole beside the signals page, the
// pressed one with its frame, in either language.
TEST_F(FrameSim, TheOptionButtonsShowWholeAtTheDefaultWindowSize)
{
    start({{"6.0.10", 6, 5, "60000005"}}, [this] { setValue(5, OID_FunctionsSelected, QStringLiteral("113")); });
    window->resize(1024, 700);
    window->show();
    showParameterTab();
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        window->setLanguageTexts();
        for (QWidget* sheet : {frame()->PageParameter1, frame()->PageParameter2}) {
            frame()->PageControl1->setCurrentWidget(sheet);
            if (sheet == frame()->PageParameter1) {
                frame()->BtnSignale->click();
                TParamBaseOption* shown = frame()->Page(TAG_SIGNALS);
                ASSERT_NE(shown, nullptr);
                ASSERT_TRUE(waitUntil([shown] { return !shown->JobInFlight(); }));
                ASSERT_TRUE(frame()->BtnSignale->isChecked());
            }
            testsupport::settle();
            for (QToolButton* button : sheet->findChildren<QToolButton*>()) {
                SCOPED_TRACE(button->objectName().toStdString());
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
                EXPECT_EQ(button->visibleRegion(), QRegion(button->rect()));
                const QRect onSheet(button->mapTo(sheet, QPoint(0, 0)), button->size());
                EXPECT_TRUE(sheet->rect().contains(onSheet)) << "cut by its sheet";
                const QRect onFrame(button->mapTo(frame(), QPoint(0, 0)), button->size());
                EXPECT_TRUE(frame()->rect().contains(onFrame)) << "cut by the frame";
            }
        }
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// A page left for another while its read is still on the bus stays hidden when the read ends: one
// page is shown at a time.
TEST_F(FrameSim, APageLeftWhileItReadsStaysHidden)
{
    start({{"6.0.10", 6, 5, "60000005"}}, [this] { setValue(5, OID_FunctionsSelected, QStringLiteral("113")); });
    showParameterTab();
    // the second sheet's remembered page, the Profibus page, is reading the instrument
    TParamBaseOption* profibus = frame()->Page(TAG_PROFIBUS);
    ASSERT_NE(profibus, nullptr);
    ASSERT_TRUE(profibus->JobInFlight());
    frame()->BtnLUTDatensatz->click();
    TParamBaseOption* lookup = frame()->Page(TAG_LOOKUP_DATA);
    ASSERT_NE(lookup, nullptr);
    for (TParamBaseOption* page : {profibus, lookup}) {
        ASSERT_TRUE(waitUntil([page] { return !page->JobInFlight(); }));
    }
    QStringList shown;
    for (int tag = 0; tag < kParamPageTags; ++tag)
        if (TParamBaseOption* page = frame()->Page(tag); page && !page->isHidden())
            shown << page->objectName();
    EXPECT_EQ(shown, QStringList{lookup->objectName()});
}

// In either language the options box keeps its caption, the frame shows its picture, and the
// measuring range page's calibration range keeps its label.
TEST_F(FrameSim, TheDesignCaptionsAndThePictureStayInEitherLanguage)
{
    start({{"4.4.12", 4, 3, "40000003"}});
    window->show();
    showParameterTab();
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
    frame()->BntMessbereich->click();
    auto* range = dynamic_cast<TParamAdjustRange*>(frame()->Page(TAG_MEASURING_RANGE));
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(waitUntil([range] { return !range->JobInFlight(); }));
    QLabel* calibrationLabel = nullptr;
    for (QLabel* label : range->findChildren<QLabel*>())
        if (label->buddy() == static_cast<QWidget*>(range->LabeledEditCaliMaxRange))
            calibrationLabel = label;
    ASSERT_NE(calibrationLabel, nullptr);
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        window->setLanguageTexts();
        EXPECT_EQ(frame()->GroupBox1a->title(), QStringLiteral("Optionen"));
        EXPECT_TRUE(frame()->Image1->isVisible());
        EXPECT_FALSE(frame()->Image1->pixmap().isNull());
        EXPECT_EQ(calibrationLabel->text(), QStringLiteral("calibibration Range"));
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// A switched-off instrument offers no page, and no instrument neither.
TEST_F(FrameSim, ASwitchedOffInstrumentLocksTheButtons)
{
    start({{"4.4.12", 4, 3, "40000003"}});
    showParameterTab();
    EXPECT_TRUE(frame()->PanelBtnContainer->isEnabled());
    // Switched off on the bus, where the device objects live; the frame learns it there too.
    onBus([] { CDeviceContainer::getInstance()->getDeviceByName(QStringLiteral("40000003"))->setDeviceIsOn(false); });
    frame()->HideFrame();
    frame()->ShowFrame();
    EXPECT_FALSE(frame()->PanelBtnContainer->isEnabled());
    EXPECT_TRUE(waitUntil([this] { return !frame()->InputsPending(); }));
    EXPECT_FALSE(frame()->PanelBtnContainer->isEnabled());
    EXPECT_EQ(frame()->VisiblePage(), nullptr);
    onBus([] { CDeviceContainer::getInstance()->getDeviceByName(QStringLiteral("40000003"))->setDeviceIsOn(true); });

    // nor does the frame without an active instrument
    CDeviceContainer::getInstance()->setActiveDevice(QString());
    frame()->HideFrame();
    frame()->ShowFrame();
    EXPECT_FALSE(frame()->PanelBtnContainer->isEnabled());
    EXPECT_FALSE(frame()->InputsPending());
    EXPECT_EQ(frame()->VisiblePage(), nullptr);
    EXPECT_EQ(ui.hourglassDepth(), 0);
}

} // namespace
