#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "app/Startup.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "app/DataFolderLoss.h"
#include "support/LockOnStatement.h"
#include "StartFolders.h"

namespace {

using app::DbOpenResult;
using app::NextWindow;
using app::PinQueryResult;

TEST(StartupDecision, EveryOutcome) {
  struct Case {
    const char* what;
    app::StartupFacts facts;
    NextWindow next;
    const char* message;
    bool clear;
    const char* pin;
    bool pinRequired;
    bool askRetry = false;
  };
  auto facts = [](bool known, DbOpenResult db, PinQueryResult q, QString pin = {}, QString req = {}) {
    app::StartupFacts f;
    f.dataFolderKnown = known;
    f.db = db;
    f.dbFilePath = QStringLiteral("/d/stowbook.sqlite");
    f.dbError = QStringLiteral("file is not a database");
    f.pinQuery = q;
    f.pin = pin;
    f.pinRequired = req;
    f.pinError = QStringLiteral("database is locked");
    return f;
  };
  const Case cases[] = {
      {"no data folder", facts(false, DbOpenResult::Opened, PinQueryResult::Row, "1", "1"),
       NextWindow::Prefs, "", false, "", false},
      {"database vanished", facts(true, DbOpenResult::Missing, PinQueryResult::NoTable),
       NextWindow::Prefs, "Database does not exist at: /d/stowbook.sqlite", true, "", false},
      {"connection fails", facts(true, DbOpenResult::ConnectFailed, PinQueryResult::NoTable),
       NextWindow::Prefs, "Connection error: file is not a database", true, "", false},
      {"not the program's database", facts(true, DbOpenResult::NotOurs, PinQueryResult::NoTable),
       NextWindow::Prefs, "file is not a database", true, "", false},  // the message comes whole
      {"no tblPrefs", facts(true, DbOpenResult::Opened, PinQueryResult::NoTable),
       NextWindow::AssetDef, "", false, "", false},
      {"empty tblPrefs", facts(true, DbOpenResult::Opened, PinQueryResult::NoRow),
       NextWindow::AssetDef, "", false, "", false},
      {"PIN required", facts(true, DbOpenResult::Opened, PinQueryResult::Row, "1234", "1"),
       NextWindow::Home, "", false, "1234", true},
      {"PIN required but empty", facts(true, DbOpenResult::Opened, PinQueryResult::Row, "", "1"),
       NextWindow::Home, "", false, "", true},
      {"PIN not required", facts(true, DbOpenResult::Opened, PinQueryResult::Row, "1234", "0"),
       NextWindow::AssetDef, "", false, "1234", false},
      {"iPinReq NULL", facts(true, DbOpenResult::Opened, PinQueryResult::Row, "1234", ""),
       NextWindow::AssetDef, "", false, "1234", false},
      {"iPinReq other", facts(true, DbOpenResult::Opened, PinQueryResult::Row, "1234", "yes"),
       NextWindow::AssetDef, "", false, "1234", false},
      {"PIN query fails", facts(true, DbOpenResult::Opened, PinQueryResult::Failed),
       NextWindow::Prefs, "DB Error: database is locked", true, "", false},
      // Another program's lock: the user's database all the same. Nothing is given up and
      // no window opens on it, the PIN window least of all.
      {"database locked", facts(true, DbOpenResult::Busy, PinQueryResult::Row, "1234", "1"),
       NextWindow::None, "/d/stowbook.sqlite", false, "", false, true},
      {"locked before the PIN was read", facts(true, DbOpenResult::Opened, PinQueryResult::Busy, "1234", "1"),
       NextWindow::None, "/d/stowbook.sqlite", false, "", false, true},
      {"no data folder, whatever the lock", facts(false, DbOpenResult::Busy, PinQueryResult::Busy),
       NextWindow::Prefs, "", false, "", false},
  };
  for (const Case& c : cases) {
    const app::StartupOutcome out = app::decideStartup(c.facts);
    EXPECT_EQ(out.next, c.next) << c.what;
    EXPECT_EQ(out.askRetry, c.askRetry) << c.what;
    if (c.askRetry) {
      EXPECT_TRUE(out.message.contains(QString::fromUtf8(c.message))) << c.what << ": " << out.message.toStdString();
      EXPECT_TRUE(out.message.contains("another program holds the database locked")) << c.what;
    } else {
      EXPECT_EQ(out.message, QString::fromUtf8(c.message)) << c.what;
    }
    EXPECT_EQ(out.clearDataFolder, c.clear) << c.what;
    EXPECT_EQ(out.pin, QString::fromUtf8(c.pin)) << c.what;
    EXPECT_EQ(out.pinRequired, c.pinRequired) << c.what;
  }
}

// The whole decision on real files: a preferences file in one candidate folder naming a
// data folder whose database the test shapes.
class StartupRunTest : public ::testing::Test, protected StartFolders {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_NO_FATAL_FAILURE(makeStartFolders());
  }
  void TearDown() override { Module1::initModule(); }

  void writePrefs(const QByteArray& line2 = "0") {
    QFile f(prefsDir + "/stowbook.pref");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dataDir.toUtf8() + "\n" + line2 + "\n");
  }
  void makeDatabase(const QStringList& statements) {
    platform::Database db(dataDir + "/stowbook.sqlite");
    ASSERT_TRUE(db.create()) << db.errorMessage().toStdString();
    for (const QString& sql : statements) ASSERT_TRUE(db.execute(sql)) << sql.toStdString();
  }
  // A database as the program makes it, then shaped by the statements.
  void makeDataDatabase(const QStringList& statements = {}) {
    ASSERT_EQ(createDatabaseFile(dataDir + "/stowbook.sqlite", schemaStatements()), "OK");
    platform::Database db(dataDir + "/stowbook.sqlite");
    ASSERT_TRUE(db.open());
    for (const QString& sql : statements) ASSERT_TRUE(db.execute(sql)) << sql.toStdString();
  }
  QByteArray dbBytes() const {
    QFile f(dataDir + "/stowbook.sqlite");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  NextWindow run() { return app::runStartupDecision(conn, {QString(), prefsDir}); }

  platform::Database conn;
  platform::FakeDialogs dialogs;
};

TEST_F(StartupRunTest, NoPreferencesFileLeadsToPrefs) {
  EXPECT_EQ(run(), NextWindow::Prefs);
  EXPECT_FALSE(Module1::gPrefsFileFound);
  EXPECT_FALSE(Module1::gDataPathFound);
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_FALSE(Module1::gPinRequired);
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(StartupRunTest, DataFolderWithoutDatabaseLeadsToPrefs) {
  writePrefs();
  EXPECT_EQ(run(), NextWindow::Prefs);
  EXPECT_TRUE(Module1::gPrefsFileFound);
  EXPECT_FALSE(Module1::gDataPathFound);
  EXPECT_EQ(Module1::gPrefsFilePath, prefsDir);
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(StartupRunTest, StorageModeFromThePreferencesFileHolds) {
  writePrefs("1");
  makeDataDatabase();
  EXPECT_EQ(run(), NextWindow::AssetDef);
  EXPECT_TRUE(Module1::gImagesInDatabase);
  EXPECT_EQ(Module1::gDataFolder, dataDir);
  EXPECT_TRUE(Module1::gDbFileExists);
  EXPECT_TRUE(conn.isOpen());
}

TEST_F(StartupRunTest, FirstPrefsRowDecidesThePin) {
  writePrefs();
  makeDataDatabase({"INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('4711', 1)",
                    "INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('9999', 0)"});
  EXPECT_EQ(run(), NextWindow::Home);
  EXPECT_EQ(Module1::gPIN, QStringLiteral("4711"));
  EXPECT_TRUE(Module1::gPinRequired);
  EXPECT_TRUE(Module1::gDataPathFound);
  EXPECT_TRUE(Module1::gPrefsFileFound);
}

TEST_F(StartupRunTest, EmptyPrefsTableAsksNoPin) {
  writePrefs();
  makeDataDatabase();
  EXPECT_EQ(run(), NextWindow::AssetDef);
  EXPECT_TRUE(Module1::gPIN.isEmpty());
  EXPECT_FALSE(Module1::gPinRequired);
  EXPECT_TRUE(dialogs.shown().empty());
}

// Another program's database opens as a database, but every save would fail on a missing
// table: it is refused like a file that is no database, and left alone.
TEST_F(StartupRunTest, DatabaseWithoutTheProgramsTablesLeadsToPrefsUntouched) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* mentions;
  };
  const Case cases[] = {
      {"a view alone", [this] { makeDatabase({"CREATE VIEW notes AS SELECT 'mine' AS x"}); },
       "none of the program's tables"},
      {"another program's database", [this] { makeDatabase({"CREATE TABLE notes (x TEXT)", "INSERT INTO notes VALUES ('mine')"}); },
       "none of the program's tables"},
      {"one table missing", [this] { makeDataDatabase({"DROP TABLE tblAssets"}); }, "lacks the table tblAssets."},
  };
  writePrefs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    conn.close();
    QFile::remove(dataDir + "/stowbook.sqlite");
    Module1::initModule();
    dialogs.clear();
    c.make();
    const QByteArray before = dbBytes();

    EXPECT_EQ(run(), NextWindow::Prefs);
    ASSERT_EQ(dialogs.notices().size(), 1);
    const QString message = dialogs.notices()[0];
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dataDir + "/stowbook.sqlite"))) << message.toStdString();
    EXPECT_TRUE(message.contains(c.mentions)) << message.toStdString();
    EXPECT_TRUE(Module1::gDataFolder.isEmpty());
    EXPECT_FALSE(Module1::gDataPathFound);
    EXPECT_FALSE(conn.isOpen());
    EXPECT_EQ(dbBytes(), before);
    EXPECT_FALSE(QFile::exists(dataDir + "/stowbook.sqlite-journal"));
  }
}

// A set-up or conversion killed while making the database leaves a file with no schema at
// all: it holds nothing to lose, so the start takes it as new, makes the schema in it and
// says so, instead of refusing it at every start.
TEST_F(StartupRunTest, ADatabaseFileWithNoSchemaIsTakenAsNew) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"0 bytes",
       [this] {
         QFile f(dataDir + "/stowbook.sqlite");
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       }},
      {"a header alone", [this] { makeDatabase({}); }},
      {"a creation killed before its commit",
       [this] {
         std::fflush(nullptr);
         const pid_t child = ::fork();
         if (child == 0) {
           platform::Database db(dataDir + "/stowbook.sqlite");
           ::_exit(db.create() && db.beginTransaction() && db.execute(schemaStatements().at(0)) ? 0 : 1);
         }
         int status = 0;
         ASSERT_EQ(::waitpid(child, &status, 0), child);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
       }},
  };
  writePrefs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    conn.close();
    QFile::remove(dataDir + "/stowbook.sqlite");
    QFile::remove(dataDir + "/stowbook.sqlite-journal");
    Module1::initModule();
    dialogs.clear();
    c.make();

    EXPECT_EQ(run(), NextWindow::AssetDef);
    EXPECT_EQ(dialogs.notices(), QStringList{app::blankDatabaseTakenMessage(dataDir + "/stowbook.sqlite")});
    EXPECT_TRUE(dialogs.notices().value(0).contains(QDir::toNativeSeparators(dataDir + "/stowbook.sqlite")));
    EXPECT_EQ(Module1::gDataFolder, dataDir);
    EXPECT_TRUE(Module1::gDataPathFound);
    EXPECT_FALSE(Module1::gPinRequired);
    ASSERT_TRUE(conn.isOpen());
    EXPECT_EQ(missingProgramTables(conn), std::optional<QStringList>(QStringList()));

    // The next start finds the program's database and says nothing.
    conn.close();
    dialogs.clear();
    EXPECT_EQ(run(), NextWindow::AssetDef);
    EXPECT_TRUE(dialogs.shown().empty());
  }
}

// SQLite finds a table or view whatever the case of its name; so must the check that
// decides whether the PIN may be skipped.
TEST_F(StartupRunTest, PrefsTableFoundWhateverItsNameCaseOrKind) {
  const QStringList shapes[] = {
      {"DROP TABLE tblPrefs", "CREATE TABLE TBLPREFS (cPIN TEXT, iPinReq INTEGER)",
       "INSERT INTO TBLPREFS VALUES ('4711', 1)"},
      {"DROP TABLE tblPrefs", "CREATE TABLE pins (cPIN TEXT, iPinReq INTEGER)", "INSERT INTO pins VALUES ('4711', 1)",
       "CREATE VIEW tblPrefs AS SELECT cPIN, iPinReq FROM pins"},
  };
  writePrefs();
  for (const QStringList& statements : shapes) {
    SCOPED_TRACE(statements.first().toStdString());
    conn.close();
    QFile::remove(dataDir + "/stowbook.sqlite");
    makeDataDatabase(statements);
    EXPECT_EQ(run(), NextWindow::Home);
    EXPECT_EQ(Module1::gPIN, QStringLiteral("4711"));
    EXPECT_TRUE(Module1::gPinRequired);
  }
}

TEST_F(StartupRunTest, DamagedDatabaseNeverReachesTheMainWindow) {
  writePrefs();
  QFile f(dataDir + "/stowbook.sqlite");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));
  f.close();
  EXPECT_EQ(run(), NextWindow::Prefs);
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("Connection error: ")) << dialogs.notices()[0].toStdString();
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_FALSE(Module1::gDataPathFound);
}

TEST_F(StartupRunTest, UnreadablePrefsTableShowsDbErrorAndSkipsNothing) {
  writePrefs();
  // A tblPrefs without the PIN columns: the select fails with the table present.
  makeDataDatabase({"DROP TABLE tblPrefs", "CREATE TABLE tblPrefs (something TEXT)"});
  EXPECT_EQ(run(), NextWindow::Prefs);
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("DB Error: ")) << dialogs.notices()[0].toStdString();
  EXPECT_TRUE(dialogs.notices()[0].contains("cPin"));
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_FALSE(Module1::gPinRequired);
}

// Another process holding the database: it runs sql on its own connection and keeps it
// open until release().
class LockingProcess {
 public:
  LockingProcess(const QString& dbPath, const QString& sql) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      platform::Database db(dbPath);
      const char answer = db.open() && db.execute(sql) ? 'y' : 'n';
      [[maybe_unused]] auto w = ::write(ready[1], &answer, 1);
      char c = 0;
      [[maybe_unused]] auto r = ::read(hold[0], &c, 1);  // until the parent lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char answer = 0;
    locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockingProcess() { release(); }
  bool locked() const { return locked_; }
  void release() {
    if (pid_ <= 0) return;
    ::close(hold_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool locked_ = false;
};

// Another program holding the database at the start is no reason to take the database for
// missing or damaged: the user is asked to try again or quit, and Quit leaves everything
// as it was: the preferences, the data folder, no new database anywhere, no PIN skipped.
TEST_F(StartupRunTest, LockedDatabaseAsksToTryAgainAndQuitChangesNothing) {
  struct Case {
    const char* what;
    std::function<std::function<void()>()> lock;  // takes the lock; the result lets go
  };
  const QString path = dataDir + "/stowbook.sqlite";
  const auto byConnection = [path](QStringList statements) {
    return [path, statements]() -> std::function<void()> {
      auto locker = std::make_shared<platform::Database>(path);
      EXPECT_TRUE(locker->open());
      for (const QString& sql : statements) EXPECT_TRUE(locker->execute(sql)) << sql.toStdString();
      return [locker] { locker->close(); };
    };
  };
  const Case cases[] = {
      {"another connection's exclusive transaction",
       byConnection({"BEGIN EXCLUSIVE", "UPDATE tblPrefs SET iPinReq = 0"})},
      {"a writer in exclusive locking mode",
       byConnection({"PRAGMA locking_mode = EXCLUSIVE", "UPDATE tblAssets SET cAsset = cAsset"})},
      {"another process's exclusive transaction",
       [path]() -> std::function<void()> {
         auto other = std::make_shared<LockingProcess>(path, "BEGIN EXCLUSIVE");
         EXPECT_TRUE(other->locked());
         return [other] { other->release(); };
       }},
  };
  writePrefs();
  makeDataDatabase({"INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('4711', 1)",
                    "INSERT INTO tblAssets (cAsset) VALUES ('Anvil')"});
  const auto bytes = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  };
  const QByteArray prefsBefore = bytes(prefsDir + "/stowbook.pref");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::initModule();
    dialogs.clear();
    const std::function<void()> release = c.lock();
    const QByteArray dbBefore = dbBytes();

    EXPECT_EQ(run(), NextWindow::None);  // after the busy timeout
    ASSERT_EQ(dialogs.questions().size(), 1);
    const platform::FakeDialogs::Shown& asked = dialogs.shown().front();
    EXPECT_TRUE(asked.text.contains(QDir::toNativeSeparators(path))) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("another program holds the database locked")) << asked.text.toStdString();
    EXPECT_EQ(asked.defaultButton, QMessageBox::Retry);
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
    EXPECT_EQ(dialogs.texts(platform::FakeDialogs::Kind::Quit).size(), 1);

    EXPECT_EQ(Module1::gDataFolder, dataDir);
    EXPECT_TRUE(Module1::gDataPathFound);
    EXPECT_TRUE(Module1::lostDataFolder().isEmpty());
    EXPECT_FALSE(Module1::gPinRequired);
    EXPECT_FALSE(conn.isOpen());
    release();
    EXPECT_EQ(bytes(prefsDir + "/stowbook.pref"), prefsBefore);
    EXPECT_EQ(dbBytes(), dbBefore);
    EXPECT_EQ(QDir(prefsDir).entryList(QDir::Files), QStringList{"stowbook.pref"});
    EXPECT_EQ(QDir(dataDir).entryList(QDir::Files), QStringList{"stowbook.sqlite"});
  }
}

// Either read of the PIN settings may meet another program's lock: the catalogue's look for
// the table or the settings row itself. Each is a lock, not a damaged database; a table
// that lacks the PIN columns is the failure it is.
TEST_F(StartupRunTest, PinReadsTellALockFromAFailure) {
  struct Case {
    const char* what;
    bool heldBefore;
    const char* lockAt;  // the statement the lock arrives at, if any
    QStringList shape;
    PinQueryResult want;
  };
  const QStringList pinRow{"INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('4711', 1)"};
  const Case cases[] = {
      {"held before the catalogue is read", true, nullptr, pinRow, PinQueryResult::Busy},
      {"arriving at the catalogue read", false, "AND name = ? COLLATE NOCASE", pinRow, PinQueryResult::Busy},
      {"arriving at the settings read only", false, "FROM tblPrefs", pinRow, PinQueryResult::Busy},
      {"no lock, no PIN columns", false, nullptr,
       {"DROP TABLE tblPrefs", "CREATE TABLE tblPrefs (something TEXT)"}, PinQueryResult::Failed},
  };
  const QString path = dataDir + "/stowbook.sqlite";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path);
    makeDataDatabase(c.shape);
    platform::Database locker(path);
    ASSERT_TRUE(locker.open());
    PinQueryResult got;
    QString pin, required, error;
    {
      LockOnStatement arrives(QString::fromUtf8(c.lockAt ? c.lockAt : "no statement holds this"),
                              [&] { EXPECT_TRUE(locker.execute("BEGIN EXCLUSIVE")); });
      platform::Database reader(path);
      ASSERT_TRUE(reader.openWithoutWaiting());  // a lock fails at once instead of after the timeout
      if (c.heldBefore) {
        ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
      }
      got = app::queryPinSettings(reader, &pin, &required, &error);
      EXPECT_EQ(arrives.taken(), c.lockAt != nullptr);
    }
    EXPECT_EQ(got, c.want);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(pin.isEmpty());
    locker.rollback();
  }
}

// A lock that arrives after the database opened, as the PIN settings are read, is asked about
// as one held from the start: Retry or Quit, the data folder and the PIN kept, nothing written.
TEST_F(StartupRunTest, LockArrivingAtAPinReadAsksToTryAgain) {
  writePrefs();
  makeDataDatabase({"INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('4711', 1)"});
  const QString path = dataDir + "/stowbook.sqlite";
  for (const char* lockAt : {"AND name = ? COLLATE NOCASE", "FROM tblPrefs"}) {
    SCOPED_TRACE(lockAt);
    Module1::initModule();
    dialogs.clear();
    const QByteArray before = dbBytes();
    const int quitsBefore = dialogs.quitCount();
    platform::Database locker(path);
    ASSERT_TRUE(locker.open());
    NextWindow next;
    {
      LockOnStatement arrives(QString::fromUtf8(lockAt), [&] { EXPECT_TRUE(locker.execute("BEGIN EXCLUSIVE")); });
      next = run();  // Quit: no answer queued
      EXPECT_TRUE(arrives.taken());
    }
    EXPECT_EQ(next, NextWindow::None);
    ASSERT_EQ(dialogs.questions().size(), 1);
    EXPECT_TRUE(dialogs.questions()[0].contains("another program holds the database locked")) << dialogs.questions()[0].toStdString();
    EXPECT_EQ(dialogs.shown().front().defaultButton, QMessageBox::Retry);
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
    EXPECT_EQ(dialogs.quitCount(), quitsBefore + 1);
    EXPECT_EQ(Module1::gDataFolder, dataDir);
    EXPECT_TRUE(Module1::gDataPathFound);
    EXPECT_TRUE(Module1::lostDataFolder().isEmpty());
    locker.rollback();
    locker.close();
    EXPECT_EQ(dbBytes(), before);
  }
}

// A write lock that still lets readers through (a write under way in the rollback journal)
// holds nothing up: what was committed is read at once, the PIN with it.
TEST_F(StartupRunTest, WriteLockThatLetsReadersThroughStartsAtOnce) {
  writePrefs();
  makeDataDatabase({"INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('4711', 1)"});
  platform::Database writer(dataDir + "/stowbook.sqlite");
  ASSERT_TRUE(writer.open());
  ASSERT_TRUE(writer.execute("BEGIN IMMEDIATE"));
  ASSERT_TRUE(writer.execute("UPDATE tblPrefs SET iPinReq = 0, cPIN = ''"));

  EXPECT_EQ(run(), NextWindow::Home);
  EXPECT_EQ(Module1::gPIN, "4711");
  EXPECT_TRUE(Module1::gPinRequired);
  // Nothing waited for the writer, which holds its lock to the end: a wait would have ended
  // in the busy question.
  EXPECT_TRUE(dialogs.shown().empty());
  writer.rollback();
}

}  // namespace
