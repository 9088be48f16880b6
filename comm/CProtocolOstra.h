#pragma once
// The Ostra text protocol: its command lines, their echo and the instrument's refusal, where each
// answer ends, the exchanges of the EEPROM, byte and flow commands over a port, and the value coding
// of a parameter's text to and from its field in the instrument's EEPROM image, every multi-byte
// field most significant byte first. The port only moves the bytes.

#include "CProtocol.h"

#include <QByteArray>

class CInterface;

// What the instrument made of a command line.
struct TOstraEcho {
    bool echoed = false;  // it sent the line back byte for byte, CR LF included
    bool refused = false; // it answered "Error <digit>" in its place
    bool foreign = false; // a whole line came back that names something else: another command's echo
};

class CProtocolOstra : public CProtocol
{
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
    // True when the got bytes start like a refusal: "Error " and a digit. A refusal cut short still
    // tells that the command was not carried out.
    static bool startsAsRefusal(const uint8_t* bytes, int got);
    // True when the got bytes end with CR LF: a whole answer line, however long.
    static bool isWholeLine(const uint8_t* bytes, int got);

    // The reply check every receive runs: when at least 7 bytes were asked for and the bytes that
    // came start with "Error " and a digit, the user is told the instrument's error with the command
    // line sent and the reply; false then. n: the bytes the receive asked for, got: those that came.
    static bool checkReply(const QByteArray& commandLine, const uint8_t* reply, int n, int got);

    // --- exchanges over an Ostra port; check is handed to the port's send and receive ---

    // Sends the command line, waits waitMs, reads its echo; a refusal in place of the echo ends the
    // read at once. With showRefusal false a refusal is not shown to the user.
    TOstraEcho command(CInterface& port, const QString& text, unsigned waitMs, bool check, bool showRefusal = true);
    // The handshake that sets the instrument's line: true when it was echoed.
    bool setInterface(CInterface& port);
    // SETMODE with the mode in decimal: true when it was echoed.
    bool setMode(CInterface& port, int mode, bool check, bool showRefusal = true);
    // REEPROM: the bytes 0 .. last (lastAddress, hexadecimal as sent) into destination, which holds
    // at least last + 1 bytes, and the two bytes of the end mark. The number of image bytes that
    // came; 0 when the instrument refused the command.
    int readMemory(CInterface& port, const QString& lastAddress, int last, uint8_t* destination);
    // WEEPROM: the source's bytes 0 .. last, one at a time at the instrument's pace. True only when
    // the instrument confirmed the block with "OK"; false when it refused the command (no data are
    // sent then), the data phase failed or it refused the data.
    bool writeMemory(CInterface& port, const QString& lastAddress, int last, const uint8_t* source);
    // RBEEPROM byte by byte from address .. address + count - 1, decoded by cast type; "0" when
    // nothing could be decoded. Throws when the instrument refused a byte.
    QString readBytes(CInterface& port, int address, int count, int castType, bool check);
    // WBEEPROM of the value coded by cast type into count bytes at address; false when the
    // instrument refused a byte (the bytes behind it are not sent).
    bool writeBytes(CInterface& port, int address, const QString& value, int count, int castType, bool check);
    // GETFV: the flow ticks as decimal text. Answers that are no number are asked again; the 21st in
    // a row throws the lost-port number 10002.
    QString readFlowTicks(CInterface& port);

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
    // back (a byte, a word, a signed word, a 32-bit integer, a single-precision number; fractions of
    // a signed word and of table values are cut toward zero); else false with the conversion message
    // for the user.
    static bool fitsField(const QString& value, enumCastType castType, QString* message);

private:
    QString readValueInner(const uint8_t* bytes, enumCastType castType);
    // Sends a framed line and keeps it for the reply check.
    void sendLine(CInterface& port, const QString& text, bool check);
    // Reads up to n bytes into `into` (n + 1 bytes), a zero byte behind them, and runs the reply
    // check; the number that came.
    enum class AnswerEnd { count, refusal, line };
    int receiveAnswer(CInterface& port, uint8_t* into, int n, bool check, uint8_t monitorMode, AnswerEnd end,
                      bool showRefusal = true);

    QByteArray m_lastLine; // the command line last sent, for the reply check
};
