#include "TFileLineReader.h"

#include "CException.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

const QString kSource = QStringLiteral("TDocDataLoggerProject");

// The key of a key line: the text before its first ':', without the blanks and tabs around it.
QString keyOf(const QString &line)
{
    const int colon = int(line.indexOf(QLatin1Char(':')));
    return colon < 0 ? QString() : line.left(colon).trimmed();
}

} // namespace

TFileLineReader::TFileLineReader(QTextStream &in) : m_in(in)
{
    // Counted once here and then line by line: a file of a million lines is read in linear time.
    if (const QString *text = m_in.string()) {
        const qsizetype at = std::clamp<qsizetype>(m_in.pos(), 0, text->size());
        m_lineNumber = int(QStringView(*text).left(at).count(QLatin1Char('\n')));
    }
}

bool TFileLineReader::AtEnd() const { return m_in.atEnd(); }

QString TFileLineReader::Line(const QString &expected)
{
    QString line;
    LineInto(line, expected);
    return line;
}

void TFileLineReader::LineInto(QString &line, const QString &expected)
{
    if (m_in.atEnd()) {
        // The line that is missing is the one after the last.
        throw CExceptions(SLanguageManager::getText(597) + QStringLiteral(" \"") + expected + QStringLiteral("\" ") +
                              SLanguageManager::getText(1141).arg(LineNumber() + 1),
                          kSource, kSource, 0, 0);
    }
    ++m_lineNumber;
    m_in.readLineInto(&line);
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
