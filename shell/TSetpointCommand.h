#pragma once
// What the set-point controls of the Vireo overview decide, kept apart from the widgets: the check of
// an entered set-point against the instrument's range with the correction put back into the edit
// box, the step of the spin buttons, and the texts that go with them. The main window shows the
// result and writes (or hands over) the value.

#include <QString>

struct TSetpointCheck {
    enum Result {
        Invalid, // the text is no number: the key check's balloon, nothing written
        Below,   // below the minimum: balloon, edit box := the minimum, nothing written
        Above,   // above the maximum: balloon, edit box := the maximum, nothing written
        Within   // minimum <= value <= maximum: write parameter
    };
    Result result = Invalid;
    float value = 0;      // the text's value in single precision
    int decimals = 0;     // characters after the first decimal separator
    int parameter = 25;   // FlowSoll, or Press_Setpoint (187) in pressure mode
    QString balloonTitle; // Invalid, Below, Above
    QString balloonText;
    QString correctedText; // Below, Above: the edit box's new text
};

// The balloon text for characters typed into a set-point edit box (the main window's and the
// pressure pages'), empty when the keys of a number typed them: digits, plus, minus and either
// decimal mark. Any other character is refused with one text. Keys that type nothing (navigation,
// Ctrl combinations) are not judged. boxText is what the edit box holds, shown after the message.
QString typedSetpointRefusal(const QString& typed, const QString& boxText);

// Checks text against [minimum, maximum]. pressureMode: the limits are the pressure scale's, the
// parameter is 187 and a value below the minimum names it.
TSetpointCheck checkSetpoint(const QString& text, float minimum, float maximum, bool pressureMode);

// The number of characters after the first locale decimal separator (0 without one).
int setpointDecimals(const QString& text);

// The text of a limit offered in the edit box: its own decimals, padded with zeros to the decimals the
// user typed (1 to 6). The text reads back as the limit, so the set-point it offers is taken.
QString limitText(float limit, int decimals);

// "0" with that many zero decimals (1 to 6, with the locale separator); plain "0" otherwise.
QString zeroWithDecimals(int decimals);

// The short text form of a single-precision value with the locale decimal separator ("100",
// "99.9"), used for the limits and for a set-point handed to a logging run.
QString floatToText(float value);

// One step of the spin buttons on the edit box's text: the step follows the number of decimals
// (none or more than five: 1; one: 0.1; ... five: 0.00001) and the result keeps them. A text that
// is no number is returned unchanged.
QString spinSetpointText(const QString& text, bool up);
