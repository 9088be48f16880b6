/*
 * Checks the text and the lifetime of the error window, both for forms built directly and for
 * windows raised through showCaught. A modal case first arms a callback with whenShown and then
 * throws; showCaught blocks in the window's event loop, the callback runs there, reads the form
 * and closes it, and the checks after the catch block follow. The open count belongs to the class,
 * not to one window, so a form left alive would show up in later checks.
 */
#include "CException.h"
#include "ExceptionChain.h"
#include "ExceptionsForm.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using testsupport::DocOperation;
using testsupport::ScriptedUiScope;
using testsupport::TestProgramFolder;

namespace {

// Runs `act` on the error window once it is shown modally, then closes it with `close`.
void whenShown(std::function<void(TfrmExceptionsForm*)> act)
{
    // A zero timer waits for an event loop, and here that is the loop of the modal window, so
    // whenShown must be called before the error is raised. The callback is copied into the lambda
    // because whenShown has returned by the time it runs.
    QTimer::singleShot(0, [act] {
        auto* form = qobject_cast<TfrmExceptionsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(form);
    });
}

class ErrorWindowTest : public ::testing::Test
{
protected:
    TestProgramFolder folder;
    ScriptedUiScope ui;
};

} // namespace

TEST_F(ErrorWindowTest, ShowsTheChainNewestFirst)
{
    DocOperation op;
    try {
        op.outer();
    } catch (const CExceptions& e) {
        TfrmExceptionsForm form(nullptr, e);
        EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 1);
        EXPECT_EQ(form.m_txtMessage->toPlainText(), "TDocDataLogger::Load (TDocDataLogger)");
        const QStringList lines = form.m_txtDetails->toPlainText().split('\n');
        // Three records of six lines each: heading, message, class, file, line and a rule of
        // dashes. Record n starts at index 6 * (n - 1), so the third starts at 12, its message is
        // at 13 and its line number at 16.
        ASSERT_EQ(lines.size(), 18);
        EXPECT_EQ(lines[0], "1. Exception:");
        EXPECT_EQ(lines[1], "Message: TDocDataLogger::Load");
        EXPECT_EQ(lines[2], "Class: TDocDataLogger");
        EXPECT_EQ(lines[3], "File: TDocDataLogger");
        EXPECT_EQ(lines[4], "Line: 30");
        EXPECT_EQ(lines[5], QString(24, '-'));
        EXPECT_EQ(lines[6], "2. Exception:");
        EXPECT_EQ(lines[12], "3. Exception:");
        EXPECT_EQ(lines[13], "Message: Datei fehlt");
        EXPECT_EQ(lines[16], "Line: 10");
        EXPECT_TRUE(form.m_txtDetails->isReadOnly());
        form.show();
        EXPECT_EQ(form.windowTitle(), "Trelvan Fehlermeldung");
        EXPECT_EQ(form.LabelFehlermeldung->text(), "Fehlermeldung");
        EXPECT_EQ(form.m_btnToClipboard->text(), "In die Zwischenablage");
    }
    EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 0);
}

TEST_F(ErrorWindowTest, LibraryExceptionAndNoError)
{
    TfrmExceptionsForm form(nullptr, std::runtime_error("out of memory"));
    EXPECT_EQ(form.m_txtMessage->toPlainText(), "out of memory");
    EXPECT_EQ(form.m_txtDetails->toPlainText(), "Zu diesem Fehler liegen keine weiteren Angaben vor.");
    TfrmExceptionsForm empty(nullptr);
    EXPECT_EQ(empty.m_txtMessage->toPlainText(), "Unbekannter Fehler.");
    // Two forms are alive here, yet the count is 1: it comes from the form built with the
    // runtime_error.
    EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 1) << "the window without an error is not counted";
}

TEST_F(ErrorWindowTest, SecondErrorWhileOpenIsDroppedAndNextOneShown)
{
    // No open count can be -1, so the later check also fails if the callback never ran.
    int shownWhileOpen = -1;
    int windowsSeen = 0;
    whenShown([&](TfrmExceptionsForm* form) {
        ++windowsSeen;
        EXPECT_EQ(form->m_txtMessage->toPlainText(), "first (TfrmMain)");
        // An error from a timer while the window is open: dropped without a trace.
        try {
            throw CExceptions("second", "TfrmMain", "MainWindow", 2);
        } catch (...) {
            // showCaught receives no exception object, so it has to be called inside a catch
            // block. Had it opened a second modal window, it would not return until that one was
            // closed.
            TfrmExceptionsForm::showCaught(nullptr, "TfrmMain", "MainWindow", 2);
        }
        shownWhileOpen = TfrmExceptionsForm::getOpenCount();
        form->m_btnOk->click();
    });
    try {
        throw CExceptions("first", "TfrmMain", "MainWindow", 1);
    } catch (...) {
        TfrmExceptionsForm::showCaught(nullptr, "TfrmMain", "MainWindow", 1);
    }
    EXPECT_EQ(windowsSeen, 1);
    EXPECT_EQ(shownWhileOpen, 1);
    EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 0);

    // Closed by the close box: the next error is shown again.
    whenShown([&](TfrmExceptionsForm* form) {
        ++windowsSeen;
        EXPECT_EQ(form->m_txtMessage->toPlainText(), " (unbekannter Fehler) (TfrmMain)")
            << "an unknown value: text 481";
        const QStringList details = form->m_txtDetails->toPlainText().split('\n');
        EXPECT_EQ(details.size(), 6) << "one record";
        EXPECT_TRUE(details.contains("File: MainWindow"));
        EXPECT_TRUE(details.contains("Line: 3"));
        form->close();
    });
    try {
        throw 7;
    } catch (...) {
        TfrmExceptionsForm::showCaught(nullptr, "TfrmMain", "MainWindow", 3);
    }
    EXPECT_EQ(windowsSeen, 2);
    EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 0);
}

TEST_F(ErrorWindowTest, ClipboardCopiesTheDetailsAndCloses)
{
    QString details;
    whenShown([&](TfrmExceptionsForm* form) {
        // Read before the click, because the click closes the window and the text is compared only
        // after showCaught has returned.
        details = form->m_txtDetails->toPlainText();
        form->m_btnToClipboard->click();
    });
    try {
        throw CExceptions("Port geschlossen", "CSerial", "CSerial", 77);
    } catch (...) {
        TfrmExceptionsForm::showCaught(nullptr, "TfrmMain", "MainWindow", 1);
    }
    // The class is CSerial, as thrown, and not the TfrmMain passed to showCaught: an exception
    // with its own record keeps its origin.
    EXPECT_TRUE(details.startsWith("1. Exception:\nMessage: Port geschlossen\nClass: CSerial"));
    EXPECT_EQ(QApplication::clipboard()->text(), details);
    const auto boxes = ui.ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Die Fehlerbeschreibung wurde in die Zwischenablage kopiert.");
    EXPECT_EQ(boxes[0].caption, "Hinweis");
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Information);
    EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 0);
}
