// The channel document without an instrument on the line: its log file (header and data lines,
// where it lives, what renumbering may delete), its channel block in the project file, its signal
// list, and a channel whose instrument is not listed.

#include "ChannelFixture.h"
#include "PendingMessages.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"

#include <QDir>
#include <QFileInfo>

using namespace channeltest;

namespace {

// No instrument is ever added here, so samples are built by hand and passed to EvaluateSigActions
// and AddLoggedValue in the order the engine uses. The file tests work in the test folder, and the
// block tests go through text streams in memory.
class Channel : public ::testing::Test
{
protected:
    Channel()
    {
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        project.SetFile(folder.path() + QStringLiteral("run.tprj"));
        project.AddView(&projectView);
    }
    // The device list is a single instance that would outlive the test. The destructor's body runs
    // before the members are destroyed, so the list goes while the folder, the clock and the
    // scripted boxes still exist.
    ~Channel() override { CDeviceContainer::destroyInstance(); }

    // A channel of the project with these signals and rules, numbered as the project numbers it.
    std::unique_ptr<TDocDataLogger> channel(const QStringList &signalNames, const TSigActions &rules = {},
                                            int index = 0, const QString &serial = QStringLiteral("40012345"))
    {
        // The channel is left switched off, unlike the one from the shared helper. The index
        // counts from 0 while log file names count from 1, so index 2 belongs to CH3.log.
        auto c = std::make_unique<TDocDataLogger>(&project, serial);
        c->SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, index);
        for (const QString &name : signalNames)
            c->AddSignalByName(name);
        for (const TSigAction &r : rules)
            c->AddSigAction(r);
        return c;
    }

    testsupport::TestProgramFolder folder;
    // The order of these members matters: the scoped objects below hold pointers to the clock and
    // the boxes. Members are destroyed in reverse order, so the pointers are withdrawn before
    // their targets disappear.
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    ProjectDoc project;
    RecordingView projectView;
};

// A column exists for each signal and each rule, whether or not a sample has something for it.
// With 2.5 the first rule gives "1", with 0.5 it gives "0", and without FlowIst its cell is empty.
// Rules 2 and 3 keep an empty cell throughout, so the columns stay aligned.
TEST_F(Channel, HeaderAndDataLinesKeepEveryColumn)
{
    // Rule 1 tests FlowIst, rule 2 is inactive, rule 3 tests a signal the channel does not log.
    const TSigActions rules = {makeRule("FlowIst", ">", "1", true), makeRule("FlowIst", "<", "1", false),
                               makeRule("Druck", "=", "0", true)};
    struct Case {
        const char *name;
        QChar decimal;
        QStringList values; // FlowIst, Temperatur; a null text: no value in the sample
        QByteArray line;    // after the time stamp and its tab
    };
    const Case cases[] = {
        {"both values", '.', {"2.5", "21.25"}, "2.5\t 21.25\t 1\t \t \t \r\n"},
        {"temperature missing", '.', {"0.5", QString()}, "0.5\t \t 0\t \t \t \r\n"},
        {"flow missing", ',', {QString(), "20,5"}, "\t 20,5\t \t \t \t \r\n"},
        {"nothing", ',', {QString(), QString()}, "\t \t \t \t \t \r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The decimal and the thousands sign are swapped together, so that they never coincide.
        // The time stamp follows the decimal sign, while the signal values are texts and go into
        // the file as they are.
        platform::ScopedFormatSettings format(c.decimal, c.decimal == '.' ? ',' : '.');
        auto ch = channel({"Temperatur", "FlowIst"}, rules);
        ch->CreateLogFile();
        TDataLogValue sample;
        sample.SetX(platform::encodeDateTime(QDate(2024, 3, 1), QTime(6, 0)));
        // A null text stands for a signal that is not set at all, which differs from setting it to
        // an empty text.
        if (!c.values[0].isNull())
            sample.SetY("FlowIst", c.values[0]);
        if (!c.values[1].isNull())
            sample.SetY("Temperatur", c.values[1]);
        ch->EvaluateSigActions(sample);
        EXPECT_FALSE(sample.GetValues().contains("xActionNo2")) << "an inactive rule gives no result";
        EXPECT_FALSE(sample.GetValues().contains("xActionNo3")) << "a rule on a signal not logged gives none";
        ch->AddLoggedValue(sample, true);
        // Date values count days from 30 December 1899. 1 March 2024 is day 45352 and six o'clock
        // is a quarter of a day, so the stamp reads 45352.25, or 45352,25 with a decimal comma.
        const QByteArray stamp = QByteArray("45352") + char(c.decimal.unicode()) + "25\t";
        EXPECT_EQ(fileBytes(ch->GetLogFileName()),
                  "DateTime\tFlowIst\t Temperatur\t Alarm1\t Alarm2\t Alarm3\t \r\n" + stamp + c.line);
        EXPECT_EQ(ch->GetValueCount(), 1);
    }
    EXPECT_EQ(ui.count(), 0);
}

// Twelve rules reach two-digit numbers, where sorting the result names as text would put
// xActionNo10 before xActionNo2. With 6.5, rules 1 to 6 give "0" and rules 7 to 12 give "1", so a
// wrong order would also show in the data line.
TEST_F(Channel, TwelveRulesListTheirResultsInNumberOrder)
{
    TSigActions rules;
    for (int k = 1; k <= 12; ++k)
        rules << makeRule("FlowIst", "<", QString::number(k), true); // rule k: 6.5 < k
    auto ch = channel({"FlowIst"}, rules);
    ch->CreateLogFile();
    TDataLogValue sample;
    sample.SetY("FlowIst", "6.5");
    ch->EvaluateSigActions(sample);
    ch->AddLoggedValue(sample, true);
    const QList<QByteArray> lines = fileBytes(ch->GetLogFileName()).split('\n');
    ASSERT_GE(lines.size(), 2);
    QByteArray header = "DateTime\tFlowIst\t ";
    // No time is set on the sample, so its stamp is written as a plain 0.
    QByteArray data = "0\t6.5\t ";
    for (int k = 1; k <= 12; ++k) {
        header += "Alarm" + QByteArray::number(k) + "\t ";
        data += (k > 6 ? "1" : "0") + QByteArray("\t ");
    }
    EXPECT_EQ(lines[0], header + "\r");
    EXPECT_EQ(lines[1], data + "\r");
}

TEST_F(Channel, LogFileLivesInAFolderNamedAfterItsProject)
{
    auto ch = channel({"FlowIst"}, {}, 2);
    EXPECT_EQ(ch->GetLogFileName(), folder.path() + "run/CH3.log");
    ch->CreateLogFile();
    EXPECT_TRUE(QFileInfo::exists(folder.path() + "run/CH3.log"));

    ProjectDoc other;
    other.SetFile(folder.path() + "other.tprj");
    // Same serial and same index as the first channel, so the project's file name is the one thing
    // that can keep the two log files apart.
    TDocDataLogger second(&other, "40012345");
    second.SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, 2);
    EXPECT_NE(second.GetLogFileName(), ch->GetLogFileName()) << "two projects never share a log file";

    // A project without a file keeps its logs below the folder it would be saved in.
    ProjectDoc unnamed;
    // No index is set here, and the name ends in CH1: a new channel starts at index 0.
    TDocDataLogger third(&unnamed, "40012345");
    EXPECT_TRUE(third.GetLogFileName().startsWith(unnamed.GetPropertyText("DefaultFilePath")));
    EXPECT_TRUE(third.GetLogFileName().endsWith("/default/CH1.log"));
}

TEST_F(Channel, ALogFolderNeverLeavesTheProjectsFolder)
{
    struct Case {
        QString projectFile; // below the test folder
        QString logFile;     // below the test folder
    };
    // The log folder is the project's file name without its ending. For "..tprj" and "...tprj"
    // that leaves "." and "..", which would mean the project's own folder and its parent, so
    // "default" takes their place.
    const Case cases[] = {
        {"run.tprj", "run/CH1.log"},    {"a/b/run.tprj", "a/b/run/CH1.log"}, {"..tprj", "default/CH1.log"},
        {"...tprj", "default/CH1.log"}, {"x/../run.tprj", "run/CH1.log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projectFile.toStdString());
        ProjectDoc p;
        p.SetFile(folder.path() + c.projectFile);
        TDocDataLogger ch(&p, "40012345");
        // Both sides are cleaned, because a project path such as "x/../run.tprj" may keep its dots
        // in the log file's name and still mean the same file.
        EXPECT_EQ(QDir::cleanPath(ch.GetLogFileName()), QDir::cleanPath(folder.path() + c.logFile));
    }
}

// Taking over a number means taking over its log file name, and a file already there is deleted
// only if a channel of this run created it. The foreign file is tried first, before any channel in
// this test has written under that name.
TEST_F(Channel, RenumberingDeletesOnlyALogThisRunWrote)
{
    const QString logFolder = folder.path() + "run/";
    QDir().mkpath(logFolder);
    struct Case {
        const char *name;
        bool writtenThisRun; // a channel of this run made the file
        bool kept;
    };
    const Case cases[] = {
        {"a file someone else put there", false, true},
        {"a log of this run", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = logFolder + "CH2.log";
        QFile::remove(target);
        if (c.writtenThisRun) {
            // This channel is destroyed at the end of the block while its file stays. The
            // knowledge that this run wrote the file must therefore outlast the channel that wrote
            // it.
            auto earlier = channel({"FlowIst"}, {}, 1);
            earlier->CreateLogFile();
        } else {
            ASSERT_TRUE(platform::writeLatin1Text(target, "keep me\n"));
        }
        ASSERT_TRUE(QFileInfo::exists(target));
        // Starts at index 4, so that setting index 1 is a real change of number, from CH5.log to
        // CH2.log.
        auto renumbered = channel({"FlowIst"}, {}, 4);
        renumbered->SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, 1);
        EXPECT_EQ(QFileInfo::exists(target), c.kept);
        EXPECT_EQ(renumbered->GetLogFileName(), target);
    }
}

TEST_F(Channel, ALogFileThatCannotBeWrittenIsReportedOnceAndTheSamplesStay)
{
    auto ch = channel({"FlowIst"});
    // A folder where the log file should be: nothing can be opened under that name.
    QDir().mkpath(ch->GetLogFileName());
    ch->CreateLogFile();
    for (int i = 0; i < 3; ++i) {
        TDataLogValue sample;
        sample.SetY("FlowIst", QString::number(i));
        ch->AddLoggedValue(sample, true);
    }
    // The values are also kept in memory, so a file that cannot be opened costs no sample. The
    // failed creation and the three failed lines together lead to one notice.
    EXPECT_EQ(ch->GetValueCount(), 3);
    testsupport::showPendingMessages();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.texts().at(0).contains(QDir::toNativeSeparators(ch->GetLogFileName())));
}

// The block is compared character by character, read into a second channel, written again and
// compared once more. This fixes the format of the project file: a changed space, tab or order of
// lines fails here even if the reader would still accept it.
TEST_F(Channel, ChannelBlockRoundTrip)
{
    // Temperatur is added first but FlowIst is written first, since the signals are kept sorted.
    // The default rule shows that an empty, inactive rule still takes its own line, which keeps
    // the numbers of later rules in place.
    auto ch = channel({"Temperatur", "FlowIst"}, {makeRule("FlowIst", ">", "2.5", true), TSigAction()}, 1);
    ch->SetProperty(TDocDataLogger::PROP_VIEW_MODE, 2);
    ch->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    TSignalSetup *flow = ch->FindSignal("FlowIst");
    ASSERT_NE(flow, nullptr);
    flow->Bezeichner = "Fluss";
    flow->Colour = 255;
    flow->Visible = true;
    flow->SetScaleYMin(-1.5);
    flow->SetScaleYMax(200);
    flow->SetScaleYUnit("ln/min");
    ch->GetScriptLines() << "STEP 10"
                         << "RAMP 10, 5";
    ch->GetProgram() << 1.0f << 2.0f;

    QString text;
    {
        QTextStream out(&text);
        ch->Write(out);
    }
    // The exponent form of the project file: ten significant digits, no leading zeros in the exponent.
    const QString scaleMin = QStringLiteral("-1.500000000E+0");
    const QString scaleMax = QStringLiteral("2.000000000E+2");
    const QString zero = QStringLiteral("0.000000000E+0");
    EXPECT_EQ(text, " ChannelIndex\t:1\n ChannelOnOff\t:1\n ChannelView\t\t:2\n SigCount\t:2\n"
                    " SignalName\t:FlowIst\n  Signal Farbe\t:255\n  Sichtbar\t:1\n  Bezeichner\t:Fluss\n"
                    "  ScaleYMin\t:" +
                        scaleMin + "\n  ScaleYMax\t:" + scaleMax +
                        "\n  ScaleYUnit\t:ln/min\n"
                        " SignalName\t:Temperatur\n  Signal Farbe\t:536870911\n  Sichtbar\t:0\n  Bezeichner\t:\n"
                        "  ScaleYMin\t:" +
                        zero + "\n  ScaleYMax\t:" + zero +
                        "\n  ScaleYUnit\t:None\n"
                        " Action  \t:FlowIst:>::2.5:1:0:\n Action  \t::::1:0:0:\n"
                        " ScriptWalkerCount\t:2\n\tSTEP 10\n\tRAMP 10, 5\n");

    // The block gives a count for its signals and its script lines but none for its Action lines.
    // The reader asks the project for that number, so it must be set before Read.
    project.columns = 2;
    TDocDataLogger back(&project, "40012345");
    QTextStream in(&text, QIODevice::ReadOnly);
    back.Read(in);
    ASSERT_EQ(back.GetSignalCount(), 2);
    const TSignalSetup *f = back.FindSignal("FlowIst");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Bezeichner, "Fluss");
    EXPECT_EQ(f->Colour, 255);
    EXPECT_TRUE(f->Visible);
    EXPECT_EQ(f->GetScaleYMin(), -1.5);
    EXPECT_EQ(f->GetScaleYMax(), 200);
    EXPECT_EQ(f->ChannelIndex, "0") << "the index is not kept in the file";
    EXPECT_EQ(back.FindSignal("Temperatur")->Colour, TSignalSetup::NoColour);
    ASSERT_EQ(back.GetSigActions().size(), 2);
    EXPECT_EQ(back.GetSigActions()[0].GetReference(), "2.5");
    EXPECT_TRUE(back.GetSigActions()[0].IsActive());
    EXPECT_EQ(back.GetScriptLines(), (QStringList{"STEP 10", "RAMP 10, 5"}));
    EXPECT_TRUE(back.GetProgram().isEmpty()) << "the program is computed again, never read";
    EXPECT_EQ(back.GetPropertyByName("ViewMode").toInt(), 2);
    EXPECT_TRUE(back.GetPropertyByName("ChannelOnOff").toBool());

    QString again;
    {
        QTextStream out(&again);
        // Read does not take the index from the block, so the second channel is still at 0.
        // Without this the rewritten text would start with a different ChannelIndex and could not
        // match.
        back.SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, 1);
        back.Write(out);
    }
    EXPECT_EQ(again, text);

    // A block whose exponents carry leading zeros reads the same.
    QString padded = text;
    padded.replace(QStringLiteral("E+2\n"), QStringLiteral("E+0002\n"));
    padded.replace(QStringLiteral("E+0\n"), QStringLiteral("E+0000\n"));
    // Makes sure the replacements found something to change; otherwise the rest would only read
    // the same text again. The first replacement ends in "0002", so the second one does not touch
    // it.
    ASSERT_NE(padded, text);
    TDocDataLogger fromPadded(&project, "40012345");
    QTextStream paddedIn(&padded, QIODevice::ReadOnly);
    fromPadded.Read(paddedIn);
    ASSERT_NE(fromPadded.FindSignal("FlowIst"), nullptr);
    EXPECT_EQ(fromPadded.FindSignal("FlowIst")->GetScaleYMin(), -1.5);
    EXPECT_EQ(fromPadded.FindSignal("FlowIst")->GetScaleYMax(), 200);
    EXPECT_EQ(ui.count(), 0);
}

// One leading tab marks a script line and is taken off; the rest is kept as it stands. A colon
// separates key and value in other lines of the block but is plain text here, a further tab
// survives, and a line with nothing after its tab comes back empty.
TEST_F(Channel, ScriptLinesComeBackWholeWithTheirColonsAndTabs)
{
    QString text = " ChannelIndex\t:0\n ChannelOnOff\t:0\n ChannelView\t\t:0\n SigCount\t:0\n"
                   " ScriptWalkerCount\t:3\n\tWAIT 5 ; hold: 5 s\n\tnote:\tSTEP 3\n\t\n";
    TDocDataLogger ch(&project, "1");
    QTextStream in(&text, QIODevice::ReadOnly);
    ch.Read(in);
    EXPECT_EQ(ch.GetScriptLines(), (QStringList{"WAIT 5 ; hold: 5 s", "note:\tSTEP 3", ""}));
}

// A block that promises more than it holds, or whose lines are not the ones the writer writes, is
// refused with the line where the reader found it; the channel keeps what it had.
TEST_F(Channel, ABlockThatDoesNotMatchItsCountsIsRefusedNamingTheLine)
{
    const QString head = " ChannelIndex\t:0\n ChannelOnOff\t:1\n ChannelView\t\t:0\n";
    struct Case {
        const char *name;
        QString text;
        QString expected; // what the reader looked for
        int line;
    };
    const Case cases[] = {
        {"signals promised, one there", head + " SigCount\t:5\n SignalName\t:FlowIst\n", "Signal Farbe", 6},
        {"a huge script count", head + " SigCount\t:0\n ScriptWalkerCount\t:2000000000\n\tSTEP 1\n",
         "ScriptWalkerCount", 5},
        {"nothing after the index", " ChannelIndex\t:0\n", "ChannelOnOff", 2},
        {"a script line without its tab", head + " SigCount\t:0\n ScriptWalkerCount\t:1\nSTEP 1\n", "ScriptWalker", 6},
        {"another key where the count stands", head + " SignalName\t:FlowIst\n", "SigCount", 4},
        {"a count that is no number", head + " SigCount\t:two\n", "SigCount", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDocDataLogger ch(&project, "1");
        // Gives the channel something to lose. Read must check the whole block before it takes
        // anything over, or a failure halfway would leave a mix of old and new contents.
        ch.AddSignalByName("old");
        ch.GetScriptLines() << "STEP 9";
        // A copy is needed, because a text stream takes a pointer to a string it may change and
        // the cases are constant.
        QString text = c.text;
        QTextStream in(&text, QIODevice::ReadOnly);
        try {
            ch.Read(in);
            ADD_FAILURE() << "read without a word";
        } catch (const CExceptions &e) {
            const QString message = e.first().getMessage();
            EXPECT_TRUE(message.contains("\"" + c.expected + "\"") || message.contains(c.expected))
                << message.toStdString();
            EXPECT_TRUE(message.contains(SLanguageManager::getText(1141).arg(c.line)) ||
                        message.contains(SLanguageManager::getText(1142).arg(c.expected).arg(c.line)))
                << message.toStdString();
        }
        ASSERT_EQ(ch.GetSignalCount(), 1);
        EXPECT_EQ(ch.GetSignal(0)->SignalName, "old");
        EXPECT_EQ(ch.GetScriptLines(), QStringList{"STEP 9"});
    }
}

// The order goes by character code and so respects case: "B" is 66, "F" is 70 and "b" is 98. An
// index below or beyond the list gives a null pointer.
TEST_F(Channel, SignalList)
{
    auto ch = channel({"b", "FlowSoll", "B"});
    EXPECT_EQ(ch->GetSignal(0)->SignalName, "B");
    EXPECT_EQ(ch->GetSignal(1)->SignalName, "FlowSoll");
    EXPECT_EQ(ch->GetSignal(2)->SignalName, "b");
    EXPECT_EQ(ch->GetSignal(3), nullptr);
    EXPECT_EQ(ch->GetSignal(-1), nullptr);
    EXPECT_EQ(ch->GetSignal(0)->Colour, TSignalSetup::NoColour);

    TSignalSetup second("0", "FlowSoll", "zweiter", 7, true);
    // A second signal of the same name is accepted, but the pointer returned belongs to the first
    // entry of that name. Changes made through it would not reach the signal just added.
    const TSignalSetup *stored = ch->AddSignal(second);
    EXPECT_EQ(ch->GetSignalCount(), 4);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Bezeichner, "") << "the first entry of the name";

    ch->AddSigAction(makeRule("FlowSoll", "=", "1", true));
    ch->AddSigAction(makeRule("b", "=", "1", true));
    // Removes one of the two entries, leaving three signals. The rule on that name is switched off
    // although an entry of the name remains, while the rule on "b" stays active. The rule itself
    // is kept, so the numbers of the rules do not shift.
    ch->DeleteSignal("FlowSoll");
    EXPECT_EQ(ch->GetSignalCount(), 3);
    EXPECT_TRUE(ch->HasSignal("FlowSoll"));
    EXPECT_FALSE(ch->GetSigActions()[0].IsActive());
    EXPECT_TRUE(ch->GetSigActions()[1].IsActive());
}

TEST_F(Channel, SerialNumberMarksModifiedOnlyWhenItChanges)
{
    auto ch = channel({});
    // Clears the mark left by setting up the channel, so that the checks see just the effect of
    // the serial number.
    ch->SetModified(false);
    ch->SetPropertyByName("SerialNumber", "40012345");
    EXPECT_FALSE(ch->IsModified());
    ch->SetPropertyByName("SerialNumber", "40099999");
    EXPECT_TRUE(ch->IsModified());
    EXPECT_EQ(ch->GetPropertyText("SerialNumber"), "40099999");
    EXPECT_EQ(ch->GetPropertyText("Description"), "Datalogger");
}

TEST_F(Channel, AnUnlistedInstrumentSwitchesTheChannelOffWithOneMessage)
{
    auto ch = channel({"FlowIst", "Temperatur"}, {makeRule("FlowIst", ">", "1", true)});
    ch->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    ch->CreateLogFile();
    // The first pass finds no instrument of that serial in the list, switches the channel off and
    // leaves one notice. The next two find the channel already off and add neither a message nor a
    // sample.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ch->ReadLoggedValue()) << i;
    EXPECT_EQ(ch->GetState(), CHANNEL_STATE_READ_FAILED);
    EXPECT_FALSE(ch->GetPropertyByName("ChannelOnOff").toBool());
    EXPECT_EQ(projectView.count(WM_DOC_CHANGED), 1);
    testsupport::showPendingMessages();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.texts().at(0), SLanguageManager::getText(142) + "40012345" + SLanguageManager::getText(143) + "\n" +
                                    SLanguageManager::getText(144));
    EXPECT_EQ(ui.messageBoxes().at(0).caption, SLanguageManager::getText(145));
    // No sample: neither one without values nor the empty ones of a switched-off channel.
    EXPECT_EQ(ch->GetValueCount(), 0);
    const QList<QByteArray> lines = fileBytes(ch->GetLogFileName()).split('\n');
    ASSERT_EQ(lines.size(), 2) << "the header line alone";

    // Another instrument for the channel reads again.
    ch->AssignInstrument("40054321");
    EXPECT_EQ(ch->GetState(), CHANNEL_STATE_READING);
    EXPECT_EQ(ch->GetValueCount(), 0);
}

TEST_F(Channel, ARuleOnAValueThatIsNoNumberIsReportedOncePerRun)
{
    // A reference that is no number counts as 0, so the first rule still gives a result. The
    // second rule shows that a bad reference does not stop the rules after it.
    auto ch = channel({"FlowIst"}, {makeRule("FlowIst", ">", "abc", true), makeRule("FlowIst", ">", "1", true)});
    for (int run = 0; run < 2; ++run) {
        // ClearValues starts a new run and allows the notice again. Two runs of four samples judge
        // the bad rule eight times but give two notices, and the notice names the rule by its
        // number counted from 1.
        ch->ClearValues();
        for (int i = 0; i < 4; ++i) {
            TDataLogValue sample;
            sample.SetY("FlowIst", "2");
            ch->EvaluateSigActions(sample);
            EXPECT_EQ(sample.GetValueOrZero("xActionNo1"), "1"); // 2 > 0
            EXPECT_EQ(sample.GetValueOrZero("xActionNo2"), "1");
        }
    }
    testsupport::showPendingMessages();
    ASSERT_EQ(ui.count(), 2) << "one notice per run, not one per sample";
    EXPECT_EQ(ui.texts().at(0), SLanguageManager::getText(1138).arg(1).arg("40012345"));
}

} // namespace
