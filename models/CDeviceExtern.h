#pragma once
// The external reference instrument as a device: its one real operation is its measured value as
// text, which the instrument's own window supplies. It has no port, no register map and no parameter
// store; every other operation is refused with a plain text (CRefusal). The device container makes
// at most one, outside its device list.

#include "deviceNew.h"

#include <functional>
#include <memory>

class CInstrumentForm;

// What the device needs of the program: the window that plays the instrument (made with the
// language code and the configuration file name), the configuration file setting (read at every
// value request), and keeping a new file name in the settings (which writes the settings file).
struct TExternHost {
    std::function<std::unique_ptr<CInstrumentForm>(const QString& language, const QString& fileName)> makeForm;
    std::function<QString()> referenceFile;
    std::function<void(const QString& fileName)> keepReferenceFile;
};

class CDeviceExtern : public CDeviceNew
{
public:
    // The program's wiring sets the host once at start.
    static void setHost(TExternHost host);
    static const TExternHost& host();

    // Opens the instrument window. Without a window maker the construction is refused (CRefusal).
    CDeviceExtern();
    // Keeps the name (without folder) of the file open in the window as the configuration file of
    // the next run, then closes the window.
    ~CDeviceExtern() override;

    void setModbusAddress(int address) override;
    bool changeModbusAddress(int address) override;
    bool setValueAsString(enumOrderID id, const QString& value, bool report) override;
    bool setValueAtAddress(const QString& value, quint16 address, enumCastType castType, bool report) override;
    bool setValueAsFloat(enumOrderID id, double value, bool report) override;
    void showMultiSample() override;
    bool isFunctionSelected(int function) override;
    int getValueAsInt(enumOrderID id, bool report) override;
    double getValueAsFloat(enumOrderID id, bool report) override;
    void syncLutAccess() override;
    // The instrument's value; id and flag do not matter. A failure of the instrument blinks its
    // window, shows a message and is thrown on as the instrument's int. On another thread than the
    // GUI's the window is asked in the GUI thread while the caller waits.
    QString getValueAsString(enumOrderID id, bool report) override;
    QString getValueAtAddress(quint16 address, enumCastType castType, bool report) override;
    QString readValueFromDevice(enumOrderID id) override;
    QStringList getValueList(enumOrderID id, bool report) override;
    void saveSettings() override;
    TLutValues sendLUT(enumOrderID id, int table) override;
    bool writeValue(enumOrderID id, const QString& value, bool report) override;
    bool writeValueAtAddress(const QString& value, quint16 address, enumCastType castType, bool report) override;
    void receiveLUT(enumOrderID id, TLutValues* values, int table) override;
    void receiveLUTFromString(enumOrderID id, const QString& text, int table) override;
    void setPIDSets(const TPidSets& sets) override;
    bool softReset() override;
    enumDeviceType getTypeNumber() override;
    bool unlock() override;
    void extraOperation1();
    void extraOperation2();

    CInstrumentForm* form() const { return m_form.get(); }

private:
    QString readValue();
    std::unique_ptr<CInstrumentForm> m_form;
};
