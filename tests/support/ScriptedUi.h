#pragma once
// A UI service for tests: message boxes, questions, input queries and file dialogs answer from queues
// that the test fills, and every text shown is kept for the test to look at. Install it with
// platform::ScopedUiService (or use ScriptedUiFixture below).

#include "QtPrinters.h"
#include "UiService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <optional>

namespace testsupport {

struct ShownMessage {
    enum Kind { MessageBox, Input, Balloon, OpenFile, SaveFile };
    Kind kind = MessageBox;
    QString text;    // message text, prompt, balloon text
    QString caption; // caption, balloon title, dialog caption
    platform::MsgButtons buttons = platform::MsgButtons::Ok;
    platform::MsgIcon icon = platform::MsgIcon::None;
    int ms = 0; // balloon duration
    bool inGuiThread = true;
};

class ScriptedUi : public platform::IUiService
{
public:
    // Answers, taken in order. Without a queued answer a message box answers Ok (or Yes, or the
    // default set below), an input query is cancelled and a file dialog is cancelled.
    void queueAnswer(platform::MsgAnswer answer);
    void queueInput(const std::optional<QString>& value); // nullopt: cancel
    void queueFileName(const QString& name);              // empty: cancel
    void setDefaultAnswer(platform::MsgAnswer answer);

    QList<ShownMessage> shown() const;
    QList<ShownMessage> messageBoxes() const;
    QStringList texts() const; // texts of all message boxes, in order
    int count() const;
    void clear();
    int hourglassDepth() const;
    int beeps() const;

    platform::MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                                   platform::MsgButtons buttons, platform::MsgIcon icon) override;
    bool inputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value) override;
    void balloonHint(QWidget* at, const QString& title, const QString& text, int ms,
                     platform::BalloonIcon icon) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter) override;
    void setHourglass(bool on) override;
    void beep() override;

private:
    void record(ShownMessage m);
    QString fileDialog(int kind, const QString& caption, const QString& text);

    mutable std::mutex m_mutex;
    std::deque<platform::MsgAnswer> m_answers;
    std::deque<std::optional<QString>> m_inputs;
    std::deque<QString> m_fileNames;
    std::optional<platform::MsgAnswer> m_defaultAnswer;
    QList<ShownMessage> m_shown;
    int m_hourglass = 0;
    int m_beeps = 0;
};

// Installs a ScriptedUi for the lifetime of the object.
class ScriptedUiScope
{
public:
    ScriptedUiScope() : m_scope(&ui) {}
    ScriptedUi ui;

private:
    platform::ScopedUiService m_scope;
};

} // namespace testsupport
