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
    // Waits until the line has been quiet for firstQuietMs, then (once something came) for
    // timeoutMs, dropping what comes meanwhile, so that an answer later than its time-out never
    // meets the next request.
    void settleAfterTimeOut(quint32 firstQuietMs, quint32 timeoutMs);

    // An answer to the request last sent that had not begun when its time-out ran out may still
    // come, within one more time-out: it is owed a quiet wait only before a request that its answer
    // could pass for (the same address and function code); any other request goes out at once and
    // drops it when it comes while its own answer is awaited.
    void noteLateAnswerDue(int length, quint32 timeoutMs);
    // Before a request: the quiet wait owed to a late answer of the same address and function code.
    void settleBeforeRequest();
    // The length of the late answer whose frame the first `got` bytes open (its address and function
    // code, or its exception answer's); 0 when they open none.
    int lateAnswerLength(const uint8_t* bytes, int got);
    // Drops a late answer that came whole: shown in the monitor, and no longer awaited.
    void dropLateAnswer(const uint8_t* bytes, int length);

    // What the answer to the request last sent repeats of it: the address and the function code.
    uint8_t m_requestAddress = 0;
    uint8_t m_requestFunction = 0;
};
