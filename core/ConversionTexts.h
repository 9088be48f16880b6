#pragma once
// The messages of a failed conversion, in the current language (the readers of GlobalFunctions.h show
// them; other layers that read numbers and truth values from texts tell their failures with them too).

#include <QString>

// A text that is no integer, no floating-point number, no truth value.
QString invalidIntegerText(const QString& text);
QString invalidFloatText(const QString& text);
QString invalidBooleanText(const QString& text);
