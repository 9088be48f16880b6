/*
 * Packs a date and time into a 32-bit table identity and tells from an instrument's answer whether
 * it names a table.
 */
#include "LUTid.h"

#include "Clock.h"

LUTid::LUTid(int initialId) : id(quint32(initialId)) {}

LUTid::~LUTid() = default;

quint32 LUTid::pack(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // the year counts as a 16-bit value; what lies above bit 31 after the shift is lost
    const quint32 year = quint32(quint16(d.year() - 2000));
    return quint32(t.second()) | quint32(t.minute()) << 6 | quint32(t.hour()) << 12 | quint32(d.day()) << 17 |
           quint32(d.month()) << 22 | year << 26;
}

QString LUTid::createIdent()
{
    id = pack(platform::now());
    return QString::number(id);
}

bool LUTid::namesTable(const QString &identText)
{
    bool ok = false;
    // Read as 64 bits, so both spellings of the unset word, -1 and 4294967295, arrive intact for
    // the last test.
    const qint64 ident = identText.trimmed().toLongLong(&ok);
    if (!ok || ident < -1 || ident > qint64(0xFFFFFFFFu))
        return false;
    return ident != 0 && ident != -1 && ident != qint64(0xFFFFFFFFu);
}
