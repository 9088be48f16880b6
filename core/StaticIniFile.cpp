/*
 * Holds the one settings image of the program and a list of writers by id, which
 * runSettingsWriters calls in the order they were added, since the ids only grow.
 */
#include "StaticIniFile.h"

#include "AppPaths.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_writersMutex;
std::map<int, SettingsWriter> g_writers;
int g_nextWriter = 1;
} // namespace

platform::CIniFile& staticIniFile()
{
    static platform::CIniFile ini;
    return ini;
}

bool openStaticIniFile() { return staticIniFile().setFileName(platform::settingsFilePath()); }

int addSettingsWriter(const SettingsWriter& writer)
{
    std::lock_guard<std::mutex> lock(g_writersMutex);
    const int id = g_nextWriter++;
    g_writers[id] = writer;
    return id;
}

void removeSettingsWriter(int id)
{
    std::lock_guard<std::mutex> lock(g_writersMutex);
    g_writers.erase(id);
}

void runSettingsWriters(platform::CIniFile& ini)
{
    // Runs on a copy, so that a writer may itself add or remove writers, which needs the mutex.
    std::map<int, SettingsWriter> writers;
    {
        std::lock_guard<std::mutex> lock(g_writersMutex);
        writers = g_writers;
    }
    for (const auto& entry : writers)
        entry.second(ini);
}
