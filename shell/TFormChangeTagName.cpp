/*
 * Shows an instrument's tag name for editing and writes the changed name back. FormShow has to run
 * first: it settles which instrument is meant, and Apply relies on that name. Reading and writing
 * follow one pattern: the main window runs a job that talks to the instrument, then an outcome
 * handler updates the widgets, with a shared struct carrying results between them. The instrument
 * is kept by name and looked up anew in each job, since it may leave the list in between.
 */
#include "TFormChangeTagName.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TDeviceJobs.h"
#include "TPageRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

TFormChangeTagName::TFormChangeTagName(QWidget* owner, const QString& deviceName)
    : QDialog(owner), m_chosenName(deviceName)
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
    // Keeps QDialog from clicking a button by itself on Enter; handleKey decides what Enter does.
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
    // Centres the dialog using the size set above. With the owner's centre at (500, 400) and a 338
    // by 88 dialog, whose own centre is (168, 43), it moves to (332, 357).
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void TFormChangeTagName::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance after minimising; reading
    // again then would overwrite what the user has typed.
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
    // Settled once per showing: if another instrument becomes active later, Apply still writes to
    // this one.
    m_deviceName = !m_chosenName.isEmpty()           ? m_chosenName
                   : CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance()->getActiveDeviceName()
                                                     : QString();
    TfrmMain* window = mainWindow();
    // Apply stays enabled on this path; BtnApplyClick then finds the window or device missing and
    // just closes the dialog.
    if (m_deviceName.isEmpty() || !window || !device())
        return;
    struct TShown {
        bool listed = false;
        QString version, tagName;
    };
    // Shared because the job and the outcome handler may both run after this function has
    // returned.
    auto shown = std::make_shared<TShown>();
    const QString name = m_deviceName;
    // Blocks Apply until the name is shown. m_busy stays false during the read, so the dialog can
    // still be closed, which is why the handler checks self.
    BtnApply->setEnabled(false);
    QPointer<TFormChangeTagName> self(this);
    // A read that fails goes to the handler of uncaught errors.
    const bool started = window->runUncaughtCommand(
        txtMessstellenbezeichnung, this,
        [name, shown] {
            CDeviceNew* target = CDeviceContainer::getInstance()->getDeviceByName(name);
            // Removed meanwhile: nothing to show, and Apply then writes nothing.
            if (!target)
                return;
            // Tells a removed instrument from an empty name, as both end with the outcome Done.
            shown->listed = true;
            // a read the instrument did not answer is no version and no name to edit
            shown->version = devicejob::firmwareText(target);
            shown->tagName = devicejob::readText(target, OID_TagName);
        },
        [this, self, shown](const TBusOutcome& outcome) {
            // The dialog may have been closed while its read was on the bus.
            if (!self)
                return;
            // Given back first, then taken away again below if the read failed.
            BtnApply->setEnabled(true);
            if (outcome.kind == TBusOutcome::Kind::Done && !shown->listed)
                return;
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // Nothing read: nothing may be written over a name that was never shown.
                txtMessstellenbezeichnung->setEnabled(false);
                // Stops Enter as well, since BtnApplyClick tests the button's state.
                BtnApply->setEnabled(false);
                return;
            }
            txtMessstellenbezeichnung->setText(shown->tagName);
            txtMessstellenbezeichnung->setEnabled(isTagNameEditable(shown->version));
        });
    if (!started)
        BtnApply->setEnabled(true);
}

TfrmMain* TFormChangeTagName::mainWindow() const { return qobject_cast<TfrmMain*>(parentWidget()); }

void TFormChangeTagName::setBusy(bool busy)
{
    m_busy = busy;
    BtnApply->setEnabled(!busy);
    ButtonClose->setEnabled(!busy);
}

void TFormChangeTagName::reject()
{
    // QDialog routes Escape and the title bar's close button through here, so this test keeps the
    // dialog open during a write. Calls to done are not held back by it.
    if (!m_busy)
        QDialog::reject();
}

bool TFormChangeTagName::handleKey(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if (!enter && !escape)
        return false;
    // The action waits for the final release, but presses and repeats are reported as handled too,
    // so QDialog does not act on them.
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

// Takes releases that reach the dialog itself, from a child the event filter does not watch.
void TFormChangeTagName::keyReleaseEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QDialog::keyReleaseEvent(event);
}

void TFormChangeTagName::BtnApplyClick()
{
    // Enter calls this directly, past the disabled button, so both states are checked here.
    if (m_busy || !BtnApply->isEnabled())
        return;
    TfrmMain* window = mainWindow();
    if (!window || !device()) {
        // Accepted here does not mean that anything was written.
        done(QDialog::Accepted);
        return;
    }
    struct TWritten {
        bool listed = false;
        QString readBack;
    };
    auto written = std::make_shared<TWritten>();
    const QString name = m_deviceName;
    // Copied now, so that the job needs no widget.
    const QString text = txtMessstellenbezeichnung->text();
    // Every way out must clear this again, or reject would go on refusing to close the dialog.
    setBusy(true);
    QPointer<TFormChangeTagName> self(this);
    // The dialog closes however the write and its read back end; a failure then goes to the handler
    // of uncaught errors.
    const bool started = window->runUncaughtCommand(
        txtMessstellenbezeichnung, BtnApply,
        [name, text, written] {
            CDeviceNew* target = CDeviceContainer::getInstance()->getDeviceByName(name);
            if (!target)
                return;
            written->listed = true;
            devicejob::writeText(target, OID_TagName, text);
            // Read again so that the main window shows what the instrument now reports, not what
            // was typed.
            written->readBack = devicejob::readText(target, OID_TagName);
        },
        [this, self, window, written](const TBusOutcome& outcome) {
            if (!self)
                return;
            setBusy(false);
            // Removed meanwhile, nothing was written; a failed write or read back leaves the field
            // and the list as they were.
            if (outcome.kind == TBusOutcome::Kind::Done && written->listed) {
                // Found by object name: if that field is renamed, its update is silently skipped.
                if (auto* field = window->findChild<QLineEdit*>(QStringLiteral("txtTagName")))
                    field->setText(written->readBack);
                window->refreshDeviceGrid();
            }
            done(QDialog::Accepted);
        });
    if (!started) {
        setBusy(false);
        done(QDialog::Accepted);
    }
}

// Goes through reject so that Escape, which bypasses the disabled button, is also ignored during a
// write.
void TFormChangeTagName::ButtonCloseClick() { reject(); }
