#pragma once
// A program folder of its own for a test: a temporary folder holding a link to the built Resources/
// and standing in for the folder of the program file, so that the settings file (Trelvan.INI) and
// everything the program writes beside itself land there. The language manager is forgotten on
// entry and exit, so that it reads this folder's settings.

#include <QString>
#include <QTemporaryDir>

#include "QtPrinters.h"

namespace testsupport {

class TestProgramFolder
{
public:
    // withResources: link the built Resources/ into the folder (else the folder has none).
    explicit TestProgramFolder(bool withResources = true);
    ~TestProgramFolder();
    TestProgramFolder(const TestProgramFolder&) = delete;
    TestProgramFolder& operator=(const TestProgramFolder&) = delete;

    QString path() const;                          // with a trailing '/'
    QString file(const QString& name) const;       // path() + name
    QString settingsFile() const;                  // path() + "Trelvan.INI"
    void writeSettings(const QString& text) const; // Latin-1, line ends as given
    QString readSettings() const;

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
