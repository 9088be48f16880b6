/*
 * Converts between Qt strings and Latin-1 bytes with CRLF line ends. Reads load the whole file,
 * decode it and then split it. Whole-file writes prepare their bytes and pass them to
 * saveWholeFile, while the streamed write sends text through a QTextStream into a sink that mends
 * line ends and hands on large parts. The append class writes straight to its target, with no
 * temporary file between.
 */
#include "TextFile.h"

#include "SaveFile.h"

#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

namespace platform {

namespace {

// The device a streamed save writes through: every line end becomes CRLF (a CRLF the text holds
// stays one), and the bytes go to the temporary file in large unbuffered writes, so that a short
// write shows in its count.
class CCrlfSink : public QIODevice
{
public:
    explicit CCrlfSink(QSaveFile& file) : m_file(file) { open(QIODevice::WriteOnly); }
    bool failed() const { return m_failed; }
    bool wroteAny() const { return m_wroteAny; }
    // A failure sticks: once a write falls short, later calls write nothing and return false. The
    // part below kChunk stays pending, so the user of the sink must call this once more at the
    // end.
    bool flushPending()
    {
        if (!m_failed && !m_pending.isEmpty()) {
            m_failed = m_file.write(m_pending) != m_pending.size();
            m_pending.clear();
        }
        return !m_failed;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            // m_lastWasCr outlives the call, so a CRLF split between two blocks, "a\r" then "\nb",
            // still gives one CRLF.
            if (c == '\n' && !m_lastWasCr)
                m_pending += '\r';
            m_pending += c;
            m_lastWasCr = c == '\r';
        }
        m_wroteAny = m_wroteAny || size > 0;
        // The size is tested after the whole block is added, so a part may be larger than kChunk,
        // which is 262144 bytes.
        if (m_pending.size() >= kChunk)
            flushPending();
        return m_failed ? -1 : size;
    }

private:
    static constexpr qsizetype kChunk = 1 << 18;
    QSaveFile& m_file;
    QByteArray m_pending;
    bool m_lastWasCr = false;
    bool m_failed = false;
    bool m_wroteAny = false;
};

} // namespace

QStringList splitLatin1Lines(const QByteArray& data) { return splitTextLines(QString::fromLatin1(data)); }

// A line end closes a line and starts none: "a\r\n" gives one line, "a\n\nb" gives "a", "" and
// "b". A CR without LF stays in the text.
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
        // The length test keeps an empty first line from looking at index -1.
        if (len > 0 && text.at(end - 1) == QLatin1Char('\r'))
            --len;
        lines.append(text.mid(start, len));
        start = end + 1;
    }
    return lines;
}

QString firstOutsideLatin1(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xff)
            continue;
        // A character beyond U+FFFF takes two units; both are returned so that the caller gets a
        // whole character. An unpaired half is returned alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return text.mid(i, 2);
        return QString(c);
    }
    return QString();
}

bool fitsLatin1(const QString& text) { return firstOutsideLatin1(text).isEmpty(); }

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
    // Clearing first means a failed open leaves text empty, from which readLatin1Lines gets its
    // empty list.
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
    // Existing CRLFs are reduced to LF first; otherwise the second step would turn "\r\n" into
    // "\r\r\n".
    crlf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return saveWholeFile(path, crlf.toLatin1(), error);
}

// wrote must not be null. It tells that text was produced, not that it was saved, so it can be
// true when the result is false.
bool writeLatin1Stream(const QString& path, const std::function<void(QTextStream&)>& write, bool* wrote, QString* error)
{
    *wrote = false;
    return saveThrough(
        path,
        [&](QSaveFile& file) {
            CCrlfSink sink(file);
            {
                // The inner scope ends the stream before the sink is examined. Text still buffered
                // in the stream would otherwise be missing from wroteAny and from the last part.
                QTextStream out(&sink);
                out.setEncoding(QStringConverter::Latin1);
                write(out);
                out.flush();
            }
            if (!sink.wroteAny())
                return TSaveStep::Nothing;
            *wrote = true;
            // The sink's remainder goes out before the file is flushed; a short write in this or
            // an earlier part makes the save fail.
            return sink.flushPending() && file.flush() ? TSaveStep::Written : TSaveStep::Failed;
        },
        error);
}

CTextAppendFile::~CTextAppendFile() { close(); }

bool CTextAppendFile::open(const QString& path, bool truncate)
{
    // QFile needs to be closed before it is given another name, so one object can serve several
    // files in turn.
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
    // The file is opened unbuffered, so the count shows at once whether the whole line was taken.
    return m_file.write(bytes) == bytes.size() && m_file.flush();
}

void CTextAppendFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

QString CTextAppendFile::errorString() const { return m_file.errorString(); }

} // namespace platform
