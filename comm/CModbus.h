#pragma once
// Modbus RTU as the Vireo instruments speak it: function codes 3, 6 and 16, CRC-16, answer checks,
// the read and write exchanges over a port with their typed outcome, and the coding of every cast type.

#include "CProtocol.h"

#include <QStringList>

#include <functional>

class CInterface;

// What a failing exchange costs: with `answer` a missing answer counts toward the lost port; with
// `sendAndAnswer` also a send the line did not take whole is thrown. A vanished line shows itself to
// a read whose send is not checked only through the count of missing answers.
enum class TExchangeChecks { none, answer, sendAndAnswer };
inline TExchangeChecks checksIf(bool report) { return report ? TExchangeChecks::sendAndAnswer : TExchangeChecks::none; }

// What one exchange brought. Only a good answer carries values; every other outcome is a failed read
// or an unconfirmed write.
struct TModbusAnswer {
    enum class Outcome {
        good,        // complete, passed every check (and for a write, echoed it)
        noAnswer,    // nothing, or too little, came in time
        failedCheck, // came whole but failed CRC, address, function, byte count or echo
        refused,     // the instrument answered with an exception
        broadcast,   // slave address 0: no instrument answers
    };
    Outcome outcome = Outcome::noAnswer;
    uint8_t checkStatus = 0;   // CModbus::STATUS_ bits of the check (0 for a good answer)
    uint8_t exceptionCode = 0; // of a refusal; 0 otherwise
    QStringList values;        // the decoded texts of a good read answer
    bool good() const { return outcome == Outcome::good; }
};

class CModbus : public CProtocol
{
public:
    // Answer status bits of checkAnswer and of an exchange's TModbusAnswer::checkStatus.
    enum : uint8_t {
        STATUS_CRC_LOW = 0x01,
        STATUS_CRC_HIGH = 0x02,
        STATUS_EXCEPTION = 0x04,
        STATUS_FUNCTION = 0x08,
        STATUS_ADDRESS = 0x10,
        STATUS_INCOMPLETE = 0x20,
        // a read answer whose byte count is not twice the registers asked for
        STATUS_BYTE_COUNT = 0x40,
        // a write answer that does not echo the register and the value or count written
        STATUS_ECHO = 0x80,
    };

    // The most registers one request may carry: a read answer of 125 registers and a write of 123
    // fill the 256 bytes an answer or request may take.
    static constexpr int kMaxReadRegisters = 125;
    static constexpr int kMaxWriteRegisters = 123;

    // CRC-16 of Modbus RTU over the first length bytes; sent low byte first.
    static uint16_t crc16(const uint8_t* bytes, int length);
    // True when the first five of the `got` bytes of an answer form a whole exception answer: bit 7
    // of the function code set and a CRC that holds over them. Such an answer ends a receive early.
    static bool isExceptionAnswer(const uint8_t* bytes, int got);

    // How the live value block learns the cast type of each of its parameters (by order id); the
    // register map of the device that owns this protocol knows them. Without one they decode as
    // nothing.
    using CastTypeOf = std::function<enumCastType(int orderId)>;
    explicit CModbus(CastTypeOf liveCastTypes = {});

    // One read of count registers (function code 3): the request, the pause the instruments need
    // before their answer (waitMs), then the answer of 2 * count + 5 bytes, checked and decoded with
    // castType. An answer that failed the check purges the port. Nothing is sent to the broadcast
    // address 0, where no instrument may answer a read.
    TModbusAnswer readRegisters(CInterface& port, uint8_t slave, uint16_t reg, uint16_t count, enumCastType castType,
                                TExchangeChecks checks, unsigned waitMs);
    // One write (function code 6 or 16) and the check of its 8-byte echo: for 6 the register and the
    // word sent, for 16 the register and the count. A broadcast is sent and never confirmed.
    TModbusAnswer writeRegisters(CInterface& port, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                                 const QStringList& values, enumCastType castType, TExchangeChecks checks,
                                 unsigned waitMs);

    int buildRequest(uint8_t* buffer, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                     const QStringList& values, enumCastType castType);
    QStringList decodeAnswer(const uint8_t* answer, enumCastType castType);
    bool checkWriteAnswer(const uint8_t* answer, uint16_t reg, uint16_t expectedWord);
    QString readValue(const uint8_t* bytes, enumCastType castType, int byteCount) override;
    void writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int byteCount) override;
    // The STATUS_ bits of an answer of length bytes to request; 0 when it passes.
    uint8_t checkAnswer(const uint8_t* request, const uint8_t* answer, int length);

    // The text of a single-precision float as the instrument's values are shown: "NaN", "INF",
    // "-INF", else 7 significant digits with the program's decimal separator.
    static QString formatFloat32(float value);

private:
    // The outcome of `got` answer bytes to request, where length bytes were asked for; the port
    // learns whether a whole answer passed (checks: whether a garbled one counts toward its loss).
    TModbusAnswer judgeAnswer(CInterface& port, const uint8_t* request, const uint8_t* answer, int got, int length,
                              TExchangeChecks checks);

    CastTypeOf m_liveCastTypes;

    int buildRequestInner(uint8_t* buffer, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                          const QStringList& values, enumCastType castType);
    QStringList decodeAnswerInner(const uint8_t* answer, enumCastType castType);
    QString readValueInner(const uint8_t* bytes, enumCastType castType, int byteCount);
};
