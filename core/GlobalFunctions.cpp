/*
 * Converts between text and numbers with the decimal separator kept by the platform layer, and
 * adds checks, key codes, text tools, a wait and system error reports. Reading runs through
 * parseInt64 or parseDouble, which just report success; the public readers above them decide
 * whether a failure opens a message box or quietly gives 0. Writing turns a double into a digit
 * string (decimalOf), rounds it there (roundDigits), lays it out with a '.' and lets signedText
 * add sign and separator last. formatFloat and formatSignificant choose the layout.
 */
#include "GlobalFunctions.h"

#include "ConversionTexts.h"
#include "DecimalText.h"
#include "SLanguageManager.h"

#include "Clock.h"
#include "EventPump.h"
#include "FormatSettings.h"
#include "TextFile.h"
#include "UiService.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

const QString ERROR_READ_FLOAT_VALUE = QStringLiteral("ERROR_READ_FLOAT_VALUE");

namespace {

// A conversion's message in the current language. It is part of reporting an error: without readable
// language texts it is told in English rather than not at all.
QString conversionText(int n, const char* english, const QString& text)
{
    QString message = languageTextOrEmpty(n);
    // An empty text lands here as well as one without the place marker: arg would have nowhere to
    // put the offending input, and the user would not see what was refused.
    if (!message.contains(QLatin1String("%1")))
        message = QString::fromLatin1(english);
    return message.arg(text);
}

} // namespace

QString invalidIntegerText(const QString& text)
{
    return conversionText(1350, "'%1' is not a valid integer value", text);
}

QString invalidFloatText(const QString& text)
{
    return conversionText(1351, "'%1' is not a valid floating point value", text);
}

QString invalidBooleanText(const QString& text)
{
    return conversionText(1352, "'%1' is not a valid boolean value", text);
}

bool decimalTextToC(const QString& text, const QString& marks, std::string* out)
{
    // Tests the ASCII range because QChar::isDigit also accepts digits of other scripts, which
    // strtod cannot read.
    const auto digit = [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); };
    const QString t = text.trimmed();
    std::string c;
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        c += static_cast<char>(t.at(i++).unicode());
    // Counts the digits on both sides of the mark together, so "5." and ".5" pass while "." and
    // "-" fail.
    int mantissaDigits = 0;
    while (i < t.size() && digit(t.at(i))) {
        c += static_cast<char>(t.at(i++).unicode());
        ++mantissaDigits;
    }
    if (i < t.size() && marks.contains(t.at(i))) {
        c += '.';
        ++i;
        while (i < t.size() && digit(t.at(i))) {
            c += static_cast<char>(t.at(i++).unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        c += 'e';
        ++i;
        if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
            c += static_cast<char>(t.at(i++).unicode());
        int expDigits = 0;
        while (i < t.size() && digit(t.at(i))) {
            c += static_cast<char>(t.at(i++).unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Whatever is left over refuses the text, such as the second mark in "1.2.3" or a blank
    // between digits. *out is written after this test, so a refused text leaves it unchanged. With
    // ',' as mark, " -1,5E3 " gives "-1.5e3".
    if (i != t.size())
        return false;
    *out = std::move(c);
    return true;
}

namespace {

// ---- reading --------------------------------------------------------------------------------------

void showConversionError(const QString& message)
{
    platform::messageBox(nullptr, message, languageTextOrEmpty(981), platform::MsgButtons::Ok, platform::MsgIcon::None);
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// An integer as the class library reads one: leading blanks, a sign, decimal digits or "$"/"0x"
// followed by hexadecimal digits, nothing after them.
bool parseInt64(const QString& text, qint64& out)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < text.size() && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    const QString digits = text.mid(i);
    if (digits.isEmpty())
        return false;
    // toULongLong is more lenient than this reader: it skips surrounding whitespace, so without
    // this loop "5 " would pass.
    for (QChar c : digits) {
        const QChar l = c.toLower();
        if (!(isAsciiDigit(c) || (base == 16 && l >= QLatin1Char('a') && l <= QLatin1Char('f'))))
            return false;
    }
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (base == 16) {
        // Hexadecimal digits give the 64 bits as they stand; a sign negates them in two's complement.
        const quint64 bits = negative ? quint64(0) - magnitude : magnitude;
        out = static_cast<qint64>(bits);
        return true;
    }
    // Decimal: from -2^63 to 2^63 - 1, computed without overflowing.
    constexpr quint64 kMostNegative = quint64(1) << 63;
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
    // refused without one. The magnitude is compared unsigned because it does not fit a qint64.
    if (negative ? magnitude > kMostNegative : magnitude >= kMostNegative)
        return false;
    out = negative ? static_cast<qint64>(quint64(0) - magnitude) : static_cast<qint64>(magnitude);
    return true;
}

bool parseInt32(const QString& text, int& out)
{
    qint64 v = 0;
    if (!parseInt64(text, v))
        return false;
    // After a successful parse a '$' or 'x' can stand only in the prefix, so finding one anywhere
    // proves the number is hexadecimal.
    const bool hex = text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('x'), Qt::CaseInsensitive);
    // Hexadecimal digits are taken as a 32-bit pattern: "$FFFFFFFF" gives -1, while the same value
    // in decimal, 4294967295, is refused below.
    if (hex) {
        if (v > 0xFFFFFFFFLL || v < -0xFFFFFFFFLL)
            return false;
        out = static_cast<int>(static_cast<quint32>(v));
        return true;
    }
    if (v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// A floating-point number as the class library reads one: blanks around it, a sign, digits with the
// kept decimal separator, an optional exponent. No thousands separators.
bool parseDouble(const QString& text, double& out)
{
    std::string c;
    if (!decimalTextToC(text, QString(platform::decimalSeparator()), &c))
        return false;
    char* end = nullptr;
    errno = 0;
    // strtod follows the numeric locale of the process and needs one that uses '.'; under another
    // mark it would stop at the point and the end test would refuse the number. An overflowing
    // text such as "1E999" comes back infinite and is refused by the finite test.
    const double v = std::strtod(c.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// ---- writing --------------------------------------------------------------------------------------

// A finite value as decimal digits: value = 0.d1d2d3... * 10^(exponent + 1), so the first digit
// stands at 10^exponent. Rounding is half away from zero on the decimal digits, as the class
// library's formatting does (2.5 gives 3), not the binary rounding of printf.
struct Decimal {
    std::string digits; // no leading zeros; empty for zero
    // The power of ten of the first digit: 1500 is "15" with exponent 3, 0.05 is "5" with exponent
    // -2. Zero is recognised by its empty digits, not by this value.
    int exponent = 0;
};

// Takes the digits from printf's exponent form, 17 significant ones, which is enough to tell any
// two doubles apart. The value must be finite, since "inf" has no exponent part to find; the
// format functions test that first. The sign is dropped here and put back by signedText. Trailing
// zeros stay until roundDigits removes them.
Decimal decimalOf(double v)
{
    Decimal d;
    if (v == 0)
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.16e", std::fabs(v));
    const std::string s(buf);
    const size_t e = s.find('e');
    for (size_t k = 0; k < e; ++k)
        if (s[k] != '.')
            d.digits += s[k];
    d.exponent = std::atoi(s.c_str() + e + 1);
    return d;
}

// Keeps n significant digits (n may be 0 or less: the rounding place lies before the first digit).
Decimal roundDigits(Decimal d, int n)
{
    if (d.digits.empty())
        return d;
    // The rounding place lies at or before the first digit. 0.6 without decimals arrives with n =
    // 0 and becomes 1, one power of ten higher; 0.04 arrives with n = -1 and becomes zero, because
    // its first digit is too far below the place to round up.
    if (n <= 0) {
        if (n == 0 && d.digits[0] >= '5') {
            d.digits = "1";
            d.exponent += 1;
        } else {
            d.digits.clear();
        }
        return d;
    }
    // Nothing to cut, so the digits return as they are, trailing zeros included; the layout
    // functions cope with those.
    if (static_cast<int>(d.digits.size()) <= n)
        return d;
    const bool up = d.digits[static_cast<size_t>(n)] >= '5';
    d.digits.resize(static_cast<size_t>(n));
    if (up) {
        // The carry runs left through the nines. 9.996 kept to 3 digits is "999" with a 6 behind
        // it: the digits become "000", a 1 goes in front, the last zero is dropped to keep the
        // length, and the exponent rises from 0 to 1, giving 10.
        int k = n - 1;
        while (k >= 0 && d.digits[static_cast<size_t>(k)] == '9') {
            d.digits[static_cast<size_t>(k)] = '0';
            --k;
        }
        if (k < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            d.exponent += 1;
        } else {
            ++d.digits[static_cast<size_t>(k)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Gives the digit standing at 10^power, and '0' for places outside the stored digits. For 1500,
// stored as "15" with exponent 3, power 2 gives '5' and power 0 gives '0', so the layout code
// needs no padding of its own.
char digitAt(const Decimal& d, int power)
{
    const int index = d.exponent - power;
    if (index < 0 || index >= static_cast<int>(d.digits.size()))
        return '0';
    return d.digits[static_cast<size_t>(index)];
}

// Fixed notation with exactly `decimals` decimals (the decimals then trimmed by the caller if wanted).
std::string fixedText(const Decimal& d, int decimals)
{
    std::string out;
    // A value below 1 has no digit at 10^0 and gets a written zero. For 0.05 the loop below then
    // finds '0' at power -1 and '5' at power -2.
    if (d.digits.empty() || d.exponent < 0)
        out = "0";
    else
        for (int p = d.exponent; p >= 0; --p)
            out += digitAt(d, p);
    if (decimals > 0) {
        out += '.';
        for (int p = -1; p >= -decimals; --p)
            out += digitAt(d, p);
    }
    return out;
}

// The mantissa d.ddd with `decimals` decimals.
std::string mantissaText(const Decimal& d, int decimals)
{
    std::string out(1, d.digits.empty() ? '0' : d.digits[0]);
    if (decimals > 0) {
        out += '.';
        for (int k = 1; k <= decimals; ++k)
            out += k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(k)] : '0';
    }
    return out;
}

std::string trimDecimals(std::string s)
{
    // Without a point the zeros belong to the integer: "100" must not shrink to "1". With one, the
    // point itself stops the loop, so the string cannot run empty.
    if (s.find('.') == std::string::npos)
        return s;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

QString withSeparator(const std::string& s)
{
    QString r = QString::fromLatin1(s.c_str());
    r.replace(QLatin1Char('.'), platform::decimalSeparator());
    return r;
}

// The sign comes from the value, because the digits carry none, but whether it is shown depends on
// the rounded digits: -0.001 with two decimals gives "0.00", not "-0.00".
QString signedText(double v, const Decimal& rounded, const std::string& body)
{
    const bool negative = v < 0 && !rounded.digits.empty();
    return withSeparator(negative ? "-" + body : body);
}

// These words, in this spelling, are the ones strToFloatTolerant reads back.
QString nonFinite(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// The class library's general format: up to `precision` significant digits, no trailing zeros, the
// exponent form ("1.5E-6", "1E20") when the value has more integer digits than that or lies below 1e-5.
QString generalFormat(double v, int precision)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    const Decimal d = roundDigits(decimalOf(v), precision);
    if (d.digits.empty())
        return QStringLiteral("0");
    std::string out;
    // Judged on the rounded exponent, since rounding may lift the value to the next power of ten.
    // With precision 15, 1e14 is written out in full and 1e15 becomes "1E15"; at the lower end
    // 0.00001 is still written out and 0.000001 becomes "1E-6".
    if (d.exponent >= precision || d.exponent < -5) {
        out = trimDecimals(mantissaText(d, static_cast<int>(d.digits.size()) - 1));
        out += "E" + std::to_string(d.exponent);
    } else {
        // Just enough decimals to show every kept digit: 123.45 has 5 digits and exponent 2, hence
        // 2 decimals. For 1500 the sum is negative and is held at 0.
        const int decimals = qMax(0, static_cast<int>(d.digits.size()) - 1 - d.exponent);
        out = fixedText(d, decimals);
    }
    return signedText(v, d, out);
}

// The class library's exponent format: `precision` significant digits, "E", the exponent's sign and
// at least `expDigits` (at most 4) exponent digits.
QString exponentFormat(double v, int precision, int expDigits)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    const Decimal d = roundDigits(decimalOf(v), precision);
    std::string out = mantissaText(d, precision - 1);
    const int exponent = d.digits.empty() ? 0 : d.exponent;
    std::string e = std::to_string(std::abs(exponent));
    // The digit count is a minimum, so a longer exponent is not cut. With 3 digits 0.00015 ends in
    // "E-004"; with 0 it ends in "E-4".
    const int minDigits = qBound(0, expDigits, 4);
    if (static_cast<int>(e.size()) < minDigits)
        e = std::string(static_cast<size_t>(minDigits) - e.size(), '0') + e;
    out += std::string("E") + (exponent < 0 ? "-" : "+") + e;
    return signedText(v, d, out);
}

// The class library's fixed format: `decimals` decimals, but no more than `precision` significant
// digits (the places beyond them are zeros); a value with more integer digits than the precision
// takes the general format.
QString fixedFormat(double v, int precision, int decimals)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    precision = qBound(1, precision, 18);
    decimals = qBound(0, decimals, 18);
    const Decimal exact = decimalOf(v);
    // The value is rounded before its integer digits are counted: 9999999999.6 has 10 of them, but
    // rounds at precision 10 to 10000000000, which has 11, and so comes out as "1E10".
    if (!exact.digits.empty() && roundDigits(exact, precision).exponent + 1 > precision)
        return generalFormat(v, precision);
    // Integer digits plus decimals give the digits to keep, capped by the precision. 1234567.891
    // with precision 10 and 5 decimals would need 12, keeps 10 and is filled up to
    // "1234567.89100".
    const Decimal d = roundDigits(exact, qMin(precision, exact.exponent + 1 + decimals));
    return signedText(v, d, fixedText(d, decimals));
}

// The pattern forms of formatSignificant: "0.###" style (intRequired: a "0" before the point) with up
// to maxDecimals optional decimals, or an exponent form "0.##e-00" / ".#e+00".
QString patternFormat(double v, bool intRequired, int maxDecimals, bool scientific, bool expSignAlways)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    const Decimal exact = decimalOf(v);
    std::string out;
    Decimal d;
    if (scientific) {
        // One more than the decimals, because the digit before the point counts as significant
        // too.
        d = roundDigits(exact, maxDecimals + 1);
        out = trimDecimals(mantissaText(d, maxDecimals));
        const int exponent = d.digits.empty() ? 0 : d.exponent;
        std::string e = std::to_string(std::abs(exponent));
        if (e.size() < 2)
            e = "0" + e;
        out += std::string("e") + (exponent < 0 ? "-" : (expSignAlways ? "+" : "")) + e;
    } else {
        // The exponent plus 1 is the number of integer digits. It is zero or negative for values
        // below 1, a case roundDigits handles on its own.
        d = roundDigits(exact, exact.exponent + 1 + maxDecimals);
        out = trimDecimals(fixedText(d, maxDecimals));
        // Turns "0.5" into ".5". A plain "0" has no point and stays, so the result is not left
        // empty.
        if (!intRequired && out.size() > 1 && out[0] == '0' && out[1] == '.')
            out = out.substr(1);
    }
    return signedText(v, d, out);
}

int vkOfDigit(int qtKey, bool keypad)
{
    const int d = qtKey - Qt::Key_0;
    return keypad ? 96 + d : 48 + d;
}

// Breaks at blanks so that a line holds at most width characters, not counting the line end. A
// single word longer than width gets a line of its own uncut, runs of blanks shrink to one, and
// existing line feeds stay as breaks.
QString wrapAt(const QString& text, int width)
{
    QString out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        QString line;
        for (const QString& word : paragraphs[p].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                out += line + QLatin1String("\r\n");
                line.clear();
            }
            line += line.isEmpty() ? word : QLatin1Char(' ') + word;
        }
        out += line;
        if (p + 1 < paragraphs.size())
            out += QLatin1String("\r\n");
    }
    return out;
}

} // namespace

// ---- text to number -------------------------------------------------------------------------------

int strToInt(const QString& text)
{
    if (text.contains(QLatin1String("NaN")))
        return 0;
    return strToIntPlain(text);
}

int strToIntPlain(const QString& text)
{
    qint64 v = 0;
    if (!parseInt64(text, v)) {
        showConversionError(invalidIntegerText(text));
        return 0;
    }
    // Keeps the low 32 bits instead of refusing larger numbers: 4294967295 gives -1. strToIntAs is
    // the reader that refuses such a decimal number with a message.
    return static_cast<int>(static_cast<quint32>(static_cast<quint64>(v)));
}

// With fromFloat the text may have decimals, which are cut towards zero: "-2.9" with '.' as
// separator gives -2. Without it the 32-bit integer rules of parseInt32 hold. A refused text shows
// its message and gives 0, so the caller cannot tell it from a real 0.
int strToIntAs(const QString& text, bool fromFloat)
{
    if (fromFloat) {
        qint64 v = 0;
        return strToIntInRange(text, true, INT_MIN, INT_MAX, v) ? static_cast<int>(v) : 0;
    }
    int v = 0;
    if (!parseInt32(text, v)) {
        showConversionError(invalidIntegerText(text));
        return 0;
    }
    return v;
}

// On refusal the message box has already been shown; *message receives the same text for a caller
// that wants to pass it on, and out is 0.
bool strToIntInRange(const QString& text, bool fromFloat, qint64 min, qint64 max, qint64& out, QString* message)
{
    out = 0;
    auto refuse = [&](const QString& why) {
        showConversionError(why);
        if (message)
            *message = why;
        return false;
    };
    qint64 v = 0;
    if (fromFloat) {
        double d = 0;
        if (!parseDouble(text, d))
            return refuse(invalidFloatText(text));
        // Decimals are cut before the limits are tested, so 10.9 passes with a maximum of 10. That
        // is also why the upper test below compares with max + 1.
        d = std::trunc(d);
        // compared as a double before any cast: a float outside the integer range has no integer
        if (!std::isfinite(d) || d < static_cast<double>(min) || d >= static_cast<double>(max) + 1.0)
            return refuse(invalidIntegerText(text));
        v = static_cast<qint64>(d);
    } else if (!text.contains(QLatin1String("NaN"))) {
        if (!parseInt64(text, v))
            return refuse(invalidIntegerText(text));
    }
    // Also reached by an integer text with "NaN", for which v is still 0: it is accepted when 0
    // lies within the limits and refused when, say, min is 1.
    if (v < min || v > max)
        return refuse(invalidIntegerText(text));
    out = v;
    return true;
}

bool strToFloatInRange(const QString& text, float& out, QString* message)
{
    out = 0;
    // A capital N anywhere, as in "NaN" or "NAN", reads as 0 and counts as success, with no
    // message.
    if (text.contains(QLatin1Char('N')))
        return true;
    double v = 0;
    // The limit is the largest finite float. Testing it on the double keeps the cast below within
    // the range of float.
    if (!parseDouble(text, v) || std::fabs(v) > 3.4028234663852886e38) {
        showConversionError(invalidFloatText(text));
        if (message)
            *message = invalidFloatText(text);
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

int floatTextToInt(const QString& text)
{
    const double v = std::trunc(strToDouble(text));
    // Tested as a double, because casting a value outside the int range is undefined. Such a value
    // quietly gives 0, whereas an unreadable text has already been reported by strToDouble.
    if (v >= 2147483648.0 || v < -2147483648.0)
        return 0;
    return static_cast<int>(v);
}

double strToDouble(const QString& text)
{
    if (text.contains(QLatin1Char('N')))
        return 0;
    double v = 0;
    if (!parseDouble(text, v)) {
        showConversionError(invalidFloatText(text));
        return 0;
    }
    return v;
}

// Unlike strToDouble this reader has no shortcut for a capital N: "NaN" is reported as invalid.
// strToFloatOrZero applies the same limit without the message.
float strToFloat(const QString& text)
{
    double v = 0;
    if (!parseDouble(text, v) || std::fabs(v) > 3.4028234663852886e38) {
        showConversionError(invalidFloatText(text));
        return 0;
    }
    return static_cast<float>(v);
}

// Quiet reader: an unreadable text gives 0 just as "0" does. Ask isFloat first where the
// difference matters.
double floatTextToDouble(const QString& text)
{
    double v = 0;
    return parseDouble(text, v) ? v : 0;
}

float strToFloatOrZero(const QString& text)
{
    double v = 0;
    if (!parseDouble(text, v) || std::fabs(v) > 3.4028234663852886e38)
        return 0;
    return static_cast<float>(v);
}

double strToFloatTolerant(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // The forms the program writes for values beyond any digit: INF, -INF and NAN.
    QString word = text;
    if (word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-')))
        word.remove(0, 1);
    if (word.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0)
        return text.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                                 : std::numeric_limits<double>::infinity();
    if (word.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Very small and very large values are written in exponent form ("4E-6", "1.5E20"): the
    // exponent is taken off before the decimal mark of the mantissa is judged.
    QString mantissa = text;
    QString exponent;
    // The last 'e' or 'E' splits the text: "4E-6" becomes mantissa "4" and exponent "-6". A text
    // whose exponent is not all digits after its sign, or whose mantissa has no digit, gives 0
    // without a message.
    const qsizetype e = std::max(text.lastIndexOf(QLatin1Char('e')), text.lastIndexOf(QLatin1Char('E')));
    if (e >= 0) {
        exponent = text.mid(e + 1);
        const QString digits = exponent.startsWith(QLatin1Char('+')) || exponent.startsWith(QLatin1Char('-'))
                                   ? exponent.mid(1)
                                   : exponent;
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
            return 0;
        mantissa = text.left(e);
        if (!std::any_of(mantissa.begin(), mantissa.end(), isAsciiDigit))
            return 0;
        exponent = QLatin1Char('E') + exponent;
    }
    // Counts what is neither digit nor sign in the mantissa. Exactly one such character is taken
    // as the decimal mark if it is '.', ',' or the kept separator, so "1.5" and "1,5" read alike;
    // "1.234,5" has two and gives 0, as no thousands separators are guessed.
    int others = 0;
    qsizetype last = -1;
    for (qsizetype i = 0; i < mantissa.size(); ++i) {
        const QChar c = mantissa.at(i);
        if (!isAsciiDigit(c) && c != QLatin1Char('+') && c != QLatin1Char('-')) {
            ++others;
            last = i;
        }
    }
    // Signs are not counted, so a text like "1-2" gets this far and is refused, with a message, by
    // strToDouble.
    if (others == 0)
        return strToDouble(mantissa + exponent);
    if (others > 1)
        return 0;
    const QChar mark = mantissa.at(last);
    if (mark != QLatin1Char('.') && mark != QLatin1Char(',') && mark != platform::decimalSeparator())
        return 0;
    mantissa[last] = platform::decimalSeparator();
    return strToDouble(mantissa + exponent);
}

// ---- checks ---------------------------------------------------------------------------------------

bool isInteger(const QString& text)
{
    if (text.contains(QLatin1String("NaN")))
        return true;
    qint64 v = 0;
    if (!parseInt64(text, v)) {
        showConversionError(invalidIntegerText(text));
        return false;
    }
    return true;
}

bool isFloat(const QString& text)
{
    double v = 0;
    return parseDouble(text, v);
}

// Strictly above 100000, and an unreadable text is reported through strToInt.
// isSerialNumberInRange is quiet and includes both its limits, so 100000 itself passes there but
// not here.
bool isValidSerialNumber(const QString& text) { return strToInt(text) > 100000; }

bool isSerialNumberInRange(const QString& text)
{
    double v = 0;
    return parseDouble(text, v) && v >= 100000.0 && v <= 1000000.0;
}

bool isNumPadKey(int key) { return (key >= 96 && key <= 105) || key == 110; }

// Expects codes as virtualKeyOf gives them, not Qt key values. Besides the digits it lets through
// Backspace, Return, Control, the arrows and Delete, so that an entry can still be edited, and
// plus, minus, comma and period for signs and decimal marks.
bool isNumericKey(int key)
{
    if ((key >= 48 && key <= 57) || isNumPadKey(key))
        return true;
    switch (key) {
    case 8:
    case 13:
    case 17:
    case 37:
    case 38:
    case 39:
    case 40:
    case 46:
    case 107:
    case 108:
    case 109:
    case 110:
    case 187:
    case 188:
    case 189:
    case 190: return true;
    default: return false;
    }
}

bool acceptLatin1Entry(const QString& text, QWidget* owner)
{
    const QString refused = platform::firstOutsideLatin1(text);
    if (refused.isEmpty())
        return true;
    // The two-argument arg fills both places in one pass, so a "%1" typed by the user is not
    // mistaken for a place marker.
    platform::messageBox(owner, SLanguageManager::getText(580).arg(refused, text), SLanguageManager::getText(91),
                         platform::MsgButtons::Ok, platform::MsgIcon::Warning);
    return false;
}

// Maps Qt keys to Windows virtual-key numbers, the form isNumericKey and isNumPadKey test. The
// keypad flag matters for digits and for plus, minus and marks: 5 is 53 on the main block and 101
// on the keypad. On the keypad comma and period share 110, whichever the layout sends. Unmapped
// keys give 0, which isNumericKey refuses.
int virtualKeyOf(int qtKey, bool keypad)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return vkOfDigit(qtKey, keypad);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Control: return 17;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    case Qt::Key_Comma: return keypad ? 110 : 188;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Space: return 32;
    default: return 0;
    }
}

// ---- number to text -------------------------------------------------------------------------------

QString formatFloat(const QString& format, double value)
{
    // The format strings are compared as whole texts, not interpreted. "%f" here means up to 15
    // significant digits without trailing zeros, so 1.5 gives "1.5" and not printf's "1.500000".
    if (format == QLatin1String("%f"))
        return generalFormat(value, 15);
    // Ten significant digits; the exponent without leading zeros ("5.000000000E+1"), as the
    // program's lists and files show it.
    if (format == QLatin1String("%E"))
        return exponentFormat(value, 10, 0);
    if (format == QLatin1String("%0.3E"))
        return exponentFormat(value, 10, 3);
    if (format == QLatin1String("%0.3f"))
        return fixedFormat(value, 10, 3);
    // The position in this table is the number of decimals passed on, so the order of the entries
    // and the loop's bound belong together.
    static const char* const fixed[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f"};
    for (int d = 0; d < 6; ++d)
        if (format == QLatin1String(fixed[d]))
            return fixedFormat(value, 10, d);
    if (format == QLatin1String("%.10f"))
        return fixedFormat(value, 10, 10);
    // A format not listed above gives an empty text, not an error; a new format needs a branch of
    // its own.
    return QString();
}

QString formatFixed(const QString& /*format*/, int decimals, int precision, double value)
{
    // fixedFormat takes precision before decimals, the reverse of this function's own order.
    return fixedFormat(value, precision, decimals);
}

QString formatSignificant(double value)
{
    const double a = std::fabs(value);
    // An infinite value is not caught here; it fails every comparison below and comes out of the
    // last call as "INF" or "-INF".
    if (a == 0 || std::isnan(value))
        return QStringLiteral("0");
    // Two decimals in exponent form: 0.00000001234 gives "1.23e-08".
    if (a < 1e-7)
        return patternFormat(value, true, 2, true, false);
    if (a < 10) {
        int decimals = 3;
        // One more decimal for each power of ten below 0.1, so small values keep their leading
        // digits: 0.05123 falls under one limit, gets 4 decimals and gives "0.0512"; 0.00005 falls
        // under all four and gets 7.
        for (double limit : {0.1, 0.01, 0.001, 0.0001})
            if (a < limit)
                ++decimals;
        return patternFormat(value, true, decimals, false, false);
    }
    if (a < 1000)
        return patternFormat(value, false, 2, false, false);
    if (a < 10000000)
        return patternFormat(value, false, 1, false, false);
    // From ten million on, one decimal and a signed exponent: 12345678 gives "1.2e+07".
    return patternFormat(value, false, 1, true, true);
}

QString intToString(int value) { return QString::number(value); }

QString boolToString(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Accepts exactly what boolToString writes; "True" or "1" count as false.
bool stringToBool(const QString& text) { return text == QLatin1String("true"); }

QString formatVersionNumber(int version)
{
    // The two lowest groups of four bits are the second and third part, everything above them the
    // first: 0x123 gives "1.2.03".
    return QString::asprintf("%d.%d.%02d", version >> 8, (version >> 4) & 0xF, version & 0xF);
}

QString toHexString(int value) { return QString::asprintf("%x", static_cast<unsigned>(value)).left(4); }

int hexStringToInt(const QString& text)
{
    unsigned v = 0;
    const QByteArray latin = text.toLatin1();
    // sscanf stops at the first character that is no hexadecimal digit, so "1Fz" gives 31. Eight
    // digits fill all 32 bits, and "FFFFFFFF" gives -1.
    if (std::sscanf(latin.constData(), "%x", &v) != 1)
        return 0;
    return static_cast<int>(v);
}

// ---- text tools -----------------------------------------------------------------------------------

QString pointToDecimalSeparator(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('.'), platform::decimalSeparator());
    return t;
}

QString removeTrailingZeros(const QString& text)
{
    const qsizetype sep = text.indexOf(platform::decimalSeparator());
    if (sep < 0)
        return text;
    // Moves back over the zeros but not past the separator. "1.500" gives "1.5"; in "2.00" nothing
    // is left behind the separator, so it goes as well and "2" remains. "100" has no separator and
    // was returned above.
    qsizetype first = text.size();
    while (first - 1 > sep && text.at(first - 1) == QLatin1Char('0'))
        --first;
    if (first == text.size())
        return text;
    if (first == sep + 1)
        return text.left(sep);
    return text.left(first);
}

QString removeSpaces(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    return t;
}

// Drops everything but ASCII letters, digits and '/', so different texts can give the same
// identifier: "a-b" and "ab" both give "ab".
QString makeIdentifier(const QString& text)
{
    QString out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/')
            out += c;
    }
    return out;
}

QString extractParenthesisKey(const QString& text)
{
    // 1-based positions as the text functions of the class library count them (0: not found).
    const qsizetype open = text.indexOf(QLatin1Char('(')) + 1;
    const qsizetype colon = text.indexOf(QLatin1Char(':')) + 1;
    // In "x(ab:c)" the bracket is at 2 and the colon at 5, which leaves 2 characters. The 1-based
    // bracket position is also the 0-based index of the character after it, so mid can use it
    // directly. Without a bracket the text before the colon is returned; without a colon, or with
    // one before the bracket, the result is empty.
    const qsizetype count = colon - open - 1;
    if (count <= 0)
        return QString();
    return text.mid(open, count);
}

QString getFilePath(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    QString path = slash < 0 ? QString() : fileName.left(slash + 1);
    // A "./" component says nothing about the folder; one of "../" does and stays.
    for (qsizetype at = path.indexOf(QLatin1String("./")); at >= 0; at = path.indexOf(QLatin1String("./"), at + 1)) {
        // The "./" inside "../" has a dot before it and is passed over; one at the start or after
        // a slash is a component of its own. "a/./b/c.txt" gives "a/b/".
        if (at == 0 || path.at(at - 1) == QLatin1Char('/')) {
            path.remove(at, 2);
            break;
        }
    }
    return path;
}

// ---- other ----------------------------------------------------------------------------------------

void waitMilliseconds(unsigned ms, bool processMessages)
{
    // Short slices while events are to run, so that the GUI stays responsive; otherwise one sleep
    // for the rest of the time.
    const unsigned slice = 5;
    const quint32 start = platform::tickCount();
    for (;;) {
        // Event handlers run inside this call, so the caller's state may change during the wait,
        // and a slow handler lengthens it.
        if (processMessages)
            platform::processEvents();
        // The unsigned difference stays right when the tick counter wraps past its 32-bit end
        // between the two readings.
        const qint32 elapsed = static_cast<qint32>(platform::tickCount() - start);
        if (elapsed > 0 && static_cast<qint64>(elapsed) > static_cast<qint64>(ms))
            return;
        // The 1 is added because the loop ends when more than ms has elapsed, not exactly ms;
        // without it the last sleep could end one tick short.
        const qint64 remaining = static_cast<qint64>(ms) - qMax<qint64>(elapsed, 0) + 1;
        const unsigned step = static_cast<unsigned>(qMax<qint64>(1, remaining));
        platform::sleepMs(processMessages ? qMin(step, slice) : step);
    }
}

// The caller owns the window and passes the same list each time. With count 3, a list of 1, 2, 3
// and the new value 7 becomes 2, 3, 7 and gives 4. At most one old value leaves per call, so a
// list already longer than count keeps its length. A count of 0 acts like 1.
double meanOfLast(QList<double>& values, double value, unsigned count)
{
    if (!values.isEmpty() && static_cast<unsigned>(values.size()) >= count)
        values.removeFirst();
    values.append(value);
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.isEmpty() ? 0 : sum / values.size();
}

void traceReturnCode(int /*code*/) {}

QString getSystemErrorText(int number)
{
    // A number the system has no text for is told by the text of the C locale, whatever the
    // language the desktop's text ("Unknown error n") comes in.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // newlocale can fail; the check on the desktop's own text further down then has to do.
    if (cLocale) {
        const char* plain = strerror_l(number, cLocale);
        if (plain && QLatin1String(plain).startsWith(QLatin1String("Unknown error")))
            return QString();
    }
    char buf[512];
    // This form of strerror_r returns the text and may leave buf unused, so the returned pointer
    // has to be read, not the buffer.
    const char* text = strerror_r(number, buf, sizeof buf);
    QString t = QString::fromLocal8Bit(text ? text : "");
    if (t.startsWith(QLatin1String("Unknown error")))
        return QString();
    const qsizetype cr = t.indexOf(QLatin1Char('\r'));
    if (cr >= 0)
        t = t.left(cr);
    const qsizetype lf = t.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        t = t.left(lf);
    return t;
}

void reportApiError(const QString& fileName, int line, const QString& functionName, int number)
{
    QString text = QString::asprintf("%s: Error %d from %s on line %d:\n", fileName.toLocal8Bit().constData(), number,
                                     functionName.toLocal8Bit().constData(), line);
    const QString system = getSystemErrorText(number);
    if (!system.isEmpty()) {
        text += wrapAt(system, 40);
    } else {
        text += QString::asprintf("Unable to obtain error message text! \n%s: Error %d from %s on line %d",
                                  "GlobalFunctions", errno, "FormatMessage", 1156);
    }
    text += QStringLiteral("\n\nContinue execution?");
    text = text.left(1023);
    platform::beep();
    const platform::MsgAnswer answer = platform::messageBox(nullptr, text, QStringLiteral("Console API Error"),
                                                            platform::MsgButtons::YesNo, platform::MsgIcon::Warning);
    // exit ends the whole process without unwinding the caller's local objects; with any other
    // answer the function returns and the caller goes on.
    if (answer == platform::MsgAnswer::No)
        std::exit(1);
}

bool checkApiResult(bool ok, const QString& functionName)
{
    // errno is saved first because building the texts for the report may change it. For the same
    // reason call this directly after the operation it checks.
    const int number = errno;
    if (!ok)
        reportApiError(QStringLiteral("GlobalFunctions"), 1186, functionName, number);
    return ok;
}

// Any decimals value other than 1 means two. 2.50 is shown as "2.5" and 3.00 as "3".
QString formatUpToDecimals(double value, int decimals)
{
    const QString text = removeTrailingZeros(
        formatFloat(decimals == 1 ? QStringLiteral("%.1f") : QStringLiteral("%.2f"), value));
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString dateText(const QDate& date)
{
    const QString form = SLanguageManager::getText(1372);
    // An invalid date gives an empty text under either form.
    return date.toString(form.isEmpty() ? QStringLiteral("yyyy-MM-dd") : form);
}
