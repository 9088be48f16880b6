// The main of every test program that brings none of its own: a QApplication (headless under
// QT_QPA_PLATFORM=offscreen), then all tests, with the devices' thread check on: an exchange or a
// parameter store used from a thread that does not own the device ends the test program.

#include "deviceNew.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CDeviceNew::setThreadCheck(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
