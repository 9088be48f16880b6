// The project file reader's lines: a file is read as the text stream over it would read it (the same
// lines, the same line numbers in a refusal), and the stream goes on after the last line read.

#include "CException.h"
#include "SLanguageManager.h"
#include "TFileLineReader.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString path(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("lines.tprj")); }

bool writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// A file opened as the program opens a project file: a Latin-1 stream over it.
struct OpenedFile {
    explicit OpenedFile(const QString &name) : file(name)
    {
        opened = file.open(QIODevice::ReadOnly);
        stream.setDevice(&file);
        stream.setEncoding(QStringConverter::Latin1);
    }
    QFile file;
    QTextStream stream;
    bool opened = false;
};

// The lines the stream gives.
QStringList streamLines(const QString &name)
{
    OpenedFile in(name);
    QStringList lines;
    while (in.opened && !in.stream.atEnd())
        lines << in.stream.readLine();
    return lines;
}

QStringList readerLines(const QString &name)
{
    OpenedFile in(name);
    TFileLineReader reader(in.stream);
    QStringList lines;
    while (in.opened && !reader.AtEnd()) {
        lines << reader.Line(QStringLiteral("a line"));
        EXPECT_EQ(reader.LineNumber(), lines.size());
    }
    return lines;
}

TEST(FileLineReader, AFileGivesTheLinesTheStreamGives)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray longLine(700000, 'x'); // longer than a part the reader takes at a time
    longLine[350000] = '\r';
    const struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"CRLF", "first\r\nsecond\r\n"},
        {"LF", "first\nsecond\n"},
        {"no end of line after the last", "first\r\nsecond"},
        {"a CR at the end of the file", "first\r\nsecond\r"},
        {"a CR inside a line stays", "a\rb\r\nc\r\r\n"},
        {"empty lines", "\r\n\r\nx\r\n\n"},
        {"nothing", ""},
        {"Latin-1 letters and a NUL", QByteArray("Bezeichner\t:\xb0"
                                                 "C \xe4\xdf\r\nx\0y\r\n",
                                                 24)},
        {"a line longer than a part", "head\r\n" + longLine + "\r\ntail\r\n"},
        {"a UTF-8 byte order mark", "\xef\xbb\xbfGr\xc3\xbc\xc3\x9f"
                                    "e\r\nzwei\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(path(dir), c.bytes));
        const QStringList expected = streamLines(path(dir));
        EXPECT_EQ(readerLines(path(dir)), expected);
    }
}

// A file that ends before the line a reader expects is refused naming the line after the last.
TEST(FileLineReader, AFileThatEndsEarlyIsRefusedNamingTheLineAfterItsLast)
{
    testsupport::TestProgramFolder folder;
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    QTemporaryDir dir;
    ASSERT_TRUE(writeBytes(path(dir), "one\r\ntwo\r\n"));
    OpenedFile in(path(dir));
    ASSERT_TRUE(in.opened);
    TFileLineReader reader(in.stream);
    reader.Line(QStringLiteral("one"));
    reader.Line(QStringLiteral("two"));
    std::optional<QString> message;
    try {
        reader.Line(QStringLiteral("three"));
    } catch (const CExceptions &e) {
        message = e.first().getMessage();
    }
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->contains(QStringLiteral("\"three\""))) << message->toStdString();
    EXPECT_TRUE(message->endsWith(SLanguageManager::getText(1141).arg(3))) << message->toStdString();
}

// The stream goes on after the last line its reader read: a reader of one part of a file leaves the
// rest to whoever reads on, from wherever the stream stood when it began.
TEST(FileLineReader, TheStreamGoesOnAfterTheLastLineRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeBytes(path(dir), "first\r\nsecond\r\nthird\r\nfourth\r\nfifth\r\n"));
    OpenedFile in(path(dir));
    ASSERT_TRUE(in.opened);
    QTextStream &stream = in.stream;
    EXPECT_EQ(stream.readLine(), QStringLiteral("first"));
    {
        TFileLineReader reader(stream);
        EXPECT_EQ(reader.Line(QString()), QStringLiteral("second"));
        EXPECT_EQ(reader.Line(QString()), QStringLiteral("third"));
    }
    EXPECT_EQ(stream.readLine(), QStringLiteral("fourth"));
    stream.seek(0);
    {
        TFileLineReader reader(stream);
        EXPECT_EQ(reader.Line(QString()), QStringLiteral("first"));
    }
    EXPECT_EQ(stream.readLine(), QStringLiteral("second"));
}

} // namespace
