#pragma once
// Reads the data logger's project file line by line: every line whole, as the writer wrote it, each
// key line checked for its key, counts and times checked for what a project can hold. A file that
// does not have the form the program writes is refused with a CExceptions whose message names the
// line of the file where the reader found the damage, so that nothing is read shifted by a line.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;
class QTextStream;

class TFileLineReader
{
public:
    // Counts lines from where the stream stands: a stream over a text from its start, one over a
    // file from the line it stands on. The lines of a Latin-1 file are read from the file itself
    // (a day of samples is a million lines); the stream stands after the last line read once the
    // reader is gone.
    explicit TFileLineReader(QTextStream &in);
    ~TFileLineReader();
    TFileLineReader(const TFileLineReader &) = delete;
    TFileLineReader &operator=(const TFileLineReader &) = delete;

    bool AtEnd() const;
    // The next line, whole. A file that ends before it is refused, naming what was to come.
    QString Line(const QString &expected);
    // Line into a text the caller keeps, whose room a file of a million lines reuses.
    void LineInto(QString &line, const QString &expected);
    // The next line as the file's bytes (Latin-1), whole, valid until the next line is read; false
    // (and no line read) when the reader reads a text, whose lines LineInto gives.
    bool LineBytes(QByteArrayView &line, const QString &expected);
    // The next line, which must be text exactly; refused naming text and, when given, the source
    // line the refusal carries.
    void Expect(const QString &text, int sourceLine = 0);
    // A key line ("key<blanks and tabs>:value"): refused when the text before its first ':' is not
    // the key. The value is the text after that ':' and, of that, the part after its first tab.
    QString Value(const QString &key);
    // A key line whose value is a whole number from 0 to most.
    int Count(const QString &key, int most);
    // A key line whose value is a number from least to most (either decimal mark).
    double Number(const QString &key, double least, double most);

    // The number (from 1) of the line read last; 0 before the first.
    int LineNumber() const;
    // How many bytes of the file follow the line read last; -1 when the reader reads a text.
    qint64 BytesLeft() const;
    // The damaged file: what the reader expected to find at the line it read last.
    [[noreturn]] void Refuse(const QString &expected, int sourceLine = 0) const;
    // A value of the line read last that the program cannot use.
    [[noreturn]] void RefuseValue(const QString &key) const;

    // A number written with either decimal mark, without a message; false when text is none or
    // is not finite.
    static bool QuietNumber(QString text, double &value);

    // The date-times a project may hold (the first day of year 1 to the last of year 9999): a time
    // beyond them has no date and overflows the arithmetic of dates.
    static constexpr double kFirstDateTime = -693593.0;
    static constexpr double kLastDateTime = 2958466.0;

private:
    // The next line's characters in the file's buffer, its end of line left out; false at the end.
    bool NextBytes(const char *&begin, qsizetype &size);
    bool Fill() const;
    // Counts the next line; a file that ends before it is refused, naming what was to come.
    void Next(const QString &expected);

    QTextStream &m_in;
    int m_lineNumber = 0;
    // Reading from the file itself: its bytes from m_bufferStart on, read up to m_at.
    QIODevice *m_device = nullptr;
    mutable QByteArray m_buffer;
    mutable qsizetype m_at = 0;
    mutable qint64 m_bufferStart = 0;
    mutable bool m_deviceEnd = false;
};
