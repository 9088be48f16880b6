/*
 * Stacks a project's channel views in a scroll area above alarm switches and run controls. Button
 * clicks change the project's run state; document messages come in through Dispatch, which leads a
 * change to UpdateView, a tick to OnEngineTick and a refresh to a queued RebuildChannelViews. The
 * list of views runs parallel to the project's channels, so a position in it is a channel index,
 * and its guarded pointers can turn null. A stop asked for during a tick, and a rebuild asked for
 * by a channel view, wait for the event loop. The enlarged panel is a second container on the same
 * project.
 */
#include "TViewLoggerContainer.h"

#include "Clock.h"
#include "DateTime.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TButtonGlyph.h"
#include "TChannelViewRules.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TImageSwitch.h"
#include "TViewChannel.h"
#include "UiService.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// By name: a kind of project (the mixer's) numbers its properties its own way.
const QString kRunState = QStringLiteral("RunState");
} // namespace

// Builds the fixed frame only: headings, the empty scroll area, the alarm row and the run
// controls. Channel views and alarm switches depend on the project and come later, from
// RebuildChannelViews and UpdateView.
TViewLoggerContainer::TViewLoggerContainer(QWidget *owner) : TView(owner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *panel1 = new QWidget(this);
    auto *headings = new QHBoxLayout(panel1);
    headings->setContentsMargins(4, 2, 4, 2);
    Label2 = new QLabel(QStringLiteral("Kanal | Aktionen"), panel1);
    Label5 = new QLabel(QStringLiteral("Diagramm | Liste"), panel1);
    Label4 = new QLabel(QStringLiteral("Funktion"), panel1);
    headings->addWidget(Label2);
    headings->addStretch();
    headings->addWidget(Label5);
    headings->addWidget(Label4);
    layout->addWidget(panel1);

    ScrollBoxViewContainer = new QScrollArea(this);
    ScrollBoxViewContainer->setWidgetResizable(true);
    m_viewHost = new QWidget;
    m_viewLayout = new QVBoxLayout(m_viewHost);
    m_viewLayout->setContentsMargins(0, 0, 0, 0);
    m_viewLayout->setSpacing(4);
    ScrollBoxViewContainer->setWidget(m_viewHost);
    layout->addWidget(ScrollBoxViewContainer, 1);

    auto *group = new QWidget(this);
    GroupBox1 = group;
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    // The alarm switches have a row of their own, each placed under the rule button of its column in
    // the channel views above (see PlaceAlarmPanel); the run controls lie in the row below.
    m_alarmRow = new QWidget(group);
    // The switches are placed relative to this row, so its own moves and resizes must start a new
    // placement as well.
    m_alarmRow->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("Alarm"), m_alarmRow);
    Panel3 = new QWidget(m_alarmRow);
    Panel3->setStyleSheet(QStringLiteral("background: yellow"));
    // The width doubles as the sign that there are switches to show: PlaceAlarmPanel hides label
    // and row while it is 0, so it must not begin at a widget's default size.
    Panel3->resize(0, 0);
    rows->addWidget(m_alarmRow);
    ControlsRow = new QHBoxLayout;
    ControlsRow->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(ControlsRow);
    BtnStart = new QPushButton(QStringLiteral("Start"), group);
    BtnPause = new QPushButton(QStringLiteral("Pause"), group);
    BtnStop = new QPushButton(QStringLiteral("Stop"), group);
    for (QPushButton *b : {BtnStart, BtnPause, BtnStop}) {
        // The three buttons stay off until UpdateButtons sets them from the run state.
        b->setEnabled(false);
        ControlsRow->addWidget(b);
    }
    LabeledEdit1Label = new QLabel(QStringLiteral("Zeit :"), group);
    LabeledEdit1 = new QLineEdit(group);
    LabeledEdit1->setReadOnly(true);
    // room for a whole time of day, whatever else the row must hold
    {
        const QFontMetrics metrics(LabeledEdit1->font());
        QStyleOptionFrame frame;
        frame.initFrom(LabeledEdit1);
        // The content is eight characters of text plus two average characters of slack; the style
        // then adds its frame and margins to it.
        const QSize time(metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * metrics.averageCharWidth(),
                         metrics.height());
        const int width =
            LabeledEdit1->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, time, LabeledEdit1).width();
        LabeledEdit1->setMinimumWidth(width);
        // The upper limit never falls below the lower one: a needed width of 70 lets the field
        // range from 70 to 90, a needed width of 104 fixes it at 104.
        LabeledEdit1->setMaximumWidth(std::max(90, width));
    }
    ProgressBar1 = new QProgressBar(group);
    ProgressBar1->setRange(0, channelview::kProgressMax);
    ProgressBar1->setTextVisible(false);
    SpeedButton1 = new QToolButton(group);
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton1->setIcon(ButtonGlyph(QStringLiteral("Resources/Images/buttonZoom_inactive.bmp")));
    SpeedButton2 = new QToolButton(group);
    SpeedButton2->setVisible(false);
    ControlsRow->addWidget(LabeledEdit1Label);
    ControlsRow->addWidget(LabeledEdit1);
    ControlsRow->addWidget(ProgressBar1, 1);
    ControlsRow->addWidget(SpeedButton1);
    ControlsRow->addWidget(SpeedButton2);
    layout->addWidget(group);
    Label1->setVisible(false);
    m_alarmRow->setVisible(false);

    m_stopTimer = new QTimer(this);
    // Single shot, and starting it again while it is pending only restarts the wait, so several
    // stop requests close together end in one BtnStopClick.
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setInterval(1);
    connect(m_stopTimer, &QTimer::timeout, this, &TViewLoggerContainer::BtnStopClick);
    connect(BtnStart, &QPushButton::clicked, this, &TViewLoggerContainer::BtnStartClick);
    connect(BtnPause, &QPushButton::clicked, this, &TViewLoggerContainer::BtnPauseClick);
    connect(BtnStop, &QPushButton::clicked, this, &TViewLoggerContainer::BtnStopClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TViewLoggerContainer::OnHuge);
    connect(SpeedButton2, &QToolButton::clicked, this, &TViewLoggerContainer::SpeedButton2Click);
    BtnStopClick();
}

// The body runs before Qt deletes the child widgets. A view already deleted elsewhere reads as
// null here, and deleting null does nothing.
TViewLoggerContainer::~TViewLoggerContainer()
{
    // the channel views are the channels' views: they leave with this panel
    for (const QPointer<TViewChannel> &view : std::as_const(m_channelViews))
        delete view.data();
}

// Null without a document and also for a document of another kind, so callers test the result
// before they use it.
TDocDataLoggerProject *TViewLoggerContainer::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }

// Views deleted elsewhere stay in the result as null, which keeps each position equal to the
// channel index; callers must test every entry.
QList<TViewChannel *> TViewLoggerContainer::channelViews() const
{
    QList<TViewChannel *> views;
    for (const QPointer<TViewChannel> &view : m_channelViews)
        views << view.data();
    return views;
}

// Returns a bare view: RebuildChannelViews gives it its channel, then builds it and puts it into
// the layout.
TViewChannel *TViewLoggerContainer::NewChannelView(QWidget *host) { return new TViewChannel(host); }

// The new panel has no document yet; OnHuge sets it before it has the channel views built.
TViewLoggerContainer *TViewLoggerContainer::NewZoomContainer(QWidget *window)
{
    return new TViewLoggerContainer(window);
}

void TViewLoggerContainer::SetLanguageTexts()
{
    BtnStart->setText(SLanguageManager::getText(312));
    BtnPause->setText(SLanguageManager::getText(313));
    BtnStop->setText(SLanguageManager::getText(314));
    LabeledEdit1Label->setText(SLanguageManager::getText(315));
    Label1->setText(SLanguageManager::getText(316));
    // Has to follow the new text of Label1, because the label's font size is fitted to the width
    // of that text.
    PlaceAlarmPanel();
    Label2->setText(SLanguageManager::getText(317));
    Label5->setText(SLanguageManager::getText(318));
    Label4->setText(SLanguageManager::getText(319));
    SpeedButton1->setToolTip((m_zoomShown ? SLanguageManager::getText(977) : SLanguageManager::getText(978)));
    // Every open view follows: the channel views (and their enlarged copies) and the zoom window's
    // panel with its own.
    for (TViewChannel *view : channelViews())
        if (view)
            view->SetLanguageTexts();
    // The enlarged panel runs this same method for its own channel views.
    if (m_zoomContainer)
        m_zoomContainer->SetLanguageTexts();
}

// Without a project the state counts as stopped, so the buttons can be set before a document is
// there.
int TViewLoggerContainer::GetRunState() const
{
    const TDocDataLoggerProject *project = Project();
    return project ? project->GetRunState() : RUN_STATE_STOPPED;
}

void TViewLoggerContainer::SetPendingSetpoint(const QString &serialNumber, const QString &value, int parameterId)
{
    if (TDocDataLoggerProject *project = Project())
        project->SetPendingSetpoint(serialNumber, value, parameterId);
}

// Brings views, time labels and alarm switches in line with the project. A rebuild started here
// calls this method again at its end, but by then the numbers of views and channels agree, so the
// nested call does not rebuild.
void TViewLoggerContainer::UpdateView()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    // Only the numbers are compared; WM_DOC_REFRESH rebuilds the views whatever their number.
    if (m_channelViews.size() != project->GetChannelCount())
        RebuildChannelViews();
    bool anySignal = false;
    for (const QPointer<TViewChannel> &view : std::as_const(m_channelViews)) {
        if (!view)
            continue;
        view->UpdateView();
        if (auto *channel = dynamic_cast<TDocDataLogger *>(view->GetDocument()))
            anySignal = anySignal || channel->GetSignalCount() > 0;
    }
    ApplyTimeIncrement();
    // An inactive run is written back as stopped only if at least one channel has a signal; a
    // project without signals keeps its state.
    if (!project->IsRunActive() && anySignal)
        project->SetPropertyByName(kRunState, RUN_STATE_STOPPED);
    const int columns = int(project->GetSigMajorActions().size());
    // Each pass changes the number of switches by one, so the loop ends once there is one switch
    // per action column, the spare column included.
    while (m_alarmSwitches.size() != columns) {
        if (m_alarmSwitches.size() > columns)
            RemoveAlarmSwitch();
        else
            AddAlarmSwitch();
    }
}

// Removes all channel views and makes new ones, one per channel. It must not run inside a handler
// of one of these views, since that view would be deleted under its own call; Dispatch therefore
// queues it.
void TViewLoggerContainer::RebuildChannelViews()
{
    // Cleared before the work starts, so a refresh asked for during the rebuild is queued anew and
    // not lost.
    m_rebuildPosted = false;
    TDocDataLoggerProject *project = Project();
    // Goes from the back, so that taking an entry out leaves the lower indexes matching their
    // channels.
    for (int i = int(m_channelViews.size()) - 1; i >= 0; --i) {
        TViewChannel *view = m_channelViews.takeAt(i).data();
        if (!view)
            continue;
        view->hide();
        TDocDataLogger *channel = project ? project->GetChannel(i) : nullptr;
        // The view leaves through its channel only if the channel at this index is still the
        // view's document; otherwise it is deleted directly, and its old document is compared by
        // address only.
        if (channel && channel == view->GetDocument())
            channel->DeleteView(view);
        else
            delete view;
    }
    if (!project)
        return;
    m_visibleViews = 0;
    for (int i = 0; i < project->GetChannelCount(); ++i) {
        TViewChannel *view = NewChannelView(m_viewHost);
        view->SetDocument(project->GetChannel(i));
        view->BuildView();
        view->setProperty("channel", i);
        // The alarm switches stand under the buttons of this panel, so its moves must be seen by
        // eventFilter.
        view->Panel2->installEventFilter(this);
        m_viewLayout->addWidget(view);
        // A channel that is off still gets a view, only hidden. The list thus keeps one entry per
        // channel, which the comparison in UpdateView and the index use above depend on.
        if (view->GetChannelOnOff()) {
            ++m_visibleViews;
            view->ShowView();
        } else
            view->HideView();
        m_channelViews << view;
    }
    // Done before the return below, so buttons, rule panels and alarm row are right even when no
    // channel is visible.
    UpdateButtons();
    PlaceAlarmPanel();
    if (m_visibleViews == 0)
        return;
    // Needs the final m_visibleViews, which it uses to find the lowest visible view, and so comes
    // after the loop.
    ArrangeChannelViews();
    UpdateView();
    OnEngineTick();
}

void TViewLoggerContainer::ArrangeChannelViews()
{
    // the last visible view labels the shared time axis; the ones above keep theirs small
    int k = 0;
    for (const QPointer<TViewChannel> &view : std::as_const(m_channelViews)) {
        if (!view || !view->GetChannelOnOff())
            continue;
        ++k;
        view->setMinimumHeight(MinimumViewHeight);
        // This layout takes the time axis away until it is styled, so SetTimeAxisLabelled has to
        // come after it.
        view->SetZoomLayout(true);
        view->SpeedZoom->setVisible(true);
        // k counts visible views only: with channels 0 and 2 on and channel 1 off, m_visibleViews
        // is 2 and channel 2 gets the labels at k = 2.
        view->SetTimeAxisLabelled(LabelEveryTimeAxis || k == m_visibleViews);
    }
    ApplyTimeIncrement();
    PlaceAlarmPanel();
}

void TViewLoggerContainer::ApplyTimeIncrement()
{
    // The time labels stand a fifth of the project's time window apart.
    const double window = Document ? Document->GetPropertyByName(QStringLiteral("MaxXAxis")).toDouble() : 0;
    for (const QPointer<TViewChannel> &view : std::as_const(m_channelViews))
        if (view)
            view->SetTimeAxisIncrement(0.2 * window);
}

// The rule switches of all channels follow the run state too, by enabling or disabling the panel
// that holds them.
void TViewLoggerContainer::UpdateButtons()
{
    const channelview::TRunButtons buttons = channelview::RunButtonsFor(GetRunState());
    BtnStart->setEnabled(buttons.start);
    BtnPause->setEnabled(buttons.pause);
    BtnStop->setEnabled(buttons.stop);
    for (const QPointer<TViewChannel> &view : std::as_const(m_channelViews))
        if (view)
            view->Panel2->setEnabled(buttons.rules);
}

// Copies the project's present state into the panel: alarm switches, alarm sound, buttons, clock
// and progress.
void TViewLoggerContainer::OnEngineTick()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    TSigMajorActions &columns = project->GetSigMajorActions();
    // Both limits are needed, since switches and columns can differ in number until UpdateView has
    // evened them out.
    for (int i = 0; i < m_alarmSwitches.size() && i < columns.size(); ++i) {
        m_alarmSwitches.at(i)->setFlat(columns.at(i).Flag2);
        m_alarmSwitches.at(i)->setState(columns.at(i).Flag3);
    }
    PlayAlarms();
    UpdateButtons();
    platform::TDateTime t = platform::nowDateTime();
    if (TDocDataLogger *first = project->GetChannel(0)) {
        const int count = first->GetValueCount();
        // Clock and progress follow the newest sample of the first channel; the computer's time
        // stands in only while that channel has no sample.
        if (count > 0)
            t = first->GetValue(count - 1).GetX();
    }
    LabeledEdit1->setText(platform::fromDateTime(t).toString(QStringLiteral("hh:mm:ss")));
    const double start = project->GetPropertyByName(QStringLiteral("TimeStart")).toDouble();
    const double stop = project->GetPropertyByName(QStringLiteral("TimeStop")).toDouble();
    ProgressBar1->setValue(channelview::ProgressPosition(t, start, stop));
}

void TViewLoggerContainer::PlayAlarms()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    // a column's alarm sounds once when it is raised and not acknowledged
    for (TSigMajorAction &column : project->GetSigMajorActions()) {
        // Flag1 remembers that the column has sounded. Raised with Flag3 set and Flag2 clear, it
        // beeps once and stays silent on later ticks; when Flag3 falls or Flag2 is set, Flag1 is
        // cleared and the next alarm sounds again. The flag lies in the project's column, so a
        // second panel on the same project does not repeat the beep.
        if (!column.Flag2 && column.Flag3 && !column.Flag1) {
            platform::beep();
            column.Flag1 = true;
        } else if (column.Flag2 || !column.Flag3)
            column.Flag1 = false;
    }
}

void TViewLoggerContainer::AddAlarmSwitch()
{
    TDocDataLoggerProject *project = Project();
    const int n = int(m_alarmSwitches.size());
    auto *button = new TImageSwitch(Panel3);
    button->setFixedWidth(12);
    if (project && n < project->GetSigMajorActions().size()) {
        button->setFlat(!project->GetSigMajorActions().at(n).Flag2);
        button->setState(project->GetSigMajorActions().at(n).Flag3);
    }
    button->setCaption(QString::number(n + 1));
    m_alarmSwitches << button;
    // the last column is the spare one: its switch stays outside the panel
    Panel3->setFixedWidth(n * 12);
    for (int i = 0; i < m_alarmSwitches.size(); ++i) {
        m_alarmSwitches.at(i)->move(i * 12, 0);
        // The switch that was last until now becomes visible, and the new one takes over as the
        // hidden spare.
        m_alarmSwitches.at(i)->setVisible(i < int(m_alarmSwitches.size()) - 1);
    }
    PlaceAlarmPanel();
}

void TViewLoggerContainer::RemoveAlarmSwitch()
{
    if (m_alarmSwitches.isEmpty())
        return;
    delete m_alarmSwitches.takeLast();
    const int n = int(m_alarmSwitches.size());
    // Going from three switches to two leaves 12 pixels, with the second now the hidden spare. The
    // lower limit keeps the width from becoming -12 when none is left.
    Panel3->setFixedWidth(std::max(0, n - 1) * 12);
    for (int i = 0; i < n; ++i)
        m_alarmSwitches.at(i)->setVisible(i < n - 1);
    PlaceAlarmPanel();
}

// Can be called at any time and as often as needed: it works out the whole row from the present
// widths, texts and positions and keeps nothing from the call before.
void TViewLoggerContainer::PlaceAlarmPanel()
{
    // Label1 shows exactly when the panel is wider than 0; the row goes with it.
    const bool shown = Panel3->width() > 0;
    Label1->setVisible(shown);
    m_alarmRow->setVisible(shown);
    const int height = std::max(Label1->sizeHint().height(), 16);
    m_alarmRow->setFixedHeight(height);
    int left = 0;
    for (const QPointer<TViewChannel> &view : std::as_const(m_channelViews))
        if (view && !view->isHidden()) {
            // Both points are taken in this panel's coordinates; their difference is the place of
            // the rule buttons within the alarm row.
            left = view->Panel2->mapTo(this, QPoint(0, 0)).x() - m_alarmRow->mapTo(this, QPoint(0, 0)).x();
            break;
        }
    Panel3->setGeometry(std::max(0, left), 0, Panel3->width(), height);
    for (TImageSwitch *button : std::as_const(m_alarmSwitches))
        button->resize(12, height);
    // The label ends just before the switches; where the room left of them is narrower than its
    // text, its letters are made smaller until the text fits whole.
    const int room = std::max(0, left - 4 - 1);
    // Starts from the row's font, not from the label's already reduced one, so the letters grow
    // back when there is more room.
    QFont font = m_alarmRow->font();
    // Goes down in half points and stops at 6, even if the text is still too wide then.
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(Label1->text()) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    Label1->setFont(font);
    Label1->setGeometry(4, 0, room, height);
}

bool TViewLoggerContainer::eventFilter(QObject *watched, QEvent *event)
{
    // The rule buttons move with the channel views and the row with the panel: the switches follow.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // A layout pass sends many such events; the flag joins them into one placement, queued so
        // that it runs after the handlers now at work.
        if (!m_alarmPlacePosted) {
            m_alarmPlacePosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared first, because the placement can itself resize the row and so ask
                    // for another pass. That pass finds the same height and changes nothing more.
                    m_alarmPlacePosted = false;
                    PlaceAlarmPanel();
                },
                Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    // The event is only observed here, and the watched widget still gets it.
    return QFrame::eventFilter(watched, event);
}

void TViewLoggerContainer::BtnStartClick()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    project->UpdateAllViews(WM_DOC_LOGGING_STARTED, true, nullptr);
    // Alarms of the run before must not carry over, and with Flag1 clear the first alarm of the
    // new run sounds.
    for (TSigMajorAction &column : project->GetSigMajorActions())
        column.Flag1 = column.Flag2 = column.Flag3 = false;
    project->ClearAllValues();
    project->CreateLogFiles();
    // Set last, after the old values are cleared and the log files created, so the run state turns
    // to running only when both are done.
    project->SetPropertyByName(kRunState, RUN_STATE_RUNNING);
    ProgressBar1->setRange(0, channelview::kProgressMax);
    UpdateButtons();
}

void TViewLoggerContainer::BtnPauseClick()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    // One button both pauses and resumes: PauseToggled picks the new state from the present one.
    project->SetPropertyByName(kRunState, channelview::PauseToggled(project->GetRunState()));
    UpdateButtons();
}

void TViewLoggerContainer::BtnStopClick()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    if (m_inEngineNotification) {
        // the engine waits for this handler: stopping here would wait for the engine in turn
        m_stopTimer->start();
        return;
    }
    project->UpdateAllViews(WM_DOC_LOGGING_STOPPED, true, nullptr);
    project->SetPropertyByName(kRunState, RUN_STATE_STOPPED);
    // Sent after the state has changed, so that OnEngineTick reads the stopped state when it sets
    // the buttons.
    project->UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr);
    project->UpdateAllViews(WM_DOC_FILE_MENU_ON, true, nullptr);
}

void TViewLoggerContainer::SpeedButton2Click()
{
    if (TDocDataLoggerProject *project = Project())
        project->UpdateAllViews(WM_DOC_PROGRESS, true, nullptr);
}

// The first click builds the enlarged panel, and later clicks only hide or show it, so its views
// are kept between openings.
void TViewLoggerContainer::OnHuge()
{
    TDocDataLoggerProject *project = Project();
    if (!m_zoomWindow) {
        // a child window of the panel: it never outlives the panel or its project
        m_zoomWindow = new QWidget(this, Qt::Window);
        m_zoomWindow->resize(800, 600);
        auto *layout = new QVBoxLayout(m_zoomWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        m_zoomContainer = NewZoomContainer(m_zoomWindow);
        layout->addWidget(m_zoomContainer);
        // The document must be set before the rebuild, which takes its channels from it.
        m_zoomContainer->SetDocument(Document);
        m_zoomContainer->RebuildChannelViews();
        // The enlarged panel offers no button to open a further one.
        m_zoomContainer->SpeedButton1->setVisible(false);
        m_zoomContainer->SetLanguageTexts();
        if (project)
            project->AddView(m_zoomContainer);
        m_zoomWindow->show();
    } else
        m_zoomWindow->setVisible(!m_zoomWindow->isVisible());
    m_zoomShown = m_zoomWindow->isVisible();
    SpeedButton1->setIcon(ButtonGlyph(m_zoomShown ? QStringLiteral("Resources/Images/buttonZoom_1103.bmp")
                                                  : QStringLiteral("Resources/Images/buttonZoom_inactive.bmp")));
    SpeedButton1->setToolTip((m_zoomShown ? SLanguageManager::getText(977) : SLanguageManager::getText(978)));
}

void TViewLoggerContainer::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_DOC_CHANGED: UpdateView(); break;
    case WM_DOC_ENGINE_TICK: {
        // The former value is put back at the end, so a tick nested in another does not clear the
        // mark while the outer one is still running.
        const bool outer = m_inEngineNotification;
        m_inEngineNotification = true;
        OnEngineTick();
        m_inEngineNotification = outer;
        break;
    }
    case WM_DOC_LOGGING_FINISHED:
        // this message is posted: the stop runs from the timer, outside the posted event's handler
        m_stopTimer->start();
        break;
    case WM_DOC_REFRESH:
        // a channel view asks for this from its own handler: rebuilding there would delete it
        if (!m_rebuildPosted) {
            m_rebuildPosted = true;
            QMetaObject::invokeMethod(this, &TViewLoggerContainer::RebuildChannelViews, Qt::QueuedConnection);
        }
        break;
    default: TView::Dispatch(message);
    }
}
