#include "SaveFile.h"

#include <QSaveFile>

namespace platform {

bool saveWholeFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        file.cancelWriting();
        return false;
    };
    // Unbuffered, so that a short write (a full disk, a size limit) shows in write()'s count; a
    // buffered write can lose the tail at commit without saying so.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (file.write(data) != data.size())
        return fail(file.errorString().isEmpty() ? QStringLiteral("short write") : file.errorString());
    if (!file.flush())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace platform
