#pragma once
// The port of a Vireo instrument: Modbus RTU on a serial line, opened exclusively or shared with the
// other devices of the same COM port, with the count of failed receives that marks the port as lost.

#include "CInterface.h"
#include "serial/SerialPort.h"

#include <array>
#include <functional>

class CDeviceNew;

class CSerial : public CInterface {
public:
    // Opens the port at once; notOpen tells whether that failed. The name inside the settings is
    // the one used; the separate name is kept for the callers' sake.
    CSerial(CDeviceNew* owner, const QString& portName, CInterfaceSettings* s);
    // No port: only to reach the table of used ports.
    CSerial();
    ~CSerial() override;

    bool open() override;
    bool close() override;
    bool send(int n, bool check, uint8_t monitorMode) override;
    uint8_t* receive(int n, bool check, uint8_t monitorMode) override;
    bool applySettings(const CInterfaceSettings& s) override;
    void saveSettings() override;
    void purge() override;

    bool initDCB() override;

    platform::serial::LineSettings dcb;  // line settings last written
    CDeviceNew* owner = nullptr;

    // True when the first five of the `got` bytes of an answer form a whole Modbus exception answer:
    // bit 7 of the function code set and a CRC that holds over them.
    static bool isExceptionAnswer(const uint8_t* bytes, int got);

private:
    void checkExceptionAnswer(int got);
    // Holds a send back until the line has been silent for the frame gap of Modbus RTU since the
    // last byte that went over it, so that an instrument never takes two frames for one.
    void keepFrameSilence();
    // Notes that the line carries bytes until `busyMicroseconds` from now.
    void noteLineBusy(double busyMicroseconds);
    platform::serial::LineSettings lineSettings() const;
    uint8_t* receiveInner(int n, bool check, uint8_t monitorMode);

    std::array<uint8_t, kBufferSize> m_send{};
    std::array<uint8_t, kBufferSize> m_receive{};
};
