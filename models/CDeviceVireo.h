#pragma once
// What the four Vireo generations share: Modbus RTU through a CModbus protocol object on the device's
// CSerial port, the parameter store in front of the bus, the access-code unlock and the device's
// section of the settings file. Generation 4 is the reference; generations 5 and 6 differ from it only
// in the lists of TVireoGeneration (and generation 6 in its conversions); generation 3 keeps paths of
// its own for most operations.

#include "CModbus.h"
#include "deviceNew.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// The lists and constants in which the Vireo generations differ, one table per generation.
struct TVireoGeneration {
    enumDeviceType deviceType;
    QString defaultFirmware;
    QString sourceFile;         // named in error records
    QSet<int> alwaysWritten;    // setValueAsString sends these without keeping them in the store
    QSet<int> liveParameters;   // getValueAsString reads these from the instrument on every call
    enumCastType tableCastType; // cast type of the lookup-table blocks
    qint32 lutFormat;           // format marker of a table read from the instrument
    int lastFunction;           // isFunctionSelected knows functions 2 to this one
};

class CDeviceVireo : public CDeviceNew
{
public:
    // The access code's setting: section "Programm", key "AccessCode"; without it the built-in value.
    static const quint32 kDefaultAccessCode;
    static quint32 accessCode();

    ~CDeviceVireo() override;

    // --- writes ---
    bool changeModbusAddress(int address) override;
    bool setValueAsString(enumOrderID id, const QString &value, bool report) override;
    bool setValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report) override;
    bool setValueAsFloat(enumOrderID id, double value, bool report) override;
    virtual bool setValueAsInt(enumOrderID id, int value, bool report);
    // Writes without reporting, whatever the caller asks.
    bool writeValue(enumOrderID id, const QString &value, bool unusedReport) override;
    bool writeValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report) override;
    // Generations 4 to 6 restart at once and answer nothing; an exception answer is a refusal.
    bool softReset() override;

    // --- reads ---
    void showMultiSample() override;
    bool isFunctionSelected(int function) override;
    int getValueAsInt(enumOrderID id, bool report) override;
    double getValueAsFloat(enumOrderID id, bool report) override;
    void syncLutAccess() override;
    // A read from the instrument always counts a missing answer toward the lost port, whatever the
    // caller asks.
    QString getValueAsString(enumOrderID id, bool unusedReport) override;
    QString getValueAtAddress(quint16 address, enumCastType castType, bool report) override;
    QString readValueFromDevice(enumOrderID id) override;
    QStringList getValueList(enumOrderID id, bool report) override;

    // --- lookup tables and PID sets ---
    TLutValues sendLUT(enumOrderID id, int table) override;
    void receiveLUT(enumOrderID id, TLutValues *values, int table) override;
    void receiveLUTFromString(enumOrderID id, const QString &text, int table) override;
    void setPIDSets(const TPidSets &sets) override;

    // --- identity and settings ---
    void saveSettings() override;
    enumDeviceType getTypeNumber() override;
    bool unlock() override;
    // Writes 1 to the soft-reset register; false when the instrument answers with an exception.
    bool sendReset(quint8 functionCode, quint16 count, unsigned waitMs);

    const TVireoGeneration &generation() const { return m_generation; }
    // The sleep between sending a write and reading its answer.
    virtual unsigned getWriteDelay(enumOrderID id);
    // The text that heads the error records of an operation on this instrument.
    QString deviceContext() const;

    // Function number to its bit of parameter 45.
    static int functionMask(int function);

protected:
    CDeviceVireo(int modbusAddress, CInterfaceSettings *settings, const TVireoGeneration &generation);
    // Generations 4 to 6: the firmware probe of an online object and the register map reload.
    void probeFirmware(bool offline);
    // Keeps the access code out of the traffic monitor.
    void maskAccessCode();

    // Parameter 20's cast type after a confirmed write of parameter 30.
    void applyFlowUnit(const QString &value);

    // Error handling of an operation, for use inside catch (...): a lost port is thrown on; an error
    // list gets a record with the context and is thrown on; a std::exception and anything else become
    // a new list. Never returns.
    [[noreturn]] void passOnError(const QString &context, int line) const;
    // The same with a lost port treated like anything else.
    [[noreturn]] void wrapAll(const QString &context, int line) const;
    // A lost port is thrown on, everything else becomes a new list: context followed by text 481.
    [[noreturn]] void replaceError(const QString &context, int line) const;

    QString className() const;
    TVireoGeneration m_generation;

private:
    // Selects the table that a table read or write addresses (0: the one in use); throws when the
    // instrument refuses the selection.
    void selectLutTable(int table);
    std::unique_ptr<CModbus> m_modbus;
};

// The lookup-table value text of a TLutValues entry, as the class library writes a float.
QString lutValueText(float value);
// Splits the text form of a table (values each followed by ';') into the entries of a record;
// zeroNan: "NAN", "-NaN" and empty value texts count as "0".
void parseLutText(const QString &text, TLutValues *record, bool zeroNan);
