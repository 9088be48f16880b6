#pragma once
// Firmware versions compared numerically part by part ("4.10.00" is newer than "4.3.06"), by the one
// version type the whole program compares with.

#include "TFirmwareVersion.h"

// <0, 0 or >0 as a is older than, the same as or newer than b.
inline int compareFirmwareVersions(const QString &a, const QString &b) { return compareFirmware(a, b); }
