#pragma once
// Notes every error window that shows while it lives (its message line and its details) and closes
// it at once, as a user would: for the cases whose failure goes to the handler of uncaught errors,
// which shows the window modally.

#include "ExceptionsForm.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace shelltest {

class ErrorWindowCatcher : public QObject
{
public:
    struct Shown {
        QString message;
        QString details;
    };

    ErrorWindowCatcher() { QApplication::instance()->installEventFilter(this); }
    ~ErrorWindowCatcher() override { QApplication::instance()->removeEventFilter(this); }

    QList<Shown> shown;

    // Whether one window's message says msg was thrown (the uncaught-error text holds "Msg=" and the
    // error's message).
    bool showed(const QString& msg) const
    {
        for (const Shown& s : shown)
            if (s.message.contains(QStringLiteral("Msg=") + msg))
                return true;
        return false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* form = qobject_cast<TfrmExceptionsForm*>(watched)) {
                shown.append({form->m_txtMessage->toPlainText(), form->m_txtDetails->toPlainText()});
                QPointer<TfrmExceptionsForm> guard(form);
                QTimer::singleShot(0, form, [guard] {
                    if (guard)
                        guard->close();
                });
            }
        return false;
    }
};

} // namespace shelltest
