#pragma once
// The port object through which a device reaches its instrument. Port objects of one COM port share
// one open handle through a process-wide table of used ports that counts their users.

#include "CException.h"
#include "CInterfaceSettings.h"
#include "SLanguageManager.h"
#include "serial/SerialPort.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TComMonitor;

struct THandleCount {
    int handle = -1; // file descriptor of the open device
    int count = 0;   // port objects using it
    // Which opening of the device the handle came from. After a line vanished the system may hand the
    // dead handle's descriptor number out again, so the number alone does not tell whose handle it is.
    uint64_t opening = 0;
};

using t_mapUsedPorts = std::map<QString, THandleCount>;

class CInterface
{
public:
    static constexpr int kBufferSize = 256;

    // Only to reach the table of used ports: no monitor, no settings.
    CInterface();
    // Takes its own copy of the settings and creates its traffic monitor.
    explicit CInterface(CInterfaceSettings* s);
    virtual ~CInterface();
    CInterface(const CInterface&) = delete;
    CInterface& operator=(const CInterface&) = delete;

    // A protocol's rule for an answer that is whole before the n bytes asked for (got bytes so far):
    // the read ends there, and it counts as an answer, not as a short one.
    using TWholeAnswer = std::function<bool(const uint8_t* bytes, int got)>;

    virtual bool open() = 0;
    virtual bool close() = 0;
    // Puts the n bytes on the line.
    virtual bool send(const uint8_t* bytes, int n, bool check, uint8_t monitorMode) = 0;
    // Reads the expected n bytes into `into` (which holds at least n); the number that came.
    virtual int receive(uint8_t* into, int n, bool check, uint8_t monitorMode, const TWholeAnswer& wholeAt = {}) = 0;
    // The protocol's verdict on an answer that came whole: a good one shows the line alive and the
    // count of failed receives starts again; one that failed its check (a garbled answer) is no
    // answer, and with check it counts as a failed receive, so that a line that only brings garbage
    // is lost as a silent one is. A port kind without that count ignores it.
    virtual void answerJudged(bool good, bool check)
    {
        (void)good;
        (void)check;
    }
    virtual bool applySettings(const CInterfaceSettings& s) = 0;
    virtual void saveSettings() = 0;
    virtual void purge() = 0;

    // Discards what has come in and not been read; what is on its way out stays. A new request
    // begins with it, so that nothing that came before is taken for its answer.
    void discardInput();

    QString getInterfaceName() const;
    const CInterfaceSettings* getSettings() const { return settings; }
    TComMonitor* getMonitor() const { return monitor; }
    // The instrument this port object talks to, named in its monitor window's title after the port.
    void setMonitorSubject(const QString& subject);

    // The table of used ports and the lock to hold while reading or changing it.
    static t_mapUsedPorts& getUsedPorts();
    static std::recursive_mutex& usedPortsLock();
    // Closes a handle of the table and removes its entry (the device container's closing of ports
    // that no listed device uses).
    static void closeUsedPort(const QString& portName);

    // Held around a whole exchange (send, wait, receive) so that no two threads interleave frames on
    // one line. One lock per port name, shared by every port object of that port.
    std::unique_lock<std::recursive_mutex> lockExchange() const;

    int failureCount = 0;  // receives in a row without an answer: bytes missing, or garbled
    bool notOpen = true;   // the port could not be opened
    bool timedOut = false; // the last checked block receive was incomplete

protected:
    static int livePortObjects();

    // How a port kind opens its device afresh: tries, and the pause after each failed one (the
    // message loop runs once before it).
    struct TOpenAttempts {
        int attempts;
        unsigned waitMs;
    };

    // Takes over the table's handle of this port name while it still answers; else drops a dead one
    // and opens the device afresh, refuses a baud rate the line cannot run at, writes the line
    // settings (initDCB) and enters the handle in the table with one user. False, after telling the
    // user, when the device cannot be opened or the baud rate is refused.
    bool openShared(const TOpenAttempts& tries);
    // Ends this object's use of the shared handle; the last user closes it and removes the entry.
    // An entry of another opening (the line vanished and was opened anew) is not ours to count down.
    // callName: what a failing close is reported as.
    bool closeShared(const QString& callName);
    // Makes sure this object's handle is the live one of its port before anything is sent: a handle
    // whose line vanished (a pulled adapter) is dropped, and the line taken again once it is back
    // (the handle another port object opened meanwhile, or the device opened afresh). False when the
    // line is still gone.
    bool regainLine();
    // Writes the line settings of `settings` into dcb and the port; false only when neither reading
    // the port's state nor writing it worked. callName: what a failing call is reported as.
    bool writeLineSettings(platform::serial::LineSettings& dcb, const QString& callName);
    // Takes the line part of s (name, type, baud rate, parity, stop bits, byte size; not the protocol
    // nor the block flags) under the exchange lock and writes it to the port with initDCB.
    bool takeLineSettings(const CInterfaceSettings& s);
    // Puts the n bytes (at most maxBytes) on the line, in one write or byte by byte as the settings
    // say. A line that is gone, or fails the write, throws CPortLost (10000) with or without check.
    // With check an incomplete send throws (code 3, className); without, a refused byte ends it
    // with false. A write may take msPerByte per byte plus constantMs (both
    // negative: the serial layer's own limit).
    bool sendBytes(const uint8_t* bytes, int n, int maxBytes, bool check, uint8_t monitorMode, const QString& className,
                   int msPerByte = -1, int constantMs = -1);
    // Runs one step of a port operation: an error on the way gets a record naming the operation
    // (language text textNumber, the step's class and line); a lost port passes unchanged.
    template <class Step>
    static auto passingOn(int textNumber, const QString& className, int line, Step&& step) -> decltype(step())
    {
        try {
            return step();
        } catch (const CPortLost&) {
            throw;
        } catch (...) {
            CExceptions::passOn(SLanguageManager::getText(textNumber), className, className, line);
        }
    }

    // Writes the port's line settings; each port kind reports its failures under its own name.
    virtual bool initDCB() = 0;
    // "COM3: 9600Baud", then the instrument when it is known: the monitor window's title.
    QString portTitle() const;
    // The device a port name stands for (the configured Device of its section, if any).
    QString devicePath() const;

    TComMonitor* monitor = nullptr;
    QString m_monitorSubject;
    int handle = -1;
    uint64_t m_opening = 0; // the opening of the device `handle` came from
    CInterfaceSettings* settings = nullptr;
};
