/*
 * Runs reads and writes of the device base either against a Modbus instrument or against plain
 * maps in memory. In TestModbusDevice a read looks in the parameter dump first and goes to the
 * instrument when that yields nothing, while a write takes its function code from the register
 * count of the id. RecordingDevice answers from a map that the test fills beforehand and keeps ids
 * and values in call order for checking afterwards. The public data members are what the tests set
 * and inspect.
 */
#pragma once
// A concrete device for the tests of the device base: it reads and writes the way the Vireo models do
// (through the base's Modbus road, with its own protocol object), so that the base's operations run
// against the instrument simulator; and a device without port that records what is written to it.

#include "CModbus.h"
#include "GlobalFunctions.h"
#include "TDocParamDump.h"
#include "deviceNew.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <memory>

namespace devicetest {

class TestModbusDevice : public CDeviceNew
{
public:
    // The base works through the raw pointers modbus and protocol, and both point at the one
    // object that m_modbus owns. The callback captures this, which holds because that object dies
    // with the device.
    TestModbusDevice(int address, CInterfaceSettings *settings) : CDeviceNew(address, settings)
    {
        modbusAddress = address;
        m_modbus = std::make_unique<CModbus>([this](int orderId) { return getCastType(enumOrderID(orderId)); });
        modbus = m_modbus.get();
        protocol = m_modbus.get();
        deviceType = enumDeviceType::Vireo4;
    }
    ~TestModbusDevice() override
    {
        // m_modbus is destroyed after this body but before the base destructor runs, so the raw
        // pointers are cleared here and the base cannot meet dangling ones.
        modbus = nullptr;
        protocol = nullptr;
    }

    QList<int> liveIds = {20, 22, 25, 26}; // always read from the instrument
    // Counts the instrument reads made by getValueAsString; block reads through modbusRead and
    // direct calls of readParameter do not add to it.
    int reads = 0;

    bool changeModbusAddress(int address) override
    {
        // The write has to go out while the device still uses the old address, since that is where
        // the instrument listens until it has taken the new one.
        const bool ok = writeValue(OID_ModbusAddress, QString::number(address), kReport);
        setModbusAddress(address);
        return ok;
    }
    bool setValueAsString(enumOrderID id, const QString &value, bool report) override
    {
        // Both forms of the value are handed over, the text as given and the one converted for the
        // instrument.
        return storeAndWrite(id, value, convertBeforeWrite(id, value), functionCodeOf(id), report, false, 20);
    }
    bool setValueAsFloat(enumOrderID id, double value, bool report) override
    {
        return setValueAsString(id, formatSignificant(value), report);
    }
    void showMultiSample() override {}
    bool isFunctionSelected(int function) override { return function == 2; }
    int getValueAsInt(enumOrderID id, bool report) override { return strToInt(getValueAsString(id, report)); }
    double getValueAsFloat(enumOrderID id, bool report) override { return strToDouble(getValueAsString(id, report)); }
    QString getValueAsString(enumOrderID id, bool) override
    {
        QString text;
        // Live ids and the serial number skip the dump, as does a device without one; text then
        // stays empty.
        if (!liveIds.contains(int(id)) && id != OID_SerialNumber && paramDump)
            text = paramDump->GetValue(int(id));
        // An empty text means either that the dump was skipped or that it had no value, and both
        // lead to a read.
        if (text.isEmpty()) {
            ++reads;
            text = CDeviceNew::readParameter(id, TExchangeChecks::answer);
        }
        return text;
    }
    QStringList getValueList(enumOrderID id, bool) override { return modbusRead(id); }
    // The read of a parameter's whole register block, as the Vireo models read it.
    QStringList modbusRead(enumOrderID id)
    {
        // The qualification is needed because the one-argument overload hides the base's
        // modbusRead.
        return CDeviceNew::modbusRead(getRegisterAddress(id), getRegisterCount(id), getCastType(id),
                                      TExchangeChecks::answer, 20);
    }
    TLutValues sendLUT(enumOrderID id, int) override
    {
        TLutValues lut;
        const QStringList values = modbusRead(id);
        // A shorter answer leaves the remaining entries as TLutValues initialised them; values
        // beyond 256 are ignored.
        for (int i = 0; i < 256 && i < values.size(); ++i)
            lut.values[i] = float(strToDouble(values.at(i)));
        lut.format = 4;
        return lut;
    }
    bool writeValue(enumOrderID id, const QString &value, bool report) override
    {
        // Sends the text without convertBeforeWrite, unlike setValueAsString.
        return modbusWrite(functionCodeOf(id), getRegisterAddress(id), getRegisterCount(id), {value}, getCastType(id),
                           checksIf(report), 20, 20);
    }
    bool writeValueAtAddress(const QString &, quint16, enumCastType, bool) override { return false; }
    void receiveLUT(enumOrderID, TLutValues *, int) override {}
    bool softReset() override { return true; }
    enumDeviceType getTypeNumber() override { return enumDeviceType::Vireo4; }

    // the protected road, for the tests
    using CDeviceNew::modbusWrite;
    QString readParameter(enumOrderID id) { return CDeviceNew::readParameter(id, TExchangeChecks::answer); }

private:
    // Modbus function 6 writes a single register and 16 writes several, so a value of two
    // registers goes out with 16.
    quint8 functionCodeOf(enumOrderID id) const { return getRegisterCount(id) == 1 ? 6 : 16; }

    std::unique_ptr<CModbus> m_modbus;
};

// No port; answers reads from a table and records every write.
class RecordingDevice : public CDeviceNew
{
public:
    RecordingDevice() : CDeviceNew() {}

    // An id missing here is answered with an empty string, which the numeric getters turn into 0.
    QMap<int, QString> answers;
    QList<int> readIds;
    QList<QPair<int, QString>> writes;
    bool lastWriteReport = true;

    bool changeModbusAddress(int) override { return false; }
    bool setValueAsString(enumOrderID id, const QString &value, bool report) override
    {
        writes.append({int(id), value});
        lastWriteReport = report;
        return true;
    }
    bool setValueAsFloat(enumOrderID id, double value, bool report) override
    {
        // QString::number keeps six significant digits by default, so 0.1234567 is recorded as
        // "0.123457".
        return setValueAsString(id, QString::number(value), report);
    }
    void showMultiSample() override {}
    bool isFunctionSelected(int) override { return false; }
    int getValueAsInt(enumOrderID id, bool report) override { return getValueAsString(id, report).toInt(); }
    double getValueAsFloat(enumOrderID id, bool report) override { return getValueAsString(id, report).toDouble(); }
    QString getValueAsString(enumOrderID id, bool) override
    {
        // Noted before the lookup, so ids without an answer show up as well.
        readIds.append(int(id));
        return answers.value(int(id));
    }
    QStringList getValueList(enumOrderID, bool) override { return {}; }
    TLutValues sendLUT(enumOrderID, int table) override
    {
        TLutValues lut;
        // A ramp in steps of 0.25 shifted by the table number: table 1 runs from 1.0 to 64.75, so
        // tables can be told apart by their values.
        for (int i = 0; i < 256; ++i)
            lut.values[i] = float(i) / 4.0f + float(table);
        lut.format = 4;
        return lut;
    }
    // Refuses and records nothing; writes holds what came through setValueAsString and
    // setValueAsFloat.
    bool writeValue(enumOrderID, const QString &, bool) override { return false; }
    bool writeValueAtAddress(const QString &, quint16, enumCastType, bool) override { return false; }
    void receiveLUT(enumOrderID, TLutValues *, int) override {}
    bool softReset() override { return true; }
    enumDeviceType getTypeNumber() override { return enumDeviceType::ExternalReference; }
};

} // namespace devicetest
