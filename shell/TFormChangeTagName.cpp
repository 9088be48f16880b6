#include "TFormChangeTagName.h"

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TPageRules.h"
#include "TPollingResume.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFormChangeTagName::TFormChangeTagName(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormChangeTagName"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("FormChangeTagName"));
    resize(338, 88);
    lblMessstellenbezeichnung = new QLabel(QStringLiteral("Messstellenbezeichnung"), this);
    lblMessstellenbezeichnung->setObjectName(QStringLiteral("lblMessstellenbezeichnung"));
    txtMessstellenbezeichnung = new QLineEdit(this);
    txtMessstellenbezeichnung->setObjectName(QStringLiteral("txtMessstellenbezeichnung"));
    txtMessstellenbezeichnung->setMinimumWidth(320);
    txtMessstellenbezeichnung->setMaxLength(51);
    txtMessstellenbezeichnung->installEventFilter(this);
    BtnApply = new QPushButton(QStringLiteral("Übernehmen"), this);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    BtnApply->setAutoDefault(false);
    BtnApply->installEventFilter(this);
    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnApply);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblMessstellenbezeichnung);
    layout->addWidget(txtMessstellenbezeichnung);
    layout->addStretch();
    layout->addLayout(buttons);
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void TFormChangeTagName::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

CDeviceNew* TFormChangeTagName::device() const
{
    if (m_deviceName.isEmpty() || !CDeviceContainer::hasInstance())
        return nullptr;
    return CDeviceContainer::getInstance()->getDeviceByName(m_deviceName);
}

void TFormChangeTagName::FormShow()
{
    setWindowTitle(SLanguageManager::getText(920));
    lblMessstellenbezeichnung->setText(SLanguageManager::getText(737));
    BtnApply->setText(SLanguageManager::getText(29));
    m_deviceName = CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance()->getActiveDeviceName() : QString();
    CDeviceNew* shown = device();
    if (!shown)
        return;
    const QString version = formatVersionNumber(shown->getValueAsInt(OID_SoftwareVersion, true));
    txtMessstellenbezeichnung->setText(shown->getValueAsString(OID_TagName, true));
    txtMessstellenbezeichnung->setEnabled(isTagNameEditable(version));
}

bool TFormChangeTagName::handleKey(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if (!enter && !escape)
        return false;
    if (event->type() == QEvent::KeyRelease && !event->isAutoRepeat()) {
        if (enter)
            BtnApplyClick();
        else
            ButtonCloseClick();
    }
    return true;
}

bool TFormChangeTagName::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == txtMessstellenbezeichnung || watched == BtnApply) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        if (handleKey(static_cast<QKeyEvent*>(event)))
            return true;
    return QDialog::eventFilter(watched, event);
}

void TFormChangeTagName::keyReleaseEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QDialog::keyReleaseEvent(event);
}

void TFormChangeTagName::BtnApplyClick()
{
    // Polling resumed, cursor restored and the dialog closed whatever happens; a failure then
    // passes on to the handler of uncaught errors.
    struct Close {
        TFormChangeTagName* dialog;
        ~Close() { dialog->done(QDialog::Accepted); }
    } close{this};
    platform::HourglassScope hourglass;
    TPollingResume resume;
    SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED);
    CDeviceNew* target = device();
    if (!target)
        return;
    // The field shows what the instrument holds either way; a refusal is said as well.
    if (!target->setValueAsString(OID_TagName, txtMessstellenbezeichnung->text(), true))
        showInstrumentWriteFailure();
    const QString readBack = target->getValueAsString(OID_TagName, true);
    // The main window the dialog was opened over (its owner) shows the name read back.
    if (auto* window = qobject_cast<TfrmMain*>(parentWidget())) {
        if (auto* field = window->findChild<QLineEdit*>(QStringLiteral("txtTagName")))
            field->setText(readBack);
        window->refreshDeviceGrid();
    }
}

void TFormChangeTagName::ButtonCloseClick() { reject(); }
