/*
 * Checks saving, loading and deleting an asset whose data is spread over tblAssets,
 * tblAssetDetails and tblAssetCustom. The save tests write a tagged sample record through
 * saveAsset and read the raw rows back with their own SELECT, so a mistake shared by saving and
 * loading cannot hide. An id of -1 takes the insert path, an existing id the update path. For
 * failures, a trigger named boom aborts one statement, and the rows must then equal a snapshot
 * taken beforehand.
 */
#include "AssetFixture.h"
#include "assets/AssetRecord.h"

using namespace assets;

namespace {

// The tag goes into each free text, so a swapped field or a value left over from another save
// shows up. The leading spaces and the mixed line endings would expose any trimming or newline
// conversion.
AssetRecord sampleRecord(const QString& tag) {
  AssetRecord r;
  r.main = {"  " + tag + " name", tag + " 3/15/2015", "4", "-1", "6", "7", "-1"};
  r.details.replacementCost = tag + " $1,200";
  r.details.price = tag + " 99.50";
  r.details.description = tag + " line 1\r\nline 2\rline 3\n";
  r.details.serialNum = tag + " SN";
  r.details.modelNum = tag + " MD";
  r.details.appraisalDone = true;
  r.details.receiptCaptured = false;
  r.details.purchasedFrom = tag + " shop";
  r.details.willedTo = tag + " heir";
  r.details.roomArea = tag + " attic";
  r.details.notes = tag + " notes\r\n";
  for (int i = 0; i < kCustomFieldCount; ++i) r.custom[i] = tag + QStringLiteral(" custom %1").arg(i + 1);
  return r;
}

}  // namespace

class AssetRecordTest : public AssetDbTest {
 protected:
  // Every stored column of the asset's three rows, by table.column.
  QVariantMap rowsOf(qint64 id) {
    QVariantMap out;
    for (const char* table : {"tblAssets", "tblAssetDetails", "tblAssetCustom"}) {
      // A table name cannot be a bound parameter, so it is put into the statement's text, while
      // the id is bound.
      auto rs = db().select(QStringLiteral("SELECT * FROM %1 WHERE iAssetID=?").arg(table), {id});
      EXPECT_TRUE(rs);
      // A missing row adds no keys, so comparing two of these maps also notices a row that
      // appeared or vanished.
      if (!rs || rs->eof()) continue;
      for (const QString& c : rs->columns()) out[QString(table) + "." + c] = rs->value(c);
    }
    return out;
  }

  void expectSaved(qint64 id, const AssetRecord& r) {
    const QVariantMap m = rowsOf(id);
    // Some values are stored twice and must agree: the name in cAsset and cName, the date in
    // dtPurchased and cDatePurch, the replacement cost in cValue and cReplacementCost. cOther is
    // expected to be empty after a save, whatever it held before.
    const std::vector<std::pair<QString, QVariant>> expected = {
        {"tblAssets.cAsset", r.main.assetName},
        {"tblAssets.cValue", r.details.replacementCost},
        {"tblAssets.iLocID", referenceId(r.main.locID)},
        {"tblAssets.dtPurchased", r.main.datePurchased},
        {"tblAssets.iCatID", referenceId(r.main.catID1)},
        {"tblAssets.iCatID2", referenceId(r.main.catID2)},
        {"tblAssets.iPolicyID", referenceId(r.main.policyID1)},
        {"tblAssets.iPolicyID2", referenceId(r.main.policyID2)},
        {"tblAssetDetails.cName", r.main.assetName},
        {"tblAssetDetails.cPurchasedFrom", r.details.purchasedFrom},
        {"tblAssetDetails.cDatePurch", r.main.datePurchased},
        {"tblAssetDetails.cPrice", r.details.price},
        {"tblAssetDetails.cDescription", r.details.description},
        {"tblAssetDetails.cSerial", r.details.serialNum},
        {"tblAssetDetails.cModel", r.details.modelNum},
        {"tblAssetDetails.cRoom", r.details.roomArea},
        {"tblAssetDetails.cReplacementCost", r.details.replacementCost},
        {"tblAssetDetails.cWilledTo", r.details.willedTo},
        {"tblAssetDetails.cOther", QString("")},
        {"tblAssetDetails.bAppraisal", qint64(r.details.appraisalDone)},
        {"tblAssetDetails.bReceipt", qint64(r.details.receiptCaptured)},
        {"tblAssetDetails.cNotes", r.details.notes},
    };
    for (const auto& [column, value] : expected) {
      ASSERT_TRUE(m.contains(column)) << column.toStdString();
      EXPECT_EQ(m[column].toString(), value.toString()) << column.toStdString();
    }
    for (int i = 0; i < kCustomFieldCount; ++i)
      EXPECT_EQ(m[QStringLiteral("tblAssetCustom.cFld%1").arg(i + 1)].toString(), r.custom[i]);
  }

  void addAbortTrigger(const QString& when) {
    // In SQLite, ABORT undoes the failing statement but leaves the transaction open, so earlier
    // writes of the same save go away only if the code under test rolls back. The trigger's name
    // is fixed: drop it before adding another.
    exec("CREATE TRIGGER boom " + when + " BEGIN SELECT RAISE(ABORT,'boom'); END");
  }
};

TEST_F(AssetRecordTest, LoadFillsEveryFieldExactlyAsStored) {
  const qint64 id = addAsset("x");
  AssetRecord stored = sampleRecord("stored");
  stored.details.notes = QString(40000, QChar('n')) + "\r\nend\r";
  ASSERT_TRUE(saveAsset(db(), id, stored).ok);

  const LoadedAsset a = loadAsset(db(), id);
  EXPECT_FALSE(a.failed);
  ASSERT_TRUE(a.main && a.details && a.custom);
  EXPECT_EQ(a.rowId, id);
  EXPECT_EQ(a.main->assetName, "  stored name");
  EXPECT_EQ(a.main->datePurchased, stored.main.datePurchased);
  EXPECT_EQ(QStringList({a.main->catID1, a.main->catID2, a.main->policyID1, a.main->policyID2, a.main->locID}),
            QStringList({"4", "-1", "6", "7", "-1"}));
  const AssetDetailFields& d = *a.details;
  EXPECT_EQ(QStringList({d.replacementCost, d.price, d.description, d.serialNum, d.modelNum, d.purchasedFrom,
                         d.willedTo, d.roomArea}),
            QStringList({stored.details.replacementCost, stored.details.price, stored.details.description,
                         stored.details.serialNum, stored.details.modelNum, stored.details.purchasedFrom,
                         stored.details.willedTo, stored.details.roomArea}));
  EXPECT_TRUE(d.appraisalDone);
  EXPECT_FALSE(d.receiptCaptured);
  EXPECT_EQ(d.notes.size(), 40000 + 6);
  EXPECT_EQ(d.notes, stored.details.notes);
  EXPECT_EQ(*a.custom, stored.custom);
}

TEST_F(AssetRecordTest, LoadReportsMissingRowsAndNulls) {
  const qint64 noCustom = addAsset("no custom", "", "", "", 3, -1, -1, -1, -1, true, false);
  const qint64 noDetails = addAsset("no details", "", "", "", -1, -1, -1, -1, -1, false, true);
  exec("UPDATE tblAssets SET iCatID2=NULL WHERE iAssetID=?", {noCustom});
  // The text True must read as a set flag and NULL as one that is not set.
  exec("UPDATE tblAssetDetails SET bReceipt='True', bAppraisal=NULL WHERE iAssetID=?", {noCustom});

  const LoadedAsset a = loadAsset(db(), noCustom);
  // custom has a value even without its row, whereas a missing details row leaves details without
  // one, as the next load shows.
  ASSERT_TRUE(a.main && a.details && a.custom);
  EXPECT_EQ(a.main->catID1, "3");
  EXPECT_EQ(a.main->catID2, "");  // NULL reads as empty text
  EXPECT_TRUE(a.details->receiptCaptured);
  EXPECT_FALSE(a.details->appraisalDone);
  EXPECT_EQ(*a.custom, AssetCustomFields{});  // no custom row: empty fields, not the last asset's

  const LoadedAsset b = loadAsset(db(), noDetails);
  EXPECT_TRUE(b.main);
  EXPECT_FALSE(b.details);

  // An unknown id gives no parts and a rowId of -1, but failed stays false, so a caller can tell
  // an absent asset from a read that went wrong.
  const LoadedAsset none = loadAsset(db(), 999);
  EXPECT_FALSE(none.main || none.details);
  EXPECT_EQ(none.rowId, -1);
  EXPECT_FALSE(none.failed);
}

TEST_F(AssetRecordTest, UpdateWritesEveryColumnAndLeavesOthersAlone) {
  const qint64 id = addAsset("old");
  const qint64 other = addAsset("other");
  // This snapshot would reveal an update that reaches beyond the one id.
  const QVariantMap otherBefore = rowsOf(other);
  const AssetRecord r = sampleRecord("new");

  const SaveResult s = saveAsset(db(), id, r);
  ASSERT_TRUE(s.ok) << s.error.toStdString();
  EXPECT_EQ(s.assetId, id);
  expectSaved(id, r);
  EXPECT_EQ(rowsOf(id)["tblAssets.cFile"].toString(), "file");  // never written
  EXPECT_EQ(rowsOf(other), otherBefore);
  auto n = db().select("SELECT count(*) AS n FROM tblAssets");
  EXPECT_EQ(n->integer("n"), 2);
}

TEST_F(AssetRecordTest, UpdateInsertsMissingDetailsAndCustomRows) {
  // The last two arguments leave out the details and custom rows, so the save has to update
  // tblAssets but insert into the other two tables.
  const qint64 id = addAsset("gappy", "", "", "", -1, -1, -1, -1, -1, false, false);
  const AssetRecord r = sampleRecord("filled");
  ASSERT_TRUE(saveAsset(db(), id, r).ok);
  EXPECT_EQ(count("tblAssetDetails", id), 1);
  EXPECT_EQ(count("tblAssetCustom", id), 1);
  expectSaved(id, r);
}

TEST_F(AssetRecordTest, UpdateDoesNotRecreateADeletedAsset) {
  const qint64 id = addAsset("gone");
  // With the main row gone the save must fail, not fill in missing rows as it does for an asset
  // that lacks only details and custom. Otherwise those rows would be left without an asset.
  ASSERT_TRUE(deleteAssetRows(db(), id));
  const SaveResult s = saveAsset(db(), id, sampleRecord("late"));
  EXPECT_FALSE(s.ok);
  EXPECT_FALSE(s.error.isEmpty());
  EXPECT_EQ(s.assetId, id);
  for (const char* t : {"tblAssets", "tblAssetDetails", "tblAssetCustom"}) EXPECT_EQ(count(t, id), 0) << t;
}

TEST_F(AssetRecordTest, InsertCreatesOneRowPerTableUnderTheNewId) {
  const qint64 existing = addAsset("existing");
  const QVariantMap before = rowsOf(existing);
  AssetRecord r = sampleRecord("copy");
  r.main.catID1 = "";  // no selected row in the popup
  const SaveResult s = saveAsset(db(), -1, r);
  ASSERT_TRUE(s.ok) << s.error.toStdString();
  EXPECT_GT(s.assetId, existing);
  for (const char* t : {"tblAssets", "tblAssetDetails", "tblAssetCustom"}) EXPECT_EQ(count(t, s.assetId), 1) << t;
  expectSaved(s.assetId, r);
  // expectSaved works out its expected value with referenceId itself, so this line pins the result
  // independently: the empty category text is stored as -1.
  EXPECT_EQ(rowsOf(s.assetId)["tblAssets.iCatID"].toLongLong(), -1);
  EXPECT_EQ(rowsOf(existing), before);  // the original of a copy is untouched

  // Saving again under the new id updates those rows.
  const SaveResult again = saveAsset(db(), s.assetId, sampleRecord("again"));
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.assetId, s.assetId);
  expectSaved(s.assetId, sampleRecord("again"));
  auto n = db().select("SELECT count(*) AS n FROM tblAssets");
  EXPECT_EQ(n->integer("n"), 2);
}

TEST_F(AssetRecordTest, FailedSaveLeavesNoPartialRows) {
  struct Case {
    const char* trigger;
    bool insertPath;
    bool withCustomRow;  // of the stored asset the update path saves
  };
  const std::vector<Case> cases = {
      {"BEFORE INSERT ON tblAssetCustom", true, true},
      {"BEFORE INSERT ON tblAssetDetails", true, true},
      {"BEFORE UPDATE ON tblAssetCustom", false, true},
      {"BEFORE INSERT ON tblAssetCustom", false, false},  // the missing custom row's insert
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    // Clears what the previous round left, including the asset it saved last, so that the row
    // total below starts from zero.
    exec("DELETE FROM tblAssets; DELETE FROM tblAssetDetails; DELETE FROM tblAssetCustom");
    const qint64 id = addAsset("before", "", "", "", -1, -1, -1, -1, -1, true, c.withCustomRow);
    const QVariantMap before = rowsOf(id);
    // The trigger has to come after addAsset, whose own inserts it could refuse.
    addAbortTrigger(c.trigger);

    const SaveResult s = saveAsset(db(), c.insertPath ? -1 : id, sampleRecord("after"));
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.error.contains("boom")) << s.error.toStdString();
    // A failed insert hands back the -1 it was given, so the id of a row that was rolled back
    // never reaches the caller.
    EXPECT_EQ(s.assetId, c.insertPath ? -1 : id);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(rowsOf(id), before);
    auto n = db().select("SELECT (SELECT count(*) FROM tblAssets)+(SELECT count(*) FROM tblAssetDetails)"
                         "+(SELECT count(*) FROM tblAssetCustom) AS n");
    // Only the stored asset may remain: 1 + 1 + 1 = 3 rows, or 1 + 1 + 0 = 2 when it has no custom
    // row. A higher total would mean part of an insert survived.
    EXPECT_EQ(n->integer("n"), c.withCustomRow ? 3 : 2);

    exec("DROP TRIGGER boom");
    EXPECT_TRUE(saveAsset(db(), -1, sampleRecord("later")).ok);  // the connection still works
  }
}

TEST_F(AssetRecordTest, DeleteRemovesTheThreeRowsTogether) {
  const qint64 a = addAsset("a");
  const qint64 b = addAsset("b");
  exec("INSERT INTO tblAssetImages (iAssetID,iPos) VALUES (?,1)", {a});
  QString error;
  ASSERT_TRUE(deleteAssetRows(db(), a, &error)) << error.toStdString();
  for (const char* t : {"tblAssets", "tblAssetDetails", "tblAssetCustom"}) {
    EXPECT_EQ(count(t, a), 0) << t;
    EXPECT_EQ(count(t, b), 1) << t;
  }
  EXPECT_EQ(count("tblAssetImages", a), 1);  // photo rows are left in place

  // Refusing only the custom delete shows that the three deletes stand or fall together: b must
  // keep all its rows, including any deleted before the abort.
  addAbortTrigger("BEFORE DELETE ON tblAssetCustom");
  EXPECT_FALSE(deleteAssetRows(db(), b, &error));
  EXPECT_TRUE(error.contains("boom"));
  for (const char* t : {"tblAssets", "tblAssetDetails", "tblAssetCustom"}) EXPECT_EQ(count(t, b), 1) << t;
}

TEST(AssetIds, ParseHiddenFieldTexts) {
  EXPECT_EQ(parseAssetId("42"), 42);
  EXPECT_EQ(parseAssetId("-1"), std::nullopt);
  EXPECT_EQ(parseAssetId(""), std::nullopt);
  // The whole text must be a number: this one is refused, not read as 4.
  EXPECT_EQ(parseAssetId("4 OR 1=1"), std::nullopt);
  EXPECT_EQ(referenceId("7"), 7);
  EXPECT_EQ(referenceId("-1"), -1);
  // Where parseAssetId gives no value, referenceId falls back to -1, the stored mark for no
  // reference, so its result can be written to a column directly.
  EXPECT_EQ(referenceId(""), -1);
  EXPECT_EQ(referenceId("x"), -1);
}
