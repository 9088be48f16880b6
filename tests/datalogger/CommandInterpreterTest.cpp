// The set-point script interpreter: a script's lines translated one after the other (each line goes
// on from the value the one before ended with), the expressions after '#', and the lines it refuses.

#include "CException.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "TCommandInterpreter.h"
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// The values of a translation, read as the callers read them (the program's decimal separator).
std::vector<double> valuesOf(const QString &text)
{
    std::vector<double> values;
    for (QString line : text.split('\n', Qt::SkipEmptyParts)) {
        line.replace(platform::decimalSeparator(), '.');
        bool ok = false;
        values.push_back(line.toDouble(&ok));
        EXPECT_TRUE(ok) << line.toStdString();
    }
    return values;
}

void expectValues(const QString &text, const std::vector<double> &expected)
{
    const std::vector<double> got = valuesOf(text);
    ASSERT_EQ(got.size(), expected.size()) << text.toStdString();
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4 * std::max(1.0, std::fabs(expected[i]))) << "value " << i;
}

std::vector<double> range(double from, double to)
{
    std::vector<double> v;
    for (double x = from; x <= to; x += 1)
        v.push_back(x);
    return v;
}

struct ScriptRow {
    QString line;
    std::optional<std::vector<double>> values; // nullopt: the call is refused
    bool lineBreaks;                           // each value followed by a line feed
    double lastValue;
    QString literal = QString(); // a line without keyword comes back as this text
};

// Period 1 s, full scale 200, a new interpreter, the lines in this order.
const std::vector<ScriptRow> &scriptTable()
{
    static const std::vector<ScriptRow> rows = {
        {"step 50%", std::vector<double>{100}, false, 100},
        {"STEP 10", std::vector<double>{10}, false, 10},
        {"RAMP 10, 5", std::vector<double>{12, 14, 16, 18}, true, 18}, // ends one step short of 20
        {"WAIT 3", std::vector<double>{18, 18}, true, 18},             // one value less than 3 periods
        {"WAIT 0.5", std::vector<double>{}, true, 18},
        {"RAMP 10", range(19, 27), true, 27}, // no comma: the time is 10 s too
        {"RAMP 5, 0", std::nullopt, false, 27},
        {"STEP #2 * (3 + 4)", std::vector<double>{14}, false, 14},
        {"STEP #8 / 2 * 2", std::vector<double>{2}, false, 2}, // every MUL before any DIV
        {"STEP #10 - 2 + 3", std::vector<double>{11}, false, 11},
        {"STEP #5 / 0", std::vector<double>{5}, false, 5},     // a divisor 0 counts as 1
        {"STEP #L10 0", std::vector<double>{-10}, false, -10}, // log of 0 taken as of 1e-10
        {"LOOP 3", std::nullopt, false, -10, "LOOP 3"},
        {"#7", std::nullopt, false, -10, " 7 "},
    };
    return rows;
}

void runScriptTable()
{
    TCommandInterpreter interpreter;
    for (const ScriptRow &row : scriptTable()) {
        SCOPED_TRACE(row.line.toStdString());
        QString line = row.line;
        if (!row.literal.isNull()) {
            EXPECT_EQ(interpreter.TranslateLine(line, 1, 200, 0, 0), row.literal);
        } else if (!row.values) {
            EXPECT_THROW(interpreter.TranslateLine(line, 1, 200, 0, 0), CExceptions);
        } else {
            const QString result = interpreter.TranslateLine(line, 1, 200, 0, 0);
            expectValues(result, *row.values);
            if (!row.values->empty()) {
                EXPECT_EQ(result.endsWith('\n'), row.lineBreaks);
            }
        }
        EXPECT_FLOAT_EQ(interpreter.GetLastValue(), float(row.lastValue));
        EXPECT_EQ(line, row.line.toUpper()) << "the line is upper-cased in place";
    }
}

TEST(CommandInterpreter, ScriptTableChained) { runScriptTable(); }

TEST(CommandInterpreter, ScriptTableChainedUnderADecimalComma)
{
    // Intermediate values go back into expressions and commands with '.', so a comma as the program's
    // separator neither cuts their fractions nor becomes the RAMP's comma.
    platform::ScopedFormatSettings comma(',', '.');
    runScriptTable();
    TCommandInterpreter interpreter;
    QString line = "STEP #1 / 4";
    expectValues(interpreter.TranslateLine(line, 1, 200, 0, 0), {0.25});
    line = "RAMP #1 / 2"; // amount 0.5 over 0.5 s: no period below the time
    EXPECT_EQ(interpreter.TranslateLine(line, 0.25f, 200, 0, 0).count('\n'), 1);
}

TEST(CommandInterpreter, Expressions)
{
    struct Case {
        QString expression; // after "STEP #"
        double value;
        float x = 0;
        float y = 0;
    };
    const Case cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"2 * 3 - 4 / 2", 4},
        {"-5", -5},
        {"P10 2", 100},
        {"P10 0", 1},
        {"L10 1000", 3},
        {"L10 0", -10},
        {"2 * P10 3", 2000},
        {"XPARAM * 2", 8, 4},
        {"YPARAM + XPARAM", 7, 3, 4},
        {"(XPARAM + 3) * 2", 10, 2},
        {"1.5e1 + 0", 15},
        {"10 / 4", 2.5},
        {"12 / 0 + 1", 13},
        {"abc + 2", 2},
        {"2*(3+(4-1))", 12},
        {"20 - 5 - 5", 10},
        {"2 * (-5)", -10},
        {"(-5) * 2", -10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        TCommandInterpreter interpreter;
        QString line = "STEP #" + c.expression;
        expectValues(interpreter.TranslateLine(line, 1, 100, c.x, c.y), {c.value});
    }
}

TEST(CommandInterpreter, NormalizedExpressions)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {" (xparam+3)*2 ", " ( XPARAM ADD 3 ) MUL 2 "},
        {" 1   -2 ", " 1 SUB 2 "},
        {" L10(YPARAM/4) ", " L10 ( YPARAM DIV 4 ) "},
        {"P10 2", "P10 2"},
    };
    for (const Case &c : cases) {
        QString e = c.in;
        TCommandInterpreter::NormalizeExpression(e);
        EXPECT_EQ(e, c.out) << c.in.toStdString();
    }
}

TEST(CommandInterpreter, PercentAndCommaForms)
{
    struct Case {
        QString line;
        float start;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"RAMP 10%, 4", 0, {5, 10, 15}},                                                  // 10 % of 200 over 4 s
        {"STEP 25 %", 0, {50}},          {"RAMP -6, 3", 6, {4, 2}}, {"WAIT 2,5", 3, {3}}, // "2,5" reads as 2
        {"step 10,5", 0, {10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TCommandInterpreter interpreter;
        QString start = "STEP " + QString::number(c.start);
        interpreter.TranslateLine(start, 1, 200, 0, 0);
        QString line = c.line;
        expectValues(interpreter.TranslateLine(line, 1, 200, 0, 0), c.values);
    }
}

// Lines of many periods count them in whole numbers: a sum of float periods drifts (a day's WAIT at
// 100 ms came out 7,344 periods short, a day's RAMP of 100 ended at 98.46). After the STEP's value, a
// WAIT of a day fills the day's 864,000 periods; a RAMP's k-th value is its k-th whole step.
TEST(CommandInterpreter, LongLinesCountTheirPeriodsInWholeNumbers)
{
    struct Case {
        const char *line;
        float period;
        qsizetype values; // the line's own, after the STEP's one
        double amount;    // of a RAMP; 0 for a WAIT
        double periods;   // the line's time in periods
    };
    const Case cases[] = {
        {"WAIT 86400", 0.1f, 863999, 0, 864000},       {"RAMP 100, 86400", 0.1f, 863999, 100, 864000},
        {"RAMP -20, 3600", 0.1f, 35999, -20, 36000},   {"WAIT 100000", 0.1f, 999999, 0, 1000000},
        {"RAMP 7, 12345.75", 0.5f, 24691, 7, 24691.5}, {"WAIT 2000000", 1.0f, 1999999, 0, 2000000},
        {"RAMP 1, 100001", 0.1f, 1000009, 1, 1000010},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TCommandInterpreter interpreter;
        QList<float> values;
        QString text;
        QString step = "STEP 5";
        interpreter.TranslateValues(step, c.period, 200, 0, 0, values, text);
        QString line = c.line;
        EXPECT_EQ(interpreter.TranslateValues(line, c.period, 200, 0, 0, values, text),
                  TCommandInterpreter::TLineKind::Periods);
        ASSERT_EQ(values.size(), 1 + c.values);
        const double step_ = c.amount / c.periods;
        for (qsizetype k : {qsizetype(1), c.values / 2, c.values}) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(values.at(k), float(5.0 + step_ * double(k)));
        }
        EXPECT_FLOAT_EQ(interpreter.GetLastValue(), values.last());
    }
}

TEST(CommandInterpreter, RefusesPeriodsThatCountNothingAndTimesWhoseValuesCannotBeHeld)
{
    testsupport::TestProgramFolder folder;
    struct Case {
        QString line;
        float period;
        int text; // the language text of the refusal
    };
    const Case cases[] = {
        {"WAIT 5", 0, 1135},
        {"RAMP 1, 5", -1, 1135},
        {"WAIT 5", NAN, 1135},
        {"RAMP 1, 0", 1, 1137},
        // A time past the float range has no end.
        {"WAIT 1E39", 1, 1136},
        {"RAMP 1, 1E39", 1, 1136},
        // More values than a program can hold (its samples are counted in ints).
        {"WAIT 1E30", 1, 1136},
        {"RAMP 1, 3E9", 1, 1136},
        {"WAIT 2.2E9", 1, 1136},
        {"WAIT 5", 1E-30f, 1136},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " period " + std::to_string(c.period));
        TCommandInterpreter interpreter;
        QString step = "STEP 3";
        interpreter.TranslateLine(step, 1, 200, 0, 0);
        QString line = c.line;
        try {
            interpreter.TranslateLine(line, c.period, 200, 0, 0);
            ADD_FAILURE() << "not refused";
        } catch (const CExceptions &e) {
            EXPECT_EQ(e.first().getMessage(), SLanguageManager::getText(c.text));
            EXPECT_FALSE(e.first().getMessage().isEmpty());
        }
        EXPECT_FLOAT_EQ(interpreter.GetLastValue(), 3) << "a refused line leaves the chain where it was";
    }
    // A line that counts no periods needs none: a STEP or a plain text goes through with period 0.
    TCommandInterpreter interpreter;
    QString stepLine = "STEP 5";
    EXPECT_FALSE(interpreter.TranslateLine(stepLine, 0, 200, 0, 0).isEmpty());
    EXPECT_FLOAT_EQ(interpreter.GetLastValue(), 5);
    QString text = "LOOP 3";
    EXPECT_EQ(interpreter.TranslateLine(text, 0, 200, 0, 0), QStringLiteral("LOOP 3"));
    // A line of millions of values translates.
    QString line = "WAIT 2000000";
    EXPECT_EQ(interpreter.TranslateLine(line, 1, 200, 0, 0).count('\n'), 1999999);
}

} // namespace
