#pragma once
// The program as it is wired, on the simulator's line: the main window with Vireo instruments from
// the device database, restored and polled, whose hooks only the program's own wiring fills. The
// fixture's stepping clock stays: the engines' periods and the bus's fixed waits cost nothing, a
// receive's time-out is judged by what the simulator does on the line rather than by a busy
// machine's real time, and the silence between frames keeps its real time wherever the simulator
// judges it. A data-logger project for the test to fill: the tab's, or one of the test's own.

#include "ProjectFixture.h"

#include "DeviceListLine.h"

#include "MainWindow.h"
#include "TDataloggerFrame.h"
#include "WiredProgram.h"

#include <memory>

namespace loggertest {

class WiredLine : public devicelisttest::DeviceListLine
{
protected:
    WiredLine() { parts = testsupport::wireProgramAfresh(host()); }
    ~WiredLine() override { ownProject.reset(); }

    // The project of the window's data-logger tab, which the main window asks about the run and hands
    // its set-points to, set to a new project's defaults for the test.
    TDocDataLoggerProject *tabProject()
    {
        auto *frame = dynamic_cast<TDataloggerFrame *>(window->DataloggerFrame);
        EXPECT_NE(frame, nullptr) << "the wiring made no data-logger tab";
        TDocDataLoggerProject *p = frame ? frame->GetProject() : nullptr;
        if (p)
            p->ApplyDefaults();
        return p;
    }

    TProgramParts parts;
    TDocDataLoggerProject *project = nullptr; // the tab's or ownProject
    std::unique_ptr<TDocDataLoggerProject> ownProject;
};

} // namespace loggertest
