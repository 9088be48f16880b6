#include "CProtocolOstra.h"

#include "CException.h"
#include "CInterface.h"
#include "Clock.h"
#include "ConversionTexts.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "UiService.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const QString kClass = QStringLiteral("CProtocolOstra");

// Room for the longest command line the instrument takes, CR LF and a zero byte.
constexpr int kLineCapacity = 8192;

// The instrument's refusal "Error <digit>" CR LF.
constexpr int kRefusalLength = 9;

// Answers of GETFV beyond this many in a row that are no number mean the instrument is gone.
constexpr int kFlowRetryLimit = 20;

bool isDecimalInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    return pattern.match(text).hasMatch() && (text.toLongLong(&ok), ok);
}

int hexDigitValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte an RBEEPROM answer carries: two hexadecimal digits and CR LF, as the instrument sends
// it; -1 for anything else. A refusal, a noise byte, a lost digit or a line cut short would
// otherwise read as a byte the instrument never sent ("Er" as 14, "4\r" as 4).
int answeredByte(const uint8_t* answer, int got)
{
    if (got < 4 || answer[2] != '\r' || answer[3] != '\n')
        return -1;
    const int high = hexDigitValue(answer[0]);
    const int low = hexDigitValue(answer[1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

uint32_t bigEndian(const uint8_t* bytes, int size)
{
    uint32_t v = 0;
    for (int k = 0; k < size; ++k)
        v = (v << 8) | bytes[k];
    return v;
}

void putBigEndian(uint32_t v, uint8_t* bytes, int size)
{
    for (int k = size - 1; k >= 0; --k) {
        bytes[k] = static_cast<uint8_t>(v & 0xff);
        v >>= 8;
    }
}

QString stripTrailingZeros(QString digits)
{
    if (digits.contains(QLatin1Char('.'))) {
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    return digits;
}

// A signed 16-bit field from a value text: read as a number with fraction, cut toward zero.
uint16_t int16Field(const QString& text) { return static_cast<uint16_t>(strToIntAs(text, true) & 0xffff); }

} // namespace

CProtocolOstra::CProtocolOstra() = default;

bool CProtocolOstra::fitsField(const QString& value, enumCastType castType, QString* message)
{
    qint64 low = 0, high = 0;
    bool fraction = false;
    switch (static_cast<int>(castType)) {
    case 2: high = 0xff; break;
    case 3: high = 0xffff; break;
    case 4:
        low = INT32_MIN;
        high = INT32_MAX;
        break;
    case 6:
        low = INT16_MIN;
        high = INT16_MAX;
        fraction = true;
        break;
    case 7: {
        // Each value of a table text that is followed by ';' is a signed word of its own.
        const QStringList items = value.split(QLatin1Char(';'));
        for (qsizetype i = 0; i + 1 < items.size(); ++i) {
            const QString item = items.at(i);
            if (item.isEmpty() || item.contains(QLatin1String("NAN"), Qt::CaseInsensitive))
                continue;
            if (!fitsField(item, enumCastType(6), message))
                return false;
        }
        return true;
    }
    case 1:
    case 5: {
        // A NaN or infinity (and any text the converter reads as "not a number") is coded as 0 on
        // purpose; any other text must be a number the single-precision field can hold, or the
        // instrument would get 0 or an infinity in place of what the user gave.
        const QString upper = value.toUpper();
        if (upper.contains(QLatin1Char('N')))
            return true;
        if (isFloat(value) && std::fabs(floatTextToDouble(value)) <= double(std::numeric_limits<float>::max()))
            return true;
        if (message)
            *message = invalidFloatText(value);
        return false;
    }
    default: return true; // text fields take any value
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
    if (ok && number >= low && number <= high)
        return true;
    if (message)
        *message = invalidIntegerText(value);
    return false;
}

int CProtocolOstra::frameCommand(const QString& command, uint8_t* buffer, int capacity)
{
    const QByteArray bytes = command.toLatin1();
    const int n = static_cast<int>(std::min<qsizetype>(bytes.size(), std::max(capacity - 3, 0)));
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(n));
    buffer[n] = '\r';
    buffer[n + 1] = '\n';
    buffer[n + 2] = 0;
    return n + 2;
}

bool CProtocolOstra::isEcho(const uint8_t* sent, const uint8_t* received)
{
    return std::strcmp(reinterpret_cast<const char*>(sent), reinterpret_cast<const char*>(received)) == 0;
}

bool CProtocolOstra::isRefusal(const uint8_t* bytes, int got)
{
    return got >= kRefusalLength && std::memcmp(bytes, "Error ", 6) == 0 && bytes[6] >= '0' && bytes[6] <= '9' &&
           bytes[7] == '\r' && bytes[8] == '\n';
}

bool CProtocolOstra::startsAsRefusal(const uint8_t* bytes, int got)
{
    // Only bytes that arrived count: what an earlier receive left behind is no reply.
    return got >= 7 && std::memcmp(bytes, "Error ", 6) == 0 && bytes[6] >= '0' && bytes[6] <= '9';
}

bool CProtocolOstra::isWholeLine(const uint8_t* bytes, int got)
{
    return got >= 2 && bytes[got - 2] == '\r' && bytes[got - 1] == '\n';
}

bool CProtocolOstra::checkReply(const QByteArray& commandLine, const uint8_t* reply, int n, int got)
{
    if (n < 7 || !startsAsRefusal(reply, got))
        return true;
    const uint8_t digit = reply[6];
    // "Error 0" is an unknown error; "Error 1" to "Error 9" each have a text of their own.
    static constexpr TTextNo kErrorTexts[10] = {textNo(481), textNo(740), textNo(741), textNo(742), textNo(743),
                                                textNo(744), textNo(745), textNo(746), textNo(747), textNo(748)};
    const TTextNo textNumber = kErrorTexts[digit - '0'];

    auto asText = [](const char* bytes, int count) {
        QString text;
        for (int i = 0; i < count && bytes[i] != 0; ++i)
            text += QChar::fromLatin1(bytes[i]);
        return text;
    };
    const QString command = asText(commandLine.constData(), static_cast<int>(commandLine.size()));
    const QString replyText = asText(reinterpret_cast<const char*>(reply), got);
    const QString text = textOf(textNumber) + QStringLiteral("\n\n") + SLanguageManager::getText(750) +
                         QStringLiteral("\n") + command + QStringLiteral("\n\n") + SLanguageManager::getText(751) +
                         QStringLiteral("\n") + replyText;
    platform::messageBox(nullptr, text, SLanguageManager::getText(749), platform::MsgButtons::Ok,
                         platform::MsgIcon::None);
    return false;
}

// --- exchanges ---

void CProtocolOstra::sendLine(CInterface& port, const QString& text, bool check)
{
    std::vector<uint8_t> line(kLineCapacity, 0);
    const int n = frameCommand(text, line.data(), kLineCapacity);
    m_lastLine = QByteArray(reinterpret_cast<const char*>(line.data()), n);
    // What came before this command (a reply that came after its time-out) is no answer to it.
    port.discardInput();
    port.send(line.data(), n, check, 0);
}

int CProtocolOstra::receiveAnswer(CInterface& port, uint8_t* into, int n, bool check, uint8_t monitorMode,
                                  AnswerEnd end, bool showRefusal)
{
    CInterface::TWholeAnswer wholeAt;
    // An answer that may end early is whole at its end; the port then takes nothing behind it.
    if (end == AnswerEnd::refusal)
        wholeAt = [](const uint8_t* bytes, int got) { return got == kRefusalLength && isRefusal(bytes, got); };
    else if (end == AnswerEnd::line)
        wholeAt = isWholeLine;
    const int got = port.receive(into, n, check, monitorMode, wholeAt);
    into[got] = 0;
    if (showRefusal)
        checkReply(m_lastLine, into, n, got);
    return got;
}

TOstraEcho CProtocolOstra::command(CInterface& port, const QString& text, unsigned waitMs, bool check, bool showRefusal)
{
    auto exchange = port.lockExchange();
    sendLine(port, text, check);
    if (waitMs)
        waitMilliseconds(waitMs, false);
    const int n = static_cast<int>(m_lastLine.size());
    std::vector<uint8_t> echo(static_cast<size_t>(n) + 1, 0);
    const int got = receiveAnswer(port, echo.data(), n, check, 0, AnswerEnd::refusal, showRefusal);
    TOstraEcho result;
    result.refused = startsAsRefusal(echo.data(), got);
    result.echoed = std::strcmp(m_lastLine.constData(), reinterpret_cast<const char*>(echo.data())) == 0;
    // The text after '=' names what the command is about (an address, a value): a whole line that
    // names something else is the echo of another command; a slip elsewhere is line noise.
    const int about = m_lastLine.indexOf('=') + 1;
    result.foreign = got == n && !result.echoed && !result.refused && about > 0 && n >= 2 && echo[n - 2] == '\r' &&
                     echo[n - 1] == '\n' &&
                     std::memcmp(echo.data() + about, m_lastLine.constData() + about, static_cast<size_t>(n - about)) !=
                         0;
    return result;
}

bool CProtocolOstra::setInterface(CInterface& port)
{
    auto exchange = port.lockExchange();
    port.purge();
    waitMilliseconds(50, false);
    return command(port, QStringLiteral("SETINTERFACE=2,8,n,1"), 0, true).echoed;
}

bool CProtocolOstra::setMode(CInterface& port, int mode, bool check, bool showRefusal)
{
    return command(port, QStringLiteral("SETMODE=") + QString::number(mode), 100, check, showRefusal).echoed;
}

int CProtocolOstra::readMemory(CInterface& port, const QString& lastAddress, int last, uint8_t* destination)
{
    auto exchange = port.lockExchange();
    port.purge();
    sendLine(port, QStringLiteral("REEPROM=") + lastAddress, true);
    waitMilliseconds(50, false);
    const int n = static_cast<int>(m_lastLine.size());
    std::vector<uint8_t> echo(static_cast<size_t>(n) + 1, 0);
    // A refused read sends no image: waiting for one would hold the line for minutes.
    if (startsAsRefusal(echo.data(), receiveAnswer(port, echo.data(), n, true, 0, AnswerEnd::refusal)))
        return 0;
    waitMilliseconds(50, false);
    const int got = port.receive(destination, last + 1, true, 1);
    checkReply(m_lastLine, destination, last + 1, got);
    std::array<uint8_t, 3> endMark{};
    receiveAnswer(port, endMark.data(), 2, true, 0, AnswerEnd::count);
    return got;
}

bool CProtocolOstra::writeMemory(CInterface& port, const QString& lastAddress, int last, const uint8_t* source)
{
    auto exchange = port.lockExchange();
    port.purge();
    sendLine(port, QStringLiteral("WEEPROM=") + lastAddress, true);
    // The instrument erases its EEPROM page before it takes data.
    waitMilliseconds(5000, false);
    const int n = static_cast<int>(m_lastLine.size());
    std::vector<uint8_t> echo(static_cast<size_t>(n) + 1, 0);
    // A refused command takes no data: the bytes would be read as commands.
    if (startsAsRefusal(echo.data(), receiveAnswer(port, echo.data(), n, true, 0, AnswerEnd::refusal)))
        return false;
    waitMilliseconds(15, false);
    std::array<uint8_t, 8> confirmation{};
    try {
        for (int i = 0; i <= last; ++i) {
            port.send(source + i, 1, true, 1);
            // The instrument stores each byte before it can take the next.
            platform::sleepMs(3);
        }
        platform::sleepMs(400);
        receiveAnswer(port, confirmation.data(), 2, true, 0, AnswerEnd::count);
    } catch (...) {
        return false;
    }
    // Only a confirmed block is written; a refusal in its place is read whole so that it does not
    // spoil the next exchange.
    if (std::memcmp(confirmation.data(), "OK", 2) == 0)
        return true;
    if (std::memcmp(confirmation.data(), "Er", 2) == 0)
        receiveAnswer(port, confirmation.data(), 7, false, 0, AnswerEnd::line);
    return false;
}

QString CProtocolOstra::readBytes(CInterface& port, int address, int count, int castType, bool check)
{
    auto exchange = port.lockExchange();
    port.purge();
    QString result;
    uint32_t accumulator = 0;
    uint8_t floatBytes[4] = {0, 0, 0, 0};
    std::array<uint8_t, 16> answer{};
    auto receive = [&](unsigned waitMs, int n, const QString& at) {
        waitMilliseconds(waitMs, false);
        answer.fill(0);
        // Without the byte's two digits there is no value: a missing byte read as 0 would be a number
        // the instrument never gave, and so would a damaged one read as far as it goes.
        const int got = receiveAnswer(port, answer.data(), n, check, 0, AnswerEnd::count);
        if (got < 2)
            throw CExceptions(SLanguageManager::getText(1188).arg(at), kClass, kClass, __LINE__, 2);
        const int byte = answeredByte(answer.data(), got);
        if (byte < 0)
            throw CExceptions(SLanguageManager::getText(1394).arg(at), kClass, kClass, __LINE__, 2);
        return byte;
    };
    for (int i = 0; i < count; ++i) {
        const QString at = toHexString(address + i).toUpper();
        // A refused byte gives no value: decoding what did not come would store a number the
        // instrument does not hold.
        const TOstraEcho echo = command(port, QStringLiteral("RBEEPROM=") + at, 70, check);
        if (echo.refused)
            throw CExceptions(SLanguageManager::getText(1189).arg(at), kClass, kClass, __LINE__);
        // The reply behind an echo of another command answers that command, not this read.
        if (echo.foreign)
            throw CExceptions(SLanguageManager::getText(1190).arg(at), kClass, kClass, __LINE__, 2);
        switch (castType) {
        case 1:
        case 5: {
            const int byte = receive(70, 4, at);
            if (i < 4)
                floatBytes[i] = static_cast<uint8_t>(byte);
            result = formatSingle((uint32_t(floatBytes[0]) << 24) | (uint32_t(floatBytes[1]) << 16) |
                                  (uint32_t(floatBytes[2]) << 8) | floatBytes[3]);
            break;
        }
        case 2:
        case 7: {
            const int byte = receive(70, 4, at);
            if (i == 0)
                result = QString::number(byte);
            break;
        }
        case 3:
            // Most significant byte first, as the image holds it.
            accumulator = (accumulator << 8) | static_cast<uint32_t>(receive(70, 4, at) & 0xff);
            result = QString::number(accumulator & 0xffff);
            break;
        case 4:
            accumulator = (accumulator << 8) | static_cast<uint32_t>(receive(70, 4, at) & 0xff);
            if (i == 3)
                result = QString::number(static_cast<int32_t>(accumulator));
            break;
        case 6:
            accumulator = (accumulator << 8) | static_cast<uint32_t>(receive(50, 8, at) & 0xff);
            if (i == 1)
                result = QString::number(static_cast<int16_t>(static_cast<uint16_t>(accumulator)));
            break;
        case 8: {
            // The answer is not there yet: what the line still holds is stale.
            port.purge();
            const int byte = receive(70, 4, at);
            // Bytes from 0xA0 up are no text; a zero byte adds nothing.
            if (byte != 0 && (byte >> 4) < 0xA)
                result += QChar::fromLatin1(static_cast<char>(byte));
            break;
        }
        default: break;
        }
    }
    return result.isEmpty() ? QStringLiteral("0") : result;
}

bool CProtocolOstra::writeBytes(CInterface& port, int address, const QString& value, int count, int castType,
                                bool check)
{
    auto exchange = port.lockExchange();
    port.purge();
    int size = 2 * count;
    if (castType == 2)
        size = count = 1;
    std::vector<uint8_t> work(static_cast<size_t>(qMax(size, 8) + 8), 0);
    writeValue(value, work.data(), enumCastType(castType), size);
    auto line = [&](int i) {
        return QStringLiteral("WBEEPROM=") + toHexString(address + i).toUpper() + QLatin1Char(',') +
               toHexString(work[static_cast<size_t>(i)]).toUpper();
    };
    // Text bytes and the two bytes of an unsigned word each start from an empty line.
    const bool purgeEach = castType == 8 || castType == 3;
    const int bytes = castType == 3 ? 2 : count;
    std::array<uint8_t, 16> answer{};
    for (int i = 0; i < bytes; ++i) {
        if (purgeEach)
            port.purge();
        // A refused byte ends the write: the bytes behind it would make a value the instrument never
        // had as a whole.
        const TOstraEcho echo = command(port, line(i), 0, check);
        if (echo.refused || echo.foreign)
            return false;
        receiveAnswer(port, answer.data(), castType == 8 ? 8 : 4, check, 0, AnswerEnd::count);
    }
    return true;
}

QString CProtocolOstra::readFlowTicks(CInterface& port)
{
    auto exchange = port.lockExchange();
    port.purge();
    std::array<uint8_t, 16> answer{};
    for (int retries = 0;; ++retries) {
        command(port, QStringLiteral("GETFV"), 70, true);
        waitMilliseconds(70, false);
        // The ticks come as a line, shorter than 8 bytes for small numbers. Only digits up to the
        // line end are a number: those of a line cut before it are part of another number ("164" of
        // "16412"), and it is asked again as an answer that is no number is. A line of 7 digits
        // fills the read up to its CR; its LF stays behind.
        answer.fill(0);
        const int got = receiveAnswer(port, answer.data(), 8, true, 0, AnswerEnd::line);
        const bool lineEnded = got > 0 && (isWholeLine(answer.data(), got) || answer[got - 1] == '\r');
        const QString ticks = removeSpaces(
            QString::fromLatin1(reinterpret_cast<const char*>(answer.data()), got).trimmed());
        if (retries > kFlowRetryLimit)
            throw CPortLost(10002);
        if (lineEnded && isDecimalInteger(ticks))
            return ticks;
    }
}

QString CProtocolOstra::formatGeneral(double value, int precision, int exponentDigits)
{
    if (value == 0.0)
        return QStringLiteral("0");
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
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

QString CProtocolOstra::formatSingle(uint32_t bits)
{
    const bool negative = bits & 0x80000000u;
    if (((bits >> 23) & 0xff) == 0xff) {
        const QString text = (bits & 0x7fffff) ? QStringLiteral("NaN") : QStringLiteral("INF");
        return negative ? QStringLiteral("-") + text : text;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return formatGeneral(static_cast<double>(f), 7, 2);
}

QString CProtocolOstra::readValue(const uint8_t* bytes, enumCastType castType, int /*byteCount*/)
{
    try {
        return readValueInner(bytes, castType);
    } catch (const CPortLost&) {
        throw;
    } catch (...) {
        CExceptions::passOn(QStringLiteral("CProtocolOstra::readValue"), kClass, kClass, __LINE__);
    }
}

QString CProtocolOstra::readValueInner(const uint8_t* bytes, enumCastType castType)
{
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
        for (int i = 0; i < 8 && bytes[i] != 0; ++i)
            text += QChar::fromLatin1(static_cast<char>(bytes[i]));
        return text;
    }
    default: return QString(); // type 11 and the types without a coding
    }
}

void CProtocolOstra::writeValue(const QString& value, uint8_t* bytes, enumCastType castType, int byteCount)
{
    switch (static_cast<int>(castType)) {
    case 1:
    case 5: {
        QString text = value.toUpper();
        // A NaN or infinity read from the instrument goes back as 0.
        if (text.contains(QLatin1String("NAN")) || text.contains(QLatin1String("INF")))
            text = QStringLiteral("0");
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
        for (int k = 0; k < byteCount; ++k)
            bytes[k] = k < latin.size() ? static_cast<uint8_t>(latin.at(k)) : 0;
        break;
    }
    default: break;
    }
}
