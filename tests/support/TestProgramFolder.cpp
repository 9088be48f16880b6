#include "TestProgramFolder.h"

#include "AppPaths.h"
#include "SLanguageManager.h"

#include <QFile>

namespace testsupport {

TestProgramFolder::TestProgramFolder(bool withResources)
{
    if (withResources)
        QFile::link(QStringLiteral(TRELVAN_RESOURCES_DIR), path() + QStringLiteral("Resources"));
    platform::setProgramFilePath(path() + QStringLiteral("Trelvan"));
    SLanguageManager::destroyInstance();
}

TestProgramFolder::~TestProgramFolder()
{
    SLanguageManager::destroyInstance();
    platform::setProgramFilePath(QString());
}

QString TestProgramFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

QString TestProgramFolder::file(const QString& name) const { return path() + name; }

QString TestProgramFolder::settingsFile() const { return file(QStringLiteral("Trelvan.INI")); }

void TestProgramFolder::writeSettings(const QString& text) const
{
    QFile f(settingsFile());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toLatin1());
}

QString TestProgramFolder::readSettings() const
{
    QFile f(settingsFile());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

} // namespace testsupport
