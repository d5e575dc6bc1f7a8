/*
 * Exercises the creation, recognition and upgrade of the program's SQLite database on real files
 * in a temporary folder. Tests either set Module1::gDataFolder and call createDatabase, or pass a
 * path and a statement list to createDatabaseFile, which lets them slip in a broken statement or
 * an earlier schema. They then open the result through platform::Database and compare the
 * catalogue, column lists, rows or raw file bytes with what is expected. Failure cases check what
 * is left behind as well as the message, since a failed step must not cost the user any data.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "app/Module1.h"
#include "app/Schema.h"
#include "platform/Database.h"
#include "support/EarlierSchema.h"

namespace {

// Gives every test a folder of its own and runs Module1::initModule before and after it, because
// gDataFolder and gDbCreated are globals that would carry over from one test to the next.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override { Module1::initModule(); }

  // Without an argument this is the temporary folder itself. With one, the subfolder is made
  // first, so that several databases with the same file name can exist side by side in one test.
  QString folder(const QString& sub = {}) const {
    if (sub.isEmpty()) return dir_.path();
    QDir(dir_.path()).mkpath(sub);
    return dir_.filePath(sub);
  }
  // createDatabase is given only a folder and picks the file name itself, so this name has to
  // agree with the one it uses.
  static QString dbIn(const QString& folder) { return folder + QStringLiteral("/stowbook.sqlite"); }

  // A file that cannot be opened reads as empty, the same as a file of zero bytes. Where that
  // difference matters, a test has to check existence separately.
  static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Hidden entries are listed too, so a test that expects an empty folder also notices those.
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
  }

  // Deletes the folder and its contents when the fixture object goes, after TearDown. Database
  // objects local to a test body are closed by then.
  QTemporaryDir dir_;
};

TEST_F(SchemaTest, CreatedSchemaMatchesTheStatementsInOrder) {
  Module1::gDataFolder = folder();
  ASSERT_EQ(createDatabase(), QStringLiteral("OK"));
  EXPECT_TRUE(Module1::gDbCreated);

  const QStringList& statements = schemaStatements();
  // Fatal on purpose: the loop below indexes the statements up to 18.
  ASSERT_EQ(statements.size(), 19);

  platform::Database db(dbIn(folder()));
  ASSERT_TRUE(db.open());
  // Automatic indexes have a null sql and SQLite's own tables a name starting with sqlite_, so
  // both drop out and only objects made by a statement remain. The rowid order is the order of
  // creation.
  auto rs = db.select(QStringLiteral(
      "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
  ASSERT_TRUE(rs.has_value());
  ASSERT_EQ(rs->rowCount(), 19);
  const QStringList tables = {"tblAssetCustom", "tblAssetDetails", "tblAssetLocs", "tblAssets",
                              "tblLocations",   "tblInsCompanies", "tblInsPolicies", "tblUser",
                              "tblCategories",  "tblAssetCats",    "tblAssetImages", "tblPrefs"};
  const QStringList indexes = {"idx1_AssetID", "idx2_AssetID", "idx3_AssetID", "idx4_AssetID",
                               "idx5_AssetID", "idx6_AssetID", "idx8_AssetID"};
  // Rows 0 to 11 are the tables and rows 12 to 18 the indexes, so row 12 is compared with
  // indexes.at(0), idx1_AssetID. A new table or index shifts these bounds and both counts of 19.
  for (int i = 0; i < 19; ++i, rs->moveNext()) {
    SCOPED_TRACE(i);
    // SQLite keeps the text of a statement without its closing semicolon, so the expected text
    // loses it as well.
    QString expected = statements.at(i);
    if (expected.endsWith(QLatin1Char(';'))) expected.chop(1);
    EXPECT_EQ(rs->text(QStringLiteral("sql")), expected);
    EXPECT_EQ(rs->text(QStringLiteral("type")), i < 12 ? QStringLiteral("table") : QStringLiteral("index"));
    EXPECT_EQ(rs->text(QStringLiteral("name")), i < 12 ? tables.at(i) : indexes.at(i - 12));
  }
}

// What makes a database the program's: every table the schema creates, found the way
// SQLite resolves names (any case, a view standing in for a table).
TEST_F(SchemaTest, ProgramTablesAreThoseTheSchemaCreates) {
  // Written in schema order, which is also the order of the missing names: the "two dropped" case
  // drops tblAssetImages first but expects tblAssets at the front.
  const QStringList twelve = {"tblAssetCustom", "tblAssetDetails", "tblAssetLocs", "tblAssets",
                              "tblLocations",   "tblInsCompanies", "tblInsPolicies", "tblUser",
                              "tblCategories",  "tblAssetCats",    "tblAssetImages", "tblPrefs"};
  EXPECT_EQ(programTableNames(), twelve);

  struct Case {
    const char* what;
    QStringList statements;  // run on a fresh full schema, or on an empty file when first is "-"
    QStringList missing;
  };
  const Case cases[] = {
      {"full schema", {}, {}},
      {"empty file", {"-"}, twelve},
      {"two dropped", {"DROP TABLE tblAssetImages", "DROP TABLE tblAssets"}, {"tblAssets", "tblAssetImages"}},
      {"other case", {"DROP TABLE tblPrefs", "CREATE TABLE TBLPREFS (cPIN TEXT)"}, {}},
      {"view", {"ALTER TABLE tblUser RENAME TO people", "CREATE VIEW tblUser AS SELECT * FROM people"}, {}},
      {"index named like a table", {"DROP TABLE tblUser", "CREATE INDEX tblUser ON tblAssets (cAsset)"}, {"tblUser"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dbIn(folder(QString::fromLatin1(c.what)));
    // value(0) gives an empty string for an empty list, so the "full schema" case, which has no
    // statements, takes the other branch.
    if (c.statements.value(0) == "-") {
      // Opening for writing leaves a file of zero bytes, which SQLite accepts as a database
      // without tables.
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    } else {
      ASSERT_EQ(createDatabaseFile(path, schemaStatements()), "OK");
    }
    platform::Database db(path);
    ASSERT_TRUE(db.open()) << db.errorMessage().toStdString();
    for (const QString& sql : c.statements)
      if (sql != "-") {
        ASSERT_TRUE(db.execute(sql)) << sql.toStdString();
      }
    // Taken after the case's own statements have run, so the comparison below covers only what
    // missingProgramTables does to the file.
    const QByteArray before = readAll(path);
    const std::optional<QStringList> missing = missingProgramTables(db);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, c.missing);
    db.close();
    EXPECT_EQ(readAll(path), before);  // only read
  }

  // The message has three forms: one missing table, several in a list, and a sentence without
  // names when all twelve are missing.
  EXPECT_EQ(foreignDatabaseMessage("/d/stowbook.sqlite", {"tblAssets"}),
            "The file /d/stowbook.sqlite is not a Stowbook database: it lacks the table tblAssets.");
  EXPECT_EQ(foreignDatabaseMessage("/d/stowbook.sqlite", {"tblAssets", "tblPrefs"}),
            "The file /d/stowbook.sqlite is not a Stowbook database: it lacks the tables tblAssets, tblPrefs.");
  EXPECT_EQ(foreignDatabaseMessage("/d/stowbook.sqlite", twelve),
            "The file /d/stowbook.sqlite is not a Stowbook database: it holds none of the program's tables.");
}

TEST_F(SchemaTest, TableColumnsReadBackWithDeclaredTypes) {
  Module1::gDataFolder = folder();
  ASSERT_EQ(createDatabase(), QStringLiteral("OK"));
  platform::Database db(dbIn(folder()));
  ASSERT_TRUE(db.open());

  struct Case {
    const char* table;
    QStringList columns;  // "name TYPE", in declared order
  };
  // The type of dtPurchased matters: SQLite gives a column whose type contains TEXT text affinity,
  // so a typed 10.2020 stays as it is. DATETIME alone would make the column numeric and store
  // 10.202.
  const std::vector<Case> cases = {
      {"tblAssets",
       {"cAsset VARCHAR", "cFile VARCHAR", "cValue VARCHAR", "iLocID INTEGER", "iPolicyID INTEGER",
        "iPolicyID2 INTEGER", "dtPurchased DATETIME TEXT", "iCatID INTEGER", "iCatID2 INTEGER", "iAssetID INTEGER"}},
      {"tblAssetDetails",
       {"iAssetID INT64", "cName VARCHAR", "cDatePurch VARCHAR", "cPurchasedFrom VARCHAR", "cPrice VARCHAR",
        "cDescription TEXT", "cNotes TEXT", "cSerial VARCHAR", "cModel VARCHAR", "bAppraisal BOOL",
        "bReceipt BOOL", "cReplacementCost VARCHAR", "cOther VARCHAR", "cWilledTo VARCHAR", "cRoom VARCHAR"}},
      {"tblInsPolicies",
       {"cPolicyNum VARCHAR", "cPolicyName VARCHAR", "cValue VARCHAR", "cExpirationDate VARCHAR",
        "cDeductible VARCHAR", "cSpare1 VARCHAR", "cSpare2 VARCHAR", "iInsCompID INT64", "iPolicyID INTEGER"}},
      {"tblAssetImages", {"iAssetID INTEGER", "cFilename TEXT", "iSize INTEGER", "iPos INTEGER", "cImage BLOB"}},
      {"tblPrefs",
       {"cPIN VARCHAR", "iPinReq INTEGER", "cOwner VARCHAR", "cEmail VARCHAR", "cPwd VARCHAR", "cOther VARCHAR",
        "cPrefs VARCHAR", "iID INTEGER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    auto rs = db.select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(c.table)));
    ASSERT_TRUE(rs.has_value());
    QStringList got;
    for (; !rs->eof(); rs->moveNext())
      got << rs->text(QStringLiteral("name")) + QLatin1Char(' ') + rs->text(QStringLiteral("type"));
    EXPECT_EQ(got, c.columns);
  }

  // The quoted names in the index statements must name columns, not constant texts.
  const std::vector<std::pair<const char*, QStringList>> indexColumns = {
      {"idx1_AssetID", {"iAssetID"}}, {"idx4_AssetID", {"iLocID", "cAsset"}},
      {"idx6_AssetID", {"iPolicyID", "cAsset"}}, {"idx8_AssetID", {"iAssetID"}}};
  for (const auto& [index, columns] : indexColumns) {
    SCOPED_TRACE(index);
    auto rs = db.select(QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"), {QLatin1String(index)});
    ASSERT_TRUE(rs.has_value());
    QStringList got;
    for (; !rs->eof(); rs->moveNext()) got << rs->text(QStringLiteral("name"));
    EXPECT_EQ(got, columns);
  }

  auto custom = db.select(QStringLiteral("PRAGMA table_info(tblAssetCustom)"));
  ASSERT_TRUE(custom.has_value());
  ASSERT_EQ(custom->rowCount(), 16);
  // Rows count from 0, so 15 is the last of the 16 columns.
  custom->seek(15);
  EXPECT_EQ(custom->text(QStringLiteral("name")), QStringLiteral("cFld15"));

  // No defaults anywhere; the new database starts with every table empty, tblPrefs included.
  auto defaults = db.select(QStringLiteral(
      "SELECT count(*) AS n FROM sqlite_master m, pragma_table_info(m.name) p "
      "WHERE m.type = 'table' AND p.dflt_value IS NOT NULL"));
  EXPECT_EQ(defaults->integer(QStringLiteral("n")), 0);
  auto prefs = db.select(QStringLiteral("SELECT cPin, iPinReq FROM tblPrefs"));
  ASSERT_TRUE(prefs.has_value());
  EXPECT_TRUE(prefs->eof());

  // The key columns number their rows.
  ASSERT_TRUE(db.insertRecord(QStringLiteral("tblAssets"), {{"cAsset", QStringLiteral("Lamp")}}));
  // The insert names no key, so SQLite assigns one, and the first row of an empty table gets 1.
  EXPECT_EQ(db.lastRowId(), 1);
}

TEST_F(SchemaTest, AFailingStatementLeavesNoFileBehind) {
  // The broken statement is tried as the first table (0), one in the middle (5), the last table
  // (11), the first index (12) and the last index (18), so the cleanup is tested with nothing,
  // little and nearly everything already made.
  for (int k : {0, 5, 11, 12, 18}) {
    SCOPED_TRACE(k);
    const QString sub = folder(QStringLiteral("fail%1").arg(k));
    QStringList statements = schemaStatements();
    statements[k] = QStringLiteral("CREATE TABLE broken (");
    const QString result = createDatabaseFile(dbIn(sub), statements);
    EXPECT_TRUE(result.startsWith(QStringLiteral("Error creating tables: "))) << result.toStdString();
    // Something must follow the prefix, so the message carries a reason.
    EXPECT_GT(result.size(), QStringLiteral("Error creating tables: ").size());
    // The folder must be empty, which rules out a leftover journal as well as the database file.
    EXPECT_TRUE(entries(sub).isEmpty()) << entries(sub).join(QLatin1Char(',')).toStdString();
  }
  // A statement that clashes with an earlier one fails the same way.
  QStringList twice = schemaStatements();
  // All 19 statements succeed before the repeated first one finds its table already there.
  twice << twice.first();
  const QString sub = folder(QStringLiteral("twice"));
  EXPECT_TRUE(createDatabaseFile(dbIn(sub), twice).startsWith(QStringLiteral("Error creating tables: ")));
  EXPECT_TRUE(entries(sub).isEmpty());
}

// A file that holds anything (a stranger's text, a database with a table or only a view) is
// left byte for byte. One that holds no schema at all, as a creation killed before its commit
// leaves it, has nothing to lose: the schema is made in it.
TEST_F(SchemaTest, AnExistingFileIsAlteredOnlyWhenItHoldsNoSchema) {
  // Builds a database in a separate src- folder and returns its bytes, to be planted as the
  // content of a case. Without statements these are the bytes that create() alone leaves.
  const auto database = [this](const char* name, const QStringList& statements) {
    const QString path = dbIn(folder(QStringLiteral("src-") + QLatin1String(name)));
    platform::Database db(path);
    EXPECT_TRUE(db.create()) << db.errorMessage().toStdString();
    for (const QString& sql : statements) EXPECT_TRUE(db.execute(sql)) << sql.toStdString();
    return readAll(path);
  };
  struct Case {
    const char* label;
    QByteArray content;
    bool blank;
  };
  const std::vector<Case> cases = {
      {"empty", QByteArray(), true},
      {"header alone", database("header", {}), true},
      {"text", QByteArray("not a database\n"), false},
      {"database", database("table", {QStringLiteral("CREATE TABLE x (a)")}), false},
      {"a view alone", database("view", {QStringLiteral("CREATE VIEW v AS SELECT 1 AS a")}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString sub = folder(QLatin1String(c.label));
    QFile f(dbIn(sub));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    f.close();
    // The blank cases set gDbCreated to true, and the later ones expect false, so the module state
    // is set back before each case.
    Module1::initModule();
    Module1::gDataFolder = sub;
    const QString result = createDatabase();
    // Holds for success and refusal alike: the planted file is still there, with no journal or
    // copy beside it.
    EXPECT_EQ(entries(sub), QStringList{QStringLiteral("stowbook.sqlite")});
    if (!c.blank) {
      EXPECT_TRUE(result.startsWith(QStringLiteral("Error creating database: "))) << result.toStdString();
      EXPECT_TRUE(result.contains(QStringLiteral("exists")));
      EXPECT_EQ(readAll(dbIn(sub)), c.content);
      EXPECT_FALSE(Module1::gDbCreated);
      continue;
    }
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_TRUE(Module1::gDbCreated);
    platform::Database db(dbIn(sub));
    ASSERT_TRUE(db.open());
    EXPECT_EQ(missingProgramTables(db), std::optional<QStringList>(QStringList()));
  }
}

// A creation killed halfway leaves a header and a hot journal; the next creation takes the
// file as new. A failure in a file it was given leaves that file as it found it.
TEST_F(SchemaTest, ACreationKilledHalfwayIsMadeWholeByTheNext) {
  const QString path = dbIn(folder(QStringLiteral("killed")));
  // Empties the output buffers so that the child does not start with a copy of pending text.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  // The child opens its own connection, as an SQLite connection must not be carried across a fork.
  // It leaves through _exit, which runs no destructors: the transaction is not rolled back and the
  // temporary folder is not deleted under the parent.
  if (child == 0) {
    platform::Database db(path);
    const bool halfway = db.create() && db.beginTransaction() && db.execute(schemaStatements().at(0)) &&
                         db.execute(schemaStatements().at(1));
    ::_exit(halfway ? 0 : 1);  // killed: no commit, no rollback
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Proves the premise: the journal is still there, so the transaction really was cut off while
  // open.
  ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-journal")));

  QStringList broken = schemaStatements();
  broken[5] = QStringLiteral("CREATE TABLE broken (");
  EXPECT_TRUE(createDatabaseFile(path, broken).startsWith(QStringLiteral("Error creating tables: ")));
  // Unlike a file that createDatabaseFile made itself, one that was there before the call has to
  // survive a failure, and below it must count as blank again.
  ASSERT_TRUE(QFileInfo::exists(path));
  {
    platform::Database db(path);
    ASSERT_TRUE(db.open());
    EXPECT_EQ(isBlankDatabase(db), std::optional<bool>(true));
  }
  EXPECT_EQ(createDatabaseFile(path, schemaStatements()), QStringLiteral("OK"));
  platform::Database db(path);
  ASSERT_TRUE(db.open());
  EXPECT_EQ(missingProgramTables(db), std::optional<QStringList>(QStringList()));
  // The very catalogue a new file gets.
  const QString fresh = dbIn(folder(QStringLiteral("fresh")));
  ASSERT_EQ(createDatabaseFile(fresh, schemaStatements()), QStringLiteral("OK"));
  platform::Database other(fresh);
  ASSERT_TRUE(other.open());
  // Sorted by name, so the two files compare regardless of row order. The ifnull is needed because
  // automatic indexes have no sql: joining a null gives null, and group_concat would silently skip
  // that entry.
  const QString catalogue = QStringLiteral("SELECT group_concat(type || ' ' || name || ' ' || ifnull(sql, ''), ';') "
                                           "FROM (SELECT * FROM sqlite_master ORDER BY name)");
  EXPECT_EQ(db.select(catalogue)->text(0), other.select(catalogue)->text(0));
}

// The second call must follow the changed gDataFolder, although gDbCreated is already true from
// the first.
TEST_F(SchemaTest, EachCallCreatesInItsOwnFolder) {
  const QString first = folder(QStringLiteral("one"));
  const QString second = folder(QStringLiteral("two"));
  Module1::gDataFolder = first;
  ASSERT_EQ(createDatabase(), QStringLiteral("OK"));
  Module1::gDataFolder = second;
  ASSERT_EQ(createDatabase(), QStringLiteral("OK"));
  EXPECT_TRUE(Module1::gDbCreated);
  for (const QString& f : {first, second}) {
    platform::Database db(dbIn(f));
    ASSERT_TRUE(db.open());
    // Index names start with idx, so the tbl prefix counts just the twelve tables.
    auto rs = db.select(QStringLiteral("SELECT count(*) AS n FROM sqlite_master WHERE name LIKE 'tbl%'"));
    EXPECT_EQ(rs->integer(QStringLiteral("n")), 12);
  }
  // The creating connection is not left open: the file can be opened for writing at once.
  platform::Database db(dbIn(second));
  ASSERT_TRUE(db.open());
  platform::Transaction tx(db);
  EXPECT_TRUE(tx.ok());
}

TEST_F(SchemaTest, FileThatCannotBeMadeReportsTheDatabaseError) {
  // The parent folders do not exist either, and the check below makes sure that createDatabase has
  // not made them.
  Module1::gDataFolder = dir_.filePath(QStringLiteral("no/such/folder"));
  QString result = createDatabase();
  EXPECT_TRUE(result.startsWith(QStringLiteral("Error creating database: "))) << result.toStdString();
  EXPECT_GT(result.size(), QStringLiteral("Error creating database: ").size());
  EXPECT_FALSE(QFileInfo::exists(Module1::gDataFolder));
  EXPECT_FALSE(Module1::gDbCreated);

  // With no data folder nothing is written anywhere, not even next to the program.
  const QStringList before = entries(QDir::currentPath());
  Module1::gDataFolder.clear();
  result = createDatabase();
  EXPECT_TRUE(result.startsWith(QStringLiteral("Error creating database: "))) << result.toStdString();
  EXPECT_GT(result.size(), QStringLiteral("Error creating database: ").size());
  EXPECT_EQ(entries(QDir::currentPath()), before);

  // A later call with a usable folder still creates.
  Module1::gDataFolder = folder();
  EXPECT_EQ(createDatabase(), QStringLiteral("OK"));
}

// Earlier versions stored a typed date that looks like a number as that number. The first
// open upgrades such a database: the typed text comes back from the details row's copy,
// everything else about the table stays, and later opens write nothing.
TEST_F(SchemaTest, UpgradeGivesTheTypedDatesBackOnce) {
  const QString path = dbIn(folder(QStringLiteral("earlier")));
  ASSERT_EQ(createDatabaseFile(path, testsupport::earlierSchemaStatements()), "OK");
  struct Expected {
    qint64 id;
    QString date;
  };
  std::vector<Expected> expected;
  qint64 lastKey = 0;
  {
    platform::Database db(path);
    ASSERT_TRUE(db.open());
    // The same text serves as asset name, purchase date and the copy in the details row. That is
    // why the view can later be asked for the asset named '0042'.
    for (const QString& date : testsupport::numberLikeDates())
      expected.push_back({testsupport::addEarlierAsset(db, date, date, date), date});
    // Only the copy can say what was typed; where it says something else the number stays.
    expected.push_back({testsupport::addEarlierAsset(db, "edited elsewhere", "10.2020", "12/2020"), "10.202"});
    // SQLite converts a word such as 'abc' to 0, so a bare numeric comparison would take it for
    // the typed form of this 0.
    expected.push_back({testsupport::addEarlierAsset(db, "copy is a word", "0", "abc"), "0"});
    ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset, dtPurchased) VALUES ('no details', '1.10')"));
    expected.push_back({db.lastRowId(), "1.1"});
    // Deleting the row with the highest key leaves the key counter above every remaining row. The
    // upgrade has to carry the counter over, as it cannot be worked out from the rows.
    lastKey = testsupport::addEarlierAsset(db, "deleted", "1", "1");
    ASSERT_TRUE(db.execute("DELETE FROM tblAssets WHERE iAssetID = ?", {lastKey}));
    // A view that reads tblAssets must still work after the table has been upgraded.
    ASSERT_TRUE(db.execute("CREATE VIEW purchases AS SELECT cAsset, dtPurchased FROM tblAssets"));
    // Makes sure the earlier schema does turn the date into a number, without which the test would
    // prove nothing. It relies on the first entry of numberLikeDates being stored as 10.202.
    auto premise = db.select("SELECT dtPurchased FROM tblAssets WHERE iAssetID = ?", {expected.front().id});
    ASSERT_EQ(premise->text(0), "10.202");
  }

  platform::Database db(path);
  ASSERT_TRUE(db.open());
  const SchemaUpgrade upgrade = upgradeProgramDatabase(db);
  ASSERT_TRUE(upgrade.ok) << upgrade.error.toStdString();

  for (const Expected& e : expected) {
    SCOPED_TRACE(e.date.toStdString());
    // typeof is checked as well, because a number and a text with the same digits read alike
    // through text().
    auto rs = db.select("SELECT dtPurchased, typeof(dtPurchased) FROM tblAssets WHERE iAssetID = ?", {e.id});
    ASSERT_TRUE(rs && !rs->eof());
    EXPECT_EQ(rs->text(0), e.date);
    EXPECT_EQ(rs->text(1), "text");
  }
  auto view = db.select("SELECT dtPurchased FROM purchases WHERE cAsset = '0042'");
  ASSERT_TRUE(view && !view->eof()) << db.errorMessage().toStdString();
  EXPECT_EQ(view->text(0), "0042");

  // The table, its indexes and its key counter are those of a database made today.
  const QString fresh = dbIn(folder(QStringLiteral("fresh")));
  ASSERT_EQ(createDatabaseFile(fresh, schemaStatements()), "OK");
  platform::Database today(fresh);
  ASSERT_TRUE(today.open());
  const QString objects = QStringLiteral(
      "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master WHERE tbl_name = 'tblAssets' ORDER BY name");
  // Returns one line per object that belongs to tblAssets, so a lost index, a changed statement or
  // a leftover object shows up as a difference from the fresh database.
  const auto list = [&](platform::Database& d) {
    QStringList out;
    auto rs = d.select(objects);
    for (; rs && !rs->eof(); rs->moveNext()) out << rs->text(0);
    return out;
  };
  EXPECT_EQ(list(db), list(today));
  EXPECT_EQ(list(db).size(), 5);  // the table, its key's index and idx4 to idx6
  auto seq = db.select("SELECT seq FROM sqlite_sequence WHERE name = 'tblAssets'");
  EXPECT_EQ(seq->int64("seq"), lastKey);
  // A numeric column would turn 1e3 into 1000. The new key also shows that the deleted row's key
  // is not given out again.
  ASSERT_TRUE(db.insertRecord("tblAssets", {{"cAsset", QStringLiteral("new")}, {"dtPurchased", QStringLiteral("1e3")}}));
  EXPECT_EQ(db.lastRowId(), lastKey + 1);
  auto saved = db.select("SELECT dtPurchased FROM tblAssets WHERE iAssetID = ?", {lastKey + 1});
  EXPECT_EQ(saved->text(0), "1e3");
  // This setting belongs to the connection and changes how a table rename treats views and other
  // references, so it must be off again for whatever uses the connection next.
  auto rename = db.select("PRAGMA legacy_alter_table");
  EXPECT_EQ(rename->text(0), "0");
  db.close();

  // Once: the next open finds nothing to do and writes nothing.
  const QByteArray before = readAll(path);
  // The same object is opened again after close. With nothing left to upgrade the call still
  // reports ok.
  ASSERT_TRUE(db.open());
  EXPECT_TRUE(upgradeProgramDatabase(db).ok);
  db.close();
  EXPECT_EQ(readAll(path), before);
}

// An upgrade that cannot finish leaves the database exactly as it was, for the next open to
// try again: the steps are one transaction.
TEST_F(SchemaTest, AnUpgradeThatFailsLeavesTheDatabaseAsItWas) {
  struct Case {
    const char* what;
    std::function<void(platform::Database&)> hinder;  // on the connection that upgrades
    bool busy;
  };
  // A unique index over the kind of value stored: a number and a text are two kinds before,
  // two texts one kind after, so the index cannot be made again on the new table.
  const char* kinds = "CREATE UNIQUE INDEX kinds ON tblAssets (typeof(dtPurchased))";
  // Declared outside the loop because the lock taken in the last case must outlast the call of
  // hinder and last through the upgrade.
  std::unique_ptr<platform::Database> holder;
  const std::vector<Case> cases = {
      {"a step fails half-way", [&](platform::Database& db) { ASSERT_TRUE(db.execute(kinds)); }, false},
      {"a read-only connection", [](platform::Database& db) { ASSERT_TRUE(db.execute("PRAGMA query_only = ON")); },
       false},
      {"another program holds the lock",
       [&](platform::Database& db) {
         // A second connection to the same file with an open transaction plays the other program.
         holder = std::make_unique<platform::Database>(db.filePath());
         ASSERT_TRUE(holder->open());
         ASSERT_TRUE(holder->beginTransaction());
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dbIn(folder(QString::fromLatin1(c.what)));
    ASSERT_EQ(createDatabaseFile(path, testsupport::earlierSchemaStatements()), "OK");
    platform::Database db(path);
    ASSERT_TRUE(db.open());
    // These two rows are what the kinds index needs: 10.202 is stored as a number and 31/12/1999
    // as text, so the index can be made now and clashes once both are text. A further row of
    // either kind would make it fail too early.
    const qint64 number = testsupport::addEarlierAsset(db, "number", "10.2020", "10.2020");
    testsupport::addEarlierAsset(db, "text", "31/12/1999", "31/12/1999");
    // Collects the catalogue, the rows and the key counters. quote() shows the kind of value too:
    // a number appears as 10.202 and a text as '10.202', so a half-done conversion cannot hide
    // behind equal digits.
    const auto state = [&](platform::Database& d) {
      QStringList out;
      auto rs = d.select("SELECT name || ' ' || ifnull(sql, '') FROM sqlite_master UNION ALL "
                         "SELECT iAssetID || ' ' || quote(dtPurchased) FROM tblAssets UNION ALL "
                         "SELECT name || ' ' || seq FROM sqlite_sequence");
      for (; rs && !rs->eof(); rs->moveNext()) out << rs->text(0);
      return out;
    };
    c.hinder(db);
    // Taken after hinder, since the first case adds an index that must survive the failure too.
    const QStringList before = state(db);

    const SchemaUpgrade upgrade = upgradeProgramDatabase(db);
    EXPECT_FALSE(upgrade.ok);
    // Only the lock held by another connection counts as busy, which lets a caller tell a passing
    // hindrance from a real failure.
    EXPECT_EQ(upgrade.busy, c.busy);
    EXPECT_FALSE(upgrade.error.isEmpty());
    EXPECT_FALSE(db.inTransaction());
    // Closes the second connection and ends its lock. In the first two cases the pointer is null
    // and this does nothing.
    holder.reset();
    EXPECT_EQ(state(db), before);
    // A rollback does not restore a connection setting, so the failure path has to leave this one
    // off by itself.
    auto rename = db.select("PRAGMA legacy_alter_table");
    EXPECT_EQ(rename->text(0), "0");
    auto rs = db.select("SELECT dtPurchased FROM tblAssets WHERE iAssetID = ?", {number});
    EXPECT_EQ(rs->text(0), "10.202");
  }
}

}  // namespace
