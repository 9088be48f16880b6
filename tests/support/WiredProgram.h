#pragma once
// The program put together as main does, for tests that drive the main window through the
// program's own wiring: what a test double might have left behind in the hooks is cleared first,
// so that nothing but the wiring stands behind them.

#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "MainWindowServices.h"
#include "ProgramWiring.h"
#include "deviceNew.h"

namespace testsupport {

// wireProgram after the hooks were emptied; the device container it made reports to host.
inline TProgramParts wireProgramAfresh(const TDeviceContainerHost& host)
{
    mainWindowServices() = TMainWindowServices();
    CInterfaceSettings::setChosenPortProvider(nullptr);
    CDeviceNew::setBusyStateHandler(nullptr);
    CDeviceNew::setPortFactory(nullptr);
    TProgramParts parts = wireProgram();
    parts.container->setHost(host);
    return parts;
}

} // namespace testsupport
