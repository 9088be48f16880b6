/*
 * Shows a pressure logger recording as a chart with live value fields, and steers it with Start,
 * Pause and Stop. The shared frame registers itself as a view of the project, and Dispatch turns
 * the project's messages into redrawing, stopping or asking for a name. The buttons only change
 * the project's run state, and UpdateButtons derives what may be clicked from that state. The flow
 * and pressure frames add their own value fields and captions, and leave set-points pending in the
 * project. Each must have created its fields before a tick is shown, since ShowTick writes to
 * them.
 */
#include "TPressureView.h"

#include "CException.h"
#include "DateTime.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocDataPresureLogger.h"
#include "TDocMessages.h"
#include "TViewChannelLogger.h"
#include "UiService.h"

#include <QDateTimeAxis>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The least height of the chart's panel (pixels).
constexpr int kLeastChartHeight = 240;

// The host kinds the frames give their channel view.
constexpr int kFlowFrameKind = 2;
constexpr int kPressureFrameKind = 1;

// The data logger's channel logger view over a pressure logger channel: it reads its instrument's
// values (ranges, units) on the recording's bus, and so does its enlarged copy.
class TRecordingChannelView : public TViewChannelLogger
{
public:
    // Used for the chart inside a frame; the kind tells the base class which frame hosts it. The
    // other constructor serves the enlarged copy in its own window.
    TRecordingChannelView(QWidget *frame, int kind, TDocDataPresureLogger *project)
        : TViewChannelLogger(frame, kind), m_project(project)
    {}
    explicit TRecordingChannelView(QWidget *window, TDocDataPresureLogger *project)
        : TViewChannelLogger(window), m_project(project)
    {}

protected:
    // Null without a project, so a caller has to expect that there is no bus.
    IBus *ChannelBus() const override { return m_project ? m_project->Bus() : nullptr; }
    // The copy gets the same project and so reads on the same bus as the view it was made from.
    TViewChannel *MakeCopy(QWidget *window) override { return new TRecordingChannelView(window, m_project); }

private:
    // Borrowed: this class does not delete the project.
    TDocDataPresureLogger *m_project;
};

} // namespace

// ---- the frame both kinds share ----

TRecordingFrame::TRecordingFrame(QWidget *owner, TDocDataPresureLogger *document) : TView(owner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // The chart keeps room for its legend above the curves and for the labels of its axes: made
    // smaller, the window would stack them over each other.
    Panel2->setMinimumHeight(kLeastChartHeight);
    auto *chartLayout = new QVBoxLayout(Panel2);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    // The chart's panel has the stretch factor and takes the extra height; the button row keeps
    // the height it needs.
    layout->addWidget(Panel2, 1);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox { background-color: #FFFBF0; }"));
    auto *row = new QHBoxLayout(GroupBox1);
    // Makes each button disabled; UpdateButtons enables it once the run state is known. The click
    // is passed as a member pointer, so one lambda serves all three handlers.
    const auto button = [&](QPushButton *&b, const char *name, const QString &caption,
                            void (TRecordingFrame::*click)()) {
        b = new QPushButton(caption, GroupBox1);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        row->addWidget(b);
    };
    button(BtnStop, "BtnStop", QStringLiteral("Stop"), &TRecordingFrame::BtnStopClick);
    button(BtnPause, "BtnPause", QStringLiteral("Pause"), &TRecordingFrame::BtnPauseClick);
    button(BtnStart, "BtnStart", QStringLiteral("Start"), &TRecordingFrame::BtnStartClick);
    layout->addWidget(GroupBox1);
    SpeedButton1 = new QToolButton(GroupBox1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->hide();

    // The document is set before the view is added, so that Project() already finds it if the
    // project sends this frame a message.
    TView::SetDocument(document);
    if (document) {
        document->AddView(this);
        // A new frame leaves the recording stopped, whatever opening the project left.
        document->SetProperty(TDocDataPresureLogger::PROP_RUN_STATE, PRESSURE_RUN_STATE_STOPPED);
    }
}

// Undoes the AddView of the constructor, so the project keeps no pointer to a deleted frame.
TRecordingFrame::~TRecordingFrame()
{
    if (Document)
        Document->RemoveView(this);
}

// Null both without a document and with one of another type; the methods that use the project
// check for this and then do nothing or show defaults.
TDocDataPresureLogger *TRecordingFrame::Project() const { return dynamic_cast<TDocDataPresureLogger *>(Document); }

void TRecordingFrame::SetDocument(TDocument *document) { TView::SetDocument(document); }

// Appends a read-only field with its caption to the button row, so the order of the calls is the
// order from left to right. It relies on GroupBox1 having the horizontal layout made in the
// constructor; another layout type would break the cast at the end.
TLabeledEdit TRecordingFrame::AddValueEdit(const QString &objectName, const QString &caption, const QColor &colour,
                                           bool bold)
{
    TLabeledEdit e;
    e.box = new QWidget(GroupBox1);
    auto *column = new QVBoxLayout(e.box);
    column->setContentsMargins(0, 0, 0, 0);
    e.label = new QLabel(caption, e.box);
    e.edit = new QLineEdit(e.box);
    e.edit->setObjectName(objectName);
    e.edit->setReadOnly(true);
    e.edit->setFrame(false);
    e.edit->setAlignment(Qt::AlignCenter);
    QPalette palette = e.edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Midlight));
    palette.setColor(QPalette::Text, colour);
    e.edit->setPalette(palette);
    QFont font = e.edit->font();
    font.setBold(bold);
    e.edit->setFont(font);
    e.label->setBuddy(e.edit);
    column->addWidget(e.label);
    column->addWidget(e.edit);
    static_cast<QHBoxLayout *>(GroupBox1->layout())->addWidget(e.box);
    return e;
}

// Builds the chart anew for the project's channel 0. It must not be called from this class's
// constructor: there the object is not yet a pressure frame, so the cast below would fail and the
// flow kind would be chosen.
void TRecordingFrame::BuildChartView()
{
    TDocDataPresureLogger *project = Project();
    // A refresh replaces the channel view: it never lies over the one before.
    delete m_chart;
    // Cleared at once, because without a channel no new view is made and the pointer would
    // otherwise refer to the deleted one.
    m_chart = nullptr;
    TDocDataLoggerPressure *channel = project ? project->GetChannel(0) : nullptr;
    if (channel) {
        const int kind = dynamic_cast<TPressurePIDControllerView *>(this) ? kPressureFrameKind : kFlowFrameKind;
        m_chart = new TRecordingChannelView(this, kind, project);
        m_chart->SetDocument(channel);
        m_chart->setParent(Panel2);
        Panel2->layout()->addWidget(m_chart);
        m_chart->SetLanguageTexts();
        UpdateButtons();
        m_chart->BuildView();
        // The one chart of the window shows its times (on screen and in an exported picture); the
        // labels stand a fifth of the project's time window apart.
        m_chart->SetTimeAxisLabelled(true);
        // With a time window of 60 the labels stand 12 apart, giving five intervals across the
        // chart.
        m_chart->SetTimeAxisIncrement(project->GetPropertyByName(QStringLiteral("MaxXAxis")).toDouble() * 0.2);
        m_chart->ShowView();
    }
    UpdateButtons();
    // Fills the value fields from the latest sample too, so a refresh does not have to wait for
    // the next tick.
    ShowTick();
}

// Writes the latest sample's value for the key into the field. Without a channel or a sample the
// field keeps the text it has.
void TRecordingFrame::ShowValue(const TLabeledEdit &edit, const QString &key)
{
    TDocDataPresureLogger *project = Project();
    TDocDataLoggerPressure *channel = project ? project->GetChannel(0) : nullptr;
    if (!channel || channel->GetValueCount() == 0)
        return;
    TDataLogValue last = channel->GetValue(channel->GetValueCount() - 1);
    edit.edit->setText(last.GetValueAsString(key));
}

void TRecordingFrame::ShowTick()
{
    UpdateButtons();
    // The time field shows the time of day of the latest sample, or the present time before the first.
    platform::TDateTime shown = platform::nowDateTime();
    TDocDataPresureLogger *project = Project();
    TDocDataLoggerPressure *channel = project ? project->GetChannel(0) : nullptr;
    // Without samples the value fields are left alone and only the time is updated.
    if (channel && channel->GetValueCount() > 0) {
        ShowValue(LabeledEditGasFlow, QStringLiteral("FlowIst"));
        ShowValue(PWMEdit, QStringLiteral("VentilAuslastung"));
        shown = channel->GetValue(channel->GetValueCount() - 1).GetX();
    }
    LabeledEdit1.edit->setText(platform::timeOf(shown).toString(QStringLiteral("hh:mm:ss")));
}

// Derives the three buttons from the run state alone, so it can be called at any time and as often
// as wanted. A state not listed leaves them as they were, and without a project nothing changes.
void TRecordingFrame::UpdateButtons()
{
    TDocDataPresureLogger *project = Project();
    if (!project)
        return;
    switch (project->GetRunState()) {
    case PRESSURE_RUN_STATE_NONE:
        BtnStart->setEnabled(false);
        BtnPause->setEnabled(false);
        BtnStop->setEnabled(false);
        break;
    case PRESSURE_RUN_STATE_RUNNING:
        BtnStart->setEnabled(false);
        BtnPause->setEnabled(true);
        BtnStop->setEnabled(true);
        break;
    // Start is offered only here, since it clears all values; a paused recording must go on
    // through Pause to keep them.
    case PRESSURE_RUN_STATE_STOPPED:
        BtnStart->setEnabled(true);
        BtnPause->setEnabled(false);
        BtnStop->setEnabled(false);
        break;
    case PRESSURE_RUN_STATE_PAUSED:
        // A paused recording is resumed with Pause or ended with Stop.
        BtnStart->setEnabled(false);
        BtnPause->setEnabled(true);
        BtnStop->setEnabled(true);
        break;
    default: break;
    }
}

// Stops in the same way as the Stop button, so the other views are told as well.
void TRecordingFrame::StopAndHide()
{
    hide();
    BtnStopClick();
}

// The order matters: the old values are cleared and the log files created before the state becomes
// running, so that the new recording starts empty and has its files when sampling begins.
void TRecordingFrame::BtnStartClick()
{
    TDocDataPresureLogger *project = Project();
    if (!project)
        return;
    project->UpdateAllViews(WM_DOC_LOGGING_STARTED, true, nullptr);
    project->ClearAllValues();
    project->CreateLogFiles();
    project->SetProperty(TDocDataPresureLogger::PROP_RUN_STATE, PRESSURE_RUN_STATE_RUNNING);
}

// Switches between running and paused. Any state other than running becomes running, which fits
// because the button is enabled only in those two states.
void TRecordingFrame::BtnPauseClick()
{
    TDocDataPresureLogger *project = Project();
    if (!project)
        return;
    const int next = project->GetRunState() == PRESSURE_RUN_STATE_RUNNING ? PRESSURE_RUN_STATE_PAUSED
                                                                          : PRESSURE_RUN_STATE_RUNNING;
    project->SetProperty(TDocDataPresureLogger::PROP_RUN_STATE, next);
}

// The state is changed before the views are told, because the tick makes them read the run state
// again for their buttons. The end of logging and StopAndHide come here as well as the button. In
// this frame the two messages sent lead only to ShowTick and to nothing, so they do not call Stop
// again.
void TRecordingFrame::BtnStopClick()
{
    TDocDataPresureLogger *project = Project();
    if (!project)
        return;
    project->SetProperty(TDocDataPresureLogger::PROP_RUN_STATE, PRESSURE_RUN_STATE_STOPPED);
    project->UpdateAllViews(WM_DOC_ENGINE_TICK, true, nullptr);
    project->UpdateAllViews(WM_DOC_FILE_MENU_ON, true, nullptr);
}

void TRecordingFrame::AskForName()
{
    // The recording is saved under a name the user gives; cancelling leaves it unsaved.
    const QString name = platform::saveFileName(this, t(1313), Document->GetFile(), t(1314));
    if (!name.isEmpty())
        Document->SetFile(name);
}

void TRecordingFrame::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_DOC_CHANGED: SetLanguageTexts(); break;
    case WM_DOC_NAME_CHANGED: SetCaption(message); break;
    case WM_DOC_ENGINE_TICK: ShowTick(); break;
    case WM_DOC_LOGGING_FINISHED: BtnStopClick(); break;
    case WM_DOC_REFRESH: BuildChartView(); break;
    case WM_DOC_REQUEST_SAVE_AS: AskForName(); break;
    // These three need nothing from the frame and are listed so that they do not go to the base
    // class. New samples become visible with the next tick.
    case WM_DOC_NEW_SAMPLE:
    case WM_DOC_LOGGING_STARTED:
    case WM_DOC_FILE_MENU_ON: break;
    default: TView::Dispatch(message);
    }
}

// ---- the flow frame ----

TPressureView::TPressureView(QWidget *owner, TDocDataPresureLogger *document) : TRecordingFrame(owner, document)
{
    setObjectName(QStringLiteral("TPressureView"));
    // The German captions stand only until UpdateView replaces them with the texts of the chosen
    // language.
    LabeledEditGasFlow = AddValueEdit(QStringLiteral("LabeledEditGasFlow"), QStringLiteral("Istwert"), Qt::red, false);
    PWMEdit = AddValueEdit(QStringLiteral("PWMEdit"), QStringLiteral("Ventilauslastung"), Qt::darkGreen, false);
    LabeledEdit1 = AddValueEdit(QStringLiteral("LabeledEdit1"), QStringLiteral("Zeit"), Qt::black, false);
}

// The unit is stored first because UpdateView writes it into the caption of the flow field. The
// valve load field is shown only for a controller.
void TPressureView::PrepareForDevice(const TRecordingDevice &device)
{
    m_flowUnit = device.flowUnit;
    show();
    UpdateView();
    BuildChartView();
    PWMEdit.box->setVisible(device.controller);
    QPalette palette = PWMEdit.edit->palette();
    // Control mode 10 sets the valve field apart with a lightened window colour; the other modes
    // give it the button colour.
    palette.setColor(QPalette::Base, device.controlMode == 10 ? palette.color(QPalette::Window).lighter(120)
                                                              : palette.color(QPalette::Button));
    PWMEdit.edit->setPalette(palette);
}

// Sets captions only and reads the language texts afresh each time, so it must run again after a
// change of language or unit.
void TPressureView::UpdateView()
{
    BtnStart->setText(t(312));
    BtnPause->setText(t(313));
    BtnStop->setText(t(314));
    LabeledEdit1.label->setText(t(315) + QStringLiteral(" [sec]"));
    LabeledEditGasFlow.label->setText(t(22) + QStringLiteral(" [") + m_flowUnit + QLatin1Char(']'));
    PWMEdit.label->setText(t(607) + QStringLiteral(" [%]"));
}

void TPressureView::ShowTick() { TRecordingFrame::ShowTick(); }

// Also withdraws a pressure set-point that is still pending, so that it is not written along with
// the new flow set-point. SetPressureSetpoint of the other frame leaves a pending flow set-point
// alone.
void TPressureView::SetFlowSetpoint(float value)
{
    if (TDocDataPresureLogger *project = Project()) {
        project->SetPendingFlowSetpoint(value);
        project->SetPendingPressureSetpoint(TDocDataPresureLogger::kNoPressureSetpoint);
    }
}

void TPressureView::SetRunMode(int mode)
{
    if (TDocDataPresureLogger *project = Project())
        project->SetRunMode(mode);
}

// Gives -1 when there is no project to ask.
int TPressureView::GetRunMode() const
{
    TDocDataPresureLogger *project = Project();
    return project ? project->GetRunMode() : -1;
}

// Only hands the write to the project, which holds it as pending; without a project it is dropped.
void TPressureView::SetPendingWrite(const TPendingWrite &write)
{
    if (TDocDataPresureLogger *project = Project())
        project->SetPendingWrite(write);
}

// ---- the pressure frame ----

TPressurePIDControllerView::TPressurePIDControllerView(QWidget *owner, TDocDataPresureLogger *document)
    : TRecordingFrame(owner, document)
{
    setObjectName(QStringLiteral("TPressurePIDControllerView"));
    LabeledEditGasFlow = AddValueEdit(QStringLiteral("LabeledEditGasFlow"), QStringLiteral("Istwert"), Qt::blue, true);
    PWMEdit = AddValueEdit(QStringLiteral("PWMEdit"), QStringLiteral("Ventilauslastung"), Qt::darkGreen, true);
    PressureEdit = AddValueEdit(QStringLiteral("PressureEdit"), QStringLiteral("Druck"), Qt::red, false);
    LabeledEdit1 = AddValueEdit(QStringLiteral("LabeledEdit1"), QStringLiteral("Zeit"), Qt::black, false);
}

// Both units must be stored before UpdateView, which puts them into the captions; building the
// chart needs neither.
void TPressurePIDControllerView::PrepareForDevice(const TRecordingDevice &device)
{
    show();
    BuildChartView();
    m_flowUnit = device.flowUnit;
    m_pressureUnit = device.pressureUnit;
    UpdateView();
}

void TPressurePIDControllerView::UpdateView()
{
    BtnStart->setText(t(312));
    BtnPause->setText(t(313));
    BtnStop->setText(t(314));
    LabeledEdit1.label->setText(t(315) + QStringLiteral(" [sec]"));
    PWMEdit.label->setText(t(607) + QStringLiteral(" [%]"));
    LabeledEditGasFlow.label->setText(t(38) + QStringLiteral(" [") + m_flowUnit + QLatin1Char(']'));
    PressureEdit.label->setText(t(609) + QStringLiteral(" [") + m_pressureUnit + QLatin1Char(']'));
}

// The pressure field belongs to this frame alone, so it is filled after the shared part. Like the
// others it keeps its text while there is no sample.
void TPressurePIDControllerView::ShowTick()
{
    TRecordingFrame::ShowTick();
    ShowValue(PressureEdit, QStringLiteral("Pressure"));
}

// Receives list clicks and applied edits of the tuning view, which passes values in the
// instrument's pressure unit. The value is not checked here against the range: the caller has done
// that or calculated it from the range.
void TPressurePIDControllerView::SetPressureSetpoint(float value)
{
    if (TDocDataPresureLogger *project = Project())
        project->SetPendingPressureSetpoint(value);
}
