/*
 * Turns text into register words and merges them into slave images. parseTable takes the text line
 * by line, checks the numbers, lets encodeValue turn a value into 16-bit words, and stores these
 * at consecutive registers of the image that slaveFor finds or creates. Lock lines take a path of
 * their own, which sets the access control fields and makes sure the unlock registers exist.
 * demoSlaves sends a built-in table down the same path.
 */
#include "RegisterTable.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace sim {

namespace {

// Base 0 lets the prefix choose the number base: "0x10" gives 16, and a leading zero means octal,
// so "010" gives 8. Text after the number, as in "12x", is a failure, though *value has been
// overwritten by then.
bool parseNumber(const std::string& text, long long* value)
{
    if (text.empty())
        return false;
    try {
        size_t used = 0;
        *value = std::stoll(text, &used, 0);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// The reference points into the vector, so it holds only until the next slave is added. parseTable
// asks for it afresh on each line.
SlaveImage& slaveFor(std::vector<SlaveImage>* slaves, uint8_t address)
{
    for (SlaveImage& s : *slaves)
        if (s.address == address)
            return s;
    slaves->push_back(SlaveImage{});
    slaves->back().address = address;
    return slaves->back();
}

} // namespace

bool encodeValue(const std::string& type, const std::string& value, std::vector<uint16_t>* words)
{
    words->clear();
    long long n = 0;
    if (type == "uint16" || type == "int16") {
        if (!parseNumber(value, &n))
            return false;
        // The range is checked in 64 bits before any narrowing, so 65536 is refused instead of
        // wrapping to 0.
        if (type == "uint16" ? (n < 0 || n > 0xffff) : (n < -32768 || n > 32767))
            return false;
        // The mask keeps the two's complement pattern of a negative number: -1 becomes 0xffff.
        words->push_back(static_cast<uint16_t>(n & 0xffff));
        return true;
    }
    if (type == "uint32" || type == "int32") {
        if (!parseNumber(value, &n))
            return false;
        if (type == "uint32" ? (n < 0 || n > 0xffffffffLL) : (n < INT32_MIN || n > INT32_MAX))
            return false;
        uint32_t u = static_cast<uint32_t>(n & 0xffffffffLL);
        words->push_back(static_cast<uint16_t>(u >> 16));
        words->push_back(static_cast<uint16_t>(u & 0xffff));
        return true;
    }
    if (type == "float") {
        float f = 0;
        try {
            size_t used = 0;
            f = std::stof(value, &used);
            if (used != value.size())
                return false;
        } catch (...) {
            if (value == "nan")
                f = __builtin_nanf("");
            else if (value == "inf")
                f = __builtin_inff();
            else if (value == "-inf")
                f = -__builtin_inff();
            else
                return false;
        }
        // memcpy takes over the bits of the float unchanged: 12.5 is 0x41480000 and gives the
        // words 0x4148 and 0x0000.
        uint32_t u;
        std::memcpy(&u, &f, 4);
        words->push_back(static_cast<uint16_t>(u >> 16));
        words->push_back(static_cast<uint16_t>(u & 0xffff));
        return true;
    }
    if (type.rfind("string", 0) == 0) {
        long long bytes = 0;
        if (!parseNumber(type.substr(6), &bytes) || bytes <= 0 || bytes > 250)
            return false;
        // Longer text is cut to the field and shorter text filled with zeros; an odd length is
        // rounded up to whole words. DEMO-1 as string8 gives 0x4445, 0x4D4F, 0x2D31, 0x0000.
        std::string field = value.substr(0, static_cast<size_t>(bytes));
        field.resize(static_cast<size_t>(bytes + (bytes & 1)), '\0');
        for (size_t i = 0; i < field.size(); i += 2)
            words->push_back(
                static_cast<uint16_t>((static_cast<uint8_t>(field[i]) << 8) | static_cast<uint8_t>(field[i + 1])));
        return true;
    }
    if (type == "raw") {
        std::stringstream in(value);
        std::string part;
        while (std::getline(in, part, ':')) {
            // An empty part leaves just "0x", which parseNumber does not take whole, so "12::34"
            // is refused.
            if (!parseNumber("0x" + part, &n) || n < 0 || n > 0xffff)
                return false;
            words->push_back(static_cast<uint16_t>(n));
        }
        return !words->empty();
    }
    return false;
}

// Stops at the first bad line, but the lines before it stay merged in slaves. When lines name the
// same register, the last value wins.
bool parseTable(const std::string& text, std::vector<SlaveImage>* slaves, std::string* error)
{
    std::stringstream in(text);
    std::string line;
    int lineNo = 0;
    // Returns false so that a check can report and leave in one statement; error may be null.
    auto bad = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        line = line.substr(0, line.find('#'));
        std::stringstream fields(line);
        std::string first;
        if (!(fields >> first))
            continue;
        long long address = 0, reg = 0, code = 0;
        if (first == "lock") {
            std::string a, r, c;
            if (!(fields >> a >> r >> c) || !parseNumber(a, &address) || !parseNumber(r, &reg) ||
                !parseNumber(c, &code))
                return bad("lock needs an address, a register and an access code");
            if (address < 1 || address > 247 || reg < 0 || reg > 0xffff || code < 0 || code > 0xffffffffLL)
                return bad("lock value out of range");
            SlaveImage& s = slaveFor(slaves, static_cast<uint8_t>(address));
            s.locked = true;
            s.unlockRegister = static_cast<uint16_t>(reg);
            s.accessCode = static_cast<uint32_t>(code);
            // The code has 32 bits, hence two registers. emplace keeps a value that an earlier
            // line put there.
            s.registers.emplace(static_cast<uint16_t>(reg), 0);
            s.registers.emplace(static_cast<uint16_t>(reg + 1), 0);
            continue;
        }
        std::string r, type, value;
        if (!(fields >> r >> type) || !parseNumber(first, &address) || !parseNumber(r, &reg))
            return bad("expected <address> <register> <type> <value>");
        // Takes the rest of the line, so string values may contain spaces. Trailing spaces and the
        // carriage return of a Windows line end are dropped.
        std::getline(fields >> std::ws, value);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        // Must come before the cast to uint8_t below, which would turn 257 into address 1.
        if (address < 1 || address > 247)
            return bad("slave address must be 1 to 247");
        std::vector<uint16_t> words;
        if (!encodeValue(type, value, &words))
            return bad("cannot code '" + value + "' as " + type);
        // The last word must still fit at register 65535: a uint32 is accepted at 65534 and
        // refused at 65535.
        if (reg < 0 || reg + static_cast<long long>(words.size()) > 0x10000)
            return bad("register out of range");
        SlaveImage& s = slaveFor(slaves, static_cast<uint8_t>(address));
        for (size_t i = 0; i < words.size(); ++i)
            s.registers[static_cast<uint16_t>(reg + i)] = words[i];
    }
    return true;
}

std::vector<SlaveImage> demoSlaves()
{
    const char* table = "1 0 uint16 1\n"
                        "1 1 uint16 100\n"
                        "1 16 uint32 123456\n"
                        "1 20 float 12.5\n"
                        "1 22 float 21.3\n"
                        "1 40 string8 DEMO-1\n"
                        "2 0 uint16 2\n"
                        "2 1 uint16 200\n"
                        "2 16 uint32 234567\n"
                        "2 20 float 3.75\n"
                        "2 22 float 20.8\n"
                        "2 40 string8 DEMO-2\n";
    std::vector<SlaveImage> slaves;
    parseTable(table, &slaves, nullptr);
    return slaves;
}

} // namespace sim
