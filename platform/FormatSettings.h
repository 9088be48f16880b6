#pragma once
// The decimal and thousands separators with which the program writes and reads numbers. They are
// taken once from the system locale (on first use, or by keepSystemFormatSettings at start) and stay
// as they are unless a test sets them.

#include <QChar>

namespace platform {

QChar decimalSeparator();
QChar thousandSeparator();
void setDecimalSeparator(QChar c);
void setThousandSeparator(QChar c);

// Takes both separators from the system locale now.
void keepSystemFormatSettings();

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
