#pragma once
// Writing a whole file: the data goes to a temporary file beside the target, which replaces the old
// file only when everything was written. A failed save leaves the old file as it was.

#include <QByteArray>
#include <QString>

#include <functional>

class QSaveFile;

namespace platform {

// What the write step of a save did with the temporary file it was given.
enum class TSaveStep {
    Written, // everything was written: the file replaces the old one
    Nothing, // nothing to write: the old file stays, and the save counts as done
    Failed,  // a write fell short: the old file stays, and the save fails
};

// A save whose content write puts into the temporary file (opened unbuffered, so that a short write
// shows in write()'s count). Returns false on failure and, when error is given, a readable reason.
bool saveThrough(const QString& path, const std::function<TSaveStep(QSaveFile&)>& write, QString* error = nullptr);

// Returns false on failure and, when error is given, a readable reason.
bool saveWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace platform
