#pragma once
// Text files in the Windows ANSI form the program's files keep: Latin-1 characters and CRLF line ends.
// Reading also accepts bare LF line ends; characters outside Latin-1 are written as '?'.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace platform {

QStringList splitTextLines(const QString& text); // CRLF or LF

// Whether every character of text is one that these files hold as it stands (Latin-1).
bool fitsLatin1(const QString& text);
// The first character of text that these files cannot hold (both halves of a surrogate pair), or an
// empty text when every character fits.
QString firstOutsideLatin1(const QString& text);
QStringList splitLatin1Lines(const QByteArray& data);
QByteArray joinLatin1Lines(const QStringList& lines); // every line ends with CRLF

// False when the file cannot be read; lines stays empty then.
bool readLatin1Lines(const QString& path, QStringList& lines, QString* error = nullptr);
bool readLatin1Text(const QString& path, QString& text, QString* error = nullptr);

// Whole files, through a temporary file (the old file stays whole on failure).
bool writeLatin1Lines(const QString& path, const QStringList& lines, QString* error = nullptr);
bool writeLatin1Text(const QString& path, const QString& text, QString* error = nullptr);
// writeLatin1Text of what write puts into the stream, handed to the file a part at a time, so that a
// large file never stands whole in memory. *wrote tells whether write gave any text (no text: no
// file is written, and true is returned). An exception of write passes on and leaves the old file.
bool writeLatin1Stream(const QString& path, const std::function<void(QTextStream&)>& write, bool* wrote,
                       QString* error = nullptr);

// A file to which lines are appended and flushed one by one (log files).
class CTextAppendFile
{
public:
    CTextAppendFile() = default;
    ~CTextAppendFile();
    bool open(const QString& path, bool truncate = false);
    bool isOpen() const;
    bool writeLine(const QString& line); // appends line + CRLF and flushes
    void close();
    QString errorString() const;

private:
    QFile m_file;
};

} // namespace platform
