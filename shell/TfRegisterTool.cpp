/*
 * Reads and writes single registers of one instrument, chosen by name or by raw address. The
 * constructor takes a snapshot of the device's registers, from which the name list, address fields
 * and data type are filled; later access to the device runs in a job handed to the host, which
 * finds the device again by serial number. Four things decide which buttons work: m_readAllowed,
 * m_writeAllowed, m_addressValid and m_jobRuns, put together in updateButtons. bReadClick and
 * bWriteClick first copy the controls with takeTarget, then runJob brings the outcome back to the
 * dialog.
 */
#include "TfRegisterTool.h"

#include "TDeviceJobs.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "ExceptionsForm.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TRegisterToolRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

using namespace registertool;

namespace {

const QString kClass = QStringLiteral("TfRegisterTool");
const QString kFile = QStringLiteral("registerTool");

// The highest bus address an instrument can be given from here; 0 is the broadcast address, at which
// it would never answer again.
constexpr int kHighestBusAddress = 247;

// Jobs hold the serial number instead of a pointer, because the device may have left the list
// between the click and the run; the job then ends with a refusal.
CDeviceNew* listedDevice(const QString& serial)
{
    CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial);
    if (!device)
        throw CRefusal(SLanguageManager::getText(302));
    return device;
}

} // namespace

TRegisterToolMap TfRegisterTool::mapOf(CDeviceNew* device)
{
    // Copies all the dialog needs to fill its controls, so they can be used without asking the
    // device again. Without a device the map stays as made, not marked as listed.
    TRegisterToolMap map;
    if (!device)
        return map;
    map.listed = true;
    map.type = device->getTypeNumber();
    map.modbusAddress = device->getModbusAddress();
    map.keyIds = device->getKeyIdMap();
    // Joins name, order id, address and cast type, so that a name picked in the list leads
    // straight to its register.
    for (const auto& entry : map.keyIds) {
        const enumOrderID id = enumOrderID(entry.second);
        map.registers[entry.first] = TRegister{id, device->getRegisterAddress(id), device->getCastType(id)};
    }
    return map;
}

TfRegisterTool::TfRegisterTool(QWidget* owner, CDeviceNew* device, const QString& serialNumber, TRegisterToolHost host)
    : TfRegisterTool(owner, mapOf(device), serialNumber, std::move(host))
{}

TfRegisterTool::TfRegisterTool(QWidget* owner, const TRegisterToolMap& map, const QString& serialNumber,
                               TRegisterToolHost host)
    : QDialog(owner), m_serial(serialNumber), m_hasDevice(map.listed), m_host(std::move(host))
{
    setObjectName(QStringLiteral("fRegisterTool"));
    setWindowTitle(QStringLiteral("Register Tool"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The controls have to exist before anything below sets them, and the copied map has to be in
    // place before fillNameList reads it.
    buildControls();
    m_type = map.type;
    m_modbusAddress = map.modbusAddress;
    m_keyIds = map.keyIds;
    m_registers = map.registers;
    {
        // A change of this text refills the name list; blocked here, since the constructor does
        // that itself at its end, after a data type is selected.
        QSignalBlocker block(eSlaveAdr);
        // An Ostra instrument has no bus address: it is shown as the device list shows it.
        eSlaveAdr->setText(!map.listed                        ? QString()
                           : m_type == enumDeviceType::Ostra2 ? QStringLiteral("AP")
                                                              : QString::number(m_modbusAddress));
    }
    eSlaveAdr->setEnabled(false);
    // The group starts with no button checked. Selecting one gives dataTypeIndex a valid answer
    // from the start.
    selectDataType(Float32);
    fillNameList();
}

TfRegisterTool::~TfRegisterTool() = default;

void TfRegisterTool::buildControls()
{
    auto* layout = new QVBoxLayout(this);

    gbSlaveAdr = new QGroupBox(QStringLiteral("Slave Adresse"), this);
    gbSlaveAdr->setObjectName(QStringLiteral("gbSlaveAdr"));
    auto* slaveLayout = new QHBoxLayout(gbSlaveAdr);
    eSlaveAdr = new QLineEdit(gbSlaveAdr);
    eSlaveAdr->setObjectName(QStringLiteral("eSlaveAdr"));
    eSlaveAdr->setMaxLength(3);
    slaveLayout->addWidget(eSlaveAdr);
    // The field is locked against typing, so this answers only changes made by code that does not
    // block the signal.
    connect(eSlaveAdr, &QLineEdit::textChanged, this, [this] { fillNameList(); });
    layout->addWidget(gbSlaveAdr);

    gbRegAdresse = new QGroupBox(QStringLiteral("Register Adresse"), this);
    gbRegAdresse->setObjectName(QStringLiteral("gbRegAdresse"));
    auto* regLayout = new QGridLayout(gbRegAdresse);
    rbCmdCode = new QCheckBox(gbRegAdresse);
    rbCmdCode->setObjectName(QStringLiteral("rbCmdCode"));
    cbCmdCode = new QComboBox(gbRegAdresse);
    cbCmdCode->setObjectName(QStringLiteral("cbCmdCode"));
    eRegAdr = new QLineEdit(QStringLiteral("0"), gbRegAdresse);
    eRegAdr->setObjectName(QStringLiteral("eRegAdr"));
    // Four hex digits fit 16 bits exactly, while the five decimal digits below can exceed 65535;
    // only the decimal field therefore has an invalid state.
    eRegAdr->setMaxLength(4);
    eRegAdrDec = new QLineEdit(QStringLiteral("0"), gbRegAdresse);
    eRegAdrDec->setObjectName(QStringLiteral("eRegAdrDec"));
    eRegAdrDec->setMaxLength(5);
    regLayout->addWidget(rbCmdCode, 0, 0);
    regLayout->addWidget(cbCmdCode, 0, 1, 1, 3);
    regLayout->addWidget(eRegAdr, 1, 1);
    regLayout->addWidget(new QLabel(QStringLiteral("hex"), gbRegAdresse), 1, 2);
    regLayout->addWidget(eRegAdrDec, 2, 1);
    regLayout->addWidget(new QLabel(QStringLiteral("dec"), gbRegAdresse), 2, 2);
    layout->addWidget(gbRegAdresse);
    connect(rbCmdCode, &QCheckBox::clicked, this, [this] { rbCmdCodeClick(); });
    // activated, like clicked and textEdited here, comes from the user only. Code that changes one
    // of these controls has to call the handler itself, as fillNameList and cbCmdCodeChange do.
    connect(cbCmdCode, qOverload<int>(&QComboBox::activated), this, [this] { cbCmdCodeChange(); });
    connect(eRegAdr, &QLineEdit::textEdited, this, [this] { eRegAdrChange(); });
    connect(eRegAdrDec, &QLineEdit::textEdited, this, [this] { eRegAdrDecChange(); });

    rgDatatypes = new QGroupBox(QStringLiteral("Datentypen"), this);
    rgDatatypes->setObjectName(QStringLiteral("rgDatatypes"));
    rgDatatypesGroup = new QButtonGroup(rgDatatypes);
    auto* typesLayout = new QGridLayout(rgDatatypes);
    for (int i = 0; i < kDataTypeCount; ++i) {
        auto* button = new QRadioButton(dataTypeCaption(i), rgDatatypes);
        // The button's id is the data type index, so checkedId gives the index directly. The grid
        // fills downwards in threes: index 4 lands in row 1, column 1.
        rgDatatypesGroup->addButton(button, i);
        typesLayout->addWidget(button, i % 3, i / 3);
    }
    connect(rgDatatypesGroup, &QButtonGroup::idClicked, this, [this] { rgDatatypesClick(); });
    layout->addWidget(rgDatatypes);

    eValue = new QLineEdit(QStringLiteral("0"), this);
    eValue->setObjectName(QStringLiteral("eValue"));
    layout->addWidget(eValue);

    auto* buttons = new QHBoxLayout;
    bRead = new QPushButton(QStringLiteral("Lesen"), this);
    bRead->setObjectName(QStringLiteral("bRead"));
    bRead->setDefault(true);
    bWrite = new QPushButton(QStringLiteral("Schreiben"), this);
    bWrite->setObjectName(QStringLiteral("bWrite"));
    bCloseWindow = new QPushButton(QStringLiteral("Schliessen"), this);
    bCloseWindow->setObjectName(QStringLiteral("bCloseWindow"));
    buttons->addWidget(bRead);
    buttons->addWidget(bWrite);
    buttons->addWidget(bCloseWindow);
    layout->addLayout(buttons);
    connect(bRead, &QPushButton::clicked, this, [this] { bReadClick(); });
    connect(bWrite, &QPushButton::clicked, this, [this] { bWriteClick(); });
    connect(bCloseWindow, &QPushButton::clicked, this, [this] { bCloseWindowClick(); });
    // Only the fields a user types into are watched; eventFilter gives the focus to the one the
    // mouse enters.
    for (QLineEdit* field : {eRegAdr, eRegAdrDec, eValue})
        field->installEventFilter(this);
}

bool TfRegisterTool::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            field->setFocus(Qt::MouseFocusReason);
    // The event is passed on, so the field still handles the entry in its usual way.
    return QDialog::eventFilter(watched, event);
}

void TfRegisterTool::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfRegisterTool::FormShow() { setLanguageTexts(); }

void TfRegisterTool::setLanguageTexts()
{
    setWindowTitle(SLanguageManager::getText(298));
    gbSlaveAdr->setTitle(SLanguageManager::getText(305));
    gbRegAdresse->setTitle(SLanguageManager::getText(304));
    rgDatatypes->setTitle(SLanguageManager::getText(306));
    bRead->setText(SLanguageManager::getText(300));
    bWrite->setText(SLanguageManager::getText(301));
    bCloseWindow->setText(SLanguageManager::getText(299));
}

// Gives -1 while no button is checked.
int TfRegisterTool::dataTypeIndex() const { return rgDatatypesGroup->checkedId(); }

void TfRegisterTool::selectDataType(int index)
{
    // An index without a button leaves the selection as it is, but the handler below still runs.
    // That handler also sets m_writeAllowed, so a caller that forbids writing has to clear the
    // flag after this call, not before.
    if (QAbstractButton* button = rgDatatypesGroup->button(index)) {
        QSignalBlocker block(rgDatatypesGroup);
        button->setChecked(true);
    }
    rgDatatypesClick();
}

void TfRegisterTool::fillNameList()
{
    // Rebuilds the list from the copied map and starts over with the first name, in by-name mode.
    // A register chosen before is not kept.
    const QStringList names = m_hasDevice ? offeredNames(m_type, m_keyIds) : QStringList();
    {
        QSignalBlocker block(cbCmdCode);
        cbCmdCode->clear();
        cbCmdCode->addItems(names);
    }
    if (names.isEmpty()) {
        // Nothing to choose by name: only raw addresses remain (and without a device, nothing).
        {
            QSignalBlocker block(rbCmdCode);
            rbCmdCode->setChecked(false);
        }
        rbCmdCode->setEnabled(false);
        cbCmdCode->setEnabled(false);
        // No name is chosen any more, so the rules for a named register must not carry on from an
        // earlier choice.
        m_chosenId = enumOrderID(0);
        m_readAllowed = m_hasDevice;
        m_writeAllowed = m_hasDevice;
        rbCmdCodeClick();
        return;
    }
    cbCmdCode->setCurrentIndex(0);
    // Setting the index does not report a choice by the user, so the handler is called to load the
    // first register's type and address.
    cbCmdCodeChange();
    cbCmdCode->setEnabled(true);
    rbCmdCode->setEnabled(true);
    {
        QSignalBlocker block(rbCmdCode);
        // Checked after the handler above, which may have unchecked it, and followed by the click
        // handler, which enables the controls for the mode.
        rbCmdCode->setChecked(true);
    }
    rbCmdCodeClick();
}

// Loads the chosen register: data type, address and what may be done with it. The permissions are
// set last, because selecting a data type along the way allows writing again.
void TfRegisterTool::cbCmdCodeChange()
{
    m_readAllowed = true;
    m_writeAllowed = true;
    const auto found = m_registers.find(cbCmdCode->currentText());
    // A name missing from the map gives an empty register instead of a failure.
    const TRegister reg = found != m_registers.end() ? found->second : TRegister{};
    m_chosenId = reg.id;
    try {
        // First selects by the bare cast code, held to the last button; where dataTypeOfCast knows
        // the cast, its own index replaces this further down.
        selectDataType(std::min(int(reg.castType), kDataTypeCount - 1));
        const int type = dataTypeOfCast(reg.castType);
        // The lookup tables are read raw as "int 16" below, whatever their own data type.
        if (type < 0 && !isLookupTableId(m_chosenId)) {
            m_readAllowed = false;
            m_writeAllowed = false;
            // Thrown to be shown by the handler just below, not to leave the method. It skips the
            // value and address steps, and both buttons stay off for this register.
            throw CExceptions(SLanguageManager::getText(431), kClass, kFile, 551, 0);
        }
        if (type >= 0)
            selectDataType(type);
        // The old value belongs to another register. It is cleared only after the data type is
        // selected, which writes the remembered text into the field.
        eValue->clear();
        m_rememberedValue = QStringLiteral("0");
        eRegAdrDec->setText(QString::number(reg.address));
        // setText does not count as typing, so the hex field and the validity flag are brought up
        // to date by hand.
        eRegAdrDecChange();
    } catch (...) {
        TfrmExceptionsForm::showCaught(this, kClass, kFile, 559);
    }
    // A lookup table moves the tool to address mode, with the table's own address already filled
    // in above. From there the user can read it entry by entry as "int 16", but not write it.
    if (isLookupTableId(m_chosenId)) {
        {
            QSignalBlocker block(rbCmdCode);
            rbCmdCode->setChecked(false);
        }
        rbCmdCodeClick();
        selectDataType(Int16);
        m_readAllowed = true;
        m_writeAllowed = false;
    } else if (dataTypeOfCast(reg.castType) >= 0) {
        m_readAllowed = true;
        m_writeAllowed = true;
    }
    updateButtons();
}

void TfRegisterTool::rbCmdCodeClick()
{
    // Exactly one way of choosing is open at a time: the name list, or the address fields together
    // with the data types. Without a device neither is.
    const bool byName = rbCmdCode->isChecked();
    cbCmdCode->setEnabled(byName && cbCmdCode->count() > 0);
    eRegAdr->setEnabled(!byName && m_hasDevice);
    eRegAdrDec->setEnabled(!byName && m_hasDevice);
    rgDatatypes->setEnabled(!byName && m_hasDevice);
    // Going back to a name puts that register's address into the fields, replacing one typed
    // meanwhile. updateButtons judges writing by this field, so it has to fit the name.
    if (byName) {
        const auto found = m_registers.find(cbCmdCode->currentText());
        eRegAdrDec->setText(QString::number(found != m_registers.end() ? found->second.address : 0));
        eRegAdrDecChange();
    }
    // Tables are readable by address only, so the check box itself decides about reading.
    if (isLookupTableId(m_chosenId)) {
        m_readAllowed = !byName;
        m_writeAllowed = false;
    }
    // The bus address has a write of its own, which only choosing its name again offers.
    if (m_chosenId == OID_ModbusAddress)
        m_writeAllowed = false;
    updateButtons();
}

void TfRegisterTool::eRegAdrChange()
{
    // Typing hex rewrites the decimal field: "1f" becomes "1F" and shows 31. The text is set again
    // only when it differs, since setText moves the cursor to the end.
    quint16 address = 0;
    // The field shows upper case, as the address is written elsewhere.
    const QString hex = trimmedHexText(eRegAdr->text().toUpper(), &address);
    if (hex != eRegAdr->text()) {
        QSignalBlocker block(eRegAdr);
        eRegAdr->setText(hex);
    }
    {
        QSignalBlocker block(eRegAdrDec);
        eRegAdrDec->setText(QString::number(address));
    }
    // Also ends an invalid state left by the decimal field, which has just been overwritten with
    // this address.
    m_addressValid = true;
    updateButtons();
}

void TfRegisterTool::eRegAdrDecChange()
{
    quint16 address = 0;
    // A text that is no address leaves the hex field at the last good one, shows a hint and, in
    // address mode, turns both buttons off until it is corrected.
    m_addressValid = decimalAddress(eRegAdrDec->text(), &address);
    if (m_addressValid) {
        QSignalBlocker block(eRegAdr);
        eRegAdr->setText(hexText(address));
    } else {
        platform::balloonHint(eRegAdrDec, SLanguageManager::getText(103), SLanguageManager::getText(96), 5000);
    }
    updateButtons();
}

void TfRegisterTool::rgDatatypesClick()
{
    // Puts back the value last read, or "0" where none was read since the register was chosen;
    // text typed for the former data type is dropped.
    eValue->setText(m_rememberedValue);
    m_writeAllowed = true;
    updateButtons();
}

bool TfRegisterTool::takeTarget(TTarget* target)
{
    // A second job is refused while one runs, even if a click gets past the disabled buttons.
    if (!m_hasDevice || m_jobRuns)
        return false;
    // Copies the controls into a plain struct, so that the job needs no widget. In address mode
    // the id stays 0; in by-name mode the address stays 0 and the id alone names the register.
    target->byName = rbCmdCode->isChecked();
    const auto found = m_registers.find(cbCmdCode->currentText());
    target->id = target->byName && found != m_registers.end() ? found->second.id : enumOrderID(0);
    target->castType = castOfDataType(dataTypeIndex());
    target->address = 0;
    if (!target->byName && !decimalAddress(eRegAdrDec->text(), &target->address)) {
        platform::balloonHint(eRegAdrDec, SLanguageManager::getText(103), SLanguageManager::getText(96), 5000);
        return false;
    }
    return true;
}

void TfRegisterTool::updateButtons()
{
    // The one place that combines all conditions; whoever changes a flag has to call it. An
    // invalid address blocks only address mode, because a name does not depend on the typed text.
    const bool byName = rbCmdCode->isChecked();
    const bool addressUsable = byName || m_addressValid;
    const bool idle = m_hasDevice && !m_jobRuns && addressUsable;
    bRead->setEnabled(idle && m_readAllowed);
    // The address field holds the chosen register's address in by-name mode too.
    bWrite->setEnabled(idle && m_writeAllowed && rawWriteAllowed(eRegAdrDec->text()));
}

void TfRegisterTool::showFailure(bool read)
{
    // The tool says only that the exchange failed; a read's text ends with a line break.
    QString text = SLanguageManager::getText(94);
    if (read)
        text += QLatin1Char('\n');
    platform::messageBox(this, text, SLanguageManager::getText(95));
}

void TfRegisterTool::runJob(QWidget* anchor, std::function<void()> job, std::function<void(const TBusOutcome&)> done)
{
    // Hands job to the host and calls done with the outcome if the dialog still exists. The
    // guarded pointer turns null when the dialog is destroyed, where a bare this would dangle.
    QPointer<TfRegisterTool> self(this);
    const bool started = m_host.runCommand &&
                         m_host.runCommand(anchor, std::move(job), [self, done](const TBusOutcome& outcome) {
                             // A tool closed meanwhile has nothing left to show.
                             if (!self)
                                 return;
                             // Cleared before done runs, so that the buttons are right even if
                             // done opens a message box.
                             self->m_jobRuns = false;
                             self->updateButtons();
                             done(outcome);
                         });
    // If the host has no runCommand or turns the job down, nothing is marked as running and the
    // buttons stay usable. The outcome has to arrive after runCommand has returned, otherwise this
    // would mark a finished job as running.
    if (started) {
        m_jobRuns = true;
        updateButtons();
    }
}

void TfRegisterTool::bReadClick()
{
    TTarget target;
    if (!takeTarget(&target))
        return;
    struct TRead {
        QString value;
        bool failed = false; // no valid answer: a refusal, a garbled or a missing one
    };
    // Shared by the job and the callback: the job fills it, the callback reads it, and it lives on
    // if the dialog is closed in between.
    auto result = std::make_shared<TRead>();
    const QString serial = m_serial;
    auto job = [serial, target, result] {
        CDeviceNew* device = listedDevice(serial);
        device->unlock();
        // A register of the map is read as the map has it (possibly from the parameter store), any
        // other address from the instrument as the chosen data type.
        const enumOrderID mapped = target.byName ? target.id : device->getOrderIdByAddress(target.address);
        // Three ways lead to a value: a chosen name by its id, a typed address that belongs to a
        // known register by that register's id, and any other address as raw data of the selected
        // type.
        const TReadResult read = device->checkedRead([&] {
            if (target.byName)
                return device->readValueFromDevice(target.id);
            return mapped != enumOrderID(0) ? device->getValueAsString(mapped, kReport)
                                            : device->getValueAtAddress(target.address, target.castType, kReport);
        });
        devicejob::throwIfLost(read);
        // Only stored here; the fields are filled in the callback, which checks first that the
        // dialog is still there.
        result->value = read.value;
        result->failed = !read.answered();
    };
    runJob(bRead, job, [this, result](const TBusOutcome& outcome) {
        // A read without a valid answer fails as one that threw: the "0" it gives is no value of
        // the register.
        if (outcome.kind != TBusOutcome::Kind::Done || result->failed) {
            showFailure(true);
            reject();
            return;
        }
        eValue->setText(result->value);
        // Remembered so that a change of the data type brings this value back instead of "0".
        m_rememberedValue = result->value;
        if (isLookupTableId(m_chosenId)) {
            m_readAllowed = !rbCmdCode->isChecked();
            m_writeAllowed = false;
        }
        updateButtons();
    });
}

void TfRegisterTool::bWriteClick()
{
    TTarget target;
    if (!takeTarget(&target))
        return;
    // A float is read by the program's number reader first, which names a text that is no number;
    // the check below then refuses it.
    if (dataTypeIndex() == Float32)
        strToFloat(eValue->text());
    const TValueCheck check = checkValue(dataTypeIndex(), eValue->text());
    const bool busAddress = target.byName && target.id == OID_ModbusAddress;
    // Stays -1 for any other register. A text that is no whole number converts to 0, which the
    // range check below refuses.
    const int newAddress = busAddress ? check.value.toInt() : -1;
    // Comes before the range check, so that a wrong number format is reported as such. Both checks
    // run before the job, so the user can correct the value with the tool still open.
    if (!check.ok) {
        platform::messageBox(this, SLanguageManager::getText(96), SLanguageManager::getText(97));
        return;
    }
    // 1 and 247 pass, 0 and 248 are refused.
    if (busAddress && (newAddress < 1 || newAddress > kHighestBusAddress)) {
        platform::messageBox(this, SLanguageManager::getText(1161), SLanguageManager::getText(97));
        return;
    }
    // What the job has to tell the callback beyond success or failure; a movedTo of -1 means that
    // the address did not change.
    struct TWrite {
        bool switchedOff = false;
        int movedTo = -1;
    };
    auto result = std::make_shared<TWrite>();
    const QString serial = m_serial;
    const QString value = check.value;
    // Captures copies only, no dialog and no widget. Each branch sets confirmed, and the check at
    // the end turns a missing confirmation into a failure for all of them.
    auto job = [serial, target, value, newAddress, result] {
        CDeviceNew* device = listedDevice(serial);
        device->unlock();
        // A service tool sends what the user writes, even a value the parameter store already holds
        // (the instrument may hold another one).
        if (target.byName)
            device->forgetStoredValue(target.id);
        else if (const enumOrderID mapped = device->getOrderIdByAddress(target.address); mapped != enumOrderID(0))
            device->forgetStoredValue(mapped);
        bool confirmed = false;
        enumOrderID written = target.id;
        if (target.byName && target.id == OID_ModbusAddress) {
            // The address change, which sends nothing for the address the instrument has now. The
            // device (and its list entry) moves only when the instrument confirmed its new address.
            confirmed = SProjectManager::changeModbusAddress(device, newAddress);
            // Recorded only on confirmation, since the callback takes any movedTo of 0 or more as
            // a move that has happened.
            if (confirmed)
                result->movedTo = newAddress;
        } else if (target.byName) {
            // Asked before sending, so a register that takes no write ends in a refusal without
            // any exchange for the value.
            if (!device->takesWrite(target.id))
                throw CRefusal(SLanguageManager::getText(1182));
            confirmed = device->setValueAsString(target.id, value, kReport);
            if (confirmed && target.id == OID_Baudrate) {
                // The instrument now talks at another speed than its port: the polling leaves it alone.
                device->setDeviceIsOn(false);
                result->switchedOff = true;
            }
        } else {
            // A typed address of a known register is written by that register's id, under the same
            // refusal as by name; only an unknown address is written raw, with the selected data
            // type.
            const enumOrderID mapped = device->getOrderIdByAddress(target.address);
            if (mapped != enumOrderID(0) && !device->takesWrite(mapped))
                throw CRefusal(SLanguageManager::getText(1182));
            // For an address outside the map the address itself stands in for the id; this serves
            // only the failure report below.
            written = mapped != enumOrderID(0) ? mapped : enumOrderID(target.address);
            confirmed = mapped != enumOrderID(0)
                            ? device->setValueAsString(mapped, value, kReport)
                            : device->setValueAtAddress(value, target.address, target.castType, kReport);
        }
        // A write the instrument refused or never confirmed is a failure, never "written".
        if (!confirmed)
            devicejob::throwFailure(int(written), devicejob::untakenWrite(device), true);
    };
    runJob(bWrite, job, [this, serial, result](const TBusOutcome& outcome) {
        // Refreshed before the outcome is looked at, so the grid is brought up to date after a
        // failed write too.
        if (m_host.refreshDeviceGrid)
            m_host.refreshDeviceGrid();
        if (outcome.kind != TBusOutcome::Kind::Done) {
            showFailure(false);
            // A failed exchange closes the tool, as in the read; only the checks made before the
            // job leave it open.
            reject();
            return;
        }
        // The host is told under the serial number, which stays the same when the bus address
        // changes.
        if (result->movedTo >= 0) {
            if (m_host.addressChanged)
                m_host.addressChanged(serial, result->movedTo);
            m_modbusAddress = result->movedTo;
            // Without the block the new text would refill the name list and throw away the
            // register just written.
            QSignalBlocker block(eSlaveAdr);
            eSlaveAdr->setText(QString::number(result->movedTo));
        }
        // After a new baud rate the instrument can't be reached through its port as set, so the
        // user is told and the tool closes, with accept because the write itself succeeded.
        if (result->switchedOff) {
            if (m_host.deviceSwitchedOff)
                m_host.deviceSwitchedOff(serial);
            platform::messageBox(this, SLanguageManager::getText(1159), SLanguageManager::getText(194));
            accept();
        }
    });
}

void TfRegisterTool::bCloseWindowClick() { close(); }
