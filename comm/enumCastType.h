#pragma once
// The data type of a register value as the register map gives it: how the value's text is coded in
// the data bytes of a Modbus frame (CModbus::writeValue / CModbus::readValue). The numbers are those
// stored in the device database; a number without a name here is a valid value of the type too
// (the database knows a few that no coding uses).

enum enumCastType : int {
    CAST_NONE = 0,
    CAST_FLOAT32 = 1,              // "float 32", 2 registers
    CAST_UINT16 = 2,               // "uint 16", 1 register
    CAST_UINT16_B = 3,             // "uint 16", 1 register
    CAST_UINT32 = 4,               // "uint 32", 2 registers
    CAST_FLOAT32_B = 5,            // "float 32", 2 registers
    CAST_INT16 = 6,                // "int 16", 1 register
    CAST_STRING8 = 8,              // "String 8", 4 registers
    CAST_STRING50 = 11,            // "String 50", 25 registers
    CAST_LIVE_BLOCK = 13,          // live value block of 9 values, read only
    CAST_TEXT_BLOCK = 15,          // three 8-character texts
    CAST_DATA_BLOCK = 16,          // mixed identity block
    CAST_INFO_BLOCK = 17,          // float, 50-character text and two 8-character texts, read only
    CAST_INT16_ARRAY_A = 99999996, // 64 signed 16-bit values, one a register
    CAST_INT16_ARRAY_B = 99999997, // 64 signed 16-bit values, one a register
    CAST_FLOAT_ARRAY = 99999998,   // 3 floats, two registers each
    CAST_INT16_ARRAY = 99999999,   // 64 signed 16-bit values, one a register
};
