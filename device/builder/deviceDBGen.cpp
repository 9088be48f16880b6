// deviceDBGen <data folder> <database file> [<register file folder>]: builds the device database from
// the register tables. Register files are the program's cache of the database, one per firmware
// version; when a folder of them is given, the ones made from the old database are removed.
#include "CDeviceDBBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3 && args.size() != 4) {
        err << "usage: deviceDBGen <data folder> <database file> [<register file folder>]\n";
        return 2;
    }
    CDeviceDBBuilder builder;
    QString error;
    if (!builder.loadFolder(args.at(1), &error) || !builder.write(args.at(2), &error)) {
        err << "deviceDBGen: " << error << "\n";
        return 1;
    }
    if (args.size() == 4) {
        const QDir cache(args.at(3));
        for (const QString &name : cache.entryList({QStringLiteral("Devices*.xml")}, QDir::Files))
            QFile::remove(cache.filePath(name));
    }
    return 0;
}
