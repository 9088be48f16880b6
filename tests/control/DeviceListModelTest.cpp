// The list of instruments the main window shows, without a window: the texts of its cells, the roles
// that carry the program's state of a row, the captions in both languages, the updates by serial
// number and which rows the views are told about.

#include "TDeviceListModel.h"

#include "SLanguageManager.h"
#include "TestProgramFolder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Model = TDeviceListModel;

const QList<Model::TEntry> kThree{{"40000003", 3, enumDeviceType::Vireo4, true},
                                  {"20012345", -1, enumDeviceType::Ostra2, true},
                                  {"60000005", 5, enumDeviceType::Vireo6, false}};

// The rows a dataChanged spy saw, each as "first row-last row:first column-last column".
QStringList changedRanges(const QSignalSpy& spy)
{
    QStringList ranges;
    for (const QList<QVariant>& change : spy) {
        const QModelIndex from = change.at(0).toModelIndex();
        const QModelIndex to = change.at(1).toModelIndex();
        ranges << QStringLiteral("%1-%2:%3-%4").arg(from.row()).arg(to.row()).arg(from.column()).arg(to.column());
    }
    return ranges;
}

QString shown(const Model& model, int row, int column) { return model.index(row, column).data().toString(); }

TEST(DeviceListModelTest, RowsShowTheEntriesAndCarryTheirStateInRoles)
{
    Model model;
    model.setDevices(kThree);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 13);
    const struct {
        int row;
        const char* onOff;
        const char* address;
        const char* serial;
        int addressRole;
        enumDeviceType type;
        bool on;
    } cases[] = {
        {0, "on", "3", "40000003", 3, enumDeviceType::Vireo4, true},
        {1, "on", "AP", "20012345", -1, enumDeviceType::Ostra2, true},
        {2, "off", "5", "60000005", 5, enumDeviceType::Vireo6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(shown(model, c.row, Model::OnOff), c.onOff);
        EXPECT_EQ(shown(model, c.row, Model::Address), c.address);
        EXPECT_EQ(shown(model, c.row, Model::SerialNumber), c.serial);
        EXPECT_EQ(shown(model, c.row, Model::Flow), QString());
        // The state is the same in every column of the row.
        for (int column : {int(Model::OnOff), int(Model::Flow), int(Model::TagName)}) {
            const QModelIndex cell = model.index(c.row, column);
            EXPECT_EQ(cell.data(Model::SerialNumberRole).toString(), c.serial);
            EXPECT_EQ(cell.data(Model::AddressRole).toInt(), c.addressRole);
            EXPECT_EQ(cell.data(Model::DeviceTypeRole).toInt(), deviceTypeNumber(c.type));
            EXPECT_EQ(cell.data(Model::IsOnRole).toBool(), c.on);
            EXPECT_FALSE(cell.data(Model::PolledMarkerRole).toBool());
            EXPECT_FALSE(cell.data(Model::AlarmRole).toBool());
        }
        EXPECT_EQ(model.rowOf(c.serial), c.row);
        EXPECT_EQ(model.serialOf(c.row), c.serial);
        EXPECT_EQ(model.isOn(c.row), c.on);
        EXPECT_EQ(model.deviceType(c.row), c.type);
    }
    // Outside the list: nothing, and no row.
    for (int row : {-1, 3}) {
        EXPECT_EQ(model.serialOf(row), QString()) << row;
        EXPECT_EQ(model.text(row, Model::OnOff), QString()) << row;
        EXPECT_FALSE(model.isOn(row)) << row;
        EXPECT_FALSE(model.index(row, 0).isValid()) << row;
    }
    EXPECT_EQ(model.rowOf("99999999"), -1);
    EXPECT_EQ(model.rowOf(QString()), -1);
}

TEST(DeviceListModelTest, CaptionsAreTheLanguageTextsAndFollowTheLanguage)
{
    testsupport::TestProgramFolder program;
    Model model;
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    const int numbers[Model::ColumnCount] = {33, 34, 35, 36, 37, 38, 39, 40, 41, 40, 42, 40, 43};
    QStringList serialCaptions;
    for (const char* language : {"DE", "EN"}) {
        SLanguageManager::setLanguage(QLatin1String(language));
        model.captionsChanged();
        for (int c = 0; c < Model::ColumnCount; ++c) {
            const QString caption = model.headerData(c, Qt::Horizontal).toString();
            EXPECT_FALSE(caption.isEmpty()) << language << ' ' << c;
            EXPECT_EQ(caption, SLanguageManager::getText(numbers[c])) << language << ' ' << c;
        }
        serialCaptions << model.headerData(Model::SerialNumber, Qt::Horizontal).toString();
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    EXPECT_NE(serialCaptions[0], serialCaptions[1]) << "the captions follow the language";
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0].at(1).toInt(), 0);
    EXPECT_EQ(headers[0].at(2).toInt(), Model::ColumnCount - 1);
    // Rows have no captions.
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(Model::ColumnCount, Qt::Horizontal).isValid());
}

TEST(DeviceListModelTest, ValuesAreSetByTheSerialNumberAndOnlyTheirRowIsReported)
{
    Model model;
    model.setDevices(kThree);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // Each changed cell is told on its own, never the cells between them: a view draws a range
    // of cells again whole.
    EXPECT_TRUE(model.setTexts("20012345", {{Model::Flow, "12.5"}, {Model::Totaliser, "3"}}));
    EXPECT_EQ(changedRanges(changes), (QStringList{"1-1:5-5", "1-1:10-10"}));
    EXPECT_EQ(shown(model, 1, Model::Flow), "12.5");
    EXPECT_EQ(shown(model, 1, Model::Totaliser), "3");
    EXPECT_EQ(shown(model, 0, Model::Flow), QString()) << "another row's cell";
    EXPECT_EQ(shown(model, 2, Model::Flow), QString()) << "another row's cell";

    changes.clear();
    // The same texts again change nothing and tell nobody.
    EXPECT_TRUE(model.setTexts("20012345", {{Model::Flow, "12.5"}}));
    EXPECT_TRUE(changes.isEmpty());
    // Of a polling step's values only those that changed are told.
    EXPECT_TRUE(model.setTexts(
        "20012345",
        {{Model::Flow, "12.5"}, {Model::Setpoint, "20"}, {Model::Temperature, "21.5"}, {Model::Totaliser, "3"}}));
    EXPECT_EQ(changedRanges(changes), (QStringList{"1-1:6-6", "1-1:8-8"}));
    EXPECT_EQ(shown(model, 1, Model::Setpoint), "20");
    EXPECT_EQ(shown(model, 1, Model::Temperature), "21.5");
    changes.clear();
    // An instrument that is not listed: refused, nothing changes.
    EXPECT_FALSE(model.setTexts("99999999", {{Model::Flow, "1"}}));
    EXPECT_TRUE(changes.isEmpty());
    // The on/off state, the address and the serial number are not texts to be set.
    EXPECT_TRUE(model.setTexts(
        "40000003",
        {{Model::OnOff, "off"}, {Model::Address, "9"}, {Model::SerialNumber, "x"}, {Model::ColumnCount, "y"}}));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(shown(model, 0, Model::OnOff), "on");
    EXPECT_EQ(shown(model, 0, Model::Address), "3");
    EXPECT_EQ(shown(model, 0, Model::SerialNumber), "40000003");

    EXPECT_TRUE(model.setAddress("60000005", 9));
    EXPECT_EQ(shown(model, 2, Model::Address), "9");
    EXPECT_EQ(model.index(2, 0).data(Model::AddressRole).toInt(), 9);
    EXPECT_TRUE(model.setAlarm("40000003", true));
    EXPECT_TRUE(model.index(0, Model::TagName).data(Model::AlarmRole).toBool());
    EXPECT_TRUE(model.isAlarmActive(0));
    EXPECT_FALSE(model.isAlarmActive(1));
    EXPECT_EQ(changedRanges(changes), (QStringList{"2-2:1-1", "0-0:0-0"}));
    EXPECT_FALSE(model.setAddress("99999999", 4));
    EXPECT_FALSE(model.setAlarm("99999999", true));
    EXPECT_EQ(changes.size(), 2);
}

TEST(DeviceListModelTest, PollingMarkToggleAndSwitchingOnOrOff)
{
    Model model;
    model.setDevices(kThree);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const struct {
        const char* what;
        std::function<bool()> act;
        const char* text;
        bool on;
        bool marker;
        const char* told; // the cells told of the change
    } steps[] = {
        // A polling step of a row that is on moves only its mark: only the on/off cell is drawn again.
        {"first polled step", [&] { return model.togglePolledMarker("40000003"); }, "on-", true, true, "0-0:0-0"},
        {"second polled step", [&] { return model.togglePolledMarker("40000003"); }, "on ", true, false, "0-0:0-0"},
        {"third polled step", [&] { return model.togglePolledMarker("40000003"); }, "on-", true, true, "0-0:0-0"},
        // On and off change the row's colours: the whole row is told.
        {"switched off", [&] { return model.setOn("40000003", false); }, "off", false, false, "0-0:0-12"},
        {"switched on", [&] { return model.setOn("40000003", true); }, "on", true, false, "0-0:0-12"},
        {"polled again", [&] { return model.togglePolledMarker("40000003"); }, "on-", true, true, "0-0:0-0"},
        {"lost and shown off", [&] { return model.setOn("40000003", false); }, "off", false, false, "0-0:0-12"},
        {"polled while off", [&] { return model.togglePolledMarker("40000003"); }, "on-", true, true, "0-0:0-12"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        changes.clear();
        EXPECT_TRUE(s.act());
        EXPECT_EQ(shown(model, 0, Model::OnOff), s.text);
        EXPECT_EQ(model.isOn(0), s.on);
        EXPECT_EQ(model.index(0, Model::OnOff).data(Model::IsOnRole).toBool(), s.on);
        EXPECT_EQ(model.isPolledMarkerShown(0), s.marker);
        EXPECT_EQ(model.index(0, Model::OnOff).data(Model::PolledMarkerRole).toBool(), s.marker);
        // No other row is told.
        EXPECT_EQ(changedRanges(changes), QStringList{QLatin1String(s.told)});
    }
    EXPECT_EQ(shown(model, 1, Model::OnOff), "on") << "the other rows keep their state";
    EXPECT_TRUE(model.setOn("40000003", false));
    changes.clear();
    EXPECT_TRUE(model.setOn("40000003", false)) << "already off";
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_FALSE(model.setOn("99999999", true));
    EXPECT_FALSE(model.togglePolledMarker("99999999"));
    EXPECT_TRUE(changes.isEmpty());
}

TEST(DeviceListModelTest, AListThatGrowsKeepsItsRowsAndAChangedListMakesThemNew)
{
    Model model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // A search shows its results as they grow: the rows found before stay as they are.
    model.setDevices(kThree.mid(0, 1));
    model.setTexts("40000003", {{Model::Flow, "7"}});
    model.togglePolledMarker("40000003");
    changes.clear();
    model.setDevices(kThree.mid(0, 2));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(shown(model, 0, Model::Flow), "7");
    EXPECT_EQ(shown(model, 0, Model::OnOff), "on-");
    EXPECT_EQ(shown(model, 1, Model::SerialNumber), "20012345");
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[1].at(1).toInt(), 1);
    EXPECT_EQ(inserted[1].at(2).toInt(), 1);

    // A kept row whose instrument was switched off shows "off" and loses the mark.
    QList<Model::TEntry> changed = kThree.mid(0, 2);
    changed[0].on = false;
    changed[0].address = 4;
    model.setDevices(changed);
    EXPECT_EQ(shown(model, 0, Model::OnOff), "off");
    EXPECT_EQ(shown(model, 0, Model::Address), "4");
    EXPECT_EQ(shown(model, 0, Model::Flow), "7");
    EXPECT_EQ(changedRanges(changes), QStringList{"0-0:0-12"});

    // Another instrument in the second place: that row and all after it are made new.
    inserted.clear();
    model.setTexts("20012345", {{Model::Flow, "1"}});
    model.setDevices({changed[0], kThree[2], kThree[1]});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.serialOf(1), "60000005");
    EXPECT_EQ(model.serialOf(2), "20012345");
    EXPECT_EQ(shown(model, 2, Model::Flow), QString()) << "a row made new has no values";
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].at(1).toInt(), 1);
    EXPECT_EQ(removed[0].at(2).toInt(), 1);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0].at(1).toInt(), 1);
    EXPECT_EQ(inserted[0].at(2).toInt(), 2);

    // A shorter list drops the rows at its end.
    model.setDevices({changed[0]});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(resets.isEmpty());

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.rowOf("40000003"), -1);
}

} // namespace
