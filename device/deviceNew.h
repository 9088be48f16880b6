#pragma once
// The base of every device object: one object stands for one instrument on one serial port. It owns
// the port object, the register map of the instrument's firmware and the parameter store in which the
// values read and written are kept, and declares the operations through which pages, loggers, dialogs
// and tools read and write the instrument. The device models (Vireo 3 to 6, Ostra 2, the external
// reference instrument) derive from it and give the pure operations their bodies.

#include "CException.h"
#include "enumCastType.h"
#include "enumDeviceType.h"
#include "enumOrderID.h"
#include "registerSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

#include <functional>
#include <memory>
#include <thread>

class QThread;
class CInterface;
class CInterfaceSettings;
class CPortFactory;
class CModbus;
class CProtocol;
struct TModbusAnswer;
enum class TExchangeChecks;
class TDocParamDump;

// Register blocks of the Vireo series that getValueList reads whole (nine values each) and the
// catalogue has no names for: the live values the polling shows, which are also the first of the two
// multi-sample lists, and the second multi-sample list.
constexpr enumOrderID kLiveValueBlock = enumOrderID(503);
constexpr enumOrderID kMultiSampleBlock = enumOrderID(504);

// One lookup table as the device operations exchange it.
struct TLutValues {
    float values[256] = {};
    qint32 format = 0; // 2 Ostra layout, 3 Vireo3 layout, 4/5/6 the one layout of Vireo4 to 6
};
typedef TLutValues TLutRecord;

// The controller's PID parameter sets: Kp, Kd, Ki and N of the flow controller's sets 0 to 4 (sets
// 0 to 4) and of the pressure controller's sets 0 to 4 (sets 5 to 9).
struct TPidSets {
    float sets[10][4] = {};
};

// How one checked read or write of a parameter ended (readChecked, writeChecked).
struct TReadResult {
    enum class Outcome {
        Answered, // read: value holds the answer; write: the instrument took the value
        Refused,  // the instrument refused (an exception answer: code; an Ostra "Error n": text)
        NoAnswer, // no answer, or one garbled or incomplete
        PortLost  // the port was lost (errorNumber 10000 or 10002)
    };
    QString value; // the read's text; empty unless answered
    Outcome outcome = Outcome::Answered;
    quint8 code = 0;     // Refused: the exception code of a Modbus refusal (0 when the answer had none)
    int errorNumber = 0; // PortLost
    QString text;        // Refused, NoAnswer: what the exchange said, when it said something
    bool answered() const { return outcome == Outcome::Answered; }
};

// A read that brought no value: the instrument refused it (an exception answer, an Ostra "Error n"),
// gave no answer, or one garbled or short. Every read of a device object throws it in place of a value
// (getValueAsString and the reads built on it: getValueAsInt, getValueAsFloat, getSerialNumber(true),
// getTypeCode, isFunctionSelected; getValueAtAddress, readValueFromDevice, getValueList), also for a
// parameter that the instrument's register map lacks; a lost port is thrown as CPortLost instead. It is
// a CRefusal whose text names the parameter and how the read ended, so that whoever shows the failure
// shows that; readChecked and checkedRead hand it back as a TReadResult instead.
class CReadFailed : public CRefusal
{
public:
    CReadFailed(int id, TReadResult::Outcome outcome, quint8 code = 0, const QString &detail = QString());
    int id() const { return m_id; }
    TReadResult::Outcome outcome() const { return m_outcome; }
    quint8 code() const { return m_code; }
    QString detail() const { return m_detail; }

private:
    int m_id;
    TReadResult::Outcome m_outcome;
    quint8 m_code;
    QString m_detail;
};

// The report flag of the reads and writes below, which they hand to the port. Set, a send the line
// did not take whole is thrown and a missing or short answer counts toward the lost port; cleared, a
// failed exchange only gives no value (a read) or false (a write).
constexpr bool kReport = true;
constexpr bool kNoReport = false;

// Threads: a device object is used on one thread, its owner, for every exchange on its line (the
// Modbus road, the Ostra road) and every use of its parameter store. While the bus thread runs it owns
// every device handed to it (each one the device container lists), so the GUI and the engines work
// from what the bus reports and hand their reads and writes to it as jobs. A device not handed to a
// bus belongs to the thread that made it; a listed device while no bus runs to the thread that runs
// the program's machine without one. The check below is on in debug builds and in the tests: a use
// from a thread other than the owner ends the program with a message naming the operation and both
// threads, so a read that slipped onto the GUI thread fails the first test that runs it.
class CDeviceNew
{
public:
    // The full constructor: makes the port object of the settings (a CSerial for the Modbus protocol,
    // the Ostra port for protocol 0), which opens its port at once, and the parameter store bound to
    // this device. The address is not stored (the models store it). A failure while the port object
    // is made is thrown as the plain text "Error while initiating Interface" (CRefusal); a port that
    // cannot be opened only sets hasPortError.
    CDeviceNew(int modbusAddress, CInterfaceSettings *settings);
    // For the external reference instrument: no port, no parameter store.
    CDeviceNew();
    CDeviceNew(const CDeviceNew &) = delete;
    CDeviceNew &operator=(const CDeviceNew &) = delete;

    // --- virtual operations, in the order every device class keeps ---
    virtual void setModbusAddress(int address);
    virtual bool changeModbusAddress(int address) = 0;
    virtual bool setValueAsString(enumOrderID id, const QString &value, bool report) = 0;
    // Raw write by register address (register tool); the base sends nothing and answers false.
    virtual bool setValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report);
    virtual bool setValueAsFloat(enumOrderID id, double value, bool report) = 0;
    // The firmware version text of parameter 18's word: "%d.%d.%02d" of bits 8-15, 4-7 and 0-3.
    virtual QString formatVersion(quint16 word);
    virtual void showMultiSample() = 0;
    virtual bool isFunctionSelected(int function) = 0;
    virtual int getValueAsInt(enumOrderID id, bool report) = 0;
    virtual double getValueAsFloat(enumOrderID id, bool report) = 0;
    // fromDevice: parameter 17 read through getValueAsString (a read without a value throws
    // CReadFailed); else the device's name.
    virtual QString getSerialNumber(bool fromDevice);
    // Sets the name; with toDevice also writes parameter 17.
    virtual void setSerialNumber(const QString &text, bool toDevice);
    // Parameters 31 and 32 joined as "ABC-DEFG-HIJK"; kept, and read again when reread is set (a read
    // without a value throws CReadFailed and keeps the code as it was).
    virtual QString getTypeCode(bool reread);
    virtual void syncLutAccess();
    // The smallest order id whose register has that address; 0 when none.
    virtual enumOrderID getOrderIdByAddress(quint16 address);
    // The main read: the value the instrument gave, or the one the parameter store holds where the
    // model keeps it; a read that brought no value throws CReadFailed (a lost port CPortLost). The
    // base has no instrument: it throws CReadFailed.
    virtual QString getValueAsString(enumOrderID id, bool report);
    virtual QString getValueAtAddress(quint16 address, enumCastType castType, bool report);
    virtual QString readValueFromDevice(enumOrderID id);
    virtual QStringList getValueList(enumOrderID id, bool report) = 0;
    // Saves the port's settings section; the models add the instrument's own section.
    virtual void saveSettings();
    virtual TLutValues sendLUT(enumOrderID id, int table) = 0;
    virtual bool writeValue(enumOrderID id, const QString &value, bool report) = 0;
    virtual bool writeValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report) = 0;
    virtual void receiveLUT(enumOrderID id, TLutValues *values, int table) = 0;
    // The text form of getLUTAsString written back as a table; the base does nothing.
    virtual void receiveLUTFromString(enumOrderID id, const QString &text, int table);
    virtual void setPIDSets(const TPidSets &sets);
    // No device class gives it a body; it answers false.
    virtual bool applyParamDump(const TDocParamDump &dump);
    // True when the instrument took the restart.
    virtual bool softReset() = 0;
    virtual ~CDeviceNew();
    // The model's own device type; no bus traffic.
    virtual enumDeviceType getTypeNumber() = 0;
    virtual int getVariant();
    // True when the instrument took the access code (the base has nothing to unlock: true).
    virtual bool unlock();
    virtual QString scaleToDisplay(const QString &text);
    virtual QString scaleToDevice(const QString &text);
    virtual QString convertBeforeWrite(enumOrderID id, const QString &text);
    virtual QString convertBeforeWriteAtAddress(quint16 address, const QString &text);
    virtual QString convertAfterRead(enumOrderID id, const QString &text);
    virtual QString convertAfterReadAtAddress(quint16 address, const QString &text);
    // Whether a write of the id reaches the instrument. A model that never sends some ids answers false
    // for them here (and from setValueAsString); whole parameter sets are restored without them, and a
    // single write the user asks for can be refused with a reason. No bus traffic.
    virtual bool takesWrite(enumOrderID id) const;
    // Whether a read of the id gives a value: the register map has it, or the model answers it
    // itself without a register of its own. No bus traffic.
    virtual bool answersRead(enumOrderID id) const;
    // Writes the eight temperature tables of the Ostra series (points in Ostra order, for the curve
    // parameters 229 to 236 in this order) into the instrument; every other device refuses (CRefusal).
    virtual void writeLUTBlocks(const float *const tables[8]);

    // --- checked reads and writes: the value and how the exchange ended, nothing thrown ---
    // getValueAsString with its outcome: a lost port, a refusal or a missing answer instead of the
    // thrown failure.
    TReadResult readChecked(enumOrderID id, bool report = kReport);
    // readValueFromDevice with its outcome: the instrument is asked, whatever the parameter store
    // holds (a read the user asks for, such as a whole parameter set).
    TReadResult readInstrumentChecked(enumOrderID id);
    // getLUTAsString with its outcome: one table's 256 values, read whole or failed.
    TReadResult readTableChecked(enumOrderID id, int table);
    // Any read of this device (one of its read operations) with its outcome: a throw, or a read of the
    // Modbus road that failed meanwhile, is no value.
    TReadResult checkedRead(const std::function<QString()> &read);
    // setValueAsString with its outcome (Answered: the instrument took it).
    TReadResult writeChecked(enumOrderID id, const QString &value, bool report = kReport);

    // --- register map ---
    // Loads the register map of a firmware version from its register file, or from the device
    // database when the file is missing (which then writes the file), and rebuilds the parameter
    // store with one empty entry per register. The GUI state is busy meanwhile. Failures of the
    // database or of the file pass to the caller; the GUI state is idle again either way.
    void loadRegisterSet(const QString &version);
    quint16 getRegisterAddress(enumOrderID id) const;          // 0 for an id without a register
    quint16 getRegisterCount(enumOrderID id) const;            // 0 for an id without a register
    enumCastType getCastType(enumOrderID id) const;            // 0 for an id without a register
    quint16 getCastRegisterCount(enumCastType castType) const; // from the cast table; 0 when unknown
    bool hasRegister(enumOrderID id) const;
    QList<TRegisterSetMb> getRegisterSets() const; // in order id order
    t_mapKeyID getKeyIdMap() const { return registerMaps.keyIdMap; }
    const TRegisterMaps &getRegisterMaps() const { return registerMaps; }
    QStringList getRegisterNames() const { return registerMaps.registerNames; }
    QStringList getRegisterIds() const { return registerMaps.registerIds; }
    int getMinHwNewUnitAdj() const { return registerMaps.minHwNewUnitAdj; }

    // --- identity and state ---
    QString getName() const { return name; }
    QString getSoftwareVersion() const { return softwareVersion; }
    int getModbusAddress() const { return modbusAddress; }
    enumDeviceType getDeviceType() const { return deviceType; }
    CInterface *getInterface() const { return port.get(); }
    CProtocol *getProtocol() const { return protocol; }
    const CInterfaceSettings *getInterfaceSettings() const;
    bool hasPortError() const { return portError; }
    TDocParamDump *getParamStore() const
    {
        checkOwner("CDeviceNew::getParamStore");
        return paramDump.get();
    }
    // The on/off and alarm flags are set by the bus thread's polling and read by the GUI.
    void setDeviceIsOn(bool on) { deviceIsOn = on; }
    bool getDeviceIsOn() const { return deviceIsOn; }
    void setAlarmActive(bool active) { alarmActive = active; }
    bool isAlarmActive() const { return alarmActive; }
    int getNegativeFlowCount() const { return negativeFlowCount; }
    void setNegativeFlowCount(int count) { negativeFlowCount = count; }
    int getThresholdCount() const { return thresholdCount; }
    void setThresholdCount(int count) { thresholdCount = count; }

    // --- parameter store ---
    // Every stored value becomes "-999999" (before a parameter set is written back); nothing
    // without a store.
    void clearParamStore();
    // Empties the stored values that depend on the selected lookup table or PID set (21, 27, 28, 29,
    // 34, 35, 52 to 85, 88), so that their next read goes to the instrument; nothing without a store.
    void invalidateCachedValues();
    // Empties the stored value of id, so that its next read asks the instrument; nothing without a
    // store.
    void forgetStoredValue(enumOrderID id);

    // --- lookup tables ---
    // sendLUT's 256 values, each as the shortest float text followed by ";".
    QString getLUTAsString(enumOrderID id, int table);
    // Converts the record in place to the layout of the target device kind (2, 3, or 4 to 6).
    static void convertLUT(TLutValues *lut, int target);

    // Where a device says that the program is busy (loading a register map, switching an Ostra
    // mode: CGuiState::STATE_BUSY) and idle again; the program's wiring hands it on to the state
    // that the main window shows. Without a handler the report goes nowhere.
    static void setBusyStateHandler(std::function<void(int state)> handler);
    static void reportBusyState(int state);
    // The factory that makes each device's port (the program's wiring sets it once at start). A
    // device made while there is none cannot talk: its construction is refused like a port object
    // that could not be made.
    static void setPortFactory(std::shared_ptr<const CPortFactory> factory);

    // --- the thread contract (see the class's comment) ---
    static void setThreadCheck(bool on);
    static bool threadCheckOn();
    // What a failed check does with its message; without a handler the program ends (qFatal). Tests
    // that show the check at work record the message instead.
    static void setThreadCheckFailure(std::function<void(const QString &message)> handler);
    // The bus worker's thread, from its start until it has ended: it owns the listed devices meanwhile.
    static void busThreadStarted(QThread *thread);
    static void busThreadEnded(QThread *thread);
    // Whether the calling thread is a running bus thread.
    static bool onBusThread();
    // The device container lists the device (it is the bus's from then on) and takes it back (the
    // calling thread owns it again).
    void handToBus();
    void takeFromBus();
    // The program is closing (the device container goes with the main window): the object ends its
    // dialogue with the instrument without telling the user, as no window is left to tell it in.
    void leaveWithProgram() { leavingWithProgram = true; }
    bool isLeavingWithProgram() const { return leavingWithProgram; }

    // --- the Modbus road: every register exchange of the Vireo models and of the bus search ---
    // One read of count registers at address (function code 3), the answer read waitMs after the
    // request. The decoded texts, or {"0"} when the answer was missing, garbled or refused, or the
    // address is 0 (no read has a broadcast form); good, when given, tells which: a caller that hands
    // the texts on as values checks it (failRead). Lost ports and other failures are thrown.
    QStringList modbusRead(quint16 address, quint16 count, enumCastType castType, TExchangeChecks checks,
                           unsigned waitMs, bool *good = nullptr);
    // Whether the instrument refused the road's last exchange (an exception answer), and its code
    // (0 when it was not refused).
    bool lastExchangeRefused() const { return m_lastRefused; }
    quint8 lastExceptionCode() const { return m_lastExceptionCode; }

protected:
    // Fails (see setThreadCheckFailure) when the check is on and the calling thread is not the
    // device's owner; operation names what was used.
    void checkOwner(const char *operation) const;
    // Throws the failure of the road's last read of id (refused with its code, or no answer).
    [[noreturn]] void failRead(int id) const;
    // Throws the failure of a read of id that the register map lacks: the instrument has no such
    // parameter.
    [[noreturn]] static void failMissing(int id);
    // Reads one parameter from the instrument: the first decoded text through convertAfterRead, a
    // wait of 20 ms, then kept in the parameter store (id 17 also becomes the name). A read that
    // failed throws CReadFailed; the store and the name are not touched then.
    QString readParameter(enumOrderID id, TExchangeChecks checks);
    // One write (function code 6 or 16) and its echo check, then a pause of afterMs. True when the
    // answer echoes the write. At slave address 0 (broadcast) no answer is waited for or counted,
    // and the write is not confirmed (false).
    bool modbusWrite(quint8 functionCode, quint16 address, quint16 count, const QStringList &values,
                     enumCastType castType, TExchangeChecks checks, unsigned waitMs, unsigned afterMs);
    // The store-aware write of setValueAsString: `value` goes to the instrument whatever the store
    // holds. Unless alwaysWrite (parameters the store does not keep), only a confirmed write is kept
    // (as `shown`, the text as the user sees it); one that fails or throws empties the entry, so that
    // the store never holds a value the instrument may not have and the next read asks it.
    bool storeAndWrite(enumOrderID id, const QString &shown, const QString &value, quint8 functionCode, bool report,
                       bool alwaysWrite, unsigned waitMs);
    // The Modbus protocol of the road, owned by the model that speaks it; null for the others.
    CModbus *modbus = nullptr;

    std::atomic<bool> deviceIsOn{false};
    QString name;
    QString softwareVersion;
    QString typeCode;
    TRegisterMaps registerMaps; // registerMap, castMap, keyIdMap, registerNames, registerIds
    int modbusAddress = 0;
    enumDeviceType deviceType = enumDeviceType::None;
    std::unique_ptr<TDocParamDump> paramDump;
    std::atomic<bool> alarmActive{false};
    int negativeFlowCount = 0;
    int thresholdCount = 0;
    bool portError = true;
    CProtocol *protocol = nullptr; // owned by the model

    std::unique_ptr<CInterface> port;
    int variant = 0;
    int selectedLut = 0; // the table the Vireo3 model addresses; unused by the others

private:
    // A write of count registers at address that covers a selector (LutAccess, LutSelect, PidAccess,
    // Press_PIDAccess) empties the stored values behind it.
    void forgetBehindSelectors(quint16 address, quint16 count);
    // After an exchange of the road: notes a refusal's code, and lets the instrument take the access
    // code when it refused for want of it (exception code 128).
    void afterExchange(const TModbusAnswer &answer);

    std::atomic<std::thread::id> m_maker{std::this_thread::get_id()};
    std::atomic<bool> m_onBus{false};
    quint8 m_lastExceptionCode = 0;
    bool m_lastRefused = false;
    bool m_unlocking = false;
    unsigned m_failedReads = 0;
    bool leavingWithProgram = false;
};
