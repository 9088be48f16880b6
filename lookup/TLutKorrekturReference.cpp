/*
 * Measures lines of the correction list against a reference instrument, singly or as a series. A
 * start button leads to startAt, which checks the lines and locks the frame; measureLine then
 * looks up the instruments in a bus job, checks them in the reply and starts the measurement.
 * MeasurementEnded enters the result and either goes on to the next line or unlocks the frame.
 * CurrentIndex and m_measureAll carry the series from line to line, and SetMeasuring(false) ends
 * it, so a path that gives up has to go through that call.
 */
#include "TLutKorrekturReference.h"

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "MainWindow.h"
#include "SProjectManager.h"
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
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {
// Without a main window the factor is 1.
int externalSampleFactor()
{
    TfrmMain* window = SProjectManager::hasInstance() ? SProjectManager::getInstance()->mainWindow() : nullptr;
    return window ? window->getAdjustmentSamplePointFaktorExternalDevice() : 1;
}
} // namespace

TLutKorrekturReference::TLutKorrekturReference(QWidget* owner, IBus* bus) : TLutKorrekturMessung(owner, bus)
{
    setObjectName(QStringLiteral("TLutKorrekturReference"));
    CounterFormat = QStringLiteral("Messwerte DUT, Ref  No: %1");
    Label4->setText(CounterFormat);
    BtnAlleMessen = new QPushButton(QStringLiteral("Alle Messen"), GroupBox1);
    BtnAlleMessen->setObjectName(QStringLiteral("BtnAlleMessen"));
    BtnAlleMessen->setToolTip(QStringLiteral("Alle ab markierter Zelle messen"));
    ExtraLayout->insertWidget(0, BtnAlleMessen);
    connect(BtnAlleMessen, &QPushButton::clicked, this, [this] { BtnAlleMessenClick(); });
    TViewLookupEditor1->BInsert->show();
    TViewLookupEditor1->BDel->show();
    TViewLookupEditor1->BInsert->setToolTip(SLanguageManager::getText(789));
    connect(TViewLookupEditor1->BInsert, &QPushButton::clicked, this, [this] { TViewLookupEditor1BInsertClick(); });
    OpName->clear();
    OpDate->clear();
    SetLookupDocument(new TDocLookupVonHand(nullptr));
    // Only the text kept in m_rangeWarning tells which instrument's range is meant, so measureLine
    // has to set it before it starts the measurement.
    connect(Measurement, &TLineMeasurement::aboveRange, this, [this] {
        platform::messageBox(this, textOf(m_rangeWarning), SLanguageManager::getText(91), platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
    });
}

void TLutKorrekturReference::ShowFrame()
{
    if (FrameVisible)
        return;
    TLutKorrektur::ShowFrame();
    BtnProcess->setVisible(true);
    BtnUndo->setVisible(true);
    btnReturnToBackup->setVisible(true);
    // Puts the controls into the idle state and clears a series flag left from before.
    SetMeasuring(false);
    ApplyValueDisplay();
    // Decides two things later: whether the request limits the DUT, and whether the sample counter
    // also shows the line's total.
    m_dutOstra = Device.type == 2;
    // A controller under test can set the flow itself. Hiding the group also makes
    // SetpointSerialEntered return an empty text, so a serial number typed earlier has no effect.
    GroupBoxSollwertVorgbeOstra->setVisible(!Device.controller);
}

void TLutKorrekturReference::HideFrame()
{
    if (FrameVisible)
        TLutKorrektur::HideFrame();
}

QString TLutKorrekturReference::PlainSchemePicture() const
{
    return QStringLiteral("Resources/Images/application_scheme_03.bmp");
}

void TLutKorrekturReference::SetLanguageTexts()
{
    SetSharedLanguageTexts(textNo(255));
    BtnAlleMessen->setText(SLanguageManager::getText(371));
    BtnAlleMessen->setToolTip(SLanguageManager::getText(788));
}

void TLutKorrekturReference::SetMeasuring(bool on)
{
    TLutKorrekturMessung::SetMeasuring(on);
    BtnAlleMessen->setEnabled(!on);
    // Clearing the series flag here lets a refused line, an error and the Stop button end a series
    // in the same way: a timer still waiting to measure the next line finds the flag cleared.
    if (!on) {
        m_measureAll = false;
        unsetCursor();
    }
}

void TLutKorrekturReference::TViewLookupEditor1BInsertClick() { startAt(TViewLookupEditor1->SelectedRow(), false); }

void TLutKorrekturReference::BtnAlleMessenClick() { startAt(TViewLookupEditor1->SelectedRow(), true); }

void TLutKorrekturReference::startAt(int row, bool all)
{
    if (IsMeasuring())
        return;
    const int index = MeasurableLine(row);
    if (index < 0)
        return;
    // A series stops at the first line that cannot be measured: every line is checked first.
    if (all)
        for (int i = index + 1; i < Document->GetElementList().size(); ++i)
            if (MeasurableLine(i + 1) < 0)
                return;
    // The line and the lock are set before measureLine, whose reply gives up when IsMeasuring is
    // false.
    CurrentIndex = index;
    setCursor(Qt::WaitCursor);
    SetMeasuring(true);
    m_measureAll = all;
    measureLine();
}

// Ends the attempt for the whole series, not just for this line, because unlocking clears the
// series flag. The argument fills the placeholder of texts that name a serial number.
void TLutKorrekturReference::lineRefused(TTextNo text, TTextNo caption, const QString& arg)
{
    const QString message = arg.isEmpty() ? textOf(text) : textOf(text).arg(arg);
    platform::messageBox(this, message, textOf(caption), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
    SetMeasuring(false);
}

// Works in two steps. The first function given to the bus touches no widget and no document: it
// uses copies of the two serial texts and leaves its findings in a shared struct. The second one
// gets the outcome, does the checks that need the frame, and builds the request. The shared
// pointer keeps the struct alive until both functions are done with it.
void TLutKorrekturReference::measureLine()
{
    if (!Document || CurrentIndex < 0 || CurrentIndex >= Document->GetElementList().size()) {
        SetMeasuring(false);
        return;
    }
    struct TFound {
        bool error = false;
        bool found = false;
        bool external = false;
        int type = 0;
        QString serial;
        bool setpointListed = false;
        bool setpointController = false;
    };
    auto found = std::make_shared<TFound>();
    const QString refText = Document->GetElementList().at(CurrentIndex).GetRefInstr().trimmed();
    const QString setpoint = SetpointSerialEntered();
    Bus->submit(
        [found, refText, setpoint] {
            CDeviceContainer* devices = CDeviceContainer::getInstance();
            try {
                CDeviceNew* reference = nullptr;
                // A text that is no serial number in the valid range, such as an empty one,
                // selects the external instrument. A valid number missing from the device list
                // does not fall back to it: the reference stays null and the reply refuses the
                // line.
                if (isSerialNumberInRange(refText)) {
                    reference = devices->getDeviceByName(refText);
                    found->serial = refText;
                } else {
                    reference = devices->getExternDevice();
                    found->external = true;
                }
                found->found = reference != nullptr;
                found->type = reference ? deviceTypeNumber(reference->getDeviceType()) : 0;
            } catch (...) {
                // Kept as a flag, so the reply can tell a failed search from an instrument that is
                // not there; the two have different messages.
                found->error = true;
            }
            if (setpoint.isEmpty())
                return;
            CDeviceNew* device = devices->getDeviceByName(setpoint);
            found->setpointListed = device != nullptr;
            found->setpointController = device && device->isFunctionSelected(2);
        },
        this,
        [this, found, setpoint](const TBusOutcome& outcome) {
            // Stopped while the instruments were looked up.
            if (!IsMeasuring())
                return;
            if (outcome.kind != TBusOutcome::Kind::Done || found->error) {
                lineRefused(textNo(147), textNo(148));
                return;
            }
            // Without a reference the type is 0, and a listed one has to be of type 3 to 7.
            if (!found->found || found->type < 3 || found->type > 7) {
                lineRefused(textNo(149), textNo(148));
                return;
            }
            // An instrument measured against itself would show no error, so the DUT is refused as
            // its own reference.
            if (!found->external && found->serial == Device.serial) {
                lineRefused(textNo(150), textNo(151));
                return;
            }
            // The set-point instrument has to be a third one, different from both DUT and
            // reference, listed and usable as a controller. The message shows the serial as a
            // number, so "001234" appears as 1234.
            if (!setpoint.isEmpty() && (setpoint == found->serial || setpoint == Device.serial ||
                                        !found->setpointListed || !found->setpointController)) {
                lineRefused(textNo(915), textNo(103), QString::number(setpoint.toInt()));
                return;
            }
            const TListElement& line = Document->GetElementList().at(CurrentIndex);
            const int mode = Document->GetPropertyByName(QStringLiteral("CalibrationMode")).toInt();
            TMeasureRequest request;
            request.dutSerial = Device.serial;
            request.referenceSerial = found->external ? QString() : found->serial;
            request.externalReference = found->external;
            request.setpointText = NominalFlowText(line);
            request.seconds = line.GetTime();
            request.samples = line.GetSamples();
            request.factor = externalSampleFactor();
            request.limitDut = m_dutOstra;
            // Picks who receives the set-point, and the order matters. Mode 1 gives it to the DUT,
            // even if a set-point serial was entered; otherwise an entered instrument takes it,
            // and only then the reference itself. The range check is requested where the DUT or
            // the reference gets the set-point, each with its own warning text.
            if (mode == 1) {
                request.setpointSerial = Device.serial;
                request.checkRange = true;
                request.rangeWarning = textNo(914);
            } else if (!setpoint.isEmpty()) {
                request.setpointSerial = setpoint;
            } else if (found->external) {
                // The external instrument takes no set-point: the flow needs a set-point instrument.
                platform::messageBox(this, SLanguageManager::getText(1240), SLanguageManager::getText(91),
                                     platform::MsgButtons::Ok, platform::MsgIcon::Warning);
                SetMeasuring(false);
                return;
            } else {
                request.setpointSerial = found->serial;
                request.checkRange = true;
                request.rangeWarning = textNo(913);
            }
            // Integer division: 5 samples with factor 10 give 0 and bring the warning, 20 samples
            // give 2 and do not. The factor is tested for 0 first to avoid dividing by it. After
            // the message the measurement still starts.
            if (request.externalReference && request.factor != 0 && request.samples / request.factor == 0)
                platform::messageBox(this, SLanguageManager::getText(1239).arg(request.samples).arg(request.factor),
                                     SLanguageManager::getText(91), platform::MsgButtons::Ok,
                                     platform::MsgIcon::Warning);
            m_external = found->external;
            Label4->setText(SLanguageManager::getText(152));
            Panel1->setText(QStringLiteral("..."));
            m_rangeWarning = request.rangeWarning;
            // If the measurement does not start, the frame must be unlocked here or it would stay
            // locked.
            if (!Measurement->Start(request))
                SetMeasuring(false);
        });
}

void TLutKorrekturReference::ShowSample(int number, double dutRead, double, double referenceShown)
{
    Panel1->setText(formatFloat(QStringLiteral("%.4f"), dutRead) + QStringLiteral(" | ") +
                    formatFloat(QStringLiteral("%.4f"), referenceShown));
    QString counter = SLanguageManager::getText(917).arg(number);
    // For such a DUT the line's number of samples follows the counter, as in " /10".
    if (m_dutOstra && Document && CurrentIndex >= 0)
        counter += QStringLiteral(" /") + QString::number(Document->GetElementList().at(CurrentIndex).GetSamples());
    Label4->setText(counter);
}

void TLutKorrekturReference::MeasurementEnded(TLineMeasurement::End end, const QString& text)
{
    // whichever way a line's measurement ends (also one of a series), the frame's cursor is the
    // default one again
    unsetCursor();
    // The saved copy belongs to this line only once sampling has begun. A measurement that ended
    // before that left the line untouched, so there is nothing to store or put back.
    if (Document && CurrentIndex >= 0 && CurrentIndex < Document->GetElementList().size() &&
        Measurement->SamplingStarted()) {
        TListElement& line = Document->GetElementList()[CurrentIndex];
        // without a single reference reading there is nothing to enter: the line stays as it was
        if (end != TLineMeasurement::End::Done && Measurement->ReferenceReadings() == 0) {
            line = LineBeforeSampling;
            Document->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        } else {
            // A completed measurement stores means and a new error. One that was cut short after
            // at least one reference reading stores the raw sums and keeps the old error.
            StoreSums(line, end == TLineMeasurement::End::Done, true);
            LineChanged();
        }
    }
    Label4->setText(CounterFormat);
    // Only a completed line leads on to the next; a stop or failure ends the series. The frame is
    // deliberately left locked between two lines, so nothing else can start.
    if (end == TLineMeasurement::End::Done && m_measureAll && CurrentIndex + 1 < Document->GetElementList().size()) {
        ++CurrentIndex;
        // Stop pressed during this pause finds no running measurement and unlocks the frame, which
        // clears the flag tested here. With this frame as the timer's context, the call is dropped
        // if the frame is destroyed first.
        QTimer::singleShot(100, this, [this] {
            if (m_measureAll)
                measureLine();
            else
                SetMeasuring(false);
        });
        return;
    }
    // Comes after the series test, because it clears m_measureAll, and before the messages, so an
    // open message box does not keep the page busy.
    SetMeasuring(false);
    TViewLookupEditor1->SetSelectedRow(CurrentIndex + 1);
    if (end == TLineMeasurement::End::PortLost)
        platform::messageBox(this, SLanguageManager::getText(1236), SLanguageManager::getText(91));
    else if (end == TLineMeasurement::End::Failed)
        platform::messageBox(this, SLanguageManager::getText(1238).arg(text), SLanguageManager::getText(91),
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}
