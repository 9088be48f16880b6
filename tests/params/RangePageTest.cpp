// The measuring range page against a Vireo instrument on the simulator, through the program's
// wiring: the lookup tables it lists, the checks of its entries, the order of Apply's writes, the
// question about a standard unit's conditions, a change of unit on both sides of the hardware gate,
// the density limit of mass units, and what the instrument refusing or not answering does.

#include "OptionPageLine.h"

#include "CRegisterSetLoader.h"
#include "SLanguageManager.h"
#include "TParamAdjustRange.h"
#include "TUnitConverter.h"
#include "VireoBehaviour.h"
#include "deviceDB.h"

#include <QFile>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

using namespace paramtest;

namespace {

// Expected texts are fetched by number instead of being spelled out, so the checks do not hang on
// the wording of one language.
QString t(int n) { return SLanguageManager::getText(n); }

// A lookup table as a test describes it. The number is the instrument's own table number; the page
// lists it less 1, so table 2 with gas "N2" reads "1: N2". The identifier is decimal text, encoded
// for its register by setTable.
struct TTable {
    int number;
    QString ident;
    QString gas;
};

// Each test calls showPage for a prepared instrument, edits through enter and pickUnit or straight
// on the widgets, and then compares the page, the recorded messages and the simulator's write log.
// A helper's ASSERT ends only the helper, not the test, so tests that depend on one check its
// outcome themselves.
class RangePage : public OptionPageLine
{
protected:
    // The instrument set to ln/min, kn 1 and 1, 0 °C and 1013.25 mbar, range 50 of a calibrated 100,
    // dynamics 50, with the lookup tables given (the accessed one among them) and 87/52 as given.
    TParamAdjustRange* showPage(const QList<TTable>& tables = defaultTables(), const QString& select = "3",
                                const QString& access = "3", const std::function<void()>& more = {})
    {
        start({{"4.4.12", 4, kAddress, "40000003"}}, [&] {
            // QMap is walked in the order of its keys, so the order written here has no effect.
            // The table count is one more than the tables given because they start at number 2:
            // the two default tables make 3.
            const QMap<int, QString> values = {{OID_FlowEinheit, QStringLiteral("ln/min")},
                                               {OID_kn_Unit, "1"},
                                               {OID_kn_Scale, "1"},
                                               {OID_kn_sccm, "1"},
                                               {OID_RefTemp, "0"},
                                               {OID_RefPressure, "1013.25"},
                                               {OID_Density, "1.25"},
                                               {OID_Offset_k0, "100"},
                                               {OID_FlowRange, "50"},
                                               {OID_Messdynamik_Limitierung, "50"},
                                               {OID_LutCount, QString::number(tables.size() + 1)}};
            for (auto it = values.begin(); it != values.end(); ++it)
                setValue(kAddress, it.key(), it.value());
            setValue(kAddress, OID_LutAccess, access);
            setValue(kAddress, OID_LutSelect, select);
            // With access 3, table 3 goes into the plain registers and the others into banks; with
            // access 0 or 1 no default table matches and both go into banks.
            for (const TTable& table : tables)
                setTable(table, access.toInt());
            // Runs last so that a test can replace what was set above, such as the density 1.25 by
            // "0".
            if (more)
                more();
        });
        // Comes back null when the page did not show, hence the ASSERT_NE after the calls in the
        // tests.
        return showWithButton<TParamAdjustRange>(&TParameterFrame::BntMessbereich, TAG_MEASURING_RANGE);
    }

    // The instrument's register file names the hardware from which the kn factors are split.
    void gateRegisterFile(int minimum)
    {
        // The maps are thrown away. The load is run for the register file, which must be in the
        // folder before it can be opened and extended below.
        TRegisterMaps maps;
        CRegisterSetLoader(maps, nullptr, folder.path()).load(QStringLiteral("4.4.12"));
        QFile file(CDeviceDB::registerFileName(QStringLiteral("4.4.12"), folder.path()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        // The last closing tag belongs to the root element, so text inserted there becomes the
        // root's last child. The check for more than 0 also catches the -1 of a tag not found.
        const int end = text.lastIndexOf(QStringLiteral("</"));
        ASSERT_GT(end, 0);
        text.insert(end, QStringLiteral("<CTRL PARAM=\"NEW_UNIT_ADJ\"><MIN_HW>%1</MIN_HW></CTRL>\n").arg(minimum));
        // The whole text is written back, so the old content has to be truncated first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // Table 3 is the one that showPage selects and accesses by default; table 2 is there to be
    // picked instead.
    static QList<TTable> defaultTables() { return {{2, "7", "N2"}, {3, "9", "Air"}}; }

    // A lookup table's identifier and gas as the instrument holds it while another is accessed.
    void setTable(const TTable& table, int accessed)
    {
        // The accessed table is what the identifier and gas registers show at the moment, so its
        // values go straight into them.
        if (table.number == accessed) {
            setValue(kAddress, OID_LookupIdent, table.ident);
            setValue(kAddress, OID_Gas_Medium_Short, table.gas);
            return;
        }
        // For any other table the same two registers must answer differently once LutAccess holds
        // its number. The simulator's behaviour object keeps such words per table number, and the
        // cast fails if the instrument was built with another behaviour.
        auto behaviour = std::dynamic_pointer_cast<sim::VireoBehaviour>(instruments.at(kAddress).image.behaviour);
        ASSERT_TRUE(behaviour);
        for (const auto& [id, text] : {std::pair<int, QString>{OID_LookupIdent, table.ident},
                                       std::pair<int, QString>{OID_Gas_Medium_Short, table.gas}}) {
            for (const TRegisterDefinition& d : instruments.at(kAddress).registers) {
                if (int(d.reg.orderId) != id)
                    continue;
                // A bank holds raw register words, so the text is encoded by the register's own
                // cast type and length, taken from its definition.
                std::vector<uint16_t> words;
                ASSERT_TRUE(sim::encodeCastValue(d.reg.castType, text, d.reg.registerCount, &words))
                    << id << " cast " << int(d.reg.castType);
                behaviour->setBankWords(reg(kAddress, OID_LutAccess), uint16_t(table.number), d.reg.registerAddress,
                                        words);
            }
        }
    }

public:
    // Types a text into a field and confirms it with Enter.
    void enter(TParamAdjustRange* page, QLineEdit* edit, const QString& text)
    {
        // Setting the text from code is not a confirmation: the page treats an entry without Enter
        // differently, as the first case of ApplyWritesNothingWhereTheUserDoesNotConfirm shows.
        // The Return key supplies it.
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        settlePage(page);
    }

    // Picks a unit as a user would. This and enter are public because a case table calls them
    // through a plain RangePage reference, which C++ does not allow a derived test class to do
    // with protected members.
    void pickUnit(TParamAdjustRange* page, const QString& unit)
    {
        const int index = page->cbEinheit->findText(unit);
        ASSERT_GE(index, 0) << unit.toStdString();
        // QComboBox emits activated only for a choice made by the user, so the page's handler is
        // called by hand after the index is set.
        page->cbEinheit->setCurrentIndex(index);
        page->OnUnitChange();
        settlePage(page);
    }

protected:
    static QStringList items(const QComboBox* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
};

// The instrument holds more tables than the page lists, with unusable identifiers in between, to
// pin down both the filter and the numbering.
TEST_F(RangePage, ShowsTheInstrumentsSettingAndListsOnlyIdentifiedTables)
{
    // tables 2 to 11 are listed; 0 and -1 are no table, table 12 is beyond the list
    QList<TTable> tables = {{2, "7", "N2"},  {3, "9", "Air"}, {4, "0", "CO2"}, {5, "0", "Ar"},
                            {6, "4", "He"},  {7, "5", "O2"},  {8, "6", "H2"},  {9, "8", "CH4"},
                            {10, "10", "X"}, {11, "11", "Y"}, {12, "12", "Z"}};
    TParamAdjustRange* page = showPage(tables);
    ASSERT_NE(page, nullptr) << "the page did not show";
    ASSERT_TRUE(page->ValuesRead());
    // The number shown is the table number less 1, not the place in the list: table 6 stays "5:
    // He" although it comes third, after tables 4 and 5 were dropped.
    EXPECT_EQ(items(page->ComboGasart),
              QStringList({"1: N2", "2: Air", "5: He", "6: O2", "7: H2", "8: CH4", "9: X", "10: Y"}));
    EXPECT_EQ(page->ComboGasart->currentText(), QStringLiteral("2: Air"));
    EXPECT_EQ(page->cbEinheit->count(), TUnitConverter::UnitCount);
    EXPECT_EQ(page->cbEinheit->currentText(), QStringLiteral("ln/min"));
    EXPECT_EQ(page->LEditBereich->text(), QStringLiteral("50"));
    EXPECT_EQ(page->LEditDynamic->text(), QStringLiteral("50"));
    // The smallest flow matches the range divided by the dynamics: 50 / 50 = 1.
    EXPECT_EQ(page->LEditMin->text(), QStringLiteral("1"));
    EXPECT_EQ(page->LblUnit->text(), QStringLiteral("ln/min"));
    // a normal unit shows its fixed reference, not to be edited
    EXPECT_EQ(page->GroupBoxStandardConditions->title(), t(1052));
    EXPECT_FALSE(page->EditTemp->isEnabled());
    EXPECT_FALSE(page->EditDruck->isEnabled());
    EXPECT_EQ(page->EditDruck->text(), QStringLiteral("1013.25"));
    // the accessed table is the selected one again
    EXPECT_EQ(floatOf(OID_LutAccess), 3.0);
    EXPECT_TRUE(balloons().isEmpty());
}

// An identifier never set (the whole word 0xFFFFFFFF) names no table, as on the lookup data page.
TEST_F(RangePage, AnUnsetIdentifierIsNoTable)
{
    // The unset identifier sits on the selected and accessed table, and the read still has to
    // succeed. Its neighbour 4294967294 must be listed: as 32-bit floats both numbers round to
    // 4294967296, so only an exact comparison tells them apart.
    TParamAdjustRange* page = showPage({{2, "7", "N2"}, {3, "4294967295", "Air"}, {4, "4294967294", "He"}});
    ASSERT_NE(page, nullptr) << "the page did not show";
    ASSERT_TRUE(page->ValuesRead());
    EXPECT_EQ(items(page->ComboGasart), QStringList({"1: N2", "3: He"}));
}

TEST_F(RangePage, NoOrTheFactoryTableSelectedIsTold)
{
    struct Case {
        const char* select;
        const char* access;
        QString balloon;
        QString selected;
        double accessedAfter;
    };
    // With table 1 selected the list shows no choice and the access stays at 1. With 0 the first
    // listed table is offered, "1: N2", and the access ends on its number, 2.
    const QList<Case> cases = {
        {"1", "1", t(23) + " | " + t(711), "", 1.0},
        {"0", "0", t(23) + " | " + t(710) + " " + t(712), "1: N2", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        TParamAdjustRange* page = showPage({{2, "7", "N2"}, {3, "9", "Air"}}, c.select, c.access);
        ASSERT_NE(page, nullptr) << "the page did not show";
        // the frame may read the page more than once while it shows it: each read tells the same
        const QStringList shown = balloons();
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& b : shown)
            EXPECT_EQ(b, c.balloon);
        EXPECT_EQ(page->ComboGasart->currentText(), c.selected);
        EXPECT_EQ(floatOf(OID_LutAccess), c.accessedAfter);
        // Recorded balloons pile up, so they are cleared before the next case is compared.
        ui.clear();
    }
}

// Whether an entry is valid and whether a message appears are checked apart: dynamics of 0 and
// 1001 bring a balloon, yet Validate accepts them.
TEST_F(RangePage, EntriesAreCheckedAgainstTheirLimits)
{
    TParamAdjustRange* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    pickUnit(page, QStringLiteral("ls/min")); // a standard unit: temperature and pressure are checked
    ASSERT_TRUE(page->EditTemp->isEnabled());
    struct Case {
        QLineEdit* TParamAdjustRange::*field;
        const char* text;
        bool valid;
        int message; // 0: none
    };
    // The limits themselves are allowed: 0 and 50 for the temperature, 700 and 1500 for the
    // pressure, while 0.1 beyond either end is refused. An empty field and a text that is no
    // number are told with different messages.
    const QList<Case> cases = {
        {&TParamAdjustRange::LEditBereich, "", false, 728},    {&TParamAdjustRange::LEditBereich, "abc", false, 96},
        {&TParamAdjustRange::LEditDynamic, "", false, 728},    {&TParamAdjustRange::LEditDynamic, "-1", false, 728},
        {&TParamAdjustRange::LEditDynamic, "0", true, 944},    {&TParamAdjustRange::LEditDynamic, "1001", true, 782},
        {&TParamAdjustRange::LEditDynamic, "1000", true, 0},   {&TParamAdjustRange::EditTemp, "0", true, 0},
        {&TParamAdjustRange::EditTemp, "50", true, 0},         {&TParamAdjustRange::EditTemp, "-0.1", false, 1056},
        {&TParamAdjustRange::EditTemp, "50.1", false, 1056},   {&TParamAdjustRange::EditTemp, "x", false, 96},
        {&TParamAdjustRange::EditDruck, "700", true, 0},       {&TParamAdjustRange::EditDruck, "1500", true, 0},
        {&TParamAdjustRange::EditDruck, "699.9", false, 1057}, {&TParamAdjustRange::EditDruck, "1500.1", false, 1057},
        {&TParamAdjustRange::EditDruck, "", false, 728},
    };
    // Taken after the change of unit, so these are entries that fit the unit now shown.
    const QString range = page->LEditBereich->text(), dynamics = page->LEditDynamic->text();
    const QString temperature = page->EditTemp->text(), pressure = page->EditDruck->text();
    for (const Case& c : cases) {
        QLineEdit* edit = page->*c.field;
        SCOPED_TRACE(edit->objectName().toStdString() + " = '" + c.text + "'");
        // All four fields are restored for each case, so that only the entry under test can be
        // refused and marked.
        page->LEditBereich->setText(range);
        page->LEditDynamic->setText(dynamics);
        page->EditTemp->setText(temperature);
        page->EditDruck->setText(pressure);
        ui.clear();
        edit->setText(QLatin1String(c.text));
        EXPECT_EQ(page->Validate(), c.valid);
        const QStringList shown = balloons();
        if (c.message == 0) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join("; ").toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(t(103) + " | "));
            // The balloon has its limits filled in where the text has placeholders, so only the
            // part before the first '%' is compared. Without a '%' indexOf gives -1, and left(-1)
            // returns the whole text.
            const QString text = t(c.message);
            EXPECT_TRUE(shown[0].contains(text.left(text.indexOf('%')))) << shown[0].toStdString();
            EXPECT_EQ(page->MarkedControl(), edit);
        }
    }
    // a normal unit's conditions are not checked at all
    pickUnit(page, QStringLiteral("ln/min"));
    // Under a standard unit both entries would be refused, 99 as above 50 and the empty pressure
    // as missing.
    page->EditTemp->setText(QStringLiteral("99"));
    page->EditDruck->setText(QString());
    EXPECT_TRUE(page->Validate());
}

// One litre per minute is 60 litres or 0.06 m³ per hour, so the change of unit gives a scale of
// 0.06 and turns the range of 50 into 50 * 0.06 = 3.
TEST_F(RangePage, ApplyWritesInItsOrderAndTheInstrumentTakesIt)
{
    TParamAdjustRange* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    pickUnit(page, QStringLiteral("m³n/h"));
    enter(page, page->LEditDynamic, QStringLiteral("40"));
    ASSERT_TRUE(page->IsDirty());
    apply(page);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("; ").toStdString();
    const std::vector<int> order = {OID_FlowSoll, OID_FlowEinheit, OID_kn_Unit,   OID_kn_Scale,
                                    OID_RefTemp,  OID_RefPressure, OID_FlowRange, OID_Messdynamik_Limitierung};
    std::vector<int> written;
    // Writes to registers outside this list are left out of the comparison.
    for (int id : writtenIds())
        if (std::find(order.begin(), order.end(), id) != order.end())
            written.push_back(id);
    // what the store already holds is skipped; what goes out keeps the order
    std::vector<int> expected;
    // The expected list is the fixed order cut down to what was written. Comparing the two finds a
    // wrong order and also a register written twice, which would make the written list longer.
    for (int id : order)
        if (std::find(written.begin(), written.end(), id) != written.end())
            expected.push_back(id);
    EXPECT_EQ(written, expected);
    // These must go out in any case. kn_Unit and the reference conditions keep their values here,
    // so they may be skipped as already held.
    for (int id : {int(OID_FlowSoll), int(OID_FlowEinheit), int(OID_kn_Scale), int(OID_FlowRange),
                   int(OID_Messdynamik_Limitierung)})
        EXPECT_NE(std::find(written.begin(), written.end(), id), written.end()) << id;
    EXPECT_NEAR(floatOf(OID_kn_Scale), 0.06, 1e-6);
    EXPECT_NEAR(floatOf(OID_FlowRange), 3.0, 1e-5);
    EXPECT_EQ(floatOf(OID_Messdynamik_Limitierung), 40.0);
    EXPECT_FALSE(page->IsDirty());
    // the page offers no Undo of its own
    EXPECT_TRUE(page->BtnUndo->isHidden());
    // the page shows the instrument's new setting
    EXPECT_EQ(page->cbEinheit->currentText(), QStringLiteral("m³n/h"));
    EXPECT_EQ(page->LblUnit->text(), QStringLiteral("m³n/h"));
}

TEST_F(RangePage, ApplyWritesNothingWhereTheUserDoesNotConfirm)
{
    struct Case {
        const char* what;
        std::function<void(RangePage&, TParamAdjustRange*)> edit;
        platform::MsgAnswer answer;
        QString rangeAfter; // the range field after the refusal; empty: the instrument's again
    };
    // The first case answers Yes, so it is the missing Enter that stops Apply and puts 50 back,
    // not a refused question. In the last one No replaces 120 by the calibrated 100.
    const QList<Case> cases = {
        {"an entry not confirmed with Enter",
         [](RangePage&, TParamAdjustRange* p) {
             p->LEditBereich->setText("20");
             p->LEditBereichEnter();
         },
         platform::MsgAnswer::Yes, "50"},
        {"a standard unit's conditions not confirmed",
         [](RangePage& f, TParamAdjustRange* p) { f.pickUnit(p, QStringLiteral("ls/min")); }, platform::MsgAnswer::No,
         ""},
        {"a range above the calibration refused",
         [](RangePage& f, TParamAdjustRange* p) { f.enter(p, p->LEditBereich, "120"); }, platform::MsgAnswer::No,
         "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TParamAdjustRange* page = showPage();
        ASSERT_NE(page, nullptr) << "the page did not show";
        // Questions raised by the edit itself are answered with Yes and then cleared; the case's
        // own answer is set only for Apply.
        ui.setDefaultAnswer(platform::MsgAnswer::Yes);
        c.edit(*this, page);
        ui.clear();
        ui.setDefaultAnswer(c.answer);
        apply(page);
        EXPECT_TRUE(writtenIds().empty());
        // An empty rangeAfter means that the field is not compared.
        if (!c.rangeAfter.isEmpty()) {
            EXPECT_EQ(page->LEditBereich->text(), c.rangeAfter);
        }
        EXPECT_TRUE(page->LabelEnter->isHidden());
    }
}

TEST_F(RangePage, StandardUnitAsksWithItsConditionsAndARangeAboveTheCalibrationMayBeKept)
{
    TParamAdjustRange* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    pickUnit(page, QStringLiteral("ls/min"));
    enter(page, page->EditTemp, QStringLiteral("20"));
    // the range above the calibrated 100 is kept when the user says Yes
    page->LEditBereich->setText(QStringLiteral("150"));
    // Drops whatever the edits brought up, so that the first box below is Apply's first question.
    ui.clear();
    ui.setDefaultAnswer(platform::MsgAnswer::Yes);
    apply(page);
    ASSERT_GE(ui.messageBoxes().size(), 2);
    // The first question states the conditions the standard unit will use, here the instrument's
    // pressure and the temperature just entered. The second is about the range above the
    // calibration.
    const testsupport::ShownMessage ask = ui.messageBoxes()[0];
    EXPECT_EQ(ask.caption, t(1082));
    EXPECT_TRUE(ask.text.startsWith(t(1084) + "\r\n\r\n" + t(1160) + "\r\n   p =1013.25\r\n   T =20"))
        << ask.text.toStdString();
    EXPECT_TRUE(ui.messageBoxes()[1].text.endsWith(t(193)));
    EXPECT_NEAR(floatOf(OID_RefTemp), 20.0, 1e-6);
    EXPECT_NEAR(floatOf(OID_FlowRange), 150.0, 1e-4);
    EXPECT_EQ(page->cbEinheit->currentText(), QStringLiteral("ls/min"));
}

TEST_F(RangePage, UnitChangeConvertsOnBothSidesOfTheHardwareGate)
{
    struct Case {
        int hardwareOffset; // against the register set's minimum
        QString knUnit, knScale;
    };
    // The minimum itself already counts as new hardware: with a minimum of 12, versions 12 and 17
    // put the factor 0.06 into kn_scale, while version 11 puts it into kn_unit. The range becomes
    // 3 either way.
    const QList<Case> cases = {{0, "1", "0.06"}, {5, "1", "0.06"}, {-1, "0.06", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardwareOffset);
        const int minimum = 12;
        TParamAdjustRange* page = showPage(defaultTables(), "3", "3", [&] {
            gateRegisterFile(minimum);
            setValue(kAddress, OID_HardwareVersion, QString::number(minimum + c.hardwareOffset));
        });
        ASSERT_NE(page, nullptr) << "the page did not show";
        // Makes sure that the edited register file reached the device; otherwise the offsets would
        // be measured against a gate that is not there.
        int loaded = 0;
        onBus([&] { loaded = CDeviceContainer::getInstance()->getActiveDevice()->getMinHwNewUnitAdj(); });
        ASSERT_EQ(loaded, minimum);
        line->simulator().clearLog();
        pickUnit(page, QStringLiteral("m³n/h"));
        EXPECT_EQ(page->LEditkn_unit->text(), c.knUnit);
        EXPECT_EQ(page->LEditkn_scale->text(), c.knScale);
        EXPECT_EQ(page->LEditBereich->text(), QStringLiteral("3"));
        EXPECT_EQ(page->LblUnit->text(), QStringLiteral("m³n/h"));
        EXPECT_EQ(page->EditTemp->text(), QStringLiteral("0"));
        EXPECT_EQ(page->EditDruck->text(), QStringLiteral("1013.25"));
        EXPECT_TRUE(page->IsDirty());
        EXPECT_TRUE(writtenIds().empty()) << "a unit change writes nothing";
    }
}

// What a unit change computes is shown with the desktop's decimal mark, so that the page's checks
// and Apply read it back: a German desktop applies the new scaling and keeps the reference pressure.
TEST_F(RangePage, AConvertedSettingIsAppliedUnderEitherDecimalMark)
{
    for (const QChar mark : {QChar('.'), QChar(',')}) {
        SCOPED_TRACE(QString(mark).toStdString());
        // Set before the page is shown, so that reading, converting and Apply all work under the
        // same mark. The thousands separator takes the other character, because the two must
        // differ.
        platform::ScopedFormatSettings format(mark, mark == QChar(',') ? QChar('.') : QChar(','));
        TParamAdjustRange* page = showPage();
        ASSERT_NE(page, nullptr) << "the page did not show";
        pickUnit(page, QStringLiteral("m³n/h"));
        EXPECT_EQ(page->LEditkn_scale->text(), QStringLiteral("0") + mark + QStringLiteral("06"));
        EXPECT_EQ(page->EditDruck->text(), QStringLiteral("1013") + mark + QStringLiteral("25"));
        ui.clear();
        ui.setDefaultAnswer(platform::MsgAnswer::Yes);
        apply(page);
        // No box at all means that every converted text was accepted as a number when read back.
        EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join("; ").toStdString();
        EXPECT_TRUE(wasWritten(OID_kn_Scale));
        EXPECT_NEAR(floatOf(OID_kn_Scale), 0.06, 1e-6);
        EXPECT_NEAR(floatOf(OID_kn_Unit), 1.0, 1e-6);
        EXPECT_NEAR(floatOf(OID_RefPressure), 1013.25, 1e-3);
        EXPECT_NEAR(floatOf(OID_FlowRange), 3.0, 1e-5);
        EXPECT_EQ(page->cbEinheit->currentText(), QStringLiteral("m³n/h"));
    }
}

TEST_F(RangePage, ConditionsShownPerUnitType)
{
    // A reference of 15 °C differs from the normal unit's fixed 0, so the field shows which of the
    // two was used.
    TParamAdjustRange* page = showPage({{3, "9", "Air"}}, "3", "3", [this] { setValue(kAddress, OID_RefTemp, "15"); });
    ASSERT_NE(page, nullptr) << "the page did not show";
    struct Case {
        QString unit;
        int caption;
        bool temperatureShown, densityShown, enabled;
        QString temperature;
    };
    // The units are picked one after another on the same page, so each case also checks that the
    // settings of the one before are undone. An empty temperature is not compared.
    const QList<Case> cases = {
        {"ls/min", 1051, true, false, true, "15"},
        {"ln/h", 1052, true, false, false, "0"},
        {"kg/h", 1053, false, true, false, ""},
    };
    page->CheckExpert->setChecked(true);
    // A check set from code emits no clicked signal, so the handler is called directly.
    page->CheckExpertClick();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.toStdString());
        pickUnit(page, c.unit);
        EXPECT_EQ(page->GroupBoxStandardConditions->title(), t(c.caption));
        // isVisibleTo asks whether the field would show within the page, whatever the state of the
        // windows around it.
        EXPECT_EQ(page->EditTemp->isVisibleTo(page), c.temperatureShown);
        EXPECT_EQ(page->EditDruck->isVisibleTo(page), c.temperatureShown);
        EXPECT_EQ(page->EditDichte->isVisibleTo(page), c.densityShown);
        EXPECT_EQ(page->EditTemp->isEnabled(), c.enabled);
        if (!c.temperature.isEmpty()) {
            EXPECT_EQ(page->EditTemp->text(), c.temperature);
        }
        EXPECT_TRUE(page->BtnApply->isVisibleTo(page));
    }
}

TEST_F(RangePage, MassUnitNeedsAUsableDensity)
{
    // 0.05 is a density too low to be used though it is not zero; 0 would also make the conversion
    // ratio 0.
    for (const char* density : {"0.05", "0"}) {
        SCOPED_TRACE(density);
        TParamAdjustRange* page = showPage({{3, "9", "Air"}}, "3", "3",
                                           [&] { setValue(kAddress, OID_Density, density); });
        ASSERT_NE(page, nullptr) << "the page did not show";
        ui.clear();
        pickUnit(page, QStringLiteral("g/min"));
        ASSERT_FALSE(ui.texts().isEmpty());
        EXPECT_EQ(ui.texts()[0], t(1055));
        EXPECT_FALSE(page->BtnApply->isVisibleTo(page));
        // the range check does not divide by the ratio of 0 either
        EXPECT_FALSE(page->CheckRange());
    }
}

TEST_F(RangePage, AnInstrumentWithoutADensityIsNotConverted)
{
    // an instrument set to a mass unit with density 0 has a ratio of 0: nothing may be divided by it
    TParamAdjustRange* page = showPage({{3, "9", "Air"}}, "3", "3", [&] {
        // Set after the defaults, so these replace ln/min and 1.25. The conversion now starts from
        // the mass unit, the other way round from the test above.
        setValue(kAddress, OID_FlowEinheit, "g/min");
        setValue(kAddress, OID_Density, "0");
    });
    ASSERT_NE(page, nullptr) << "the page did not show";
    // A refused conversion must leave these fields as they were, so their texts are kept for
    // comparison.
    const QString knUnit = page->LEditkn_unit->text(), range = page->LEditBereich->text();
    ui.clear();
    pickUnit(page, QStringLiteral("ln/min"));
    EXPECT_TRUE(ui.texts().contains(t(1181))) << ui.texts().join("; ").toStdString();
    EXPECT_EQ(page->LEditkn_unit->text(), knUnit);
    EXPECT_EQ(page->LEditBereich->text(), range);
    EXPECT_FALSE(page->BtnApply->isVisibleTo(page));
    // A floating-point division by 0 gives infinity, or NaN for 0 / 0, which Qt prints as "inf"
    // and "nan".
    for (const QString& text : {page->LEditkn_unit->text(), page->LEditkn_scale->text(), page->LEditBereich->text()})
        EXPECT_FALSE(text.contains("inf") || text.contains("nan")) << text.toStdString();
}

TEST_F(RangePage, AFailedReadIsNeverWrittenBack)
{
    TParamAdjustRange* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    // kn_unit no longer answers: showing the page again says so and Apply writes nothing
    injectException(kAddress, OID_kn_Unit, 3);
    // The values from the first showing are still cached; without dropping them the second read
    // could be served without asking the instrument.
    onBus([&] { CDeviceContainer::getInstance()->getActiveDevice()->invalidateCachedValues(); });
    ui.clear();
    page->ReadFromDevice();
    settlePage(page);
    EXPECT_FALSE(page->ValuesRead());
    ASSERT_FALSE(ui.texts().isEmpty());
    EXPECT_EQ(ui.texts()[0], t(1178).arg(int(OID_kn_Unit)) + " " + t(827).arg(2));
    // A value that was not read must not appear as 0, which would look like a setting of the
    // instrument.
    EXPECT_NE(page->LEditkn_unit->text(), QStringLiteral("0"));
    // no Apply is offered, and one asked for all the same writes nothing
    page->SetDirty();
    // The timer's handler is called directly instead of waiting for it. Even with the page marked
    // as changed, the button must stay disabled.
    page->Timer2Timer();
    EXPECT_FALSE(page->BtnApply->isEnabled());
    ui.clear();
    apply(page);
    EXPECT_TRUE(writtenIds().empty());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("; ").toStdString();
}

TEST_F(RangePage, TheInstrumentRefusingAWriteIsReported)
{
    TParamAdjustRange* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    // 40 differs from the instrument's 50, so the range really is sent and can be refused.
    enter(page, page->LEditBereich, QStringLiteral("40"));
    injectException(kAddress, OID_FlowRange, 16);
    injectException(kAddress, OID_FlowRange, 6);
    apply(page);
    EXPECT_TRUE(ui.texts().contains(t(1179).arg(int(OID_FlowRange)) + " " + t(827).arg(2)))
        << ui.texts().join("; ").toStdString();
    // the writes after the refused one did not go out, and the apply is not taken as done
    const std::vector<int> ids = writtenIds();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), int(OID_Messdynamik_Limitierung)), ids.end());
    // Staying dirty keeps the entry open, so the user can apply it again.
    EXPECT_TRUE(page->IsDirty());
}

TEST_F(RangePage, PickingATableSelectsItAndRestartsTheInstrument)
{
    TParamAdjustRange* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    line->simulator().clearLog();
    page->ComboGasart->setCurrentIndex(page->ComboGasart->findText("1: N2"));
    // Setting the index from code is not a user's choice, so the handler is called by hand.
    page->OnLutChange();
    settlePage(page);
    std::vector<int> ids = writtenIds();
    // Only the first three writes are compared, as more may follow the restart. The size is
    // checked first because resize would fill a shorter list with zeros.
    ASSERT_GE(ids.size(), 3u);
    ids.resize(3);
    EXPECT_EQ(ids, std::vector<int>({OID_LutSelect, OID_LutAccess, OID_Softreset}));
    // The instrument gets its own table number 2, not the 1 shown in the list.
    EXPECT_EQ(floatOf(OID_LutSelect), 2.0);
    EXPECT_TRUE(page->IsDirty());
    // picking the accessed table again changes nothing
    line->simulator().clearLog();
    // The choice is unchanged, so neither a selection nor another restart may go out.
    page->OnLutChange();
    settlePage(page);
    EXPECT_TRUE(writtenIds().empty());
}

} // namespace

namespace {

// A page whose read is still on the bus when the frame shows another page stays hidden when the
// read reports back.
TEST_F(RangePage, APageLeftBeforeItsReadEndedStaysHidden)
{
    TParamAdjustRange* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    // The frame leaves the range page first, so that the next click on its button starts a new
    // read. Nothing may settle between these clicks: the read would end before the page is left.
    frame()->BtnBackup->click();
    frame()->BntMessbereich->click();
    frame()->BtnBackup->click(); // the range page's read is on the bus now
    TParamBaseOption* backup = frame()->Page(TAG_BACKUP);
    ASSERT_NE(backup, nullptr);
    // Waiting for the range page lets its late read report back, which is the moment it could
    // wrongly show itself again; only then is the visible page checked.
    settlePage(page);
    settlePage(backup);
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(frame()->VisiblePage(), backup);
}

} // namespace
