#pragma once
// An instrument of the Ostra series (generation 2). It speaks a text protocol of its own whose
// commands it echoes, and keeps its settings and eight lookup tables in an EEPROM image of 8192
// bytes: the whole image is read once at construction and decoded into the parameter store; single
// parameters are read and written byte by byte over the line; the flow comes from the instrument's
// flow ticks scaled by the divisor and decimals read at construction.

#include "deviceNew.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CInterface;
class CProtocolOstra;

// Order ids of Ostra parameters that the catalogue has no names for. The names of 237 and 608 to 611
// are the keys under which a lookup-table file keeps their values; 239, 240 and 242 are configuration
// values the program only reads, stores and writes back.
namespace OstraOrderID {
constexpr int kFlowDivisor = 98;
constexpr int kFlowUnitCode = 99;
constexpr int kFlowDecimals = 100;
constexpr int kLookupBlock0 = 229; // the eight lookup blocks follow each other: 229 to 236
constexpr int kTheorMaxFlow = 237;
constexpr int kZeroCut = 238;
constexpr int kConfig239 = 239;
constexpr int kConfig240 = 240;
constexpr int kChecksum = 241;
constexpr int kConfig242 = 242;
constexpr int kPractMaxFlow = 608;
constexpr int kFactor = 609;
constexpr int kStep = 610;
constexpr int kStdNorm = 611;
} // namespace OstraOrderID

// Where one mapped parameter lies in the EEPROM image.
struct TEepromEntry {
    enumOrderID orderId;
    enumCastType castType;
    int address;
};

class CDeviceOstra2 : public CDeviceNew
{
public:
    static constexpr int kImageSize = 8192;
    static constexpr int kLookupBlocks = 8;
    static constexpr int kLookupValues = 256;
    static constexpr int kChecksumAddress = 0x1044;
    static const QString kFirmware; // the register map every Ostra instrument is served with

    // Runs the start-up dialogue with the instrument; throws nothing of its own, failures of the
    // port pass out.
    CDeviceOstra2(int modbusAddress, CInterfaceSettings* settings);
    ~CDeviceOstra2() override;

    // --- operations of CDeviceNew ---
    void setModbusAddress(int address) override;    // refuses
    bool changeModbusAddress(int address) override; // refuses
    bool setValueAsString(enumOrderID id, const QString& value, bool report) override;
    bool setValueAtAddress(const QString& value, quint16 address, enumCastType castType, bool report) override;
    bool takesWrite(enumOrderID id) const override;
    bool setValueAsFloat(enumOrderID id, double value, bool report) override;
    void showMultiSample() override;                // refuses
    bool isFunctionSelected(int function) override; // false
    int getValueAsInt(enumOrderID id, bool report) override;
    double getValueAsFloat(enumOrderID id, bool report) override;
    QString getSerialNumber(bool fromDevice) override;
    QString getValueAsString(enumOrderID id, bool report) override;
    QString getValueAtAddress(quint16 address, enumCastType castType, bool report) override;
    QString readValueFromDevice(enumOrderID id) override;
    QStringList getValueList(enumOrderID id, bool report) override;
    void saveSettings() override;
    TLutValues sendLUT(enumOrderID id, int table) override;
    bool writeValue(enumOrderID id, const QString& value, bool report) override;
    bool writeValueAtAddress(const QString& value, quint16 address, enumCastType castType, bool report) override;
    void receiveLUT(enumOrderID id, TLutValues* values, int table) override;            // refuses
    void receiveLUTFromString(enumOrderID id, const QString& text, int table) override; // refuses
    bool softReset() override;                                                          // refuses
    enumDeviceType getTypeNumber() override;

    // --- the model's own ---
    virtual void reservedOperation();
    // False when the instrument refused the value or the field cannot hold it.
    virtual bool setValueAsInt(enumOrderID id, int value, bool report);
    // Erases the instrument's section of the settings file.
    virtual void eraseSettings();
    virtual void unimplementedOperation(); // refuses
    // Reads the EEPROM from 0 to lastAddress (hexadecimal) into destination and writes REEPROM.txt.
    // True when every byte came.
    virtual bool readEEPROM(uint8_t* destination, const QString& lastAddress);
    // Writes the source's bytes 0 to lastAddress (hexadecimal) into the EEPROM; false when the
    // instrument refused the command, the data phase failed or the instrument did not confirm it.
    virtual bool writeEEPROMBlock(const uint8_t* source, const QString& lastAddress);

    // SETMODE: 1 opens the instrument's service dialogue, 2 ends it (and tells the user). True when
    // the instrument echoed the command.
    bool setMode(int mode);
    // A value read byte by byte from EEPROM addresses address .. address + count - 1; "0" when
    // nothing could be decoded.
    QString readBytes(int address, int count, int castType, bool report);
    // The bytes of parameter id at its address; a byte that did not come or was refused throws
    // CReadFailed.
    QString readBytesOf(enumOrderID id, int count, bool report);
    // False when the instrument refused a byte; the bytes behind it are not sent.
    bool writeBytes(int address, const QString& value, int count, int castType, bool report);
    // The instrument's flow ticks as decimal text.
    QString readFlowTicks();
    // Reads the whole image and stores the mapped values in the parameter store; false, and nothing
    // stored, when the image did not come whole.
    bool loadImage();
    // Uploads eight lookup tables (table k into lookup block k; values 0 to 254, value 255 of each
    // block keeps the instrument's word) and then the checksum of the image. Throws when the image
    // cannot be read whole or the write fails; the checksum is written only after a complete write.
    void writeLUTBlocks(const float* const tables[kLookupBlocks]) override;
    QString getUnitText() const;

    // The 1 + byte sum modulo 65536 of the image bytes 0x0000 .. 0x1043.
    static quint16 checksumOf(const uint8_t* image);

    bool getModeFlag() const { return modeFlag; }
    qint16 getFlowDecimals() const { return flowDecimals; }
    qint16 getFlowUnitCode() const { return flowUnitCode; }
    qint16 getFlowDivisor() const { return flowDivisor; }
    const std::vector<TEepromEntry>& getEepromMap() const { return eepromMap; }

protected:
    bool setInterface();

private:
    CInterface& requirePort() const;
    void requireProtocol() const;
    QString readParameter(enumOrderID id, bool report);
    QString readFlow();
    QString flowText(double flow) const;

    qint16 flowDecimals = 0;
    qint16 flowUnitCode = 0;
    qint16 flowDivisor = 0;
    std::vector<TEepromEntry> eepromMap;
    bool modeFlag = false;
    // Speaks the instrument's protocol over the port from the start; it becomes the device's coder
    // (`protocol`) only once the instrument answered the handshake.
    std::unique_ptr<CProtocolOstra> ostraProtocol;
};
