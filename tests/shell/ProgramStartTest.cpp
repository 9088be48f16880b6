// The program itself: started in a program folder of its own, it opens its window, and asked to end
// (SIGTERM) it closes the window the ordinary way and leaves its settings file beside itself.

#include "QtPrinters.h"

#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// True once the process has a handler for the signal (its SigCgt mask in /proc).
bool catchesSignal(qint64 pid, int sig)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return mask & (1ull << (sig - 1));
        }
    }
    return false;
}

} // namespace

TEST(ProgramStart, StartsAndClosesWritingItsSettingsBesideItself)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("Trelvan");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRELVAN_PROGRAM), program));
    ASSERT_TRUE(QFile::link(QStringLiteral(TRELVAN_RESOURCES_DIR), dir.filePath("Resources")));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory("/");
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted());
    // Wait until the program can take the request to end; a signal before that would kill it.
    for (int i = 0; i < 6000 && process.state() == QProcess::Running && !catchesSignal(process.processId(), SIGTERM);
         ++i)
        QThread::msleep(10);
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QString settings = dir.filePath("Trelvan.INI");
    ASSERT_TRUE(QFileInfo::exists(settings)) << "the settings file lies beside the program";
    const platform::CIniFile ini(settings);
    EXPECT_EQ(ini.readString("Programm", "Hysteresis", ""), "10");
    EXPECT_EQ(ini.readString("Programm", "interfaceIndex", ""), "-1");
    EXPECT_EQ(ini.readString("LanguageSelected", "Language", ""), "DE");
}
