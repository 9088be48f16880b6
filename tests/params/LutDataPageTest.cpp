// The lookup data page against a calibrated generation-4 instrument on the simulator: the list of
// its data sets, activate, delete, rename, copy (with the copy form) and upload from the production
// data file as the requests the instrument saw, each also with the instrument refusing a write:
// nothing shown as done and the table selector put back. The copy form on its own, and the path of
// the production data file.

#include "PageLine.h"

#include "DatFile.h"
#include "IniFile.h"
#include "LUT.h"
#include "PressureController.h"
#include "SLanguageManager.h"
#include "SimRegisters.h"
#include "TLUTCopyForm.h"
#include "TParamLutDaten.h"
#include "TestProgramFolder.h"
#include "VireoInstrument.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

using namespace paramtest;

namespace {

const TInstrument kVireo4{"4.4.12", 4, 5, "40000005"};
constexpr int kTables = 4;

class LutDataPage : public PageLine<TParamLutDaten>
{
protected:
    // The instrument with four calibrated tables (table 2 active); table 3 holds no calibration, its
    // identifier the words given (0 unless told).
    TParamLutDaten& show(std::vector<uint16_t> identOfTable3 = {0, 0})
    {
        staticIniFile().writeString("Produktion", "DeviceDatPath", dataFolder.path());
        return showPage(kVireo4, [this, identOfTable3] { calibrate(identOfTable3); });
    }
    // Instrument kVireo4 calibrated, table 3 of the bank given the identity words.
    void calibrate(const std::vector<uint16_t>& identOfTable3)
    {
        calibrate(kVireo4, false, [this, identOfTable3](sim::DbInstrument& instrument) {
            behaviour->setBankWords(testsupport::registerAddress(instrument, 52), 3,
                                    testsupport::registerAddress(instrument, 53), identOfTable3);
        });
    }
    // The instrument as the simulator plays it for a user: calibrated tables (four here), made a
    // pressure controller when told; more set up by before.
    TParamLutDaten& showInstrument(const TInstrument& which, bool pressure,
                                   const std::function<void(sim::DbInstrument&)>& before = {})
    {
        return showPage(which, [this, which, pressure, before] { calibrate(which, pressure, before); });
    }
    void calibrate(const TInstrument& which, bool pressure, const std::function<void(sim::DbInstrument&)>& before)
    {
        sim::DbInstrument instrument;
        QString error;
        ASSERT_TRUE(sim::buildDbInstrument(folder.path(), QLatin1String(which.version), which.address,
                                           QLatin1String(which.serial), &instrument, &error));
        instrument.image.registers[testsupport::registerAddress(instrument, 58)] = kTables;
        behaviour = sim::giveVireoBehaviour(instrument);
        ASSERT_TRUE(sim::giveCalibratedTables(instrument, *behaviour));
        if (pressure) {
            ASSERT_TRUE(sim::makePressureController(instrument, &instrument.image));
        }
        if (before)
            before(instrument);
        line->simulator().removeSlave(which.address);
        line->simulator().addSlave(instrument.image);
        instruments[which.address] = instrument;
    }
    void select(int row) { page->clbLookupActivateDeviceLUT->setCurrentRow(row); }
    void refuseWritesOf(int id)
    {
        for (int function : {6, 16}) {
            sim::Fault f;
            f.kind = sim::FaultKind::exception;
            f.exceptionCode = 4;
            f.onlyFunction = function;
            f.onlyRegister = reg(address, id);
            line->simulator().injectFault(f);
        }
    }
    // The words written to the selector, the identifier and the active-table register, in order, as
    // "id=value".
    QStringList selectorWrites() const
    {
        QStringList list;
        for (const sim::LoggedRequest& q : line->simulator().requestLog()) {
            if (q.function != 6 && q.function != 16)
                continue;
            for (int id : {52, 53, 87})
                if (q.reg == reg(address, id)) {
                    // the value's last word (a 32-bit identifier is sent high word first)
                    const size_t at = q.function == 6 ? 4 : 7 + 2 * (q.count - 1);
                    list << QStringLiteral("%1=%2").arg(id).arg(q.frame[at] << 8 | q.frame[at + 1]);
                }
        }
        return list;
    }
    QStringList entries() const
    {
        QStringList list;
        for (int i = 0; i < page->clbLookupActivateDeviceLUT->count(); ++i)
            list << page->clbLookupActivateDeviceLUT->item(i)->text();
        return list;
    }
    int checkedRow() const
    {
        for (int i = 0; i < page->clbLookupActivateDeviceLUT->count(); ++i)
            if (page->clbLookupActivateDeviceLUT->item(i)->checkState() == Qt::Checked)
                return i;
        return -1;
    }
    QString empty() const { return SLanguageManager::getText(1205); }
    // A table stored in a data file as the table's writer stores it: its three curves
    // (i - 127) * slope.
    static void storeTable(const QString& file, int number, const char* gas, int slope)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        LUT stored;
        stored.initPropertyTemplate(enumDeviceType::Vireo4);
        stored.setProperty("Gas", gas);
        stored.setProperty("LookupIdent", QString::number(700 + number));
        stored.setProperty("LookupInfo", "1");
        StelleSet curve;
        for (int i = 0; i < 256; ++i)
            curve[i].value = (i - 127) * slope;
        for (int id : {55, 56, 57})
            stored.setCurve(curve, id);
        stored.setLutNumber(number);
        stored.writeToIni(file, enumDeviceType::Vireo4);
    }
    // The curve of table 4's flow ticks as the instrument holds it (points 254 and 255 are fixed).
    void expectFlowTicks(int slope)
    {
        const std::vector<uint16_t> words = line->simulator().registerValues(address, reg(address, 56), 254);
        for (int i = 0; i < 254; ++i)
            ASSERT_EQ(int16_t(words[size_t(i)]), (i - 127) * slope) << i;
    }
    QStringList sections() const
    {
        QStringList list;
        for (int i = 0; i < page->lstCalibDat->count(); ++i)
            list << page->lstCalibDat->item(i)->text().section(QStringLiteral("   "), 0, 1);
        return list;
    }
    // The active table (row 1) copied to a row through the copy form, its job handed to the bus.
    void copyActiveTo(int row)
    {
        select(1);
        page->btnCopie->click();
        ASSERT_NE(page->CopyForm(), nullptr);
        page->CopyForm()->ListBox1->setCurrentRow(row);
        page->CopyForm()->BtnOk->click();
    }

    QTemporaryDir dataFolder;
    std::shared_ptr<sim::VireoBehaviour> behaviour;
};

TEST_F(LutDataPage, ListsTheDataSetsAndPutsTheSelectorBack)
{
    TParamLutDaten& p = show();
    ASSERT_EQ(entries().size(), kTables);
    EXPECT_TRUE(entries()[0].startsWith("0: N2, 100")) << entries()[0].toStdString();
    EXPECT_TRUE(entries()[1].startsWith("1: Ar, 50")) << entries()[1].toStdString();
    EXPECT_EQ(entries()[2], "2: " + empty());
    EXPECT_EQ(checkedRow(), 1);
    EXPECT_EQ(p.ActiveTable(), 2);
    EXPECT_EQ(registerValue(52), 2);
    // the first entry and an empty one offer nothing; the active one only the copy
    const struct {
        int row;
        bool activate, erase, copy, rename;
    } cases[] = {{0, false, false, false, false},
                 {1, false, false, true, true},
                 {2, false, false, false, false},
                 {3, true, true, false, true}};
    for (const auto& c : cases) {
        select(c.row);
        EXPECT_EQ(p.btnLookupActivate->isEnabled(), c.activate) << c.row;
        EXPECT_EQ(p.btnLookupDelete->isEnabled(), c.erase) << c.row;
        EXPECT_EQ(p.btnCopie->isEnabled(), c.copy) << c.row;
        EXPECT_EQ(p.btnRename->isEnabled(), c.rename) << c.row;
    }
}

// A table whose identifier was never set (the whole word 0xFFFFFFFF) is listed as empty, as the range
// page lists it as no table.
TEST_F(LutDataPage, AnUnsetIdentifierIsAnEmptyTable)
{
    show({0xFFFF, 0xFFFF});
    ASSERT_EQ(entries().size(), kTables);
    EXPECT_EQ(entries()[2], "2: " + empty());
    EXPECT_TRUE(entries()[1].startsWith("1: Ar, 50")) << entries()[1].toStdString();
    EXPECT_TRUE(entries()[3].startsWith("3: ")) << entries()[3].toStdString();
    EXPECT_NE(entries()[3], "3: " + empty());
}

TEST_F(LutDataPage, ActivateWritesTheActiveTableThenClearsTheSelector)
{
    TParamLutDaten& p = show();
    select(3);
    refuseWritesOf(87);
    p.btnLookupActivate->click();
    settlePage();
    EXPECT_EQ(checkedRow(), 1) << "a refused activation is not shown as done";
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_NE(ui.texts()[0], SLanguageManager::getText(962).arg(3));
    ui.clear();
    line->simulator().clearLog();

    p.btnLookupActivate->click();
    settlePage();
    // The device grid, refreshed once the activation is done, copies the active table into the
    // access register on the bus, at its own pace: it may have done so by now or not.
    const QStringList writes = selectorWrites();
    EXPECT_EQ(writes.mid(0, 2), (QStringList{"87=4", "52=0"}));
    EXPECT_TRUE(writes.size() == 2 || writes.mid(2) == QStringList{"52=4"}) << writes.join(' ').toStdString();
    EXPECT_EQ(checkedRow(), 3);
    EXPECT_EQ(ui.texts(), QStringList{SLanguageManager::getText(962).arg(3)});
}

TEST_F(LutDataPage, DeleteClearsTheIdentifierOfThatTableOnly)
{
    TParamLutDaten& p = show();
    select(3);
    refuseWritesOf(53);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnLookupDelete->click();
    settlePage();
    EXPECT_EQ(registerValue(52), 2) << "the selector is put back after the refusal";
    EXPECT_NE(entries()[3], "3: " + empty());
    line->simulator().clearLog();
    ui.clear();

    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnLookupDelete->click();
    settlePage();
    EXPECT_EQ(selectorWrites(), (QStringList{"52=4", "53=0", "52=2"}));
    EXPECT_EQ(entries()[3], "3: " + empty());
    EXPECT_EQ(ui.texts(), QStringList{SLanguageManager::getText(965).arg(3)});

    // the active data set is never deleted
    select(1);
    p.btnLookupDelete->setEnabled(true);
    line->simulator().clearLog();
    ui.clear();
    p.btnLookupDelete->click();
    EXPECT_EQ(ui.texts(), QStringList{SLanguageManager::getText(964)});
    EXPECT_EQ(writeRequests(), 0);
}

TEST_F(LutDataPage, RenameWritesTheGasOfTheChosenTable)
{
    TParamLutDaten& p = show();
    select(3);
    refuseWritesOf(34);
    ui.queueInput(QStringLiteral("Xe"));
    p.btnRename->click();
    settlePage();
    EXPECT_EQ(registerValue(52), 2);
    EXPECT_FALSE(entries()[3].contains("Xe"));
    ui.clear();
    line->simulator().clearLog();

    ui.queueInput(QStringLiteral("Xe"));
    p.btnRename->click();
    settlePage();
    // As after an activation, the refreshed device grid may already have copied the active table
    // into the access register.
    const QStringList writes = selectorWrites();
    EXPECT_EQ(writes.mid(0, 2), (QStringList{"52=4", "52=2"}));
    EXPECT_TRUE(writes.size() == 2 || writes.mid(2) == QStringList{"52=2"}) << writes.join(' ').toStdString();
    EXPECT_EQ(writtenWords(address, 34).size(), 1u);
    EXPECT_TRUE(entries()[3].startsWith("3: Xe, ")) << entries()[3].toStdString();
    EXPECT_EQ(registerValue(52), 2);
    readAgain();
    EXPECT_TRUE(entries()[3].startsWith("3: Xe, ")) << "the instrument keeps the name";
    EXPECT_TRUE(entries()[1].startsWith("1: Ar, ")) << "the active table keeps its own";
}

// A new name the instrument would keep changed is refused before anything is sent: a character
// outside Latin-1 with the message naming it, a name longer than the gas register with its length.
// The instrument keeps the name it had.
TEST_F(LutDataPage, ARenameTheInstrumentCannotKeepIsRefusedWithTheReason)
{
    TParamLutDaten& p = show();
    select(3);
    const QString kept = entries()[3];
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {QStringLiteral("CO₂"), SLanguageManager::getText(580).arg(QStringLiteral("₂"), QStringLiteral("CO₂"))},
        {QStringLiteral("Fluss €"), SLanguageManager::getText(580).arg(QStringLiteral("€"), QStringLiteral("Fluss €"))},
        {QStringLiteral("Formiergas"), SLanguageManager::getText(1348).arg(QStringLiteral("Formiergas")).arg(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ui.clear();
        line->simulator().clearLog();
        ui.queueInput(c.name);
        p.btnRename->click();
        settlePage();
        EXPECT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
        EXPECT_TRUE(ui.texts().join('|').contains(c.message)) << ui.texts().join('|').toStdString();
        EXPECT_EQ(writtenWords(address, 34).size(), 0u);
    }
    readAgain();
    EXPECT_EQ(entries()[3], kept) << "the instrument keeps its name";

    ui.queueInput(QStringLiteral("Ärgon"));
    p.btnRename->click();
    settlePage();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    readAgain();
    EXPECT_TRUE(entries()[3].startsWith(QStringLiteral("3: Ärgon, "))) << entries()[3].toStdString();
}

TEST_F(LutDataPage, CopyTakesTheActiveTableIntoTheChosenSlot)
{
    TParamLutDaten& p = show();
    // the dumps go to the working folder, as the program's start makes its own folder that
    const QString working = QDir::currentPath();
    QTemporaryDir workFolder;
    QDir::setCurrent(workFolder.path());
    const QString before = QDir(workFolder.path()).filePath("GetLutBbefore.txt");
    // the active table's curve, so that the copy shows
    for (int i = 0; i < 256; ++i)
        line->simulator().setRegister(address, uint16_t(reg(address, 56) + i), uint16_t(i * 3));
    select(1);
    p.btnCopie->click();
    ASSERT_NE(p.CopyForm(), nullptr);
    TLUTCopyForm& form = *p.CopyForm();
    EXPECT_EQ(form.GetSelectedIndex(), 1);
    // onto itself: refused, nothing copied
    form.BtnOk->click();
    EXPECT_EQ(ui.texts(), QStringList{SLanguageManager::getText(909).arg(1).arg(1)});
    EXPECT_EQ(p.CopyForm(), nullptr);
    EXPECT_EQ(writeRequests(), 0);
    ui.clear();

    p.btnCopie->click();
    p.CopyForm()->ListBox1->setCurrentRow(3);
    refuseWritesOf(56);
    p.CopyForm()->BtnOk->click();
    settlePage();
    EXPECT_EQ(checkedRow(), 1) << "a refused copy is not shown as done";
    EXPECT_EQ(registerValue(52), 2) << "the selector is put back";
    EXPECT_EQ(ui.texts().size(), 1);
    ui.clear();

    p.btnCopie->click();
    p.CopyForm()->ListBox1->setCurrentRow(3);
    p.CopyForm()->BtnOk->click();
    settlePage();
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
    EXPECT_EQ(checkedRow(), 3);
    EXPECT_EQ(registerValue(87), 4);
    EXPECT_TRUE(entries()[3].startsWith("3: Ar, 50")) << entries()[3].toStdString();
    EXPECT_TRUE(QFile::exists(before));
    EXPECT_EQ(p.AdvSmoothProgressBar1->value(), p.AdvSmoothProgressBar1->maximum());
    // table 4 holds the copied curve (254 and 255 are the fixed end points)
    const std::vector<uint16_t> words = line->simulator().registerValues(address, reg(address, 56), 254);
    QDir::setCurrent(working);
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(words[size_t(i)], uint16_t(i * 3)) << i;
}

// The copy's steps reach the bar as events of the GUI thread. An event loop that lets objects go
// before it runs the events queued ahead of them (the test library's waits do) must not lose a step:
// here the job has ended on the bus, and the objects let go meanwhile go first.
TEST_F(LutDataPage, TheCopysProgressReachesItsEndWhicheverEventsRunFirst)
{
    TParamLutDaten& p = show();
    const QString working = QDir::currentPath();
    QTemporaryDir workFolder;
    QDir::setCurrent(workFolder.path());
    copyActiveTo(3);
    // A job behind the copy runs once the copy's job has ended and let go of what it held; this
    // thread waits for it without turning its event loop.
    auto behind = std::make_shared<std::promise<void>>();
    std::future<void> copyEnded = behind->get_future();
    window->comm->submit([behind] { behind->set_value(); }, nullptr, {});
    ASSERT_EQ(copyEnded.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settlePage();
    QDir::setCurrent(working);
    EXPECT_EQ(checkedRow(), 3);
    EXPECT_EQ(p.AdvSmoothProgressBar1->value(), p.AdvSmoothProgressBar1->maximum());
}

// The bar belongs to the instrument its copy was made for: the page shown for another instrument
// shows nothing of that copy, and back on the first one it shows the copy's end again.
TEST_F(LutDataPage, TheBarShowsTheProgressOfTheInstrumentShown)
{
    const TInstrument other{"4.4.12", 4, 6, "40000006"};
    staticIniFile().writeString("Produktion", "DeviceDatPath", dataFolder.path());
    address = kVireo4.address;
    start({kVireo4, other}, [this] { calibrate({0, 0}); });
    const auto rowOf = [this](const TInstrument& i) { return int(listedNames().indexOf(QLatin1String(i.serial))); };
    showParameterTab(rowOf(kVireo4));
    page = std::make_unique<TParamLutDaten>(frame()->PanelFrameContainer, frame()->PageHost());
    readAgain();
    TParamLutDaten& p = *page;
    ASSERT_EQ(p.DeviceName(), QLatin1String(kVireo4.serial));
    const QString working = QDir::currentPath();
    QTemporaryDir workFolder;
    QDir::setCurrent(workFolder.path());
    copyActiveTo(3);
    settlePage();
    QDir::setCurrent(working);
    ASSERT_EQ(checkedRow(), 3);
    QProgressBar* bar = p.AdvSmoothProgressBar1;
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), bar->maximum());

    showParameterTab(rowOf(other));
    readAgain();
    ASSERT_EQ(p.DeviceName(), QLatin1String(other.serial));
    EXPECT_EQ(bar->value(), 0) << "the copy was made on the other instrument";

    showParameterTab(rowOf(kVireo4));
    readAgain();
    ASSERT_EQ(p.DeviceName(), QLatin1String(kVireo4.serial));
    EXPECT_EQ(bar->value(), bar->maximum()) << "this instrument's copy";
    EXPECT_EQ(bar->maximum(), 8);
}

TEST_F(LutDataPage, UploadWritesTheStoredTableIntoTheChosenSlot)
{
    const QString file = TParamLutDaten::DataFileOf(dataFolder.path(), 4, 0, QLatin1String(kVireo4.serial));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    LUT stored;
    stored.initPropertyTemplate(enumDeviceType::Vireo4);
    stored.setProperty("Gas", "CH4");
    stored.setProperty("LookupIdent", "777");
    stored.setProperty("LookupInfo", "1");
    StelleSet curve;
    for (int i = 0; i < 256; ++i)
        curve[i].value = i * 7 - 900;
    for (int id : {55, 56, 57})
        stored.setCurve(curve, id);
    stored.setLutNumber(3);
    stored.writeToIni(file, enumDeviceType::Vireo4);

    TParamLutDaten& p = show();
    ASSERT_EQ(p.lstCalibDat->count(), 1);
    EXPECT_TRUE(p.lstCalibDat->item(0)->text().startsWith("LOOKUP03   CH4"))
        << p.lstCalibDat->item(0)->text().toStdString();
    select(3);
    refuseWritesOf(55);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnUpload->click();
    settlePage();
    EXPECT_EQ(checkedRow(), 1);
    EXPECT_EQ(registerValue(87), 2);
    EXPECT_EQ(registerValue(52), 2) << "the selector is put back";
    ui.clear();

    line->simulator().clearLog();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnUpload->click();
    settlePage();
    // each of the three curves into table 4 and read back from it, its identity, then table 4 made
    // the active one; the refreshed device grid may already have copied the active table into the
    // access register
    const QStringList writes = selectorWrites();
    EXPECT_EQ(writes.mid(0, 10),
              (QStringList{"52=4", "52=4", "52=4", "52=4", "52=4", "52=4", "53=777", "87=4", "52=4", "52=4"}));
    EXPECT_TRUE(writes.size() == 10 || writes.mid(10) == QStringList{"52=4"}) << writes.join(' ').toStdString();
    EXPECT_EQ(ui.texts().size(), 1) << "only the question";
    EXPECT_EQ(checkedRow(), 3);
    EXPECT_EQ(registerValue(87), 4);
    EXPECT_TRUE(entries()[3].startsWith("3: CH4")) << entries()[3].toStdString();
    const std::vector<uint16_t> words = line->simulator().registerValues(address, reg(address, 57), 254);
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(int16_t(words[size_t(i)]), i * 7 - 900) << i;
}

// A copy whose table went into the target slot but whose PID sets the instrument refused says that
// the copy is partial, and puts the set selector back as it was.
TEST_F(LutDataPage, ACopyWhosePidSetsAreRefusedSaysWhatWasWrittenAndPutsTheSelectorsBack)
{
    TParamLutDaten& p = show();
    const QString working = QDir::currentPath();
    QTemporaryDir workFolder;
    QDir::setCurrent(workFolder.path());
    for (int i = 0; i < 256; ++i)
        line->simulator().setRegister(address, uint16_t(reg(address, 56) + i), uint16_t(i * 5));
    const int pidSelector = registerValue(78);
    select(1);
    p.btnCopie->click();
    ASSERT_NE(p.CopyForm(), nullptr);
    p.CopyForm()->ListBox1->setCurrentRow(3);
    refuseWritesOf(80);
    p.CopyForm()->BtnOk->click();
    settlePage();
    QDir::setCurrent(working);
    ASSERT_EQ(ui.texts().size(), 1) << ui.texts().join(" | ").toStdString();
    const QString head = SLanguageManager::getText(570).arg(3).section(QStringLiteral("(%2)"), 0, 0);
    EXPECT_TRUE(ui.texts()[0].startsWith(head)) << ui.texts()[0].toStdString();
    // the cause, in the language of the box: which parameter the instrument did not take
    ASSERT_EQ(SLanguageManager::getLanguage(), QStringLiteral("DE"));
    EXPECT_TRUE(ui.texts()[0].contains(QStringLiteral("Das Gerät hat den Wert von Parameter 80 nicht angenommen.")))
        << ui.texts()[0].toStdString();
    EXPECT_EQ(registerValue(78), pidSelector) << "the PID set selector is put back";
    EXPECT_EQ(registerValue(52), 2) << "the table selector is put back";
    EXPECT_EQ(checkedRow(), 1) << "the active table stays the one in use";
}

// The data file's sections that are tables by name, and the one chosen is the one uploaded.
TEST_F(LutDataPage, OnlyTableSectionsAreListedAndTheChosenOneIsSent)
{
    const QString file = TParamLutDaten::DataFileOf(dataFolder.path(), 4, 0, QLatin1String(kVireo4.serial));
    ASSERT_FALSE(file.isEmpty());
    storeTable(file, 1, "He", 100);
    storeTable(file, 3, "CH4", 120);
    {
        platform::CIniFile ini(file);
        ini.writeString("LOOKUP1 CH4", "Gas", "Xe");
        ini.writeString("OLD_LOOKUP07", "Gas", "Kr");
        ini.writeString("LOOKUP007", "Gas", "Ne");
    }
    TParamLutDaten& p = show();
    ASSERT_EQ(p.lstCalibDat->count(), 2);
    EXPECT_TRUE(p.lstCalibDat->item(0)->text().startsWith("LOOKUP01   He"))
        << p.lstCalibDat->item(0)->text().toStdString();
    EXPECT_TRUE(p.lstCalibDat->item(1)->text().startsWith("LOOKUP03   CH4"))
        << p.lstCalibDat->item(1)->text().toStdString();

    select(3);
    p.lstCalibDat->setCurrentRow(0);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnUpload->click();
    settlePage();
    EXPECT_EQ(ui.texts().size(), 1) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(entries()[3].startsWith("3: He")) << entries()[3].toStdString();
    expectFlowTicks(100);
}

// The browse button opens the file dialog in the data folder, but what is listed and uploaded stays
// the instrument's own data file, whichever file is chosen there (another instrument's, one of
// another kind, a name without a suffix), and the edit shows that file again: the name shown, the
// list, the question and the upload never differ.
TEST_F(LutDataPage, AFileChosenWithTheBrowseButtonIsNotTaken)
{
    const QString own = TParamLutDaten::DataFileOf(dataFolder.path(), 4, 0, QLatin1String(kVireo4.serial));
    storeTable(own, 1, "He", 100);
    const QString another = TParamLutDaten::DataFileOf(dataFolder.path(), 4, 0, QStringLiteral("40000099"));
    storeTable(another, 2, "CH4", 90);
    const QString otherKind = TParamLutDaten::DataFileOf(dataFolder.path(), 5, 0, QStringLiteral("500005"));
    storeTable(otherKind, 3, "Xe", 80);
    QTemporaryDir elsewhere;
    storeTable(QDir(elsewhere.path()).filePath("other.dat"), 5, "Kr", 70);
    TParamLutDaten& p = show();
    ASSERT_EQ(sections(), QStringList{"LOOKUP01   He"});
    EXPECT_TRUE(p.JvFilenameEdit1->Edit->isReadOnly());

    for (const QString& chosen : {another, otherKind, QDir(elsewhere.path()).filePath("other")}) {
        SCOPED_TRACE(chosen.toStdString());
        ui.clear();
        ui.queueFileName(chosen);
        p.JvFilenameEdit1->Button->click();
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown()[0].kind, testsupport::ShownMessage::OpenFile);
        EXPECT_EQ(ui.shown()[0].text, dataFolder.path());
        EXPECT_EQ(p.DataFile(), own);
        EXPECT_EQ(p.JvFilenameEdit1->FileName(), own);
        EXPECT_EQ(sections(), QStringList{"LOOKUP01   He"});
    }

    select(3);
    p.lstCalibDat->setCurrentRow(0);
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnUpload->click();
    settlePage();
    ASSERT_EQ(ui.texts().size(), 1) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(ui.texts()[0].contains(QStringLiteral("LOOKUP01   He"))) << ui.texts()[0].toStdString();
    EXPECT_TRUE(entries()[3].startsWith("3: He")) << entries()[3].toStdString();
    expectFlowTicks(100);
}

// The page finds the production data file where the correction workflow and the export put it.
TEST_F(LutDataPage, TheProductionFileIsTheOneTheWorkflowFinds)
{
    staticIniFile().writeString("Produktion", "DeviceDatPath", dataFolder.path());
    const QString workflows = DatFile::locate(dataFolder.path(), 4, 0, QLatin1String(kVireo4.serial));
    ASSERT_FALSE(workflows.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(workflows).path()));
    platform::CIniFile(workflows).writeString("DATA00", "Gas", "N2");
    ASSERT_EQ(DatFile::findProductionDataFile(4, 0, QLatin1String(kVireo4.serial)), workflows);
    TParamLutDaten& p = show();
    EXPECT_EQ(p.DataFile(), workflows);
}

// The sample production data files that run.sh gives the simulated Vireo instruments (the same
// versions, bus addresses and serial numbers): each lists its tables, and the one chosen reaches the
// instrument through the serial code as the file holds it.
struct TSample {
    TInstrument instrument;
    bool pressure;
};

class SampleFiles : public LutDataPage, public ::testing::WithParamInterface<TSample>
{};

TEST_P(SampleFiles, EachSampleFilesTablesAreListedAndUploaded)
{
    const QString samples = QStringLiteral(TRELVAN_RESOURCES_DIR) + QStringLiteral("/Samples/Produktionsdaten");
    staticIniFile().writeString("Produktion", "DeviceDatPath", samples);
    TParamLutDaten& p = showInstrument(GetParam().instrument, GetParam().pressure);
    ASSERT_TRUE(QFile::exists(p.DataFile())) << p.DataFile().toStdString();
    EXPECT_TRUE(p.DataFile().startsWith(samples));
    ASSERT_EQ(sections(), (QStringList{"LOOKUP01   Ar", "LOOKUP02   N2"}));
    EXPECT_EQ(p.lstCalibDat->item(1)->text(), QStringLiteral("LOOKUP02   N2   100   ln/min"));

    select(3);
    EXPECT_TRUE(p.btnUpload->isEnabled());
    ui.queueAnswer(platform::MsgAnswer::Yes);
    p.btnUpload->click();
    settlePage();
    EXPECT_EQ(ui.texts().size(), 1) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(entries()[3].startsWith("3: N2, 100")) << entries()[3].toStdString();
    EXPECT_EQ(checkedRow(), 3);
    EXPECT_EQ(registerValue(87), 4);

    // the instrument holds the file's curves (points 254 and 255 are the fixed end points)
    platform::CIniFile file(p.DataFile());
    for (const auto& curve : {std::make_pair(55, "LookupTicks"), std::make_pair(56, "FlowTicks_0x4000"),
                              std::make_pair(57, "FlowTicks_0xC000")}) {
        SCOPED_TRACE(curve.second);
        const QStringList stored = file.readString("LOOKUP02", QLatin1String(curve.second), QString())
                                       .split(QLatin1Char(';'), Qt::SkipEmptyParts);
        ASSERT_EQ(stored.size(), 256);
        const std::vector<uint16_t> words = line->simulator().registerValues(address, reg(address, curve.first), 254);
        for (int i = 0; i < 254; ++i)
            ASSERT_EQ(int16_t(words[size_t(i)]), stored[i].toInt()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RunSh, SampleFiles,
    ::testing::Values(TSample{{"4.4.12", 4, 1, "400001"}, false}, TSample{{"5.4.15", 5, 5, "500005"}, false},
                      TSample{{"6.0.10", 6, 247, "600247"}, false}, TSample{{"6.0.11", 6, 12, "600012"}, true}),
    [](const ::testing::TestParamInfo<TSample>& info) { return std::string(info.param.instrument.serial); });

TEST(LutDataFile, PathByKindAndSerialNumber)
{
    const QString folder = QStringLiteral("/data");
    const struct {
        int type, variant;
        const char *serial, *path;
    } cases[] = {{4, 0, "40012345", "/data/vireo Typ04/40012/40012345v04.dat"},
                 {5, 0, "50012345", "/data/vireo Typ05/50012/50012345v05.dat"},
                 {6, 1, "60012345", "/data/ostra Typ03/60012/60012345o03.dat"},
                 {6, 2, "60012345", "/data/vireo Typ06/60012/60012345v06.dat"},
                 {3, 0, "30012345", "/data/vireo Typ03/30012/30012345v03.dat"},
                 {6, 0, "60012345", ""},
                 {4, 0, "../../etc", ""},
                 {4, 0, "400/../1", ""},
                 {4, 0, "", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TParamLutDaten::DataFileOf(folder, c.type, c.variant, QLatin1String(c.serial)), QLatin1String(c.path))
            << c.serial;
}

TEST(LutCopyForm, SlotsChoiceAndRefusal)
{
    testsupport::TestProgramFolder programFolder;
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi(&ui);
    const struct {
        int current, count, items, selected;
    } cases[] = {{2, 4, 4, 1}, {3, 20, 11, 2}, {0, 4, 4, -1}, {6, 4, 4, -1}};
    for (const auto& c : cases) {
        TLUTCopyForm form(nullptr);
        form.Prepare(c.current, c.count);
        EXPECT_EQ(form.ListBox1->count(), c.items);
        EXPECT_EQ(form.ListBox1->item(c.items - 1)->text(),
                  SLanguageManager::getText(966) + QString::number(c.items - 1));
        EXPECT_EQ(form.GetSelectedIndex(), c.selected);
        EXPECT_EQ(form.BtnOk->isEnabled(), c.selected >= 0) << "OK waits for a chosen slot";
    }
    TLUTCopyForm form(nullptr);
    form.Prepare(2, 4);
    EXPECT_EQ(form.Label1->text(), SLanguageManager::getText(908).arg(1).arg(1));
    form.BtnOk->click();
    EXPECT_EQ(form.result(), TLUTCopyForm::kRefused);
    EXPECT_EQ(ui.texts(), QStringList{SLanguageManager::getText(909).arg(1).arg(1)});
    form.ListBox1->setCurrentRow(3);
    form.BtnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace
