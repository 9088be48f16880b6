// The main window's settings file: defaults without a file, the keys and their order on disk, the
// window position rules, the read filter, the update folder, other subsystems' sections, and a file
// that cannot be written.

#include "MainWindow.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"

#include "FileWriteLimit.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>

using testsupport::ScriptedUiScope;
using testsupport::TestProgramFolder;

namespace {

// Compared as a whole list with the section read back from disk, so both order and completeness
// count: a key the save adds, drops or moves must change here at the same position.
const QStringList kProgrammKeys = {"Top",
                                   "Left",
                                   "interfaceIndex",
                                   "FilterMode",
                                   "FirmwareUpdatePath",
                                   "UpdateLocation",
                                   "Hysteresis",
                                   "DiagrammBorderWidth",
                                   "MixerLegendSize",
                                   "GraphLegendSize",
                                   "FlowStabilizationTime",
                                   "AdjustmentSamplePointFaktorExternalDevice",
                                   "AdjustmentNumberOfSamples",
                                   "AdjustmentNumberOfAdjustmentPoints",
                                   "ExternalReferenceFile"};

// Each test gets a fresh program folder and a fresh scripted UI that records the messages shown.
// Tests put a settings file in the folder first, then create the window, because the constructor
// already loads it. The window is a local of the test body, so it is destroyed before these two
// members.
class SettingsTest : public ::testing::Test
{
protected:
    TestProgramFolder folder;
    ScriptedUiScope ui;

    // The window is returned already shown, so position checks see where it ends up on screen. The
    // caller owns it and decides when it is destroyed.
    std::unique_ptr<TfrmMain> openWindow()
    {
        auto w = std::make_unique<TfrmMain>();
        w->show();
        return w;
    }
    QRect workArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QPoint centredPosition(const TfrmMain& w) const
    {
        // The frame size is used because pos() of a top-level window also includes the frame. With
        // a work area 1000 wide starting at 0 and a frame 400 wide, x is (1000 - 400) / 2 = 300.
        const QSize size = w.frameGeometry().size();
        return QPoint(workArea().x() + (workArea().width() - size.width()) / 2,
                      workArea().y() + (workArea().height() - size.height()) / 2);
    }
    QStringList keysOnDisk(const QString& section) const
    {
        // A separate object opened from the path, not the window's own StaticIniFile, so the
        // answer shows what was really saved.
        const platform::CIniFile ini(folder.settingsFile());
        return ini.readSection(section);
    }
};

} // namespace

TEST_F(SettingsTest, DefaultsWithoutAFileAndEverythingWrittenOnClose)
{
    {
        // The inner block destroys the window before the text is read below, so those checks cover
        // the file as it is finally left.
        auto w = openWindow();
        EXPECT_EQ(w->pos(), centredPosition(*w));
        EXPECT_EQ(w->cboComPort->currentIndex(), -1) << "no port selected";
        EXPECT_EQ(w->getReadFilterMode(), 0);
        EXPECT_TRUE(w->MenuItemFilterOff->isChecked());
        EXPECT_EQ(w->getHysteresis(), 10);
        EXPECT_EQ(w->getDiagrammBorderWidth(), 1);
        EXPECT_EQ(w->getMixerLegendSize(), 12);
        EXPECT_EQ(w->getGraphLegendSize(), 8);
        EXPECT_EQ(w->getFlowStabilizationTime(), 10);
        EXPECT_EQ(w->getAdjustmentSamplePointFaktorExternalDevice(), 1);
        EXPECT_EQ(w->getAdjustmentNumberOfSamples(), 100);
        EXPECT_EQ(w->getAdjustmentNumberOfAdjustmentPoints(), 6);
        EXPECT_EQ(w->getExternalReferenceFile(), "corvo.mcf");
        EXPECT_TRUE(w->close());
        // Checked while the window object still exists, which ties the write to close() and not to
        // the destructor.
        EXPECT_EQ(keysOnDisk("Programm"), kProgrammKeys) << "written at close, in this order";
    }
    const QString text = folder.readSettings();
    // Pins Programm as the first section and Top as its first key.
    EXPECT_TRUE(text.startsWith("[Programm]\r\nTop="));
    EXPECT_TRUE(text.contains("\r\nHysteresis=10\r\n"));
    EXPECT_TRUE(text.contains("\r\n[LanguageSelected]\r\nLanguage=DE\r\n"));
    // The pattern needs a character before the line feed, so it finds a bare LF anywhere but at
    // the very start, which the startsWith check covers.
    EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n"))) << "CRLF line ends only";
    EXPECT_EQ(ui.ui.count(), 0);
}

TEST_F(SettingsTest, StoredValuesAreReadAndWrittenBack)
{
    // The values differ from the defaults, so a key that is not read cannot pass by accident.
    // ParameterIndex and the Produktion section are not among the window's own keys and are there
    // to show that a save keeps them.
    folder.writeSettings(
        "[Programm]\r\nTop=20\r\nLeft=30\r\ninterfaceIndex=4\r\nFilterMode=2\r\n"
        "FirmwareUpdatePath=/fw\r\nUpdateLocation=/upd/\r\nHysteresis=25\r\nDiagrammBorderWidth=3\r\n"
        "MixerLegendSize=9\r\nGraphLegendSize=7\r\nFlowStabilizationTime=15\r\n"
        "AdjustmentSamplePointFaktorExternalDevice=2\r\nAdjustmentNumberOfSamples=50\r\n"
        "AdjustmentNumberOfAdjustmentPoints=8\r\nExternalReferenceFile=ref.mcf\r\n"
        "ParameterIndex=3\r\n[LanguageSelected]\r\nLanguage=EN\r\n[Produktion]\r\nDeviceDatPath=/prod\r\n");
    auto w = openWindow();
    // interfaceIndex counts from zero: 4 selects the fifth entry, COM5.
    EXPECT_EQ(w->cboComPort->currentText(), "COM5");
    EXPECT_EQ(w->getReadFilterMode(), 2);
    EXPECT_TRUE(w->MenuItemFilterSlow->isChecked());
    EXPECT_FALSE(w->MenuItemFilterOff->isChecked());
    EXPECT_EQ(w->getHysteresis(), 25);
    EXPECT_EQ(w->getAdjustmentNumberOfAdjustmentPoints(), 8);
    EXPECT_EQ(w->getExternalReferenceFile(), "ref.mcf");
    EXPECT_EQ(w->getFirmwareUpdatePath(), "/fw");
    EXPECT_EQ(w->getUpdateLocation(), "/upd/");
    // Only this value changes; the checks below show that one save writes it and leaves the rest
    // as loaded.
    w->setGraphLegendSize(11);
    ASSERT_TRUE(w->saveSettings());
    const platform::CIniFile disk(folder.settingsFile());
    // The empty default makes a missing key fail the comparison.
    EXPECT_EQ(disk.readString("Programm", "GraphLegendSize", ""), "11");
    EXPECT_EQ(disk.readString("Programm", "interfaceIndex", ""), "4");
    EXPECT_EQ(disk.readString("Programm", "FilterMode", ""), "2");
    EXPECT_EQ(disk.readString("Programm", "ParameterIndex", ""), "3") << "keys of others are kept";
    EXPECT_EQ(disk.readString("Produktion", "DeviceDatPath", ""), "/prod");
    EXPECT_EQ(disk.readString("LanguageSelected", "Language", ""), "EN");
}

TEST_F(SettingsTest, WindowPositionRules)
{
    auto w = openWindow();
    const QSize size = w->frameGeometry().size();
    // A stored position is kept when neither coordinate is negative and the window's centre lies
    // on the work area; otherwise the window is centred. For an area 1000 wide and a frame 400
    // wide, left 799 puts the centre at 999 and is kept, while left 800 puts it at 1000 and is
    // not. The 5000 cases need a screen smaller than that.
    struct Case {
        int left, top;
        bool centred;
    } cases[] = {
        {5000, 10, true}, // off the right edge
        {10, 5000, true}, // off the bottom
        {-1, 10, true},
        {10, -1, true}, // negative
        {0, 0, false},
        {workArea().width() - size.width() / 2 - 1, 0, false}, // centre just on the area
        {workArea().width() - size.width() / 2, 0, true},      // centre just off it
    };
    for (const Case& c : cases) {
        // Starts each round from a position that no case expects, so a loadSettings() that moved
        // nothing would be noticed.
        w->move(1, 1);
        // Goes through the window's own ini object, which loadSettings() reads again, so one
        // window serves all the cases.
        w->StaticIniFile.writeString("Programm", "Left", QString::number(c.left));
        w->StaticIniFile.writeString("Programm", "Top", QString::number(c.top));
        w->loadSettings();
        if (c.centred)
            EXPECT_EQ(w->pos(), centredPosition(*w)) << c.left << "," << c.top;
        else
            EXPECT_EQ(w->pos(), QPoint(c.left, c.top)) << c.left << "," << c.top;
    }
}

TEST_F(SettingsTest, NonNumericValuesAreReportedAndReadAsZero)
{
    // Two kinds of bad number: Top=abc is reported and becomes 0, whereas Hysteresis=x falls back
    // to its default of 10.
    folder.writeSettings("[Programm]\r\nTop=abc\r\nLeft=12\r\nFilterMode=7\r\nHysteresis=x\r\n");
    auto w = openWindow();
    EXPECT_TRUE(ui.ui.texts().contains(SLanguageManager::getText(1350).arg("abc")))
        << ui.ui.texts().join('|').toStdString();
    // The 0 that replaces abc is a valid coordinate, so the stored Left is still used and the
    // window is not centred.
    EXPECT_EQ(w->pos(), QPoint(12, 0));
    // An unknown mode is kept as it is, not reset to 0.
    EXPECT_EQ(w->getReadFilterMode(), 7);
    EXPECT_FALSE(w->MenuItemFilterOff->isChecked() || w->MenuItemFilterMedium->isChecked() ||
                 w->MenuItemFilterSlow->isChecked())
        << "another filter mode checks none";
    EXPECT_EQ(w->getHysteresis(), 10) << "an unreadable integer gives its default";
}

// The eight numbers come back as they were stored, also where the settings dialog's spin buttons
// would not go: a value the dialog took as typed is the same at the next start.
TEST_F(SettingsTest, TheNumbersAreReadAsStored)
{
    folder.writeSettings("[Programm]\r\nHysteresis=150\r\nDiagrammBorderWidth=0\r\nMixerLegendSize=0\r\n"
                         "GraphLegendSize=-3\r\nFlowStabilizationTime=101\r\n"
                         "AdjustmentSamplePointFaktorExternalDevice=11\r\nAdjustmentNumberOfSamples=0\r\n"
                         "AdjustmentNumberOfAdjustmentPoints=2\r\n");
    {
        auto w = openWindow();
        EXPECT_EQ(w->getHysteresis(), 150);
        EXPECT_EQ(w->getDiagrammBorderWidth(), 0);
        EXPECT_EQ(w->getMixerLegendSize(), 0);
        EXPECT_EQ(w->getGraphLegendSize(), -3);
        EXPECT_EQ(w->getFlowStabilizationTime(), 101);
        EXPECT_EQ(w->getAdjustmentSamplePointFaktorExternalDevice(), 11);
        EXPECT_EQ(w->getAdjustmentNumberOfSamples(), 0);
        EXPECT_EQ(w->getAdjustmentNumberOfAdjustmentPoints(), 2);
        EXPECT_TRUE(w->close());
    }
    // Opened after the window is gone, so this reads what close() wrote: the unusual numbers
    // survive the way back to disk too.
    const platform::CIniFile disk(folder.settingsFile());
    EXPECT_EQ(disk.readString("Programm", "Hysteresis", ""), "150");
    EXPECT_EQ(disk.readString("Programm", "AdjustmentNumberOfSamples", ""), "0");
    EXPECT_EQ(disk.readString("Programm", "AdjustmentNumberOfAdjustmentPoints", ""), "2");
    // Numbers outside the dialog's range raise no message, unlike text that is not a number.
    EXPECT_EQ(ui.ui.count(), 0);
}

TEST_F(SettingsTest, EmptyUpdateLocationIsTheUpdateFolderAndIsWrittenBack)
{
    auto w = openWindow();
    // No settings file exists here, so the location comes from the current directory; with /tmp/a
    // it is /tmp/a/SWUpdate/, including the final slash.
    const QString expected = QDir::currentPath() + "/SWUpdate/";
    EXPECT_EQ(w->getUpdateLocation(), expected);
    ASSERT_TRUE(w->saveSettings());
    EXPECT_EQ(platform::CIniFile(folder.settingsFile()).readString("Programm", "UpdateLocation", ""), expected);
}

TEST_F(SettingsTest, SectionsOfOtherSubsystemsReachTheDiskWithTheSameSave)
{
    // The writer is called during saveSettings() and adds its sections to the same ini object. The
    // id is needed to remove it again.
    const int id = addSettingsWriter([](platform::CIniFile& ini) {
        ini.writeString("COM3", "Device", "/dev/ttyUSB0");
        ini.writeString("Device123456", "Address", "5");
    });
    auto w = openWindow();
    // The result is held back so that the writer is removed before ASSERT_TRUE can leave the test;
    // otherwise it would stay registered for later tests in the same process.
    const bool saved = w->saveSettings();
    removeSettingsWriter(id);
    ASSERT_TRUE(saved);
    const platform::CIniFile disk(folder.settingsFile());
    // The window's own sections come first, then the writer's in the order it wrote them.
    EXPECT_EQ(disk.readSections(), (QStringList{"Programm", "LanguageSelected", "COM3", "Device123456"}));
    EXPECT_EQ(disk.readString("COM3", "Device", ""), "/dev/ttyUSB0");
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenIsReportedOnceAndStaysWhole)
{
    folder.writeSettings("[Programm]\r\nHysteresis=12\r\n");
    const QString before = folder.readSettings();
    auto w = openWindow();
    w->setHysteresis(30);
    {
        // The limit lasts only for this block, so later saves can succeed.
        testsupport::FileWriteLimit limit(16);
        EXPECT_FALSE(w->saveSettings());
        // The repeated failure still returns false; only its message is held back.
        EXPECT_FALSE(w->saveSettings());
    }
    EXPECT_EQ(folder.readSettings(), before);
    // An assertion that stops the test, because first() below needs an entry.
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << "the same failure is reported once";
    EXPECT_EQ(ui.ui.messageBoxes().first().icon, platform::MsgIcon::Error);
    EXPECT_TRUE(ui.ui.texts().first().contains(folder.settingsFile()));
    EXPECT_TRUE(ui.ui.texts().first().startsWith(SLanguageManager::getText(1166) + "\n\n"));

    // The message is a language text: in English it is English alone.
    // (Qt's own part of the message follows the language too, so the failure is told again after the
    // switch; a good save first makes that the plain case of a new failure.)
    SLanguageManager::setLanguage("EN");
    // Cleared before the good save, so the count of one further down also proves that this save
    // showed nothing.
    ui.ui.clear();
    // A new failure (after a good save) is reported again.
    w->setHysteresis(31);
    EXPECT_TRUE(w->saveSettings());
    {
        testsupport::FileWriteLimit limit(16);
        w->setHysteresis(32);
        EXPECT_FALSE(w->saveSettings());
    }
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_TRUE(ui.ui.texts().first().startsWith("The settings could not be saved.\n\n"))
        << ui.ui.texts().first().toStdString();
    // The language is static and outlives the window, so it goes back to DE, which the defaults
    // test expects in its file.
    SLanguageManager::setLanguage("DE");
    w->setHysteresis(30);
    EXPECT_TRUE(w->saveSettings()) << "once the disk takes it again, the save succeeds";
    // The last good save left 31 on disk, so 30 can only come from the save just made.
    EXPECT_EQ(platform::CIniFile(folder.settingsFile()).readString("Programm", "Hysteresis", ""), "30");
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsReportedAtStart)
{
    // A folder where the file should be: it is there, but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(folder.settingsFile()));
    // Built without openWindow() and never shown, so the message must come from the constructor.
    auto w = std::make_unique<TfrmMain>();
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << "said before anything else happens";
    EXPECT_TRUE(ui.ui.messageBoxes().first().text.startsWith(SLanguageManager::getText(1165)));
    EXPECT_TRUE(ui.ui.messageBoxes().first().text.contains(folder.settingsFile()));
    EXPECT_EQ(ui.ui.messageBoxes().first().caption, SLanguageManager::getText(103));
    // Destroys the window first, so the check also covers anything its destructor might do to the
    // path.
    w.reset();
    EXPECT_TRUE(QFileInfo(folder.settingsFile()).isDir()) << "nothing replaced what is there";
    QDir(folder.settingsFile()).removeRecursively();
}
