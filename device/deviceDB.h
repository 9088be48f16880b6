#pragma once
// The device database: for every device kind and firmware version the Modbus registers of the
// instrument. CDeviceDB reads Resources/DeviceDB.sqlite below the program folder and writes what it
// reads for a version as that version's register file (Resources/DevicesConfig/Devices<version>.xml),
// which later loads of the version read instead (CRegisterSetLoader).
//
// The statements run with bound values: the version and register names never become part of the SQL.

#include "registerSet.h"

#include <QList>
#include <QString>
#include <QStringList>

// A register with the value a simulated instrument starts with (empty: zero).
struct TRegisterDefinition {
    TRegisterSetMb reg;
    QString defaultValue;
};

class CDeviceDB
{
public:
    // programFolder: the folder below which Resources/ lies, with or without a trailing '/';
    // empty: the program folder.
    explicit CDeviceDB(const QString &programFolder = QString());
    virtual ~CDeviceDB();
    CDeviceDB(const CDeviceDB &) = delete;
    CDeviceDB &operator=(const CDeviceDB &) = delete;

    // Connects unless connected; a failure is thrown as CExceptions (texts 482 and 483).
    bool open();
    // Connects to the database file; a missing or unreadable file is thrown as CExceptions (texts
    // 484 and 485). Returns whether the connection is open.
    bool connect();
    bool close();
    bool isOpened() const { return m_opened; }

    // Fills names with the register names of the version's device and returns the device id as text
    // (the version's part before the first '.' when the version is not in the table Firmware). Closes
    // the connection at the end.
    QString getKeyNames(const QString &version, QStringList &names);

    // The fixed table of register counts by cast type (18 rows); the database is not asked.
    static t_mapCastSet getCastSetModbus();

    // Fills record from the first register of that name of the device number and appends the register
    // to the register file being written. A name without a register is reported in a message box and
    // changes nothing; the result tells which happened.
    bool getRegisterSetModbus(const QString &registerName, const QString &deviceNumber, TRegisterSetMb *record,
                              const QString &version);

    // Drops the registers written so far, so that the destructor writes no register file (a load that
    // failed half-way must not leave a half register map as the cache of its version).
    void abandonRegisterFile();
    int registerNumber() const { return m_registerNumber; }

    // For the simulator and tools: every register of the version's device with its start value, in
    // the database's row order.
    QList<TRegisterDefinition> getRegisterDefinitions(const QString &version);
    // Every firmware version of the table Firmware, in its row order.
    QStringList getFirmwareVersions();

    // Resources/DeviceDB.sqlite below the program folder.
    static QString databaseFileName(const QString &programFolder = QString());
    // Resources/DevicesConfig/Devices<version>.xml below the program folder.
    static QString registerFileName(const QString &version, const QString &programFolder = QString());
    // A version text that may become part of a file name: letters, digits, '.', '-', '_', not
    // beginning with '.'. Versions read from instruments always are; anything else gets no file.
    static bool isFileSafeVersion(const QString &version);
    // Firmware versions compared numerically part by part; <0, 0 or >0.
    static int compareVersions(const QString &a, const QString &b);

private:
    QString deviceIdOfVersion(const QString &version);
    void ensureConnected();
    [[noreturn]] void throwQueryError(const class QSqlQuery &query, int line) const;

    QString m_programFolder;
    QString m_connectionName;
    bool m_opened = false;
    QStringList m_lines; // the register file being written, one item per register
    int m_registerNumber = 0;
    QString m_version;
    bool m_headerWritten = false;
};
