#include "TParamBaseOption.h"

#include "AppPaths.h"
#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "Clock.h"
#include "TParamPageJobs.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The dialogs of parameter files.
TFileDialogOptions parameterFileDialog(bool save)
{
    TFileDialogOptions d;
    d.DefaultExt = QStringLiteral("tprm");
    d.Filter = t(556) + QStringLiteral(" (*.tprm)|*.tprm");
    if (save)
        d.InitialDir = platform::programFolder();
    return d;
}

void colourControl(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

} // namespace

TParamBaseOption::TParamBaseOption(QWidget* owner, const TParamPageHost& host) : TView(owner), m_host(host)
{
    setObjectName(QStringLiteral("TParamBaseOption"));
    OpenDialog1 = parameterFileDialog(false);
    SaveDialog1 = parameterFileDialog(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->installEventFilter(this);
    outer->addWidget(Panel2);
    auto* grid = new QGridLayout(Panel2);

    PageArea = new QWidget(Panel2);
    PageArea->setObjectName(QStringLiteral("PageArea"));
    PageArea->installEventFilter(this);
    grid->addWidget(PageArea, 0, 0);

    Shape2 = new QWidget(Panel2);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    // The help panel gives way first: the option tabs and the page beside it keep the room they need.
    Shape2->setMinimumWidth(170);
    Shape2->setStyleSheet(QStringLiteral("#Shape2 { background-color: #a6caf0; }"));
    Shape2->setAttribute(Qt::WA_StyledBackground, true);
    auto* shapeLayout = new QVBoxLayout(Shape2);
    LabelHeaderLine = new QLabel(QStringLiteral("Header"), Shape2);
    LabelHeaderLine->setObjectName(QStringLiteral("LabelHeaderLine"));
    QFont bold = LabelHeaderLine->font();
    bold.setBold(true);
    LabelHeaderLine->setFont(bold);
    LabelHeaderLine->setStyleSheet(QStringLiteral("color: #fffbf0;"));
    LabelHeaderLine->setWordWrap(true);
    LabelDescription = new QLabel(QStringLiteral("Description ------------"), Shape2);
    LabelDescription->setObjectName(QStringLiteral("LabelDescription"));
    LabelDescription->setWordWrap(true);
    LabelDescription->setStyleSheet(QStringLiteral("color: navy;"));
    shapeLayout->addWidget(LabelHeaderLine);
    shapeLayout->addWidget(LabelDescription);
    shapeLayout->addStretch(1);
    grid->addWidget(Shape2, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);

    GroupBox3 = new QGroupBox(Panel2);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* buttons = new QHBoxLayout(GroupBox3);
    BtnUndo = new QPushButton(QStringLiteral("BtnUndo"), GroupBox3);
    BtnUndo->setObjectName(QStringLiteral("BtnUndo"));
    CheckExpert = new QCheckBox(QStringLiteral("Expert"), GroupBox3);
    CheckExpert->setObjectName(QStringLiteral("CheckExpert"));
    CheckExpert->setLayoutDirection(Qt::RightToLeft);
    CheckExpert->setFont(bold);
    CheckExpert->installEventFilter(this);
    BtnApply = new QPushButton(QStringLiteral("Übernehmen"), GroupBox3);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    buttons->addWidget(BtnUndo);
    buttons->addWidget(CheckExpert);
    buttons->addStretch(1);
    buttons->addWidget(BtnApply);
    grid->addWidget(GroupBox3, 1, 0, 1, 2);

    // nothing to put back before an Apply
    BtnUndo->setEnabled(false);
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(BtnUndo, &QPushButton::clicked, this, [this] { BtnUndoClick(); });

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    Timer2->start();

    hide();
}

void TParamBaseOption::BindActiveDevice()
{
    m_deviceName = CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance()->getActiveDeviceName() : QString();
    if (m_stale) {
        // bound to the chosen instrument again: its controls were emptied when it was left, and what
        // the page offers follows the page's own read from here (a page that reads nothing offers
        // itself at once)
        m_stale = false;
        OfferReading();
    }
}

bool TParamBaseOption::BoundToChosen() const
{
    return !m_deviceName.isEmpty() && CDeviceContainer::hasInstance() &&
           CDeviceContainer::getInstance()->getActiveDeviceName() == m_deviceName;
}

void TParamBaseOption::WithdrawIfStale()
{
    if (m_stale || m_deviceName.isEmpty() || BoundToChosen())
        return;
    // another instrument is chosen: nothing of this one is seen, and nothing is offered to write
    m_stale = true;
    // what labels and pictures still hold of the instrument read last keeps the page area hidden
    // while the page reads another one
    const QString shownOf = m_shownOf;
    WithdrawReading(true);
    m_shownOf = shownOf;
    PageArea->hide();
}

void TParamBaseOption::showEvent(QShowEvent* event)
{
    TView::showEvent(event);
    WithdrawIfStale();
}

CDeviceNew* TParamBaseOption::Device() const
{
    if (m_deviceName.isEmpty() || !CDeviceContainer::hasInstance())
        return nullptr;
    return CDeviceContainer::getInstance()->getDeviceByName(m_deviceName);
}

void TParamBaseOption::ReadFromDevice()
{
    BindActiveDevice();
    ShowPage();
}

void TParamBaseOption::HidePage() { HideView(); }

void TParamBaseOption::NotePageLeft() { ++m_showRequest; }

void TParamBaseOption::ShowPage()
{
    ShowView();
    m_dirty = false;
    RefreshUndo();
}

void TParamBaseOption::RefreshUndo()
{
    if (UndoRestoresApply())
        BtnUndo->setEnabled(m_jobsInFlight == 0 && !m_readMissing && BoundToChosen() &&
                            !m_undo.value(m_deviceName).isEmpty());
}

void TParamBaseOption::WithdrawReading(bool clear)
{
    m_readMissing = true;
    if (clear) {
        ClearReading();
        // what stays in labels and pictures of the instrument shown before is not seen either
        if (!m_shownOf.isEmpty() && m_shownOf != m_deviceName)
            PageArea->hide();
        m_shownOf.clear();
    }
    PageArea->setEnabled(false);
    // (an Undo button that the page gave another command is the page's own as well)
    for (QWidget* w : GroupBox3->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != BtnApply && (w != BtnUndo || !UndoRestoresApply()) && w != CheckExpert &&
            !w->testAttribute(Qt::WA_ForceDisabled)) {
            w->setEnabled(false);
            m_heldOff << w;
        }
    BtnApply->setEnabled(false);
    RefreshUndo();
}

void TParamBaseOption::NoteReadShown()
{
    m_shownOf = m_deviceName;
    OfferReading();
}

void TParamBaseOption::OfferReading()
{
    m_readMissing = false;
    PageArea->setEnabled(true);
    PageArea->show();
    for (const QPointer<QWidget>& w : m_heldOff)
        if (w)
            w->setEnabled(true);
    m_heldOff.clear();
    RefreshUndo();
}

QList<QWidget*> TParamBaseOption::PageControls() const
{
    QList<QWidget*> controls = PageArea->findChildren<QWidget*>();
    for (QWidget* w : GroupBox3->findChildren<QWidget*>())
        if (w != BtnApply && w != BtnUndo && w != CheckExpert)
            controls << w;
    return controls;
}

void TParamBaseOption::ClearReading()
{
    for (QWidget* w : PageControls()) {
        const QSignalBlocker block(w);
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->clearEditText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // the edit of a spin box or a combo box is its owner's
            if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) &&
                !qobject_cast<QComboBox*>(edit->parentWidget()))
                edit->clear();
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            spin->clear();
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            list->clear();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            text->clear();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w);
                   button && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
            // no choice of an exclusive group stays either
            QButtonGroup* group = button->group();
            const bool exclusive = group && group->exclusive();
            const bool autoExclusive = button->autoExclusive();
            if (exclusive)
                group->setExclusive(false);
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(autoExclusive);
            if (exclusive)
                group->setExclusive(true);
        }
    }
}

void TParamBaseOption::SetLanguageTexts()
{
    BtnApply->setText(t(320));
    BtnUndo->setText(t(322));
    CheckExpert->setText(t(323));
}

void TParamBaseOption::SetDirtyFlag(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        m_dirty = true;
}

void TParamBaseOption::Timer2Timer()
{
    if (!Device())
        return;
    BtnApply->setEnabled(m_dirty && m_jobsInFlight == 0 && !m_readMissing && BoundToChosen() && ApplyOffered());
}

bool TParamBaseOption::RunOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done)
{
    // nothing of the page reaches an instrument whose read it does not show, nor one no longer chosen
    if (m_readMissing || !BoundToChosen())
        return false;
    return SubmitOnBus(std::move(job), std::move(done));
}

bool TParamBaseOption::ReadLiveOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done)
{
    if (!BoundToChosen())
        return false;
    return SubmitOnBus(std::move(job), std::move(done));
}

bool TParamBaseOption::RunPageRead(TDeviceJob read, std::function<void(const TBusOutcome&)> done)
{
    // the controls hold another instrument's values, or none yet: they are emptied
    WithdrawReading(m_shownOf != m_deviceName);
    const QString name = m_deviceName;
    return SubmitOnBus(std::move(read), [this, name, done = std::move(done)](const TBusOutcome& outcome) {
        // the read of an instrument chosen before another is shown no more
        if (name == m_deviceName && done)
            done(outcome);
    });
}

bool TParamBaseOption::SubmitOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done)
{
    ++m_jobsInFlight;
    const QString name = m_deviceName;
    const bool running = parampage::submitDeviceJob(m_host.bus, m_deviceName, this, std::move(job),
                                                    [this, name, done](const TBusOutcome& outcome) {
                                                        --m_jobsInFlight;
                                                        if (done)
                                                            done(outcome);
                                                        // What a job of an instrument left meanwhile
                                                        // put into the controls is not shown: the
                                                        // read of the one bound since (the bus runs
                                                        // jobs in order) fills them.
                                                        if (name != m_deviceName && m_readMissing)
                                                            ClearReading();
                                                        WithdrawIfStale();
                                                    });
    if (!running)
        --m_jobsInFlight;
    return running;
}

TParamBaseOption::TDeviceJob TParamBaseOption::ApplyJob()
{
    TView::Apply();
    return [](CDeviceNew*) {};
}

void TParamBaseOption::BtnApplyClick()
{
    if (!Device() || !BoundToChosen() || m_jobsInFlight > 0 || m_readMissing || !ApplyOffered())
        return;
    TDeviceJob write = ApplyJob();
    if (!write)
        return;
    BtnApply->setEnabled(false);
    BtnUndo->setEnabled(false);
    // what the Apply changes is noted only where Undo can put it back
    const bool noted = UndoRestoresApply() && !BtnUndo->isHidden();
    auto journal = std::make_shared<TParamUndoJournal>();
    const QString name = m_deviceName;
    RunOnBus(
        [write, journal, noted](CDeviceNew* device) {
            TParamUndoJournal::Scope scope(noted ? journal.get() : nullptr);
            write(device);
        },
        [this, journal, name](const TBusOutcome& outcome) {
            // Undo puts back this Apply, also the part of one that stopped half way
            if (journal->steps.isEmpty())
                m_undo.remove(name);
            else
                m_undo.insert(name, journal->steps);
            if (m_host.refreshDeviceGrid)
                m_host.refreshDeviceGrid();
            RefreshUndo();
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // what was not taken stays to be applied
                BtnApply->setEnabled(m_dirty && name == m_deviceName && !m_readMissing && BoundToChosen());
                ShowBusFailure(outcome);
                return;
            }
            // what the page reads back after an Apply belongs to the instrument it wrote: shown
            // only while that one is still the page's and the chosen one
            if (name != m_deviceName || !BoundToChosen())
                return;
            m_dirty = false;
            BtnApply->setEnabled(false);
            AfterApply();
        });
}

void TParamBaseOption::BtnUndoClick()
{
    if (!Device() || !BoundToChosen() || m_jobsInFlight > 0 || m_readMissing)
        return;
    const QString name = m_deviceName;
    const QList<TParamUndoStep> steps = m_undo.value(name);
    if (steps.isEmpty()) {
        // an Apply to another instrument, or none: nothing is written and nothing restarted
        platform::messageBox(this, t(1025).arg(name), t(91), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        RefreshUndo();
        return;
    }
    BtnUndo->setEnabled(false);
    auto restored = std::make_shared<int>(0);
    const TReadBack readBack = UndoReadBack();
    auto readDone = std::make_shared<bool>(false);
    // what the page shows is what Undo replaces: nothing is shown nor offered until it is read back
    if (readBack.read)
        WithdrawReading(true);
    SubmitOnBus(
        [steps, restored, read = readBack.read, readDone](CDeviceNew* device) {
            TParamUndoJournal::undo(device, steps, restored.get());
            // what the instrument holds now is read before it restarts; a read that failed is told
            // once the restart has been sent all the same
            std::exception_ptr readFailure;
            if (read) {
                try {
                    read(device);
                    *readDone = true;
                } catch (...) {
                    readFailure = std::current_exception();
                }
            }
            // the instrument restarts at once and may answer nothing; only a refusal fails
            if (!device->softReset())
                throw CRefusal(SLanguageManager::getText(105) + QLatin1Char('\n') + SLanguageManager::getText(106));
            // the instrument restarts
            platform::sleepMs(2000);
            if (readFailure)
                std::rethrow_exception(readFailure);
        },
        [this, name, steps, restored, show = readBack.show, readDone](const TBusOutcome& outcome) {
            // what was put back is done; the rest stays to be put back
            const QList<TParamUndoStep> left = steps.mid(0, steps.size() - *restored);
            if (left.isEmpty())
                m_undo.remove(name);
            else
                m_undo.insert(name, left);
            if (m_host.refreshDeviceGrid)
                m_host.refreshDeviceGrid();
            // what was read back is shown only while the instrument is the page's and the chosen one
            if (name != m_deviceName || !BoundToChosen()) {
                RefreshUndo();
                if (outcome.kind != TBusOutcome::Kind::Done)
                    ShowBusFailure(outcome);
                return;
            }
            UpdateView();
            if (*readDone && show) {
                NoteReadShown();
                show();
            }
            RefreshUndo();
            if (outcome.kind != TBusOutcome::Kind::Done) {
                ShowBusFailure(outcome);
                return;
            }
            if (!show)
                AfterApply();
        });
}

void TParamBaseOption::ShowBusFailure(const TBusOutcome& outcome) { CCommController::showFailure(outcome); }

void TParamBaseOption::ShowEntryError(QWidget* control, TTextNo header, TTextNo text)
{
    ShowEntryError(control, header, textOf(text));
}

void TParamBaseOption::ShowEntryError(QWidget* control, TTextNo header, const QString& text)
{
    ShowEntryError(control, textOf(header), text);
}

void TParamBaseOption::ShowEntryError(QWidget* control, const QString& header, const QString& text)
{
    BalloonClosed();
    m_marked = control;
    colourControl(control, Qt::red);
    platform::balloonHint(control, header, text, 5000);
    QTimer::singleShot(5000, control, [this, control] {
        if (m_marked == control)
            BalloonClosed();
    });
}

void TParamBaseOption::ShowEntryErrors(const QList<QWidget*>& controls, TTextNo header, TTextNo text)
{
    if (controls.isEmpty())
        return;
    ShowEntryError(controls.last(), header, text);
    for (QWidget* control : controls.mid(0, controls.size() - 1)) {
        colourControl(control, Qt::red);
        m_alsoMarked.append(control);
    }
}

void TParamBaseOption::BalloonClosed()
{
    if (m_marked)
        colourControl(m_marked, Qt::white);
    for (const QPointer<QWidget>& control : std::as_const(m_alsoMarked))
        if (control)
            colourControl(control, Qt::white);
    m_alsoMarked.clear();
    m_marked = nullptr;
    update();
}

bool TParamBaseOption::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CheckExpert && event->type() == QEvent::KeyRelease)
        SetDirtyFlag(static_cast<QKeyEvent*>(event)->key());
    if ((watched == Panel2 || watched == PageArea) && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && IsBackgroundClick(static_cast<QWidget*>(watched), e->position().toPoint()))
            SetDirty();
    }
    return TView::eventFilter(watched, event);
}

void TParamBaseOption::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && IsBackgroundClick(this, event->position().toPoint()))
        SetDirty();
    TView::mouseReleaseEvent(event);
}

bool TParamBaseOption::IsBackgroundClick(QWidget* w, const QPoint& pos) const
{
    if (!w->rect().contains(pos))
        return false;
    // a click that a control or label on the background did not take reaches its parents as well
    const QWidget* hit = w->childAt(pos);
    return !hit || hit == Panel2 || hit == PageArea;
}

void TParamBaseOption::ReadOnBusAndShow(TDeviceJob read, std::function<void()> show)
{
    const int request = ++m_showRequest;
    const bool running = RunPageRead(std::move(read),
                                     [this, request, show = std::move(show)](const TBusOutcome& outcome) {
                                         if (outcome.kind == TBusOutcome::Kind::Done) {
                                             NoteReadShown();
                                             show();
                                         } else {
                                             ShowBusFailure(outcome);
                                         }
                                         // a page the frame has hidden while it read stays hidden
                                         if (request == m_showRequest)
                                             ShowPage();
                                     });
    if (!running)
        ShowPage();
}
