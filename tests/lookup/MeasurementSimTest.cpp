// The adjustment tab in the program as it is wired, on Vireo instruments on the simulator's line that
// the main window restores and polls: the modes an active instrument offers, a reference measurement
// (set-point, settling, the readings of both instruments, the error), the hand valve's +-5 % rule,
// the stop button, closing and changing tabs during a measurement, an instrument refusing the
// set-point, a failed reading and a lost port. Every exchange runs on the window's bus; the polling
// rests only while samples are taken and resumes whichever way a measurement ends.

#include "MeasureSim.h"

#include "TDocRefDeviceList.h"
#include "TLineMeasurement.h"
#include "TRefDeviceList.h"
#include "TViewLookupEditProperty.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

using namespace measuretest;

namespace {

TEST_F(MeasureSim, TheActiveInstrumentDecidesWhichModesAreOffered)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    place(kMeter, 7, false, QStringLiteral("10"), QStringLiteral("9.8"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    EXPECT_TRUE(chooser->BtnGasRegler->isEnabled());
    EXPECT_FALSE(chooser->BtnGasMeter->isEnabled());
    EXPECT_TRUE(chooser->ReferenceFrame->IsFrameVisible());
    EXPECT_FALSE(chooser->ReferenceFrame->GroupBoxSollwertVorgbeOstra->isVisibleTo(chooser->ReferenceFrame))
        << "a controller needs no set-point instrument";
    EXPECT_EQ(chooser->ReferenceFrame->GetDocument()->GetFile(),
              chooser->ReferenceFrame->GetDocument()->GetPropertyText("DefaultFilePath") + kDut + "_last.lookup");

    showTab(TLUTBaseFrame::MODE_GAS_METER, kMeter);
    EXPECT_FALSE(chooser->BtnGasRegler->isEnabled());
    EXPECT_TRUE(chooser->BtnGasMeter->isEnabled());
    EXPECT_TRUE(chooser->ModeImages[TLUTBaseFrame::MODE_GAS_CONTROLLER]->isVisibleTo(chooser));
    EXPECT_TRUE(chooser->ReferenceFrame->GroupBoxSollwertVorgbeOstra->isVisibleTo(chooser->ReferenceFrame));
    EXPECT_EQ(chooser->ReferenceFrame->GetDocument()->getRange(), 10.0f);
}

TEST_F(MeasureSim, AReferenceMeasurementSetsTheFlowSettlesAndAveragesBothInstruments)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    place(kRef, 5, false, QStringLiteral("20"), QStringLiteral("10"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    TLutKorrekturReference* frame = chooser->ReferenceFrame;
    TListElement& entry = firstLine(frame, 2, 6, kRef);
    QList<int> countdown;
    QObject::connect(frame->Measurement, &TLineMeasurement::countdown, [&](int s) { countdown << s; });
    bool pausedWhileSampling = false;
    QObject::connect(frame->Measurement, &TLineMeasurement::sampled,
                     [&](int, double, double, double) { pausedWhileSampling = window->comm->isPollingPaused(); });
    line->simulator().clearLog();

    frame->TViewLookupEditor1->BInsert->click();
    EXPECT_TRUE(frame->IsMeasuring());
    EXPECT_EQ(frame->cursor().shape(), Qt::WaitCursor) << "the hourglass while the line is measured";
    EXPECT_FALSE(frame->BtnAlleMessen->isEnabled()) << "nothing else starts meanwhile";
    EXPECT_FALSE(frame->TViewLookupEditor1->BInsert->isEnabled());
    EXPECT_FALSE(frame->TViewLookupEditor1->Button1->isEnabled()) << "the columns' time and samples stay";
    EXPECT_FALSE(chooser->BntHandventil->isEnabled()) << "the mode stays while measuring";
    EXPECT_FALSE(window->pcCtrlChanging()) << "the tab stays while measuring";
    ASSERT_TRUE(idle(frame));

    EXPECT_EQ(countdown, QList<int>({2, 1}));
    EXPECT_EQ(frame->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(frame->testAttribute(Qt::WA_SetCursor)) << "the frame's own cursor again";
    EXPECT_TRUE(pausedWhileSampling) << "the samples are taken with the polling resting";
    EXPECT_GE(writesTo(1, OID_FlowSoll), 1) << "the instrument under test takes the nominal flow";
    EXPECT_EQ(writesTo(5, OID_FlowSoll), 0);
    EXPECT_FLOAT_EQ(busValue(kDut, OID_FlowSoll).toFloat(), 10.0f) << "the set-point stays after a measurement";
    EXPECT_NEAR(entry.GetDUT(), 9.8, 1e-4);
    EXPECT_NEAR(entry.GetReference(), 10.0, 1e-4);
    // The error of a measured line is relative to the reference: 100 - DUT x (100 / Reference).
    EXPECT_NEAR(entry.GetError(), 2.0, 1e-4);
    EXPECT_TRUE(frame->GetDocument()->IsModified());
    EXPECT_TRUE(pollingRuns());
    EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
    EXPECT_TRUE(frame->BtnAlleMessen->isEnabled());
    EXPECT_TRUE(chooser->BntHandventil->isEnabled());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();

    // "more.." again, and its panel holds the rest of the program until it is closed.
    ASSERT_TRUE(frame->TViewLookupEditor1->Button1->isEnabled());
    frame->TViewLookupEditor1->Button1->click();
    EXPECT_TRUE(frame->TViewLookupEditor1->PropertyPanel->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), static_cast<QWidget*>(frame->TViewLookupEditor1->PropertyPanel));
    frame->TViewLookupEditor1->PropertyPanel->close();

    // A reference that reads 0 gives the error 0, in the line and in the file saved.
    setValue(5, OID_FlowIst, QStringLiteral("0"));
    frame->TViewLookupEditor1->BInsert->click();
    ASSERT_TRUE(idle(frame));
    EXPECT_NEAR(entry.GetDUT(), 9.8, 1e-4);
    EXPECT_EQ(entry.GetReference(), 0.0f);
    EXPECT_EQ(entry.GetError(), 0.0f);
    TDocLookup* doc = frame->GetDocument();
    doc->Save();
    TDocLookupVonHand again;
    again.SelectDeviceFile(kDut.toInt());
    ASSERT_TRUE(again.OpenForDevice(again.GetFile(), TLookupDeviceHeader{kDut.toInt(), "N2", 10.0f, 50.0f, "ln/min"}));
    EXPECT_EQ(again.GetElementList().at(0).GetError(), 0.0f);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(MeasureSim, TheHandValveLimitsEachLaterSampleToFivePercentOfTheMeanBeforeIt)
{
    place(kDut, 1, true, QStringLiteral("100"), QStringLiteral("10"));
    start();
    showTab(TLUTBaseFrame::MODE_HAND_VALVE, kDut);
    TLutKorrekturHand* frame = chooser->HandFrame;
    TListElement& entry = firstLine(frame, 0, 25);
    entry.SetError(3.5f);
    // From the 23rd sample on the instrument reads twice the flow.
    QObject::connect(frame->Measurement, &TLineMeasurement::sampled, [&](int n, double, double, double) {
        if (n == 22)
            setValue(1, OID_FlowIst, QStringLiteral("20"));
    });
    frame->TViewLookupEditor1BInsertClick();
    ASSERT_TRUE(idle(frame));

    float sum = 0.0f;
    for (int s = 0; s < 25; ++s) {
        const double read = s < 22 ? 10.0 : 20.0;
        const double limited = s > 20 ? std::min(read, 1.05 * double(sum) / s) : read;
        sum += float(limited);
    }
    EXPECT_NEAR(entry.GetDUT(), sum / 25.0f, 1e-4);
    EXPECT_LT(entry.GetDUT(), 10.25f) << "unlimited it would be 11.2";
    EXPECT_EQ(entry.GetReference(), 0.0f) << "the user types the reference";
    EXPECT_EQ(entry.GetError(), 3.5f) << "the error stays until the reference is typed";
    EXPECT_EQ(frame->Label4->text(), QStringLiteral("Messwerte DUT No: %1")) << "the counter starts afresh";
    EXPECT_TRUE(pollingRuns());
}

// The reference menu of a line's reference cell offers the listed instruments as the reference list's
// own menu does: a blank entry (neither label nor serial number) is no instrument and is left out.
TEST_F(MeasureSim, TheReferenceMenuLeavesOutBlankEntries)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    auto* list = dynamic_cast<TDocRefDeviceList*>(window->RefDeviceListDoc);
    ASSERT_NE(list, nullptr);
    TRefDevice blank;
    blank.Description = QStringLiteral("only a description");
    TRefDevice labelled;
    labelled.Label = QStringLiteral("R1");
    labelled.SerialNumber = kRef;
    TRefDevice numbered;
    numbered.SerialNumber = QStringLiteral("123456");
    for (const TRefDevice& d : {blank, labelled, TRefDevice(), numbered})
        ASSERT_NE(list->AddDevice(d), nullptr);

    TViewLookupEditor* editor = chooser->ReferenceFrame->TViewLookupEditor1;
    const int column = editor->ColumnOf(QStringLiteral("RefInstr"));
    ASSERT_GE(column, 0);
    QMenu* menu = editor->OnContextPopup(column, 1);
    ASSERT_EQ(menu, editor->pmRefDevice);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({t(216), kRef, QStringLiteral("123456")}));

    TRefDeviceList frame;
    frame.SetDocument(list);
    QStringList listMenu;
    for (QAction* a : frame.GetPopupMenu()->actions())
        listMenu << a->text();
    EXPECT_EQ(listMenu, items.mid(1)) << "the same instruments as the reference list's own menu";
}

// A meter under test with no set-point instrument: nothing changes the flow, so the sampling starts at
// once, without a settling countdown and without a set-point written anywhere.
TEST_F(MeasureSim, TheHandValveOnAMeterWithoutSetpointSamplesAtOnce)
{
    place(kMeter, 7, false, QStringLiteral("10"), QStringLiteral("4"));
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    start();
    showTab(TLUTBaseFrame::MODE_HAND_VALVE, kMeter);
    TLutKorrekturHand* frame = chooser->HandFrame;
    ASSERT_TRUE(frame->GroupBoxSollwertVorgbeOstra->isVisibleTo(frame));
    ASSERT_FALSE(frame->CheckBoxSollwertvorgabe->isChecked());
    TListElement& entry = firstLine(frame, 30, 3);
    QList<int> countdown;
    QObject::connect(frame->Measurement, &TLineMeasurement::countdown, [&](int s) { countdown << s; });
    line->simulator().clearLog();
    frame->TViewLookupEditor1->BInsert->click();
    ASSERT_TRUE(idle(frame));
    EXPECT_TRUE(countdown.isEmpty()) << countdown.size() << " countdown steps";
    EXPECT_EQ(writesTo(7, OID_FlowSoll), 0);
    EXPECT_EQ(writesTo(1, OID_FlowSoll), 0);
    EXPECT_NEAR(entry.GetDUT(), 4.0, 1e-4);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_TRUE(pollingRuns());
}

// Stopped with "Stop" or by closing the program, a reference measurement ends; the set-point it gave
// stays in force and the polling resumes.
TEST_F(MeasureSim, StopAndCloseEndTheMeasurementLeaveTheSetpointAndResumeThePolling)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    place(kRef, 5, false, QStringLiteral("20"), QStringLiteral("10"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    TLutKorrekturReference* frame = chooser->ReferenceFrame;
    TListElement& entry = firstLine(frame, 60, 5, kRef);
    entry.SetDUT(1.5f);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int seen = 0;
        auto counted = QObject::connect(frame->Measurement, &TLineMeasurement::countdown, [&](int) { ++seen; });
        frame->BtnAlleMessenClick();
        ASSERT_TRUE(waitUntil([&] { return seen > 0; })) << "no countdown";
        QObject::disconnect(counted);
        EXPECT_FLOAT_EQ(busValue(kDut, OID_FlowSoll).toFloat(), 10.0f) << "the nominal flow runs";
        ui.clear();
        if (attempt == 0) {
            EXPECT_TRUE(frame->TViewLookupEditor1->BDel->isEnabled());
            frame->TViewLookupEditor1->BDel->click();
        } else {
            EXPECT_FALSE(window->OnCloseQuery()) << "the program does not close under a measurement";
            EXPECT_EQ(ui.texts(), QStringList({t(1244)}));
        }
        ASSERT_TRUE(idle(frame));
        EXPECT_FLOAT_EQ(busValue(kDut, OID_FlowSoll).toFloat(), 10.0f) << "the set-point stays in force";
        EXPECT_FLOAT_EQ(entry.GetDUT(), 1.5f) << "a stop while settling leaves the line";
        EXPECT_TRUE(pollingRuns());
        EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
        EXPECT_TRUE(window->pcCtrlChanging());
        EXPECT_FALSE(frame->MeasureAll());
    }
}

// A reading that fails ends a reference measurement with its message; the set-point it gave stays in
// force and the polling resumes.
TEST_F(MeasureSim, AFailedReadingEndsTheMeasurementAndTheSetpointStays)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    place(kRef, 5, false, QStringLiteral("20"), QStringLiteral("10"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    TLutKorrekturReference* frame = chooser->ReferenceFrame;
    TListElement& entry = firstLine(frame, 0, 5, kRef);
    entry.SetDUT(1.5f);
    refuseTheFlowReadWhenSamplingBegins(frame, 5);
    frame->TViewLookupEditor1BInsertClick();
    ASSERT_TRUE(idle(frame));
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().at(0).startsWith(t(1238).arg(QString()))) << ui.texts().at(0).toStdString();
    EXPECT_GE(writesTo(1, OID_FlowSoll), 1) << "the nominal flow was given";
    EXPECT_FLOAT_EQ(busValue(kDut, OID_FlowSoll).toFloat(), 10.0f) << "the set-point stays in force";
    EXPECT_FLOAT_EQ(entry.GetDUT(), 1.5f) << "nothing measured";
    EXPECT_TRUE(pollingRuns());
}

// A hand-valve spot measurement that does not run through (its reading fails at the first sample or
// later, or closing the program stops it) took nothing: the line keeps what it held and the list
// stays unmodified, the nominal flow it set stays in force, and the one message says what ended it.
TEST_F(MeasureSim, AHandValveSpotThatFailsOrIsStoppedLeavesItsLineAsItWas)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    start();
    showTab(TLUTBaseFrame::MODE_HAND_VALVE, kDut);
    TLutKorrekturHand* frame = chooser->HandFrame;
    TDocLookup* doc = frame->GetDocument();
    const struct {
        const char* what;
        int atSample; // the sample after which the reading fails or the program is closed; 0: the first fails
        bool close;
    } cases[] = {{"the first reading fails", 0, false},
                 {"the third reading fails", 2, false},
                 {"closed after two samples", 2, true},
                 {"closed after four samples", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TListElement& entry = firstLine(frame, 0, 5);
        entry.SetDUT(7.0f);
        entry.SetReference(7.5f);
        entry.SetError(6.5f);
        doc->SetModified(true);
        doc->Save();
        ASSERT_FALSE(doc->IsModified());
        const QStringList before = columnsOf(entry);
        const auto endIt = [&] {
            if (c.close) {
                EXPECT_FALSE(window->OnCloseQuery()) << "the program does not close under a measurement";
                return;
            }
            sim::Fault refuse;
            refuse.kind = sim::FaultKind::exception;
            refuse.onlyAddress = 1;
            refuse.onlyRegister = reg(1, OID_FlowIst);
            line->simulator().injectFault(refuse);
        };
        const QMetaObject::Connection fault = c.atSample == 0
                                                  ? QObject::connect(frame->Measurement,
                                                                     &TLineMeasurement::samplingBegins, endIt)
                                                  : QObject::connect(frame->Measurement, &TLineMeasurement::sampled,
                                                                     [&](int n, double, double, double) {
                                                                         if (n == c.atSample)
                                                                             endIt();
                                                                     });
        ui.clear();
        frame->TViewLookupEditor1BInsertClick();
        ASSERT_TRUE(idle(frame));
        QObject::disconnect(fault);
        line->simulator().clearFaults();
        EXPECT_EQ(columnsOf(entry), before) << "the line keeps what it held";
        EXPECT_FALSE(doc->IsModified()) << "the next close offers no save of an unchanged list";
        ASSERT_EQ(ui.texts().size(), 1) << ui.texts().join('|').toStdString();
        if (c.close)
            EXPECT_EQ(ui.texts().at(0), t(1244));
        else
            EXPECT_TRUE(ui.texts().at(0).startsWith(t(1238).arg(QString()))) << ui.texts().at(0).toStdString();
        EXPECT_EQ(frame->TViewLookupEditor1->CellText(frame->TViewLookupEditor1->ColumnOf(QStringLiteral("DUT")), 1),
                  entry.GetValueAsString(TListElement::colDUT))
            << "the grid shows the line";
        EXPECT_FLOAT_EQ(busValue(kDut, OID_FlowSoll).toFloat(), 10.0f) << "the set-point stays in force";
        EXPECT_TRUE(pollingRuns());
        // a later spot that runs through measures the line
        frame->TViewLookupEditor1BInsertClick();
        ASSERT_TRUE(idle(frame));
        EXPECT_NEAR(entry.GetDUT(), 9.8, 1e-4);
        EXPECT_TRUE(doc->IsModified());
    }
}

// The nominal flow above the flow range of the instrument that takes it: the warning comes before
// the instrument is given the set-point, and the measurement then goes on with it. In the gas
// controller mode the instrument under test takes it (914), in the gas meter mode the reference (913).
TEST_F(MeasureSim, TheRangeWarningComesBeforeTheSetpointIsWritten)
{
    // The set-point writes the line's instrument had seen when each box opened.
    class BoxesSeeWrites : public testsupport::ScriptedUi
    {
    public:
        std::function<int()> writes;
        QList<int> seen;
        platform::MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                                       platform::MsgButtons buttons, platform::MsgIcon icon) override
        {
            seen << writes();
            return ScriptedUi::messageBox(owner, text, caption, buttons, icon);
        }
    };
    const struct {
        int mode;
        QString dut;
        uint8_t takes; // the address of the instrument that takes the set-point
        int warning;
    } cases[] = {{TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut, 1, 914}, {TLUTBaseFrame::MODE_GAS_METER, kMeter, 5, 913}};
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    place(kRef, 5, true, QStringLiteral("10"), QStringLiteral("10"));
    place(kMeter, 7, false, QStringLiteral("10"), QStringLiteral("9.8"));
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        showTab(c.mode, c.dut);
        TLutKorrekturReference* frame = chooser->ReferenceFrame;
        TDocLookup* doc = frame->GetDocument();
        TListElement& entry = firstLine(frame, 0, 3, kRef);
        const int shown = doc->GetPropertyByName(QStringLiteral("ShowRangeAs")).toInt();
        doc->SetPropertyByName(QStringLiteral("ShowRangeAs"), 1);
        ASSERT_TRUE(entry.SetValueAsString(TListElement::colNominal, QStringLiteral("120")));
        doc->SetPropertyByName(QStringLiteral("ShowRangeAs"), shown);
        BoxesSeeWrites boxes;
        boxes.writes = [&] { return writesTo(c.takes, OID_FlowSoll); };
        platform::ScopedUiService useBoxes(&boxes);
        line->simulator().clearLog();
        frame->TViewLookupEditor1BInsertClick();
        ASSERT_TRUE(idle(frame));
        EXPECT_EQ(boxes.texts(), QStringList({t(c.warning)}));
        EXPECT_EQ(boxes.seen, QList<int>({0})) << "the set-point was written before the warning";
        EXPECT_GE(writesTo(c.takes, OID_FlowSoll), 1) << "the measurement went on with the set-point";
        EXPECT_FLOAT_EQ(busValue(c.takes == 1 ? kDut : kRef, OID_FlowSoll).toFloat(), 12.0f);
        EXPECT_NEAR(entry.GetReference(), 10.0, 1e-4) << "the line was measured";
        EXPECT_TRUE(pollingRuns());
    }
}

TEST_F(MeasureSim, AnInstrumentRefusingTheSetpointEndsTheMeasurementWithItsMessage)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    place(kRef, 5, false, QStringLiteral("20"), QStringLiteral("10"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    TLutKorrekturReference* frame = chooser->ReferenceFrame;
    TListElement& entry = firstLine(frame, 0, 5, kRef);
    entry.SetDUT(1.5f);
    sim::Fault refuse;
    refuse.kind = sim::FaultKind::exception;
    refuse.times = -1;
    refuse.onlyAddress = 1;
    refuse.onlyRegister = reg(1, OID_FlowSoll);
    line->simulator().injectFault(refuse);
    frame->TViewLookupEditor1BInsertClick();
    ASSERT_TRUE(idle(frame));
    line->simulator().clearFaults();
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().at(0).startsWith(t(1238).arg(QString()))) << ui.texts().at(0).toStdString();
    EXPECT_FLOAT_EQ(entry.GetDUT(), 1.5f) << "nothing measured";
    EXPECT_TRUE(pollingRuns());
}

TEST_F(MeasureSim, ALostPortEndsTheMeasurementAndThePollingResumes)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    place(kRef, 5, false, QStringLiteral("20"), QStringLiteral("10"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    TLutKorrekturReference* frame = chooser->ReferenceFrame;
    firstLine(frame, 0, 50, kRef);
    QObject::connect(frame->Measurement, &TLineMeasurement::sampled, [&](int n, double, double, double) {
        if (n == 2)
            line->simulator().vanish();
    });
    frame->TViewLookupEditor1BInsertClick();
    ASSERT_TRUE(idle(frame));
    EXPECT_TRUE(ui.texts().contains(t(1236))) << ui.texts().join('|').toStdString();
    EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
    EXPECT_TRUE(frame->BtnAlleMessen->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return !window->comm->isPollingPaused(); })) << "the bus was let go";
}

TEST_F(MeasureSim, TheExternalReferenceIsReadWhileASetpointInstrumentGivesTheFlow)
{
    TListElement* line = meterWithExternalReference("[Corvo]\r\nValue=12.5\r\n[Instrument]\r\nValue=12.5\r\n");
    ASSERT_NE(line, nullptr);
    TListElement& entry = *line;
    TLutKorrekturReference* frame = chooser->ReferenceFrame;

    // Without a set-point instrument nothing gives the flow: the measurement ends before it starts.
    frame->TViewLookupEditor1BInsertClick();
    ASSERT_TRUE(idle(frame));
    EXPECT_EQ(ui.texts(), QStringList({t(1240)}));
    EXPECT_EQ(entry.GetReference(), 0.0f);

    ui.clear();
    frame->CheckBoxSollwertvorgabe->click();
    EXPECT_EQ(chooser->SchemePicture(), QStringLiteral("Resources/Images/application_scheme_05.bmp"));
    frame->EditSNSollwertvorgabe->setText(kDut);
    frame->TViewLookupEditor1BInsertClick();
    ASSERT_TRUE(idle(frame));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_GE(writesTo(1, OID_FlowSoll), 1) << "the set-point instrument takes the nominal flow";
    EXPECT_NEAR(entry.GetDUT(), 12.0, 1e-4);
    EXPECT_NEAR(entry.GetReference(), 12.5, 1e-4);
    EXPECT_NEAR(entry.GetError(), 100.0 - 12.0 * 100.0 / 12.5, 1e-3) << "relative to the reference";
    EXPECT_TRUE(pollingRuns());

    // The instrument under test cannot be its own set-point instrument.
    ui.clear();
    frame->EditSNSollwertvorgabe->setText(kMeter);
    frame->TViewLookupEditor1BInsertClick();
    ASSERT_TRUE(idle(frame));
    EXPECT_EQ(ui.texts(), QStringList({t(915).arg(kMeter.toInt())}));
}

// A measured line is kept when the external reference gives no value, and the user is told why.
class ExternalWithoutValue : public MeasureSim
{
protected:
    // Measures a line measured before against the external reference, with the configuration file
    // holding file (none when empty): the line stays as it was and the one message names the reason.
    void measureKeepsTheLine(const QByteArray& file, const QString& reason)
    {
        TListElement* line = meterWithExternalReference(file);
        ASSERT_NE(line, nullptr);
        TListElement& entry = *line;
        TLutKorrekturReference* frame = chooser->ReferenceFrame;
        frame->CheckBoxSollwertvorgabe->click();
        frame->EditSNSollwertvorgabe->setText(kDut);
        entry.SetDUT(11.0f);
        entry.SetReference(11.5f);
        entry.SetError(11.5f * 100.0f / 11.0f - 100.0f);
        const QStringList measured = columnsOf(entry);

        ui.clear();
        frame->TViewLookupEditor1BInsertClick();
        ASSERT_TRUE(idle(frame));
        EXPECT_GE(writesTo(1, OID_FlowSoll), 1) << "the measurement did start";
        EXPECT_EQ(columnsOf(entry), measured) << "the line keeps what was measured before";
        ASSERT_EQ(ui.texts().size(), 1) << ui.texts().join('|').toStdString();
        EXPECT_TRUE(ui.texts().at(0).startsWith(t(1238).arg(t(1140)))) << ui.texts().at(0).toStdString();
        EXPECT_TRUE(ui.texts().at(0).contains(reason)) << ui.texts().at(0).toStdString();
        EXPECT_TRUE(pollingRuns());
    }
};

TEST_F(ExternalWithoutValue, NoConfiguration) { measureKeepsTheLine(QByteArray(), t(573)); }

TEST_F(ExternalWithoutValue, ASectionWithoutAValueIsNamedWithItsFile)
{
    measureKeepsTheLine(
        "[Corvo]\r\nDecimals=2\r\n",
        t(574).arg(QStringLiteral("Corvo"), QDir::toNativeSeparators(folder.path() + QStringLiteral("corvo.mcf"))));
}

TEST_F(MeasureSim, TheActionsFollowTheMaskAndAskBeforeTheyStart)
{
    place(kDut, 1, true, QStringLiteral("10"), QStringLiteral("9.8"));
    start();
    showTab(TLUTBaseFrame::MODE_GAS_CONTROLLER, kDut);
    TLutKorrekturReference* frame = chooser->ReferenceFrame;
    EXPECT_TRUE(frame->BtnPreview->isEnabled());
    EXPECT_FALSE(frame->BtnProcess->isEnabled()) << "an adjustment needs a preview first";
    EXPECT_FALSE(frame->BtnUndo->isEnabled()) << "no table stored for undo yet";
    frame->SetButtonsEnabled(TLutKorrektur::BTN_PREVIEW | TLutKorrektur::BTN_UNDO |
                             TLutKorrektur::BTN_RETURN_TO_BACKUP);
    EXPECT_FALSE(frame->BtnProcess->isEnabled());
    EXPECT_TRUE(frame->BtnUndo->isEnabled());
    EXPECT_TRUE(frame->btnReturnToBackup->isEnabled());

    // Answered No, nothing starts (a process window would wait for its end here).
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::No);
    frame->BtnUndoClick();
    ui.queueAnswer(platform::MsgAnswer::No);
    frame->btnReturnToBackupClick();
    EXPECT_EQ(ui.texts(), QStringList({t(925), t(926) + '\n' + t(927)}));

    // Values that do not fall: the preview asks, and only Yes would go on.
    TDocLookup* doc = frame->GetDocument();
    doc->GetElementList()[0].SetDUT(1.0f);
    doc->GetElementList()[1].SetDUT(2.0f);
    ui.clear();
    // Both columns are checked (the references are all 0 as well), then the question.
    ui.queueAnswer(platform::MsgAnswer::Ok);
    ui.queueAnswer(platform::MsgAnswer::Ok);
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    frame->BtnPreviewClick();
    ASSERT_EQ(ui.texts().size(), 3);
    EXPECT_EQ(ui.texts().at(2), t(1248));
    EXPECT_FALSE(doc->IsOperationRunning());

    // The gas meter mode with a controller under test: the device-type question, Yes stops.
    chooser->RadioGroup1Click(TLUTBaseFrame::MODE_GAS_METER);
    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ui.queueAnswer(platform::MsgAnswer::Yes);
    frame->BtnUndoClick();
    ASSERT_EQ(ui.texts().size(), 2);
    EXPECT_EQ(ui.texts().at(1), t(1353));
    EXPECT_FALSE(doc->IsOperationRunning());
    EXPECT_TRUE(pollingRuns());
}

} // namespace
