// The firmware update from the main window the program's wiring made, against a Vireo instrument on
// the simulator that restarts into its bootloader: the dialog's result and what the main window does
// with it (1: polling goes on; 3 and 4: the connection page and a new bus search), the status lines,
// the instruments and their saved sections when the update cannot begin; and the port settings
// button's connection form, which the wiring provides.

#include "DeviceListLine.h"

#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "FirmwareSamples.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"
#include "TFormFirmwareUpdate.h"
#include "TfConnection.h"
#include "WiredProgram.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace devicelisttest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

const QString kSerial = QStringLiteral("50000005");

class FirmwareUpdateTest : protected testsupport::YieldingClockHolder, public DeviceListLine
{
protected:
    FirmwareUpdateTest()
    {
        parts = testsupport::wireProgramAfresh(host());
        staticIniFile().writeString(QStringLiteral("Programm"), QStringLiteral("UpdateLocation"), firmware.path());
        file = testsupport::sampleFirmware(20000, 3);
        testsupport::writeFile(firmware.filePath(QStringLiteral("vireo_5.4.16.kfw")), file);
        testsupport::writeFile(firmware.filePath(QStringLiteral("vireo_6.0.10.kfw")), testsupport::sampleFirmware(99));
    }

    // A Vireo 5 instrument at address 5, restored at start and selected, with blank answerers at
    // the other addresses so that a search ends soon.
    void startWithInstrument()
    {
        addMovingInstrument(QStringLiteral("5.4.15"), 5, kSerial);
        serialRegister = reg(5, OID_SerialNumber);
        addBlankAnswerersFrom(1);
        saveSection(kSerial, 5, QStringLiteral("5"), QStringLiteral("1"));
        startWindow();
        wireMainWindow(*window);
        clickRow(0, 3);
        window->cboComPort->setCurrentIndex(window->cboComPort->findText(QStringLiteral("COM5")));
    }

    // Opens the update from the main window; `drive` acts on the dialog while it is open (after its
    // listing), `after` once the update has ended, then the dialog is closed. The dialog's status lines.
    QStringList runUpdate(const std::function<void(TFormFirmwareUpdate&)>& drive,
                          const std::function<void(TFormFirmwareUpdate&)>& after = nullptr)
    {
        QStringList lines;
        QTimer::singleShot(0, window.get(), [&] {
            TFormFirmwareUpdate* dialog = window->FormFirmwareUpdate;
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->isListed(); }));
            drive(*dialog);
            EXPECT_TRUE(testsupport::waitUntil([&] { return !dialog->updateRunning(); }, 120000));
            lines = dialog->mmoUpdate->toPlainText().split(QLatin1Char('\n'));
            if (after)
                after(*dialog);
            dialog->close();
        });
        window->MenuItemFirmwareUpdateClick();
        return lines;
    }

    bool searchEnded()
    {
        return testsupport::waitUntil([&] { return !window->comm->searchRuns() && !window->searchStarted; }, 120000);
    }

    QStringList success(const QString& path)
    {
        return {t(858) + QStringLiteral(": ") + path,   QStringLiteral("1. -> ") + t(895),
                QStringLiteral("-> Vireo: Softreset."), QStringLiteral("2. -> ") + t(896),
                QStringLiteral("Bootloader  2.1.07"),   QStringLiteral("3. -> ") + t(897),
                QStringLiteral("4. -> ") + t(871),      QStringLiteral("5. -> ") + t(892) + QLatin1Char(' ') + path,
                QStringLiteral("6. -> ") + t(899),      QStringLiteral("7. -> ") + t(898),
                QStringLiteral("8. -> ") + t(865),      t(859)};
    }

    QString path(const char* name) const { return QDir(firmware.path()).filePath(QLatin1String(name)); }

    TProgramParts parts;
    QTemporaryDir firmware;
    QByteArray file;
};

// Express mode loads the newest file of the instrument's major version; the instrument restarts
// into its bootloader, takes the file byte for byte and starts it; the dialog closes with result 3,
// and the main window shows the connection page and finds the instrument again with a new search.
// While the update runs the dialog refuses to close.
TEST_F(FirmwareUpdateTest, AnExpressUpdateEndsWithANewSearchThatFindsTheInstrument)
{
    line->simulator().setBootloader({});
    startWithInstrument();
    platform::ScopedClock useClock(&yielding);
    const QStringList lines = runUpdate(
        [&](TFormFirmwareUpdate& dialog) {
            EXPECT_EQ(dialog.SerialNumber, kSerial);
            EXPECT_EQ(dialog.FirmwareVersion, QStringLiteral("5.4.15"));
            EXPECT_EQ(dialog.lblExAktSW2->text(), QStringLiteral("5.4.16"));
            EXPECT_EQ(dialog.FileCount, 1);
            ASSERT_TRUE(dialog.btnUpdate->isEnabled());
            dialog.btnUpdate->click();
            EXPECT_TRUE(dialog.updateRunning());
            dialog.close();
            EXPECT_TRUE(dialog.isVisible()) << "closed while the update ran";
            EXPECT_TRUE(ui.texts().contains(t(903)));
        },
        [](TFormFirmwareUpdate& dialog) {
            // The pages can still be looked at; one update per opening all the same.
            ASSERT_TRUE(dialog.rgpModus->isEnabled());
            dialog.rgpModusExpert->click();
            EXPECT_EQ(dialog.PageList->currentIndex(), 1);
            EXPECT_FALSE(dialog.btnUpdate->isEnabled());
        });
    EXPECT_EQ(lines, success(path("vireo_5.4.16.kfw")));
    const sim::BootloaderReport report = line->simulator().bootloaderReport();
    EXPECT_TRUE(report.fileAccepted);
    EXPECT_EQ(report.received, testsupport::bytesOf(file));

    EXPECT_EQ(window->pcCtrl->currentWidget(), window->tsConnection);
    ASSERT_TRUE(searchEnded());
    EXPECT_FALSE(line->simulator().bootloaderReport().active);
    EXPECT_NE(CDeviceContainer::getInstance()->getDeviceByName(kSerial), nullptr) << "not found again";
}

// Only the updated instrument's port leaves the list and is searched: an instrument on another port,
// with the other port chosen in the window, stays listed and switched on with its saved section, its
// line sees no search, and the updated instrument is found again on its own port.
TEST_F(FirmwareUpdateTest, AnUpdateSearchesOnlyItsOwnPortAndKeepsTheOthers)
{
    const QString otherSerial = QStringLiteral("40000247");
    testsupport::SimulatedLine other(staticIniFile(), QStringLiteral("COM6"));
    {
        QString error;
        sim::DbInstrument instrument;
        ASSERT_TRUE(
            sim::buildDbInstrument(folder.path(), QStringLiteral("4.4.12"), 247, otherSerial, &instrument, &error))
            << error.toStdString();
        other.simulator().addSlave(instrument.image);
        const TRegisterSetMb* serialReg = testsupport::findRegister(instrument, OID_SerialNumber);
        ASSERT_NE(serialReg, nullptr);
        // a search of that line would end soon: every other address answers at once
        for (int a = 1; a < 247; ++a)
            other.addSlave(uint8_t(a), serialReg->registerAddress, {0, 0});
    }
    line->simulator().setBootloader({});
    addMovingInstrument(QStringLiteral("5.4.15"), 5, kSerial);
    serialRegister = reg(5, OID_SerialNumber);
    addBlankAnswerersFrom(1);
    saveSection(kSerial, 5, QStringLiteral("5"), QStringLiteral("1"));
    saveSection(otherSerial, 4, QStringLiteral("247"), QStringLiteral("1"), QStringLiteral("COM6"));
    startWindow();
    wireMainWindow(*window);
    ASSERT_EQ(window->DeviceList->serialOf(0), kSerial);
    clickRow(0, 3);
    ASSERT_NE(CDeviceContainer::getInstance()->getDeviceByName(otherSerial), nullptr);
    window->cboComPort->setCurrentIndex(window->cboComPort->findText(QStringLiteral("COM6")));
    other.simulator().clearLog();
    platform::ScopedClock useClock(&yielding);
    const QStringList lines = runUpdate([&](TFormFirmwareUpdate& dialog) { dialog.btnUpdate->click(); });
    EXPECT_EQ(lines.last(), t(859));
    ASSERT_TRUE(searchEnded());

    EXPECT_NE(CDeviceContainer::getInstance()->getDeviceByName(kSerial), nullptr) << "its own port was not searched";
    CDeviceNew* kept = CDeviceContainer::getInstance()->getDeviceByName(otherSerial);
    ASSERT_NE(kept, nullptr) << "the other port's instrument left the list";
    EXPECT_TRUE(kept->getDeviceIsOn());
    EXPECT_TRUE(hasSection(otherSerial));
    EXPECT_EQ(window->cboComPort->currentText(), QStringLiteral("COM5"));
    int searched = 0;
    for (const sim::LoggedRequest& r : other.simulator().requestLog())
        searched += r.address != 247;
    EXPECT_EQ(searched, 0) << "the other port was searched";
    EXPECT_GE(window->DeviceList->rowOf(otherSerial), 0);
    EXPECT_GE(window->DeviceList->rowOf(kSerial), 0);
    // the search kept the selection: the updated instrument, now listed below the other one
    EXPECT_EQ(window->selectedSerial, kSerial);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), kSerial);
}

// An instrument that refuses the restart (an exception answer on its reset register) never reaches
// its bootloader: the refusal is shown as the failure of the user's action (an error box, not a
// status line of an update that never began), nothing is switched off or taken from the list, and
// the dialog keeps result 1.
TEST_F(FirmwareUpdateTest, AnInstrumentThatRefusesTheRestartKeepsItsPlaceAndThePollingGoesOn)
{
    line->simulator().setBootloader({});
    startWithInstrument();
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.times = -1;
    refuse.onlyAddress = 5;
    refuse.onlyFunction = 6;
    refuse.onlyRegister = reg(5, OID_Softreset);
    line->simulator().injectFault(refuse);
    platform::ScopedClock useClock(&yielding);
    int result = 0;
    const QStringList lines = runUpdate([&](TFormFirmwareUpdate& dialog) {
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int r) { result = r; });
        dialog.btnUpdate->click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lines, QStringList{t(858) + QStringLiteral(": ") + path("vireo_5.4.16.kfw")});
    bool shown = false;
    for (const testsupport::ShownMessage& box : ui.messageBoxes())
        shown = shown || (box.text.contains(t(105)) && box.caption == t(103) && box.icon == platform::MsgIcon::Error);
    EXPECT_TRUE(shown) << ui.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(line->simulator().bootloaderReport().active) << "restarted all the same";
    EXPECT_TRUE(hasSection(kSerial));
    CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(kSerial);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->getDeviceIsOn());
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
}

// An instrument that gives no valid answer to the dialog's reads is shown without an address, serial
// number or version (never the "0" of a failed read), and the dialog says why, not that no instrument
// is selected.
TEST_F(FirmwareUpdateTest, AnInstrumentThatDoesNotAnswerIsShownWithoutMadeUpValues)
{
    startWithInstrument();
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.exceptionCode = 4;
    refuse.times = -1;
    refuse.onlyAddress = 5;
    refuse.onlyFunction = 3;
    line->simulator().injectFault(refuse);
    onBus([] { CDeviceContainer::getInstance()->getDeviceByName(kSerial)->forgetStoredValue(OID_SerialNumber); });
    platform::ScopedClock useClock(&yielding);
    runUpdate([&](TFormFirmwareUpdate& dialog) {
        for (QLabel* label : {dialog.lblModBusAdr, dialog.lblSNr, dialog.lblSWKelpa})
            EXPECT_EQ(label->text(), QString()) << label->objectName().toStdString();
        // Why nothing is shown, and none of the lines of an update without an instrument.
        EXPECT_EQ(dialog.mmoUpdateInfo->toPlainText(), t(1123));
        EXPECT_FALSE(dialog.rgpModusExpress->isChecked() && dialog.btnUpdate->isEnabled());
    });
    line->simulator().clearFaults();
}

// An update that fails closes with result 4: the failure is reported once and never as success,
// the instruments have left the list with their saved sections, and the main window shows the
// connection page and searches the bus again. An update that cannot begin because the raw port does
// not open closes with result 1: the instrument stays listed with its saved section (it was taken off
// the list, and its section erased, before the port was tried) and the polling goes on.
struct TFailure {
    const char* name;
    bool silent;     // the bootloader never greets
    bool noRun;      // the new firmware never confirms its start
    bool portGone;   // the port's device cannot be opened afresh: the raw port does not open
    int failureText; // the failure line's reason, 0: none
    int result;
};

class FailedUpdateTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<TFailure>
{};

TEST_P(FailedUpdateTest, AFailedUpdateIsReportedAndTheWindowActsOnItsResult)
{
    const TFailure& c = GetParam();
    sim::BootloaderOptions options;
    options.silent = c.silent;
    options.noRun = c.noRun;
    line->simulator().setBootloader(options);
    // The port's device through a link of the test's own: the instruments' ports hold the line open,
    // and once the link is gone nothing can open it afresh.
    const QString link = firmware.filePath(QStringLiteral("line"));
    if (c.portGone) {
        ASSERT_TRUE(QFile::link(line->devicePath(), link));
        staticIniFile().writeString(QStringLiteral("COM5"), QStringLiteral("Device"), link);
    }
    startWithInstrument();
    if (c.portGone) {
        ASSERT_TRUE(QFile::remove(link));
    }
    platform::ScopedClock useClock(&yielding);
    int result = 0;
    const QStringList lines = runUpdate([&](TFormFirmwareUpdate& dialog) {
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int r) { result = r; });
        dialog.btnUpdate->click();
    });
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(lines.last(), t(860)) << text.toStdString();
    EXPECT_FALSE(text.contains(t(859)));
    if (c.failureText != 0) {
        EXPECT_EQ(lines.value(lines.size() - 2), t(103) + QStringLiteral(" <- ") + t(c.failureText));
        EXPECT_EQ(text.count(QStringLiteral(" <- ")), 1);
    } else {
        EXPECT_EQ(lines.value(lines.size() - 2), QStringLiteral("2. -> ") + t(896));
    }
    if (c.result == 1) {
        EXPECT_TRUE(hasSection(kSerial));
        EXPECT_NE(CDeviceContainer::getInstance()->getDeviceByName(kSerial), nullptr);
        EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
        // It is switched on again; its line went with the device, so the polling finds the line lost
        // and switches it off with that message, and it stays listed.
        const QString lost = t(638) + QLatin1Char('\n') + t(25) + kSerial;
        EXPECT_TRUE(testsupport::waitUntil([&] { return ui.texts().contains(lost); }))
            << "the instrument was not switched on again, or its lost line not reported";
        EXPECT_NE(CDeviceContainer::getInstance()->getDeviceByName(kSerial), nullptr);
        EXPECT_TRUE(hasSection(kSerial));
        return;
    }
    EXPECT_FALSE(hasSection(kSerial));
    EXPECT_EQ(window->pcCtrl->currentWidget(), window->tsConnection);
    // The instrument is still in its bootloader: the search would ask every address in vain.
    EXPECT_TRUE(window->searchStarted);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_SEARCH);
    window->btnSearchEndClick();
    ASSERT_TRUE(searchEnded());
    EXPECT_EQ(CDeviceContainer::getInstance()->getDeviceByName(kSerial), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedUpdateTest,
                         ::testing::Values(TFailure{"NoStartConfirmed", false, true, false, 889, 4},
                                           TFailure{"NoBootloader", true, false, false, 885, 4},
                                           TFailure{"RawPortDoesNotOpen", false, false, true, 0, 1}),
                         [](const ::testing::TestParamInfo<TFailure>& info) { return std::string(info.param.name); });

// Without an instrument, Expert mode loads the picked file through the port chosen in the main
// window, to an instrument that already runs its bootloader.
TEST_F(FirmwareUpdateTest, WithoutAnInstrumentExpertModeUsesThePortChosenInTheWindow)
{
    addMovingInstrument(QStringLiteral("5.4.15"), 5, kSerial);
    serialRegister = reg(5, OID_SerialNumber);
    addBlankAnswerersFrom(1);
    line->simulator().enterBootloader();
    window = std::make_unique<TfrmMain>();
    wireMainWindow(*window);
    window->startCommunication();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->getCommunicationState() != COMM_STATE_INIT; }));
    window->cboComPort->setCurrentIndex(window->cboComPort->findText(QStringLiteral("COM5")));
    platform::ScopedClock useClock(&yielding);
    const QStringList lines = runUpdate([&](TFormFirmwareUpdate& dialog) {
        EXPECT_EQ(dialog.FileCount, 2);
        EXPECT_FALSE(dialog.btnUpdate->isEnabled());
        dialog.rgpModusExpert->click();
        dialog.StringGridUpdateList->selectRow(0);
        dialog.btnUpdate->click();
    });
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("1. -> ") + t(901));
    EXPECT_EQ(lines.last(), t(859));
    EXPECT_EQ(line->simulator().bootloaderReport().received, testsupport::bytesOf(file));
    ASSERT_TRUE(searchEnded());
    EXPECT_NE(CDeviceContainer::getInstance()->getDeviceByName(kSerial), nullptr);
}

// The port settings button shows the connection form that the wiring provides; its OK hands the
// settings to the next search, which then runs on the series chosen there.
TEST_F(FirmwareUpdateTest, ThePortSettingsButtonShowsTheWiredConnectionForm)
{
    std::unique_ptr<QWidget> form(mainWindowServices().createConnectionForm());
    ASSERT_NE(qobject_cast<TfConnection*>(form.get()), nullptr);
    startWithInstrument();
    ASSERT_TRUE(window->btnConfigCom->isEnabled());
    QTimer::singleShot(0, form.get(), [&] {
        auto* connection = qobject_cast<TfConnection*>(form.get());
        EXPECT_TRUE(connection->isVisible());
        EXPECT_EQ(connection->windowTitle(), QStringLiteral("COM5"));
        connection->rdbOstra->click();
        connection->btnSaveSettings->click();
    });
    window->btnConfigComClick();
    EXPECT_EQ(CInterfaceSettings(QStringLiteral("COM5")).protocol, 0);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
}

} // namespace
