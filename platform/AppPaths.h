#pragma once
// Where the program lives. The program folder is the folder of the program file; the settings file
// and Resources/ lie there. Tests point the program file elsewhere (a temporary folder).

#include <QString>

namespace platform {

// The program file's full path (the executable, unless a test has set another).
QString programFilePath();
void setProgramFilePath(const QString& path); // empty restores the executable's path

// The program folder with a trailing '/'.
QString programFolder();

// The program file's path with its extension replaced by ".INI" (Trelvan.INI beside Trelvan).
QString settingsFilePath();

// <program folder>/Resources/
QString resourcesFolder();

} // namespace platform
