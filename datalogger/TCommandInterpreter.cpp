#include "TCommandInterpreter.h"

#include "CException.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Reads the number at the start of text as the scripts write them ('.' as decimal mark, optional
// exponent): white space first is skipped, reading stops at the first character that cannot go on,
// and a text without a number gives 0. So "10,5" reads as 10 and "10%" as 10.
float readNumber(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    const int begin = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    int end = i;
    if (i < n && (text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('e'))) {
        int j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        const int expBegin = j;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128)
            ++j;
        if (j > expBegin)
            end = j;
    }
    bool ok = false;
    const double value = text.mid(begin, end - begin).toDouble(&ok);
    return ok ? float(value) : 0.0f;
}

// A value as it goes back into a line or an expression, read again by readNumber: '.' as decimal
// mark whatever the program's separator, so that an intermediate result keeps its fraction.
QString internalText(double value)
{
    QString text = formatFloat(QStringLiteral("%E"), value);
    const QChar mark = platform::decimalSeparator();
    if (mark != QLatin1Char('.'))
        text.replace(mark, QLatin1Char('.'));
    return text;
}

// A value of the translation, read by the callers with the program's decimal separator.
QString outputText(float value) { return formatFloat(QStringLiteral("%E"), double(value)); }

[[noreturn]] void refuseLine(int textNumber)
{
    throw CExceptions(SLanguageManager::getText(textNumber), QStringLiteral("TCommandInterpreter"),
                      QStringLiteral("TCommandInterpreter"), __LINE__);
}

// The word that replaces an operand of 0 of P10 and L10: the float nearest to 10^-10.
constexpr float kTinyOperand = 1e-10f;

const char *const kTokens[] = {"(",   ")",   "YPARAM", "XPARAM", "P10", "L10", "ADD",
                               "SUB", "MUL", "DIV",    "+",      "-",   "*",   "/"};

} // namespace

TCommandInterpreter::TLineKind TCommandInterpreter::TranslateValues(QString &line, float period, float fullScale,
                                                                    float xParam, float yParam, QList<float> &values,
                                                                    QString &text)
{
    xParamValue = xParam;
    yParamValue = yParam;
    line = line.toUpper();
    // Only a line that counts periods needs one: a RAMP would divide by it and a WAIT never end.
    auto checkPeriod = [period] {
        if (!(period > 0) || !std::isfinite(period))
            refuseLine(1135);
    };

    QString translated;
    const int hash = int(line.indexOf(QLatin1Char('#')));
    if (hash < 0) {
        translated = line;
    } else {
        // The blank written before the '#' is not part of the command.
        QString command = line.left(hash);
        command.chop(1);
        QString expression = QLatin1Char(' ') + line.mid(hash + 1) + QLatin1Char(' ');
        NormalizeExpression(expression);
        translated = command + EvaluateExpression(expression);
    }

    const int step = int(translated.indexOf(QLatin1String("STEP")));
    const int ramp = int(translated.indexOf(QLatin1String("RAMP")));
    const int wait = int(translated.indexOf(QLatin1String("WAIT")));
    if (step >= 0) {
        const QString rest = translated.mid(step + 4);
        double value = readNumber(rest);
        if (rest.contains(QLatin1Char('%')))
            value = value * double(fullScale) * 0.01;
        lastValue = float(value);
        values.append(lastValue);
        text.clear();
        return TLineKind::Step;
    }
    if (ramp >= 0) {
        checkPeriod();
        const QString rest = translated.mid(ramp + 4);
        double amount = readNumber(rest);
        if (rest.contains(QLatin1Char('%')))
            amount = amount * double(fullScale) * 0.01;
        // Without a comma the one number is both amount and time (the time unscaled).
        const int comma = int(rest.indexOf(QLatin1Char(',')));
        const float time = comma >= 0 ? readNumber(rest.mid(comma + 1)) : readNumber(rest);
        if (time == 0)
            refuseLine(1137);
        AppendPerPeriod(time, period, amount / (double(time) / double(period)), values);
        text.clear();
        return TLineKind::Periods;
    }
    if (wait >= 0) {
        checkPeriod();
        AppendPerPeriod(readNumber(translated.mid(wait + 4)), period, 0, values);
        text.clear();
        return TLineKind::Periods;
    }
    text = translated;
    return TLineKind::Text;
}

const QString &TCommandInterpreter::TranslateLine(QString &line, float period, float fullScale, float xParam,
                                                  float yParam)
{
    lineValues.clear();
    const TLineKind kind = TranslateValues(line, period, fullScale, xParam, yParam, lineValues, resultText);
    if (kind == TLineKind::Text)
        return resultText;
    if (kind == TLineKind::Step) {
        resultText = outputText(lineValues.constFirst());
        return resultText;
    }
    resultText.reserve(lineValues.size() * 18);
    for (const float value : std::as_const(lineValues)) {
        resultText += outputText(value);
        resultText += QLatin1Char('\n');
    }
    return resultText;
}

void TCommandInterpreter::AppendPerPeriod(float time, float period, double step, QList<float> &values)
{
    // A time past the float range has no end; more values than a program holds cannot be held.
    const double periods = double(time) / double(period);
    if (!std::isfinite(time) || !(periods <= double(kMaxProgramValues) + 1))
        refuseLine(1136);
    // No whole period below the time (a time of 0 or less too): no value.
    if (!(periods > 1))
        return;
    // One value for each whole period k * period below the time, the periods counted in whole numbers:
    // a sum of float periods drifts (a day at 100 ms would end 12 minutes early). A time that is a
    // whole number of periods, as far as the floats it is given in tell, gives one value less.
    const double whole = std::round(periods);
    const qint64 count = std::fabs(periods - whole) <= kWholeTolerance * std::max(1.0, whole)
                             ? qint64(whole) - 1
                             : qint64(std::floor(periods));
    if (count <= 0)
        return;
    if (count > kMaxProgramValues)
        refuseLine(1136);
    try {
        values.reserve(values.size() + qsizetype(count));
    } catch (const std::bad_alloc &) {
        // More than memory takes: the line is refused and the values before it stay.
        refuseLine(1136);
    }
    // Each value from where the line started and its whole period number: no error is carried on.
    const float start = lastValue;
    for (qint64 k = 1; k <= count; ++k) {
        // a hold repeats the value as it stands (adding 0 would turn -0 into 0)
        if (step != 0)
            lastValue = float(double(start) + step * double(k));
        values.append(lastValue);
    }
}

void TCommandInterpreter::NormalizeExpression(QString &expression)
{
    QString e = expression.toUpper();
    e.replace(QLatin1Char('+'), QLatin1String(" ADD "));
    e.replace(QLatin1Char('-'), QLatin1String(" SUB "));
    e.replace(QLatin1Char('*'), QLatin1String(" MUL "));
    e.replace(QLatin1Char('/'), QLatin1String(" DIV "));
    for (const char *token : kTokens) {
        const QString t = QString::fromLatin1(token);
        int from = 0;
        for (;;) {
            int pos = int(e.indexOf(t, from));
            if (pos < 0)
                break;
            if (pos > 0 && e.at(pos - 1) != QLatin1Char(' ')) {
                e.insert(pos, QLatin1Char(' '));
                ++pos;
            }
            const int end = pos + int(t.size());
            if (end < e.size() && e.at(end) != QLatin1Char(' '))
                e.insert(end, QLatin1Char(' '));
            from = end;
        }
    }
    QString collapsed;
    collapsed.reserve(e.size());
    for (const QChar c : std::as_const(e)) {
        if (c == QLatin1Char(' ') && collapsed.endsWith(QLatin1Char(' ')))
            continue;
        collapsed += c;
    }
    expression = collapsed;
}

const QString &TCommandInterpreter::EvaluateExpression(const QString &expression)
{
    QString e = expression;
    const int open = int(e.indexOf(QLatin1Char('(')));
    if (open >= 0) {
        int close = int(e.lastIndexOf(QLatin1Char(')')));
        if (close < open)
            close = int(e.size()); // an unclosed group runs to the end
        const QString inner = EvaluateExpression(e.mid(open + 1, close - open - 1));
        // From the blank before '(' to the blank after ')': the inner value keeps a blank at each end.
        const int from = open > 0 ? open - 1 : 0;
        const int to = std::min(close + 1, int(e.size()) - 1);
        e.replace(from, std::max(0, to - from + 1), inner);
    }

    const auto applyUnary = [&](const QString &word, bool power) {
        for (int p = int(e.indexOf(word)); p >= 0; p = int(e.indexOf(word))) {
            int end = 0;
            float x = ReadRightOperand(e, p, end);
            if (x == 0)
                x = kTinyOperand;
            const double value = power ? std::pow(10.0, double(x)) : std::log10(double(x));
            e.replace(p, end - p, internalText(value));
        }
    };
    const auto applyBinary = [&](int p, const QString &word) {
        int start = 0;
        int end = 0;
        const float left = ReadLeftOperand(e, p, start);
        float right = ReadRightOperand(e, p, end);
        double value = 0;
        if (word == QLatin1String("MUL")) {
            value = double(left) * double(right);
        } else if (word == QLatin1String("DIV")) {
            if (right == 0)
                right = 1;
            value = double(left) / double(right);
        } else if (word == QLatin1String("ADD")) {
            value = double(left) + double(right);
        } else {
            value = double(left) - double(right);
        }
        e.replace(start, end - start, internalText(value));
    };

    applyUnary(QStringLiteral("P10"), true);
    applyUnary(QStringLiteral("L10"), false);
    // Every MUL before any DIV: 8 / 2 * 2 gives 2, as the scripts written so far expect.
    for (const QString &word : {QStringLiteral("MUL"), QStringLiteral("DIV")})
        for (int p = int(e.indexOf(word)); p >= 0; p = int(e.indexOf(word)))
            applyBinary(p, word);
    for (;;) {
        const int add = int(e.indexOf(QLatin1String("ADD")));
        const int sub = int(e.indexOf(QLatin1String("SUB")));
        if (add < 0 && sub < 0)
            break;
        if (add >= 0 && (sub < 0 || add < sub))
            applyBinary(add, QStringLiteral("ADD"));
        else
            applyBinary(sub, QStringLiteral("SUB"));
    }

    int x = int(e.indexOf(QLatin1String("XPARAM")));
    if (x >= 0)
        e.replace(x, std::min(7, int(e.size()) - x), internalText(double(xParamValue)));
    int y = int(e.indexOf(QLatin1String("YPARAM")));
    if (y >= 0)
        e.replace(y, std::min(7, int(e.size()) - y), internalText(double(yParamValue)));
    expressionText = e;
    return expressionText;
}

float TCommandInterpreter::OperandValue(const QString &word) const
{
    if (word == QLatin1String("XPARAM"))
        return xParamValue;
    if (word == QLatin1String("YPARAM"))
        return yParamValue;
    return readNumber(word);
}

float TCommandInterpreter::ReadLeftOperand(const QString &expression, int position, int &start) const
{
    // The word that ends at the blank before the operator. An operator at the very start has no left
    // word; the range then starts at the operator, so the leading blank stays.
    const int blankBefore = position - 1;
    if (blankBefore <= 0) {
        start = position;
        return 0;
    }
    start = int(expression.left(blankBefore).lastIndexOf(QLatin1Char(' '))) + 1;
    return OperandValue(expression.mid(start, blankBefore - start));
}

float TCommandInterpreter::ReadRightOperand(const QString &expression, int position, int &end) const
{
    const int begin = std::min(position + 4, int(expression.size()));
    end = int(expression.indexOf(QLatin1Char(' '), begin));
    if (end < 0)
        end = int(expression.size());
    return OperandValue(expression.mid(begin, end - begin));
}
