#pragma once
// Firmware versions compared numerically part by part: "4.10.00" is newer than "4.3.06", and for every
// version of the form d.d.dd the result is that of comparing the texts.

#include <QString>
#include <QStringList>

// <0, 0 or >0 as a is older than, the same as or newer than b; a missing part counts as older.
inline int compareFirmwareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa.at(i).toInt() : -1;
        const int y = i < pb.size() ? pb.at(i).toInt() : -1;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
