// The pressure controller's settings dialog against a pressure controller on the simulator: the order
// of its writes as the simulator logged them (the unlock first, then only what changed, a set only
// when it is complete), a write the instrument refuses part way, the direction of action changing
// only its bit, the entries refused before anything is sent, and an active set the instrument should
// not report. The page's settings button opens it on a confirmed question only.

#include "PressureLine.h"

#include "SLanguageManager.h"
#include "TFormPressureControllerForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest/QTest>

#include <algorithm>

using namespace paramtest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

class PressureSettings : public PressureLine
{
protected:
    // A new dialog for the page's instrument (the page shown first), shown and read; before runs on
    // the simulated registers first.
    TFormPressureControllerForm& openDialog(const std::function<void()>& before = {})
    {
        if (!page)
            showController(before);
        else if (before)
            before();
        ui.clear();
        dialog = std::make_unique<TFormPressureControllerForm>(nullptr, frame()->PageHost().bus,
                                                               QLatin1String(kPressureController.serial));
        dialog->show();
        settleDialog();
        line->simulator().clearLog();
        return *dialog;
    }
    void settleDialog()
    {
        ASSERT_TRUE(waitUntil([this] { return !dialog->JobInFlight(); })) << "the dialog's job never ended";
    }
    // The user types text into a field (the change a user makes, not a fill by the program).
    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    void choose(int set)
    {
        dialog->ComboBoxReglerPara->setCurrentIndex(set);
        dialog->ComboBoxReglerParaChange();
        settleDialog();
    }
    void save()
    {
        dialog->btnSave->click();
        settleDialog();
    }

    std::unique_ptr<TFormPressureControllerForm> dialog;
};

// Set 3 edited while set 1 is chosen, and k0 changed: the unlock, k0, set 3 behind its selectors,
// then the selector back on the chosen set; nothing else, and the dialog closes.
TEST_F(PressureSettings, SaveWritesTheUnlockThenOnlyWhatChanged)
{
    TFormPressureControllerForm& d = openDialog();
    EXPECT_EQ(d.ComboBoxReglerPara->currentIndex(), 0);
    EXPECT_EQ(d.Set(0)->EditKp->text(), QStringLiteral("100"));
    EXPECT_FALSE(d.Set(2)->Loaded()) << "a set is read when it is first chosen";
    choose(2);
    EXPECT_EQ(d.Set(2)->EditKp->text(), QStringLiteral("120"));
    type(d.Set(2)->EditKp, QStringLiteral("125"));
    type(d.Set(2)->EditKd, QStringLiteral("3"));
    // set 4 is changed but left incomplete: it is not written
    choose(3);
    d.Set(3)->EditKi->clear();
    type(d.Set(3)->EditKp, QStringLiteral("9"));
    choose(0);
    d.txtk0Pressure->setText(QStringLiteral("0.5"));
    line->simulator().clearLog();
    save();
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
    EXPECT_EQ(writeOrder(), (std::vector<int>{kPassword, kK0, kLutAccess, kPidAccess, kKp, kKi, kKd, kPidAccess}));
    EXPECT_EQ(writtenWords(address, kPidAccess), (std::vector<int>{2, 0}));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());

    // set 3 holds what was written, set 1 what it had
    line->simulator().clearLog();
    EXPECT_EQ(busValue(QLatin1String(kPressureController.serial), OID_Press_Kp), QStringLiteral("100"));
    TFormPressureControllerForm& again = openDialog();
    choose(2);
    EXPECT_EQ(again.Set(2)->EditKp->text(), QStringLiteral("125"));
    EXPECT_EQ(again.Set(2)->EditKd->text(), QStringLiteral("3"));
}

// A value typed back to what another set holds is still a change of the set it is typed into: set 1
// read (Kp 110), set 0 typed from 100 to 110 and saved reaches the instrument; the same value typed
// into two sets is written to each.
TEST_F(PressureSettings, AValueAnotherSetHoldsIsWrittenToEverySetItIsTypedInto)
{
    TFormPressureControllerForm& d = openDialog();
    choose(1);
    EXPECT_EQ(d.Set(1)->EditKp->text(), QStringLiteral("110"));
    choose(0);
    EXPECT_EQ(d.Set(0)->EditKp->text(), QStringLiteral("100"));
    type(d.Set(0)->EditKp, QStringLiteral("110"));
    line->simulator().clearLog();
    save();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    const std::vector<int> first = writeOrder();
    EXPECT_EQ(std::count(first.begin(), first.end(), int(kKp)), 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(busValue(QLatin1String(kPressureController.serial), OID_Press_Kp), QStringLiteral("110"));

    TFormPressureControllerForm& second = openDialog();
    choose(2);
    type(second.Set(2)->EditKp, QStringLiteral("200"));
    choose(3);
    type(second.Set(3)->EditKp, QStringLiteral("200"));
    choose(0);
    line->simulator().clearLog();
    save();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    const std::vector<int> order = writeOrder();
    EXPECT_EQ(std::count(order.begin(), order.end(), int(kKp)), 2) << "one write for each set";

    // read back from the instrument: sets 2 and 3 hold 200, set 0 what was saved before
    TFormPressureControllerForm& third = openDialog();
    EXPECT_EQ(third.Set(0)->EditKp->text(), QStringLiteral("110"));
    choose(2);
    EXPECT_EQ(third.Set(2)->EditKp->text(), QStringLiteral("200"));
    choose(3);
    EXPECT_EQ(third.Set(3)->EditKp->text(), QStringLiteral("200"));
}

// Saved without a change, the dialog writes nothing at all, not even the unlock.
TEST_F(PressureSettings, SaveWithoutAChangeSendsNothing)
{
    const int modes[] = {5, 6};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        TFormPressureControllerForm& d = openDialog([this, mode] { setRegister(kControlMode, mode); });
        EXPECT_EQ(d.cmbControlMode->currentIndex(), mode == 5 ? 0 : 1);
        save();
        EXPECT_EQ(writeRequests(), 0);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
}

// The instrument refuses the full-scale value: the user learns what was written before it and what
// was not; the dialog stays open with the entries.
TEST_F(PressureSettings, ARefusedWriteSaysWhatWasWrittenAndWhatWasNot)
{
    TFormPressureControllerForm& d = openDialog();
    injectException(address, kScaleMax, 16);
    d.txtk0Pressure->setText(QStringLiteral("0.25"));
    d.txtPControlScaleMax->setText(QStringLiteral("16"));
    type(d.Set(0)->EditKi, QStringLiteral("33"));
    save();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    const QString box = ui.messageBoxes().first().text;
    EXPECT_TRUE(box.contains(t(1300).arg(d.lblk0Pressure->text()))) << box.toStdString();
    EXPECT_TRUE(box.contains(t(1301).arg(d.lblPControlMaScale->text() + QStringLiteral(", ") +
                                         d.ComboBoxReglerPara->itemText(0) + QStringLiteral(", ") + d.Label9->text())))
        << box.toStdString();
    EXPECT_FALSE(writeOrder().empty());
    EXPECT_EQ(writesTo(address, kKi), 0);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.txtPControlScaleMax->text(), QStringLiteral("16"));
}

// The invert box changes bit 1 of the work mode as the instrument holds it now; every other bit,
// also those above bit 4, stays.
TEST_F(PressureSettings, TheDirectionOfActionChangesOnlyItsBit)
{
    const struct {
        int before;
        int after;
    } cases[] = {{0x05, 0x07}, {0x07, 0x05}, {0x25, 0x27}, {0x27, 0x25}, {0x42, 0x40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TFormPressureControllerForm& d = openDialog([this, c] { setRegister(kWorkMode, c.before); });
        EXPECT_EQ(d.chkPControlFInvert->isChecked(), bool(c.before & 2));
        d.chkPControlFInvert->click();
        save();
        EXPECT_EQ(registerOf(kWorkMode), c.after);
        EXPECT_EQ(writeOrder(), (std::vector<int>{kPassword, kWorkMode}));
    }
}

// Empty fields and a filter width outside 0 to 25 are refused before anything is sent.
TEST_F(PressureSettings, EntriesAreCheckedBeforeAnythingIsSent)
{
    const struct {
        const char* filter;
        const char* k0;
        int refusedWith; // 0: written
    } cases[] = {{"25", "1", 0}, {"26", "1", 1003}, {"", "1", 719}, {"0", "", 719}, {"0", "2", 0}};
    TFormPressureControllerForm& d = openDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // shown again, the dialog reads everything anew
        d.show();
        settleDialog();
        line->simulator().clearLog();
        ui.clear();
        d.EditAnalogFilterIn->setText(QLatin1String(c.filter));
        d.txtk0Pressure->setText(QLatin1String(c.k0));
        save();
        QStringList shown;
        for (const testsupport::ShownMessage& m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                shown << m.text;
        if (c.refusedWith) {
            EXPECT_EQ(shown, QStringList{t(c.refusedWith)});
            EXPECT_EQ(writeRequests(), 0);
        } else {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(registerOf(kFilter), QByteArray(c.filter).toInt());
        }
        d.hide();
    }
}

// An active set the instrument should not report is told, never used to choose a set: the first set
// is shown, and saving makes it the active one.
TEST_F(PressureSettings, AnActiveSetOutsideTheFiveIsReported)
{
    TFormPressureControllerForm& d = openDialog([this] { setRegister(kPidSelect, 7); });
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes().first().text, t(1311).arg(7));
    EXPECT_EQ(d.ComboBoxReglerPara->currentIndex(), 0);
    EXPECT_EQ(d.Set(0)->EditKp->text(), QStringLiteral("100"));
    save();
    EXPECT_EQ(registerOf(kPidSelect), 0);
    EXPECT_EQ(writtenWords(address, kPidAccess), std::vector<int>{0});
}

// An unknown control mode selects nothing and is hinted; saving without a choice keeps it, a choice
// writes 5 or 6.
TEST_F(PressureSettings, AnUnknownControlModeIsKeptUntilOneIsChosen)
{
    TFormPressureControllerForm& d = openDialog([this] { setRegister(kControlMode, 3); });
    EXPECT_EQ(d.cmbControlMode->currentIndex(), -1);
    EXPECT_TRUE(d.Timer1->isActive());
    d.Timer1Timer();
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_EQ(ui.shown().last().text, t(951));
    d.txtk0Pressure->setText(QStringLiteral("0.75"));
    save();
    EXPECT_EQ(writesTo(address, kControlMode), 0);
    EXPECT_EQ(registerOf(kControlMode), 3);
    openDialog([this] { setRegister(kControlMode, 3); });
    dialog->cmbControlMode->setCurrentIndex(1);
    save();
    EXPECT_EQ(registerOf(kControlMode), 6);
}

// The page's settings button asks first (with the warning the Extras page's totaliser reset gives
// too); only Yes opens the dialog for the page's instrument.
TEST_F(PressureSettings, ThePageOpensTheDialogOnYesOnly)
{
    TPressureControllerView& p = showController();
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::No);
    p.btnPressSettings->click();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes().first().text, t(795) + QLatin1Char('\n') + t(796) + QStringLiteral("\n\n") + t(193));
    EXPECT_EQ(ui.messageBoxes().first().caption, t(194));
    EXPECT_EQ(p.SettingsDialog(), nullptr);
    EXPECT_TRUE(p.btnPressSettings->isEnabled());
    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnPressSettings->click();
    TFormPressureControllerForm* opened = p.SettingsDialog();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_FALSE(p.btnPressSettings->isEnabled());
    ASSERT_TRUE(waitUntil([opened] { return !opened->JobInFlight(); }));
    EXPECT_EQ(opened->txtPControlPUnit->text(), QStringLiteral("bar"));
    opened->reject();
    // the page reads the controller again and offers its input once it has
    settlePage();
    EXPECT_TRUE(p.btnPressSettings->isEnabled());
}

// A save given while the dialog reads a set from the instrument waits for the read and is written.
TEST_F(PressureSettings, ASaveDuringASetReadIsWritten)
{
    TFormPressureControllerForm& d = openDialog();
    d.ComboBoxReglerPara->setCurrentIndex(2);
    d.ComboBoxReglerParaChange();
    ASSERT_TRUE(d.JobInFlight()) << "the set is being read";
    d.txtk0Pressure->setText(QStringLiteral("0.5"));
    d.btnSave->click();
    settleDialog();
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
    const std::vector<int> order = writeOrder();
    EXPECT_NE(std::find(order.begin(), order.end(), kK0), order.end());
    EXPECT_FLOAT_EQ(floatValue(kK0), 0.5f);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

} // namespace

namespace {

// The width the box gives its chosen item's text against the width that text needs.
bool showsChosenWhole(QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.currentText = box->currentText();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    return field.width() >= box->fontMetrics().horizontalAdvance(box->currentText());
}

// The set chooser shows which set is chosen, in German and in English: its names come from the
// instrument's read after the dialog is shown, and the box follows them.
TEST_F(PressureSettings, TheChosenSetsNameShowsWhole)
{
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        dialog.reset();
        TFormPressureControllerForm& d = openDialog();
        choose(2);
        d.layout()->activate();
        QApplication::processEvents();
        EXPECT_EQ(d.ComboBoxReglerPara->currentText(), t(810));
        EXPECT_TRUE(showsChosenWhole(d.ComboBoxReglerPara))
            << d.ComboBoxReglerPara->width() << " for " << d.ComboBoxReglerPara->currentText().toStdString();
        d.hide();
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

} // namespace
