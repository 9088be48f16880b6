/*
 * Exercises the calls a program makes to talk to its user: message boxes, questions, input and
 * file dialogs, balloons and the hourglass. The first tests put a scripted service in place for
 * the length of a scope; it answers from queues and records what it was shown. The later ones run
 * with no scripted service, so the same calls open Qt widgets. A modal call blocks in an event
 * loop of its own, so those tests start a zero timer beforehand, and its handler works the dialog
 * from inside that loop. Balloons do not block and are looked up among the top-level widgets.
 */
#include "UiService.h"
#include "EventPump.h"
#include "ScriptedUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using testsupport::ScriptedUiScope;
using testsupport::ShownMessage;

TEST(UiService, ScriptedAnswersAndCapturedTexts)
{
    ScriptedUiScope s;
    s.ui.queueAnswer(MsgAnswer::No);
    EXPECT_FALSE(question(nullptr, "Really?", "Q"));
    EXPECT_TRUE(question(nullptr, "Again?", "Q")) << "without a queued answer a question answers Yes";
    EXPECT_EQ(messageBox(nullptr, "Hello", "Cap"), MsgAnswer::Ok);
    s.ui.queueInput(QString("17"));
    QString value = "5";
    EXPECT_TRUE(inputQuery(nullptr, "Address", "New address", value));
    EXPECT_EQ(value, "17");
    // The one queued input is used up, so this query ends as a cancelled one does.
    EXPECT_FALSE(inputQuery(nullptr, "Address", "New address", value));
    balloonHint(nullptr, "Title", "Out of range", 5000, BalloonIcon::Error);
    s.ui.queueFileName("/tmp/x.tprm");
    EXPECT_EQ(openFileName(nullptr, "Open", "/tmp", "*.tprm"), "/tmp/x.tprm");
    EXPECT_EQ(saveFileName(nullptr, "Save", "x", "*"), "");
    // The three texts come from the two questions and the message box; the input queries, the
    // balloon and the file dialogs add none here.
    EXPECT_EQ(s.ui.texts(), (QStringList{"Really?", "Again?", "Hello"}));
    const auto shown = s.ui.shown();
    // Eight calls were recorded in order: three boxes (0 to 2), two input queries (3, 4), the
    // balloon (5) and two file dialogs (6, 7). ASSERT stops the test before the indexing below if
    // entries are missing.
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[5].kind, ShownMessage::Balloon);
    EXPECT_EQ(shown[5].caption, "Title");
    EXPECT_EQ(shown[5].ms, 5000);
}

TEST(UiService, HourglassScopeIsBalancedOnExceptions)
{
    ScriptedUiScope s;
    try {
        // Unwinding destroys the scope before the handler is entered, so the depth is back at 0
        // once the exception is caught.
        HourglassScope busy;
        EXPECT_EQ(s.ui.hourglassDepth(), 1);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(s.ui.hourglassDepth(), 0);
}

TEST(UiService, WorkerThreadCallsAreCarriedToTheGuiThread)
{
    ScriptedUiScope s;
    s.ui.queueAnswer(MsgAnswer::Cancel);
    std::atomic<bool> done{false};
    MsgAnswer answer = MsgAnswer::None;
    std::thread worker([&] {
        answer = messageBox(nullptr, "from worker", "W", MsgButtons::OkCancel, MsgIcon::Warning);
        // Stored after the answer, so a GUI thread that sees true can read the finished answer.
        done = true;
    });
    // The worker waits until the GUI thread's event loop has run the call.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining before the loop above would deadlock: the GUI thread would wait for the worker, and
    // the worker for the GUI thread's events.
    worker.join();
    EXPECT_EQ(answer, MsgAnswer::Cancel);
    const auto boxes = s.ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].inGuiThread);
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
}

// The real service, driven headless.
TEST(UiService, RealMessageBoxAnswersWithTheButtonPressed)
{
    // A scripted service still installed would answer by itself, and no modal box would appear for
    // the timer to find.
    ASSERT_EQ(currentUiService(), nullptr);
    QString shownText;
    QString shownTitle;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The texts are copied while the box is open, because the click below ends the modal call.
        shownText = box->text();
        shownTitle = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(messageBox(nullptr, "Weiter?", "Frage", MsgButtons::YesNoCancel, MsgIcon::Question), MsgAnswer::No);
    EXPECT_EQ(shownText, "Weiter?");
    EXPECT_EQ(shownTitle, "Frage");
}

TEST(UiService, RealInputQueryKeepsTheValueWhenCancelled)
{
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->textValue(), "5");
        dialog->reject();
    });
    QString value = "5";
    EXPECT_FALSE(inputQuery(nullptr, "Adresse", "Neue Adresse", value));
    EXPECT_EQ(value, "5");
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue("17");
        dialog->accept();
    });
    EXPECT_TRUE(inputQuery(nullptr, "Adresse", "Neue Adresse", value));
    EXPECT_EQ(value, "17");
}

TEST(UiService, RealHourglassAndBalloon)
{
    {
        HourglassScope busy;
        // Qt keeps override cursors on a stack and gives null when it is empty, so null after the
        // scope means that its push was undone.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    setHourglass(false); // one more "off" than "on" changes nothing
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QWidget field;
    field.show();
    balloonHint(&field, "Fehler", "Wert zu groß", 5000, BalloonIcon::Error);
    balloonHint(nullptr, "Fehler", "ohne Feld", 5000, BalloonIcon::Error);
}

namespace {

// Finds balloons by their form: visible labels that are windows of their own. Labels inside a
// window are not top-level, and a balloon that is hidden but not yet deleted is not counted.
QList<QLabel*> shownBalloons()
{
    QList<QLabel*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible())
            found << label;
    return found;
}

} // namespace

// A balloon outlives what hides a tool tip: focus moving and clicks elsewhere. It goes by its time,
// by a click on it, or when the next balloon replaces it.
TEST(UiService, RealBalloonStaysUntilItsTimeOrAClickOnIt)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    // Moved below the field, since both children start at the window's top left corner and would
    // overlap.
    button->move(0, 40);
    window.show();
    window.activateWindow();
    // Keyboard focus moves between widgets only in an active window, so the focus steps below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A minute is far longer than the steps below take, so a balloon that vanishes early was not
    // ended by its time.
    balloonHint(field, "Fehler", "Wert < 5", 60000, BalloonIcon::Error);
    button->setFocus();
    field->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(shownBalloons().size(), 1);
    // The less-than sign is expected escaped, so that the label's rich text shows it as a
    // character instead of reading it as markup.
    EXPECT_TRUE(shownBalloons()[0]->text().contains("Wert &lt; 5"));
    EXPECT_FALSE(QApplication::focusWidget() == shownBalloons()[0]);

    balloonHint(field, "Fehler", "zweiter", 60000, BalloonIcon::Error);
    QCoreApplication::processEvents();
    ASSERT_EQ(shownBalloons().size(), 1);
    EXPECT_TRUE(shownBalloons()[0]->text().contains("zweiter"));

    QTest::mouseClick(shownBalloons()[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownBalloons().isEmpty());

    balloonHint(field, "Fehler", "kurz", 1, BalloonIcon::Error);
    // Checked before the test runs the event loop again, so the 1 ms timer has had no chance to
    // remove the balloon.
    EXPECT_EQ(shownBalloons().size(), 1);
    // the bound only ends a wait for a balloon that never goes
    EXPECT_TRUE(QTest::qWaitFor([] { return shownBalloons().isEmpty(); }, 60000));
}

// A balloon at a control near an edge of the screen lies whole on the screen.
TEST(UiService, RealBalloonStaysOnTheScreen)
{
    QWidget window;
    window.resize(200, 60);
    auto* field = new QLineEdit(&window);
    field->resize(180, 24);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // One unbroken run of 120 characters makes the balloon wide, so at the right-hand corners it
    // has to be shifted to fit.
    const QString longText(120, QLatin1Char('x'));
    // QRect's right and bottom are the last pixels inside, hence the 1 taken off: with a right
    // edge of 1919 and a width of 200 the window starts at 1720 and covers 1720 to 1919.
    const QPoint corners[] = {area.topRight() - QPoint(window.width() - 1, 0),
                              area.bottomRight() - QPoint(window.width() - 1, window.height() - 1),
                              area.bottomLeft() - QPoint(0, window.height() - 1)};
    for (const QPoint& corner : corners) {
        window.move(corner);
        window.show();
        QCoreApplication::processEvents();
        balloonHint(field, "Fehler", longText, 60000, BalloonIcon::Error);
        QCoreApplication::processEvents();
        ASSERT_EQ(shownBalloons().size(), 1);
        const QRect balloon = shownBalloons()[0]->frameGeometry();
        EXPECT_TRUE(area.contains(balloon)) << corner.x() << "," << corner.y() << ": " << balloon.x() << ","
                                            << balloon.y() << " " << balloon.width() << "x" << balloon.height();
        // Closed by hand, as its minute would otherwise carry it into the next corner or the next
        // test.
        shownBalloons()[0]->close();
        QCoreApplication::processEvents();
    }
}
