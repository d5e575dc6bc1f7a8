#include "datatools/AssetImport.h"

#include "datatools/AssetTextFormat.h"
#include "platform/PreparedStatement.h"

namespace datatools {

QString templateFileName() { return QStringLiteral("Stowbook_import_template.txt"); }

QString templateText() { return headingLine() + lineEnding(); }

platform::WriteResult writeImportTemplate(const QString& path) { return platform::writeText(path, templateText()); }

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

}  // namespace

ImportOutcome importAssets(platform::Database& db, int rowCount, const std::function<const QStringList&(int)>& rowAt) {
  ImportOutcome out;
  out.rows = rowCount;
  const auto abort = [&](const QString& why) {
    out.aborted = true;
    out.imported = 0;
    out.failed = rowCount;
    out.firstError = why;
    return out;
  };

  platform::Transaction transaction(db);
  if (!transaction.ok()) return abort(db.errorMessage());

  platform::PreparedStatement asset(db, kAssetInsert);
  platform::PreparedStatement details(db, kDetailsInsert);
  platform::PreparedStatement custom(db, kCustomInsert);
  platform::PreparedStatement savepoint(db, QStringLiteral("SAVEPOINT import_row"));
  platform::PreparedStatement release(db, QStringLiteral("RELEASE import_row"));
  platform::PreparedStatement undo(db, QStringLiteral("ROLLBACK TO import_row"));
  for (const platform::PreparedStatement* s : {&asset, &details, &custom, &savepoint, &release, &undo})
    if (!s->isValid()) return abort(s->errorMessage());

  for (int r = 0; r < rowCount; ++r) {
    const QStringList& cells = rowAt(r);
    if (!savepoint.run()) return abort(savepoint.errorMessage());

    QString error;
    asset.bindText(1, cellOf(cells, kName));
    asset.bindText(2, cellOf(cells, kPrice));
    asset.bindText(3, cellOf(cells, kDate));
    bool ok = asset.run();
    if (!ok) error = asset.errorMessage();

    // Only a row whose asset went in has an identifier of its own to file details under.
    if (ok) {
      const qint64 id = db.lastRowId();
      details.bindInt64(1, id);
      details.bindText(2, cellOf(cells, kName));
      details.bindText(3, cellOf(cells, kPurchasedFrom));
      details.bindText(4, cellOf(cells, kDate));
      details.bindText(5, cellOf(cells, kPrice));
      details.bindText(6, cellOf(cells, kDescription));
      details.bindText(7, cellOf(cells, kSerial));
      details.bindText(8, cellOf(cells, kModel));
      details.bindText(9, cellOf(cells, kRoom));
      details.bindText(10, cellOf(cells, kReplacementCost));
      details.bindText(11, cellOf(cells, kWilledTo));
      details.bindText(12, cellOf(cells, kNotes));
      ok = details.run();
      if (!ok) error = details.errorMessage();
      if (ok) {
        custom.bindInt64(1, id);
        for (int k = 0; k < 15; ++k) custom.bindText(2 + k, cellOf(cells, kCustom1 + k));
        ok = custom.run();
        if (!ok) error = custom.errorMessage();
      }
    }

    if (ok) {
      if (!release.run()) return abort(release.errorMessage());
      ++out.imported;
      continue;
    }
    // Some failures end the whole transaction in SQLite; then nothing of it is kept.
    if (!db.inTransaction()) return abort(error);
    if (!undo.run() || !release.run()) return abort(error);
    if (out.failed == 0) out.firstError = error;
    ++out.failed;
  }

  if (!transaction.commit()) return abort(db.errorMessage());
  return out;
}

QString importMessage(const ImportOutcome& outcome) {
  if (outcome.aborted || (outcome.failed > 0 && outcome.imported == 0))
    return QStringLiteral("Sorry, the data could not be imported...DB Error: ") + outcome.firstError;
  if (outcome.failed == 0) return QStringLiteral("Import complete!");
  return QStringLiteral("Sorry, %1 of %2 rows could not be imported...the other %3 were imported. DB Error: %4")
      .arg(outcome.failed)
      .arg(outcome.rows)
      .arg(outcome.imported)
      .arg(outcome.firstError);
}

}  // namespace datatools
