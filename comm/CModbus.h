#pragma once
// Modbus RTU as the Vireo instruments speak it: function codes 3, 6 and 16, CRC-16, answer checks,
// the read transaction over a port, and the coding of every cast type.

#include "CProtocol.h"

#include <functional>

class CDeviceNew;

class CModbus : public CProtocol {
public:
    // Answer status bits of checkAnswer and transaction.
    enum : uint8_t {
        STATUS_CRC_LOW = 0x01,
        STATUS_CRC_HIGH = 0x02,
        STATUS_EXCEPTION = 0x04,
        STATUS_FUNCTION = 0x08,
        STATUS_ADDRESS = 0x10,
        STATUS_INCOMPLETE = 0x20,
        // a read answer whose byte count is not twice the registers asked for
        STATUS_BYTE_COUNT = 0x40,
    };

    // The most registers one request may carry: a read answer of 125 registers and a write of 123
    // fill the 256 bytes an answer or request may take.
    static constexpr int kMaxReadRegisters = 125;
    static constexpr int kMaxWriteRegisters = 123;

    // CRC-16 of Modbus RTU over the first length bytes; sent low byte first.
    static uint16_t crc16(const uint8_t* bytes, int length);

    explicit CModbus(CDeviceNew* owner);

    int buildRequest(uint8_t* buffer, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                     const QStringList& values, enumCastType castType) override;
    QStringList decodeAnswer(const uint8_t* answer, enumCastType castType) override;
    bool checkWriteAnswer(const uint8_t* answer, uint16_t reg, uint16_t expectedWord) override;
    QString readValue(const uint8_t* bytes, enumCastType castType, int byteCount) override;
    void writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int byteCount) override;
    uint8_t checkAnswer(const uint8_t* request, const uint8_t* answer, int length) override;
    // Function code 3 only: 0 good, 1 arrived but failed the check (the port is purged; an exception
    // answer leaves STATUS_EXCEPTION in lastStatus and its code in lastExceptionCode), 0x20 incomplete.
    // Nothing is sent to the broadcast address 0, where no instrument may answer a read.
    uint8_t transaction(CInterface* port, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count) override;
    void calcCRC(int length, const uint8_t* bytes) override;

    // How the live value block asks the device for the cast type of a parameter; the device layer
    // installs it.
    static void setCastTypeResolver(std::function<enumCastType(CDeviceNew*, int orderId)> resolver);

    // The text of a single-precision float as the instrument's values are shown: "NaN", "INF",
    // "-INF", else 7 significant digits with the program's decimal separator.
    static QString formatFloat32(float value);

    uint8_t lastStatus = 0;
    uint8_t lastExceptionCode = 0;  // exception code of the last transaction's answer; 0 for none
    uint8_t crcLow = 0;
    uint8_t crcHigh = 0;
    CDeviceNew* device = nullptr;

private:
    int buildRequestInner(uint8_t* buffer, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                          const QStringList& values, enumCastType castType);
    QStringList decodeAnswerInner(const uint8_t* answer, enumCastType castType);
    QString readValueInner(const uint8_t* bytes, enumCastType castType, int byteCount);
};
