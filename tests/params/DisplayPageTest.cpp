// The display page: the bit field of parameter 614 decoded into the page's choices and encoded back
// as tables, then against a generation-6 instrument on the simulator: the bits the page does not own
// survive Apply, the instrument restarts after the write, and a refused write is reported.

#include "PageLine.h"

#include "CDeviceContainer.h"
#include "SLanguageManager.h"
#include "TDeviceListModel.h"
#include "TParamDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

using namespace paramtest;

namespace {

const TInstrument kVireo6{"6.0.10", 6, 5, "60000005"};
constexpr int kField = 614;

struct Kind {
    bool controller;
    bool pressure;
};
constexpr Kind kMeter{false, false};
constexpr Kind kController{true, false};
constexpr Kind kPressure{true, true};

TEST(DisplayField, ChoiceListsByInstrumentKind)
{
    struct Case {
        Kind kind;
        QList<int> line1, line2, line3;
    };
    const Case cases[] = {
        {kMeter, {1093}, {906}, {1095, 1096}},
        {kController, {1093}, {1094, 906}, {1095, 1096, 607}},
        {kPressure, {1093, 1097}, {1094, 942, 906}, {1095, 1096, 607, 1093}},
    };
    for (const Case& c : cases) {
        const TParamDisplay::TLineChoices l = TParamDisplay::LineChoices(c.kind.controller, c.kind.pressure);
        EXPECT_EQ(l.line1, c.line1);
        EXPECT_EQ(l.line2, c.line2);
        EXPECT_EQ(l.line3, c.line3);
    }
}

TEST(DisplayField, DecodedIntoTheChoicesOfEachLine)
{
    struct Case {
        int value;
        Kind kind;
        int line1, line2, line3;
    };
    const Case cases[] = {
        {0x0000, kMeter, 0, 0, 0},      {0x0100, kPressure, 1, 0, 0},
        {0x0300, kPressure, 0, 0, 0}, // bits 8 and 9: no entry stands for it
        {0x0800, kPressure, 0, 1, 0},   {0x1000, kPressure, 0, 2, 0},
        {0x1800, kPressure, 0, 0, 0},   {0x1000, kController, 0, 1, 0},
        {0x0800, kController, 0, 0, 0}, {0x1000, kMeter, 0, 0, 0},
        {0x4000, kController, 0, 0, 1}, {0x8000, kController, 0, 0, 2},
        {0xC000, kPressure, 0, 0, 3},   {0xC000, kController, 0, 0, 0},
        {0x1C000, kPressure, 0, 0, 0}, // with bit 16: none
        {0x4000, kMeter, 0, 0, 1},      {0x8000, kMeter, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.value, 16).toStdString());
        EXPECT_EQ(TParamDisplay::SelectLine1(c.value), c.line1);
        EXPECT_EQ(TParamDisplay::SelectLine2(c.value, c.kind.controller, c.kind.pressure), c.line2);
        EXPECT_EQ(TParamDisplay::SelectLine3(c.value, c.kind.controller, c.kind.pressure), c.line3);
    }
}

TEST(DisplayField, EncodedWithTheOtherBitsKept)
{
    struct Case {
        int before;
        TParamDisplay::TChoices choices;
        Kind kind;
        int after;
    };
    const int foreign = 0x7FFE0000 | 0xF8; // bits outside 0 to 2 and 8 to 16
    const Case cases[] = {
        {0x0000, {false, false, 0, 0, 0}, kMeter, 0x1004},
        {foreign | 0x0307, {false, false, 0, 0, 0}, kMeter, foreign | 0x1004},
        {0x0000, {true, true, 1, 0, 1}, kController, 0x4103},
        {0x1C004, {false, false, 0, 1, 2}, kController, 0x9000},
        {0x0000, {false, false, 1, 1, 3}, kPressure, 0xC900},
        {0x0000, {false, false, 0, 1, 3}, kMeter, 0x0004}, // indexes outside the lists: cleared
        {0x1800, {false, false, 0, 2, 0}, kController, 0x0000},
        {foreign, {true, false, 0, 2, 0}, kPressure, foreign | 0x1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.before, 16).toStdString());
        EXPECT_EQ(TParamDisplay::EncodeField(c.before, c.choices, c.kind.controller, c.kind.pressure), c.after);
    }
}

class DisplayPage : public PageLine<TParamDisplay>
{
protected:
    TParamDisplay& showWith(int functions, int field)
    {
        return showPage(kVireo6, [this, functions, field] {
            setValue(kVireo6.address, OID_FunctionsSelected, QString::number(functions));
            setValue(kVireo6.address, kField, QString::number(field));
        });
    }
};

// A meter shows entry 906 on line 2; Apply sets bits 12 and 2, clears the pair of bits 8 and 9 that
// no entry stands for, keeps the foreign bits, and restarts the instrument after the write.
TEST_F(DisplayPage, AMeterWritesItsFieldAndRestarts)
{
    TParamDisplay& p = showWith(0x40, 0x90 | 0x300 | 0x1);
    EXPECT_EQ(p.ComboBoxColumn2->currentText(), SLanguageManager::getText(906));
    EXPECT_EQ(p.ComboBoxColumn1->currentIndex(), 0);
    EXPECT_TRUE(p.CheckBoxRotation->isChecked());
    EXPECT_FALSE(p.CheckBoxValue4Digits->isChecked());
    p.CheckBoxValue4Digits->click();
    EXPECT_TRUE(p.IsDirty());
    apply();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(registerValue(kField), 0x90 | 0x1000 | 0x4 | 0x2 | 0x1);
    // The device grid, refreshed after the restart, copies the active table into the access register
    // on the bus at its own pace: it may have done so by now or not.
    const std::vector<int> order = writeOrder();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 2), (std::vector<int>{kField, int(OID_Softreset)}));
    EXPECT_TRUE(order.size() == 2 ||
                std::vector<int>(order.begin() + 2, order.end()) == std::vector<int>{OID_LutAccess})
        << order.size();
    EXPECT_EQ(writtenWords(address, OID_Softreset), std::vector<int>{1});
    EXPECT_TRUE(p.CheckBoxValue4Digits->isChecked()) << "read back";
    EXPECT_FALSE(p.IsDirty());
}

// A controller with the pressure-controller function: bits 14 and 15 show entry 1093 on line 3, and
// the choices made are written as their bits.
TEST_F(DisplayPage, APressureControllerShowsAndWritesItsLines)
{
    TParamDisplay& p = showWith(0x61, 0xC000 | 0x4);
    EXPECT_EQ(p.ComboBoxColumn3->currentText(), SLanguageManager::getText(1093));
    EXPECT_EQ(p.ComboBoxColumn1->count(), 2);
    p.ComboBoxColumn1->setCurrentIndex(1);
    p.ComboBoxColumn2->setCurrentIndex(1);
    p.ComboBoxColumn3->setCurrentIndex(2);
    apply();
    EXPECT_EQ(registerValue(kField), 0x0100 | 0x0800 | 0x8000);
    EXPECT_EQ(p.ComboBoxColumn3->currentText(), SLanguageManager::getText(607));
}

// The instrument refuses the field: told, no restart, the page stays dirty.
TEST_F(DisplayPage, ARefusedFieldIsReportedWithoutRestart)
{
    TParamDisplay& p = showWith(0x41, 0);
    injectException(address, kField, -1);
    p.CheckBoxRotation->click();
    apply();
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(writtenWords(address, OID_Softreset), std::vector<int>{});
    EXPECT_TRUE(p.IsDirty());
}

// Another instrument chosen whose field the instrument refuses to give: the page is told so once,
// shows nothing of the instrument it showed before, and offers no Apply: pressing it anyway writes
// to neither instrument and tells nothing more. Once the field is read the page shows it again.
TEST_F(DisplayPage, AFailedReadShowsNothingOfTheInstrumentBeforeAndOffersNoApply)
{
    const TInstrument other{"6.0.10", 6, 7, "60000007"};
    address = kVireo6.address;
    start({kVireo6, other}, [this, other] {
        setValue(kVireo6.address, OID_FunctionsSelected, QStringLiteral("97"));
        setValue(kVireo6.address, kField, QString::number(0xC000 | 0x0100 | 0x2 | 0x1));
        setValue(other.address, OID_FunctionsSelected, QStringLiteral("65"));
        setValue(other.address, kField, QStringLiteral("0"));
    });
    const auto choose = [this](const char* serial) {
        const int row = window->DeviceList->rowOf(QLatin1String(serial));
        ASSERT_GE(row, 0);
        showParameterTab(row);
        ASSERT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), QLatin1String(serial));
    };
    choose(kVireo6.serial);
    page = std::make_unique<TParamDisplay>(frame()->PanelFrameContainer, frame()->PageHost());
    readAgain();
    TParamDisplay& p = *page;
    ASSERT_TRUE(p.CheckBoxRotation->isChecked());
    ASSERT_EQ(p.ComboBoxColumn3->currentText(), SLanguageManager::getText(1093));

    injectException(other.address, kField, 3);
    choose(other.serial);
    ui.clear();
    p.ReadFromDevice();
    settlePage();
    EXPECT_EQ(ui.messageBoxes().size(), 1) << "the refusal is told";
    EXPECT_EQ(p.DeviceName(), QLatin1String(other.serial));
    EXPECT_FALSE(p.FieldShown());
    EXPECT_FALSE(p.CheckBoxRotation->isChecked());
    EXPECT_FALSE(p.CheckBoxValue4Digits->isChecked());
    for (QComboBox* combo : {p.ComboBoxColumn1, p.ComboBoxColumn2, p.ComboBoxColumn3})
        EXPECT_EQ(combo->currentIndex(), -1) << combo->objectName().toStdString();
    EXPECT_FALSE(p.GroupBoxMain->isEnabled());

    p.SetDirty();
    p.Timer2Timer();
    EXPECT_FALSE(p.BtnApply->isEnabled()) << "no Apply is offered";
    ui.clear();
    line->simulator().clearLog();
    p.BtnApplyClick();
    settlePage();
    EXPECT_EQ(writeRequests(), 0);
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();

    line->simulator().clearFaults();
    readAgain();
    EXPECT_TRUE(p.FieldShown());
    EXPECT_TRUE(p.GroupBoxMain->isEnabled());
    EXPECT_FALSE(p.CheckBoxRotation->isChecked());
    EXPECT_EQ(p.ComboBoxColumn2->count(), 2) << "the choices of a controller without pressure function";
    EXPECT_EQ(p.ComboBoxColumn2->currentIndex(), 0);
}

// Entering a line's list highlights that line in the picture; leaving shows the plain display.
TEST_F(DisplayPage, ThePictureFollowsTheFocusedLine)
{
    TParamDisplay& p = showWith(0x41, 0);
    p.ComboBoxColumnEnter(2);
    EXPECT_EQ(p.ShownPicture(), 2);
    EXPECT_NE(TParamDisplay::DisplayPicture(2).toImage(), TParamDisplay::DisplayPicture(0).toImage());
    p.ComboBoxColumn1Exit();
    EXPECT_EQ(p.ShownPicture(), 0);
}

// The frame's display button makes and shows this page for an instrument with the display function.
TEST_F(DisplayPage, TheFramesButtonShowsThePage)
{
    start({kVireo6}, [this] { setValue(kVireo6.address, OID_FunctionsSelected, QStringLiteral("65")); });
    showParameterTab();
    frame()->PageControl1->setCurrentWidget(frame()->PageParameter2);
    ASSERT_TRUE(frame()->ButtonDisplay->isEnabled());
    frame()->ButtonDisplay->click();
    auto* shown = dynamic_cast<TParamDisplay*>(frame()->Page(TAG_DISPLAY));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(waitUntil([shown] { return !shown->JobInFlight(); }));
    EXPECT_FALSE(shown->isHidden());
    EXPECT_EQ(shown->ComboBoxColumn2->count(), 2) << "a controller without pressure function";
}

} // namespace
