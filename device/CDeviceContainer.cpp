#include "CDeviceContainer.h"

#include "CDeviceFactory.h"
#include "CException.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "CModbus.h"
#include "Clock.h"
#include "EventPump.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"
#include "TFirmwareVersion.h"
#include "UiService.h"
#include "deviceNew.h"
#include "serial/SerialPort.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace {

const QString kClass = QStringLiteral("CDeviceContainer");
const QString kSource = QStringLiteral("CDeviceContainer");
const QString kSectionPrefix = QStringLiteral("Device");

// The register of the firmware version word that the search reads to classify an instrument.
constexpr quint16 kFirmwareWordRegister = 33;

bool answered(const QString &serial) { return !serial.isEmpty() && serial != QLatin1String("0"); }

// The serial number an instrument answers with; empty when the read brought no value (nothing
// answers there, or it refused), which names no instrument.
QString serialAnswer(const std::function<QString()> &read)
{
    try {
        return read();
    } catch (const CReadFailed &) {
        return QString();
    }
}

using ListGuard = std::lock_guard<std::recursive_mutex>;

// Whether an entry's instrument is reached through the port of that name.
bool isOnPort(const TDeviceListEntry &entry, const QString &portName)
{
    const CInterfaceSettings *settings = entry.device ? entry.device->getInterfaceSettings() : nullptr;
    return settings && settings->interfaceName == portName;
}

// A copy that shares no data with the list: the bus thread writes entries in place through
// references it holds across exchanges, which must never reach a copy another thread reads.
TDeviceList detachedCopy(const TDeviceList &list) { return TDeviceList(list.cbegin(), list.cend()); }

// Counts an object among those the container works with outside its lists for as long as it lives,
// also when the work is left by an exception.
class WorkingMark
{
public:
    WorkingMark(std::recursive_mutex &lock, QSet<CDeviceNew *> &working, CDeviceNew *device)
        : m_lock(lock), m_working(working), m_device(device)
    {
        ListGuard guard(m_lock);
        if (m_device)
            m_working.insert(m_device);
    }
    ~WorkingMark() { drop(); }
    WorkingMark(const WorkingMark &) = delete;
    WorkingMark &operator=(const WorkingMark &) = delete;
    void drop()
    {
        ListGuard guard(m_lock);
        if (m_device)
            m_working.remove(m_device);
        m_device = nullptr;
    }

private:
    std::recursive_mutex &m_lock;
    QSet<CDeviceNew *> &m_working;
    CDeviceNew *m_device;
};

} // namespace

CDeviceContainer *CDeviceContainer::s_instance = nullptr;

CDeviceContainer *CDeviceContainer::getInstance()
{
    if (!s_instance)
        s_instance = new CDeviceContainer;
    return s_instance;
}

void CDeviceContainer::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

CDeviceContainer *CDeviceContainer::setInstance(std::unique_ptr<CDeviceContainer> container)
{
    destroyInstance();
    s_instance = container.release();
    return s_instance;
}

bool CDeviceContainer::hasInstance() { return s_instance != nullptr; }

CDeviceContainer::CDeviceContainer() : CDeviceContainer(std::make_unique<CDeviceFactory>()) {}

CDeviceContainer::CDeviceContainer(std::unique_ptr<CDeviceFactory> models) : m_models(std::move(models))
{
    // The main window's saving of the settings writes the sections of the listed instruments.
    m_settingsWriter = addSettingsWriter([this](platform::CIniFile &) { saveAllDevices(); });
}

CDeviceContainer::~CDeviceContainer()
{
    removeSettingsWriter(m_settingsWriter);
    // The container goes when the program closes: its objects end their dialogues without a word.
    for (auto &owned : m_owned)
        owned.second->leaveWithProgram();
    if (externDevice)
        externDevice->leaveWithProgram();
    // Objects that only a search result still holds (a search left by an error) go with m_owned.
    searchResults.clear();
    removeAllDevices(false);
}

CDeviceNew *CDeviceContainer::keep(std::unique_ptr<CDeviceNew> device)
{
    CDeviceNew *handle = device.get();
    if (handle)
        handle->handToBus();
    ListGuard guard(m_listLock);
    if (handle)
        m_owned[handle] = std::move(device);
    return handle;
}

std::unique_ptr<CDeviceNew> CDeviceContainer::release(CDeviceNew *device)
{
    ListGuard guard(m_listLock);
    auto it = m_owned.find(device);
    if (it == m_owned.end())
        return nullptr;
    std::unique_ptr<CDeviceNew> owned = std::move(it->second);
    m_owned.erase(it);
    owned->takeFromBus();
    return owned;
}

// The object is deleted after the lock is given back: its port's destructor takes the port table's
// lock, which closeUnusedPorts holds while it takes this one.
void CDeviceContainer::dispose(CDeviceNew *device) { release(device); }

void CDeviceContainer::setStatusText(int panel, const QString &templateText, const QList<TTextNo> &numbers)
{
    if (m_host.setStatusText)
        m_host.setStatusText(panel, templateText, numbers);
}

// ---- lookup and list access ----

int CDeviceContainer::getDeviceCount() const
{
    ListGuard guard(m_listLock);
    return devices.size();
}

TDeviceList CDeviceContainer::getDevices() const
{
    ListGuard guard(m_listLock);
    return detachedCopy(devices);
}

TDeviceList CDeviceContainer::getSearchResults() const
{
    ListGuard guard(m_listLock);
    return detachedCopy(searchResults);
}

QString CDeviceContainer::getActiveDeviceName() const
{
    ListGuard guard(m_listLock);
    return activeDeviceName;
}

CDeviceNew *CDeviceContainer::getDeviceByName(const QString &serialNumber) const
{
    ListGuard guard(m_listLock);
    for (const TDeviceListEntry &entry : devices)
        if (entry.name == serialNumber)
            return entry.device;
    return nullptr;
}

bool CDeviceContainer::hasDevice(const QString &serialNumber) const
{
    ListGuard guard(m_listLock);
    for (const TDeviceListEntry &entry : devices)
        if (entry.name == serialNumber)
            return true;
    return false;
}

void CDeviceContainer::setDeviceAddress(const QString &serialNumber, int address)
{
    ListGuard guard(m_listLock);
    for (TDeviceListEntry &entry : devices)
        if (entry.name == serialNumber)
            entry.address = address;
}

QStringList CDeviceContainer::devicesOnPort(const QString &portName) const
{
    QStringList names;
    ListGuard guard(m_listLock);
    for (const TDeviceListEntry &entry : devices)
        if (isOnPort(entry, portName))
            names << entry.name;
    return names;
}

void CDeviceContainer::setActiveDevice(const QString &serialNumber)
{
    ListGuard guard(m_listLock);
    activeDeviceName = hasDevice(serialNumber) ? serialNumber : QString();
}

CDeviceNew *CDeviceContainer::getActiveDevice() const
{
    ListGuard guard(m_listLock);
    if (activeDeviceName.isEmpty() || activeDeviceName == QLatin1String("0"))
        return nullptr;
    return getDeviceByName(activeDeviceName);
}

enumDeviceType CDeviceContainer::getActiveDeviceType() const
{
    CDeviceNew *device = getActiveDevice();
    return device ? device->getDeviceType() : enumDeviceType::None;
}

CDeviceNew *CDeviceContainer::getExternDevice()
{
    if (!externDevice)
        externDevice = m_models->create(enumDeviceType::ExternalReference, 0, nullptr, false);
    return externDevice.get();
}

// ---- adding ----

bool CDeviceContainer::checkAndList(std::unique_ptr<CDeviceNew> device, const QString &name, int address,
                                    enumDeviceType type, bool isOn)
{
    const QString serial = serialAnswer([&] { return device->getSerialNumber(true); });
    if (serial != name || hasDevice(name))
        return false;
    appendEntry(std::move(device), name, address, type, true, isOn);
    return true;
}

void CDeviceContainer::appendEntry(std::unique_ptr<CDeviceNew> device, const QString &name, int address,
                                   enumDeviceType type, bool verified, bool isOn)
{
    device->setDeviceIsOn(isOn);
    // The port's traffic monitor names the instrument, as the device list shows it.
    if (CInterface *port = device->getInterface())
        port->setMonitorSubject(type == enumDeviceType::Ostra2
                                    ? SLanguageManager::getText(25) + name
                                    : SLanguageManager::getText(25) + name + QStringLiteral(", ") +
                                          SLanguageManager::getText(34) + QLatin1Char(' ') + QString::number(address));
    TDeviceListEntry entry;
    entry.name = name;
    entry.address = address;
    entry.type = type;
    entry.verified = verified;
    entry.device = keep(std::move(device));
    ListGuard guard(m_listLock);
    devices.append(entry);
}

bool CDeviceContainer::addDevice(bool isOn, int address, enumDeviceType type, CDeviceNew *portSource,
                                 const QString &name)
{
    if (!isVireoDevice(type))
        throw CRefusal(SLanguageManager::getText(365));
    if (hasDevice(name))
        return false;
    // The new object gets its own copy of the port settings of the object that found the instrument.
    CInterfaceSettings settings(*portSource->getInterfaceSettings());
    std::unique_ptr<CDeviceNew> device = m_models->create(type, address, &settings, false);
    if (!device)
        throw CRefusal(SLanguageManager::getText(365));
    return checkAndList(std::move(device), name, address, type, isOn);
}

bool CDeviceContainer::addDeviceFromSettings(bool isOn, int address, CInterfaceSettings *settings, enumDeviceType type,
                                             const QString &name)
{
    if (hasDevice(name))
        return true;
    if (!isVireoDevice(type))
        throw CRefusal(SLanguageManager::getText(365));
    // Made online, the model reads the instrument's firmware version and loads its register map.
    std::unique_ptr<CDeviceNew> device = m_models->create(type, address, settings, false);
    if (!device)
        throw CRefusal(SLanguageManager::getText(365));
    return checkAndList(std::move(device), name, address, type, isOn);
}

bool CDeviceContainer::addOstraDevice(bool isOn, std::unique_ptr<CDeviceNew> ostra, const QString &name)
{
    if (!ostra || hasDevice(name))
        return false;
    // Listed as "AP" like one added from port settings: an address of 0 would keep the instrument
    // out of the device grid, so one found by a search or restored at start could not be chosen.
    return checkAndList(std::move(ostra), name, -1, enumDeviceType::Ostra2, isOn);
}

bool CDeviceContainer::addOstraDeviceFromSettings(bool isOn, CInterfaceSettings *settings, const QString &name)
{
    if (hasDevice(name))
        return true;
    std::unique_ptr<CDeviceNew> ostra = m_models->create(enumDeviceType::Ostra2, -1, settings, false);
    if (!ostra)
        return false;
    return checkAndList(std::move(ostra), name, -1, enumDeviceType::Ostra2, isOn);
}

// ---- removing and bulk operations ----

bool CDeviceContainer::removeDevice(const QString &serialNumber, bool eraseSection)
{
    CDeviceNew *device = nullptr;
    {
        ListGuard guard(m_listLock);
        int at = -1;
        for (int i = 0; i < devices.size() && at < 0; ++i)
            if (devices[i].name == serialNumber)
                at = i;
        if (at < 0)
            return false;
        device = devices[at].device;
        devices.removeAt(at);
    }
    if (eraseSection)
        eraseDeviceSection(serialNumber);
    dispose(device);
    return true;
}

bool CDeviceContainer::removeAllDevices(bool eraseSections)
{
    removeListedDevices(eraseSections);
    externDevice.reset();
    return true;
}

void CDeviceContainer::removeListedDevices(bool eraseSections)
{
    TDeviceList entries;
    {
        ListGuard guard(m_listLock);
        entries = detachedCopy(devices);
        devices.clear();
    }
    for (const TDeviceListEntry &entry : entries) {
        if (!entry.device)
            continue;
        if (eraseSections && entry.device->getModbusAddress() != 0)
            eraseDeviceSection(entry.name);
        dispose(entry.device);
    }
}

void CDeviceContainer::removeUnreachableDevices(const QString &portName)
{
    QStringList unreachable;
    for (const TDeviceListEntry &entry : getDevices()) {
        if (entry.address == 0 || (!portName.isEmpty() && !isOnPort(entry, portName)))
            continue;
        // An instrument switched off is not asked: it is not expected to answer.
        if (entry.device && !entry.device->getDeviceIsOn())
            continue;
        QString serial;
        if (entry.device) {
            try {
                serial = entry.device->getValueAsString(OID_SerialNumber, kNoReport);
            } catch (...) {
                serial.clear();
            }
        }
        if (!entry.device || serial != entry.name)
            unreachable << entry.name;
    }
    // The saved section stays: an instrument that is off or unplugged for a while is not forgotten.
    for (const QString &name : unreachable)
        removeDevice(name, false);
}

void CDeviceContainer::switchAllDevicesOff()
{
    for (const TDeviceListEntry &entry : getDevices())
        if (entry.device)
            entry.device->setDeviceIsOn(false);
}

QStringList CDeviceContainer::resetSetpoints()
{
    QStringList notTaken;
    for (const TDeviceListEntry &entry : getDevices()) {
        CDeviceNew *device = entry.device;
        // Switched off in the list, a controller is not polled, but it keeps its set-point until it
        // is told otherwise: it is zeroed too.
        if (!device || !isVireoDevice(device->getTypeNumber()))
            continue;
        try {
            if (device->isFunctionSelected(2) && !device->setValueAsString(OID_FlowSoll, QStringLiteral("0"), kReport))
                notTaken << entry.name;
        } catch (...) {
            // One instrument that fails keeps the others from nothing.
            notTaken << entry.name;
        }
    }
    return notTaken;
}

void CDeviceContainer::saveAllDevices()
{
    for (const TDeviceListEntry &entry : getDevices())
        if (entry.device && entry.verified)
            entry.device->saveSettings();
}

void CDeviceContainer::eraseDeviceSection(const QString &serialNumber) { eraseSection(kSectionPrefix + serialNumber); }

void CDeviceContainer::eraseSection(const QString &section)
{
    platform::CIniFile &ini = staticIniFile();
    if (!ini.sectionExists(section))
        return;
    ini.eraseSection(section);
    ini.flush();
}

void CDeviceContainer::closeUnusedPorts()
{
    std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
    ListGuard listGuard(m_listLock);
    t_mapUsedPorts &table = CInterface::getUsedPorts();
    for (auto &entry : table)
        entry.second.count = 0;
    auto countPort = [&table](CDeviceNew *device) {
        CInterface *port = device ? device->getInterface() : nullptr;
        if (!port)
            return;
        auto it = table.find(port->getInterfaceName());
        if (it != table.end())
            ++it->second.count;
    };
    for (const TDeviceListEntry &entry : devices)
        countPort(entry.device);
    // Alive outside the list: the instruments of a running search and the objects being checked.
    for (const TDeviceListEntry &entry : searchResults) {
        bool listed = false;
        for (const TDeviceListEntry &d : devices)
            listed = listed || d.device == entry.device;
        if (!listed)
            countPort(entry.device);
    }
    for (CDeviceNew *device : m_working)
        countPort(device);
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.count != 0) {
            ++it;
            continue;
        }
        if (it->second.handle != 0 && it->second.handle != -1)
            platform::serial::closePort(it->second.handle);
        it = table.erase(it);
    }
}

void CDeviceContainer::fillConnectionGrid()
{
    if (m_host.showDeviceList)
        m_host.showDeviceList(getDevices());
}

// ---- restore ----

bool CDeviceContainer::loadDevices()
{
    platform::HourglassScope hourglass;
    // The list is made anew from the settings file; the external reference instrument is no listed
    // instrument and stays: the user may have made it (an entry of the reference list) before the
    // restore at start came to run.
    removeListedDevices(false);

    platform::CIniFile &ini = staticIniFile();
    const QStringList sections = ini.readSections();
    setStatusText(0, QStringLiteral("%s: ") + ini.fileName(), {textNo(714)});

    m_unrestored.clear();
    for (const QString &section : sections) {
        platform::processEvents();
        restoreSection(section);
    }
    // One word for all the sections that failed: they stay for the next start.
    if (!m_unrestored.isEmpty())
        platform::messageBox(nullptr,
                             SLanguageManager::getText(1167) + QLatin1Char('\n') + m_unrestored.join(QLatin1Char('\n')),
                             SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);

    removeUnreachableDevices();
    setStatusText(0, QStringLiteral("%s ") + QFileInfo(ini.fileName()).fileName(),
                  {devices.isEmpty() ? textNo(716) : textNo(715)});
    return !devices.isEmpty();
}

// One saved instrument. An instrument that cannot be reached (port missing, no answer, line lost)
// is not listed; its section stays for the next start, as it may only be switched off or unplugged
// for a while. Only an instrument that answers at the saved place with another serial number loses
// its section, as that place now belongs to another instrument.
int CDeviceContainer::restoreSection(const QString &section)
{
    const int at = section.indexOf(kSectionPrefix);
    if (at < 0)
        return 0;
    const QString serial = section.mid(at + kSectionPrefix.size());

    platform::CIniFile &ini = staticIniFile();
    const QString interfaceName = ini.readString(section, QStringLiteral("interfaceName"), QString());
    ini.readString(section, QStringLiteral("SoftwareVersion"), QString());
    const int typeNumber = strToInt(ini.readString(section, QStringLiteral("DeviceType"), QString()));
    const QString addressText = ini.readString(section, QStringLiteral("ModbusAddress"), QString());
    const bool isOn = strToInt(ini.readString(section, QStringLiteral("DeviceIsOn"), QString())) != 0;

    enumDeviceType type = enumDeviceType::None;
    if (!deviceTypeOfNumber(typeNumber, &type) || (type != enumDeviceType::Ostra2 && !isVireoDevice(type)))
        return 0; // not an instrument this program makes: left as it is

    // No instrument answers with an empty serial number: such a section is no instrument's. It is
    // this section that goes, whatever stands before "Device" in its name.
    if (serial.isEmpty()) {
        eraseSection(section);
        return 0;
    }

    if (m_host.choosePort)
        m_host.choosePort(interfaceName);
    setStatusText(0, QStringLiteral("%s ") + serial + QStringLiteral(" (") + interfaceName + QStringLiteral(") %s"),
                  {textNo(754), textNo(755)});

    CInterfaceSettings settings(interfaceName);
    settings.load(interfaceName, true);
    int address = 1;
    std::unique_ptr<CDeviceNew> checking;
    try {
        if (type == enumDeviceType::Ostra2) {
            // The Ostra instrument's line is fixed.
            settings.baudRate = 19200;
            settings.byteSize = 8;
            settings.parity = 0;
            settings.stopBits = 0;
            settings.protocol = 0;
            settings.interfaceType = 0;
            checking = m_models->create(enumDeviceType::Ostra2, 1, &settings, false);
        } else {
            address = strToInt(addressText);
            // Made offline, the checking object knows the default firmware's registers, enough to
            // ask for the serial number. Every generation alike: one made online would take the
            // version a silent instrument "answers" (0) for its firmware and load no register map.
            // The instrument's own object, made once it answered, reads its real firmware.
            checking = m_models->create(type, 1, &settings, true);
        }
        if (!checking)
            return 0; // no model of that kind in the registry: section left as it is
        WorkingMark checkingMark(m_listLock, m_working, checking.get());

        if (checking->hasPortError())
            return 0;

        QString answer;
        if (type == enumDeviceType::Ostra2) {
            answer = serialAnswer([&] { return checking->getSerialNumber(true); });
        } else {
            checking->setModbusAddress(address);
            auto read = [&] { return checking->getValueAsString(OID_SerialNumber, kReport); };
            answer = serialAnswer(read);
            if (!answered(answer))
                answer = serialAnswer(read);
        }

        if (hasDevice(serial) || !answered(answer))
            return 0;
        if (answer != serial) {
            checkingMark.drop();
            checking.reset();
            eraseSection(section);
            return 0;
        }

        bool listed = false;
        if (type == enumDeviceType::Ostra2) {
            if (m_host.stopSearch)
                m_host.stopSearch();
            checkingMark.drop();
            listed = addOstraDevice(isOn, std::move(checking), serial);
        } else {
            // The instrument's own object, made online, reads its firmware version and loads that
            // version's registers itself; the checking object only lends it the port settings.
            listed = addDevice(isOn, address, type, checking.get(), serial);
        }
        fillConnectionGrid();
        return listed ? 1 : 0;
    } catch (const CPortLost &) {
        // The line went away while the instrument was asked: as if it did not answer.
        return 0;
    } catch (...) {
        // Any other failure (device database, port object) leaves the section for the next start;
        // the user is told which one at the end of the restore.
        m_unrestored << section;
        return 0;
    }
}

// ---- bus search ----

enumDeviceType CDeviceContainer::deviceTypeOfVersion(const QString &version)
{
    const TFirmwareVersion firmware(version);
    switch (firmware.major()) {
    case 2: return enumDeviceType::Ostra2;
    // The kind goes by the version text's third character: 3.1.x and 3.10.x to 3.15.x (the minor
    // number of a version word runs to 15) are generation 3; the other 3.x are served by the
    // generation-6 model as its variant.
    case 3:
        return firmware.minor() == 1 || (firmware.minor() >= 10 && firmware.minor() <= 19) ? enumDeviceType::Vireo3
                                                                                           : enumDeviceType::Vireo6;
    case 4: return enumDeviceType::Vireo4;
    case 5: return enumDeviceType::Vireo5;
    case 6: return enumDeviceType::Vireo6;
    default: return enumDeviceType::None;
    }
}

enumDeviceType CDeviceContainer::detectDeviceType(CDeviceNew *probe)
{
    QString text;
    try {
        bool good = false;
        // An incomplete, garbled or refused answer holds no version word.
        const QStringList values = probe->modbusRead(kFirmwareWordRegister, 1, CAST_UINT16_B,
                                                     TExchangeChecks::sendAndAnswer, 20, &good);
        if (good)
            text = values.value(0);
    } catch (...) {
        text.clear();
    }
    if (text.isEmpty() || text == QLatin1String("0"))
        return enumDeviceType::None;
    bool ok = false;
    const uint word = text.toUInt(&ok);
    if (!ok || word > 0xFFFF)
        return enumDeviceType::None;
    return deviceTypeOfVersion(probe->formatVersion(quint16(word)));
}

bool CDeviceContainer::hasOstraOnPort(const QString &portName) const { return findOstraOnPort(portName) != nullptr; }

CDeviceNew *CDeviceContainer::findOstraOnPort(const QString &portName) const
{
    ListGuard guard(m_listLock);
    for (const TDeviceListEntry &entry : searchResults) {
        CDeviceNew *device = entry.device;
        if (!device || device->getTypeNumber() != enumDeviceType::Ostra2 || !device->getInterface())
            continue;
        if (device->getInterface()->getInterfaceName().contains(portName))
            return device;
    }
    return nullptr;
}

void CDeviceContainer::endFailedSearch(int earlierCount, int processed, bool relistEarlier)
{
    // With relistEarlier, earlier instruments not yet taken back keep their objects and are listed
    // again as they were; otherwise they stay unlisted until a search finds them again. Objects that
    // end up in no list go.
    QList<CDeviceNew *> unlisted;
    {
        ListGuard guard(m_listLock);
        for (int i = processed; i < searchResults.size(); ++i) {
            TDeviceListEntry entry = searchResults[i];
            if (!entry.device)
                continue;
            if (relistEarlier && i < earlierCount && !hasDevice(entry.name)) {
                devices.append(entry);
            } else {
                bool listed = false;
                for (const TDeviceListEntry &d : devices)
                    listed = listed || d.device == entry.device;
                if (!listed)
                    unlisted << entry.device;
            }
        }
        searchResults.clear();
    }
    for (CDeviceNew *device : unlisted)
        dispose(device);
    searching = false;
    abortRequested = false;
}

bool CDeviceContainer::scanVireoAddresses(CInterfaceSettings *settings, bool stopAfterFirst)
{
    std::unique_ptr<CDeviceNew> probe;
    try {
        // The probe knows the registers of the default firmware, enough to ask for a serial number.
        probe = m_models->create(enumDeviceType::Vireo4, 1, settings, true);
    } catch (...) {
        platform::processEvents();
        searching = false;
        return true;
    }
    if (!probe) {
        searching = false;
        return true;
    }
    if (probe->hasPortError())
        return false;
    WorkingMark probeMark(m_listLock, m_working, probe.get());
    for (int step = 0; step <= 247; ++step) {
        const int address = step == 0 ? 247 : step;
        if (abortRequested)
            break;
        platform::processEvents();
        if (abortRequested)
            break;
        setStatusText(0, QStringLiteral("%s ") + QString::number(address) + QStringLiteral(". %s"),
                      {textNo(361), textNo(362)});
        probe->setModbusAddress(address);
        const QString serial = serialAnswer([&] { return probe->getSerialNumber(true); });
        CInterface *port = probe->getInterface();
        if (port && port->timedOut) {
            // A silent address never makes the port count as lost.
            port->failureCount = 0;
            continue;
        }
        if (!answered(serial))
            continue;
        bool known = false;
        for (const TDeviceListEntry &entry : searchResults)
            known = known || entry.name == serial;
        if (known)
            continue;
        const enumDeviceType type = detectDeviceType(probe.get());
        if (type == enumDeviceType::None) {
            platform::messageBox(nullptr,
                                 SLanguageManager::getText(713) + QStringLiteral(" SN:") + serial +
                                     QStringLiteral(" Addr:") + QString::number(address),
                                 SLanguageManager::getText(103));
        } else {
            TDeviceListEntry entry;
            entry.name = serial;
            entry.address = address;
            entry.type = type;
            entry.verified = false;
            ListGuard guard(m_listLock);
            searchResults.append(entry);
        }
        if (stopAfterFirst)
            abortRequested = true;
    }
    return true;
}

void CDeviceContainer::probeOstraPort(CInterfaceSettings *settings)
{
    platform::processEvents();
    std::unique_ptr<CDeviceNew> made;
    try {
        CDeviceNew *ostra = findOstraOnPort(settings->interfaceName);
        if (!ostra) {
            made = m_models->create(enumDeviceType::Ostra2, -1, settings, false);
            ostra = made.get();
        }
        WorkingMark madeMark(m_listLock, m_working, made.get());
        const QString serial = ostra ? serialAnswer([&] { return ostra->getSerialNumber(true); }) : QString();
        if (answered(serial) && made) {
            TDeviceListEntry entry;
            entry.name = serial;
            entry.address = made->getValueAsInt(OID_ModbusAddress, true);
            entry.type = enumDeviceType::Ostra2;
            entry.verified = true;
            madeMark.drop();
            entry.device = keep(std::move(made));
            {
                ListGuard guard(m_listLock);
                searchResults.append(entry);
            }
            platform::processEvents();
        } else {
            madeMark.drop();
            made.reset();
            if (m_host.stopSearch)
                m_host.stopSearch();
        }
    } catch (...) {
        platform::processEvents();
        searching = false;
    }
}

bool CDeviceContainer::searchDevices(CInterfaceSettings *settings, int mode, bool stopAfterFirst)
{
    if (!settings || searching.exchange(true))
        return false;
    abortRequested = false;

    int earlierCount = 0;
    int processed = 0;
    const QString port = settings->interfaceName;
    try {
        removeUnreachableDevices(port);
        // Only this port's instruments are taken apart and listed anew.
        TDeviceList earlier;
        for (const TDeviceListEntry &entry : getDevices())
            if (isOnPort(entry, port))
                earlier << entry;
        for (TDeviceListEntry &entry : earlier) {
            if (entry.device) {
                entry.address = entry.device->getModbusAddress();
                entry.type = entry.device->getTypeNumber();
            }
        }
        {
            ListGuard guard(m_listLock);
            searchResults = earlier;
        }
        earlierCount = earlier.size();
        fillConnectionGrid();
        ListGuard guard(m_listLock);
        for (int i = devices.size() - 1; i >= 0; --i)
            if (isOnPort(devices[i], port))
                devices.removeAt(i);
    } catch (...) {
        searching = false;
        throw;
    }

    if (mode == 0)
        mode = settings->protocol == 1 ? 1 : 2;

    try {
        if (mode == 1) {
            if (!scanVireoAddresses(settings, stopAfterFirst)) {
                // nothing was asked: the list stays as it was before the search
                endFailedSearch(earlierCount, 0, true);
                if (m_host.setSearchControlsIdle)
                    m_host.setSearchControlsIdle(true);
                setStatusText(0, QString());
                return false;
            }
        } else {
            probeOstraPort(settings);
        }

        // Take the results into the device list; every instrument listed by a search is on.
        for (processed = 0; processed < searchResults.size(); ++processed) {
            // Only this thread changes the results; a change is made under the lock for the readers.
            TDeviceListEntry &entry = searchResults[processed];
            CDeviceNew *device = entry.device;
            if (device && isVireoDevice(device->getTypeNumber())) {
                auto read = [&] { return device->getSerialNumber(true); };
                QString serial = serialAnswer(read);
                if (!answered(serial))
                    serial = serialAnswer(read);
                if (answered(serial)) {
                    ListGuard guard(m_listLock);
                    entry.address = device->getModbusAddress();
                }
                addDevice(true, entry.address, entry.type, device, entry.name);
                {
                    ListGuard guard(m_listLock);
                    entry.device = nullptr;
                }
                dispose(device);
            } else if (device && device->getTypeNumber() == enumDeviceType::Ostra2) {
                {
                    ListGuard guard(m_listLock);
                    entry.address = -1;
                    entry.device = nullptr;
                }
                addOstraDevice(true, release(device), entry.name);
            } else if (!device) {
                if (mode == 2)
                    addOstraDeviceFromSettings(true, settings, entry.name);
                else
                    addDeviceFromSettings(true, entry.address, settings, entry.type, entry.name);
            }
        }
    } catch (...) {
        // The earlier instruments not listed again by now stay unlisted; their sections stay, so the
        // next start or search lists them again.
        endFailedSearch(earlierCount, processed, false);
        setStatusText(0, QString());
        throw CExceptions(SLanguageManager::getText(364), kClass, kSource, 704, 0);
    }

    searching = false;
    setStatusText(0, QString());
    if (mode == 2 && m_host.stopSearch)
        m_host.stopSearch();
    return true;
}
