// Generated from the parameter tables; edit the tables' source, not this file.
#include "TUnitConverter.h"

// Name, unit type, reference temperature, reference pressure, factor, per hour.
const TUnitConverter::TFlowUnit TUnitConverter::Units[TUnitConverter::UnitCount] = {
    {"sccm", 2, "0", "1013.25", 1000, false},
    {"mln/min", 1, "0", "1013.25", 1000, false},
    {"ln/min", 1, "0", "1013.25", 1, false},
    {"ln/h", 1, "0", "1013.25", 1, true},
    {"mls/min", 2, "20", "1013.25", 1000, false},
    {"ls/min", 2, "20", "1013.25", 1, false},
    {"ls/h", 2, "20", "1013.25", 1, true},
    {"m³n/h", 1, "0", "1013.25", 0.001, true},
    {"m³s/h", 2, "20", "1013.25", 0.001, true},
    {"kg/min", 3, "0", "1013.25", 0.001, false},
    {"kg/h", 3, "0", "1013.25", 0.001, true},
    {"g/min", 3, "0", "1013.25", 1, false},
    {"g/h", 3, "0", "1013.25", 1, true},
    {"mln/h", 1, "0", "1013.25", 1000, true},
    {"mls/h", 2, "20", "1013.25", 1000, true},
    {"NLPM", 1, "0", "1013.25", 1, false},
    {"SLPM", 2, "20", "1013.25", 1, false},
    {"NLPH", 1, "0", "1013.25", 1, true},
    {"SLPH", 2, "20", "1013.25", 1, true},
    {"SCFM", 2, "20", "1013.25", 0.035314666721488586, false},
    {"SCFH", 2, "20", "1013.25", 0.035314666721488586, true},
    {"lb/min", 3, "0", "1013.25", 0.002204622621848776, false},
    {"lb/h", 3, "0", "1013.25", 0.002204622621848776, true},
};
