/*
 * Turns a simulated instrument built from the device database into a pressure controller, then
 * moves its pressure over time. Registers are found by id in the instrument's definitions, so no
 * address is fixed here. makePressureController prepares the image once: it fills the PID sets,
 * selects the control mode and wraps the existing behaviour in one that checks set numbers. After
 * that, PressureDriver works only through the simulator's registers, by slave address, and each
 * step starts from the pressure the registers hold at that moment.
 */
#include "PressureController.h"

#include "VireoBehaviour.h"

#include <cmath>
#include <cstring>
#include <map>

namespace sim {

namespace {

// Matched against reg.orderId of the definitions; these are ids, not register addresses.
enum : int {
    kFlowIst = 20,
    kControlMode = 39,
    kFunctionsSelected = 45,
    kValveLoad = 92,
    kPressure = 184,
    kScaleMax = 185,
    kScaleMin = 186,
    kSetpoint = 187,
    kPidSelect = 192,
    kPidAccess = 195,
    kKp = 196,
    kKi = 197,
    kKd = 198,
    kN = 199,
};
// FunctionsSelected: bit 0 the controller (function 2), bit 5 the pressure controller (function 4).
constexpr uint16_t kPressureFunctions = 0x0021;
constexpr uint16_t kIllegalDataValue = 3;

const TRegisterDefinition* definitionOf(const DbInstrument& instrument, int id)
{
    for (const TRegisterDefinition& d : instrument.registers)
        if (int(d.reg.orderId) == id)
            return &d;
    return nullptr;
}

// Gives -1 for an id the instrument lacks; callers test for a negative address before using it.
int registerOf(const DbInstrument& instrument, int id)
{
    const TRegisterDefinition* d = definitionOf(instrument, id);
    return d ? d->reg.registerAddress : -1;
}

// A set number beyond the instrument's five sets, written to the set selector or the active set,
// is refused and changes nothing; everything else is the Vireo's own business.
class PressureBehaviour : public SlaveBehaviour
{
public:
    PressureBehaviour(std::shared_ptr<SlaveBehaviour> vireo, std::vector<uint16_t> setRegisters)
        : m_vireo(std::move(vireo)), m_setRegisters(std::move(setRegisters))
    {}

    WriteOutcome beforeWrite(SlaveImage& image, uint16_t reg, const std::vector<uint16_t>& values) override
    {
        // A block write can cover a set register anywhere in its range, so the value is picked by
        // offset: with reg 10 and three values, set register 12 is checked against values[2].
        // Numbers 0 to 4 pass. One bad number refuses the whole write before the Vireo behaviour
        // sees it.
        for (uint16_t setRegister : m_setRegisters)
            if (setRegister >= reg && setRegister < reg + values.size() && values[setRegister - reg] >= kPressureSets) {
                WriteOutcome refused;
                refused.refuse = kIllegalDataValue;
                return refused;
            }
        return m_vireo->beforeWrite(image, reg, values);
    }

private:
    std::shared_ptr<SlaveBehaviour> m_vireo;
    std::vector<uint16_t> m_setRegisters;
};

} // namespace

// Set 2, for example, starts with Kp 120, Ki 22, Kd 1 and N 30.
PressureSetValues pressureSetStart(int set)
{
    // every term differs from set to set, N too, so that a value of the wrong set shows
    return PressureSetValues{100.0 + 10.0 * set, 20.0 + set, 0.5 * set, 10.0 + 10.0 * set};
}

bool makePressureController(const DbInstrument& instrument, SlaveImage* image)
{
    // The behaviour is replaced at the end, so a second call on the same image fails this cast and
    // returns false. All checks come before the first change to the image.
    auto vireo = std::dynamic_pointer_cast<VireoBehaviour>(image->behaviour);
    const int access = registerOf(instrument, kPidAccess);
    const int select = registerOf(instrument, kPidSelect);
    const int functions = registerOf(instrument, kFunctionsSelected);
    const int mode = registerOf(instrument, kControlMode);
    if (!vireo || access < 0 || select < 0 || functions < 0 || mode < 0 || registerOf(instrument, kPressure) < 0)
        return false;

    // the words of one set's Kp, Ki, Kd and N, in register order
    auto setWords = [&](int set, uint16_t* first) {
        const PressureSetValues v = pressureSetStart(set);
        const std::pair<int, double> values[] = {{kKp, v.kp}, {kKi, v.ki}, {kKd, v.kd}, {kN, v.n}};
        // Keyed by address, so the words come out in register order whatever order the parameters
        // are listed in.
        std::map<uint16_t, uint16_t> words;
        for (const auto& value : values) {
            const TRegisterDefinition* d = definitionOf(instrument, value.first);
            std::vector<uint16_t> coded;
            if (d && encodeCastValue(d->reg.castType, QString::number(value.second), d->reg.registerCount, &coded))
                for (size_t i = 0; i < coded.size(); ++i)
                    words[uint16_t(d->reg.registerAddress + i)] = coded[i];
        }
        *first = words.empty() ? 0 : words.begin()->first;
        std::vector<uint16_t> list;
        for (const auto& w : words)
            list.push_back(w.second);
        return std::make_pair(words, list);
    };
    for (int set = 0; set < kPressureSets; ++set) {
        uint16_t first = 0;
        const auto words = setWords(set, &first);
        // Set 0 goes straight into the registers because the access register is set to 0 below;
        // sets 1 to 4 are banked under that register.
        if (set == 0)
            for (const auto& w : words.first)
                image->registers[w.first] = w.second;
        else
            vireo->setBankWords(uint16_t(access), uint16_t(set), first, words.second);
    }
    image->registers[uint16_t(access)] = 0;
    image->registers[uint16_t(select)] = 0;
    // Or-ed in, so functions already selected stay selected.
    image->registers[uint16_t(functions)] |= kPressureFunctions;
    image->registers[uint16_t(mode)] = 5;
    image->behaviour = std::make_shared<PressureBehaviour>(vireo,
                                                           std::vector<uint16_t>{uint16_t(access), uint16_t(select)});
    return true;
}

PressureDriver::PressureDriver(InstrumentSimulator& simulator) : m_simulator(simulator) {}

// Without a pressure, set-point or control mode register the instrument is silently not driven;
// scale and valve load are optional and stay -1.
void PressureDriver::add(const DbInstrument& instrument, uint8_t address)
{
    Controlled c;
    c.address = address;
    c.pressure = registerOf(instrument, kPressure);
    c.setpoint = registerOf(instrument, kSetpoint);
    c.scaleMax = registerOf(instrument, kScaleMax);
    c.scaleMin = registerOf(instrument, kScaleMin);
    c.controlMode = registerOf(instrument, kControlMode);
    c.valveLoad = registerOf(instrument, kValveLoad);
    if (c.pressure < 0 || c.setpoint < 0 || c.controlMode < 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controlled.push_back(c);
}

float PressureDriver::readFloat(uint8_t address, int reg) const { return floatInRegisters(m_simulator, address, reg); }

void PressureDriver::writeFloat(uint8_t address, int reg, float value)
{
    // The high word goes first: 1.0 is 0x3F800000, written as 0x3F80, 0x0000.
    uint32_t u;
    std::memcpy(&u, &value, 4);
    m_simulator.setRegisters(address, static_cast<uint16_t>(reg), {uint16_t(u >> 16), uint16_t(u & 0xFFFF)});
}

void PressureDriver::step(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Controlled& c : m_controlled) {
        if (!m_simulator.hasSlave(c.address))
            continue;
        const uint16_t mode = m_simulator.registerValue(c.address, uint16_t(c.controlMode));
        if (mode != 5 && mode != 6)
            continue;
        float target = readFloat(c.address, c.setpoint);
        if (c.scaleMax >= 0 && c.scaleMin >= 0) {
            const float low = readFloat(c.address, c.scaleMin);
            const float high = readFloat(c.address, c.scaleMax);
            // An empty or reversed scale leaves the set-point unclamped.
            if (low < high)
                target = std::fmin(std::fmax(target, low), high);
        }
        const float now = readFloat(c.address, c.pressure);
        // The remaining gap shrinks by exp(-seconds), so two half-second steps match one of a
        // second apart from rounding: from 0 towards 100, one second gives about 63.2.
        const float next = float(target + (now - target) * std::exp(-seconds));
        writeFloat(c.address, c.pressure, next);
        // 30 at the set-point, rising by 50 per unit of remaining gap and capped at 100 from a gap
        // of 1.4.
        if (c.valveLoad >= 0)
            writeFloat(c.address, c.valveLoad, float(std::fmin(100.0, 30.0 + 50.0 * std::fabs(target - next))));
    }
}

} // namespace sim
