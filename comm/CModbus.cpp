#include "CModbus.h"

#include "CException.h"
#include "CInterface.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "UiService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const QString kClass = QStringLiteral("CModbus");

// The two 256-byte tables of the table-driven Modbus CRC: the high and the low byte of the
// reflected polynomial 0xA001 shifted through each byte value.
struct CrcTables {
    std::array<uint8_t, 256> high{};
    std::array<uint8_t, 256> low{};
    CrcTables()
    {
        for (int i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
            low[i] = static_cast<uint8_t>(c & 0xff);
            high[i] = static_cast<uint8_t>(c >> 8);
        }
    }
};
const CrcTables& crcTables()
{
    static const CrcTables tables;
    return tables;
}

// Data byte i holds byte (n - 1 - i) of the number: big-endian, zero-extended beyond 8 bytes.
void putNumber(uint64_t number, uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i) {
        int src = n - 1 - i;
        bytes[i] = src < 8 ? static_cast<uint8_t>((number >> (8 * src)) & 0xff) : 0;
    }
}

uint64_t getNumber(const uint8_t* bytes, int n)
{
    uint64_t number = 0;
    for (int i = 0; i < n; ++i) {
        int dst = n - 1 - i;
        if (dst < 8)
            number |= static_cast<uint64_t>(bytes[i]) << (8 * dst);
    }
    return number;
}

bool isSimpleType(int castType)
{
    switch (castType) {
    case CAST_FLOAT32:
    case CAST_UINT16:
    case CAST_UINT16_B:
    case CAST_UINT32:
    case CAST_FLOAT32_B:
    case CAST_INT16:
    case CAST_STRING8:
    case CAST_STRING50: return true;
    default: return false;
    }
}

bool isInt16Array(int castType)
{
    return castType == CAST_INT16_ARRAY_A || castType == CAST_INT16_ARRAY_B || castType == CAST_INT16_ARRAY;
}

// The whole number a value text codes to in [min, max]; a text outside is refused with the
// converter's message before anything is sent, never cut to the register's bits.
qint64 integerIn(const QString& text, bool fromFloat, qint64 min, qint64 max)
{
    qint64 v = 0;
    QString message;
    if (!strToIntInRange(text, fromFloat, min, max, v, &message))
        throw CExceptions(message, kClass, kClass, __LINE__);
    return v;
}

// The word of a function-code-6 write. The register's cast type gives its range; without one, either
// reading of the 16 bits is taken.
uint16_t singleRegisterWord(const QString& text, enumCastType castType)
{
    switch (static_cast<int>(castType)) {
    case CAST_INT16: return static_cast<uint16_t>(integerIn(text, false, -32768, 32767));
    case CAST_UINT16:
    case CAST_UINT16_B: return static_cast<uint16_t>(integerIn(text, false, 0, 65535));
    default: return static_cast<uint16_t>(integerIn(text, false, -32768, 65535));
    }
}

struct Part {
    int offset;
    int length;
    enumCastType castType;
};

} // namespace

CModbus::CModbus(CastTypeOf liveCastTypes) : m_liveCastTypes(std::move(liveCastTypes)) {}

QString CModbus::formatFloat32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const bool negative = bits & 0x80000000u;
    if (((bits >> 23) & 0xff) == 0xff) {
        QString text = (bits & 0x7fffff) ? QStringLiteral("NaN") : QStringLiteral("INF");
        return negative ? QStringLiteral("-") + text : text;
    }
    if (value == 0.0f)
        return QStringLiteral("0");
    const double v = value;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", v);
    const char* e = std::strchr(buf, 'e');
    int exponent = e ? std::atoi(e + 1) : 0;
    QString text;
    auto stripZeros = [](QString digits) {
        if (digits.contains(QLatin1Char('.'))) {
            while (digits.endsWith(QLatin1Char('0')))
                digits.chop(1);
            if (digits.endsWith(QLatin1Char('.')))
                digits.chop(1);
        }
        return digits;
    };
    if (exponent >= -5 && exponent < 7) {
        std::snprintf(buf, sizeof buf, "%.*f", 6 - exponent, v);
        text = stripZeros(QString::fromLatin1(buf));
    } else {
        QString mantissa = stripZeros(QString::fromLatin1(buf, static_cast<int>(e - buf)));
        text = mantissa + QStringLiteral("E") + (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QStringLiteral("%1").arg(std::abs(exponent), 3, 10, QLatin1Char('0'));
    }
    return text.replace(QLatin1Char('.'), platform::decimalSeparator());
}

uint16_t CModbus::crc16(const uint8_t* bytes, int length)
{
    const CrcTables& t = crcTables();
    uint8_t lo = 0xff, hi = 0xff;
    for (int i = 0; i < length; ++i) {
        uint8_t index = lo ^ bytes[i];
        lo = static_cast<uint8_t>(hi ^ t.low[index]);
        hi = t.high[index];
    }
    return static_cast<uint16_t>(lo | (hi << 8));
}

int CModbus::buildRequest(uint8_t* buffer, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                          const QStringList& values, enumCastType castType)
{
    try {
        return buildRequestInner(buffer, slave, functionCode, reg, count, values, castType);
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(502), kClass, kClass, __LINE__);
    }
}

int CModbus::buildRequestInner(uint8_t* buffer, uint8_t slave, uint8_t functionCode, uint16_t reg, uint16_t count,
                               const QStringList& values, enumCastType castType)
{
    // A count the instruments cannot serve is refused before anything is sent: its exception answer
    // would otherwise arrive while the next request waits for its own answer.
    if (functionCode == 3 && count > kMaxReadRegisters)
        throw CExceptions(
            QStringLiteral("Too many registers for one read (%1 of at most %2)").arg(count).arg(kMaxReadRegisters),
            kClass, kClass, __LINE__);
    if (functionCode == 16 && count > kMaxWriteRegisters)
        throw CExceptions(
            QStringLiteral("Too many registers for one write (%1 of at most %2)").arg(count).arg(kMaxWriteRegisters),
            kClass, kClass, __LINE__);
    int len = 0;
    buffer[len++] = slave;
    buffer[len++] = functionCode;
    buffer[len++] = static_cast<uint8_t>(reg >> 8);
    buffer[len++] = static_cast<uint8_t>(reg & 0xff);
    if (functionCode == 6) {
        uint16_t value = singleRegisterWord(values.value(0, QStringLiteral("0")), castType);
        buffer[len++] = static_cast<uint8_t>(value >> 8);
        buffer[len++] = static_cast<uint8_t>(value & 0xff);
    } else {
        buffer[len++] = static_cast<uint8_t>(count >> 8);
        buffer[len++] = static_cast<uint8_t>(count & 0xff);
    }
    if (functionCode == 16) {
        const int dataBytes = 2 * count;
        buffer[len++] = static_cast<uint8_t>(dataBytes & 0xff);
        uint8_t* data = buffer + len;
        std::memset(data, 0, static_cast<size_t>(dataBytes));
        const int ct = castType;
        if (isSimpleType(ct)) {
            writeValue(values.value(0), data, castType, dataBytes);
        } else if (ct == CAST_TEXT_BLOCK || ct == CAST_DATA_BLOCK) {
            if (dataBytes >= 8)
                writeValue(values.value(0), data, CAST_STRING8, 8);
        } else if (isInt16Array(ct)) {
            for (int i = 0; i < count && i < values.size(); ++i)
                writeValue(values.at(i), data + 2 * i, CAST_INT16, 2);
        } else if (ct == CAST_FLOAT_ARRAY) {
            for (int i = 0; i + 2 <= count && i / 2 < values.size(); i += 2)
                writeValue(values.at(i / 2), data + 2 * i, CAST_FLOAT32, 4);
        }
        len += dataBytes;
    }
    const uint16_t crc = crc16(buffer, len);
    buffer[len++] = static_cast<uint8_t>(crc & 0xff);
    buffer[len++] = static_cast<uint8_t>(crc >> 8);
    return len;
}

QStringList CModbus::decodeAnswer(const uint8_t* answer, enumCastType castType)
{
    try {
        return decodeAnswerInner(answer, castType);
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(510), kClass, kClass, __LINE__);
    }
}

QStringList CModbus::decodeAnswerInner(const uint8_t* answer, enumCastType castType)
{
    // An exception answer holds an exception code where a read answer holds its byte count: no data.
    if (answer[1] & 0x80)
        return {QStringLiteral("0")};
    // A byte count never runs past the port's buffer, whatever the answer claims.
    const int byteCount = std::min<int>(answer[2], CInterface::kBufferSize - 5);
    if (byteCount == 0)
        return {QStringLiteral("0")};
    const uint8_t* data = answer + 3;
    QStringList values;
    std::vector<Part> parts;
    // Inserted, not assigned: GCC 12 warns falsely of a null memmove when a braced list is assigned to
    // the empty vector.
    auto take = [&parts](std::initializer_list<Part> list) { parts.insert(parts.end(), list); };
    const int ct = castType;
    if (isSimpleType(ct)) {
        values << readValue(data, castType, byteCount);
    } else if (ct == CAST_LIVE_BLOCK) {
        auto castOf = [&](int orderId) { return m_liveCastTypes ? m_liveCastTypes(orderId) : CAST_NONE; };
        const int ids[9] = {20, 22, 26, 25, 91, 92, 36, 37, 39};
        const int offsets[9] = {0, 4, 8, 12, 16, 20, 24, 26, 28};
        const int lengths[9] = {4, 4, 4, 4, 4, 4, 2, 2, 2};
        for (int i = 0; i < 9; ++i)
            parts.push_back({offsets[i], lengths[i], castOf(ids[i])});
    } else if (ct == CAST_TEXT_BLOCK) {
        take({{0, 8, CAST_STRING8}, {12, 8, CAST_STRING8}, {20, 8, CAST_STRING8}});
    } else if (ct == CAST_DATA_BLOCK) {
        take({{0, 2, CAST_UINT16_B},
              {2, 4, CAST_FLOAT32},
              {6, 8, CAST_STRING8},
              {14, 8, CAST_STRING8},
              {22, 4, CAST_UINT32},
              {26, 2, CAST_UINT16_B},
              {28, 2, CAST_UINT16_B},
              {30, 2, CAST_UINT16_B},
              {32, 8, CAST_STRING8}});
    } else if (ct == CAST_INFO_BLOCK) {
        take({{0, 4, CAST_FLOAT32}, {4, 50, CAST_STRING50}, {54, 8, CAST_STRING8}, {63, 8, CAST_STRING8}});
    } else if (isInt16Array(ct)) {
        for (int i = 0; i < 64; ++i)
            parts.push_back({2 * i, 2, CAST_INT16});
    } else if (ct == CAST_FLOAT_ARRAY) {
        take({{0, 4, CAST_FLOAT32}, {4, 4, CAST_FLOAT32}, {8, 4, CAST_FLOAT32}});
    } else {
        platform::messageBox(nullptr, QStringLiteral("Default Cast Type"), QStringLiteral("Default"),
                             platform::MsgButtons::Ok, platform::MsgIcon::None);
    }
    for (const Part& p : parts)
        values << readValue(data + p.offset, p.castType, p.length);
    if (values.isEmpty())
        values << QStringLiteral("0");
    return values;
}

bool CModbus::checkWriteAnswer(const uint8_t* answer, uint16_t reg, uint16_t expectedWord)
{
    const uint16_t answeredReg = static_cast<uint16_t>((answer[2] << 8) | answer[3]);
    const uint16_t answeredWord = static_cast<uint16_t>((answer[4] << 8) | answer[5]);
    return answeredReg == reg && answeredWord == expectedWord;
}

QString CModbus::readValue(const uint8_t* bytes, enumCastType castType, int byteCount)
{
    try {
        return readValueInner(bytes, castType, byteCount);
    } catch (...) {
        CExceptions::passOn(SLanguageManager::getText(511), kClass, kClass, __LINE__);
    }
}

QString CModbus::readValueInner(const uint8_t* bytes, enumCastType castType, int n)
{
    switch (static_cast<int>(castType)) {
    case CAST_FLOAT32:
    case CAST_FLOAT32_B: {
        uint32_t bits = static_cast<uint32_t>(getNumber(bytes, n));
        float f;
        std::memcpy(&f, &bits, 4);
        return formatFloat32(f);
    }
    case CAST_UINT16:
    case CAST_UINT16_B: return QString::number(static_cast<uint16_t>(getNumber(bytes, n)));
    case CAST_UINT32: return QString::number(static_cast<uint32_t>(getNumber(bytes, n)));
    case CAST_INT16: return QString::number(static_cast<int16_t>(static_cast<uint16_t>(getNumber(bytes, n))));
    case CAST_STRING8:
    case CAST_STRING50: {
        // The field's last byte always ends the text.
        QString text;
        for (int i = 0; i < n - 1 && bytes[i] != 0; ++i)
            text += QChar::fromLatin1(static_cast<char>(bytes[i]));
        return text;
    }
    default: return QString();
    }
}

void CModbus::writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int n)
{
    switch (static_cast<int>(castType)) {
    case CAST_FLOAT32:
    case CAST_FLOAT32_B: {
        // "INF" and "ERROR" in any case count as 0, and so does "NaN" (an upper-case 'N' once
        // upper-cased); a text that is no number, or one beyond the single-precision range, has
        // no coding and is refused
        const QString upper = value.toUpper();
        float f = 0;
        QString message;
        if (!upper.contains(QLatin1String("INF")) && !upper.contains(QLatin1String("ERROR")) &&
            !upper.contains(QLatin1Char('N')) && !strToFloatInRange(value, f, &message))
            throw CExceptions(message, kClass, kClass, __LINE__);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putNumber(bits, bytes, n);
        break;
    }
    case CAST_UINT16:
    case CAST_UINT16_B: {
        QString text = value.contains(QLatin1String("Error")) ? QStringLiteral("0") : value;
        putNumber(static_cast<uint16_t>(integerIn(text, false, 0, 65535)), bytes, n);
        break;
    }
    // Either reading of the 32 bits: the program hands 32-bit numbers (an access code above 2^31
    // among them) to its writes as signed integers.
    case CAST_UINT32:
        putNumber(static_cast<uint32_t>(integerIn(value, false, -0x80000000LL, 0xffffffffLL)), bytes, n);
        break;
    case CAST_INT16: putNumber(static_cast<uint16_t>(integerIn(value, true, -32768, 32767)), bytes, n); break;
    case CAST_STRING8:
    case CAST_STRING50: {
        const QByteArray latin = value.toLatin1();
        for (int i = 0; i < n; ++i)
            bytes[i] = i < latin.size() ? static_cast<uint8_t>(latin.at(i)) : 0;
        break;
    }
    default: break;
    }
}

uint8_t CModbus::checkAnswer(const uint8_t* request, const uint8_t* answer, int length)
{
    uint8_t status = 0;
    if (length < 2) {
        status = STATUS_CRC_LOW | STATUS_CRC_HIGH;
    } else {
        const uint16_t crc = crc16(answer, length - 2);
        if ((crc & 0xff) != answer[length - 2])
            status |= STATUS_CRC_LOW;
        if ((crc >> 8) != answer[length - 1])
            status |= STATUS_CRC_HIGH;
    }
    if (answer[0] != request[0])
        status |= STATUS_ADDRESS;
    if ((answer[1] & 0x7f) != request[1])
        status |= STATUS_FUNCTION;
    if (answer[1] & 0x80)
        status |= STATUS_EXCEPTION;
    // a read answer carries twice as many data bytes as registers; the length asked for says how many
    else if (request[1] == 3 && length >= 5 && answer[2] != length - 5)
        status |= STATUS_BYTE_COUNT;
    return status;
}

bool CModbus::isExceptionAnswer(const uint8_t* bytes, int got)
{
    if (got < 5 || !(bytes[1] & 0x80))
        return false;
    const uint16_t crc = crc16(bytes, 3);
    return bytes[3] == (crc & 0xff) && bytes[4] == (crc >> 8);
}

TModbusAnswer CModbus::judgeAnswer(CInterface& port, const uint8_t* request, const uint8_t* bytes, int got, int length,
                                   TExchangeChecks checks)
{
    TModbusAnswer answer;
    if (isExceptionAnswer(bytes, got)) {
        // The instrument refused: a whole answer, but no data.
        answer.outcome = TModbusAnswer::Outcome::refused;
        answer.checkStatus = checkAnswer(request, bytes, 5);
        answer.exceptionCode = bytes[2];
        return answer;
    }
    if (port.timedOut) {
        answer.outcome = TModbusAnswer::Outcome::noAnswer;
        answer.checkStatus = STATUS_INCOMPLETE;
        return answer;
    }
    answer.checkStatus = checkAnswer(request, bytes, length);
    if (answer.checkStatus != 0) {
        // whatever else of a garbled answer is still coming must not meet the next request
        port.purge();
        answer.outcome = TModbusAnswer::Outcome::failedCheck;
        // bytes came, but no answer: a line that brings nothing else is lost as a silent one is
        port.answerJudged(false, checks != TExchangeChecks::none);
        return answer;
    }
    answer.outcome = TModbusAnswer::Outcome::good;
    port.answerJudged(true, checks != TExchangeChecks::none);
    return answer;
}

TModbusAnswer CModbus::readRegisters(CInterface& port, uint8_t slave, uint16_t reg, uint16_t count,
                                     enumCastType castType, TExchangeChecks checks, unsigned waitMs)
{
    auto exchange = port.lockExchange();
    if (slave == 0) {
        TModbusAnswer answer;
        answer.outcome = TModbusAnswer::Outcome::broadcast;
        return answer;
    }
    std::array<uint8_t, CInterface::kBufferSize> request{};
    std::array<uint8_t, CInterface::kBufferSize> bytes{};
    const int expected = 2 * count + 5;
    const int length = buildRequest(request.data(), slave, 3, reg, count, {}, castType);
    port.send(request.data(), length, checks == TExchangeChecks::sendAndAnswer, 0);
    platform::sleepMs(waitMs);
    const int got = port.receive(bytes.data(), expected, checks != TExchangeChecks::none, 0, isExceptionAnswer);
    TModbusAnswer answer = judgeAnswer(port, request.data(), bytes.data(), got, expected, checks);
    // a missing, garbled or refused answer is a failed read: its bytes are never decoded as values
    if (answer.good())
        answer.values = decodeAnswer(bytes.data(), castType);
    return answer;
}

TModbusAnswer CModbus::writeRegisters(CInterface& port, uint8_t slave, uint8_t functionCode, uint16_t reg,
                                      uint16_t count, const QStringList& values, enumCastType castType,
                                      TExchangeChecks checks, unsigned waitMs)
{
    auto exchange = port.lockExchange();
    std::array<uint8_t, CInterface::kBufferSize> request{};
    std::array<uint8_t, CInterface::kBufferSize> bytes{};
    const int length = buildRequest(request.data(), slave, functionCode, reg, count, values, castType);
    // what the echo of the answer must carry: the register count, or for function code 6 the value sent
    const uint16_t expected = functionCode == 16 ? count : static_cast<uint16_t>((request[4] << 8) | request[5]);
    port.send(request.data(), length, checks == TExchangeChecks::sendAndAnswer, 0);
    platform::sleepMs(waitMs);
    if (slave == 0) {
        // no instrument answers a broadcast: nothing to wait for, nothing to count, nothing confirms it
        TModbusAnswer answer;
        answer.outcome = TModbusAnswer::Outcome::broadcast;
        return answer;
    }
    const int got = port.receive(bytes.data(), 8, checks != TExchangeChecks::none, 0, isExceptionAnswer);
    TModbusAnswer answer = judgeAnswer(port, request.data(), bytes.data(), got, 8, checks);
    // a missing, garbled or refused answer never passes for an echo
    if (answer.good() && !checkWriteAnswer(bytes.data(), reg, expected)) {
        answer.outcome = TModbusAnswer::Outcome::failedCheck;
        answer.checkStatus = STATUS_ECHO;
    }
    return answer;
}
