// Dates, prices and costs are kept as the text typed, also where the text looks like a number,
// in a database made today and in one an earlier version made (whose date column SQLite read
// as numeric).
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"
#include "support/EarlierSchema.h"

namespace {

class TypedDatesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    Module1::gDataFolder = dir_.path();
    earlier_ = GetParam();
    ASSERT_EQ(createDatabaseFile(Module1::dbFilePath(),
                                 earlier_ ? testsupport::earlierSchemaStatements() : schemaStatements()),
              "OK");
    if (earlier_) {
      // Saved by the earlier version: stored as 10.202, typed as "10.2020".
      platform::Database db(Module1::dbFilePath());
      ASSERT_TRUE(db.open());
      savedBefore_ = testsupport::addEarlierAsset(db, "saved before", "10.2020", "10.2020");
    }
  }
  void TearDown() override {
    closeWindow();
    Module1::initModule();
  }

  void openWindow() {
    w = AssetDefInstance();
    w->Show();
    QCoreApplication::processEvents();
  }
  void closeWindow() {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = nullptr;
  }
  int rowNamed(const QString& name) const {
    for (int r = 0; r < w->AssetList()->rowCount(); ++r)
      if (w->AssetList()->cell(r, 0) == name) return r;
    return -1;
  }
  // What the database holds, with the kind of value it is stored as.
  QString stored(const QString& table, const QString& column, const QString& name) {
    platform::Database db(Module1::dbFilePath());
    EXPECT_TRUE(db.open());
    auto rs = db.select(QStringLiteral("SELECT %1 || ' ' || typeof(%1) FROM %2 WHERE %3 = ?")
                            .arg(column, table, table == "tblAssets" ? "cAsset" : "cName"),
                        {name});
    return rs && !rs->eof() ? rs->text(0) : QStringLiteral("(no row)");
  }

  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
  bool earlier_ = false;
  qint64 savedBefore_ = -1;

 private:
  QTemporaryDir dir_;
};

TEST_P(TypedDatesTest, SavedDatesPricesAndCostsReadBackAsTyped) {
  openWindow();
  for (const QString& typed : testsupport::numberLikeDates()) {
    SCOPED_TRACE(typed.toStdString());
    w->clearAssetFields();
    w->enableAssetFields();
    w->assetName()->setByCode("asset " + typed);
    w->datePurchased()->setText(typed);
    w->price()->setText(typed);
    w->replacementCost()->setText(typed);
    ASSERT_TRUE(w->SaveAsset());
  }
  ASSERT_TRUE(dialogs.notices().isEmpty()) << dialogs.notices().join('\n').toStdString();

  // As after a restart: the list and the fields are read from the file.
  closeWindow();
  openWindow();
  std::vector<std::pair<QString, QString>> assets;  // name, typed date
  for (const QString& typed : testsupport::numberLikeDates()) assets.emplace_back("asset " + typed, typed);
  if (earlier_) assets.emplace_back("saved before", "10.2020");
  for (const auto& [name, typed] : assets) {
    SCOPED_TRACE(name.toStdString());
    const int row = rowNamed(name);
    ASSERT_GE(row, 0);
    EXPECT_EQ(w->AssetList()->cell(row, 2), typed);
    w->AssetList()->setListIndex(row);
    EXPECT_EQ(w->datePurchased()->text(), typed);
    EXPECT_EQ(stored("tblAssets", "dtPurchased", name), typed + " text");
    if (name == "saved before") continue;
    EXPECT_EQ(w->AssetList()->cell(row, 1), typed);
    EXPECT_EQ(w->price()->text(), typed);
    EXPECT_EQ(w->replacementCost()->text(), typed);
    EXPECT_EQ(stored("tblAssetDetails", "cPrice", name), typed + " text");
    EXPECT_EQ(stored("tblAssetDetails", "cReplacementCost", name), typed + " text");
    EXPECT_EQ(stored("tblAssets", "cValue", name), typed + " text");
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, TypedDatesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "MadeByAnEarlierVersion" : "MadeToday";
                         });

}  // namespace
