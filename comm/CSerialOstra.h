#pragma once
// The port of an Ostra instrument: a text protocol on a serial line whose commands the instrument
// echoes. The device model writes its command lines straight into sendBuffer and reads the answers
// from receiveBuffer; the port opens and shares the COM handle, reads the expected number of bytes,
// shows a dialog for the instrument's "Error d" replies and counts bad receives up to the lost port.

#include "CInterface.h"
#include "serial/SerialPort.h"

#include <vector>

class CDeviceNew;

class CSerialOstra : public CInterface {
public:
    static constexpr int kOstraBufferSize = 8192;
    static constexpr int kMaxReceive = kOstraBufferSize - 1;  // a zero byte follows the bytes read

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
    CSerialOstra(CDeviceNew* owner, const QString& portName, CInterfaceSettings* s);
    ~CSerialOstra() override;

    bool open() override;
    bool close() override;
    bool send(const uint8_t* bytes, int n, bool check, uint8_t monitorMode) override;
    // A read of n bytes into `into` (no more than kMaxReceive); the number that came.
    int receive(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt = {}) override;
    // The same on the port's own buffers, where the device model builds its command lines.
    bool send(int n, bool check, uint8_t monitorMode);
    uint8_t* receive(int n, bool check, uint8_t monitorMode);
    // The echo of a command: n bytes, or less when the instrument answers "Error d" CR LF in its
    // place; such a refusal ends the read at once and counts as an answer, not as a short one.
    uint8_t* receiveEcho(int n, bool check, uint8_t monitorMode);
    // An answer line of at most n bytes: it ends with CR LF, and a whole line counts as an answer
    // of full length however long it is.
    uint8_t* receiveLine(int n, bool check, uint8_t monitorMode);
    bool applySettings(const CInterfaceSettings& s) override;
    void saveSettings() override;
    void purge() override;

    bool initDCB() override;
    // Shows the instrument's "Error d" reply to the user; false for such a reply. n is the number
    // of bytes the receive asked for, got the number that came.
    bool checkReply(int n, int got);

    platform::serial::LineSettings dcb;  // line settings last written
    int wrongLengthCount = 0;            // checked receives in a row of another length than asked
    int emptyReadCount = 0;              // raised by two for each checked receive of zero bytes
    bool portLost = false;
    int receivedCount = 0;               // bytes the last receive brought
    bool refused = false;                // the last receive brought an "Error d" reply
    CDeviceNew* owner = nullptr;
    uint8_t* sendBuffer = nullptr;     // the command line to send
    uint8_t* receiveBuffer = nullptr;  // bytes of the last receive, a zero byte behind them

private:
    // How a read may end before n bytes have come.
    enum class ReadEnd { count, refusal, line };
    uint8_t* receiveInner(int n, bool check, uint8_t monitorMode, ReadEnd end);
    int readWithTimeouts(int n, ReadEnd end);
    bool isRefusal(int got) const;

    std::vector<uint8_t> m_send;
    std::vector<uint8_t> m_receive;
};
