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

    // How the port asks its device to unlock when an instrument answers with exception code 128;
    // the device layer installs it (the port knows its owner only as a pointer).
    static void setUnlockHandler(std::function<void(CDeviceNew*)> handler);

    platform::serial::LineSettings dcb;  // line settings last written
    bool exceptionAnswer = false;        // the last read brought a Modbus exception answer
    CDeviceNew* owner = nullptr;

private:
    void checkExceptionAnswer();
    uint8_t* receiveInner(int n, bool check, uint8_t monitorMode);

    std::array<uint8_t, kBufferSize> m_send{};
    std::array<uint8_t, kBufferSize> m_receive{};
    bool m_unlocking = false;
};
