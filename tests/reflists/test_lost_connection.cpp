// A record command whose connection fails (the database file went away after the editor
// was filled) shows the connection's message and then its own statement's failure, and
// changes nothing on screen. The category editor's Delete alone stops at the connection.
#include <QFile>
#include <functional>

#include "RefListFixture.h"

namespace {

const QString kNotOpen = QStringLiteral("Database is not open");
const QString kSorry = QStringLiteral("Sorry, an error occurred: ") + kNotOpen;
const QString kDbError = QStringLiteral("DB Error: ") + kNotOpen;

class LostConnectionTest : public RefListTest {
 protected:
  void moveDatabase(bool away) {
    const QString path = Module1::dbFilePath();
    ASSERT_TRUE(away ? QFile::rename(path, path + ".away") : QFile::rename(path + ".away", path));
  }
};

TEST_F(LostConnectionTest, EachCommandReportsTheConnectionThenItsStatement) {
  addLocation("home");
  addCategory("tools");
  addCompany("Acme");
  addPolicy("1", "house");
  const QString missing = QStringLiteral("Database does not exist at: ") + QDir::toNativeSeparators(Module1::dbFilePath());

  // select: 0 deselects (Add New is offered), 1 selects the stored row.
  const struct {
    const char* what;
    std::function<platform::ListBox*()> list;
    std::function<void()> press;
    int select;
    QStringList after;  // the notices after the connection's own
  } cases[] = {
      {"location add", [] { return LocationDefInstance()->LocationList(); },
       [] { LocationDefInstance()->AddNewButton()->press(); }, 0, {kSorry}},
      {"location save", [] { return LocationDefInstance()->LocationList(); },
       [] { LocationDefInstance()->SaveButton()->press(); }, 1, {kDbError, kSorry}},
      {"location delete", [] { return LocationDefInstance()->LocationList(); },
       [] { LocationDefInstance()->DeleteButton()->press(); }, 1, {kSorry}},
      {"category add", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->AddNewButton()->press(); }, 0, {kSorry}},
      {"category save", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->SaveButton()->press(); }, 1, {kDbError, kSorry}},
      {"category delete", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->DeleteButton()->press(); }, 1, {}},
      {"company add", [] { return PolicyDefInstance()->InsCompaniesList(); },
       [] { PolicyDefInstance()->AddNewCompanyButton()->press(); }, 0, {kSorry}},
      {"company save", [] { return PolicyDefInstance()->InsCompaniesList(); },
       [] { PolicyDefInstance()->SaveCompanyButton()->press(); }, 1, {kDbError, kSorry}},
      {"company delete", [] { return PolicyDefInstance()->InsCompaniesList(); },
       [] { PolicyDefInstance()->DeleteCompanyButton()->press(); }, 1, {kSorry}},
      {"policy add", [] { return PolicyDefInstance()->PoliciesList(); },
       [] { PolicyDefInstance()->AddNewPolicyButton()->press(); }, 0, {kSorry}},
      {"policy save", [] { return PolicyDefInstance()->PoliciesList(); },
       [] { PolicyDefInstance()->SavePolicyButton()->press(); }, 1, {kDbError, kSorry}},
      {"policy delete", [] { return PolicyDefInstance()->PoliciesList(); },
       [] { PolicyDefInstance()->DeletePolicyButton()->press(); }, 1, {kSorry}},
  };
  PolicyDefInstance()->fillInsCompaniesList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ListBox* list = c.list();
    list->setListIndex(c.select ? 0 : -1);
    moveDatabase(true);
    dialogs.clear();
    dialogs.queueAnswer(true);  // a delete's question
    c.press();
    moveDatabase(false);
    QStringList notices = dialogs.notices();
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.takeFirst(), missing);
    EXPECT_EQ(notices, c.after);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->listIndex(), c.select ? 0 : -1);
  }
  EXPECT_EQ(rows("tblLocations") + rows("tblCategories") + rows("tblInsCompanies") + rows("tblInsPolicies"), 4);
  EXPECT_TRUE(refreshes.empty());
}

}  // namespace
