/*
 * These tests pin down how the SQLite wrapper behaves: opening and creating files, error state,
 * bound parameters, record sets, transactions, blobs, locks and write refusals. The fixture tests
 * work in a temporary folder of their own, mostly on a database from makeDb(), and look at the
 * return value of a call, then at the error state the connection keeps, then at the stored rows.
 * That order matters, because the next good statement clears the error. Later steps in a test
 * often count on rows that earlier steps left behind, so steps can't be moved freely. The
 * streaming tests at the end do without the fixture and set up their own folder and connection.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/Database.h"
#include "platform/PreparedStatement.h"
#include "support/Immutable.h"

using platform::Database;
using platform::RecordSet;
using platform::Transaction;

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets an empty folder and can
// reuse the default file name without meeting another test's data.
class DatabaseTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on with a folder that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name = QStringLiteral("test.sqlite")) const { return dir_.filePath(name); }

  // A new database file with one simple table.
  std::unique_ptr<Database> makeDb(const QString& name = QStringLiteral("test.sqlite")) {
    // The file is path(name), so a test can open a second connection to the same database with
    // path(). The checks here are EXPECT rather than ASSERT because ASSERT returns without a
    // value, which a function returning a pointer can't do.
    auto db = std::make_unique<Database>(path(name));
    EXPECT_TRUE(db->create()) << db->errorMessage().toStdString();
    EXPECT_TRUE(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR, n INTEGER)")));
    return db;
  }

  // The table name is pasted into the SQL, so pass plain literals. A failed select gives -1, which
  // no real count can equal, so a dropped table shows up as a mismatch. This runs a select of its
  // own and a good select clears the connection's error, so check error() before calling it.
  static int count(Database& db, const QString& table) {
    auto rs = db.select(QStringLiteral("SELECT count(*) AS n FROM ") + table);
    return rs ? rs->integer(QStringLiteral("n")) : -1;
  }

  // Being a fixture member, the folder outlives the connections local to a test body, so they are
  // closed before it is removed.
  QTemporaryDir dir_;
};

TEST_F(DatabaseTest, OpeningAMissingFileFailsAndCreatesNothing) {
  Database db(path(QStringLiteral("missing.sqlite")));
  EXPECT_FALSE(db.open());
  EXPECT_FALSE(db.isOpen());
  EXPECT_TRUE(db.error());
  EXPECT_TRUE(db.errorMessage().contains(QStringLiteral("missing.sqlite")));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.sqlite"))));
  // Listing the whole folder also catches side files under other names, such as a journal, which
  // the check on the one name would miss.
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(DatabaseTest, NonDatabaseFileFailsAtOpenAndIsLeftAlone) {
  const QByteArray junk("this is a plain text file, not a database\n");
  QFile f(path(QStringLiteral("junk.sqlite")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 200 copies of the 42-byte line make 8400 bytes, well past SQLite's 100-byte file header, so
  // the file is refused for its content and not for being too short.
  f.write(junk.repeated(200));
  f.close();

  Database db(path(QStringLiteral("junk.sqlite")));
  // SQLite itself reads a file lazily and would notice the wrong content only at the first real
  // access, so open() has to touch the content to fail here.
  EXPECT_FALSE(db.open());
  EXPECT_FALSE(db.isOpen());
  EXPECT_TRUE(db.error());
  EXPECT_FALSE(db.errorMessage().isEmpty());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), junk.repeated(200));
}

TEST_F(DatabaseTest, CreateWritesADatabaseAndRefusesAnExistingFile) {
  {
    // The inner scope closes this connection before the file size is read and the file is opened
    // again.
    Database db(path());
    ASSERT_TRUE(db.create());
  }
  // SQLite leaves a new database at zero bytes until something is written, so a size above zero
  // shows that create() put content on disk.
  EXPECT_GT(QFileInfo(path()).size(), 0);
  Database reopened(path());
  EXPECT_TRUE(reopened.open()) << reopened.errorMessage().toStdString();
  reopened.close();

  QFile f(path(QStringLiteral("taken.sqlite")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("keep me");
  f.close();
  Database again(path(QStringLiteral("taken.sqlite")));
  EXPECT_FALSE(again.create());
  EXPECT_TRUE(again.error());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

TEST_F(DatabaseTest, CommitAndRollbackWithoutTransactionSucceedQuietly) {
  auto db = makeDb();
  ASSERT_FALSE(db->inTransaction());
  // SQLite answers a bare COMMIT or ROLLBACK with an error when no transaction is open; callers of
  // the wrapper are to see success instead.
  EXPECT_TRUE(db->commit());
  EXPECT_FALSE(db->error());
  EXPECT_TRUE(db->rollback());
  EXPECT_FALSE(db->error());
  // After a failed statement a bare commit also clears the error.
  EXPECT_FALSE(db->execute(QStringLiteral("SELEC nonsense")));
  EXPECT_TRUE(db->commit());
  EXPECT_FALSE(db->error());
}

TEST_F(DatabaseTest, ErrorFlagIsSetByBadSqlAndClearedByTheNextGoodStatement) {
  auto db = makeDb();
  EXPECT_FALSE(db->execute(QStringLiteral("INSERT INTO nosuchtable VALUES (1)")));
  EXPECT_TRUE(db->error());
  EXPECT_TRUE(db->errorMessage().contains(QStringLiteral("nosuchtable")));
  // This row takes id 1, the first value AUTOINCREMENT hands out. The constraint check further
  // down relies on that.
  EXPECT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES (?1)"), {QStringLiteral("a")}));
  EXPECT_FALSE(db->error());
  EXPECT_TRUE(db->errorMessage().isEmpty());

  EXPECT_FALSE(db->select(QStringLiteral("SELECT nocolumn FROM t")).has_value());
  EXPECT_TRUE(db->error());
  EXPECT_TRUE(db->select(QStringLiteral("SELECT * FROM t")).has_value());
  EXPECT_FALSE(db->error());

  // Constraint failures at step time count as errors too.
  EXPECT_FALSE(db->execute(QStringLiteral("INSERT INTO t (id) VALUES (?1)"), {1}));
  // The statement is valid SQL and fails only because id 1 is already taken by the row 'a'.
  EXPECT_TRUE(db->error());

  // This connection is never opened, so both calls have to fail with an error set instead of
  // reaching for a missing handle.
  Database closed(path(QStringLiteral("never.sqlite")));
  EXPECT_FALSE(closed.execute(QStringLiteral("SELECT 1")));
  EXPECT_TRUE(closed.error());
  EXPECT_FALSE(closed.select(QStringLiteral("SELECT 1")).has_value());
}

TEST_F(DatabaseTest, ParametersRoundTripByType) {
  auto db = makeDb();
  // Column x has no declared type, so SQLite stores a value just as it was bound. A declared type
  // could convert it and hide a wrong binding.
  ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE v (x)")));
  // storedType is what SQLite's typeof() reports, and out is what comes back. out can differ in
  // type from in: the int 42 returns as a qint64, and true returns as 1.
  struct Case {
    const char* label;
    QVariant in;
    const char* storedType;
    QVariant out;
  };
  const QString tricky = QStringLiteral("O'Brien said \"hi\"; DROP TABLE t; -- \u00e9\u4e2d");
  // The length is given because of the zero byte in the middle; without it the array would end
  // after 'a'.
  const QByteArray bytes("a\0b\xff", 4);
  // QString() is a null string, yet it has to be stored as text and not as NULL. 4000000000 lies
  // above 2147483647, the largest signed 32-bit value, so binding it as a plain int would change
  // it.
  const std::vector<Case> cases = {
      {"text with quotes", tricky, "text", tricky},
      {"empty text is text", QString(), "text", QString()},
      {"int", 42, "integer", qint64(42)},
      {"int64", qint64(1) << 40, "integer", qint64(1) << 40},
      {"uint", 4000000000u, "integer", qint64(4000000000LL)},
      {"bool", true, "integer", qint64(1)},
      {"double", 2.5, "real", 2.5},
      {"blob", bytes, "blob", bytes},
      {"null", QVariant(), "null", QVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM v")));
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO v (x) VALUES (?1)"), {c.in})) << db->errorMessage().toStdString();
    // IS is used because NULL = NULL is not true in SQL, so with = the null case would find no
    // row. The value is bound here a second time, which tests parameters in a select as well.
    auto rs = db->select(QStringLiteral("SELECT x, typeof(x) AS kind FROM v WHERE x IS ?1"), {c.in});
    ASSERT_TRUE(rs.has_value());
    ASSERT_EQ(rs->rowCount(), 1);
    EXPECT_EQ(rs->text(QStringLiteral("kind")), QLatin1String(c.storedType));
    EXPECT_EQ(rs->value(QStringLiteral("x")), c.out);
  }
  EXPECT_EQ(count(*db, QStringLiteral("t")), 0);  // the quoted text ran no SQL of its own
}

TEST_F(DatabaseTest, RecordSetReadsNullsAndLooksUpFieldsWithoutCase) {
  auto db = makeDb();
  ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE p (cPIN VARCHAR, iPinReq INTEGER, b BLOB)")));
  ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO p VALUES (NULL, NULL, NULL); INSERT INTO p VALUES ('1234', '1', x'00ff')")));
  // Ordering by rowid puts the all-NULL row first, which the checks before moveNext() depend on.
  auto rs = db->select(QStringLiteral("SELECT cPin, iPinReq, b FROM p ORDER BY rowid"));
  ASSERT_TRUE(rs.has_value());
  ASSERT_EQ(rs->rowCount(), 2);
  EXPECT_EQ(rs->columnCount(), 3);
  EXPECT_TRUE(rs->hasField(QStringLiteral("CPIN")));
  // NULL reads as the empty value of the type asked for: empty text, 0, false or an empty blob.
  // The field names differ in case from the select on purpose.
  EXPECT_EQ(rs->text(QStringLiteral("cPIN")), QString());
  EXPECT_EQ(rs->integer(QStringLiteral("ipinreq")), 0);
  EXPECT_FALSE(rs->boolean(QStringLiteral("iPinReq")));
  EXPECT_TRUE(rs->blob(QStringLiteral("b")).isEmpty());
  rs->moveNext();
  EXPECT_EQ(rs->text(QStringLiteral("cPIN")), QStringLiteral("1234"));
  EXPECT_EQ(rs->text(0), QStringLiteral("1234"));
  EXPECT_EQ(rs->integer(QStringLiteral("iPinReq")), 1);  // stored as text, read as number
  EXPECT_TRUE(rs->boolean(QStringLiteral("iPinReq")));
  EXPECT_EQ(rs->blob(QStringLiteral("b")), QByteArray("\x00\xff", 2));
  // An unknown field name reads as empty text, just like NULL, so a caller who must tell them
  // apart needs hasField().
  EXPECT_EQ(rs->text(QStringLiteral("nosuchcolumn")), QString());
  rs->moveNext();
  EXPECT_TRUE(rs->eof());
  // Past the last row a read gives the empty value too, so a loop has to stop on eof() and not on
  // an empty field.
  EXPECT_EQ(rs->text(QStringLiteral("cPIN")), QString());

  // Column names are known even when no row matches.
  auto empty = db->select(QStringLiteral("SELECT cPin, iPinReq FROM p WHERE 0"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->eof());
  EXPECT_EQ(empty->columnCount(), 2);
}

TEST_F(DatabaseTest, RecordSetOutlivesItsConnection) {
  std::optional<RecordSet> rs;
  {
    auto db = makeDb();
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name, n) VALUES ('first', 1), ('second', 2)")));
    // The rows have to be in the record set by the time select() returns, because the connection
    // they came from is closed on the next line.
    rs = db->select(QStringLiteral("SELECT name, n FROM t ORDER BY n"));
    db->close();
    // Replacing the connection object must not disturb the rows either.
    db = std::make_unique<Database>(path());
    ASSERT_TRUE(db->open());
  }
  ASSERT_TRUE(rs.has_value());
  ASSERT_EQ(rs->rowCount(), 2);
  EXPECT_EQ(rs->text(QStringLiteral("name")), QStringLiteral("first"));
  rs->moveNext();
  EXPECT_EQ(rs->int64(QStringLiteral("n")), 2);
}

TEST_F(DatabaseTest, ExecuteRunsSeveralStatementsOnlyWithoutParameters) {
  auto db = makeDb();
  EXPECT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES ('a'); INSERT INTO t (name) VALUES ('b');")));
  EXPECT_EQ(count(*db, QStringLiteral("t")), 2);
  // With parameters a second statement is refused, not silently dropped.
  EXPECT_FALSE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES (?1); DELETE FROM t"), {QStringLiteral("c")}));
  EXPECT_TRUE(db->error());
  // Still 2 shows that neither half ran: the insert alone would have made it 3, and both together
  // 0.
  EXPECT_EQ(count(*db, QStringLiteral("t")), 2);
  // A closing semicolon with nothing after it does not count as a second statement.
  EXPECT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES (?1);"), {QStringLiteral("c")}));
}

TEST_F(DatabaseTest, InsertRecordReportsRowIdAndChanges) {
  auto db = makeDb();
  ASSERT_TRUE(db->insertRecord(QStringLiteral("t"), {{"name", QStringLiteral("it's")}, {"n", 7}}));
  const qint64 id = db->lastRowId();
  EXPECT_GT(id, 0);
  EXPECT_EQ(db->changes(), 1);
  auto rs = db->select(QStringLiteral("SELECT name, n FROM t WHERE id = ?1"), {id});
  ASSERT_TRUE(rs && rs->rowCount() == 1);
  EXPECT_EQ(rs->text(QStringLiteral("name")), QStringLiteral("it's"));
  EXPECT_EQ(rs->integer(QStringLiteral("n")), 7);

  EXPECT_TRUE(db->execute(QStringLiteral("UPDATE t SET n = 8")));
  EXPECT_EQ(db->changes(), 1);
  // Table and column names can't be bound as parameters, so they end up in the SQL text itself.
  // insertRecord() therefore has to turn down anything that is not a plain name.
  EXPECT_FALSE(db->insertRecord(QStringLiteral("t; DROP TABLE t"), {{"name", QStringLiteral("x")}}));
  EXPECT_FALSE(db->insertRecord(QStringLiteral("t"), {{"name) VALUES (1); --", QStringLiteral("x")}}));
  // One row means that neither refused call added anything, and that the table is still there;
  // otherwise count() would give -1.
  EXPECT_EQ(count(*db, QStringLiteral("t")), 1);
}

TEST_F(DatabaseTest, TransactionRollsBackOnScopeExitUnlessCommitted) {
  auto db = makeDb();
  {
    // The transaction begins with the object and, unless commit() was called, is rolled back when
    // the object goes out of scope.
    Transaction tx(*db);
    ASSERT_TRUE(tx.ok());
    EXPECT_TRUE(db->inTransaction());
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES ('dropped')")));
  }
  EXPECT_FALSE(db->inTransaction());
  EXPECT_EQ(count(*db, QStringLiteral("t")), 0);

  {
    Transaction tx(*db);
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')")));
    EXPECT_TRUE(tx.commit());
  }
  EXPECT_EQ(count(*db, QStringLiteral("t")), 1);

  // The rollback on the way out keeps the error that caused it.
  {
    Transaction tx(*db);
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES ('half')")));
    EXPECT_FALSE(db->execute(QStringLiteral("INSERT INTO nosuchtable VALUES (1)")));
  }
  EXPECT_TRUE(db->error());
  EXPECT_TRUE(db->errorMessage().contains(QStringLiteral("nosuchtable")));
  // 'kept' is the one row left; 'half' went in before the failing statement and was undone with
  // it. The count comes after the error checks because its select clears the error.
  EXPECT_EQ(count(*db, QStringLiteral("t")), 1);

  // A nested begin fails instead of pretending.
  Transaction outer(*db);
  ASSERT_TRUE(outer.ok());
  Transaction inner(*db);
  EXPECT_FALSE(inner.ok());
  // inner never began a transaction, so its commit has to report failure even though outer's
  // transaction is open on the same connection.
  EXPECT_FALSE(inner.commit());
  EXPECT_TRUE(outer.commit());
}

TEST_F(DatabaseTest, TwoConnectionsToOneFileDoNotLockEachOtherOut) {
  auto writer = makeDb();
  ASSERT_TRUE(writer->execute(QStringLiteral("INSERT INTO t (name) VALUES ('one')")));
  Database reader(path());
  ASSERT_TRUE(reader.open());

  // This record set stays alive during the write below. If it kept its statement unfinished, the
  // read lock could stand in the way of the writer's commit in SQLite's rollback-journal mode.
  auto before = reader.select(QStringLiteral("SELECT name FROM t"));
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->rowCount(), 1);

  // While the reader still holds its record set, the other connection writes and commits.
  {
    Transaction tx(*writer);
    ASSERT_TRUE(tx.ok()) << writer->errorMessage().toStdString();
    ASSERT_TRUE(writer->execute(QStringLiteral("INSERT INTO t (name) VALUES ('two')")));
    // The reader still sees the committed state while the write is pending.
    EXPECT_EQ(count(reader, QStringLiteral("t")), 1);
    ASSERT_TRUE(tx.commit()) << writer->errorMessage().toStdString();
  }
  EXPECT_EQ(count(reader, QStringLiteral("t")), 2);

  // And the other way round.
  ASSERT_TRUE(reader.execute(QStringLiteral("INSERT INTO t (name) VALUES ('three')")));
  EXPECT_EQ(count(*writer, QStringLiteral("t")), 3);
}

TEST_F(DatabaseTest, WriteBlobRoundTripsAMultiMegabyteBlob) {
  auto db = makeDb();
  ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE img (iAssetID INTEGER, cImage BLOB)")));
  ASSERT_TRUE(db->insertRecord(QStringLiteral("img"), {{"iAssetID", 5}, {"cImage", QVariant()}}));
  // iAssetID is an ordinary column, so its 5 is not the row id. writeBlob() finds the row by
  // SQLite's own rowid, which is taken here before other inserts can change it.
  const qint64 row = db->lastRowId();

  // The size is 3158073 bytes, an odd number, so no power-of-two piece size divides it and a
  // streamed write has to end on a short piece.
  QByteArray data(3 * 1024 * 1024 + 12345, '\0');
  // i * 31 repeats every 256 bytes, and i / 4096 shifts the pattern by one per block: byte 0 is 0
  // and byte 4096 is 1. A piece that lands one block off is therefore noticed.
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31 + i / 4096) & 0xff);
  ASSERT_TRUE(db->writeBlob(QStringLiteral("img"), QStringLiteral("cImage"), row, data)) << db->errorMessage().toStdString();
  EXPECT_FALSE(db->error());
  EXPECT_FALSE(db->inTransaction());

  // A second connection sees only committed data, so this shows that writeBlob() committed its own
  // work when no transaction was open.
  Database other(path());
  ASSERT_TRUE(other.open());
  auto rs = other.select(QStringLiteral("SELECT cImage FROM img WHERE rowid = ?1"), {row});
  ASSERT_TRUE(rs && rs->rowCount() == 1);
  EXPECT_EQ(rs->blob(QStringLiteral("cImage")), data);

  // Inside an open transaction the write joins it and is undone with it.
  {
    Transaction tx(*db);
    ASSERT_TRUE(db->writeBlob(QStringLiteral("img"), QStringLiteral("cImage"), row, QByteArray("small")));
  }
  rs = db->select(QStringLiteral("SELECT length(cImage) AS n FROM img"));
  // The length is the full 3158073 again and not the 5 of "small", so the write went away with the
  // transaction.
  EXPECT_EQ(rs->int64(QStringLiteral("n")), data.size());

  EXPECT_FALSE(db->writeBlob(QStringLiteral("img"), QStringLiteral("cImage"), row + 99, data));
  EXPECT_TRUE(db->error());
  EXPECT_FALSE(db->writeBlob(QStringLiteral("img; DROP TABLE img"), QStringLiteral("cImage"), row, data));
  // A name that begins with a digit is not a plain identifier and is refused like the one with a
  // semicolon.
  EXPECT_FALSE(db->writeBlob(QStringLiteral("img"), QStringLiteral("1col"), row, data));
  EXPECT_FALSE(db->inTransaction());
  EXPECT_EQ(count(*db, QStringLiteral("img")), 1);
}

TEST_F(DatabaseTest, AWriteBlobThatLosesItsTransactionKeepsTheFirstReason) {
  // A failure that ends the whole transaction (as a full disk can) takes the blob's savepoint
  // with it: the reason reported is the failure's, not the undo's.
  auto db = makeDb();
  ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE img (iAssetID INTEGER, cImage BLOB)")));
  ASSERT_TRUE(db->insertRecord(QStringLiteral("img"), {{"iAssetID", 5}, {"cImage", QVariant()}}));
  // RAISE(ROLLBACK) ends the whole transaction, savepoints included, and not just the failing
  // statement. A later attempt to go back to the savepoint then has nothing to return to and would
  // bring an error of its own.
  ASSERT_TRUE(db->execute(QStringLiteral(
      "CREATE TRIGGER refuse BEFORE UPDATE ON img BEGIN SELECT RAISE(ROLLBACK, 'refused by the disk'); END")));
  Transaction tx(*db);
  EXPECT_FALSE(db->writeBlob(QStringLiteral("img"), QStringLiteral("cImage"), db->lastRowId(), QByteArray("data")));
  EXPECT_TRUE(db->errorMessage().contains(QStringLiteral("refused by the disk"))) << db->errorMessage().toStdString();
}

// What a failure says is told by SQLite's code, not its text: a lock another connection
// holds (at a read, a write or a commit, through a prepared statement too) reads as the one
// wording of a lock, and a write the folder refuses names the folder and why.
TEST_F(DatabaseTest, FailuresReadAsWhatTheirCodeMeans) {
  auto db = makeDb();
  ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')")));
  Database other(path());
  // The lock is held by db in this same thread and released only after the call on other has
  // returned, so waiting for it could never help.
  ASSERT_TRUE(other.openWithoutWaiting());
  struct Case {
    const char* what;
    // BEGIN IMMEDIATE keeps out other writers but still lets them read, so it is enough for the
    // write case; the read case needs BEGIN EXCLUSIVE to fail.
    const char* lock;  // what the first connection holds
    std::function<QString(Database&)> run;  // the failure's text; empty when it ran
  };
  // The statement runs while the arguments are evaluated, so errorMessage() is read after it and
  // holds its failure.
  const auto said = [](Database& d, bool ok) { return ok ? QString() : d.errorMessage(); };
  const Case cases[] = {
      {"a read", "BEGIN EXCLUSIVE",
       [&](Database& d) { return said(d, d.select(QStringLiteral("SELECT * FROM t")).has_value()); }},
      {"a write", "BEGIN IMMEDIATE",
       [&](Database& d) { return said(d, d.execute(QStringLiteral("UPDATE t SET n = ?"), {1})); }},
      {"a prepared statement", "BEGIN EXCLUSIVE",
       [](Database& d) {
         platform::PreparedStatement insert(d, QStringLiteral("INSERT INTO t (name) VALUES (?1)"));
         insert.bindText(1, u"b");
         // The text is taken from the prepared statement and not from the connection, so this case
         // checks the statement's own error wording.
         return insert.run() ? QString() : insert.errorMessage();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db->execute(QString::fromUtf8(c.lock)));
    const QString text = c.run(other);
    EXPECT_EQ(text, Database::lockedText());
    // The lock has to go before the next case, whose BEGIN would otherwise fail inside the
    // transaction still open.
    ASSERT_TRUE(db->rollback());
  }

  // The folder refuses new files (the journal) where writing is refused to this user.
  const QString folder = dir_.filePath(QStringLiteral("shut"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + QStringLiteral("/shut.sqlite");
  {
    // The scope closes this connection before the folder is shut, so no handle or side file from
    // it is left to affect the result.
    Database made(file);
    ASSERT_TRUE(made.create());
    ASSERT_TRUE(made.execute(QStringLiteral("CREATE TABLE t (n INTEGER)")));
  }
  EXPECT_TRUE(Database::writeRefusal(file).isEmpty());
  // Setting the flag can fail, for instance for want of rights or file system support. The rest is
  // then skipped, while the lock cases above have already been checked.
  if (!testsupport::setImmutable(folder, true)) GTEST_SKIP() << "no immutable flag on " << folder.toStdString();
  // Up to the line that clears the flag, results are only collected and nothing is asserted. A
  // fatal check in between would leave the test early with the folder still immutable, and the
  // temporary folder could not be removed.
  Database shut(file);
  const bool opened = shut.open();
  const bool wrote = opened && shut.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
  const QString told = shut.errorMessage();
  // This has to be asked while the folder is still shut; afterwards it would have nothing to
  // report.
  const QString refusal = Database::writeRefusal(file);
  shut.close();
  ASSERT_TRUE(testsupport::setImmutable(folder, false));
  ASSERT_TRUE(opened);
  EXPECT_FALSE(wrote);
  // The failed statement and the direct question have to give the same wording, so a user reads
  // one explanation either way.
  EXPECT_EQ(told, refusal);
  EXPECT_TRUE(told.startsWith(QStringLiteral("the folder ") + QDir::toNativeSeparators(folder) +
                              QStringLiteral(" cannot be written (Operation not permitted)")))
      << told.toStdString();
}

TEST(DatabaseIdentifier, PlainIdentifiersOnly) {
  // A plain identifier starts with a letter or underscore and goes on with letters, digits or
  // underscores.
  for (const char* good : {"tblAssets", "_x", "cFld15", "A"}) EXPECT_TRUE(Database::isPlainIdentifier(QLatin1String(good))) << good;
  // The last entry is UTF-8 for a word ending in an accented letter, hence fromUtf8 below: letters
  // outside ASCII are refused too. So are the empty name, quotes and a dotted name.
  for (const char* bad : {"", "1abc", "a b", "a-b", "t;", "\"t\"", "t.c", "caf\xc3\xa9"})
    EXPECT_FALSE(Database::isPlainIdentifier(QString::fromUtf8(bad))) << bad;
}

}  // namespace

TEST(DatabaseStreaming, ForEachRowBindsAndStreamsRowsAndReportsErrors) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::Database db(dir.filePath("s.sqlite"));
  ASSERT_TRUE(db.create());
  ASSERT_TRUE(db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); "
                         "INSERT INTO t (name) VALUES ('it''s'), (NULL), ('b');"));
  QStringList names;
  QList<qint64> ids;
  // The rows get ids 1 to 3, so binding 2 skips "it's" and leaves the NULL name and 'b'. The
  // callback copies the values out, so names and ids don't depend on a row after its turn.
  ASSERT_TRUE(db.forEachRow("SELECT name, id FROM t WHERE id >= ? ORDER BY id", {2}, [&](const platform::RowView& row) {
    names << QString::fromUtf8(row.text(0));
    ids << row.int64(1);
  }));
  EXPECT_EQ(names, (QStringList{"", "b"}));  // NULL reads as empty
  EXPECT_EQ(ids, (QList<qint64>{2, 3}));
  EXPECT_FALSE(db.error());

  EXPECT_FALSE(db.forEachRow("SELECT nope FROM t", {}, [](const platform::RowView&) {}));
  EXPECT_TRUE(db.error());
  EXPECT_FALSE(db.errorMessage().isEmpty());
}

TEST(DatabaseStreaming, ReadBlobReadsAPrefixInPlace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::Database db(dir.filePath("b.sqlite"));
  ASSERT_TRUE(db.create());
  ASSERT_TRUE(db.execute("CREATE TABLE img (data BLOB)"));
  const QByteArray bytes("0123456789");
  ASSERT_TRUE(db.execute("INSERT INTO img (data) VALUES (?)", {bytes}));
  QByteArray out;
  ASSERT_TRUE(db.readBlob("img", "data", db.lastRowId(), 4, out));
  EXPECT_EQ(out, QByteArray("0123"));
  // A limit beyond the end is no error: 100 is asked for, and the 10 bytes there are come back
  // without padding.
  ASSERT_TRUE(db.readBlob("img", "data", db.lastRowId(), 100, out));
  EXPECT_EQ(out, bytes);
  EXPECT_FALSE(db.readBlob("img", "data", 999, 4, out));  // no such row
  EXPECT_TRUE(db.error());
  EXPECT_FALSE(db.readBlob("img; DROP TABLE img", "data", 1, 4, out));
}

TEST(DatabaseStreaming, WriteBlobFromADeviceStreamsAndAShortSourceKeepsTheOldValue) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::Database db(dir.filePath("w.sqlite"));
  ASSERT_TRUE(db.create());
  ASSERT_TRUE(db.execute("CREATE TABLE img (data BLOB)"));
  ASSERT_TRUE(db.execute("INSERT INTO img (data) VALUES (?)", {QByteArray("old")}));
  const qint64 row = db.lastRowId();

  // 2500 is no multiple of the 1000 passed as the last argument, and the marked first and last
  // bytes would show a lost start or a lost tail.
  QByteArray payload(2500, 'x');
  payload[0] = 'a';
  payload[2499] = 'z';
  QBuffer source(&payload);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  ASSERT_TRUE(db.writeBlob("img", "data", row, source, payload.size(), 1000));
  EXPECT_EQ(db.select("SELECT data FROM img")->blob("data"), payload);

  QByteArray shortData(10, 'y');
  QBuffer shortSource(&shortData);
  ASSERT_TRUE(shortSource.open(QIODevice::ReadOnly));
  // The source holds 10 bytes where 100 are promised, so the call has to fail rather than store a
  // blob that is cut short or padded.
  EXPECT_FALSE(db.writeBlob("img", "data", row, shortSource, 100, 1000));  // promises more than it has
  EXPECT_TRUE(db.error());
  // The whole 2500-byte payload is still there, so nothing of the failed write remains. This
  // select clears the error, so it has to follow the error check.
  EXPECT_EQ(db.select("SELECT data FROM img")->blob("data"), payload);
}
