// A record command whose connection fails (the database file went away after the editor
// was filled, another program holds it locked) shows the connection's message alone, and
// changes nothing on screen.
#include <QFile>
#include <functional>

#include "RefListFixture.h"
#include "support/LockOnStatement.h"

namespace {

// Runs the editors' add, save and delete commands from tables of cases, each holding a way to
// fetch a list, a button press and a starting selection. Every round selects a row or none while
// the database is reachable, cuts it off, presses, makes it reachable again and only then
// compares. The first test cuts by renaming the file, the second by an exclusive transaction on a
// second connection. Selecting has to come first, because that is what loads the row into the
// form. The editors, the recorded dialogs and the recorded refreshes carry over from one round to
// the next.
class LostConnectionTest : public RefListTest {
 protected:
  // Renames the file to its own path plus ".away", or back again with false. The assertion returns
  // from this helper only, so after a failed rename the caller records a failure and still runs
  // on.
  void moveDatabase(bool away) {
    const QString path = Module1::dbFilePath();
    ASSERT_TRUE(away ? QFile::rename(path, path + ".away") : QFile::rename(path + ".away", path));
  }
};

TEST_F(LostConnectionTest, EachCommandReportsTheConnectionAlone) {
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
  } cases[] = {
      {"location add", [] { return LocationDefInstance()->LocationList(); },
       [] { LocationDefInstance()->AddNewButton()->press(); }, 0},
      {"location save", [] { return LocationDefInstance()->LocationList(); },
       [] { LocationDefInstance()->SaveButton()->press(); }, 1},
      {"location delete", [] { return LocationDefInstance()->LocationList(); },
       [] { LocationDefInstance()->DeleteButton()->press(); }, 1},
      {"category add", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->AddNewButton()->press(); }, 0},
      {"category save", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->SaveButton()->press(); }, 1},
      {"category delete", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->DeleteButton()->press(); }, 1},
      {"company add", [] { return PolicyDefInstance()->InsCompaniesList(); },
       [] { PolicyDefInstance()->AddNewCompanyButton()->press(); }, 0},
      {"company save", [] { return PolicyDefInstance()->InsCompaniesList(); },
       [] { PolicyDefInstance()->SaveCompanyButton()->press(); }, 1},
      {"company delete", [] { return PolicyDefInstance()->InsCompaniesList(); },
       [] { PolicyDefInstance()->DeleteCompanyButton()->press(); }, 1},
      {"policy add", [] { return PolicyDefInstance()->PoliciesList(); },
       [] { PolicyDefInstance()->AddNewPolicyButton()->press(); }, 0},
      {"policy save", [] { return PolicyDefInstance()->PoliciesList(); },
       [] { PolicyDefInstance()->SavePolicyButton()->press(); }, 1},
      {"policy delete", [] { return PolicyDefInstance()->PoliciesList(); },
       [] { PolicyDefInstance()->DeletePolicyButton()->press(); }, 1},
  };
  // The three company cases need the stored company in the list: two select row 0, and all expect
  // one row afterwards.
  PolicyDefInstance()->fillInsCompaniesList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ListBox* list = c.list();
    // The flag is not an index: 1 becomes row 0, and 0 becomes -1, no row.
    list->setListIndex(c.select ? 0 : -1);
    moveDatabase(true);
    dialogs.clear();
    dialogs.queueAnswer(true);  // a delete's question
    c.press();
    // The file returns before the checks, so a failed expectation cannot leave the next case
    // without a database.
    moveDatabase(false);
    EXPECT_EQ(dialogs.notices(), QStringList{missing});
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->listIndex(), c.select ? 0 : -1);
  }
  // Each of the four tables received one row, so 1+1+1+1 must still be 4 after all the presses.
  EXPECT_EQ(rows("tblLocations") + rows("tblCategories") + rows("tblInsCompanies") + rows("tblInsPolicies"), 4);
  EXPECT_TRUE(refreshes.empty());
}

// Under another program's lock the editors' writes say the lock once, in its one wording,
// and store nothing; once the lock goes the same press stores the row.
TEST_F(LostConnectionTest, UnderAnotherProgramsLockAWriteSaysTheLockOnce) {
  addLocation("home");
  addCategory("tools");
  addPolicy("1", "house");
  // The prefix tells where the lock was met: this one while connecting, the next one at a
  // statement on a connection that had already opened.
  const QString atOpen = QStringLiteral("Connection error: ") + platform::Database::lockedText();
  const QString later = QStringLiteral("Sorry, an error occurred: ") + platform::Database::lockedText();
  const struct {
    const char* what;
    std::function<platform::ListBox*()> list;
    std::function<void()> press;
    int select;
    const char* table;
    const char* lockAt;  // the statement the lock arrives at; none: held before the press
    QString told;
  } cases[] = {
      {"location add", [] { return LocationDefInstance()->LocationList(); },
       [] { LocationDefInstance()->AddNewButton()->press(); }, 0, "tblLocations", nullptr, atOpen},
      {"category save", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->SaveButton()->press(); }, 1, "tblCategories", nullptr, atOpen},
      {"category save, the lock arriving at its select", [] { return CategoryDefInstance()->CategoriesList(); },
       [] { CategoryDefInstance()->SaveButton()->press(); }, 1, "tblCategories", "SELECT * FROM tblCategories", later},
      {"policy add", [] { return PolicyDefInstance()->PoliciesList(); },
       [] { PolicyDefInstance()->AddNewPolicyButton()->press(); }, 0, "tblInsPolicies", nullptr, atOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ListBox* list = c.list();
    list->setListIndex(c.select ? 0 : -1);
    // Counted before the locker takes the file, and compared only after it has let go.
    const int before = rows(QString::fromLatin1(c.table));
    {
      // SQLite locks work between connections, so the lock needs a connection of its own. The
      // block ends its life before the checks.
      platform::Database locker(Module1::dbFilePath());
      ASSERT_TRUE(locker.open());
      dialogs.clear();
      if (c.lockAt) {
        // The callback holds the locker by reference, which is sound because this object is
        // declared later and so destroyed first.
        LockOnStatement arrives(QString::fromLatin1(c.lockAt), [&] { EXPECT_TRUE(locker.execute("BEGIN EXCLUSIVE")); });
        c.press();  // waits out the busy timeout once
        // Shows that the awaited statement really ran and brought the lock.
        EXPECT_TRUE(arrives.taken());
      } else {
        // EXCLUSIVE takes the lock at once; a plain BEGIN would wait for the first statement that
        // needs one.
        ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
        c.press();
      }
      locker.rollback();
    }
    EXPECT_EQ(dialogs.notices(), QStringList{c.told});
    EXPECT_EQ(rows(QString::fromLatin1(c.table)), before);
    EXPECT_EQ(list->listIndex(), c.select ? 0 : -1);
  }
  EXPECT_TRUE(refreshes.empty());
}

}  // namespace
