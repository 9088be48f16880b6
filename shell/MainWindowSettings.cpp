// The main window's settings: section "Programm" and the chosen language of the settings file.

#include "MainWindow.h"

#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"

#include "UiService.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

const QString kProgramm = QStringLiteral("Programm");

// Writes a batch of keys and puts them on the disk once, instead of once per key.
class BatchWrite
{
public:
    // The previous flush mode is remembered rather than assumed to be on, so a batch opened while
    // auto flush is already off leaves it off afterwards.
    explicit BatchWrite(platform::CIniFile& ini) : m_ini(ini), m_autoFlush(ini.autoFlush()) { ini.setAutoFlush(false); }
    // Running as a destructor, this restores the mode even when a write inside the batch throws.
    ~BatchWrite() { m_ini.setAutoFlush(m_autoFlush); }

private:
    platform::CIniFile& m_ini;
    bool m_autoFlush;
};

} // namespace

// Accepts a stored position only if the window's centre falls short of the work area's right and
// bottom edges; otherwise the window is centred. With a work area 1920 wide and a window 800 wide,
// left 1500 puts the centre at 1900 and is taken, while left 1520 gives 1920 and is not. A
// negative coordinate also leads to centring.
void TfrmMain::placeWindow(int left, int top)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the work area is 0 by 0, so no position passes the test below and
    // the window is centred.
    const QSize work = screen ? screen->availableGeometry().size() : QSize(0, 0);
    if (left < 0 || top < 0) {
        centreOnDesktop();
        return;
    }
    const QSize size = frameGeometry().size();
    if (left + size.width() / 2 < work.width() && top + size.height() / 2 < work.height())
        move(left, top);
    else
        centreOnDesktop();
}

void TfrmMain::loadSettings()
{
    platform::CIniFile& ini = StaticIniFile;
    // A missing key falls back to the window's present coordinate, which then goes through the
    // same placement test as a stored one.
    const int top = strToInt(ini.readString(kProgramm, QStringLiteral("Top"), QString::number(y())));
    const int left = strToInt(ini.readString(kProgramm, QStringLiteral("Left"), QString::number(x())));
    placeWindow(left, top);

    m_firmwareUpdatePath = ini.readString(kProgramm, QStringLiteral("FirmwareUpdatePath"), m_firmwareUpdatePath);
    // Left empty when the key is missing; getUpdateLocation supplies the folder when it is asked
    // for.
    m_updateLocation = ini.readString(kProgramm, QStringLiteral("UpdateLocation"), QString());

    // Each number as it is stored, whatever the settings dialog's spin buttons would offer: a value
    // typed there is kept over the next start. Where a value does not suit its reader, the reader
    // refuses it when it is used.
    const auto readInteger = [&ini](const char* key, int fallback) {
        return ini.readInteger(kProgramm, QLatin1String(key), fallback);
    };
    m_hysteresis = readInteger("Hysteresis", 10);
    m_diagrammBorderWidth = readInteger("DiagrammBorderWidth", 1);
    m_mixerLegendSize = readInteger("MixerLegendSize", 12);
    m_graphLegendSize = readInteger("GraphLegendSize", 8);
    m_flowStabilizationTime = readInteger("FlowStabilizationTime", 10);
    m_adjustmentSamplePointFaktorExternalDevice = readInteger("AdjustmentSamplePointFaktorExternalDevice", 1);
    m_adjustmentNumberOfSamples = readInteger("AdjustmentNumberOfSamples", 100);
    m_adjustmentNumberOfAdjustmentPoints = readInteger("AdjustmentNumberOfAdjustmentPoints", 6);

    m_externalReferenceFile = ini.readString(kProgramm, QStringLiteral("ExternalReferenceFile"),
                                             QStringLiteral("corvo.mcf"));

    const int interfaceIndex = strToInt(
        ini.readString(kProgramm, QStringLiteral("interfaceIndex"), QStringLiteral("-1")));
    // The stored index counts only if the box has such an entry now: with three ports, 0 to 2 are
    // selected, while 3 or -1 leaves none selected. The box must therefore be filled before the
    // settings are loaded.
    cboComPort->setCurrentIndex(interfaceIndex >= 0 && interfaceIndex < cboComPort->count() ? interfaceIndex : -1);

    setReadFilterMode(strToInt(ini.readString(kProgramm, QStringLiteral("FilterMode"), QStringLiteral("0"))));
}

// Returns true only if the final flush succeeded. The keys are first changed in the ini object
// with auto flush off, then written out together.
bool TfrmMain::saveSettings()
{
    platform::CIniFile& ini = StaticIniFile;
    // Declared outside the block so that the batch has ended, and the flush mode is restored,
    // before an error box is shown.
    bool written = false;
    {
        BatchWrite batch(ini);
        ini.writeString(kProgramm, QStringLiteral("Top"), QString::number(y()));
        ini.writeString(kProgramm, QStringLiteral("Left"), QString::number(x()));
        // With no port selected this stores -1, which loadSettings reads back as no selection.
        ini.writeString(kProgramm, QStringLiteral("interfaceIndex"), QString::number(cboComPort->currentIndex()));
        ini.writeString(kProgramm, QStringLiteral("FilterMode"), QString::number(m_readFilterMode));
        ini.writeString(kProgramm, QStringLiteral("FirmwareUpdatePath"), m_firmwareUpdatePath);
        ini.writeString(kProgramm, QStringLiteral("UpdateLocation"), m_updateLocation);
        ini.writeInteger(kProgramm, QStringLiteral("Hysteresis"), m_hysteresis);
        ini.writeInteger(kProgramm, QStringLiteral("DiagrammBorderWidth"), m_diagrammBorderWidth);
        ini.writeInteger(kProgramm, QStringLiteral("MixerLegendSize"), m_mixerLegendSize);
        ini.writeInteger(kProgramm, QStringLiteral("GraphLegendSize"), m_graphLegendSize);
        ini.writeInteger(kProgramm, QStringLiteral("FlowStabilizationTime"), m_flowStabilizationTime);
        ini.writeInteger(kProgramm, QStringLiteral("AdjustmentSamplePointFaktorExternalDevice"),
                         m_adjustmentSamplePointFaktorExternalDevice);
        ini.writeInteger(kProgramm, QStringLiteral("AdjustmentNumberOfSamples"), m_adjustmentNumberOfSamples);
        ini.writeInteger(kProgramm, QStringLiteral("AdjustmentNumberOfAdjustmentPoints"),
                         m_adjustmentNumberOfAdjustmentPoints);
        ini.writeString(kProgramm, QStringLiteral("ExternalReferenceFile"), m_externalReferenceFile);

        QString language;
        try {
            // Fetched inside its own try so that a failure here does not abandon the keys already
            // set or skip the flush.
            language = SLanguageManager::getLanguage();
        } catch (...) {
            // Without a readable translation file the stored choice stays as it is.
            language = ini.readString(QStringLiteral("LanguageSelected"), QStringLiteral("Language"),
                                      QStringLiteral("DE"));
        }
        ini.writeString(QStringLiteral("LanguageSelected"), QStringLiteral("Language"), language);

        // The port sections and the saved instruments go into the same image and reach the disk
        // with this save, not only with a later one.
        runSettingsWriters(ini);
        // Must come last in the batch, after the settings writers, or their entries would miss
        // this flush.
        written = ini.flush();
    }
    if (written) {
        // Forgetting the last error after a success lets the same error be shown again if it
        // returns later.
        m_reportedSaveError.clear();
        return true;
    }
    const QString error = ini.lastError();
    // Repeated saves failing with the same text show one box: errors A, A, B in a row give two
    // boxes. The return value still reports each failure.
    if (error != m_reportedSaveError) {
        // Recorded before the box opens, so a save that fails the same way while it is open does
        // not raise a second one.
        m_reportedSaveError = error;
        platform::messageBox(this, languageTextOrEmpty(1166) + QStringLiteral("\n\n") + error,
                             QStringLiteral("Trelvan"), platform::MsgButtons::Ok, platform::MsgIcon::Error);
    }
    return false;
}

// Reads the file afresh on each call, replacing whatever the member held. If the entry is missing
// or empty, the folder is built from the current working directory: C:/Tool gives
// C:/Tool/SWUpdate/. That result stays in the member, so the next saveSettings stores it and later
// calls find it in the file, even if the working directory has changed.
QString TfrmMain::getUpdateLocation()
{
    m_updateLocation = StaticIniFile.readString(kProgramm, QStringLiteral("UpdateLocation"), QString());
    if (m_updateLocation.isEmpty())
        m_updateLocation = QDir::currentPath() + QStringLiteral("/SWUpdate/");
    return m_updateLocation;
}
