#pragma once
// Measures every caption a window shows (label, button, group title, tab, column caption) against the
// room it gets there, for the tests that check that texts show whole.

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace testsupport {

// A text that does not fit: where it is, what it says, the room it needs and the room it gets.
struct Clipped {
    QString where;
    QString text;
    int needed;
    int room;
};

// The list as a test's message, one text a line.
QString describe(const QList<Clipped>& found);

// Lets posted layout requests and events run, so that the windows have their sizes.
void settle();

// What is clipped in the window as it is now; measured, when given, collects every text measured.
QList<Clipped> clippedIn(QWidget* window, QSet<QString>* measured = nullptr);

// The entry fields among these whose text does not show whole in the room the field leaves for it.
QList<Clipped> clippedFields(const QList<const QLineEdit*>& fields);

// The window at its own size, at the smallest it allows and at half as large again; what walkHere
// finds clipped at any of them, named with the size.
QList<Clipped> clippedAtSizes(QWidget* window, const std::function<QList<Clipped>()>& walkHere);

} // namespace testsupport
