#pragma once
// The one wrapper around the SQLite C API. Values from users, files and controls
// are always bound as parameters; never paste them into SQL text.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;
struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// Positional parameters for ?1, ?2, ... (or plain ?). QString -> TEXT, integers and bool ->
// INTEGER, QByteArray -> BLOB, a null QVariant -> NULL.
using SqlParams = QVariantList;

// A select result read completely into memory, so it outlives its statement and its
// connection. A cursor walks the rows; field lookups are case-insensitive by column name.
class RecordSet {
 public:
  RecordSet() = default;
  RecordSet(QStringList columns, std::vector<QVariantList> rows);

  int rowCount() const { return static_cast<int>(rows_.size()); }
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const QStringList& columns() const { return columns_; }
  bool eof() const { return row_ >= rowCount(); }
  bool bof() const { return row_ == 0; }
  void moveFirst() { row_ = 0; }
  void moveNext() { if (row_ < rowCount()) ++row_; }
  int currentRow() const { return row_; }
  void seek(int row) { row_ = row; }

  bool hasField(const QString& name) const { return indexOf(name) >= 0; }
  // Field of the current row. A NULL or a missing column reads as empty text, 0 or false.
  QVariant value(const QString& name) const;
  QString text(const QString& name) const;
  int integer(const QString& name) const;
  qint64 int64(const QString& name) const;
  bool boolean(const QString& name) const;
  QByteArray blob(const QString& name) const;
  // By column index, for column-order readers (exports, lists).
  QString text(int column) const;

 private:
  int indexOf(const QString& name) const;
  QStringList columns_;
  std::vector<QVariantList> rows_;
  int row_ = 0;
};

// One row of a streamed query, valid only inside the callback that receives it.
class RowView {
 public:
  // UTF-8 text of a column, without a copy; NULL reads as empty.
  QByteArrayView text(int column) const;
  qint64 int64(int column) const;

 private:
  friend class Database;
  explicit RowView(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_;
};

// One named, typed column value of a record to insert.
using Record = std::vector<std::pair<QString, QVariant>>;

// One SQLite connection. Every operation sets the error flag and message, which stay
// until the next operation. The destructor closes the connection. Each connection waits
// up to 5 s for a lock, and no statement outlives its call, so several connections to
// one file work side by side.
class Database {
 public:
  explicit Database(QString filePath = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const QString& filePath() const { return path_; }
  void setFilePath(const QString& path) { path_ = path; }

  // Opens an existing file read-write; never creates one. A file that is not a
  // database fails here (a probe read is made).
  bool open();
  // As open(), but a lock held by another connection fails at once (isBusy()), here and in
  // every later statement of this connection, instead of being waited for.
  bool openWithoutWaiting();
  // Creates a new database file; fails when the file already exists.
  bool create();
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // Runs one statement with its parameters, or, when params is empty, any number of
  // statements separated by ';'. Several statements with parameters are refused.
  bool execute(const QString& sql, const SqlParams& params = {});
  // Runs a query; nullopt on error.
  std::optional<RecordSet> select(const QString& sql, const SqlParams& params = {});
  // INSERT INTO table (names...) VALUES (?...) with the record's values bound.
  // Steps a query and hands every row to onRow without building a record set: for lists
  // large enough that copying each cell would cost more than the query itself.
  bool forEachRow(const QString& sql, const SqlParams& params, const std::function<void(const RowView&)>& onRow);
  bool insertRecord(const QString& table, const Record& record);
  qint64 lastRowId() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const;

  bool beginTransaction();  // BEGIN IMMEDIATE
  // Commits the open transaction; with none open this is a successful no-op.
  bool commit();
  // No-op without a transaction. A rollback usually follows a failed statement, so a
  // successful rollback keeps that statement's error for the caller to report.
  bool rollback();
  bool inTransaction() const;

  // Replaces the column of one row with a blob written in chunks (zeroblob, then
  // incremental writes), so large pictures need not be bound in one piece.
  bool writeBlob(const QString& table, const QString& column, qint64 rowId, const QByteArray& data);
  // The same from a device: `length` bytes are read from `source`, `chunk` bytes at a time,
  // so a large file is never held in memory as a whole.
  bool writeBlob(const QString& table, const QString& column, qint64 rowId, QIODevice& source, qint64 length,
                 int chunk);

  // The first `length` bytes of one row's blob, read in place (no copy of the whole value).
  bool readBlob(const QString& table, const QString& column, qint64 rowId, qint64 length, QByteArray& out);
  // One row's blob as a read-only device that reads it in pieces as asked, for decoders
  // that read as they go; null with the error set when it cannot be opened. The device
  // must go before the connection, on the connection's thread.
  std::unique_ptr<QIODevice> openBlob(const QString& table, const QString& column, qint64 rowId);

  bool error() const { return errorCode_ != 0; }
  int errorCode() const { return errorCode_; }
  // What the last failure means to the user, after the command's own prefix. A lock of
  // another program's reads lockedText(); a write the folder or the file refuses names
  // them and why; anything else is SQLite's own text.
  QString errorMessage() const { return errorMessage_; }
  // SQLite's code and text as the user reads them (errorMessage()), for a statement of a
  // connection to the database file dbFilePath; readers of failures outside this class
  // (PreparedStatement) go through it too.
  static QString failureText(int code, const QString& sqliteText, const QString& dbFilePath);
  // The one wording for a database another program holds locked: a passing state, said
  // after each command's own prefix.
  static QString lockedText();
  // Why the database file dbFilePath cannot be changed: its folder (where SQLite writes the
  // journal every change needs) or the file itself refuses writing. Empty when both can be
  // written.
  static QString writeRefusal(const QString& dbFilePath);
  // The last operation failed because another connection held a lock for longer than the
  // busy timeout: a passing state, unlike a damaged or missing file.
  bool isBusy() const;
  // The last operation failed in a way every later write shares (a full disk, a failing or
  // damaged file, no memory, a read-only file): work in a transaction cannot go on whole.
  bool failureEndsWrites() const;

  // The longest LIKE pattern, in bytes of UTF-8, the connection accepts; 0 when not open.
  int likePatternLimit() const;

  sqlite3* handle() const { return db_; }

  // True for a plain SQL identifier ([A-Za-z_][A-Za-z0-9_]*); table and column names
  // that are put into SQL text must pass this.
  static bool isPlainIdentifier(const QString& name);

 private:
  bool openWith(int flags, bool waitForLocks = true);
  bool openExisting(bool waitForLocks);
  sqlite3_stmt* prepareBound(const QString& sql, const SqlParams& params);
  bool bindAll(sqlite3_stmt* stmt, const SqlParams& params);  // finalizes stmt on failure
  bool finishSteps(sqlite3_stmt* stmt, int rc);
  void setError(int code, const QString& message);
  void clearError() { setError(0, {}); }
  QString path_;
  sqlite3* db_ = nullptr;
  int errorCode_ = 0;
  QString errorMessage_;
};

// BEGIN IMMEDIATE on construction; rolls back on scope exit unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return ok_; }   // the BEGIN succeeded
  bool commit();
  void rollback();
 private:
  Database& db_;
  bool ok_ = false;
  bool done_ = false;
};

}  // namespace platform
