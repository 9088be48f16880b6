#pragma once
// Register images for the simulator from a small text table, so that a test or the command line can
// say what an instrument holds without writing register words by hand.
//
// One line a value:     <slave address> <register> <type> <value>
//   type: uint16, int16, uint32, int32, float, string<N> (N bytes, zero-filled), raw (hex words
//   separated by ':'); register in decimal or with 0x in hex.
// Access control:       lock <slave address> <unlock register> <access code>
// A '#' starts a comment.

#include "InstrumentSimulator.h"

#include <string>
#include <vector>

namespace sim {

// The register words of one value, high word first; false when the type or value is not understood.
bool encodeValue(const std::string& type, const std::string& value, std::vector<uint16_t>* words);

// Merges the table into the slave images (new slaves are added in the order of their first line).
bool parseTable(const std::string& text, std::vector<SlaveImage>* slaves, std::string* error);

// Two instruments at the bus addresses 1 and 2 with a few plain values, for a machine without any.
std::vector<SlaveImage> demoSlaves();

} // namespace sim
