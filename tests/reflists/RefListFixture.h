/*
 * Tests built on this class seed rows by SQL, operate the editors with simulated clicks, and read
 * the outcome from the database, the list boxes, the recorded notices or the recorded refreshes.
 * SetUp and TearDown enclose those of the asset fixture: the database is ready before the refresh
 * hook is set, and the editors are gone before it is taken down.
 */
#pragma once
// A fixture database for the reference list editors, with seeding helpers, a forced
// failure through a trigger, and a recorder of the main window rebuilds.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

#include "assets/AssetFixture.h"
#include "platform/Controls.h"
#include "support/EventHelpers.h"
#include "platform/Dialogs.h"
#include "reflists/CategoryDef.h"
#include "reflists/LocationDef.h"
#include "reflists/MainWindowRefresh.h"
#include "reflists/OpenEditors.h"
#include "reflists/PolicyDef.h"

class RefListTest : public AssetDbTest {
 protected:
  void SetUp() override {
    AssetDbTest::SetUp();
    // The hook captures this fixture, so it must be cleared before the fixture is destroyed;
    // TearDown does so.
    reflists::setMainRefreshHookForTests([this](reflists::MainRefresh r) { refreshes.push_back(r); });
  }
  void TearDown() override {
    // The order matters. Editors close and their pending deletions run while the database and the
    // hook still exist, so anything they do on the way out finds both in place.
    reflists::closeOpenEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    reflists::setMainRefreshHookForTests({});
    AssetDbTest::TearDown();
  }

  qint64 addLocation(const QString& name) {
    exec("INSERT INTO tblLocations (cName,cOrg,cDesc,cImage) VALUES (?,'org','desc','img')", {name});
    // Read directly after the insert, since the next insert on the connection changes it. The
    // other add helpers do the same.
    return db().lastRowId();
  }
  qint64 addCategory(const QString& name) {
    exec("INSERT INTO tblCategories (cCategory) VALUES (?)", {name});
    return db().lastRowId();
  }
  qint64 addCompany(const QString& name, const QString& agent = {}) {
    exec("INSERT INTO tblInsCompanies (cOrg,cAgent,cDesc,cAddress2,cWebsite) VALUES (?,?,'desc','addr2','web')",
         {name, agent});
    return db().lastRowId();
  }
  // Without a company, iInsCompID is stored as -1 and not as NULL.
  qint64 addPolicy(const QString& number, const QString& name, qint64 company = -1) {
    exec("INSERT INTO tblInsPolicies (cPolicyNum,cPolicyName,iInsCompID,cSpare1,cSpare2) VALUES (?,?,?,'s1','s2')",
         {number, name, company});
    return db().lastRowId();
  }
  // Makes every statement of kind (INSERT, UPDATE, DELETE) on table fail.
  void refuse(const QString& kind, const QString& table) {
    // Names cannot be bound as SQL parameters, so they are put into the text: UPDATE on
    // tblLocations creates refuse_UPDATE_tblLocations. SQLite fires triggers per row, so an UPDATE
    // or DELETE that matches no row still succeeds. A second call with the same pair fails, as the
    // trigger name is taken.
    exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT,'%1 refused'); END")
             .arg(kind, table));
  }
  QString text(const QString& sql, const platform::SqlParams& params = {}) {
    auto rs = db().select(sql, params);
    return rs && !rs->eof() ? rs->text(0) : QStringLiteral("<none>");
  }
  int rows(const QString& table) { return text(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }

  static QStringList listColumn(platform::ListBox* list, int col = 0) {
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r) out << list->cell(r, col);
    return out;
  }
  // Gives the first row with the tag, or -1 when no row has it.
  static int rowOfTag(platform::ListBox* list, const QString& tag) {
    for (int r = 0; r < list->rowCount(); ++r)
      if (list->rowTag(r) == tag) return r;
    return -1;
  }

  struct Placed {
    const char* name;
    QRect rect;
    const char* caption;  // label or button caption; nullptr when none
  };
  // Each control by name: its place in window coordinates and its caption. Labels are
  // black, text size 14 (the title 20); buttons cream, caption size 14, never focused.
  static void expectControls(QWidget* window, std::initializer_list<Placed> controls) {
    for (const Placed& p : controls) {
      SCOPED_TRACE(p.name);
      auto* w = window->findChild<QWidget*>(QString::fromLatin1(p.name));
      // A missing control ends the whole function, so the controls after it in the list are not
      // checked.
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(platform::windowGeometry(w), p.rect);
      // Without a caption only the place is checked; the accessible name is skipped too.
      if (p.caption == nullptr) continue;
      const QString caption = QString::fromUtf8(p.caption);
      if (auto* l = qobject_cast<platform::Label*>(w)) {
        EXPECT_EQ(l->text(), caption);
        EXPECT_EQ(l->textSize(), QLatin1String(p.name) == QLatin1String("windowTitle") ? 20 : 14);
        EXPECT_EQ(l->textColor(), QColor(Qt::black));
      } else if (auto* b = qobject_cast<platform::BevelButton*>(w)) {
        EXPECT_EQ(b->caption(), caption);
        EXPECT_EQ(b->captionSize(), 14);
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        // This one button is exempt from the cream background; its other properties are still
        // checked.
        if (QLatin1String(p.name) != QLatin1String("DeleteCompanyButton")) {
          EXPECT_EQ(b->backColor(), QColor(0xF2, 0xEB, 0xD0));
        }
      }
      EXPECT_EQ(w->accessibleName(), caption);
    }
  }
  // A click in the list below its last row.
  static void clickBelowRows(platform::ListBox* list) {
    // Hits empty space only while the rows leave the last few pixels of the viewport free, so keep
    // the list short.
    ev::click(list->viewport(), QPoint(20, list->viewport()->height() - 4));
  }
  static void clickRow(platform::ListBox* list, int row) {
    ev::click(list->viewport(), list->rowRect(row).center());
  }

  // As a member it exists before SetUp and until after TearDown, so notices raised while editors
  // close are recorded too.
  platform::FakeDialogs dialogs;
  // Holds the refreshes in the order they were asked for, over the whole test.
  std::vector<reflists::MainRefresh> refreshes;
};
