#pragma once
// Builds the device database (DeviceDB.sqlite) from the readable register tables in device/data.
// The build runs it through the program deviceDBGen; tests use it to make databases of their own.
//
// Source tables (UTF-8, ';'-separated, lines beginning with '#' are comments, first other line is the
// header): devices.csv (ID;Name;Tabelle), firmware.csv (Firmware;Geraet), datentypen.csv (ID;Name) and
// one register table per device kind (Keyname;OrderID;Adresse;Quantity;Datentyp;CompareRelevant;
// ReadOnly;Vorgabe;AbFirmware).
//
// A firmware version whose kind has registers that start at a later version gets a device row of its
// own (kind * 100 + n) listing only the registers it has; the register rows themselves stay those of
// the kind, because the register query looks them up by the version's major digit.

#include <QList>
#include <QString>
#include <QStringList>

struct TRegisterSourceRow {
    QString keyname;
    int orderId = 0;
    int address = 0;
    int quantity = 0;
    int castType = 0;
    bool compareRelevant = false;
    bool readOnly = false;
    QString defaultValue;  // what a simulated instrument starts with; empty: zero
    QString sinceFirmware; // first firmware version with this register; empty: all
};

struct TDeviceKindSource {
    int id = 0;
    QString name;
    QString table;
    QList<TRegisterSourceRow> registers;
};

struct TFirmwareSource {
    QString version;
    int kind = 0;
};

struct TCastTypeSource {
    int id = 0;
    QString name;
};

class CDeviceDBBuilder
{
public:
    // Reads devices.csv, firmware.csv, datentypen.csv and the register tables they name from folder.
    // False with a message naming the file and line at the first fault.
    bool loadFolder(const QString &folder, QString *error);

    // Writes the database to path: built in a temporary file beside it that replaces the old file only
    // when complete. False with a message on failure.
    bool write(const QString &path, QString *error) const;

    const QList<TDeviceKindSource> &kinds() const { return m_kinds; }
    const QList<TFirmwareSource> &firmware() const { return m_firmware; }
    QList<TDeviceKindSource> &kinds() { return m_kinds; }
    QList<TFirmwareSource> &firmware() { return m_firmware; }
    QList<TCastTypeSource> &castTypes() { return m_castTypes; }

    // Firmware versions compared numerically part by part ("4.10.00" > "4.3.06"); <0, 0 or >0.
    static int compareVersions(const QString &a, const QString &b);

private:
    bool check(QString *error) const;

    QList<TDeviceKindSource> m_kinds;
    QList<TFirmwareSource> m_firmware;
    QList<TCastTypeSource> m_castTypes;
};
