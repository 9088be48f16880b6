#include "TFormPressureGraph.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "IBus.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TDocDataPresureLogger.h"
#include "TDocMessages.h"
#include "TPidSettingsView.h"
#include "TPressureControllerPIDSettings.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kControllerFunction = 2;
constexpr int kPressureFunction = 4;
constexpr int kControlModeId = 39;
constexpr int kFlowUnitId = 21;
constexpr int kPressureUnitId = 188;
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 720;

// A signal of the recording as the tuning views set it up: visible, no fixed range, with the label
// the project file keeps for it in every language (the chart and the table show its display name).
TSignalSetup signal(const char *name, const char *label, std::int32_t colour)
{
    return TSignalSetup(QStringLiteral("0"), QString::fromLatin1(name), QString::fromLatin1(label), colour, true);
}

} // namespace

TFormPressureGraph::TFormPressureGraph(IBus &bus, QWidget *owner)
    : QDialog(owner, Qt::Tool), m_bus(bus), m_project(std::make_unique<TDocDataPresureLogger>())
{
    setObjectName(QStringLiteral("TFormPressureGraph"));
    setSizeGripEnabled(true);
    // room for the chart with its axis labels above the tuning controls
    resize(kDefaultWidth, kDefaultHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_project->SetBus(&bus);
    // A tuning run always starts from a new project's settings.
    m_project->Open(QString());
}

TFormPressureGraph::~TFormPressureGraph()
{
    // A window deleted without being closed asks once; nothing can keep it then.
    if (!m_closed) {
        StopRecording();
        if (m_project)
            m_project->QuerySave(m_project->IsModified());
    }
    FormClose();
}

bool TFormPressureGraph::ChoosesPressureView(bool pressureFunction, int controlMode)
{
    return pressureFunction && (controlMode == 5 || controlMode == 6);
}

IRecorder *TFormPressureGraph::Recorder() const { return m_project.get(); }

void TFormPressureGraph::SetLanguageTexts() { setWindowTitle(SLanguageManager::getText(851)); }

void TFormPressureGraph::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormPressureGraph::FormShow()
{
    SetLanguageTexts();
    const QString serial = CDeviceContainer::getInstance()->getActiveDeviceName();
    if (serial.isEmpty())
        return;
    // The polling rests while the window is open, whoever opened it: the tuning has the bus.
    m_bus.holdBus(this, {});
    m_holding = true;
    auto device = std::make_shared<TRecordingDevice>();
    device->serialNumber = serial;
    m_bus.submit(
        [serial, device] {
            CDeviceNew *d = CDeviceContainer::getInstance()->getDeviceByName(serial);
            if (!d)
                throw CRefusal(SLanguageManager::getText(1175).arg(serial));
            device->pressureControl = devicejob::functionSelected(d, kPressureFunction);
            device->controller = devicejob::functionSelected(d, kControllerFunction);
            device->controlMode = devicejob::readInt(d, kControlModeId);
            device->flowUnit = devicejob::readText(d, kFlowUnitId);
            if (device->pressureControl)
                device->pressureUnit = devicejob::readText(d, kPressureUnitId);
        },
        this,
        [this, device](const TBusOutcome &outcome) {
            if (m_closed)
                return;
            if (outcome.kind == TBusOutcome::Kind::Done) {
                StartRecording(*device);
                return;
            }
            QString text = SLanguageManager::getText(1315).arg(device->serialNumber);
            if (!outcome.text.isEmpty())
                text += QLatin1Char('\n') + outcome.text;
            platform::showMessageLater(text, SLanguageManager::getText(851), platform::MsgButtons::Ok,
                                       platform::MsgIcon::Warning);
        });
}

void TFormPressureGraph::StartRecording(const TRecordingDevice &device)
{
    m_pressureChoice = ChoosesPressureView(device.pressureControl, device.controlMode);
    TDocDataPresureLogger &project = *m_project;
    project.DeleteAllChannels();
    TDocDataLoggerPressure *channel = project.AddChannel(device.serialNumber);
    if (!channel)
        return;
    if (m_pressureChoice) {
        channel->AddSignal(signal("Press_Setpoint", "Press_Setpoint", 0x000000));
        channel->AddSignal(signal("FlowIst", "Flow", 0xFF0000));
        channel->AddSignal(signal("VentilAuslastung", "VentilAuslastung", 0x008000));
        channel->AddSignal(signal("Pressure", "Pressure", 0x0000FF));
        auto *frame = new TPressurePIDControllerView(this, &project);
        m_frame = frame;
        static_cast<QVBoxLayout *>(layout())->addWidget(frame, 1);
        frame->PrepareForDevice(device);
        m_tuning = new TPressureControllerPIDSettings(this, m_bus, &project, frame, device.serialNumber);
    } else {
        if (device.controller)
            channel->AddSignal(signal("FlowSoll", "FlowSoll", 0xFF0000));
        channel->AddSignal(signal("FlowIst", "Flow", 0x0000FF));
        if (device.controller)
            channel->AddSignal(signal("VentilAuslastung", "VentilAuslastung", 0x008000));
        auto *frame = new TPressureView(this, &project);
        m_frame = frame;
        static_cast<QVBoxLayout *>(layout())->addWidget(frame, 1);
        frame->PrepareForDevice(device);
        m_tuning = new TPidSettingsView(this, m_bus, &project, frame, device.serialNumber);
    }
    layout()->addWidget(m_tuning);
    project.UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    // The view reads the instrument on the bus; the recording starts meanwhile.
    m_tuning->InitFromDevice();
    m_frame->BtnStart->click();
}

void TFormPressureGraph::StopRecording()
{
    // The run stops before anything is asked: the engine ends before the frame and the project go,
    // and what is saved is the whole recording.
    if (m_frame)
        m_frame->BtnStopClick();
}

bool TFormPressureGraph::MayClose()
{
    if (m_closed)
        return true;
    StopRecording();
    // Cancel, or a save that failed, keeps the window and its recording: closing would leave the
    // data only in the channel's log file, which the next recording empties.
    if (m_project && !m_project->QuerySave(m_project->IsModified()))
        return false;
    FormClose();
    return true;
}

void TFormPressureGraph::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_tuning)
        m_tuning->CloseView();
    if (m_frame)
        m_frame->StopAndHide();
    delete m_tuning;
    m_tuning = nullptr;
    delete m_frame;
    m_frame = nullptr;
    if (m_holding) {
        m_holding = false;
        m_bus.releaseBus(this);
    }
}

void TFormPressureGraph::closeEvent(QCloseEvent *event)
{
    if (!MayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormPressureGraph::reject()
{
    if (!MayClose())
        return;
    QDialog::reject();
}
