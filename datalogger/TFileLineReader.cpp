#include "TFileLineReader.h"

#include "CException.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"

#include <QIODevice>
#include <QStringConverter>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kSource = QStringLiteral("TDocDataLoggerProject");

// The key of a key line: the text before its first ':', without the blanks and tabs around it.
QString keyOf(const QString &line)
{
    const int colon = int(line.indexOf(QLatin1Char(':')));
    return colon < 0 ? QString() : line.left(colon).trimmed();
}

// What the reader takes from the file at a time.
constexpr qsizetype kReadPart = 1 << 18;

} // namespace

TFileLineReader::TFileLineReader(QTextStream &in) : m_in(in)
{
    // Counted once here and then line by line: a file of a million lines is read in linear time.
    if (const QString *text = m_in.string()) {
        const qsizetype at = std::clamp<qsizetype>(m_in.pos(), 0, text->size());
        m_lineNumber = int(QStringView(*text).left(at).count(QLatin1Char('\n')));
        return;
    }
    // A Latin-1 file is read here, a byte a character, as the stream would read it: the stream's
    // own reading costs more than all the rest of an open of a day of samples.
    QIODevice *device = m_in.device();
    if (!device || device->isSequential() || !device->isReadable() || m_in.encoding() != QStringConverter::Latin1)
        return;
    const qint64 at = m_in.pos();
    if (at < 0 || !device->seek(at))
        return;
    // A stream that has read nothing yet would take a byte order mark at its start for the
    // encoding it names.
    if (m_in.autoDetectUnicode() && QStringConverter::encodingForData(device->peek(4))) {
        m_in.seek(at);
        return;
    }
    m_device = device;
    m_bufferStart = at;
}

TFileLineReader::~TFileLineReader()
{
    // The stream goes on after the last line read.
    if (m_device)
        m_in.seek(m_bufferStart + m_at);
}

bool TFileLineReader::Fill() const
{
    if (m_deviceEnd)
        return false;
    // The unread rest (a part of a line) moves to the front, and the next part follows it.
    const qsizetype kept = m_buffer.size() - m_at;
    if (m_at > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_at, std::size_t(kept));
        m_bufferStart += m_at;
        m_at = 0;
    }
    const qsizetype part = std::max(kReadPart, kept);
    m_buffer.resize(kept + part);
    const qint64 got = m_device->read(m_buffer.data() + kept, part);
    m_buffer.resize(kept + std::max<qint64>(got, 0));
    // A read that fails ends the file, as it ends the stream's reading.
    if (got <= 0)
        m_deviceEnd = true;
    return got > 0;
}

bool TFileLineReader::NextBytes(const char *&begin, qsizetype &size)
{
    for (;;) {
        const char *data = m_buffer.constData() + m_at;
        const qsizetype left = m_buffer.size() - m_at;
        const auto *end = static_cast<const char *>(std::memchr(data, '\n', std::size_t(left)));
        if (end || (m_deviceEnd && left > 0)) {
            // A line ends at LF; a CR before it, or at the end of the file, is not the line's.
            size = end ? end - data : left;
            m_at += end ? size + 1 : size;
            if (size > 0 && data[size - 1] == '\r')
                --size;
            begin = data;
            return true;
        }
        if (!Fill() && m_buffer.size() == m_at)
            return false;
    }
}

bool TFileLineReader::AtEnd() const
{
    if (!m_device)
        return m_in.atEnd();
    while (m_at == m_buffer.size())
        if (!Fill())
            return true;
    return false;
}

QString TFileLineReader::Line(const QString &expected)
{
    QString line;
    LineInto(line, expected);
    return line;
}

void TFileLineReader::Next(const QString &expected)
{
    if (AtEnd()) {
        // The line that is missing is the one after the last.
        throw CExceptions(SLanguageManager::getText(597) + QStringLiteral(" \"") + expected + QStringLiteral("\" ") +
                              SLanguageManager::getText(1141).arg(LineNumber() + 1),
                          kSource, kSource, 0, 0);
    }
    ++m_lineNumber;
}

bool TFileLineReader::LineBytes(QByteArrayView &line, const QString &expected)
{
    if (!m_device)
        return false;
    Next(expected);
    const char *begin = nullptr;
    qsizetype size = 0;
    NextBytes(begin, size);
    line = QByteArrayView(begin, size);
    return true;
}

void TFileLineReader::LineInto(QString &line, const QString &expected)
{
    Next(expected);
    if (!m_device) {
        m_in.readLineInto(&line);
        return;
    }
    const char *begin = nullptr;
    qsizetype size = 0;
    NextBytes(begin, size);
    line = QLatin1StringView(begin, size);
}

void TFileLineReader::Expect(const QString &text, int sourceLine)
{
    if (Line(text) != text)
        Refuse(text, sourceLine);
}

QString TFileLineReader::Value(const QString &key)
{
    QString line = Line(key);
    if (keyOf(line) != key)
        Refuse(key);
    line = line.mid(line.indexOf(QLatin1Char(':')) + 1);
    const int tab = int(line.indexOf(QLatin1Char('\t')));
    return tab < 0 ? line : line.mid(tab + 1);
}

int TFileLineReader::Count(const QString &key, int most)
{
    bool ok = false;
    const int count = Value(key).trimmed().toInt(&ok);
    if (!ok || count < 0 || count > most)
        RefuseValue(key);
    return count;
}

double TFileLineReader::Number(const QString &key, double least, double most)
{
    double value = 0;
    if (!QuietNumber(Value(key), value) || value < least || value > most)
        RefuseValue(key);
    return value;
}

int TFileLineReader::LineNumber() const { return m_lineNumber; }

qint64 TFileLineReader::BytesLeft() const
{
    if (!m_device)
        return -1;
    return std::max<qint64>(m_device->size() - (m_bufferStart + m_at), 0);
}

void TFileLineReader::Refuse(const QString &expected, int sourceLine) const
{
    throw CExceptions(SLanguageManager::getText(597) + QStringLiteral(" \"") + expected + QStringLiteral("\" ") +
                          SLanguageManager::getText(1141).arg(LineNumber()),
                      kSource, kSource, sourceLine, 0);
}

void TFileLineReader::RefuseValue(const QString &key) const
{
    throw CExceptions(SLanguageManager::getText(1142).arg(key).arg(LineNumber()), kSource, kSource, 0, 0);
}

bool TFileLineReader::QuietNumber(QString text, double &value)
{
    value = 0;
    double v = 0;
    if (isFloat(text)) {
        v = floatTextToDouble(text);
    } else {
        // A file written under the other decimal mark: its numbers have no thousands separators.
        const QChar mark = platform::decimalSeparator();
        text.replace(mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'), mark);
        if (!isFloat(text))
            return false;
        v = floatTextToDouble(text);
    }
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}
