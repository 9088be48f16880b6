#pragma once
// Vireo instruments for the simulator made from the device database the program reads: every
// register of a firmware version's map holds its start value from the database, the firmware version
// word, the bus address and the serial number are the instrument's own, and a driver keeps the live
// values moving (flow near the set-point, a running totaliser, a slightly drifting temperature), so
// that the program finds an instrument that answers every register it asks for.

#include "InstrumentSimulator.h"
#include "OstraSimulator.h"
#include "VireoBehaviour.h"
#include "deviceDB.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace sim {

// One instrument built from the database.
struct DbInstrument {
    QString version;    // firmware version, "4.4.12"
    int deviceKind = 0; // 3 to 6: the Vireo generation (the version's first digit)
    SlaveImage image;
    QList<TRegisterDefinition> registers; // the version's registers with their start values
};

// The register words of a value text coded as the cast type (high word first, texts as Latin-1
// zero-filled to the register count); false when the cast type has no single-value coding or the
// text is no value of it. Numbers are read with '.' as decimal mark.
bool encodeCastValue(enumCastType castType, const QString& value, int registerCount, std::vector<uint16_t>* words);

// The firmware version word of a "d.d.dd" text (the inverse of the program's version format);
// false for a text that has no such word.
bool versionWord(const QString& version, uint16_t* word);

// Builds the instrument of a firmware version at a bus address. programFolder: where
// Resources/DeviceDB.sqlite lies (empty: the program folder). serialNumber empty: the database's.
// False with *error filled when the version belongs to no Vireo generation or the database fails.
bool buildDbInstrument(const QString& programFolder, const QString& version, uint8_t address,
                       const QString& serialNumber, DbInstrument* instrument, QString* error = nullptr);

// The EEPROM image of an Ostra instrument of a firmware version: the simulator's factory image with
// every value of the version's memory map set to its start value from the database (numbers most
// significant byte first, texts zero-filled), the serial number given (empty: the database's) and a
// valid checksum. False with *error filled when the version is no Ostra version or the database fails.
bool buildOstraImage(const QString& programFolder, const QString& version, const QString& serialNumber,
                     std::vector<uint8_t>* image, QString* error = nullptr);

// The firmware versions of the database that a Vireo instrument can have, in the database's order.
QStringList vireoFirmwareVersions(const QString& programFolder, QString* error = nullptr);

// Gives the instrument what a Vireo does beyond its registers: the per-table registers ('#') banked
// behind LutAccess, the per-PID-set registers ('##') behind PidAccess and the pressure PID values
// behind Press_PIDAccess (generations 4 to 6); on generation 3 the six tables of 298 registers from
// the first per-table register on, each starting as a copy of the first; the unanswered soft reset
// and the bus-address register that moves the instrument after its answer. Returns the behaviour
// (also kept in the image).
std::shared_ptr<VireoBehaviour> addVireoBehaviour(DbInstrument* instrument);

// Instruments from command-line arguments "VERSION[@ADDRESS[:SERIAL]]" (address 1 when left out); a
// version of the database's Firmware table or any other "d.d.dd" of a Vireo generation. folder:
// where Resources/ lies (empty: the folder of the program file). False with *error on the first bad
// argument, on two instruments at one address, or when the database fails.
bool dbInstrumentsFromArguments(const std::string& folder, const std::vector<std::string>& arguments,
                                std::vector<DbInstrument>* instruments, std::string* error);

// Keeps the live values of instruments on a simulator moving.
class LiveValueDriver
{
public:
    explicit LiveValueDriver(InstrumentSimulator& simulator);
    ~LiveValueDriver();
    LiveValueDriver(const LiveValueDriver&) = delete;
    LiveValueDriver& operator=(const LiveValueDriver&) = delete;

    // Drives the live registers of an instrument that the simulator plays.
    void add(const DbInstrument& instrument);
    // Moves every instrument on by the given time: a controller's flow follows its set-point, a
    // meter's (an instrument whose function word lacks the controller bit) stays what was put on
    // its line, the totaliser adds the flow (per minute) over the time, the temperature drifts
    // around its start value.
    void step(double seconds);
    // Steps in a thread of its own every periodMs until stop.
    void start(int periodMs = 200);
    void stop();

private:
    struct Live {
        uint8_t address = 0; // the bus address it had when added
        // Found by its behaviour where it has one, so that it keeps moving after a change of its address.
        std::shared_ptr<SlaveBehaviour> behaviour;
        int flow = -1, setpoint = -1, temperature = -1, totaliser = -1, totaliserN = -1; // registers
        int functions = -1;                                                              // the function word's register
        float startTemperature = 20.0f;
        // The totals kept exactly; a register that no longer holds what was last written there was
        // written by the master (a totaliser reset), and counting goes on from its value.
        double totalValue = 0, totalNValue = 0;
        uint32_t totalWritten = 0, totalNWritten = 0;
        double phase = 0;
    };
    float readFloat(uint8_t address, int reg) const;
    void writeFloat(uint8_t address, int reg, float value);
    // Adds to a running total kept in a float register pair (see Live).
    void addToTotal(uint8_t address, int reg, double amount, double* total, uint32_t* written);

    InstrumentSimulator& m_simulator;
    std::mutex m_mutex;
    std::vector<Live> m_live;
    std::thread m_thread;
    std::condition_variable m_wake;
    bool m_stop = false;
};

// A float held in a register pair (high word first); 0 for a pair that is missing or holds no finite
// number.
float floatInRegisters(const InstrumentSimulator& simulator, uint8_t address, int reg);

} // namespace sim
