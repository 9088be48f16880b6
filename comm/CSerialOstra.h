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

    // Opens the port at once; notOpen tells whether that failed. The name inside the settings is
    // the one used; the separate name is kept for the callers' sake.
    CSerialOstra(CDeviceNew* owner, const QString& portName, CInterfaceSettings* s);
    ~CSerialOstra() override;

    bool open() override;
    bool close() override;
    bool send(int n, bool check, uint8_t monitorMode) override;
    uint8_t* receive(int n, bool check, uint8_t monitorMode) override;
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
    CDeviceNew* owner = nullptr;

private:
    uint8_t* receiveInner(int n, bool check, uint8_t monitorMode);
    int readWithTimeouts(int n);

    std::vector<uint8_t> m_send;
    std::vector<uint8_t> m_receive;
};
