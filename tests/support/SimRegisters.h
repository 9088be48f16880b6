#pragma once
// Where a database instrument keeps a parameter on the simulator, and its float values there: what
// tests read back to see what the program wrote, or set to see what the program reads.
// Header only: a test that uses it links the library instrument_sim_db.

#include "DeviceDbImage.h"
#include "InstrumentSimulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

// The register of order id in the instrument's register map; nullptr when it has none.
inline const TRegisterSetMb *findRegister(const sim::DbInstrument &instrument, int id)
{
    for (const TRegisterDefinition &d : instrument.registers)
        if (int(d.reg.orderId) == id)
            return &d.reg;
    return nullptr;
}

// The register address of order id; fails the test when the instrument has no such register.
inline uint16_t registerAddress(const sim::DbInstrument &instrument, int id)
{
    const TRegisterSetMb *r = findRegister(instrument, id);
    if (!r) {
        ADD_FAILURE() << "no register for id " << id;
        return 0;
    }
    return r->registerAddress;
}

// A float held in two registers, high word first, as the instruments keep them.
inline float floatAt(const sim::InstrumentSimulator &simulator, uint8_t slave, uint16_t reg)
{
    const std::vector<uint16_t> w = simulator.registerValues(slave, reg, 2);
    const uint32_t u = (uint32_t(w[0]) << 16) | w[1];
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void setFloatAt(sim::InstrumentSimulator &simulator, uint8_t slave, uint16_t reg, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    simulator.setRegisters(slave, reg, {uint16_t(u >> 16), uint16_t(u & 0xFFFF)});
}

} // namespace testsupport
