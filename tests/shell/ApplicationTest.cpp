// The application object: an error that an event handler lets through reaches the installed error
// handler (or the standard error box) instead of unwinding into the event loop.

#include "ScriptedUi.h"

#include "CException.h"
#include "FormatSettings.h"
#include "TApplication.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class TThrowingWidget : public QWidget
{
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw CExceptions("handler failed", "TThrowingWidget", "test", 1);
        return QWidget::event(e);
    }
};

} // namespace

TEST(Application, ErrorOfAnEventHandlerGoesToTheErrorHandler)
{
    QObject* seenSender = nullptr;
    QString seenMessage;
    const auto previous = TApplication::setExceptionHandler([&](QObject* sender, std::exception_ptr error) {
        seenSender = sender;
        try {
            std::rethrow_exception(error);
        } catch (const CExceptions& e) {
            seenMessage = e.first().getMessage();
        }
    });
    TThrowingWidget widget;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&widget, &event));
    EXPECT_EQ(seenSender, &widget);
    EXPECT_EQ(seenMessage, "handler failed");

    // A posted event that throws does not stop the event loop either.
    seenSender = nullptr;
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(seenSender, &widget);

    TApplication::setExceptionHandler(previous);
}

TEST(Application, WithoutHandlerTheStandardErrorBoxShowsTheMessage)
{
    testsupport::ScriptedUiScope scripted;
    const auto previous = TApplication::setExceptionHandler({});
    TThrowingWidget widget;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&widget, &event);
    ASSERT_EQ(scripted.ui.messageBoxes().size(), 1);
    EXPECT_EQ(scripted.ui.messageBoxes()[0].text, "handler failed");
    EXPECT_EQ(scripted.ui.messageBoxes()[0].icon, platform::MsgIcon::Error);

    // A handler that fails itself falls back to the standard box.
    TApplication::setExceptionHandler([](QObject*, std::exception_ptr) { throw std::runtime_error("handler broke"); });
    QCoreApplication::sendEvent(&widget, &event);
    ASSERT_EQ(scripted.ui.messageBoxes().size(), 2);
    EXPECT_EQ(scripted.ui.messageBoxes()[1].text, "handler broke");
    TApplication::setExceptionHandler(previous);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    platform::startProgramNumbers();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
