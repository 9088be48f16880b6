/*
 * Checks two value types: the build's own version information, looked up by key, and instrument
 * firmware versions, which are parsed from text or a 16-bit word, ordered and written back as
 * text. Neither reports bad input as an error. A missing version key reads as an empty string, and
 * an unparsable firmware text becomes an invalid version that still takes part in comparisons.
 */
#include "TFirmwareVersion.h"
#include "TVersion.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(Version, FileVersionIsTheBuildsVersionInFourParts)
{
    const TVersion version;
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(version.GetFileVersion()).hasMatch())
        << version.GetFileVersion().toStdString();
    EXPECT_TRUE(version.GetFileVersion().startsWith(QStringLiteral(TRELVAN_VERSION)));
    EXPECT_EQ(version.GetValue("ProductName"), "Trelvan");
    EXPECT_EQ(version.GetValue("NoSuchKey"), "");
}

TEST(Version, WithoutVersionInformationEverythingIsEmpty)
{
    // An explicitly passed map stands alone: keys it lacks are not filled in from the build's own
    // information.
    const TVersion none(std::map<QString, QString>{});
    EXPECT_EQ(none.GetFileVersion(), "");
    EXPECT_EQ(none.GetValue("ProductName"), "");
    const TVersion partial(std::map<QString, QString>{{"ProductName", "X"}});
    EXPECT_EQ(partial.GetFileVersion(), "");
    EXPECT_EQ(partial.GetValue("ProductName"), "X");
}

// Firmware versions compare part by part as numbers: "4.10.00" is newer than "4.3.06", where the
// texts would say the opposite.
TEST(FirmwareVersion, ComparesPartByPartAsNumbers)
{
    // Two parts are enough, a missing third counting as 0, but "4" alone is invalid. Invalid
    // versions equal one another and sort below every valid one, even 0.0.00.
    const struct {
        const char *a;
        const char *b;
        int order; // <0 a older, 0 the same, >0 a newer
    } cases[] = {
        {"4.10.00", "4.3.06", 1},  {"4.3.06", "4.10.00", -1}, {"4.3.06", "4.3.06", 0},  {"4.3.15", "4.3.06", 1},
        {"4.4.12", "4.3.15", 1},   {"5.0.00", "4.15.15", 1},  {"10.0.00", "9.9.99", 1}, {"6.0.10", "6.0.09", 1},
        {"4.3", "4.3.00", 0},      {" 4.3.06 ", "4.3.06", 0}, {"", "0.0.00", -1},       {"4.x.06", "1.0.00", -1},
        {"4.-3.06", "1.0.00", -1}, {"4", "1.0.00", -1},       {"", "not a version", 0},
    };
    for (const auto &c : cases) {
        const TFirmwareVersion a{QLatin1String(c.a)};
        const TFirmwareVersion b{QLatin1String(c.b)};
        const int order = a.compare(b);
        // Only the sign of compare() is fixed, so it is reduced to -1, 0 or 1 before matching the
        // table.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " against " << c.b;
        EXPECT_EQ(compareFirmware(QLatin1String(c.a), QLatin1String(c.b)), order);
        EXPECT_EQ(a < b, c.order < 0) << c.a << " against " << c.b;
        EXPECT_EQ(a >= b, c.order >= 0) << c.a << " against " << c.b;
    }
}

TEST(FirmwareVersion, FromTheInstrumentsWordAndBackToText)
{
    // The high byte is the major number and each low nibble one further part: 0x04A0 gives 4, 0xA
    // = 10 and 0, the last padded to "00".
    EXPECT_EQ(TFirmwareVersion::fromWord(0x0436).text(), "4.3.06");
    EXPECT_EQ(TFirmwareVersion::fromWord(0x04A0).text(), "4.10.00");
    EXPECT_EQ(TFirmwareVersion::fromWord(0x04A0).major(), 4);
    EXPECT_EQ(TFirmwareVersion::fromWord(0x04A0).minor(), 10);
    EXPECT_GT(TFirmwareVersion::fromWord(0x04A0), TFirmwareVersion(QStringLiteral("4.3.06")));
    EXPECT_EQ(TFirmwareVersion(QStringLiteral("4.3.6")).text(), "4.3.06");
    EXPECT_FALSE(TFirmwareVersion().isValid());
    EXPECT_EQ(TFirmwareVersion(QStringLiteral("x")).text(), "");
    EXPECT_TRUE(TFirmwareVersion(QStringLiteral("4.10.00")).atLeast(QStringLiteral("4.3.15")));
    // A default-constructed version is invalid, so it fails even the lowest minimum.
    EXPECT_FALSE(TFirmwareVersion().atLeast(QStringLiteral("0.0.00")));
}
