#pragma once
// The program's settings image: Trelvan.INI beside the program. Every reader and writer of the
// settings goes through this one object (the main window's StaticIniFile refers to it), except the
// language manager, which reads its one key with a reader of its own.
//
// Sections that other subsystems own (one per serial port, one per saved instrument) are written by
// those subsystems into this image; the main window's save calls the writers registered below after
// it has written its own keys, and the whole image then reaches the disk.

#include "IniFile.h"

#include <functional>

platform::CIniFile& staticIniFile();

// Sets the file name to the program file's name with the extension ".INI" and loads it. False when
// the file is there but could not be read (it is then never overwritten).
bool openStaticIniFile();

// A writer of sections that belong to another subsystem, run by TfrmMain::saveSettings. Returns an
// id for removeSettingsWriter.
using SettingsWriter = std::function<void(platform::CIniFile&)>;
int addSettingsWriter(const SettingsWriter& writer);
void removeSettingsWriter(int id);
void runSettingsWriters(platform::CIniFile& ini);
