/*
 * Shows a correction list with its operator, date and file name, and runs the preview, adjustment,
 * undo and return to backup on the instrument. The frame is a view of its document: messages
 * arrive in event, and Dispatch refreshes the operator fields or the file name. A button click
 * goes through its questions to RunProcess, which starts the job and holds a modal window open;
 * afterwards the click handler sets the new button mask and tells the views. ShowFrame reads the
 * active instrument's list and HideFrame saves it, so Device has to be filled before the frame is
 * shown.
 */
#include "TLutKorrektur.h"

#include "ExceptionsForm.h"
#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "SProjectManager.h"
#include "TDocLookupVonHand.h"
#include "TDocMessages.h"
#include "TFormProcess.h"
#include "TViewLookupEditProperty.h"
#include "TViewLookupEditor.h"
#include "TextFile.h"
#include "UiService.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

TLutKorrektur::TLutKorrektur(QWidget* owner, IBus* bus) : QFrame(owner), Bus(bus)
{
    GroupBox1 = new QGroupBox(QStringLiteral("Kalibrationsliste"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GroupBox1);

    Label1 = new QLabel(QStringLiteral("Operator :"), GroupBox1);
    // Kept beside the field so that SetOperatorLanguageTexts can tell the placeholder from a name
    // the user typed.
    m_shownName = SLanguageManager::getText(1371);
    OpName = new QLineEdit(m_shownName, GroupBox1);
    OpName->setObjectName(QStringLiteral("OpName"));
    Label2 = new QLabel(QStringLiteral("Datum :"), GroupBox1);
    OpDate = new QLineEdit(GroupBox1);
    OpDate->setObjectName(QStringLiteral("OpDate"));
    LabelFilename = new QLabel(QStringLiteral("Dateiname :"), GroupBox1);
    FileName = new QLabel(GroupBox1);
    FileName->setObjectName(QStringLiteral("FileName"));
    auto* head = new QGridLayout;
    head->addWidget(Label1, 0, 0);
    head->addWidget(OpName, 0, 1);
    head->addWidget(Label2, 0, 2);
    head->addWidget(OpDate, 0, 3);
    head->addWidget(LabelFilename, 1, 0);
    head->addWidget(FileName, 1, 1, 1, 3);
    // Both fields share one handler, because StoreOperatorData looks at name and date together and
    // skips the one that has not changed.
    connect(OpName, &QLineEdit::editingFinished, this, [this] { OpNameExit(); });
    connect(OpDate, &QLineEdit::editingFinished, this, [this] { OpNameExit(); });

    TViewLookupEditor1 = new TViewLookupEditor(GroupBox1);
    TViewLookupEditor1->BInsert->hide();
    TViewLookupEditor1->BDel->hide();
    TViewLookupEditor1->Button1->setToolTip(QStringLiteral("Optionen zum Listeninhalt"));
    connect(TViewLookupEditor1, &TViewLookupEditor::cellSelected, this,
            [this](int column, int row) { StringGrid1SelectCell(column, row); });
    // The deviation hint opens at an invisible anchor that follows the mouse over the grid.
    PanelHintPos = new QWidget(TViewLookupEditor1->StringGrid1);
    PanelHintPos->setObjectName(QStringLiteral("PanelHintPos"));
    PanelHintPos->setGeometry(0, 0, 10, 5);
    PanelHintPos->hide();
    // Without tracking, Qt sends move events only while a mouse button is down, and the hint's
    // anchor would not follow the pointer.
    TViewLookupEditor1->StringGrid1->viewport()->setMouseTracking(true);
    TViewLookupEditor1->StringGrid1->viewport()->installEventFilter(this);

    BtnPreview = new QPushButton(QStringLiteral("Vorschau"), GroupBox1);
    BtnPreview->setObjectName(QStringLiteral("BtnPreview"));
    BtnProcess = new QPushButton(QStringLiteral("Justieren"), GroupBox1);
    BtnProcess->setObjectName(QStringLiteral("BtnProcess"));
    BtnUndo = new QPushButton(QStringLiteral("Rückgängig"), GroupBox1);
    BtnUndo->setObjectName(QStringLiteral("BtnUndo"));
    btnReturnToBackup = new QPushButton(QStringLiteral("Default"), GroupBox1);
    btnReturnToBackup->setObjectName(QStringLiteral("btnReturnToBackup"));
    Label3 = new QLabel(
        QStringLiteral(
            "Default, setzt die Kalibrierkurve auf den Stand vor der aller ersten Justierung mit diesem Computer"),
        GroupBox1);
    Label3->setWordWrap(true);
    auto* actions = new QHBoxLayout;
    for (QPushButton* b : {BtnPreview, BtnProcess, BtnUndo, btnReturnToBackup})
        actions->addWidget(b);
    actions->addStretch(1);

    ExtraLayout = new QVBoxLayout;
    auto* inner = new QVBoxLayout(GroupBox1);
    inner->addLayout(head);
    inner->addWidget(TViewLookupEditor1, 1);
    inner->addLayout(ExtraLayout);
    inner->addLayout(actions);
    inner->addWidget(Label3);

    MnuLUT = new QMenu(QStringLiteral("Justieren"), this);
    MnuLUT->setObjectName(QStringLiteral("MnuLUT"));
    Neu1 = MnuLUT->addAction(QStringLiteral("Neue Korrektur"));
    Oeffnen1 = MnuLUT->addAction(QStringLiteral("Öffne Korrektur"));
    Speichernunter1 = MnuLUT->addAction(QStringLiteral("Speichern unter"));
    connect(Neu1, &QAction::triggered, this, [this] { new1Click(); });
    connect(Oeffnen1, &QAction::triggered, this, [this] { open1Click(); });
    connect(Speichernunter1, &QAction::triggered, this, [this] { save1Click(); });
    connect(BtnPreview, &QPushButton::clicked, this, [this] { BtnPreviewClick(); });
    connect(BtnProcess, &QPushButton::clicked, this, [this] { BtnProcessClick(); });
    connect(BtnUndo, &QPushButton::clicked, this, [this] { BtnUndoClick(); });
    connect(btnReturnToBackup, &QPushButton::clicked, this, [this] { btnReturnToBackupClick(); });

    // Only the preview is offered at first; BtnPreviewClick adds the adjustment once a preview has
    // run.
    ButtonMask = BTN_PREVIEW;
    SetButtonsEnabled(ButtonMask);
    hide();
}

// Takes the frame apart in a fixed order: field handlers, menu, editor, then the document, which
// the frame owns.
TLutKorrektur::~TLutKorrektur()
{
    // The fields outlive this part of the frame (the widget deletes its children later) and end a
    // running edit as they go: no handler of the frame may run then.
    OpName->disconnect(this);
    OpDate->disconnect(this);
    // The menu's action sits in the main window's bar, which outlives the frame, so it is taken
    // out there.
    MergeMenu(false);
    // The editor is a view of the document: it goes first.
    delete TViewLookupEditor1;
    TViewLookupEditor1 = nullptr;
    // The member is cleared before the delete, so whatever reaches the frame while the document
    // goes finds no document and returns early.
    TDocLookup* document = Document;
    Document = nullptr;
    delete document;
}

// Takes ownership, as the destructor deletes the document. It must not be null: it is used at once
// to register the frame as a view and is then handed to the editor.
void TLutKorrektur::SetLookupDocument(TDocLookup* document)
{
    Document = document;
    Document->AddView(this);
    TViewLookupEditor1->SetDocument(Document);
}

bool TLutKorrektur::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove && watched == TViewLookupEditor1->StringGrid1->viewport()) {
        // The event's position counts from the viewport, but the anchor is a child of the grid
        // itself, so the point is converted first. The event is only watched and still goes on to
        // the grid.
        const QPoint at = TViewLookupEditor1->StringGrid1->viewport()->mapTo(
            TViewLookupEditor1->StringGrid1, static_cast<QMouseEvent*>(e)->position().toPoint());
        StringGrid1MouseMove(at.x(), at.y());
    }
    return QFrame::eventFilter(watched, e);
}

// Moves the anchor with the mouse and closes an open hint once the anchor has gone more than 30
// pixels sideways or 20 up or down from where the hint opened. With the hint opened at mouse x 100
// the origin is 118; at x 130 the distance is 30 and it stays, at 131 it closes.
void TLutKorrektur::StringGrid1MouseMove(int x, int y)
{
    PanelHintPos->move(x + 18, y + 68);
    const QPoint moved = PanelHintPos->pos() - m_hintOrigin;
    if (m_hintOpen && (std::abs(moved.x()) > 30 || std::abs(moved.y()) > 20)) {
        m_hintOpen = false;
        // The balloon is a window of its own beside the frame's window; it goes with the hint.
        for (QWidget* balloon :
             PanelHintPos->window()->findChildren<QWidget*>(QStringLiteral("BalloonHint"), Qt::FindDirectChildrenOnly))
            balloon->close();
    }
}

bool TLutKorrektur::event(QEvent* e)
{
    if (e->type() == TMessage::eventType()) {
        // Accepted beforehand so that Dispatch can withdraw it with ignore() for a message the
        // frame does not handle; event returns true either way.
        e->accept();
        Dispatch(*static_cast<TMessage*>(e));
        return true;
    }
    return QFrame::event(e);
}

void TLutKorrektur::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_DOC_CHANGED: OnDocumentChanged(message); break;
    case WM_DOC_NAME_CHANGED: SetCaption(message); break;
    default: message.ignore(); break;
    }
}

// Shows the name carried by the message, or the document's FileNameExt when the message carries
// none, and hands the document to the editor again.
void TLutKorrektur::SetCaption(TMessage& message)
{
    if (!Document)
        return;
    const QString name = message.LParam.toString();
    FileName->setText(name.isEmpty() ? Document->GetPropertyText(QStringLiteral("FileNameExt")) : name);
    TViewLookupEditor1->SetDocument(Document);
}

void TLutKorrektur::OnDocumentChanged(TMessage&) { ShowOperatorData(); }

namespace {

const QString kOperatorsName = QStringLiteral("OperatorsName");
const QString kCreationDate = QStringLiteral("CreationDate");

// What a field shows of what the list keeps.
QString shownOf(const QString& property, const QString& kept)
{
    return property == kOperatorsName ? operatorNameShown(kept) : creationDateShown(kept);
}

} // namespace

// Overwrites both fields with what the list keeps. setText also clears a field's modified flag, so
// typing that must survive has to be saved by the caller first, as SetOperatorLanguageTexts does.
// The shown texts are remembered for that comparison.
void TLutKorrektur::ShowOperatorData()
{
    // Without a list the fields show the placeholder and no date.
    m_shownName = operatorNameShown(Document ? Document->GetPropertyText(kOperatorsName)
                                             : SLanguageManager::getText(1371));
    m_shownDate = Document ? creationDateShown(Document->GetPropertyText(kCreationDate)) : QString();
    OpName->setText(m_shownName);
    OpDate->setText(m_shownDate);
}

void TLutKorrektur::SetOperatorLanguageTexts()
{
    // A field the user has typed into keeps the typing; the others show the list's texts anew.
    const QString name = OpName->text(), date = OpDate->text();
    // The flag alone does not tell typing from shown text, as setText clears it; a text that
    // differs from the one last shown counts as typed too.
    const bool nameTyped = OpName->isModified() || name != m_shownName;
    const bool dateTyped = OpDate->isModified() || date != m_shownDate;
    ShowOperatorData();
    if (nameTyped) {
        OpName->setText(name);
        // setText has cleared the flag; it is set again so that StoreOperatorData still takes the
        // field as typed.
        OpName->setModified(true);
    }
    if (dateTyped) {
        OpDate->setText(date);
        OpDate->setModified(true);
    }
}

bool TLutKorrektur::CanClose()
{
    if (!Document)
        return true;
    return Document->QuerySave(Document->IsModified());
}

// Puts the menu into the main window's bar or takes it out. It does nothing when the bar is
// already in the wanted state or there is no main window, so showing twice adds no second menu and
// the destructor may call it after HideFrame.
void TLutKorrektur::MergeMenu(bool merged)
{
    TfrmMain* window = SProjectManager::hasInstance() ? SProjectManager::getInstance()->mainWindow() : nullptr;
    if (!window)
        return;
    QMenuBar* bar = window->menuBar();
    const bool present = bar->actions().contains(MnuLUT->menuAction());
    if (merged && !present)
        bar->addMenu(MnuLUT);
    else if (!merged && present)
        bar->removeAction(MnuLUT->menuAction());
}

void TLutKorrektur::ShowFrame()
{
    show();
    FrameVisible = true;
    SetLanguageTexts();
    TViewLookupEditor1->show();
    if (!Document)
        return;
    // Only a hand-kept list is tied to a file per instrument, and only an active instrument has a
    // serial number to pick it by. Any other document keeps its content here.
    if (auto* hand = dynamic_cast<TDocLookupVonHand*>(Document); hand && Device.active) {
        try {
            const bool linesOfThisInstrument = hand->LinesTakenOn() == Device.header.serialNumber;
            // The file has to be selected before either read below, since both take it from
            // GetFile. When the unsaved lines belong to this instrument and the list was already
            // read, neither read runs and the list stays as it is.
            hand->SelectDeviceFile(Device.header.serialNumber);
            // Lines not saved yet (handed over from the other frame, or a save the user cancelled)
            // are kept while the instrument they were taken on is the active one; reading the file
            // would drop them. Another instrument's lines are no part of this one's list: its own
            // file is read, and nothing of the other list reaches it.
            if (!hand->IsModified() || !linesOfThisInstrument)
                hand->OpenForDevice(hand->GetFile(), Device.header);
            else if (!hand->WasRead())
                // lines handed over before the list was ever read: the list's file and header
                // first, so that a save never writes an empty list over the saved one
                hand->OpenForDeviceKeepingLines(hand->GetFile(), Device.header);
        } catch (...) {
            TfrmExceptionsForm::showCaught(this, QStringLiteral("TLutKorrektur"), QStringLiteral("TLUTKorrektur"),
                                           __LINE__);
        }
    }
    // Reached after a failed read as well, so the views show whatever the document now holds and
    // the menu is still merged.
    Document->UpdateAllViews(WM_DOC_NAME_CHANGED, true, nullptr);
    Document->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    MergeMenu(true);
}

// Hides the frame and its editor, takes the menu away and saves the document. An exception from
// Save is shown here and goes no further, so the caller can carry on switching frames.
void TLutKorrektur::HideFrame()
{
    hide();
    FrameVisible = false;
    TViewLookupEditor1->HideView();
    TViewLookupEditor1->PropertyPanel->hide();
    if (!Document)
        return;
    MergeMenu(false);
    try {
        Document->Save();
    } catch (...) {
        TfrmExceptionsForm::showCaught(this, QStringLiteral("TLutKorrektur"), QStringLiteral("TLUTKorrektur"),
                                       __LINE__);
    }
}

// Keeps the wanted mask even while nothing may be enabled. With preview and adjustment wanted
// during a measurement both buttons are grey, yet ButtonMask still holds both bits, and a later
// call with ButtonMask brings them back.
void TLutKorrektur::SetButtonsEnabled(int mask)
{
    ButtonMask = mask;
    // Without the bus no action can reach the instrument.
    const bool processWindow = Bus != nullptr;
    const bool idle = !IsMeasuring();
    BtnPreview->setEnabled(processWindow && idle && (mask & BTN_PREVIEW));
    BtnProcess->setEnabled(processWindow && idle && (mask & BTN_PROCESS));
    BtnUndo->setEnabled(processWindow && idle && (mask & BTN_UNDO));
    btnReturnToBackup->setEnabled(processWindow && idle && (mask & BTN_RETURN_TO_BACKUP));
}

// True tells the caller to stop: the list's calibration mode does not fit the instrument and the
// user answered Yes. With any other answer the action goes on despite the mismatch.
bool TLutKorrektur::StopForDeviceType()
{
    if (CheckDeviceType())
        return false;
    return platform::messageBox(this, SLanguageManager::getText(1353), SLanguageManager::getText(103),
                                platform::MsgButtons::YesNo, platform::MsgIcon::Warning) == platform::MsgAnswer::Yes;
}

// Without a document or an active instrument there is nothing to compare, which counts as a match.
// A list of serial 1001 while 1002 is active brings the error message and false.
bool TLutKorrektur::ListIsOfActiveDevice()
{
    if (!Document || !Device.active)
        return true;
    const int listed = Document->GetPropertyByName(QStringLiteral("SerialNumber")).toInt();
    if (listed == Device.header.serialNumber)
        return true;
    // the operations act on the instrument the list names: a list of another one would change
    // that instrument's table while the frame measures the active one
    platform::messageBox(this, SLanguageManager::getText(571).arg(listed).arg(Device.header.serialNumber),
                         SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
    return false;
}

// Runs one action in a modal process window. True means that the action was started and its window
// has closed, not that it succeeded; how it ended is in the form's outcome. False means that
// nothing was started, and the callers then leave the buttons as they are.
bool TLutKorrektur::RunProcess(TLookupAction action, TTextNo caption, bool small)
{
    if (!Document || !Bus || IsMeasuring() || !ListIsOfActiveDevice())
        return false;
    TFormProcess form(Document, Bus, this);
    form.setWindowTitle(textOf(caption));
    const QPoint origin = GroupBox1->mapToGlobal(QPoint(0, 0));
    if (small) {
        // The small form is a strip without the panel, three quarters of the group box wide: 400
        // pixels give 300. The large one covers the frame.
        form.Panel1->hide();
        form.setGeometry(origin.x() + 20, mapToGlobal(QPoint(0, 0)).y() + 80, GroupBox1->width() * 3 / 4, 50);
    } else {
        form.setGeometry(origin.x() - 1, mapToGlobal(QPoint(0, 0)).y() - 2, GroupBox1->width(), height());
    }
    bool started = false;
    switch (action) {
    case TLookupAction::Preview: started = form.StartPreview(); break;
    case TLookupAction::Adjust: started = form.StartAdjust(); break;
    case TLookupAction::Undo: started = form.StartUndo(); break;
    case TLookupAction::ReturnToBackup: started = form.StartReturnToBackup(); break;
    // MakeBackup has no window here, so it leaves started false and the method returns without
    // opening one.
    default: break;
    }
    if (!started)
        return false;
    if (small)
        platform::setHourglass(true);
    // exec runs its own event loop and returns when the window closes, so the outcome is read only
    // after that.
    form.exec();
    if (small)
        platform::setHourglass(false);
    // An adjustment that wrote a table changes what the device list shows of the instrument.
    if (action == TLookupAction::Adjust && form.Outcome().written != TLookupOutcome::Written::Nothing)
        if (TfrmMain* window = SProjectManager::hasInstance() ? SProjectManager::getInstance()->mainWindow() : nullptr)
            window->refreshDeviceGrid();
    return true;
}

void TLutKorrektur::BtnPreviewClick()
{
    // A list out of order is no bar to the preview, but going on needs an explicit Yes; No and
    // Cancel both end it here.
    if (!CheckListOrder() &&
        platform::messageBox(this, SLanguageManager::getText(1248), SLanguageManager::getText(103),
                             platform::MsgButtons::YesNoCancel, platform::MsgIcon::Warning) != platform::MsgAnswer::Yes)
        return;
    if (StopForDeviceType())
        return;
    if (RunProcess(TLookupAction::Preview, textNo(283), false))
        SetButtonsEnabled(ButtonMask | BTN_PREVIEW | BTN_PROCESS);
    if (Document)
        Document->UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
}

void TLutKorrektur::BtnProcessClick()
{
    try {
        // Once an adjustment has run, only the preview remains, so a further one starts from a
        // newly read table.
        if (RunProcess(TLookupAction::Adjust, textNo(281), false))
            SetButtonsEnabled(BTN_PREVIEW);
        if (Document)
            Document->UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
    } catch (...) {
        // An exception form already on the screen is left alone instead of opening a second one
        // over it.
        if (TfrmExceptionsForm::getOpenCount() < 1)
            TfrmExceptionsForm::showCaught(this, QStringLiteral("TLutKorrektur"), QStringLiteral("TLUTKorrektur"),
                                           __LINE__);
    }
}

// Asks first, then checks the calibration mode, and runs the undo in the small window. The views
// are told even when nothing was started.
void TLutKorrektur::BtnUndoClick()
{
    if (platform::messageBox(this, SLanguageManager::getText(925), SLanguageManager::getText(91),
                             platform::MsgButtons::YesNo) != platform::MsgAnswer::Yes)
        return;
    if (StopForDeviceType())
        return;
    if (RunProcess(TLookupAction::Undo, textNo(928), true))
        SetButtonsEnabled(BTN_PREVIEW);
    if (Document)
        Document->UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
}

void TLutKorrektur::btnReturnToBackupClick()
{
    if (platform::messageBox(this, SLanguageManager::getText(926) + QLatin1Char('\n') + SLanguageManager::getText(927),
                             SLanguageManager::getText(91), platform::MsgButtons::YesNo) != platform::MsgAnswer::Yes)
        return;
    if (RunProcess(TLookupAction::ReturnToBackup, textNo(928), true))
        SetButtonsEnabled(BTN_PREVIEW);
    if (Document)
        Document->UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
}

// Takes typed name and date into the list; false means that at least one was refused. Each field
// is judged alone, so a good date is stored even when the name beside it is not.
bool TLutKorrektur::StoreOperatorData()
{
    if (!Document)
        return true;
    // Name and date go into the list, data and table files as they stand, or not at all.
    // A field that shows what the list keeps (in the language in use) leaves the kept text as it is.
    bool stored = true;
    for (const auto& [edit, property] : {std::pair{OpName, kOperatorsName}, std::pair{OpDate, kCreationDate}}) {
        const QString typed = edit->text();
        const QString kept = Document->GetPropertyText(property);
        if (!edit->isModified() && typed == shownOf(property, kept))
            continue;
        if (platform::fitsLatin1(typed)) {
            Document->SetPropertyByName(property, typed);
            // The text stays in the field without a setText, so the flag has to be cleared by hand
            // or the entry would be stored again at the next call.
            edit->setModified(false);
            (edit == OpName ? m_shownName : m_shownDate) = typed;
            continue;
        }
        // the field shows what is kept before the message says why
        edit->setText(shownOf(property, kept));
        // By now setText has cleared the modified flag, so a further call finds the kept text and
        // does not complain about the same entry twice.
        acceptLatin1Entry(typed, this);
        stored = false;
    }
    return stored;
}

void TLutKorrektur::OpNameExit() { StoreOperatorData(); }

void TLutKorrektur::new1Click() { sendDocMessage(TViewLookupEditor1, WM_LOOKUP_NEW); }

void TLutKorrektur::open1Click() { sendDocMessage(TViewLookupEditor1, WM_LOOKUP_OPEN); }

void TLutKorrektur::save1Click()
{
    // A field may still be in edit when the menu is used, so its text is taken over before the
    // save; a refused entry stops the save.
    if (!StoreOperatorData())
        return;
    sendDocMessage(TViewLookupEditor1, WM_DOC_REQUEST_SAVE_AS);
}

// Returns the 1-based line of the first value that is not smaller than the one before it, or 0
// when the values fall strictly. 100, 80, 80 gives 3, because equal values count as a fault, and
// so does a NaN, which compares false. An empty list or a single value gives 0.
int TLutKorrektur::FirstOrderFault(const QList<double>& values)
{
    for (int i = 1; i < values.size(); ++i)
        if (!(values.at(i) < values.at(i - 1)))
            return i + 1;
    return 0;
}

bool TLutKorrektur::CheckColumnOrder(int column)
{
    if (!Document)
        return true;
    const int field = TListElement::GetColumnIndex(TViewLookupEditor1->ColumnName(column));
    QList<double> values;
    // Compared in float precision: two values that round to the same float are equal and therefore
    // out of order.
    for (const TListElement& line : Document->GetElementList())
        values << double(float(line.GetValue(field)));
    const int row = FirstOrderFault(values);
    if (row == 0)
        return true;
    const int n = column + 1;
    const QString text = SLanguageManager::getText(759)
                             .arg(formatFloat(QStringLiteral("%f"), values.at(row - 1)))
                             .arg(n)
                             .arg(row)
                             .arg(formatFloat(QStringLiteral("%f"), values.at(row - 2)))
                             .arg(n)
                             .arg(row - 1) +
                         QLatin1Char('\n') + SLanguageManager::getText(760);
    platform::messageBox(this, text, SLanguageManager::getText(103));
    return false;
}

bool TLutKorrektur::CheckListOrder()
{
    // Both columns are checked before the results are combined, so a fault in the first does not
    // hide the message about the second.
    const bool first = CheckColumnOrder(1);
    const bool second = CheckColumnOrder(2);
    return first && second;
}

// Mode 1 needs a controller. Mode 2 needs an instrument that is none, except that type 2 fits
// either way. Other modes fit every instrument, including the 0 that CheckDeviceType gets from a
// mode that is not a number.
bool TLutKorrektur::DeviceTypeFits(int calibrationMode, bool controller, int deviceType)
{
    switch (calibrationMode) {
    case 1: return controller;
    case 2: return !controller || deviceType == 2;
    default: return true;
    }
}

bool TLutKorrektur::CheckDeviceType() const
{
    if (!Document)
        return true;
    const int mode = Document->GetPropertyByName(QStringLiteral("CalibrationMode")).toInt();
    return DeviceTypeFits(mode, Device.controller, Device.type);
}

// The deviation is taken without sign, as a percentage of the flow range and not of the reading:
// 52 against 50 at a range of 200 gives 1.00. A zero, infinite or NaN range returns an empty text,
// which the caller replaces by a message.
QString TLutKorrektur::DeviationHint(double dut, double reference, double flowRange)
{
    if (flowRange == 0.0 || !std::isfinite(flowRange))
        return QString();
    const double d = std::fabs(dut - reference) / flowRange * 100.0;
    return SLanguageManager::getText(932) + QLatin1Char(' ') + formatFloat(QStringLiteral("%.2f"), d) +
           QStringLiteral("[%]     ");
}

void TLutKorrektur::StringGrid1SelectCell(int column, int row)
{
    m_lastHint.clear();
    if (row <= 0 || column != 3 || !Document || row > Document->GetElementList().size())
        return;
    const TListElement& line = Document->GetElementList().at(row - 1);
    const double a = line.GetValue(TListElement::GetColumnIndex(TViewLookupEditor1->ColumnName(2)));
    const double b = line.GetValue(TListElement::GetColumnIndex(TViewLookupEditor1->ColumnName(1)));
    m_lastHint = DeviationHint(b, a, Device.flowRange);
    // The place where the hint opens is kept, as StringGrid1MouseMove measures from it when to
    // close the hint.
    m_hintOrigin = PanelHintPos->pos();
    m_hintOpen = true;
    // Without a flow range there is no deviation to show: say so instead of dividing by 0.
    platform::balloonHint(PanelHintPos, QString(), m_lastHint.isEmpty() ? SLanguageManager::getText(1234) : m_lastHint,
                          5000);
}
