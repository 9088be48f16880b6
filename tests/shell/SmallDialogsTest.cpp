// The nominal value input, the image switch button and the property row, driven as a user would.

#include "DocViewTestKit.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include "CException.h"
#include "FormatSettings.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "TEditInputForm.h"
#include "TImageSwitch.h"
#include "TListRowElement.h"
#include "TPropertyFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds this fixture anew for each test, with its members made in the order in which
// they are declared. The scripted user interface records what the dialogs show and hands out
// answers queued beforehand, so a dialog can be driven here without a person at the screen.
class SmallDialogTest : public ::testing::Test
{
protected:
    testsupport::TestProgramFolder program;
    testsupport::ScriptedUiScope scripted;
    // Bound to a part of scripted, so it has to stay declared after it; the other way round the
    // reference would be taken from an object not yet built.
    testsupport::ScriptedUi& ui = scripted.ui;

    // Picks the balloons out of the recorded messages and keeps their order. The result is a list
    // of its own, so later input does not change a list already taken.
    QList<testsupport::ShownMessage> balloons() const
    {
        QList<testsupport::ShownMessage> result;
        for (const auto& m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                result.append(m);
        return result;
    }
};

// ---- nominal value input ----------------------------------------------------------------------

TEST_F(SmallDialogTest, NominalValueKeysMarkWrongInputOnly)
{
    // The separators decide what counts as a number in the table below: with these two, "12,5"
    // passes and "1.5" gets balloon 619. Without this line the outcome would depend on the
    // settings in force.
    platform::ScopedFormatSettings separators(',', '.');
    struct Case {
        const char* text; // field text after the key
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int balloonText; // 0: no balloon
    };
    // The text checked is the whole field, while the key decides whether it is checked and which
    // message appears. "12a" with a letter key gives 621; "1-2" with a digit key gives 619,
    // because the digit is fine but the text is not a number.
    const Case cases[] = {
        {"12", Qt::Key_2, Qt::NoModifier, 0},             // a digit into a number
        {"12,5", Qt::Key_5, Qt::KeypadModifier, 0},       // numeric pad digit
        {"1-2", Qt::Key_2, Qt::NoModifier, 619},          // a digit, but no number
        {"12a", Qt::Key_A, Qt::NoModifier, 621},          // a letter
        {"12,", Qt::Key_Comma, Qt::NoModifier, 0},        // main keyboard comma: no check
        {"12.", Qt::Key_Period, Qt::NoModifier, 0},       // main keyboard period: no check
        {"1.5", Qt::Key_Period, Qt::KeypadModifier, 619}, // pad decimal point checks: '.' is no separator here
        {"", Qt::Key_Space, Qt::NoModifier, 619},         // blank checks the (empty) text
        {"12", Qt::Key_A, Qt::ControlModifier, 0},        // Ctrl+A selects all: no letter typed
        {"12", Qt::Key_End, Qt::NoModifier, 0},           // navigation types nothing
    };
    for (const Case& c : cases) {
        // Drops the balloons of the case before, so that the expected count of one belongs to this
        // case alone.
        ui.clear();
        TEditInputForm form;
        form.Edit1->setText(QString::fromUtf8(c.text));
        // A release alone types nothing into a line edit, which inserts on the press. That is why
        // the text is set beforehand to what the key would have left in the field.
        QTest::keyRelease(form.Edit1, c.key, c.mods);
        const auto shown = balloons();
        if (c.balloonText == 0) {
            EXPECT_TRUE(shown.isEmpty()) << c.text;
        } else {
            // Has to be the ASSERT form: it leaves the test when no balloon was recorded, before
            // shown[0] is read.
            ASSERT_EQ(shown.size(), 1) << c.text;
            EXPECT_EQ(shown[0].caption, SLanguageManager::getText(620));
            // The message is the numbered text followed directly by the field's content, so "12a"
            // is expected at the end of text 621.
            EXPECT_EQ(shown[0].text, SLanguageManager::getText(c.balloonText) + QString::fromUtf8(c.text));
            EXPECT_EQ(shown[0].ms, 5000);
        }
        EXPECT_EQ(form.result(), 0) << "a key other than Enter does not close";
    }
}

TEST_F(SmallDialogTest, NominalValueEnterOnBadTextMarksItAndStillAccepts)
{
    TEditInputForm form;
    form.Label1->setText("[%]");
    // exec() blocks in an event loop of its own, so the input must be queued first. The zero timer
    // fires once that loop runs, when the dialog is ready to take keys.
    QTimer::singleShot(0, &form, [&] {
        form.Edit1->setText("abc");
        QTest::keyClick(form.Edit1, Qt::Key_Return);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.windowTitle(), SLanguageManager::getText(452));
    const auto shown = balloons();
    // keyClick sends a press and a release. One balloon for both shows that the bad text is marked
    // once per stroke, and Accepted above shows that the mark does not hold the dialog open.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, SLanguageManager::getText(619) + "abc");
}

TEST_F(SmallDialogTest, NominalValueAcceptByPictureAndCancelByCloseBox)
{
    {
        TEditInputForm form;
        QTimer::singleShot(0, &form, [&] {
            form.Edit1->setText("42");
            QTest::mouseClick(form.Image1, Qt::LeftButton);
        });
        EXPECT_EQ(form.exec(), QDialog::Accepted);
        EXPECT_TRUE(balloons().isEmpty());
        // The form lives on the stack and survives the end of exec(), so the entered value can
        // still be read from the field afterwards.
        EXPECT_EQ(form.Edit1->text(), "42");
    }
    {
        TEditInputForm form;
        // Closing a running QDialog rejects it and ends exec(), so the test needs no cancel
        // button.
        QTimer::singleShot(0, &form, [&] { form.close(); });
        EXPECT_EQ(form.exec(), QDialog::Rejected);
    }
}

// ---- image switch ------------------------------------------------------------------------------

bool samePicture(const QPixmap& a, const QPixmap& b) { return a.toImage() == b.toImage(); }

TEST_F(SmallDialogTest, ImageSwitchPicturesFollowLookAndState)
{
    TImageSwitch sw;
    // The three checks pin the starting look, before any setter has run: flat, caption "0" and the
    // transparent picture. The hover test relies on a flat value other than this default.
    EXPECT_EQ(sw.getFlat(), 1);
    EXPECT_EQ(sw.getCaption(), "0");
    EXPECT_TRUE(samePicture(sw.currentPicture(), sw.pictureTransparent));

    struct Case {
        int flat, state;
        // Points into sw itself, so the switch must be declared before the table and outlive it.
        const QPixmap* picture;
    };
    const Case cases[] = {
        {0, 0, &sw.pictureGreen},
        {0, 1, &sw.pictureRed},
        {1, 0, &sw.pictureTransparent},
        {1, 1, &sw.pictureTransparentHigh},
    };
    for (const Case& c : cases) {
        sw.setFlat(c.flat);
        sw.setState(c.state);
        // Checked after both setters, because the step between them is another combination: going
        // from flat 0, state 1 to flat 1, state 0 passes through flat 1, state 1.
        EXPECT_TRUE(samePicture(sw.currentPicture(), *c.picture)) << c.flat << "/" << c.state;
    }
    // Another state keeps the last picture.
    sw.setFlat(0);
    // State 1 comes first so that the red picture is the one to be kept. State 5 has no picture of
    // its own, yet getState() must still return 5.
    sw.setState(1);
    sw.setState(5);
    EXPECT_TRUE(samePicture(sw.currentPicture(), sw.pictureRed));
    EXPECT_EQ(sw.getState(), 5);
}

// Two pictures are compared throughout: pixmap() is what the label displays, caption included, and
// currentPicture() is the plain picture beneath it.
TEST_F(SmallDialogTest, ImageSwitchPaintsCaptionButNeverZero)
{
    TImageSwitch sw;
    sw.resize(80, 30);
    sw.setFlat(0);
    sw.setState(0);
    EXPECT_TRUE(samePicture(sw.pixmap(), sw.pictureGreen)) << "caption 0 paints nothing";
    sw.setCaption("Flow");
    EXPECT_FALSE(samePicture(sw.pixmap(), sw.pictureGreen)) << "the caption is painted in";
    EXPECT_TRUE(samePicture(sw.currentPicture(), sw.pictureGreen));
    sw.setCaption("0");
    // Changing the state after going back to "0" makes the switch show another picture. Equality
    // with the plain red one proves that nothing of "Flow" is left in it.
    sw.setState(1);
    EXPECT_TRUE(samePicture(sw.pixmap(), sw.pictureRed));
}

TEST_F(SmallDialogTest, ImageSwitchHoverClickAndLeave)
{
    TImageSwitch sw;
    // Makes the switch large enough for the point (5, 5), used by the mouse events below, to lie
    // inside it.
    sw.resize(80, 30);
    sw.setFlat(0);
    sw.setState(0);
    int clicks = 0;
    TImageSwitch* sender = nullptr;
    sw.OnClick = [&](TImageSwitch* s) {
        ++clicks;
        sender = s;
    };

    // Sent straight to the widget and handled before sendEvent returns, so neither a visible
    // window nor a real pointer is needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&sw, &enter);
    EXPECT_TRUE(sw.isMouseInside());
    // Flat 0 with state 0 would give the green picture; while the mouse is inside, the highlighted
    // transparent one takes its place.
    EXPECT_TRUE(samePicture(sw.currentPicture(), sw.pictureTransparentHigh));
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, &sw);
    QTest::mouseClick(&sw, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks, 1) << "other buttons do nothing";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&sw, &leave);
    EXPECT_FALSE(sw.isMouseInside());
    // Flat 0 is what was set before the mouse came in, whereas a new switch has flat 1. Leaving
    // must therefore bring back the earlier values and not the defaults.
    EXPECT_EQ(sw.getFlat(), 0);
    EXPECT_EQ(sw.getState(), 0);
    EXPECT_TRUE(samePicture(sw.currentPicture(), sw.pictureGreen)) << "leaving restores the look";

    // A click without the mouse inside does nothing.
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

TEST_F(SmallDialogTest, DisabledImageSwitchIgnoresHoverAndClicksButPaintsCaption)
{
    TImageSwitch sw;
    sw.resize(80, 30);
    sw.setFlat(0);
    sw.setState(0);
    sw.setCaption("T");
    int clicks = 0;
    sw.OnClick = [&](TImageSwitch*) { ++clicks; };
    sw.setEnabled(false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Puts the bare green picture in after the caption was set, so the difference found below must
    // come from painting done from here on.
    sw.setPixmap(sw.pictureGreen);
    QCoreApplication::sendEvent(&sw, &enter);
    EXPECT_FALSE(sw.isMouseInside());
    EXPECT_TRUE(samePicture(sw.currentPicture(), sw.pictureGreen));
    EXPECT_FALSE(samePicture(sw.pixmap(), sw.pictureGreen)) << "the caption is painted all the same";
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks, 0);
}

TEST_F(SmallDialogTest, ImageSwitchWithoutPicturesIsNotCreated)
{
    // With this second folder in place the constructor throws, while in the other tests, with the
    // fixture's folder alone, the switch is created.
    testsupport::TestProgramFolder bare(false);
    EXPECT_THROW(TImageSwitch sw, CExceptions);
}

// ---- property row --------------------------------------------------------------------------------

class TRowParent : public TRecordingView
{};

// Returned by value, so a test can change flags and values of its row without touching the row of
// another case.
TListRowElement editRow()
{
    return TListRowElement("Pressure", textNo(542), textNo(543), true, true, true, true, {"0.989"}, 2, "[bar a]", 0);
}

TEST_F(SmallDialogTest, PropertyRowShowsItsRow)
{
    // Declared before the row and the frame, so it is destroyed after them. The frame then takes
    // itself out of its parent first; in the reverse order the parent would delete a child that
    // lives on the stack.
    TRowParent parent;
    TListRowElement row = editRow();
    TPropertyFrame frame(&parent, &row, "Pressure");
    frame.UpdateFromRow();
    // isVisible() is true only when the ancestors are shown too, so the parent must be shown
    // before the checks below.
    parent.show();
    EXPECT_EQ(frame.PropName->text(), SLanguageManager::getText(542));
    EXPECT_EQ(frame.PropUnit->text(), "[bar a]");
    EXPECT_EQ(frame.PropEdit1->text(), "0.989");
    EXPECT_TRUE(frame.PropEdit1->isVisible());
    EXPECT_FALSE(frame.PropComboBox->isVisible());
    EXPECT_FALSE(frame.PropVorgabe->isVisible());
    EXPECT_TRUE(frame.PropEdit1->isEnabled());
    EXPECT_EQ(frame.PropCheck->toolTip(), SLanguageManager::getText(618));

    TListRowElement choice("Gas", textNo(552), textNo(553), true, true, false, true, {"N2", "", "Air"}, 3, "", 1);
    // No refresh follows here: the constructor alone must have filled the box and chosen the
    // entry.
    TPropertyFrame choiceFrame(&parent, &choice, "Gas");
    EXPECT_EQ(choiceFrame.PropComboBox->count(), 2) << "empty choices are left out";
    // With the empty value dropped, the box holds N2 at 0 and Air at 1. The 1 passed last to the
    // row therefore selects Air, counted over the box's entries and not over the three values.
    EXPECT_EQ(choiceFrame.PropComboBox->currentText(), "Air");
    // isVisibleTo() asks whether the field would show if the parent did. It is needed because a
    // child added to a parent already on screen stays hidden until it is shown itself.
    EXPECT_FALSE(choiceFrame.PropEdit1->isVisibleTo(&parent));

    TListRowElement hidden = editRow();
    hidden.SetVisible(false);
    TPropertyFrame hiddenFrame(&parent, &hidden, "Pressure");
    EXPECT_FALSE(hiddenFrame.PropEdit1->isVisibleTo(&parent));
    EXPECT_FALSE(hiddenFrame.PropUnit->isVisibleTo(&parent));
    EXPECT_FALSE(hiddenFrame.PropCheck->isVisibleTo(&parent));
}

TEST_F(SmallDialogTest, PropertyRowEnablingFollowsInputAndPreset)
{
    TRowParent parent;
    struct Case {
        // The value fields are enabled only if input and preset are both set, while the preset box
        // follows input alone. Input without preset therefore gives a locked value beside a usable
        // preset box.
        bool input, preset, valueEnabled, presetEnabled;
    };
    const Case cases[] = {{true, true, true, true},
                          {true, false, false, true},
                          {false, true, false, false},
                          {false, false, false, false}};
    for (const Case& c : cases) {
        TListRowElement row = editRow();
        row.SetEingabe(c.input);
        row.SetVorgabe(c.preset);
        TPropertyFrame frame(&parent, &row, "Pressure");
        frame.UpdateFromRow();
        EXPECT_EQ(frame.PropEdit1->isEnabled(), c.valueEnabled) << c.input << c.preset;
        EXPECT_EQ(frame.PropComboBox->isEnabled(), c.valueEnabled);
        EXPECT_EQ(frame.PropVorgabe->isEnabled(), c.presetEnabled);
        EXPECT_EQ(frame.PropEingabe->isChecked(), c.input);
    }
}

TEST_F(SmallDialogTest, PropertyRowInputClickReportsToParentOnlyWhenReady)
{
    TRowParent parent;
    TListRowElement row = editRow();
    row.SetEingabe(false);
    TPropertyFrame frame(&parent, &row, "Pressure");
    parent.show();

    QTest::mouseClick(frame.PropEingabe, Qt::LeftButton);
    // The click lands on a frame that has not been refreshed yet, so neither the parent nor the
    // row may notice it.
    EXPECT_TRUE(parent.messages.isEmpty()) << "before the first refresh nothing is sent";
    EXPECT_FALSE(row.GetEingabe());

    frame.UpdateFromRow();
    // Read and not assumed, since the earlier click may have toggled the box. The row must then
    // end up with the opposite of this value.
    const bool checked = frame.PropEingabe->isChecked();
    QTest::mouseClick(frame.PropEingabe, Qt::LeftButton);
    EXPECT_EQ(row.GetEingabe(), !checked);
    // Fixes the order as well as the content: the change is reported first, the input second. The
    // next line reads messages[1] and needs both to be there.
    ASSERT_EQ(parent.numbers(), (QVector<int>{WM_DOC_CHANGED, WM_PROPERTY_INPUT}));
    EXPECT_EQ(parent.messages[1].wParam, 1);
}

TEST_F(SmallDialogTest, PropertyRowPresetAnswers)
{
    struct Case {
        platform::MsgAnswer answer;
        // Yes and No both take over the value and differ only in the flag sent, 0 or 1.
        int flag; // -1: nothing sent
    };
    const Case cases[] = {
        {platform::MsgAnswer::Yes, 0}, {platform::MsgAnswer::No, 1}, {platform::MsgAnswer::Cancel, -1}};
    for (const Case& c : cases) {
        ui.clear();
        TRowParent parent;
        TListRowElement row = editRow();
        TPropertyFrame frame(&parent, &row, "Pressure");
        frame.UpdateFromRow();
        parent.show();
        frame.PropEdit1->setText("1.013");
        // Queued before the key, because the question is asked while the key is still being
        // handled.
        ui.queueAnswer(c.answer);
        QTest::keyClick(frame.PropEdit1, Qt::Key_Return);
        const auto boxes = ui.messageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].caption, "Trelvan");
        EXPECT_EQ(boxes[0].text, SLanguageManager::getText(126) + '\n' + SLanguageManager::getText(127) + '\n' +
                                     SLanguageManager::getText(128));
        EXPECT_EQ(boxes[0].buttons, platform::MsgButtons::YesNoCancel);
        if (c.flag < 0) {
            EXPECT_TRUE(parent.messages.isEmpty());
            EXPECT_EQ(row.Values.value(0), "0.989") << "Cancel leaves the value";
            // Cancel sends nothing, so the checks below, which read messages[0], have to be
            // skipped.
            continue;
        }
        EXPECT_EQ(row.Values.value(0), "1.013");
        ASSERT_EQ(parent.numbers(), QVector<int>{WM_PROPERTY_PRESET});
        const auto record = parent.messages[0].lParam.value<TMsgLookupProperty>();
        EXPECT_EQ(record.Name, "Pressure");
        EXPECT_EQ(record.Value, "1.013");
        EXPECT_EQ(record.Flag, c.flag);
    }
}

TEST_F(SmallDialogTest, PropertyRowChoiceChangeIsPosted)
{
    TRowParent parent;
    TListRowElement row("Gas", textNo(552), textNo(553), true, true, true, true, {"N2", "Air", "Ar"}, 3, "", 0);
    TPropertyFrame frame(&parent, &row, "Gas");
    frame.UpdateFromRow();
    // Calls the handler directly, as if the third entry had been chosen. The row takes index 2 at
    // once, but the parent hears of it only when the event loop runs, hence processEvents()
    // further down.
    frame.PropComboBoxChange(2);
    EXPECT_EQ(row.GetItemIndex(), 2);
    EXPECT_TRUE(parent.messages.isEmpty()) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(parent.numbers(), QVector<int>{WM_DOC_CHANGED});
}

TEST_F(SmallDialogTest, PropertyRowReferenceInstrumentChoices)
{
    TMainWindowServices& services = mainWindowServices();
    // The services are shared by the whole program, so they are copied here and put back at the
    // end. The checks in between are EXPECTs, which carry on after a failure; an ASSERT would
    // return before the restore.
    const TMainWindowServices saved = services;
    QStringList listed;
    services.createRefDeviceList = [] { return new TDocument; };
    services.openRefDeviceList = [](TDocument*, const QString&) { return true; };
    // Captures the list by reference, so a new assignment to listed changes what the next refresh
    // finds. The function must not stay installed after the test, when listed is gone.
    services.refDeviceSerialNumbers = [&](TDocument*) { return listed; };

    TRowParent parent;
    TListRowElement row("RefInstr", textNo(552), textNo(553), true, true, true, true, {}, 3, "", 0);
    TPropertyFrame frame(&parent, &row, "RefInstr");

    frame.UpdateFromRow();
    EXPECT_EQ(row.Values, QStringList{SLanguageManager::getText(372)}) << "an empty list offers text 372";
    EXPECT_EQ(frame.PropComboBox->count(), 1);

    listed = {"123456", "234567", "345678"};
    frame.PropComboBox->setCurrentIndex(0);
    frame.UpdateFromRow();
    EXPECT_EQ(row.Values, listed);
    EXPECT_EQ(frame.PropComboBox->count(), 3);
    frame.PropComboBox->setCurrentIndex(2);
    frame.UpdateFromRow();
    // Index 2 is 345678. The refresh reads the list again, and the selection must survive that.
    EXPECT_EQ(frame.PropComboBox->currentIndex(), 2) << "the choice stays on its index";

    // The exception must be caught within the refresh; if it escaped, the test would fail here.
    // The frame stays ready afterwards, just without a selection.
    services.refDeviceSerialNumbers = [](TDocument*) -> QStringList { throw CRefusal("unreadable"); };
    frame.UpdateFromRow();
    EXPECT_EQ(frame.PropComboBox->currentIndex(), -1) << "a failure leaves no selection";
    EXPECT_TRUE(frame.isReady());
    services = saved;
}

} // namespace
