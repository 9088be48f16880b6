// The main of every test program that brings none of its own: a QApplication (headless under
// QT_QPA_PLATFORM=offscreen) and the program's number start as the program makes it, then all
// tests, with the devices' thread check on: an exchange or a parameter store used from a thread that
// does not own the device ends the test program.
// The suite runs under the C locale and under a German desktop's. The C library's locale and Qt's
// system locale follow the desktop as in the program, but the program's own decimal mark is '.'
// unless a test sets it (ScopedFormatSettings, for the cases that run under both marks): the
// desktop a test runs on never decides its verdict. app_program_start checks that the program takes
// the desktop's mark at its start.

#include "FormatSettings.h"
#include "deviceNew.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::startProgramNumbers();
    platform::setDecimalSeparator(QLatin1Char('.'));
    platform::setThousandSeparator(QLatin1Char(','));
    CDeviceNew::setThreadCheck(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
