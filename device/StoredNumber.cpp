#include "StoredNumber.h"

#include "DecimalText.h"

#include <QLocale>

#include <cfloat>
#include <cmath>
#include <limits>

namespace storednumber {

namespace {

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

// Digits with one mark ('.' or ',') and an exponent, read in the C locale once the mark is a point.
bool decimal(const QString &t, double *out)
{
    std::string digits;
    if (!decimalTextToC(t, QStringLiteral(".,"), &digits))
        return false;
    const QString c = QString::fromLatin1(digits.c_str());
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

bool tablePoint(const QString &text, bool sixteenBits, float *out)
{
    if (!sixteenBits)
        return single(text, out);
    qint64 v = 0;
    if (!whole(text, kTablePointLeast, kTablePointMost, &v))
        return false;
    if (out)
        *out = float(v);
    return true;
}

} // namespace storednumber
