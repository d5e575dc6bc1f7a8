#pragma once
// Whole-file writes that never leave a file half written: the bytes go to a temporary file
// beside the target, which replaces it only once every write has gone through. A full disk
// or a file-size limit leaves the old file as it was and reports the system's own reason.
#include <QByteArray>
#include <QString>

class QIODevice;

namespace platform {

// Creates or replaces path with bytes. False with the reason in *error on failure.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

// The same with the bytes read from source, a chunk at a time, to its end; a read error
// also keeps the old file.
bool copyWholeFile(QIODevice& source, const QString& path, QString* error);

}  // namespace platform
