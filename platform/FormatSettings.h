#pragma once
// The decimal and thousands separators with which the program writes and reads numbers. They are
// taken once from the system locale (on first use, or by startProgramNumbers at start) and stay
// as they are unless a test sets them.

#include <QChar>

namespace platform {

QChar decimalSeparator();
QChar thousandSeparator();
void setDecimalSeparator(QChar c);
void setThousandSeparator(QChar c);

// Takes both separators from the system locale now.
void keepSystemFormatSettings();

// The program's start, called once right after the application object is made (its constructor set
// the C library's locale from the environment): the C library's number locale goes back to "C", so
// that strtod and printf read and write the point that the program's conversions hand them whatever
// the desktop's language, and both separators are taken from the system locale. The decimal mark the
// program shows and reads is the separators' alone, never the C library's.
void startProgramNumbers();

// Sets both separators for the lifetime of the scope (tests run conversions under '.' and ',').
class ScopedFormatSettings
{
public:
    ScopedFormatSettings(QChar decimal, QChar thousands);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    QChar m_decimal;
    QChar m_thousands;
};

} // namespace platform
