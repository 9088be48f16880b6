/*
 * Checks the conversions between texts and numbers, the messages they show for bad input, and the
 * small tools beside them: key filters, text helpers, waits and reports of system errors.
 * ScriptedUi takes the message boxes, so a test counts them, reads their texts and queues an
 * answer where one is needed; the boxes add up until clear() is called. The Separators tests run
 * once for each decimal separator, while plain tests whose texts hold a point set it themselves.
 * The waits run on a stepping clock that counts the sleeps.
 */
#include "GlobalFunctions.h"

#include "Clock.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using platform::ScopedFormatSettings;
using testsupport::ScriptedUiScope;

namespace {

// Runs a table of cases under both decimal separators; '.' in the table's texts stands for the
// separator of the run.
class Separators : public ::testing::TestWithParam<char>
{
protected:
    void SetUp() override
    {
        // The two marks are swapped as a pair, so they never coincide: '.' comes with ',' and ','
        // with '.'.
        m_scope = std::make_unique<ScopedFormatSettings>(QChar(GetParam()), QChar(GetParam() == '.' ? ',' : '.'));
    }
    // Ends the scope while the folder and the scripted user interface still exist.
    void TearDown() override { m_scope.reset(); }
    // Replaces every point, so "1.5.6" becomes "1,5,6" in the comma run; a text without a point
    // stays as it is. Inputs and expected results both go through it.
    QString d(const char* text) const
    {
        QString t = QString::fromLatin1(text);
        t.replace(QLatin1Char('.'), QLatin1Char(GetParam()));
        return t;
    }
    testsupport::TestProgramFolder folder;
    ScriptedUiScope ui;

private:
    std::unique_ptr<ScopedFormatSettings> m_scope;
};

} // namespace

TEST_P(Separators, StrToDoubleAndFloat)
{
    // The value alone does not tell a refused text from a zero: "abc" gives 0 with a box, "NaN"
    // and "12N" give 0 in silence. The box column keeps the two apart.
    struct Case {
        const char* text;
        double value;
        bool box;
    } cases[] = {
        {"3.5", 3.5, false},
        {"-0.25", -0.25, false},
        {" 12 ", 12, false},
        {"1.5e3", 1500, false},
        {"+7", 7, false},
        {".5", 0.5, false},
        {"1E-2", 0.01, false},
        {"abc", 0, true},
        {"", 0, true},
        {"1 000", 0, true},
        {"3.5x", 0, true},
        {"e5", 0, true},
        {"NaN", 0, false},
        {"12N", 0, false},
        // The exponent form as written now and as files written before hold it, with padded digits.
        {"5.000000000E+1", 50, false},
        {"5.000000000E+0001", 50, false},
        {"2.314810000E-0004", 2.31481e-4, false},
    };
    for (const Case& c : cases) {
        // Without this the count would include the boxes of the cases before.
        ui.ui.clear();
        EXPECT_DOUBLE_EQ(strToDouble(d(c.text)), c.value) << c.text;
        EXPECT_EQ(ui.ui.count(), c.box ? 1 : 0) << c.text;
    }
    // The other separator is a conversion error for the strict readers.
    const QString other = GetParam() == '.' ? "3,5" : "3.5";
    ui.ui.clear();
    EXPECT_EQ(strToDouble(other), 0.0);
    // Asserted, not expected: the next lines call first(), which needs a list that is not empty.
    ASSERT_EQ(ui.ui.count(), 1);
    EXPECT_EQ(ui.ui.texts().first(), SLanguageManager::getText(1351).arg(other));
    EXPECT_EQ(ui.ui.messageBoxes().first().caption, "Ungültige Eingabe") << "caption: language text 981";
    EXPECT_FLOAT_EQ(strToFloat(d("0.1")), 0.1f);
    EXPECT_EQ(strToFloat("NaN"), 0.0f);
    EXPECT_EQ(floatTextToDouble("garbage"), 0.0);
    EXPECT_EQ(strToFloatOrZero(other), 0.0f);
    EXPECT_DOUBLE_EQ(floatTextToDouble(d("2.75")), 2.75);
    // The fraction is cut off toward zero; rounding down would give -8.
    EXPECT_EQ(floatTextToInt(d("-7.9")), -7);
}

TEST_P(Separators, IntegersWithinARange)
{
    // Whole numbers of a target type: a value outside it has no integer there and is refused with the
    // conversion message, never cast into the range.
    constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();
    // With fromFloat the fraction goes before the limits are applied: -32768.9 becomes -32768 and
    // still fits, and 2147483647.5 becomes INT_MAX. A '$' text fills the 64 bits directly, so
    // $8000000000000000 is the smallest qint64, and its negation is the same bit pattern. Written
    // in decimal, 9223372036854775808 is one too large and is refused.
    struct Case {
        const char* text;
        bool fromFloat;
        qint64 min, max;
        bool ok;
        qint64 value;
    } cases[] = {
        {"-32768", false, -32768, 32767, true, -32768},
        {"32767", false, -32768, 32767, true, 32767},
        {"40000", false, -32768, 32767, false, 0},
        {"$FFFF", false, 0, 65535, true, 65535},
        {"NaN", false, 0, 65535, true, 0},
        {"7.9", true, -32768, 32767, true, 7},
        {"-32768.9", true, -32768, 32767, true, -32768},
        {"32768.0", true, -32768, 32767, false, 0},
        {"1e10", true, INT_MIN, INT_MAX, false, 0},
        {"-1e30", true, INT_MIN, INT_MAX, false, 0},
        {"2147483647.5", true, INT_MIN, INT_MAX, true, 2147483647},
        {"-2147483648.5", true, INT_MIN, INT_MAX, true, -2147483647 - 1},
        {"-$8000000000000000", false, kMin64, kMax64, true, kMin64},
        {"$8000000000000000", false, kMin64, kMax64, true, kMin64},
        {"-9223372036854775808", false, kMin64, kMax64, true, kMin64},
        {"9223372036854775807", false, kMin64, kMax64, true, kMax64},
        {"9223372036854775808", false, kMin64, kMax64, false, 0},
        {"-9223372036854775809", false, kMin64, kMax64, false, 0},
        {"1e19", true, kMin64, kMax64, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.ui.clear();
        // No case expects -1, so a refused conversion has to write 0 and cannot pass by leaving
        // the variable alone.
        qint64 v = -1;
        EXPECT_EQ(strToIntInRange(d(c.text), c.fromFloat, c.min, c.max, v), c.ok);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(ui.ui.count(), c.ok ? 0 : 1);
    }
    // The 32-bit reader of float texts: outside the range a box and 0, never an undefined cast.
    for (const char* text : {"1e10", "-3e9", "2147483648"}) {
        ui.ui.clear();
        EXPECT_EQ(strToIntAs(d(text), true), 0) << text;
        ASSERT_EQ(ui.ui.count(), 1) << text;
        EXPECT_EQ(ui.ui.texts().first(), SLanguageManager::getText(1350).arg(d(text)));
    }
}

TEST_P(Separators, TolerantReaderAcceptsEitherMark)
{
    // One mark, point or comma, is taken as the decimal mark. Two marks give 0, whether the second
    // would be a grouping mark ("1.234,5") or stands in the exponent ("1.5e3.2"). An exponent
    // needs digits on both sides: "e5" and "1e" are 0.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"3,5", 3.5},   {"3.5", 3.5},    {"-12", -12},       {"", 0},          {"1.234,5", 0},
        {"1,234.5", 0}, {"1.5e3", 1500}, {"1,5E-3", 0.0015}, {"-4E-6", -4e-6}, {"2e+2", 200},
        {"3 5", 0},     {"3;5", 0},      {"+0,125", 0.125},  {"e5", 0},        {"1e", 0},
        {"1.5e3.2", 0}, {"1.2,5e3", 0},  {"x1e5", 0},        {"1e5x", 0},      {"inch", 0},
    };
    // The texts are not passed through d(): both marks must be read alike whichever separator is
    // set. Refused texts give 0 without a box.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(strToFloatTolerant(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(ui.ui.count(), 0);
}

// What the number formats write is read back as the same number, under the separator it was
// written with and under the other: the exponent form of very small and very large values and the
// texts of the values beyond any digit among them.
TEST_P(Separators, TheTolerantReaderGivesBackWhatTheGeneralFormatWrote)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The comparison below is exact, so the values have few digits: "%f" writes at most 15
    // significant ones, and a value such as 1.0 / 3 would not come back unchanged.
    const double values[] = {1e-6,   4e-6, 1.5e-6, 9.99999e-6, 1e-5, 0.1, 12.5, -2.5e-30,
                             3.4e38, 1e20, 1e15,   -7,         0,    inf, -inf};
    for (const double v : values) {
        const QString text = formatFloat(QStringLiteral("%f"), v);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(strToFloatTolerant(text), v);
        const char other = GetParam() == '.' ? ',' : '.';
        // Swaps the separators for the second reading, while the text keeps the mark it was
        // written with.
        ScopedFormatSettings otherSeparator{QChar(other), QChar(GetParam())};
        EXPECT_EQ(strToFloatTolerant(text), v) << "read under '" << other << "'";
    }
    // A NaN is unequal to itself, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(strToFloatTolerant(formatFloat(QStringLiteral("%f"), std::nan("")))));
    EXPECT_EQ(ui.ui.count(), 0) << ui.ui.texts().join(" | ").toStdString();
}

TEST_P(Separators, FormatFloatForms)
{
    // Halves are rounded away from zero: 2.5 gives "3", -2.5 gives "-3". 2.675 gives "2.67"
    // because the nearest double lies just below it. The fixed forms keep ten significant digits
    // and fill up with zeros, so 123456.123456789 with ten decimals ends in "1235000000". A result
    // that rounds to zero loses its minus sign. In "%0.3E" the 3 is the least number of exponent
    // digits, not of decimals. Formats that are not known give an empty text.
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"%f", 3.5, "3.5"},
        {"%f", 0.1, "0.1"},
        {"%f", 100, "100"},
        {"%f", -2.25, "-2.25"},
        {"%f", 1e20, "1E20"},
        {"%f", 1.5e-6, "1.5E-6"},
        {"%f", 0.00001, "0.00001"},
        {"%f", 1.0 / 3, "0.333333333333333"},
        {"%.0f", 2.5, "3"},
        {"%.1f", 2.25, "2.3"},
        {"%.2f", 3.14159, "3.14"},
        {"%.3f", -0.0004, "0.000"},
        {"%.4f", 1, "1.0000"},
        {"%.5f", 123456.123456789, "123456.12350"},
        {"%.10f", 123456.123456789, "123456.1235000000"},
        {"%0.3f", 1.23456, "1.235"},
        {"%.2f", 12345678901.0, "1.23456789E10"},
        {"%.2f", 2.675, "2.67"},
        {"%.0f", -2.5, "-3"},
        // The exponent form writes the exponent without leading zeros.
        {"%E", 1234.5, "1.234500000E+3"},
        {"%E", 50, "5.000000000E+1"},
        {"%E", 0, "0.000000000E+0"},
        {"%E", -2.31481e-4, "-2.314810000E-4"},
        {"%E", 1.5e-12, "1.500000000E-12"},
        {"%E", 1e300, "1.000000000E+300"},
        {"%0.3E", -0.00012345, "-1.234500000E-004"},
        {"%g", 1, ""},
        {"%d", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFloat(c.format, c.value), d(c.text)) << c.format << " " << c.value;
    // The first number is the decimals, the second the significant digits: 98.76543 is rounded to
    // four digits, 98.77, and then filled to three decimals. The double for 1.005 lies just below
    // it, hence "1.00".
    EXPECT_EQ(formatFixed("%0.*f", 2, 10, 1.005), d("1.00"));
    EXPECT_EQ(formatFixed("%0.*f", 3, 4, 98.76543), d("98.770"));
}

TEST_P(Separators, FormatSignificantPatterns)
{
    // The larger the value, the fewer decimals it gets: 1.23456 has three, 123.456 two, 12345.67
    // one. Small values keep three significant digits, 0.012345 becoming "0.0123", and zeros at
    // the end are dropped, so 999.999 is "1000". The exponent is written with a small 'e' and two
    // digits, unlike that of formatFloat.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {NAN, "0"},
        {5, "5"},
        {1.23456, "1.235"},
        {0.5, "0.5"},
        {0.05, "0.05"},
        {0.012345, "0.0123"},
        {0.0012345, "0.00123"},
        {0.00012345, "0.000123"},
        {0.000012345, "0.0000123"},
        {123.456, "123.46"},
        {-123.456, "-123.46"},
        {999.999, "1000"},
        {12345.67, "12345.7"},
        {10000000, "1e+07"},
        {12345678, "1.2e+07"},
        {1.5e-8, "1.5e-08"},
        {-2.25e-9, "-2.25e-09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatSignificant(c.value), d(c.text)) << c.value;
}

TEST_P(Separators, TextToolsFollowTheSeparator)
{
    EXPECT_EQ(pointToDecimalSeparator("1.5.6"), d("1.5.6"));
    EXPECT_EQ(pointToDecimalSeparator("15"), "15");
    // Zeros count as trailing only behind a separator, so "100" stays whole. The separator goes
    // with them when nothing is left behind it, but "10." ends in no zero and is kept.
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"12.000", "12"}, {"12.3400", "12.34"}, {"100", "100"}, {"12.5", "12.5"}, {"0.0", "0"}, {"10.", "10."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removeTrailingZeros(d(c.text)), d(c.result)) << c.text;
}

TEST_P(Separators, FormatUpToDecimals)
{
    // The number of decimals is an upper limit: 21.0 with one decimal is "21", not "21.0". A value
    // that rounds to zero is written without its sign.
    struct Case {
        double value;
        int decimals;
        const char* result;
    } cases[] = {
        {21.34, 1, "21.3"}, {21.0, 1, "21"},  {1306.425, 2, "1306.43"}, {1306.4, 2, "1306.4"},
        {100.0, 2, "100"},  {-0.001, 2, "0"}, {-12.5, 2, "-12.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatUpToDecimals(c.value, c.decimals), d(c.result)) << c.value << " " << c.decimals;
}

// Runs each TEST_P above once per value; GetParam() in the fixture returns the separator of the
// run.
INSTANTIATE_TEST_SUITE_P(BothSeparators, Separators, ::testing::Values('.', ','));

TEST(GlobalFunctions, IntegerReading)
{
    // the texts below are written with the point
    ScopedFormatSettings format{QChar('.'), QChar(',')};
    testsupport::TestProgramFolder folder;
    ScriptedUiScope ui;
    // A space in front is accepted, one behind is refused. A text with "NaN" in it gives 0 without
    // a box, even as "12NaN".
    struct Case {
        const char* text;
        int value;
        int boxes;
    } cases[] = {
        {"42", 42, 0},   {"-17", -17, 0}, {" 5", 5, 0},  {"$1F", 31, 0},
        {"0x10", 16, 0}, {"12NaN", 0, 0}, {"NaN", 0, 0}, {"abc", 0, 1},
        {"", 0, 1},      {"12 ", 0, 1},   {"1.5", 0, 1}, {"4294967297", 1, 0}, // read as 64 bits and cut to the low 32
    };
    for (const Case& c : cases) {
        ui.ui.clear();
        EXPECT_EQ(strToInt(c.text), c.value) << c.text;
        EXPECT_EQ(ui.ui.count(), c.boxes) << c.text;
    }
    ui.ui.clear();
    EXPECT_EQ(strToIntPlain("NaN"), 0);
    EXPECT_EQ(ui.ui.count(), 1) << "the plain reader has no NaN test";
    EXPECT_EQ(ui.ui.texts().first(), SLanguageManager::getText(1350).arg("NaN"));
    ui.ui.clear();
    EXPECT_EQ(strToIntAs("7.9", true), 7);
    EXPECT_EQ(strToIntAs("-7.9", true), -7);
    EXPECT_EQ(strToIntAs("4294967297", false), 0) << "the 32-bit reader refuses what does not fit";
    // One box for the three calls: the two float texts are cut toward zero in silence, and the
    // third is the one refused. strToInt above takes the same 4294967297 and returns 1.
    EXPECT_EQ(ui.ui.count(), 1);
}

// A text that is no number is told in the language chosen: after a switch to German no English
// message remains, and back in English the English one returns.
TEST(GlobalFunctions, ConversionMessagesFollowTheLanguage)
{
    testsupport::TestProgramFolder folder;
    ScriptedUiScope ui;
    struct Case {
        const char* what;
        std::function<void()> convert;
        int text; // the message's language text, '%1' the text read
        const char* read;
    };
    const Case cases[] = {
        {"an integer", [] { strToInt(QStringLiteral("abc")); }, 1350, "abc"},
        {"an integer check", [] { isInteger(QStringLiteral("1.5")); }, 1350, "1.5"},
        {"an integer within limits",
         [] {
             // The result is not looked at; the call is made for its message, 70000 being above
             // the limit of 65535.
             qint64 v = 0;
             strToIntInRange(QStringLiteral("70000"), false, 0, 65535, v);
         },
         1350, "70000"},
        {"a floating-point number", [] { strToDouble(QStringLiteral("x1")); }, 1351, "x1"},
        {"a single-precision number",
         [] {
             float v = 0;
             // 1e39 is a valid double but lies beyond the largest float, about 3.4e38, so the
             // refusal comes from the range and not from the spelling.
             strToFloatInRange(QStringLiteral("1e39"), v);
         },
         1351, "1e39"},
    };
    for (const char* language : {"EN", "DE", "EN"}) {
        SLanguageManager::setLanguage(QString::fromLatin1(language));
        ASSERT_EQ(SLanguageManager::getLanguage(), QString::fromLatin1(language));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.what);
            ui.ui.clear();
            c.convert();
            ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
            const QString shown = ui.ui.messageBoxes().first().text;
            EXPECT_EQ(shown, SLanguageManager::getText(c.text).arg(QLatin1String(c.read)));
            EXPECT_EQ(ui.ui.messageBoxes().first().caption, SLanguageManager::getText(981));
            // Compares two truth values: the English wording must be there in the English rounds
            // and absent in the German one. This also catches a message that stays the same in
            // both languages.
            EXPECT_EQ(shown.contains(QLatin1String("not a valid")), QLatin1String(language) == QLatin1String("EN"))
                << shown.toStdString();
        }
    }
    // Tests here expect German texts, such as the caption "Ungültige Eingabe", so German is set
    // again at the end.
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

TEST(GlobalFunctions, Checks)
{
    // the texts below are written with the point
    ScopedFormatSettings format{QChar('.'), QChar(',')};
    testsupport::TestProgramFolder folder;
    ScriptedUiScope ui;
    EXPECT_TRUE(isInteger("123"));
    EXPECT_EQ(ui.ui.count(), 0);
    EXPECT_FALSE(isInteger("letters"));
    EXPECT_EQ(ui.ui.count(), 1) << "isInteger shows the same box as strToInt";
    ui.ui.clear();
    // Unlike isInteger, isFloat and the serial number checks refuse without a box, as the count at
    // the end of the test shows.
    EXPECT_TRUE(isFloat("1.5e3"));
    EXPECT_FALSE(isFloat("x"));
    // The two checks differ at the lower end: 100000 is in the range but is not a valid serial
    // number. The range includes its upper end, 1000000.
    EXPECT_TRUE(isValidSerialNumber("100001"));
    EXPECT_FALSE(isValidSerialNumber("100000"));
    EXPECT_TRUE(isSerialNumberInRange("100000"));
    EXPECT_TRUE(isSerialNumberInRange("1000000"));
    EXPECT_FALSE(isSerialNumberInRange("1000001"));
    EXPECT_FALSE(isSerialNumberInRange("junk"));
    EXPECT_EQ(ui.ui.count(), 0);
}

TEST(GlobalFunctions, KeyFilters)
{
    for (int k = 96; k <= 105; ++k)
        EXPECT_TRUE(isNumPadKey(k)) << k;
    EXPECT_TRUE(isNumPadKey(110));
    EXPECT_FALSE(isNumPadKey(65));
    for (int k : {48, 57, 8, 13, 17, 37, 40, 46, 107, 108, 109, 110, 187, 190, 100})
        EXPECT_TRUE(isNumericKey(k)) << k;
    for (int k : {65, 90, 32, 186, 191, 111, 106, 36})
        EXPECT_FALSE(isNumericKey(k)) << k;
    // The second argument tells whether the key is on the number pad, whose digits have codes of
    // their own: 5 is 96 + 5 = 101 there and 48 + 5 = 53 on the main keys.
    EXPECT_EQ(virtualKeyOf(Qt::Key_5, true), 101);
    EXPECT_EQ(virtualKeyOf(Qt::Key_5, false), 53);
    EXPECT_EQ(virtualKeyOf(Qt::Key_A, false), 65);
    EXPECT_EQ(virtualKeyOf(Qt::Key_Comma, false), 188);
}

TEST(GlobalFunctions, SmallConversionsAndTextTools)
{
    // The high byte is the first part, and each half of the low byte gives one more, written in
    // decimal: 0x04A6 is 4, 10 and 6, the last one padded to two digits.
    EXPECT_EQ(formatVersionNumber(0x0123), "1.2.03");
    EXPECT_EQ(formatVersionNumber(0x04A6), "4.10.06");
    // At most the first four hex digits are kept, so 0x12345 loses its last digit, not its first.
    // Short values are not padded.
    EXPECT_EQ(toHexString(0x12345), "1234");
    EXPECT_EQ(toHexString(0xab), "ab");
    EXPECT_EQ(toHexString(-1), "ffff");
    EXPECT_EQ(hexStringToInt("1f"), 31);
    EXPECT_EQ(hexStringToInt("0x20"), 32);
    EXPECT_EQ(hexStringToInt("zz"), 0);
    EXPECT_EQ(intToString(-5), "-5");
    EXPECT_EQ(boolToString(true), "true");
    EXPECT_TRUE(stringToBool("true"));
    EXPECT_FALSE(stringToBool("TRUE"));
    EXPECT_EQ(removeSpaces(" a b  c "), "abc");
    // Letters, digits and the slash stay; spaces, brackets, the percent sign, hyphen, underscore
    // and the umlaut are dropped.
    EXPECT_EQ(makeIdentifier("Air/N2 (5%)-x_ä"), "Air/N25x");
    // The key is the text between the opening bracket and the colon after it. A colon that comes
    // before the bracket gives an empty key.
    EXPECT_EQ(extractParenthesisKey("Mixer (123456: FlowIst)"), "123456");
    EXPECT_EQ(extractParenthesisKey("no key"), "");
    EXPECT_EQ(extractParenthesisKey("a:b(c"), "");
    // The folder keeps its closing slash. A "." step is taken out at the start and in the middle,
    // a ".." step stays, and a bare file name has an empty folder.
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"/opt/trelvan/Trelvan", "/opt/trelvan/"},
        {"./data/x.dat", "data/"},
        {"Trelvan", ""},
        {"/a/./b/c.txt", "/a/b/"},
        {"../up/x.txt", "../up/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getFilePath(c.name), c.path) << c.name;
}

TEST(GlobalFunctions, MeanOfLast)
{
    // The caller holds the history and each call adds to it. With a length of 3 the means are 2,
    // (2+4)/2 = 3, (2+4+6)/3 = 4 and (4+6+8)/3 = 6.
    QList<double> history;
    EXPECT_DOUBLE_EQ(meanOfLast(history, 2, 3), 2);
    EXPECT_DOUBLE_EQ(meanOfLast(history, 4, 3), 3);
    EXPECT_DOUBLE_EQ(meanOfLast(history, 6, 3), 4);
    EXPECT_DOUBLE_EQ(meanOfLast(history, 8, 3), 6) << "the oldest value is dropped";
    EXPECT_EQ(history, (QList<double>{4, 6, 8}));
    // With a length of 0 the mean is the newest value alone: the second call gives 7, not the 6
    // that both values would give.
    QList<double> single;
    EXPECT_DOUBLE_EQ(meanOfLast(single, 5, 0), 5);
    EXPECT_DOUBLE_EQ(meanOfLast(single, 7, 0), 7);
}

TEST(GlobalFunctions, WaitMillisecondsSleepsThroughTheClock)
{
    platform::SteppingClock clock;
    platform::ScopedClock scope(&clock);
    int ran = 0;
    // Fires as soon as the event loop of this thread runs, so the counter shows whether a wait has
    // processed events.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { ++ran; });

    waitMilliseconds(20, false);
    EXPECT_GT(clock.elapsedMs(), 20u);
    EXPECT_LE(clock.elapsedMs(), 22u);
    EXPECT_EQ(clock.sleepCount(), 1u) << "without events to run one sleep covers the wait";
    EXPECT_EQ(ran, 0) << "events run only when asked";

    // The clock runs on from the wait before, so the zero wait is measured against this reading.
    const quint64 before = clock.elapsedMs();
    waitMilliseconds(0, false);
    EXPECT_GT(clock.elapsedMs(), before) << "returns once the tick counter has moved on";

    // The timer set at the top has been pending through both waits and fires in this one. It has
    // to fire before the test ends, since its lambda refers to the local counter.
    waitMilliseconds(30, true);
    EXPECT_EQ(ran, 1);
    // The count covers the whole test, the single sleep of the first wait included.
    EXPECT_GT(clock.sleepCount(), 3u) << "with events it sleeps in short slices";
}

TEST(GlobalFunctions, WaitMillisecondsInAWorkerDoesNotRunGuiEvents)
{
    platform::SteppingClock clock;
    platform::ScopedClock scope(&clock);
    int ran = 0;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { ++ran; });
    // The worker asks for events, but the timer belongs to the main thread, which stands in join()
    // and runs none. A change of the counter before processEvents() could come only from the
    // worker.
    std::thread worker([] { waitMilliseconds(50, true); });
    worker.join();
    EXPECT_EQ(ran, 0);
    // Shows that the timer was still pending and not lost, and lets it run while the counter it
    // refers to exists.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

TEST(GlobalFunctions, SystemErrorTexts)
{
    EXPECT_FALSE(getSystemErrorText(ENOENT).isEmpty());
    EXPECT_FALSE(getSystemErrorText(ENOENT).contains('\n'));
    // A number the system does not know gives an empty text, not a general phrase.
    EXPECT_EQ(getSystemErrorText(987654), "");
}

TEST(GlobalFunctions, ApiErrorReportAnsweredYesContinues)
{
    ScriptedUiScope ui;
    // Queued before the call, because the report asks its question while checkApiResult is still
    // running.
    ui.ui.queueAnswer(platform::MsgAnswer::Yes);
    // Set directly before the check, as other library calls in between could change it; the number
    // must turn up in the report.
    errno = EACCES;
    EXPECT_FALSE(checkApiResult(false, "tcsetattr"));
    ASSERT_EQ(ui.ui.count(), 1);
    const auto box = ui.ui.messageBoxes().first();
    EXPECT_EQ(box.caption, "Console API Error");
    EXPECT_EQ(box.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(box.icon, platform::MsgIcon::Warning);
    // The unit and the line in the text do not come from this call, which passes just the result
    // and the function name. If they change in the report, this expectation has to change with
    // them.
    EXPECT_TRUE(box.text.startsWith(QString("GlobalFunctions: Error %1 from tcsetattr on line 1186:\n").arg(EACCES)));
    EXPECT_TRUE(box.text.endsWith("\n\nContinue execution?"));
    EXPECT_EQ(ui.ui.beeps(), 1);
    ui.ui.clear();
    EXPECT_TRUE(checkApiResult(true, "open"));
    EXPECT_EQ(ui.ui.count(), 0);
}

TEST(GlobalFunctions, ApiErrorReportAnsweredNoEndsTheProgram)
{
    // The block runs in a child process, so the exit does not end the test run. The scripted user
    // interface and its answer are made inside the block, where the report needs them; the process
    // must then end with code 1.
    EXPECT_EXIT(
        {
            ScriptedUiScope ui;
            ui.ui.queueAnswer(platform::MsgAnswer::No);
            reportApiError("CSerial", 10, "open", EIO);
        },
        ::testing::ExitedWithCode(1), "");
}
