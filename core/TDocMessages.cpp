#include "TDocMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

TMessage::TMessage(int msg, qintptr wParam, const QVariant& lParam)
    : QEvent(eventType()), Msg(msg), WParam(wParam), LParam(lParam)
{}

QEvent::Type TMessage::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

qintptr sendDocMessage(QObject* target, int msg, qintptr wParam, const QVariant& lParam)
{
    if (!target)
        return 0;
    TMessage message(msg, wParam, lParam);
    if (target->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(target, &message);
        return message.Result;
    }
    // A worker thread waits until the receiver's thread has handled the message, as a window
    // message sent across threads does. Should the receiver be deleted before its turn, Qt drops
    // the call and releases the waiting thread.
    QPointer<QObject> guard(target);
    QMetaObject::invokeMethod(
        target,
        [guard, &message]() {
            if (guard)
                QCoreApplication::sendEvent(guard.data(), &message);
        },
        Qt::BlockingQueuedConnection);
    return message.Result;
}

void postDocMessage(QObject* target, int msg, qintptr wParam, const QVariant& lParam)
{
    if (!target)
        return;
    QCoreApplication::postEvent(target, new TMessage(msg, wParam, lParam));
}
