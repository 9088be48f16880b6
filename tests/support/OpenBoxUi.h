#pragma once
// Message boxes that stay open as a user's do: the box turns the GUI thread's events until the test
// says it may close (or a bound of real time has passed, so that a fault ends the test instead of
// hanging it). A test sees what goes on (or halts) while a box is open.

#include "ScriptedUi.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace testsupport {

class OpenBoxUi : public ScriptedUi
{
public:
    std::function<bool()> mayClose;
    bool closedByTest = false;
    platform::MsgAnswer messageBox(QWidget *owner, const QString &text, const QString &caption,
                                   platform::MsgButtons buttons, platform::MsgIcon icon) override
    {
        // A box of its own event loop, as a modal box has.
        QEventLoop loop;
        QElapsedTimer open;
        open.start();
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if ((mayClose && mayClose()) || open.elapsed() > 60000)
                loop.quit();
        });
        look.start(5);
        loop.exec();
        closedByTest = mayClose && mayClose();
        return ScriptedUi::messageBox(owner, text, caption, buttons, icon);
    }
};

} // namespace testsupport
