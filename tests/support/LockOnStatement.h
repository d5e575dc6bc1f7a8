#pragma once
// Another connection's lock that arrives at one given moment: as a statement of the program
// starts (before it takes any lock of its own), for connections the program opens itself.
// While one lives, every connection opened in this process is watched; the first statement
// whose SQL holds `sqlPart` runs `takeLock` once, just before that statement reads.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cstring>
#include <functional>

class LockOnStatement {
 public:
  LockOnStatement(const QString& sqlPart, std::function<void()> takeLock)
      : sqlPart_(sqlPart.toUtf8()), takeLock_(std::move(takeLock)) {
    current() = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch));
  }
  ~LockOnStatement() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch));
    current() = nullptr;
  }
  LockOnStatement(const LockOnStatement&) = delete;
  LockOnStatement& operator=(const LockOnStatement&) = delete;

  bool taken() const { return taken_; }

 private:
  static LockOnStatement*& current() {
    static LockOnStatement* self = nullptr;
    return self;
  }
  static int watch(sqlite3* db, const char**, const void*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, nullptr);
    return SQLITE_OK;
  }
  static int onStatement(unsigned, void*, void*, void* sql) {
    LockOnStatement* self = current();
    if (self == nullptr || self->taken_ || sql == nullptr) return 0;
    if (std::strstr(static_cast<const char*>(sql), self->sqlPart_.constData()) == nullptr) return 0;
    self->taken_ = true;  // first: the lock's own statements must not take it again
    self->takeLock_();
    return 0;
  }

  QByteArray sqlPart_;
  std::function<void()> takeLock_;
  bool taken_ = false;
};
