// The main window's communication machine: the 50 ms tick and its states (restore the saved
// instruments, follow a bus search, poll, pause), the polling of the listed instruments with the
// read filter and the set-point band, and the search controls of the connection page.

#include "MainWindow.h"

#include "IRecorder.h"
#include "TDeviceGrid.h"
#include "TDeviceListModel.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "CGuiState.h"
#include "CInterface.h"
#include "CInterfaceSettings.h"
#include "ExceptionsForm.h"
#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TDeviceJobs.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

const QString kPolled = QStringLiteral("on-");
const QString kPolledOff = QStringLiteral("on ");
const QString kNoSetpoint = QStringLiteral("----");
const QString kMissing = QStringLiteral("????");

int guiState() { return SProjectManager::getInstance()->getGuiState()->getState(); }

void setGuiState(int state) { SProjectManager::getInstance()->getGuiState()->setState(state); }

QIcon alarmIcon()
{
    QPixmap picture(12, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::darkRed);
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(picture);
}

QLineEdit* valueField(QWidget* page, const char* name)
{
    auto* field = new QLineEdit(page);
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    return field;
}

} // namespace

// ---- controls ----

void TfrmMain::createCommunicationControls()
{
    btnSearchStart = new QPushButton(QStringLiteral("Suche starten"), tsConnection);
    btnSearchStart->setObjectName(QStringLiteral("btnSearchStart"));
    btnSearchEnd = new QPushButton(QStringLiteral("Suche beenden"), tsConnection);
    btnSearchEnd->setObjectName(QStringLiteral("btnSearchEnd"));
    btnSearchEnd->setEnabled(false);
    SearchAnimation = new QProgressBar(tsConnection);
    SearchAnimation->setObjectName(QStringLiteral("SearchAnimation"));
    SearchAnimation->setTextVisible(false);
    SearchAnimation->setRange(0, 0);
    SearchAnimation->hide();
    connect(btnSearchStart, &QPushButton::clicked, this, [this] { btnSearchStartClick(); });
    connect(btnSearchEnd, &QPushButton::clicked, this, [this] { btnSearchEndClick(); });

    EditFlowIst = valueField(tsDevice, "EditFlowIst");
    EditFlowSoll = valueField(tsDevice, "EditFlowSoll");
    EditTotalisator = valueField(tsDevice, "EditTotalisator");
    EditSerialNumber = valueField(tsDevice, "EditSerialNumber");
    EditPressure = valueField(tsDevice, "EditPressure");
    EditFlowIstOstra = valueField(tsDeviceOstra, "EditFlowIstOstra");
    EditFlowSollOstra = valueField(tsDeviceOstra, "EditFlowSollOstra");
    EditTotalisatorOstra = valueField(tsDeviceOstra, "EditTotalisatorOstra");
    EditSerialNumberOstra = valueField(tsDeviceOstra, "EditSerialNumberOstra");
    EditSollwert = new QLineEdit(tsDevice);
    EditSollwert->setObjectName(QStringLiteral("EditSollwert"));
    EditSollwert->setMaxLength(10);
    ButtonSollOk = new QPushButton(QStringLiteral("Übernehmen"), tsDevice);
    ButtonSollOk->setObjectName(QStringLiteral("ButtonSollOk"));
    ButtonSollOk->setEnabled(false);
    EditFlowIst->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(EditFlowIst, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuReadFilter->popup(EditFlowIst->mapToGlobal(at)); });

    connect(TimerCommunication, &QTimer::timeout, this, [this] { TimerCommunicationTimer(); });
    connectCommunication();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
}

void TfrmMain::setSearchControlsIdle(bool idle)
{
    btnSearchStart->setEnabled(idle);
    // The port settings pause and resume the polling: under a running search that would move the
    // machine to polling and lose the search's end. Without its form the button has nothing to do.
    btnConfigCom->setEnabled(idle && bool(mainWindowServices().showConnectionForm));
    cboComPort->setEnabled(idle);
    btnSearchEnd->setEnabled(!idle);
    SearchAnimation->setVisible(!idle);
}

// ---- the controller's reports ----

void TfrmMain::connectCommunication()
{
    // The controller reports from its bus thread: each report is shown when the GUI thread gets to it.
    const auto queued = Qt::QueuedConnection;
    connect(
        comm, &CCommController::pollReported, this, [this](const TPollReport& r) { showPollReport(r); }, queued);
    connect(
        comm, &CCommController::restoreFinished, this, [this](const TDeviceSnapshotList& d) { showRestore(d); },
        queued);
    connect(
        comm, &CCommController::restoreMadeRegisterFiles, this,
        [this](const QStringList& files) { showMadeRegisterFiles(files); }, queued);
    connect(
        comm, &CCommController::searchProgress, this,
        // Each result says whether it is on: the search's own are, other ports' instruments as they are.
        [this](const TSearchProgress& progress) { showDeviceSnapshotsInList(DeviceList, progress.results, false); },
        queued);
    connect(
        comm, &CCommController::searchFinished, this, [this](const TSearchOutcome& o) { showSearchEnd(o); }, queued);
    connect(
        comm, &CCommController::deviceListChanged, this,
        [this](const TDeviceSnapshotList& devices) {
            showDeviceSnapshotsInList(DeviceList, devices, false);
            // A search takes the list apart and builds it again: its end decides about the selection.
            if (comm->state() != COMM_STATE_SEARCH && !selectedSerial.isEmpty() && selectedRow() < 0)
                clearSelection();
        },
        queued);
    connect(
        comm, &CCommController::statusTextChanged, this,
        [this](const TStatusText& text) { setStatusText(text.panel, text.templateText, text.numbers); }, queued);
    connect(
        comm, &CCommController::portChosen, this,
        [this](const QString& port) {
            const int index = cboComPort->findText(port);
            if (index >= 0)
                cboComPort->setCurrentIndex(index);
        },
        queued);
    connect(
        comm, &CCommController::searchControlsIdle, this, [this](bool idle) { setSearchControlsIdle(idle); }, queued);
    // The restore waits while the program is busy (a register map loading), and the polling while a
    // data-logger run holds the bus.
    comm->setHoldBack([this](int state) {
        if (state == COMM_STATE_INIT)
            return guiState() == CGuiState::STATE_BUSY;
        return recorderRunHoldsBus();
    });
}

IRecorder* TfrmMain::recorderHoldingBus() const
{
    for (IRecorder* recorder : m_recorders) {
        try {
            if (recorder->RunHoldsBus())
                return recorder;
        } catch (...) {
            // A run state that cannot be read does not stop the machine: it is asked again at the
            // next tick.
        }
    }
    return nullptr;
}

void TfrmMain::startCommunication()
{
    if (!comm->machineRuns())
        comm->startBus();
}

// ---- the window's tick: display only; the machine runs on the controller's bus ----

void TfrmMain::TimerCommunicationTimer()
{
    if (!isActiveWindow()) {
        m_wasInactive = true;
    } else if (m_wasInactive && !QApplication::activePopupWidget()) {
        // Not while a menu is open: the click that activated the window may have opened it, and a
        // window raised over it hides it, so that the next click chooses an item the user never saw
        // (a click on "Datei" ended the program, a right click on a row switched the instrument off).
        m_wasInactive = false;
        raise();
    }
}

void TfrmMain::showRestore(const TDeviceSnapshotList& devices)
{
    setSearchControlsIdle(true);
    if (devices.isEmpty())
        return;
    // The port choice shows the port of the first listed instrument.
    const int index = devices.first().port.isEmpty() ? -1 : cboComPort->findText(devices.first().port);
    if (index >= 0)
        cboComPort->setCurrentIndex(index);
    try {
        fillDeviceGrid(devices);
    } catch (...) {
        // The machine polls on even when the grid cannot be filled.
    }
}

void TfrmMain::showMadeRegisterFiles(const QStringList& files)
{
    // The files were missing and are made anew from the database: a warning, told once for all of them
    // after the instruments are listed, since a box from the bus thread would halt the restore or search.
    if (!files.isEmpty())
        platform::messageBox(nullptr,
                             SLanguageManager::getText(768) + QLatin1Char('\n') + files.join(QLatin1Char('\n')),
                             SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

void TfrmMain::showSearchEnd(const TSearchOutcome& outcome)
{
    searchStarted = false;
    // The controller has begun its polling order anew itself.
    // The search has ended either way: its controls are free again.
    setSearchControlsIdle(true);
    if (guiState() == CGuiState::STATE_SEARCH)
        setGuiState(CGuiState::STATE_IDLE);
    if (!outcome.failureText.isEmpty() && TfrmExceptionsForm::getOpenCount() == 0)
        platform::messageBox(nullptr,
                             SLanguageManager::getText(111) + QLatin1Char('\n') + SLanguageManager::getText(112) +
                                 QLatin1Char('\n') + SLanguageManager::getText(113),
                             SLanguageManager::getText(114));
    showMadeRegisterFiles(outcome.madeRegisterFiles);
    if (outcome.found) {
        try {
            fillDeviceGrid(outcome.devices);
        } catch (...) {
        }
    } else if (!selectedSerial.isEmpty() && selectedRow() < 0) {
        clearSelection();
    }
}

// ---- the device grid ----

void TfrmMain::fillDeviceGrid()
{
    // The list is read on the bus, where the device objects are; it is shown when the job has ended.
    auto devices = std::make_shared<TDeviceSnapshotList>();
    CCommController* controller = comm;
    runCommand(
        StringGridDeviceConnections, [controller, devices] { *devices = controller->listSnapshot(); },
        [this, devices](const TBusOutcome& outcome) {
            if (outcome.kind == TBusOutcome::Kind::Done)
                fillDeviceGrid(*devices);
        });
}

void TfrmMain::fillDeviceGrid(const TDeviceSnapshotList& devices)
{
    platform::HourglassScope hourglass;
    try {
        // The selected instrument stays the selected one when it is listed again: the list is filled
        // anew after a restore, a search or a removal, and a command typed meanwhile must reach the
        // instrument it was typed for, not the one that moved into its row. Without a selection the
        // instrument of the grid's current row is kept.
        const QString picked = selectedSerial.isEmpty() ? currentGridSerial() : selectedSerial;
        const int pickedColumn = qMax(0, StringGridDeviceConnections->currentIndex().column());
        clearDeviceGrid();
        comm->setPollRow(0);
        if (devices.isEmpty()) {
            if (!selectedSerial.isEmpty())
                clearSelection();
            return;
        }
        QList<TDeviceListModel::TEntry> rows;
        for (const TDeviceSnapshot& device : devices) {
            if (device.address == 0)
                continue;
            rows.append({device.name, device.address, device.type, device.isOn});
            comm->setPollRow(1);
        }
        DeviceList->setDevices(rows);
        if (DeviceList->rowOf(picked) >= 0)
            StringGridDeviceConnections->setCurrentIndex(DeviceList->index(DeviceList->rowOf(picked), pickedColumn));
        refreshDeviceGrid();
        // A selected instrument that is gone takes its pages with it; no other one takes its place.
        if (!selectedSerial.isEmpty() && selectedRow() < 0) {
            clearSelection();
            return;
        }
        // The device of the grid's current row becomes the selected one, with its pages.
        StringGridDeviceConnectionsMouseUp(Qt::LeftButton, -1, -1);
    } catch (...) {
        throw CRefusal(QStringLiteral("Fill String Grid failed!"));
    }
}

// refreshDeviceGrid and the grid's click handling: MainWindowDeviceList.cpp.

// ---- search controls ----

void TfrmMain::btnSearchStartClick()
{
    if (cboComPort->currentIndex() < 0) {
        platform::balloonHint(cboComPort, SLanguageManager::getText(91), SLanguageManager::getText(757), 5000);
        return;
    }
    setSearchControlsIdle(false);
    setStatusText(0, QStringLiteral("%s"), {textNo(360)});
    currentPageSet = &pageSetConnection;
    currentPageNumber = 1;
    for (QWidget* page : pageSetAll)
        setPageTabVisible(page, false);
    for (QWidget* page : pageSetConnection)
        setPageTabVisible(page, true);
    pcCtrl->setCurrentWidget(tsConnection);
    clearDeviceGrid();
    setGuiState(CGuiState::STATE_SEARCH);
    const QString portName = cboComPort->currentText();
    // Settings made for another port (an earlier search there) would carry that port's series
    // and line settings over: a port chosen anew is searched with its own section.
    if (!m_searchSettings || m_searchSettings->interfaceName != portName)
        m_searchSettings = std::make_shared<CInterfaceSettings>(portName);
    searchStarted = true;
    comm->setPollRow(1);
    bool started = false;
    if (m_searchSettings->protocol == 0)
        started = comm->startSearch(*m_searchSettings, 2, true);
    else if (m_searchSettings->protocol == 1)
        started = comm->startSearch(*m_searchSettings, 1, false);
    if (!started) {
        // Nothing searches: the controls are free again at once.
        searchStarted = false;
        setSearchControlsIdle(true);
        setGuiState(CGuiState::STATE_IDLE);
    }
}

void TfrmMain::btnSearchEndClick()
{
    comm->abortSearch();
    setSearchControlsIdle(true);
}

// ---- polling ----

namespace {

// A value field is given a text only when it changes: setting the text it shows already draws it
// again, at every polling step, and takes away a selection the user made in it.
void showText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

void TfrmMain::showPollReport(const TPollReport& report)
{
    const QString& serial = report.serialNumber;
    const int pollRow = DeviceList->rowOf(serial);
    // An instrument removed since the step was handed out has no row left.
    if (pollRow < 0)
        return;
    m_polledSerial = serial;
    switch (report.outcome) {
    case TPollReport::Outcome::Skipped: break;
    case TPollReport::Outcome::Polled: showPolled(serial, report.result); break;
    case TPollReport::Outcome::PortLost:
        DeviceList->setOn(serial, false);
        DeviceList->setTexts(serial, {{TDeviceListModel::Flow, QStringLiteral("timeout")}});
        StringGridDeviceConnections->viewport()->update();
        platform::messageBox(nullptr,
                             textOf(report.lostText) + QLatin1Char('\n') + SLanguageManager::getText(25) + serial,
                             SLanguageManager::getText(641));
        pcCtrl->setCurrentWidget(tsConnection);
        break;
    case TPollReport::Outcome::Failed: askRemovalOfFailed(serial); break;
    }
}

void TfrmMain::showPolled(const QString& serial, const TPollResult& result)
{
    const int pollRow = DeviceList->rowOf(serial);
    switch (result.kind) {
    case TPollResult::Kind::OstraFlow: {
        const QString& reading = result.reading;
        DeviceList->setTexts(serial,
                             {{TDeviceListModel::Flow, reading == ERROR_READ_FLOAT_VALUE ? kMissing : reading}});
        DeviceList->togglePolledMarker(serial);
        if (serial == selectedSerial) {
            const QString flow = DeviceList->text(pollRow, TDeviceListModel::Flow);
            // A flow that did not come is shown missing, as in the list, not the last one read.
            if (flow != kMissing) {
                const double shown = comm->applyReadFilter(getReadFilterMode(), strToDouble(flow));
                showText(EditFlowIstOstra, formatSignificant(shown));
            } else {
                showText(EditFlowIstOstra, kMissing);
            }
            showText(EditTotalisatorOstra, DeviceList->text(pollRow, TDeviceListModel::Totaliser));
            showText(EditSerialNumberOstra, serial);
            showText(EditFlowSollOstra, DeviceList->text(pollRow, TDeviceListModel::Setpoint));
        }
        break;
    }
    case TPollResult::Kind::Status:
        DeviceList->setAlarm(serial, result.alarm);
        showAlarmState(serial, result.alarm);
        showAlarmWords(serial, result);
        break;
    case TPollResult::Kind::Values: pollValueList(serial, result.values); break;
    case TPollResult::Kind::None: break;
    }
}

void TfrmMain::askRemovalOfFailed(const QString& serial)
{
    // One question per instrument: the steps that fail while it is open ask nothing more.
    if (m_removalAsked.contains(serial))
        return;
    m_removalAsked.insert(serial);
    // Not polled while the user decides: either answer leaves it switched off or removed.
    comm->submit(
        [serial] {
            if (CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial))
                device->setDeviceIsOn(false);
        },
        this, nullptr);
    const platform::MsgAnswer answer = platform::messageBox(
        this, SLanguageManager::getText(115) + serial + SLanguageManager::getText(116) + QLatin1Char('\n'),
        SLanguageManager::getText(117), platform::MsgButtons::OkCancel);
    if (answer == platform::MsgAnswer::Cancel) {
        // Kept, with its saved section, but no longer polled until the user switches it on.
        platform::messageBox(this, SLanguageManager::getText(118), SLanguageManager::getText(119));
        DeviceList->setOn(serial, false);
        StringGridDeviceConnections->viewport()->update();
    } else {
        comm->removeDevice(serial, true);
    }
    m_removalAsked.remove(serial);
    pcCtrl->setCurrentWidget(tsConnection);
    setSearchControlsIdle(true);
}

void TfrmMain::pollValueList(const QString& serial, const QStringList& values)
{
    const int row = DeviceList->rowOf(serial);
    if (row < 0)
        return;
    DeviceList->togglePolledMarker(serial);
    const bool hasSetpoint = DeviceList->text(row, TDeviceListModel::Setpoint) != kNoSetpoint;
    if (values.size() < 3) {
        // The step brought no values: no field shows a reading, neither in the list nor on the
        // selected instrument's page, where a value of an earlier step would pass for this one.
        QMap<int, QString> missing{{TDeviceListModel::Flow, kMissing},
                                   {TDeviceListModel::Temperature, kMissing},
                                   {TDeviceListModel::Totaliser, kMissing}};
        if (hasSetpoint)
            missing.insert(TDeviceListModel::Setpoint, kMissing);
        DeviceList->setTexts(serial, missing);
        if (serial == selectedSerial) {
            showText(EditSerialNumber, serial);
            showText(EditFlowIst, kMissing);
            showText(EditTotalisator, kMissing);
            if (!hasSetpoint)
                showText(EditFlowSoll, kNoSetpoint);
            else if (!pressureMode)
                showText(EditFlowSoll, kMissing);
            if (pressureMode)
                showText(EditPressure, kMissing);
        }
        return;
    }
    QMap<int, QString> shown{{TDeviceListModel::Temperature, formatUpToDecimals(strToFloatOrZero(values[1]), 1)},
                             {TDeviceListModel::Totaliser, formatUpToDecimals(strToFloatOrZero(values[2]), 2)}};
    // A block without its set-point element shows the set-point as missing.
    const QString setpoint = values.size() > 3 ? formatSignificant(strToDouble(values[3])) : kMissing;
    if (hasSetpoint)
        shown.insert(TDeviceListModel::Setpoint, setpoint);

    if (serial == selectedSerial) {
        showText(EditSerialNumber, serial);
        if (!hasSetpoint)
            showText(EditFlowSoll, kNoSetpoint);
        else
            showText(EditFlowSoll, pressureMode ? EditSollwert->text() : setpoint);
        if (pressureMode) {
            // The pressure is not part of the live value block: it is asked on the bus after the
            // step, never from here while the bus may be talking to the instrument.
            auto pressure = std::make_shared<std::optional<double>>();
            comm->submit(
                [serial, pressure] {
                    if (CDeviceNew* active = CDeviceContainer::getInstance()->getDeviceByName(serial))
                        *pressure = devicejob::readFloat(active, OID_Pressure);
                },
                this,
                [this, serial, pressure](const TBusOutcome& outcome) {
                    // A failed read is no reading: the field shows none, as the other value fields
                    // do, rather than the pressure of an earlier read. Another instrument selected
                    // meanwhile shows its own pressure only.
                    if (!pressureMode || serial != selectedSerial || outcome.kind == TBusOutcome::Kind::NotRun)
                        return;
                    const bool read = outcome.kind == TBusOutcome::Kind::Done && pressure->has_value();
                    showText(EditPressure, read ? formatSignificant(**pressure) : kMissing);
                });
        }
        showText(EditTotalisator, shown.value(TDeviceListModel::Totaliser));
        showText(EditFlowIst, formatSignificant(comm->applyReadFilter(getReadFilterMode(), strToDouble(values[0]))));
        shown.insert(TDeviceListModel::Flow, EditFlowIst->text());
    } else {
        shown.insert(TDeviceListModel::Flow, formatSignificant(strToDouble(values[0])));
    }
    DeviceList->setTexts(serial, shown);
}

void TfrmMain::showAlarmState(const QString& serial, bool alarm)
{
    if (serial != selectedSerial)
        return;
    const TMainWindowServices& services = mainWindowServices();
    if (services.showAlarmPicture && ParameterFrame)
        services.showAlarmPicture(ParameterFrame, alarm);
    const int tab = pcCtrl->indexOf(tsParameter);
    if (tab < 0)
        return;
    static const QIcon alarmPicture = alarmIcon();
    const bool shown = !pcCtrl->tabIcon(tab).isNull();
    if (alarm && !shown)
        pcCtrl->setTabIcon(tab, alarmPicture);
    else if (!alarm && shown)
        pcCtrl->setTabIcon(tab, QIcon());
}

void TfrmMain::showAlarmWords(const QString& serial, const TPollResult& result)
{
    const TMainWindowServices& services = mainWindowServices();
    const bool pageMade = services.hasAlarmPage && ParameterFrame && services.hasAlarmPage(ParameterFrame);
    // The alarm word is read (and its events counted) only for the selected instrument, from the
    // next status step on, once the alarm page exists.
    if (serial == selectedSerial)
        comm->setAlarmWordsOf(pageMade ? serial : QString());
    else if (comm->alarmWordsOf() == serial)
        comm->setAlarmWordsOf(QString());
    if (serial == selectedSerial && pageMade && services.showAlarmWords)
        services.showAlarmWords(ParameterFrame, result);
}

void TfrmMain::Timer1Timer()
{
    if (!ButtonSollOk->isEnabled() || !TimerCommunication->isActive())
        return;
    const bool inBand = CCommController::inSetpointBand(EditFlowIst->text(), EditFlowSoll->text(), getHysteresis());
    QPalette palette = EditFlowIst->palette();
    palette.setColor(QPalette::Text, inBand ? Qt::white : Qt::red);
    EditFlowIst->setPalette(palette);
}
