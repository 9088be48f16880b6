#pragma once
// The line settings of one serial port, kept in the settings file in a section named after the port.

#include <QString>

#include <functional>

namespace platform {
class CIniFile;
}

class CInterfaceSettings
{
public:
    // An empty name takes the port chosen in the main window; then the port's section is read.
    explicit CInterfaceSettings(const QString& portName);
    CInterfaceSettings(const CInterfaceSettings& other) = default;
    CInterfaceSettings& operator=(const CInterfaceSettings& other) = default;

    void setInterfaceName(const QString& name);

    // Reads the port's section. A missing section gives the defaults when useDefaults is set and
    // leaves the fields alone otherwise; a missing key reads as its default. Throws CExceptions when
    // "interfaceType" or a block flag is not a number.
    bool load(const QString& portName, bool useDefaults);

    // Writes the eight keys in their fixed order and puts the file on disk; false when the file
    // could not be written (the settings file's lastError says why).
    bool save() const;

    // The device the port opens (key "Device" of its section); empty when none is configured.
    QString configuredDevice() const;

    // The settings file the port sections live in: the program's settings image.
    static platform::CIniFile* settingsFile();
    // Where an empty port name is taken from (the program's wiring: the main window's port choice);
    // without a provider the name stays empty.
    static void setChosenPortProvider(std::function<QString()> provider);

    QString interfaceName;
    qint32 interfaceType = 0; // 0: serial port
    quint32 baudRate = 9600;
    quint8 parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    quint8 stopBits = 2; // 0 one, 1 one and a half, 2 two
    quint8 byteSize = 8;
    qint32 protocol = 1;      // non-zero: Vireo series (Modbus RTU); 0: Ostra series
    bool sendBlock = true;    // a send writes the whole frame at once
    bool receiveBlock = true; // a receive reads the expected bytes at once

private:
    void setDefaults();
};
