#pragma once
// Path rules: paths are texts built from a folder with "/" appended when missing.
// An empty folder means "none": nothing is built from it, so no write can land in "/".
#include <QString>

namespace platform {

// folder with "/" appended when it does not end in one; empty stays empty.
QString withSlash(const QString& folder);
// The path of name inside folder, whether or not it exists; empty when folder is empty.
QString child(const QString& folder, const QString& name);
// The folder that holds path (no trailing slash); empty for an empty path.
QString parentFolder(const QString& path);
// The last component of path.
QString fileName(const QString& path);
// A single name that stays inside its folder: not empty, not "." or "..", no "/" or "\".
bool isPlainFileName(const QString& name);
// The path in the platform's own notation.
QString nativePath(const QString& path);
// Something is at path, a link to nothing included: a name a new file must not take.
bool existsOrDangling(const QString& path);
// The system's words for an error number (errno), for a message.
QString systemError(int code);

// Special folders, without a trailing slash.
QString currentWorkingFolder();
QString documentsFolder();
QString applicationDataFolder();
QString desktopFolder();
QString temporaryFolder();
QString applicationFolder();

}  // namespace platform
