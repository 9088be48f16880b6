#pragma once
// Text files in the Windows ANSI form the program's files keep: Latin-1 characters and CRLF line ends.
// Reading also accepts bare LF line ends; characters outside Latin-1 are written as '?'.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace platform {

QStringList splitTextLines(const QString& text); // CRLF or LF
QStringList splitLatin1Lines(const QByteArray& data);
QByteArray joinLatin1Lines(const QStringList& lines); // every line ends with CRLF

// False when the file cannot be read; lines stays empty then.
bool readLatin1Lines(const QString& path, QStringList& lines, QString* error = nullptr);
bool readLatin1Text(const QString& path, QString& text, QString* error = nullptr);

// Whole files, through a temporary file (the old file stays whole on failure).
bool writeLatin1Lines(const QString& path, const QStringList& lines, QString* error = nullptr);
bool writeLatin1Text(const QString& path, const QString& text, QString* error = nullptr);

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
