/*
 * Decides what the preferences window shows and proposes, apart from its controls. activatePrefs
 * refreshes the module state, gathers it into a PrefsFacts and lets prefsView turn those facts
 * into a PrefsView; lookAtFolderDatabase supplies what the shown folder's database holds. Choosing
 * another folder goes through chooseDataFolder, which inspects the database the same way, and
 * messageAfterChange then updates the text. The photo counts from that inspection drive both the
 * proposed storage mode and the note about photos that would stay unshown.
 */
#include "settings/PrefsRules.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "app/Startup.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

namespace settings {

// Partial covers both mixed cases: a data folder without a preferences file, and a preferences
// file without a data folder.
PrefsState prefsState(bool dataPathFound, bool prefsFileFound) {
  if (dataPathFound && prefsFileFound) return PrefsState::Complete;
  if (!dataPathFound && !prefsFileFound) return PrefsState::FirstRun;
  return PrefsState::Partial;
}

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Where a set-up without a data folder proposes to keep the data.
QString proposedOrSearchFolder(const PrefsFacts& f) {
  return native(f.proposedFolder.isEmpty() ? f.prefsSearchFolder : f.proposedFolder);
}

// Where no data folder is in use: the folder the preferences file names, so that a save
// never points them elsewhere unasked; without one, the proposed folder.
QString namedOrProposedFolder(const PrefsFacts& f) {
  if (f.prefsFileFound && !f.prefsDataFolder.isEmpty()) return native(f.prefsDataFolder);
  return proposedOrSearchFolder(f);
}

// The data folder while one is in use; a data folder cleared after a failed connection
// leaves the named or proposed folder to show, so the window never offers an empty path.
QString dataFolderOrProposedFolder(const PrefsFacts& f) {
  return f.dataFolder.isEmpty() ? namedOrProposedFolder(f) : native(f.dataFolder);
}

// The same folder, by its resolved path when it exists.
bool sameFolder(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  const QFileInfo fa(a), fb(b);
  // canonicalFilePath resolves symbolic links but is empty for a missing path, so a missing folder
  // is compared by its cleaned absolute path. Otherwise two different missing folders would
  // compare equal.
  const QString ca = fa.exists() ? fa.canonicalFilePath() : QDir::cleanPath(fa.absoluteFilePath());
  const QString cb = fb.exists() ? fb.canonicalFilePath() : QDir::cleanPath(fb.absoluteFilePath());
  return ca == cb;
}

bool holdsSourceTree(const QDir& dir) {
  // The .git entry is tested for existence only, since in a linked worktree it is a file and not a
  // folder. CMakeLists.txt counts only together with a src folder beside it.
  return QFileInfo::exists(dir.filePath(QStringLiteral(".git"))) ||
         (QFileInfo(dir.filePath(QStringLiteral("CMakeLists.txt"))).isFile() &&
          QFileInfo(dir.filePath(QStringLiteral("src"))).isDir());
}

}  // namespace

bool isInsideSourceTree(const QString& folder) {
  if (folder.isEmpty()) return false;
  // A build folder inside the tree counts too: the data would still land among its files.
  QDir dir(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
  // Checks the folder itself first and then each parent; cdUp fails at the root, which ends the
  // loop.
  while (true) {
    if (holdsSourceTree(dir)) return true;
    if (!dir.cdUp()) return false;
  }
}

// The working folder is proposed as it is unless it is a root, the home or documents folder, or
// inside a source tree. In those cases the proposal is a subfolder named kOwnDataFolderName, under
// documents if known and otherwise under home.
QString proposedDataFolder(const QString& workingFolder, const QString& homeFolder, const QString& documentsFolder) {
  if (workingFolder.isEmpty()) return {};
  const QString working = QDir::cleanPath(QFileInfo(workingFolder).absoluteFilePath());
  const bool amongOthers = QDir(working).isRoot() || sameFolder(working, homeFolder) ||
                           sameFolder(working, documentsFolder) || isInsideSourceTree(working);
  if (!amongOthers) return working;
  const QString base = documentsFolder.isEmpty() ? homeFolder : documentsFolder;
  // With neither a documents nor a home folder to build on, the working folder remains the
  // proposal.
  if (base.isEmpty()) return working;
  return QDir::cleanPath(QDir(base).absoluteFilePath(kOwnDataFolderName));
}

// Works in two passes: the state decides the folder, message and buttons, then the database found
// may override message, storage and PIN. The folder is settled in the first pass and does not
// depend on shownDatabase, which activatePrefs relies on.
PrefsView prefsView(const PrefsFacts& f) {
  PrefsView v;
  v.state = prefsState(f.dataPathFound, f.prefsFileFound);
  v.imagesInDatabase = f.imagesInDatabase;
  switch (v.state) {
    case PrefsState::FirstRun:
      v.dataLocation = proposedOrSearchFolder(f);
      v.message = kWelcomeMessage;
      v.cancelVisible = false;
      v.quitVisible = true;
      // A first run starts with photos stored as files, whatever the module state says;
      // activatePrefs copies this value back to that state.
      v.imagesInDatabase = false;
      break;
    case PrefsState::Partial: {
      // The data path can count as found while dataFolder is empty, so both branches can end at
      // the named or proposed folder.
      v.dataLocation = f.dataPathFound ? dataFolderOrProposedFolder(f) : namedOrProposedFolder(f);
      if (!f.dbFileExists) {
        v.message = kNoDatabaseMessage;
      } else {
        v.message = kSelectMessage + QChar(13) + QStringLiteral("gPrefsFileFound: ") +
                    (f.prefsFileFound ? QStringLiteral("True") : QStringLiteral("False")) +
                    QStringLiteral(", gPrefsFilePath: ") + f.prefsFilePath;
      }
      // A missing callback counts as a main window that is not visible. Exactly one of Cancel and
      // Quit is then offered: Cancel when there is a window to return to, Quit when there is not.
      const bool mainVisible = f.mainWindowVisible ? f.mainWindowVisible() : false;
      v.cancelVisible = mainVisible;
      v.quitVisible = !mainVisible;
      break;
    }
    case PrefsState::Complete:
      v.dataLocation = dataFolderOrProposedFolder(f);
      v.message = kSelectMessage;
      v.cancelVisible = true;
      v.quitVisible = false;
      break;
  }
  // The program's own folder is made by the save; the working folder is there already.
  v.makeFolder = !f.proposedFolder.isEmpty() && v.dataLocation == native(f.proposedFolder) &&
                 !sameFolder(f.proposedFolder, f.prefsSearchFolder);
  // Must follow the switch, which may have changed imagesInDatabase. A later proposal changes
  // storeExternally alone, so it does not reach the module state through imagesInDatabase.
  v.storeExternally = !v.imagesInDatabase;
  v.pinRequired = f.pinRequired;
  v.pin = f.pin;
  // With no data set in use the window holds nothing of the folder it shows: what that
  // folder's database holds is proposed instead, and never overwritten unasked.
  if (!f.dataPathFound) {
    // While a data folder is in use this block is skipped, and the PIN and storage mode in force
    // are shown.
    const FolderDatabase& found = f.shownDatabase;
    switch (found.state) {
      case FolderDatabase::State::Usable:
        if (v.state == PrefsState::FirstRun) {
          v.message = kFoundDatabaseMessage;
          // The storage that shows more of its photos.
          v.storeExternally = storageShowingMore(found).value_or(v.storeExternally);
        } else if (v.message == kNoDatabaseMessage) {
          v.message = kSelectMessage;  // it is there and usable after all
        }
        // Its PIN stays its own unless the user sets another; the PIN itself is not shown
        // before it was asked for.
        v.pinRequired = found.pinRequired;
        v.pin.clear();
        break;
      case FolderDatabase::State::Unusable:
        v.message = found.reason + QLatin1Char(' ') + kChooseAnotherFolder;
        break;
      case FolderDatabase::State::None:
      case FolderDatabase::State::Blank:
      case FolderDatabase::State::Busy:
        break;
    }
  }
  v.prefsLocation = f.prefsFileFound ? f.prefsFilePath : kPrefsNotFound;
  v.shownDatabase = f.shownDatabase;
  return v;
}

// True proposes files, false the database. Only photos kept in one place alone matter, as the
// others show either way: 2 in rows alone and 5 as files alone give true. A tie, including none at
// all, gives no proposal.
std::optional<bool> storageShowingMore(const FolderDatabase& db) {
  if (db.state != FolderDatabase::State::Usable || db.photosInRowsAlone == db.photoFilesAlone) return std::nullopt;
  return db.photoFilesAlone > db.photosInRowsAlone;
}

QString unshownPhotosNote(const FolderDatabase& db, bool storeExternally) {
  if (db.state != FolderDatabase::State::Usable) return {};
  // The photos at risk are those missing from the chosen storage: with files chosen, the ones
  // found in rows alone.
  const int n = storeExternally ? db.photosInRowsAlone : db.photoFilesAlone;
  if (n <= 0) return {};
  const QString photos = n == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(n);
  if (storeExternally)
    return QStringLiteral("%1 kept in the database's rows will not show while photos are stored as files.")
        .arg(photos);
  return QStringLiteral("%1 kept as files in the photos folder will not show while photos are stored in the database.")
      .arg(photos);
}

QString messageAfterChange(PrefsState state, const QString& shown, const FolderDatabase& db) {
  const bool usable = db.state == FolderDatabase::State::Usable;
  if (state == PrefsState::FirstRun) return usable ? kFoundDatabaseMessage : kWelcomeMessage;
  // The unusable-folder message begins with a varying reason, so it is recognised by its fixed
  // ending. Both messages describe the folder shown before and are replaced; any other text stays.
  if (shown == kNoDatabaseMessage || shown.endsWith(kChooseAnotherFolder)) return kSelectMessage;
  return shown;
}

// Each step needs the one before it: the file exists, it opens, the program's tables are there,
// the PIN settings can be read. The first that fails decides the state, and the photos are counted
// only for a usable database.
FolderDatabase lookAtFolderDatabase(const QString& folder) {
  using State = FolderDatabase::State;
  FolderDatabase out;
  if (!app::folderHoldsDatabase(folder)) return out;
  const QString path = QDir(folder).filePath(Module1::gDbFileName);
  platform::Database db(path);
  // Tells a database that is merely busy from one that cannot be used; only the latter makes
  // chooseDataFolder refuse the folder. Call it right after the failing step, while db still
  // reports that step's state.
  const auto failed = [&db, &out, &path](const QString& why) {
    out.state = db.isBusy() ? State::Busy : State::Unusable;
    out.reason = QStringLiteral("The database %1 cannot be opened: %2.").arg(QDir::toNativeSeparators(path), why);
    return out;
  };
  if (!db.openWithoutWaiting()) return failed(db.errorMessage());
  const std::optional<QStringList> missing = missingProgramTables(db);
  if (!missing) return failed(db.errorMessage());
  if (!missing->isEmpty()) {
    // Missing tables alone do not make a database foreign: a blank one is reported as Blank, which
    // chooseDataFolder accepts. The reason is filled in for both, but prefsView and
    // chooseDataFolder read it only for Unusable.
    const std::optional<bool> blank = isBlankDatabase(db);
    if (!blank) return failed(db.errorMessage());
    out.state = *blank ? State::Blank : State::Unusable;
    out.reason = foreignDatabaseMessage(path, *missing);
    return out;
  }
  QString pinRequired, error;
  const app::PinQueryResult pin = app::queryPinSettings(db, nullptr, &pinRequired, &error);
  if (pin == app::PinQueryResult::Busy || pin == app::PinQueryResult::Failed) return failed(error);
  out.state = State::Usable;
  // A PIN is required only when a settings row was read and holds exactly "1"; a query that ends
  // without a row means no PIN.
  out.pinRequired = pin == app::PinQueryResult::Row && pinRequired == QLatin1String("1");
  // Where each photo is kept: slots with a picture in their row, and files by the names the
  // program gives photos.
  QSet<QPair<qint64, int>> inRows;
  if (std::optional<platform::RecordSet> rs = db.select(QStringLiteral(
          "SELECT DISTINCT iAssetID, iPos FROM tblAssetImages WHERE iPos BETWEEN 1 AND 17 AND length(cImage) > 0"))) {
    for (; !rs->eof(); rs->moveNext()) {
      inRows.insert({rs->int64(QStringLiteral("iAssetID")), rs->integer(QStringLiteral("iPos"))});
    }
  }
  QSet<QPair<qint64, int>> asFiles;
  // Eighteen digits at most keep the asset number within a qint64, so toLongLong cannot overflow.
  static const QRegularExpression photoName(QStringLiteral("^([0-9]{1,18})-([0-9]{1,2})\\.jpg$"));
  for (const QString& name : QDir(photostore::photosFolder(folder)).entryList(QDir::Files)) {
    const QRegularExpressionMatch m = photoName.match(name);
    if (!m.hasMatch()) continue;
    const qint64 asset = m.captured(1).toLongLong();
    const int slot = m.captured(2).toInt();
    // The name the program writes: no leading zeros.
    if (name != photostore::photoFileName(asset, slot) || slot < 1 || slot > 17) continue;
    asFiles.insert({asset, slot});
  }
  // Set differences leave out slots present in both places. Rows {1-1, 1-2} and files {1-2, 1-3,
  // 2-1} give 1 photo in rows alone and 2 as files alone.
  out.photosInRowsAlone = static_cast<int>((inRows - asFiles).size());
  out.photoFilesAlone = static_cast<int>((asFiles - inRows).size());
  return out;
}

PrefsView activatePrefs(const std::function<bool()>& mainWindowVisible) {
  return activatePrefs(mainWindowVisible, app::prefsCandidateFolders());
}

// The database and preferences file are looked for again first, so the facts below describe the
// disk at this activation and not at an earlier one.
PrefsView activatePrefs(const std::function<bool()>& mainWindowVisible, const QStringList& candidates) {
  Module1::gDbFileExists = app::dataFolderHasDatabase();
  Module1::gPrefsFileFound = app::findPrefsFile(candidates);

  PrefsFacts f;
  f.dataPathFound = Module1::gDataPathFound;
  f.prefsFileFound = Module1::gPrefsFileFound;
  f.dbFileExists = Module1::gDbFileExists;
  f.dataFolder = Module1::gDataFolder;
  f.prefsSearchFolder = Module1::gPrefsSearchFolder;
  f.proposedFolder = proposedDataFolder(f.prefsSearchFolder, QDir::homePath(), platform::documentsFolder());
  f.prefsFilePath = Module1::gPrefsFilePath;
  if (f.prefsFileFound) {
    // gPrefsFilePath is the folder of the preferences file, so the file name is added here. If the
    // file cannot be read, prefsDataFolder stays empty and the view falls back to the proposed
    // folder.
    const std::optional<app::PrefsFileContent> named =
        app::readPrefsFile(QDir(Module1::gPrefsFilePath).filePath(Module1::gPrefsFileName));
    if (named) f.prefsDataFolder = named->dataPath;
  }
  f.imagesInDatabase = Module1::gImagesInDatabase;
  f.pinRequired = Module1::gPinRequired;
  f.pin = Module1::gPIN;
  f.mainWindowVisible = mainWindowVisible;
  {
    // The folder the view shows decides which database is looked at.
    PrefsFacts plain = f;
    plain.mainWindowVisible = [] { return false; };
    f.shownDatabase = lookAtFolderDatabase(QDir::fromNativeSeparators(prefsView(plain).dataLocation));
  }

  PrefsView v = prefsView(f);
  // Only a first run changes the value here; in the other states it is written back as it was
  // read.
  Module1::gImagesInDatabase = v.imagesInDatabase;
  return v;
}

// Accepts shorter texts and the empty one, so it checks what a PIN may contain, not that it is
// complete. The explicit range admits ASCII digits only, where QChar::isDigit would also admit
// those of other scripts.
bool isPinText(const QString& text) {
  if (text.size() > kPinLength) return false;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Drops everything but digits and stops once kPinLength of them are kept, so "1a2" becomes "12"
// and the result passes isPinText.
QString filterPinInput(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (digits.size() == kPinLength) break;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  return digits;
}

// The choice comes back with accepted false when the dialog is cancelled, the database is unusable
// or the user declines a new one. The caller must test accepted first, since database may be
// filled in even then.
FolderChoice chooseDataFolder(const QString& dataFolder) {
  FolderChoice choice;
  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select");
  request.title = QStringLiteral("Select a location");
  request.prompt = QStringLiteral("Select the folder where you want to store your data:");
  request.initialFolder = dataFolder.isEmpty() ? QDir::currentPath() : dataFolder;

  const QString chosen = platform::dialogs().chooseFolder(request);
  if (chosen.isEmpty()) return choice;

  const bool newFolder = !platform::existsOrDangling(chosen);
  const bool hasDb = app::folderHoldsDatabase(chosen);
  choice.database = lookAtFolderDatabase(chosen);
  if (choice.database.state == FolderDatabase::State::Unusable) {
    platform::dialogs().notice(choice.database.reason + QLatin1Char(' ') + kChooseAnotherFolder);
    return choice;
  }
  // The question is asked only when the folder holds no database file. A blank or busy one passes
  // without it, and createDb stays false.
  if (!hasDb) {
    if (!platform::dialogs().askYesNo(kNoDatabaseQuestion)) return choice;
    choice.createDb = true;
  }
  choice.accepted = true;
  choice.newFolder = newFolder;
  // Stored absolute, cleaned and with native separators, the form in which prefsView also shows
  // folders.
  choice.folder = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()));
  return choice;
}

// Gives one line per candidate in search order, skipping empty entries; it only tests that the
// file exists and leaves the module state alone.
QStringList prefsSearchReport(const QStringList& candidates) {
  QStringList report;
  for (const QString& folder : candidates) {
    if (folder.isEmpty()) continue;
    const bool found = QFileInfo::exists(QDir(folder).filePath(Module1::gPrefsFileName));
    report << (found ? QStringLiteral("Prefs file found in: ") : QStringLiteral("Prefs file NOT found in: ")) +
                  QDir::toNativeSeparators(folder);
  }
  return report;
}

}  // namespace settings
