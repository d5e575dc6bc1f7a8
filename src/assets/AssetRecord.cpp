/*
 * Loads, saves and deletes one asset spread over tblAssets, tblAssetDetails and tblAssetCustom,
 * tied together by iAssetID. Saving maps the record to column lists and writes all three tables in
 * one transaction, with a caller's callback run just before the commit. A negative id asks for a
 * new asset, whose number is then taken from the row inserted into tblAssets. Loading treats a
 * missing row and a failed query as different outcomes.
 */
#include "assets/AssetRecord.h"

#include <QStringList>

namespace assets {

using platform::Database;
using platform::Record;
using platform::RecordSet;

namespace {

// iAssetID is left out, so an update keeps it and an insert lets the database assign it. The
// replacement cost goes to cValue here and to cReplacementCost in detailColumns, so both places
// must be kept in step.
Record mainColumns(const AssetRecord& r) {
  const AssetMainFields& m = r.main;
  return {
      {QStringLiteral("cAsset"), m.assetName},
      {QStringLiteral("cValue"), r.details.replacementCost},
      {QStringLiteral("iLocID"), referenceId(m.locID)},
      {QStringLiteral("dtPurchased"), m.datePurchased},
      {QStringLiteral("iCatID"), referenceId(m.catID1)},
      {QStringLiteral("iCatID2"), referenceId(m.catID2)},
      {QStringLiteral("iPolicyID"), referenceId(m.policyID1)},
      {QStringLiteral("iPolicyID2"), referenceId(m.policyID2)},
  };
}

// The name and purchase date are second copies of cAsset and dtPurchased in tblAssets. loadAsset
// reads them from tblAssets alone, so a change made only here would not show up after loading.
Record detailColumns(const AssetRecord& r) {
  const AssetDetailFields& d = r.details;
  return {
      {QStringLiteral("cName"), r.main.assetName},
      {QStringLiteral("cPurchasedFrom"), d.purchasedFrom},
      {QStringLiteral("cDatePurch"), r.main.datePurchased},
      {QStringLiteral("cPrice"), d.price},
      {QStringLiteral("cDescription"), d.description},
      {QStringLiteral("cSerial"), d.serialNum},
      {QStringLiteral("cModel"), d.modelNum},
      {QStringLiteral("cRoom"), d.roomArea},
      {QStringLiteral("cReplacementCost"), d.replacementCost},
      {QStringLiteral("cWilledTo"), d.willedTo},
      {QStringLiteral("cOther"), QString(QLatin1String(""))},
      {QStringLiteral("bAppraisal"), d.appraisalDone},
      {QStringLiteral("bReceipt"), d.receiptCaptured},
      {QStringLiteral("cNotes"), d.notes},
  };
}

// Column names count from 1 and the array from 0: custom[0] goes to cFld1.
Record customColumns(const AssetRecord& r) {
  Record rec;
  for (int i = 0; i < kCustomFieldCount; ++i)
    rec.emplace_back(QStringLiteral("cFld%1").arg(i + 1), r.custom[static_cast<size_t>(i)]);
  return rec;
}

// UPDATE table SET a=?,b=?... WHERE iAssetID=?; the number of rows it matched, -1 on error.
int updateRow(Database& db, const QString& table, const Record& columns, qint64 assetId) {
  QStringList sets;
  platform::SqlParams params;
  for (const auto& [name, value] : columns) {
    sets << name + QStringLiteral("=?");
    params << value;
  }
  // The id is bound last because its placeholder ends the statement. Columns cName and cPrice give
  // "SET cName=?,cPrice=? WHERE iAssetID=?" with three values.
  params << assetId;
  const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                      sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE iAssetID=?");
  if (!db.execute(sql, params)) return -1;
  // SQLite counts a matched row even when the new values equal the old ones, so 0 means that there
  // is no such row rather than that nothing changed.
  return db.changes();
}

// columns is taken by value, so adding the id does not alter the caller's record.
bool insertRow(Database& db, const QString& table, Record columns, qint64 assetId) {
  columns.emplace_back(QStringLiteral("iAssetID"), assetId);
  return db.insertRecord(table, columns);
}

// Updates the row, or inserts it when the asset has none in this table.
bool updateOrInsert(Database& db, const QString& table, const Record& columns, qint64 assetId) {
  const int matched = updateRow(db, table, columns, assetId);
  // An error must not be taken for a missing row, or the insert would run after a failed update.
  if (matched < 0) return false;
  if (matched > 0) return true;
  return insertRow(db, table, columns, assetId);
}

// Reads the connection's current error text, so it has to be called right after the failing step,
// before another database call can replace it.
SaveResult failed(Database& db, qint64 assetId) {
  SaveResult r;
  r.assetId = assetId;
  r.error = db.errorMessage();
  return r;
}

}  // namespace

std::optional<qint64> parseAssetId(const QString& text) {
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  // Negative numbers are refused because saveAsset reads them as a request for a new asset; 0 is
  // accepted.
  if (!ok || id < 0) return std::nullopt;
  return id;
}

// Text that is not a number, including empty text, becomes -1, while "12" becomes 12. Negative
// numbers pass through unchanged, unlike in parseAssetId.
qint64 referenceId(const QString& text) {
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  return ok ? id : -1;
}

// The three queries are independent: if one fails, failed is set and the others still run, so the
// result can be partly filled. A missing main or details row leaves that part unset without
// counting as a failure.
LoadedAsset loadAsset(Database& db, qint64 assetId) {
  LoadedAsset out;
  const platform::SqlParams id{assetId};

  if (std::optional<RecordSet> rs = db.select(
          QStringLiteral("SELECT cAsset,dtPurchased,iCatID,iCatID2,iPolicyID,iPolicyID2,iLocID,"
                         "iAssetID FROM tblAssets WHERE iAssetID=?"),
          id)) {
    if (!rs->eof()) {
      AssetMainFields m;
      m.assetName = rs->text(QStringLiteral("cAsset"));
      m.datePurchased = rs->text(QStringLiteral("dtPurchased"));
      m.catID1 = rs->text(QStringLiteral("iCatID"));
      m.catID2 = rs->text(QStringLiteral("iCatID2"));
      m.policyID1 = rs->text(QStringLiteral("iPolicyID"));
      m.policyID2 = rs->text(QStringLiteral("iPolicyID2"));
      m.locID = rs->text(QStringLiteral("iLocID"));
      out.main = m;
      out.rowId = rs->int64(QStringLiteral("iAssetID"));
    }
  } else {
    out.failed = true;
  }

  if (std::optional<RecordSet> rs = db.select(
          QStringLiteral("SELECT cReplacementCost,cPrice,cDescription,cSerial,cModel,bAppraisal,"
                         "bReceipt,cPurchasedFrom,cWilledTo,cRoom,cNotes FROM tblAssetDetails "
                         "WHERE iAssetID=?"),
          id)) {
    if (!rs->eof()) {
      AssetDetailFields d;
      d.replacementCost = rs->text(QStringLiteral("cReplacementCost"));
      d.price = rs->text(QStringLiteral("cPrice"));
      d.description = rs->text(QStringLiteral("cDescription"));
      d.serialNum = rs->text(QStringLiteral("cSerial"));
      d.modelNum = rs->text(QStringLiteral("cModel"));
      d.appraisalDone = rs->boolean(QStringLiteral("bAppraisal"));
      d.receiptCaptured = rs->boolean(QStringLiteral("bReceipt"));
      d.purchasedFrom = rs->text(QStringLiteral("cPurchasedFrom"));
      d.willedTo = rs->text(QStringLiteral("cWilledTo"));
      d.roomArea = rs->text(QStringLiteral("cRoom"));
      d.notes = rs->text(QStringLiteral("cNotes"));
      out.details = d;
    }
  } else {
    out.failed = true;
  }

  if (std::optional<RecordSet> rs = db.select(
          QStringLiteral("SELECT cFld1,cFld2,cFld3,cFld4,cFld5,cFld6,cFld7,cFld8,cFld9,cFld10,"
                         "cFld11,cFld12,cFld13,cFld14,cFld15 FROM tblAssetCustom WHERE iAssetID=?"),
          id)) {
    // Unlike the other two parts, custom is set even when the asset has no row here, so the caller
    // gets untouched default fields. The values are read by position, so the SELECT has to list
    // the columns in field order.
    AssetCustomFields c;
    if (!rs->eof())
      for (int i = 0; i < kCustomFieldCount; ++i) c[static_cast<size_t>(i)] = rs->text(i);
    out.custom = c;
  } else {
    out.failed = true;
  }
  return out;
}

SaveResult saveAsset(Database& db, qint64 assetId, const AssetRecord& record,
                     const BeforeCommit& beforeCommit) {
  platform::Transaction tx(db);
  // The early returns from here on leave without a commit. Their result is built before tx is
  // destroyed, so the error text is read while the transaction object still exists.
  if (!tx.ok()) return failed(db, assetId);

  qint64 id = assetId;
  if (assetId < 0) {
    if (!db.insertRecord(QStringLiteral("tblAssets"), mainColumns(record)))
      return failed(db, assetId);
    // Must be read before the next inserts, which would replace the last row id with their own.
    id = db.lastRowId();
    if (!insertRow(db, QStringLiteral("tblAssetDetails"), detailColumns(record), id) ||
        !insertRow(db, QStringLiteral("tblAssetCustom"), customColumns(record), id))
      return failed(db, assetId);
  } else {
    const int matched = updateRow(db, QStringLiteral("tblAssets"), mainColumns(record), id);
    if (matched < 0) return failed(db, assetId);
    if (matched == 0) {
      // Deleted meanwhile: saving must not bring it back under its old identifier.
      SaveResult r;
      r.assetId = assetId;
      r.error = QStringLiteral("The asset %1 no longer exists.").arg(assetId);
      return r;
    }
    // An existing asset may lack either of these rows, so they are created on demand; the main row
    // is not.
    if (!updateOrInsert(db, QStringLiteral("tblAssetDetails"), detailColumns(record), id) ||
        !updateOrInsert(db, QStringLiteral("tblAssetCustom"), customColumns(record), id))
      return failed(db, assetId);
  }

  if (beforeCommit) {
    QString error;
    // The callback gets the final id, also for a new asset, while the transaction is still open.
    // Returning false abandons the save, and the result carries the caller's original id, since
    // the new one was never committed.
    if (!beforeCommit(id, error)) {
      SaveResult r;
      r.assetId = assetId;
      r.error = error;
      r.beforeCommitFailed = true;
      return r;
    }
  }

  if (!tx.commit()) return failed(db, assetId);
  SaveResult ok;
  ok.ok = true;
  // For a new asset this is the assigned id, which the caller needs for a later save to update
  // instead of inserting again.
  ok.assetId = id;
  return ok;
}

// The number of deleted rows is not checked, so an asset that is already gone counts as success.
bool deleteAssetRows(Database& db, qint64 assetId, QString* error) {
  platform::Transaction tx(db);
  bool ok = tx.ok();
  const platform::SqlParams id{assetId};
  for (const char* table : {"tblAssetDetails", "tblAssets", "tblAssetCustom"}) {
    // Stopping at the first failure keeps its message current for the read below, and the commit
    // is skipped so that a partial deletion is not made permanent.
    if (!ok) break;
    ok = db.execute(QStringLiteral("DELETE FROM %1 WHERE iAssetID=?").arg(QLatin1String(table)), id);
  }
  if (ok) ok = tx.commit();
  if (!ok && error) *error = db.errorMessage();
  return ok;
}

}  // namespace assets
