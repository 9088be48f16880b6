// The main window's communication machine: the 50 ms tick and its states (restore the saved
// instruments, follow a bus search, poll, pause), the polling of the listed instruments with the
// read filter and the set-point band, and the search controls of the connection page.

#include "MainWindow.h"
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
#include "UiService.h"
#include "deviceNew.h"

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
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
}

namespace {

// The device container, with this main window as the place where it shows what it does.
CDeviceContainer* containerFor(TfrmMain* window)
{
    CDeviceContainer* container = CDeviceContainer::getInstance();
    TDeviceContainerHost host;
    host.setStatusText = [window](int panel, const QString& text, const QList<TTextNo>& numbers) {
        window->setStatusText(panel, text, numbers);
    };
    host.choosePort = [window](const QString& port) {
        const int index = window->cboComPort->findText(port);
        if (index >= 0)
            window->cboComPort->setCurrentIndex(index);
    };
    host.stopSearch = [window] { window->btnSearchEndClick(); };
    host.setSearchControlsIdle = [window](bool idle) { window->setSearchControlsIdle(idle); };
    host.showDeviceList = [window](const TDeviceList& entries) {
        showDeviceEntriesInList(window->DeviceList, entries, false);
    };
    container->setHost(host);
    return container;
}

} // namespace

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

// ---- the tick ----

void TfrmMain::TimerCommunicationTimer()
{
    // A tick that comes while a message box of the previous one is open waits for the next.
    if (m_inCommunicationTick)
        return;
    m_inCommunicationTick = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_inCommunicationTick};

    if (!isActiveWindow()) {
        m_wasInactive = true;
    } else if (m_wasInactive) {
        m_wasInactive = false;
        raise();
    }

    try {
        switch (comm->state()) {
        case COMM_STATE_INIT: {
            if (guiState() == CGuiState::STATE_BUSY)
                break;
            TimerCommunication->stop();
            const bool listed = loadDeviceList();
            if (listed) {
                comm->setPollRow(1);
                StringGridDeviceConnections->setCurrentIndex(DeviceList->index(0, 0));
                // The machine must reach polling even when the grid cannot be filled.
                try {
                    fillDeviceGrid();
                } catch (...) {
                }
                setCommunicationState(COMM_STATE_POLLING);
            } else {
                setCommunicationState(COMM_STATE_PAUSED);
            }
            break;
        }
        case COMM_STATE_SEARCH: {
            if (!searchStarted) {
                clearDeviceGrid();
                searchStarted = true;
                comm->setPollRow(1);
            }
            if (doStateUserSearch()) {
                searchStarted = false;
                comm->setPollRow(1);
                const bool found = DeviceList->rowCount() > 0 || CDeviceContainer::getInstance()->getDeviceCount() > 0;
                // The search has ended either way: its controls are free again.
                setSearchControlsIdle(true);
                if (found) {
                    setCommunicationState(COMM_STATE_POLLING);
                    StringGridDeviceConnections->setCurrentIndex(DeviceList->index(0, 0));
                    fillDeviceGrid();
                } else {
                    setCommunicationState(COMM_STATE_PAUSED);
                }
            }
            break;
        }
        case COMM_STATE_POLLING: doStatePolling(); break;
        case COMM_STATE_PAUSED:
        case -1:
            // A paused tick touches no device; it has nothing else to do.
            break;
        default: break;
        }
    } catch (...) {
        // An error of one tick does not stop the machine: the next tick runs as usual.
    }
}

bool TfrmMain::loadDeviceList()
{
    setSearchControlsIdle(false);
    bool result = false;
    try {
        CDeviceContainer* container = containerFor(this);
        if (container->loadDevices()) {
            QList<TDeviceListModel::TEntry> rows;
            for (const TDeviceListEntry& entry : container->getDevices())
                rows.append({entry.name, entry.address, entry.type, !entry.device || entry.device->getDeviceIsOn()});
            DeviceList->setDevices(rows);
            result = !rows.isEmpty();
            const int current = currentGridRow() >= 0 ? currentGridRow() : 0;
            const QString serial = DeviceList->serialOf(current);
            if (CDeviceNew* device = serial.isEmpty() ? nullptr : container->getDeviceByName(serial)) {
                if (CInterface* port = device->getInterface()) {
                    const int index = cboComPort->findText(port->getInterfaceName());
                    if (index >= 0)
                        cboComPort->setCurrentIndex(index);
                }
            }
        }
    } catch (...) {
    }
    setSearchControlsIdle(true);
    return result;
}

bool TfrmMain::doStateUserSearch()
{
    try {
        if (guiState() == CGuiState::STATE_BUSY)
            return false;
        CDeviceContainer* container = CDeviceContainer::getInstance();
        if (container->isSearching()) {
            showDeviceEntriesInList(DeviceList, container->getSearchResults(), true);
            return false;
        }
        return true;
    } catch (...) {
        platform::messageBox(nullptr, QStringLiteral("ComTimer!"), QStringLiteral("TfrmMain::doStateUserSearch"),
                             platform::MsgButtons::Ok, platform::MsgIcon::Error);
        return false;
    }
}

// ---- the device grid ----

void TfrmMain::fillDeviceGrid()
{
    platform::HourglassScope hourglass;
    try {
        clearDeviceGrid();
        comm->setPollRow(0);
        const TDeviceList list = CDeviceContainer::getInstance()->getDevices();
        if (list.isEmpty())
            return;
        QList<TDeviceListModel::TEntry> rows;
        for (const TDeviceListEntry& entry : list) {
            if (entry.address == 0)
                continue;
            rows.append({entry.name, entry.address, entry.type, !entry.device || entry.device->getDeviceIsOn()});
            comm->setPollRow(1);
        }
        DeviceList->setDevices(rows);
        refreshDeviceGrid();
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
    CDeviceContainer* container = containerFor(this);
    try {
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
        container->clearAbortRequest();
        setGuiState(CGuiState::STATE_SEARCH);
        const QString portName = cboComPort->currentText();
        // Settings made for another port (an earlier search there) would carry that port's series
        // and line settings over: a port chosen anew is searched with its own section.
        if (!m_searchSettings || m_searchSettings->interfaceName != portName)
            m_searchSettings = std::make_shared<CInterfaceSettings>(portName);
        setCommunicationState(COMM_STATE_SEARCH);
        if (m_searchSettings->protocol == 0)
            container->searchDevices(m_searchSettings.get(), 2, true);
        else if (m_searchSettings->protocol == 1)
            container->searchDevices(m_searchSettings.get(), 1, false);
        if (guiState() == CGuiState::STATE_SEARCH)
            setGuiState(CGuiState::STATE_IDLE);
    } catch (const CExceptions&) {
        if (TfrmExceptionsForm::getOpenCount() == 0) {
            setSearchControlsIdle(true);
            setGuiState(CGuiState::STATE_IDLE);
            platform::messageBox(nullptr,
                                 SLanguageManager::getText(111) + QLatin1Char('\n') + SLanguageManager::getText(112) +
                                     QLatin1Char('\n') + SLanguageManager::getText(113),
                                 SLanguageManager::getText(114));
            container->abortSearch();
        }
    } catch (...) {
        setGuiState(CGuiState::STATE_IDLE);
        TfrmExceptionsForm::showCaught(this, QStringLiteral("TfrmMain"), QStringLiteral("MainWindow"), 1890);
    }
}

void TfrmMain::btnSearchEndClick()
{
    if (CDeviceContainer::hasInstance())
        CDeviceContainer::getInstance()->abortSearch();
    setSearchControlsIdle(true);
}

// ---- polling ----

void TfrmMain::doStatePolling()
{
    CDeviceContainer* container = CDeviceContainer::getInstance();
    // The controller counts the rows it polls from 1, the list from 0.
    const CCommController::TPollStep step = comm->nextPollStep(DeviceList->rowCount() + 1, container->getDeviceCount());
    if (step.row == 0) {
        setCommunicationState(COMM_STATE_PAUSED);
        return;
    }
    const bool even = step.valueStep;
    const int pollRow = step.row - 1;

    const QString serial = DeviceList->serialOf(pollRow);
    CDeviceNew* device = serial.isEmpty() ? nullptr : container->getDeviceByName(serial);
    if (!device || !device->getDeviceIsOn())
        return;

    try {
        const CCommController::TPollResult result = CCommController::pollDevice(device, even);
        switch (result.kind) {
        case CCommController::TPollResult::Kind::OstraFlow: {
            const QString& reading = result.reading;
            DeviceList->setTexts(serial,
                                 {{TDeviceListModel::Flow, reading == ERROR_READ_FLOAT_VALUE ? kMissing : reading}});
            DeviceList->togglePolledMarker(serial);
            if (pollRow == currentGridRow()) {
                const QString flow = DeviceList->text(pollRow, TDeviceListModel::Flow);
                if (flow != kMissing) {
                    const double shown = comm->applyReadFilter(getReadFilterMode(), strToDouble(flow));
                    EditFlowIstOstra->setText(formatSignificant(shown));
                }
                EditTotalisatorOstra->setText(DeviceList->text(pollRow, TDeviceListModel::Totaliser));
                EditSerialNumberOstra->setText(serial);
                EditFlowSollOstra->setText(DeviceList->text(pollRow, TDeviceListModel::Setpoint));
            }
            break;
        }
        case CCommController::TPollResult::Kind::Status:
            DeviceList->setAlarm(serial, result.alarm);
            showAlarmState(result.alarm, pollRow);
            break;
        case CCommController::TPollResult::Kind::Values: pollValueList(result.values); break;
        case CCommController::TPollResult::Kind::None: break;
        }
    } catch (const CPortLost& lost) {
        setDeviceOnOff(false, device);
        DeviceList->setOn(serial, false);
        DeviceList->setTexts(serial, {{TDeviceListModel::Flow, QStringLiteral("timeout")}});
        const bool ostraGone = lost.getNumber() == 10000 && device->getDeviceType() == enumDeviceType::Ostra2;
        const TTextNo text = ostraGone ? textNo(739) : textNo(638);
        platform::messageBox(nullptr, textOf(text) + QLatin1Char('\n') + SLanguageManager::getText(25) + serial,
                             SLanguageManager::getText(641));
        pcCtrl->setCurrentWidget(tsConnection);
    } catch (...) {
        const platform::MsgAnswer answer = platform::messageBox(
            this, SLanguageManager::getText(115) + serial + SLanguageManager::getText(116) + QLatin1Char('\n'),
            SLanguageManager::getText(117), platform::MsgButtons::OkCancel);
        if (answer == platform::MsgAnswer::Cancel) {
            // Kept, with its saved section, but no longer polled until the user switches it on.
            platform::messageBox(this, SLanguageManager::getText(118), SLanguageManager::getText(119));
            if (CDeviceNew* kept = container->getDeviceByName(serial)) {
                setDeviceOnOff(false, kept);
                DeviceList->setOn(serial, false);
            }
        } else {
            container->removeDevice(serial, true);
            clearDeviceGrid();
            try {
                fillDeviceGrid();
            } catch (...) {
            }
        }
        pcCtrl->setCurrentWidget(tsConnection);
        setSearchControlsIdle(true);
    }
}

void TfrmMain::pollValueList(const QStringList& values)
{
    const int row = comm->pollRow() - 1;
    const QString serial = DeviceList->serialOf(row);
    DeviceList->togglePolledMarker(serial);
    const bool hasSetpoint = DeviceList->text(row, TDeviceListModel::Setpoint) != kNoSetpoint;
    if (values.size() < 3) {
        QMap<int, QString> missing{{TDeviceListModel::Flow, QStringLiteral("0")},
                                   {TDeviceListModel::Temperature, kMissing},
                                   {TDeviceListModel::Totaliser, kMissing}};
        if (hasSetpoint)
            missing.insert(TDeviceListModel::Setpoint, kMissing);
        DeviceList->setTexts(serial, missing);
        return;
    }
    QMap<int, QString> shown{{TDeviceListModel::Temperature, formatUpToDecimals(strToFloatOrZero(values[1]), 1)},
                             {TDeviceListModel::Totaliser, formatUpToDecimals(strToFloatOrZero(values[2]), 2)}};
    // A block without its set-point element shows the set-point as missing.
    const QString setpoint = values.size() > 3 ? formatSignificant(strToDouble(values[3])) : kMissing;
    if (hasSetpoint)
        shown.insert(TDeviceListModel::Setpoint, setpoint);

    if (row == selectedRow) {
        EditSerialNumber->setText(serial);
        if (!hasSetpoint)
            EditFlowSoll->setText(kNoSetpoint);
        else
            EditFlowSoll->setText(pressureMode ? EditSollwert->text() : setpoint);
        if (pressureMode) {
            CDeviceNew* active = CDeviceContainer::getInstance()->getActiveDevice();
            const double pressure = active ? active->getValueAsFloat(OID_Pressure, kReport) : 1.0;
            EditPressure->setText(formatSignificant(pressure));
        }
        EditTotalisator->setText(shown.value(TDeviceListModel::Totaliser));
        EditFlowIst->setText(formatSignificant(comm->applyReadFilter(getReadFilterMode(), strToDouble(values[0]))));
        shown.insert(TDeviceListModel::Flow, EditFlowIst->text());
    } else {
        shown.insert(TDeviceListModel::Flow, formatSignificant(strToDouble(values[0])));
    }
    DeviceList->setTexts(serial, shown);
}

void TfrmMain::showAlarmState(bool alarm, int row)
{
    if (row != selectedRow)
        return;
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

void TfrmMain::setDeviceOnOff(bool on, CDeviceNew* device)
{
    if (device)
        device->setDeviceIsOn(on);
    StringGridDeviceConnections->viewport()->update();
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
