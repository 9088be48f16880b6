// The Profibus page: the compartments as hexadecimal slot and index texts and back, then against
// instruments on the simulator: the station address's limits, the lock, the compartments saved from
// what was typed, the restart only after a changed station address, the firmware gate of the acyclic
// and expert settings, the notice without the Profibus function, and a refused write.

#include "PageLine.h"

#include "SLanguageManager.h"
#include "TParamProfibusView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

using namespace paramtest;

namespace {

const TInstrument kVireo6{"6.0.10", 6, 5, "60000005"};
const TInstrument kVireo4Old{"4.3.10", 4, 3, "40000003"};
const TInstrument kVireo4New{"4.3.11", 4, 3, "40000003"};
constexpr int kProfibusFunctions = 0x11;
constexpr int kStation = 43;
constexpr int kLock = 44;
constexpr int kData = 602;
constexpr int kAddress = 603;
constexpr int kIndexed = 604;

TEST(ProfibusCompartments, ShownAsHexadecimalSlotAndIndex)
{
    struct Case {
        int value;
        const char *slot, *index;
    };
    const Case cases[] = {{0x0105, "1", "5"}, {0x1A2B, "1A", "2B"}, {0x0000, "0", "0"}, {0xFF00, "FF", "0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TParamProfibusView::SlotText(c.value), QLatin1String(c.slot));
        EXPECT_EQ(TParamProfibusView::IndexText(c.value), QLatin1String(c.index));
        EXPECT_EQ(TParamProfibusView::CompartmentValue(QLatin1String(c.slot), QLatin1String(c.index), 0), c.value);
    }
}

TEST(ProfibusCompartments, TakenFromTheFieldsWithTheLastReadBytesForWhatIsNoNumber)
{
    struct Case {
        const char *slot, *index;
        int lastRead, value;
    };
    const Case cases[] = {
        {"1", "10", 0, 0x0110},    // typed digits are hexadecimal
        {"1a", "2b", 0, 0x1A2B},   // letters of either case
        {"", "5", 0x0203, 0x0205}, // an empty slot keeps the slot read
        {"7", "", 0x0203, 0x0703}, // an empty index keeps the index read
        {"", "", 0x0C0D, 0x0C0D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TParamProfibusView::CompartmentValue(QLatin1String(c.slot), QLatin1String(c.index), c.lastRead),
                  c.value)
            << c.slot << "/" << c.index;
}

class ProfibusPage : public PageLine<TParamProfibusView>
{
protected:
    TParamProfibusView& showWith(const TInstrument& instrument, int functions, const std::function<void()>& more = {})
    {
        return showPage(instrument, [this, instrument, functions, more] {
            setValue(instrument.address, OID_FunctionsSelected, QString::number(functions));
            if (more)
                more();
        });
    }
    TParamProfibusView& showIndexed(int data, int addressValue)
    {
        return showWith(kVireo6, kProfibusFunctions, [this, data, addressValue] {
            setValue(kVireo6.address, kIndexed, QStringLiteral("1"));
            setValue(kVireo6.address, kData, QString::number(data));
            setValue(kVireo6.address, kAddress, QString::number(addressValue));
            setValue(kVireo6.address, kStation, QStringLiteral("12"));
        });
    }
    void save()
    {
        page->btnProfibusSave->click();
        settlePage();
    }
};

// The compartment fields take digits only from the keyboard, and what was typed is read as
// hexadecimal: "10" saves 16, a letter typed is not taken.
TEST_F(ProfibusPage, TheCompartmentFieldsTakeDigitsReadAsHexadecimal)
{
    TParamProfibusView& p = showIndexed(0x0105, 0x0203);
    for (QLineEdit* field : {p.txtDataSlot, p.txtDataIndex, p.txtAddressSlot, p.txtAddressIndex}) {
        field->clear();
        QTest::keyClicks(field, QStringLiteral("aF"));
        EXPECT_EQ(field->text(), QString()) << field->objectName().toStdString();
        QTest::keyClicks(field, QStringLiteral("g1b0"));
        EXPECT_EQ(field->text(), QStringLiteral("10")) << field->objectName().toStdString();
    }
    save();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(registerValue(kData), 0x1010);
    EXPECT_EQ(registerValue(kAddress), 0x1010);
}

// What was read shows in the fields; what was typed is saved, with the lock as a direct write and no
// restart for an unchanged station address.
TEST_F(ProfibusPage, CompartmentsAndLockAreSaved)
{
    TParamProfibusView& p = showIndexed(0x1A2B, 0x0105);
    EXPECT_FALSE(p.gpbAzCom->isHidden());
    EXPECT_TRUE(p.chkIndexedAccess->isChecked());
    EXPECT_EQ(p.txtDataSlot->text(), QStringLiteral("1A"));
    EXPECT_EQ(p.txtDataIndex->text(), QStringLiteral("2B"));
    EXPECT_EQ(p.txtAddressSlot->text(), QStringLiteral("1"));
    EXPECT_EQ(p.txtAddressIndex->text(), QStringLiteral("5"));
    p.txtDataIndex->setText(QStringLiteral("10"));
    p.txtAddressSlot->setText(QStringLiteral("12"));
    p.chkChangeDisable->setChecked(true);
    save();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(registerValue(kData), 0x1A10);
    EXPECT_EQ(registerValue(kAddress), 0x1205);
    EXPECT_EQ(writtenWords(address, kLock), std::vector<int>{1});
    EXPECT_EQ(writesTo(address, OID_Softreset), 0);
    EXPECT_EQ(p.txtDataIndex->text(), QStringLiteral("10")) << "read back";
    EXPECT_TRUE(p.btnProfibusSave->isEnabled());

    // indexed access off: 604 := 0, the compartments stay as they are
    line->simulator().clearLog();
    p.chkIndexedAccess->click();
    EXPECT_TRUE(p.txtDataSlot->isHidden());
    save();
    EXPECT_EQ(registerValue(kIndexed), 0);
    EXPECT_EQ(writesTo(address, kData), 0);
    EXPECT_EQ(registerValue(kData), 0x1A10);
}

TEST_F(ProfibusPage, TheStationAddressLimitsAndTheRestart)
{
    struct Case {
        const char* entry;
        int refusedWith; // 0: saved
    };
    const Case cases[] = {{"128", 707}, {"", 706}, {"127", 0}, {"0", 0}, {"999", 707}};
    TParamProfibusView& p = showIndexed(0x0105, 0x0203);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        p.txtProfibusAdr->setText(QLatin1String(c.entry));
        save();
        if (c.refusedWith) {
            EXPECT_EQ(balloons(), QStringList{SLanguageManager::getText(c.refusedWith)});
            EXPECT_EQ(balloonHeaders(), QStringList{SLanguageManager::getText(23)});
            EXPECT_EQ(p.MarkedControl(), p.txtProfibusAdr);
            EXPECT_EQ(writeRequests(), 0);
            p.BalloonClosed();
        } else {
            EXPECT_EQ(registerValue(kStation), QByteArray(c.entry).toInt());
            // a changed station address: the restart comes after all other writes
            const std::vector<int> order = writeOrder();
            ASSERT_FALSE(order.empty());
            EXPECT_EQ(order.back(), int(OID_Softreset));
            EXPECT_EQ(writesTo(address, OID_Softreset), 1);
        }
        line->simulator().clearLog();
        ui.clear();
    }
}

// Firmware "4.3.10" itself has no acyclic settings: the group is hidden, Expert tells so, and the
// save writes nothing of them; "4.3.11" has them.
TEST_F(ProfibusPage, TheFirmwareGate)
{
    TParamProfibusView& p = showWith(kVireo4Old, kProfibusFunctions);
    EXPECT_TRUE(p.gpbAzCom->isHidden());
    EXPECT_FALSE(p.gpbProfibus->isHidden());
    p.CheckExpert->click();
    EXPECT_EQ(ui.texts(), QStringList{SLanguageManager::getText(854)});
    EXPECT_TRUE(p.GroupBox1->isHidden());
    ui.clear();
    p.CheckExpert->setChecked(false);
    save();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    for (int id : {kIndexed, kData, kAddress, 605, 606})
        EXPECT_EQ(writesTo(address, id), 0) << id;
}

TEST_F(ProfibusPage, NewerFirmwareShowsTheAcyclicAndExpertSettings)
{
    TParamProfibusView& p = showWith(kVireo4New, kProfibusFunctions);
    EXPECT_FALSE(p.gpbAzCom->isHidden());
    EXPECT_TRUE(p.txtDataSlot->isHidden()) << "indexed access is off";
    p.CheckExpert->click();
    settlePage();
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
    EXPECT_FALSE(p.GroupBox1->isHidden());
    EXPECT_TRUE(p.CheckBoxProfiKeepLastValue->isChecked());
    EXPECT_FALSE(p.EditProfiSetDefault->isEnabled());
    p.CheckBoxProfiKeepLastValue->click();
    EXPECT_TRUE(p.EditProfiSetDefault->isEnabled());
    p.EditProfiSetDefault->setText(QStringLiteral("40"));
    save();
    EXPECT_EQ(registerValue(605), 0);
    EXPECT_EQ(writesTo(address, 606), 1);
}

TEST_F(ProfibusPage, WithoutTheFunctionOnlyTheNotice)
{
    TParamProfibusView& p = showWith(kVireo6, 0x01);
    EXPECT_FALSE(p.lblProfibusNotActive->isHidden());
    EXPECT_TRUE(p.gpbProfibus->isHidden());
    EXPECT_TRUE(p.gpbAzCom->isHidden());
    EXPECT_TRUE(p.btnProfibusSave->isHidden());
}

// The instrument refuses the station address: told, nothing after it is written.
TEST_F(ProfibusPage, ARefusedStationAddressIsReported)
{
    TParamProfibusView& p = showIndexed(0x0105, 0x0203);
    injectException(address, kStation, 6);
    injectException(address, kStation, 16);
    p.txtProfibusAdr->setText(QStringLiteral("44"));
    save();
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(writesTo(address, kLock), 0);
    EXPECT_EQ(writesTo(address, OID_Softreset), 0);
    EXPECT_TRUE(p.btnProfibusSave->isEnabled());
}

} // namespace
