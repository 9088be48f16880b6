#pragma once
// Opens the main window's modal tools: each function makes its window, shows it modally and deletes
// it again, whatever ended it.

#include <QString>

class QWidget;
class TfrmMain;

// The register tool for the listed instrument of a serial number; the device grid is refreshed
// after it closed. Without such an instrument (an empty row, nothing selected) the tool does not
// open: a message says so.
void showRegisterTool(TfrmMain& window, const QString& serialNumber);
// The program settings dialog over the main window (its destructor keeps the language index).
void showProgramSettings(TfrmMain& window);
// The about box; the user closes it with its close box.
void showAboutBox(QWidget* owner);
