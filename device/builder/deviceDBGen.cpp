// deviceDBGen <data folder> <database file>: builds the device database from the register tables.
#include "CDeviceDBBuilder.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: deviceDBGen <data folder> <database file>\n";
        return 2;
    }
    CDeviceDBBuilder builder;
    QString error;
    if (!builder.loadFolder(args.at(1), &error) || !builder.write(args.at(2), &error)) {
        err << "deviceDBGen: " << error << "\n";
        return 1;
    }
    return 0;
}
