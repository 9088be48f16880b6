#include "SaveFile.h"

#include <QSaveFile>

namespace platform {

bool saveThrough(const QString& path, const std::function<TSaveStep(QSaveFile&)>& write, QString* error)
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
    switch (write(file)) {
    case TSaveStep::Nothing: file.cancelWriting(); return true;
    case TSaveStep::Failed:
        return fail(file.errorString().isEmpty() ? QStringLiteral("short write") : file.errorString());
    case TSaveStep::Written: break;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool saveWholeFile(const QString& path, const QByteArray& data, QString* error)
{
    return saveThrough(
        path,
        [&data](QSaveFile& file) {
            return file.write(data) == data.size() && file.flush() ? TSaveStep::Written : TSaveStep::Failed;
        },
        error);
}

} // namespace platform
