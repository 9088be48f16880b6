#pragma once
// What a key typed into an edit box, told when the key is let go (the set-point edits check what the
// user types then). Editing keys that every field takes (arrows, Backspace, Delete, Enter) type no
// character, and a key pressed with Ctrl, Alt or Meta is a shortcut (Ctrl+A, Ctrl+C/V/X/Z) that types
// nothing, also when the modifier is let go before the key itself.

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QKeyEvent;

class TTypedKeys : public QObject
{
public:
    // keyUp gets each key let go in the watched edit and the printable text it typed (empty for
    // editing keys and shortcuts). The filter lives as long as parent.
    TTypedKeys(QObject* parent, std::function<void(QKeyEvent* key, const QString& typed)> keyUp);

    // Watches edit's keys.
    void watch(QObject* edit);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QKeyEvent*, const QString&)> m_keyUp;
    QSet<int> m_shortcutKeys; // keys down that were pressed as part of a shortcut
};
