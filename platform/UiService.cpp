/*
 * Carries calls that ask or tell the user something from whichever thread makes them to the GUI
 * thread, and there hands them to the service in force. That service is the one held in g_service,
 * or the widget-based one below while the pointer is null. Most of the free functions go through
 * inGuiThread, which holds the caller until the answer is there; showMessageLater queues its box
 * and returns at once. The widget service keeps state between calls, the balloon on show and the
 * hourglass depth, without a lock, so it relies on being reached in the GUI thread.
 */
#include "UiService.h"

#include "EventPump.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <functional>

namespace platform {

namespace {

// A balloon hint: a small window under its control that stays for its time or until it is clicked.
// Unlike a tool tip it outlives focus changes and clicks elsewhere, so that a correction shown after
// a button was clicked is still there for the user to read. A new balloon replaces the last one.
class BalloonHint : public QLabel
{
public:
    // The control's window is the parent, so the balloon is destroyed with that window at the
    // latest.
    BalloonHint(QWidget* at, const QString& html, int ms) : QLabel(at->window(), Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("BalloonHint"));
        // close() also deletes the balloon, so the click, the timer and a newer balloon all end it
        // the same way.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setTextFormat(Qt::RichText);
        setText(html);
        setMargin(6);
        setStyleSheet(QStringLiteral("QLabel#BalloonHint { background: #ffffe1; color: black; "
                                     "border: 1px solid #767676; }"));
        // The size must be settled here, because the placing below uses width() and height().
        adjustSize();
        // Below the middle of the control, moved as far as needed to lie whole on its screen.
        QPoint place = at->mapToGlobal(QPoint(at->width() / 2, at->height()));
        if (const QScreen* screen = at->screen()) {
            const QRect area = screen->availableGeometry();
            // With an area from 0 to 1919 and a balloon 200 wide, the largest left edge is 1919 +
            // 1 - 200 = 1720, so a wish for 1850 becomes 1720. The inner max keeps the upper bound
            // from falling below the lower one when the balloon is wider than the screen, which
            // std::clamp does not allow.
            place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
            place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
        }
        move(place);
        // A time of zero or less means 5000 ms. With the balloon as context the call is dropped if
        // the balloon is gone before the time is up.
        QTimer::singleShot(ms > 0 ? ms : 5000, this, [this] { close(); });
    }

protected:
    void mousePressEvent(QMouseEvent*) override { close(); }
};

// Turns null by itself when the balloon is deleted, so a balloon already clicked away or timed out
// is not touched again.
QPointer<BalloonHint> g_balloon;

class WidgetUiService : public IUiService
{
public:
    MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon icon) override
    {
        // A program without widgets (a command-line tool) has nobody to ask: the safe answer.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
        QMessageBox box(owner);
        box.setWindowTitle(caption);
        box.setText(text);
        switch (icon) {
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::None: break;
        }
        QMessageBox::StandardButtons set;
        switch (buttons) {
        case MsgButtons::Ok: set = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
        case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case MsgButtons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
        case MsgButtons::AbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
        }
        box.setStandardButtons(set);
        // Runs an event loop of its own until the box is answered, so other events of the GUI
        // thread are handled meanwhile.
        switch (box.exec()) {
        case QMessageBox::Ok: return MsgAnswer::Ok;
        case QMessageBox::Cancel: return MsgAnswer::Cancel;
        case QMessageBox::Abort: return MsgAnswer::Abort;
        case QMessageBox::Retry: return MsgAnswer::Retry;
        case QMessageBox::Ignore: return MsgAnswer::Ignore;
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        default: return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
        }
    }

    bool inputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value) override
    {
        bool ok = false;
        const QString answer = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, value, &ok);
        // On cancel the caller's proposal stays as it was.
        if (ok)
            value = answer;
        return ok;
    }

    void balloonHint(QWidget* at, const QString& title, const QString& text, int ms, BalloonIcon) override
    {
        if (!at || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        // The label reads its text as HTML, so both parts are escaped: "a<b" becomes "a&lt;b" and
        // shows as typed. Passing both to one arg() call keeps a "%2" inside the title from being
        // taken for the second placeholder.
        const QString html = title.isEmpty()
                                 ? text.toHtmlEscaped()
                                 : QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped());
        if (g_balloon)
            g_balloon->close();
        g_balloon = new BalloonHint(at, html, ms);
        g_balloon->show();
    }

    QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(owner, caption, folder, filter);
    }

    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter) override
    {
        return QFileDialog::getSaveFileName(owner, caption, fileName, filter);
    }

    void setHourglass(bool on) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        // Qt stacks override cursors, so calls nest: on, on, off leaves one wait cursor and a
        // depth of 1. An off without a matching on is ignored, as it would otherwise pop a cursor
        // set elsewhere.
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ++m_depth;
        } else if (m_depth > 0) {
            QApplication::restoreOverrideCursor();
            --m_depth;
        }
    }

    void beep() override
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    }

private:
    int m_depth = 0;
};

WidgetUiService g_widgetService;
std::atomic<IUiService*> g_service{nullptr};

IUiService& service()
{
    // Loaded once, so that the test and the use see the same pointer even if another thread swaps
    // the service in between.
    IUiService* s = g_service.load(std::memory_order_acquire);
    return s ? *s : g_widgetService;
}

// Runs f in the GUI thread and waits for it. In the GUI thread (or without an application) it runs at once.
void inGuiThread(const std::function<void()>& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking call queued to the caller's own thread would wait for itself forever, hence the
    // direct call.
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    // Waiting here is what lets callers capture locals by reference. The GUI thread must get back
    // to its event loop for f to run, so it must not itself be waiting for this worker.
    QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

} // namespace

// The release store pairs with the acquire loads: a thread that sees the pointer also sees the
// service as it was set up before.
void setUiService(IUiService* s) { g_service.store(s, std::memory_order_release); }
IUiService* currentUiService() { return g_service.load(std::memory_order_acquire); }

MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon)
{
    MsgAnswer answer = MsgAnswer::None;
    inGuiThread([&] { answer = service().messageBox(owner, text, caption, buttons, icon); });
    return answer;
}

void showMessageLater(const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        service().messageBox(nullptr, text, caption, buttons, icon);
        return;
    }
    // The box opens from a timer of the GUI thread, not from a posted event: a box's own event loop
    // run inside the handling of a posted event handles no event that other threads post meanwhile
    // (a run's wait for its views would last as long as the box is open).
    QMetaObject::invokeMethod(
        app,
        [text, caption, buttons, icon] {
            // Created inside the queued call, so the timer belongs to the GUI thread and fires
            // there. Texts are captured by value, since the caller has long gone on.
            auto* timer = new QTimer();
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, [timer, text, caption, buttons, icon] {
                // Qt holds the deletion back until control returns to the event loop that fired
                // the timer, so the box's inner loop does not delete it early.
                timer->deleteLater();
                service().messageBox(nullptr, text, caption, buttons, icon);
            });
            timer->start(0);
        },
        Qt::QueuedConnection);
}

bool question(QWidget* owner, const QString& text, const QString& caption)
{
    // Any other answer counts as no, including the Cancel that the widget service gives in a
    // program without widgets.
    return messageBox(owner, text, caption, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
}

bool inputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value)
{
    bool ok = false;
    // The GUI thread writes straight into the caller's value, which is sound because the caller
    // waits meanwhile.
    inGuiThread([&] { ok = service().inputQuery(owner, caption, prompt, value); });
    return ok;
}

void balloonHint(QWidget* at, const QString& title, const QString& text, int ms, BalloonIcon icon)
{
    inGuiThread([&] { service().balloonHint(at, title, text, ms, icon); });
}

QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter)
{
    QString name;
    inGuiThread([&] { name = service().openFileName(owner, caption, folder, filter); });
    return name;
}

QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName, const QString& filter)
{
    QString name;
    inGuiThread([&] { name = service().saveFileName(owner, caption, fileName, filter); });
    return name;
}

void setHourglass(bool on)
{
    inGuiThread([&] { service().setHourglass(on); });
}

void beep()
{
    inGuiThread([&] { service().beep(); });
}

HourglassScope::HourglassScope() { setHourglass(true); }
HourglassScope::~HourglassScope() { setHourglass(false); }

// The previous pointer is read before the new one is set; it may be null, which brings the widget
// service back. Nested scopes must end in reverse order, or an outer service is put back too late.
ScopedUiService::ScopedUiService(IUiService* s) : m_previous(currentUiService()) { setUiService(s); }
ScopedUiService::~ScopedUiService() { setUiService(m_previous); }

} // namespace platform
