// Storing previewed rows as assets, the template, and the export-import round trip.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "assets/AssetFixture.h"
#include "assets/AssetList.h"
#include "datatools/AssetExport.h"
#include "datatools/AssetImport.h"
#include "datatools/AssetTextFormat.h"
#include "datatools/ToolDatabase.h"
#include "platform/Dialogs.h"
#include "platform/TextFiles.h"
#include "support/EarlierSchema.h"

namespace {

// Stores rows of text as assets and reads them back from the tables to check what went in, what
// was left out and what the message says. import hands rows to importAssets as the preview would,
// rowsIn counts a table, and stored reads the assets through the export's own query. Failures come
// from triggers that raise an error when a marked value is inserted. The later tests write the
// template, send rows through an export file and back, and import number-like texts into a new and
// an earlier database.
class AssetImportTest : public AssetDbTest {
 protected:
  datatools::ImportOutcome import(const std::vector<QStringList>& rows) {
    // The callback returns a reference into rows, so no row is copied here; rows outlives the
    // call.
    return datatools::importAssets(db(), static_cast<int>(rows.size()),
                                   [&](int r) -> const QStringList& { return rows[static_cast<size_t>(r)]; });
  }
  int rowsIn(const QString& table) {
    auto rs = db().select("SELECT count(*) AS n FROM " + table);
    // A failed query gives -1, which no expected count can equal.
    return rs ? rs->integer("n") : -1;
  }
  // The 26 layout values of every asset, by name, read back as the export reads them.
  std::vector<QStringList> stored() {
    std::vector<QStringList> out;
    // An empty filter selects all the assets the export would write. They come ordered by name,
    // not by id, and tests that index the result rely on that.
    const assets::SqlTail q = datatools::exportQuery({});
    db().forEachRow(q.sql, q.params, [&](const platform::RowView& row) {
      QStringList values;
      for (int c = 0; c < datatools::kExchangeColumnCount; ++c) values << QString::fromUtf8(row.text(c).toByteArray());
      out.push_back(values);
    });
    return out;
  }
};

// The numbers start at 1 and the indexes at 0: with prefix "v", cells[5] is "v6" and cells[25] is
// "v26".
QStringList numberedRow(const QString& prefix) {
  QStringList cells;
  for (int i = 1; i <= 26; ++i) cells << prefix + QString::number(i);
  return cells;
}

}  // namespace

TEST_F(AssetImportTest, EachRowBecomesAnAssetWithItsThreeRowsAndNoReferences) {
  QStringList cells = numberedRow("v");
  cells[5] = "3/5/2027";     // date as typed
  cells[6] = "$1,200.00";    // price as typed
  cells[0] = "  padded  ";   // not trimmed
  // The second row has a single cell where the layout has 26.
  const datatools::ImportOutcome out = import({cells, {"short"}});
  EXPECT_EQ(out.imported, 2);
  EXPECT_EQ(out.failed, 0);
  EXPECT_EQ(datatools::importMessage(out), "Import complete!");

  auto a = db().select("SELECT * FROM tblAssets ORDER BY iAssetID");
  ASSERT_TRUE(a && a->rowCount() == 2);
  // Taken while the result stands on the first asset; the moveNext further down goes to the short
  // one.
  const qint64 id = a->int64("iAssetID");
  EXPECT_EQ(a->text("cAsset"), "  padded  ");
  EXPECT_EQ(a->text("dtPurchased"), "3/5/2027");
  EXPECT_EQ(a->text("cValue"), "$1,200.00");  // the price, not the replacement cost
  for (const char* col : {"iLocID", "iPolicyID", "iPolicyID2", "iCatID", "iCatID2"}) EXPECT_EQ(a->int64(col), -1) << col;

  auto d = db().select("SELECT * FROM tblAssetDetails WHERE iAssetID=?", {id});
  ASSERT_TRUE(d && d->rowCount() == 1);
  // The name is stored here as well as in tblAssets, and so are date and price. cOther has no
  // column in the layout.
  const std::pair<const char*, QString> details[] = {
      {"cName", "  padded  "}, {"cDescription", "v2"},      {"cSerial", "v3"},           {"cModel", "v4"},
      {"cPurchasedFrom", "v5"}, {"cDatePurch", "3/5/2027"}, {"cPrice", "$1,200.00"},     {"cReplacementCost", "v8"},
      {"cWilledTo", "v9"},      {"cRoom", "v10"},           {"cNotes", "v26"},           {"cOther", ""}};
  for (const auto& [col, want] : details) EXPECT_EQ(d->text(col), want) << col;
  EXPECT_EQ(d->value("cOther").typeId(), QMetaType::QString);  // empty text, not NULL
  EXPECT_FALSE(d->boolean("bAppraisal"));
  EXPECT_FALSE(d->boolean("bReceipt"));

  auto c = db().select("SELECT * FROM tblAssetCustom WHERE iAssetID=?", {id});
  ASSERT_TRUE(c && c->rowCount() == 1);
  // Custom field k comes from index 9 + k, whose text is "v" and 10 + k: cFld1 holds v11 and
  // cFld15 holds v25.
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(c->text(QString("cFld%1").arg(k)), QString("v%1").arg(10 + k));

  // A short row fills the rest with empty text.
  a->moveNext();
  auto shortDetails = db().select("SELECT cName, cNotes FROM tblAssetDetails WHERE iAssetID=?", {a->int64("iAssetID")});
  EXPECT_EQ(shortDetails->text("cName"), "short");
  EXPECT_EQ(shortDetails->value("cNotes").typeId(), QMetaType::QString);
}

TEST_F(AssetImportTest, AFailedRowKeepsNothingOfItselfAndTheOthersGoIn) {
  struct Case {
    const char* name;
    QString trigger;  // makes the row named "bad" fail at one of its inserts
  };
  // RAISE(ABORT) undoes the failing statement but leaves the transaction and the earlier inserts
  // in place. Rows the same asset already has in another table must therefore be taken back by the
  // import; failing at all three tables checks this whichever insert comes first.
  const Case cases[] = {
      {"asset insert", "CREATE TRIGGER t BEFORE INSERT ON tblAssets WHEN NEW.cAsset='bad' "
                       "BEGIN SELECT RAISE(ABORT,'forced'); END"},
      {"details insert", "CREATE TRIGGER t BEFORE INSERT ON tblAssetDetails WHEN NEW.cName='bad' "
                         "BEGIN SELECT RAISE(ABORT,'forced'); END"},
      {"custom insert", "CREATE TRIGGER t BEFORE INSERT ON tblAssetCustom WHEN NEW.cFld1='bad' "
                        "BEGIN SELECT RAISE(ABORT,'forced'); END"},
  };
  for (const Case& c : cases) {
    // The tables are emptied and the trigger dropped so that a case starts clean; IF EXISTS is for
    // the first pass, when there is no trigger yet.
    exec("DELETE FROM tblAssets; DELETE FROM tblAssetDetails; DELETE FROM tblAssetCustom; DROP TRIGGER IF EXISTS t");
    exec(c.trigger);
    QStringList bad = numberedRow("b");
    bad[0] = "bad";
    // Index 10 is custom 1, which the third trigger looks at; the first two look at the name in
    // cell 0.
    bad[10] = "bad";
    const datatools::ImportOutcome out = import({numberedRow("a"), bad, numberedRow("c")});
    EXPECT_EQ(out.imported, 2) << c.name;
    EXPECT_EQ(out.failed, 1) << c.name;
    EXPECT_EQ(datatools::importMessage(out),
              "Sorry, 1 of 3 rows could not be imported...the other 2 were imported. DB Error: forced")
        << c.name;
    // Equal counts in the three tables show that no detail or custom row was left without its
    // asset.
    EXPECT_EQ(rowsIn("tblAssets"), 2) << c.name;
    EXPECT_EQ(rowsIn("tblAssetDetails"), 2) << c.name;
    EXPECT_EQ(rowsIn("tblAssetCustom"), 2) << c.name;
    // Every detail and custom row sits under its own asset: read back through the joins,
    // the two stored rows are whole.
    const std::vector<QStringList> rows = stored();
    ASSERT_EQ(rows.size(), 2u) << c.name;
    EXPECT_EQ(rows[0], numberedRow("a")) << c.name;
    EXPECT_EQ(rows[1], numberedRow("c")) << c.name;
  }
}

TEST_F(AssetImportTest, ThePartialFailureMessageCountsTheRowsThatWentIn) {
  exec("CREATE TRIGGER t BEFORE INSERT ON tblAssetCustom WHEN NEW.cFld1 LIKE 'bad%' "
       "BEGIN SELECT RAISE(ABORT,'forced'); END");
  const auto rowNamed = [](const QString& name) {
    QStringList row = numberedRow(name);
    // The trigger tests cFld1, so the name has to be repeated at index 10 for a "bad" row to fail.
    row[10] = name;
    return row;
  };
  struct Case {
    std::vector<QStringList> rows;
    const char* message;
  };
  // Two rows stored and then one, because "were" or "was" follows the number that went in, not the
  // number that failed.
  const Case cases[] = {
      {{rowNamed("a"), rowNamed("bad1"), rowNamed("c")},
       "Sorry, 1 of 3 rows could not be imported...the other 2 were imported. DB Error: forced"},
      {{rowNamed("bad1"), rowNamed("b"), rowNamed("bad2")},
       "Sorry, 2 of 3 rows could not be imported...the other 1 was imported. DB Error: forced"},
  };
  for (const Case& c : cases) EXPECT_EQ(datatools::importMessage(import(c.rows)), c.message);
}

TEST_F(AssetImportTest, FailuresFarDownALongImportLeaveOnlyTheirRowsOut) {
  // Of rows r0 to r599 one fails in the middle and one at the very end, so rows after a failure
  // and a failure with nothing after it are both covered.
  exec("CREATE TRIGGER t BEFORE INSERT ON tblAssetCustom WHEN NEW.cFld1 IN ('r300','r599') "
       "BEGIN SELECT RAISE(ABORT,'forced'); END");
  std::vector<QStringList> rows;
  for (int i = 0; i < 600; ++i) {
    QStringList cells(26, QString());
    cells[0] = QString("r%1").arg(i);
    cells[10] = cells[0];
    rows.push_back(cells);
  }
  const datatools::ImportOutcome out = import(rows);
  // 600 rows less the two that fail.
  EXPECT_EQ(out.imported, 598);
  EXPECT_EQ(out.failed, 2);
  for (const char* table : {"tblAssets", "tblAssetDetails", "tblAssetCustom"}) EXPECT_EQ(rowsIn(table), 598) << table;
  // Each asset's rows carry its own values, and identifiers rise in preview order.
  auto rs = db().select(
      "SELECT a.cAsset, d.cName, u.cFld1 FROM tblAssets a JOIN tblAssetDetails d ON a.iAssetID=d.iAssetID "
      "JOIN tblAssetCustom u ON u.iAssetID=a.iAssetID ORDER BY a.iAssetID");
  ASSERT_TRUE(rs && rs->rowCount() == 598);
  QStringList names;
  for (; !rs->eof(); rs->moveNext()) {
    EXPECT_EQ(rs->text("cName"), rs->text("cAsset"));
    EXPECT_EQ(rs->text("cFld1"), rs->text("cAsset"));
    names << rs->text("cAsset");
  }
  QStringList want;
  for (int i = 0; i < 600; ++i)
    if (i != 300 && i != 599) want << QString("r%1").arg(i);
  // The names are in id order, so this shows both that the right two are absent and that the rest
  // kept their sequence.
  EXPECT_EQ(names, want);
}

TEST_F(AssetImportTest, AFailureThatEndsTheTransactionStoresNothing) {
  // Unlike ABORT, RAISE(ROLLBACK) ends the whole transaction and takes row "a" with it. An import
  // that went on would store "c" outside any transaction, so it has to stop and report 0 imported.
  exec("CREATE TRIGGER t BEFORE INSERT ON tblAssetCustom WHEN NEW.cFld1='bad' "
       "BEGIN SELECT RAISE(ROLLBACK,'gone'); END");
  QStringList bad = numberedRow("b");
  bad[10] = "bad";
  const datatools::ImportOutcome out = import({numberedRow("a"), bad, numberedRow("c")});
  EXPECT_TRUE(out.aborted);
  EXPECT_EQ(out.imported, 0);
  EXPECT_EQ(datatools::importMessage(out), "Sorry, the data could not be imported...DB Error: gone");
  EXPECT_EQ(rowsIn("tblAssets"), 0);
  EXPECT_EQ(rowsIn("tblAssetDetails"), 0);
  // The connection must be left without an open transaction, ready for its next use.
  EXPECT_FALSE(db().inTransaction());
}

TEST_F(AssetImportTest, AnEmptyPreviewStoresNothingAndCompletes) {
  // With no rows nothing can fail, and the message is the one for success.
  const datatools::ImportOutcome out = import({});
  EXPECT_EQ(datatools::importMessage(out), "Import complete!");
  EXPECT_EQ(rowsIn("tblAssets"), 0);
}

TEST_F(AssetImportTest, ExportThenImportGivesBackTheSameValues) {
  // Values a spreadsheet user types: commas, quotes, non-ASCII text, currency signs.
  QStringList first = numberedRow("x");
  first[0] = "Oak table, 6 chairs";
  first[1] = "say \"hi\", then leave";
  first[5] = "05/03/2027";
  // The euro sign, and below it Chinese characters and one that needs two UTF-16 units, check that
  // the text survives the way through the file's encoding.
  first[6] = QString::fromUtf8("\u20AC1.200,50");
  first[25] = QString::fromUtf8("Gr\u00FC\u00DFe \u6905\u5B50 \U0001F600");
  // All cells but the name are empty, so the exported line ends in a run of tabs that the reader
  // must not drop.
  QStringList second(26, QString());
  second[0] = "\"quoted\" name";
  ASSERT_EQ(import({first, second}).failed, 0);
  const std::vector<QStringList> before = stored();

  QTemporaryDir out;
  const QString file = QDir(out.path()).filePath("export.txt");
  ASSERT_EQ(datatools::exportAssets(db(), {}, file).status, datatools::ExportResult::Status::Written);

  // With the tables emptied, what is read back afterwards can come from the file alone.
  exec("DELETE FROM tblAssets; DELETE FROM tblAssetDetails; DELETE FROM tblAssetCustom");
  const std::optional<QString> text = platform::readText(file);
  ASSERT_TRUE(text);
  const datatools::PreviewRead read = datatools::readPreviewRows(*text, datatools::Separator::Tab, true);
  ASSERT_FALSE(read.tooManyColumns);
  ASSERT_EQ(import(read.rows).imported, 2);
  EXPECT_EQ(stored(), before);
  // Rows are ordered by name and a quote sorts before a capital O, so the second row imported is
  // before[0] and the first is before[1].
  EXPECT_EQ(before[1][0], "Oak table, 6 chairs");
}

TEST_F(AssetImportTest, TemplateIsTheHeadingLineAlone) {
  EXPECT_EQ(datatools::templateFileName(), "Stowbook_import_template.txt");
  QTemporaryDir out;
  const QString path = QDir(out.path()).filePath(datatools::templateFileName());
  ASSERT_TRUE(datatools::writeImportTemplate(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("Asset Name\tDescription\tSerial #\tModel #\tPurchased From\tDate Purchased\t"
                                    "Price $\tEst Replacement Cost $\tWilled To\tRoom/Area\tCustom 1\tCustom 2\t"
                                    "Custom 3\tCustom 4\tCustom 5\tCustom 6\tCustom 7\tCustom 8\tCustom 9\t"
                                    "Custom 10\tCustom 11\tCustom 12\tCustom 13\tCustom 14\tCustom 15\tNotes") +
                             datatools::lineEnding().toUtf8());
  // The folder does not exist, so the file cannot be created and the call has to return false.
  EXPECT_FALSE(datatools::writeImportTemplate(QDir(out.path()).filePath("missing/t.txt")));
}

namespace {

// Imported dates, prices and costs that look like numbers are stored as the text given, into
// a database made today and into one an earlier version made, opened as the import opens it.
class ImportTypedTextsTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the schema: true builds the file with the earlier version's statements,
  // false with the current ones. The data folder is set first because the database path is asked
  // for after it.
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    Module1::gDataFolder = dir_.path();
    ASSERT_EQ(createDatabaseFile(Module1::dbFilePath(),
                                 GetParam() ? testsupport::earlierSchemaStatements() : schemaStatements()),
              "OK");
  }
  void TearDown() override { Module1::initModule(); }

  platform::FakeDialogs dialogs_;
  QTemporaryDir dir_;
};

TEST_P(ImportTypedTextsTest, NumberLikeTextsReadBackAsTyped) {
  std::vector<QStringList> rows;
  for (const QString& typed : testsupport::numberLikeDates()) {
    QStringList cells = numberedRow("v");
    cells[0] = "asset " + typed;
    cells[5] = typed;  // Date Purchased
    cells[6] = typed;  // Price $
    cells[7] = typed;  // Est Replacement Cost $
    rows.push_back(cells);
  }
  {
    // The block closes the import's connection before the checks open their own, so they read what
    // was stored in the file.
    std::unique_ptr<platform::Database> db = datatools::openToolDatabase();
    ASSERT_TRUE(db) << dialogs_.notices().join('\n').toStdString();
    const datatools::ImportOutcome out = datatools::importAssets(
        *db, static_cast<int>(rows.size()), [&](int r) -> const QStringList& { return rows[static_cast<size_t>(r)]; });
    ASSERT_EQ(out.imported, static_cast<int>(rows.size())) << out.firstError.toStdString();
  }

  platform::Database db(Module1::dbFilePath());
  ASSERT_TRUE(db.open());
  const std::optional<assets::AssetListRows> listed = assets::queryAssetList(db, {});
  ASSERT_TRUE(listed && listed->size() == static_cast<int>(rows.size()));
  for (int r = 0; r < listed->size(); ++r) {
    // "asset " has 6 characters, so "asset 10.2020" gives back "10.2020". Taking the expected text
    // from the name frees the loop from the order in which the list returns the rows.
    const QString typed = listed->cell(r, assets::kItemColumn).mid(6);
    SCOPED_TRACE(typed.toStdString());
    EXPECT_EQ(listed->cell(r, assets::kDateColumn), typed);
    EXPECT_EQ(listed->cell(r, assets::kCostColumn), typed);
    auto rs = db.select(
        "SELECT typeof(a.dtPurchased), a.dtPurchased, d.cPrice, d.cReplacementCost, d.cDatePurch FROM tblAssets a "
        "JOIN tblAssetDetails d ON d.iAssetID = a.iAssetID WHERE a.iAssetID = ?",
        {listed->id(r)});
    ASSERT_TRUE(rs && !rs->eof());
    EXPECT_EQ(rs->text(0), "text");
    // Column 0 is the type checked above; 1 to 4 are the two stored dates, the price and the
    // replacement cost.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(rs->text(c), typed) << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, ImportTypedTextsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the two runs readable names in place of the index GoogleTest
                           // would use; such names may hold letters, digits and underscores, but
                           // no spaces.
                           return info.param ? "MadeByAnEarlierVersion" : "MadeToday";
                         });

}  // namespace
