#pragma once
// The frame of a device test that makes devices: a program folder with the device database, a
// settings file of its own for the port sections, a clock that steps on every sleep, and the project
// manager (whose GUI state a register map load sets) forgotten afterwards.

#include "CInterfaceSettings.h"
#include "Clock.h"
#include "DeviceTestFolder.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"

#include <gtest/gtest.h>

namespace devicetest {

class DeviceFolderFixture : public ::testing::Test
{
protected:
    DeviceFolderFixture() { ini.setFileName(folder.path() + QStringLiteral("Trelvan.INI")); }
    ~DeviceFolderFixture() override
    {
        ini.setFileName(QString());
        SProjectManager::destroyInstance();
    }

    DeviceTestFolder folder;
    // The values these tests give and compare are written with the point, whatever the desktop's
    // language; a test of the comma sets it itself.
    platform::ScopedFormatSettings format{QChar('.'), QChar(',')};
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    platform::CIniFile& ini = staticIniFile();
};

} // namespace devicetest
