/*
 * Measures single lines of a hand-kept list, one per click on the editor's insert button. The
 * click settles which instrument gives the set-point, asking on the bus when a serial number was
 * entered, and startSpot then starts the measurement for the line. ShowSample displays the running
 * values, and MeasurementEnded stores the result or puts the line back. CurrentIndex links these
 * steps and stays on the line being measured.
 */
#include "TLutKorrekturHand.h"

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "TDocLookupVonHand.h"
#include "TDocMessages.h"
#include "TViewLookupEditor.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TLutKorrekturHand::TLutKorrekturHand(QWidget* owner, IBus* bus) : TLutKorrekturMessung(owner, bus)
{
    setObjectName(QStringLiteral("TLutKorrekturHand"));
    CounterFormat = QStringLiteral("Messwerte DUT No: %1");
    Label4->setText(CounterFormat);
    SetLookupDocument(new TDocLookupVonHand(nullptr));
    FixedColumns = 1;
    TViewLookupEditor1->SetFixedCols(FixedColumns);
    connect(TViewLookupEditor1->BInsert, &QPushButton::clicked, this, [this] { TViewLookupEditor1BInsertClick(); });
}

// The visibility is set before the early return so that a call on a visible frame still follows a
// changed mode. In mode 3 the list offers neither spot measurement nor set-point input.
void TLutKorrekturHand::ShowFrame()
{
    const bool correctionList = Document->GetPropertyByName(QStringLiteral("CalibrationMode")).toInt() == 3;
    TViewLookupEditor1->BInsert->setVisible(!correctionList);
    GroupBoxSollwertVorgbeOstra->setVisible(!correctionList && !Device.controller);
    if (FrameVisible)
        return;
    PrepareControls();
    // Needed a second time: PrepareControls decides by the instrument alone and would show the
    // group in mode 3 as well.
    GroupBoxSollwertVorgbeOstra->setVisible(!correctionList && !Device.controller);
    TLutKorrektur::ShowFrame();
    ApplyValueDisplay();
}

void TLutKorrekturHand::PrepareControls()
{
    GroupBoxSollwertVorgbeOstra->setVisible(!Device.controller);
    EditSNSollwertvorgabe->setEnabled(false);
    if (CheckBoxSollwertvorgabe->isChecked()) {
        CheckBoxSollwertvorgabe->setChecked(false);
        // setChecked emits no clicked signal, so the handler is called directly to bring the
        // dependent controls in line.
        CheckBoxSollwertvorgabeClick();
    }
    BtnProcess->setVisible(true);
    BtnUndo->setVisible(true);
    btnReturnToBackup->setVisible(true);
}

void TLutKorrekturHand::HideFrame()
{
    if (!FrameVisible)
        return;
    TLutKorrektur::HideFrame();
}

QString TLutKorrekturHand::PlainSchemePicture() const
{
    return QStringLiteral("Resources/Images/application_scheme_01.bmp");
}

void TLutKorrekturHand::SetLanguageTexts()
{
    TViewLookupEditor1->SetLanguageTexts();
    SetSharedLanguageTexts(textNo(460));
}

// There are three ways to a set-point: a controller under test uses its own serial number,
// whatever was entered; without an entry there is none; any other entry is checked on the bus
// first.
void TLutKorrekturHand::TViewLookupEditor1BInsertClick()
{
    if (IsMeasuring())
        return;
    const int index = MeasurableLine(TViewLookupEditor1->SelectedRow());
    if (index < 0)
        return;
    const QString entered = SetpointSerialEntered();
    if (entered.isEmpty() || Device.controller) {
        startSpot(index, Device.controller ? Device.serial : QString());
        return;
    }
    // The set-point instrument must be a listed controller: asked on the bus, where the devices are.
    auto controller = std::make_shared<bool>(false);
    Bus->submit(
        [entered, controller] {
            CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(entered);
            *controller = device && device->isFunctionSelected(2);
        },
        this,
        [this, index, entered, controller](const TBusOutcome& outcome) {
            // A job that did not complete is treated like an unsuitable instrument: the warning
            // appears and no measurement starts.
            if (outcome.kind != TBusOutcome::Kind::Done || !*controller) {
                platform::messageBox(this, SLanguageManager::getText(915).arg(entered.toInt()),
                                     SLanguageManager::getText(103), platform::MsgButtons::Ok,
                                     platform::MsgIcon::Warning);
                return;
            }
            startSpot(index, entered);
        });
}

void TLutKorrekturHand::startSpot(int index, const QString& setpointSerial)
{
    // Checked again because the bus answer may arrive after another measurement has begun or the
    // list has become shorter.
    if (IsMeasuring() || !Document || index >= Document->GetElementList().size())
        return;
    CurrentIndex = index;
    const TListElement& line = Document->GetElementList().at(index);
    TMeasureRequest request;
    request.dutSerial = Device.serial;
    request.setpointSerial = setpointSerial;
    request.setpointText = NominalFlowText(line);
    // Without a set-point nothing changes the flow: there is nothing to wait for.
    request.seconds = setpointSerial.isEmpty() ? 0 : line.GetTime();
    request.samples = line.GetSamples();
    request.limitDut = true;
    Label4->setText(SLanguageManager::getText(152));
    Panel1->setText(QStringLiteral("..."));
    // Set before Start, so a refused start only has to take it back.
    SetMeasuring(true);
    if (!Measurement->Start(request))
        SetMeasuring(false);
}

// Up to sample 21 the single reading is shown, from sample 22 on the mean.
void TLutKorrekturHand::ShowSample(int number, double dutRead, double dutMean, double)
{
    Panel1->setText(formatFloat(QStringLiteral("%0.3f"), number > 21 ? dutMean : dutRead));
    Label4->setText(CounterFormat.arg(number));
}

// The line is touched only if its index still lies in the list and sampling had begun; before that
// there is no saved line of this run to put back.
void TLutKorrekturHand::MeasurementEnded(TLineMeasurement::End end, const QString& text)
{
    if (Document && CurrentIndex >= 0 && CurrentIndex < Document->GetElementList().size() &&
        Measurement->SamplingStarted()) {
        TListElement& line = Document->GetElementList()[CurrentIndex];
        if (end == TLineMeasurement::End::Done) {
            StoreSums(line, true, false);
            LineChanged();
        } else {
            // A spot that did not run through took nothing: the line and the list stay as they were.
            line = LineBeforeSampling;
            Document->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        }
    }
    Label4->setText(CounterFormat);
    // The measuring state is cleared before a box opens, so the frame does not stay locked while
    // the user reads it. Ends other than a lost port or a failure bring no box.
    SetMeasuring(false);
    if (end == TLineMeasurement::End::PortLost)
        platform::messageBox(this, SLanguageManager::getText(1236), SLanguageManager::getText(91));
    else if (end == TLineMeasurement::End::Failed)
        platform::messageBox(this, SLanguageManager::getText(1238).arg(text), SLanguageManager::getText(91),
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}
