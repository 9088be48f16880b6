#pragma once
// A program folder for the device tests: the built translation file, a device database (the built
// one, or one a test makes from the register tables with changes of its own) and an empty
// Resources/DevicesConfig, so that register files written by a test stay in the test's folder.

#include "CDeviceDBBuilder.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace devicetest {

inline QString dataFolder() { return QStringLiteral(TRELVAN_SOURCE_DIR "/device/data"); }
inline QString builtDatabase() { return QStringLiteral(TRELVAN_RESOURCES_DIR "/DeviceDB.sqlite"); }

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DeviceTestFolder
{
public:
    // change: edits the register tables before the database is built; none: the built database.
    explicit DeviceTestFolder(const std::function<void(CDeviceDBBuilder &)> &change = {}, bool withDatabase = true)
        : m_folder(false)
    {
        QDir().mkpath(resources() + QStringLiteral("DevicesConfig"));
        QFile::link(QStringLiteral(TRELVAN_RESOURCES_DIR "/Languages"), resources() + QStringLiteral("Languages"));
        // The windows' pictures, which the main window's tabs load when they are made.
        QFile::link(QStringLiteral(TRELVAN_RESOURCES_DIR "/Images"), resources() + QStringLiteral("Images"));
        if (!withDatabase)
            return;
        if (change) {
            CDeviceDBBuilder builder;
            QString error;
            if (!builder.loadFolder(dataFolder(), &error))
                ADD_FAILURE() << error.toStdString();
            change(builder);
            if (!builder.write(database(), &error))
                ADD_FAILURE() << error.toStdString();
        } else {
            EXPECT_TRUE(QFile::copy(builtDatabase(), database()));
        }
    }

    QString path() const { return m_folder.path(); }
    QString resources() const { return path() + QStringLiteral("Resources/"); }
    QString database() const { return resources() + QStringLiteral("DeviceDB.sqlite"); }
    QString registerFile(const QString &version) const
    {
        return resources() + QStringLiteral("DevicesConfig/Devices") + version + QStringLiteral(".xml");
    }
    QStringList registerFiles() const
    {
        return QDir(resources() + QStringLiteral("DevicesConfig")).entryList(QDir::Files | QDir::Hidden);
    }

    // Runs statements on the test's database, for cases the register tables cannot express.
    void sql(const QStringList &statements) const
    {
        const QString name = QStringLiteral("devicetest_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(database());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const QString &s : statements)
                EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    testsupport::TestProgramFolder m_folder;
};

} // namespace devicetest
