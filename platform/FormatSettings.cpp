/*
 * Keeps both separators in process-wide atomics, where 0 means not yet set. Getters and setters
 * first pass through initOnce, which loads the system locale's pair at most once. The scope class
 * saves the current pair, sets its own and puts the old one back.
 */
#include "FormatSettings.h"

#include <QLocale>
#include <atomic>
#include <clocale>
#include <mutex>

namespace platform {

namespace {
std::atomic<char16_t> g_decimal{0};
std::atomic<char16_t> g_thousands{0};
std::once_flag g_once;

void initOnce()
{
    std::call_once(g_once, [] {
        if (g_decimal.load() == 0 && g_thousands.load() == 0)
            keepSystemFormatSettings();
    });
}
} // namespace

void keepSystemFormatSettings()
{
    const QLocale locale = QLocale::system();
    const QString dec = locale.decimalPoint();
    const QString grp = locale.groupSeparator();
    g_decimal.store(dec.size() == 1 ? dec.at(0).unicode() : u'.');
    // A group separator that is not exactly one character is replaced by the mark the decimal does
    // not use: with decimal "," it becomes '.', otherwise ','.
    g_thousands.store(grp.size() == 1 ? grp.at(0).unicode() : (dec == QLatin1String(",") ? u'.' : u','));
}

void startProgramNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
    keepSystemFormatSettings();
}

QChar decimalSeparator()
{
    initOnce();
    return QChar(g_decimal.load());
}

QChar thousandSeparator()
{
    initOnce();
    return QChar(g_thousands.load());
}

void setDecimalSeparator(QChar c)
{
    // Loading comes first: a decimal stored before it would make initOnce skip the locale and
    // leave the thousands separator 0.
    initOnce();
    g_decimal.store(c.unicode());
}

void setThousandSeparator(QChar c)
{
    initOnce();
    g_thousands.store(c.unicode());
}

ScopedFormatSettings::ScopedFormatSettings(QChar decimal, QChar thousands)
    : m_decimal(decimalSeparator()), m_thousands(thousandSeparator())
{
    setDecimalSeparator(decimal);
    setThousandSeparator(thousands);
}

ScopedFormatSettings::~ScopedFormatSettings()
{
    setDecimalSeparator(m_decimal);
    setThousandSeparator(m_thousands);
}

} // namespace platform
