#pragma once
// The identity stamped on an adjusted lookup table: the date and time packed into 32 bits, seconds in
// bits 0-5, minutes 6-11, hours 12-16, day 17-21, month 22-25 and the year after 2000 in 26-31.

#include <QDateTime>
#include <QString>

class LUTid
{
public:
    explicit LUTid(int initialId);
    virtual ~LUTid();

    quint32 getId() const { return id; }
    QString getDateText() const { return dateText; }
    QString getTimeText() const { return timeText; }
    // Packs the current local date and time (the program's clock) into the id; its unsigned text.
    QString createIdent();
    // The packing of one date and time; years beyond 2063 wrap (bits above 31 are lost).
    static quint32 pack(const QDateTime &when);
    // Whether an identifier as an instrument answers it names a table: 0 and the unset word
    // 0xFFFFFFFF (also read as -1) name none, nor does a text that is no whole number of 32 bits.
    static bool namesTable(const QString &identText);

private:
    quint32 id;
    QString dateText;
    QString timeText;
};
