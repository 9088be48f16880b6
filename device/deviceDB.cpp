/*
 * Reads register descriptions for a firmware version from the SQLite device database and, as a
 * by-product, writes them to an XML file. A version is first mapped to a device id, and that id
 * selects the registers. Each successful getRegisterSetModbus() adds an item to m_lines, and the
 * destructor writes the collected items as the register file of the version, unless
 * abandonRegisterFile() has dropped them. The methods share one named connection, which the
 * queries open on demand; m_opened records separately whether open() or connect() has been used.
 * Failed statements and a database that cannot be opened are reported as CExceptions.
 */
#include "deviceDB.h"

#include "AppPaths.h"
#include "CException.h"
#include "SLanguageManager.h"
#include "SaveFile.h"
#include "UiService.h"
#include "firmwareVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

namespace {

// These two names go into each exception as the place of origin, next to the line number.
const char *const CLASS_NAME = "CDeviceDB";
const char *const SOURCE_NAME = "deviceDB";

const QString DB_RELATIVE = QStringLiteral("Resources/DeviceDB.sqlite");

// The line numbers the error window shows for a database that cannot be opened: fixed numbers, so
// that a user's report names the same place in every version of the program.
constexpr int kOpenFailedLine = 57;
constexpr int kConnectFailedLine = 99;

// The three statements; values are bound, never pasted in.
const QString SQL_DEVICE_OF_VERSION = QStringLiteral("SELECT Devices.ID FROM Devices, Firmware "
                                                     "WHERE Firmware.Firmware = ? AND Devices.ID = FK_Mappedby");
// There is no ORDER BY here or in the statements below, so no order of the rows is promised; code
// that needs one must sort.
const QString SQL_KEYNAMES = QStringLiteral("SELECT Keyname FROM Keynames, Register, RegUsedByDev "
                                            "WHERE FK_Bus = 1 "
                                            "AND RegUsedByDev.FK_Device = ? "
                                            "AND FK_Register = Register.ID "
                                            "AND FK_Keyname  = Keynames.ID ");
const QString SQL_REGISTER = QStringLiteral(
    "SELECT Keyname, Datentypen.ID, Adresse, OrderID, Quantity, CompareRelevant, ReadOnly "
    "FROM Register, RegUsedByDev, Keynames, Datentypen "
    "WHERE RegUsedByDev.FK_Device = ? "
    "AND FK_Bus      = 1 "
    "AND Keyname     = ? "
    "AND FK_Keyname  = Keynames.ID "
    "AND FK_Datentyp = Datentypen.ID "
    "AND FK_Register = Register.ID ");
// The first seven columns are the same and in the same order as in SQL_REGISTER, because
// fillRecord() reads both by position. Vorgabe is added at the end, as column 7; a new column must
// go behind it.
const QString SQL_DEFINITIONS = QStringLiteral(
    "SELECT Keyname, Datentypen.ID, Adresse, OrderID, Quantity, CompareRelevant, "
    "ReadOnly, Vorgabe "
    "FROM Register, RegUsedByDev, Keynames, Datentypen "
    "WHERE RegUsedByDev.FK_Device = ? "
    "AND FK_Bus      = 1 "
    "AND FK_Keyname  = Keynames.ID "
    "AND FK_Datentyp = Datentypen.ID "
    "AND FK_Register = Register.ID ");

// An empty folder stands for the program's own folder. The slash at the end lets the callers
// append a relative path directly.
QString folderWithSlash(const QString &folder)
{
    QString f = folder.isEmpty() ? platform::programFolder() : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// A device id is a number; anything else matches no device (and is bound, so it cannot change the
// statement).
QVariant deviceIdValue(const QString &id)
{
    bool ok = false;
    const int n = id.toInt(&ok);
    return ok ? QVariant(n) : QVariant(id);
}
// (An empty id, from a version without a dot, matches no device: the list of names stays empty.)

// Columns 0 to 6 of the register statement: Keyname, Datentypen.ID, Adresse, OrderID, Quantity,
// CompareRelevant, ReadOnly.
void fillRecord(const QSqlQuery &query, TRegisterSetMb &record)
{
    // quint16 holds 0 to 65535, the range of addresses the builder accepts. The flags are compared
    // with the exact text Wahr; any other text, and NULL as well, counts as false.
    record.registerName = query.value(0).toString();
    record.castType = enumCastType(query.value(1).toInt());
    record.registerAddress = quint16(query.value(2).toInt());
    record.orderId = enumOrderID(query.value(3).toInt());
    record.registerCount = quint16(query.value(4).toInt());
    record.compareRelevant = query.value(5).toString() == QLatin1String("Wahr");
    record.readOnly = query.value(6).toString() == QLatin1String("Wahr");
}

// Replaces characters such as & and < by entities, so that a name containing them cannot break the
// XML.
QString xmlText(const QVariant &value) { return value.toString().toHtmlEscaped(); }

} // namespace

CDeviceDB::CDeviceDB(const QString &programFolder)
    : m_programFolder(folderWithSlash(programFolder)),
      m_connectionName(QStringLiteral("CDeviceDB_") + QUuid::createUuid().toString(QUuid::Id128))
{
    // Only registers the connection; the file is opened by the first connect(). The random name
    // gives each object a connection of its own, so closing one does not disturb another.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
}

CDeviceDB::~CDeviceDB()
{
    {
        // The handle must go out of scope before removeDatabase(), hence the block around it. The
        // argument false keeps database() from opening a closed connection merely to look at it.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);

    // Without a single register found there is nothing to save, and an existing file stays as it
    // is. The closing tag is added only here because no one knows earlier which register is the
    // last.
    if (m_registerNumber > 0) {
        m_lines.append(QStringLiteral("</DEVICE_KIND_FIRMWARE__") + m_version + QStringLiteral(">\n"));
        QString text;
        // An item already ends with a line feed and gets CRLF on top, so a blank line separates
        // the items in the file.
        for (const QString &item : m_lines)
            text += item + QStringLiteral("\r\n");
        const QString path = registerFileName(m_version, m_programFolder);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The file is only a cache of the database: a failed write is noted and the next load of the
        // version builds it again.
        QString error;
        if (!platform::saveWholeFile(path, text.toUtf8(), &error))
            qWarning("register file %s not written: %s", qPrintable(path), qPrintable(error));
    }
}

QString CDeviceDB::databaseFileName(const QString &programFolder)
{
    return folderWithSlash(programFolder) + DB_RELATIVE;
}

QString CDeviceDB::registerFileName(const QString &version, const QString &programFolder)
{
    return folderWithSlash(programFolder) + QStringLiteral("Resources/DevicesConfig/Devices") + version +
           QStringLiteral(".xml");
}

bool CDeviceDB::isFileSafeVersion(const QString &version)
{
    // Meant for a version that becomes part of a file name: "4.3.06" passes, while "../4" fails at
    // the leading dot and "4/3" at the slash. Only ASCII letters and digits count, not those of
    // other scripts.
    if (version.isEmpty() || version.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : version) {
        const ushort u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' ||
                        u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

int CDeviceDB::compareVersions(const QString &a, const QString &b) { return compareFirmwareVersions(a, b); }

bool CDeviceDB::open()
{
    // Once opened, this returns at once. If a query has opened the connection by itself, m_opened
    // is still false, and connect() then finds the connection open and just returns true.
    if (!m_opened) {
        try {
            m_opened = connect();
        } catch (...) {
            // Replaces whatever connect() threw, so callers of open() see number 57, while methods
            // that call connect() directly or through ensureConnected() let its own exception with
            // number 99 through.
            throw CExceptions(SLanguageManager::getText(482) + DB_RELATIVE + SLanguageManager::getText(483),
                              QString::fromLatin1(CLASS_NAME), QString::fromLatin1(SOURCE_NAME), kOpenFailedLine, 0);
        }
    }
    return m_opened;
}

bool CDeviceDB::connect()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // An open connection is kept as it is, and m_opened is not touched in that case.
    if (!db.isOpen()) {
        const QString fileName = databaseFileName(m_programFolder);
        // SQLite would make an empty database of a missing file: a missing file is an error here
        const QFileInfo info(fileName);
        bool connected = false;
        if (info.exists() && info.isFile()) {
            db.setDatabaseName(fileName);
            connected = db.open();
            if (connected) {
                // an unreadable or foreign file opens but cannot be queried
                QSqlQuery probe(db);
                connected = probe.exec(QStringLiteral("SELECT count(*) FROM Firmware"));
                if (!connected)
                    db.close();
            }
        }
        if (!connected) {
            // Cleared before the throw, so that a later open() tries again and does not trust an
            // old state.
            m_opened = false;
            throw CExceptions(SLanguageManager::getText(484) + fileName + SLanguageManager::getText(485),
                              QString::fromLatin1(CLASS_NAME), QString::fromLatin1(SOURCE_NAME), kConnectFailedLine, 0);
        }
        m_opened = true;
    }
    return db.isOpen();
}

bool CDeviceDB::close()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
    m_opened = false;
    return true;
}

// Needed because getKeyNames() closes the connection when it is done: a query that follows must
// open it again. If connect() throws, m_opened stays false as set there.
void CDeviceDB::ensureConnected()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen()) {
        // the statement opens the connection again; m_opened stays as it is
        const bool wasOpened = m_opened;
        connect();
        m_opened = wasOpened;
    }
}

// line is the place of the failed exec(), passed by the caller as __LINE__; unlike the two numbers
// for opening, it moves when the source changes.
void CDeviceDB::throwQueryError(const QSqlQuery &query, int line) const
{
    throw CExceptions(query.lastError().text() + QStringLiteral(" (") + query.lastQuery() + QLatin1Char(')'),
                      QString::fromLatin1(CLASS_NAME), QString::fromLatin1(SOURCE_NAME), line, 0);
}

QString CDeviceDB::deviceIdOfVersion(const QString &version)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(SQL_DEVICE_OF_VERSION);
    query.addBindValue(version);
    if (!query.exec())
        throwQueryError(query, __LINE__);
    QString id;
    bool found = false;
    while (query.next()) {
        id = query.value(0).toString(); // the last row counts
        found = true;
    }
    // A version the Firmware table does not know falls back to the part before the first dot:
    // "4.3.06" gives "4", which selects the full register list of kind 4. A known version that
    // lacks registers gives its subset device instead, for instance "401".
    if (!found) {
        const int dot = version.indexOf(QLatin1Char('.'));
        id = dot < 0 ? QString() : version.left(dot);
    }
    return id;
}

// Returns the device id the names belong to, in the form getRegisterSetModbus() takes as
// deviceNumber. names is cleared only after the statement has succeeded, so a failure leaves the
// caller's list as it was.
QString CDeviceDB::getKeyNames(const QString &version, QStringList &names)
{
    connect();
    const QString id = deviceIdOfVersion(version);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(SQL_KEYNAMES);
    query.addBindValue(deviceIdValue(id));
    if (!query.exec())
        throwQueryError(query, __LINE__);
    names.clear();
    while (query.next())
        names.append(query.value(0).toString());
    query.finish();
    // The query is finished and replaced by an empty one first, so that no statement still holds
    // the connection when close() runs. Afterwards both the connection and m_opened are closed.
    query = QSqlQuery();
    close();
    return id;
}

// Built from a fixed table without asking the database; type 7, for example, gets a count of 256.
// The keys are the same enumCastType values fillRecord() makes from Datentypen.ID, so a data type
// added to the database does not appear here by itself.
t_mapCastSet CDeviceDB::getCastSetModbus()
{
    static const struct {
        int castType;
        quint16 count;
    } rows[] = {{1, 2},   {2, 1},   {3, 1},  {4, 2},   {5, 2},   {6, 1},   {7, 256}, {8, 4},   {9, 8},
                {10, 16}, {11, 25}, {12, 7}, {13, 15}, {14, 10}, {15, 14}, {16, 20}, {17, 35}, {18, 258}};
    t_mapCastSet map;
    for (const auto &r : rows)
        map[enumCastType(r.castType)] = TCastSetMb{enumCastType(r.castType), r.count};
    return map;
}

// record must not be null; it is filled only on success. Not finding the register is no exception:
// the user gets a message box, the result is false, and neither the counter nor the collected
// items change.
bool CDeviceDB::getRegisterSetModbus(const QString &registerName, const QString &deviceNumber, TRegisterSetMb *record,
                                     const QString &version)
{
    ensureConnected();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(SQL_REGISTER);
    query.addBindValue(deviceIdValue(deviceNumber));
    query.addBindValue(registerName);
    if (!query.exec())
        throwQueryError(query, __LINE__);
    if (!query.next()) {
        // the statement as it ran, with its values shown in place of the markers
        QString shown = SQL_REGISTER;
        shown.replace(shown.indexOf(QLatin1Char('?')), 1, deviceNumber);
        shown.replace(shown.indexOf(QLatin1Char('?')), 1, QLatin1Char('\'') + registerName + QLatin1Char('\''));
        platform::messageBox(nullptr, registerName + QStringLiteral(" not found in DB    ") + shown,
                             QStringLiteral("CDeviceDB::getRegisterSetModbus"), platform::MsgButtons::Ok);
        return false;
    }
    // The raw column values are kept beside the record because the file is to carry them as the
    // database holds them, for example Wahr and not a converted bool.
    const QVariant keyname = query.value(0);
    const QVariant castType = query.value(1);
    const QVariant address = query.value(2);
    const QVariant orderId = query.value(3);
    const QVariant quantity = query.value(4);
    const QVariant compareRelevant = query.value(5);
    const QVariant readOnly = query.value(6);

    fillRecord(query, *record);

    // All lookups made with one object must name the same version: the opening tag takes it from
    // the first successful call, the closing tag and the file name from the last.
    ++m_registerNumber;
    m_version = version;

    QStringList item;
    if (!m_headerWritten) {
        item << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
             << QStringLiteral("<DEVICE_KIND_FIRMWARE__") + version +
                    QStringLiteral(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
        m_headerWritten = true;
    }
    // REGISTER_NUMBER counts the successful lookups from 1, in the order of the calls.
    item << QStringLiteral("<ID REGISTER_NUMBER=\"%1\">").arg(m_registerNumber)
         << QStringLiteral("<REGISTER_NAME>") + xmlText(keyname) + QStringLiteral("</REGISTER_NAME>")
         << QStringLiteral("<ORDER_ID>") + xmlText(orderId) + QStringLiteral("</ORDER_ID>")
         << QStringLiteral("<REGISTER_ADDRESS>") + xmlText(address) + QStringLiteral("</REGISTER_ADDRESS>")
         << QStringLiteral("<REG_QUANTITY>") + xmlText(quantity) + QStringLiteral("</REG_QUANTITY>")
         << QStringLiteral("<CAST_TYPE>") + xmlText(castType) + QStringLiteral("</CAST_TYPE>")
         << QStringLiteral("<COMPARE_RELEVANT>") + xmlText(compareRelevant) + QStringLiteral("</COMPARE_RELEVANT>")
         << QStringLiteral("<READ_ONLY>") + xmlText(readOnly) + QStringLiteral("</READ_ONLY>")
         << QStringLiteral("</ID>");
    m_lines.append(item.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return true;
}

// For a load that broke off: with the counter at 0 the destructor writes no file, so an incomplete
// list does not end up as the cache of the version. Lookups made afterwards start a new file with
// its own header.
void CDeviceDB::abandonRegisterFile()
{
    m_lines.clear();
    m_registerNumber = 0;
    m_headerWritten = false;
    m_version.clear();
}

// Fetches all registers of the version in one statement, with their default values. It adds
// nothing to m_lines, so reading definitions does not lead to a register file.
QList<TRegisterDefinition> CDeviceDB::getRegisterDefinitions(const QString &version)
{
    ensureConnected();
    const QString id = deviceIdOfVersion(version);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(SQL_DEFINITIONS);
    query.addBindValue(deviceIdValue(id));
    if (!query.exec())
        throwQueryError(query, __LINE__);
    QList<TRegisterDefinition> list;
    while (query.next()) {
        TRegisterDefinition d;
        fillRecord(query, d.reg);
        d.defaultValue = query.value(7).toString();
        list.append(d);
    }
    return list;
}

QStringList CDeviceDB::getFirmwareVersions()
{
    ensureConnected();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // The builder inserts versions without giving an id, and SQLite then counts up. The order is
    // therefore kind by kind as in the device table, and within a kind as in the firmware table,
    // not sorted by version.
    if (!query.exec(QStringLiteral("SELECT Firmware FROM Firmware ORDER BY FirmwareID")))
        throwQueryError(query, __LINE__);
    QStringList list;
    while (query.next())
        list.append(query.value(0).toString());
    return list;
}
