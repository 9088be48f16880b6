#pragma once
// An instrument's firmware version ("4.3.06"): the instrument reports it as one word (parameter 18:
// bits 8-15, 4-7 and 0-3), the program shows it as "%d.%d.%02d". Versions are compared part by
// part as numbers, so "4.10.00" is newer than "4.3.06"; for every version of the form d.d.dd this is
// the order of the texts. Every rule that depends on the firmware compares through this one type,
// the device database's builder too (which is why it lives in this header alone).

#include <QList>
#include <QString>
#include <QStringList>

class TFirmwareVersion
{
public:
    // No version (a text that is none, or a read that failed): older than every version.
    TFirmwareVersion() = default;
    // "4.3.06", "4.10.00", " 5.4.15 ": at least two parts of digits joined by '.'; anything else is
    // no version.
    explicit TFirmwareVersion(const QString &text);
    // The instrument's version word.
    static TFirmwareVersion fromWord(quint16 word);

    bool isValid() const { return !m_parts.isEmpty(); }
    int major() const { return m_parts.value(0, -1); }
    int minor() const { return m_parts.value(1, -1); }
    // "%d.%d.%02d" of a version of three parts, else the parts joined by '.'; empty for no version.
    QString text() const;

    // <0, 0 or >0 as this is older than, the same as or newer than other. A missing last part counts
    // as 0 ("4.3" is "4.3.0"); no version is older than every version and equal to no version.
    int compare(const TFirmwareVersion &other) const;
    // Whether this is the given version or newer (false for no version).
    bool atLeast(const QString &limit) const { return compare(TFirmwareVersion(limit)) >= 0; }

    bool operator==(const TFirmwareVersion &o) const { return compare(o) == 0; }
    bool operator!=(const TFirmwareVersion &o) const { return compare(o) != 0; }
    bool operator<(const TFirmwareVersion &o) const { return compare(o) < 0; }
    bool operator<=(const TFirmwareVersion &o) const { return compare(o) <= 0; }
    bool operator>(const TFirmwareVersion &o) const { return compare(o) > 0; }
    bool operator>=(const TFirmwareVersion &o) const { return compare(o) >= 0; }

private:
    QList<int> m_parts;
};

inline TFirmwareVersion::TFirmwareVersion(const QString &text)
{
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    if (pieces.size() < 2)
        return;
    QList<int> parts;
    for (const QString &piece : pieces) {
        // digits only: no sign, no blank inside, nothing empty
        if (piece.isEmpty())
            return;
        for (QChar c : piece)
            if (!c.isDigit() || c.unicode() > 127)
                return;
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok)
            return;
        parts.append(n);
    }
    m_parts = parts;
}

inline TFirmwareVersion TFirmwareVersion::fromWord(quint16 word)
{
    TFirmwareVersion version;
    version.m_parts = {(word >> 8) & 0xFF, (word >> 4) & 0x0F, word & 0x0F};
    return version;
}

inline QString TFirmwareVersion::text() const
{
    if (m_parts.size() == 3)
        return QString::asprintf("%d.%d.%02d", m_parts[0], m_parts[1], m_parts[2]);
    QStringList pieces;
    for (int part : m_parts)
        pieces << QString::number(part);
    return pieces.join(QLatin1Char('.'));
}

inline int TFirmwareVersion::compare(const TFirmwareVersion &other) const
{
    if (!isValid() || !other.isValid())
        return int(isValid()) - int(other.isValid());
    for (int i = 0; i < qMax(m_parts.size(), other.m_parts.size()); ++i) {
        const int a = m_parts.value(i, 0);
        const int b = other.m_parts.value(i, 0);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// The firmware texts compared as versions (<0, 0, >0), for rules that keep their versions as texts.
inline int compareFirmware(const QString &a, const QString &b)
{
    return TFirmwareVersion(a).compare(TFirmwareVersion(b));
}
