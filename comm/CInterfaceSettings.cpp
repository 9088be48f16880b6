/*
 * Moves one port's line settings between the object's fields and the settings-file section named
 * after the port. Construction settles the name first, then loads that section or falls back to
 * the defaults; saving writes the same keys back under the name held at that moment. Each
 * operation asks for the settings file anew and copes with getting none. The provider of the
 * chosen port is shared by all objects and guarded by a mutex.
 */
#include "CInterfaceSettings.h"

#include "CException.h"
#include "ConversionTexts.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "StaticIniFile.h"

#include <mutex>

namespace {

std::mutex g_hookMutex;
std::function<QString()> g_chosenPort;

// The class library's integer reading: a text that is no number raises a conversion error.
qint32 strictInteger(const QString& section, const QString& key, const QString& text)
{
    // Blanks around the number are accepted, while "1.5" or a value beyond 32 bits leaves ok false
    // and throws; the message ends with section and key, as in "(COM3/interfaceType)".
    bool ok = false;
    qint32 v = text.trimmed().toInt(&ok);
    if (!ok)
        throw CExceptions(invalidIntegerText(text) + QStringLiteral(" (%1/%2)").arg(section, key),
                          QStringLiteral("CInterfaceSettings"), QStringLiteral("CInterfaceSettings"), __LINE__);
    return v;
}

// The class library's text-to-boolean: 0 false, any other number true, and the words true/false.
bool strictBool(const QString& section, const QString& key, const QString& text)
{
    QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Past the two words only a number passes: "-1" and "1" give true, "0.0" gives false, "yes"
    // throws.
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok)
        throw CExceptions(invalidBooleanText(text) + QStringLiteral(" (%1/%2)").arg(section, key),
                          QStringLiteral("CInterfaceSettings"), QStringLiteral("CInterfaceSettings"), __LINE__);
    return v != 0;
}

} // namespace

platform::CIniFile* CInterfaceSettings::settingsFile() { return &staticIniFile(); }

void CInterfaceSettings::setChosenPortProvider(std::function<QString()> provider)
{
    // An empty function takes the provider away again, as the constructor tests it before calling.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_chosenPort = std::move(provider);
}

CInterfaceSettings::CInterfaceSettings(const QString& portName)
{
    QString name = portName;
    if (name.isEmpty()) {
        std::function<QString()> chosen;
        {
            // Copied under the lock but called after its release, so a provider that itself sets a
            // new one cannot deadlock on this non-recursive mutex.
            std::lock_guard<std::mutex> lock(g_hookMutex);
            chosen = g_chosenPort;
        }
        if (chosen)
            name = chosen();
    }
    // Must be set here because load only reads the section and leaves interfaceName alone, while
    // save and configuredDevice use it as their section.
    setInterfaceName(name);
    load(name, true);
}

void CInterfaceSettings::setInterfaceName(const QString& name) { interfaceName = name; }

void CInterfaceSettings::setDefaults()
{
    // These values match the fallback texts in load; change both together, or a port without a
    // section would differ from one whose section lacks the keys.
    interfaceType = 0;
    baudRate = 9600;
    parity = 0;
    stopBits = 2;
    byteSize = 8;
    protocol = 1;
    sendBlock = true;
    receiveBlock = true;
}

bool CInterfaceSettings::load(const QString& portName, bool useDefaults)
{
    platform::CIniFile* ini = settingsFile();
    if (!ini || !ini->sectionExists(portName)) {
        if (useDefaults)
            setDefaults();
        return true;
    }
    const QString& s = portName;
    // Fields are assigned one by one, so a throw at interfaceType comes after baudRate and
    // byteSize have changed.
    baudRate = static_cast<quint32>(strToInt(ini->readString(s, QStringLiteral("baudRate"), QStringLiteral("9600"))));
    byteSize = static_cast<quint8>(strToInt(ini->readString(s, QStringLiteral("byteSize"), QStringLiteral("8"))));
    interfaceType = strictInteger(s, QStringLiteral("interfaceType"),
                                  ini->readString(s, QStringLiteral("interfaceType"), QStringLiteral("0")));
    parity = static_cast<quint8>(strToInt(ini->readString(s, QStringLiteral("parity"), QStringLiteral("0"))));
    stopBits = static_cast<quint8>(strToInt(ini->readString(s, QStringLiteral("stopBits"), QStringLiteral("2"))));
    protocol = strToInt(ini->readString(s, QStringLiteral("protocol"), QStringLiteral("1")));
    receiveBlock = strictBool(s, QStringLiteral("receiveBlock"),
                              ini->readString(s, QStringLiteral("receiveBlock"), QStringLiteral("1")));
    sendBlock = strictBool(s, QStringLiteral("sendBlock"),
                           ini->readString(s, QStringLiteral("sendBlock"), QStringLiteral("1")));
    return true;
}

bool CInterfaceSettings::save() const
{
    platform::CIniFile* ini = settingsFile();
    if (!ini)
        return false;
    const QString& s = interfaceName;
    bool written = ini->writeString(s, QStringLiteral("interfaceType"), QString::number(interfaceType));
    // The &= does not short-circuit, so the remaining keys are still written after one has failed.
    written &= ini->writeString(s, QStringLiteral("baudRate"), QString::number(baudRate));
    written &= ini->writeString(s, QStringLiteral("parity"), QString::number(parity));
    written &= ini->writeString(s, QStringLiteral("stopBits"), QString::number(stopBits));
    written &= ini->writeString(s, QStringLiteral("byteSize"), QString::number(byteSize));
    written &= ini->writeString(s, QStringLiteral("protocol"), QString::number(protocol));
    written &= ini->writeString(s, QStringLiteral("receiveBlock"),
                                receiveBlock ? QStringLiteral("-1") : QStringLiteral("0"));
    written &= ini->writeString(s, QStringLiteral("sendBlock"), sendBlock ? QStringLiteral("-1") : QStringLiteral("0"));
    // Flushed in its own statement, so that it runs even when a write failed.
    const bool flushed = ini->flush();
    return written && flushed;
}

QString CInterfaceSettings::configuredDevice() const
{
    platform::CIniFile* ini = settingsFile();
    if (!ini)
        return QString();
    // Read from the file on each call, and a value of blanks counts as none configured.
    return ini->readString(interfaceName, QStringLiteral("Device"), QString()).trimmed();
}
