// The adjustment tab in the program as it is wired, on Vireo instruments on the simulator's line that
// the main window restores and polls: the modes an active instrument offers, a reference measurement
// (set-point, settling, the readings of both instruments, the error), the hand valve's +-5 % rule,
// the stop button, closing and changing tabs during a measurement, an instrument refusing the
// set-point and a lost port. Every exchange runs on the window's bus; the polling rests only while
// samples are taken and resumes whichever way a measurement ends.

#include "DeviceListLine.h"

#include "CCommController.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TDocLookupVonHand.h"
#include "TDocMessages.h"
#include "TLUTBaseFrame.h"
#include "TLineMeasurement.h"
#include "TLutKorrekturHand.h"
#include "TLutKorrekturReference.h"
#include "TViewLookupEditor.h"
#include "WaitUntil.h"
#include "WiredProgram.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

using testsupport::waitUntil;

namespace {

const QString kDut = QStringLiteral("400111");
const QString kRef = QStringLiteral("400555");
const QString kMeter = QStringLiteral("400777");

QString t(int n) { return SLanguageManager::getText(n); }

class MeasureSim : public devicelisttest::DeviceListLine
{
protected:
    MeasureSim()
    {
        parts = testsupport::wireProgramAfresh(host());
        SLanguageManager::setLanguage(QStringLiteral("EN"));
    }
    ~MeasureSim() override { window.reset(); }

    void place(const QString& serial, uint8_t address, bool controller, const QString& range, const QString& flow)
    {
        addMovingInstrument(QStringLiteral("4.4.12"), address, serial);
        setValue(address, OID_FunctionsSelected, controller ? QStringLiteral("1") : QStringLiteral("0"));
        setValue(address, OID_FlowRange, range);
        setValue(address, OID_FlowIst, flow);
        setValue(address, OID_FlowSoll, QStringLiteral("3"));
        saveSection(serial, 4, QString::number(address), QStringLiteral("1"));
        placed << serial;
    }
    void start()
    {
        startWindow();
        wireMainWindow(*window);
        chooser = dynamic_cast<TLUTBaseFrame*>(window->LUTBaseFrame);
        ASSERT_NE(chooser, nullptr) << "the wiring fills the adjustment tab";
        ASSERT_TRUE(window->pcCtrl->isTabEnabled(window->pcCtrl->indexOf(window->tsJustieren)));
        ASSERT_TRUE(waitUntil([&] {
            for (const QString& serial : placed) {
                const int row = window->DeviceList->rowOf(serial);
                if (row < 0 || !window->DeviceList->isOn(row))
                    return false;
            }
            return true;
        })) << "a placed instrument is not listed switched on";
    }
    // The adjustment tab shown in a mode with an active instrument, once the tab has read it.
    void showTab(int mode, const QString& active)
    {
        container()->setActiveDevice(active);
        chooser->HideFrame();
        chooser->ModeIndex = mode;
        chooser->ShowFrame();
        ASSERT_TRUE(waitUntil([&] { return !chooser->DeviceReadPending(); })) << "the tab never read the instrument";
    }
    // The first line of the shown frame's list set up for a measurement.
    TListElement& firstLine(TLutKorrektur* frame, int seconds, int samples, const QString& refInstr = QString())
    {
        TDocLookup* doc = frame->GetDocument();
        TListElement& first = doc->GetElementList()[0];
        first.SetValueAsString(TListElement::colTime, QString::number(seconds));
        first.SetValueAsString(TListElement::colSamples, QString::number(samples));
        first.SetValueAsString(TListElement::colRefInstr, refInstr);
        doc->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        frame->TViewLookupEditor1->SetSelectedRow(1);
        return first;
    }
    bool idle(TLutKorrektur* frame)
    {
        return waitUntil([&] { return !frame->IsMeasuring(); }, 60000);
    }
    bool pollingRuns() const
    {
        return waitUntil([&] { return window->getCommunicationState() == COMM_STATE_POLLING; });
    }

    TProgramParts parts;
    QStringList placed;
    TLUTBaseFrame* chooser = nullptr;
};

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
    EXPECT_FALSE(frame->BtnAlleMessen->isEnabled()) << "nothing else starts meanwhile";
    EXPECT_FALSE(frame->TViewLookupEditor1->BInsert->isEnabled());
    EXPECT_FALSE(chooser->BntHandventil->isEnabled()) << "the mode stays while measuring";
    EXPECT_FALSE(window->pcCtrlChanging()) << "the tab stays while measuring";
    ASSERT_TRUE(idle(frame));

    EXPECT_EQ(countdown, QList<int>({2, 1}));
    EXPECT_TRUE(pausedWhileSampling) << "the samples are taken with the polling resting";
    EXPECT_GE(writesTo(1, OID_FlowSoll), 1) << "the instrument under test takes the nominal flow";
    EXPECT_EQ(writesTo(5, OID_FlowSoll), 0);
    EXPECT_FLOAT_EQ(busValue(kDut, OID_FlowSoll).toFloat(), 10.0f) << "the set-point stays after a measurement";
    EXPECT_NEAR(entry.GetDUT(), 9.8, 1e-4);
    EXPECT_NEAR(entry.GetReference(), 10.0, 1e-4);
    // One error formula for measured and typed lines: Reference x 100 / DUT - 100.
    EXPECT_NEAR(entry.GetError(), 10.0 * 100.0 / 9.8 - 100.0, 1e-3);
    EXPECT_EQ(frame->TViewLookupEditor1->CellText(frame->TViewLookupEditor1->ColumnOf("Error"), 1),
              QStringLiteral("2.0"));
    EXPECT_TRUE(frame->GetDocument()->IsModified());
    EXPECT_TRUE(pollingRuns());
    EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
    EXPECT_TRUE(frame->BtnAlleMessen->isEnabled());
    EXPECT_TRUE(chooser->BntHandventil->isEnabled());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(MeasureSim, TheHandValveLimitsEachLaterSampleToFivePercentOfTheMeanBeforeIt)
{
    place(kDut, 1, true, QStringLiteral("100"), QStringLiteral("10"));
    start();
    showTab(TLUTBaseFrame::MODE_HAND_VALVE, kDut);
    TLutKorrekturHand* frame = chooser->HandFrame;
    TListElement& entry = firstLine(frame, 0, 25);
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
    EXPECT_EQ(frame->Label4->text(), QStringLiteral("Messwerte DUT No: %1")) << "the counter starts afresh";
    EXPECT_TRUE(pollingRuns());
}

TEST_F(MeasureSim, StopAndCloseEndTheMeasurementAndGiveBackSetpointAndPolling)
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
        EXPECT_FLOAT_EQ(busValue(kDut, OID_FlowSoll).toFloat(), 3.0f) << "the set-point it had before";
        EXPECT_FLOAT_EQ(entry.GetDUT(), 1.5f) << "a stop while settling leaves the line";
        EXPECT_TRUE(pollingRuns());
        EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
        EXPECT_TRUE(window->pcCtrlChanging());
        EXPECT_FALSE(frame->MeasureAll());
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

} // namespace
