// Modbus RTU coding: CRC, request frames, answer checks and the value coding of every cast type.

#include "CModbus.h"
#include "CException.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes are compared as text so that a failure shows the whole frame. The trailing blank is
// trimmed to let the result match a literal such as "01 03".
QString hex(const uint8_t* b, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("%1 ").arg(b[i], 2, 16, QLatin1Char('0')).toUpper();
    return s.trimmed();
}
QString hex(const Bytes& b) { return hex(b.data(), static_cast<int>(b.size())); }

// Modbus RTU sends the CRC low byte first, unlike the register values, which go high byte first.
// For 01 03 00 00 00 01 the CRC is 0x0A84 and the frame ends in 84 0A.
Bytes withCrc(Bytes frame)
{
    const uint16_t crc = CModbus::crc16(frame.data(), static_cast<int>(frame.size()));
    frame.push_back(static_cast<uint8_t>(crc & 0xff));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

TEST(CModbusCrc, KnownFrames)
{
    struct Case {
        Bytes data;
        uint8_t low, high;
    };
    // The empty row pins the start value of the CRC: with no byte to work on, 0xFFFF comes back
    // unchanged.
    const Case cases[] = {
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x84, 0x0A},
        {{0x01, 0x03, 0x02, 0x00, 0x64}, 0xB9, 0xAF},
        {{0x01, 0x06, 0x00, 0x01, 0x01, 0xF4}, 0xD8, 0x1D},
        {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x76, 0x87},
        {{}, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        const uint16_t crc = CModbus::crc16(c.data.data(), static_cast<int>(c.data.size()));
        EXPECT_EQ(crc & 0xff, c.low) << hex(c.data).toStdString();
        EXPECT_EQ(crc >> 8, c.high) << hex(c.data).toStdString();
    }
}

TEST(CModbusRequest, FunctionCodes3And6And16)
{
    struct Case {
        const char* name;
        uint8_t slave, fc;
        uint16_t reg, count;
        QStringList values;
        enumCastType cast;
        // For functions 3 and 6 this is the whole frame with its CRC. For function 16 it stops
        // before the CRC, which the loop below appends.
        const char* frame;
    };
    // The count is in registers of two bytes, not in values: one float needs count 2 and gives
    // byte count 04, and a string of eight bytes needs count 4. Room that the values do not fill
    // is sent as zeros, and a text longer than its field is cut, as "ABCDEFGHIJ" is to eight
    // characters.
    const Case cases[] = {
        {"read one", 1, 3, 0x0000, 1, {}, CAST_NONE, "01 03 00 00 00 01 84 0A"},
        {"read many", 0x11, 3, 0x006B, 3, {}, CAST_NONE, "11 03 00 6B 00 03 76 87"},
        {"write single 500", 1, 6, 0x0001, 1, {"500"}, CAST_UINT16, "01 06 00 01 01 F4 D8 1D"},
        {"write single of a signed register", 1, 6, 0x0001, 1, {"-5"}, CAST_INT16, "01 06 00 01 FF FB D8 79"},
        {"write float", 2, 16, 0x0014, 2, {"1"}, CAST_FLOAT32, "02 10 00 14 00 02 04 3F 80 00 00"},
        {"write int16", 1, 16, 0x0005, 1, {"-5"}, CAST_INT16, "01 10 00 05 00 01 02 FF FB"},
        {"write string8", 1, 16, 0x0020, 4, {"AB"}, CAST_STRING8, "01 10 00 20 00 04 08 41 42 00 00 00 00 00 00"},
        {"text block: first value only, rest zero",
         1,
         16,
         0x0030,
         6,
         {"ABCDEFGHIJ", "X"},
         CAST_TEXT_BLOCK,
         "01 10 00 30 00 06 0C 41 42 43 44 45 46 47 48 00 00 00 00"},
        {"int16 array, one value a register",
         1,
         16,
         0x0100,
         3,
         {"1", "-1", "2"},
         CAST_INT16_ARRAY,
         "01 10 01 00 00 03 06 00 01 FF FF 00 02"},
        {"int16 array with too few values",
         1,
         16,
         0x0100,
         2,
         {"7"},
         CAST_INT16_ARRAY_A,
         "01 10 01 00 00 02 04 00 07 00 00"},
        {"float array, one value per two registers",
         1,
         16,
         0x0200,
         4,
         {"1", "-2"},
         CAST_FLOAT_ARRAY,
         "01 10 02 00 00 04 08 3F 80 00 00 C0 00 00 00"},
        {"unknown cast type writes zeros",
         1,
         16,
         0x0001,
         1,
         {"9"},
         static_cast<enumCastType>(7),
         "01 10 00 01 00 01 02 00 00"},
    };
    for (const Case& c : cases) {
        uint8_t buffer[256];
        // The filler shows that padding zeros in the frame were really written by buildRequest and
        // were not in the buffer beforehand.
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        CModbus m(nullptr);
        int len = m.buildRequest(buffer, c.slave, c.fc, c.reg, c.count, c.values, c.cast);
        QString expected = QString::fromLatin1(c.frame);
        // The CRC comes from the class under test, so these rows prove only the layout and that a
        // CRC was appended over the right bytes. The CRC calculation itself is pinned by the known
        // frames above.
        if (c.fc == 16)
            expected = hex(withCrc([&] {
                Bytes b;
                for (const QString& h : expected.split(' '))
                    b.push_back(static_cast<uint8_t>(h.toInt(nullptr, 16)));
                return b;
            }()));
        EXPECT_EQ(hex(buffer, len), expected) << c.name;
    }
}

TEST(CModbusRequest, RefusesCountsBeyondOneFrame)
{
    struct Case {
        uint8_t fc;
        uint16_t count;
        int length; // 0: refused
    };
    // A read request is 8 bytes at every count, so its limit comes from the answer: 125 registers
    // make 3 + 250 + 2 = 255 bytes. A write of 123 registers has 7 bytes of header, 246 of data
    // and 2 of CRC, also 255. One register more would need 257, beyond the 256 bytes of the
    // buffer.
    const Case cases[] = {{3, 125, 8}, {3, 126, 0}, {3, 0xFFFF, 0}, {16, 123, 9 + 246}, {16, 124, 0}, {16, 200, 0}};
    for (const Case& c : cases) {
        uint8_t buffer[256];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        CModbus m(nullptr);
        SCOPED_TRACE(::testing::Message() << "function " << int(c.fc) << ", count " << c.count);
        if (c.length) {
            EXPECT_EQ(m.buildRequest(buffer, 1, c.fc, 0, c.count, {"1"}, CAST_INT16_ARRAY), c.length);
        } else {
            EXPECT_THROW(m.buildRequest(buffer, 1, c.fc, 0, c.count, {"1"}, CAST_INT16_ARRAY), CExceptions);
            // The count has to be checked before the first byte is stored, so a caller that
            // catches the exception still has its buffer unchanged.
            EXPECT_EQ(buffer[0], 0xEE) << "nothing of a refused request is built";
        }
    }
}

TEST(CModbusAnswer, StatusBits)
{
    const Bytes request = withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    const Bytes good = withCrc({0x01, 0x03, 0x02, 0x00, 0x64});
    Bytes swapped = good;
    // In a seven byte answer the CRC sits at positions 5 and 6. Swapping B9 AF to AF B9 makes both
    // bytes wrong, which sets both CRC bits.
    std::swap(swapped[5], swapped[6]);
    Bytes secondWrong = good;
    secondWrong[6] ^= 0x01;
    struct Case {
        const char* name;
        Bytes answer;
        uint8_t status;
    };
    // The status is a set of bits that add up: 0x01 and 0x02 for the first and second CRC byte,
    // 0x04 for an exception, 0x08 for another function, 0x10 for another slave, 0x40 for the byte
    // count. Function 0x86 in answer to 0x03 is an exception and another function, so 0x04 + 0x08
    // = 0x0C.
    const Case cases[] = {
        {"good", good, 0},
        {"CRC bytes swapped", swapped, 0x03},
        {"second CRC byte wrong", secondWrong, 0x02},
        {"other slave", withCrc({0x02, 0x03, 0x02, 0x00, 0x64}), 0x10},
        {"other function", withCrc({0x01, 0x04, 0x02, 0x00, 0x64}), 0x08},
        {"exception of the same function", withCrc({0x01, 0x83, 0x02, 0x00, 0x00}), 0x04},
        {"exception of another function", withCrc({0x01, 0x86, 0x02, 0x00, 0x00}), 0x0C},
        {"byte count other than asked", withCrc({0x01, 0x03, 0x04, 0x00, 0x64}), 0x40},
    };
    for (const Case& c : cases) {
        CModbus m(nullptr);
        // The length covers header, data and CRC: 3 + 2 + 2. The exception rows are filled up to
        // the same seven bytes with a matching CRC, so that no CRC bit mixes into their status.
        EXPECT_EQ(m.checkAnswer(request.data(), c.answer.data(), 7), c.status) << c.name;
    }
}

TEST(CModbusAnswer, WriteEcho)
{
    // An accepted function 6 write is answered by an echo of the request, so register and value
    // are both compared. 500 is 0x01F4, the bytes 01 F4 in the frame.
    const Bytes echo = withCrc({0x01, 0x06, 0x00, 0x01, 0x01, 0xF4});
    CModbus m(nullptr);
    EXPECT_TRUE(m.checkWriteAnswer(echo.data(), 0x0001, 500));
    EXPECT_FALSE(m.checkWriteAnswer(echo.data(), 0x0002, 500));
    EXPECT_FALSE(m.checkWriteAnswer(echo.data(), 0x0001, 501));
}

struct ReadCase {
    Bytes data;
    enumCastType cast;
    const char* point; // with '.' as decimal separator
    const char* comma; // with ','
};

TEST(CModbusCoding, BytesToText)
{
    // Floats show seven significant digits at most, so 4C EB 79 A3, which is 123456792, reads as
    // 1.234568E+008. 1000000 and 0.00001 still appear in plain form, while 1E+007 and 2.5E-006
    // take an exponent of three digits. Strings end at the first zero byte and after seven
    // characters at the latest, and byte E4 is read as Latin-1. An unknown cast type gives an
    // empty text.
    const ReadCase cases[] = {
        {{0x7F, 0xC0, 0x00, 0x00}, CAST_FLOAT32, "NaN", "NaN"},
        {{0xFF, 0xC0, 0x00, 0x00}, CAST_FLOAT32, "-NaN", "-NaN"},
        {{0x7F, 0x80, 0x00, 0x00}, CAST_FLOAT32, "INF", "INF"},
        {{0xFF, 0x80, 0x00, 0x00}, CAST_FLOAT32_B, "-INF", "-INF"},
        {{0x3F, 0x80, 0x00, 0x00}, CAST_FLOAT32, "1", "1"},
        {{0x41, 0x48, 0x00, 0x00}, CAST_FLOAT32, "12.5", "12,5"},
        {{0x3D, 0xCC, 0xCC, 0xCD}, CAST_FLOAT32, "0.1", "0,1"},
        {{0xC4, 0x7A, 0x00, 0x00}, CAST_FLOAT32, "-1000", "-1000"},
        {{0x49, 0x74, 0x24, 0x00}, CAST_FLOAT32, "1000000", "1000000"},
        {{0x4B, 0x18, 0x96, 0x80}, CAST_FLOAT32, "1E+007", "1E+007"},
        {{0x37, 0x27, 0xC5, 0xAC}, CAST_FLOAT32, "0.00001", "0,00001"},
        {{0x37, 0xD1, 0xB7, 0x17}, CAST_FLOAT32, "0.000025", "0,000025"},
        {{0x36, 0x27, 0xC5, 0xAC}, CAST_FLOAT32, "2.5E-006", "2,5E-006"},
        {{0x4C, 0xEB, 0x79, 0xA3}, CAST_FLOAT32, "1.234568E+008", "1,234568E+008"},
        {{0x00, 0x00, 0x00, 0x00}, CAST_FLOAT32, "0", "0"},
        {{0xFF, 0xFF}, CAST_UINT16, "65535", "65535"},
        {{0xFF, 0xFF}, CAST_UINT16_B, "65535", "65535"},
        {{0xFF, 0xFF}, CAST_INT16, "-1", "-1"},
        {{0x80, 0x00}, CAST_INT16, "-32768", "-32768"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, CAST_UINT32, "4294967295", "4294967295"},
        {{0x00, 0x01, 0xE2, 0x40}, CAST_UINT32, "123456", "123456"},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, CAST_STRING8, "ABCDEFG", "ABCDEFG"},
        {{'A', 'B', 0, 'D', 0, 0, 0, 0}, CAST_STRING8, "AB", "AB"},
        {{0xE4, 'x', 0, 0}, CAST_STRING8, "\xC3\xA4x", "\xC3\xA4x"},
        {{0x12, 0x34}, static_cast<enumCastType>(7), "", ""},
    };
    // The whole table runs once for each decimal separator, because the text follows the format
    // settings in force. The thousands separator is swapped too, so that the two never coincide.
    for (QChar sep : {QChar('.'), QChar(',')}) {
        platform::ScopedFormatSettings format(sep, sep == '.' ? QChar(',') : QChar('.'));
        for (const ReadCase& c : cases) {
            CModbus m(nullptr);
            QString text = m.readValue(c.data.data(), c.cast, static_cast<int>(c.data.size()));
            EXPECT_EQ(text, QString::fromUtf8(sep == '.' ? c.point : c.comma))
                << hex(c.data).toStdString() << " cast " << c.cast << " separator " << sep.toLatin1();
        }
    }
}

struct WriteCase {
    const char* text; // '#' stands for the decimal separator in use
    enumCastType cast;
    // Size of the field in bytes, which sets how far a string is padded with zeros or where it is
    // cut.
    int bytes;
    Bytes expected;
};

TEST(CModbusCoding, TextToBytes)
{
    // Error words and the names of special floats are coded as 0 and not refused. Signed 16 bit
    // values lose their fraction toward zero: -5.9 becomes -5, FF FB, and -32768.9 still fits as
    // 80 00. The 32 bit type takes signed and unsigned texts, so "-1" and "4294967295" give the
    // same four bytes. Strings fill all eight bytes on writing, although reading returns seven
    // characters at most.
    const WriteCase cases[] = {
        {"1", CAST_FLOAT32, 4, {0x3F, 0x80, 0x00, 0x00}},
        {"12#5", CAST_FLOAT32, 4, {0x41, 0x48, 0x00, 0x00}},
        {"-2#5", CAST_FLOAT32_B, 4, {0xC0, 0x20, 0x00, 0x00}},
        {"ERROR", CAST_FLOAT32, 4, {0, 0, 0, 0}},
        {"inf", CAST_FLOAT32, 4, {0, 0, 0, 0}},
        {"-INF", CAST_FLOAT32, 4, {0, 0, 0, 0}},
        {"NaN", CAST_FLOAT32, 4, {0, 0, 0, 0}},
        {"65535", CAST_UINT16, 2, {0xFF, 0xFF}},
        {"$FFFF", CAST_UINT16_B, 2, {0xFF, 0xFF}},
        {"Error", CAST_UINT16, 2, {0x00, 0x00}},
        {"123456", CAST_UINT32, 4, {0x00, 0x01, 0xE2, 0x40}},
        {"-1", CAST_UINT32, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"4294967295", CAST_UINT32, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"-2147483648", CAST_UINT32, 4, {0x80, 0x00, 0x00, 0x00}},
        {"-5", CAST_INT16, 2, {0xFF, 0xFB}},
        {"32767", CAST_INT16, 2, {0x7F, 0xFF}},
        {"-32768#9", CAST_INT16, 2, {0x80, 0x00}},
        {"-5#9", CAST_INT16, 2, {0xFF, 0xFB}},
        {"100", CAST_INT16, 2, {0x00, 0x64}},
        {"ABC", CAST_STRING8, 8, {'A', 'B', 'C', 0, 0, 0, 0, 0}},
        {"ABCDEFGHIJ", CAST_STRING8, 8, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"xy", CAST_STRING50, 4, {'x', 'y', 0, 0}},
        {"12", static_cast<enumCastType>(7), 2, {0xEE, 0xEE}},
    };
    for (QChar sep : {QChar('.'), QChar(',')}) {
        platform::ScopedFormatSettings format(sep, sep == '.' ? QChar(',') : QChar('.'));
        for (const WriteCase& c : cases) {
            // For an unknown cast type writeValue leaves these filler bytes as they are. The zeros
            // seen for such a type in the request test must therefore come from buildRequest.
            Bytes out(c.bytes, 0xEE);
            CModbus m(nullptr);
            QString text = QString::fromLatin1(c.text).replace('#', sep);
            m.writeValue(text, out.data(), c.cast, c.bytes);
            EXPECT_EQ(hex(out), hex(c.expected)) << c.text << " cast " << c.cast << " separator " << sep.toLatin1();
        }
    }
}

TEST(CModbusCoding, ValueOutsideItsTypeIsRefusedWithTheConverterMessage)
{
    // Nothing is coded and the request is not built: a text the register cannot hold is never cut to
    // its bits nor sent as 0.
    struct Case {
        const char* text;
        uint8_t fc;
        enumCastType cast;
        const char* message;
    };
    // Which message appears shows the path taken. Signed 16 bit text is first read as a floating
    // point number, so "abc" fails there, while "1e10" is a number and fails only at the integer
    // range. 66036 is 65536 + 500: cut to 16 bits it would be written as a believable 500.
    // Function 6 without a cast type is bounded as well, at -32769 below and 65536 above.
    const Case cases[] = {
        {"40000", 16, CAST_INT16, "'40000' is not a valid integer value"},
        {"-32769", 16, CAST_INT16, "'-32769' is not a valid integer value"},
        {"1e10", 16, CAST_INT16, "'1e10' is not a valid integer value"},
        {"-1e30", 16, CAST_INT16_ARRAY, "'-1e30' is not a valid integer value"},
        {"32768", 16, CAST_INT16_ARRAY_B, "'32768' is not a valid integer value"},
        {"abc", 16, CAST_INT16, "'abc' is not a valid floating point value"},
        {"", 16, CAST_UINT16, "'' is not a valid integer value"},
        {"65536", 16, CAST_UINT16, "'65536' is not a valid integer value"},
        {"-1", 16, CAST_UINT16_B, "'-1' is not a valid integer value"},
        {"4294967296", 16, CAST_UINT32, "'4294967296' is not a valid integer value"},
        {"-2147483649", 16, CAST_UINT32, "'-2147483649' is not a valid integer value"},
        {"1e39", 16, CAST_FLOAT32, "'1e39' is not a valid floating point value"},
        {"12x", 16, CAST_FLOAT32_B, "'12x' is not a valid floating point value"},
        {"40000", 6, CAST_INT16, "'40000' is not a valid integer value"},
        {"66036", 6, CAST_UINT16, "'66036' is not a valid integer value"},
        {"65536", 6, CAST_NONE, "'65536' is not a valid integer value"},
        {"-32769", 6, CAST_NONE, "'-32769' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " cast " << c.cast << " function " << int(c.fc));
        testsupport::ScriptedUiScope ui;
        uint8_t buffer[256];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        CModbus m(nullptr);
        try {
            m.buildRequest(buffer, 1, c.fc, 0x10, 1, {QString::fromLatin1(c.text)}, c.cast);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << "the value must be refused";
        } catch (const CExceptions& e) {
            // The exception carries a chain of messages: the converter's own comes first, and the
            // general text 502 is added last as it passes upward.
            EXPECT_EQ(e.first().getMessage(), c.message);
            EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(502));
        }
        // Exactly one box may appear for a refused value. The assertion stops the test before
        // first() is called on an empty list.
        ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.ui.messageBoxes().first().text, c.message);
        EXPECT_EQ(ui.ui.messageBoxes().first().caption, languageTextOrEmpty(981));
    }
}

TEST(CModbusDecode, SimpleAndCompositeAnswers)
{
    CModbus m(nullptr);
    Bytes answer(256, 0);
    // Builds a read answer: slave, function, byte count, then data from position 3. The buffer is
    // cleared first so that bytes of an earlier, longer answer cannot show up in a later one. No
    // CRC is added, so these decodings must not depend on one.
    auto setData = [&](const Bytes& data) {
        std::fill(answer.begin(), answer.end(), 0);
        answer[0] = 1;
        answer[1] = 3;
        answer[2] = static_cast<uint8_t>(data.size());
        std::copy(data.begin(), data.end(), answer.begin() + 3);
    };

    setData({0x00, 0x64});
    EXPECT_EQ(m.decodeAnswer(answer.data(), CAST_UINT16), QStringList{"100"});
    // A byte count of zero still has to give one value, "0", and not an empty list.
    setData({});
    EXPECT_EQ(m.decodeAnswer(answer.data(), CAST_FLOAT32), QStringList{"0"});
    // a refusal: its exception code is no byte count, its CRC no data
    for (enumCastType t : {CAST_UINT16, CAST_FLOAT32, CAST_LIVE_BLOCK, CAST_INT16_ARRAY}) {
        Bytes refusal(256, 0);
        // In a refusal the exception code 02 stands where a read answer has its byte count. Taken
        // as two bytes of data, the CRC C0 F1 behind it would read as 49393. The function byte
        // 0x83 has to be looked at first.
        std::copy_n(Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}.begin(), 5, refusal.begin());
        EXPECT_EQ(m.decodeAnswer(refusal.data(), t), QStringList{"0"}) << t;
    }

    // Three strings of eight bytes start at 0, 12 and 20, with four bytes between the first and
    // second that are not reported. Two of the strings fill their field completely and lose the
    // eighth character.
    Bytes text(28, 0);
    std::copy_n("SERIAL01", 8, text.begin());
    std::copy_n("skipped!", 4, text.begin() + 8);
    std::copy_n("MODEL-AB", 8, text.begin() + 12);
    std::copy_n("VER-12", 6, text.begin() + 20);
    setData(text);
    EXPECT_EQ(m.decodeAnswer(answer.data(), CAST_TEXT_BLOCK), (QStringList{"SERIAL0", "MODEL-A", "VER-12"}));

    // The fields follow each other without padding: a 16 bit number at 0, a float at 2, strings at
    // 6 and 14, a 32 bit number at 22, three 16 bit numbers from 26 and a string at 32. Numbers
    // are stored high byte first, so setting only the last byte of each gives a small value.
    Bytes data16(40, 0);
    data16[1] = 7; // uint 16
    data16[2] = 0x3F;
    data16[3] = 0x80;                                // float 1
    std::copy_n("abc", 3, data16.begin() + 6);       // String 8
    std::copy_n("defghijk", 8, data16.begin() + 14); // String 8, cut to 7
    data16[25] = 9;                                  // uint 32
    data16[27] = 1;
    data16[29] = 2;
    data16[31] = 3; // three uint 16
    std::copy_n("zz", 2, data16.begin() + 32);
    setData(data16);
    EXPECT_EQ(m.decodeAnswer(answer.data(), CAST_DATA_BLOCK),
              (QStringList{"7", "1", "abc", "defghij", "9", "1", "2", "3", "zz"}));

    // A float at 0, a string of 50 bytes at 4 and a string of eight at 54 are followed by one
    // unused byte. The last string therefore starts at 63, an odd position, and a decoder that
    // missed the gap would put the "X" in front of it.
    Bytes data17(71, 0);
    data17[0] = 0x40;
    data17[1] = 0x20; // 2.5
    std::copy_n("fifty", 5, data17.begin() + 4);
    std::copy_n("eight", 5, data17.begin() + 54);
    data17[62] = 'X'; // skipped
    std::copy_n("last", 4, data17.begin() + 63);
    setData(data17);
    {
        // The expected "2.5" needs a point as decimal separator whatever the machine's locale is.
        // The enclosing block ends the setting again.
        platform::ScopedFormatSettings format('.', ',');
        EXPECT_EQ(m.decodeAnswer(answer.data(), CAST_INFO_BLOCK), (QStringList{"2.5", "fifty", "eight", "last"}));
    }

    // 128 data bytes give 64 signed values. Marking only the first and the last pair checks the
    // sign, the byte order and that the loop neither stops early nor runs past the end.
    Bytes array(128, 0);
    array[0] = 0xFF;
    array[1] = 0xFF;
    array[126] = 0x00;
    array[127] = 0x05;
    setData(array);
    for (enumCastType t : {CAST_INT16_ARRAY_A, CAST_INT16_ARRAY_B, CAST_INT16_ARRAY}) {
        QStringList values = m.decodeAnswer(answer.data(), t);
        ASSERT_EQ(values.size(), 64);
        EXPECT_EQ(values.first(), "-1");
        EXPECT_EQ(values.at(1), "0");
        EXPECT_EQ(values.last(), "5");
    }

    setData({0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0xC0, 0x40, 0, 0});
    EXPECT_EQ(m.decodeAnswer(answer.data(), CAST_FLOAT_ARRAY), (QStringList{"1", "2", "-3"}));
}

TEST(CModbusDecode, LiveBlockAsksItsOwnerForEachCastType)
{
    // Records every id the decoder asks about, so that the number and the order of the questions
    // can be checked along with the values.
    std::vector<int> asked;
    CModbus m([&](int id) {
        asked.push_back(id);
        return id == 36 || id == 37 || id == 39 ? CAST_UINT16 : CAST_FLOAT32;
    });
    Bytes answer(256, 0);
    answer[0] = 1;
    answer[1] = 3;
    // Six floats and three 16 bit numbers: 6 * 4 + 3 * 2 = 30 bytes.
    answer[2] = 30;
    const float floats[6] = {1.5f, 20.0f, 1000.0f, 2.0f, 0.0f, 50.0f};
    for (int i = 0; i < 6; ++i) {
        // The bit pattern is copied out and sent high byte first, whatever the byte order of the
        // machine. 1.5 is 0x3FC00000 and becomes 3F C0 00 00.
        uint32_t bits;
        std::memcpy(&bits, &floats[i], 4);
        for (int k = 0; k < 4; ++k)
            answer[3 + 4 * i + k] = static_cast<uint8_t>(bits >> (24 - 8 * k));
    }
    // The 16 bit numbers start at data positions 24, 26 and 28. Only their low bytes are set, so
    // they read 4, 5 and 6.
    answer[3 + 25] = 4;
    answer[3 + 27] = 5;
    answer[3 + 29] = 6;
    platform::ScopedFormatSettings format('.', ',');
    EXPECT_EQ(m.decodeAnswer(answer.data(), CAST_LIVE_BLOCK),
              (QStringList{"1.5", "20", "1000", "2", "0", "50", "4", "5", "6"}));
    // The ids are asked in the order of the fields in the block, not in numeric order: 26 comes
    // before 25. Each cast type has to belong to the field being read, or a value would be decoded
    // with the wrong width.
    EXPECT_EQ(asked, (std::vector<int>{20, 22, 26, 25, 91, 92, 36, 37, 39}));
    // another protocol object asks its own owner, never the one above
    CModbus other([](int) { return CAST_UINT32; });
    // The second object treats every field as a 32 bit number, so the first value is the raw
    // pattern of 1.5. The first list still holding nine ids proves that the callback belongs to
    // the object and is not shared.
    const QStringList values = other.decodeAnswer(answer.data(), CAST_LIVE_BLOCK);
    EXPECT_EQ(asked.size(), 9u);
    ASSERT_EQ(values.size(), 9);
    EXPECT_EQ(values.at(0), QString::number(0x3FC00000u));
}

// The result differs from that of readValue, which gives an empty text for the same unknown type:
// decodeAnswer shows a box and returns "0", so the caller still receives one value.
TEST(CModbusDecode, UnknownCastTypeShowsTheBoxAndYieldsZero)
{
    testsupport::ScriptedUiScope ui;
    Bytes answer{1, 3, 2, 0x12, 0x34, 0, 0};
    CModbus m(nullptr);
    EXPECT_EQ(m.decodeAnswer(answer.data(), static_cast<enumCastType>(7)), QStringList{"0"});
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes().first().text, "Default Cast Type");
    EXPECT_EQ(ui.ui.messageBoxes().first().caption, "Default");
}

} // namespace
