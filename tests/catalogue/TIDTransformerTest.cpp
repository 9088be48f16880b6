// The catalogue as its users see it: ids by name for the device layer and the recorders, signal
// records for the charts, and the parameter groups that the backup grids show.
#include "TIDTransformer.h"

#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

using Texts = std::map<int, std::pair<QString, QString>>; // number -> (DE, EN)

// The captions and display names as a translation file gives them.
Texts catalogueTexts()
{
    // The tests lean on three blocks of numbers: 104 and 140 are the caption and text of the
    // message box for type None, 604 to 609 and 837 are signal display names, and 1074 to 1079 are
    // the six group captions in the order GetGroups returns them. Signals whose name the catalogue
    // fixes, such as AnalogInput, have no entry here.
    return {
        {104, {"Hinweis", "Note"}},
        {140, {"Kein Gerätetyp", "No device type"}},
        {604, {"Neues Signal", "New signal"}},
        {605, {"Fluss Istwert", "Actual flow"}},
        {606, {"Temperatur", "Temperature"}},
        {607, {"Ventilauslastung", "Valve load"}},
        {608, {"Fluss Sollwert", "Flow setpoint"}},
        {609, {"Druck", "Pressure"}},
        {837, {"Druck Sollwert", "Pressure setpoint"}},
        {1074, {"Gerät", "Device"}},
        {1075, {"Messwerte", "Measured values"}},
        {1076, {"Messung", "Measurement"}},
        {1077, {"Totalisator", "Totaliser"}},
        {1078, {"Regelung", "Control"}},
        {1079, {"Druckregelung", "Pressure control"}},
    };
}

// Writes rows 1 to 1399, so numbers without an entry in texts still exist in the file but carry no
// text. The ASSERT needs a void function and on failure leaves only this helper; the calling test
// or constructor runs on.
void writeTranslation(const QString &programFolder, const Texts &texts)
{
    // QFile::open does not create directories, so the path has to exist first. The parts are
    // joined without a separator, which means programFolder must end with one.
    QDir().mkpath(programFolder + "Resources/Languages");
    QFile f(programFolder + "Resources/Languages/Translation.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Translation>\n";
    for (int n = 1; n <= 1399; ++n) {
        const auto it = texts.find(n);
        const QString de = it != texts.end() ? it->second.first : QString();
        const QString en = it != texts.end() ? it->second.second : QString();
        // Row 1 gets the full form with Nr, DE and EN children even when its texts are empty;
        // later rows without a text are bare elements. The two-argument arg(de, en) fills both
        // places in one pass, so a percent marker inside a German text would not be replaced by
        // the English one.
        if (n == 1 || it != texts.end())
            xml += QString("<ROW Nr=\"%1\"><Nr>%1</Nr><DE>%2</DE><EN>%3</EN></ROW>\n").arg(n).arg(de, en);
        else
            xml += QString("<ROW Nr=\"%1\"/>\n").arg(n);
    }
    xml += "</Translation>\n";
    // The bytes must be UTF-8 to match the XML declaration. The QFile destructor flushes and
    // closes the file, so it is complete as soon as the helper returns.
    f.write(xml.toUtf8());
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own folder
// and a freshly written translation file. The constructor body runs after both members exist, and
// ui is destroyed before folder because it is declared after it.
class CatalogueTest : public ::testing::Test
{
protected:
    CatalogueTest() : folder(false) { writeTranslation(folder.path(), catalogueTexts()); }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
};

// The parenthesis after the name makes this a function call; a quote directly after u8 would be
// the language's own literal prefix instead.
QString u8(const char *s) { return QString::fromUtf8(s); }

TEST_F(CatalogueTest, OrderIdsByName)
{
    TIDTransformer t;
    // Ids are not unique: FlowSoll and Setpoint share 25, VentilAuslastung and PwmSignal share 92.
    // Nor does an id of 0 mean that a name is unknown, since SensorTestMode is a regular entry
    // with 0.
    const std::pair<const char *, int> cases[] = {
        {"FlowSoll", 25},     {"Setpoint", 25},         {"SensorTestMode", 0},    {"Rückwärtsfluss Detektion", 33},
        {"DetectorMode", 33}, {"VentilAuslastung", 92}, {"PwmSignal", 92},        {"TagName", 41},
        {"SensorTicks", 166}, {"Gas/Medium Short", 34}, {"Press_PressUnit", 188}, {"FlowFlash", 228},
    };
    for (const auto &c : cases)
        EXPECT_EQ(t.GetOrderID(u8(c.first)), c.second) << c.first;
    // Looking up an unknown name would add a row, so a size of 207 after the loop also shows that
    // each name above was already in the table.
    EXPECT_EQ(t.GetOrderIDTable().size(), 207u);
}

TEST_F(CatalogueTest, UnknownNameIsEnteredWithIdZero)
{
    TIDTransformer t;
    // Names are matched with case, so "setpoint" is a different name from "Setpoint". "Neues
    // Signal" is a signal key but not an order name, so it is entered here too: 207 + 2 = 209.
    EXPECT_EQ(t.GetOrderID("setpoint"), 0);
    EXPECT_EQ(t.GetOrderID("Neues Signal"), 0);
    const auto table = t.GetOrderIDTable();
    EXPECT_EQ(table.size(), 209u);
    // Checked with ASSERT because at() on the next line throws when the key is missing.
    ASSERT_EQ(table.count("setpoint"), 1u);
    EXPECT_EQ(table.at("setpoint"), 0);
    // The second lookup finds the row the first one added, so the size stays at 209.
    EXPECT_EQ(t.GetOrderID("setpoint"), 0);
    EXPECT_EQ(t.GetOrderIDTable().size(), 209u);
    // The names that were there keep their ids.
    EXPECT_EQ(t.GetOrderID("Setpoint"), 25);
}

TEST_F(CatalogueTest, IdTableKeyOrderIsOrdinal)
{
    // Keys compare by UTF-16 code unit, not by the rules of a language. 'k' is 107 and lies above
    // 'Z' at 90, which puts knsccm_Aktiv last, and 'ü' is 252, above 'z' at 122. A locale-aware or
    // case-blind comparison would change the order of the table.
    TIDTransformer t;
    QStringList keys;
    for (const auto &row : t.GetOrderIDTable())
        keys.append(row.first);
    EXPECT_EQ(keys.first(), "AdcAnalogIn");
    EXPECT_EQ(keys.last(), "knsccm_Aktiv"); // lower case after every capital
    const int reverse = keys.indexOf("ReverseFlowDetection");
    const int umlaut = keys.indexOf(u8("Rückwärtsfluss Detektion"));
    const int scale = keys.indexOf("Scale_k0_Kd");
    EXPECT_LT(reverse, umlaut);
    EXPECT_LT(umlaut, scale); // 'ü' after every ASCII letter, but the 'R' comes first
    // Code unit order: 'U' < '_' < 'u'.
    EXPECT_LT(keys.indexOf("PressUnit"), keys.indexOf("Press_k0"));
    EXPECT_LT(keys.indexOf("Press_k0"), keys.indexOf("Pressure"));
}

TEST_F(CatalogueTest, SignalKeysAndDisplayNames)
{
    TIDTransformer t;
    const QStringList keys{"AnalogInput",    "FlowIst",     "FlowSoll",        "Neues Signal",
                           "Press_Setpoint", "Pressure",    "SensorTicks",     "SensorTicksFiltered",
                           "Temperatur",     "Totalisator", "VentilAuslastung"};
    EXPECT_EQ(t.GetSignalNames(), keys);
    // The count is one less than the number of keys, here 10 for 11 keys and in the next test 11
    // for 12. Code that walks the names has to use the size of the list, not this count.
    EXPECT_EQ(t.GetSignalCount(), 10);

    // The expected names are the DE column of catalogueTexts: FlowIst shows text 605,
    // Press_Setpoint text 837. "Analog Input" has no entry there because the catalogue fixes that
    // name itself.
    const std::pair<const char *, const char *> names[] = {
        {"Neues Signal", "Neues Signal"},
        {"FlowIst", "Fluss Istwert"},
        {"FlowSoll", "Fluss Sollwert"},
        {"Temperatur", "Temperatur"},
        {"VentilAuslastung", "Ventilauslastung"},
        {"Press_Setpoint", "Druck Sollwert"},
        {"Pressure", "Druck"},
        {"AnalogInput", "Analog Input"},
        {"Totalisator", "Totalisator"},
        {"SensorTicks", "SensorTicks"},
        {"SensorTicksFiltered", "SensorTicksFiltered"},
    };
    for (const auto &n : names)
        EXPECT_EQ(t.GetDisplayName(n.first), u8(n.second)) << n.first;

    // The reverse lookup compares the whole display text, with case, in the language in use. The
    // string "0" is the answer for no match, so "Flow setpoint" fails while German is set, and the
    // empty text fails because at this point no key has an empty name.
    EXPECT_EQ(t.GetSignalByDisplayName("Totalisator"), "Totalisator");
    EXPECT_EQ(t.GetSignalByDisplayName("Fluss Sollwert"), "FlowSoll");
    EXPECT_EQ(t.GetSignalByDisplayName("Analog Input"), "AnalogInput");
    EXPECT_EQ(t.GetSignalByDisplayName("Flow setpoint"), "0");
    EXPECT_EQ(t.GetSignalByDisplayName("fluss sollwert"), "0");
    EXPECT_EQ(t.GetSignalByDisplayName(""), "0");
    // Looking up by display text adds nothing.
    EXPECT_EQ(t.GetSignalNames().size(), 11);
}

TEST_F(CatalogueTest, UnknownSignalKeyIsEnteredWithEmptyText)
{
    TIDTransformer t;
    // Asking for a display name is also a write: an unknown key is entered with an empty text.
    // That changes later reverse lookups, because the empty text, which gave "0" before, now finds
    // this key.
    EXPECT_EQ(t.GetDisplayName("Durchfluss"), QString());
    const QStringList keys = t.GetSignalNames();
    EXPECT_EQ(keys.size(), 12);
    EXPECT_EQ(keys.indexOf("Durchfluss"), 1); // between AnalogInput and FlowIst
    EXPECT_EQ(t.GetSignalCount(), 11);
    // The first key in key order with an empty display text.
    EXPECT_EQ(t.GetSignalByDisplayName(""), "Durchfluss");
}

TEST_F(CatalogueTest, LanguageChangeReachesDisplayNamesOnSetLanguageTexts)
{
    TIDTransformer t;
    // Enters a twelfth key before the language changes, so that SetLanguageTexts has to cope with
    // a key that has no text number. The checks at the end expect it to survive with its empty
    // name.
    t.GetDisplayName("Unbekannt");
    EXPECT_EQ(t.GetDisplayName("FlowIst"), "Fluss Istwert");
    SLanguageManager::setLanguage("EN");
    // The names follow the language in use at once, not only when a frame sets its texts.
    EXPECT_EQ(t.GetDisplayName("FlowIst"), "Actual flow");
    t.SetLanguageTexts();
    EXPECT_EQ(t.GetDisplayName("FlowIst"), "Actual flow");
    EXPECT_EQ(t.GetDisplayName("Press_Setpoint"), "Pressure setpoint");
    // The names the catalogue fixes stay as they are in every language.
    EXPECT_EQ(t.GetDisplayName("AnalogInput"), "Analog Input");
    EXPECT_EQ(t.GetDisplayName("SensorTicksFiltered"), "SensorTicksFiltered");
    EXPECT_EQ(t.GetDisplayName("SensorTicks"), "SensorTicks");
    EXPECT_EQ(t.GetDisplayName("Totalisator"), "Totalisator");
    // "Pressure" is the English text 609 and only happens to equal the key. In German the same
    // signal is found by "Druck", so this shows that the reverse lookup follows the language as
    // well.
    EXPECT_EQ(t.GetSignalByDisplayName("Pressure"), "Pressure");
    // Keys added by lookups stay.
    EXPECT_EQ(t.GetSignalNames().size(), 12);
    EXPECT_EQ(t.GetDisplayName("Unbekannt"), QString());
}

TEST(CatalogueWithoutTranslation, TextsAreAskedForOnFirstUseNotAtConstruction)
{
    // The global catalogue is built before the program folder is known, so building must not
    // fetch texts: here the translation file only appears after construction.
    testsupport::TestProgramFolder folder(false);
    TIDTransformer t;
    writeTranslation(folder.path(), catalogueTexts());
    EXPECT_EQ(t.GetDisplayName("FlowIst"), "Fluss Istwert");
    EXPECT_EQ(t.GetSignalByDisplayName("Druck Sollwert"), "Press_Setpoint");
}

TEST(CatalogueWithoutTranslation, MissingFileGivesEmptyTextsNotAnError)
{
    testsupport::TestProgramFolder folder(false);
    TIDTransformer t;
    EXPECT_EQ(t.GetSignalNames().size(), 11);
    // Only names that come from the translation are empty without the file. The names the
    // catalogue fixes, the signal keys and the order ids do not depend on it.
    EXPECT_EQ(t.GetDisplayName("FlowIst"), QString());
    EXPECT_EQ(t.GetDisplayName("AnalogInput"), "Analog Input");
    EXPECT_EQ(t.GetSignalByDisplayName("Totalisator"), "Totalisator");
    EXPECT_EQ(t.GetOrderID("FlowIst"), 20);

    // Once the file is there, the frame's next SetLanguageTexts brings the texts.
    writeTranslation(folder.path(), catalogueTexts());
    // The language manager in use dates from the time when the file was missing. It has to be
    // dropped before SetLanguageTexts, or the catalogue would ask the old instance again.
    SLanguageManager::destroyInstance();
    t.SetLanguageTexts();
    EXPECT_EQ(t.GetDisplayName("FlowIst"), "Fluss Istwert");
}

TEST_F(CatalogueTest, SignalRecords)
{
    TIDTransformer t;
    struct UnitCase {
        const char *key;
        int kind;
        const char *caption, *parameter;
    };
    // Kind 1 goes with a parameter that names the unit, such as FlowEinheit for FlowIst; with kind
    // 0 the caption itself is the unit, such as "°C". A parameter of "None" belongs to an existing
    // row, while an empty one marks the default record of a key without a row.
    const UnitCase units[] = {
        {"FlowIst", 1, "Fluss Einheit", "FlowEinheit"},
        {"FlowSoll", 1, "Fluss Einheit", "FlowEinheit"},
        {"Temperatur", 0, "°C", "None"},
        {"VentilAuslastung", 0, "%", "None"},
        {"SensorTicks", 0, "", "None"},
        {"SensorTicksFiltered", 0, "", "None"},
        {"Pressure", 1, "Druck Einheit", "Press_PressUnit"},
        {"Press_Setpoint", 1, "Druck Einheit", "Press_PressUnit"},
        {"AnalogInput", 0, "V", "None"},
        {"Totalisator", 1, "Totalisatoreinheit", "Totalisatoreinheit"},
        {"Neues Signal", 0, "", ""}, // no row: the default record
        {"flowist", 0, "", ""},
    };
    for (const UnitCase &u : units) {
        const TUnit unit = t.GetUnit(u.key);
        EXPECT_EQ(unit.Kind, u.kind) << u.key;
        EXPECT_EQ(unit.Caption, u8(u.caption)) << u.key;
        EXPECT_EQ(unit.Parameter, u8(u.parameter)) << u.key;
    }

    struct RangeCase {
        const char *key;
        int mode;
        double min, max;
        const char *minParameter, *maxParameter;
    };
    // The numbers and the parameter names come from two separate lookups, GetMinMax and
    // GetCustomMinMax. FlowIst has 0 for both limits and names FlowRange as its maximum, while
    // Temperatur carries 0 to 60 directly. SensorTicks has a numeric range but gets empty
    // parameter names, as an unknown key does.
    const RangeCase ranges[] = {
        {"FlowIst", 1, 0, 0, "None", "FlowRange"},
        {"FlowSoll", 1, 0, 0, "None", "FlowRange"},
        {"Temperatur", 0, 0, 60, "None", "None"},
        {"VentilAuslastung", 0, 0, 100, "None", "None"},
        {"SensorTicks", 0, 0, 32000, "", ""},
        {"SensorTicksFiltered", 0, 0, 32000, "", ""},
        {"Pressure", 1, 0, 0, "Press_Scale_min", "Press_Scale_max"},
        {"Press_Setpoint", 0, 0, 0, "Press_Scale_min", "Press_Scale_max"},
        {"AnalogInput", 0, 0, 10, "None", "None"},
        {"Totalisator", 2, 0, 10, "None", "None"},
        {"Unbekannt", 0, 0, 0, "", ""},
    };
    for (int pass = 0; pass < 2; ++pass) { // the second pass finds the rows the first one added
        for (const RangeCase &r : ranges) {
            const TMinMax range = t.GetMinMax(r.key);
            EXPECT_EQ(range.Mode, r.mode) << r.key;
            // Exact comparison of doubles is fine here because the limits are whole numbers, which
            // a double holds exactly.
            EXPECT_EQ(range.Min, r.min) << r.key;
            EXPECT_EQ(range.Max, r.max) << r.key;
            const TCustomMinMax custom = t.GetCustomMinMax(r.key);
            EXPECT_EQ(custom.MinParameter, u8(r.minParameter)) << r.key;
            EXPECT_EQ(custom.MaxParameter, u8(r.maxParameter)) << r.key;
        }
    }
    // The parameters the records name are catalogue names.
    for (const char *name :
         {"FlowEinheit", "Press_PressUnit", "Totalisatoreinheit", "FlowRange", "Press_Scale_min", "Press_Scale_max"})
        EXPECT_NE(t.GetOrderID(name), 0) << name;
}

TEST_F(CatalogueTest, GroupsPerDeviceType)
{
    TIDTransformer t;
    const QStringList six{u8("Gerät"), "Messwerte", "Messung", "Totalisator", "Regelung", "Druckregelung"};
    // Vireo3 has the same groups in the same order but without the last one, the pressure control.
    EXPECT_EQ(t.GetGroups(enumDeviceType::Vireo3), six.mid(0, 5));
    for (enumDeviceType type : {enumDeviceType::Vireo4, enumDeviceType::Vireo5, enumDeviceType::Vireo6})
        EXPECT_EQ(t.GetGroups(type), six) << deviceTypeNumber(type);
    for (enumDeviceType type : {enumDeviceType::None, enumDeviceType::Ostra2, enumDeviceType::ExternalReference})
        EXPECT_TRUE(t.GetGroups(type).isEmpty()) << deviceTypeNumber(type);
    // GetGroups stays silent even for type None; the message comes only from GetGroupParameters.
    EXPECT_EQ(ui.ui.count(), 0);
}

// Files keep the device type as a number; only the numbers of real device types come back as one.
TEST(DeviceTypeNumber, SavedNumbersAreCheckedAtTheFileBoundary)
{
    // The numbers have a gap at 1, so a plain check for 0 to 7 would let a wrong value through.
    // 65536 + 4 would turn into 4 if it were cut to 16 bits before the check, and -4 would do so
    // if its sign were lost.
    const struct {
        int number;
        bool known;
        enumDeviceType type;
    } cases[] = {
        {0, true, enumDeviceType::None},
        {2, true, enumDeviceType::Ostra2},
        {3, true, enumDeviceType::Vireo3},
        {4, true, enumDeviceType::Vireo4},
        {5, true, enumDeviceType::Vireo5},
        {6, true, enumDeviceType::Vireo6},
        {7, true, enumDeviceType::ExternalReference},
        {1, false, enumDeviceType::Vireo5},
        {8, false, enumDeviceType::Vireo5},
        {-1, false, enumDeviceType::Vireo5},
        {-4, false, enumDeviceType::Vireo5},
        {65536 + 4, false, enumDeviceType::Vireo5},
    };
    for (const auto &c : cases) {
        enumDeviceType type = enumDeviceType::Vireo5; // what a rejected number must leave alone
        EXPECT_EQ(deviceTypeOfNumber(c.number, &type), c.known) << c.number;
        EXPECT_EQ(type, c.type) << c.number;
        // The way back is checked only for accepted numbers, since after a rejected one type still
        // holds the Vireo5 set above.
        if (c.known) {
            EXPECT_EQ(deviceTypeNumber(type), c.number);
        }
    }
}

TEST_F(CatalogueTest, GroupMembersInCatalogueOrder)
{
    TIDTransformer t;
    // count is the size of the whole group, while first lists only its leading names. A parameter
    // added to a group therefore changes count, and also first if it goes in near the front.
    struct Case {
        const char *caption;
        enumDeviceType type;
        int count;
        QStringList first;
    };
    // Captions must match exactly and in the language in use: "Messung " with a trailing blank and
    // the English "Device" both give an empty list. So does a group the type lacks, such as
    // Druckregelung for Vireo3.
    const Case cases[] = {
        {"Messung", enumDeviceType::Vireo4, 88, {"FlowRange", "FlowEinheit", "Gas/Medium Short"}},
        {"Messung", enumDeviceType::Vireo6, 88, {"FlowRange", "FlowEinheit", "Gas/Medium Short"}},
        {"Messung", enumDeviceType::Vireo3, 32, {"FlowRange", "FlowEinheit", "Gas/Medium Short"}},
        {"Messwerte",
         enumDeviceType::Vireo5,
         5,
         {"FlowIst", "Temperatur", "Einheit Ticks/SCCM", u8("Rückwärtsfluss Detektion"), "Messdynamik Limitierung"}},
        {"Totalisator",
         enumDeviceType::Vireo4,
         4,
         {"Totalisator", "TotalisatorN", "Skalierungsfaktor Totalisatorsumme"}},
        {"Totalisator",
         enumDeviceType::Vireo3,
         3,
         {"Totalisator", "Skalierungsfaktor Totalisatorsumme", "Totalisatoreinheit"}},
        {"Regelung", enumDeviceType::Vireo4, 23, {"Setpoint", "AnalogInput", "PwmSignal"}},
        {"Regelung", enumDeviceType::Vireo3, 10, {"Setpoint", "AnalogInput", "PwmSignal"}},
        {"Druckregelung",
         enumDeviceType::Vireo5,
         17,
         {"Pressure", "Press_Scale_min", "Press_Scale_max", "Press_Setpoint", "Press_PressUnit"}},
        {"Druckregelung", enumDeviceType::Vireo3, 0, {}},
        {"Gerät", enumDeviceType::Vireo6, 40, {"LutCount", "Alarm", "HardwareError"}},
        {"Gerät", enumDeviceType::Vireo3, 25, {"LutCount", "Alarm", "HardwareError"}},
        {"Messung ", enumDeviceType::Vireo4, 0, {}},
        {"Device", enumDeviceType::Vireo4, 0, {}},
        {"Messung", enumDeviceType::Ostra2, 0, {}},
        {"Messung", enumDeviceType::ExternalReference, 0, {}},
    };
    for (const Case &c : cases) {
        const QStringList names = t.GetGroupParameters(u8(c.caption), c.type);
        EXPECT_EQ(names.size(), c.count) << c.caption << " " << deviceTypeNumber(c.type);
        // Compares just the prefix given in the case. For an empty expectation mid(0, 0) is empty
        // too, so there the size check above does the work.
        EXPECT_EQ(names.mid(0, c.first.size()), c.first) << c.caption << " " << deviceTypeNumber(c.type);
    }
    // The names in a group are order names and can go straight into GetOrderID; the fifth of this
    // group is Press_PressUnit with id 188.
    EXPECT_EQ(t.GetOrderID(t.GetGroupParameters("Druckregelung", enumDeviceType::Vireo4).at(4)), 188);
    EXPECT_EQ(t.GetGroupParameters("Regelung", enumDeviceType::Vireo3).last(), "PidSelect");
    EXPECT_EQ(t.GetGroupParameters("Regelung", enumDeviceType::Vireo4).last(), "Scaled_N");
    EXPECT_EQ(ui.ui.count(), 0); // only type None tells the user
}

TEST_F(CatalogueTest, SetpointIsGroupedAndFlowSollIsNot)
{
    TIDTransformer t;
    for (enumDeviceType type : {enumDeviceType::Vireo3, enumDeviceType::Vireo4}) {
        const bool vireo3 = type == enumDeviceType::Vireo3;
        QStringList all;
        for (const QString &caption : t.GetGroups(type))
            all += t.GetGroupParameters(caption, type);
        // The total is the sum of the group sizes, for Vireo3 25 + 5 + 32 + 3 + 10 = 75. As all is
        // a list and not a set, a name placed in two groups would raise it. Setpoint and FlowSoll
        // share id 25, and only Setpoint belongs to a group.
        EXPECT_EQ(all.size(), vireo3 ? 75 : 177);
        EXPECT_TRUE(all.contains("Setpoint"));
        EXPECT_FALSE(all.contains("FlowSoll"));
        EXPECT_EQ(all.count("TagName"), vireo3 ? 0 : 1);
    }
}

TEST_F(CatalogueTest, DeviceTypeZeroIsReported)
{
    TIDTransformer t;
    // Type None gives an empty list and one message box, with text 140 under caption 104. The
    // scripted ui records the box, so nothing waits for a click.
    EXPECT_TRUE(t.GetGroupParameters("Messung", enumDeviceType::None).isEmpty());
    const auto boxes = ui.ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u8("Kein Gerätetyp"));
    EXPECT_EQ(boxes[0].caption, "Hinweis");
    EXPECT_EQ(boxes[0].buttons, platform::MsgButtons::Ok);
}

TEST_F(CatalogueTest, CaptionsFollowTheLanguage)
{
    TIDTransformer t;
    SLanguageManager::setLanguage("EN");
    const QStringList captions = t.GetGroups(enumDeviceType::Vireo4);
    EXPECT_EQ(captions.at(2), "Measurement");
    EXPECT_EQ(t.GetGroupParameters(captions.at(2), enumDeviceType::Vireo4).size(), 88);
    // A group is found by its caption in the current language, so a caption kept from before a
    // language change no longer finds anything. Callers have to fetch the captions again with
    // GetGroups.
    EXPECT_TRUE(t.GetGroupParameters("Messung", enumDeviceType::Vireo4).isEmpty());
}

TEST(CatalogueCaptions, GroupsWithEqualCaptionsAreOne)
{
    testsupport::TestProgramFolder folder(false);
    Texts texts = catalogueTexts();
    // Without these texts two groups have the empty caption. GetGroupParameters collects the
    // members of each group whose caption matches, in group order: for Vireo4 5 measured values at
    // 0 to 4, then 4 totaliser names at 5 to 8, 9 in all. Vireo3 has one totaliser name less and
    // gives 8.
    texts.erase(1075); // measured values and totaliser both without a text
    texts.erase(1077);
    writeTranslation(folder.path(), texts);
    TIDTransformer t;
    const QStringList names = t.GetGroupParameters("", enumDeviceType::Vireo4);
    ASSERT_EQ(names.size(), 9);
    EXPECT_EQ(names.first(), "FlowIst");
    EXPECT_EQ(names.at(4), "Messdynamik Limitierung");
    EXPECT_EQ(names.at(5), "Totalisator");
    EXPECT_EQ(names.last(), "Totalisatoreinheit");
    EXPECT_EQ(t.GetGroupParameters("", enumDeviceType::Vireo3).size(), 8);
}

// Recorder threads look up ids and ranges, new names among them, while the GUI reads the tables.
TEST_F(CatalogueTest, LookupsFromSeveralThreads)
{
    TIDTransformer t;
    // Texts are otherwise fetched on first use; asking for them here gets that done before the
    // workers start.
    t.SetLanguageTexts();
    constexpr int kThreads = 4;
    constexpr int kNames = 300;
    // The workers only raise this flag, and the main thread checks it after the join. It is atomic
    // because several threads may set it at once.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        // w is captured by value since the loop changes it while the threads run. t and wrong are
        // captured by reference and stay valid because the threads are joined before the test
        // ends.
        workers.emplace_back([&t, &wrong, w] {
            for (int i = 0; i < kNames; ++i) {
                // The thread number is part of the name, so no two threads add the same one and
                // the final sizes can be worked out exactly.
                const QString name = QString("Signal_%1_%2").arg(w).arg(i);
                if (t.GetOrderID(name) != 0 || t.GetOrderID("FlowSoll") != 25)
                    wrong = true;
                if (t.GetMinMax(name).Mode != 0 || t.GetMinMax("Temperatur").Max != 60)
                    wrong = true;
                t.GetUnit(name);
                t.GetCustomMinMax(name);
                t.GetDisplayName(name);
            }
        });
    }
    // Reads the signal table and renews its texts while the workers add keys. The size can be
    // anything from 11 upwards at this point, and "Totalisator" is a fixed name, so both
    // conditions hold at each moment.
    for (int i = 0; i < 50; ++i) {
        if (t.GetSignalNames().size() < 11 || t.GetSignalByDisplayName("Totalisator") != "Totalisator")
            wrong = true;
        t.SetLanguageTexts();
    }
    // The sizes below are final only after the join, and destroying a std::thread that is still
    // joinable would end the program.
    for (auto &w : workers)
        w.join();
    EXPECT_FALSE(wrong);
    // Each of the 4 * 300 = 1200 new names must have arrived exactly once, giving 1407 order names
    // and 1211 signal keys. An insertion lost between threads would show up as a smaller number.
    EXPECT_EQ(t.GetOrderIDTable().size(), 207u + kThreads * kNames);
    EXPECT_EQ(t.GetSignalNames().size(), 11 + kThreads * kNames);
    EXPECT_EQ(t.GetDisplayName("FlowSoll"), "Fluss Sollwert");
}

// The texts the catalogue asks for by table (display names, group captions) are invisible to the
// scan for getText calls, so the program's own translation file is checked here.
TEST(CatalogueTranslation, ProgramTextsExistAndCaptionsDiffer)
{
    testsupport::TestProgramFolder folder; // the built Resources
    for (const char *language : {"DE", "EN"}) {
        SLanguageManager::setLanguage(language);
        for (int i = 0; i < TIDTransformer::DisplayRowCount; ++i) {
            const int n = TIDTransformer::DisplayRows[i].TextNumber.number();
            // A text number of 0 marks a row whose name does not come from the translation, so
            // there is no text to look for.
            if (n) {
                EXPECT_FALSE(SLanguageManager::getText(n).isEmpty()) << language << " " << n;
            }
        }
        TIDTransformer t;
        const QStringList captions = t.GetGroups(enumDeviceType::Vireo4);
        ASSERT_EQ(captions.size(), 6);
        // Equal captions would merge two groups in the backup grids.
        EXPECT_EQ(QSet<QString>(captions.begin(), captions.end()).size(), 6) << language;
        for (const QString &caption : captions)
            EXPECT_FALSE(caption.isEmpty()) << language;
        // The caption at index 2 names the measurement group in both languages. The size of 88
        // also shows that no other group shares its caption, since the members of both would then
        // be counted.
        EXPECT_EQ(t.GetGroupParameters(captions.at(2), enumDeviceType::Vireo4).size(), 88) << language;
        // Display names must tell the signals apart in the choice lists.
        QSet<QString> names;
        for (const QString &key : t.GetSignalNames())
            names.insert(t.GetDisplayName(key));
        EXPECT_EQ(names.size(), 11) << language;
    }
}

// The global object is built during static initialisation, before main. No program folder is set
// up here, so only ids and counts are read, not texts. The object is shared by the whole process,
// and an unknown name looked up here would stay in it.
TEST(GlobalCatalogue, IsThereBeforeAnyTestRuns)
{
    EXPECT_EQ(IDTransformer.GetOrderID("FlowSoll"), 25);
    EXPECT_EQ(IDTransformer.GetSignalCount(), 10);
}

} // namespace
