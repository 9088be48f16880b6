#pragma once
// The form of a decimal number in a text, apart from its conversion: blanks around it, a sign,
// digits with at most one decimal mark, digits on at least one side of it, an optional exponent
// ("4E-6"). No thousands separators.

#include <QString>

#include <string>

// The number's characters with '.' as the mark (for a C-locale conversion) in *out, or false when
// the text is no number of that form. Any character of marks counts as the decimal mark.
bool decimalTextToC(const QString& text, const QString& marks, std::string* out);
