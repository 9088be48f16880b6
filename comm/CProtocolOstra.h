#pragma once
// The Ostra text protocol: its command lines, their echo and the instrument's refusal, and the value
// coding of a parameter's text to and from its field in the instrument's EEPROM image, every
// multi-byte field most significant byte first.

#include "CProtocol.h"

class CProtocolOstra : public CProtocol {
public:
    static constexpr int kTableValues = 256;
    static constexpr int kTableBytes = 2 * kTableValues;

    CProtocolOstra();

    // Writes the command line of a command into buffer: its Latin-1 text (cut to fit capacity), CR
    // LF and a zero byte. The number of bytes to send (without the zero byte).
    static int frameCommand(const QString& command, uint8_t* buffer, int capacity);
    // True when the received bytes (zero-ended) are the echo of the command line sent (zero-ended).
    static bool isEcho(const uint8_t* sent, const uint8_t* received);
    // True when the got bytes are the instrument's whole refusal: "Error ", a digit, CR LF.
    static bool isRefusal(const uint8_t* bytes, int got);

    // Each cast type reads its own number of bytes; byteCount is not used.
    QString readValue(const uint8_t* bytes, enumCastType castType, int byteCount) override;
    // byteCount is used by the text types only; bytes must hold the field's size.
    void writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int byteCount) override;

    // The number in the general format: fixed notation while the value has at most `precision`
    // digits before the point and is at least 0.00001, else scientific with at least
    // `exponentDigits` exponent digits; trailing zeros removed, the program's decimal separator.
    static QString formatGeneral(double value, int precision, int exponentDigits);
    // A single-precision value as the instrument's values are shown: "NaN", "INF", with "-" in
    // front for a set sign bit, else the general format with 7 significant digits.
    static QString formatSingle(uint32_t bits);
    // Whether the field of this cast type can hold the value text as the instrument would read it
    // back (a byte, a word, a signed word, a 32-bit integer; fractions of a signed word and of table
    // values are cut toward zero); else false with the conversion message for the user.
    static bool fitsField(const QString& value, enumCastType castType, QString* message);

private:
    QString readValueInner(const uint8_t* bytes, enumCastType castType);
};
