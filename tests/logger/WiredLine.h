#pragma once
// The program as it is wired, on the simulator's line: the main window with Vireo instruments from
// the device database, restored and polled, whose hooks only the program's own wiring fills; the
// engines', the bus's and the simulator's waits take their real time (a stepping clock would let an
// engine spin). A data-logger project for the test to fill: the tab's, or one of the test's own.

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
    platform::ScopedClock realClock{nullptr};
    TDocDataLoggerProject *project = nullptr; // the tab's or ownProject
    std::unique_ptr<TDocDataLoggerProject> ownProject;
};

} // namespace loggertest
