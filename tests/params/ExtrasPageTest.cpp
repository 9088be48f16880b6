// The extras page: the function word rebuilt from the boxes with its other bits kept, then against
// instruments on the simulator: the names (their length check and the blank the instrument keeps),
// the function word's writes and warnings, the second totaliser and its reset, what older firmware
// shows, and a refused write.

#include "PageLine.h"

#include "SLanguageManager.h"
#include "TDocParamDump.h"
#include "TPageRules.h"
#include "TParamExtrasView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace paramtest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

const TInstrument kVireo6{"6.0.10", 6, 5, "60000005"};
const TInstrument kVireo4Old{"4.3.10", 4, 3, "40000003"};
constexpr int kFunctions = 45;
constexpr int kGasName = 35;
constexpr int kTotalisatorN = 125;

TEST(ExtrasFunctionWord, BoxesReplaceTheirBitsOnly)
{
    using B = TParamExtrasView::TFunctionBoxes;
    struct Case {
        int read;
        B boxes;
        bool generation6;
        int word;
    };
    const Case cases[] = {
        {0x100, B{}, false, 0x100},
        {0x13F, B{true, false, false, false, false, false, false}, false, 0x101},
        {0x000, B{true, true, true, true, true, true, true}, true, 0x7F},
        {0x040, B{}, false, 0x040}, // bit 6 is the generation 6's only
        {0x040, B{}, true, 0x000},
        {0xFF80, B{false, true, false, false, false, false, false}, true, 0xFF82},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TParamExtrasView::FunctionWord(c.read, c.boxes, c.generation6), c.word) << std::hex << c.read;
}

class ExtrasPage : public PageLine<TParamExtrasView>
{
protected:
    TParamExtrasView& showWith(const TInstrument& instrument, int functions)
    {
        return showPage(instrument, [this, instrument, functions] {
            setValue(instrument.address, OID_FunctionsSelected, QString::number(functions));
        });
    }
    QString storedText(int id)
    {
        QString text;
        onBus([&] {
            text = CDeviceContainer::getInstance()
                       ->getDeviceByName(page->DeviceName())
                       ->getValueAsString(static_cast<enumOrderID>(id), kReport);
        });
        return text;
    }
};

// The gas name is written with one blank appended, and applying again does not add another.
TEST_F(ExtrasPage, TheGasNameDoesNotGrowWithEachApply)
{
    TParamExtrasView& p = showWith(kVireo6, 0x03);
    EXPECT_EQ(p.txtLongGas->text(), QStringLiteral("Nitrogen"));
    p.txtLongGas->setText(QStringLiteral("Argon"));
    apply();
    EXPECT_EQ(storedText(kGasName), QStringLiteral("Argon "));
    EXPECT_EQ(p.txtLongGas->text(), QStringLiteral("Argon"));
    for (int i = 0; i < 2; ++i)
        apply();
    EXPECT_EQ(storedText(kGasName), QStringLiteral("Argon "));
    EXPECT_EQ(p.txtLongGas->text(), QStringLiteral("Argon"));
}

TEST_F(ExtrasPage, NamesLongerThanFiftyCharactersAreRefused)
{
    struct Case {
        int gasLength, tagLength;
        bool refused;
        bool atGas;
    };
    const Case cases[] = {{50, 10, false, false}, {51, 10, true, true}, {10, 51, true, false}, {10, 50, false, false}};
    TParamExtrasView& p = showWith(kVireo6, 0x03);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gasLength) + "/" + std::to_string(c.tagLength));
        p.txtLongGas->setText(QString(c.gasLength, QLatin1Char('g')));
        p.txtMessstellenbezeichnung->setText(QString(c.tagLength, QLatin1Char('t')));
        apply();
        if (c.refused) {
            EXPECT_EQ(balloons(), QStringList{SLanguageManager::getText(769)});
            EXPECT_EQ(p.MarkedControl(), c.atGas ? p.txtLongGas : p.txtMessstellenbezeichnung);
            EXPECT_EQ(writeRequests(), 0);
            p.BalloonClosed();
        } else {
            EXPECT_TRUE(balloons().isEmpty());
            EXPECT_EQ(writesTo(address, kGasName), 1);
            EXPECT_EQ(writesTo(address, 41), 1);
        }
        line->simulator().clearLog();
        ui.clear();
    }
}

// A function word with bits above the boxes keeps them; dropping the pressure controller of a
// controller that had it is told first.
TEST_F(ExtrasPage, TheFunctionWordKeepsItsOtherBits)
{
    TParamExtrasView& p = showWith(kVireo6, 0x123);
    EXPECT_TRUE(p.chkFRegler->isChecked());
    EXPECT_TRUE(p.chkFTot->isChecked());
    EXPECT_TRUE(p.chkFPControl->isChecked());
    EXPECT_FALSE(p.CheckBoxDisplay->isChecked());
    EXPECT_FALSE(p.CheckBoxDisplay->isHidden());
    p.chkFPControl->click();
    p.chkFTot->click();
    apply();
    EXPECT_EQ(ui.texts(), QStringList{SLanguageManager::getText(990) + '\n' + SLanguageManager::getText(991)});
    EXPECT_EQ(registerValue(kFunctions), 0x101);
    EXPECT_FALSE(p.chkFPControl->isChecked()) << "read back";
}

// Both negative-flow functions: a warning at the box clicked last, both stay checked and are written.
TEST_F(ExtrasPage, BothNegativeFlowFunctionsAreWarnedOfAndWritten)
{
    TParamExtrasView& p = showWith(kVireo6, 0x04);
    p.chkFNegFlow->click();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.shown().first().text.startsWith(SLanguageManager::getText(943)));
    EXPECT_TRUE(p.chkFNegDet->isChecked() && p.chkFNegFlow->isChecked());
    ui.clear();
    p.chkFNegDet->click();
    p.chkFNegDet->click();
    EXPECT_EQ(balloons(), QStringList{SLanguageManager::getText(933)});
    apply();
    EXPECT_EQ(registerValue(kFunctions), 0x0C);
}

// The second totaliser's reset asks first: "No" unchecks it and writes the rest, "Yes" resets it.
TEST_F(ExtrasPage, TheSecondTotaliserIsResetOnlyWhenConfirmed)
{
    struct Case {
        platform::MsgAnswer answer;
        int resets;
    };
    const Case cases[] = {{platform::MsgAnswer::No, 0}, {platform::MsgAnswer::Yes, 1}};
    TParamExtrasView& p = showWith(kVireo6, 0x03);
    EXPECT_EQ(p.txt2ndTot->text().left(5), QStringLiteral("98765"));
    for (const Case& c : cases) {
        p.CheckBoxTotalisatorRueckstellbar->click();
        p.txtMessstellenbezeichnung->setText(QStringLiteral("Line %1").arg(c.resets));
        ui.queueAnswer(c.answer);
        apply();
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.messageBoxes().first().text,
                  t(924) + QLatin1Char('\n') + t(796) + QStringLiteral("\n\n") + t(193));
        EXPECT_EQ(writesTo(address, kTotalisatorN), c.resets);
        EXPECT_EQ(storedText(41).trimmed(), QStringLiteral("Line %1").arg(c.resets));
        EXPECT_FALSE(p.CheckBoxTotalisatorRueckstellbar->isChecked());
        line->simulator().clearLog();
        ui.clear();
    }
    EXPECT_EQ(p.txt2ndTot->text(), QStringLiteral("0"));
}

// Firmware 4.3.10: the Profibus box but no pressure-controller box, the names shown disabled, and the
// second totaliser from parameter 26.
TEST_F(ExtrasPage, OlderFirmware)
{
    TParamExtrasView& p = showWith(kVireo4Old, 0x03);
    EXPECT_FALSE(p.chkFProfibus->isHidden());
    EXPECT_TRUE(p.chkFPControl->isHidden());
    EXPECT_FALSE(p.txtLongGas->isEnabled());
    EXPECT_FALSE(p.txtMessstellenbezeichnung->isEnabled());
    EXPECT_TRUE(p.CheckBoxDisplay->isHidden());
    EXPECT_EQ(p.txt2ndTot->text().left(4), QStringLiteral("1234"));
    EXPECT_EQ(p.LabelUnit->text(), QStringLiteral("[ln]"));
}

// Firmware 4.10.00 is newer than 4.3.15, part by part as numbers: the names are editable, the
// pressure-controller box shows and the second totaliser comes from parameter 125 (as a text
// comparison would have it, all three the other way), and the tag name dialog's rule agrees.
TEST_F(ExtrasPage, FirmwareFourTenIsNewerThanFourThree)
{
    const TInstrument later{"4.4.12", 4, 3, "40000003"};
    TParamExtrasView& p = showWith(later, 0x03);
    setValue(address, OID_SoftwareVersion, QString::number(0x04A0));
    setValue(address, 26, QStringLiteral("26"));
    setValue(address, 125, QStringLiteral("125"));
    onBus([this] {
        CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(page->DeviceName());
        for (int id : {int(OID_SoftwareVersion), 26, 125})
            device->getParamStore()->SetValue(QString(), id);
    });
    page->ReadFromDevice();
    settlePage();
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_TRUE(p.txtMessstellenbezeichnung->isEnabled());
    EXPECT_TRUE(p.txtLongGas->isEnabled());
    EXPECT_FALSE(p.chkFPControl->isHidden());
    EXPECT_FALSE(p.chkFProfibus->isHidden());
    EXPECT_EQ(p.txt2ndTot->text().left(3), QStringLiteral("125"));
    EXPECT_TRUE(isTagNameEditable(QStringLiteral("4.10.00")));
}

// The instrument refuses the function word: told, the page stays to be applied.
TEST_F(ExtrasPage, ARefusedFunctionWordIsReported)
{
    TParamExtrasView& p = showWith(kVireo6, 0x03);
    injectException(address, kFunctions, 6);
    injectException(address, kFunctions, 16);
    p.chkFTot->click();
    apply();
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_TRUE(p.IsDirty());
    EXPECT_EQ(registerValue(kFunctions), 0x03);
}

} // namespace
