// The record commands the editors share, without windows: what each writes and which
// messages it shows, and that a given notice function takes them instead of the dialogs.
#include "RefListFixture.h"
#include "reflists/EditorCommands.h"

using namespace reflists;

namespace {

class EditorCommandsTest : public RefListTest {
 protected:
  QStringList shown;
  Notify collect() {
    return [this](const QString& t) { shown << t; };
  }
};

TEST_F(EditorCommandsTest, SaveUpdatesTheNamedRowInsertsWithoutOneAndReportsAGoneRow) {
  const qint64 tools = addCategory("Tools");

  SaveResult r = saveRecord(db(), categoryTable(), QString::number(tools), {"Hand tools"}, "category", collect());
  EXPECT_TRUE(r.saved);
  EXPECT_FALSE(r.insertedId);
  EXPECT_EQ(text("SELECT cCategory FROM tblCategories WHERE iCategoryID=?", {tools}), "Hand tools");

  for (const QString& idText : {QStringLiteral("-1"), QString(), QStringLiteral("junk")}) {
    r = saveRecord(db(), categoryTable(), idText, {"Art"}, "category", collect());
    ASSERT_TRUE(r.saved) << idText.toStdString();
    ASSERT_TRUE(r.insertedId);
    EXPECT_EQ(text("SELECT cCategory FROM tblCategories WHERE iCategoryID=?", {*r.insertedId}), "Art");
  }
  EXPECT_EQ(rows("tblCategories"), 4);

  // A row deleted meanwhile is not brought back.
  r = saveRecord(db(), categoryTable(), QStringLiteral("999"), {"Ghost"}, "category", collect());
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(rows("tblCategories"), 4);
  EXPECT_EQ(shown, QStringList{rowGoneMessage("category")});
  EXPECT_TRUE(dialogs.notices().isEmpty());
}

TEST_F(EditorCommandsTest, FailuresAreShownOnceAndChangeNothing) {
  const qint64 home = addLocation("home");
  refuse("INSERT", "tblLocations");
  refuse("UPDATE", "tblLocations");
  refuse("DELETE", "tblLocations");
  const QStringList values{"x", "", "", "", "", "", "", "", ""};

  EXPECT_FALSE(addRecord(db(), locationTable(), values));
  EXPECT_FALSE(saveRecord(db(), locationTable(), QString::number(home), values, "location").saved);
  EXPECT_FALSE(deleteRecord(db(), locationTable(), QString::number(home)));
  // Without the given function the messages go to the dialogs, one for each command.
  const QStringList notices = dialogs.notices();
  ASSERT_EQ(notices.size(), 3);
  EXPECT_EQ(notices[0], kSorryErrorPrefix + "INSERT refused");
  EXPECT_EQ(notices[1], kSorryErrorPrefix + "UPDATE refused");
  EXPECT_EQ(notices[2], kSorryErrorPrefix + "DELETE refused");
  EXPECT_EQ(rows("tblLocations"), 1);
  EXPECT_EQ(text("SELECT cName FROM tblLocations"), "home");

  // No row named: nothing is tried and nothing is said.
  EXPECT_FALSE(deleteRecord(db(), locationTable(), QStringLiteral("-1"), collect()));
  EXPECT_FALSE(loadRecord(db(), locationTable(), QStringLiteral("-1")));
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(EditorCommandsTest, OpeningWithoutADataFolderLeavesAnUnconnectedDatabase) {
  std::unique_ptr<platform::Database> slot;
  EXPECT_FALSE(openInto(slot, QString(), collect()));
  ASSERT_TRUE(slot);
  EXPECT_EQ(shown, QStringList{"Database does not exist at: (no data folder has been chosen)"});
  // The statements after it fail and say so rather than crash.
  EXPECT_FALSE(addRecord(*slot, categoryTable(), {"x"}, collect()));
  EXPECT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[1].startsWith(kSorryErrorPrefix));
}

}  // namespace
