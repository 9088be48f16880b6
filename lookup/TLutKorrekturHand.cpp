#include "TLutKorrekturHand.h"

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "TDocLookupVonHand.h"
#include "TViewLookupEditor.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMenu>
#include <QPushButton>

#include <memory>

TLutKorrekturHand::TLutKorrekturHand(QWidget* owner, IBus* bus) : TLutKorrekturMessung(owner, bus)
{
    setObjectName(QStringLiteral("TLutKorrekturHand"));
    CounterFormat = QStringLiteral("Messwerte DUT No: %1");
    Label4->setText(CounterFormat);
    SetLookupDocument(new TDocLookupVonHand(nullptr));
    TViewLookupEditor1->SetFixedCols(1);
    connect(TViewLookupEditor1->BInsert, &QPushButton::clicked, this, [this] { TViewLookupEditor1BInsertClick(); });
}

void TLutKorrekturHand::OnDocumentChanged(TMessage& message)
{
    if (!Document)
        return;
    TLutKorrektur::OnDocumentChanged(message);
    int mask = ButtonMask & ~(BTN_UNDO | BTN_RETURN_TO_BACKUP);
    if (Document->CanUndo())
        mask |= BTN_UNDO;
    if (Document->CanReturnToBackup())
        mask |= BTN_RETURN_TO_BACKUP;
    SetButtonsEnabled(mask);
    TViewLookupEditor1->SetFixedCols(1);
}

void TLutKorrekturHand::ShowFrame()
{
    const bool correctionList = Document->GetPropertyByName(QStringLiteral("CalibrationMode")).toInt() == 3;
    TViewLookupEditor1->BInsert->setVisible(!correctionList);
    TViewLookupEditor1->BDel->setVisible(!correctionList);
    GroupBoxSollwertVorgbeOstra->setVisible(!correctionList && !Device.controller);
    if (FrameVisible)
        return;
    PrepareControls();
    GroupBoxSollwertVorgbeOstra->setVisible(!correctionList && !Device.controller);
    TLutKorrektur::ShowFrame();
    if (TViewLookupEditor1->Aspercentage1->isChecked())
        TViewLookupEditor1->Aspercentage1Click();
    else
        TViewLookupEditor1->AsAbsoluteValue1Click();
}

void TLutKorrekturHand::PrepareControls()
{
    GroupBoxSollwertVorgbeOstra->setVisible(!Device.controller);
    EditSNSollwertvorgabe->setEnabled(false);
    if (CheckBoxSollwertvorgabe->isChecked()) {
        CheckBoxSollwertvorgabe->setChecked(false);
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

QString TLutKorrekturHand::PlainSchemePicture() const { return QStringLiteral("Resources/Images/application_scheme_01.bmp"); }

void TLutKorrekturHand::SetLanguageTexts()
{
    TViewLookupEditor1->SetLanguageTexts();
    auto t = [](int n) { return SLanguageManager::getText(n); };
    BtnPreview->setText(t(285));
    BtnProcess->setText(t(5));
    btnReturnToBackup->setText(t(280));
    BtnUndo->setText(t(133));
    Label1->setText(t(287));
    Label2->setText(t(288));
    Label3->setText(t(289));
    LabelFilename->setText(t(290));
    GroupBox1->setTitle(t(279));
    MnuLUT->setTitle(t(460));
    Neu1->setText(t(455));
    Oeffnen1->setText(t(456));
    Speichernunter1->setText(t(457));
    GroupBoxSollwertVorgbeOstra->setTitle(t(672));
    CheckBoxSollwertvorgabe->setText(t(949));
    LabelSollwertVorgabe->setText(t(950));
    TViewLookupEditor1->BDel->setText(t(314));
}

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
    if (IsMeasuring() || !Document || index >= Document->GetElementList().size())
        return;
    CurrentIndex = index;
    const TListElement& line = Document->GetElementList().at(index);
    TMeasureRequest request;
    request.dutSerial = Device.serial;
    request.setpointSerial = setpointSerial;
    request.setpointText = NominalFlowText(line);
    request.seconds = line.GetTime();
    request.samples = line.GetSamples();
    request.limitDut = true;
    Label4->setText(SLanguageManager::getText(152));
    Panel1->setText(QStringLiteral("..."));
    SetMeasuring(true);
    if (!Measurement->Start(request))
        SetMeasuring(false);
}

void TLutKorrekturHand::ShowSample(int number, double dutRead, double dutMean, double)
{
    Panel1->setText(formatFloat(QStringLiteral("%0.3f"), number > 21 ? dutMean : dutRead));
    Label4->setText(CounterFormat.arg(number));
}

void TLutKorrekturHand::MeasurementEnded(TLineMeasurement::End end, const QString& text)
{
    if (Document && CurrentIndex >= 0 && CurrentIndex < Document->GetElementList().size() &&
        Measurement->SamplingStarted()) {
        StoreSums(Document->GetElementList()[CurrentIndex], end == TLineMeasurement::End::Done, false);
        LineChanged();
    }
    Label4->setText(CounterFormat);
    SetMeasuring(false);
    if (end == TLineMeasurement::End::PortLost)
        platform::messageBox(this, SLanguageManager::getText(1236), SLanguageManager::getText(91));
    else if (end == TLineMeasurement::End::Failed)
        platform::messageBox(this, SLanguageManager::getText(1238).arg(text), SLanguageManager::getText(91),
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}
