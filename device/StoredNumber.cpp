#include "StoredNumber.h"

#include <QLocale>

#include <cfloat>
#include <cmath>
#include <limits>

namespace storednumber {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The word forms: "INF", "-INF", "+INF", "NAN" and their signs, in any case.
bool word(const QString &t, double *out)
{
    QString w = t;
    const bool negative = w.startsWith(QLatin1Char('-'));
    if (negative || w.startsWith(QLatin1Char('+')))
        w.remove(0, 1);
    if (w.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0) {
        *out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (w.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) {
        *out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

// Digits with one mark and an exponent, as the C locale reads them once the mark is a point.
bool decimal(const QString &t, double *out)
{
    QString c;
    c.reserve(t.size());
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        c += t.at(i++);
    int digits = 0;
    while (i < t.size() && isDigit(t.at(i))) {
        c += t.at(i++);
        ++digits;
    }
    if (i < t.size() && (t.at(i) == QLatin1Char('.') || t.at(i) == QLatin1Char(','))) {
        c += QLatin1Char('.');
        ++i;
        while (i < t.size() && isDigit(t.at(i))) {
            c += t.at(i++);
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        c += QLatin1Char('e');
        ++i;
        if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
            c += t.at(i++);
        int exponentDigits = 0;
        while (i < t.size() && isDigit(t.at(i))) {
            c += t.at(i++);
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != t.size())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

bool number(const QString &text, double *out)
{
    const QString t = text.trimmed();
    double v = 0;
    if (!word(t, &v) && !decimal(t, &v))
        return false;
    if (out)
        *out = v;
    return true;
}

bool finite(const QString &text, double *out)
{
    double v = 0;
    if (!decimal(text.trimmed(), &v))
        return false;
    if (out)
        *out = v;
    return true;
}

bool whole(const QString &text, qint64 least, qint64 most, qint64 *out)
{
    double v = 0;
    // compared as doubles before any cast: a number beyond the range has no whole number here
    if (!finite(text, &v) || v != std::trunc(v) || v < double(least) || v > double(most))
        return false;
    if (out)
        *out = qint64(v);
    return true;
}

bool single(const QString &text, float *out)
{
    double v = 0;
    if (!finite(text, &v) || std::fabs(v) > double(FLT_MAX))
        return false;
    const float f = float(v);
    if (v != 0.0 && std::fabs(f) < FLT_MIN)
        return false;
    if (out)
        *out = f;
    return true;
}

} // namespace storednumber
