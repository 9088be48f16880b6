#pragma once
// Writing a whole file: the data goes to a temporary file beside the target, which replaces the old
// file only when everything was written. A failed save leaves the old file as it was.

#include <QByteArray>
#include <QString>

namespace platform {

// Returns false on failure and, when error is given, a readable reason.
bool saveWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace platform
