/*
 * Compiles one SQL text in the constructor, then cycles through binding values, stepping to the
 * end and rewinding. A bind call returns nothing; its error waits in bindError_ until run()
 * refuses to step. Both outcomes of run() pass through rewind(), so every parameter must be bound
 * again before the next run.
 */
#include "platform/PreparedStatement.h"

#include <sqlite3.h>

#include "platform/Database.h"

namespace platform {

PreparedStatement::PreparedStatement(Database& db, const QString& sql) : db_(db) {
  if (!db.isOpen()) {
    error_ = QStringLiteral("Database is not open");
    return;
  }
  const QByteArray text = sql.toUtf8();
  const int rc =
      sqlite3_prepare_v3(db.handle(), text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt_, nullptr);
  // SQLite answers SQLITE_OK with a null statement when the text holds no SQL, such as blanks or a
  // comment.
  if (rc != SQLITE_OK || !stmt_) {
    error_ = rc != SQLITE_OK ? Database::failureText(rc, QString::fromUtf8(sqlite3_errmsg(db.handle())), db.filePath())
                             : QStringLiteral("No statement to run");
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

PreparedStatement::~PreparedStatement() { sqlite3_finalize(stmt_); }

void PreparedStatement::bindText(int index, QStringView text) {
  if (!stmt_) return;
  // If the vector grows, the QByteArray objects move but their heap buffers stay put, so pointers
  // bound earlier remain valid.
  held_.push_back(text.toUtf8());
  const QByteArray& utf8 = held_.back();
  // An empty QByteArray may have no buffer; SQLite takes a null pointer as NULL, not as "".
  const char* data = utf8.isNull() ? "" : utf8.constData();
  const int rc = sqlite3_bind_text64(stmt_, index, data, static_cast<sqlite3_uint64>(utf8.size()), SQLITE_STATIC,
                                     SQLITE_UTF8);
  if (rc != SQLITE_OK && bindError_ == 0) bindError_ = rc;
}

void PreparedStatement::bindInt64(int index, qint64 value) {
  if (!stmt_) return;
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK && bindError_ == 0) bindError_ = rc;
}

void PreparedStatement::bindNull(int index) {
  if (!stmt_) return;
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK && bindError_ == 0) bindError_ = rc;
}

bool PreparedStatement::fail(int rc) {
  // Read before rewind(), whose calls into SQLite can replace the connection's message.
  QString text = QString::fromUtf8(sqlite3_errmsg(db_.handle()));
  if (text.isEmpty()) text = QString::fromUtf8(sqlite3_errstr(rc));
  error_ = Database::failureText(rc, text, db_.filePath());
  rewind();
  return false;
}

void PreparedStatement::rewind() {
  sqlite3_reset(stmt_);
  // Bindings go before held_, since they point into its buffers.
  sqlite3_clear_bindings(stmt_);
  held_.clear();
  bindError_ = 0;
}

bool PreparedStatement::run() {
  if (!stmt_) return false;  // error_ already says why
  if (bindError_ != 0) {
    error_ = QString::fromUtf8(sqlite3_errstr(bindError_));
    rewind();
    return false;
  }
  int rc;
  // Result rows are stepped over and dropped.
  do {
    rc = sqlite3_step(stmt_);
  } while (rc == SQLITE_ROW);
  if (rc != SQLITE_DONE) return fail(rc);
  rewind();
  error_.clear();
  return true;
}

}  // namespace platform
