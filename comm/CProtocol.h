#pragma once
// The protocol a device speaks to its instrument: building requests, checking and decoding answers,
// and coding values between their texts and the register bytes.

#include "enumCastType.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class CProtocol {
public:
    virtual int buildRequest(uint8_t* buffer, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                             const QStringList& values, enumCastType castType) = 0;
    virtual QStringList decodeAnswer(const uint8_t* answer, enumCastType castType) = 0;
    virtual bool checkWriteAnswer(const uint8_t* answer, uint16_t reg, uint16_t expectedWord) = 0;
    virtual QString readValue(const uint8_t* bytes, enumCastType castType, int byteCount) = 0;
    virtual void writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int byteCount) = 0;
    virtual uint8_t checkAnswer(const uint8_t* request, const uint8_t* answer, int length) = 0;
    // The owning device destroys its protocol object through this base.
    virtual ~CProtocol() = default;
};
