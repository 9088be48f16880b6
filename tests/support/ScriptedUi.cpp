/*
 * Stands in for the user: each box, query, balloon or file dialog is first recorded, and those
 * that need a reply get it at once from the test's queues or a fallback, so nothing blocks. A test
 * queues its replies before the code under test asks, and reads the records afterwards. One mutex
 * guards queues, records and counters, so the asking code may run in another thread than the test.
 */
#include "ScriptedUi.h"
#include "PendingMessages.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "EventPump.h"

namespace testsupport {

void ScriptedUi::queueAnswer(platform::MsgAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

void ScriptedUi::queueInput(const std::optional<QString>& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputs.push_back(value);
}

void ScriptedUi::queueFileName(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileNames.push_back(name);
}

void ScriptedUi::setDefaultAnswer(platform::MsgAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultAnswer = answer;
}

QList<ShownMessage> ScriptedUi::shown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

// Takes no lock of its own: shown() locks and hands back a copy, and a second lock here on the
// non-recursive mutex would deadlock.
QList<ShownMessage> ScriptedUi::messageBoxes() const
{
    QList<ShownMessage> boxes;
    for (const ShownMessage& m : shown())
        if (m.kind == ShownMessage::MessageBox)
            boxes.append(m);
    return boxes;
}

QStringList ScriptedUi::texts() const
{
    QStringList t;
    for (const ShownMessage& m : messageBoxes())
        t.append(m.text);
    return t;
}

int ScriptedUi::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown.size();
}

void ScriptedUi::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the records go; queued replies, the default answer, the hourglass depth and the beep
    // count stay.
    m_shown.clear();
}

int ScriptedUi::hourglassDepth() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hourglass;
}

int ScriptedUi::beeps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_beeps;
}

void ScriptedUi::record(ShownMessage m)
{
    // Must be asked in the caller's own thread, as this notes where the request came from.
    m.inGuiThread = platform::isGuiThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.append(m);
}

platform::MsgAnswer ScriptedUi::messageBox(QWidget*, const QString& text, const QString& caption,
                                           platform::MsgButtons buttons, platform::MsgIcon icon)
{
    ShownMessage m;
    m.kind = ShownMessage::MessageBox;
    m.text = text;
    m.caption = caption;
    m.buttons = buttons;
    m.icon = icon;
    record(m);
    // Locked only now because record() takes the same mutex itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_answers.empty()) {
        const platform::MsgAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    // Unlike a queued answer it is not used up, and it is returned whatever buttons the box has.
    if (m_defaultAnswer)
        return *m_defaultAnswer;
    switch (buttons) {
    case platform::MsgButtons::YesNo:
    case platform::MsgButtons::YesNoCancel: return platform::MsgAnswer::Yes;
    // A caller that repeats until success gets Retry every time, so queue another answer to end
    // its loop.
    case platform::MsgButtons::RetryCancel: return platform::MsgAnswer::Retry;
    case platform::MsgButtons::AbortRetryIgnore: return platform::MsgAnswer::Ignore;
    default: return platform::MsgAnswer::Ok;
    }
}

bool ScriptedUi::inputQuery(QWidget*, const QString& caption, const QString& prompt, QString& value)
{
    ShownMessage m;
    m.kind = ShownMessage::Input;
    m.text = prompt;
    m.caption = caption;
    record(m);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inputs.empty())
        return false;
    const std::optional<QString> a = m_inputs.front();
    m_inputs.pop_front();
    // With "5" and then nullopt queued, the first query returns true with "5", the second is
    // cancelled, and value keeps what the caller put in it.
    if (!a)
        return false;
    value = *a;
    return true;
}

void ScriptedUi::balloonHint(QWidget*, const QString& title, const QString& text, int ms, platform::BalloonIcon)
{
    ShownMessage m;
    m.kind = ShownMessage::Balloon;
    m.text = text;
    m.caption = title;
    m.ms = ms;
    record(m);
}

QString ScriptedUi::fileDialog(int kind, const QString& caption, const QString& text)
{
    ShownMessage m;
    m.kind = static_cast<ShownMessage::Kind>(kind);
    m.caption = caption;
    m.text = text;
    record(m);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fileNames.empty())
        return QString();
    const QString name = m_fileNames.front();
    m_fileNames.pop_front();
    return name;
}

QString ScriptedUi::openFileName(QWidget*, const QString& caption, const QString& folder, const QString&)
{
    return fileDialog(ShownMessage::OpenFile, caption, folder);
}

QString ScriptedUi::saveFileName(QWidget*, const QString& caption, const QString& fileName, const QString&)
{
    return fileDialog(ShownMessage::SaveFile, caption, fileName);
}

void ScriptedUi::setHourglass(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Not clamped: on, on, off leaves 1, and a lone off gives -1, so a test sees unbalanced calls
    // either way.
    m_hourglass += on ? 1 : -1;
}

void ScriptedUi::beep()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_beeps;
}

void showPendingMessages()
{
    // A box sent on is a posted event that starts a timer of no time: two turns show it.
    for (int i = 0; i < 3; ++i) {
        // Serves the calling thread's events, so call it from the GUI thread.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace testsupport
