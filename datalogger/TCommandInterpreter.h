#pragma once
// Translates one line of a set-point script into the set-point values the run engine writes, one per
// sample period: STEP jumps, RAMP moves by an amount over a time, WAIT holds; numbers may be
// arithmetic expressions after a '#'. The value a line ends with is where the next line starts.

#include <QString>

class TCommandInterpreter
{
public:
    // The most values one line may give: beyond it a run would not end in any useful time, and the
    // single-precision clock of a RAMP or WAIT would stop advancing and never reach the line's time.
    static constexpr double kMaxValuesPerLine = 1000000;
    // The most values a whole program may hold (a day and more at 100 ms): the callers stop there.
    static constexpr qsizetype kMaxProgramValues = 1000000;

    TCommandInterpreter() = default;

    // Upper-cases line in place and returns the translation (valid until the next call): a STEP gives
    // its value alone, a RAMP or WAIT one value and a line feed per sample period, anything else the
    // line as it stands. Throws CExceptions for a sample period that is not above 0, a RAMP over no
    // time, and a time that gives more than kMaxValuesPerLine values.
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
    // Appends the last value once per period below time (a RAMP moves it by step first).
    void AppendPerPeriod(float time, float period, float step);

    QString resultText;
    QString expressionText;
    float xParamValue = 0;
    float yParamValue = 0;
    float lastValue = 0;
};
