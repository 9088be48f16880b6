#pragma once
// The port of an Ostra instrument: it opens and shares the COM handle, puts the caller's bytes on
// the line and reads an answer into the caller's buffer until the expected number of bytes came, the
// caller's rule finds the answer whole, or the line's time-outs ran out; it counts bad receives up to
// the lost port. What the bytes mean (commands, echoes, the instrument's refusals) is the business of
// CProtocolOstra.

#include "CInterface.h"
#include "serial/SerialPort.h"

class CSerialOstra : public CInterface
{
public:
    // The longest command and the longest answer the instrument deals in: a whole EEPROM image and
    // its end mark fit, with room for a zero byte behind an answer read as text.
    static constexpr int kOstraBufferSize = 8192;
    static constexpr int kMaxSend = kOstraBufferSize;
    static constexpr int kMaxReceive = kOstraBufferSize - 1;

    // Read time-outs of the line: the whole read may take this much per byte plus the constant,
    // and it ends when no byte came for the interval.
    static constexpr int kReadIntervalMs = 500;
    static constexpr int kReadMsPerByte = 50;
    static constexpr int kReadConstantMs = 50;
    // Write time-outs: a write may take this much per byte plus the constant.
    static constexpr int kWriteMsPerByte = 5;
    static constexpr int kWriteConstantMs = 500;

    // Opens the port at once; notOpen tells whether that failed. The name inside the settings is
    // the one used; the separate name is kept for the callers' sake.
    CSerialOstra(const QString& portName, CInterfaceSettings* s);
    ~CSerialOstra() override;

    bool open() override;
    bool close() override;
    // Puts the n bytes (at most kMaxSend) on the line.
    bool send(const uint8_t* bytes, int n, bool check, uint8_t monitorMode) override;
    // Reads up to n bytes (at most kMaxReceive) into `into`, which holds at least n; the number that
    // came. An answer that wholeAt finds whole ends the read at once (nothing behind it is taken
    // from the line) and counts as an answer, not as a short one.
    int receive(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt = {}) override;
    bool applySettings(const CInterfaceSettings& s) override;
    void saveSettings() override;
    void purge() override;

    bool initDCB() override;

    platform::serial::LineSettings dcb; // line settings last written
    int wrongLengthCount = 0;           // checked receives in a row without a whole answer
    int emptyReadCount = 0;             // raised by two for each checked receive of zero bytes
    bool portLost = false;

private:
    int receiveInner(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt);
    int readWithTimeouts(uint8_t* into, int n, const TWholeAnswer& wholeAt);
};
