#pragma once
// Numbers kept in the program's files (tables, parameter files, correction lists, production data),
// read by one rule whether a check or the conversion asks, so that what a check passed is what is
// taken. Files move between computers of either number format: '.' and ',' are both taken as the
// decimal mark. Nothing here shows a message; a text that is no number is false, never 0.

#include <QString>

namespace storednumber {

// A number: blanks around it, a sign, digits with at most one decimal mark ('.' or ','), digits on
// at least one side of it, an optional exponent ("4E-6", "1,5e20"); also the words "INF", "-INF" and
// "NAN" (any case, a sign allowed), which the program writes for values beyond any digit.
bool number(const QString &text, double *out);
// A finite number as number() reads it (no word).
bool finite(const QString &text, double *out);
// A finite number without a fraction from least to most ("100", "-7", "1E2"; not "1.5").
bool whole(const QString &text, qint64 least, qint64 most, qint64 *out);
// A finite number that a single-precision register holds as a number of its own: not beyond the
// largest float, and 0 or not so small that it becomes 0 or loses its precision there (1e-300).
bool single(const QString &text, float *out);

// A point of a lookup table as a file keeps it, by the one rule the readers of stored tables and of
// parameter files follow: a table of 16-bit words takes a whole number its register holds (from
// kTablePointLeast to kTablePointMost), a table of floats a number as single() takes it.
constexpr qint64 kTablePointLeast = -32768;
constexpr qint64 kTablePointMost = 32767;
bool tablePoint(const QString &text, bool sixteenBits, float *out);

} // namespace storednumber
