// The firmware update dialog's listing: which firmware files of the firmware folder it offers for an
// instrument (by its hardware version's entry in compatibilities.ini, else by its major version;
// every file without an instrument), and what its modes offer. Driven headless, without a bus: the
// dialog then has no instrument.

#include "FirmwareSamples.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TFormFirmwareUpdate.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

const QString kFirstCaption = QStringLiteral("Auswahl der zur Verfügung stehenden Firmwares");

QStringList namesOf(const QStringList& paths)
{
    QStringList names;
    for (const QString& p : paths)
        names << QFileInfo(p).fileName();
    return names;
}

class FirmwareListingTest : public ::testing::Test
{
protected:
    // A firmware folder below a folder of its own, so that a file beside the firmware folder can be
    // made; files by version.
    QString makeFolder(const QStringList& versions, const QString& compatibilities = QString())
    {
        const QString folder = root.filePath(QStringLiteral("SWUpdate%1").arg(++folders));
        QDir().mkpath(folder);
        for (const QString& v : versions)
            testsupport::writeFile(folder + QStringLiteral("/vireo_") + v + QStringLiteral(".kfw"),
                                   testsupport::sampleFirmware(64));
        if (!compatibilities.isEmpty())
            testsupport::writeFile(folder + QStringLiteral("/compatibilities.ini"), compatibilities.toLatin1());
        return folder;
    }

    testsupport::TestProgramFolder program;
    QTemporaryDir root;
    int folders = 0;
    testsupport::ScriptedUiScope ui;
};

TEST_F(FirmwareListingTest, TheFilesOfferedFitTheInstrument)
{
    // a file beside the firmware folder, and a folder whose name a list entry could climb out through
    testsupport::writeFile(root.filePath(QStringLiteral("secret.kfw")), testsupport::sampleFirmware(8));
    const struct {
        const char* name;
        QStringList files;
        const char* compatibilities;
        const char* firmware;
        const char* hardware;
        QStringList listed;
    } cases[] = {
        {"same major version only", {"5.4.16", "6.0.10"}, "", "5.4.15", "1.0.00", {"vireo_5.4.16.kfw"}},
        {"another hardware's entry does not count",
         {"5.4.16", "6.0.10"},
         "[root]\r\n2.0.00=6.0.10\r\n",
         "5.4.15",
         "1.0.00",
         {"vireo_5.4.16.kfw"}},
        {"the entry's versions that are there",
         {"5.4.16"},
         "[root]\r\n1.0.00=5.4.16;5.4.20\r\n",
         "5.4.15",
         "1.0.00",
         {"vireo_5.4.16.kfw"}},
        {"the entry's order, no major version test",
         {"5.4.15", "6.0.10"},
         "[root]\r\n1.0.00=6.0.10;5.4.15\r\n",
         "5.4.15",
         "1.0.00",
         {"vireo_6.0.10.kfw", "vireo_5.4.15.kfw"}},
        {"the entry ends at an empty version",
         {"5.4.15", "5.4.16"},
         "[root]\r\n1.0.00=5.4.16;;5.4.15\r\n",
         "5.4.15",
         "1.0.00",
         {"vireo_5.4.16.kfw"}},
        {"no instrument: every file, by name",
         {"6.0.10", "4.4.12", "5.4.15"},
         "",
         "0",
         "0",
         {"vireo_4.4.12.kfw", "vireo_5.4.15.kfw", "vireo_6.0.10.kfw"}},
        {"an entry does not lead out of the folder",
         {"5.4.15"},
         "[root]\r\n1.0.00=x/../../secret;5.4.15\r\n",
         "5.4.15",
         "1.0.00",
         {"vireo_5.4.15.kfw"}},
        {"nothing that fits", {"6.0.10"}, "", "5.4.15", "1.0.00", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = makeFolder(c.files, QLatin1String(c.compatibilities));
        QDir().mkpath(folder + QStringLiteral("/vireo_x"));
        const QStringList listed = TFormFirmwareUpdate::firmwareFilesFor(folder, QLatin1String(c.firmware),
                                                                         QLatin1String(c.hardware));
        EXPECT_EQ(namesOf(listed), c.listed);
        for (const QString& path : listed)
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    }
}

// Without an instrument every file is offered in Expert mode only: Express has no instrument to fit
// the newest file to. The grid numbers the files and gives their names and sizes.
TEST_F(FirmwareListingTest, WithoutAnInstrumentOnlyExpertModeOffersAnUpdate)
{
    const QString folder = makeFolder({"5.4.15", "6.0.10"});
    TFirmwareUpdateHost host;
    host.updateLocation = [folder] { return folder; };
    TFormFirmwareUpdate dialog(nullptr, host);
    dialog.FormShow();
    ASSERT_TRUE(dialog.isListed());

    EXPECT_EQ(dialog.FileCount, 2);
    EXPECT_EQ(dialog.windowTitle(), t(878));
    EXPECT_EQ(dialog.lblExAktSW2->text(), QStringLiteral("6.0.10"));
    // No instrument: every value label of both pages shows "0".
    for (QLabel* label : {dialog.lblModBusAdr, dialog.lblSNr, dialog.lblSWKelpa, dialog.LabelModbusAddrContentPage2,
                          dialog.LabelSNContentPage2, dialog.LabelFWContentPage2})
        EXPECT_EQ(label->text(), QStringLiteral("0")) << label->objectName().toStdString();
    EXPECT_EQ(dialog.mmoUpdateInfo->toPlainText().split(QLatin1Char('\n')).size(), 4);
    QTableWidget* grid = dialog.StringGridUpdateList;
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), t(862));
    const QString size = QString::number(testsupport::sampleFirmware(64).size());
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("vireo_6.0.10.kfw"));
    EXPECT_EQ(grid->item(1, 2)->text(), size);

    // The group keeps its first caption until the user changes the page.
    EXPECT_EQ(dialog.GroupBoxFirmware->title(), kFirstCaption);
    EXPECT_TRUE(dialog.rgpModusExpress->isChecked());
    EXPECT_FALSE(dialog.btnUpdate->isEnabled());
    dialog.rgpModusExpert->click();
    EXPECT_TRUE(dialog.btnUpdate->isEnabled());
    EXPECT_EQ(dialog.GroupBoxFirmware->title(), t(893));
    dialog.rgpModusExpress->click();
    EXPECT_FALSE(dialog.btnUpdate->isEnabled());
    EXPECT_EQ(dialog.GroupBoxFirmware->title(), QString());
}

// A folder without a fitting file offers nothing: no mode to choose, no update, and says so.
TEST_F(FirmwareListingTest, WithoutAFileNothingIsOffered)
{
    const QString folder = makeFolder({});
    TFirmwareUpdateHost host;
    host.updateLocation = [folder] { return folder; };
    TFormFirmwareUpdate dialog(nullptr, host);
    dialog.FormShow();
    EXPECT_EQ(dialog.FileCount, 0);
    EXPECT_TRUE(dialog.rgpModus->isHidden());
    EXPECT_FALSE(dialog.btnUpdate->isEnabled());
    EXPECT_EQ(dialog.lblExAktSW2->text(), t(864));
    EXPECT_EQ(dialog.GroupBoxFirmware->title(), kFirstCaption);
    dialog.btnUpdateClick();
    EXPECT_FALSE(dialog.updateRunning());
    EXPECT_TRUE(dialog.mmoUpdate->toPlainText().isEmpty());
}

} // namespace
