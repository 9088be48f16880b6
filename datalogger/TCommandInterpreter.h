#pragma once
// Translates one line of a set-point script into the set-point values the run engine writes, one per
// sample period: STEP jumps, RAMP moves by an amount over a time, WAIT holds; numbers may be
// arithmetic expressions after a '#'. The value a line ends with is where the next line starts.

#include <QList>
#include <QString>

#include <limits>

class TCommandInterpreter
{
public:
    // The most values a program can hold: a run counts its samples, and the list shows the values, in
    // ints. A line that gives more is refused; the callers stop a program of several lines there.
    static constexpr qsizetype kMaxProgramValues = std::numeric_limits<int>::max();

    TCommandInterpreter() = default;

    // What a line gave.
    enum class TLineKind {
        Text,   // no STEP, RAMP or WAIT: the line as it stands is its translation
        Step,   // one value
        Periods // a RAMP's or WAIT's values, one per sample period (possibly none)
    };

    // Upper-cases line in place and translates it: a STEP appends its value to values, a RAMP or WAIT
    // one value per sample period; any other line appends nothing and leaves its translation in text
    // (the line as it stands, a value in place of an expression after '#'). The values are handed as
    // numbers: a program of a million of them is made without a text per value. Throws CExceptions
    // for a sample period that is not above 0, a RAMP over no time, a time beyond the float range, and
    // a time whose values cannot be held (more than kMaxProgramValues, or more than memory takes);
    // values and the chain's last value are then as they were.
    TLineKind TranslateValues(QString &line, float period, float fullScale, float xParam, float yParam,
                              QList<float> &values, QString &text);

    // The same translation as one text (valid until the next call): a STEP gives its value alone, a
    // RAMP or WAIT each value followed by a line feed, each value in the "%E" form of the program's
    // decimal separator; a line of the Text kind its translation.
    const QString &TranslateLine(QString &line, float period, float fullScale, float xParam, float yParam);

    float GetLastValue() const { return lastValue; }

    // Internal steps, public for their own tests.
    // Every operator symbol becomes its word, and every token stands between single blanks:
    // "(XPARAM+3)*2" becomes " ( XPARAM ADD 3 ) MUL 2 ".
    static void NormalizeExpression(QString &expression);
    // Rewrites a normalised expression into its value text.
    const QString &EvaluateExpression(const QString &expression);

private:
    float ReadLeftOperand(const QString &expression, int position, int &start) const;
    float ReadRightOperand(const QString &expression, int position, int &end) const;
    float OperandValue(const QString &word) const;
    // Appends the last value once per whole period below time (a RAMP moves it by step a period
    // first).
    void AppendPerPeriod(float time, float period, double step, QList<float> &values);
    // How near the quotient of time and period must come to a whole number to count as one: the
    // error of the two floats it is made of.
    static constexpr double kWholeTolerance = 1e-6;

    QString resultText;
    QList<float> lineValues;
    QString expressionText;
    float xParamValue = 0;
    float yParamValue = 0;
    float lastValue = 0;
};
