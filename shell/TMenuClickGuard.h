#pragma once
// A pop-up menu opens on the press of the click that asks for it, right under the mouse pointer (a
// menu bar's menu right under its title). The release of that click, a pixel or two further on,
// would otherwise choose the item it lands on: a right click on a row switched the instrument off
// and a click on "Datei" ended the program, with a menu the user never saw. The guard lets a menu
// act only on an item chosen with a click of its own (or the keyboard).

#include <QObject>

class QMenu;

class TMenuClickGuard : public QObject
{
public:
    // Guards the menu for as long as it lives.
    static void guard(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TMenuClickGuard(QMenu* menu);
    bool m_openingClick = false; // the button that opened the menu is still down
};
