// The bus address check: empty, out of range, the broadcast address 0, and addresses already used in
// the device grid.

#include "TBusAddressCheck.h"

#include <gtest/gtest.h>

TEST(BusAddressCheck, Table)
{
    const QList<TGridAddress> rows = {{"5", "123456"}, {"AP", "222222"}, {"247", "333333"}};
    const struct {
        const char* text;
        bool accepted;
        int title, number;
        const char* suffix;
    } cases[] = {
        // Every refusal but a used address carries the header of a refused entry (23); the range
        // text names 1 to 247.
        {"", false, 23, 728, ""},
        {"248", false, 23, 1161, ""},
        {"999", false, 23, 1161, ""},
        // 0 is the broadcast address: an instrument moved there is lost to polling and search.
        {"0", false, 23, 1161, ""},
        {"000", false, 23, 1161, ""},
        {"6", true, 0, 0, ""},
        {"5", false, 518, 729, " SN: 123456"},
        // "05" and "5" are one address on the bus.
        {"05", false, 518, 729, " SN: 123456"},
        {"247", false, 518, 729, " SN: 333333"},
        {"1", true, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TBusAddressCheck check = checkBusAddress(QString::fromLatin1(c.text), rows);
        EXPECT_EQ(check.accepted, c.accepted);
        EXPECT_EQ(check.titleNumber.number(), c.title);
        EXPECT_EQ(check.textNumber.number(), c.number);
        EXPECT_EQ(check.textSuffix, QString::fromLatin1(c.suffix));
    }
}

TEST(BusAddressCheck, RowWithoutNumberUsesNoAddress)
{
    EXPECT_TRUE(checkBusAddress("1", {{"AP", "1"}, {"", "2"}}).accepted);
}
