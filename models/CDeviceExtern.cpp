/*
 * Presents an instrument that lives in its own window as a device: a reading is fetched from the
 * window, while most other device operations refuse with an exception or do nothing. The window
 * comes from a factory in a host record shared by the whole process, so the host must be set
 * before the first device is constructed. Work on the window is passed through inGuiThread, which
 * lets a worker thread ask for a reading and still receive its failure as an exception.
 */
#include "CDeviceExtern.h"

#include "CException.h"
#include "CInstrumentForm.h"
#include "CReferenceInstrument.h"
#include "EventPump.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "UiService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <exception>

namespace {

TExternHost& externHost()
{
    // Built on first use, so it does not depend on the order in which static objects of other
    // files are initialised.
    static TExternHost host;
    return host;
}

// The configuration file when the settings name none.
const QString kCorvoConfiguration = QStringLiteral("corvo.mcf");

// Being noreturn, it lets the non-void stubs below consist of this call alone, without a return
// value.
[[noreturn]] void refuse(const char* text) { throw CRefusal(QLatin1String(text)); }

// The instrument window belongs to the GUI thread: a caller on another thread waits there.
void inGuiThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the GUI thread to itself would deadlock, so the work runs
    // directly there, and also when no application object exists to queue it to.
    if (platform::isGuiThread() || !app) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                // An exception must not escape into Qt's event loop; it is kept here and rethrown
                // in the waiting thread. Capturing locals by reference holds because the caller
                // blocks until the work is done.
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

} // namespace

// Existing devices consult the host again when they read and when they are destroyed, so replacing
// it affects them too.
void CDeviceExtern::setHost(TExternHost host) { externHost() = std::move(host); }

const TExternHost& CDeviceExtern::host() { return externHost(); }

CDeviceExtern::CDeviceExtern()
{
    deviceType = enumDeviceType::ExternalReference;
    const TExternHost& h = host();
    if (!h.makeForm)
        refuse("no instrument window");
    inGuiThread([&] {
        const QString fileName = h.referenceFile ? h.referenceFile() : kCorvoConfiguration;
        m_form = h.makeForm(SLanguageManager::getLanguage(), fileName);
        if (m_form)
            m_form->showForm();
    });
    // Throwing here means the destructor never runs for a device without a window, so the
    // destructor can use m_form unchecked.
    if (!m_form)
        refuse("no instrument window");
}

CDeviceExtern::~CDeviceExtern()
{
    // An exception leaving a destructor would end the program. If keeping the file name throws,
    // the reset below it is skipped and the handler does it instead.
    try {
        inGuiThread([this] {
            // the file's name without its folder: the next start looks for it in the program folder
            const QString name = QFileInfo(m_form->getOpenFileName()).fileName();
            // Without a file open in the window the setting keeps the one it names.
            if (!name.isEmpty() && host().keepReferenceFile)
                host().keepReferenceFile(name);
            m_form.reset();
        });
    } catch (...) {
        // The window goes all the same; a settings file that could not be written was reported.
        inGuiThread([this] { m_form.reset(); });
    }
}

QString CDeviceExtern::readValue()
{
    // The section follows the file open in the window, which the user may have changed since.
    QString opened = m_form->getOpenFileName();
    if (opened.isEmpty())
        opened = host().referenceFile ? host().referenceFile() : kCorvoConfiguration;
    const QString section = CReferenceInstrument::sectionOf(opened);
    const bool corvo = section == QLatin1String("Corvo");
    try {
        // The window reports a failed reading by throwing an int; exceptions of other types pass
        // through unchanged.
        return corvo ? m_form->getInstrumentMeasureValueStrForCorvo() : m_form->getInstrumentMeasureValueStr();
    } catch (int reason) {
        m_form->blinkFrame(200, 2);
        // the reason travels with the failure: the measurement that asked tells it
        QString why;
        if (reason == CReferenceInstrument::kNoConfiguration)
            why = SLanguageManager::getText(573);
        else if (reason == CReferenceInstrument::kNoValue)
            why = SLanguageManager::getText(574).arg(section, QDir::toNativeSeparators(opened));
        else
            why = SLanguageManager::getText(575).arg(reason);
        throw CRefusal(SLanguageManager::getText(1140) + QLatin1Char(' ') + why);
    }
}

// The order ID and the flag are ignored: whatever is asked for, the window's current reading comes
// back, and a failed one arrives as CRefusal.
QString CDeviceExtern::getValueAsString(enumOrderID, bool)
{
    QString value;
    inGuiThread([&] { value = readValue(); });
    return value;
}

double CDeviceExtern::getValueAsFloat(enumOrderID id, bool report) { return strToFloat(getValueAsString(id, report)); }

void CDeviceExtern::setModbusAddress(int) { refuse("Stub"); }
bool CDeviceExtern::changeModbusAddress(int) { refuse("Stub"); }
// Refusing setters throw instead of returning false, so callers must be ready for CRefusal.
bool CDeviceExtern::setValueAsString(enumOrderID, const QString&, bool) { refuse("Stub"); }
bool CDeviceExtern::setValueAtAddress(const QString&, quint16, enumCastType, bool) { refuse("Stub"); }
bool CDeviceExtern::setValueAsFloat(enumOrderID, double, bool) { refuse("Stub"); }
void CDeviceExtern::showMultiSample() { refuse("Not yet implemented!"); }
bool CDeviceExtern::isFunctionSelected(int) { return false; }
int CDeviceExtern::getValueAsInt(enumOrderID, bool) { refuse("Funktion nicht benutzen bei Ostra!"); }
void CDeviceExtern::syncLutAccess() { refuse("Stub"); }
QString CDeviceExtern::getValueAtAddress(quint16, enumCastType, bool) { return QString(); }
QString CDeviceExtern::readValueFromDevice(enumOrderID) { refuse("Stub"); }
QStringList CDeviceExtern::getValueList(enumOrderID, bool) { refuse("Stub method"); }
void CDeviceExtern::saveSettings() { refuse("Stub"); }
TLutValues CDeviceExtern::sendLUT(enumOrderID, int) { refuse("Stub method"); }
bool CDeviceExtern::writeValue(enumOrderID, const QString&, bool) { refuse("Stub"); }
bool CDeviceExtern::writeValueAtAddress(const QString&, quint16, enumCastType, bool) { refuse("Stub"); }
void CDeviceExtern::receiveLUT(enumOrderID, TLutValues*, int) { refuse("Stub method"); }
void CDeviceExtern::receiveLUTFromString(enumOrderID, const QString&, int) { refuse("Stub method"); }
void CDeviceExtern::setPIDSets(const TPidSets&) {}
bool CDeviceExtern::softReset() { refuse("Stub method"); }
enumDeviceType CDeviceExtern::getTypeNumber() { return enumDeviceType::ExternalReference; }
bool CDeviceExtern::unlock() { refuse("Stub method"); }
void CDeviceExtern::extraOperation1() { refuse("Stub"); }
void CDeviceExtern::extraOperation2() { refuse("Stub"); }
