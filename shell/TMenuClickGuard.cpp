/*
 * Filters a menu's events and swallows the one button release that belongs to the click that
 * opened it.
 */
#include "TMenuClickGuard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

void TMenuClickGuard::guard(QMenu* menu)
{
    // The menu owns the guard as its parent and deletes it, so no pointer is kept.
    if (menu)
        new TMenuClickGuard(menu);
}

TMenuClickGuard::TMenuClickGuard(QMenu* menu) : QObject(menu) { menu->installEventFilter(this); }

bool TMenuClickGuard::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    // A menu opened by keyboard finds no button down, so no release is swallowed.
    case QEvent::Show: m_openingClick = QGuiApplication::mouseButtons() != Qt::NoButton; break;
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        // a press in the open menu starts a click of its own, whose release chooses
        m_openingClick = false;
        break;
    case QEvent::MouseButtonRelease:
        if (m_openingClick) {
            m_openingClick = false;
            return true;
        }
        break;
    default: break;
    }
    return false;
}
