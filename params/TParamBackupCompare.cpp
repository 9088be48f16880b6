/*
 * Reads an instrument's parameter set, shows it in a grid, saves it to and opens it from a file,
 * and writes it back to an instrument. The four buttons for this share one path: BeginOperation
 * locks the page, RunSetJob works on the set on the bus while its views are taken off, and the
 * completion calls EndOperation before it tells the result. The sets hang below one compare
 * document, and saving and writing act on its active set only if that set belongs to the bound
 * instrument. MakeActive also remembers the set per instrument, so that it is shown again when the
 * page returns to that instrument. The factory setting buttons work without a set and send a
 * single command through FactorySetting.
 */
#include "TParamBackupCompare.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "Clock.h"
#include "SProjectManager.h"
#include "TDocMessages.h"
#include "TDocParamBackupCompare.h"
#include "TDocParamDumpDev.h"
#include "TDocParamDumpFile.h"
#include "TParamBackupCompareGrid.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The value the parameter store holds in place of a value after a write-back was prepared: it is
// no value of the instrument.
const QString kClearedMarker = QStringLiteral("-999999");

// The store of a device gives a set read from the instrument nothing it merely keeps as a marker:
// such entries are emptied, so that their read goes to the instrument.
void forgetMarkers(CDeviceNew* device)
{
    TDocParamDump* store = device->getParamStore();
    if (!store)
        return;
    // The edits are made in a local list and reach the store only through SetParams, which is left
    // out when no marker was found.
    TDevParams params = store->GetParams();
    bool changed = false;
    for (TDevParam& p : params)
        if (p.Value == kClearedMarker) {
            p.Value.clear();
            changed = true;
        }
    if (changed)
        store->SetParams(params);
}

// Receives a document's progress on the bus thread (it lives there, so the document's message is a
// direct call) and passes it to the page by a queued call: the bus never waits for the GUI thread.
class TProgressRelay : public QObject
{
public:
    explicit TProgressRelay(TParamBackupCompare* page) : m_page(page) {}
    bool event(QEvent* e) override
    {
        // Ordinary Qt events go on to QObject. A TMessage ends here whatever its number, since the
        // relay stands in for a view that wants nothing but the progress.
        if (e->type() != TMessage::eventType())
            return QObject::event(e);
        const TMessage* m = static_cast<TMessage*>(e);
        if (m->Msg == WM_DOC_PROGRESS) {
            const int percent = m->LParam.toInt();
            // The queued call captures a guarded pointer to the page and not the relay: the relay
            // lives on the stack of the bus job and may be gone when the call runs. A page closed
            // meanwhile is skipped by the test inside.
            QPointer<TParamBackupCompare> page = m_page;
            // The application object is the context, so the call runs in the GUI thread and does
            // not depend on the page still being there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [page, percent] {
                    if (page)
                        page->OnProgress(percent);
                },
                Qt::QueuedConnection);
        }
        return true;
    }

private:
    QPointer<TParamBackupCompare> m_page;
};

// The views of a document and of its children, taken off while a job works on the documents on
// the bus and put back afterwards in the GUI thread.
class TDetachedViews
{
public:
    // Covers the document and its direct children as they are at this moment. A set added later
    // keeps its views, so a new set has to be added before the job is started.
    explicit TDetachedViews(TDocument* document)
    {
        detach(document);
        for (TDocument* child : document->GetChildren())
            detach(child);
    }
    // A view destroyed during the job is skipped through its guarded pointer. The documents are
    // held as plain pointers and have to outlive the job. Clearing the list makes a second call do
    // nothing.
    void restore()
    {
        for (const auto& entry : m_saved)
            for (const QPointer<QObject>& view : entry.second)
                if (view)
                    entry.first->AddView(view.data());
        m_saved.clear();
    }

private:
    void detach(TDocument* document)
    {
        QList<QPointer<QObject>> views;
        for (QObject* view : document->GetViews()) {
            views.append(view);
            document->RemoveView(view);
        }
        m_saved.append({document, views});
    }
    QList<QPair<TDocument*, QList<QPointer<QObject>>>> m_saved;
};

// The result is compared with deviceTypeNumber of the instrument. Opening a file lets a 0 pass
// that comparison and leaves the verdict to ReadComplete; writing makes no such exception.
int dumpKindOf(TDocParamDump* dump) { return dump->GetPropertyByName(QStringLiteral("DeviceType")).toInt(); }

} // namespace

TParamBackupCompare::TParamBackupCompare(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamBackupCompare"));
    // The base page's own buttons and expert box are not used here; reading and writing run
    // through this page's buttons.
    BtnUndo->hide();
    BtnApply->hide();
    CheckExpert->hide();
    GroupBox3->hide();

    auto* layout = new QGridLayout(PageArea);
    // a row of the page: its label and two buttons
    auto row = [this, layout](int at, QLabel*& label, const char* labelName, QPushButton*& first, const char* firstName,
                              const QString& firstCaption, QPushButton*& second, const char* secondName,
                              const QString& secondCaption) {
        // The captions given in the constructor stand only until SetLanguageTexts replaces them.
        label = new QLabel(QStringLiteral("Gerätedaten"), PageArea);
        label->setObjectName(QLatin1String(labelName));
        first = new QPushButton(firstCaption, PageArea);
        first->setObjectName(QLatin1String(firstName));
        second = new QPushButton(secondCaption, PageArea);
        second->setObjectName(QLatin1String(secondName));
        layout->addWidget(label, at, 0);
        layout->addWidget(first, at, 1);
        layout->addWidget(second, at, 2);
    };
    row(0, Label4, "Label4", ButtAuslesen, "ButtAuslesen", QStringLiteral("Auslesen"), ButtSpeichern, "ButtSpeichern",
        QStringLiteral("In Datei speichern"));
    DumpViewArea = new QWidget(PageArea);
    DumpViewArea->setObjectName(QStringLiteral("DumpViewArea"));
    DumpViewArea->setMinimumSize(340, 110);
    // The layout installs itself on DumpViewArea. GridOf adds each set's grid to it and MakeActive
    // casts it back to QStackedLayout, so another layout type here would break that cast.
    new QStackedLayout(DumpViewArea);
    layout->addWidget(DumpViewArea, 1, 0, 1, 3);
    row(2, Label7, "Label7", btnOpen, "btnOpen", QStringLiteral("Aus Datei lesen"), ButtSchreiben, "ButtSchreiben",
        QStringLiteral("In Gerät schreiben"));

    lblTask = new QLabel(PageArea);
    lblTask->setObjectName(QStringLiteral("lblTask"));
    lblTask->setAlignment(Qt::AlignCenter);
    AdvSmoothProgressBar1 = new QProgressBar(PageArea);
    AdvSmoothProgressBar1->setObjectName(QStringLiteral("AdvSmoothProgressBar1"));
    AdvSmoothProgressBar1->setRange(0, 100);
    AdvSmoothProgressBar1->setValue(0);
    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setObjectName(QStringLiteral("FadeTimer"));
    // Single shot because FadeOutStep starts the timer anew with a delay of its own for each step.
    m_fadeTimer->setSingleShot(true);
    connect(m_fadeTimer, &QTimer::timeout, this, [this] { FadeOutStep(); });
    layout->addWidget(lblTask, 3, 0, 1, 3);
    layout->addWidget(AdvSmoothProgressBar1, 4, 0, 1, 3);

    GroupBoxVireo6Backup = new QGroupBox(
        QStringLiteral("Werkeinstellungen wiederherstellen auf dem Gerät (nur Vireo6 möglich)"), PageArea);
    GroupBoxVireo6Backup->setObjectName(QStringLiteral("GroupBoxVireo6Backup"));
    auto* factory = new QHBoxLayout(GroupBoxVireo6Backup);
    ButtonBackup = new QPushButton(QStringLiteral("Wiederherstellen"), GroupBoxVireo6Backup);
    ButtonBackup->setObjectName(QStringLiteral("ButtonBackup"));
    ButtonRestore = new QPushButton(QStringLiteral("Neue Werkeinstellung erzeugen"), GroupBoxVireo6Backup);
    ButtonRestore->setObjectName(QStringLiteral("ButtonRestore"));
    factory->addWidget(ButtonBackup);
    factory->addWidget(ButtonRestore);
    layout->addWidget(GroupBoxVireo6Backup, 5, 0, 1, 3);
    layout->setRowStretch(1, 1);

    connect(ButtAuslesen, &QPushButton::clicked, this, [this] { ButtAuslesenClick(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(ButtSpeichern, &QPushButton::clicked, this, [this] { ButtSpeichernClick(); });
    connect(ButtSchreiben, &QPushButton::clicked, this, [this] { ButtSchreibenClick(); });
    connect(ButtonBackup, &QPushButton::clicked, this, [this] { ButtonBackupClick(); });
    connect(ButtonRestore, &QPushButton::clicked, this, [this] { ButtonRestoreClick(); });

    // The compare document does not exist yet at this point, which is why SetTaskState tests
    // m_compare before it asks for the active set.
    SetTaskState(5);
    LabelDescription->setText(QStringLiteral("Auslesen, Archivieren, Vergleichen und Schreiben der Gerätedaten, Das "
                                             "Schreiben und Lesen der Daten Dauert mehrere Minuten !"));
    LabelHeaderLine->setText(QStringLiteral("Backup und Vergleichen"));

    // SetLanguageTexts and ReadFromDevice use this document without a null test, so it has to
    // exist when the constructor ends.
    m_compare = std::make_unique<TDocParamBackupCompare>();
    SetDocument(m_compare.get());
    m_compare->AddView(this);
    m_compare->SetViewMaster(this);
}

TParamBackupCompare::~TParamBackupCompare()
{
    // the sets take their views with them
    m_compare.reset();
}

// Exchanges no parameter values itself: it binds the page to the active instrument and shows the
// set already kept for it. Reading a new set is left to ButtAuslesenClick.
void TParamBackupCompare::ReadFromDevice()
{
    BindActiveDevice();
    ShowPage();
    const TDeviceListEntry entry = BoundEntry();
    const bool listed = !entry.name.isEmpty();
    const bool generation6 = entry.type == enumDeviceType::Vireo6;
    GroupBoxVireo6Backup->setEnabled(generation6);
    ButtonBackup->setEnabled(generation6);
    ButtonRestore->setEnabled(generation6);
    // While an operation runs its lock has to stay. Going on would reach SetTaskState(0), which
    // enables the buttons in the middle of the job.
    if (OperationRuns())
        return;
    // Comes before the two buttons are set below, because SetTaskState inside it enables both
    // without asking whether an instrument is bound.
    ShowSetOfBoundInstrument();
    // without an instrument there is nothing to read, nor a register map to open a file by
    ButtAuslesen->setEnabled(listed);
    btnOpen->setEnabled(listed);
}

// Looks the instrument up by name on each call, so a device removed from the list is noticed. An
// entry with an empty name means that nothing is bound or listed, and callers test for just that.
TDeviceListEntry TParamBackupCompare::BoundEntry() const
{
    if (DeviceName().isEmpty() || !CDeviceContainer::hasInstance())
        return TDeviceListEntry();
    for (const TDeviceListEntry& entry : CDeviceContainer::getInstance()->getDevices())
        if (entry.name == DeviceName())
            return entry;
    return TDeviceListEntry();
}

// Null when there is no active set or when it was taken for another instrument. This keeps a set
// that stayed active over a change of instrument from being saved or written under the wrong one.
TDocParamDump* TParamBackupCompare::ActiveSetOfBoundInstrument() const
{
    TDocParamDump* dump = m_compare->GetDump(m_compare->GetActiveDump());
    if (!dump || DeviceName().isEmpty() || dump->GetPropertyText(QStringLiteral("Device")) != DeviceName())
        return nullptr;
    return dump;
}

// Looks up the set last made active for this instrument; -1 stands for none.
void TParamBackupCompare::ShowSetOfBoundInstrument()
{
    TDocParamDump* dump = m_compare->GetDump(m_activeOf.value(DeviceName(), -1));
    if (dump) {
        MakeActive(dump);
    } else {
        // With no active set the SetTaskState(0) at the end turns into state 5, so saving and
        // writing stay disabled until a set is read or opened.
        m_compare->SetPropertyByName(QStringLiteral("ActiveDump"), -1);
        for (TDocumentView* grid : m_compare->GetGrids())
            if (auto* view = dynamic_cast<TParamBackupCompareGrid*>(grid))
                view->hide();
    }
    SetTaskState(0);
}

void TParamBackupCompare::SetLanguageTexts()
{
    BtnApply->setText(t(320));
    btnOpen->setText(t(328));
    BtnUndo->setText(t(322));
    ButtAuslesen->setText(t(329));
    ButtSchreiben->setText(t(301));
    ButtSpeichern->setText(t(330));
    CheckExpert->setText(t(323));
    Label4->setText(t(332));
    Label7->setText(t(332));
    LabelHeaderLine->setText(t(332));
    LabelDescription->setText(t(779));
    GroupBoxVireo6Backup->setTitle(t(1105));
    ButtonBackup->setText(t(1106));
    ButtonRestore->setText(t(1107));
    // Grids of sets that are not shown are included, since they are kept and may come back without
    // being built again.
    for (TDocumentView* grid : m_compare->GetGrids())
        if (auto* view = dynamic_cast<TParamBackupCompareGrid*>(grid))
            view->SetLanguageTexts();
}

// Serves progress sent to the page as a view of the document. During a set job the page is taken
// off as a view, and TProgressRelay calls OnProgress instead.
void TParamBackupCompare::Dispatch(TMessage& message)
{
    if (message.Msg == WM_DOC_PROGRESS)
        OnProgress(message.LParam.toInt());
    else
        TParamBaseOption::Dispatch(message);
}

void TParamBackupCompare::OnProgress(int percent) { AdvSmoothProgressBar1->setValue(qBound(0, percent, 100)); }

// State 0 is idle with an active set and 5 is idle without one; 1 reads, 2 opens, 3 saves and 4
// writes. Callers ask for 0 when they are done, and it becomes 5 here if no set is active: after a
// first read that failed, for example, reading and opening are enabled again but saving and
// writing are not.
void TParamBackupCompare::SetTaskState(int state)
{
    if (state == 0 && m_compare && m_compare->GetActiveDump() < 0)
        state = 5;
    m_taskState = state;
    const bool idle = state == 0 || state == 5;
    ButtAuslesen->setEnabled(idle);
    btnOpen->setEnabled(idle);
    ButtSpeichern->setEnabled(state == 0);
    ButtSchreiben->setEnabled(state == 0);
    static const TTextNo texts[] = {TTextNo(), textNo(336), textNo(335), textNo(337), textNo(338), TTextNo()};
    // Only the working states 1 to 4 have a text; both idle states empty the label.
    lblTask->setText(state >= 1 && state <= 4 ? textOf(texts[state]) : QString());
}

void TParamBackupCompare::DisableOptionTabs()
{
    if (m_optionTabs)
        m_optionTabs(false);
}

void TParamBackupCompare::EnableOptionTabs()
{
    if (m_optionTabs)
        m_optionTabs(true);
}

// Each call needs one EndOperation on every way out, including a cancelled dialog and a refused
// question. Otherwise the bus stays held, the device grid and option tabs stay disabled and the
// hourglass remains.
void TParamBackupCompare::BeginOperation(int state, bool pausePolling)
{
    // the bar shows this operation's progress from here
    m_fadeTimer->stop();
    // The value below 0 marks the fade as finished, so a step that still arrives changes nothing
    // on the bar.
    m_fadeNext = -1;
    platform::setHourglass(true);
    // Remembered so that EndOperation releases the bus only if this operation held it.
    m_pausedPolling = pausePolling;
    if (pausePolling && Host().bus)
        Host().bus->holdBus(this, {});
    SProjectManager::getInstance()->setPageBusy(true);
    if (Host().setDeviceGridEnabled)
        Host().setDeviceGridEnabled(false);
    DisableOptionTabs();
    SetTaskState(state);
}

// Runs before the completions show a message, so the page is unlocked and the hourglass gone while
// a message box waits for the user. The state set here follows the set that is active now, so a
// completion that activates a new set has to call SetTaskState(0) again.
void TParamBackupCompare::EndOperation()
{
    SetTaskState(0);
    EnableOptionTabs();
    SProjectManager::getInstance()->setPageBusy(false);
    if (m_pausedPolling && Host().bus)
        Host().bus->releaseBus(this);
    m_pausedPolling = false;
    if (Host().setDeviceGridEnabled)
        Host().setDeviceGridEnabled(true);
    platform::setHourglass(false);
}

// The full bar stays for one second before the first step.
void TParamBackupCompare::FadeOutProgress()
{
    m_fadeNext = 99;
    m_fadeTimer->start(1000);
}

// Runs the bar from 99 down to 0. The 50 steps from 99 to 50 are followed by 4 ms each and the 50
// from 49 to 0 by 2 ms each, nominally 200 + 100 = 300 ms. After 0 the counter is -1 and the next
// call stops.
void TParamBackupCompare::FadeOutStep()
{
    if (m_fadeNext < 0) {
        m_fadeTimer->stop();
        return;
    }
    AdvSmoothProgressBar1->setValue(m_fadeNext);
    m_fadeTimer->start(m_fadeNext >= 50 ? 4 : 2);
    --m_fadeNext;
}

// Builds a set's grid on first use and returns the same one afterwards. The grid is a child widget
// of DumpViewArea and is registered with the set both as a view and as its grid; ActiveGrid and
// later calls find it through the latter.
TParamBackupCompareGrid* TParamBackupCompare::GridOf(TDocParamDump* dump)
{
    if (auto* grid = dynamic_cast<TParamBackupCompareGrid*>(dump->GetGrid()))
        return grid;
    auto* grid = new TParamBackupCompareGrid(DumpViewArea);
    grid->hide();
    DumpViewArea->layout()->addWidget(grid);
    grid->SetDocument(dump);
    dump->AddView(grid);
    dump->SetGrid(grid);
    return grid;
}

// Null if no set is active or the active one has not been given a grid yet.
TParamBackupCompareGrid* TParamBackupCompare::ActiveGrid() const
{
    TDocParamDump* dump = m_compare->GetDump(m_compare->GetActiveDump());
    return dump ? dynamic_cast<TParamBackupCompareGrid*>(dump->GetGrid()) : nullptr;
}

void TParamBackupCompare::MakeActive(TDocParamDump* dump)
{
    TParamBackupCompareGrid* shown = GridOf(dump);
    m_compare->SetPropertyByName(QStringLiteral("ActiveDump"), dump->GetPropertyByName(QStringLiteral("ID")));
    // Filed under the instrument named in the set itself and not under the one bound at present;
    // ShowSetOfBoundInstrument looks it up by that name.
    m_activeOf.insert(dump->GetPropertyText(QStringLiteral("Device")),
                      dump->GetPropertyByName(QStringLiteral("ID")).toInt());
    for (TDocumentView* grid : m_compare->GetGrids())
        if (auto* view = dynamic_cast<TParamBackupCompareGrid*>(grid); view && view != shown)
            view->hide();
    static_cast<QStackedLayout*>(DumpViewArea->layout())->setCurrentWidget(shown);
    dump->UpdateGrid();
}

// Runs a job on the sets on the bus and calls done in the GUI thread. The job must not touch
// widgets. Views are taken off before the job is submitted and put back before done runs, so done
// may update grids and switch the active set.
void TParamBackupCompare::RunSetJob(std::function<void(CDeviceNew*)> job, std::function<void(const TBusOutcome&)> done)
{
    // Held by the completion, which keeps the list of views alive until they are put back.
    auto detached = std::make_shared<TDetachedViews>(m_compare.get());
    TDocParamBackupCompare* compare = m_compare.get();
    QPointer<TParamBackupCompare> page(this);
    const bool submitted = RunOnBus(
        [compare, page, job](CDeviceNew* device) {
            TProgressRelay relay(page.data());
            compare->AddView(&relay);
            try {
                job(device);
            } catch (...) {
                // The relay is a local object, so it has to leave the document on the way out
                // through an exception too, or the document would keep a pointer to it. The
                // exception goes on so that the outcome tells the failure.
                compare->RemoveView(&relay);
                throw;
            }
            compare->RemoveView(&relay);
        },
        [detached, done](const TBusOutcome& outcome) {
            detached->restore();
            done(outcome);
        });
    // A job that was not accepted is reported through the same callback as NotRun, so the caller's
    // EndOperation runs in this case too.
    if (!submitted) {
        detached->restore();
        TBusOutcome outcome;
        outcome.kind = TBusOutcome::Kind::NotRun;
        done(outcome);
    }
}

void TParamBackupCompare::ButtAuslesenClick()
{
    if (!Device() || OperationRuns())
        return;
    BeginOperation(1, true);
    AdvSmoothProgressBar1->setValue(0);
    // Added before RunSetJob, so that the views of the new set are taken off along with the
    // others.
    TDocParamDumpDev* dump = m_compare->AddDeviceDump(DeviceName(), false);
    RunSetJob(
        [dump](CDeviceNew* instrument) {
            // Must come before ReadSet, which would otherwise find the marker in the store in
            // place of a value.
            forgetMarkers(instrument);
            dump->ReadSet();
        },
        [this, dump](const TBusOutcome& outcome) {
            EndOperation();
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // a set read in part is kept, but it does not become the one that is saved or written
                ShowBusFailure(outcome);
                return;
            }
            MakeActive(dump);
            // EndOperation chose its state before this set was active and may have ended in 5;
            // asked again now, it gives 0 and enables saving and writing.
            SetTaskState(0);
            platform::messageBox(nullptr, t(988), t(164));
            FadeOutProgress();
        });
}

void TParamBackupCompare::btnOpenClick()
{
    const TDeviceListEntry entry = BoundEntry();
    if (entry.name.isEmpty() || OperationRuns())
        return;
    // the page is locked and the polling paused from the moment the dialog opens
    BeginOperation(2, true);
    AdvSmoothProgressBar1->setValue(0);
    const QString chosen = platform::openFileName(this, QString(), OpenDialog1.InitialDir,
                                                  t(556) + QStringLiteral(" (*.tprm)"));
    // An empty name means the dialog was cancelled and ends without a message; a name that is no
    // existing file is reported.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile()) {
        EndOperation();
        if (!chosen.isEmpty())
            platform::messageBox(nullptr, t(1071) + QLatin1Char('\n') + chosen, t(103), platform::MsgButtons::Ok,
                                 platform::MsgIcon::Error);
        FadeOutProgress();
        return;
    }
    TDocParamDumpFile* dump = m_compare->AddFileDump(chosen, DeviceName(), false);
    m_lastOpenedFile = chosen;
    // the instrument's register map tells which entries its set holds: it is taken on the bus
    RunSetJob(
        [dump, chosen](CDeviceNew* instrument) {
            // The register source has to be set before Open, which needs it to tell which entries
            // belong to the set.
            dump->SetRegisterSource(instrument->getDeviceType(), instrument->getRegisterSets());
            dump->Open(chosen);
        },
        [this, dump, chosen, entry](const TBusOutcome& outcome) {
            EndOperation();
            // the bar fades after every open, also after one that was refused
            if (outcome.kind != TBusOutcome::Kind::Done) {
                ShowBusFailure(outcome);
            } else if (dumpKindOf(dump) != 0 && dumpKindOf(dump) != deviceTypeNumber(entry.type)) {
                // a file without a kind of its own is no parameter file; one of another kind is refused as such
                platform::messageBox(nullptr, t(189), t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
            } else if (!dump->ReadComplete()) {
                // The document's own reason is preferred; the general text with the file name is
                // used only when it gives none.
                const QString why = dump->ReadFailure().isEmpty() ? t(1071) + QLatin1Char('\n') + chosen
                                                                  : dump->ReadFailure();
                platform::messageBox(nullptr, why, t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
            } else {
                // Reached only by a file that was read whole and whose kind was not refused. In
                // the other cases this completion leaves the active set as it was.
                MakeActive(dump);
                SetTaskState(0);
            }
            FadeOutProgress();
        });
}

// Saves the active set of the bound instrument. A set that came from a file is saved as itself
// under the new name, while a set read from an instrument is copied into a temporary file
// document.
void TParamBackupCompare::ButtSpeichernClick()
{
    TDocParamDump* dump = ActiveSetOfBoundInstrument();
    if (!dump || OperationRuns())
        return;
    // the file is named after the instrument whose set it keeps
    const QString owner = dump->GetPropertyText(QStringLiteral("Device"));
    // the page is locked and the polling paused from the moment the dialog opens
    BeginOperation(3, true);
    AdvSmoothProgressBar1->setValue(0);
    const QString proposal = QDir(SaveDialog1.InitialDir).filePath(owner + QStringLiteral(".tprm"));
    QString chosen = platform::saveFileName(this, QString(), proposal, t(556) + QStringLiteral(" (*.tprm)"));
    if (chosen.isEmpty()) {
        EndOperation();
        FadeOutProgress();
        return;
    }
    // A name without a suffix gets one: "unit1" becomes "unit1.tprm", while "unit1.txt" stays as
    // typed.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".tprm");
    TDocParamBackupCompare* compare = m_compare.get();
    RunSetJob(
        // written away from the GUI thread, which goes on while the file is made
        [dump, chosen, owner, compare](CDeviceNew*) {
            if (auto* file = dynamic_cast<TDocParamDumpFile*>(dump)) {
                // From here on the opened set belongs to the newly chosen file and no longer to
                // the one it was read from.
                file->SetPropertyByName(QStringLiteral("Path"), chosen);
                file->SetFile(chosen);
                // Marks the set as changed so that the flag can serve as the result: if it is
                // still set after Save, the file was not written and the job ends with a refusal.
                file->SetModified(true);
                file->Save();
                if (file->IsModified())
                    throw CRefusal(t(1174) + chosen);
                return;
            }
            TDocParamDumpFile out(compare, chosen, owner);
            out.SetParams(dump->GetParams());
            // The kind is carried over because btnOpenClick compares it with the kind of the
            // instrument when a file is opened.
            out.SetPropertyByName(QStringLiteral("DeviceType"), dump->GetPropertyByName(QStringLiteral("DeviceType")));
            out.SetModified(true);
            out.Save();
            if (out.IsModified())
                throw CRefusal(t(1174) + chosen);
        },
        [this](const TBusOutcome& outcome) {
            EndOperation();
            // a save that failed leaves the bar at 0 before it fades
            AdvSmoothProgressBar1->setValue(outcome.kind == TBusOutcome::Kind::Done ? 100 : 0);
            if (outcome.kind != TBusOutcome::Kind::Done)
                ShowBusFailure(outcome);
            FadeOutProgress();
        });
}

// Compares the set's bus address with that of the target instrument and lets the user decide when
// they differ. A set with "5" passes silently for an instrument at 5; for one at 7 the question is
// asked, and its answer is the result.
bool TParamBackupCompare::CheckBusAddress(TDocParamDump* dump, int instrumentAddress)
{
    QString text = dump->GetValue(OID_ModbusAddress).trimmed();
    // a parameter file that names no bus address reads as 247, the default of its address key
    if (text == TDocParamDumpDev::kFailed)
        text = QStringLiteral("247");
    bool ok = false;
    // Text that is no number also leads to the question and is never taken as a match.
    const int address = text.toInt(&ok);
    if (ok && address == instrumentAddress)
        return true;
    const QString question = t(1070).arg(text, text, QString::number(instrumentAddress)) + QLatin1Char('\n') + t(193);
    return platform::question(nullptr, question, t(91));
}

// Asks and checks in order: the general warning, the bus address, then the kind of instrument.
// Nothing is sent before all three have passed, and each refusal goes through refused, which
// unlocks the page.
void TParamBackupCompare::ButtSchreibenClick()
{
    const TDeviceListEntry entry = BoundEntry();
    TDocParamDump* active = ActiveSetOfBoundInstrument();
    if (entry.name.isEmpty() || !active || OperationRuns())
        return;
    // the page is locked and the polling paused from the moment the question is asked
    BeginOperation(4, true);
    AdvSmoothProgressBar1->setValue(0);
    auto refused = [this] {
        EndOperation();
        FadeOutProgress();
    };
    const QString warning = t(190) + QLatin1Char('\n') + t(191) + QLatin1Char('\n') + t(192) + QLatin1Char('\n') +
                            t(194);
    if (!platform::question(nullptr, warning, t(91)))
        return refused();
    // the checks are made against the instrument the set goes to: the one the user chose
    if (!CheckBusAddress(active, entry.address))
        return refused();
    // Unlike a differing bus address, a differing kind cannot be confirmed by the user.
    if (dumpKindOf(active) != deviceTypeNumber(entry.type)) {
        SetTaskState(5);
        platform::messageBox(nullptr, t(189), t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
        return refused();
    }
    TDocParamDumpDev* target = dynamic_cast<TDocParamDumpDev*>(active);
    if (!target) {
        // a set from a file goes to the instrument as a set of the instrument
        target = m_compare->AddDeviceDump(entry.name, false);
        target->SetPropertyByName(QStringLiteral("DeviceType"), deviceTypeNumber(entry.type));
        target->SetParams(active->GetParams());
        // The copy takes the place of the file's set as the active one, so the grid shows the set
        // being written, and a second write uses it directly without another copy.
        MakeActive(target);
    }
    target->SetModified(true);
    RunSetJob(
        // every value is written and checked; the instrument's own store keeps what it confirmed
        [target](CDeviceNew* instrument) { target->WriteSet(instrument); },
        [this](const TBusOutcome& outcome) {
            EndOperation();
            // Done after a failure as well, since part of the values may have reached the
            // instrument before it.
            if (Host().refreshDeviceGrid)
                Host().refreshDeviceGrid();
            if (outcome.kind != TBusOutcome::Kind::Done) {
                ShowBusFailure(outcome);
                return;
            }
            AdvSmoothProgressBar1->setValue(100);
            platform::messageBox(nullptr, t(989), t(164));
            FadeOutProgress();
        });
}

// Sends one command value to the instrument after a confirmation. It does not go through
// BeginOperation, so the page is not locked; JobInFlight above the question keeps a second job
// from being started.
void TParamBackupCompare::FactorySetting(TTextNo question, double value, bool secondWait)
{
    if (!Device() || JobInFlight())
        return;
    if (!platform::question(nullptr, textOf(question) + QLatin1Char('\n') + t(193), t(91)))
        return;
    platform::setHourglass(true);
    RunOnBus(
        [value, secondWait](CDeviceNew* device) {
            // The pauses run on the bus thread and do not block the page. With secondWait they add
            // up to 100 + 100 + 500 = 700 ms, without it to 500 ms.
            if (secondWait)
                platform::sleepMs(100);
            // the instrument is asked for its serial number before it takes the command; the command
            // is sent whatever that answer, and its own answer tells whether it was taken
            try {
                // Only a failed read is ignored. Any other exception ends the job before the
                // command is sent.
                device->getValueAsString(OID_SerialNumber, kReport);
            } catch (const CReadFailed&) {
            }
            if (secondWait)
                platform::sleepMs(100);
            if (!device->setValueAsFloat(enumOrderID(615), value, kReport))
                throw CRefusal(SLanguageManager::getText(105) + QLatin1Char('\n') + SLanguageManager::getText(106));
            // Keeps the job, and with it the bus, occupied for half a second after the command was
            // accepted.
            platform::sleepMs(500);
        },
        [](const TBusOutcome& outcome) {
            platform::setHourglass(false);
            ShowBusFailure(outcome);
        });
}

// The captions tell the two apart better than the names: this button is labelled as restoring the
// factory setting and sends 2, while ButtonRestore is labelled as creating a new one and sends 1.
void TParamBackupCompare::ButtonBackupClick() { FactorySetting(textNo(1099), 2.0, true); }

void TParamBackupCompare::ButtonRestoreClick() { FactorySetting(textNo(1100), 1.0, false); }
