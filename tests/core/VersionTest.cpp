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
    const TVersion none(std::map<QString, QString>{});
    EXPECT_EQ(none.GetFileVersion(), "");
    EXPECT_EQ(none.GetValue("ProductName"), "");
    const TVersion partial(std::map<QString, QString>{{"ProductName", "X"}});
    EXPECT_EQ(partial.GetFileVersion(), "");
    EXPECT_EQ(partial.GetValue("ProductName"), "X");
}
