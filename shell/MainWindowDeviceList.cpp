// The main window's device grid and its commands: the descriptive cells of every row, the click
// that selects an instrument and its pages, the pop-up menu (on/off, remove, bus address, tag name,
// reference list, register tool), the port settings and the device manager link.

#include "MainWindow.h"
#include "TMenuClickGuard.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "ExceptionsForm.h"
#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TBaseFrame.h"
#include "TDeviceGrid.h"
#include "TDeviceJobs.h"
#include "TDeviceListModel.h"
#include "TPageRules.h"
#include "TPollingResume.h"
#include "TZoomForm.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <exception>
#include <memory>

namespace {

const QString kNone = QStringLiteral("----");

// An event filter made of a function, for the controls whose events the window handles.
class TEventHook : public QObject
{
public:
    TEventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return m_f(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_f;
};

// A key that types a character (a shortcut with Ctrl, Alt or Meta types none).
bool typesText(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    for (const QChar c : key->text())
        if (c.isPrint())
            return true;
    return false;
}

} // namespace

void TfrmMain::createDeviceListControls()
{
    QTableView* grid = StringGridDeviceConnections;
    // The row of the instrument the last polling step served.
    grid->setItemDelegate(new TDeviceGridDelegate(grid, [this] { return DeviceList->rowOf(m_polledSerial); }));
    grid->viewport()->installEventFilter(new TEventHook(grid, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            StringGridDeviceConnectionsMouseUp(mouse->button(), mouse->position().toPoint().x(),
                                               mouse->position().toPoint().y());
        }
        return false;
    }));
    grid->installEventFilter(new TEventHook(grid, [this](QObject*, QEvent* event) {
        // The list takes the keys that move its highlight, and no typed text: the view's search by
        // typed characters would move the highlight to another instrument while the overview stays
        // with the chosen one, and Enter would then choose the one found.
        if (event->type() == QEvent::KeyPress && typesText(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat())
                return false;
            StringGridDeviceConnectionsKeyUp(virtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier));
            // The keys that move the highlight to another row select that row's instrument: the
            // list never highlights one instrument while the overview and its set-point belong to
            // another.
            static const QSet<int> moves{Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                         Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
            if (moves.contains(key->key()) && !currentGridSerial().isEmpty() && currentGridSerial() != selectedSerial) {
                m_selectingByKeys = true;
                StringGridDeviceConnectionsMouseUp(Qt::LeftButton, 60, 0);
                m_selectingByKeys = false;
            }
        }
        return false;
    }));

    pmStringGridDevice = new QMenu(this);
    pmStringGridDevice->setObjectName(QStringLiteral("pmStringGridDevice"));
    auto item = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmMain::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    MnuDeviceEnabled = item(pmStringGridDevice, "MnuDeviceEnabled", QStringLiteral("Gerät freigeben"),
                            &TfrmMain::MnuDeviceEnabledClick);
    popupMnuRemoveDevice = item(pmStringGridDevice, "popupMnuRemoveDevice", QString(),
                                &TfrmMain::popupMnuRemoveDeviceClick);
    popupMnuChangeModbusAddress = item(pmStringGridDevice, "popupMnuChangeModbusAddress", QString(),
                                       &TfrmMain::popupMnuChangeModbusAddressClick);
    mnuTagNameChange = item(pmStringGridDevice, "mnuTagNameChange", QString(), &TfrmMain::mnuTagNameChangeClick);
    popupMnuAddToReferenceList = item(pmStringGridDevice, "popupMnuAddToReferenceList", QString(),
                                      &TfrmMain::popupMnuAddToReferenceListClick);
    popupMnuRegisterTool = item(pmStringGridDevice, "popupMnuRegisterTool", QString(),
                                &TfrmMain::MenuItemDatei_RegisterToolClick);
    TMenuClickGuard::guard(pmStringGridDevice);
    // Closed (by Esc, a click beside it or after its item started on the row's instrument), the menu
    // leaves the highlight on the selected instrument again. Later than the close itself: a chosen
    // item's handler runs after the menu has hidden and takes the row the menu was opened on.
    connect(pmStringGridDevice, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { showSelectionInGrid(); }, Qt::QueuedConnection);
    });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        // The menu acts on the row it is opened on: that row becomes the grid's current row (the
        // selected instrument stays what it was).
        const QModelIndex cell = grid->indexAt(at);
        if (cell.isValid())
            grid->setCurrentIndex(cell);
        pmStringGridDevicePopup();
        pmStringGridDevice->popup(grid->viewport()->mapToGlobal(at));
    });

    // The search button's drop-down menu: its first four items have no function, so they show
    // disabled; the register tool item follows the pop-up menu's rule.
    pmStringGridConnection = new QMenu(this);
    pmStringGridConnection->setObjectName(QStringLiteral("pmStringGridConnection"));
    for (const char* name : {"pmConnectionItem1", "pmConnectionItem2", "pmConnectionItem3", "pmConnectionItem4"})
        item(pmStringGridConnection, name, QString(), nullptr)->setEnabled(false);
    pmStringGridConnectionRegisterTool = item(pmStringGridConnection, "pmStringGridConnectionRegisterTool", QString(),
                                              &TfrmMain::MenuItemDatei_RegisterToolClick);
    // Enabled by the pop-up rule when the menu opens for a switched-on instrument.
    popupMnuRegisterTool->setEnabled(false);
    pmStringGridConnectionRegisterTool->setEnabled(false);
    TMenuClickGuard::guard(pmStringGridConnection);
    btnSearchStart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnSearchStart, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmStringGridDevicePopup();
        pmStringGridConnection->popup(btnSearchStart->mapToGlobal(at));
    });

    lblSearchDeviceOnCom = new QLabel(tsConnection);
    lblSearchDeviceOnCom->setObjectName(QStringLiteral("lblSearchDeviceOnCom"));
    btnConfigCom = new QPushButton(QStringLiteral("Schnittstelle einstellen"), tsConnection);
    btnConfigCom->setObjectName(QStringLiteral("btnConfigCom"));
    connect(btnConfigCom, &QPushButton::clicked, this, [this] { btnConfigComClick(); });
    // Without the connection settings form the button would do nothing.
    btnConfigCom->setEnabled(bool(mainWindowServices().showConnectionForm));
    ImgHint = new QLabel(tsConnection);
    ImgHint->setObjectName(QStringLiteral("ImgHint"));
    ImgHint->setPixmap(TDeviceGridDelegate::zoomPicture());
    ImgHint->setCursor(Qt::PointingHandCursor);
    ImgHint->installEventFilter(new TEventHook(ImgHint, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease)
            ImgHintClick();
        return false;
    }));

    createPageControls();
}

void TfrmMain::setDeviceListLanguageTexts()
{
    lblSearchDeviceOnCom->setText(SLanguageManager::getText(11));
    ImgHint->setToolTip(SLanguageManager::getText(14));
    btnSearchStart->setText(SLanguageManager::getText(15));
    btnSearchStart->setToolTip(SLanguageManager::getText(557));
    btnSearchEnd->setText(SLanguageManager::getText(16));
    btnConfigCom->setText(SLanguageManager::getText(17));
    popupMnuRegisterTool->setText(SLanguageManager::getText(77));
    popupMnuRemoveDevice->setText(SLanguageManager::getText(79));
    popupMnuChangeModbusAddress->setText(SLanguageManager::getText(80));
    popupMnuAddToReferenceList->setText(SLanguageManager::getText(81));
    mnuTagNameChange->setText(SLanguageManager::getText(920));
    const QList<QAction*> connectionItems = pmStringGridConnection->actions();
    const TTextNo connectionTexts[5] = {textNo(82), textNo(83), textNo(84), textNo(85), textNo(86)};
    for (int i = 0; i < connectionItems.size() && i < 5; ++i)
        connectionItems[i]->setText(textOf(connectionTexts[i]));
    MenuItemFilterMedium->setText(SLanguageManager::getText(87));
    MenuItemFilterSlow->setText(SLanguageManager::getText(88));
    MenuItemFilterOff->setText(SLanguageManager::getText(89));
    setPageLanguageTexts();
}

// ---- rows ----

// What the refresh read for one row, in reading order, and how the row's reading ended.
struct TDeviceRowRead {
    enum class End {
        Read,
        Unanswered, // no (complete) answer or a lost port: the removal is offered
        Refused,    // the instrument refused a read: the cells read before it stay
        Failed      // an error of the program: shown
    };
    QString serial;
    bool on = false;
    // Whether it has the controller function: -1 not read.
    int controller = -1;
    QList<QPair<int, QString>> texts;
    End end = End::Read;
    std::exception_ptr error; // Failed
};

namespace {

// Reads the descriptive cells of the rows' instruments (on the bus).
QList<TDeviceRowRead> readRows(const QStringList& serials)
{
    QList<TDeviceRowRead> rows;
    CDeviceContainer* container = CDeviceContainer::getInstance();
    for (const QString& serial : serials) {
        CDeviceNew* device = container->getDeviceByName(serial);
        if (!device)
            continue;
        TDeviceRowRead row;
        row.serial = serial;
        row.on = device->getDeviceIsOn();
        auto read = [device](enumOrderID id) { return device->getValueAsString(id, kReport); };
        auto show = [&row](int column, const QString& text) { row.texts.append({column, text}); };
        try {
            // Each cell is shown as read: a failure further on leaves what was read.
            show(TDeviceListModel::TypeCode, device->getTypeCode(false));
            show(TDeviceListModel::FlowUnit, read(OID_FlowEinheit));
            QString range;
            const enumDeviceType type = device->getDeviceType();
            if (type == enumDeviceType::Ostra2) {
                for (int column :
                     {TDeviceListModel::Setpoint, TDeviceListModel::TemperatureUnit, TDeviceListModel::Temperature,
                      TDeviceListModel::TotaliserUnit, TDeviceListModel::Totaliser})
                    show(column, kNone);
                range = read(OID_FlowRange);
                row.controller = 0;
            } else if (isVireoDevice(type)) {
                device->syncLutAccess();
                show(TDeviceListModel::TotaliserUnit, read(OID_Totalisatoreinheit));
                show(TDeviceListModel::TemperatureUnit, read(OID_TempUnit));
                // Each row its own instrument's set-point: the set-point box belongs to the selected
                // instrument only and may hold a value that was never applied.
                row.controller = device->isFunctionSelected(2) ? 1 : 0;
                show(TDeviceListModel::Setpoint,
                     row.controller == 1 ? formatSignificant(device->getValueAsFloat(OID_FlowSoll, kReport)) : kNone);
                if (type == enumDeviceType::Vireo3) {
                    range = read(OID_FlowRange);
                    show(TDeviceListModel::TagName, QString());
                } else {
                    range = formatUpToDecimals(device->getValueAsFloat(OID_FlowRange, kReport), 2);
                    show(TDeviceListModel::TagName, read(OID_TagName));
                }
            }
            show(TDeviceListModel::GasAndRange, read(OID_Gas_Medium_Short) + QLatin1Char(' ') + range);
        } catch (const CExceptions& e) {
            const bool unanswered = e.count() > 0 && (e.first().getCode() == 2 || e.first().getCode() == 3);
            // A refusal ends this row only: the refresh runs in the background, where an error form
            // would stop the window until someone closes it, and the other rows are read on.
            row.end = unanswered ? TDeviceRowRead::End::Unanswered : TDeviceRowRead::End::Refused;
        } catch (const CReadFailed& failed) {
            row.end = failed.outcome() == TReadResult::Outcome::Refused ? TDeviceRowRead::End::Refused
                                                                        : TDeviceRowRead::End::Unanswered;
        } catch (const CPortLost&) {
            // A lost port is a device that no longer answers, as an incomplete answer is.
            row.end = TDeviceRowRead::End::Unanswered;
        } catch (...) {
            row.end = TDeviceRowRead::End::Failed;
            row.error = std::current_exception();
        }
        rows << row;
    }
    return rows;
}

// Whether the instrument is a controller (function 2 of its functions word), read on the bus: the
// enlarged window shows the set-point band only for one. An instrument removed meanwhile is not
// found and has no window.
bool readZoomController(const QString& serial, bool* listed)
{
    CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial);
    *listed = device != nullptr;
    return device && devicejob::functionSelected(device, 2);
}

// Opens the enlarged value window of a row's instrument once the bus has read what it needs; a
// failed read (a refusal, a lost port) is told instead.
void openZoom(TfrmMain& window, const QString& serial)
{
    struct TZoomRead {
        bool listed = false;
        bool controller = false;
    };
    auto read = std::make_shared<TZoomRead>();
    QPointer<TfrmMain> owner(&window);
    window.runCommand(
        window.StringGridDeviceConnections,
        [serial, read] { read->controller = readZoomController(serial, &read->listed); },
        [owner, serial, read](const TBusOutcome& outcome) {
            if (!owner)
                return;
            if (outcome.kind != TBusOutcome::Kind::Done) {
                owner->showZoomReadFailure(outcome);
                return;
            }
            const int row = owner->DeviceList->rowOf(serial);
            if (!read->listed || row < 0)
                return;
            auto* zoom = new TFormZoom(owner, owner->DeviceList, read->controller,
                                       owner->DeviceList->text(row, TDeviceListModel::TagName), serial,
                                       owner->DeviceList->text(row, TDeviceListModel::FlowUnit));
            zoom->show();
        });
}

} // namespace

void TfrmMain::showZoomReadFailure(const TBusOutcome& outcome)
{
    if (outcome.kind == TBusOutcome::Kind::Refused || outcome.kind == TBusOutcome::Kind::PortLost)
        m_overviewFailureTold = m_overviewReads;
    CCommController::showFailure(outcome);
}

void TfrmMain::refreshDeviceGrid()
{
    QStringList serials;
    for (int row = 0; row < DeviceList->rowCount(); ++row)
        serials << DeviceList->serialOf(row);
    // One job on the bus, between two polling steps: its rows come back as values.
    auto rows = std::make_shared<QList<TDeviceRowRead>>();
    comm->submit([serials, rows] { *rows = readRows(serials); }, this,
                 [this, rows](const TBusOutcome&) { showReadRows(*rows); });
}

void TfrmMain::showReadRows(const QList<TDeviceRowRead>& rows)
{
    for (const TDeviceRowRead& row : rows) {
        DeviceList->setOn(row.serial, row.on);
        for (const auto& text : row.texts)
            DeviceList->setTexts(row.serial, {{text.first, text.second}});
        // A function word changed (on the parameter pages) reaches the graph tool with the refresh.
        if (row.serial == selectedSerial && row.controller >= 0) {
            selectedController = row.controller == 1 ? TControllerFunction::Yes : TControllerFunction::No;
            updateGraphControls();
        }
        switch (row.end) {
        case TDeviceRowRead::End::Read:
        case TDeviceRowRead::End::Refused: break;
        case TDeviceRowRead::End::Unanswered: offerRemoval(row.serial); break;
        case TDeviceRowRead::End::Failed:
            if (TfrmExceptionsForm::getOpenCount() == 0) {
                try {
                    std::rethrow_exception(row.error);
                } catch (...) {
                    TfrmExceptionsForm::showCaught(this, QStringLiteral("TfrmMain"), QStringLiteral("MainWindow"), 684);
                }
            }
            break;
        }
    }
    emit deviceGridRefreshed();
}

void TfrmMain::offerRemoval(const QString& serial)
{
    const platform::MsgAnswer answer = platform::messageBox(
        nullptr, SLanguageManager::getText(115) + serial + SLanguageManager::getText(116) + QLatin1Char('\n'),
        SLanguageManager::getText(117), platform::MsgButtons::OkCancel);
    if (answer == platform::MsgAnswer::Cancel) {
        platform::messageBox(nullptr, SLanguageManager::getText(118), SLanguageManager::getText(119));
        // Cancel keeps the instrument and its saved section; it is only switched off. The row is
        // marked off again when the bus has done it: a read of the rows that the bus began before
        // reports the instrument still on, and its report comes after this mark.
        comm->submit(
            [serial] {
                if (CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial))
                    device->setDeviceIsOn(false);
            },
            this,
            [this, serial](const TBusOutcome& outcome) {
                if (outcome.kind == TBusOutcome::Kind::Done)
                    DeviceList->setOn(serial, false);
            });
        DeviceList->setOn(serial, false);
    } else {
        comm->removeDevice(serial, true);
    }
    setSearchControlsIdle(true);
}

// ---- click and keys ----

void TfrmMain::StringGridDeviceConnectionsMouseUp(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    QTableView* grid = StringGridDeviceConnections;
    if (DeviceList->rowCount() == 0) {
        currentPageSet = &pageSetConnection;
        currentPageNumber = 1;
        comm->resetReadFilter();
        applyPageSet();
        pcCtrlTabChange();
        return;
    }
    // Without a current row the first instrument is the one clicked.
    if (currentGridRow() < 0)
        grid->setCurrentIndex(DeviceList->index(0, qMax(0, grid->currentIndex().column())));
    // From here on the overview is the clicked instrument's: what it showed of the one before goes
    // before anything further can open a box (a frame hidden by the page change may ask to save).
    if (currentGridSerial() != selectedSerial) {
        selectedSerial = currentGridSerial();
        clearOverview();
    }
    CDeviceContainer::getInstance()->setActiveDevice(selectedSerial);
    // What the click acts on is what the list shows of the instrument (its type, whether it is on,
    // its alarm): the device object itself is the bus thread's.
    const int row = selectedRow();
    const bool listed = row >= 0;
    const bool on = listed && DeviceList->isOn(row);
    const enumDeviceType type = listed ? DeviceList->deviceType(row) : enumDeviceType::None;
    // The lamp on the parameter tab is the new instrument's from now on.
    showAlarmState(selectedSerial, DeviceList->isAlarmActive(selectedRow()));

    if (recorderRunHoldsBus()) {
        if (listed && !on) {
            pcCtrl->setCurrentWidget(tsConnection);
            return;
        }
        const int page = overviewPageOfType(type);
        if (page < 0)
            platform::messageBox(nullptr, SLanguageManager::getText(104) + QLatin1Char('\n'),
                                 SLanguageManager::getText(103));
        else
            currentPageNumber = page;
        comm->resetReadFilter();
        pcCtrl->setCurrentWidget(pageSetAll.value(currentPageNumber));
        update();
        pcCtrlTabChange();
        return;
    }

    const QModelIndex cell = x < 0 || y < 0 ? QModelIndex() : grid->indexAt(QPoint(x, y));
    if (listed) {
        if (!on) {
            pcCtrl->setCurrentWidget(tsConnection);
            return;
        }
        if (cell.isValid() && isZoomSpot(cell.column(), x - grid->columnViewportPosition(cell.column()))) {
            openZoom(*this, DeviceList->serialOf(cell.row()));
        } else if (cell.isValid() && cell.column() == TDeviceListModel::OnOff && DeviceList->isAlarmActive(row)) {
            currentPageNumber = 8;
            applyPageSet();
            pcCtrl->setCurrentWidget(tsParameter);
            pcCtrlTabChange();
            if (ParameterFrame) {
                ParameterFrame->ShowFrame();
                if (mainWindowServices().showAlarmPage)
                    mainWindowServices().showAlarmPage(ParameterFrame);
            }
            return;
        }
        switch (type) {
        case enumDeviceType::Ostra2:
            currentPageSet = &pageSetOstra;
            currentPageNumber = 3;
            // The graph window is a Vireo controller's.
            selectedController = TControllerFunction::No;
            updateGraphControls();
            break;
        case enumDeviceType::Vireo3:
            currentPageSet = &pageSetVireo3;
            currentPageNumber = 2;
            break;
        case enumDeviceType::Vireo4:
        case enumDeviceType::Vireo5:
        case enumDeviceType::Vireo6:
            currentPageSet = &pageSetVireo;
            currentPageNumber = 2;
            break;
        default:
            platform::messageBox(nullptr, SLanguageManager::getText(104) + QLatin1Char('\n'),
                                 SLanguageManager::getText(103));
            break;
        }
    }
    comm->resetReadFilter();
    applyPageSet();
    pcCtrlTabChange();
}

int TfrmMain::selectedRow() const { return DeviceList->rowOf(selectedSerial); }

void TfrmMain::showSelectionInGrid()
{
    QTableView* grid = StringGridDeviceConnections;
    const int row = selectedRow();
    if (row < 0) {
        grid->selectionModel()->clear();
        return;
    }
    if (currentGridRow() != row)
        grid->setCurrentIndex(DeviceList->index(row, qMax(0, grid->currentIndex().column())));
}

void TfrmMain::clearSelection()
{
    selectedSerial.clear();
    if (CDeviceContainer::hasInstance())
        CDeviceContainer::getInstance()->setActiveDevice(QString());
    // A set-point has no instrument to go to until one is selected and its page read.
    clearOverview();
    showSelectionInGrid();
    // A run keeps its page set; otherwise only the connection page is left to show.
    if (recorderRunHoldsBus())
        return;
    currentPageSet = &pageSetConnection;
    currentPageNumber = 1;
    applyPageSet();
    pcCtrlTabChange();
}

void TfrmMain::StringGridDeviceConnectionsKeyUp(int key)
{
    // Enter acts as a click on the current row outside the alarm and zoom spots.
    if (key == 13)
        StringGridDeviceConnectionsMouseUp(Qt::LeftButton, 60, 0);
}

// ---- pop-up menu ----

void TfrmMain::pmStringGridDevicePopup()
{
    popupMnuRegisterTool->setEnabled(false);
    // The menu follows what the list shows of the instrument: the device object is the bus thread's.
    const int row = DeviceList->rowOf(currentGridSerial());
    const bool listed = row >= 0;
    const TMainWindowServices& services = mainWindowServices();
    const bool referenceListBuilt = RefDeviceListDoc && services.refDeviceListContains && services.addToRefDeviceList;
    const TDevicePopupState state = devicePopupState(listed, listed && DeviceList->isOn(row),
                                                     listed ? DeviceList->deviceType(row) : enumDeviceType::None,
                                                     referenceListBuilt, bool(services.openRegisterTool));
    if (listed)
        MnuDeviceEnabled->setText(textOf(state.onOffCaption == textNo(780) ? textNo(780) : textNo(78)));
    MnuDeviceEnabled->setEnabled(state.deviceItemsEnabled && !m_deviceCommandInFlight);
    popupMnuRemoveDevice->setEnabled(state.deviceItemsEnabled && !m_deviceCommandInFlight);
    mnuTagNameChange->setEnabled(state.tagNameEnabled);
    popupMnuChangeModbusAddress->setEnabled(state.busAddressEnabled);
    popupMnuChangeModbusAddress->setVisible(state.busAddressVisible);
    popupMnuAddToReferenceList->setEnabled(state.referenceListEnabled);
    popupMnuAddToReferenceList->setVisible(state.referenceListVisible);
    mnuTagNameChange->setVisible(state.tagNameVisible);
    for (QAction* tool : {popupMnuRegisterTool, pmStringGridConnectionRegisterTool}) {
        tool->setVisible(state.registerToolVisible);
        tool->setEnabled(state.registerToolEnabled);
    }
}

void TfrmMain::MnuDeviceEnabledClick()
{
    const QString serial = currentGridSerial();
    if (m_deviceCommandInFlight || DeviceList->rowOf(serial) < 0)
        return;
    struct TOutcome {
        bool switched = false;
        bool wasOn = false;
    };
    auto result = std::make_shared<TOutcome>();
    const auto setOstraMode = mainWindowServices().setOstraMode;
    // A failure goes to the handler of uncaught errors once the command has ended.
    const bool started = runUncaughtCommand(
        StringGridDeviceConnections, MnuDeviceEnabled,
        [serial, setOstraMode, result] {
            CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial);
            if (!device)
                return;
            result->wasOn = device->getDeviceIsOn();
            // An instrument that did not take its mode stays in the one it has, and so does its row:
            // switched all the same, it would be polled in a mode it is not in.
            if (device->getTypeNumber() == enumDeviceType::Ostra2 && setOstraMode &&
                !setOstraMode(device, result->wasOn ? 2 : 1))
                throw CExceptions(SLanguageManager::getText(105), QStringLiteral("TfrmMain"),
                                  QStringLiteral("MainWindow"), __LINE__);
            device->setDeviceIsOn(!result->wasOn);
            result->switched = true;
        },
        [this, serial, result](const TBusOutcome&) {
            m_deviceCommandInFlight = false;
            if (!result->switched)
                return;
            DeviceList->setOn(serial, !result->wasOn);
            if (!result->wasOn)
                pcCtrl->setCurrentWidget(tsConnection);
        });
    m_deviceCommandInFlight = started;
}

void TfrmMain::popupMnuRemoveDeviceClick()
{
    const QString serial = currentGridSerial();
    if (m_deviceCommandInFlight || serial.isEmpty())
        return;
    const int row = currentGridRow();
    const bool removesSelected = serial == selectedSerial;
    auto devices = std::make_shared<TDeviceSnapshotList>();
    CCommController* controller = comm;
    // A failure goes to the handler of uncaught errors once the list shows what is listed.
    m_deviceCommandInFlight = runUncaughtCommand(
        StringGridDeviceConnections, popupMnuRemoveDevice,
        [serial, controller, devices] {
            // The list is taken whatever became of the removal: it shows what is listed.
            try {
                CDeviceContainer::getInstance()->removeDevice(serial, true);
            } catch (...) {
                *devices = controller->listSnapshot();
                throw;
            }
            *devices = controller->listSnapshot();
        },
        [this, devices, row, removesSelected](const TBusOutcome& outcome) {
            m_deviceCommandInFlight = false;
            if (outcome.kind == TBusOutcome::Kind::NotRun)
                return;
            setSearchControlsIdle(true);
            // The list keeps the selected instrument; when that was the one removed, the row stays the
            // grid's current row (the last one when the removed one was last), and the instrument now
            // in it is selected, with its pages.
            fillDeviceGrid(*devices);
            if (removesSelected && selectedSerial.isEmpty() && DeviceList->rowCount() > 0) {
                StringGridDeviceConnections->setCurrentIndex(
                    DeviceList->index(qBound(0, row, DeviceList->rowCount() - 1),
                                      qMax(0, StringGridDeviceConnections->currentIndex().column())));
                StringGridDeviceConnectionsMouseUp(Qt::LeftButton, -1, -1);
            }
            if (DeviceList->rowCount() == 0) {
                try {
                    StringGridDeviceConnectionsMouseUp(Qt::LeftButton, -1, -1);
                } catch (...) {
                }
            }
        });
}

void TfrmMain::popupMnuChangeModbusAddressClick()
{
    SProjectManager::getInstance()->showBusAddressDialog(currentGridSerial());
}

void TfrmMain::mnuTagNameChangeClick() { SProjectManager::getInstance()->showTagNameDialog(currentGridSerial()); }

void TfrmMain::popupMnuAddToReferenceListClick()
{
    SProjectManager::getInstance()->addToReferenceList(currentGridSerial());
}

void TfrmMain::MenuItemDatei_RegisterToolClick()
{
    // No hourglass around the tool: it stays open for the user's work, and each of its reads and
    // writes shows the hourglass while it is on the bus.
    const QString serial = currentGridSerial();
    if (mainWindowServices().openRegisterTool)
        mainWindowServices().openRegisterTool(serial);
}

// ---- connection page ----

void TfrmMain::btnConfigComClick()
{
    TPollingResume resume;
    SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED);
    if (mainWindowServices().showConnectionForm)
        if (std::shared_ptr<CInterfaceSettings> settings = mainWindowServices().showConnectionForm())
            m_searchSettings = settings;
}

void TfrmMain::ImgHintClick()
{
    // The serial adapters the system knows, by name, stand in for the system's device manager. They
    // are named in a message: a file manager to open their folder is not there on every machine.
    const QString folder = serialAdapterFolder();
    // Without the by-id folder only the USB adapters of /dev are named, not every device there.
    const QStringList names = folder == QLatin1String("/dev")
                                  ? QStringList{QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}
                                  : QStringList();
    const QStringList adapters = QDir(folder).entryList(names, QDir::System | QDir::Files | QDir::NoDotAndDotDot,
                                                        QDir::Name);
    QString text = SLanguageManager::getText(1164) + folder;
    if (!adapters.isEmpty())
        text += QStringLiteral(":\n\n") + adapters.join(QLatin1Char('\n'));
    platform::messageBox(this, text, SLanguageManager::getText(14), platform::MsgButtons::Ok,
                         platform::MsgIcon::Information);
}

QString TfrmMain::serialAdapterFolder()
{
    const QString byId = QStringLiteral("/dev/serial/by-id");
    return QDir(byId).exists() ? byId : QStringLiteral("/dev");
}
