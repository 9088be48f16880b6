#pragma once
// The port object through which a device reaches its instrument. Port objects of one COM port share
// one open handle through a process-wide table of used ports that counts their users.

#include "CInterfaceSettings.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class TComMonitor;

struct THandleCount {
    int handle = -1;  // file descriptor of the open device
    int count = 0;    // port objects using it
};

using t_mapUsedPorts = std::map<QString, THandleCount>;

class CInterface {
public:
    static constexpr int kBufferSize = 256;

    // Only to reach the table of used ports: no monitor, no settings.
    CInterface();
    // Takes its own copy of the settings and creates its traffic monitor.
    explicit CInterface(CInterfaceSettings* s);
    virtual ~CInterface();
    CInterface(const CInterface&) = delete;
    CInterface& operator=(const CInterface&) = delete;

    virtual bool open() = 0;
    virtual bool close() = 0;
    // Puts the first n bytes of sendBuffer on the line.
    virtual bool send(int n, bool check, uint8_t monitorMode) = 0;
    // Reads the expected n bytes into receiveBuffer.
    virtual uint8_t* receive(int n, bool check, uint8_t monitorMode) = 0;
    virtual bool applySettings(const CInterfaceSettings& s) = 0;
    virtual void saveSettings() = 0;
    virtual void purge() = 0;

    QString getInterfaceName() const;
    const CInterfaceSettings* getSettings() const { return settings; }
    TComMonitor* getMonitor() const { return monitor; }

    // The table of used ports and the lock to hold while reading or changing it.
    static t_mapUsedPorts& getUsedPorts();
    static std::recursive_mutex& usedPortsLock();
    // Closes a handle of the table and removes its entry (the device container's closing of ports
    // that no listed device uses).
    static void closeUsedPort(const QString& portName);

    // Held around a whole exchange (send, wait, receive) so that no two threads interleave frames on
    // one line. One lock per port name, shared by every port object of that port.
    std::unique_lock<std::recursive_mutex> lockExchange() const;

    uint8_t* sendBuffer = nullptr;     // the protocol builds requests in it
    uint8_t* receiveBuffer = nullptr;  // bytes of the last receive
    int failureCount = 0;              // receives in a row without the expected bytes
    bool notOpen = true;               // the port could not be opened
    bool timedOut = false;             // the last checked block receive was incomplete

protected:
    static int livePortObjects();

    TComMonitor* monitor = nullptr;
    int handle = -1;
    CInterfaceSettings* settings = nullptr;
};
