/*
 * Pins down how an INI file object reads, changes and saves its text, often by comparing the exact
 * bytes on disk. Tests work in a temporary folder of their own and look values up with a default
 * to fall back on. Writes change an image in memory and go to disk at once unless automatic
 * flushing is off; after a failed save the image stays ahead of the file until a later flush.
 * Names match without regard to case, and lines that a change does not touch keep their place and
 * spelling.
 */
#include "IniFile.h"
#include "FileWriteLimit.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using platform::CIniFile;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content; the file is closed on return, so the bytes are there for the next
// reader. A failed ASSERT leaves only this helper, and the calling test runs on.
void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder, and path()
// names a file that does not exist until something writes it.
class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Test.INI")); }
};

} // namespace

TEST_F(IniFileTest, MissingFileReadsAsDefaults)
{
    CIniFile ini(path());
    EXPECT_EQ(ini.readString("Programm", "Top", "42"), "42");
    EXPECT_EQ(ini.readInteger("Programm", "Hysteresis", 10), 10);
    EXPECT_TRUE(ini.readBool("Programm", "Flag", true));
    EXPECT_FALSE(ini.sectionExists("Programm"));
    EXPECT_TRUE(ini.readSections().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path())) << "reading must not create the file";
}

TEST_F(IniFileTest, NamesCompareWithoutCaseValuesKeptVerbatim)
{
    writeBytes(path(), "[Programm]\r\nKey1=a;b#c=d\r\n  Spaced Key  =  value with spaces  \r\n"
                       "Path=C:\\data\\x=1\r\n");
    CIniFile ini(path());
    // Only the first '=' splits a line, and ';' or '#' inside a value starts no comment. Spaces
    // around key and value are dropped, those within are kept.
    EXPECT_EQ(ini.readString("PROGRAMM", "key1", ""), "a;b#c=d");
    EXPECT_EQ(ini.readString("programm", "SPACED KEY", ""), "value with spaces");
    EXPECT_EQ(ini.readString("Programm", "path", ""), "C:\\data\\x=1");
    EXPECT_TRUE(ini.valueExists("pRoGrAmM", "KEY1"));
    EXPECT_FALSE(ini.valueExists("Programm", "Key2"));
}

TEST_F(IniFileTest, TextBeforeFirstSectionIgnoredButKept)
{
    writeBytes(path(), "stray=1\r\n; a comment\r\n[A]\r\nx=1\r\n");
    CIniFile ini(path());
    EXPECT_EQ(ini.readSections(), QStringList{"A"});
    EXPECT_EQ(ini.readString("", "stray", "none"), "none");
    ASSERT_TRUE(ini.writeString("A", "y", "2"));
    EXPECT_EQ(readBytes(path()), QByteArray("stray=1\r\n; a comment\r\n[A]\r\nx=1\r\ny=2\r\n"));
}

TEST_F(IniFileTest, KeyReplacedInPlaceAndOrderKept)
{
    writeBytes(path(), "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n[T]\r\nz=9\r\n");
    CIniFile ini(path());
    ASSERT_TRUE(ini.writeString("s", "B", "20"));
    ASSERT_TRUE(ini.writeString("S", "d", "4"));
    ASSERT_TRUE(ini.writeString("New", "k", "v"));
    EXPECT_EQ(ini.readSection("S"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(ini.readSections(), (QStringList{"S", "T", "New"}));
    // The new key d goes right after c, ahead of the blank line that parts [S] from [T]; a new
    // section goes to the end of the file. The spelling already in the file wins: writing "B" to
    // "s" gives b=20 under [S].
    EXPECT_EQ(readBytes(path()), QByteArray("[S]\r\na=1\r\nb=20\r\nc=3\r\nd=4\r\n\r\n[T]\r\nz=9\r\n[New]\r\nk=v\r\n"));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    writeBytes(path(), "[A]\r\nx=1\r\n[COM3]\r\nBaud=9600\r\nDevice=/dev/ttyUSB0\r\n[B]\r\ny=2\r\n");
    CIniFile ini(path());
    ASSERT_TRUE(ini.eraseSection("com3"));
    EXPECT_EQ(ini.readSections(), (QStringList{"A", "B"}));
    ASSERT_TRUE(ini.deleteKey("B", "Y"));
    EXPECT_FALSE(ini.valueExists("B", "y"));
    EXPECT_TRUE(ini.sectionExists("B"));
    // Erasing a section that is not there counts as success, while [B] stays as a bare heading
    // once its last key is gone.
    EXPECT_TRUE(ini.eraseSection("NotThere"));
    EXPECT_EQ(readBytes(path()), QByteArray("[A]\r\nx=1\r\n[B]\r\n"));
}

TEST_F(IniFileTest, IntegersAndBooleans)
{
    writeBytes(path(), "[N]\r\ndec=-17\r\nhex=$1F\r\nhex2=0x10\r\nbad=12abc\r\nempty=\r\nhuge=99999999999\r\n"
                       "t1=1\r\nt2=TRUE\r\nt3=y\r\nf1=0\r\nf2=no\r\nodd=maybe\r\n");
    CIniFile ini(path());
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"dec", -17}, {"hex", 31}, {"hex2", 16}, {"bad", 5}, {"empty", 5}, {"huge", 5}, {"missing", 5}};
    // The default 5 comes back unless the whole text is a number that fits an int: 12abc, an empty
    // value and 99999999999 all fail, while $1F and 0x10 are both read as hexadecimal.
    for (const Case& c : cases)
        EXPECT_EQ(ini.readInteger("N", c.key, 5), c.expected) << c.key;
    // Each default here is the opposite of the expected result, so a value that was not understood
    // would show up. For "odd" the default itself is expected.
    EXPECT_TRUE(ini.readBool("N", "t1", false));
    EXPECT_TRUE(ini.readBool("N", "t2", false));
    EXPECT_TRUE(ini.readBool("N", "t3", false));
    EXPECT_FALSE(ini.readBool("N", "f1", true));
    EXPECT_FALSE(ini.readBool("N", "f2", true));
    EXPECT_TRUE(ini.readBool("N", "odd", true));
    ASSERT_TRUE(ini.writeInteger("N", "w", -5));
    ASSERT_TRUE(ini.writeBool("N", "b", true));
    CIniFile again(path());
    EXPECT_EQ(again.readString("N", "w", ""), "-5");
    EXPECT_EQ(again.readString("N", "b", ""), "1");
}

TEST_F(IniFileTest, Latin1AndCrlfOnDisk)
{
    CIniFile ini(path());
    ASSERT_TRUE(ini.writeString("Gerät", "Maß", "Grüße €"));
    const QByteArray bytes = readBytes(path());
    // The euro sign has no place in Latin-1 and becomes '?'. The literal is split after \xDF
    // because the compiler would otherwise take the following 'e' as one more hex digit.
    EXPECT_EQ(bytes, QByteArray("[Ger\xE4t]\r\nMa\xDF=Gr\xFC\xDF"
                                "e ?\r\n"));
    // Bare LF files read as well.
    writeBytes(path(), "[A]\nx=1\n[B]\ny=2");
    CIniFile lf(path());
    EXPECT_EQ(lf.readString("B", "y", ""), "2");
}

TEST_F(IniFileTest, UnsafeNamesAndLineBreaksCannotChangeTheStructure)
{
    CIniFile ini(path());
    // Names that would read back as something else are refused: a line break or ']' in a section,
    // '=' in a key, an empty key, or a key that looks like a heading.
    EXPECT_FALSE(ini.writeString("A]\r\n[B", "k", "v"));
    EXPECT_FALSE(ini.writeString("A", "k=x", "v"));
    EXPECT_FALSE(ini.writeString("A", "", "v"));
    EXPECT_FALSE(ini.writeString("A", "[B]", "v"));
    // A value is not refused but flattened: each line break becomes one space, so the text stays
    // on the line of its key.
    ASSERT_TRUE(ini.writeString("A", "tag", "x\r\n[Programm]\r\nTop=1"));
    CIniFile again(path());
    EXPECT_EQ(again.readSections(), QStringList{"A"});
    EXPECT_EQ(again.readString("A", "tag", ""), "x [Programm] Top=1");
}

TEST_F(IniFileTest, WithoutAutoFlushNothingReachesDiskUntilFlush)
{
    CIniFile ini(path());
    ini.setAutoFlush(false);
    ASSERT_TRUE(ini.writeString("A", "x", "1"));
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(ini.isModified());
    ASSERT_TRUE(ini.flush());
    EXPECT_FALSE(ini.isModified());
    EXPECT_EQ(readBytes(path()), QByteArray("[A]\r\nx=1\r\n"));
}

TEST_F(IniFileTest, FailedWriteIsReportedAndOldFileStaysWhole)
{
    writeBytes(path(), "[A]\r\nx=1\r\n");
    CIniFile ini(path());
    {
        // The limit lasts only for this block, so that the flush further down can succeed.
        testsupport::FileWriteLimit limit(8);
        EXPECT_FALSE(ini.writeString("A", "x", "a value that no longer fits"));
        EXPECT_FALSE(ini.lastError().isEmpty());
        EXPECT_FALSE(ini.flush());
    }
    EXPECT_EQ(readBytes(path()), QByteArray("[A]\r\nx=1\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Test.INI"}) << "no temporary file left";
    EXPECT_EQ(ini.readString("A", "x", ""), "a value that no longer fits") << "the image keeps it for a later flush";
    // No new write is needed: the failed one left its value in the image, and this flush alone
    // brings it to disk.
    EXPECT_TRUE(ini.flush());
    EXPECT_EQ(readBytes(path()), QByteArray("[A]\r\nx=a value that no longer fits\r\n"));
}

TEST_F(IniFileTest, SectionValuesAndDuplicateKeys)
{
    writeBytes(path(), "[D]\r\nk=first\r\nK=second\r\nother=3\r\n");
    CIniFile ini(path());
    EXPECT_EQ(ini.readString("D", "k", ""), "first");
    // A repeated key is listed once, with the spelling and value of its first line.
    EXPECT_EQ(ini.readSection("D"), (QStringList{"k", "other"}));
    EXPECT_EQ(ini.readSectionValues("D"), (QStringList{"k=first", "other=3"}));
}

// The first section and the first key of a name count, whatever was read, written, deleted or
// erased before: every look-up after a change sees the file as it now stands.
TEST_F(IniFileTest, TheFirstOfANameCountsAfterEveryChange)
{
    writeBytes(path(), "[A]\r\nx=1\r\n[a]\r\nx=2\r\ny=3\r\n[B]\r\nk=first\r\nK=second\r\n\r\n[C]\r\nz=9\r\n");
    CIniFile ini(path());
    // The steps build on one another, so their order matters. Deleting "K" removes only k=first
    // and lets K=second count; replacing "k" then keeps the spelling K. Erasing "A" has to take
    // [a] along, or the second section would come to light as the first.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* section;
        QStringList sections;
        QStringList values;
    } steps[] = {
        {"as read", [] {}, "a", {"A", "B", "C"}, {"x=1"}},
        {"first key deleted", [&] { ini.deleteKey("B", "K"); }, "b", {"A", "B", "C"}, {"K=second"}},
        {"key added after lookups",
         [&] { ini.writeString("b", "New", "n"); },
         "B",
         {"A", "B", "C"},
         {"K=second", "New=n"}},
        {"key replaced", [&] { ini.writeString("B", "k", "third"); }, "B", {"A", "B", "C"}, {"K=third", "New=n"}},
        {"both A erased", [&] { ini.eraseSection("A"); }, "B", {"B", "C"}, {"K=third", "New=n"}},
        {"A written anew", [&] { ini.writeString("a", "w", "1"); }, "A", {"B", "C", "a"}, {"w=1"}},
        {"text set", [&] { ini.setText("[C]\r\nq=1\r\n[c]\r\nq=2\r\n"); }, "C", {"C"}, {"q=1"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(ini.readSections(), step.sections);
        EXPECT_EQ(ini.readSectionValues(step.section), step.values);
        for (const QString& pair : step.values) {
            // Splitting at '=' is enough because no value in the table holds one. Looking up the
            // key in lower case also checks that case is ignored after each change.
            const QStringList kv = pair.split('=');
            EXPECT_EQ(ini.readString(step.section, kv[0].toLower(), "<none>"), kv[1]);
        }
    }
    EXPECT_EQ(ini.readString("b", "k", "<none>"), "<none>") << "the file holds no B any more";
}

TEST_F(IniFileTest, ReloadAndSetFileName)
{
    CIniFile ini;
    EXPECT_FALSE(ini.flush()) << "no file name";
    writeBytes(path(), "[A]\r\nx=1\r\n");
    ASSERT_TRUE(ini.setFileName(path()));
    EXPECT_EQ(ini.readString("A", "x", ""), "1");
    // The file changes behind the object's back, so the new value is seen only after reload().
    writeBytes(path(), "[A]\r\nx=7\r\n");
    ASSERT_TRUE(ini.reload());
    EXPECT_EQ(ini.readString("A", "x", ""), "7");
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNotOverwritten)
{
    writeBytes(path(), "[A]\r\nx=1\r\n");
    QFile::setPermissions(path(), QFileDevice::Permissions());
    QFile probe(path());
    // A user such as root can open the file even without permissions, and the test would then
    // prove nothing. The rights are put back before skipping.
    if (probe.open(QIODevice::ReadOnly)) {
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }
    CIniFile ini;
    EXPECT_FALSE(ini.setFileName(path()));
    EXPECT_EQ(ini.readString("A", "x", "default"), "default");
    // The image is empty because the read failed; saving it would wipe out x=1, so the write has
    // to fail.
    EXPECT_FALSE(ini.writeString("B", "y", "2"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    // Without the rights restored, readBytes() could not open the file and would return empty
    // bytes.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readBytes(path()), QByteArray("[A]\r\nx=1\r\n"));
}

TEST_F(IniFileTest, AFolderInPlaceOfTheFileIsNotReplaced)
{
    // Makes a folder under the very name the INI file would have, so that neither loading nor
    // saving can succeed.
    ASSERT_TRUE(QDir().mkpath(path()));
    CIniFile ini;
    EXPECT_FALSE(ini.setFileName(path()));
    EXPECT_FALSE(ini.writeString("A", "x", "1"));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}
