#include "TFormFirmwareUpdate.h"

#include "CBootloaderDialogue.h"
#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CInterface.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "TSerialComUpdate.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(int n) { return SLanguageManager::getText(n); }

// A version of the compatibility list becomes part of a file name: only digits and dots, so that
// it cannot lead out of the firmware folder or name anything but a firmware file.
bool isPlainVersion(const QString& version)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return plain.match(version).hasMatch();
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The device and port of the restart, handed from the bus to the dialog.
struct TRestart {
    bool hasDevice = false;
    QString modbusAddress = QStringLiteral("0");
    QString portName;
    QStringList wereOn; // the instruments of its port that were switched on
};

// The ports of the listed instruments on a COM port, closed so that the raw port can take the line,
// or opened again when it could not.
void setPortsOpen(const QString& portName, bool open)
{
    CDeviceContainer* container = CDeviceContainer::getInstance();
    for (const TDeviceListEntry& entry : container->getDevices()) {
        CInterface* port = entry.device ? entry.device->getInterface() : nullptr;
        if (!port || port->getInterfaceName() != portName)
            continue;
        if (open)
            port->open();
        else
            port->close();
    }
}

// An update that could not begin gives the listed instruments back as they were: their ports open,
// those that were switched on switched on again.
void restoreDevices(const QString& portName, const QStringList& wereOn)
{
    setPortsOpen(portName, true);
    CDeviceContainer* container = CDeviceContainer::getInstance();
    for (const QString& serial : wereOn)
        if (CDeviceNew* device = container->getDeviceByName(serial))
            device->setDeviceIsOn(true);
}

} // namespace

TFormFirmwareUpdate::TFormFirmwareUpdate(QWidget* owner, TFirmwareUpdateHost host)
    : QDialog(owner), m_host(std::move(host))
{
    setObjectName(QStringLiteral("FormFirmwareUpdate"));
    setWindowFlag(Qt::Tool);
    setModal(true);

    GroupBoxFirmware = new QGroupBox(QStringLiteral("Auswahl der zur Verfügung stehenden Firmwares"), this);
    PageList = new QStackedWidget(GroupBoxFirmware);
    Page1 = new QWidget(PageList);
    Page2 = new QWidget(PageList);
    // The sky-blue lies behind the page's controls: the memo and the grid keep their own background.
    Page1->setObjectName(QStringLiteral("Page1"));
    Page2->setObjectName(QStringLiteral("Page2"));
    Page1->setStyleSheet(QStringLiteral("#Page1 { background-color: #87ceeb; }"));
    Page2->setStyleSheet(QStringLiteral("#Page2 { background-color: #87ceeb; }"));
    PageList->addWidget(Page1);
    PageList->addWidget(Page2);

    LabelHeaderLine = new QLabel(Page1);
    QFont bold = LabelHeaderLine->font();
    bold.setBold(true);
    LabelHeaderLine->setFont(bold);
    mmoUpdateInfo = new QPlainTextEdit(Page1);
    mmoUpdateInfo->setObjectName(QStringLiteral("mmoUpdateInfo"));
    mmoUpdateInfo->setReadOnly(true);
    lblExAktSW = new QLabel(Page1);
    lblExAktSW2 = valueLabel(Page1, "lblExAktSW2");
    lblExAktSW2->setStyleSheet(QStringLiteral("color: red;"));
    lblExSWKelpa = new QLabel(Page1);
    lblSWKelpa = valueLabel(Page1, "lblSWKelpa");
    lblModBusAdr2 = new QLabel(Page1);
    lblModBusAdr = valueLabel(Page1, "lblModBusAdr");
    lblSNr2 = new QLabel(Page1);
    lblSNr = valueLabel(Page1, "lblSNr");
    auto* page1 = new QGridLayout(Page1);
    page1->addWidget(LabelHeaderLine, 0, 0, 1, 2);
    page1->addWidget(mmoUpdateInfo, 1, 0, 1, 2);
    page1->addWidget(lblExAktSW, 2, 0);
    page1->addWidget(lblExAktSW2, 2, 1);
    page1->addWidget(lblExSWKelpa, 3, 0);
    page1->addWidget(lblSWKelpa, 3, 1);
    page1->addWidget(lblModBusAdr2, 4, 0);
    page1->addWidget(lblModBusAdr, 4, 1);
    page1->addWidget(lblSNr2, 5, 0);
    page1->addWidget(lblSNr, 5, 1);

    Label1 = new QLabel(Page2);
    Label1->setFont(bold);
    JvMemo1 = new QLabel(Page2);
    JvMemo1->setWordWrap(true);
    StringGridUpdateList = new QTableWidget(0, 3, Page2);
    StringGridUpdateList->setObjectName(QStringLiteral("StringGridUpdateList"));
    StringGridUpdateList->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridUpdateList->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridUpdateList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridUpdateList->verticalHeader()->hide();
    StringGridUpdateList->verticalHeader()->setDefaultSectionSize(20);
    StringGridUpdateList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGridUpdateList->setColumnWidth(0, 32);
    StringGridUpdateList->setColumnWidth(1, 253);
    StringGridUpdateList->horizontalHeader()->setStretchLastSection(true);
    LabelSNPage2 = new QLabel(Page2);
    LabelSNContentPage2 = valueLabel(Page2, "LabelSNContentPage2");
    LabelModbusAddressPage2 = new QLabel(Page2);
    LabelModbusAddrContentPage2 = valueLabel(Page2, "LabelModbusAddrContentPage2");
    LabelFWPage2 = new QLabel(Page2);
    LabelFWContentPage2 = valueLabel(Page2, "LabelFWContentPage2");
    auto* page2 = new QGridLayout(Page2);
    page2->addWidget(Label1, 0, 0, 1, 2);
    page2->addWidget(JvMemo1, 1, 0, 1, 2);
    page2->addWidget(StringGridUpdateList, 2, 0, 1, 2);
    page2->addWidget(LabelSNPage2, 3, 0);
    page2->addWidget(LabelSNContentPage2, 3, 1);
    page2->addWidget(LabelModbusAddressPage2, 4, 0);
    page2->addWidget(LabelModbusAddrContentPage2, 4, 1);
    page2->addWidget(LabelFWPage2, 5, 0);
    page2->addWidget(LabelFWContentPage2, 5, 1);
    auto* firmwareLayout = new QVBoxLayout(GroupBoxFirmware);
    firmwareLayout->addWidget(PageList);

    GroupBoxStatus = new QGroupBox(this);
    rgpModus = new QGroupBox(GroupBoxStatus);
    rgpModus->setObjectName(QStringLiteral("rgpModus"));
    rgpModusExpress = new QRadioButton(rgpModus);
    rgpModusExpress->setObjectName(QStringLiteral("rgpModusExpress"));
    rgpModusExpert = new QRadioButton(rgpModus);
    rgpModusExpert->setObjectName(QStringLiteral("rgpModusExpert"));
    rgpModusItems = new QButtonGroup(this);
    rgpModusItems->addButton(rgpModusExpress, 0);
    rgpModusItems->addButton(rgpModusExpert, 1);
    auto* modes = new QVBoxLayout(rgpModus);
    modes->addWidget(rgpModusExpress);
    modes->addWidget(rgpModusExpert);
    btnUpdate = new QPushButton(GroupBoxStatus);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    // Nothing to load before the files are listed.
    btnUpdate->setEnabled(false);
    mmoUpdate = new QPlainTextEdit(GroupBoxStatus);
    mmoUpdate->setObjectName(QStringLiteral("mmoUpdate"));
    mmoUpdate->setReadOnly(true);
    mmoUpdate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PgbUpdate = new QProgressBar(GroupBoxStatus);
    PgbUpdate->setObjectName(QStringLiteral("PgbUpdate"));
    PgbUpdate->setTextVisible(false);
    auto* statusLeft = new QVBoxLayout;
    statusLeft->addWidget(rgpModus);
    statusLeft->addWidget(btnUpdate);
    auto* statusRight = new QVBoxLayout;
    statusRight->addWidget(mmoUpdate);
    statusRight->addWidget(PgbUpdate);
    auto* status = new QHBoxLayout(GroupBoxStatus);
    status->addLayout(statusLeft);
    status->addLayout(statusRight, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBoxFirmware, 1);
    layout->addWidget(GroupBoxStatus);
    resize(480, 408);

    connect(rgpModusItems, &QButtonGroup::idClicked, this, [this] { rgpModusClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
}

TFormFirmwareUpdate::~TFormFirmwareUpdate() { joinWorker(); }

void TFormFirmwareUpdate::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

// ---- the listing ----

QString TFormFirmwareUpdate::versionOfFile(const QString& path) { return QFileInfo(path).fileName().mid(6, 6); }

QStringList TFormFirmwareUpdate::firmwareFilesFor(const QString& folder, const QString& firmwareVersion,
                                                  const QString& hardwareVersion)
{
    const QDir dir(folder);
    platform::CIniFile compatibilities(dir.filePath(QStringLiteral("compatibilities.ini")));
    const QString list = compatibilities.readString(QStringLiteral("root"), hardwareVersion, QString());
    QStringList files;
    auto take = [&files](const QString& path) {
        QFile file(path);
        if (files.size() < kMaxFiles && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
            files << path;
    };
    if (list.isEmpty()) {
        const QStringList names = dir.entryList({QStringLiteral("*.kfw")}, QDir::Files | QDir::Readable | QDir::Hidden,
                                                QDir::Name);
        for (const QString& name : names) {
            const QString version = name.mid(6, 6);
            if (version.left(2) == firmwareVersion.left(2) || firmwareVersion == QLatin1String("0"))
                take(dir.filePath(name));
        }
        return files;
    }
    for (const QString& version : list.split(QLatin1Char(';'))) {
        if (version.isEmpty())
            break;
        if (!isPlainVersion(version))
            continue;
        take(dir.filePath(QStringLiteral("vireo_") + version + QStringLiteral(".kfw")));
    }
    return files;
}

void TFormFirmwareUpdate::AddFirmwareFile(const QString& path)
{
    if (FileCount >= kMaxFiles)
        return;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    const QString size = QString::number(file.size());
    FirmwareFiles << path;
    FirmwareSizes << size;
    ++FileCount;
    const int row = FileCount - 1;
    StringGridUpdateList->setRowCount(FileCount);
    StringGridUpdateList->setItem(row, 0, new QTableWidgetItem(QString::number(FileCount)));
    StringGridUpdateList->setItem(row, 1, new QTableWidgetItem(QFileInfo(path).fileName()));
    StringGridUpdateList->setItem(row, 2, new QTableWidgetItem(size));
}

void TFormFirmwareUpdate::setTexts()
{
    setWindowTitle(text(878));
    LabelHeaderLine->setText(text(554));
    Label1->setText(text(554));
    lblExAktSW->setText(text(876));
    lblExSWKelpa->setText(text(875));
    lblModBusAdr2->setText(text(874));
    lblSNr2->setText(text(25));
    JvMemo1->setText(text(904));
    StringGridUpdateList->setHorizontalHeaderLabels({text(861), text(862), text(863)});
    LabelSNPage2->setText(text(25));
    LabelModbusAddressPage2->setText(text(874));
    LabelFWPage2->setText(text(875));
    GroupBoxStatus->setTitle(text(893));
    rgpModus->setTitle(text(866));
    rgpModusExpress->setText(text(872));
    rgpModusExpert->setText(text(873));
    btnUpdate->setText(text(877));
}

void TFormFirmwareUpdate::showValues()
{
    // Without an instrument the labels show "0"; an instrument that did not answer shows nothing:
    // a read that failed is no value.
    const auto shown = [this](const QString& value) { return HasDevice || !m_unanswered ? value : QString(); };
    for (QLabel* label : {lblModBusAdr, LabelModbusAddrContentPage2})
        label->setText(shown(ModbusAddress));
    for (QLabel* label : {lblSNr, LabelSNContentPage2})
        label->setText(shown(SerialNumber));
    for (QLabel* label : {lblSWKelpa, LabelFWContentPage2})
        label->setText(shown(FirmwareVersion));
}

void TFormFirmwareUpdate::FormShow()
{
    setTexts();
    rgpModus->show();
    PageList->setCurrentWidget(Page1);
    rgpModusExpress->setChecked(true);
    mmoUpdate->clear();
    m_listed = false;
    if (!m_host.comm) {
        listFiles();
        return;
    }
    // The instrument's values come from the bus; the files are listed when they are there.
    struct TValues {
        bool hasDevice = false;
        bool answered = false; // every value came from a valid answer
        QString address, serial, firmware, hardware;
    };
    auto values = std::make_shared<TValues>();
    busJob(
        [values] {
            CDeviceNew* device = CDeviceContainer::getInstance()->getActiveDevice();
            if (!device)
                return;
            values->hasDevice = true;
            // A read that brought no value leaves the instrument unanswered: nothing stands in for it.
            const TReadResult address = device->readChecked(OID_ModbusAddress);
            const TReadResult serial = device->readChecked(OID_SerialNumber);
            const TReadResult firmware = device->checkedRead(
                [device] { return formatVersionNumber(device->getValueAsInt(OID_SoftwareVersion, kReport)); });
            const TReadResult hardware = device->checkedRead(
                [device] { return formatVersionNumber(device->getValueAsInt(OID_HardwareVersion, kReport)); });
            values->address = address.value;
            values->serial = serial.value;
            values->firmware = firmware.value;
            values->hardware = hardware.value;
            values->answered = address.answered() && serial.answered() && firmware.answered() && hardware.answered();
        },
        [this, values](const TBusOutcome& outcome) {
            HasDevice = values->hasDevice;
            m_unanswered = HasDevice && (outcome.kind != TBusOutcome::Kind::Done || !values->answered);
            if (HasDevice && !m_unanswered) {
                ModbusAddress = values->address;
                SerialNumber = values->serial;
                FirmwareVersion = values->firmware;
                HardwareVersion = values->hardware;
            } else {
                // An instrument that could not be read is offered nothing of its own.
                HasDevice = false;
            }
            listFiles();
        });
}

void TFormFirmwareUpdate::listFiles()
{
    mmoUpdateInfo->clear();
    if (HasDevice) {
        mmoUpdateInfo->appendPlainText(text(902));
    } else {
        ModbusAddress = SerialNumber = FirmwareVersion = HardwareVersion = QStringLiteral("0");
        if (m_unanswered) {
            // An instrument is selected, but nothing of it is known and no file is offered: the lines
            // for an update without an instrument would say otherwise.
            mmoUpdateInfo->appendPlainText(text(1123));
        } else {
            // What to know without an instrument (the texts around them name the update's steps).
            for (int n = 867; n <= 870; ++n)
                mmoUpdateInfo->appendPlainText(text(n));
        }
    }
    showValues();
    // An instrument that gave no valid answer has no version to fit a file to: nothing is offered
    // (the files of any version are offered only when no instrument is selected).
    const QString folder = m_host.updateLocation ? m_host.updateLocation() : QString();
    if (!m_unanswered)
        for (const QString& path : firmwareFilesFor(folder, FirmwareVersion, HardwareVersion))
            AddFirmwareFile(path);
    StringGridUpdateList->setRowCount(FileCount);
    if (FileCount == 0) {
        rgpModus->hide();
        btnUpdate->setEnabled(false);
        lblExAktSW2->setText(text(864));
    } else {
        StringGridUpdateList->selectRow(0);
        lblExAktSW2->setText(versionOfFile(FirmwareFiles.last()));
        rgpModusClick();
    }
    m_listed = true;
}

void TFormFirmwareUpdate::rgpModusClick()
{
    const int mode = rgpModusItems->checkedId() == 1 ? 1 : 0;
    // The group's caption follows the page only once the page changes: the first listing keeps the
    // caption it was made with.
    if (PageList->currentIndex() != mode) {
        PageListChanging(mode);
        PageList->setCurrentIndex(mode);
    }
    // One update per opening; an Express update without an instrument has nothing to fit.
    btnUpdate->setEnabled(FileCount > 0 && !m_updateStarted && !(mode == 0 && FirmwareVersion == QLatin1String("0")));
}

void TFormFirmwareUpdate::PageListChanging(int newPage)
{
    if (newPage == 0)
        GroupBoxFirmware->setTitle(QString());
    else if (newPage == 1)
        GroupBoxFirmware->setTitle(text(893));
}

// ---- the update ----

void TFormFirmwareUpdate::addLine(const QString& line) { mmoUpdate->appendPlainText(line); }

void TFormFirmwareUpdate::btnUpdateClick()
{
    if (UpdateRunning || !btnUpdate->isEnabled() || FileCount == 0)
        return;
    int index = FileCount - 1;
    if (rgpModusItems->checkedId() == 1) {
        index = StringGridUpdateList->currentRow();
        if (index < 0 || index >= FileCount)
            return;
    }
    UpdateRunning = true;
    m_updateStarted = true;
    PgbUpdate->setRange(0, 100);
    PgbUpdate->setValue(0);
    platform::setHourglass(true);
    btnUpdate->setEnabled(false);
    raise();
    const QString path = FirmwareFiles.at(index);
    const qint64 size = FirmwareSizes.at(index).toLongLong();
    mmoUpdate->clear();
    addLine(text(858) + QStringLiteral(": ") + path);
    restartInstrument(path, size);
}

void TFormFirmwareUpdate::restartInstrument(const QString& path, qint64 size)
{
    if (!m_host.comm) {
        openRawPort(m_host.chosenPort ? m_host.chosenPort() : QString(), path, size);
        return;
    }
    auto restart = std::make_shared<TRestart>();
    busJob(
        [restart] {
            CDeviceContainer* container = CDeviceContainer::getInstance();
            CDeviceNew* device = container->getActiveDevice();
            if (!device || !device->getInterface())
                return;
            restart->hasDevice = true;
            restart->modbusAddress = device->getValueAsString(OID_ModbusAddress, kReport);
            restart->portName = device->getInterface()->getInterfaceName();
            // Only the instruments on the updated instrument's line meet the bootloader; those of
            // other ports are polled on.
            const QStringList onPort = container->devicesOnPort(restart->portName);
            for (const QString& name : onPort)
                if (CDeviceNew* listed = container->getDeviceByName(name); listed && listed->getDeviceIsOn())
                    restart->wereOn << name;
            // An instrument that refuses the restart never reaches its bootloader: nothing is taken away.
            if (!device->softReset())
                throw CRefusal(SLanguageManager::getText(105) + QStringLiteral(" (%1)").arg(int(OID_Softreset)));
            for (const QString& name : onPort)
                if (CDeviceNew* listed = container->getDeviceByName(name))
                    listed->setDeviceIsOn(false);
            // The instruments stay listed until the raw port has the line: an update that cannot
            // begin leaves them, and their saved sections, as they were.
            setPortsOpen(restart->portName, false);
        },
        [this, restart, path, size](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // The restart failed: nothing has been taken away, the dialog keeps its result, and
                // the failure is shown as the failure of the user's action once the dialog is idle again.
                if (restart->hasDevice)
                    busJob([restart] { restoreDevices(restart->portName, restart->wereOn); }, nullptr);
                const bool shown = outcome.kind == TBusOutcome::Kind::Refused ||
                                   outcome.kind == TBusOutcome::Kind::PortLost;
                if (!shown) {
                    finishUpdate(false);
                    return;
                }
                endUpdate(false);
                CCommController::showFailure(outcome);
                return;
            }
            HasDevice = restart->hasDevice;
            QString portName;
            if (HasDevice) {
                ModbusAddress = restart->modbusAddress;
                portName = restart->portName;
                m_wereOn = restart->wereOn;
                addLine(QStringLiteral("1. -> ") + text(895));
                addLine(QStringLiteral("-> Vireo: Softreset."));
                if (m_host.showConnectionPage)
                    m_host.showConnectionPage();
            } else {
                addLine(QStringLiteral("1. -> ") + text(901));
                portName = m_host.chosenPort ? m_host.chosenPort() : QString();
            }
            addLine(QStringLiteral("2. -> ") + text(896));
            m_updatedPort = portName;
            openRawPort(portName, path, size);
        });
}

void TFormFirmwareUpdate::openRawPort(const QString& portName, const QString& path, qint64 size)
{
    const QString device = TSerialComUpdate::devicePathOf(portName);
    runOnWorker([device] { return TSerialComUpdate::Open(device); },
                [this, portName, path, size](int handle) { rawPortOpened(handle, portName, path, size); });
}

void TFormFirmwareUpdate::rawPortOpened(int handle, const QString& portName, const QString& path, qint64 size)
{
    if (handle == TSerialComUpdate::kClosed) {
        // The instruments are still listed: they get their line back.
        if (HasDevice && m_host.comm)
            busJob([portName, wereOn = m_wereOn] { restoreDevices(portName, wereOn); }, nullptr);
        finishUpdate(false);
        return;
    }
    if (!HasDevice || !m_host.comm) {
        runDialogue(handle, path, size);
        return;
    }
    // The raw port has the line: the instruments on it leave the list (the search of the port after
    // the update finds them again) and their saved sections go with them. Other ports' stay.
    busJob(
        [portName] {
            CDeviceContainer* container = CDeviceContainer::getInstance();
            for (const QString& name : container->devicesOnPort(portName))
                container->removeDevice(name, true);
        },
        [this, handle, path, size](const TBusOutcome&) { runDialogue(handle, path, size); });
}

void TFormFirmwareUpdate::runDialogue(int handle, const QString& path, qint64 size)
{
    CBootloaderDialogue::THooks hooks;
    hooks.statusLine = [this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { addLine(line); }, Qt::QueuedConnection);
    };
    hooks.progress = [this](qint64 sent, qint64 total) {
        QMetaObject::invokeMethod(
            this,
            [this, sent, total] {
                PgbUpdate->setRange(0, 1000);
                PgbUpdate->setValue(total > 0 ? int(sent * 1000 / total) : 0);
            },
            Qt::QueuedConnection);
    };
    const QString serial = SerialNumber;
    runOnWorker(
        [handle, path, size, serial, hooks] {
            int port = handle;
            int result = CBootloaderDialogue::kSendFailed;
            try {
                CBootloaderDialogue dialogue(port, serial, hooks);
                result = dialogue.RunTransfer(path, size);
            } catch (...) {
                result = CBootloaderDialogue::kSendFailed;
            }
            TSerialComUpdate::Purge(port);
            TSerialComUpdate::Close(port);
            return result;
        },
        [this](int result) {
            if (result != CBootloaderDialogue::kNone) {
                ReportFailure(result);
                finishUpdate(false);
                return;
            }
            UpdateResult = 3;
            finishUpdate(true);
        });
}

void TFormFirmwareUpdate::ReportFailure(int code)
{
    UpdateResult = 4;
    TTextNo reason = textNo(481);
    switch (code) {
    case -1: reason = textNo(885); break;
    case -2: reason = textNo(886); break;
    case -3: reason = textNo(887); break;
    case -4: reason = textNo(891); break;
    case -5: reason = textNo(889); break;
    default: break;
    }
    addLine(text(103) + QStringLiteral(" <- ") + textOf(reason));
}

void TFormFirmwareUpdate::finishUpdate(bool ok)
{
    addLine(ok ? text(859) : text(860));
    endUpdate(ok);
}

void TFormFirmwareUpdate::endUpdate(bool ok)
{
    joinWorker();
    platform::setHourglass(false);
    UpdateRunning = false;
    emit updateEnded(ok);
}

void TFormFirmwareUpdate::busJob(std::function<void()> job, std::function<void(const TBusOutcome&)> done)
{
    // The controller outlives the dialog: the outcome goes to it, and on to the dialog while it is
    // still there (a dialog closed before its job reported back is not reached).
    QPointer<TFormFirmwareUpdate> self(this);
    m_host.comm->submit(std::move(job), m_host.comm, [self, done](const TBusOutcome& outcome) {
        if (self && done)
            done(outcome);
    });
}

void TFormFirmwareUpdate::runOnWorker(std::function<int()> work, std::function<void(int)> done)
{
    joinWorker();
    m_worker = std::thread([this, work = std::move(work), done = std::move(done)] {
        const int result = work();
        QMetaObject::invokeMethod(
            this, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

// ---- closing ----

bool TFormFirmwareUpdate::FormCloseQuery()
{
    if (!UpdateRunning)
        return true;
    platform::messageBox(this, text(903), text(91), platform::MsgButtons::Ok);
    return false;
}

void TFormFirmwareUpdate::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    done(UpdateResult);
}

void TFormFirmwareUpdate::reject()
{
    if (FormCloseQuery())
        done(UpdateResult);
}
