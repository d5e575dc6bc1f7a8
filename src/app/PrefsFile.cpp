/*
 * Finds, reads and writes the preferences file, whose first line is the data folder and whose
 * second is the image storage mode. locatePrefsAndData searches the candidate folders at full
 * length and records the outcome in the Module1 variables; findPrefsFile only settles which folder
 * a save goes to, and writePrefsFile then saves there. Parsing and formatting are kept apart from
 * file access and must stay in step with each other.
 */
#include "app/PrefsFile.h"

#include "app/Module1.h"
#include "platform/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringConverter>

namespace app {

namespace {

// An empty folder would give a path in the root folder, so the callers rule that out first.
QString childPath(const QString& folder, const QString& name) {
  QString path = folder;
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path + name;
}

// Made absolute so that a later change of the current directory does not shift a stored folder;
// "/data/./x/" becomes "/data/x".
QString fullPath(const QString& folder) {
  return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The bundle path that the executable sits in on the desktop it was first built for.
const QString kBundleExecutable = QStringLiteral("Stowbook.app/Contents/MacOS/Stowbook");

}  // namespace

PrefsFileContent parsePrefsText(const QString& text) {
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList lines = normalised.split(QLatin1Char('\n'));
  PrefsFileContent content;
  content.dataPath = lines.value(0).trimmed();
  // Only an exact "1" counts, without trimming; a missing second line means false.
  content.imagesInDatabase = lines.size() > 1 && lines.at(1) == QLatin1String("1");
  return content;
}

QString formatPrefsText(const QString& dataPath, bool imagesInDatabase) {
  return dataPath + QLatin1Char('\n') + (imagesInDatabase ? QStringLiteral("1") : QStringLiteral("0")) +
         QLatin1Char('\n');
}

bool folderHoldsPrefsFile(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QFileInfo info(childPath(folder, Module1::gPrefsFileName));
  return info.isFile() && info.isReadable();
}

std::optional<PrefsFileContent> readPrefsFile(const QString& filePath) {
  const QFileInfo info(filePath);
  if (!info.isFile()) return std::nullopt;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // readAll does not report a failure itself, so a broken read would otherwise pass for a short or
  // empty file. A file that really is empty gives an empty data path, not nullopt.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return parsePrefsText(QString::fromUtf8(bytes));
}

bool writePrefsFileAt(const QString& folder, const QString& dataPath, bool imagesInDatabase) {
  if (folder.trimmed().isEmpty() || dataPath.trimmed().isEmpty()) return false;
  // A line end inside the path would split line 1 and be read back as another storage mode.
  if (dataPath.contains(QLatin1Char('\n')) || dataPath.contains(QLatin1Char('\r'))) return false;
  return platform::writeWholeFile(childPath(folder, Module1::gPrefsFileName),
                                  formatPrefsText(dataPath, imagesInDatabase).toUtf8(), nullptr);
}

// Tests only that the name exists in the folder; the database is not opened.
bool folderHoldsDatabase(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QFileInfo dir(folder);
  if (!dir.isDir()) return false;
  return QFileInfo::exists(childPath(folder, Module1::gDbFileName));
}

QString applicationFolderFrom(const QString& executablePath) {
  if (executablePath.isEmpty()) return {};
  const qsizetype at = executablePath.indexOf(kBundleExecutable);
  // Inside a bundle the folder that holds the bundle is wanted:
  // "/Apps/Stowbook.app/Contents/MacOS/Stowbook" gives "/Apps". Any other executable gives its own
  // folder.
  if (at >= 0) {
    QString folder = executablePath;
    folder.remove(at, kBundleExecutable.size());
    return fullPath(folder.isEmpty() ? QStringLiteral("/") : folder);
  }
  return QFileInfo(executablePath).absolutePath();
}

namespace {
std::function<QStringList()>& candidateProvider() {
  static std::function<QStringList()> provider;
  return provider;
}
}  // namespace

// An empty function brings back the built-in list.
void setPrefsCandidateProvider(std::function<QStringList()> provider) {
  candidateProvider() = std::move(provider);
}

QStringList prefsCandidateFolders() {
  if (candidateProvider()) return candidateProvider()();
  const QString executable =
      QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
  // The order is the priority, since the searches stop at the first hit. Empty or repeated folders
  // do no harm: empty ones are skipped.
  return {
      Module1::gPrefsSearchFolder,
      Module1::gDataFolder,
      QDir::currentPath(),
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
      prefsHomeFolder(),
      applicationFolderFrom(executable),
  };
}

QString prefsHomeFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

void setPrefsSearchFolder() { Module1::gPrefsSearchFolder = QDir::currentPath(); }

// The list is complete before the search starts, so it still includes the data folder that the
// search may clear.
QString locatePrefsAndData() { return locatePrefsAndData(prefsCandidateFolders()); }

QString locatePrefsAndData(const QStringList& candidates) {
  Module1::gImagesInDatabase = false;
  Module1::gPrefsFileFound = false;

  std::optional<PrefsFileContent> content;
  for (const QString& folder : candidates) {
    if (!folderHoldsPrefsFile(folder)) continue;
    content = readPrefsFile(childPath(folder, Module1::gPrefsFileName));
    if (!content) continue;  // vanished or unreadable after all: not a hit
    Module1::gPrefsFileFound = true;
    Module1::gPrefsFilePath = fullPath(folder);
    Module1::gImagesInDatabase = content->imagesInDatabase;
    break;
  }

  // No file was usable, so the data folder is dropped too; gPrefsFilePath keeps its earlier value.
  if (!content) {
    Module1::gPrefsFileFound = false;
    Module1::gImagesInDatabase = false;
    Module1::gDataPathFound = false;
    Module1::gDataFolder.clear();
    return kPrefsFileNotFound;
  }

  // The preferences file still counts as found here, with its folder and storage mode kept; only
  // the data folder is reported missing.
  if (content->dataPath.isEmpty() || !folderHoldsDatabase(content->dataPath)) {
    Module1::gDataFolder.clear();
    Module1::gDataPathFound = false;
    return kDataPathNotFound;
  }
  Module1::gDataFolder = fullPath(content->dataPath);
  Module1::gDataPathFound = true;
  return Module1::gDataFolder;
}

bool findPrefsFile() { return findPrefsFile(prefsCandidateFolders()); }

bool findPrefsFile(const QStringList& candidates) {
  // The file in use stays the one: a copy that a restore unpacked into the data folder
  // (searched before the user's application-data folder) would otherwise take the next
  // save, and the start after it would read the old file again.
  if (!Module1::gPrefsFilePath.isEmpty() && folderHoldsPrefsFile(Module1::gPrefsFilePath)) return true;
  // Only the folder is recorded; the file is not read and the found flags stay as they were.
  for (const QString& folder : candidates) {
    if (!folderHoldsPrefsFile(folder)) continue;
    Module1::gPrefsFilePath = fullPath(folder);
    return true;
  }
  return false;
}

bool dataFolderHasDatabase() { return folderHoldsDatabase(Module1::gDataFolder); }

// Needs gPrefsFilePath set by one of the searches; while it is empty, the write is refused with
// false.
bool writePrefsFile(const QString& dataPath) {
  return writePrefsFileAt(Module1::gPrefsFilePath, dataPath, Module1::gImagesInDatabase);
}

}  // namespace app
