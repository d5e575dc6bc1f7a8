/*
 * Resolves paths to one canonical spelling and compares them as text. canonicalPath does the
 * resolving, and the two tests pass both sides through it before they compare. An empty path or
 * folder makes either test answer false.
 */
#include "datatools/BackupPaths.h"

#include <QDir>
#include <QFileInfo>

#include "app/Module1.h"

namespace datatools {

QString canonicalPath(const QString& path) {
  if (path.isEmpty()) return {};
  QString existing = QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
  QString rest;
  // Walk up to a folder that exists; what lies below it is appended as written.
  while (!QFileInfo::exists(existing)) {
    const qsizetype cut = existing.lastIndexOf(u'/');
    if (cut <= 0) return QDir::cleanPath(existing + rest);
    // With only /data present, /data/new/a.zip first gives rest "/a.zip", then "/new/a.zip", which
    // is put back behind the canonical /data.
    rest = existing.mid(cut) + rest;
    existing = existing.left(cut);
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

bool isSameOrInside(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  const QString p = canonicalPath(path);
  const QString f = canonicalPath(folder);
  if (p == f) return true;
  // The added slash keeps /data2 from counting as inside /data; the root already ends in one.
  return p.startsWith(f == u"/" ? f : f + u'/');
}

bool replacesDatabaseFile(const QString& path, const QString& dataFolder) {
  if (path.isEmpty() || dataFolder.isEmpty()) return false;
  const QString target = canonicalPath(path);
  const QString db = canonicalPath(QDir(QDir::fromNativeSeparators(dataFolder)).filePath(Module1::gDbFileName));
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    if (target == db + QLatin1String(suffix)) return true;
  return false;
}

}  // namespace datatools
