/*
 * Builds the adjustment tab and switches it between its modes. Each show submits a device read to
 * the bus; its result reaches applyDevice, which passes device data and settings to the three
 * correction frames, enables the buttons and then calls RadioGroup1Click, the same path a user's
 * click takes. That method decides which frame is visible, which document is current and whether
 * modified lines move between documents. ModeIndex, CurrentDocument and the read counter m_reads
 * are the state these steps share. A running measurement blocks mode changes, and hiding or
 * closing the tab asks it to stop.
 */
#include "TLUTBaseFrame.h"

#include "AppPaths.h"
#include "CDeviceContainer.h"
#include "IBus.h"
#include "MainWindow.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TDocLookupVonHand.h"
#include "TLutKorrekturDat.h"
#include "TLutKorrekturHand.h"
#include "TLutKorrekturReference.h"
#include "UiService.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString kProgramm = QStringLiteral("Programm");
// The mode is stored as its plain enum number, so reordering the MODE_ values would change the
// meaning of settings already saved.
const QString kModeKey = QStringLiteral("AddjustmentIndex");

// Indexed by mode, not by the number in the file name: the correction list (0) shows scheme 04,
// the gas meter (3) scheme 03. The production data mode (4) has no entry, so an index must be
// checked against 4 first.
const char* const kSchemes[] = {
    "Resources/Images/application_scheme_04.bmp", "Resources/Images/application_scheme_01.bmp",
    "Resources/Images/application_scheme_02.bmp", "Resources/Images/application_scheme_03.bmp"};

// Asked anew for each device read that is applied, so a change in the main window takes effect at
// the next show. Without a project manager or main window the defaults of TLookupSettings stay.
TLookupSettings settingsOfMainWindow()
{
    TLookupSettings s;
    if (TfrmMain* window = SProjectManager::hasInstance() ? SProjectManager::getInstance()->mainWindow() : nullptr) {
        s.flowStabilizationTime = window->getFlowStabilizationTime();
        s.numberOfSamples = window->getAdjustmentNumberOfSamples();
        s.numberOfAdjustmentPoints = window->getAdjustmentNumberOfAdjustmentPoints();
    }
    return s;
}

// Hands the lines of a modified document over to the target; true when it did.
bool handOver(TDocLookup* from, TDocLookup* to)
{
    // The cast yields null for a null pointer as well as for a document of another class. The
    // first mode switch and the one after the production data mode, both with CurrentDocument
    // null, therefore hand over nothing.
    auto* source = dynamic_cast<TDocLookupVonHand*>(from);
    auto* target = dynamic_cast<TDocLookupVonHand*>(to);
    if (!source || !target || !source->IsModified())
        return false;
    TDocLookupVonHand::TakeElementList(source, target);
    return true;
}
} // namespace

TLUTBaseFrame::TLUTBaseFrame(QWidget* owner, IBus* bus) : TBaseFrame(owner), m_bus(bus)
{
    setObjectName(QStringLiteral("TLUTBaseFrame"));
    GroupBox1a->setTitle(QStringLiteral("Justieren"));
    auto* buttons = new QGridLayout(GroupBox1a);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // Names, captions and ModeButtons share the order of the MODE_ enum. The index also becomes
    // the button's id in the group and the argument of its click handler, so a new mode needs its
    // entry at the same position in both arrays.
    const char* const names[] = {"BtnKorrekturliste", "BntHandventil", "BtnGasRegler", "BtnGasMeter", "BtnQentOnly"};
    const char* const captions[] = {"... mit Korrekturliste", "... mit Handventil", "... für Gas Regler",
                                    "... für Gas Meter", "Dat File QENT only"};
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        auto* b = new QToolButton(GroupBox1a);
        b->setObjectName(QLatin1String(names[mode]));
        b->setText(QString::fromUtf8(captions[mode]));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setMinimumSize(189, 50);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_group->addButton(b, mode);
        buttons->addWidget(b, mode, 0);
        ModeButtons[mode] = b;
        // Bound to clicked, which setChecked does not emit; SetModeButtonDown can therefore check
        // buttons from code without starting another mode switch.
        connect(b, &QToolButton::clicked, this, [this, mode] { RadioGroup1Click(mode); });
    }
    BtnKorrekturliste = ModeButtons[MODE_CORRECTION_LIST];
    BntHandventil = ModeButtons[MODE_HAND_VALVE];
    BtnGasRegler = ModeButtons[MODE_GAS_CONTROLLER];
    BtnGasMeter = ModeButtons[MODE_GAS_METER];
    BtnQentOnly = ModeButtons[MODE_QENT_ONLY];
    const char* const images[] = {"ImageKorrekturliste", "ImageWithValve", "ImageGasController", "ImageGasMeter"};
    const QPixmap mark = QPixmap(platform::programFolder() + QStringLiteral("Resources/Images/red.bmp"))
                             .scaled(kGlyphSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The buttons keep the glyph's room at their left; a disabled mode's mark lies over it.
    QPixmap glyph(kGlyphSize);
    glyph.fill(Qt::transparent);
    // The first four modes get a mark for their disabled state; the production data button has
    // none.
    for (int i = 0; i < 4; ++i) {
        ModeButtons[i]->setIconSize(kGlyphSize);
        ModeButtons[i]->setIcon(QIcon(glyph));
        ModeButtons[i]->installEventFilter(this);
        ModeImages[i] = new QLabel(ModeButtons[i]);
        ModeImages[i]->setObjectName(QLatin1String(images[i]));
        ModeImages[i]->setPixmap(mark);
        ModeImages[i]->setFixedSize(kGlyphSize);
        ModeImages[i]->hide();
        placeModeImage(i);
    }
    buttons->setRowStretch(MODE_COUNT, 1);

    LabelNoDevice = new QLabel(this);
    LabelNoDevice->setObjectName(QStringLiteral("LabelNoDevice"));
    LabelNoDevice->hide();
    ReferenceFrame = new TLutKorrekturReference(this, bus);
    HandFrame = new TLutKorrekturHand(this, bus);
    DatFrame = new TLutKorrekturDat(this, bus);
    // Unchecked cast: it relies on the base class having installed a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* right = new QVBoxLayout;
    right->addWidget(LabelNoDevice);
    right->addWidget(ReferenceFrame, 1);
    right->addWidget(HandFrame, 1);
    right->addWidget(DatFrame, 1);
    grid->addLayout(right, 1, 1);
    for (TLutKorrekturMessung* frame :
         {static_cast<TLutKorrekturMessung*>(ReferenceFrame), static_cast<TLutKorrekturMessung*>(HandFrame)}) {
        connect(frame, &TLutKorrekturMessung::schemePictureWanted, this, [this](const QString& f) { setScheme(f); });
        connect(frame, &TLutKorrekturMessung::measuringChanged, this, [this](bool on) { measuringChanged(on); });
    }

    // Only the button is set here; no correction frame is shown before applyDevice has a device. A
    // stored number that matches no mode leaves all the buttons up.
    ModeIndex = staticIniFile().readInteger(kProgramm, kModeKey, MODE_CORRECTION_LIST);
    SetModeButtonDown(ModeIndex);
    hide();
}

TLUTBaseFrame::~TLUTBaseFrame()
{
    // The frames are deleted while this object is still whole. Left to Qt they would go as
    // children in the base class destructor, after the members of this class are gone.
    delete HandFrame;
    HandFrame = nullptr;
    delete DatFrame;
    DatFrame = nullptr;
    delete ReferenceFrame;
    ReferenceFrame = nullptr;
    // ModeIndex may have been changed by the fallback in EnableModeButtons; then the fallback mode
    // is what gets stored.
    staticIniFile().writeInteger(kProgramm, kModeKey, ModeIndex);
}

QString TLUTBaseFrame::GetTitle() { return SLanguageManager::getText(5); }

bool TLUTBaseFrame::anyMeasuring() const { return HandFrame->IsMeasuring() || ReferenceFrame->IsMeasuring(); }

bool TLUTBaseFrame::CanClose()
{
    // A running measurement is stopped first (it resumes the polling);
    // the program closes at the next request.
    if (anyMeasuring()) {
        ReferenceFrame->StopMeasurement();
        HandFrame->StopMeasurement();
        platform::messageBox(this, SLanguageManager::getText(1244), SLanguageManager::getText(91),
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return false;
    }
    // All three answers are collected before they are combined. Calling the frames inside the &&
    // expression would skip the later ones as soon as one refuses.
    const bool reference = ReferenceFrame->CanClose();
    const bool hand = HandFrame->CanClose();
    const bool dat = DatFrame->CanClose();
    return reference && hand && dat;
}

void TLUTBaseFrame::HideFrame()
{
    // A second hide must not count m_reads up again or set the communication state once more.
    if (!IsFrameVisible())
        return;
    TBaseFrame::HideFrame();
    // Makes the result of a device read still under way stale, so that it cannot bring the frames
    // back on a hidden tab.
    ++m_reads;
    m_readPending = false;
    if (anyMeasuring()) {
        ReferenceFrame->StopMeasurement();
        HandFrame->StopMeasurement();
    }
    ReferenceFrame->HideFrame();
    HandFrame->HideFrame();
    DatFrame->HideFrame();
    // Polling is set only when no frame reports a measurement any more; one that is still ending
    // after the stop request leaves the state untouched.
    if (SProjectManager::hasInstance() && !anyMeasuring())
        SProjectManager::getInstance()->setCommunicationState(COMM_STATE_POLLING);
}

void TLUTBaseFrame::ShowFrame()
{
    TBaseFrame::ShowFrame();
    const QString serial = CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance()->getActiveDeviceName()
                                                           : QString();
    auto info = std::make_shared<TLookupDeviceInfo>();
    // Each show takes its own number. Show, hide, show counts 1, 2, 3: the first read returns with
    // 1, finds 3 and is dropped, and only the last one is applied.
    const int read = ++m_reads;
    m_readPending = true;
    platform::setHourglass(true);
    // The job gets the serial number by value and writes into the shared info, which lives until
    // both the job and the callback have let go of it. The job itself touches no member of the
    // frame.
    m_bus->submit([serial, info] { *info = readLookupDeviceInfo(serial); }, this,
                  [this, info, read](const TBusOutcome& outcome) {
                      // Comes before the check for a stale read, because each show has switched
                      // the hourglass on and its own callback must switch it off again.
                      platform::setHourglass(false);
                      // A later show (or a hide) meanwhile: that one decides.
                      if (read != m_reads)
                          return;
                      m_readPending = false;
                      applyDevice(outcome.kind == TBusOutcome::Kind::Done ? *info : TLookupDeviceInfo());
                  });
}

void TLUTBaseFrame::applyDevice(const TLookupDeviceInfo& info)
{
    // All the frames get the device data before anything else happens, since EnableModeButtons
    // reads them back from HandFrame.
    const TLookupSettings settings = settingsOfMainWindow();
    for (TLutKorrektur* frame : {static_cast<TLutKorrektur*>(ReferenceFrame), static_cast<TLutKorrektur*>(HandFrame),
                                 static_cast<TLutKorrektur*>(DatFrame)}) {
        frame->SetDeviceInfo(info);
        frame->GetDocument()->SetSettings(settings);
    }
    LabelNoDevice->setVisible(!info.active);
    LabelNoDevice->setText(SLanguageManager::getText(1241));
    if (!info.active) {
        // Without an active instrument there is nothing to correct: no mode is offered.
        for (QToolButton* b : ModeButtons)
            b->setEnabled(false);
        ReferenceFrame->HideFrame();
        HandFrame->HideFrame();
        DatFrame->HideFrame();
        // With no current document, the next mode switch has no source and hands over no lines.
        CurrentDocument = nullptr;
        setScheme(QString());
        emit shown();
        return;
    }
    // The order matters: this call may change ModeIndex, which the next line passes on, and the
    // marks drawn after that follow the enabled state of the buttons.
    EnableModeButtons();
    RadioGroup1Click(ModeIndex);
    UpdateModeImages();
    emit shown();
}

std::array<bool, TLUTBaseFrame::MODE_COUNT> TLUTBaseFrame::ModeButtonsEnabled(int deviceType, bool controller,
                                                                              const std::array<bool, MODE_COUNT>& now)
{
    // Types 3 to 6 offer exactly one of the two gas modes: type 4 with controller true gives the
    // gas controller mode and not the gas meter mode, with false the reverse. Type 2 is offered
    // the gas meter mode whatever the flag says.
    std::array<bool, MODE_COUNT> enabled = now;
    if (deviceType == 2)
        enabled = {true, true, false, true, true};
    else if (deviceType >= 3 && deviceType <= 6)
        enabled = {true, true, controller, !controller, true};
    return enabled;
}

void TLUTBaseFrame::EnableModeButtons()
{
    const TLookupDeviceInfo& info = HandFrame->DeviceInfo();
    std::array<bool, MODE_COUNT> now{};
    for (int m = 0; m < MODE_COUNT; ++m)
        now[m] = ModeButtons[m]->isEnabled();
    const std::array<bool, MODE_COUNT> enabled = ModeButtonsEnabled(info.type, info.controller, now);
    for (int m = 0; m < MODE_COUNT; ++m)
        ModeButtons[m]->setEnabled(enabled[m] && !anyMeasuring());
    BtnGasRegler->setVisible(true);
    // An empty path hides the button and also turns a chosen production data mode (4) into the
    // hand valve mode (1). The test below uses the enabled array, not the buttons, so buttons that
    // are off merely because a measurement runs do not cause the fallback.
    const QString datPath = staticIniFile().readString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"),
                                                       QString());
    BtnQentOnly->setVisible(!datPath.isEmpty());
    // The production data mode falls back to the hand valve mode while it cannot be offered.
    if (ModeIndex >= MODE_QENT_ONLY && (datPath.isEmpty() || (ModeIndex == MODE_QENT_ONLY && !enabled[MODE_QENT_ONLY])))
        ModeIndex = MODE_HAND_VALVE;
}

bool TLUTBaseFrame::eventFilter(QObject* watched, QEvent* e)
{
    // Only placed anew here; the event still goes on to the base class, so the button handles its
    // resize as usual.
    if (e->type() == QEvent::Resize)
        for (int i = 0; i < 4; ++i)
            if (watched == ModeButtons[i])
                placeModeImage(i);
    return TBaseFrame::eventFilter(watched, e);
}

void TLUTBaseFrame::placeModeImage(int mode)
{
    // Where the button draws its glyph: at the left of its contents, in the middle of its height.
    QStyleOptionToolButton option;
    option.initFrom(ModeButtons[mode]);
    const int margin = ModeButtons[mode]->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, ModeButtons[mode]);
    // At the minimum height of 50 and a glyph height of 35 the mark sits (50 - 35) / 2 = 7 pixels
    // below the top edge.
    ModeImages[mode]->move(margin, (ModeButtons[mode]->height() - kGlyphSize.height()) / 2);
}

void TLUTBaseFrame::UpdateModeImages()
{
    for (int i = 0; i < 4; ++i) {
        ModeImages[i]->setVisible(!ModeButtons[i]->isEnabled());
        if (!ModeButtons[i]->isEnabled())
            ModeImages[i]->raise();
    }
}

void TLUTBaseFrame::SetModeButtonDown(int mode)
{
    // An exclusive group keeps one button down: to have none down it lets go for the moment.
    m_group->setExclusive(false);
    // A mode outside the enum, such as -1, matches no button and leaves them all up.
    for (int m = 0; m < MODE_COUNT; ++m)
        ModeButtons[m]->setChecked(m == mode);
    m_group->setExclusive(true);
}

void TLUTBaseFrame::setScheme(const QString& file)
{
    m_scheme = file;
    // Stays a null pixmap for an empty name, which clears the picture shown before.
    QPixmap picture;
    if (!file.isEmpty())
        picture.load(platform::programFolder() + file);
    Image1->setPixmap(picture);
}

void TLUTBaseFrame::RadioGroup1Click(int mode)
{
    // The mode buttons are disabled while a measurement runs; nothing switches the frame under it.
    if (anyMeasuring())
        return;
    // Kept before the switch changes CurrentDocument: this is the document the lines come from.
    TDocLookup* cur = CurrentDocument;
    ModeIndex = mode;
    SetModeButtonDown(mode);
    TDocLookup* handDoc = HandFrame->GetDocument();
    TDocLookup* refDoc = ReferenceFrame->GetDocument();
    switch (mode) {
    case MODE_CORRECTION_LIST:
    case MODE_HAND_VALVE: {
        ReferenceFrame->HideFrame();
        DatFrame->HideFrame();
        // The lines go over to the hand document, which is asked about them from now on; the list
        // mode hands over within its own document and leaves its mark alone.
        if (handOver(cur, handDoc) && mode == MODE_HAND_VALVE && cur != handDoc)
            cur->SetModified(false);
        CurrentDocument = handDoc;
        // The property tells apart two modes that share one document: 3 stands for the correction
        // list, 0 for the hand valve. The reference document gets 1 for the gas controller and 2
        // for the gas meter.
        handDoc->SetPropertyByName(QStringLiteral("CalibrationMode"), mode == MODE_CORRECTION_LIST ? 3 : 0);
        HandFrame->ShowFrame();
        break;
    }
    case MODE_GAS_CONTROLLER:
    case MODE_GAS_METER: {
        DatFrame->HideFrame();
        HandFrame->HideFrame();
        // Example: lines modified in the hand valve mode move to the reference document on a
        // change to the gas meter mode, and the hand document loses its mark. Between the two gas
        // modes source and target are the same document, so the mark must stay.
        if (handOver(cur, refDoc) && cur != refDoc)
            cur->SetModified(false);
        refDoc->SetPropertyByName(QStringLiteral("CalibrationMode"), mode == MODE_GAS_CONTROLLER ? 1 : 2);
        ReferenceFrame->ShowFrame();
        CurrentDocument = refDoc;
        break;
    }
    case MODE_QENT_ONLY:
        // The production data frame works on its own document: no hand-over.
        ReferenceFrame->HideFrame();
        HandFrame->HideFrame();
        CurrentDocument = nullptr;
        DatFrame->ShowFrame();
        break;
    default:
        ReferenceFrame->HideFrame();
        HandFrame->HideFrame();
        DatFrame->HideFrame();
        CurrentDocument = nullptr;
        break;
    }
    setScheme(mode >= 0 && mode < 4 ? QLatin1String(kSchemes[mode]) : QString());
}

void TLUTBaseFrame::measuringChanged(bool on)
{
    // Disabling the buttons is what the user sees of the lock; RadioGroup1Click also refuses by
    // itself while a measurement runs.
    if (on) {
        for (QToolButton* b : ModeButtons)
            b->setEnabled(false);
    } else if (IsFrameVisible() && HandFrame->DeviceInfo().active) {
        // Not reached for a hidden tab or one without an active instrument; there the buttons wait
        // for the next applyDevice.
        EnableModeButtons();
    }
    UpdateModeImages();
}

void TLUTBaseFrame::SetLanguageTexts()
{
    BntHandventil->setText(SLanguageManager::getText(663));
    BtnGasRegler->setText(SLanguageManager::getText(664));
    BtnGasMeter->setText(SLanguageManager::getText(665));
    BtnKorrekturliste->setText(SLanguageManager::getText(666));
    GroupBox1a->setTitle(SLanguageManager::getText(5));
    LabelNoDevice->setText(SLanguageManager::getText(1241));
    ReferenceFrame->SetLanguageTexts();
    HandFrame->SetLanguageTexts();
    DatFrame->SetLanguageTexts();
}
