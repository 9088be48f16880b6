// The main of every test program that brings none of its own: a QApplication (headless under
// QT_QPA_PLATFORM=offscreen) and the program's number start as the program makes it, then all
// tests, with the devices' thread check on: an exchange or a parameter store used from a thread that
// does not own the device ends the test program.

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
    CDeviceNew::setThreadCheck(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
