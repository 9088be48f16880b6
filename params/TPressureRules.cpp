/*
 * Decides without keeping state: maps control modes to choice items and back, checks a set-point
 * against its scale, and steps it by the last decimal place shown. Entries are searched for the
 * same locale decimal separator that the texts made here carry, so an entry typed with another one
 * counts as having no decimals. A mode without an item gives -1, while the way back takes any item
 * but 1 as the first choice.
 */
#include "TPressureRules.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "TFirmwareVersion.h"

namespace pressure {

bool extendedControlsAvailable(bool controller, enumDeviceType type, const QString& firmware)
{
    return controller && type == enumDeviceType::Vireo6 &&
           TFirmwareVersion(firmware) > TFirmwareVersion(QStringLiteral("6.0.10"));
}

int controlBehaviourItem(int controlMode)
{
    // Several modes share an item, so reading and writing back may change the mode: 2 shows as
    // item 0, which writes 0, and 6 shows as item 1, which writes 5.
    switch (controlMode) {
    case 0:
    case 1:
    case 2: return 0;
    case 5:
    case 6: return 1;
    default: return -1;
    }
}

int controlModeOfBehaviour(int item) { return item == 1 ? 5 : 0; }

int controlModeItem(int controlMode) { return controlMode == 5 ? 0 : controlMode == 6 ? 1 : -1; }

int controlModeOfItem(int item) { return item == 1 ? 6 : 5; }

QString floatText(float value)
{
    // Seven significant digits hide the noise of single precision: 0.1f reads 0.1 rather than
    // 0.1000000015.
    return QString::number(double(value), 'g', 7).replace(QLatin1Char('.'), platform::decimalSeparator());
}

TSetpointCheck checkSetpoint(const QString& entry, float value, float min, float max)
{
    TSetpointCheck c;
    c.value = value;
    // Both comparisons are strict, so a value equal to a limit stays Inside.
    if (value < min) {
        c.kind = TSetpointCheck::Below;
        c.limitText = floatText(min);
        c.correction = c.limitText;
    } else if (value > max) {
        c.kind = TSetpointCheck::Above;
        c.limitText = floatText(max);
        // the limit keeps as many decimals as the user typed, where the limit itself has none
        const int at = entry.indexOf(platform::decimalSeparator());
        const int decimals = at < 0 ? 0 : int(entry.size()) - at - 1;
        c.correction = c.limitText;
        // With a limit of 100, the entry 120.50 has two decimals and is corrected to 100.00.
        if (decimals >= 1 && decimals <= 6 && !c.limitText.contains(platform::decimalSeparator()))
            c.correction += platform::decimalSeparator() + QString(decimals, QLatin1Char('0'));
    }
    return c;
}

QString stepSetpoint(const QString& entry, double value, bool up)
{
    const int at = entry.indexOf(platform::decimalSeparator());
    // characters from the separator to the end, the separator included
    const int tail = at < 0 ? 0 : int(entry.size()) - at;
    // For 12.50 the tail is 3, giving two decimals and a step of 0.01; a bare trailing separator
    // gives whole steps.
    const int decimals = tail >= 2 && tail <= 6 ? tail - 1 : 0;
    double step = 1;
    for (int i = 0; i < decimals; ++i)
        step /= 10;
    return formatFloat(QStringLiteral("%.%1f").arg(decimals), up ? value + step : value - step);
}

int withBit(int workMode, int bit, bool on) { return on ? (workMode | (1 << bit)) : (workMode & ~(1 << bit)); }

} // namespace pressure
