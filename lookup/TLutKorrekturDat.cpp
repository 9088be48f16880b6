/*
 * Shows the flow data sets of the active instrument's production file and saves edited or new
 * ones. Showing the frame starts a bus read; its result opens the instrument's file and fills the
 * drop-down list. A selection travels as WM_DOC_VERIFY_CHANGED through the document's views and
 * comes back in Dispatch, where the set is read or a new one begun. The document's data index ties
 * selection and saving together: it holds either a set's number or the mark for a new set. After a
 * save the selection runs again, so what is shown comes from the file.
 */
#include "TLutKorrekturDat.h"

#include "Clock.h"
#include "DatFile.h"
#include "ExceptionsForm.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "SLanguageManager.h"
#include "TDocLookupVonDat.h"
#include "TDocMessages.h"
#include "TVersion.h"
#include "TViewLookupEditor.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextStream>
#include <QVBoxLayout>

#include <memory>

namespace {
QString t(int n) { return SLanguageManager::getText(n); }
} // namespace

TLutKorrekturDat::TLutKorrekturDat(QWidget* owner, IBus* bus) : TLutKorrektur(owner, bus)
{
    cboVerifyChoice = new QComboBox(GroupBox1);
    cboVerifyChoice->setObjectName(QStringLiteral("cboVerifyChoice"));
    btnSaveVerify = new QPushButton(QStringLiteral("In Datei speichern"), GroupBox1);
    btnSaveVerify->setObjectName(QStringLiteral("btnSaveVerify"));
    btnSaveVerify->hide();
    Label4 = new QLabel(GroupBox1);
    Label5 = new QLabel(GroupBox1);
    for (QLabel* label : {Label4, Label5}) {
        label->setStyleSheet(QStringLiteral("color: red"));
        label->setWordWrap(true);
    }
    auto* choice = new QHBoxLayout;
    choice->addWidget(cboVerifyChoice, 1);
    choice->addWidget(btnSaveVerify);
    ExtraLayout->addLayout(choice);
    ExtraLayout->addWidget(Label4);
    ExtraLayout->addWidget(Label5);
    Label3->hide();
    // The date is not typed here: beginning a new data set fills it from the clock.
    OpDate->setEnabled(false);

    connect(cboVerifyChoice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { cboVerifyChoiceChange(); });
    connect(btnSaveVerify, &QPushButton::clicked, this, [this] { btnSaveVerifyClick(); });
    SetLookupDocument(new TDocLookupVonDat(nullptr));
}

// The cast holds because the constructor hands over a TDocLookupVonDat; a null Document stays
// null, so callers still have to test the result.
TDocLookupVonDat* TLutKorrekturDat::DatDocument() const { return static_cast<TDocLookupVonDat*>(Document); }

void TLutKorrekturDat::SetLanguageTexts()
{
    TViewLookupEditor1->SetLanguageTexts();
    SetOperatorLanguageTexts();
    GroupBox1->setTitle(t(279));
    Label1->setText(t(287));
    Label2->setText(t(288));
    LabelFilename->setText(t(290));
    Label3->setText(t(289));
    Label4->setText(t(368));
    Label5->setText(t(369));
    BtnPreview->setText(t(285));
    BtnProcess->setText(t(5));
    BtnUndo->setText(t(1247));
    btnReturnToBackup->setText(t(280));
    btnSaveVerify->setText(t(330));
    MnuLUT->setTitle(t(255));
    Neu1->setText(t(455));
    Oeffnen1->setText(t(456));
    Speichernunter1->setText(t(457));
}

void TLutKorrekturDat::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_DOC_VERIFY_CHANGED: OnVerifyChoiceChanged(); break;
    case WM_DOC_MODIFIED: OnDocumentModified(); break;
    default: TLutKorrektur::Dispatch(message); break;
    }
}

void TLutKorrekturDat::SetCaption(TMessage& message)
{
    if (Document)
        TLutKorrektur::SetCaption(message);
}

void TLutKorrekturDat::OnDocumentChanged(TMessage& message) { TLutKorrektur::OnDocumentChanged(message); }

// A call while the frame is visible returns early, so one showing starts one bus read.
void TLutKorrekturDat::ShowFrame()
{
    if (IsFrameVisible())
        return;
    TLutKorrektur::ShowFrame();
    Label3->hide();
    // Without a bus a default instrument is taken at once, so deviceTaken is emitted on this path
    // too.
    if (!Bus) {
        takeDevice(TProductionDevice());
        return;
    }
    // The instrument's kind, serial number and values come from the bus; the frame follows when
    // they have come back.
    devicePending = true;
    // The job fills this object and the completion reads it later, after ShowFrame has returned;
    // the shared pointer keeps it alive for both.
    auto device = std::make_shared<TProductionDevice>();
    Bus->submit([device] { *device = TProductionDevice::readActive(); }, this,
                [this, device](const TBusOutcome& outcome) {
                    takeDevice(outcome.kind == TBusOutcome::Kind::Done ? *device : TProductionDevice());
                });
}

// Runs when the read has come back, by which time the frame may have been hidden again; then, or
// without an active instrument, no file is opened. The signal at the end is emitted in each case,
// also after a caught exception, so a waiting caller is not left hanging.
void TLutKorrekturDat::takeDevice(const TProductionDevice& device)
{
    devicePending = false;
    TDocLookupVonDat* doc = DatDocument();
    if (IsFrameVisible() && doc && device.active) {
        try {
            doc->SelectDeviceFile(device);
            doc->OpenForDevice(doc->GetFile(), device);
            // The handler of the display mode in force is called again after opening, so that the
            // newly opened list follows it.
            if (TViewLookupEditor1->Aspercentage1->isChecked())
                TViewLookupEditor1->Aspercentage1Click();
            else
                TViewLookupEditor1->AsAbsoluteValue1Click();
            // Saving a new data set later takes its number from this property, so it must be set
            // from the file before the user can save.
            DatFile file(doc->GetFile());
            doc->SetProperty(TDocLookupVonDat::PROP_NEXT_DATA_INDEX, file.getNextDataIndex());
            doc->SetProperty(TDocLookupVonDat::PROP_NEXT_LUT_INDEX, file.getNextLutIndex());
            FillVerifyChoice(0);
        } catch (...) {
            TfrmExceptionsForm::showCaught(this, QStringLiteral("TLutKorrekturDat"), QStringLiteral("TLutKorrekturDat"),
                                           __LINE__);
        }
    }
    emit deviceTaken();
}

void TLutKorrekturDat::HideFrame()
{
    if (IsFrameVisible())
        TLutKorrektur::HideFrame();
}

// Entry 0 is the new data set and the file's sets follow from entry 1; index is the entry to
// select, counted that way.
void TLutKorrekturDat::FillVerifyChoice(int index)
{
    if (!Document)
        return;
    const QStringList sets = DatFile(Document->GetFile()).getFlowDataList();
    {
        // A new data set is always offered: a file without a flow data set (or no file yet) gets
        // its first one from here.
        const QSignalBlocker blocker(cboVerifyChoice);
        cboVerifyChoice->clear();
        cboVerifyChoice->setEnabled(true);
        cboVerifyChoice->addItem(t(531));
        cboVerifyChoice->addItems(sets);
        cboVerifyChoice->setCurrentIndex(index);
    }
    // The blocker has swallowed the signals of clearing and filling, so the selection is announced
    // here once, with the list complete. This also covers an index equal to the old one.
    cboVerifyChoiceChange();
}

void TLutKorrekturDat::cboVerifyChoiceChange()
{
    if (Document)
        Document->UpdateAllViews(WM_DOC_VERIFY_CHANGED, true, nullptr);
}

// Entry 0 begins a new data set, a higher entry loads an existing one. An index of -1, which an
// empty combo box or an invalid selection gives, is ignored.
void TLutKorrekturDat::OnVerifyChoiceChanged()
{
    TDocLookupVonDat* doc = DatDocument();
    const int chosen = cboVerifyChoice->currentIndex();
    if (!doc || !cboVerifyChoice->isEnabled() || chosen < 0)
        return;
    if (chosen > 0) {
        const QString text = cboVerifyChoice->itemText(chosen);
        // The set's number stands between the fourth character and the first blank: in "xxxx12
        // yyy" the blank is at 6, so mid(4, 2) gives 12. Without a blank the length -1 takes the
        // rest of the text.
        const int blank = text.indexOf(QLatin1Char(' '));
        doc->SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, strToInt(text.mid(4, blank < 0 ? -1 : blank - 4)));
        try {
            // The stream is empty and only fills the parameter; the choice reaches the document
            // through the data index set above.
            QTextStream none;
            doc->Read(none);
        } catch (...) {
            TfrmExceptionsForm::showCaught(this, QStringLiteral("TLutKorrekturDat"), QStringLiteral("TLutKorrekturDat"),
                                           __LINE__);
        }
        doc->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        SetButtonsEnabled(BTN_PREVIEW | BTN_PROCESS);
        return;
    }
    // This mark is what btnSaveVerifyClick tests to tell a new set from an existing one.
    doc->SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, int(TDocLookupVonDat::kNewDataSet));
    doc->CreateColumns(true);
    OpDate->setText(shortDateText(platform::now().date()));
    // A new set can be neither previewed nor adjusted until it is saved; saving selects its entry,
    // which enables both.
    SetButtonsEnabled(0);
}

void TLutKorrekturDat::OnDocumentModified() { btnSaveVerify->setVisible(Document && Document->IsModified()); }

// Nothing is written when the operator's data is refused. An existing set is written under its own
// index and then selected again; a new one first gets the next free index.
void TLutKorrekturDat::btnSaveVerifyClick()
{
    TDocLookupVonDat* doc = DatDocument();
    if (!doc || !StoreOperatorData())
        return;
    try {
        QTextStream none;
        const int dataIndex = doc->GetPropertyByName(QStringLiteral("DataIndex")).toInt();
        if (dataIndex != TDocLookupVonDat::kNewDataSet) {
            doc->Write(none);
            cboVerifyChoiceChange();
            return;
        }
        // A file that could not be read when the frame was shown (not there yet) holds no data set.
        const int n = qMax(0, doc->GetPropertyByName(QStringLiteral("NextDataIndex")).toInt());
        // With a next index of 3 the new set gets 3 and the following one will get 4. The data
        // index must be set before Write, as it still holds the new-set mark.
        doc->SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, n);
        doc->SetProperty(TDocLookupVonDat::PROP_NEXT_DATA_INDEX, n + 1);
        // An operator name left at its placeholder is replaced by the program's file version.
        doc->SetPropertyByName(QStringLiteral("OperatorsName"),
                               isOperatorPlaceholder(OpName->text()) ? TVersion().GetFileVersion() : OpName->text());
        // The old entry count is the index of the appended set: with the new-set entry and two
        // sets it is 3, and the third set becomes entry 3. It must be taken before
        // FillVerifyChoice clears the list.
        const int before = cboVerifyChoice->count();
        doc->Write(none);
        FillVerifyChoice(before);
    } catch (...) {
        TfrmExceptionsForm::showCaught(this, QStringLiteral("TLutKorrekturDat"), QStringLiteral("TLutKorrekturDat"),
                                       __LINE__);
    }
}
