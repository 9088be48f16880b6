// The backup page against instruments on the simulator, shown through the program's wiring: a
// whole set read from the instrument, saved, opened and written back, with the lock and the pause
// of the polling around the long operations ending on every path; the checks before a write (the
// set's kind, its own bus address); the failures that are reported instead of "done"; and the
// factory settings of generation 6.

#include "ParamLine.h"

#include "CDeviceContainer.h"
#include "SLanguageManager.h"
#include "TDocParamBackupCompare.h"
#include "TDocParamDumpDev.h"
#include "TDocParamDumpFile.h"
#include "TParamBackupCompareGrid.h"
#include "TextFile.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

using namespace paramtest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

const TInstrument kVireo4{"4.4.12", 4, 3, "40000003"};
const TInstrument kVireo6{"6.0.10", 6, 5, "60000005"};

class BackupPage : public ParamLine
{
protected:
    TParamBackupCompare* startWith(const TInstrument& instrument)
    {
        start({instrument}, [&] { setValue(instrument.address, OID_DetectorMode, QStringLiteral("2")); });
        return showBackupPage();
    }

    TDocParamBackupCompare* doc(TParamBackupCompare* page) const { return page->GetCompareDocument(); }
    TDocParamDump* active(TParamBackupCompare* page) const { return doc(page)->GetDump(doc(page)->GetActiveDump()); }

    // Whether the main window, the frame and the polling are as they are between operations.
    void expectUnlocked(TParamBackupCompare* page)
    {
        EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
        EXPECT_TRUE(window->StringGridDeviceConnections->isEnabled());
        EXPECT_TRUE(frame()->PageControl1->isEnabled());
        EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
        EXPECT_FALSE(page->OperationRuns());
        EXPECT_TRUE(page->lblTask->text().isEmpty());
        EXPECT_EQ(ui.hourglassDepth(), 0);
    }
    void expectLocked(TParamBackupCompare* page, int state, int text)
    {
        EXPECT_TRUE(SProjectManager::getInstance()->isPageBusy());
        EXPECT_FALSE(window->StringGridDeviceConnections->isEnabled());
        EXPECT_FALSE(frame()->PageControl1->isEnabled());
        EXPECT_EQ(window->getCommunicationState(), COMM_STATE_PAUSED);
        EXPECT_EQ(page->GetTaskState(), state);
        EXPECT_EQ(page->lblTask->text(), t(text));
        for (QPushButton* b : {page->ButtAuslesen, page->btnOpen, page->ButtSpeichern, page->ButtSchreiben})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    bool waitForEnd(TParamBackupCompare* page)
    {
        return waitUntil([page] { return !page->OperationRuns(); }, 120000);
    }

    // A set read from the instrument into the page.
    void readSet(TParamBackupCompare* page)
    {
        page->ButtAuslesenClick();
        expectLocked(page, 1, 336);
        ASSERT_TRUE(waitForEnd(page));
    }

    QString fileText(const QString& path) const
    {
        QString text;
        EXPECT_TRUE(platform::readLatin1Text(path, text)) << path.toStdString();
        return text;
    }
    void writeFile(const QString& path, const QString& text) const
    {
        QString error;
        ASSERT_TRUE(platform::writeLatin1Text(path, text, &error)) << error.toStdString();
    }
    // The saved text with one key's value replaced.
    static QString withKey(QString text, const QString& key, const QString& value)
    {
        QStringList lines = text.split(QStringLiteral("\r\n"));
        for (QString& l : lines)
            if (l.startsWith(key + QLatin1Char('=')))
                l = key + QLatin1Char('=') + value;
        return lines.join(QStringLiteral("\r\n"));
    }
    void openFile(TParamBackupCompare* page, const QString& path)
    {
        ui.queueFileName(path);
        page->btnOpenClick();
        EXPECT_TRUE(waitForEnd(page));
    }
    // The positions the bar shows from its making on.
    struct BarWatch {
        explicit BarWatch(QProgressBar* bar)
        {
            QObject::connect(bar, &QProgressBar::valueChanged, &context, [this](int value) { shown << value; });
        }
        QList<int> shown;
        QObject context;
    };
    // Whether the bar faded out after the operation: down from 99, ending at 0.
    bool fadedOut(TParamBackupCompare* page, const BarWatch& watch)
    {
        return waitUntil([page] { return !page->FadeTimer()->isActive(); }) && watch.shown.contains(99) &&
               page->AdvSmoothProgressBar1->value() == 0;
    }
    QString saveActive(TParamBackupCompare* page, const QString& name)
    {
        const QString path = folder.path() + name;
        ui.queueFileName(path);
        page->ButtSpeichernClick();
        EXPECT_TRUE(waitForEnd(page));
        return path;
    }
};

// Read, save, open and write back, end to end: the page locks the tab, the device list and its
// option tabs and pauses the polling while the set travels on the bus, reports progress, and ends
// every lock afterwards; a file set goes to the instrument as a new set of the instrument.
TEST_F(BackupPage, ReadSaveOpenAndWriteBackEndToEnd)
{
    TParamBackupCompare* page = startWith(kVireo4);
    EXPECT_EQ(page->GetTaskState(), 5) << "only reading and opening before a set is active";
    EXPECT_FALSE(page->ButtSpeichern->isEnabled());
    EXPECT_FALSE(page->ButtSchreiben->isEnabled());
    EXPECT_FALSE(page->GroupBoxVireo6Backup->isEnabled());

    QList<int> progress;
    // The page outlives this body: its fade-out of the bar may still come while the window is taken
    // down (the bus's stop turns the event loop). The watch is made after the list so that it goes,
    // and the connection with it, before the list does.
    QObject progressWatch;
    QObject::connect(page->AdvSmoothProgressBar1, &QProgressBar::valueChanged, &progressWatch,
                     [&progress](int value) { progress << value; });
    readSet(page);
    EXPECT_EQ(boxTexts(), QStringList{t(988)});
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(164));
    // the progress came while the set was read, step by step up to the whole
    EXPECT_GT(progress.size(), 10);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.isEmpty() ? -1 : progress.last(), 100);
    expectUnlocked(page);
    EXPECT_EQ(page->GetTaskState(), 0);
    EXPECT_EQ(page->AdvSmoothProgressBar1->value(), 100);
    ASSERT_EQ(doc(page)->GetActiveDump(), 0);
    EXPECT_EQ(active(page)->GetValue(OID_DetectorMode), QStringLiteral("2"));
    EXPECT_EQ(active(page)->GetValue(OID_ModbusAddress), QStringLiteral("3"));
    TParamBackupCompareGrid* grid = page->ActiveGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isHidden());
    ASSERT_EQ(grid->TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(grid->TreeView1->topLevelItem(0)->text(0), QStringLiteral("40000003"));
    // the measuring group lists the range once per lookup table the instrument counts (two)
    QTreeWidgetItem* measuring = nullptr;
    for (int i = 0; i < grid->TreeView1->topLevelItem(0)->childCount(); ++i)
        if (grid->TreeView1->topLevelItem(0)->child(i)->text(0) == t(1076))
            measuring = grid->TreeView1->topLevelItem(0)->child(i);
    ASSERT_NE(measuring, nullptr);
    grid->TreeView1->setCurrentItem(measuring);
    grid->TreeView1Click();
    QStringList keys;
    for (int r = 0; r < grid->vleValues->rowCount(); ++r)
        keys << grid->vleValues->item(r, 0)->text();
    EXPECT_TRUE(keys.contains(QStringLiteral("#FlowRange_1"))) << keys.join(' ').toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("#FlowRange_2")));
    EXPECT_FALSE(keys.contains(QStringLiteral("#FlowRange_3")));

    ui.clear();
    const QString saved = saveActive(page, QStringLiteral("set.tprm"));
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
    const QString text = fileText(saved);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[ParamDump]\r\nDeviceType=4\r\n"))) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nDetectorMode=2\r\n")));
    expectUnlocked(page);

    const QString changed = folder.path() + QStringLiteral("changed.tprm");
    writeFile(changed, withKey(text, QStringLiteral("DetectorMode"), QStringLiteral("1")));
    openFile(page, changed);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('|').toStdString();
    ASSERT_EQ(doc(page)->GetActiveDump(), 1);
    EXPECT_EQ(active(page)->GetPropertyByName(QStringLiteral("DumpType")).toInt(), 1);
    EXPECT_EQ(active(page)->GetValue(OID_DetectorMode), QStringLiteral("1"));
    EXPECT_EQ(page->GetLastOpenedFile(), changed);

    line->simulator().clearLog();
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    page->ButtSchreibenClick();
    expectLocked(page, 4, 338);
    ASSERT_TRUE(waitForEnd(page));
    expectUnlocked(page);
    ASSERT_EQ(ui.messageBoxes().size(), 2) << boxTexts().join('|').toStdString();
    EXPECT_EQ(boxTexts().at(0),
              t(190) + QLatin1Char('\n') + t(191) + QLatin1Char('\n') + t(192) + QLatin1Char('\n') + t(194));
    EXPECT_EQ(boxTexts().at(1), t(989));
    EXPECT_EQ(writtenWords(3, OID_DetectorMode), std::vector<int>{1});
    EXPECT_EQ(line->simulator().registerValue(3, reg(3, OID_DetectorMode)), 1);
    // the file's set went as a new set of the instrument, which is the active one now
    ASSERT_EQ(doc(page)->GetDumpCount(), 3);
    EXPECT_EQ(doc(page)->GetActiveDump(), 2);
    EXPECT_EQ(active(page)->GetPropertyByName(QStringLiteral("DumpType")).toInt(), 0);
}

// A set read from the instrument is checked against its own bus address, not against a file opened
// before (or none): the instrument's own set goes back without a question; a set whose address is
// another, or no number, asks, and No leaves the instrument untouched.
// After an operation the bar stays a second at its end, then steps down from 99 to 0, every
// position shown on the way; a new operation stops the fade.
TEST_F(BackupPage, TheBarFadesOutStepByStep)
{
    TParamBackupCompare* page = startWith(kVireo4);
    QProgressBar* bar = page->AdvSmoothProgressBar1;
    bar->setValue(100);
    QList<int> shown;
    QObject watch;
    QObject::connect(bar, &QProgressBar::valueChanged, &watch, [&shown](int value) { shown << value; });
    page->FadeOutProgress();
    EXPECT_EQ(bar->value(), 100);
    ASSERT_TRUE(page->FadeTimer()->isActive());
    EXPECT_EQ(page->FadeTimer()->interval(), 1000);
    EXPECT_TRUE(waitUntil([&] { return !page->FadeTimer()->isActive(); }));
    QList<int> steps;
    for (int value = 99; value >= 0; --value)
        steps << value;
    EXPECT_EQ(shown, steps);
    EXPECT_EQ(bar->value(), 0);

    // a read started during the fade shows its own progress only
    bar->setValue(100);
    page->FadeOutProgress();
    shown.clear();
    readSet(page);
    // up to its end (after which its own fade may have begun)
    const QList<int> read = shown.mid(0, shown.indexOf(100) + 1);
    EXPECT_EQ(read.isEmpty() ? -1 : read.last(), 100);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end())) << "the fade of the operation before stopped";
}

// The open and save dialogs and the write's question already stand inside the operation: the page is
// locked, the polling paused and the task told while the user decides; cancelling ends every lock.
class WatchingUi : public testsupport::ScriptedUi
{
public:
    std::function<void()> onShow;
    platform::MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                                   platform::MsgButtons buttons, platform::MsgIcon icon) override
    {
        if (onShow && buttons != platform::MsgButtons::Ok)
            onShow();
        return ScriptedUi::messageBox(owner, text, caption, buttons, icon);
    }
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter) override
    {
        if (onShow)
            onShow();
        return ScriptedUi::saveFileName(owner, caption, fileName, filter);
    }
    QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter) override
    {
        if (onShow)
            onShow();
        return ScriptedUi::openFileName(owner, caption, folder, filter);
    }
};

TEST_F(BackupPage, TheFileDialogsAndTheWriteQuestionStandInsideTheOperation)
{
    TParamBackupCompare* page = startWith(kVireo4);
    readSet(page);
    const QString saved = saveActive(page, QStringLiteral("inside.tprm"));
    expectUnlocked(page);
    WatchingUi watching;
    platform::ScopedUiService scope(&watching);
    struct TCase {
        const char* what;
        int state;
        int text;
        QString file; // the dialog's answer (empty: cancelled)
        std::function<void()> click;
    };
    const TCase cases[] = {
        {"open, cancelled", 2, 335, QString(), [page] { page->btnOpenClick(); }},
        {"open, a file chosen", 2, 335, saved, [page] { page->btnOpenClick(); }},
        {"save, cancelled", 3, 337, QString(), [page] { page->ButtSpeichernClick(); }},
        {"write, answered No", 4, 338, QString(), [page] { page->ButtSchreibenClick(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        int seen = 0;
        watching.onShow = [&] {
            ++seen;
            expectLocked(page, c.state, c.text);
        };
        const bool question = c.state == 4;
        if (question)
            watching.queueAnswer(platform::MsgAnswer::No);
        else
            watching.queueFileName(c.file);
        const int sets = doc(page)->GetDumpCount();
        c.click();
        EXPECT_EQ(seen, 1);
        watching.onShow = nullptr;
        ASSERT_TRUE(waitForEnd(page));
        expectUnlocked(page);
        EXPECT_TRUE(page->ButtSpeichern->isEnabled());
        EXPECT_TRUE(page->ButtSchreiben->isEnabled());
        EXPECT_EQ(doc(page)->GetDumpCount(), sets + (c.file.isEmpty() ? 0 : 1));
        EXPECT_EQ(watching.texts().size(), question ? 1 : 0) << watching.texts().join('|').toStdString();
        watching.clear();
    }
}

TEST_F(BackupPage, TheAddressCheckUsesTheSetsOwnAddress)
{
    TParamBackupCompare* page = startWith(kVireo4);
    readSet(page);
    const QString saved = saveActive(page, QStringLiteral("own.tprm"));
    const QString text = fileText(saved);

    // A file without the address key reads 247.
    const struct {
        const char* address; // none: the file has no address key
        int instrument;
        bool asks;
        const char* shown;
    } cases[] = {{"3", 3, false, ""},       {"9", 3, true, "9"},       {"abc", 3, true, "abc"}, {"", 3, true, ""},
                 {nullptr, 3, true, "247"}, {nullptr, 247, false, ""}, {"247", 3, true, "247"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address ? c.address : "no key") + " at " + std::to_string(c.instrument));
        const QString path = folder.path() + QStringLiteral("address.tprm");
        QString changed = withKey(text, QStringLiteral("ModbusAddress"), QLatin1String(c.address));
        if (!c.address)
            changed.remove(QRegularExpression(QStringLiteral("\r\nModbusAddress=[^\r]*")));
        ASSERT_EQ(changed.contains(QStringLiteral("ModbusAddress=")), c.address != nullptr);
        writeFile(path, changed);
        openFile(page, path);
        ASSERT_EQ(active(page)->GetPropertyText(QStringLiteral("Path")), path) << boxTexts().join('|').toStdString();
        ui.clear();
        if (c.asks)
            ui.queueAnswer(platform::MsgAnswer::No);
        EXPECT_EQ(page->CheckBusAddress(active(page), c.instrument), !c.asks);
        if (c.asks) {
            ASSERT_EQ(boxTexts().size(), 1);
            EXPECT_EQ(boxTexts().at(0),
                      t(1070).arg(QLatin1String(c.shown), QLatin1String(c.shown), QString::number(c.instrument)) +
                          QLatin1Char('\n') + t(193));
        } else {
            EXPECT_TRUE(boxTexts().isEmpty());
        }
    }

    // the write of a file set with another address, answered No at the address question
    line->simulator().clearLog();
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ui.queueAnswer(platform::MsgAnswer::No);
    page->ButtSchreibenClick();
    EXPECT_FALSE(page->OperationRuns());
    EXPECT_EQ(boxTexts().size(), 2) << boxTexts().join('|').toStdString();
    EXPECT_FALSE(boxTexts().contains(t(989)));
    EXPECT_EQ(writeRequests(), 0);
    expectUnlocked(page);

    // the set read from the instrument goes back after the warning alone
    ui.clear();
    line->simulator().clearLog();
    doc(page)->SetPropertyByName(QStringLiteral("ActiveDump"), 0);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    page->ButtSchreibenClick();
    ASSERT_TRUE(waitForEnd(page));
    EXPECT_EQ(boxTexts().size(), 2) << boxTexts().join('|').toStdString();
    EXPECT_EQ(boxTexts().last(), t(989));
    EXPECT_GT(writeRequests(), 0);
}

// A set of another kind is refused with its message and leaves everything as it was; a write of
// such a set sends nothing.
TEST_F(BackupPage, ASetOfAnotherKindIsRefused)
{
    TParamBackupCompare* page = startWith(kVireo4);
    readSet(page);
    const QString text = fileText(saveActive(page, QStringLiteral("four.tprm")));
    const QString six = folder.path() + QStringLiteral("six.tprm");
    writeFile(six, withKey(text, QStringLiteral("DeviceType"), QStringLiteral("6")));
    ui.clear();
    BarWatch refusedOpen(page->AdvSmoothProgressBar1);
    openFile(page, six);
    EXPECT_TRUE(fadedOut(page, refusedOpen)) << "the bar fades after a refused open too";
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes().at(0).text, t(189));
    EXPECT_EQ(ui.messageBoxes().at(0).caption, t(103));
    EXPECT_EQ(doc(page)->GetActiveDump(), 0) << "the active set stays";
    EXPECT_EQ(doc(page)->GetDumpCount(), 2) << "the refused set is kept aside";
    expectUnlocked(page);
    EXPECT_EQ(page->GetTaskState(), 0);

    // a set of another kind made active anyway is not written
    doc(page)->SetPropertyByName(QStringLiteral("ActiveDump"), 1);
    line->simulator().clearLog();
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    page->ButtSchreibenClick();
    EXPECT_TRUE(boxTexts().contains(t(189)));
    EXPECT_FALSE(boxTexts().contains(t(989)));
    EXPECT_EQ(writeRequests(), 0);
    expectUnlocked(page);
}

// Failures of opening and saving are reported, and "done" is never said when nothing or only a part
// went to the instrument; the locks end on every path.
TEST_F(BackupPage, FailuresAreReportedAndNeverShownAsDone)
{
    TParamBackupCompare* page = startWith(kVireo4);
    readSet(page);

    const QString missing = folder.path() + QStringLiteral("missing.tprm");
    const QString garbled = folder.path() + QStringLiteral("garbled.tprm");
    writeFile(garbled, QStringLiteral("this is no parameter file\r\n"));
    for (const QString& path : {missing, garbled}) {
        SCOPED_TRACE(path.toStdString());
        ui.clear();
        BarWatch bar(page->AdvSmoothProgressBar1);
        openFile(page, path);
        if (path == garbled) {
            EXPECT_TRUE(fadedOut(page, bar)) << "an open that ran ends with the fade";
        }
        ASSERT_EQ(boxTexts().size(), 1);
        EXPECT_EQ(boxTexts().at(0), t(1071) + QLatin1Char('\n') + path);
        EXPECT_EQ(doc(page)->GetActiveDump(), 0);
        expectUnlocked(page);
    }

    ui.clear();
    BarWatch failedSave(page->AdvSmoothProgressBar1);
    const QString unwritable = saveActive(page, QStringLiteral("no/such/folder/set.tprm"));
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts().at(0).startsWith(t(1174))) << boxTexts().at(0).toStdString();
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_EQ(page->AdvSmoothProgressBar1->value(), 0);
    EXPECT_TRUE(fadedOut(page, failedSave)) << "a failed save is set to 0 and then fades";
    expectUnlocked(page);

    // the instrument refuses a value part way: the write stops there and says so, without "done"
    injectException(3, OID_DetectorMode, 6);
    injectException(3, OID_DetectorMode, 16);
    line->simulator().setRegisters(3, reg(3, OID_DetectorMode), {0});
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    page->ButtSchreibenClick();
    ASSERT_TRUE(waitForEnd(page));
    expectUnlocked(page);
    ASSERT_EQ(boxTexts().size(), 2) << boxTexts().join('|').toStdString();
    EXPECT_NE(boxTexts().at(1), t(989));
    EXPECT_EQ(ui.messageBoxes().at(1).caption, t(103));
    EXPECT_TRUE(boxTexts().at(1).contains(QStringLiteral("DetectorMode"))) << boxTexts().at(1).toStdString();
    EXPECT_EQ(line->simulator().registerValue(3, reg(3, OID_DetectorMode)), 0);
    line->simulator().clearFaults();

    // a read that the instrument breaks off keeps its part aside: it does not become the active set
    injectException(3, OID_LutAccess, 6);
    injectException(3, OID_LutAccess, 16);
    ui.clear();
    const int before = doc(page)->GetDumpCount();
    page->ButtAuslesenClick();
    ASSERT_TRUE(waitForEnd(page));
    expectUnlocked(page);
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_NE(boxTexts().at(0), t(988));
    EXPECT_EQ(doc(page)->GetDumpCount(), before + 1);
    EXPECT_EQ(doc(page)->GetActiveDump(), 0);
    line->simulator().clearFaults();
}

// A line that goes away while a set is read ends the operation with an error, never "done"; every
// lock ends all the same and the polling is handed back.
TEST_F(BackupPage, ALineThatGoesAwayEndsTheReadAndTheLocks)
{
    TParamBackupCompare* page = startWith(kVireo4);
    sim::Fault vanish;
    vanish.kind = sim::FaultKind::vanish;
    vanish.onlyAddress = 3;
    vanish.onlyRegister = reg(3, OID_LutAccess);
    line->simulator().injectFault(vanish);
    page->ButtAuslesenClick();
    ASSERT_TRUE(waitForEnd(page));
    EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
    EXPECT_TRUE(window->StringGridDeviceConnections->isEnabled());
    EXPECT_TRUE(frame()->PageControl1->isEnabled());
    EXPECT_EQ(ui.hourglassDepth(), 0);
    EXPECT_NE(window->getCommunicationState(), COMM_STATE_PAUSED) << "the polling was not handed back";
    ASSERT_GE(boxTexts().size(), 1);
    EXPECT_EQ(ui.messageBoxes().at(0).caption, t(103));
    EXPECT_FALSE(boxTexts().contains(t(988)));
    EXPECT_EQ(doc(page)->GetActiveDump(), -1);
    EXPECT_EQ(page->GetTaskState(), 5);
}

// The device's store may hold the marker that a prepared write-back leaves in place of values; a set
// read afterwards takes the instrument's values, never the marker.
TEST_F(BackupPage, AClearedStoreGivesTheSetNoMarkerForAValue)
{
    TParamBackupCompare* page = startWith(kVireo4);
    onBus([] { CDeviceContainer::getInstance()->getActiveDevice()->clearParamStore(); });
    readSet(page);
    ASSERT_EQ(doc(page)->GetActiveDump(), 0);
    QStringList markers;
    for (const TDevParam& p : active(page)->GetParams())
        if (p.Value == QStringLiteral("-999999"))
            markers << p.Name;
    EXPECT_TRUE(markers.isEmpty()) << markers.join(' ').toStdString();
    EXPECT_EQ(active(page)->GetValue(OID_DetectorMode), QStringLiteral("2"));
}

// Generation 6 restores its factory setting (parameter 615 = 2) or makes the current one the new
// factory setting (615 = 1) after the question; No sends nothing; a refusal is reported. Other
// generations have the group disabled.
TEST_F(BackupPage, FactorySettingsOfGeneration6)
{
    TParamBackupCompare* page = startWith(kVireo6);
    EXPECT_TRUE(page->GroupBoxVireo6Backup->isEnabled());
    EXPECT_TRUE(page->ButtonBackup->isEnabled());
    EXPECT_TRUE(page->ButtonRestore->isEnabled());
    const struct {
        QPushButton* button;
        int question;
        platform::MsgAnswer answer;
        bool refuse;
        std::vector<int> written;
    } cases[] = {
        {page->ButtonBackup, 1099, platform::MsgAnswer::Yes, false, {2}},
        {page->ButtonRestore, 1100, platform::MsgAnswer::Yes, false, {1}},
        {page->ButtonBackup, 1099, platform::MsgAnswer::No, false, {}},
        {page->ButtonRestore, 1100, platform::MsgAnswer::Yes, true, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        line->simulator().clearLog();
        line->simulator().clearFaults();
        if (c.refuse)
            injectException(5, 615, -1);
        ui.clear();
        ui.queueAnswer(c.answer);
        c.button->click();
        ASSERT_TRUE(waitUntil([page] { return !page->JobInFlight(); }));
        ASSERT_GE(boxTexts().size(), 1);
        EXPECT_EQ(boxTexts().at(0), t(c.question) + QLatin1Char('\n') + t(193));
        EXPECT_EQ(ui.messageBoxes().at(0).caption, t(91));
        EXPECT_EQ(writtenWords(5, 615), c.written);
        EXPECT_EQ(boxTexts().size(), c.refuse ? 2 : 1) << boxTexts().join('|').toStdString();
    }
    line->simulator().clearFaults();
}

TEST_F(BackupPage, FactorySettingsAreDisabledBelowGeneration6)
{
    TParamBackupCompare* page = startWith(kVireo4);
    EXPECT_FALSE(page->GroupBoxVireo6Backup->isEnabled());
    EXPECT_FALSE(page->ButtonBackup->isEnabled());
    EXPECT_FALSE(page->ButtonRestore->isEnabled());
}

// Sets belong to the instrument they were read from or opened for. Choosing another instrument
// shows none of the first one's sets and offers neither saving nor writing; a file opened for the
// chosen instrument is checked against its address and kind and written to it alone; saving
// proposes the name of the instrument whose set it is. Back on the first instrument its set is
// shown again.
TEST_F(BackupPage, SetsActOnTheChosenInstrument)
{
    const TInstrument other{"4.4.12", 4, 5, "40000005"};
    start({kVireo4, other}, [&] {
        setValue(kVireo4.address, OID_DetectorMode, QStringLiteral("2"));
        setValue(other.address, OID_DetectorMode, QStringLiteral("1"));
    });
    auto rowOf = [&](const char* name) { return int(listedNames().indexOf(QLatin1String(name))); };
    TParamBackupCompare* page = showBackupPage(rowOf(kVireo4.serial));
    readSet(page);
    ui.clear();
    const QString saved = saveActive(page, QStringLiteral("first.tprm"));
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_TRUE(ui.shown().at(0).text.endsWith(QStringLiteral("40000003.tprm"))) << ui.shown().at(0).text.toStdString();

    page = showBackupPage(rowOf(other.serial));
    ASSERT_EQ(page->DeviceName(), QLatin1String(other.serial));
    EXPECT_EQ(doc(page)->GetActiveDump(), -1) << "the other instrument's set is still shown";
    EXPECT_EQ(page->GetTaskState(), 5);
    EXPECT_FALSE(page->ButtSpeichern->isEnabled());
    EXPECT_FALSE(page->ButtSchreiben->isEnabled());
    EXPECT_EQ(page->ActiveGrid(), nullptr);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    page->ButtSchreibenClick();
    EXPECT_FALSE(page->OperationRuns());
    EXPECT_EQ(writeRequests(), 0);

    // the first instrument's file, opened and written with the second one chosen
    openFile(page, saved);
    ASSERT_NE(doc(page)->GetActiveDump(), -1) << boxTexts().join('|').toStdString();
    line->simulator().clearLog();
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    page->ButtSchreibenClick();
    ASSERT_TRUE(waitForEnd(page));
    ASSERT_EQ(boxTexts().size(), 3) << boxTexts().join('|').toStdString();
    EXPECT_EQ(boxTexts().at(1), t(1070).arg("3", "3", "5") + QLatin1Char('\n') + t(193));
    EXPECT_EQ(boxTexts().at(2), t(989));
    int toChosen = 0;
    for (const sim::LoggedRequest& q : line->simulator().requestLog()) {
        if (q.function != 6 && q.function != 16)
            continue;
        if (q.address == other.address)
            ++toChosen;
        // the polling keeps the other instrument's table selection; nothing else goes there
        else if (q.reg != reg(q.address, OID_LutAccess))
            ADD_FAILURE() << "write to address " << int(q.address) << " register " << q.reg;
    }
    EXPECT_GT(toChosen, 50);
    EXPECT_EQ(line->simulator().registerValue(other.address, reg(other.address, OID_DetectorMode)), 2);
    EXPECT_EQ(line->simulator().registerValue(kVireo4.address, reg(kVireo4.address, OID_DetectorMode)), 2);
    EXPECT_EQ(active(page)->GetPropertyText(QStringLiteral("Device")), QLatin1String(other.serial));
    ui.clear();
    saveActive(page, QStringLiteral("second.tprm"));
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_TRUE(ui.shown().at(0).text.endsWith(QStringLiteral("40000005.tprm"))) << ui.shown().at(0).text.toStdString();

    page = showBackupPage(rowOf(kVireo4.serial));
    EXPECT_EQ(doc(page)->GetActiveDump(), 0);
    EXPECT_TRUE(page->ButtSchreiben->isEnabled());
}

// The page offers its own buttons only, also while a read of the instrument's set runs: reading,
// saving, opening and writing, and the two of the factory setting. No button stops a read half way.
TEST_F(BackupPage, ItsButtonsAreItsOwnAlsoWhileAReadRuns)
{
    TParamBackupCompare* page = startWith(kVireo4);
    const QStringList own = {QStringLiteral("ButtAuslesen"), QStringLiteral("ButtSpeichern"),
                             QStringLiteral("btnOpen"),      QStringLiteral("ButtSchreiben"),
                             QStringLiteral("ButtonBackup"), QStringLiteral("ButtonRestore")};
    const auto shownButtons = [page] {
        QStringList names;
        for (QPushButton* b : page->PageArea->findChildren<QPushButton*>())
            if (b->isVisibleTo(page))
                names << b->objectName();
        names.sort();
        return names;
    };
    QStringList expected = own;
    expected.sort();
    EXPECT_EQ(shownButtons(), expected);
    page->ButtAuslesenClick();
    ASSERT_TRUE(page->OperationRuns());
    EXPECT_EQ(shownButtons(), expected);
    ASSERT_TRUE(waitForEnd(page));
    expectUnlocked(page);
    EXPECT_EQ(boxTexts(), QStringList{t(988)}) << "the read ran to its end";
    EXPECT_NE(doc(page)->GetActiveDump(), -1);
}

} // namespace
