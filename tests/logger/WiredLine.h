#pragma once
// The program as it is wired, on the simulator's line: the main window with Vireo instruments from
// the device database, restored and polled, whose hooks only the program's own wiring fills; the
// engines', the bus's and the simulator's waits take their real time (a stepping clock would let an
// engine spin). A data-logger project for the test to fill.

#include "ProjectFixture.h"

#include "DeviceListLine.h"

#include "CInterfaceSettings.h"
#include "MainWindowServices.h"
#include "ProgramWiring.h"

#include <QFile>

#include <memory>

namespace loggertest {

class WiredLine : public devicelisttest::DeviceListLine
{
protected:
    WiredLine()
    {
        mainWindowServices() = TMainWindowServices();
        CInterfaceSettings::setChosenPortProvider(nullptr);
        CDeviceNew::setBusyStateHandler(nullptr);
        CDeviceNew::setPortFactory(nullptr);
        parts = wireProgram();
        parts.container->setHost(host());
        // the pictures of the views' buttons
        QFile::link(QStringLiteral(TRELVAN_RESOURCES_DIR "/Images"), folder.resources() + QStringLiteral("Images"));
    }
    ~WiredLine() override { project.reset(); }

    TProgramParts parts;
    platform::ScopedClock realClock{nullptr};
    std::unique_ptr<TDocDataLoggerProject> project;
};

} // namespace loggertest
