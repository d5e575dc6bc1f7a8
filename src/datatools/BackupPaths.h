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

}  // namespace datatools
