#include "CProtocolOstra.h"

#include "CException.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const QString kClass = QStringLiteral("CProtocolOstra");

uint32_t bigEndian(const uint8_t* bytes, int size) {
    uint32_t v = 0;
    for (int k = 0; k < size; ++k) v = (v << 8) | bytes[k];
    return v;
}

void putBigEndian(uint32_t v, uint8_t* bytes, int size) {
    for (int k = size - 1; k >= 0; --k) {
        bytes[k] = static_cast<uint8_t>(v & 0xff);
        v >>= 8;
    }
}

QString stripTrailingZeros(QString digits) {
    if (digits.contains(QLatin1Char('.'))) {
        while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
    }
    return digits;
}

// A signed 16-bit field from a value text: read as a number with fraction, cut toward zero.
uint16_t int16Field(const QString& text) { return static_cast<uint16_t>(strToIntAs(text, true) & 0xffff); }

}  // namespace

CProtocolOstra::CProtocolOstra() = default;

bool CProtocolOstra::fitsField(const QString& value, enumCastType castType, QString* message) {
    qint64 low = 0, high = 0;
    bool fraction = false;
    switch (static_cast<int>(castType)) {
        case 2: high = 0xff; break;
        case 3: high = 0xffff; break;
        case 4: low = INT32_MIN; high = INT32_MAX; break;
        case 6: low = INT16_MIN; high = INT16_MAX; fraction = true; break;
        case 7: {
            // Each value of a table text that is followed by ';' is a signed word of its own.
            const QStringList items = value.split(QLatin1Char(';'));
            for (qsizetype i = 0; i + 1 < items.size(); ++i) {
                const QString item = items.at(i);
                if (item.isEmpty() || item.contains(QLatin1String("NAN"), Qt::CaseInsensitive)) continue;
                if (!fitsField(item, enumCastType(6), message)) return false;
            }
            return true;
        }
        default: return true;  // floating point and text fields take any value
    }
    const QString text = value.trimmed();
    bool ok = false;
    qint64 number = text.toLongLong(&ok, 10);
    // hexadecimal as the program's integer texts allow it: "$FF" or "0xFF"
    if (!ok && text.startsWith(QLatin1Char('$')))
        number = text.mid(1).toLongLong(&ok, 16);
    else if (!ok && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = text.mid(2).toLongLong(&ok, 16);
    if (!ok && fraction && isFloat(text)) {
        const double d = std::trunc(floatTextToDouble(text));
        ok = d >= double(INT64_MIN) && d <= double(INT64_MAX);
        number = ok ? static_cast<qint64>(d) : 0;
    }
    if (ok && number >= low && number <= high) return true;
    if (message) *message = QStringLiteral("'%1' is not a valid integer value").arg(value);
    return false;
}

int CProtocolOstra::frameCommand(const QString& command, uint8_t* buffer, int capacity) {
    const QByteArray bytes = command.toLatin1();
    const int n = static_cast<int>(std::min<qsizetype>(bytes.size(), std::max(capacity - 3, 0)));
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(n));
    buffer[n] = '\r';
    buffer[n + 1] = '\n';
    buffer[n + 2] = 0;
    return n + 2;
}

bool CProtocolOstra::isEcho(const uint8_t* sent, const uint8_t* received) {
    return std::strcmp(reinterpret_cast<const char*>(sent), reinterpret_cast<const char*>(received)) == 0;
}

bool CProtocolOstra::isRefusal(const uint8_t* bytes, int got) {
    return got >= 9 && std::memcmp(bytes, "Error ", 6) == 0 && bytes[6] >= '0' && bytes[6] <= '9' &&
           bytes[7] == '\r' && bytes[8] == '\n';
}

QString CProtocolOstra::formatGeneral(double value, int precision, int exponentDigits) {
    if (value == 0.0) return QStringLiteral("0");
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    const char* e = std::strchr(buf, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    QString text;
    if (exponent >= -5 && exponent < precision) {
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, precision - 1 - exponent), value);
        text = stripTrailingZeros(QString::fromLatin1(buf));
    } else {
        text = stripTrailingZeros(QString::fromLatin1(buf, static_cast<int>(e - buf))) + QStringLiteral("E") +
               (exponent < 0 ? QStringLiteral("-") : QString()) +
               QStringLiteral("%1").arg(std::abs(exponent), exponentDigits, 10, QLatin1Char('0'));
    }
    return text.replace(QLatin1Char('.'), platform::decimalSeparator());
}

QString CProtocolOstra::formatSingle(uint32_t bits) {
    const bool negative = bits & 0x80000000u;
    if (((bits >> 23) & 0xff) == 0xff) {
        const QString text = (bits & 0x7fffff) ? QStringLiteral("NaN") : QStringLiteral("INF");
        return negative ? QStringLiteral("-") + text : text;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return formatGeneral(static_cast<double>(f), 7, 2);
}

QString CProtocolOstra::readValue(const uint8_t* bytes, enumCastType castType, int /*byteCount*/) {
    try {
        return readValueInner(bytes, castType);
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        CExceptions::passOn(QStringLiteral("CProtocolOstra::readValue"), kClass, kClass, __LINE__);
    }
}

QString CProtocolOstra::readValueInner(const uint8_t* bytes, enumCastType castType) {
    switch (static_cast<int>(castType)) {
        case 1:
        case 5: return formatSingle(bigEndian(bytes, 4));
        case 2: return QString::number(bytes[0]);
        case 3: return QString::number(static_cast<uint16_t>(bigEndian(bytes, 2)));
        case 4: return QString::number(static_cast<int32_t>(bigEndian(bytes, 4)));
        case 6: return QString::number(static_cast<int16_t>(static_cast<uint16_t>(bigEndian(bytes, 2))));
        case 7: {
            QString text;
            text.reserve(kTableValues * 7);
            for (int i = 0; i < kTableValues; ++i) {
                text += QString::number(static_cast<int16_t>(static_cast<uint16_t>(bigEndian(bytes + 2 * i, 2))));
                text += QLatin1Char(';');
            }
            return text;
        }
        case 8: {
            QString text;
            for (int i = 0; i < 8 && bytes[i] != 0; ++i) text += QChar::fromLatin1(static_cast<char>(bytes[i]));
            return text;
        }
        default: return QString();  // type 11 and the types without a coding
    }
}

void CProtocolOstra::writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int byteCount) {
    switch (static_cast<int>(castType)) {
        case 1:
        case 5: {
            QString text = value.toUpper();
            // A NaN or infinity read from the instrument goes back as 0.
            if (text.contains(QLatin1String("NAN")) || text.contains(QLatin1String("INF"))) text = QStringLiteral("0");
            const float f = static_cast<float>(strToDouble(text));
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            putBigEndian(bits, bytes, 4);
            break;
        }
        case 2: bytes[0] = static_cast<uint8_t>(strToInt(value) & 0xff); break;
        case 3: putBigEndian(static_cast<uint32_t>(strToInt(value)) & 0xffff, bytes, 2); break;
        case 4: putBigEndian(static_cast<uint32_t>(strToInt(value)), bytes, 4); break;
        case 6: putBigEndian(int16Field(value), bytes, 2); break;
        case 7: {
            // A value counts only when a ';' follows it; once the text is used up the rest are 0.
            QString rest = value;
            for (int i = 0; i < kTableValues; ++i) {
                QString item;
                const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
                if (semicolon >= 0) {
                    item = rest.left(semicolon);
                    rest = rest.mid(semicolon + 1);
                } else {
                    rest.chop(1);
                }
                if (item.isEmpty() || item == QLatin1String("NAN") || item == QLatin1String("-NaN"))
                    item = QStringLiteral("0");
                putBigEndian(int16Field(item), bytes + 2 * i, 2);
            }
            break;
        }
        case 8:
        case 11: {
            const QByteArray latin = value.toLatin1();
            for (int k = 0; k < byteCount; ++k) bytes[k] = k < latin.size() ? static_cast<uint8_t>(latin.at(k)) : 0;
            break;
        }
        default: break;
    }
}
