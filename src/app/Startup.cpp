#include "app/Startup.h"

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Program.h"
#include "app/Schema.h"
#include "datatools/RestoreArchive.h"
#include "legacy/Conversion.h"
#include "mainwindow/AssetDef.h"
#include "photostore/PhotoSaveJournal.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace app {

QString databaseInUseMessage(const QString& dbFilePath, LockedAt at) {
  const QString what = at == LockedAt::Reading
                           ? QStringLiteral("Stowbook cannot read the database %1: ")
                           : QStringLiteral("Stowbook cannot give the database %1 the one-time update this version "
                                            "makes before it opens it: ");
  return what.arg(QDir::toNativeSeparators(dbFilePath)) + platform::Database::lockedText() +
         QStringLiteral(" Choose Retry then, or Quit.");
}

QString blankDatabaseTakenMessage(const QString& dbFilePath) {
  return QStringLiteral(
             "The database file %1 held no tables and no data. Stowbook has made it a new, empty "
             "database.")
      .arg(QDir::toNativeSeparators(dbFilePath));
}

StartupOutcome decideStartup(const StartupFacts& facts) {
  StartupOutcome out;
  if (!facts.dataFolderKnown) {
    out.next = NextWindow::Prefs;
    return out;
  }
  // A locked database is the user's database all the same: nothing is given up, no PIN is
  // skipped and no window opens on it until it can be read.
  if (facts.db == DbOpenResult::Busy || (facts.db == DbOpenResult::Opened && facts.pinQuery == PinQueryResult::Busy)) {
    out.next = NextWindow::None;
    out.askRetry = true;
    out.message = databaseInUseMessage(facts.dbFilePath);
    return out;
  }
  switch (facts.db) {
    case DbOpenResult::Missing:
      out.next = NextWindow::Prefs;
      out.clearDataFolder = true;
      out.message = QStringLiteral("Database does not exist at: ") + facts.dbFilePath;
      return out;
    case DbOpenResult::ConnectFailed:
      out.next = NextWindow::Prefs;
      out.clearDataFolder = true;
      out.message = QStringLiteral("Connection error: ") + facts.dbError;
      return out;
    case DbOpenResult::NotOurs:
      out.next = NextWindow::Prefs;
      out.clearDataFolder = true;
      out.message = facts.dbError;
      return out;
    case DbOpenResult::Busy:
    case DbOpenResult::Opened:
      break;
  }
  switch (facts.pinQuery) {
    case PinQueryResult::NoTable:
    case PinQueryResult::NoRow:
      out.next = NextWindow::AssetDef;
      if (facts.dbMadeFromBlank) out.message = blankDatabaseTakenMessage(facts.dbFilePath);
      return out;
    case PinQueryResult::Busy:
    case PinQueryResult::Failed:
      // A damaged database must not let anyone past the PIN.
      out.next = NextWindow::Prefs;
      out.clearDataFolder = true;
      out.message = QStringLiteral("DB Error: ") + facts.pinError;
      return out;
    case PinQueryResult::Row:
      out.pin = facts.pin;
      out.pinRequired = facts.pinRequired == QLatin1String("1");
      out.next = out.pinRequired ? NextWindow::Home : NextWindow::AssetDef;
      return out;
  }
  return out;
}

DbOpenResult openDataDatabase(platform::Database& db, QString* message, bool* madeFromBlank) {
  if (madeFromBlank) *madeFromBlank = false;
  const QString path = Module1::dbFilePath();
  db.close();
  db.setFilePath(path);
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    Module1::gDbFileExists = false;
    if (message) *message = QStringLiteral("Database does not exist at: ") + path;
    return DbOpenResult::Missing;
  }
  Module1::gDbFileExists = true;
  const ProgramDatabaseCheck check = openProgramDatabaseTakingBlank(db, path, madeFromBlank);
  if (!check.usable()) {
    if (message) *message = check.message;
    db.close();  // keeps the error for isBusy()
    if (check.kind == ProgramDatabaseCheck::Kind::NotOurs || check.kind == ProgramDatabaseCheck::Kind::Blank)
      return DbOpenResult::NotOurs;
    return db.isBusy() ? DbOpenResult::Busy : DbOpenResult::ConnectFailed;
  }
  return DbOpenResult::Opened;
}

PinQueryResult queryPinSettings(platform::Database& db, QString* pin, QString* pinRequired,
                                QString* error) {
  // SQLite resolves "tblPrefs" without regard to case, and to a view as well as a table.
  auto tables = db.select(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                     "AND name = ? COLLATE NOCASE"),
      {QStringLiteral("tblPrefs")});
  if (!tables) {
    if (error) *error = db.errorMessage();
    return db.isBusy() ? PinQueryResult::Busy : PinQueryResult::Failed;
  }
  if (tables->eof()) return PinQueryResult::NoTable;

  auto rs = db.select(QStringLiteral("SELECT cPin, iPinReq FROM tblPrefs"));
  if (!rs) {
    if (error) *error = db.errorMessage();
    return db.isBusy() ? PinQueryResult::Busy : PinQueryResult::Failed;
  }
  if (rs->eof()) return PinQueryResult::NoRow;
  if (pin) *pin = rs->text(QStringLiteral("cPIN"));
  if (pinRequired) *pinRequired = rs->text(QStringLiteral("iPinReq"));
  return PinQueryResult::Row;
}

void prepareStartupAhead() {
  // The search sets these; the decision at the timer's tick sets them again itself.
  const QString dataFolder = Module1::gDataFolder, prefsFilePath = Module1::gPrefsFilePath;
  const bool prefsFound = Module1::gPrefsFileFound, dataFound = Module1::gDataPathFound,
             imagesInDatabase = Module1::gImagesInDatabase;
  locatePrefsAndData(prefsCandidateFolders());
  const QString found = Module1::gDataFolder;
  Module1::gDataFolder = dataFolder;
  Module1::gPrefsFilePath = prefsFilePath;
  Module1::gPrefsFileFound = prefsFound;
  Module1::gDataPathFound = dataFound;
  Module1::gImagesInDatabase = imagesInDatabase;
  if (!found.isEmpty()) prepareAssetListAhead(found);
}

NextWindow runStartupDecision(platform::Database& db) {
  return runStartupDecision(db, prefsCandidateFolders());
}

namespace {

// One pass of the decision: the search, the open and the PIN read, with their effects on
// the module state.
StartupFacts gatherStartupFacts(platform::Database& db, const QStringList& candidates) {
  Module1::gPrefsFileFound = false;
  // An earlier version's restore cut short may have left the backup's preferences file where
  // the search looks first.
  datatools::setAsideRestoredPrefs(candidates);
  const QString result = locatePrefsAndData(candidates);
  if (result == kDataPathNotFound)
    Module1::gDataPathFound = false;
  else if (result == kPrefsFileNotFound)
    Module1::gPrefsFileFound = false;
  // The storage mode just read from line 2 stays in force.
  Module1::gPinRequired = false;
  Module1::gPIN.clear();

  StartupFacts facts;
  facts.dataFolderKnown = !Module1::gDataFolder.isEmpty();
  if (facts.dataFolderKnown) {
    facts.dbFilePath = Module1::dbFilePath();
    QString message;
    facts.db = openDataDatabase(db, &message, &facts.dbMadeFromBlank);
    if (facts.db == DbOpenResult::ConnectFailed) facts.dbError = db.errorMessage();
    if (facts.db == DbOpenResult::NotOurs) facts.dbError = message;
    if (facts.db == DbOpenResult::Opened)
      facts.pinQuery = queryPinSettings(db, &facts.pin, &facts.pinRequired, &facts.pinError);
  }
  return facts;
}

}  // namespace

NextWindow runStartupDecision(platform::Database& db, const QStringList& candidates) {
  StartupFacts facts = gatherStartupFacts(db, candidates);
  StartupOutcome out = decideStartup(facts);
  while (out.askRetry) {
    // Nothing of the locked file is held while the user decides.
    db.close();
    if (!platform::dialogs().askRetryQuit(out.message)) {
      quitProgram();
      return NextWindow::None;
    }
    facts = gatherStartupFacts(db, candidates);
    out = decideStartup(facts);
  }

  Module1::gPIN = out.pin;
  Module1::gPinRequired = out.pinRequired;
  // Photos a conversion cut short after its commit left waiting are put in place before the
  // list shows their assets.
  if (facts.db == DbOpenResult::Opened && !out.clearDataFolder) {
    legacy::finishConversionPhotos(Module1::gDataFolder);
    // A restore into this folder cut short after the preferences named it left its journal.
    datatools::settleRestoreLeftovers(Module1::gDataFolder);
    // A photo save killed before its asset committed left its journal: the user's files it
    // set aside from the photo names come back, and those that cannot are named, as is every
    // journal that cannot be settled.
    photostore::settleCutShortPhotoSaves(
        Module1::gDataFolder, db, [](const QString& note) { platform::dialogs().notice(note); },
        photostore::SettleAt::Start);
  }
  if (out.clearDataFolder) {
    Module1::forgetDataFolder();
    Module1::gDataPathFound = false;
    db.close();
  }
  if (!out.message.isEmpty()) platform::dialogs().notice(out.message);
  return out.next;
}

}  // namespace app
