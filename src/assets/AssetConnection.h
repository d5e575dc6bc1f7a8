#pragma once
// The main window's connection to the data folder's database, opened afresh for each
// operation. Opening never creates a database; it writes to one only to bring a database of
// an earlier version up to today's schema, once (upgradeProgramDatabase).
#include <QString>
#include <memory>

#include "platform/Database.h"

namespace assets {

struct OpenedDatabase {
  std::unique_ptr<platform::Database> db;  // connected, or null
  // Non-empty when the caller must show it: "Database does not exist at: <path>",
  // "Connection error: <message>", or that the file lacks the program's tables. Unless
  // busy, the folder cannot be used and the caller forgets it.
  QString failure;
  // Another program holds the database locked: a passing state. The data folder stays
  // and the next operation tries again.
  bool busy = false;
  // The lock kept the one-time upgrade from writing; what it reads could be read.
  bool busyWriting = false;
};

// With an empty dataFolder nothing is tried and nothing is reported.
OpenedDatabase openAssetDatabase(const QString& dataFolder);

}  // namespace assets
