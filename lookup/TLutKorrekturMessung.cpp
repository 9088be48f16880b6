/*
 * Builds the widgets that the measuring correction frames have in common and binds them to one
 * TLineMeasurement. Its signals drive the frame: the countdown and the samples refresh the labels,
 * the start of sampling saves and zeroes the current line, and the end goes to MeasurementEnded of
 * the derived frame, which can use StoreSums and LineChanged to enter the result. CurrentIndex
 * links these steps and has to be set before a measurement starts; it counts from 0, while grid
 * rows count from 1 because row 0 is the header. SetMeasuring locks the controls for a measurement
 * and releases them afterwards.
 */
#include "TLutKorrekturMessung.h"

#include "GlobalFunctions.h"
#include "SProjectManager.h"
#include "TDocLookup.h"
#include "TDocMessages.h"
#include "TViewLookupEditProperty.h"
#include "TViewLookupEditor.h"
#include "UiService.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

TLutKorrekturMessung::TLutKorrekturMessung(QWidget* owner, IBus* bus) : TLutKorrektur(owner, bus)
{
    Panel1 = new QLabel(QStringLiteral("..."), GroupBox1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    QFont big(QStringLiteral("Tahoma"));
    big.setPointSize(30);
    Panel1->setFont(big);
    Panel1->setStyleSheet(QStringLiteral("color: navy"));
    Panel1->hide();
    Label4 = new QLabel(GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->hide();

    GroupBoxSollwertVorgbeOstra = new QGroupBox(QStringLiteral("Sollwertvorgabe"), GroupBox1);
    GroupBoxSollwertVorgbeOstra->setObjectName(QStringLiteral("GroupBoxSollwertVorgbeOstra"));
    CheckBoxSollwertvorgabe = new QCheckBox(QStringLiteral("mit Sollwertvorgabe justieren"),
                                            GroupBoxSollwertVorgbeOstra);
    CheckBoxSollwertvorgabe->setObjectName(QStringLiteral("CheckBoxSollwertvorgabe"));
    LabelSollwertVorgabe = new QLabel(QStringLiteral("Seriennummer der Sollwertvorgabe"), GroupBoxSollwertVorgbeOstra);
    EditSNSollwertvorgabe = new QLineEdit(GroupBoxSollwertVorgbeOstra);
    EditSNSollwertvorgabe->setObjectName(QStringLiteral("EditSNSollwertvorgabe"));
    EditSNSollwertvorgabe->setMaxLength(6);
    EditSNSollwertvorgabe->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), EditSNSollwertvorgabe));
    EditSNSollwertvorgabe->setEnabled(false);
    auto* group = new QHBoxLayout(GroupBoxSollwertVorgbeOstra);
    group->addWidget(CheckBoxSollwertvorgabe);
    group->addWidget(LabelSollwertVorgabe);
    group->addWidget(EditSNSollwertvorgabe);
    connect(CheckBoxSollwertvorgabe, &QCheckBox::clicked, this, [this] { CheckBoxSollwertvorgabeClick(); });

    ExtraLayout->addWidget(Panel1);
    ExtraLayout->addWidget(Label4);
    ExtraLayout->addWidget(GroupBoxSollwertVorgbeOstra);

    TViewLookupEditor1->BInsert->setText(SLanguageManager::getText(763));
    TViewLookupEditor1->BDel->setText(SLanguageManager::getText(314));
    // Stop has nothing to act on yet; SetMeasuring(true) enables it.
    TViewLookupEditor1->BDel->setEnabled(false);
    connect(TViewLookupEditor1->BDel, &QPushButton::clicked, this, [this] { TViewLookupEditor1BDelClick(); });

    Measurement = new TLineMeasurement(bus, this);
    connect(Measurement, &TLineMeasurement::countdown, this, [this](int s) { ShowCountdown(s); });
    connect(Measurement, &TLineMeasurement::samplingBegins, this, [this] {
        if (Document && CurrentIndex >= 0 && CurrentIndex < Document->GetElementList().size()) {
            TListElement& line = Document->GetElementList()[CurrentIndex];
            // The copy has to be taken before the two setters zero the line, since a derived frame
            // may write it back. Until this signal the line keeps its old values, so a measurement
            // stopped while the flow settles has changed nothing in it.
            LineBeforeSampling = line;
            line.SetReference(0.0f);
            line.SetDUT(0.0f);
        }
    });
    connect(Measurement, &TLineMeasurement::sampled, this,
            [this](int n, double dut, double mean, double reference) { ShowSample(n, dut, mean, reference); });
    connect(Measurement, &TLineMeasurement::finished, this,
            [this](TLineMeasurement::End end, const QString& text) { MeasurementEnded(end, text); });
}

TLutKorrekturMessung::~TLutKorrekturMessung()
{
    // A frame destroyed in the middle of a measurement would otherwise leave the main window's
    // page busy.
    if (m_measuring && SProjectManager::hasInstance())
        SProjectManager::getInstance()->setPageBusy(false);
}

void TLutKorrekturMessung::OnDocumentChanged(TMessage& message)
{
    if (!Document)
        return;
    TLutKorrektur::OnDocumentChanged(message);
    // Undo and return-to-backup are taken out of the frame's mask and added again only if the
    // document can do them now; the other bits pass unchanged.
    int mask = ButtonMask & ~(BTN_UNDO | BTN_RETURN_TO_BACKUP);
    if (Document->CanUndo())
        mask |= BTN_UNDO;
    if (Document->CanReturnToBackup())
        mask |= BTN_RETURN_TO_BACKUP;
    SetButtonsEnabled(mask);
    // Set after the base class has handled the message, so the grid ends up with this frame's
    // fixed columns whatever that handler did.
    TViewLookupEditor1->SetFixedCols(FixedColumns);
}

void TLutKorrekturMessung::ApplyValueDisplay()
{
    // Runs the handler of the menu entry that is already checked, so the grid follows the menu
    // without the choice being changed.
    if (TViewLookupEditor1->Aspercentage1->isChecked())
        TViewLookupEditor1->Aspercentage1Click();
    else
        TViewLookupEditor1->AsAbsoluteValue1Click();
}

void TLutKorrekturMessung::SetSharedLanguageTexts(TTextNo menuText)
{
    auto t = [](int n) { return SLanguageManager::getText(n); };
    GroupBox1->setTitle(t(279));
    TViewLookupEditor1->BDel->setText(t(314));
    TViewLookupEditor1->BInsert->setText(t(763));
    BtnPreview->setText(t(285));
    BtnProcess->setText(t(5));
    btnReturnToBackup->setText(t(280));
    BtnUndo->setText(t(1247));
    Label1->setText(t(287));
    Label2->setText(t(288));
    Label3->setText(t(289));
    LabelFilename->setText(t(290));
    MnuLUT->setTitle(textOf(menuText));
    Neu1->setText(t(455));
    Oeffnen1->setText(t(456));
    Speichernunter1->setText(t(457));
    GroupBoxSollwertVorgbeOstra->setTitle(t(672));
    CheckBoxSollwertvorgabe->setText(t(949));
    LabelSollwertVorgabe->setText(t(950));
    SetOperatorLanguageTexts();
}

// The flag covers the times when the frame is locked but no line is being measured on the bus,
// such as the search for the instruments or the pause between two lines of a series. Asking the
// measurement alone would let a second start through there.
bool TLutKorrekturMessung::IsMeasuring() const { return m_measuring || (Measurement && Measurement->IsRunning()); }

void TLutKorrekturMessung::StopMeasurement() { TViewLookupEditor1BDelClick(); }

void TLutKorrekturMessung::TViewLookupEditor1BDelClick()
{
    TViewLookupEditor1->BDel->setEnabled(false);
    Panel1->setText(QStringLiteral("Stop ..."));
    // A running measurement is only asked to stop; the frame stays locked until its finished
    // signal reaches MeasurementEnded. If the frame is locked without a running measurement, no
    // such signal is due, so the lock is released here.
    if (Measurement->IsRunning())
        Measurement->Stop();
    else if (m_measuring)
        SetMeasuring(false);
}

// One call both locks and unlocks: Stop is enabled while the start buttons, operator fields and
// file menu are disabled, and the other way round. It may also be called with false when nothing
// was measured, to bring the frame into its idle state. An override has to call this version, or
// the lock stays incomplete. The property panel is hidden on locking but not shown again on
// unlocking.
void TLutKorrekturMessung::SetMeasuring(bool on)
{
    m_measuring = on;
    Panel1->setVisible(on);
    Label4->setVisible(on);
    TViewLookupEditor1->BInsert->setEnabled(!on);
    TViewLookupEditor1->Button1->setEnabled(!on);
    TViewLookupEditor1->Button2->setEnabled(!on);
    // The column panel would change the lines' time, samples and reference under the measurement.
    if (on)
        TViewLookupEditor1->PropertyPanel->hide();
    TViewLookupEditor1->BDel->setEnabled(on);
    TViewLookupEditor1->StringGrid1->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                                                        : QAbstractItemView::AllEditTriggers);
    TViewLookupEditor1->StringGrid1->setContextMenuPolicy(on ? Qt::NoContextMenu : Qt::CustomContextMenu);
    GroupBoxSollwertVorgbeOstra->setEnabled(!on);
    OpName->setEnabled(!on);
    OpDate->setEnabled(!on);
    for (QAction* a : {Neu1, Oeffnen1, Speichernunter1})
        a->setEnabled(!on);
    SetButtonsEnabled(ButtonMask);
    if (SProjectManager::hasInstance())
        SProjectManager::getInstance()->setPageBusy(on);
    TViewLookupEditor1->SetLanguageTexts();
    emit measuringChanged(on);
}

void TLutKorrekturMessung::CheckBoxSollwertvorgabeClick()
{
    const bool on = CheckBoxSollwertvorgabe->isChecked();
    EditSNSollwertvorgabe->setEnabled(on);
    emit schemePictureWanted(on ? QStringLiteral("Resources/Images/application_scheme_05.bmp") : PlainSchemePicture());
}

QString TLutKorrekturMessung::SetpointSerialEntered() const
{
    // isHidden asks whether the group itself was hidden, not whether it can be seen at the moment;
    // a set-point instrument therefore still counts while a parent widget is not shown.
    if (GroupBoxSollwertVorgbeOstra->isHidden() || !CheckBoxSollwertvorgabe->isChecked())
        return QString();
    // May be empty although the box is checked, as the validator accepts no digits at all; the
    // reference frame then treats it as no set-point instrument.
    return EditSNSollwertvorgabe->text().trimmed();
}

int TLutKorrekturMessung::MeasurableLine(int row)
{
    auto refuse = [this](TTextNo text) {
        platform::messageBox(this, textOf(text), SLanguageManager::getText(91), platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
        return -1;
    };
    // The row is checked first because the next test reads the line at row - 1. With 5 lines the
    // rows 1 to 5 pass and give the indexes 0 to 4; row 0 and row 6 are refused.
    if (!Document || row < 1 || row > Document->GetElementList().size())
        return refuse(textNo(1235));
    if (Document->GetElementList().at(row - 1).GetSamples() <= 0)
        return refuse(textNo(1233));
    if (Document->getRange() == 0.0f || !Device.active)
        return refuse(textNo(1234));
    return row - 1;
}

QString TLutKorrekturMessung::NominalFlowText(const TListElement& line)
{
    // The text follows the document's display property, so percent display is switched to absolute
    // for this one read and back afterwards. An early return between the two switches would leave
    // the list in the wrong display.
    const bool percent = Document->getShowRangeAs() == 1;
    if (percent)
        Document->SetPropertyByName(QStringLiteral("ShowRangeAs"), 0);
    const QString text = line.GetValueAsString(TListElement::colNominal);
    if (percent)
        Document->SetPropertyByName(QStringLiteral("ShowRangeAs"), 1);
    return text;
}

void TLutKorrekturMessung::ShowCountdown(int seconds)
{
    // Padded to two digits, so 7 is shown as "07 s".
    Panel1->setText(QStringLiteral("%1 s").arg(seconds, 2, 10, QLatin1Char('0')));
}

void TLutKorrekturMessung::StoreSums(TListElement& line, bool divide, bool withReference)
{
    float dut = Measurement->DutSum();
    float reference = Measurement->ReferenceSum();
    // Sums become means: DUT readings adding up to 250 over 5 samples give 50. The reference is
    // divided by its own divisor and not by the number of DUT samples. Division needs at least one
    // sample, so the reference frame asks for it only when the measurement ended as Done.
    if (divide) {
        dut /= float(Measurement->SamplesTaken());
        reference /= float(Measurement->ReferenceDivisor());
    }
    line.SetDUT(dut);
    if (withReference)
        line.SetReference(reference);
    // Undivided sums are no flow values to compare, so the error of a stopped line keeps its
    // former value.
    if (!divide)
        return;
    // A line measured against a reference instrument keeps its error relative to the reference;
    // a hand-valve line has no reference yet: its error stays until the user types the reference.
    if (withReference)
        line.SetError(referenceError(line.GetDUT(), line.GetReference()));
}

float TLutKorrekturMessung::referenceError(float dut, float reference)
{
    // Keeps the division below from running on zero or a tiny value; a negative reference also
    // gives 0.
    if (reference <= 1e-6f)
        return 0.0f;
    // The result is a percentage of the reference, positive when the DUT reads low: DUT 49 against
    // 50 gives 100 - 49 x 2 = 2, and DUT 51 gives -2.
    return float(100.0 - double(dut) * (100.0 / double(reference)));
}

void TLutKorrekturMessung::LineChanged()
{
    if (!Document)
        return;
    Document->SetModified(true);
    Document->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    // Selected after the views were updated, so the measured line is the marked one whatever the
    // update did to the selection.
    TViewLookupEditor1->SetSelectedRow(CurrentIndex + 1);
}
