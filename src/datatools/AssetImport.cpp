#include "datatools/AssetImport.h"

#include <algorithm>

#include "datatools/AssetTextFormat.h"
#include "platform/PreparedStatement.h"

namespace datatools {

QString templateFileName() { return QStringLiteral("Stowbook_import_template.txt"); }

QString templateText() { return headingLine() + lineEnding(); }

platform::WriteResult writeImportTemplate(const QString& path) {
  return platform::writeText(path, templateText());
}

namespace {

// Cell positions of the layout (0-based).
enum Cell {
  kName = 0, kDescription = 1, kSerial = 2, kModel = 3, kPurchasedFrom = 4, kDate = 5, kPrice = 6,
  kReplacementCost = 7, kWilledTo = 8, kRoom = 9, kCustom1 = 10, kNotes = 25
};

const QString kAssetInsert = QStringLiteral(
    "INSERT INTO tblAssets (cAsset,cValue,iLocID,iPolicyID,iPolicyID2,dtPurchased,iCatID,iCatID2) "
    "VALUES (?1,?2,-1,-1,-1,?3,-1,-1)");
const QString kDetailsInsert = QStringLiteral(
    "INSERT INTO tblAssetDetails (iAssetID,cName,cPurchasedFrom,cDatePurch,cPrice,cDescription,cSerial,cModel,"
    "cRoom,cReplacementCost,cWilledTo,cOther,bAppraisal,bReceipt,cNotes) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,'',0,0,?12)");
const QString kCustomInsert = QStringLiteral(
    "INSERT INTO tblAssetCustom (iAssetID,cFld1,cFld2,cFld3,cFld4,cFld5,cFld6,cFld7,cFld8,cFld9,cFld10,"
    "cFld11,cFld12,cFld13,cFld14,cFld15) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)");

QStringView cellOf(const QStringList& cells, int k) {
  return k < cells.size() ? QStringView(cells.at(k)) : QStringView(u"");
}

// Rows are tried a batch at a time in one savepoint; only a batch in which a row failed is
// rolled back and stored again with a savepoint per row. A savepoint costs a copy of every
// page it touches, so one per row would halve the speed of a clean import.
constexpr int kBatchRows = 256;

class RowWriter {
 public:
  explicit RowWriter(platform::Database& db)
      : db_(db),
        asset_(db, kAssetInsert),
        details_(db, kDetailsInsert),
        custom_(db, kCustomInsert),
        batch_(db, QStringLiteral("SAVEPOINT import_batch")),
        releaseBatch_(db, QStringLiteral("RELEASE import_batch")),
        undoBatch_(db, QStringLiteral("ROLLBACK TO import_batch")),
        row_(db, QStringLiteral("SAVEPOINT import_row")),
        releaseRow_(db, QStringLiteral("RELEASE import_row")),
        undoRow_(db, QStringLiteral("ROLLBACK TO import_row")) {}

  // Empty when every statement is ready, else why one is not.
  QString prepareError() const {
    for (const platform::PreparedStatement* s :
         {&asset_, &details_, &custom_, &batch_, &releaseBatch_, &undoBatch_, &row_, &releaseRow_, &undoRow_})
      if (!s->isValid()) return s->errorMessage();
    return {};
  }

  // The row's three inserts, its cells given by cellOf(cells, k); false with the
  // database's message in error.
  template <typename Cells>
  bool insert(const Cells& cells, QString& error) {
    asset_.bindText(1, cellOf(cells, kName));
    asset_.bindText(2, cellOf(cells, kPrice));
    asset_.bindText(3, cellOf(cells, kDate));
    if (!asset_.run()) {
      // No identifier of its own: nothing may be filed under the last one.
      error = asset_.errorMessage();
      return false;
    }
    const qint64 id = db_.lastRowId();
    details_.bindInt64(1, id);
    details_.bindText(2, cellOf(cells, kName));
    details_.bindText(3, cellOf(cells, kPurchasedFrom));
    details_.bindText(4, cellOf(cells, kDate));
    details_.bindText(5, cellOf(cells, kPrice));
    details_.bindText(6, cellOf(cells, kDescription));
    details_.bindText(7, cellOf(cells, kSerial));
    details_.bindText(8, cellOf(cells, kModel));
    details_.bindText(9, cellOf(cells, kRoom));
    details_.bindText(10, cellOf(cells, kReplacementCost));
    details_.bindText(11, cellOf(cells, kWilledTo));
    details_.bindText(12, cellOf(cells, kNotes));
    if (!details_.run()) {
      error = details_.errorMessage();
      return false;
    }
    custom_.bindInt64(1, id);
    for (int k = 0; k < 15; ++k) custom_.bindText(2 + k, cellOf(cells, kCustom1 + k));
    if (!custom_.run()) {
      error = custom_.errorMessage();
      return false;
    }
    return true;
  }

  platform::Database& db_;
  platform::PreparedStatement asset_, details_, custom_;
  platform::PreparedStatement batch_, releaseBatch_, undoBatch_;
  platform::PreparedStatement row_, releaseRow_, undoRow_;
};

// The cells of one row given cell by cell.
struct CellsOfRow {
  const std::function<QStringView(int, int)>& cellAt;
  int row;
};
QStringView cellOf(const CellsOfRow& cells, int k) { return cells.cellAt(cells.row, k); }

template <typename RowAt>
ImportOutcome importRows(platform::Database& db, int rowCount, const RowAt& rowAt) {
  ImportOutcome out;
  out.rows = rowCount;
  const auto abort = [&](const QString& why) {
    out.aborted = true;
    out.imported = 0;
    out.failed = rowCount;
    out.failedRows.clear();
    out.firstError = why;
    return out;
  };

  platform::Transaction transaction(db);
  if (!transaction.ok()) return abort(db.errorMessage());
  RowWriter w(db);
  if (const QString why = w.prepareError(); !why.isEmpty()) return abort(why);

  for (int first = 0; first < rowCount; first += kBatchRows) {
    const int end = std::min(rowCount, first + kBatchRows);
    if (!w.batch_.run()) return abort(w.batch_.errorMessage());
    QString error;
    bool clean = true;
    for (int r = first; r < end && clean; ++r) clean = w.insert(rowAt(r), error);
    if (clean) {
      if (!w.releaseBatch_.run()) return abort(w.releaseBatch_.errorMessage());
      out.imported += end - first;
      continue;
    }
    // Some failures end the whole transaction in SQLite; then nothing of it is kept.
    if (!db.inTransaction()) return abort(error);
    if (!w.undoBatch_.run()) return abort(w.undoBatch_.errorMessage());

    // The batch again, each row in a savepoint of its own.
    for (int r = first; r < end; ++r) {
      if (!w.row_.run()) return abort(w.row_.errorMessage());
      if (w.insert(rowAt(r), error)) {
        if (!w.releaseRow_.run()) return abort(w.releaseRow_.errorMessage());
        ++out.imported;
        continue;
      }
      if (!db.inTransaction()) return abort(error);
      if (!w.undoRow_.run() || !w.releaseRow_.run()) return abort(error);
      if (out.failed == 0) out.firstError = error;
      ++out.failed;
      out.failedRows.push_back(r);
    }
    if (!w.releaseBatch_.run()) return abort(w.releaseBatch_.errorMessage());
  }

  if (!transaction.commit()) return abort(db.errorMessage());
  return out;
}

}  // namespace

ImportOutcome importAssets(platform::Database& db, int rowCount, const std::function<const QStringList&(int)>& rowAt) {
  return importRows(db, rowCount, rowAt);
}

ImportOutcome importAssets(platform::Database& db, int rowCount,
                           const std::function<QStringView(int row, int column)>& cellAt) {
  return importRows(db, rowCount, [&cellAt](int r) { return CellsOfRow{cellAt, r}; });
}

QString importMessage(const ImportOutcome& outcome) {
  if (outcome.aborted || (outcome.failed > 0 && outcome.imported == 0))
    return QStringLiteral("Sorry, the data could not be imported...DB Error: ") + outcome.firstError;
  if (outcome.failed == 0) return QStringLiteral("Import complete!");
  return QStringLiteral("Sorry, %1 of %2 rows could not be imported...the other %3 %4 imported. DB Error: %5")
      .arg(outcome.failed)
      .arg(outcome.rows)
      .arg(outcome.imported)
      .arg(outcome.imported == 1 ? QStringLiteral("was") : QStringLiteral("were"))
      .arg(outcome.firstError);
}

}  // namespace datatools
