#pragma once
// The simulated external reference instrument: what stands behind the instrument window in place
// of a real instrument. Its configuration file (INI form) describes each kind of instrument it can
// play in a section of its own: "Instrument" for the general one, "Corvo" for the one the
// configuration "corvo.mcf" names. Keys: Value (the reading, '.' as its decimal mark), Noise (how far
// each reading wanders from it, 0 none), Decimals (of the text, 3 when missing) and Fault (a number
// the instrument fails with instead of reading, 0 none).

#include <QString>

class CReferenceInstrument
{
public:
    // Failures thrown as a bare int by measuredValue.
    enum : int { kNoConfiguration = 1, kNoValue = 2 };

    // Opens a configuration file; false, and the file open before stays, when it cannot be read.
    bool open(const QString& path);
    QString openFileName() const { return m_path; }

    // The section whose instrument a configuration file describes: "Corvo" for the file named
    // exactly "corvo.mcf" (file names are case-sensitive here), "Instrument" for any other.
    static QString sectionOf(const QString& path);

    // The reading of the kind of a section ("Instrument", "Corvo") as text with the program's decimal
    // mark. Throws kNoConfiguration without an open file, kNoValue when the section gives no value,
    // and the section's Fault number when it has one.
    QString measuredValue(const QString& section);
    // The reading the next measurement of that section gives, without taking it (the same failures).
    QString currentValue(const QString& section) const;

private:
    QString reading(const QString& section, unsigned index) const;

    QString m_path;
    QString m_text;
    unsigned m_readings = 0;
};
