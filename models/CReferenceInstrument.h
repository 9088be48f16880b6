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

    // The reading of the kind of a section ("Instrument", "Corvo") as text with the program's decimal
    // mark. Throws kNoConfiguration without an open file, kNoValue when the section gives no value,
    // and the section's Fault number when it has one.
    QString measuredValue(const QString& section);

private:
    QString m_path;
    QString m_text;
    unsigned m_readings = 0;
};
