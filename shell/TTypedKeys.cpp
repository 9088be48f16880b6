/*
 * Watches edit fields and reports each key release that is no auto-repeat to a callback, with the
 * printable text it typed or an empty text for a shortcut. A press with Ctrl, Alt or Meta is
 * remembered until its release. The filter returns false, so it takes no event away from the
 * field.
 */
#include "TTypedKeys.h"

#include <QKeyEvent>

namespace {

constexpr Qt::KeyboardModifiers kShortcutModifiers{Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier};

// The characters a key event typed that show: control characters (Backspace, Enter, Ctrl+A's 0x01)
// are no text.
QString printableOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isPrint())
            out += c;
    return out;
}

} // namespace

TTypedKeys::TTypedKeys(QObject* parent, std::function<void(QKeyEvent*, const QString&)> keyUp)
    : QObject(parent), m_keyUp(std::move(keyUp))
{}

void TTypedKeys::watch(QObject* edit) { edit->installEventFilter(this); }

bool TTypedKeys::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && (key->modifiers() & kShortcutModifiers))
            m_shortcutKeys.insert(key->key());
    } else if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            // Ctrl+C with Ctrl let go first releases C without a modifier; the remembered press
            // still marks it as a shortcut.
            const bool pressedAsShortcut = m_shortcutKeys.remove(key->key());
            const bool shortcut = pressedAsShortcut || (key->modifiers() & kShortcutModifiers);
            m_keyUp(key, shortcut ? QString() : printableOf(key->text()));
        }
    }
    return false;
}
