// The lookup document's operations on a simulated instrument through the real serial code and the
// adjust library: preview, adjust, undo, return to backup and make backup as the requests the
// instrument saw and the files they leave; each also with a step that fails (an exception answer,
// silence, an adjust run that cannot compute) leaving the instrument's table as it was, the failure
// told in its box and never as done, and the polling going on afterwards.

#include "LookupLine.h"

#include "FileWriteLimit.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "TDocMessages.h"

#include <QFileInfo>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace lookuptest;

namespace {

class Operations : public LookupLine
{
protected:
    // The box texts of the last failure, as one text.
    QString box() const { return ui.texts().isEmpty() ? QString() : ui.texts().last(); }
    // An operation's own box: its texts, one a line, and nothing after them.
    QString texts(std::initializer_list<int> numbers) const
    {
        QStringList lines;
        for (int n : numbers)
            lines << text(n);
        return lines.join(QLatin1Char('\n'));
    }
    // The three curves as the instrument holds them.
    std::vector<std::vector<uint16_t>> tables() { return {curve(55), curve(56), curve(57)}; }
};

TEST_F(Operations, PreviewReadsTheTableInUseWritesNothingAndKeepsTheFirstReadAsBackup)
{
    start();
    const std::vector<uint16_t> table = curve(57);
    const TLookupOutcome o = run(TLookupAction::Preview);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(o.slot, 2);
    EXPECT_GT(requestsTo(57, {3}), 0);
    EXPECT_EQ(tableWrites(), 0);
    EXPECT_EQ(writesTo(94), 0);
    EXPECT_EQ(curve(57), table);
    // the document holds the instrument's table and the computed one
    EXPECT_EQ(doc->GetDeviceLUT().getImageBlock(1).values[200], float(int16_t(table[200])));
    EXPECT_NE(doc->GetAdjustedLUT().getImageBlock(1).values[200], doc->GetDeviceLUT().getImageBlock(1).values[200]);
    EXPECT_TRUE(QFileInfo::exists(doc->GetFile())) << "the modified list was saved first";
    ASSERT_TRUE(doc->CanReturnToBackup());

    // A second preview after the instrument's table changed keeps the first backup.
    const QByteArray backup = devicetest::readAll(doc->BackupFile());
    sim().setRegister(kAddress, uint16_t(reg(57) + 100), 1234);
    ASSERT_TRUE(run(TLookupAction::Preview).ok());
    EXPECT_EQ(devicetest::readAll(doc->BackupFile()), backup);
}

// What the program writes to Qt's debug output while it runs.
QStringList debugLines;
void keepDebugLine(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        debugLines << text;
}

TEST_F(Operations, APreviewWhoseReadIsRefusedWritesNoBackupAndSaysSo)
{
    start();
    refuse(57, 3);
    debugLines.clear();
    const QtMessageHandler former = qInstallMessageHandler(keepDebugLine);
    const TLookupOutcome o = run(TLookupAction::Preview);
    qInstallMessageHandler(former);
    EXPECT_EQ(debugLines.count(QStringLiteral("TDocLookupVonHand::PreViewLookup Ende")), 1)
        << "a preview that ends, also on a failure it told, leaves its trace line";
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::ReadTable);
    EXPECT_FALSE(o.tableRead);
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_EQ(box(), texts({173, 174})) << "the operation's texts, no reason after them";
    EXPECT_EQ(ui.messageBoxes().last().caption, text(103));
    EXPECT_FALSE(QFileInfo::exists(doc->BackupFile())) << "no backup from a table that was not read";
    EXPECT_FALSE(doc->CanReturnToBackup());
    EXPECT_TRUE(pollingGoesOn());
}

// An undo that wrote the former table, whose last file cannot be written afterwards: the one box
// names the file that failed, and no text of the undo's own failures (the instrument took the table).
TEST_F(Operations, AnUndoWhoseLastFileCannotBeWrittenNamesTheFile)
{
    start();
    const auto original = tables();
    ASSERT_TRUE(run(TLookupAction::Adjust).ok());
    ui.clear();
    TLookupOutcome o;
    {
        testsupport::FileWriteLimit limit(16);
        o = run(TLookupAction::Undo);
    }
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::Files);
    EXPECT_EQ(o.written, TLookupOutcome::Written::Whole);
    EXPECT_TRUE(sameCurves(tables(), original)) << "the former table is back";
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(box().startsWith(text(1222).arg(doc->LastFile(), QString()))) << box().toStdString();
    for (int n : {185, 186, 187})
        EXPECT_FALSE(box().contains(text(n))) << n;
    EXPECT_EQ(ui.messageBoxes().last().caption, text(103));
    EXPECT_TRUE(doc->CanUndo()) << "the table stays in the last file";
    EXPECT_TRUE(pollingGoesOn());
}

TEST_F(Operations, AdjustUploadsIntoTheSlotInUseRestartsAndSelectsItAgain)
{
    start(3);
    const std::vector<uint16_t> before = curve(57);
    const TLookupOutcome o = run(TLookupAction::Adjust);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(o.slot, 3);
    EXPECT_EQ(o.written, TLookupOutcome::Written::Whole);
    EXPECT_GT(writesTo(55), 0);
    EXPECT_GT(writesTo(56), 0);
    EXPECT_GT(writesTo(57), 0);
    EXPECT_EQ(valuesWrittenTo(94), std::vector<int>{1});
    ASSERT_FALSE(valuesWrittenTo(87).empty());
    EXPECT_EQ(valuesWrittenTo(87).back(), 3) << "the slot in use is selected again after the restart";
    EXPECT_EQ(behaviour->resetCount(), 1);
    // the instrument holds the adjusted table
    const std::vector<uint16_t> after = curve(57);
    EXPECT_NE(after, before);
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(int16_t(after[i]), int(doc->GetAdjustedLUT().getImageBlock(1).values[i])) << i;
    // both tables are recorded for the undo
    EXPECT_TRUE(hasSection(doc->LastFile(), "LOOKUP00"));
    EXPECT_TRUE(hasSection(doc->LastFile(), "LOOKUP01"));
    EXPECT_TRUE(doc->CanUndo());
}

// A view of the document that notes, at each change it is told of, a point of both tables and
// whether the operation was still running.
class TTableWatch : public QWidget
{
public:
    struct TSeen {
        bool running;
        float device;
        float adjusted;
    };
    explicit TTableWatch(TDocLookup* doc) : doc(doc) { doc->AddView(this); }
    ~TTableWatch() override { doc->RemoveView(this); }
    std::vector<TSeen> whileRunning() const
    {
        std::vector<TSeen> list;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(list), [](const TSeen& s) { return s.running; });
        return list;
    }
    std::string all() const
    {
        std::string t;
        for (const TSeen& s : seen)
            t += (s.running ? "R " : "- ") + std::to_string(s.device) + " " + std::to_string(s.adjusted) + "; ";
        return t;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != TMessage::eventType())
            return QWidget::event(e);
        if (static_cast<TMessage*>(e)->Msg == WM_DOC_CHANGED)
            seen.push_back({doc->IsOperationRunning(), doc->GetDeviceLUT().getImageBlock(1).values[200],
                            doc->GetAdjustedLUT().getImageBlock(1).values[200]});
        return true;
    }

private:
    TDocLookup* doc;
    std::vector<TSeen> seen;
};

// The process window draws the tables each time the document changes: an adjustment shows the
// instrument's table as soon as it is read and the adjusted one before the upload and the restart.
TEST_F(Operations, AnAdjustmentShowsTheTableReadAndTheComputedOneWhileItRuns)
{
    start();
    const std::vector<uint16_t> table = curve(57);
    TTableWatch watch(doc.get());
    const TLookupOutcome o = run(TLookupAction::Adjust);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    const std::vector<TTableWatch::TSeen> seen = watch.whileRunning();
    ASSERT_EQ(seen.size(), 2u) << watch.all();
    EXPECT_EQ(seen[0].device, float(int16_t(table[200])));
    EXPECT_EQ(seen[0].adjusted, seen[0].device) << "first the table as read";
    EXPECT_EQ(seen[1].device, float(int16_t(table[200])));
    EXPECT_NE(seen[1].adjusted, seen[1].device) << "then the computed table";
    EXPECT_EQ(seen[1].adjusted, doc->GetAdjustedLUT().getImageBlock(1).values[200]);
}

TEST_F(Operations, AnAdjustmentThatCannotComputeWritesNothingAndRecordsNothing)
{
    start();
    setReadings(0.0f); // no line with a reference reading: the adjust run fails
    for (TListElement& e : doc->GetElementList())
        e.SetReference(0.0f);
    const std::vector<uint16_t> before = curve(57);
    const TLookupOutcome o = run(TLookupAction::Adjust);
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::Compute);
    EXPECT_EQ(o.written, TLookupOutcome::Written::Nothing);
    EXPECT_EQ(tableWrites(), 0);
    EXPECT_EQ(writesTo(94), 0);
    EXPECT_EQ(curve(57), before);
    ASSERT_EQ(ui.texts().size(), 1);
    // the adjust library's refusal of the lines follows the operation's texts
    EXPECT_EQ(box(), texts({178, 179}) + "\n\n" + text(1229));
    EXPECT_FALSE(hasSection(doc->LastFile(), "LOOKUP00")) << "no last tables without an adjustment";
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_TRUE(pollingGoesOn());
}

// A measured list with a typing error (a reference typed negative) is refused by the adjust run: the
// instrument's table receives no write and the box names the line with its values and the reason.
TEST_F(Operations, AListWithATypingErrorIsRefusedNamingTheLineAndWritesNothing)
{
    start();
    TListElements& lines = doc->GetElementList();
    ASSERT_GE(lines.size(), 2);
    // the line of the highest flow
    const auto highest = std::max_element(lines.begin(), lines.end(), [](const TListElement& a, const TListElement& b) {
        return a.GetDUT() < b.GetDUT();
    });
    const int place = int(highest - lines.begin()) + 1;
    TListElement& typed = *highest;
    ASSERT_GE(typed.GetDUT(), 0.01f * doc->getRange());
    typed.SetReference(-typed.GetReference());
    const auto original = tables();
    const TLookupOutcome o = run(TLookupAction::Adjust);
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::Compute);
    EXPECT_EQ(o.written, TLookupOutcome::Written::Nothing);
    EXPECT_EQ(tableWrites(), 0);
    EXPECT_EQ(writesTo(94), 0);
    EXPECT_TRUE(sameCurves(tables(), original));
    ASSERT_EQ(ui.texts().size(), 1);
    const QString line = text(560).arg(
        QString::number(place), formatFloat("%f", double(typed.GetNominal()) * double(doc->getRange()) * 0.01),
        formatFloat("%f", double(typed.GetDUT())), formatFloat("%f", double(typed.GetReference())));
    EXPECT_EQ(box(), texts({178, 179}) + "\n\n" + text(1226).arg(line));
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_TRUE(pollingGoesOn());
}

// A line below 1 % of the range far off its reference gives no correction: the preview and the
// adjustment go through without it, and their box names it with its values and why (under either
// decimal mark); the zero line is not named.
TEST_F(Operations, ALineLeftOutOffTheZeroIsToldAfterThePreviewAndTheAdjustment)
{
    start();
    const auto original = tables();
    const struct {
        TLookupAction action;
        char mark;
    } cases[] = {{TLookupAction::Preview, '.'}, {TLookupAction::Adjust, ','}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.action));
        platform::ScopedFormatSettings format(QLatin1Char(c.mark), QLatin1Char(c.mark == '.' ? ',' : '.'));
        doc->GetElementList().removeIf([](const TListElement& e) { return e.GetNominal() == 0.75f; });
        const QString line = addLineOffTheZero();
        ui.clear();
        const TLookupOutcome o = run(c.action);
        ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
        EXPECT_EQ(o.leftOutLines, QStringList{text(1230).arg(line)});
        ASSERT_EQ(ui.texts().size(), 1) << ui.texts().join('|').toStdString();
        EXPECT_EQ(ui.texts()[0], text(1230).arg(line));
        EXPECT_EQ(ui.messageBoxes().last().caption, text(5));
    }
    // the line gave no gain: every flow point 2 % up, as the other lines ask
    std::string why;
    EXPECT_EQ(firstPointNotCorrectedBy(1.02, original, tables(), &why), -1) << why;
    EXPECT_TRUE(pollingGoesOn());
}

TEST_F(Operations, UndoWritesTheFormerTableBackAndOnlyAWholeUndoForgetsIt)
{
    start();
    const auto original = tables();
    ASSERT_TRUE(run(TLookupAction::Adjust).ok());
    const std::vector<uint16_t> adjusted = curve(57);

    // the instrument refuses the first table write: nothing of the table changes, the box says so
    sim().clearLog();
    refuse(55, 16, 1);
    TLookupOutcome o = run(TLookupAction::Undo);
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::Upload);
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_EQ(box(), texts({186, 187})) << "the operation's texts, no reason after them";
    EXPECT_EQ(ui.messageBoxes().last().caption, text(188));
    EXPECT_EQ(curve(57), adjusted);
    EXPECT_EQ(writesTo(94), 0);
    EXPECT_TRUE(doc->CanUndo()) << "a failed undo can be repeated";

    ui.clear();
    sim().clearLog();
    o = run(TLookupAction::Undo);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    EXPECT_TRUE(ui.texts().isEmpty());
    EXPECT_TRUE(sameCurves(tables(), original)) << "the former table is back";
    EXPECT_EQ(valuesWrittenTo(94), std::vector<int>{1});
    EXPECT_EQ(valuesWrittenTo(87).back(), 2);
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_TRUE(hasSection(doc->LastFile(), "LOOKUP01"));
}

// Lines measured 2 % low against the reference: the instrument afterwards holds exactly the curves
// times 1.02 (within the table's full scale), and the lookup ticks as they were.
TEST_F(Operations, AdjustWritesExactlyTheTableTheMeasuredLinesAskFor)
{
    start();
    const auto original = tables();
    ASSERT_TRUE(run(TLookupAction::Adjust).ok());
    std::string why;
    EXPECT_EQ(firstPointNotCorrectedBy(1.02, original, tables(), &why), -1) << why;
}

// An upload that fails part way still records the table read before it: the undo puts back that
// table, not the one from before an earlier adjustment.
TEST_F(Operations, AnUploadThatFailsPartWayIsUndoneToTheTableReadJustBeforeIt)
{
    start();
    ASSERT_TRUE(run(TLookupAction::Adjust).ok());
    const auto firstAdjusted = tables();
    setReadings(1.04f);
    refuse(56, 16, 1); // the last curve written: two are in the instrument already
    TLookupOutcome o = run(TLookupAction::Adjust);
    ASSERT_EQ(o.failedStep, TLookupOutcome::Step::Upload);
    EXPECT_EQ(o.written, TLookupOutcome::Written::Partly);
    ASSERT_FALSE(sameCurves(tables(), firstAdjusted)) << "the failed upload changed the instrument";
    ASSERT_TRUE(doc->CanUndo());

    ui.clear();
    o = run(TLookupAction::Undo);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    EXPECT_TRUE(sameCurves(tables(), firstAdjusted)) << "the table read before the failed upload is back";
}

// A stored table with a curve missing, cut short or holding a word is refused by the undo and by
// the return to the backup before anything is written, naming the curve.
TEST_F(Operations, ADamagedStoredTableIsNeverWrittenByUndoOrDefault)
{
    start();
    ASSERT_TRUE(run(TLookupAction::Preview).ok());
    ASSERT_TRUE(run(TLookupAction::Adjust).ok());
    const auto adjusted = tables();
    const struct {
        const char* what;
        TLookupAction action;
        bool lastFile;
        const char* key;
        int keep;             // values kept; -1: the line removed; -2: point 17 replaced by bad
        const char* bad = ""; // a point its 16-bit register cannot hold as it stands
        char mark = '.';      // the program's decimal separator during the operation
    } cases[] = {
        {"undo, a curve line removed", TLookupAction::Undo, true, "FlowTicks_0x4000", -1},
        {"undo, a curve cut to 10 values", TLookupAction::Undo, true, "FlowTicks_0xC000", 10},
        {"undo, one value abc", TLookupAction::Undo, true, "LookupTicks", -2, "abc"},
        {"default, a curve line removed", TLookupAction::ReturnToBackup, false, "FlowTicks_0xC000", -1},
        {"default, a curve cut to 10 values", TLookupAction::ReturnToBackup, false, "LookupTicks", 10},
        {"default, one value abc", TLookupAction::ReturnToBackup, false, "FlowTicks_0x4000", -2, "abc"},
        {"undo, a fraction", TLookupAction::Undo, true, "FlowTicks_0x4000", -2, "1.5"},
        {"undo, a fraction under a comma", TLookupAction::Undo, true, "FlowTicks_0x4000", -2, "1,5", ','},
        {"undo, an exponent beyond the register", TLookupAction::Undo, true, "LookupTicks", -2, "1E5", ','},
        {"default, a number beyond any float", TLookupAction::ReturnToBackup, false, "FlowTicks_0xC000", -2, "1e300"},
        {"default, 2^31", TLookupAction::ReturnToBackup, false, "FlowTicks_0x4000", -2, "2147483648", ','},
        {"undo, 2^32", TLookupAction::Undo, true, "FlowTicks_0xC000", -2, "4294967296"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedFormatSettings format(QLatin1Char(c.mark), QLatin1Char(c.mark == '.' ? ',' : '.'));
        const QString file = c.lastFile ? doc->LastFile() : doc->BackupFile();
        const QByteArray whole = devicetest::readAll(file);
        {
            platform::CIniFile ini(file);
            const QString key = QLatin1String(c.key);
            QStringList values = ini.readString("LOOKUP00", key, QString()).split(QLatin1Char(';'));
            if (c.keep == -2)
                values[17] = QLatin1String(c.bad);
            if (c.keep == -1)
                ini.deleteKey("LOOKUP00", key);
            else if (c.keep == -2)
                ini.writeString("LOOKUP00", key, values.join(QLatin1Char(';')));
            else
                ini.writeString("LOOKUP00", key, values.mid(0, c.keep).join(QLatin1Char(';')) + QLatin1Char(';'));
        }
        ui.clear();
        sim().clearLog();
        const TLookupOutcome o = run(c.action);
        EXPECT_EQ(o.failedStep, TLookupOutcome::Step::ReadFile);
        EXPECT_EQ(tableWrites() + writesTo(94), 0);
        EXPECT_EQ(tables(), adjusted);
        ASSERT_EQ(ui.texts().size(), 1);
        EXPECT_EQ(box(), c.lastFile ? texts({185, 181}) : texts({180, 174}));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(whole);
    }
}

TEST_F(Operations, AnUndoWithoutStoredTableTouchesNothing)
{
    start();
    const TLookupOutcome o = run(TLookupAction::Undo);
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::ReadFile);
    EXPECT_EQ(tableWrites() + writesTo(94) + writesTo(87), 0);
    EXPECT_EQ(box(), texts({185, 181}));
    EXPECT_EQ(ui.messageBoxes().last().caption, text(181));
}

TEST_F(Operations, ReturnToBackupAfterAFailedRestartSelectsTheSlotUsedBefore)
{
    start(3);
    const auto original = tables();
    ASSERT_TRUE(run(TLookupAction::Preview).ok());
    ASSERT_TRUE(run(TLookupAction::Adjust).ok());
    ASSERT_FALSE(sameCurves(tables(), original));

    sim().clearLog();
    refuse(94, 6);
    refuse(94, 16);
    const TLookupOutcome o = run(TLookupAction::ReturnToBackup);
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::Restart);
    EXPECT_EQ(o.written, TLookupOutcome::Written::Whole);
    EXPECT_TRUE(o.slotRestored);
    ASSERT_FALSE(valuesWrittenTo(87).empty());
    EXPECT_EQ(valuesWrittenTo(87).back(), 3) << "the slot read before, not a fixed one";
    EXPECT_EQ(word(87), 3);
    EXPECT_TRUE(sameCurves(tables(), original)) << "the former table is back";
    ASSERT_EQ(ui.texts().size(), 1);
    // The box says what the operation's texts say, and no more than they do.
    EXPECT_EQ(box(), texts({182, 182, 183}));
    EXPECT_TRUE(doc->CanReturnToBackup()) << "the backup stays for another try";
    EXPECT_TRUE(pollingGoesOn());
}

TEST_F(Operations, ReturnToBackupWritesTheBackupTableAndRestarts)
{
    start();
    const auto original = tables();
    ASSERT_TRUE(run(TLookupAction::Preview).ok());
    ASSERT_TRUE(run(TLookupAction::Adjust).ok());
    sim().clearLog();
    const TLookupOutcome o = run(TLookupAction::ReturnToBackup);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    EXPECT_TRUE(ui.texts().isEmpty());
    EXPECT_TRUE(sameCurves(tables(), original)) << "the former table is back";
    EXPECT_EQ(valuesWrittenTo(94), std::vector<int>{1});
    EXPECT_EQ(valuesWrittenTo(87).back(), 2);
}

TEST_F(Operations, MakeBackupStoresTheTableReadOnlyOnceAndNothingFromASilentInstrument)
{
    start();
    sim::Fault silent;
    silent.kind = sim::FaultKind::silence;
    silent.times = -1;
    silent.onlyAddress = kAddress;
    silent.onlyRegister = reg(57);
    silent.onlyFunction = 3;
    sim().injectFault(silent);
    TLookupOutcome o = run(TLookupAction::MakeBackup);
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::ReadTable);
    EXPECT_FALSE(QFileInfo::exists(doc->BackupFile()));
    EXPECT_EQ(box(), texts({173, 174}));
    sim().clearFaults();

    ui.clear();
    o = run(TLookupAction::MakeBackup);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    ASSERT_TRUE(doc->CanReturnToBackup());
    LUT stored;
    stored.readFromIni(doc->BackupFile(), enumDeviceType::Vireo4);
    EXPECT_EQ(stored.getFlowTicksC000().at(100).value, double(int16_t(curve(57)[100])));
    EXPECT_EQ(tableWrites(), 0);

    const QByteArray backup = devicetest::readAll(doc->BackupFile());
    sim().setRegister(kAddress, uint16_t(reg(57) + 100), 4321);
    ASSERT_TRUE(run(TLookupAction::MakeBackup).ok());
    EXPECT_EQ(devicetest::readAll(doc->BackupFile()), backup) << "an existing backup is never touched";
}

} // namespace

namespace {

// The document takes the instrument's header on the bus; a header that cannot be read opens and
// makes nothing.
TEST_F(Operations, OpeningForAListedInstrumentReadsItsHeaderOnTheBus)
{
    start();
    auto open = [this](TDocLookupVonHand& target) {
        QObject context;
        bool ended = false, read = true;
        QString failure;
        EXPECT_TRUE(target.OpenForDevice(comm.get(), kSerial, &context, [&](bool r, const QString& f) {
            read = r;
            failure = f;
            ended = true;
        }));
        EXPECT_TRUE(waitUntil([&] { return ended; }));
        return std::make_pair(read, failure);
    };
    TDocLookupVonHand fresh;
    fresh.SetSettings({10, 100, 6});
    QFile::remove(doc->GetFile());
    refuse(34, 3, 1);
    auto [read, failure] = open(fresh);
    EXPECT_FALSE(read);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(ui.texts().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(doc->GetFile())) << "nothing is made for a header that was not read";

    std::tie(read, failure) = open(fresh);
    EXPECT_FALSE(read) << "a new instrument gets the default list";
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_EQ(fresh.GetPropertyByName("SerialNumber").toInt(), kSerial.toInt());
    EXPECT_EQ(fresh.GetPropertyText("Media"), QStringLiteral("Ar"));
    EXPECT_FLOAT_EQ(fresh.getRange(), 50.0f);
    EXPECT_TRUE(QFileInfo::exists(fresh.GetFile()));
}

} // namespace

namespace {

// The Ostra series: the preview reads the image and writes nothing; the adjustment writes the image
// back without a restart; an image write the instrument refuses leaves its tables as they were.
TEST_F(Operations, AnOstraInstrumentIsPreviewedAndAdjustedThroughItsImage)
{
    startOstra();
    const std::vector<uint8_t> factory = ostra->simulator().image();
    TLookupOutcome o = run(TLookupAction::Preview);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    EXPECT_EQ(o.deviceType, enumDeviceType::Ostra2);
    EXPECT_EQ(ostraImageWrites(), 0);
    EXPECT_TRUE(doc->CanReturnToBackup());

    ostra->inject(sim::OstraFaultKind::refuseData, 1, "WEEPROM");
    o = run(TLookupAction::Adjust);
    EXPECT_EQ(o.failedStep, TLookupOutcome::Step::Upload);
    EXPECT_EQ(ostra->simulator().image(), factory) << "a refused image write keeps the tables";
    EXPECT_EQ(ui.texts(), QStringList{texts({178, 179})});
    EXPECT_TRUE(doc->CanUndo()) << "the table read before the upload is recorded whatever the upload's outcome";

    ui.clear();
    // An Ostra adjustment leaves a list with unsaved changes unsaved.
    doc->DeleteElement(1, false);
    const QByteArray saved = devicetest::readAll(doc->GetFile());
    o = run(TLookupAction::Adjust);
    ASSERT_TRUE(o.ok()) << o.failureText.toStdString();
    EXPECT_TRUE(ui.texts().isEmpty());
    EXPECT_TRUE(doc->IsModified()) << "the list was saved by the adjustment";
    // the list part of the file, before the tables the adjustment records in it
    auto listPart = [](const QByteArray& file) { return file.left(file.indexOf("[LOOKUP")); };
    EXPECT_EQ(listPart(devicetest::readAll(doc->GetFile())), listPart(saved));
    EXPECT_NE(ostra->simulator().image(), factory) << "the adjusted tables are in the image";
    EXPECT_EQ(o.written, TLookupOutcome::Written::Whole);
    EXPECT_TRUE(doc->CanUndo());
}

} // namespace
