/*
 * Fixes the program's folders once, at construction: the working folder from the process's current
 * directory, the others from the settings file.
 */
#include "CGuiState.h"

#include "AppPaths.h"
#include "StaticIniFile.h"

#include <QDir>

CGuiState::CGuiState()
{
    workingFolder = QDir::currentPath();
    // The root folder "/" already ends in a slash and must not get a second one.
    if (!workingFolder.endsWith('/'))
        workingFolder += '/';

    const platform::CIniFile& ini = staticIniFile();
    const QString program = platform::programFolder();
    // A missing entry reads as empty too, through the default.
    auto folder = [&](const char* key) {
        const QString value = ini.readString(QStringLiteral("Programm"), QLatin1String(key), QString());
        return value.isEmpty() ? program : value;
    };
    programFolder = folder("Verzeichnis");
    updateFolder = folder("UpdateVerzeichnis");
    datFolder = folder("DatVerzeichnis");
    refFolder = folder("RefVerzeichnis");
    newDirectoryStructure = ini.readInteger(QStringLiteral("Init"), QStringLiteral("NewDirectoryStructure"), 0);
}

CGuiState::~CGuiState() = default;
