#pragma once
// The one list of instruments of the program: it owns every device object, knows the active device,
// finds devices by serial number, restores the instruments saved in the settings file, runs the bus
// search, and closes the serial ports that no listed instrument uses.
//
// Threads: the communication controller's bus thread restores, searches, polls and removes; the GUI
// reads the lists at the same time. The device list, the search results and the active device's
// name are therefore read and changed under one lock, and the list getters hand out copies. The
// lock is never held during an exchange or while a device object is made or deleted, so a reader
// never waits for the serial line. Device objects are deleted on the thread that runs the bus (the
// GUI thread only where no bus thread runs), so that an exchange never uses a freed object.

#include "SLanguageManager.h"
#include "TDeviceListEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CDeviceFactory;
class CDeviceNew;
class CInterfaceSettings;

// What the container shows or asks of the main window while it restores or searches. An empty
// entry is skipped, so the container works without a main window. The functions are called on the
// thread that restores or searches: a host for a bus thread passes them on by queued signals.
struct TDeviceContainerHost {
    // TfrmMain::setStatusText: "%s" markers filled with the language texts of the numbers.
    std::function<void(int panel, const QString &templateText, const QList<TTextNo> &numbers)> setStatusText;
    // Chooses the port in the main window's port choice (nothing when it is not in its list).
    std::function<void(const QString &portName)> choosePort;
    // The main window's stop-search handler (marks the search to stop, search controls idle).
    std::function<void()> stopSearch;
    std::function<void(bool idle)> setSearchControlsIdle;
    // Shows the listed instruments in the main window's device grid (fillConnectionGrid).
    std::function<void(const TDeviceList &entries)> showDeviceList;
};

class CDeviceContainer
{
public:
    // The container the program's wiring made (setInstance); made on first use when there is none.
    static CDeviceContainer *getInstance();
    static void destroyInstance();
    static bool hasInstance();
    // Makes container the one that getInstance answers (an earlier one is deleted); the program's
    // wiring calls it once at start. Answers container.
    static CDeviceContainer *setInstance(std::unique_ptr<CDeviceContainer> container);

    // Makes the instruments' objects through the device models' registry models; the container
    // made on first use starts with an empty registry.
    CDeviceContainer();
    explicit CDeviceContainer(std::unique_ptr<CDeviceFactory> models);
    ~CDeviceContainer();

    CDeviceFactory &models() { return *m_models; }
    CDeviceContainer(const CDeviceContainer &) = delete;
    CDeviceContainer &operator=(const CDeviceContainer &) = delete;

    void setHost(const TDeviceContainerHost &host) { m_host = host; }
    const TDeviceContainerHost &host() const { return m_host; }

    // ---- lookup and list access ----
    int getDeviceCount() const;
    // A copy of its own (no data shared with the list); the entries' device pointers are handles to
    // objects that stay the container's: valid until the instrument is removed or its object
    // replaced, so a caller that keeps one across the message loop looks the instrument up by name
    // again, and a thread other than the bus's does not use them for exchanges.
    TDeviceList getDevices() const;
    CDeviceNew *getDeviceByName(const QString &serialNumber) const;
    bool hasDevice(const QString &serialNumber) const;
    // The listed entry of that name takes a new bus address (after the instrument moved to it).
    void setDeviceAddress(const QString &serialNumber, int address);
    // The serial numbers of the listed instruments reached through a port ("COM5"), in list order.
    QStringList devicesOnPort(const QString &portName) const;
    void setActiveDevice(const QString &serialNumber);
    QString getActiveDeviceName() const;
    CDeviceNew *getActiveDevice() const;
    enumDeviceType getActiveDeviceType() const;
    // The external reference instrument, made on first use; nullptr when the model registry has no
    // model of its kind.
    CDeviceNew *getExternDevice();
    bool hasExternDevice() const { return externDevice != nullptr; }
    bool isSearching() const { return searching; }
    bool isAbortRequested() const { return abortRequested; }
    // A copy of its own, as getDevices.
    TDeviceList getSearchResults() const;
    // Safe from any thread: the address scan looks at the flag before each address.
    void abortSearch() { abortRequested = true; }
    void clearAbortRequest() { abortRequested = false; }

    // ---- adding: each makes the instrument's object, checks its serial number and lists it ----
    // Throws the plain text of language text 365 for a type that is no Vireo generation.
    bool addDevice(bool isOn, int address, enumDeviceType type, CDeviceNew *portSource, const QString &name);
    bool addDeviceFromSettings(bool isOn, int address, CInterfaceSettings *settings, enumDeviceType type,
                               const QString &name);
    // Takes the object: it is listed or deleted.
    bool addOstraDevice(bool isOn, std::unique_ptr<CDeviceNew> ostra, const QString &name);
    bool addOstraDeviceFromSettings(bool isOn, CInterfaceSettings *settings, const QString &name);

    // ---- removing and bulk operations ----
    bool removeDevice(const QString &serialNumber, bool eraseSection);
    // Every listed instrument and the external reference instrument.
    bool removeAllDevices(bool eraseSections);
    // Drops the switched-on instruments that no longer answer with their serial number from the list;
    // with a port name, only those of that port are asked.
    void removeUnreachableDevices(const QString &portName = QString());
    void switchAllDevicesOff();
    // Writes set-point 0 to every listed controller, switched on or off. The serial numbers of
    // those that refused it or did not answer (the others are written all the same); empty when
    // every one took it.
    QStringList resetSetpoints();
    // Saves the section of every listed instrument that answered when it was listed. The section of
    // a saved instrument that was silent at start (and so is not listed) stays as it was.
    void saveAllDevices();
    void eraseDeviceSection(const QString &serialNumber);
    // Erases a settings section by its own name and writes the file at once.
    void eraseSection(const QString &section);
    // Closes the shared port handles that no listed instrument uses. Ports of objects the container
    // is working with at the moment (restore check, search probe, instruments of a running search)
    // are spared, so that a change of the communication state never pulls a line from under them.
    void closeUnusedPorts();
    void fillConnectionGrid();
    // Writes the rows of entries into the device grid from row 1 on (columns 0 to 2), each row its own
    // instrument: on or off by its device, or all on for the results of a search (every instrument a
    // search lists is switched on); "AP" for an Ostra instrument, which has no bus address; an entry
    // at address 0 has no row. The grid keeps one empty row after the last.

    // ---- restore and search ----
    // Restores the instruments saved in the settings file that answer with their serial numbers;
    // one that is silent is not listed and keeps its section. True when the list is not empty.
    bool loadDevices();
    // The bus search on one port (mode 1 Vireo addresses, 2 the port's Ostra instrument, 0 by the
    // settings' protocol). Only that port's instruments are asked and listed anew; those of other
    // ports stay listed as they are (a search is no reason to switch on what the user switched off).
    // True when the search ran to its end; false when it could not start (the list stays as it was).
    // A failure during the search throws text 364; the port's instruments not listed again by then
    // stay unlisted, with their saved sections, until a start or a search lists them again.
    bool searchDevices(CInterfaceSettings *settings, int mode, bool stopAfterFirst);
    // The two halves of a search, run by searchDevices between taking the earlier list apart and
    // listing the results. The Vireo address scan asks every bus address (247 first and last) with a
    // probe and notes each new instrument in the search results; false when the probe's port could
    // not be opened (nothing asked).
    bool scanVireoAddresses(CInterfaceSettings *settings, bool stopAfterFirst);
    // The Ostra probe: the port's Ostra instrument, unless it was listed before the search, joins
    // the search results with its object; otherwise the search is stopped.
    void probeOstraPort(CInterfaceSettings *settings);
    enumDeviceType detectDeviceType(CDeviceNew *probe);
    bool hasOstraOnPort(const QString &portName) const;
    CDeviceNew *findOstraOnPort(const QString &portName) const;

    // The device type by a firmware version text ("4.4.12"): Ostra2 to Vireo6, None unknown.
    static enumDeviceType deviceTypeOfVersion(const QString &version);

private:
    // Lists a new object when the instrument answers with the expected serial number, else deletes it.
    bool checkAndList(std::unique_ptr<CDeviceNew> device, const QString &name, int address, enumDeviceType type,
                      bool isOn);
    void appendEntry(std::unique_ptr<CDeviceNew> device, const QString &name, int address, enumDeviceType type,
                     bool verified, bool isOn);
    // The objects of the device list and of the search results are owned here; the entries hold
    // handles. keep takes an object over and gives its handle, release hands it back out (empty
    // when it is not the container's), dispose deletes it.
    CDeviceNew *keep(std::unique_ptr<CDeviceNew> device);
    std::unique_ptr<CDeviceNew> release(CDeviceNew *device);
    void dispose(CDeviceNew *device);
    // One saved instrument's section; 1 when it was listed.
    int restoreSection(const QString &section);
    // Drops every listed instrument (with eraseSections, its section too); the external reference
    // instrument stays.
    void removeListedDevices(bool eraseSections);
    // Ends a search that failed after results from processed on were left: the instruments of the
    // list before the search among them are listed again with relistEarlier, else left out.
    void endFailedSearch(int earlierCount, int processed, bool relistEarlier);
    void setStatusText(int panel, const QString &templateText, const QList<TTextNo> &numbers = {});

    std::unique_ptr<CDeviceFactory> m_models;
    std::unique_ptr<CDeviceNew> externDevice;
    // Guards devices, searchResults, activeDeviceName, m_owned and m_working.
    mutable std::recursive_mutex m_listLock;
    TDeviceList devices;
    TDeviceList searchResults;
    std::atomic<bool> searching{false};
    std::atomic<bool> abortRequested{false};
    QString activeDeviceName;

    TDeviceContainerHost m_host;
    std::map<const CDeviceNew *, std::unique_ptr<CDeviceNew>> m_owned;
    QSet<CDeviceNew *> m_working; // objects alive outside the list (checking object, probe)
    int m_settingsWriter = -1;
    QStringList m_unrestored; // sections the running restore failed on, for its one message

    static CDeviceContainer *s_instance; // owned: deleted by destroyInstance or setInstance
};
