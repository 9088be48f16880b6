#pragma once
// An Ostra instrument on the far side of a pseudo-terminal: it speaks the series' text protocol
// (command lines ended by CR LF, each echoed byte for byte), keeps an EEPROM image of 8192 bytes,
// logs the commands it saw and misbehaves on request (silence, short replies, "Error d" replies,
// a garbled echo, non-numeric flow answers, any bytes in place of a reply, the line vanishing).
//
// Commands understood:
//   SETINTERFACE=<text>           echo
//   SETMODE=<decimal>             echo; the mode is kept
//   REEPROM=<hex last>            echo, the bytes 0..last of the image, then "OK"
//   WEEPROM=<hex last>            echo; then takes last + 1 raw bytes into the image from 0, then "OK"
//                                 (a refused WEEPROM takes no data)
//   RBEEPROM=<hex address>        echo, then after the fetch delay the byte as two upper-case hex
//                                 digits, CR LF
//   WBEEPROM=<hex address>,<hex>  echo, stores the byte, then "OK" CR LF
//   GETFV                         echo, the flow ticks right-aligned in 5 characters, CR LF
// Anything else is answered with "Error 1" CR LF and no echo.
//
// The coding here is the simulator's own on purpose: it must not share a mistake with the program.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "PtyLine.h"

namespace sim {

enum class OstraFaultKind {
    silence,         // the command is carried out, but nothing comes back
    shortReply,      // the last `bytes` bytes of the reply are left off
    errorReply,      // "Error <digit>" CR LF instead of the reply; the command is not carried out
    garbledEcho,     // the first byte of the echo is changed
    nonNumericFlow,  // GETFV answers with text that is no number
    vanishAfterData, // during a WEEPROM data phase the line goes away after `bytes` data bytes
    pauseInReply,    // the reply stops for `pauseMs` after its first `bytes` bytes
    refuseData,      // a WEEPROM data phase ends with "Error <digit>" CR LF; the data are not kept
    rawReply,        // `reply` goes on the line in place of the reply; the command is not carried out
};

struct OstraFault {
    OstraFaultKind kind = OstraFaultKind::silence;
    int times = 1;       // commands it applies to; -1: until cleared
    std::string command; // only commands starting with this text; empty: any command
    int bytes = 1;
    char digit = '7';
    int pauseMs = 0;
    std::string reply; // the bytes of a rawReply
};

struct OstraRequest {
    std::string command;        // the line without CR LF
    std::vector<uint8_t> reply; // bytes put on the line for it
    int dataBytes = 0;          // raw bytes taken by a WEEPROM data phase
    // When the command line was complete, and the injected fault it met (none: faulted false).
    std::chrono::steady_clock::time_point at{};
    bool faulted = false;
    OstraFaultKind fault = OstraFaultKind::silence;
};

class OstraSimulator : public PtyLine
{
public:
    static constexpr int kImageSize = 8192;
    static constexpr int kChecksumAddress = 0x1044;
    static constexpr int kSerialNumberAddress = 0x1000; // four bytes, big-endian

    OstraSimulator();
    ~OstraSimulator() override;
    OstraSimulator(const OstraSimulator&) = delete;
    OstraSimulator& operator=(const OstraSimulator&) = delete;

    // start(), stop(), running(), vanish() and devicePath() come with the line (PtyLine).

    // The image an instrument leaves the factory with: lookup blocks, serial number 20012345, flow
    // decimals 2, unit code 2 (l/min), divisor 10, zero cut 5, type codes, texts, and a valid checksum.
    static std::vector<uint8_t> defaultImage();
    // 1 plus the sum of the bytes 0x0000..0x1043, modulo 65536.
    static uint16_t checksumOf(const std::vector<uint8_t>& image);

    std::vector<uint8_t> image() const;
    void setImage(const std::vector<uint8_t>& image);
    uint8_t byteAt(int address) const;
    void setBytes(int address, const std::vector<uint8_t>& bytes);
    void setUint16(int address, uint16_t value);
    void setInt32(int address, int32_t value);
    void setText(int address, const std::string& text, int size);
    // Writes the checksum of the image's present contents to 0x1044.
    void updateChecksum();
    uint16_t storedChecksum() const;
    // A signed 16-bit value of lookup block `block` (0..7).
    int16_t lookupValue(int block, int index) const;

    // How long the instrument takes to fetch a byte for RBEEPROM after it echoed the command.
    void setFetchDelayMs(int ms);
    void setFlowTicks(int ticks);
    int mode() const;
    int modeCommands() const; // SETMODE commands carried out

    void injectFault(const OstraFault& fault);
    void clearFaults();

    std::vector<OstraRequest> requestLog() const;
    std::vector<std::string> commands() const; // the logged command lines only
    void clearLog();
    // The log so far, emptied in the same step: a reader that comes back now and then loses no entry.
    std::vector<OstraRequest> takeLog();
    bool waitForRequests(size_t n, int timeoutMs) const;

private:
    void run() override;
    bool timedStateRuns() const override;
    platform::serial::TimePoint timedStateEnd() const override;
    void handleInput(const uint8_t* bytes, size_t n);
    void handleLine(const std::string& line);
    bool takeFault(const std::string& line, OstraFault* fault);
    void writeReply(const std::vector<uint8_t>& reply);

    std::vector<uint8_t> m_image;
    std::deque<OstraFault> m_faults;
    std::vector<OstraRequest> m_log;
    std::string m_line;
    int m_flowTicks = 12345;
    int m_fetchDelayMs = 100;
    int m_mode = 0;
    int m_modeCommands = 0;
    // WEEPROM data phase: bytes still expected, where the next goes, whether they are kept.
    int m_dataLeft = 0;
    int m_dataNext = 0;
    bool m_dataKept = true;
    char m_dataRefusal = 0; // the digit of the refusal that ends the data phase; 0: "OK"
    int m_vanishAfter = -1;
    std::chrono::steady_clock::time_point m_dataSeen; // start of the data phase or its last byte
};

} // namespace sim
