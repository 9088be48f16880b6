/*
 * Shows an instrument's serial number and bus address and writes a new address to it. Showing the
 * dialog settles the instrument's name and starts a read on the bus, whose completion fills the
 * field. Applying checks the text first, then starts the write, and only a confirmed write updates
 * the grid row and closes the dialog. Jobs and completions pass their results through shared
 * objects, because the method that started them has returned by then. Only the name is kept
 * between steps, so every job looks the instrument up anew.
 */
#include "InputValidatorForm.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "TBusAddressCheck.h"
#include "TDeviceListModel.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

TInputValidatorBox::TInputValidatorBox(QWidget* owner, const QString& deviceName)
    : QDialog(owner), m_chosenName(deviceName)
{
    setObjectName(QStringLiteral("InputValidatorBox"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Header Text"));
    resize(252, 132);

    LabelDevice = new QLabel(QStringLiteral("Gerät: "), this);
    LabelDevice->setObjectName(QStringLiteral("LabelDevice"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    LabeledEdit1Label = new QLabel(this);
    LabeledEdit1Label->setObjectName(QStringLiteral("LabeledEdit1Label"));
    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit1->setFixedWidth(80);
    LabeledEdit1->setMaxLength(3);
    // Digits only, at most three: the field can still be empty or hold 999, so the range is left
    // to checkAddress.
    LabeledEdit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    LabeledEdit1->installEventFilter(this);
    ButtonApply = new QPushButton(QStringLiteral("Übernehmen"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonApply->installEventFilter(this);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Enter and Escape are the dialog's own keys, handled below, never a default button's.
    ButtonApply->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);
    auto* device = new QHBoxLayout;
    device->addWidget(LabelDevice);
    device->addWidget(Label1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonApply);
    buttons->addStretch();
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(device);
    layout->addSpacing(6);
    layout->addWidget(LabeledEdit1Label);
    layout->addWidget(LabeledEdit1, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addLayout(buttons);
    m_balloonTime = new QTimer(this);
    m_balloonTime->setSingleShot(true);
    // Not before the balloon has gone: a coarse timer may end a little early.
    m_balloonTime->setTimerType(Qt::PreciseTimer);
    connect(m_balloonTime, &QTimer::timeout, this, [this] { BalloonHintErrorClose(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    // Centres the dialog on its owner: an owner of 1024 x 700 at (0, 0) has its centre at (511,
    // 349), this box of 252 x 132 at (125, 65), which puts the corner at (386, 284).
    if (owner)
        move(owner->geometry().center() - rect().center());
}

// Spontaneous show events come from the window system, as when a minimised window is restored.
// Running FormShow for them would read the address again and overwrite what the user has typed.
void TInputValidatorBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

CDeviceNew* TInputValidatorBox::device() const
{
    if (m_deviceName.isEmpty() || !CDeviceContainer::hasInstance())
        return nullptr;
    return CDeviceContainer::getInstance()->getDeviceByName(m_deviceName);
}

void TInputValidatorBox::FormShow()
{
    // A name given to the constructor wins over the active instrument. The result is settled here
    // once, so a later change of the active instrument does not redirect the write.
    m_deviceName = !m_chosenName.isEmpty()           ? m_chosenName
                   : CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance()->getActiveDeviceName()
                                                     : QString();
    setWindowTitle(SLanguageManager::getText(80));
    LabelDevice->setText(SLanguageManager::getText(730));
    LabeledEdit1Label->setText(SLanguageManager::getText(109));
    ButtonApply->setText(SLanguageManager::getText(320));
    ButtonCancel->setText(SLanguageManager::getText(461));
    TfrmMain* window = mainWindow();
    if (m_deviceName.isEmpty() || !window || !device())
        return;
    struct TShown {
        bool listed = false;
        QString serialNumber, address;
    };
    auto shown = std::make_shared<TShown>();
    const QString name = m_deviceName;
    // Apply is locked until the read has ended, so the arriving address cannot replace one being
    // applied. m_busy stays false meanwhile, so the dialog can still be cancelled during the read.
    ButtonApply->setEnabled(false);
    QPointer<TInputValidatorBox> self(this);
    // A read that fails goes to the handler of uncaught errors; the dialog stays open.
    const bool started = window->runUncaughtCommand(
        LabeledEdit1, this,
        [name, shown] {
            CDeviceNew* target = CDeviceContainer::getInstance()->getDeviceByName(name);
            // Removed meanwhile: nothing to show, and Apply then writes nothing.
            if (!target)
                return;
            shown->listed = true;
            shown->serialNumber = target->getValueAsString(OID_SerialNumber, true);
            shown->address = target->getValueAsString(OID_ModbusAddress, true);
        },
        [this, self, shown](const TBusOutcome& outcome) {
            // The dialog may have been closed while its read was on the bus.
            if (!self)
                return;
            // Released before the outcome is looked at: after a failed read the user can still
            // type an address and apply it.
            ButtonApply->setEnabled(true);
            if (outcome.kind != TBusOutcome::Kind::Done || !shown->listed)
                return;
            Label1->setText(QStringLiteral("SN:") + shown->serialNumber);
            LabeledEdit1->setText(shown->address);
            LabeledEdit1->setFocus();
        });
    if (!started)
        ButtonApply->setEnabled(true);
}

// Covers the write only. The disabled buttons stop clicks, while m_busy also stops the ways that
// bypass them, in ButtonApplyClick and reject.
void TInputValidatorBox::setBusy(bool busy)
{
    m_busy = busy;
    ButtonApply->setEnabled(!busy);
    ButtonCancel->setEnabled(!busy);
}

// QDialog sends Escape and the close box through here too, so this one test keeps the dialog open
// during a write.
void TInputValidatorBox::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// Key presses are swallowed as well, or QDialog would act on Escape before the release arrives.
// Enter applies from both watched widgets. Escape cancels only from the Apply button; in the
// address field it does nothing. Releases made by auto-repeat are skipped, so a held Enter applies
// once.
bool TInputValidatorBox::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == LabeledEdit1 || watched == ButtonApply) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool escape = key->key() == Qt::Key_Escape;
        if (enter || escape) {
            // Acted on when released, as the form's key-up handlers do.
            if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
                if (enter)
                    ButtonApplyClick();
                else if (watched == ButtonApply)
                    ButtonCancelClick();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Null when the owner is missing or is another kind of window; callers test for it.
TfrmMain* TInputValidatorBox::mainWindow() const { return qobject_cast<TfrmMain*>(parentWidget()); }

TDeviceListModel* TInputValidatorBox::deviceList() const
{
    TfrmMain* window = mainWindow();
    return window ? window->DeviceList : nullptr;
}

void TInputValidatorBox::refuse(TTextNo titleNumber, const QString& text)
{
    QPalette red = LabeledEdit1->palette();
    red.setColor(QPalette::Base, Qt::red);
    LabeledEdit1->setPalette(red);
    m_fieldMarked = true;
    platform::balloonHint(LabeledEdit1, textOf(titleNumber), text, 5000, platform::BalloonIcon::Error);
    // The balloon closes by itself after its time; a later refusal's balloon replaces it and lasts its
    // own time, so the mark stays until that one closes.
    m_balloonTime->start(5000);
}

// Also runs ahead of the timer, from Cancel, so the timer is stopped first. An empty palette drops
// the red override and lets the field inherit its colours again.
void TInputValidatorBox::BalloonHintErrorClose()
{
    m_balloonTime->stop();
    LabeledEdit1->setPalette(QPalette());
    m_fieldMarked = false;
}

// Pairs each grid row's address with its serial number for the check. Without a main window the
// list is empty and there are no addresses to compare with.
bool TInputValidatorBox::checkAddress()
{
    QList<TGridAddress> rows;
    if (TDeviceListModel* list = deviceList())
        for (int row = 0; row < list->rowCount(); ++row)
            rows.append({list->text(row, TDeviceListModel::Address), list->serialOf(row)});
    const TBusAddressCheck check = checkBusAddress(LabeledEdit1->text(), rows);
    if (!check.accepted)
        refuse(check.titleNumber, textOf(check.textNumber) + check.textSuffix);
    return check.accepted;
}

void TInputValidatorBox::ButtonApplyClick()
{
    // checkAddress comes last because it shows a balloon on refusal. The enabled test is needed
    // because Enter arrives through the event filter, not through a click.
    if (m_busy || !ButtonApply->isEnabled() || !checkAddress())
        return;
    TfrmMain* window = mainWindow();
    if (!window || !device())
        return;
    const QString name = m_deviceName;
    // Leading zeros fall away: "007" gives 7.
    const int address = LabeledEdit1->text().toInt();
    // Set only after the instrument has confirmed. A throw in the job leaves it false, so the
    // completion needs no look at the outcome.
    auto confirmed = std::make_shared<bool>(false);
    setBusy(true);
    QPointer<TInputValidatorBox> self(this);
    // A write that fails goes to the handler of uncaught errors; the dialog stays open.
    const bool started = window->runUncaughtCommand(
        LabeledEdit1, ButtonApply,
        [name, address, confirmed] {
            // An instrument that did not confirm its new address still answers at the old one (one
            // removed meanwhile was not asked): the change failed, and the grid keeps the old address.
            CDeviceNew* target = CDeviceContainer::getInstance()->getDeviceByName(name);
            if (!target || !target->changeModbusAddress(address))
                throw CExceptions(SLanguageManager::getText(107), QStringLiteral("TInputValidatorBox"),
                                  QStringLiteral("InputValidatorForm"), __LINE__);
            *confirmed = true;
        },
        [this, self, window, name, address, confirmed](const TBusOutcome&) {
            if (!self)
                return;
            // Comes before the test of the flag, so that a failed write leaves the dialog usable
            // for another try.
            setBusy(false);
            if (!*confirmed)
                return;
            // The row of the instrument whose address changed shows the new one.
            window->DeviceList->setAddress(name, address);
            accept();
        });
    // No job was started, so the lock set above is taken back here.
    if (!started)
        setBusy(false);
}

void TInputValidatorBox::ButtonCancelClick()
{
    BalloonHintErrorClose();
    reject();
}
