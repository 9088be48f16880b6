#pragma once
// Free helper functions shared by the whole program: text-to-number conversions that report bad
// input themselves, number formats, small text tools, key filters, the timed wait, the read filter's
// running mean and the texts and reports of system errors.
//
// Numbers are read and written with the decimal separator kept at start (platform/FormatSettings.h).
// Functions marked "box" show a message box (caption language text 981) on a conversion error and
// return their failure value; "quiet" ones return it without a box. Nothing here throws.

#include <QDate>
#include <QList>
#include <QString>

class QWidget;

// The reading that a device read yields when a floating-point value could not be read.
extern const QString ERROR_READ_FLOAT_VALUE;

// Text to number.
int strToInt(const QString& text);                   // box; 0 for a text containing "NaN"
int strToIntPlain(const QString& text);              // box
int strToIntAs(const QString& text, bool fromFloat); // box
// box: the whole number of a text when it lies within [min, max]; false after the conversion message
// (also handed to *message) when the text is no number or its number lies outside. fromFloat: a
// decimal text is truncated toward zero (as strToIntAs); else the text is read as strToInt reads it
// ("NaN" counts as 0).
bool strToIntInRange(const QString& text, bool fromFloat, qint64 min, qint64 max, qint64& out,
                     QString* message = nullptr);
// box: the single-precision number of a text; false after the conversion message (also handed to
// *message) when the text is no number or lies beyond the float range. A text with an upper-case 'N'
// counts as 0 (as strToDouble).
bool strToFloatInRange(const QString& text, float& out, QString* message = nullptr);
int floatTextToInt(const QString& text);       // as strToDouble, truncated toward zero
double strToDouble(const QString& text);       // box; 0 for a text with an upper-case 'N'
float strToFloat(const QString& text);         // box
double floatTextToDouble(const QString& text); // quiet
float strToFloatOrZero(const QString& text);   // quiet
// '.' or ',' as the decimal mark, also before an exponent ("4E-6", "1,5e20"); "INF", "-INF" and "NAN"
// as the number formats write them. 0 for an empty text and for two marks ("1.234,5").
double strToFloatTolerant(const QString& text);

// Checks.
bool isInteger(const QString& text); // box on a bad text, answer false
bool isFloat(const QString& text);   // quiet
bool isValidSerialNumber(const QString& text);
bool isSerialNumberInRange(const QString& text); // quiet
bool isNumPadKey(int virtualKey);
bool isNumericKey(int virtualKey);
// box: whether a text the user entered can go into the program's files as it stands (Latin-1); when
// not, a message (language text 580) names the first character that cannot, and the caller keeps
// what it held before.
bool acceptLatin1Entry(const QString& text, QWidget* owner = nullptr);

// Number to text.
QString formatFloat(const QString& format, double value);
QString formatFixed(const QString& format, int decimals, int precision, double value);
QString formatSignificant(double value);
QString intToString(int value);
QString boolToString(bool value);
bool stringToBool(const QString& text);
QString formatVersionNumber(int version);
// A date as the language in use writes it (its form is a language text, "dd.MM.yyyy" in German).
QString dateText(const QDate& date);
QString toHexString(int value);
int hexStringToInt(const QString& text);

// Text tools.
QString pointToDecimalSeparator(const QString& text);
QString removeTrailingZeros(const QString& text);
// A number with at most one or two decimals and no trailing zeros, as the patterns "0.#" and "0.##".
QString formatUpToDecimals(double value, int decimals);
QString removeSpaces(const QString& text);
QString makeIdentifier(const QString& text);
QString extractParenthesisKey(const QString& text);
QString getFilePath(const QString& fileName);

// Waits more than ms milliseconds. The thread sleeps in short slices through the replaceable clock;
// with processMessages the GUI thread's pending events run between the slices.
void waitMilliseconds(unsigned ms, bool processMessages);

// The read filter's running mean: drops the oldest value when the list holds count or more, appends
// the new one and returns the mean of the list.
double meanOfLast(QList<double>& values, double value, unsigned count);

void traceReturnCode(int code);
QString getSystemErrorText(int number);
void reportApiError(const QString& fileName, int line, const QString& functionName, int number);
bool checkApiResult(bool ok, const QString& functionName);

// Windows virtual key code of a Qt key event's key, for isNumericKey and isNumPadKey (0 when the key
// has none). keypad: the key came from the numeric pad.
int virtualKeyOf(int qtKey, bool keypad);
