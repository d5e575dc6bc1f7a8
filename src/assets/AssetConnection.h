#pragma once
// The main window's connection to the data folder's database, opened afresh for each
// operation. Opening never creates a database.
#include <QString>
#include <memory>

#include "platform/Database.h"

namespace assets {

struct OpenedDatabase {
  std::unique_ptr<platform::Database> db;  // connected, or null
  // Non-empty when the caller must show it and forget the data folder:
  // "Database does not exist at: <path>" or "Connection error: <message>".
  QString failure;
};

// With an empty dataFolder nothing is tried and nothing is reported.
OpenedDatabase openAssetDatabase(const QString& dataFolder);

}  // namespace assets
