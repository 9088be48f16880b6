#pragma once
// The port of a Vireo instrument: Modbus RTU on a serial line, opened exclusively or shared with the
// other devices of the same COM port, with the count of failed receives that marks the port as lost.

#include "CInterface.h"
#include "serial/SerialPort.h"

class CSerial : public CInterface
{
public:
    // Opens the port at once; notOpen tells whether that failed. The name inside the settings is
    // the one used; the separate name is kept for the callers' sake.
    CSerial(const QString& portName, CInterfaceSettings* s);
    // No port: only to reach the table of used ports.
    CSerial();
    ~CSerial() override;

    bool open() override;
    bool close() override;
    bool send(const uint8_t* bytes, int n, bool check, uint8_t monitorMode) override;
    // Reads up to n bytes (at most kBufferSize) into `into`: the first may come as late as ten reads
    // allow, and an answer that wholeAt finds whole ends the read early without counting as short.
    int receive(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt = {}) override;
    // A whole answer starts the count of failed receives again only once the protocol found it good.
    void answerJudged(bool good, bool check) override;
    bool applySettings(const CInterfaceSettings& s) override;
    void saveSettings() override;
    void purge() override;

    bool initDCB() override;

    platform::serial::LineSettings dcb; // line settings last written

private:
    // Holds a send back until the line has been silent for the frame gap of Modbus RTU since the
    // last byte that went over it, so that an instrument never takes two frames for one.
    void keepFrameSilence();
    // Notes that the line carries bytes until `busyMicroseconds` from now; with answerEnded (a whole
    // answer has just ended) that time replaces a later estimate.
    void noteLineBusy(double busyMicroseconds, bool answerEnded = false);
    platform::serial::LineSettings lineSettings() const;
    int receiveInner(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt);
    // One more failed receive in a row; the eleventh marks the port as lost (thrown).
    void countFailedReceive();
    // After an answer timed out: waits until the line has been quiet for timeoutMs, dropping what
    // comes meanwhile, so that an answer later than its time-out never meets the next request.
    void settleAfterTimeOut(quint32 timeoutMs);
};
