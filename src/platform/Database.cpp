/*
 * Wraps one SQLite connection: it opens or creates the file, runs SQL with bound parameters, reads
 * rows and blobs, and groups writes into transactions. A query passes from prepareBound through
 * bindAll to its steps and ends in finishSteps; whichever of these helpers fails has already
 * finalized the statement, so its caller must not. select copies the rows into a RecordSet, while
 * forEachRow shows the live row to a callback. Failures come back as false, null or an empty
 * optional, with the details left in errorCode_ and errorMessage_ by setError. Transaction ties a
 * rollback to the end of a scope unless the work was committed.
 */
#include "platform/Database.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr qsizetype kBlobChunk = 1024 * 1024;

QString fromSqlite(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Reads one column of the current row into a variant; NULL becomes an invalid variant.
QVariant columnValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      // The text must be fetched before its byte count: sqlite3_column_text may convert the value,
      // and the count belongs to the converted form.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      // SQLite returns a null pointer for a zero-length blob, so this yields an empty but valid
      // array, which callers can tell from the invalid variant of NULL.
      return QVariant(data ? QByteArray(data, size) : QByteArray(""));
    }
    default:
      return QVariant();
  }
}

// Binds one parameter; returns an SQLite result code.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
  // In Qt 6 a variant holding a null QString is not itself null, so such a string is stored as
  // empty text and not as NULL.
  if (!value.isValid() || value.isNull()) return sqlite3_bind_null(stmt, index);
  switch (value.typeId()) {
    case QMetaType::QString: {
      const QByteArray utf8 = value.toString().toUtf8();
      // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone when this function returns,
      // before the statement is stepped.
      return sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case QMetaType::Bool:
      return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
      const QByteArray data = value.toByteArray();
      // An empty array becomes a zero-length blob, which SQLite keeps apart from NULL; columnValue
      // reads it back as an empty array.
      if (data.isEmpty()) return sqlite3_bind_zeroblob(stmt, index, 0);
      return sqlite3_bind_blob64(stmt, index, data.constData(), static_cast<sqlite3_uint64>(data.size()),
                                 SQLITE_TRANSIENT);
    }
    default:
      // Other types go in as their text form, a QDate as 2024-01-31 for example. A type without
      // one gives SQLITE_MISMATCH, which bindAll turns into its own message.
      if (value.canConvert<QString>()) {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      return SQLITE_MISMATCH;
  }
}

// True when nothing but white space and semicolons is left after a statement.
bool onlySeparatorsLeft(const char* tail) {
  // For "DELETE FROM t; " the tail is the single space after the semicolon, so the result is true.
  // A second statement gives false, and so does a trailing SQL comment, whose first dash is no
  // separator.
  if (!tail) return true;
  for (const char* p = tail; *p; ++p) {
    const char c = *p;
    if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Embedded quotes are not doubled, so a name must have passed isPlainIdentifier before it comes
// here. The quotes let an SQL keyword such as order serve as a name.
QString quoted(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

}  // namespace

// ---------------------------------------------------------------------------------------
// RecordSet

RecordSet::RecordSet(QStringList columns, std::vector<QVariantList> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

// Column names match without regard to case, as in SQLite; when a name occurs twice the first
// column wins.
int RecordSet::indexOf(const QString& name) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// An unknown column and a position outside the rows both give an invalid variant, the same as a
// stored NULL, so the typed getters below need no checks of their own.
QVariant RecordSet::value(const QString& name) const {
  const int column = indexOf(name);
  if (column < 0 || row_ < 0 || row_ >= rowCount()) return {};
  const QVariantList& row = rows_.at(static_cast<size_t>(row_));
  return column < row.size() ? row.at(column) : QVariant();
}

QString RecordSet::text(const QString& name) const {
  const QVariant v = value(name);
  if (!v.isValid()) return {};
  if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

// Converts by the type SQLite stored. Text is tried as an integer first, which keeps large values
// exact, and then as a decimal: " 42 " gives 42, "3.7" gives 3 and "abc" gives 0. NULL and blobs
// give 0 too, so 0 alone does not prove that a number was there.
qint64 RecordSet::int64(const QString& name) const {
  const QVariant v = value(name);
  switch (v.typeId()) {
    case QMetaType::LongLong:
      return v.toLongLong();
    case QMetaType::Double:
      return static_cast<qint64>(v.toDouble());
    case QMetaType::QString: {
      const QString s = v.toString().trimmed();
      bool ok = false;
      const qint64 n = s.toLongLong(&ok);
      if (ok) return n;
      const double d = s.toDouble(&ok);
      return ok ? static_cast<qint64>(d) : 0;
    }
    default:
      return 0;
  }
}

int RecordSet::integer(const QString& name) const { return static_cast<int>(int64(name)); }

// Text counts as true when it reads "true" in any case; everything else goes by its number, so "1"
// and 2 are true, while "yes" and NULL come out as 0 and are false.
bool RecordSet::boolean(const QString& name) const {
  const QVariant v = value(name);
  if (v.typeId() == QMetaType::QString && v.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  return int64(name) != 0;
}

// Text and numbers are returned as the UTF-8 bytes of their text form, so an integer 5 gives the
// one byte "5".
QByteArray RecordSet::blob(const QString& name) const {
  const QVariant v = value(name);
  if (!v.isValid()) return {};
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  return v.toString().toUtf8();
}

QString RecordSet::text(int column) const {
  // The range check has to come before columns_.at, which must not be given an index outside the
  // list.
  if (column < 0 || column >= columnCount() || row_ < 0 || row_ >= rowCount()) return {};
  return text(columns_.at(column));
}

// ---------------------------------------------------------------------------------------
// Database

Database::Database(QString filePath) : path_(std::move(filePath)) {}

Database::~Database() { close(); }

// Accepts ASCII letters, digits and underscores, with no digit in first place: "_a1" passes, "1a"
// and "a b" do not. Table and column names cannot be bound as parameters, so this check is what
// permits them to be put into SQL text.
bool Database::isPlainIdentifier(const QString& name) {
  if (name.isEmpty()) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name.at(i).unicode();
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    const bool digit = c >= u'0' && c <= u'9';
    if (!(letter || (i > 0 && digit))) return false;
  }
  return true;
}

bool Database::isBusy() const {
  // The low byte of an SQLite result is its primary code. An extended code such as 517,
  // SQLITE_BUSY_SNAPSHOT, gives 517 & 0xff = 5, which is SQLITE_BUSY.
  const int primary = errorCode_ & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// True for failures of the storage, the file or memory, as opposed to those of one statement: a
// constraint violation gives false, a full disk true.
bool Database::failureEndsWrites() const {
  const int primary = errorCode_ & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_NOMEM || primary == SQLITE_CORRUPT ||
         primary == SQLITE_NOTADB || primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

int Database::likePatternLimit() const {
  // Passing -1 asks for the current limit without changing it. The answer is 0 while no connection
  // is open.
  return db_ ? sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1) : 0;
}

QString Database::lockedText() {
  return QStringLiteral(
      "another program holds the database locked for the moment. Try again once that program has finished "
      "with it. If no program should be using it, the lock may have been left by one that ended without "
      "letting go of it (on a network drive, for instance): it lasts until the computer that keeps the "
      "folder releases it.");
}

// Returns an empty string when nothing stands in the way of writing, otherwise a sentence giving
// the reason. The folder is tested first, so when both folder and file refuse, the folder is the
// one named.
QString Database::writeRefusal(const QString& dbFilePath) {
  if (dbFilePath.isEmpty()) return {};
  const QFileInfo file(dbFilePath);
  // access() answers as the kernel would for a write: a read-only mount (EROFS), an
  // immutable folder (EPERM), a mode this user lacks (EACCES).
  const auto refused = [](const QString& path) {
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0) return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
  };
  const QString folder = file.absolutePath();
  if (const QString why = refused(folder); !why.isEmpty())
    return QStringLiteral(
               "the folder %1 cannot be written (%2), and every change to the database in it needs to "
               "write a journal file there: nothing can be saved until the folder can be written.")
        .arg(QDir::toNativeSeparators(folder), why);
  if (const QString why = refused(dbFilePath); !why.isEmpty())
    return QStringLiteral("the database file %1 cannot be written (%2): nothing can be saved until it can be.")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), why);
  return {};
}

QString Database::failureText(int code, const QString& sqliteText, const QString& dbFilePath) {
  const int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return lockedText();
  // SQLite says "unable to open database file" when it cannot make the journal, and
  // "attempt to write a readonly database" for a file it opened for reading only.
  if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) {
    // The file system is asked only after these two codes; if it finds no obstacle, SQLite's own
    // wording is kept.
    if (const QString why = writeRefusal(dbFilePath); !why.isEmpty()) return why;
  }
  return sqliteText;
}

void Database::setError(int code, const QString& message) {
  errorCode_ = code;
  // Only a connection's statements: the open's own refusals say already what they mean.
  const int primary = code & 0xff;
  const bool locked = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
  // A lock is reworded even without a connection, because the first read in openWith can meet one
  // while db_ is still null.
  errorMessage_ = locked || db_ != nullptr ? failureText(code, message, path_) : message;
}

bool Database::openWith(int flags, bool waitForLocks) {
  close();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a handle, which holds the message and has to be
    // closed. It is null only when memory ran out, and then the text comes from the code alone.
    // The message is copied before the close because it belongs to the handle.
    const QString message = db ? fromSqlite(sqlite3_errmsg(db)) : fromSqlite(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    setError(rc, message);
    return false;
  }
  // Has to be set before the first read below, which can already run into a lock: it then waits up
  // to 5000 ms, or fails at once with 0.
  sqlite3_busy_timeout(db, waitForLocks ? kBusyTimeoutMs : 0);
  sqlite3_extended_result_codes(db, 0);
  // A file that is not a database opens without complaint; the first read finds out.
  char* err = nullptr;
  const int probe = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
  if (probe != SQLITE_OK) {
    const QString message = err ? fromSqlite(err) : fromSqlite(sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close_v2(db);
    setError(probe, message);
    return false;
  }
  // The member is set only after the read succeeded, so a failed open leaves db_ null and every
  // later call reports that the database is not open.
  db_ = db;
  clearError();
  return true;
}

bool Database::open() { return openExisting(true); }

bool Database::openWithoutWaiting() { return openExisting(false); }

bool Database::openExisting(bool waitForLocks) {
  // Any earlier connection goes first, so after a failed check the object is closed and not still
  // attached to the old file.
  close();
  if (path_.isEmpty()) {
    setError(SQLITE_CANTOPEN, QStringLiteral("No database file named"));
    return false;
  }
  const QFileInfo info(path_);
  if (!info.exists()) {
    setError(SQLITE_CANTOPEN, QStringLiteral("Database file does not exist: ") + path_);
    return false;
  }
  // A folder exists too, so existence alone is not enough.
  if (!info.isFile()) {
    setError(SQLITE_CANTOPEN, QStringLiteral("Not a database file: ") + path_);
    return false;
  }
  // Never SQLITE_OPEN_CREATE: opening must not make a file appear.
  return openWith(SQLITE_OPEN_READWRITE, waitForLocks);
}

bool Database::create() {
  close();
  if (path_.isEmpty()) {
    setError(SQLITE_CANTOPEN, QStringLiteral("No database file named"));
    return false;
  }
  // NewOnly fails atomically when the file exists, so an existing file is never touched.
  QFile file(path_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    const QString reason = QFileInfo::exists(path_) ? QStringLiteral("The file already exists: ") + path_
                                                    : file.errorString() + QStringLiteral(": ") + path_;
    setError(SQLITE_CANTOPEN, reason);
    return false;
  }
  // The new file is empty at this point, and SQLite accepts a file of zero bytes as an empty
  // database.
  file.close();
  if (!openWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
    // Removing is allowed because NewOnly proved that this call made the file; otherwise a failed
    // attempt would block the next one with "already exists".
    QFile::remove(path_);
    return false;
  }
  // Writes the database header, so the file on disk is a database from now on.
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, "PRAGMA user_version = 0", nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const QString message = err ? fromSqlite(err) : fromSqlite(sqlite3_errmsg(db_));
    sqlite3_free(err);
    // The message was copied above because closing frees it. With the connection closed, setError
    // keeps the text as given instead of passing it through failureText.
    close();
    QFile::remove(path_);
    setError(rc, message);
    return false;
  }
  clearError();
  return true;
}

// May be called repeatedly. sqlite3_close_v2 puts off the real release until outstanding
// statements and blob handles are gone, so a device from openBlob can still be destroyed
// afterwards. The last error is left as it was.
void Database::close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool Database::execute(const QString& sql, const SqlParams& params) {
  if (!db_) {
    setError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    return false;
  }
  const QByteArray text = sql.toUtf8();
  // Without parameters the text may hold several statements. They run in order, and those before a
  // failing one stay in effect unless a surrounding transaction is rolled back.
  if (params.isEmpty()) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      const QString message = err ? fromSqlite(err) : fromSqlite(sqlite3_errmsg(db_));
      sqlite3_free(err);
      setError(rc, message);
      return false;
    }
    clearError();
    return true;
  }

  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    setError(rc, fromSqlite(sqlite3_errmsg(db_)));
    sqlite3_finalize(stmt);
    return false;
  }
  // SQL that is empty or only a comment prepares without an error but yields no statement.
  if (!stmt) {
    sqlite3_finalize(stmt);
    setError(SQLITE_MISUSE, QStringLiteral("No statement to run"));
    return false;
  }
  // sqlite3_prepare_v2 compiles only the first statement; the check keeps a second one from being
  // dropped silently. The tail points into text, which therefore has to stay alive until here.
  if (!onlySeparatorsLeft(tail)) {
    sqlite3_finalize(stmt);
    setError(SQLITE_MISUSE, QStringLiteral("Only one statement may be run with parameters"));
    return false;
  }
  if (!bindAll(stmt, params)) return false;
  // Rows are thrown away, but stepping goes on to the end, since a statement that returns rows is
  // complete only at SQLITE_DONE.
  do {
    rc = sqlite3_step(stmt);
  } while (rc == SQLITE_ROW);
  return finishSteps(stmt, rc);
}

// Takes responsibility for the statement on failure: it is finalized here and the caller simply
// returns. SQLite numbers parameters from 1, so params.at(0) goes to ?1. More values than
// placeholders is an error, while a placeholder without a value stays NULL.
bool Database::bindAll(sqlite3_stmt* stmt, const SqlParams& params) {
  for (int i = 0; i < params.size(); ++i) {
    const int rc = bindValue(stmt, i + 1, params.at(i));
    if (rc != SQLITE_OK) {
      const QString message = rc == SQLITE_MISMATCH ? QStringLiteral("Parameter %1 has a type that cannot be stored").arg(i + 1)
                                                    : fromSqlite(sqlite3_errmsg(db_));
      sqlite3_finalize(stmt);
      setError(rc, message);
      return false;
    }
  }
  return true;
}

// The statement returned belongs to the caller, who steps it and passes it to finishSteps. Null
// means that the error is already set and nothing needs finalizing.
sqlite3_stmt* Database::prepareBound(const QString& sql, const SqlParams& params) {
  if (!db_) {
    setError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    return nullptr;
  }
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt, nullptr);
  if (rc != SQLITE_OK || !stmt) {
    const QString message = rc != SQLITE_OK ? fromSqlite(sqlite3_errmsg(db_)) : QStringLiteral("No statement to run");
    sqlite3_finalize(stmt);
    setError(rc != SQLITE_OK ? rc : SQLITE_MISUSE, message);
    return nullptr;
  }
  if (!bindAll(stmt, params)) return nullptr;
  return stmt;
}

// Takes the result of the last sqlite3_step; anything but SQLITE_DONE is a failure. The statement
// is finalized either way, with the message read first so that no later call can replace it.
bool Database::finishSteps(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_DONE) {
    const QString message = fromSqlite(sqlite3_errmsg(db_));
    sqlite3_finalize(stmt);
    setError(rc, message);
    return false;
  }
  sqlite3_finalize(stmt);
  clearError();
  return true;
}

std::optional<RecordSet> Database::select(const QString& sql, const SqlParams& params) {
  sqlite3_stmt* stmt = prepareBound(sql, params);
  if (!stmt) return std::nullopt;
  // Columns are known before the first step, so a query without rows still gives a RecordSet with
  // its column names.
  const int columnCount = sqlite3_column_count(stmt);
  QStringList columns;
  columns.reserve(columnCount);
  for (int c = 0; c < columnCount; ++c) columns << fromSqlite(sqlite3_column_name(stmt, c));

  // Every row is read now and the statement finalized, so no read lock outlives this call.
  std::vector<QVariantList> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    QVariantList row;
    row.reserve(columnCount);
    for (int c = 0; c < columnCount; ++c) row << columnValue(stmt, c);
    rows.push_back(std::move(row));
  }
  // An error partway discards the rows read so far; callers never get a partial result.
  if (!finishSteps(stmt, rc)) return std::nullopt;
  return RecordSet(std::move(columns), std::move(rows));
}

// The view points into SQLite's memory and is valid only until the next step, so a callback has to
// copy what it wants to keep. NULL gives an empty view, not a null one.
QByteArrayView RowView::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return data ? QByteArrayView(data, sqlite3_column_bytes(stmt_, column)) : QByteArrayView("", 0);
}

qint64 RowView::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Database::forEachRow(const QString& sql, const SqlParams& params,
                          const std::function<void(const RowView&)>& onRow) {
  // Rows reach the callback as they are read. A false result can therefore follow rows already
  // handled, and the statement stays active, with its read lock, while the callback runs.
  sqlite3_stmt* stmt = prepareBound(sql, params);
  if (!stmt) return false;
  const RowView row(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(row);
  return finishSteps(stmt, rc);
}

bool Database::readBlob(const QString& table, const QString& column, qint64 rowId, qint64 length,
                        QByteArray& out) {
  // Emptied first and filled only after a complete read, so any failure leaves out empty.
  out.clear();
  if (!db_) {
    setError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    return false;
  }
  if (!isPlainIdentifier(table) || !isPlainIdentifier(column)) {
    setError(SQLITE_MISUSE, QStringLiteral("Not a table or column name: ") + table + QLatin1Char('.') + column);
    return false;
  }
  sqlite3_blob* blob = nullptr;
  // The 0 asks for read-only access. The open fails when the row is missing or the cell holds NULL
  // or a number, since only text and blobs can be read this way.
  int rc = sqlite3_blob_open(db_, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowId, 0, &blob);
  if (rc != SQLITE_OK) {
    const QString message = fromSqlite(sqlite3_errmsg(db_));
    sqlite3_blob_close(blob);
    setError(rc, message);
    return false;
  }
  // The length is held between 0 and the blob's size: with 300 bytes stored, 500 reads 300, 100
  // reads the first 100 and -1 reads none.
  const int size = static_cast<int>(std::min<qint64>(std::max<qint64>(length, 0), sqlite3_blob_bytes(blob)));
  QByteArray bytes(size, Qt::Uninitialized);
  rc = size > 0 ? sqlite3_blob_read(blob, bytes.data(), size, 0) : SQLITE_OK;
  const QString message = rc != SQLITE_OK ? fromSqlite(sqlite3_errmsg(db_)) : QString();
  sqlite3_blob_close(blob);
  if (rc != SQLITE_OK) {
    setError(rc, message);
    return false;
  }
  out = std::move(bytes);
  clearError();
  return true;
}

namespace {

// A blob read through sqlite3_blob_read at the position asked for.
class BlobDevice : public QIODevice {
 public:
  // Takes ownership of the handle, which the destructor closes. Unbuffered keeps QIODevice from
  // holding a second copy of what was read.
  explicit BlobDevice(sqlite3_blob* blob) : blob_(blob), size_(sqlite3_blob_bytes(blob)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~BlobDevice() override { sqlite3_blob_close(blob_); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }
  bool seek(qint64 pos) override {
    // The position just past the last byte is allowed and reads as the end. at_ moves only once
    // the base class has accepted the move, which keeps the two positions equal.
    if (pos < 0 || pos > size_ || !QIODevice::seek(pos)) return false;
    at_ = pos;
    return true;
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // With 1000 bytes and at_ at 900, a request for 4096 gives 100 and the next one gives 0, the
    // end. The casts to int below hold because the size itself came from an int.
    const qint64 n = std::min(maxSize, size_ - at_);
    if (n <= 0) return 0;
    // This fails, among other cases, when the row was changed after the blob was opened: SQLite
    // then expires the handle.
    if (sqlite3_blob_read(blob_, data, static_cast<int>(n), static_cast<int>(at_)) != SQLITE_OK) return -1;
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  sqlite3_blob* blob_;
  qint64 size_;
  qint64 at_ = 0;
};

}  // namespace

// The device reads on demand and keeps its handle, and with it a read lock, for as long as it
// lives. Release it soon if others need to write.
std::unique_ptr<QIODevice> Database::openBlob(const QString& table, const QString& column, qint64 rowId) {
  if (!db_) {
    setError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    return nullptr;
  }
  if (!isPlainIdentifier(table) || !isPlainIdentifier(column)) {
    setError(SQLITE_MISUSE, QStringLiteral("Not a table or column name: ") + table + QLatin1Char('.') + column);
    return nullptr;
  }
  sqlite3_blob* blob = nullptr;
  const int rc = sqlite3_blob_open(db_, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowId, 0, &blob);
  if (rc != SQLITE_OK) {
    const QString message = fromSqlite(sqlite3_errmsg(db_));
    sqlite3_blob_close(blob);
    setError(rc, message);
    return nullptr;
  }
  clearError();
  return std::make_unique<BlobDevice>(blob);
}

// Builds one INSERT and binds the values: for table t with a and b it runs INSERT INTO "t" ("a",
// "b") VALUES (?1, ?2). Every name is checked before any SQL is run.
bool Database::insertRecord(const QString& table, const Record& record) {
  if (!isPlainIdentifier(table)) {
    setError(SQLITE_MISUSE, QStringLiteral("Not a table name: ") + table);
    return false;
  }
  if (record.empty()) {
    setError(SQLITE_MISUSE, QStringLiteral("No values to insert into ") + table);
    return false;
  }
  QStringList names;
  QStringList marks;
  SqlParams values;
  for (const auto& [name, value] : record) {
    if (!isPlainIdentifier(name)) {
      setError(SQLITE_MISUSE, QStringLiteral("Not a column name: ") + name);
      return false;
    }
    names << quoted(name);
    // The size is taken after the name was added, so the first mark is ?1, in step with bindAll's
    // numbering.
    marks << QStringLiteral("?%1").arg(names.size());
    values << value;
  }
  const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
  return execute(sql, values);
}

qint64 Database::lastRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// SQLite is asked directly because it can end a transaction by itself after a severe error, which
// a flag kept here would miss. An open savepoint counts as well.
bool Database::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

// IMMEDIATE takes the write lock now, so a conflict with another writer shows here and not at the
// first change. A second begin inside an open transaction fails.
bool Database::beginTransaction() { return execute(QStringLiteral("BEGIN IMMEDIATE")); }

bool Database::commit() {
  if (!inTransaction()) {
    clearError();
    return true;
  }
  return execute(QStringLiteral("COMMIT"));
}

bool Database::rollback() {
  if (!inTransaction()) return true;
  // A successful ROLLBACK clears the error, so the one that led to the rollback is saved and put
  // back for the caller to report. If ROLLBACK itself fails, its own error stands.
  const int previousCode = errorCode_;
  const QString previousMessage = errorMessage_;
  if (!execute(QStringLiteral("ROLLBACK"))) return false;
  setError(previousCode, previousMessage);
  return true;
}

bool Database::writeBlob(const QString& table, const QString& column, qint64 rowId, const QByteArray& data) {
  QByteArray copy = data;  // shares the data; QBuffer needs a non-const array
  QBuffer source(&copy);
  source.open(QIODevice::ReadOnly);
  return writeBlob(table, column, rowId, source, data.size(), static_cast<int>(kBlobChunk));
}

bool Database::writeBlob(const QString& table, const QString& column, qint64 rowId, QIODevice& source,
                         qint64 length, int chunk) {
  if (!isPlainIdentifier(table) || !isPlainIdentifier(column)) {
    setError(SQLITE_MISUSE, QStringLiteral("Not a table or column name: ") + table + QLatin1Char('.') + column);
    return false;
  }
  if (!db_) {
    setError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    return false;
  }
  // A savepoint makes the zeroblob and the chunk writes one change: a failure midway
  // leaves the old value, not a half-written picture.
  if (!execute(QStringLiteral("SAVEPOINT write_blob"))) return false;
  const auto fail = [this](int code, QString message) {  // a copy: the rollback below overwrites errorMessage_
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it. Both
    // replace the stored error, so setError has to come last.
    execute(QStringLiteral("ROLLBACK TO write_blob"));
    execute(QStringLiteral("RELEASE write_blob"));
    setError(code, message);
    return false;
  };

  // Space is reserved at full length first because a blob handle can overwrite bytes but cannot
  // change the size.
  const QString update = QStringLiteral("UPDATE %1 SET %2 = zeroblob(?1) WHERE rowid = ?2").arg(quoted(table), quoted(column));
  if (length < 0 || length > std::numeric_limits<int>::max() || chunk <= 0)
    return fail(SQLITE_TOOBIG, QStringLiteral("The data is too large to be stored"));
  if (!execute(update, {length, rowId})) return fail(errorCode_, errorMessage_);
  // An UPDATE that matches no row still succeeds, so only the count reveals a missing row. It must
  // be read before another statement changes it.
  if (changes() != 1)
    return fail(SQLITE_NOTFOUND, QStringLiteral("No row %1 in %2").arg(rowId).arg(table));

  if (length > 0) {
    sqlite3_blob* blob = nullptr;
    int rc = sqlite3_blob_open(db_, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowId, 1, &blob);
    if (rc != SQLITE_OK) {
      const QString message = fromSqlite(sqlite3_errmsg(db_));
      sqlite3_blob_close(blob);
      return fail(rc, message);
    }
    // Only one chunk of the source is in memory at a time.
    QByteArray buffer(chunk, Qt::Uninitialized);
    QString message;
    // With 2,500,000 bytes and a chunk of 1,048,576 the reads ask for 1,048,576, again 1,048,576
    // and then 402,848. A shorter read is fine, since offset advances by what arrived.
    for (qint64 offset = 0; offset < length && rc == SQLITE_OK; ) {
      const qint64 got = source.read(buffer.data(), std::min<qint64>(chunk, length - offset));
      // A source that ends before length is a failure too, as the rest of the blob would otherwise
      // stay zero.
      if (got <= 0) {
        rc = SQLITE_IOERR;
        message = QStringLiteral("The data could not be read: ") + source.errorString();
        break;
      }
      rc = sqlite3_blob_write(blob, buffer.constData(), static_cast<int>(got), static_cast<int>(offset));
      if (rc != SQLITE_OK) message = fromSqlite(sqlite3_errmsg(db_));
      offset += got;
    }
    // Closing frees the handle even when it returns an error, and it happens before the savepoint
    // is rolled back or released.
    const int closeRc = sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) return fail(rc, message);
    if (closeRc != SQLITE_OK) return fail(closeRc, fromSqlite(sqlite3_errmsg(db_)));
  }
  // Outside a transaction this release is the commit; inside one the change still depends on the
  // outer commit.
  return execute(QStringLiteral("RELEASE write_blob"));
}

// ---------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& db) : db_(db) { ok_ = db_.beginTransaction(); }

// Leaving the scope without a successful commit undoes the work, early returns included.
// Database::rollback keeps the earlier error, so it can still be read afterwards. The Database has
// to outlive this object, which holds only a reference.
Transaction::~Transaction() {
  if (ok_ && !done_) db_.rollback();
}

bool Transaction::commit() {
  // The begin failed, so there is nothing of this object's to commit, and its error is still in
  // the Database.
  if (!ok_) return false;
  if (done_) return true;
  // A failed COMMIT leaves the transaction open; the destructor then rolls it back.
  done_ = db_.commit();
  return done_;
}

void Transaction::rollback() {
  if (!ok_ || done_) return;
  db_.rollback();
  // Keeps the destructor from rolling back again, which could hit a transaction begun later.
  done_ = true;
}

}  // namespace platform
