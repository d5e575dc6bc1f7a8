#pragma once
// Path comparisons for the backup and the restore, made on canonical paths so that a link,
// a "..", a trailing "/" or another spelling of the same folder cannot slip past them.
#include <QString>

namespace datatools {

// The canonical form of path; for a path that does not exist yet, the canonical form of
// its nearest existing folder followed by the rest. Empty for an empty path.
QString canonicalPath(const QString& path);

// True when path is folder itself or lies below it (both compared canonically).
bool isSameOrInside(const QString& path, const QString& folder);

// True when a file written at path would replace the database of dataFolder or one of
// SQLite's files beside it (compared canonically). False when no data folder is set.
bool replacesDatabaseFile(const QString& path, const QString& dataFolder);

// The refusal shown when a file the user chose would replace the database.
inline constexpr char16_t kReplacesDatabaseMessage[] =
    u"Sorry...that file is the database of your data location and cannot be replaced. Please choose another "
    u"name or place.";

}  // namespace datatools
