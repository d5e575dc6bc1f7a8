#include "settings/PrefsSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <optional>

#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "legacy/Conversion.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "settings/PrefsRules.h"

namespace settings {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString absoluteFolder(const QString& path) {
  return QDir::cleanPath(QFileInfo(path.trimmed()).absoluteFilePath());
}

QString createDatabaseIn(const QString& folder) {
  return createDatabaseFile(QDir(folder).filePath(Module1::gDbFileName), schemaStatements());
}

// The preferences file as it was before the save, so a save that fails after writing it
// can put it back.
class PrefsFileBackup {
 public:
  explicit PrefsFileBackup(const QString& folder) : path_(QDir(folder).filePath(Module1::gPrefsFileName)) {
    QFile file(path_);
    existed_ = file.exists();
    if (existed_ && file.open(QIODevice::ReadOnly)) bytes_ = file.readAll();
  }
  // False when the file is not as it was before the save (and so names what the save wrote).
  bool restore() const {
    if (bytes_) return platform::writeWholeFile(path_, *bytes_, nullptr);
    if (existed_) return false;  // it could not be read: there is nothing to put back
    return !QFileInfo::exists(path_) || QFile::remove(path_);
  }
  const QString& path() const { return path_; }

 private:
  QString path_;
  bool existed_ = false;
  std::optional<QByteArray> bytes_;
};

// The folders a save made for its data folder, outermost first; removed again, while empty,
// unless the save went through.
class MadeFolders {
 public:
  // Makes folder and every missing folder above it; false when that failed.
  bool make(const QString& folder) {
    QStringList missing;
    for (QString f = folder; !f.isEmpty() && !QFileInfo::exists(f); f = platform::parentFolder(f)) {
      missing.prepend(f);
      if (QDir(f).isRoot()) break;
    }
    for (const QString& f : missing) {
      if (!QDir().mkdir(f)) return false;
      made_ << f;
    }
    return QFileInfo(folder).isDir();
  }
  void keep() { made_.clear(); }
  ~MadeFolders() {
    for (auto it = made_.crbegin(); it != made_.crend(); ++it) QDir().rmdir(*it);
  }
  MadeFolders() = default;
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

 private:
  QStringList made_;
};

PrefsSaveResult stop(PrefsSaveOutcome outcome, const QString& message = {}) {
  PrefsSaveResult r;
  r.outcome = outcome;
  r.message = message;
  return r;
}

}  // namespace

QString unshownPhotosQuestion(const QString& note) {
  return note + QStringLiteral(
                    " They stay where they are, and show again once photos are stored the other way. Save "
                    "the preferences all the same?");
}

bool folderIsWritable(const QString& folder) {
  if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) return false;
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".stowbook-write-test-XXXXXX")));
  probe.setAutoRemove(true);
  if (!probe.open()) return false;
  const bool written = probe.write("0", 1) == 1 && probe.flush();
  probe.close();
  return written;  // the destructor removes the probe
}

bool sameDataPath(const QString& a, const QString& b) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
  constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
  if (a.trimmed().isEmpty() || b.trimmed().isEmpty()) return a.trimmed().isEmpty() && b.trimmed().isEmpty();
  const QFileInfo fa(a.trimmed()), fb(b.trimmed());
  if (fa.exists() && fb.exists())
    return QString::compare(fa.canonicalFilePath(), fb.canonicalFilePath(), cs) == 0;
  return QString::compare(absoluteFolder(a), absoluteFolder(b), cs) == 0;
}

PrefsSaveResult savePreferences(const PrefsSaveRequest& request, const PrefsSaveHooks& hooks) {
  const auto prefsHome = hooks.prefsHome ? hooks.prefsHome : [] { return app::prefsHomeFolder(); };
  const auto writable = hooks.folderWritable ? hooks.folderWritable : folderIsWritable;
  const auto createDb = hooks.createDatabase ? hooks.createDatabase : createDatabaseIn;
  const auto writePrefs = hooks.writePrefsFile ? hooks.writePrefsFile : app::writePrefsFileAt;
  const auto findPrefs = hooks.findPrefsFile ? hooks.findPrefsFile : [] { return app::findPrefsFile(); };

  // The PIN: digits only, at most four, and all four when one is required.
  const QString pin = request.pinText.trimmed();
  const auto pinRefusal = [&]() -> std::optional<PrefsSaveResult> {
    if (!isPinText(pin)) return stop(PrefsSaveOutcome::PinRefused, kPinInvalidMessage);
    if (request.pinRequired && pin.size() < kPinLength) return stop(PrefsSaveOutcome::PinRefused, kPinRefusedMessage);
    return std::nullopt;
  };
  // The window's PIN belongs to the data set in use. A folder whose database already exists
  // keeps its own protection unless the user set another here: after a switch to it, and at
  // a set-up with no data set in use (a lost preferences file over a found database), where
  // the window never held that database's PIN. Its PIN controls are then not read.
  const bool mayKeepFolderPin =
      !request.pinTouched &&
      (!Module1::gDataPathFound || !sameDataPath(request.origDataPath, request.newDataPath)) &&
      !request.newDataPath.trimmed().isEmpty() && app::folderHoldsDatabase(absoluteFolder(request.newDataPath));
  if (!mayKeepFolderPin) {
    if (std::optional<PrefsSaveResult> refused = pinRefusal()) return *refused;
  }

  const bool imagesInDatabase = !request.storeExternally;
  const bool somethingChanged = !sameDataPath(request.origDataPath, request.newDataPath) ||
                                !Module1::gDataPathFound || imagesInDatabase != Module1::gImagesInDatabase ||
                                request.pinRequired != Module1::gPinRequired || pin != Module1::gPIN;
  if (!somethingChanged) return stop(PrefsSaveOutcome::NothingToSave);

  // The folder must exist (or be one the user asked to have made) and take a new file; the
  // test leaves nothing behind.
  if (request.newDataPath.trimmed().isEmpty()) return stop(PrefsSaveOutcome::LocationRefused, kReadOnlyMessage);
  const QString folder = absoluteFolder(request.newDataPath);
  MadeFolders madeFolders;
  if (request.makeFolder && !platform::existsOrDangling(folder) && !madeFolders.make(folder))
    return stop(PrefsSaveOutcome::LocationRefused, kReadOnlyMessage);
  if (!QFileInfo(folder).isDir() || !writable(folder)) return stop(PrefsSaveOutcome::LocationRefused, kReadOnlyMessage);

  PrefsSaveResult result;
  const QString dbPath = QDir(folder).filePath(Module1::gDbFileName);
  // The folder's database must be one of ours. Checked by reading alone, before anything
  // is asked or written: a refused folder leaves its file and the main window as they were.
  const auto unusableDatabase = [&dbPath](platform::Database& db) -> std::optional<QString> {
    const ProgramDatabaseCheck check = openProgramDatabase(db, dbPath);
    if (!check.usable()) return check.message;
    return std::nullopt;
  };
  // One connection for the whole save: checked here when the file exists, after creation
  // otherwise.
  platform::Database db(dbPath);
  bool dbExisted = QFileInfo::exists(dbPath);
  if (dbExisted) {
    const ProgramDatabaseCheck check = openProgramDatabase(db, dbPath);
    if (check.kind == ProgramDatabaseCheck::Kind::Blank) {
      // No table, view, index or trigger of anyone's (a creation killed before its commit):
      // nothing to lose, so it is made the new database below.
      db.close();
      dbExisted = false;
    } else if (!check.usable()) {
      // The user's file stays as it is; a save here can only refuse again.
      const bool passing = check.kind == ProgramDatabaseCheck::Kind::ConnectFailed && db.isBusy();
      QString why = check.message;
      if (!passing) why += (why.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + kChooseAnotherFolder;
      return stop(PrefsSaveOutcome::DatabaseFailed, why);
    }
  }
  if (mayKeepFolderPin && !dbExisted) {
    if (std::optional<PrefsSaveResult> refused = pinRefusal()) return *refused;
  }

  // The two storage modes keep their photos apart: the user is told, once, before the save
  // hides photos of the folder, with their number where the window counted them, else before
  // a switch of the mode in use hides every photo stored the other way.
  QString storageQuestion;
  if (!request.unshownPhotos.isEmpty())
    storageQuestion = unshownPhotosQuestion(request.unshownPhotos);
  else if (Module1::gDataPathFound && imagesInDatabase != Module1::gImagesInDatabase)
    storageQuestion = kStorageSwitchWarning;
  if (!storageQuestion.isEmpty()) {
    const bool go = hooks.confirmStorageSwitch ? hooks.confirmStorageSwitch(storageQuestion)
                                               : platform::dialogs().askOkCancel(storageQuestion);
    if (!go) return stop(PrefsSaveOutcome::StorageKept);
  }

  // Every save that goes through reloads the main window on the folder, dropping what it
  // shows: its unsaved edits are settled first, against the database they belong to.
  if (!Module1::gDataFolder.isEmpty() && hooks.settleEdits && !hooks.settleEdits())
    return stop(PrefsSaveOutcome::Cancelled);

  if (!dbExisted) {
    const QString created = createDb(folder);
    if (created != QLatin1String("OK"))
      return stop(PrefsSaveOutcome::DatabaseFailed,
                  QStringLiteral("No database could be created in %1. %2").arg(native(folder), created));
    Module1::gDbCreated = true;
    result.databaseCreated = true;
    const std::optional<QString> unusable = QFileInfo::exists(dbPath)
                                                ? unusableDatabase(db)
                                                : std::optional<QString>(QStringLiteral("Database does not exist at: ") + native(dbPath));
    if (unusable) {
      PrefsSaveResult r = stop(PrefsSaveOutcome::DatabaseFailed, *unusable);
      r.databaseCreated = true;
      return r;
    }
  }

  // tblPrefs keeps one row: every row there is takes the settings, or one is added. The PIN
  // the window shows belongs to the data set in use; another data set that already has a
  // database keeps its own protection unless the user set one here for it.
  const auto tableFailed = [&db] { return stop(PrefsSaveOutcome::PrefsTableFailed, kSorryPrefix + db.errorMessage()); };
  const bool keepFolderPin = dbExisted && mayKeepFolderPin;
  platform::Transaction tx(db);
  if (!tx.ok()) return tableFailed();
  const std::optional<platform::RecordSet> rows = db.select(QStringLiteral("SELECT cPIN, iPinReq FROM tblPrefs"));
  if (!rows) return tableFailed();
  QString newPin = pin;
  bool newPinRequired = request.pinRequired;
  if (keepFolderPin) {
    // As start-up reads it: the first row decides, an empty table asks for none.
    newPin = rows->eof() ? QString() : rows->text(QStringLiteral("cPIN"));
    newPinRequired = !rows->eof() && rows->text(QStringLiteral("iPinReq")) == QLatin1String("1");
  } else {
    const int required = request.pinRequired ? 1 : 0;
    const bool stored =
        rows->rowCount() > 0
            ? db.execute(QStringLiteral("UPDATE tblPrefs SET cPIN=?1, iPinReq=?2"), {pin, required})
            : db.insertRecord(QStringLiteral("tblPrefs"), {{QStringLiteral("iPinReq"), required},
                                                            {QStringLiteral("cPIN"), pin}});
    if (!stored) return tableFailed();
  }

  // The preferences file stays where it was last found, so a set-up kept beside its own
  // working folder goes on working. With none found in this run it goes to the user's
  // application-data folder, which every start searches wherever it was started from (the
  // working folder changes with the launcher); the data folder is the last resort.
  QString prefsFolder = Module1::gPrefsFilePath;
  if (prefsFolder.isEmpty()) {
    const QString home = prefsHome();
    const bool homeReady = !home.trimmed().isEmpty() && QDir().mkpath(home) && writable(home);
    prefsFolder = homeReady ? native(absoluteFolder(home)) : native(folder);
  }
  const PrefsFileBackup backup(prefsFolder);
  if (!writePrefs(prefsFolder, native(folder), imagesInDatabase)) {
    tx.rollback();
    return stop(PrefsSaveOutcome::PrefsFileFailed,
                kSorryPrefix + QStringLiteral("the preferences file could not be written in ") + prefsFolder);
  }
  if (!tx.commit()) {
    QString message = kSorryPrefix + db.errorMessage();
    tx.rollback();
    if (!backup.restore())
      message += QStringLiteral("\n\nThe preferences file %1 could not be put back as it was: it now names %2.")
                     .arg(QDir::toNativeSeparators(backup.path()), native(folder));
    return stop(PrefsSaveOutcome::PrefsTableFailed, message);
  }
  db.close();
  madeFolders.keep();

  Module1::gDataFolder = folder;
  Module1::gImagesInDatabase = imagesInDatabase;
  Module1::gPinRequired = newPinRequired;
  Module1::gPIN = newPin;
  Module1::gDataPathFound = true;
  Module1::gPrefsFilePath = prefsFolder;
  Module1::gDbFileExists = app::dataFolderHasDatabase();
  Module1::gPrefsFileFound = findPrefs();
  // Photos a conversion cut short after its commit left waiting in the folder now in use are
  // put in place before the main window lists its assets.
  legacy::finishConversionPhotos(folder);

  result.outcome = PrefsSaveOutcome::Saved;
  result.prefsFileFolder = prefsFolder;
  return result;
}

}  // namespace settings
