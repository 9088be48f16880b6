// The Ostra value coding: each cast type from its EEPROM bytes to text and back, under both decimal
// separators.

#include "CProtocolOstra.h"
#include "FormatSettings.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The parameter is the decimal separator, so each TEST_P below runs once with '.' and once with
// ','. The tables spell numbers with '.' and withSeparator turns them into the form of the current
// run.
class OstraCoding : public ::testing::TestWithParam<QChar>
{
protected:
    QString withSeparator(QString text) const { return text.replace('.', GetParam()); }

    Bytes write(const QString& text, int castType, int size)
    {
        // The field is filled with 0xAA as well, so a cast type that writes nothing is told apart
        // from one that writes zeros: types 0 and 10 must give AA AA back.
        Bytes bytes(size + 4, 0xAA); // the bytes behind the field must stay untouched
        coder.writeValue(text, bytes.data(), static_cast<enumCastType>(castType), size);
        for (int i = size; i < size + 4; ++i)
            EXPECT_EQ(bytes[i], 0xAA) << "written past the field";
        bytes.resize(size);
        return bytes;
    }
    QString read(Bytes bytes, int castType)
    {
        // Short cases are padded with zeros to 16 bytes, so that a text field, which takes up to
        // eight bytes, can be read from a two-byte case without running past the vector.
        bytes.resize(std::max<size_t>(bytes.size(), 16), 0);
        return coder.readValue(bytes.data(), static_cast<enumCastType>(castType), 0);
    }

    // Members are built in this order, so the separators and the scripted UI are in place before
    // the coder exists and outlast it. The second argument is the other of the two characters, so
    // the two settings differ in both runs.
    platform::ScopedFormatSettings format{GetParam(), GetParam() == '.' ? ',' : '.'};
    testsupport::ScriptedUiScope ui;
    CProtocolOstra coder;
};

TEST_P(OstraCoding, ReadsEachCastTypeMostSignificantByteFirst)
{
    struct Case {
        Bytes bytes;
        int castType;
        const char* text; // '.' stands for the decimal separator
    };
    // 41 20 00 00 has the exponent 130 - 127 = 3 and the mantissa 1.25, hence 1.25 * 8 = 10.
    // Floats come back with seven significant digits. FF FE is 65534 as type 3 but -2 as type 6.
    // Text ends at the first zero byte or after eight bytes, so the 'I' is dropped.
    const Case cases[] = {
        {{0x41, 0x20, 0x00, 0x00}, 1, "10"},
        {{0x41, 0x20, 0x00, 0x00}, 5, "10"},
        {{0x3F, 0xC0, 0x00, 0x00}, 1, "1.5"},
        {{0x3D, 0xCC, 0xCC, 0xCD}, 1, "0.1"},
        {{0x4B, 0x18, 0x96, 0x80}, 1, "1E07"},
        {{0x36, 0x7F, 0xFF, 0xFF}, 1, "3.814697E-06"},
        {{0x7F, 0xC0, 0x00, 0x00}, 1, "NaN"},
        {{0xFF, 0xC0, 0x00, 0x00}, 1, "-NaN"},
        {{0x7F, 0x80, 0x00, 0x00}, 1, "INF"},
        {{0xFF, 0x80, 0x00, 0x00}, 1, "-INF"},
        {{0xFE}, 2, "254"},
        {{0xFF, 0xFE}, 3, "65534"},
        {{0xFF, 0xFE}, 6, "-2"},
        {{0x01, 0x02, 0x03, 0x04}, 4, "16909060"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, "-1"},
        {{'O', 'S', '-', '2', 0, 'x', 'y', 'z'}, 8, "OS-2"},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, 8, "ABCDEFGH"},
        {{'A', 'B'}, 11, ""},
        {{'A', 'B'}, 0, ""},
        {{'A', 'B'}, 9, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.bytes, c.castType), withSeparator(c.text)) << "cast type " << c.castType << " " << c.text;
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_P(OstraCoding, WritesEachCastTypeMostSignificantByteFirst)
{
    struct Case {
        const char* text; // '.' stands for the decimal separator
        int castType;
        int size;
        Bytes bytes;
    };
    // Integers too large for the field keep their low bytes: 300 is 0x12C and leaves 2C, 70000 is
    // 0x11170 and leaves 11 70. Fractions are cut toward zero, so -2.9 becomes -2, FF FE. Float
    // texts that are not finite numbers are stored as four zero bytes.
    const Case cases[] = {
        {"10", 1, 4, {0x41, 0x20, 0x00, 0x00}},
        {"1.5", 5, 4, {0x3F, 0xC0, 0x00, 0x00}},
        {"nan", 1, 4, {0, 0, 0, 0}},
        {"-Inf", 1, 4, {0, 0, 0, 0}},
        {"1.5E+INF", 1, 4, {0, 0, 0, 0}},
        {"300", 2, 1, {0x2C}},
        {"65534", 3, 2, {0xFF, 0xFE}},
        {"70000", 3, 2, {0x11, 0x70}},
        {"-1", 4, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"16909060", 4, 4, {0x01, 0x02, 0x03, 0x04}},
        {"-1", 6, 2, {0xFF, 0xFF}},
        {"2.9", 6, 2, {0x00, 0x02}},
        {"-2.9", 6, 2, {0xFF, 0xFE}},
        {"ABC", 8, 8, {'A', 'B', 'C', 0, 0, 0, 0, 0}},
        {"ABCDEFGHIJ", 8, 8, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"AB", 11, 4, {'A', 'B', 0, 0}},
        {"123", 0, 2, {0xAA, 0xAA}},
        {"123", 10, 2, {0xAA, 0xAA}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(write(withSeparator(c.text), c.castType, c.size), c.bytes)
            << "cast type " << c.castType << " " << c.text;
    // The values that are cut, wrapped or zeroed above must go through without a message to the
    // user.
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST_P(OstraCoding, ValuesComeBackAsWritten)
{
    // Only texts already in the form readValue gives can survive the round trip; "2.9" as type 6
    // would come back as "2". The integer cases include both ends of the signed ranges.
    const struct {
        const char* text;
        int castType;
        int size;
    } cases[] = {{"-32768", 6, 2}, {"32767", 6, 2},  {"255", 2, 1},   {"2147483647", 4, 4}, {"-2147483648", 4, 4},
                 {"0.25", 1, 4},   {"-123.5", 1, 4}, {"1E-07", 1, 4}, {"ln/min", 8, 8}};
    for (const auto& c : cases) {
        const QString text = withSeparator(c.text);
        EXPECT_EQ(read(write(text, c.castType, c.size), c.castType), text) << c.text;
    }
}

TEST_P(OstraCoding, TablesTakeValuesFollowedByASemicolonAndFillWithZeros)
{
    // Decodes the table by hand, high byte first, so the check of writeValue does not lean on
    // readValue. The cast to int16_t restores the sign: 9C 00 becomes -25600.
    auto table = [&](const QString& text) {
        Bytes bytes = write(text, 7, CProtocolOstra::kTableBytes);
        std::vector<int> values;
        for (int i = 0; i < 256; ++i)
            values.push_back(static_cast<int16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
        return values;
    };
    std::vector<int> expected(256, 0);
    expected[0] = 1;
    expected[1] = 2;
    EXPECT_EQ(table("1;2;3"), expected) << "3 has no ';' behind it";
    expected[2] = 3;
    EXPECT_EQ(table("1;2;3;"), expected);
    EXPECT_EQ(table("1;2;3;;NAN;-NaN;"), expected) << "empty and not-a-number values are 0";
    EXPECT_EQ(table(withSeparator("1.9;2;3.2;")), expected) << "cut toward zero";

    QString full;
    std::vector<int> ramp;
    for (int i = 0; i < 256; ++i) {
        // Runs from -25600 to 25400 in steps of 200: it fits 16 bits and has no value twice, so a
        // shifted or swapped entry shows.
        ramp.push_back((i - 128) * 200);
        full += QString::number(ramp.back()) + ';';
    }
    EXPECT_EQ(table(full + "99;98;"), ramp) << "anything behind the 256th ';' is ignored";

    // Read back: the 256 values, each followed by ';'.
    Bytes bytes = write(full, 7, CProtocolOstra::kTableBytes);
    EXPECT_EQ(coder.readValue(bytes.data(), static_cast<enumCastType>(7), 0), full);
    Bytes zeros = write("1;2;3", 7, CProtocolOstra::kTableBytes);
    const QString text = coder.readValue(zeros.data(), static_cast<enumCastType>(7), 0);
    // The last value has its ';' too, which is what lets the text be written back without losing
    // the 256th entry.
    EXPECT_EQ(text.count(';'), 256);
    EXPECT_TRUE(text.startsWith("1;2;0;0;"));
    EXPECT_TRUE(text.endsWith(";0;"));
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

TEST(OstraFraming, CommandLinesEchoesAndRefusals)
{
    struct Frame {
        QString command;
        int capacity;
        QByteArray line; // what goes on the wire
    };
    // With a capacity of 10, seven characters of the command remain, as 7 + 2 for CR LF + 1 for
    // the zero byte = 10.
    const Frame frames[] = {
        {"SETINTERFACE=2,8,n,1", 64, "SETINTERFACE=2,8,n,1\r\n"},
        {"GETFV", 64, "GETFV\r\n"},
        {"", 64, "\r\n"},
        {"REEPROM=1FFF", 10, "REEPROM\r\n"}, // cut so that CR LF and the zero byte still fit
    };
    for (const Frame& f : frames) {
        // The 0xAA filling ensures that the zero found at index n was put there by frameCommand.
        // The returned count leaves that zero out.
        std::vector<uint8_t> buffer(static_cast<size_t>(f.capacity), 0xAA);
        const int n = CProtocolOstra::frameCommand(f.command, buffer.data(), f.capacity);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), n), f.line) << f.command.toStdString();
        EXPECT_EQ(buffer[static_cast<size_t>(n)], 0) << f.command.toStdString();
    }

    const uint8_t sent[] = "GETFV\r\n";
    EXPECT_TRUE(CProtocolOstra::isEcho(sent, reinterpret_cast<const uint8_t*>("GETFV\r\n")));
    EXPECT_FALSE(CProtocolOstra::isEcho(sent, reinterpret_cast<const uint8_t*>("GETFW\r\n")));
    // Here the reply's terminating zero meets the CR of the sent line, so an echo that has come
    // only in part does not match.
    EXPECT_FALSE(CProtocolOstra::isEcho(sent, reinterpret_cast<const uint8_t*>("GETFV")));

    struct Reply {
        const char* bytes;
        int got;
        bool refusal;
    };
    // A refusal is "Error ", one digit, CR and LF, nine bytes together. The third case holds all
    // nine but reports 8 received, so the count alone must turn it down. The last one pads an echo
    // to nine bytes to show that the length is not enough.
    const Reply replies[] = {
        {"Error 3\r\n", 9, true},  {"Error 0\r\n", 9, true},  {"Error 3\r\n", 8, false}, // not yet whole
        {"Error x\r\n", 9, false}, {"error 3\r\n", 9, false}, {"Error 3\n\r", 9, false}, {"GETFV\r\n\0\0", 9, false},
    };
    for (const Reply& r : replies)
        EXPECT_EQ(CProtocolOstra::isRefusal(reinterpret_cast<const uint8_t*>(r.bytes), r.got), r.refusal) << r.bytes;
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, OstraCoding, ::testing::Values(QChar('.'), QChar(',')),
                         [](const ::testing::TestParamInfo<QChar>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the separator itself cannot serve as one.
                             return info.param == '.' ? std::string("Point") : std::string("Comma");
                         });

} // namespace
