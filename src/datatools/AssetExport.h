#pragma once
// The export of the assets the main list selects into a file of the asset text layout.
#include <QDate>
#include <QString>

#include "assets/AssetFilter.h"
#include "platform/Database.h"

namespace datatools {

// "Stowbook_" + MMDDYYYY + "_export.txt".
QString exportFileName(const QDate& date);

// The query of the 26 columns in layout order, with the list's own filter tail. An asset
// without a custom-fields row is exported with those fields empty, as the list shows it.
assets::SqlTail exportQuery(const assets::AssetFilter& filter);

struct ExportResult {
  enum class Status { Written, NoAssets, QueryFailed, WriteFailed };
  Status status = Status::NoAssets;
  int rows = 0;      // assets written
  QString error;     // the database's or the file system's reason
};

// Writes the heading line and one line per selected asset to path, atomically: with no
// assets, or on any failure, no file appears and an existing one stays as it was.
ExportResult exportAssets(platform::Database& db, const assets::AssetFilter& filter, const QString& path);

// What the user is told about result for the file at path.
QString exportMessage(const ExportResult& result, const QString& path);

}  // namespace datatools
