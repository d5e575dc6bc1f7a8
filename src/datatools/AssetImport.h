#pragma once
// Storing previewed rows of the asset text layout as new assets, and the import template.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/Database.h"
#include "platform/TextFiles.h"

namespace datatools {

// "Stowbook_import_template.txt".
QString templateFileName();
// The template's whole text: the heading line and one line ending.
QString templateText();
// Writes the template atomically.
platform::WriteResult writeImportTemplate(const QString& path);

struct ImportOutcome {
  int rows = 0;        // rows offered
  int imported = 0;    // rows stored as assets
  int failed = 0;      // rows left out because one of their inserts failed
  std::vector<int> failedRows;  // those rows, in order (not filled when aborted)
  QString firstError;  // the database's message for the first failed row
  // The import as a whole failed (its transaction could not begin or commit): nothing
  // was stored; the reason is in firstError.
  bool aborted = false;
};

// Stores rows 0 .. rowCount-1, each given by rowAt as up to 26 cell texts in layout order,
// as new assets: one row each in tblAssets, tblAssetDetails and tblAssetCustom, with no
// location, policies or categories. Texts are stored exactly as given. All rows go in one
// transaction; each row in a savepoint of its own, so a row whose insert fails leaves
// nothing behind and the other rows are kept.
ImportOutcome importAssets(platform::Database& db, int rowCount, const std::function<const QStringList&(int)>& rowAt);
// The same, each cell given by cellAt(row, column) (column 0 .. 25); the view need only
// last until the next call.
ImportOutcome importAssets(platform::Database& db, int rowCount,
                           const std::function<QStringView(int row, int column)>& cellAt);

// "Import complete!" when every row went in; otherwise how many failed and why.
QString importMessage(const ImportOutcome& outcome);

}  // namespace datatools
