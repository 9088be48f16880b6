/*
 * Turns a folder of semicolon-separated tables into a SQLite database, in two stages that share
 * the lists of kinds, firmware versions and data types. Loading parses each table, tests every row
 * on its own and stops at the first fault; check() then tests what spans rows, such as double ids
 * and references between tables. Writing repeats check(), fills a new database under a temporary
 * name in one transaction and renames it over the target only after the commit. Rows are inserted
 * parents first: data types, then for each kind its device row, key names, registers and the lists
 * that tie registers to devices, and last its firmware versions.
 */
#include "CDeviceDBBuilder.h"

#include "firmwareVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <map>

namespace {

// One table: its data lines split at ';', each with its line number, the header checked.
struct TCsvTable {
    // rows and lines run in parallel: rows.at(i) was read from line lines.at(i) of the file,
    // counted from 1 with comments and blank lines included, so that messages point to the place
    // an editor shows.
    QList<QStringList> rows;
    QList<int> lines;
};

// Appends to table without clearing it, so callers pass a fresh one. The first line that is
// neither blank nor a comment must be the header, equal to the expected one in names, order and
// case. error must not be null here or in the helpers below; the public methods put a dummy in its
// place.
bool readCsv(const QString &path, const QStringList &header, TCsvTable &table, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot be read (%2)").arg(path, file.errorString());
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool headerSeen = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // Splitting at the line feed leaves the carriage return of a CRLF file on the line; kept,
        // it would become part of the last field and make the header comparison fail.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A comment is known by // in the very first column; with a blank before it the line is
        // taken as data.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("//")))
            continue;
        // There is no quoting, so a field cannot contain a semicolon. Empty fields are kept and
        // counted: a register row has nine fields and needs its eight semicolons even when the
        // last field, AbFirmware, is empty.
        const QStringList fields = line.split(QLatin1Char(';'));
        if (!headerSeen) {
            if (fields != header) {
                *error =
                    QStringLiteral("%1:%2: header must be %3").arg(path).arg(i + 1).arg(header.join(QLatin1Char(';')));
                return false;
            }
            headerSeen = true;
            continue;
        }
        if (fields.size() != header.size()) {
            *error = QStringLiteral("%1:%2: %3 fields expected, %4 found")
                         .arg(path)
                         .arg(i + 1)
                         .arg(header.size())
                         .arg(fields.size());
            return false;
        }
        table.rows.append(fields);
        table.lines.append(i + 1);
    }
    // Reached with an empty file or one of comments only. A header without data rows is accepted
    // and gives an empty table.
    if (!headerSeen) {
        *error = QStringLiteral("%1: no header line").arg(path);
        return false;
    }
    return true;
}

// Reads decimal, or hexadecimal after 0x or 0X: "0x10" gives 16, while "010" gives 10, as a
// leading zero does not mean octal. Empty text, a bare "0x" and numbers beyond the range of int
// fail. where and what serve only the message.
bool toInt(const QString &text, int &value, const QString &where, const QString &what, QString *error)
{
    bool ok = false;
    const QString t = text.trimmed();
    value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    if (!ok)
        *error = QStringLiteral("%1: %2 \"%3\" is not a number").arg(where, what, text);
    return ok;
}

// The comparison is exact, with no trimming and no other case: "wahr" or "Wahr " is refused, so a
// slip in a table stops the build and does not count silently as false.
bool toFlag(const QString &text, bool &value, const QString &where, const QString &what, QString *error)
{
    if (text == QLatin1String("Wahr") || text == QLatin1String("Falsch")) {
        value = text == QLatin1String("Wahr");
        return true;
    }
    *error = QStringLiteral("%1: %2 must be Wahr or Falsch, not \"%3\"").arg(where, what, text);
    return false;
}

// Each part between the dots must be a number, so "4.10.00" passes while "4..1", "4.1." and "4.x"
// fail. A single number without a dot passes too.
bool isVersionText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        part.toInt(&ok);
        if (!ok || part.isEmpty())
            return false;
    }
    return true;
}

// Runs a statement given as text; the overload below runs one already prepared and bound. Both put
// the statement in front of the database's message, since the bare SQLite text often does not tell
// which insert failed.
bool exec(QSqlQuery &query, const QString &sql, QString *error)
{
    if (query.exec(sql))
        return true;
    *error = QStringLiteral("%1: %2").arg(sql, query.lastError().text());
    return false;
}

bool exec(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    *error = QStringLiteral("%1: %2").arg(query.lastQuery(), query.lastError().text());
    return false;
}

} // namespace

int CDeviceDBBuilder::compareVersions(const QString &a, const QString &b) { return compareFirmwareVersions(a, b); }

bool CDeviceDBBuilder::loadFolder(const QString &folder, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // Emptied first, so a builder can load a second folder. After a failure the lists hold what
    // was read up to the fault.
    m_kinds.clear();
    m_firmware.clear();
    m_castTypes.clear();
    const QDir dir(folder);

    TCsvTable castTable;
    const QString castPath = dir.filePath(QStringLiteral("datentypen.csv"));
    // The order in which the tables are read does not matter for references between them: an
    // unknown data type or device kind is found only by check() at the end, once all lists are
    // full.
    if (!readCsv(castPath, {QStringLiteral("ID"), QStringLiteral("Name")}, castTable, error))
        return false;
    for (int i = 0; i < castTable.rows.size(); ++i) {
        TCastTypeSource cast;
        const QString where = QStringLiteral("%1:%2").arg(castPath).arg(castTable.lines.at(i));
        if (!toInt(castTable.rows.at(i).at(0), cast.id, where, QStringLiteral("ID"), error))
            return false;
        cast.name = castTable.rows.at(i).at(1);
        m_castTypes.append(cast);
    }

    TCsvTable deviceTable;
    const QString devicePath = dir.filePath(QStringLiteral("devices.csv"));
    if (!readCsv(devicePath, {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Tabelle")}, deviceTable,
                 error))
        return false;
    for (int i = 0; i < deviceTable.rows.size(); ++i) {
        const QStringList &f = deviceTable.rows.at(i);
        TDeviceKindSource kind;
        const QString where = QStringLiteral("%1:%2").arg(devicePath).arg(deviceTable.lines.at(i));
        if (!toInt(f.at(0), kind.id, where, QStringLiteral("ID"), error))
            return false;
        kind.name = f.at(1);
        kind.table = f.at(2);
        // the table must lie in the data folder itself
        if (kind.table.isEmpty() || kind.table.contains(QLatin1Char('/')) || kind.table.contains(QLatin1Char('\\')) ||
            kind.table.startsWith(QLatin1Char('.'))) {
            *error = QStringLiteral("%1: table \"%2\" is not a file name of the data folder").arg(where, kind.table);
            return false;
        }
        TCsvTable regTable;
        const QString regPath = dir.filePath(kind.table);
        if (!readCsv(regPath,
                     {QStringLiteral("Keyname"), QStringLiteral("OrderID"), QStringLiteral("Adresse"),
                      QStringLiteral("Quantity"), QStringLiteral("Datentyp"), QStringLiteral("CompareRelevant"),
                      QStringLiteral("ReadOnly"), QStringLiteral("Vorgabe"), QStringLiteral("AbFirmware")},
                     regTable, error))
            return false;
        for (int r = 0; r < regTable.rows.size(); ++r) {
            const QStringList &g = regTable.rows.at(r);
            const QString at = QStringLiteral("%1:%2").arg(regPath).arg(regTable.lines.at(r));
            TRegisterSourceRow reg;
            reg.keyname = g.at(0);
            if (!toInt(g.at(1), reg.orderId, at, QStringLiteral("OrderID"), error) ||
                !toInt(g.at(2), reg.address, at, QStringLiteral("Adresse"), error) ||
                !toInt(g.at(3), reg.quantity, at, QStringLiteral("Quantity"), error) ||
                !toInt(g.at(4), reg.castType, at, QStringLiteral("Datentyp"), error) ||
                !toFlag(g.at(5), reg.compareRelevant, at, QStringLiteral("CompareRelevant"), error) ||
                !toFlag(g.at(6), reg.readOnly, at, QStringLiteral("ReadOnly"), error))
                return false;
            // The default value is kept with its blanks, the version is trimmed: a field of blanks
            // only in AbFirmware thus counts as empty, meaning the register exists in every
            // version.
            reg.defaultValue = g.at(7);
            reg.sinceFirmware = g.at(8).trimmed();
            if (reg.keyname.isEmpty()) {
                *error = QStringLiteral("%1: empty Keyname").arg(at);
                return false;
            }
            // reckoned in 64 bits: an address or a quantity near the largest int must not wrap round
            const qint64 last = qint64(reg.address) + qint64(reg.quantity) - 1;
            // last is the number of the last register covered, not the one after it. Address 65535
            // with quantity 1 ends at 65535 and passes; with quantity 2 it ends at 65536 and is
            // refused.
            if (reg.address < 0 || reg.quantity < 1 || last > 0xFFFF) {
                *error =
                    QStringLiteral("%1: registers %2 to %3 lie outside 0 to 65535").arg(at).arg(reg.address).arg(last);
                return false;
            }
            if (!reg.sinceFirmware.isEmpty() && !isVersionText(reg.sinceFirmware)) {
                *error = QStringLiteral("%1: AbFirmware \"%2\" is no version").arg(at, reg.sinceFirmware);
                return false;
            }
            kind.registers.append(reg);
        }
        m_kinds.append(kind);
    }

    TCsvTable fwTable;
    const QString fwPath = dir.filePath(QStringLiteral("firmware.csv"));
    if (!readCsv(fwPath, {QStringLiteral("Firmware"), QStringLiteral("Geraet")}, fwTable, error))
        return false;
    for (int i = 0; i < fwTable.rows.size(); ++i) {
        TFirmwareSource fw;
        const QString where = QStringLiteral("%1:%2").arg(fwPath).arg(fwTable.lines.at(i));
        fw.version = fwTable.rows.at(i).at(0).trimmed();
        if (!isVersionText(fw.version)) {
            *error = QStringLiteral("%1: \"%2\" is no version").arg(where, fw.version);
            return false;
        }
        if (!toInt(fwTable.rows.at(i).at(1), fw.kind, where, QStringLiteral("Geraet"), error))
            return false;
        m_firmware.append(fw);
    }
    // Reading tested each row alone; this tests the tables against each other.
    return check(error);
}

// Covers ids, names and references only; the address range and the form of versions are tested
// while reading. castIds and kindIds must be complete before the loops that look things up in
// them, which fixes the order of the three parts.
bool CDeviceDBBuilder::check(QString *error) const
{
    QSet<int> castIds;
    for (const TCastTypeSource &c : m_castTypes) {
        if (castIds.contains(c.id)) {
            *error = QStringLiteral("data type %1 listed twice").arg(c.id);
            return false;
        }
        castIds.insert(c.id);
    }
    QSet<int> kindIds;
    for (const TDeviceKindSource &kind : m_kinds) {
        // The upper limit keeps the ids of kinds apart from those write() makes for subset
        // devices, which are kind * 100 + n: the smallest of these is 101.
        if (kind.id < 1 || kind.id > 99 || kindIds.contains(kind.id)) {
            *error = QStringLiteral("device kind %1 is out of 1 to 99 or listed twice").arg(kind.id);
            return false;
        }
        kindIds.insert(kind.id);
        // Made anew for each kind: two kinds may use the same key name or order id, but within one
        // kind each must be unique, as a register is looked up by device and name.
        QSet<QString> names;
        QSet<int> ids;
        for (const TRegisterSourceRow &reg : kind.registers) {
            const QString where = QStringLiteral("%1, register %2").arg(kind.table, reg.keyname);
            if (names.contains(reg.keyname) || ids.contains(reg.orderId)) {
                *error = QStringLiteral("%1: name or order id %2 used twice").arg(where).arg(reg.orderId);
                return false;
            }
            names.insert(reg.keyname);
            ids.insert(reg.orderId);
            if (!castIds.contains(reg.castType)) {
                *error = QStringLiteral("%1: unknown data type %2").arg(where).arg(reg.castType);
                return false;
            }
        }
    }
    QSet<QString> versions;
    for (const TFirmwareSource &fw : m_firmware) {
        if (!kindIds.contains(fw.kind)) {
            *error = QStringLiteral("firmware %1: unknown device kind %2").arg(fw.version).arg(fw.kind);
            return false;
        }
        // Versions must be unique over all kinds together, not just within one, because the
        // Firmware column is UNIQUE and a device is found from the version text alone.
        if (versions.contains(fw.version)) {
            *error = QStringLiteral("firmware %1 listed twice").arg(fw.version);
            return false;
        }
        versions.insert(fw.version);
    }
    return true;
}

bool CDeviceDBBuilder::write(const QString &path, QString *error) const
{
    QString dummy;
    if (!error)
        error = &dummy;
    // Checked again because the non-const accessors let a caller change the lists after loading,
    // or fill them without loading at all. Nothing has been created on disk at this point.
    if (!check(error))
        return false;
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("%1: folder cannot be made").arg(target.absolutePath());
        return false;
    }
    // The temporary file lies in the target's own folder, so the rename at the end stays within
    // one file system. The random part keeps two runs for the same target from writing into one
    // file.
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".") +
                         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    const QString connection = QStringLiteral("DeviceDBBuilder_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        // The connection handle and the query live in this inner block so that both are gone when
        // removeDatabase() is called below; Qt requires that no handle or query of a connection is
        // still in use then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temp);
        if (!db.open()) {
            *error = QStringLiteral("%1: %2").arg(temp, db.lastError().text());
        } else {
            ok = true;
            QSqlQuery q(db);
            const char *schema[] = {
                "CREATE TABLE Devices (ID INTEGER PRIMARY KEY, Geraetename TEXT NOT NULL)",
                "CREATE TABLE Firmware (FirmwareID INTEGER PRIMARY KEY, Firmware TEXT NOT NULL UNIQUE, "
                "FK_Mappedby INTEGER NOT NULL REFERENCES Devices(ID))",
                "CREATE TABLE Keynames (ID INTEGER PRIMARY KEY, Keyname TEXT NOT NULL UNIQUE)",
                "CREATE TABLE Datentypen (ID INTEGER PRIMARY KEY, Typname TEXT NOT NULL)",
                // CompareRelevant and ReadOnly hold the texts Wahr and Falsch: the register file
                // carries the column text as it stands and its reader tests for "Wahr"
                "CREATE TABLE Register (ID INTEGER PRIMARY KEY, FK_Keyname INTEGER NOT NULL REFERENCES Keynames(ID), "
                "FK_Datentyp INTEGER NOT NULL REFERENCES Datentypen(ID), FK_Geraetetyp INTEGER NOT NULL REFERENCES "
                "Devices(ID), "
                "Adresse INTEGER NOT NULL, OrderID INTEGER NOT NULL, Quantity INTEGER NOT NULL, "
                "CompareRelevant TEXT NOT NULL, ReadOnly TEXT NOT NULL, Vorgabe TEXT NOT NULL, AbFirmware TEXT NOT "
                "NULL)",
                "CREATE TABLE RegUsedByDev (FK_Device INTEGER NOT NULL REFERENCES Devices(ID), "
                "FK_Register INTEGER NOT NULL REFERENCES Register(ID), FK_Bus INTEGER NOT NULL)",
                "CREATE INDEX RegUsedByDevDevice ON RegUsedByDev (FK_Device, FK_Bus)",
            };
            // One transaction around schema and rows spares SQLite a separate commit to disk for
            // each insert. From here on ok carries the state: once it is false, no further
            // statement runs and the first error text stays.
            db.transaction();
            for (const char *sql : schema)
                ok = ok && exec(q, QString::fromLatin1(sql), error);

            for (const TCastTypeSource &c : m_castTypes) {
                if (!ok)
                    break;
                q.prepare(QStringLiteral("INSERT INTO Datentypen (ID, Typname) VALUES (?, ?)"));
                q.addBindValue(c.id);
                q.addBindValue(c.name);
                ok = exec(q, error);
            }
            // Shared by all kinds, because Keynames holds each name once: a name used by kinds 3
            // and 4 gets one row there and is referred to by two Register rows.
            std::map<QString, int> keyIds;
            // Runs on across the kinds, since Register.ID is the primary key of the whole table.
            int nextRegister = 1;
            for (const TDeviceKindSource &kind : m_kinds) {
                if (!ok)
                    break;
                q.prepare(QStringLiteral("INSERT INTO Devices (ID, Geraetename) VALUES (?, ?)"));
                q.addBindValue(kind.id);
                q.addBindValue(kind.name);
                ok = exec(q, error);

                // the register rows of the kind, in table order
                QList<int> registerIds;
                for (const TRegisterSourceRow &reg : kind.registers) {
                    if (!ok)
                        break;
                    auto key = keyIds.find(reg.keyname);
                    if (key == keyIds.end()) {
                        // Ids follow the size of the map: the first new name gets 1, the next 2,
                        // without gaps.
                        const int id = int(keyIds.size()) + 1;
                        q.prepare(QStringLiteral("INSERT INTO Keynames (ID, Keyname) VALUES (?, ?)"));
                        q.addBindValue(id);
                        q.addBindValue(reg.keyname);
                        ok = exec(q, error);
                        key = keyIds.emplace(reg.keyname, id).first;
                    }
                    q.prepare(QStringLiteral(
                        "INSERT INTO Register (ID, FK_Keyname, FK_Datentyp, FK_Geraetetyp, Adresse, OrderID, Quantity, "
                        "CompareRelevant, ReadOnly, Vorgabe, AbFirmware) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
                    q.addBindValue(nextRegister);
                    q.addBindValue(key->second);
                    q.addBindValue(reg.castType);
                    q.addBindValue(kind.id);
                    q.addBindValue(reg.address);
                    q.addBindValue(reg.orderId);
                    q.addBindValue(reg.quantity);
                    q.addBindValue(reg.compareRelevant ? QStringLiteral("Wahr") : QStringLiteral("Falsch"));
                    q.addBindValue(reg.readOnly ? QStringLiteral("Wahr") : QStringLiteral("Falsch"));
                    // A null QString is bound as SQL NULL, which the NOT NULL column would refuse;
                    // rows filled in by a caller rather than read from a table may leave the field
                    // null.
                    q.addBindValue(reg.defaultValue.isNull() ? QStringLiteral("") : reg.defaultValue);
                    q.addBindValue(reg.sinceFirmware.isNull() ? QStringLiteral("") : reg.sinceFirmware);
                    // The test of ok comes first so that a failed key name insert is not followed
                    // by this one, which could reset ok to true.
                    ok = ok && exec(q, error);
                    // registerIds.at(i) belongs to kind.registers.at(i). listRegisters relies on
                    // that; after a failure the list can be shorter, but its loop does not run
                    // then.
                    registerIds.append(nextRegister++);
                }

                // the kind's own device row lists every register; each firmware version that lacks
                // some gets a device row listing the registers it has
                auto listRegisters = [&](int deviceId, const QString &version) {
                    // An empty version switches the filter off, and a register without a starting
                    // version is always listed. With version 4.3.06 a register since 4.10.00 is
                    // skipped, as 3 is less than 10. The bus is fixed at 1, the value the register
                    // queries ask for.
                    for (int i = 0; ok && i < kind.registers.size(); ++i) {
                        const QString &since = kind.registers.at(i).sinceFirmware;
                        if (!version.isEmpty() && !since.isEmpty() && compareVersions(version, since) < 0)
                            continue;
                        q.prepare(QStringLiteral(
                            "INSERT INTO RegUsedByDev (FK_Device, FK_Register, FK_Bus) VALUES (?, ?, 1)"));
                        q.addBindValue(deviceId);
                        q.addBindValue(registerIds.at(i));
                        ok = exec(q, error);
                    }
                };
                listRegisters(kind.id, QString());

                std::map<QString, int> subsetDevices; // registers left out -> device id
                for (const TFirmwareSource &fw : m_firmware) {
                    if (!ok || fw.kind != kind.id)
                        continue;
                    // The names of the registers this version lacks, in table order, form the key
                    // of the subset. Versions lacking the same registers get the same key and
                    // share one device row. The condition must stay the same as the one in
                    // listRegisters, or the key would no longer describe the rows listed.
                    QString missing;
                    for (const TRegisterSourceRow &reg : kind.registers)
                        if (!reg.sinceFirmware.isEmpty() && compareVersions(fw.version, reg.sinceFirmware) < 0)
                            missing += reg.keyname + QLatin1Char('\n');
                    // A version that lacks nothing maps to the kind's own row.
                    int deviceId = kind.id;
                    if (!missing.isEmpty()) {
                        auto subset = subsetDevices.find(missing);
                        if (subset == subsetDevices.end()) {
                            // For kind 4 the first subset gets 401 and the second 402. The row is
                            // named after the first version that needed it; a later version with
                            // the same gaps is only mapped to it.
                            deviceId = kind.id * 100 + int(subsetDevices.size()) + 1;
                            q.prepare(QStringLiteral("INSERT INTO Devices (ID, Geraetename) VALUES (?, ?)"));
                            q.addBindValue(deviceId);
                            q.addBindValue(QStringLiteral("%1 (as %2)").arg(kind.name, fw.version));
                            ok = exec(q, error);
                            listRegisters(deviceId, fw.version);
                            subsetDevices.emplace(missing, deviceId);
                        } else {
                            deviceId = subset->second;
                        }
                    }
                    q.prepare(QStringLiteral("INSERT INTO Firmware (Firmware, FK_Mappedby) VALUES (?, ?)"));
                    q.addBindValue(fw.version);
                    q.addBindValue(deviceId);
                    ok = ok && exec(q, error);
                }
            }
            if (ok)
                ok = db.commit();
            else
                db.rollback();
            // A failed exec() has set its message already; this covers the commit, which reports
            // through the connection.
            if (!ok && error->isEmpty())
                *error = db.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (ok) {
        // replace the old database only now that the new one is complete
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
            *error = QStringLiteral("%1 cannot be replaced").arg(path);
            ok = false;
        }
    }
    // Applies to every failure after the temporary name was chosen, a failed rename included, so
    // no partial file stays beside the target. The old database is untouched in those cases.
    if (!ok)
        QFile::remove(temp);
    return ok;
}
