#include "TextFile.h"
#include "FileWriteLimit.h"
#include "FormatSettings.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// What a Latin-1 file cannot hold as it stands, as the checks of typed texts name it.
TEST(TextFile, TheFirstCharacterOutsideLatin1IsNamedWhole)
{
    const struct {
        QString text;
        QString outside;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("Durchfluß µ° ±½ ÿ"), QString()},
        {QStringLiteral("Ω-Meter"), QStringLiteral("Ω")},
        {QStringLiteral("20 € und Ω"), QStringLiteral("€")},
        {QStringLiteral("Note \U0001F600!"), QStringLiteral("\U0001F600")},
        {QString(QChar(0xD800)), QString(QChar(0xD800))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstOutsideLatin1(c.text), c.outside) << c.text.toStdString();
        EXPECT_EQ(fitsLatin1(c.text), c.outside.isEmpty()) << c.text.toStdString();
    }
}

TEST(TextFile, WritesLatin1WithCrlfAndReadsBothLineEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    ASSERT_TRUE(writeLatin1Lines(path, {"Durchfluß 3,5", "", "µ°"}));
    EXPECT_EQ(readBytes(path), QByteArray("Durchflu\xDF 3,5\r\n\r\n\xB5\xB0\r\n"));
    QStringList lines;
    ASSERT_TRUE(readLatin1Lines(path, lines));
    EXPECT_EQ(lines, (QStringList{"Durchfluß 3,5", "", "µ°"}));
    EXPECT_EQ(splitLatin1Lines("a\nb\r\nc"), (QStringList{"a", "b", "c"}));
    ASSERT_TRUE(writeLatin1Text(path, "x\ny\r\nz"));
    EXPECT_EQ(readBytes(path), QByteArray("x\r\ny\r\nz"));
    EXPECT_FALSE(readLatin1Lines(dir.filePath("missing.txt"), lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(TextFile, AppendFileFlushesEachLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.log");
    CTextAppendFile log;
    ASSERT_TRUE(log.open(path, true));
    ASSERT_TRUE(log.writeLine("first"));
    EXPECT_EQ(readBytes(path), QByteArray("first\r\n")) << "the line is on disk while the file is open";
    ASSERT_TRUE(log.writeLine("second"));
    log.close();
    ASSERT_TRUE(log.open(path));
    ASSERT_TRUE(log.writeLine("third"));
    EXPECT_EQ(readBytes(path), QByteArray("first\r\nsecond\r\nthird\r\n"));
}

TEST(SaveFile, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    ASSERT_TRUE(saveWholeFile(path, "old contents"));
    QString error;
    // A file name inside a folder that does not exist cannot be written.
    EXPECT_FALSE(saveWholeFile(dir.filePath("nofolder/x.txt"), "data", &error));
    EXPECT_FALSE(error.isEmpty());
    {
        // The disk takes only part of the new contents: the old file stays.
        testsupport::FileWriteLimit limit(4);
        EXPECT_FALSE(saveWholeFile(path, "new contents", &error));
    }
    EXPECT_EQ(readBytes(path), QByteArray("old contents"));
    EXPECT_TRUE(saveWholeFile(path, "new contents"));
    EXPECT_EQ(readBytes(path), QByteArray("new contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.txt"}) << "no temporary file left behind";
}

// A file written a part at a time holds what writeLatin1Text would write, across the parts; a write
// that gives no text writes no file, and one the disk cannot take, or that fails, leaves the old file.
TEST(SaveFile, AStreamedSaveWritesCrlfLatin1AndKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("streamed.txt");
    bool wrote = false;
    // More than one part: a CR at the end of a part and its LF at the start of the next stay one line end.
    const QString big = QString(300000, QLatin1Char('a')) + QStringLiteral("\r");
    ASSERT_TRUE(writeLatin1Stream(
        path,
        [&](QTextStream& out) {
            out << "x\ny\r\nDurchflu\u00df \u20ac\n";
            out << big;
            out.flush();
            out << "\nz";
        },
        &wrote));
    EXPECT_TRUE(wrote);
    EXPECT_EQ(readBytes(path), QByteArray("x\r\ny\r\nDurchflu\xDF ?\r\n") + QByteArray(300000, 'a') + "\r\nz");

    ASSERT_TRUE(saveWholeFile(path, "old contents"));
    ASSERT_TRUE(writeLatin1Stream(
        path, [](QTextStream&) {}, &wrote));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(readBytes(path), QByteArray("old contents")) << "nothing to write: the file stays";
    QString error;
    {
        testsupport::FileWriteLimit limit(4);
        EXPECT_FALSE(writeLatin1Stream(
            path, [](QTextStream& out) { out << "new contents\n"; }, &wrote, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_THROW(writeLatin1Stream(
                     path,
                     [](QTextStream& out) {
                         out << QString(400000, QLatin1Char('b'));
                         throw std::runtime_error("x");
                     },
                     &wrote),
                 std::runtime_error);
    EXPECT_EQ(readBytes(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"streamed.txt"}) << "no temporary file left behind";
}

TEST(FormatSettings, ScopedSeparatorsAreRestored)
{
    const QChar dec = decimalSeparator();
    const QChar grp = thousandSeparator();
    {
        ScopedFormatSettings comma(',', '.');
        EXPECT_EQ(decimalSeparator(), QChar(','));
        EXPECT_EQ(thousandSeparator(), QChar('.'));
        {
            ScopedFormatSettings point('.', ',');
            EXPECT_EQ(decimalSeparator(), QChar('.'));
        }
        EXPECT_EQ(decimalSeparator(), QChar(','));
    }
    EXPECT_EQ(decimalSeparator(), dec);
    EXPECT_EQ(thousandSeparator(), grp);
}
