#include "TextFile.h"

#include "SaveFile.h"

namespace platform {

QStringList splitLatin1Lines(const QByteArray& data) { return splitTextLines(QString::fromLatin1(data)); }

QStringList splitTextLines(const QString& text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            lines.append(text.mid(start));
            break;
        }
        qsizetype len = end - start;
        if (len > 0 && text.at(end - 1) == QLatin1Char('\r'))
            --len;
        lines.append(text.mid(start, len));
        start = end + 1;
    }
    return lines;
}

QByteArray joinLatin1Lines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toLatin1();
        out += "\r\n";
    }
    return out;
}

bool readLatin1Text(const QString& path, QString& text, QString* error)
{
    text.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    text = QString::fromLatin1(file.readAll());
    return true;
}

bool readLatin1Lines(const QString& path, QStringList& lines, QString* error)
{
    QString text;
    const bool ok = readLatin1Text(path, text, error);
    lines = splitTextLines(text);
    return ok;
}

bool writeLatin1Lines(const QString& path, const QStringList& lines, QString* error)
{
    return saveWholeFile(path, joinLatin1Lines(lines), error);
}

bool writeLatin1Text(const QString& path, const QString& text, QString* error)
{
    QString crlf = text;
    crlf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return saveWholeFile(path, crlf.toLatin1(), error);
}

CTextAppendFile::~CTextAppendFile() { close(); }

bool CTextAppendFile::open(const QString& path, bool truncate)
{
    close();
    m_file.setFileName(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    mode |= truncate ? QIODevice::Truncate : QIODevice::Append;
    return m_file.open(mode);
}

bool CTextAppendFile::isOpen() const { return m_file.isOpen(); }

bool CTextAppendFile::writeLine(const QString& line)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray bytes = line.toLatin1() + "\r\n";
    return m_file.write(bytes) == bytes.size() && m_file.flush();
}

void CTextAppendFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

QString CTextAppendFile::errorString() const { return m_file.errorString(); }

} // namespace platform
