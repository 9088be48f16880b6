#pragma once
// The private messages by which documents tell their views (and property rows their parent) about
// changes. A message is a QEvent of one registered type carrying the message number, wParam and a
// typed lParam. Sending to a receiver of the calling thread is a direct call; sending from another
// thread blocks until the receiver's thread has handled it; posting queues it.

#include <QEvent>
#include <QString>
#include <QVariant>

class QObject;

enum enumDocMessage {
    WM_DOC_CHANGED = 2024,
    WM_PROPERTY_PRESET = 2025,
    WM_LOOKUP_NEW = 2026,
    WM_LOOKUP_OPEN = 2027,
    WM_DOC_REQUEST_SAVE_AS = 2028,
    WM_DOC_PATH_CHANGED = 2029,
    WM_DOC_NAME_CHANGED = 2030,
    WM_PROPERTY_INPUT = 2031,
    WM_DOC_VERIFY_CHANGED = 2032,
    WM_DOC_MODIFIED = 2033,
    WM_DOC_DUMP_LOADED = 2034,
    WM_DOC_NEW_SAMPLE = 2035,
    WM_DOC_ENGINE_TICK = 2036,
    WM_DOC_LOGGING_STARTED = 2037,
    WM_DOC_LOGGING_STOPPED = 2038,
    WM_DOC_LOGGING_FINISHED = 2039,
    // 2040 and 2041 are not used.
    WM_DOC_FILE_MENU_OFF = 2042,
    WM_DOC_FILE_MENU_ON = 2043,
    WM_DOC_REFRESH = 2044,
    WM_DOC_PROGRESS = 2045,
    WM_DOC_APPLY = 2046
};

// The record a property row sends with WM_PROPERTY_PRESET.
struct TMsgLookupProperty {
    QString Name;
    QString Value;
    qint32 Flag = 0; // 0 after Yes, 1 after No
};
Q_DECLARE_METATYPE(TMsgLookupProperty)

// One document message. LParam carries what the window message pointed to: the file name text of
// WM_DOC_NAME_CHANGED, the "Progress" value of WM_DOC_PROGRESS (a text or an int), the
// TMsgLookupProperty of WM_PROPERTY_PRESET; it is empty for the others.
class TMessage : public QEvent
{
public:
    TMessage(int msg, qintptr wParam = 0, const QVariant& lParam = QVariant());

    static QEvent::Type eventType();

    int Msg;
    qintptr WParam;
    QVariant LParam;
    qintptr Result = 0;
};

// Delivers msg to target and returns when it has been handled (or dropped because target went away).
// From a thread other than the target's, the caller waits while the target's thread handles it.
qintptr sendDocMessage(QObject* target, int msg, qintptr wParam = 0, const QVariant& lParam = QVariant());

// Queues msg for target; it is handled later by the target's thread.
void postDocMessage(QObject* target, int msg, qintptr wParam = 0, const QVariant& lParam = QVariant());
