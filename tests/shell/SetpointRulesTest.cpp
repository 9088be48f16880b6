// The set-point check of the Vireo overview against the instrument's range: the balloon, the text
// put back into the edit box and whether the value may be written; the spin buttons' step.

#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "TSetpointCommand.h"

#include <gtest/gtest.h>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

struct SetpointCase {
    const char* text; // '.' stands for the decimal separator
    TSetpointCheck::Result result;
    const char* corrected;
    int balloonText; // 0: none
    bool rangeInBalloon;
};

class SetpointRules : public ::testing::TestWithParam<QChar>
{
protected:
    testsupport::TestProgramFolder program;
    testsupport::ScriptedUiScope scripted;
    platform::ScopedFormatSettings format{GetParam(), GetParam() == '.' ? ',' : '.'};
    QString local(const char* text) const { return QString::fromLatin1(text).replace(QLatin1Char('.'), GetParam()); }
};

} // namespace

TEST_P(SetpointRules, EntriesAgainstRangeHundred)
{
    const SetpointCase cases[] = {
        {"150", TSetpointCheck::Above, "100", 616, true},
        {"150.00", TSetpointCheck::Above, "100.00", 616, true},
        {"150.5", TSetpointCheck::Above, "100.0", 616, true},
        {"-5", TSetpointCheck::Below, "0", 615, false},
        {"-5.0", TSetpointCheck::Below, "0.0", 615, false},
        {"-5.1234567", TSetpointCheck::Below, "0", 615, false},
        {"0", TSetpointCheck::Within, "", 0, false},
        {"100", TSetpointCheck::Within, "", 0, false},
        {"42.5", TSetpointCheck::Within, "", 0, false},
        {"abc", TSetpointCheck::Invalid, "", 621, false},
        // Nothing typed is wrong in an empty text: it is simply no number.
        {"", TSetpointCheck::Invalid, "", 619, false},
        {"1-2", TSetpointCheck::Invalid, "", 619, false},
        {"12#", TSetpointCheck::Invalid, "", 621, false},
        {"NaN", TSetpointCheck::Invalid, "", 621, false},
    };
    for (const SetpointCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = local(c.text);
        const TSetpointCheck check = checkSetpoint(text, 0.0f, 100.0f, false);
        EXPECT_EQ(check.result, c.result);
        EXPECT_EQ(check.parameter, 25);
        EXPECT_EQ(check.correctedText, local(c.corrected));
        if (c.balloonText == 0) {
            EXPECT_TRUE(check.balloonText.isEmpty());
            continue;
        }
        if (c.result == TSetpointCheck::Invalid) {
            EXPECT_EQ(check.balloonTitle, t(620));
            EXPECT_EQ(check.balloonText, t(c.balloonText) + text);
        } else {
            EXPECT_EQ(check.balloonTitle, t(23) + text);
            EXPECT_EQ(check.balloonText, t(c.balloonText) + (c.rangeInBalloon ? QStringLiteral("100") : QString()));
        }
    }
    // The conversion never reported anything in a box of its own.
    EXPECT_EQ(scripted.ui.messageBoxes().size(), 0);
}

// What a key typed into a set-point box: the characters of a number's keys (digits, signs and
// either decimal mark) pass; every other character is refused with text 621 and the box's text.
TEST_P(SetpointRules, TheKeysOfANumberPassAndAnyOtherCharacterIsRefused)
{
    const QChar other = GetParam() == '.' ? QLatin1Char(',') : QLatin1Char('.');
    const QString text = QStringLiteral("12") + other + QStringLiteral("5");
    for (const QString& typed : {QString(QChar(GetParam())), QString(other), QStringLiteral("7"), QStringLiteral("-"),
                                 QStringLiteral("+"), QString(), QStringLiteral("\x01"), QStringLiteral("0123")})
        EXPECT_TRUE(typedSetpointRefusal(typed, text).isEmpty()) << typed.toStdString();
    for (const char* typed : {"q", "E", "#", "*", "/", " ", "=", "(", "\xc3\xa4", "\xe2\x82\xac", "1a"})
        EXPECT_EQ(typedSetpointRefusal(QString::fromUtf8(typed), text), t(621) + text) << typed;
    // A text with the other decimal mark is no number: refused as such, not for a wrong key.
    const TSetpointCheck check = checkSetpoint(text, 0.0f, 100.0f, false);
    EXPECT_EQ(check.result, TSetpointCheck::Invalid);
    EXPECT_EQ(check.balloonTitle, t(620));
    EXPECT_EQ(check.balloonText, t(619) + text);
}

TEST_P(SetpointRules, PressureModeUsesTheScaleAndParameter187)
{
    const TSetpointCheck below = checkSetpoint(local("0.5"), 1.0f, 10.0f, true);
    EXPECT_EQ(below.result, TSetpointCheck::Below);
    EXPECT_EQ(below.balloonText, t(1104) + QStringLiteral("1"));
    // The box is offered the minimum, which applies, not zero below it.
    EXPECT_EQ(below.correctedText, local("1.0"));
    EXPECT_EQ(checkSetpoint(below.correctedText, 1.0f, 10.0f, true).result, TSetpointCheck::Within);
    const TSetpointCheck above = checkSetpoint(local("12"), 1.0f, 10.5f, true);
    EXPECT_EQ(above.result, TSetpointCheck::Above);
    EXPECT_EQ(above.balloonText, t(616) + local("10.5"));
    const TSetpointCheck within = checkSetpoint(local("2.5"), 1.0f, 10.0f, true);
    EXPECT_EQ(within.result, TSetpointCheck::Within);
    EXPECT_EQ(within.parameter, 187);
    EXPECT_FLOAT_EQ(within.value, 2.5f);
}

TEST_P(SetpointRules, TheCorrectionOffersALimitThatApplies)
{
    // The limit keeps its own decimals and is padded to the typed ones; what the box is offered is
    // taken when confirmed.
    const struct {
        const char* text;
        float maximum;
        const char* corrected;
    } cases[] = {
        {"0.10", 0.06f, "0.06"},     {"0.1", 0.06f, "0.06"},       {"1", 0.06f, "0.06"},
        {"0.1000", 0.06f, "0.0600"}, {"200.5", 150.25f, "150.25"}, {"2000000", 1000000.0f, "1000000"},
        {"3.000", 2.5f, "2.500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TSetpointCheck check = checkSetpoint(local(c.text), 0.0f, c.maximum, false);
        EXPECT_EQ(check.result, TSetpointCheck::Above);
        EXPECT_EQ(check.correctedText, local(c.corrected));
        const TSetpointCheck again = checkSetpoint(check.correctedText, 0.0f, c.maximum, false);
        EXPECT_EQ(again.result, TSetpointCheck::Within);
        EXPECT_FLOAT_EQ(again.value, c.maximum);
    }
}

TEST_P(SetpointRules, SpinButtonsStepByTheDecimalsShown)
{
    const struct {
        const char* text;
        bool up;
        const char* expected;
    } cases[] = {
        {"10", true, "11"},       {"10", false, "9"},         {"10.", true, "11"},
        {"10.5", true, "10.6"},   {"10.5", false, "10.4"},    {"1.25", true, "1.26"},
        {"1.000", true, "1.001"}, {"1.0000", true, "1.0001"}, {"1.00000", false, "0.99999"},
        {"1.000000", true, "2"},  {"abc", true, "abc"},       {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(spinSetpointText(local(c.text), c.up), local(c.expected));
    }
}

TEST_P(SetpointRules, ZeroAndLimitTexts)
{
    EXPECT_EQ(zeroWithDecimals(0), "0");
    EXPECT_EQ(zeroWithDecimals(3), local("0.000"));
    EXPECT_EQ(zeroWithDecimals(7), "0");
    EXPECT_EQ(floatToText(100.0f), "100");
    EXPECT_EQ(floatToText(99.9f), local("99.9"));
    EXPECT_EQ(floatToText(1000000.0f), "1000000");
    EXPECT_EQ(setpointDecimals(local("1.25")), 2);
    EXPECT_EQ(setpointDecimals("125"), 0);
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, SetpointRules, ::testing::Values(QChar('.'), QChar(',')));
