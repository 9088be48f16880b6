// The correction process window, headless, driving its action on a simulated instrument: the bar
// runs and the window refuses to close while the step runs; a preview stays open with its charts;
// an adjustment shows its completion box without holding the bus and closes; a failing step shows
// the failure instead of the completion; and the window tells its end once, on every path.

#include "LookupLine.h"

#include "OpenBoxUi.h"
#include "TFormProcess.h"
#include "TLutKorrekturHand.h"

#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QValueAxis>

#include <QDir>
#include <QThread>

#include <atomic>

using namespace lookuptest;

namespace {

class ProcessWindow : public LookupLine
{
protected:
    // A job that keeps the bus busy until released, so that the window's step waits behind it.
    void occupyBus()
    {
        busBusy = true;
        comm->submit(
            [this] {
                while (busBusy)
                    QThread::msleep(2);
            },
            nullptr, [](const TBusOutcome&) {});
    }

    std::atomic<bool> busBusy{false};
};

TEST_F(ProcessWindow, APreviewRunsWithTheBarMovingRefusesToCloseAndStaysOpenWithItsCharts)
{
    start();
    TFormProcess form(doc.get(), comm.get());
    QSignalSpy ended(&form, &TFormProcess::actionEnded);
    occupyBus();
    ASSERT_TRUE(form.StartPreview());
    form.show();
    EXPECT_EQ(form.GetState(), TFormProcess::State::Running);
    EXPECT_FALSE(form.StartAdjust()) << "one action at a time";
    // the window stays responsive: its bar moves while the step waits
    ASSERT_TRUE(waitUntil([&] { return form.ProgressPosition() >= 3; }));
    form.close();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible()) << "closing is refused while the step runs";
    EXPECT_EQ(ended.count(), 0);

    busBusy = false;
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(form.GetState(), TFormProcess::State::Done);
    EXPECT_EQ(form.PgBLoad->value(), 100);
    EXPECT_TRUE(form.isVisible()) << "a preview stays open";
    EXPECT_TRUE(ui.texts().isEmpty()) << "a preview shows no completion box";
    // the before and after curves and their deviation are drawn, the axis widened to the deviation
    EXPECT_EQ(form.Series2->count(), form.Series1->count());
    EXPECT_GT(form.Series2->count(), 100);
    EXPECT_LT(form.Series2->count(), 256) << "the table's end mark is no point";
    ASSERT_GT(form.FastLineSeries1->count(), 0);
    double top = 0;
    for (const QPointF& p : form.FastLineSeries1->points())
        top = qMax(top, p.y());
    EXPECT_NEAR(top, 2.0, 0.5);
    // the axis grows to 1.1 times a deviation beyond its end
    EXPECT_GE(form.DeviationAxis->max(), top);
    EXPECT_LE(form.DeviationAxis->max(), 1.1 * top + 1e-9);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(pollingGoesOn());
}

TEST_F(ProcessWindow, AnAdjustmentShowsItsCompletionWithoutHoldingTheBusThenCloses)
{
    start();
    testsupport::OpenBoxUi boxes;
    platform::ScopedUiService useBoxes(&boxes);
    bool boxOpen = false;
    bool polledWhileOpen = false;
    boxes.mayClose = [&] {
        // the job has ended when the box opens: what the instrument is asked now is the polling
        if (!boxOpen)
            sim().clearLog();
        boxOpen = true;
        polledWhileOpen = polledWhileOpen || !sim().requestLog().empty();
        return polledWhileOpen;
    };
    TFormProcess form(doc.get(), comm.get());
    QSignalSpy ended(&form, &TFormProcess::actionEnded);
    ASSERT_TRUE(form.StartAdjust());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_TRUE(boxOpen);
    EXPECT_TRUE(boxes.closedByTest) << "the instruments were not polled while the box was open";
    ASSERT_EQ(boxes.messageBoxes().size(), 1);
    EXPECT_EQ(boxes.messageBoxes()[0].text, text(131));
    EXPECT_EQ(boxes.messageBoxes()[0].caption, text(5));
    EXPECT_EQ(form.GetState(), TFormProcess::State::Done);
    EXPECT_FALSE(form.isVisible()) << "the window closes after an adjustment";
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(doc->CanUndo());
}

// An adjustment that left a measured line out names it before its completion box.
TEST_F(ProcessWindow, AnAdjustmentTellsALineLeftOutBeforeItsCompletion)
{
    start();
    const QString line = addLineOffTheZero();
    TFormProcess form(doc.get(), comm.get());
    QSignalSpy ended(&form, &TFormProcess::actionEnded);
    ASSERT_TRUE(form.StartAdjust());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(form.GetState(), TFormProcess::State::Done) << form.Outcome().failureText.toStdString();
    EXPECT_EQ(ui.texts(), (QStringList{text(1230).arg(line), text(131)}));
    EXPECT_EQ(form.Outcome().written, TLookupOutcome::Written::Whole);
}

TEST_F(ProcessWindow, AFailingStepShowsTheFailureNeverTheCompletion)
{
    const struct {
        const char* name;
        TLookupAction action;
        std::function<void(ProcessWindow&)> fault;
        std::vector<int> texts;
        bool staysOpen;
    } cases[] = {
        {"adjust refused", TLookupAction::Adjust, [](ProcessWindow& t) { t.refuse(57, 3); }, {178, 179}, false},
        {"preview refused", TLookupAction::Preview, [](ProcessWindow& t) { t.refuse(57, 3); }, {173, 174}, true},
        {"undo without table", TLookupAction::Undo, [](ProcessWindow&) {}, {185, 181}, false},
        {"return without backup", TLookupAction::ReturnToBackup, [](ProcessWindow&) {}, {180, 174}, false},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clearFaults();
        ui.clear();
        c.fault(*this);
        TFormProcess form(doc.get(), comm.get());
        QSignalSpy ended(&form, &TFormProcess::actionEnded);
        bool started = false;
        switch (c.action) {
        case TLookupAction::Adjust: started = form.StartAdjust(); break;
        case TLookupAction::Preview: started = form.StartPreview(); break;
        case TLookupAction::Undo: started = form.StartUndo(); break;
        default: started = form.StartReturnToBackup(); break;
        }
        ASSERT_TRUE(started);
        form.show();
        ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
        EXPECT_EQ(form.GetState(), TFormProcess::State::Failed);
        ASSERT_EQ(ui.texts().size(), 1) << ui.texts().join('|').toStdString();
        // the operation's own texts, one a line, and no reason after them
        QStringList box;
        for (int n : c.texts)
            box << text(n);
        EXPECT_EQ(ui.texts()[0], box.join(QLatin1Char('\n')));
        EXPECT_EQ(form.isVisible(), c.staysOpen);
        EXPECT_FALSE(form.Outcome().ok());
    }
    sim().clearFaults();
    EXPECT_TRUE(pollingGoesOn());
}

TEST_F(ProcessWindow, AListThatCannotBeSavedIsReportedAndTheWindowDoesNotWait)
{
    start();
    // the list's file is a folder now: the save before the adjustment throws
    QFile::remove(doc->GetFile());
    QDir().mkpath(doc->GetFile());
    doc->SetModified(true);
    TFormProcess form(doc.get(), comm.get());
    QSignalSpy ended(&form, &TFormProcess::actionEnded);
    EXPECT_FALSE(form.StartAdjust());
    EXPECT_EQ(ended.count(), 1) << "the end is told on every path";
    EXPECT_EQ(form.GetState(), TFormProcess::State::Failed);
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts()[0].startsWith(text(1220).section('%', 0, 0))) << ui.texts()[0].toStdString();
    EXPECT_EQ(tableWrites(), 0);
    form.show();
    form.close();
    EXPECT_FALSE(form.isVisible()) << "nothing runs: the window may close";
}

} // namespace

namespace {

// A window that goes while its step runs (the program closes): the document still takes the result
// and is free for the next action.
TEST_F(ProcessWindow, TheDocumentOutlivesAWindowGoneDuringItsStep)
{
    start();
    occupyBus();
    {
        TFormProcess form(doc.get(), comm.get());
        ASSERT_TRUE(form.StartPreview());
    }
    EXPECT_TRUE(doc->IsOperationRunning());
    busBusy = false;
    ASSERT_TRUE(waitUntil([&] { return !doc->IsOperationRunning(); }));
    EXPECT_TRUE(doc->CanReturnToBackup()) << "the preview's read became the backup";
    TFormProcess next(doc.get(), comm.get());
    QSignalSpy ended(&next, &TFormProcess::actionEnded);
    ASSERT_TRUE(next.StartPreview());
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(next.GetState(), TFormProcess::State::Done);
}

// The frame's actions act on the active instrument: a list of another instrument opened in the frame
// is refused, naming both, and nothing is read or written.
TEST_F(ProcessWindow, AListOfAnotherInstrumentIsRefusedBeforeAnyAction)
{
    start();
    TLutKorrekturHand frame(nullptr, comm.get());
    TLookupDeviceInfo active;
    active.active = true;
    active.serial = kSerial;
    active.type = 4;
    active.flowRange = 100.0f;
    active.header = {kSerial.toInt(), QStringLiteral("N2"), 100.0f, 50.0f, QStringLiteral("ln/min")};
    frame.SetDeviceInfo(active);
    auto* other = dynamic_cast<TDocLookupVonHand*>(frame.GetDocument());
    ASSERT_NE(other, nullptr);
    other->SetSettings({10, 100, 6});
    other->SelectDeviceFile(40099999);
    other->OpenForDevice(other->GetFile(), {40099999, QStringLiteral("N2"), 100.0f, 50.0f, QStringLiteral("ln/min")});
    for (TListElement& e : other->GetElementList()) {
        e.SetDUT(e.GetNominal());
        e.SetReference(e.GetNominal() * 1.02f);
    }
    frame.SetButtonsEnabled(TLutKorrektur::BTN_PREVIEW | TLutKorrektur::BTN_PROCESS);
    for (QPushButton* button : {frame.BtnPreview, frame.BtnProcess}) {
        ui.clear();
        sim().clearLog();
        ASSERT_TRUE(button->isEnabled());
        button->click();
        ASSERT_EQ(ui.texts().size(), 1) << ui.texts().join('|').toStdString();
        EXPECT_EQ(ui.texts()[0], text(571).arg(40099999).arg(kSerial.toInt()));
        EXPECT_EQ(requestsTo(56, {3}) + tableWrites(), 0);
    }
}

} // namespace
