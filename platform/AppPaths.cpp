/*
 * Derives the program's paths from a single file path: the one set, else the running executable,
 * else a fixed name in the current directory. Nothing derived is cached, so a newly set path takes
 * effect at the next call. The mutex guards the stored path, which may be set and read from
 * different threads.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
QString g_programFile;
} // namespace

QString programFilePath()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_programFile.isEmpty())
            return g_programFile;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QDir::current().absoluteFilePath(QStringLiteral("Trelvan"));
}

void setProgramFilePath(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_programFile = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString programFolder()
{
    QString folder = QFileInfo(programFilePath()).absolutePath();
    // A root folder already ends with a slash and must not get a second one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString settingsFilePath()
{
    // Only the last suffix is dropped: a.b.exe gives a.b.INI.
    const QFileInfo info(programFilePath());
    return programFolder() + info.completeBaseName() + QStringLiteral(".INI");
}

QString resourcesFolder() { return programFolder() + QStringLiteral("Resources/"); }

} // namespace platform
