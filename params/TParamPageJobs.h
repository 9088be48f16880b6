#pragma once
// The pages' bus jobs use the one family of checked reads and writes that every page, view and
// dialog shares (TDeviceJobs.h): a page never shows a missing answer as a value ("0") nor reports a
// refused write as done, and every failure has the same kind of text.

#include "TDeviceJobs.h"

namespace parampage = devicejob;
