#include "RegisterTable.h"

#include <gtest/gtest.h>

namespace {

struct EncodeCase {
    const char* type;
    const char* value;
    std::vector<uint16_t> words;
};

TEST(RegisterTable, EncodesEachTypeHighWordFirst)
{
    const EncodeCase cases[] = {
        {"uint16", "65535", {0xffff}},           {"int16", "-5", {0xfffb}},
        {"uint32", "123456", {0x0001, 0xe240}},  {"int32", "-2", {0xffff, 0xfffe}},
        {"float", "1", {0x3f80, 0x0000}},        {"float", "-2.5", {0xc020, 0x0000}},
        {"float", "nan", {0x7fc0, 0x0000}},      {"string8", "ABC", {0x4142, 0x4300, 0x0000, 0x0000}},
        {"string3", "ABCDEF", {0x4142, 0x4300}}, {"raw", "12:abcd", {0x0012, 0xabcd}},
    };
    for (const EncodeCase& c : cases) {
        std::vector<uint16_t> words;
        EXPECT_TRUE(sim::encodeValue(c.type, c.value, &words)) << c.type << " " << c.value;
        EXPECT_EQ(words, c.words) << c.type << " " << c.value;
    }
}

TEST(RegisterTable, RefusesValuesItCannotCode)
{
    const std::pair<const char*, const char*> cases[] = {
        {"uint16", "65536"}, {"uint16", "-1"}, {"int16", "40000"}, {"uint32", "x"},
        {"float", "1.5x"},   {"stringx", "A"}, {"double", "1"},    {"raw", "12345"},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> words;
        EXPECT_FALSE(sim::encodeValue(c.first, c.second, &words)) << c.first << " " << c.second;
    }
}

TEST(RegisterTable, ParsesSlavesLocksAndComments)
{
    std::vector<sim::SlaveImage> slaves;
    std::string error;
    ASSERT_TRUE(sim::parseTable("# two instruments\n"
                                "3 0x10 uint16 7   # status\n"
                                "5 20 float 1\n"
                                "3 11 string4 AB CD\n"
                                "lock 5 86 123456\n",
                                &slaves, &error))
        << error;
    ASSERT_EQ(slaves.size(), 2u);
    EXPECT_EQ(slaves[0].address, 3);
    EXPECT_EQ(slaves[0].registers.at(0x10), 7);
    EXPECT_EQ(slaves[0].registers.at(11), 0x4142);
    EXPECT_EQ(slaves[0].registers.at(12), 0x2043);
    EXPECT_EQ(slaves[1].registers.at(20), 0x3f80);
    EXPECT_TRUE(slaves[1].locked);
    EXPECT_EQ(slaves[1].unlockRegister, 86);
    EXPECT_EQ(slaves[1].accessCode, 123456u);
    EXPECT_TRUE(slaves[1].registers.count(86) && slaves[1].registers.count(87));
}

TEST(RegisterTable, NamesTheBadLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1 0 uint16 1\n1 0 uint16 abc\n", "line 2"},
        {"0 0 uint16 1\n", "line 1"},
        {"1 65535 uint32 1\n", "line 1"},
        {"lock 1 86\n", "line 1"},
        {"1 0\n", "line 1"},
    };
    for (const auto& c : cases) {
        std::vector<sim::SlaveImage> slaves;
        std::string error;
        EXPECT_FALSE(sim::parseTable(c.first, &slaves, &error)) << c.first;
        EXPECT_EQ(error.rfind(c.second, 0), 0u) << error;
    }
}

} // namespace
