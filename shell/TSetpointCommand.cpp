#include "TSetpointCommand.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"

#include <charconv>
#include <cmath>

namespace {

// A number the set-point may be: the strict float reading of the locale, and no "NaN" (which the
// program's conversion takes as 0).
bool isSetpointNumber(const QString& text) { return !text.contains(QLatin1Char('N')) && isFloat(text); }

} // namespace

QString limitText(float limit, int decimals)
{
    // The limit keeps all of its own decimals, so that the text offered reads as the limit itself
    // and is taken; zeros pad it to the decimals the user typed (up to six).
    QString text = floatToText(limit);
    const int own = setpointDecimals(text);
    const int wanted = decimals >= 1 && decimals <= 6 ? decimals : 0;
    if (wanted > own)
        text += (own == 0 ? QString(platform::decimalSeparator()) : QString()) +
                QString(wanted - own, QLatin1Char('0'));
    return text;
}

QString typedSetpointRefusal(const QString& typed, const QString& boxText)
{
    for (const QChar c : typed) {
        if (!c.isPrint())
            continue;
        // The character's key, as the numeric fields' key filter knows keys: digits, plus, minus,
        // comma and period (either decimal mark) pass; every other key is refused alike.
        const int qtKey = c.unicode() < 0x80 ? c.toUpper().unicode() : 0;
        if (!isNumericKey(virtualKeyOf(qtKey, false)))
            return SLanguageManager::getText(621) + boxText;
    }
    return QString();
}

int setpointDecimals(const QString& text)
{
    const int sep = text.indexOf(platform::decimalSeparator());
    return sep < 0 ? 0 : text.size() - sep - 1;
}

QString zeroWithDecimals(int decimals)
{
    if (decimals < 1 || decimals > 6)
        return QStringLiteral("0");
    return QStringLiteral("0") + platform::decimalSeparator() + QString(decimals, QLatin1Char('0'));
}

QString floatToText(float value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Fixed notation: a range of a million reads "1000000", which the set-point box takes, not "1e+06".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
    text.replace(QLatin1Char('.'), platform::decimalSeparator());
    return text;
}

TSetpointCheck checkSetpoint(const QString& text, float minimum, float maximum, bool pressureMode)
{
    TSetpointCheck check;
    check.parameter = pressureMode ? 187 : 25;
    check.decimals = setpointDecimals(text);
    if (!isSetpointNumber(text)) {
        // A text that is no number would read as 0 and write 0: it is refused, with what is wrong in it.
        check.result = TSetpointCheck::Invalid;
        check.balloonTitle = SLanguageManager::getText(620);
        check.balloonText = typedSetpointRefusal(text, text);
        if (check.balloonText.isEmpty())
            check.balloonText = SLanguageManager::getText(619) + text;
        return check;
    }
    check.value = static_cast<float>(floatTextToDouble(text));
    const QString title = SLanguageManager::getText(23) + text;
    if (check.value < minimum) {
        check.result = TSetpointCheck::Below;
        check.balloonTitle = title;
        check.balloonText = pressureMode ? SLanguageManager::getText(1104) + floatToText(minimum)
                                         : SLanguageManager::getText(615);
        check.correctedText = limitText(minimum, check.decimals);
    } else if (check.value > maximum) {
        check.result = TSetpointCheck::Above;
        check.balloonTitle = title;
        check.balloonText = SLanguageManager::getText(616) + floatToText(maximum);
        check.correctedText = limitText(maximum, check.decimals);
    } else {
        check.result = TSetpointCheck::Within;
    }
    return check;
}

QString spinSetpointText(const QString& text, bool up)
{
    // A text that is no number stays as it is, so that its submission is refused instead of a step
    // from 0 being written.
    if (!isSetpointNumber(text))
        return text;
    const double value = strToDouble(text);
    double step = 1;
    QString pattern = QStringLiteral("%.0f");
    const int sep = text.indexOf(platform::decimalSeparator());
    if (sep >= 0) {
        // The length from the separator to the end, separator included.
        const int n = text.size() - sep;
        if (n >= 2 && n <= 6) {
            step = std::pow(10.0, -(n - 1));
            pattern = QStringLiteral("%.%1f").arg(n - 1);
        }
    }
    return formatFloat(pattern, up ? value + step : value - step);
}
