#pragma once
// A statement of the database wrapper prepared once and run many times with new values,
// for bulk work (an import of thousands of rows) where preparing each statement anew
// would cost more than running it. Values are bound as parameters, never pasted.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

struct sqlite3_stmt;

namespace platform {

class Database;

class PreparedStatement {
 public:
  // Prepares sql on db, which must stay open while this object lives.
  PreparedStatement(Database& db, const QString& sql);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  // False when the statement could not be prepared; errorMessage() says why.
  bool isValid() const { return stmt_ != nullptr; }

  // Parameters ?1, ?2, ... of the next run. Text is held until that run ends.
  void bindText(int index, QStringView text);
  void bindInt64(int index, qint64 value);
  void bindNull(int index);

  // Steps the statement to its end, then resets it and clears its values for the next
  // run. False on failure, with the database's message in errorMessage().
  bool run();

  QString errorMessage() const { return error_; }

 private:
  bool fail(int rc);
  // Ready for the next run: stepped back, values and held texts dropped.
  void rewind();
  sqlite3_stmt* stmt_ = nullptr;
  Database& db_;
  std::vector<QByteArray> held_;  // UTF-8 texts bound without a copy
  int bindError_ = 0;
  QString error_;
};

}  // namespace platform
