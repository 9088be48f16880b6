#pragma once
// A Vireo instrument of the device database playing a pressure controller: a controller with the
// pressure function, in pressure control (ControlMode 5: digital set-point, 6: analogue set-point),
// with five pressure PID sets behind Press_PIDAccess that differ from each other, so that a read or
// write of the wrong set shows. It refuses a set number beyond its five in Press_PIDAccess or
// Press_PIDSelect (illegal data value). A driver moves its pressure towards its set-point while it
// controls pressure.

#include "DeviceDbImage.h"

#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// The number of pressure PID sets an instrument keeps, and the values each starts with.
constexpr int kPressureSets = 5;
struct PressureSetValues {
    double kp, ki, kd, n;
};
PressureSetValues pressureSetStart(int set);

// Makes the image (of an instrument built from the database, with its Vireo behaviour) a pressure
// controller: functions 2 and 4 selected, ControlMode 5, set 0 shown and active, the five sets
// banked. False (nothing changed) when the instrument has no pressure registers or no Vireo
// behaviour.
bool makePressureController(const DbInstrument& instrument, SlaveImage* image);

// Keeps the pressure of pressure controllers following their set-points.
class PressureDriver
{
public:
    explicit PressureDriver(InstrumentSimulator& simulator);
    PressureDriver(const PressureDriver&) = delete;
    PressureDriver& operator=(const PressureDriver&) = delete;

    // Drives the pressure controller now at that address (its registers as the database names them).
    void add(const DbInstrument& instrument, uint8_t address);
    // Moves every pressure controller on by the given time: in pressure control (ControlMode 5 or 6)
    // the pressure approaches the set-point, held within the sensor's scale, with a time constant of
    // one second, and the valve load shows how far it still has to go; in flow control the pressure
    // stays where it is.
    void step(double seconds);

private:
    struct Controlled {
        uint8_t address = 0;
        int pressure = -1, setpoint = -1, scaleMax = -1, scaleMin = -1, controlMode = -1, valveLoad = -1;
    };
    float readFloat(uint8_t address, int reg) const;
    void writeFloat(uint8_t address, int reg, float value);

    InstrumentSimulator& m_simulator;
    std::mutex m_mutex;
    std::vector<Controlled> m_controlled;
};

} // namespace sim
