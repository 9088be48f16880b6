// The control mode table of the Vireo overview, the overview page of each device kind, the device
// grid's pop-up menu, the zoom spot and the firmware versions that allow a tag name change.

#include "TPageRules.h"

#include <gtest/gtest.h>

// Modes 5 and 6 each appear twice because pressureCapable decides their outcome: with it the view
// has unit parameter 188, enabled controls and pressureMode, without it 21 and both off. The flag
// alone is not enough, as mode 20 with it still expects 21 and no pressure. Modes 3 and -1 pin the
// fallback: text 103, label and warning hidden, controls enabled.
TEST(ControlModes, TableOfTheVireoOverview)
{
    // The rows are filled by position, so two swapped bool columns would still compile and test
    // the wrong field.
    const struct {
        int mode;
        bool pressureCapable;
        int unit, text;
        bool label, warning, enabled, pressure;
    } rows[] = {
        {0, false, 21, 800, true, false, true, false},  {1, false, 21, 801, true, false, true, false},
        {2, false, 21, 802, true, true, false, false},  {5, true, 188, 797, true, true, true, true},
        {5, false, 21, 797, true, true, false, false},  {6, true, 188, 798, true, true, true, true},
        {6, false, 21, 798, true, true, false, false},  {10, false, 21, 803, true, true, false, false},
        {20, true, 21, 804, true, true, false, false},  {21, false, 21, 805, true, true, false, false},
        {22, false, 21, 806, true, true, false, false}, {23, false, 21, 807, true, true, false, false},
        {3, true, 21, 103, false, false, true, false},  {-1, false, 21, 103, false, false, true, false},
    };
    for (const auto& r : rows) {
        // The expectations below are shared by all rows; the trace tells which row a failure
        // belongs to.
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " pressure capable " << r.pressureCapable);
        const TControlModeView v = controlModeView(r.mode, r.pressureCapable);
        EXPECT_EQ(v.unitParameter, r.unit);
        EXPECT_EQ(v.modeText.number(), r.text);
        EXPECT_EQ(v.modeLabelVisible, r.label);
        EXPECT_EQ(v.warningVisible, r.warning);
        EXPECT_EQ(v.controlsEnabled, r.enabled);
        EXPECT_EQ(v.pressureMode, r.pressure);
    }
}

TEST(Pages, OverviewPageByDeviceType)
{
    EXPECT_EQ(overviewPageOfType(enumDeviceType::Ostra2), 3);
    for (enumDeviceType type :
         {enumDeviceType::Vireo3, enumDeviceType::Vireo4, enumDeviceType::Vireo5, enumDeviceType::Vireo6})
        EXPECT_EQ(overviewPageOfType(type), 2) << deviceTypeNumber(type);
    // -1 means that the type has no overview page, so it must not be used as a page index.
    EXPECT_EQ(overviewPageOfType(enumDeviceType::ExternalReference), -1);
    EXPECT_EQ(overviewPageOfType(enumDeviceType::None), -1);
}

// Visibility and enabling are checked separately, since an item can be hidden yet enabled: for a
// switched-on Ostra2 the bus address is invisible but busAddressEnabled is true. Caption 780 goes
// with a device that is on, 78 with one that is off, 0 with an empty row.
TEST(DeviceGridPopup, VisibilityTable)
{
    const struct {
        bool has, on;
        enumDeviceType type;
        bool refBuilt, toolBuilt;
        int caption;
        bool device, tool, toolOn, address, addressOn, tag, refOn;
    } rows[] = {
        // An empty row: nothing to act on, every item disabled.
        {false, false, enumDeviceType::None, true, true, 0, false, false, false, true, false, true, false},
        {true, true, enumDeviceType::Vireo4, true, true, 780, true, true, true, true, true, true, true},
        {true, false, enumDeviceType::Vireo4, true, true, 78, true, false, false, true, false, true, false},
        {true, true, enumDeviceType::Ostra2, true, true, 780, true, true, true, false, true, false, true},
        {true, false, enumDeviceType::Ostra2, true, true, 78, true, false, false, false, false, false, false},
        // A window without those tools: shown where the rules show them, but disabled.
        {true, true, enumDeviceType::Vireo4, false, false, 780, true, true, false, true, true, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.has << r.on << deviceTypeNumber(r.type) << r.refBuilt << r.toolBuilt);
        const TDevicePopupState s = devicePopupState(r.has, r.on, r.type, r.refBuilt, r.toolBuilt);
        EXPECT_EQ(s.onOffCaption.number(), r.caption);
        EXPECT_EQ(s.deviceItemsEnabled, r.device);
        // Shares the device column: the tag name item is enabled with the device items, even for
        // Ostra2, where it is hidden.
        EXPECT_EQ(s.tagNameEnabled, r.device);
        EXPECT_EQ(s.registerToolVisible, r.tool);
        EXPECT_EQ(s.registerToolEnabled, r.toolOn);
        EXPECT_EQ(s.busAddressVisible, r.address);
        EXPECT_EQ(s.busAddressEnabled, r.addressOn);
        EXPECT_EQ(s.tagNameVisible, r.tag);
        // Visible in every row, so it has no column; only its enabling varies.
        EXPECT_TRUE(s.referenceListVisible);
        EXPECT_EQ(s.referenceListEnabled, r.refOn);
    }
}

TEST(DeviceGrid, ZoomSpotIsBetween7And27PixelsIntoColumn12)
{
    // Both limits are exclusive: 8 and 26 hit, 7 and 27 miss. An x of 17 hits in column 12 but
    // misses in column 11.
    const struct {
        int column;
        int x;
        bool spot;
    } cases[] = {{12, 17, true},  {12, 8, true},   {12, 26, true},  {12, 7, false},
                 {12, 27, false}, {12, -3, false}, {12, 32, false}, {11, 17, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isZoomSpot(c.column, c.x), c.spot) << c.column << ' ' << c.x;
}

TEST(TagName, EditableFromFirmware4315ComparedAsNumbers)
{
    EXPECT_FALSE(isTagNameEditable("4.3.14"));
    EXPECT_FALSE(isTagNameEditable("3.1.09"));
    EXPECT_TRUE(isTagNameEditable("4.3.15"));
    // The last part, 0, is below 15, but the higher middle part has already decided.
    EXPECT_TRUE(isTagNameEditable("4.4.00"));
    // A text comparison would put 4.10.00 before 4.3.15.
    EXPECT_TRUE(isTagNameEditable("4.10.00"));
    EXPECT_TRUE(isTagNameEditable("6.0.10"));
    // Text that holds no version counts as not editable.
    EXPECT_FALSE(isTagNameEditable(""));
    EXPECT_FALSE(isTagNameEditable("x.y"));
}
