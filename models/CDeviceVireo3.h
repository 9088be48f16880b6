#pragma once
// A Vireo instrument of firmware generation 3. It has no parameter store in front of the bus, keeps
// five lookup tables of 298 registers each (the selected one addressed by an offset), answers a few
// parameters itself, and stores its flow table as 129 floats.

#include "CDeviceVireo.h"

class CDeviceVireo3 : public CDeviceVireo
{
public:
    // Online: reads the firmware word at register 33, loads its register map, reads the serial
    // number, unlocks the instrument and finds its active lookup table.
    CDeviceVireo3(int modbusAddress, CInterfaceSettings *settings, bool offline);

    bool setValueAsString(enumOrderID id, const QString &value, bool report) override;
    bool setValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report) override;
    bool writeValue(enumOrderID id, const QString &value, bool report) override;
    bool writeValueAtAddress(const QString &value, quint16 address, enumCastType castType, bool report) override;
    bool softReset() override;

    void showMultiSample() override;
    bool isFunctionSelected(int function) override;
    int getValueAsInt(enumOrderID id, bool report) override;
    void syncLutAccess() override;
    QString getValueAsString(enumOrderID id, bool report) override;
    QString getValueAtAddress(quint16 address, enumCastType castType, bool report) override;
    QString readValueFromDevice(enumOrderID id) override;
    QStringList getValueList(enumOrderID id, bool report) override;

    TLutValues sendLUT(enumOrderID id, int table) override;
    void receiveLUT(enumOrderID id, TLutValues *values, int table) override;
    void receiveLUTFromString(enumOrderID id, const QString &text, int table) override;
    void setPIDSets(const TPidSets &sets) override;

    unsigned getWriteDelay(enumOrderID id) override;
    // Also the parameters it answers itself (SensorId, the fixed "1" values, GasName from Gas ...).
    bool answersRead(enumOrderID id) const override;

    // The stored table (1 to 4) whose identifier equals the active table's; 0 when none does.
    virtual int readLookupIdents();

    int getSelectedLut() const { return selectedLut; }

    static const TVireoGeneration &generationTable();
    static constexpr int kTableSpacing = 298; // registers from one lookup table to the next
};
