/*
 * Builds and splits paths as text and asks Qt for the special folders. The text helpers look at
 * characters alone, so a path need not exist; existsOrDangling asks the file system. Empty means
 * no folder throughout, and child() passes it on.
 */
#include "platform/Paths.h"

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString withSlash(const QString& folder) {
  if (folder.isEmpty()) return QString();
  if (folder.endsWith(u'/') || folder.endsWith(QDir::separator())) return folder;
  return folder + u'/';
}

QString child(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return QString();
  return withSlash(folder) + name;
}

QString parentFolder(const QString& path) {
  if (path.isEmpty()) return QString();
  // Trailing slashes go first: "/a/b/" must give "/a", not "/a/b". A lone "/" survives and is its
  // own parent.
  QString p = QDir::fromNativeSeparators(path);
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  const qsizetype cut = p.lastIndexOf(u'/');
  if (cut < 0) return QString();
  // For "/a" the cut is at 0, and left(0) would give empty, which means no folder.
  if (cut == 0) return QStringLiteral("/");
  return p.left(cut);
}

QString fileName(const QString& path) {
  QString p = QDir::fromNativeSeparators(path);
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name; "/" gives empty.
  return p.mid(p.lastIndexOf(u'/') + 1);
}

bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  // A null character would end the name early in system calls that take C strings.
  return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

bool existsOrDangling(const QString& path) {
  const QFileInfo info(path);
  // exists() follows a link, so it is false when the target is gone; isSymLink() catches that
  // case.
  return info.exists() || info.isSymLink();
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

namespace {
QString standard(QStandardPaths::StandardLocation where) {
  QString p = QStandardPaths::writableLocation(where);
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}
}  // namespace

QString currentWorkingFolder() { return QDir::currentPath(); }
QString documentsFolder() { return standard(QStandardPaths::DocumentsLocation); }
QString applicationDataFolder() { return standard(QStandardPaths::GenericDataLocation); }
QString desktopFolder() { return standard(QStandardPaths::DesktopLocation); }
QString temporaryFolder() { return standard(QStandardPaths::TempLocation); }
QString applicationFolder() { return QCoreApplication::applicationDirPath(); }

}  // namespace platform
