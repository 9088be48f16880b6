#pragma once
// What every protocol a device speaks to its instrument shares: coding values between their texts
// and the bytes of the instrument's registers or memory. Framing, checking and exchanging are each
// protocol's own.

#include "enumCastType.h"

#include <QString>

#include <cstdint>

class CProtocol
{
public:
    virtual QString readValue(const uint8_t* bytes, enumCastType castType, int byteCount) = 0;
    virtual void writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int byteCount) = 0;
    // The owning device destroys its protocol object through this base.
    virtual ~CProtocol() = default;
};
