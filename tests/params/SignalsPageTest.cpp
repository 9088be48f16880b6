// The signals page against a Vireo instrument on the simulator, through the program's wiring: the
// signal ranges mapped from and to the instrument's kind, flag and type code letter, the order of
// Apply's writes, a control mode without a list entry kept, the power-up set-point held within the
// range, what each set of functions shows, and the instrument refusing or not answering.

#include "OptionPageLine.h"

#include "SLanguageManager.h"
#include "SimRegisters.h"
#include "TParamSignalView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace paramtest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Functions of parameter 45: the flow controller and the pressure controller.
constexpr const char* kController = "1";
constexpr const char* kPressure = "32";
constexpr const char* kNone = "0";

class SignalsPage : public OptionPageLine
{
protected:
    TParamSignalView* showPage(const char* functions = kController, const QMap<int, QString>& more = {})
    {
        start({{"5.4.15", 5, kAddress, "50000003"}}, [&] {
            QMap<int, QString> values = {{OID_FunctionsSelected, QLatin1String(functions)},
                                         {OID_FlowEinheit, "ln/min"},
                                         {OID_FlowRange, "50"},
                                         {OID_TypeCode2, "XYZW"},
                                         {OID_AnalogSignalOut, "1"},
                                         {OID_VoltageOutActive, "0"},
                                         {OID_AnalogSignalIn, "3"},
                                         {OID_VoltageInActive, "1"},
                                         {OID_ControlMode, "1"},
                                         {OID_PowerUp, "1"},
                                         {OID_PowerUpSetpoint, "10"},
                                         {OID_Cutoff, "0.5"},
                                         {OID_LutSelect, "2"},
                                         {OID_LutAccess, "2"}};
            for (auto it = more.begin(); it != more.end(); ++it)
                values[it.key()] = it.value();
            for (auto it = values.begin(); it != values.end(); ++it)
                setValue(kAddress, it.key(), it.value());
        });
        return showWithButton<TParamSignalView>(&TParameterFrame::BtnSignale, TAG_SIGNALS);
    }

    // What the instrument holds now (read on the simulator, not through the program).
    const TRegisterSetMb& registerOf(int id) const
    {
        const TRegisterSetMb* r = testsupport::findRegister(instruments.at(kAddress), id);
        EXPECT_NE(r, nullptr) << id;
        static const TRegisterSetMb none;
        return r ? *r : none;
    }
    double registerFloat(int id) const
    {
        const TRegisterSetMb& r = registerOf(id);
        if (r.castType == CAST_FLOAT32 || r.castType == CAST_FLOAT32_B)
            return testsupport::floatAt(line->simulator(), kAddress, r.registerAddress);
        return line->simulator().registerValue(kAddress, r.registerAddress);
    }
    QString registerText(int id) const
    {
        const TRegisterSetMb& r = registerOf(id);
        QString text;
        for (uint16_t w : line->simulator().registerValues(kAddress, r.registerAddress, r.registerCount))
            for (int b : {w >> 8, w & 0xff})
                if (b != 0)
                    text += QChar(b);
        return text;
    }

    int writesBesidesTableSelection() const
    {
        int n = 0;
        for (const sim::LoggedRequest& q : line->simulator().requestLog())
            if ((q.function == 6 || q.function == 16) && q.reg != reg(q.address, OID_LutAccess))
                ++n;
        return n;
    }

    void click(TParamSignalView* page, QButtonGroup* group, int entry)
    {
        QAbstractButton* b = group->button(entry);
        ASSERT_NE(b, nullptr) << entry;
        b->click();
        settlePage(page);
    }
};

TEST(SignalRanges, KindAndFlagMapToAnEntryAndBack)
{
    struct Case {
        int kind, flag, entry;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {4, 0, 1}, {5, 0, 7}, {9, 0, 0}, {-1, 0, 0},
                          {0, 1, 2}, {1, 1, 3}, {2, 1, 3}, {3, 1, 4}, {4, 1, 5}, {5, 1, 6}, {9, 1, 2}, {0, 7, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(TParamSignalView::EntryOf(c.kind, c.flag), c.entry) << c.kind << "/" << c.flag;
    // every entry written is read back as itself
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(TParamSignalView::EntryOf(TParamSignalView::Ranges[e].kind, TParamSignalView::Ranges[e].flag), e);
    // control modes: a value without an entry has none, an entry outside the table is mode 0
    const int modes[10] = {0, 1, 2, 10, 20, 21, 22, 23, 5, 6};
    for (int e = 0; e < 10; ++e) {
        EXPECT_EQ(TParamSignalView::ModeEntryOf(modes[e]), e);
        EXPECT_EQ(TParamSignalView::ModeOfEntry(e), modes[e]);
    }
    EXPECT_EQ(TParamSignalView::ModeEntryOf(3), -1);
    EXPECT_EQ(TParamSignalView::ModeOfEntry(10), 0);
    // generation 3: the unit of a type code letter
    EXPECT_EQ(TParamSignalView::UnitOfLetter('F'), "10 V");
    EXPECT_EQ(TParamSignalView::UnitOfLetter('E'), "5 V");
    EXPECT_EQ(TParamSignalView::UnitOfLetter('D'), "5 V");
    EXPECT_EQ(TParamSignalView::UnitOfLetter('C'), "20 mA");
    EXPECT_EQ(TParamSignalView::UnitOfLetter(' '), "20 mA");
}

TEST_F(SignalsPage, ShowsTheInstrumentsSignals)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    ASSERT_TRUE(page->ValuesRead());
    EXPECT_EQ(page->OutputButtons->buttons().size(), 8);
    EXPECT_EQ(page->SelectedOutput(), 1); // 4..20 mA
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(page->SelectedInput(), 4); // 0..10 V
    EXPECT_EQ(page->ModusBox->currentIndex(), 1);
    EXPECT_TRUE(page->PowerUpSet->isChecked());
    EXPECT_TRUE(page->PowerUpVal->isEnabled());
    EXPECT_EQ(page->PowerUpVal->text(), "10");
    EXPECT_EQ(page->CutOff->text(), "0.5");
    EXPECT_EQ(page->CutLabel->text(), "ln/min");
    EXPECT_FALSE(page->ModusGroup->isHidden());
    EXPECT_FALSE(page->Sollwertvorgabe->isHidden());
    EXPECT_TRUE(page->GroupBoxUserOutput->isHidden());
    EXPECT_FALSE(page->IsDirty());
    // of the base's parts the page shows neither the description nor the Expert box
    EXPECT_TRUE(page->LabelDescription->isHidden());
    EXPECT_TRUE(page->CheckExpert->isHidden());
}

// The two user range groups take their captions from texts of their own in the language in use.
TEST_F(SignalsPage, TheUserRangeCaptionsFollowTheLanguage)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    const struct {
        const char* language;
        const char* output;
        const char* input;
    } cases[] = {{"EN", "User-defined output range", "User-defined set-point range"},
                 {"DE", "Benutzerspezifische Messwertausgabe", "Benutzerspezifische Sollwertvorgabe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SLanguageManager::setLanguage(QLatin1String(c.language));
        page->SetLanguageTexts();
        EXPECT_EQ(page->GroupBoxUserOutput->title(), QString::fromUtf8(c.output));
        EXPECT_EQ(page->GroupBoxUserInput->title(), QString::fromUtf8(c.input));
    }
}

TEST_F(SignalsPage, EachRangeEntryIsWrittenAsKindFlagAndLetter)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    for (int e = 0; e < 6; ++e) {
        SCOPED_TRACE(e);
        click(page, page->OutputButtons, e);
        ui.setDefaultAnswer(platform::MsgAnswer::Yes);
        apply(page);
        const TSignalRange& r = TParamSignalView::Ranges[e];
        EXPECT_EQ(floatOf(OID_AnalogSignalOut), r.kind);
        EXPECT_EQ(floatOf(OID_VoltageOutActive), r.flag);
        EXPECT_EQ(textOf(OID_TypeCode2).left(2), QString(QLatin1Char(r.letter)) + "F");
        // read again after Apply: the same entry
        EXPECT_EQ(page->SelectedOutput(), e);
    }
}

TEST_F(SignalsPage, UserCurrentRangeIsWrittenBeforeItsKindAndLetter)
{
    // the output is a voltage before, so that every value of the current range changes
    TParamSignalView* page = showPage(
        kController, {{OID_CurrentOutUserMin, "2"}, {OID_CurrentOutUserMax, "18"}, {OID_VoltageOutActive, "1"}});
    ASSERT_NE(page, nullptr) << "the page did not show";
    click(page, page->OutputButtons, 7);
    ASSERT_FALSE(page->GroupBoxUserOutput->isHidden());
    EXPECT_EQ(page->EditOutputMin->text(), "2");
    EXPECT_EQ(page->EditOutputMax->text(), "18");
    page->EditOutputMax->setText("16");
    page->EditOutputMin->setText("3");
    apply(page);
    std::vector<int> ids = writtenIds();
    const std::vector<int> output = {OID_CurrentOutUserMax, OID_CurrentOutUserMin, OID_AnalogSignalOut,
                                     OID_VoltageOutActive, OID_TypeCode2};
    std::vector<int> seen;
    for (int id : ids)
        if (std::find(output.begin(), output.end(), id) != output.end() && seen.size() < output.size())
            seen.push_back(id);
    EXPECT_EQ(seen, output);
    EXPECT_EQ(floatOf(OID_CurrentOutUserMax), 16.0);
    EXPECT_EQ(floatOf(OID_AnalogSignalOut), 5.0);
    EXPECT_EQ(textOf(OID_TypeCode2).left(1), "K");
    // the page's whole write order: table access, output, set-point, power-up, mode, cut-off
    const std::vector<int> order = {OID_LutAccess, OID_AnalogSignalOut, OID_AnalogSignalIn, OID_PowerUpSetpoint,
                                    OID_PowerUp,   OID_ControlMode,     OID_Cutoff};
    std::vector<int> firsts;
    for (int id : ids)
        if (std::find(order.begin(), order.end(), id) != order.end() &&
            std::find(firsts.begin(), firsts.end(), id) == firsts.end())
            firsts.push_back(id);
    std::vector<int> expected;
    for (int id : order)
        if (std::find(firsts.begin(), firsts.end(), id) != firsts.end())
            expected.push_back(id);
    EXPECT_EQ(firsts, expected);
}

TEST_F(SignalsPage, AnEmptyUserRangeIsRefused)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    click(page, page->OutputButtons, 6);
    page->EditOutputMin->clear();
    apply(page);
    EXPECT_TRUE(writtenIds().empty());
    EXPECT_EQ(balloons(), QStringList({t(103) + " | " + t(661)}));
    EXPECT_EQ(page->MarkedControl(), page->EditOutputMin);

    // with both limits empty both turn red, the balloon stands at the upper one, and both are white
    // again when it closes
    page->EditOutputMax->clear();
    page->BalloonClosed();
    ui.clear();
    apply(page);
    EXPECT_TRUE(writtenIds().empty());
    EXPECT_EQ(page->MarkedControl(), page->EditOutputMax);
    for (QLineEdit* edit : {page->EditOutputMin, page->EditOutputMax})
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::red)) << edit->objectName().toStdString();
    page->BalloonClosed();
    for (QLineEdit* edit : {page->EditOutputMin, page->EditOutputMax})
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white)) << edit->objectName().toStdString();
}

TEST_F(SignalsPage, AControlModeWithoutAnEntryIsKept)
{
    TParamSignalView* page = showPage(kController, {{OID_ControlMode, "3"}});
    ASSERT_NE(page, nullptr) << "the page did not show";
    EXPECT_EQ(page->ModusBox->currentIndex(), -1);
    page->CutOff->setText("0.7");
    apply(page);
    EXPECT_EQ(floatOf(OID_ControlMode), 3.0);
    EXPECT_NEAR(floatOf(OID_Cutoff), 0.7, 1e-6);
}

TEST_F(SignalsPage, WhatTheFunctionsShow)
{
    struct Case {
        const char* functions;
        bool setpoint, mode;
        QString caption;
    };
    const QList<Case> cases = {
        {kController, true, true, t(672)}, {kPressure, true, false, t(1101)}, {kNone, false, false, t(672)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.functions);
        TParamSignalView* page = showPage(c.functions);
        ASSERT_NE(page, nullptr) << "the page did not show";
        EXPECT_EQ(!page->Sollwertvorgabe->isHidden(), c.setpoint);
        EXPECT_EQ(!page->ModusGroup->isHidden(), c.mode);
        EXPECT_EQ(!page->Aufstartwert->isHidden(), c.mode);
        EXPECT_EQ(page->Sollwertvorgabe->title(), c.caption);
        // every value the page may write is changed, so that none is skipped as already held
        if (c.setpoint)
            click(page, page->InputButtons, 0);
        if (c.mode) {
            page->ModusBox->setCurrentIndex(2);
            page->ModusBoxSelect();
            page->PowerUpSet->click();
        }
        apply(page);
        for (int id : {int(OID_AnalogSignalIn), int(OID_ControlMode), int(OID_PowerUp)})
            EXPECT_EQ(wasWritten(id), c.setpoint && (id == OID_AnalogSignalIn || c.mode)) << id;
    }
}

TEST_F(SignalsPage, PressureModeWithoutThePressureFunctionIsWarned)
{
    TParamSignalView* page = showPage(kController, {{OID_ControlMode, "5"}});
    ASSERT_NE(page, nullptr) << "the page did not show";
    EXPECT_EQ(page->ModusBox->currentIndex(), 8);
    EXPECT_EQ(page->ControlModeValue(), 5);
    EXPECT_EQ(balloons().value(0), t(91) + " | " + t(992));
}

TEST_F(SignalsPage, PowerUpSetpointIsHeldWithinTheRange)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    const QList<QPair<QString, QString>> cases = {{"80", "50"}, {"-5", "0"}, {"20", "20"}, {"50", "50"}};
    for (const auto& c : cases) {
        page->PowerUpVal->setText(c.first);
        EXPECT_EQ(page->PowerUpVal->text(), c.second) << c.first.toStdString();
    }
    EXPECT_TRUE(page->IsDirty());

    // a value above the range becomes the range as the instrument gives it, every digit of it
    page = showPage(kController, {{OID_FlowRange, "0.001234"}, {OID_PowerUpSetpoint, "0.001"}});
    ASSERT_NE(page, nullptr) << "the page did not show";
    page->PowerUpVal->setText(QStringLiteral("1"));
    EXPECT_EQ(page->PowerUpVal->text(), QStringLiteral("0.001234"));
}

TEST_F(SignalsPage, NoAnswerToTheQuestionWritesNothing)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    click(page, page->OutputButtons, 0);
    ui.setDefaultAnswer(platform::MsgAnswer::No);
    apply(page);
    EXPECT_TRUE(writtenIds().empty());
    EXPECT_TRUE(page->IsDirty());
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(921) + "\n" + t(922) + "\n\n" + t(193));
}

TEST_F(SignalsPage, TheInstrumentRefusingAWriteStopsApply)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    click(page, page->OutputButtons, 0);
    injectException(kAddress, OID_AnalogSignalOut, 16);
    injectException(kAddress, OID_AnalogSignalOut, 6);
    apply(page);
    EXPECT_TRUE(ui.texts().contains(t(1179).arg(int(OID_AnalogSignalOut)) + " " + t(827).arg(2)))
        << ui.texts().join("; ").toStdString();
    EXPECT_FALSE(wasWritten(OID_Cutoff));
    EXPECT_TRUE(page->IsDirty());
}

TEST_F(SignalsPage, AFailedReadIsNeverWrittenBack)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    injectException(kAddress, OID_Cutoff, 3);
    onBus([&] { CDeviceContainer::getInstance()->getActiveDevice()->invalidateCachedValues(); });
    page->ReadFromDevice();
    settlePage(page);
    ASSERT_FALSE(page->ValuesRead());
    EXPECT_EQ(ui.texts().value(0), t(1178).arg(int(OID_Cutoff)) + " " + t(827).arg(2));
    // no Apply is offered, and one asked for all the same writes nothing
    page->SetDirty();
    page->Timer2Timer();
    EXPECT_FALSE(page->BtnApply->isEnabled());
    ui.clear();
    apply(page);
    EXPECT_TRUE(writtenIds().empty());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("; ").toStdString();
}

// Undo has a caption of its own and is offered only after an Apply of the page. It puts back what
// that Apply changed and nothing else: live values that moved meanwhile (the totaliser, the
// set-point), the functions, the table selection, the range and the unit are not written; the
// instrument is restarted after the values.
TEST_F(SignalsPage, UndoPutsBackOnlyWhatApplyChanged)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    EXPECT_EQ(page->BtnUndo->text(), t(1398));
    EXPECT_NE(page->BtnUndo->text(), page->BtnApply->text());
    EXPECT_FALSE(page->BtnUndo->isEnabled()) << "offered before any Apply";

    click(page, page->OutputButtons, 0); // 0..20 mA
    page->CutOff->setText("0.7");
    ui.setDefaultAnswer(platform::MsgAnswer::Yes);
    apply(page);
    ASSERT_TRUE(ui.messageBoxes().size() == 1) << ui.texts().join("; ").toStdString();
    EXPECT_EQ(floatOf(OID_AnalogSignalOut), 0.0);
    EXPECT_EQ(textOf(OID_TypeCode2), "CFZW");
    EXPECT_TRUE(page->BtnUndo->isEnabled());

    // what moves on the instrument meanwhile is not the Apply's
    setValue(kAddress, OID_Totalisator, "2000.5");
    setValue(kAddress, OID_FlowSoll, "80");
    line->simulator().clearLog();
    ui.clear();
    page->BtnUndo->click();
    settlePage(page);
    // the Undo's writes end with the restart; the page reads what the instrument holds before it,
    // its table access set to the selected table (2) as every read of the page sets it
    std::vector<int> written = writtenIds();
    const auto reset = std::find(written.begin(), written.end(), int(OID_Softreset));
    ASSERT_NE(reset, written.end());
    EXPECT_EQ(std::count(written.begin(), written.end(), int(OID_Softreset)), 1);
    written.erase(reset + 1, written.end());
    written.erase(std::remove(written.begin(), written.end(), int(OID_LutAccess)), written.end());
    EXPECT_EQ(registerFloat(OID_LutAccess), 2.0);
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    const std::vector<int> expected = {OID_TypeCode2, OID_AnalogSignalOut, OID_Cutoff, OID_Softreset};
    std::vector<int> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(written, sortedExpected);
    // the values come back, the restart last
    EXPECT_EQ(registerFloat(OID_AnalogSignalOut), 1.0);
    EXPECT_NEAR(registerFloat(OID_Cutoff), 0.5, 1e-6);
    EXPECT_EQ(registerText(OID_TypeCode2), "XYZW");
    EXPECT_NEAR(registerFloat(OID_Totalisator), 2000.5, 1e-3);
    EXPECT_EQ(registerFloat(OID_FlowSoll), 80.0);
    EXPECT_FALSE(page->BtnUndo->isEnabled()) << "offered again after it was done";
}

// After Undo the page shows what the instrument holds again, however long the restart that follows
// the Undo's writes keeps the instrument silent (its bootloader listens first, here for longer than
// the program waits after the restart): no failure is told and nothing of the Apply stays. Until
// the values are read back the page shows none of them and takes no input.
TEST_F(SignalsPage, UndoShowsTheValuesPutBackThoughTheInstrumentRestarts)
{
    TParamSignalView* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    sim::BootloaderOptions slowRestart;
    slowRestart.listenMs = 30000;
    line->simulator().setBootloader(slowRestart);
    click(page, page->OutputButtons, 0); // 0..20 mA
    page->CutOff->setText("0.7");
    ui.setDefaultAnswer(platform::MsgAnswer::Yes);
    apply(page);
    ASSERT_EQ(page->CutOff->text(), "0.7");
    ASSERT_EQ(page->SelectedOutput(), 0);
    ui.clear();

    page->BtnUndo->click();
    // until the values put back are read, the page shows none and takes no input
    EXPECT_TRUE(page->CutOff->text().isEmpty()) << page->CutOff->text().toStdString();
    EXPECT_EQ(page->SelectedOutput(), -1);
    EXPECT_FALSE(page->CutOff->isEnabled());
    EXPECT_FALSE(page->OutputButtons->button(0)->isEnabled());
    page->SetDirty();
    page->Timer2Timer();
    EXPECT_FALSE(page->BtnApply->isEnabled());
    settlePage(page);
    // The polling meets the silent instrument after the Undo and may drop it from the list, which
    // is the polling's to tell; the page tells nothing.
    QStringList told = ui.texts();
    told.erase(std::remove_if(told.begin(), told.end(),
                              [](const QString& text) { return text.trimmed().endsWith(t(116).trimmed()); }),
               told.end());
    EXPECT_TRUE(told.isEmpty()) << told.join("; ").toStdString();
    EXPECT_NEAR(registerFloat(OID_Cutoff), 0.5, 1e-6);
    EXPECT_EQ(page->CutOff->text(), "0.5");
    EXPECT_EQ(page->SelectedOutput(), 1) << "4..20 mA, as the instrument holds it again";
    EXPECT_TRUE(page->ValuesRead());
    EXPECT_FALSE(page->IsDirty());
    EXPECT_TRUE(page->CutOff->isEnabled());
}

// Undo belongs to the instrument the Apply went to: with another instrument chosen it is not
// offered, a click anyway says so and sends nothing to either instrument; back on the first one it
// puts its values back there and only there.
TEST_F(SignalsPage, UndoActsOnlyOnTheInstrumentItsApplyWentTo)
{
    const uint8_t other = 5;
    start({{"5.4.15", 5, kAddress, "50000003"}, {"5.4.15", 5, other, "50000005"}}, [&] {
        for (uint8_t a : {kAddress, other}) {
            setValue(a, OID_FunctionsSelected, kController);
            setValue(a, OID_Cutoff, "0.5");
            setValue(a, OID_LutSelect, "2");
            setValue(a, OID_LutAccess, "2");
        }
    });
    auto rowOf = [&](const QString& name) {
        const QStringList names = listedNames();
        return int(names.indexOf(name));
    };
    showParameterTab(rowOf("50000003"));
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
    frame()->BtnSignale->click();
    auto* page = dynamic_cast<TParamSignalView*>(frame()->Page(TAG_SIGNALS));
    ASSERT_NE(page, nullptr);
    settlePage(page);
    ASSERT_EQ(page->DeviceName(), "50000003");
    page->CutOff->setText("0.7");
    ui.setDefaultAnswer(platform::MsgAnswer::Yes);
    apply(page);
    ASSERT_TRUE(page->BtnUndo->isEnabled());

    showParameterTab(rowOf("50000005"));
    settlePage(page);
    ASSERT_EQ(page->DeviceName(), "50000005");
    EXPECT_FALSE(page->BtnUndo->isEnabled());
    line->simulator().clearLog();
    ui.clear();
    page->BtnUndoClick();
    settlePage(page);
    // (the polling keeps each instrument's table selection; nothing else is written)
    EXPECT_EQ(writesBesidesTableSelection(), 0) << "written although nothing of this instrument was applied";
    EXPECT_EQ(ui.texts(), QStringList({t(1025).arg("50000005")}));

    showParameterTab(rowOf("50000003"));
    settlePage(page);
    ASSERT_TRUE(page->BtnUndo->isEnabled());
    line->simulator().clearLog();
    page->BtnUndo->click();
    settlePage(page);
    for (const sim::LoggedRequest& q : line->simulator().requestLog()) {
        if ((q.function == 6 || q.function == 16) && q.reg != reg(q.address, OID_LutAccess)) {
            EXPECT_EQ(q.address, kAddress) << "register " << q.reg;
        }
    }
    EXPECT_NEAR(registerFloat(OID_Cutoff), 0.5, 1e-6);
}

} // namespace
