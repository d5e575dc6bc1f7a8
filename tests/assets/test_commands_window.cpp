// The main window's commands on a fixture database: add, delete, cancel, the view filter,
// the search row, header sorting, captions, the date button and a change of data folder.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "assets/AssetList.h"
#include "assets/ReferenceLists.h"
#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"
#include "settings/MonthGrid.h"
#include "settings/frmCalendar.h"

namespace {

// Tests compare this text with the whole list of recorded questions, so a match proves both which
// question was asked and that it was asked once. A change of the window's wording has to be
// repeated here.
const QString kChangesQuestion = QStringLiteral("Changes were made to the current item...do you want to save it?");
const QString kDeleteQuestion = QStringLiteral("Are you sure you want to delete this asset?");

// Fixture for the window tests. Helpers write rows and files straight into the fixture's database
// and data folder, the test then drives the one AssetDef window by its buttons and lists, and the
// outcome is read back from the database, the files and the widgets. Rows have to be in place
// before the window fills its lists; rows added later show up after a refill such as fillAssetList
// or fillViewFilter.
class CommandsTest : public AssetDbTest {
 protected:
  // The order matters. The picker runner goes first because a test may have given it a lambda that
  // refers to that test's locals. The two windows follow, and deletions posted with deleteLater
  // are delivered by hand, as no event loop runs here to do it. The base class tears down last,
  // when no window is left that could still use its data.
  void TearDown() override {
    setDatePickerModalRunner({});
    platform::destroyInstance<frmCalendar>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDbTest::TearDown();
  }

  // Returns the new row's id. It is the connection's last insert id, so no other insert may come
  // between the two lines. The same holds for the two helpers below.
  qint64 addCategory(const QString& name) {
    exec("INSERT INTO tblCategories (cCategory) VALUES (?)", {name});
    return db().lastRowId();
  }
  // The number may be empty: the view filter then shows the name alone, "Home" instead of "Auto
  // (P-2)".
  qint64 addPolicy(const QString& number, const QString& name) {
    exec("INSERT INTO tblInsPolicies (cPolicyNum,cPolicyName) VALUES (?,?)", {number, name});
    return db().lastRowId();
  }
  qint64 addLocation(const QString& name) {
    exec("INSERT INTO tblLocations (cName) VALUES (?)", {name});
    return db().lastRowId();
  }
  // Table and column names cannot be bound as SQL parameters, so they are pasted into the text,
  // and the id is bound. A missing row or a failed query gives "<no row>", which keeps it apart
  // from a stored empty text: an expectation of "" fails when the row is not there.
  QString storedText(const QString& table, const QString& column, qint64 id) {
    auto rs = db().select(QStringLiteral("SELECT %1 AS v FROM %2 WHERE iAssetID=?").arg(column, table), {id});
    return rs && !rs->eof() ? rs->text("v") : QStringLiteral("<no row>");
  }
  // Creates the parent folders first, since QFile does not. One byte is enough by default because
  // the tests ask whether such files exist, not what they hold. A failed ASSERT leaves this helper
  // but not the test that called it.
  void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
  }
  // The path follows Module1::gDataFolder at the time of the call: asset 7, slot 3 gives
  // photos/7-3.jpg under the current folder. A test in which the folder may change has to keep its
  // own copy of it.
  static QString photoPath(qint64 id, int slot) {
    return QDir(Module1::gDataFolder).filePath(QStringLiteral("photos/%1-%2.jpg").arg(id).arg(slot));
  }

  // Looks for the id in column 3, because sorting and filtering move rows and several assets may
  // share a name. An asset that the current filter hides gives -1.
  static int rowOf(AssetDef* w, qint64 id) {
    for (int r = 0; r < w->AssetList()->rowCount(); ++r)
      if (w->AssetList()->cell(r, 3) == QString::number(id)) return r;
    return -1;
  }
  // Selects through the list, as a click would, so the window loads the asset by its own path; the
  // last check makes sure that the form has followed. If the form holds unsaved edits, this can
  // raise the question about them.
  static void selectAsset(AssetDef* w, qint64 id) {
    const int row = rowOf(w, id);
    ASSERT_GE(row, 0) << "asset " << id << " is not listed";
    w->AssetList()->setListIndex(row);
    ASSERT_EQ(w->assetID()->text(), QString::number(id));
  }
  // The cells from top to bottom, so one comparison covers which assets are listed and in what
  // order. Column 0 is the name, 1 the cost, 2 the purchase date and 3 the id.
  static QStringList column(AssetDef* w, int col) {
    QStringList out;
    for (int r = 0; r < w->AssetList()->rowCount(); ++r) out << w->AssetList()->cell(r, col);
    return out;
  }
  // Gives the first match. The tag "-1" is shared by the all-assets row and the headings, so a
  // search for it ends at row 0.
  static int viewRowOfTag(AssetDef* w, const QString& tag) {
    for (int r = 0; r < w->ViewBox1()->rowCount(); ++r)
      if (w->ViewBox1()->rowTag(r) == tag) return r;
    return -1;
  }
  // Button mode 2: only "Add New Asset" is offered.
  static bool onlyAddOffered(AssetDef* w) {
    // The casts give the braced list a single element type. isHidden() tells whether a button
    // itself was hidden; isVisible() would also be false for a button whose window is not on
    // screen.
    for (QWidget* b : {static_cast<QWidget*>(w->prevAssetButton()), static_cast<QWidget*>(w->nextAssetButton()),
                       static_cast<QWidget*>(w->SaveButton()), static_cast<QWidget*>(w->SaveAsCopyButton()),
                       static_cast<QWidget*>(w->DeleteButton()), static_cast<QWidget*>(w->cancelButton())})
      if (!b->isHidden()) return false;
    return !w->AddNewButton()->isHidden();
  }
  // The state without an asset: the id field holds "-1", the name is empty and disabled, no list
  // row is selected and the edit flag is down. Cancel, Delete, a refused Add and a change of data
  // folder are all held to it.
  static void expectClearedAndClosed(AssetDef* w) {
    EXPECT_EQ(w->assetID()->text(), "-1");
    EXPECT_EQ(w->assetName()->text(), "");
    EXPECT_FALSE(w->assetName()->isEnabled());
    EXPECT_EQ(w->AssetList()->listIndex(), -1);
    EXPECT_TRUE(onlyAddOffered(w));
    EXPECT_FALSE(w->bChangesMade);
  }

  // Records questions and notices and answers from a queue. With nothing queued a question counts
  // as No, which some tests rely on. As a member it exists before SetUp and until after TearDown,
  // so it covers the whole life of the window.
  platform::FakeDialogs dialogs;
};

// ---- View filter --------------------------------------------------------------------------

TEST_F(CommandsTest, ViewFilterListsTheReferencesAndItsChoiceFiltersTheList) {
  // The references are added against their display order, so a filter listed by id would fail. For
  // the policies, order by name would put Auto before Home; order by number puts Home first,
  // because its number is empty.
  const qint64 small = addCategory("b tools");
  const qint64 big = addCategory("A furniture");
  const qint64 auto_ = addPolicy("P-2", "Auto");
  const qint64 home = addPolicy("", "Home");
  const qint64 garage = addLocation("Garage");
  // The fifth argument is the category, the seventh the policy and the ninth the location, with -1
  // for none. Each asset here gets at most one reference, so each filter row has exactly one
  // match.
  addAsset("Chair", "", "", "", big);
  addAsset("Hammer", "", "", "", small);
  addAsset("Lamp", "", "", "", -1, -1, home);
  addAsset("Desk", "", "", "", -1, -1, -1, -1, garage);

  AssetDef* w = AssetDefInstance();
  platform::PopupMenu* view = w->ViewBox1();
  const QList<QPair<QString, QString>> expected = {
      {" -- ALL ASSETS --", "-1"},
      {" -- FILTER BY CATEGORY --", "-1"},
      {"A furniture", QStringLiteral("CATEGORY-%1").arg(big)},
      {"b tools", QStringLiteral("CATEGORY-%1").arg(small)},
      {" -- FILTER BY POLICY --", "-1"},
      {"Home", QStringLiteral("POLICY-%1").arg(home)},  // no number sorts first
      {"Auto (P-2)", QStringLiteral("POLICY-%1").arg(auto_)},
      {" -- FILTER BY LOCATION --", "-1"},
      {"Garage", QStringLiteral("LOCATION-%1").arg(garage)},
  };
  // An ASSERT, because the loop below reads the popup row by row up to the expected size.
  ASSERT_EQ(view->rowCount(), expected.size());
  for (int r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(view->rowText(r), expected[r].first) << r;
    EXPECT_EQ(view->rowTag(r), expected[r].second) << r;
  }
  EXPECT_EQ(view->listIndex(), 0);
  EXPECT_EQ(column(w, 0), QStringList({"Chair", "Desk", "Hammer", "Lamp"}));

  // The row numbers index the expected list above: 3 is "b tools", 5 "Home", 8 "Garage". Headings
  // 4 and 7 come after filtered rows, so listing all assets there shows that the filter was really
  // lifted and not merely left as it was.
  struct Case {
    int row;
    QStringList names;
  } cases[] = {
      {3, {"Hammer"}}, {5, {"Lamp"}}, {8, {"Desk"}}, {4, {"Chair", "Desk", "Hammer", "Lamp"}}, {2, {"Chair"}},
      {7, {"Chair", "Desk", "Hammer", "Lamp"}},  // a heading lists all assets
  };
  for (const Case& c : cases) {
    view->setListIndex(c.row);
    EXPECT_EQ(column(w, 0), c.names) << view->rowText(c.row).toStdString();
  }
  EXPECT_TRUE(dialogs.questions().isEmpty());
}

// With all three reference tables empty their headings are left out too, so one row remains.
TEST_F(CommandsTest, ViewFilterWithoutReferencesHoldsOnlyAllAssets) {
  addAsset("Chair");
  AssetDef* w = AssetDefInstance();
  ASSERT_EQ(w->ViewBox1()->rowCount(), 1);
  EXPECT_EQ(w->ViewBox1()->rowText(0), " -- ALL ASSETS --");
  EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
  EXPECT_EQ(column(w, 0), QStringList({"Chair"}));
}

TEST_F(CommandsTest, ViewFilterChangeAsksOnceAboutEditsAndDropsThemOnNo) {
  const qint64 cat = addCategory("Tools");
  const qint64 chair = addAsset("Chair");
  addAsset("Hammer", "", "", "", cat);
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);
  // setByCode counts as an edit: it raises bChangesMade, which the next line makes sure of before
  // the filter is changed.
  w->assetName()->setByCode("Chair edited");
  ASSERT_TRUE(w->bChangesMade);

  // No answer is queued, so the question is answered No: the stored name stays "Chair" and the
  // filter change goes ahead.
  w->ViewBox1()->setListIndex(viewRowOfTag(w, QStringLiteral("CATEGORY-%1").arg(cat)));
  EXPECT_EQ(dialogs.questions(), QStringList({kChangesQuestion}));
  EXPECT_EQ(storedText("tblAssets", "cAsset", chair), "Chair");
  EXPECT_EQ(column(w, 0), QStringList({"Hammer"}));
  EXPECT_FALSE(w->bChangesMade);
}

// ---- Add ------------------------------------------------------------------------------------

TEST_F(CommandsTest, AddStoresNewItemUnderTheViewFiltersReference) {
  const qint64 cat = addCategory("Tools");
  const qint64 policy = addPolicy("P1", "Home");
  const qint64 loc = addLocation("Garage");
  // Anvil carries all three references, so every filtered list already has a row before the press.
  // The new asset has to be found by its id instead of being taken for the only row.
  addAsset("Anvil", "", "", "", cat, -1, policy, -1, loc);
  AssetDef* w = AssetDefInstance();

  struct Case {
    QString viewTag;  // empty: no row selected
    qint64 cat, policy, loc;
  };
  const Case cases[] = {
      {"-1", -1, -1, -1},
      {"", -1, -1, -1},
      {QStringLiteral("CATEGORY-%1").arg(cat), cat, -1, -1},
      {QStringLiteral("POLICY-%1").arg(policy), -1, policy, -1},
      {QStringLiteral("LOCATION-%1").arg(loc), -1, -1, loc},
  };
  QSet<QString> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewTag.toStdString());
    // Index -1 takes the selection off the popup, which is the case of an empty tag; Add must then
    // store an asset without any reference.
    w->ViewBox1()->setListIndex(c.viewTag.isEmpty() ? -1 : viewRowOfTag(w, c.viewTag));
    w->AddNewButton()->press();

    const QString idText = w->assetID()->text();
    const qint64 id = idText.toLongLong();
    // An id field still at "-1" would mean that nothing was stored, and the checks below would
    // look for a row that does not exist.
    ASSERT_GT(id, 0) << idText.toStdString();
    ids.insert(idText);
    EXPECT_EQ(storedText("tblAssets", "cAsset", id), "NEW ITEM");
    EXPECT_EQ(storedText("tblAssets", "iCatID", id), QString::number(c.cat));
    EXPECT_EQ(storedText("tblAssets", "iPolicyID", id), QString::number(c.policy));
    EXPECT_EQ(storedText("tblAssets", "iLocID", id), QString::number(c.loc));
    EXPECT_EQ(storedText("tblAssetDetails", "cName", id), "NEW ITEM");
    // Asks for the id column itself: the custom table has nothing else to compare yet, and a
    // missing row would give "<no row>" instead of the id.
    EXPECT_EQ(storedText("tblAssetCustom", "iAssetID", id), idText);

    // Shown, selected in the (filtered) list and open for editing.
    EXPECT_EQ(w->assetName()->text(), "NEW ITEM");
    EXPECT_EQ(w->AssetList()->listIndex(), rowOf(w, id));
    // Needed beside the line above: if the new asset were not listed and nothing selected, both
    // sides there would be -1 and would agree.
    EXPECT_GE(w->AssetList()->listIndex(), 0);
    if (c.cat > 0) {
      EXPECT_EQ(w->categoryCombo1()->text(), "Tools");
    }
    EXPECT_TRUE(w->assetName()->isEnabled());
    EXPECT_FALSE(w->SaveButton()->isHidden());
    EXPECT_TRUE(w->AddNewButton()->isHidden());
    EXPECT_FALSE(w->bChangesMade);
  }
  EXPECT_EQ(ids.size(), 5);  // each press stored its own asset
  EXPECT_TRUE(dialogs.questions().isEmpty());
}

// Notes, a custom field and a check box are filled for the first asset, one of each kind of input.
// Whatever Add failed to clear from the form would be stored with the new asset and found below.
TEST_F(CommandsTest, AddAsksAboutEditsFirstAndStartsFromAnEmptyForm) {
  const qint64 chair = addAsset("Chair", "10", "", "old notes");
  exec("UPDATE tblAssetCustom SET cFld1='custom one' WHERE iAssetID=?", {chair});
  exec("UPDATE tblAssetDetails SET bReceipt=1 WHERE iAssetID=?", {chair});
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);
  ASSERT_EQ(w->notes()->text(), "old notes");
  ASSERT_EQ(w->customFldData1()->text(), "custom one");

  w->assetName()->setByCode("Chair edited");
  // No: the edit is dropped, the stored name stays, and the new asset is still added.
  dialogs.queueAnswer(false);
  w->AddNewButton()->press();
  EXPECT_EQ(dialogs.questions(), QStringList({kChangesQuestion}));
  EXPECT_EQ(storedText("tblAssets", "cAsset", chair), "Chair");

  const qint64 first = w->assetID()->text().toLongLong();
  ASSERT_NE(first, chair);
  EXPECT_EQ(storedText("tblAssetDetails", "cNotes", first), "");
  EXPECT_EQ(storedText("tblAssetCustom", "cFld1", first), "");
  auto rs = db().select("SELECT bReceipt FROM tblAssetDetails WHERE iAssetID=?", {first});
  ASSERT_TRUE(rs && !rs->eof());
  EXPECT_FALSE(rs->boolean("bReceipt"));

  // Yes saves the edit of the asset shown before the next one is added.
  dialogs.clear();
  w->assetName()->setByCode("Renamed");
  dialogs.queueAnswer(true);
  w->AddNewButton()->press();
  EXPECT_EQ(dialogs.questions().size(), 1);
  EXPECT_EQ(storedText("tblAssets", "cAsset", first), "Renamed");
  EXPECT_NE(w->assetID()->text().toLongLong(), first);
}

// An Add that stores nothing leaves the form as it was: the asset shown before (as stored), or
// the empty form, never an unstored "NEW ITEM". A refused insert fails the save itself; a
// database another program holds locked is found before the form is touched.
TEST_F(CommandsTest, AddThatStoresNothingLeavesTheFormAsItWas) {
  const qint64 chair = addAsset("Chair", "$12");
  struct Case {
    const char* what;
    bool locked;        // otherwise the insert is refused
    bool assetShown;    // otherwise the form is empty
  };
  // The refused cases have to come first, because a locked case drops the trigger for good. The
  // trigger stops inserts named 'NEW ITEM' and is created after Chair was added.
  const Case cases[] = {{"refused, empty form", false, false},
                        {"refused, asset shown", false, true},
                        {"locked, empty form", true, false},
                        {"locked, asset shown", true, true}};
  exec("CREATE TRIGGER refuse BEFORE INSERT ON tblAssets WHEN NEW.cAsset = 'NEW ITEM' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AssetDef* w = AssetDefInstance();
    // The asset is selected before the lock is taken, so that loading it does not meet the lock
    // and the press below is the first command that does.
    if (c.assetShown) selectAsset(w, chair);
    // A second connection to the same file plays the other program. It is opened in the locked
    // cases alone.
    platform::Database locker(Module1::dbFilePath());
    if (c.locked) {
      ASSERT_TRUE(locker.open());
      ASSERT_TRUE(locker.execute("DROP TRIGGER IF EXISTS refuse"));  // nothing but the lock in the way
      // EXCLUSIVE takes the write lock at once instead of at the first write, so it is already
      // held when the button is pressed.
      ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
    }
    dialogs.clear();
    w->AddNewButton()->press();  // a lock is waited out once
    if (c.locked) {
      // The lock has to go before the checks below, which read the same file through db().
      locker.rollback();
      locker.close();
    }

    EXPECT_EQ(dialogs.notices().size(), 1);
    // Chair is the one asset there was, so a count of 1 shows that no new row was left behind.
    EXPECT_EQ(db().select("SELECT count(*) AS n FROM tblAssets")->integer("n"), 1);
    if (c.assetShown) {
      EXPECT_EQ(w->assetID()->text(), QString::number(chair));
      EXPECT_EQ(w->assetName()->text(), "Chair");
      EXPECT_EQ(w->price()->text(), "$12");
      EXPECT_TRUE(w->assetName()->isEnabled());
      EXPECT_EQ(w->AssetList()->listIndex(), rowOf(w, chair));
      EXPECT_FALSE(w->SaveButton()->isHidden());
      EXPECT_FALSE(w->bChangesMade);
    } else {
      expectClearedAndClosed(w);
    }
    // The window lives on between rounds unless it is destroyed. A fresh one gives the empty-form
    // cases a form that never showed an asset.
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();  // the turn of the event loop after a command
  }
}

// ---- Delete ---------------------------------------------------------------------------------

TEST_F(CommandsTest, DeleteRemovesTheRowsAndPhotoFilesOnly) {
  const qint64 chair = addAsset("Chair");
  const qint64 lamp = addAsset("Lamp");
  // Delete removes the photo slots 1 to 17. Slot 18, the photo of another asset, the document and
  // the tblAssetImages row are made as well, to show where the deletion stops.
  for (int slot = 1; slot <= 17; ++slot) writeFile(photoPath(chair, slot));
  writeFile(photoPath(chair, 18));
  writeFile(photoPath(lamp, 1));
  const QString docPath = QDir(Module1::gDataFolder).filePath(QStringLiteral("docs/%1/manual.pdf").arg(chair));
  writeFile(docPath);
  exec("INSERT INTO tblAssetImages (iAssetID,cFilename,iSize,iPos,cImage) VALUES (?,'',0,1,x'00')", {chair});

  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);

  // No changes nothing.
  dialogs.queueAnswer(false);
  // Answered No, so rows, files and form must be as before. The same window then goes on to the
  // real deletion.
  w->DeleteButton()->press();
  EXPECT_EQ(count("tblAssets", chair), 1);
  EXPECT_TRUE(QFile::exists(photoPath(chair, 1)));
  EXPECT_EQ(w->assetID()->text(), QString::number(chair));

  // Unsaved edits go with the asset: no question about them, nothing saved again.
  dialogs.clear();
  w->assetName()->setByCode("Chair edited");
  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  // The full list is compared: a question about the unsaved edits, before or after this one, would
  // fail here.
  EXPECT_EQ(dialogs.questions(), QStringList({kDeleteQuestion}));
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
  EXPECT_EQ(count("tblAssets", chair), 0);
  EXPECT_EQ(count("tblAssetDetails", chair), 0);
  EXPECT_EQ(count("tblAssetCustom", chair), 0);
  for (int slot = 1; slot <= 17; ++slot) EXPECT_FALSE(QFile::exists(photoPath(chair, slot))) << slot;
  EXPECT_TRUE(QFile::exists(photoPath(chair, 18)));
  EXPECT_TRUE(QFile::exists(photoPath(lamp, 1)));
  EXPECT_TRUE(QFile::exists(docPath));
  EXPECT_EQ(count("tblAssetImages", chair), 1);
  EXPECT_EQ(count("tblAssets", lamp), 1);

  EXPECT_EQ(column(w, 0), QStringList({"Lamp"}));
  expectClearedAndClosed(w);
}

// The trigger refuses one of the three tables. Rows that were already deleted from the other two
// must come back, and the photo files, which no rollback can restore, must not have been touched.
// The notice carries the database's own text, here "forced".
TEST_F(CommandsTest, DeleteThatFailsKeepsRowsFilesAndForm) {
  const qint64 chair = addAsset("Chair");
  for (int slot = 1; slot <= 17; ++slot) writeFile(photoPath(chair, slot));
  exec("CREATE TRIGGER refuse BEFORE DELETE ON tblAssetCustom BEGIN SELECT RAISE(ABORT, 'forced'); END");
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);

  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  EXPECT_EQ(dialogs.notices(), QStringList({"Sorry, an error occurred: forced"}));
  EXPECT_EQ(count("tblAssets", chair), 1);
  EXPECT_EQ(count("tblAssetDetails", chair), 1);
  EXPECT_EQ(count("tblAssetCustom", chair), 1);
  for (int slot = 1; slot <= 17; ++slot) EXPECT_TRUE(QFile::exists(photoPath(chair, slot))) << slot;
  EXPECT_EQ(w->assetID()->text(), QString::number(chair));
  EXPECT_EQ(w->assetName()->text(), "Chair");
  EXPECT_EQ(column(w, 0), QStringList({"Chair"}));
}

TEST_F(CommandsTest, DeleteStopsWhenTheDatabaseCannotBeOpened) {
  const qint64 chair = addAsset("Chair");
  for (int slot = 1; slot <= 17; ++slot) writeFile(photoPath(chair, slot));
  // Kept because a database that cannot be opened may leave gDataFolder empty, and photoPath()
  // would then look in the wrong place. The file checks below use this copy.
  const QString folder = Module1::gDataFolder;
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);

  const QString dbPath = Module1::dbFilePath();
  // Moving the file away after the asset was loaded makes the deletion itself the first step to
  // miss it. It is moved back before the checks, since count() needs it.
  ASSERT_TRUE(QFile::rename(dbPath, dbPath + ".away"));
  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  ASSERT_TRUE(QFile::rename(dbPath + ".away", dbPath));

  EXPECT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.lastNotice().startsWith("Database does not exist at: ")) << dialogs.lastNotice().toStdString();
  for (int slot = 1; slot <= 17; ++slot) {
    const QString path = QDir(folder).filePath(QStringLiteral("photos/%1-%2.jpg").arg(chair).arg(slot));
    EXPECT_TRUE(QFile::exists(path)) << slot;
  }
  EXPECT_EQ(count("tblAssets", chair), 1);
  EXPECT_EQ(count("tblAssetDetails", chair), 1);
  EXPECT_EQ(count("tblAssetCustom", chair), 1);
}

// With first = 1 the big id is 4294967296 + 1 = 4294967297. Cut to 32 bits it would be 1 again,
// and deleting Boat would remove photos/1-1.jpg, which belongs to Chair.
TEST_F(CommandsTest, DeleteOfAnAssetBeyond32BitIdsLeavesOtherAssetsPhotos) {
  const qint64 first = addAsset("Chair");
  const qint64 big = (qint64{1} << 32) + first;  // the same low 32 bits as the first asset
  exec("INSERT INTO tblAssets (iAssetID,cAsset) VALUES (?, 'Boat')", {big});
  // Boat gets no tblAssetCustom row, so the deletion also has to succeed when one of the three
  // tables holds nothing for the asset.
  exec("INSERT INTO tblAssetDetails (iAssetID) VALUES (?)", {big});
  writeFile(photoPath(first, 1));
  writeFile(photoPath(big, 1));
  AssetDef* w = AssetDefInstance();
  selectAsset(w, big);
  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  EXPECT_EQ(count("tblAssets", big), 0);
  EXPECT_FALSE(QFile::exists(photoPath(big, 1)));
  EXPECT_TRUE(QFile::exists(photoPath(first, 1)));
  EXPECT_EQ(count("tblAssets", first), 1);
}

// Chair was selected before Add, so a deletion that still used the earlier selection would remove
// the wrong asset. The new id must be greater than Chair's, the highest one so far.
TEST_F(CommandsTest, DeleteRightAfterAddDeletesTheNewAsset) {
  const qint64 chair = addAsset("Chair");
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);
  w->AddNewButton()->press();
  const qint64 added = w->assetID()->text().toLongLong();
  ASSERT_GT(added, chair);
  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  EXPECT_EQ(count("tblAssets", added), 0);
  EXPECT_EQ(count("tblAssets", chair), 1);
}

// ---- Cancel ---------------------------------------------------------------------------------

TEST_F(CommandsTest, CancelOffersToSaveThenLeavesAnEmptyClosedForm) {
  // The answer counts only where there is an edit: without one no question comes. No keeps "Chair"
  // stored and Yes stores "Chair edited"; the form ends up empty in each case.
  struct Case {
    bool edit;
    bool answer;
    const char* stored;
  } cases[] = {{false, false, "Chair"}, {true, false, "Chair"}, {true, true, "Chair edited"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edit " << c.edit << " answer " << c.answer);
    // Each round adds another Chair and checks it by its id, as the ones from earlier rounds stay
    // in the table.
    const qint64 chair = addAsset("Chair");
    AssetDef* w = AssetDefInstance();
    // The window is shared by the rounds and filled its list before this round's asset was added,
    // so the list has to be loaded again for selectAsset to find it.
    w->fillAssetList();
    selectAsset(w, chair);
    dialogs.clear();
    if (c.edit) {
      w->assetName()->setByCode("Chair edited");
      dialogs.queueAnswer(c.answer);
    }
    w->cancelButton()->press();
    EXPECT_EQ(dialogs.questions().size(), c.edit ? 1 : 0);
    EXPECT_EQ(storedText("tblAssets", "cAsset", chair), c.stored);
    expectClearedAndClosed(w);
    EXPECT_TRUE(w->fldLastChanged.isEmpty());
  }
}

TEST_F(CommandsTest, CancelAndAddStayOnTheAssetWhenTheOfferedSaveFails) {
  const qint64 chair = addAsset("Chair");
  // Refuses updates but not inserts. Add could therefore still store a new asset, and the count of
  // 1 at the end of the loop shows that it stopped at the failed save.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON tblAssets BEGIN SELECT RAISE(ABORT, 'read only'); END");
  AssetDef* w = AssetDefInstance();
  for (platform::BevelButton* button : {w->cancelButton(), w->AddNewButton()}) {
    SCOPED_TRACE(button->objectName().toStdString());
    selectAsset(w, chair);
    // The text differs for each button, so the second round makes a new edit even though the form
    // still holds the refused one from the first.
    const QString edited = "Chair edited before " + button->objectName();
    w->assetName()->setByCode(edited);
    // Cleared after the selection, because in the second round the leftover edit may raise a
    // question of its own, which must not be counted for the button.
    dialogs.clear();
    dialogs.queueAnswer(true);
    button->press();
    EXPECT_EQ(dialogs.questions().size(), 1);
    EXPECT_FALSE(dialogs.notices().isEmpty());
    EXPECT_EQ(w->assetID()->text(), QString::number(chair));
    EXPECT_EQ(w->assetName()->text(), edited);
    EXPECT_TRUE(w->bChangesMade);
    EXPECT_EQ(count("tblAssets", chair), 1);
    EXPECT_EQ(db().select("SELECT count(*) AS n FROM tblAssets")->integer("n"), 1);  // nothing added
  }
}

// ---- Search ---------------------------------------------------------------------------------

class SearchTest : public CommandsTest {
 protected:
  // Gives "red" one match in a name and one in the notes of Lamp, which has no category, so a
  // search can be told apart from a category filter. filterRows is read while browsing: all
  // assets, the category heading and Furniture make 3.
  void SetUp() override {
    CommandsTest::SetUp();
    cat = addCategory("Furniture");
    addAsset("Red chair", "", "", "", cat);
    addAsset("Blue table", "", "", "", cat);
    lamp = addAsset("Lamp", "", "", "red shade");
    addAsset("Sofa");
    w = AssetDefInstance();
    filterRows = w->ViewBox1()->rowCount();
  }
  void expectBrowsing() {
    EXPECT_FALSE(w->bSearchMode);
    EXPECT_FALSE(w->goSearchButton()->isHidden());
    EXPECT_TRUE(w->clearSearchButton()->isHidden());
    for (QWidget* c : {static_cast<QWidget*>(w->srchBox1()), static_cast<QWidget*>(w->srchBox2()),
                       static_cast<QWidget*>(w->srchCombo1()), static_cast<QWidget*>(w->ViewBox1())})
      EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  }
  // While results are shown the terms and the filter are locked, Clear takes the place of Go, and
  // one extra row stands selected at the end of the popup. It has the tag "-1", like a heading, so
  // it names no reference.
  void expectSearching() {
    EXPECT_TRUE(w->bSearchMode);
    EXPECT_TRUE(w->goSearchButton()->isHidden());
    EXPECT_FALSE(w->clearSearchButton()->isHidden());
    for (QWidget* c : {static_cast<QWidget*>(w->srchBox1()), static_cast<QWidget*>(w->srchBox2()),
                       static_cast<QWidget*>(w->srchCombo1()), static_cast<QWidget*>(w->ViewBox1())})
      EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    const int last = w->ViewBox1()->rowCount() - 1;
    // The results row comes right after the filter rows, so its index equals their count: 3 rows
    // before, index 3 now.
    EXPECT_EQ(last, filterRows);
    EXPECT_EQ(w->ViewBox1()->rowText(last), assets::kSearchResultsRowText);
    EXPECT_EQ(w->ViewBox1()->rowTag(last), "-1");
    EXPECT_EQ(w->ViewBox1()->listIndex(), last);
  }

  // Set in SetUp and shared by the tests. The ids start at -1, which is no asset or category.
  qint64 cat = -1;
  qint64 lamp = -1;
  AssetDef* w = nullptr;
  int filterRows = 0;
};

TEST_F(SearchTest, GoSearchesAllAssetsAndClearRestoresTheFilterRow) {
  // Starts from a filtered list, so that finding Lamp, which is outside the category, proves that
  // Go does not search within the filter.
  w->ViewBox1()->setListIndex(viewRowOfTag(w, QStringLiteral("CATEGORY-%1").arg(cat)));
  ASSERT_EQ(column(w, 0), QStringList({"Blue table", "Red chair"}));
  expectBrowsing();

  w->srchBox1()->setText("red");
  EXPECT_TRUE(w->bChangesMade);  // typing a term alone never leads to the question
  w->goSearchButton()->press();
  expectSearching();
  EXPECT_EQ(column(w, 0), QStringList({"Lamp", "Red chair"}));  // over all assets, notes too

  w->clearSearchButton()->press();
  expectBrowsing();
  EXPECT_EQ(w->ViewBox1()->rowCount(), filterRows);
  // Clear goes to the all-assets row and not back to the category that was chosen before the
  // search.
  EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
  EXPECT_EQ(column(w, 0), QStringList({"Blue table", "Lamp", "Red chair", "Sofa"}));
  EXPECT_EQ(w->srchBox1()->text(), "red");  // Go can repeat the search at once
  EXPECT_EQ(w->ViewBox1()->rowTag(filterRows - 1), QStringLiteral("CATEGORY-%1").arg(cat));
  EXPECT_TRUE(dialogs.questions().isEmpty());

  // The second term alone is a search too.
  w->srchBox1()->setText("");
  w->srchBox2()->setText("sofa");
  w->goSearchButton()->press();
  expectSearching();
  EXPECT_EQ(column(w, 0), QStringList({"Sofa"}));
}

// Both boxes are empty: the window stays in browsing mode, adds no results row and keeps its four
// assets listed.
TEST_F(SearchTest, GoWithoutTermsDoesNothing) {
  w->goSearchButton()->press();
  expectBrowsing();
  EXPECT_EQ(w->ViewBox1()->rowCount(), filterRows);
  EXPECT_EQ(column(w, 0).size(), 4);
}

// Rebuilding the filter drops the results row while the search goes on. If Clear then simply
// removed the last row, it would take Furniture away.
TEST_F(SearchTest, ClearAfterTheFilterWasRebuiltKeepsTheRebuiltRows) {
  w->srchBox1()->setText("red");
  w->goSearchButton()->press();
  w->fillViewFilter();  // a reference editor saved during the search
  EXPECT_EQ(w->ViewBox1()->rowCount(), filterRows);
  EXPECT_EQ(column(w, 0), QStringList({"Lamp", "Red chair"}));  // still searching

  w->clearSearchButton()->press();
  expectBrowsing();
  ASSERT_EQ(w->ViewBox1()->rowCount(), filterRows);
  EXPECT_EQ(w->ViewBox1()->rowText(filterRows - 1), "Furniture");
  EXPECT_EQ(column(w, 0).size(), 4);
}

// After the rebuild the last row has the text of the results row but is a real location. The tag
// tells them apart: "LOCATION-" and an id here, "-1" for the results row. Clear must not go by the
// text alone.
TEST_F(SearchTest, ClearKeepsALocationNamedLikeTheResultsRow) {
  w->srchBox1()->setText("red");
  w->goSearchButton()->press();
  addLocation(assets::kSearchResultsRowText);
  w->fillViewFilter();  // the location editor saved during the search
  const int rows = w->ViewBox1()->rowCount();
  ASSERT_EQ(w->ViewBox1()->rowText(rows - 1), assets::kSearchResultsRowText);
  ASSERT_TRUE(w->ViewBox1()->rowTag(rows - 1).startsWith("LOCATION-"));

  w->clearSearchButton()->press();
  expectBrowsing();
  EXPECT_EQ(w->ViewBox1()->rowCount(), rows);
  EXPECT_TRUE(w->ViewBox1()->rowTag(rows - 1).startsWith("LOCATION-"));
}

TEST_F(SearchTest, GoAndClearAskOnceEachAboutEdits) {
  selectAsset(w, lamp);
  w->notes()->setText("red shade, dented");
  w->srchBox1()->setText("red");
  dialogs.queueAnswer(true);
  w->goSearchButton()->press();
  EXPECT_EQ(dialogs.questions().size(), 1);
  EXPECT_EQ(storedText("tblAssetDetails", "cNotes", lamp), "red shade, dented");

  // Lamp is still listed because its saved notes contain "red". Selecting it again loads it for a
  // second edit.
  selectAsset(w, lamp);
  w->notes()->setText("plain");
  dialogs.queueAnswer(false);
  w->clearSearchButton()->press();
  // The record was not cleared in between, so 2 means one question for Go and one for Clear.
  EXPECT_EQ(dialogs.questions().size(), 2);
  EXPECT_EQ(storedText("tblAssetDetails", "cNotes", lamp), "red shade, dented");
}

// When the save that the question asked for fails, Go, Clear and a change of the view filter
// stop, and the window stays as it was: filter row, mode and list.
TEST_F(SearchTest, GoClearAndViewFilterStayPutWhenTheOfferedSaveFails) {
  const QStringList all = {"Blue table", "Lamp", "Red chair", "Sofa"};
  // Refuses any update of the details table, where the notes are kept. It is a lambda because the
  // trigger is dropped and created again halfway through the test.
  const auto refuse = [this] {
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON tblAssetDetails BEGIN SELECT RAISE(ABORT, 'refused'); END");
  };
  // A failed ASSERT in here leaves the lambda only; the test goes on with the failure recorded.
  const auto editLamp = [this] {
    selectAsset(w, lamp);
    w->notes()->setText("red shade, dented");
    ASSERT_TRUE(w->bChangesMade);
  };
  const auto expectLampStillEdited = [this] {
    EXPECT_EQ(w->assetID()->text(), QString::number(lamp));
    EXPECT_EQ(w->notes()->text(), "red shade, dented");
    EXPECT_TRUE(w->bChangesMade);
    // In the first part the search term is typed after the notes, so this also shows that a search
    // box does not replace the name of the edited field.
    EXPECT_EQ(w->fldLastChanged, "notes");
    EXPECT_EQ(storedText("tblAssetDetails", "cNotes", lamp), "red shade");
  };
  refuse();
  editLamp();

  // Go.
  w->srchBox1()->setText("red");
  dialogs.queueAnswer(true);
  w->goSearchButton()->press();
  EXPECT_EQ(dialogs.questions().size(), 1);
  EXPECT_EQ(dialogs.notices().size(), 1);
  expectBrowsing();
  EXPECT_EQ(w->ViewBox1()->rowCount(), filterRows);
  EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
  EXPECT_EQ(column(w, 0), all);
  expectLampStillEdited();

  // A change of the view filter: the popup goes back to the row the list follows.
  dialogs.queueAnswer(true);
  // The popup has already moved to the category when the save fails, so the window has to move it
  // back to row 0. Otherwise popup and list would disagree.
  w->ViewBox1()->setListIndex(viewRowOfTag(w, QStringLiteral("CATEGORY-%1").arg(cat)));
  EXPECT_EQ(dialogs.questions().size(), 2);
  EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
  EXPECT_EQ(column(w, 0), all);
  expectLampStillEdited();

  // Clear, in search mode.
  exec("DROP TRIGGER refuse");
  // Answered No with the trigger gone, so the pending edit is dropped and the search can start.
  // This brings the window into search mode for the part on Clear.
  dialogs.queueAnswer(false);
  w->goSearchButton()->press();
  expectSearching();
  refuse();
  editLamp();
  dialogs.clear();
  dialogs.queueAnswer(true);
  w->clearSearchButton()->press();
  EXPECT_EQ(dialogs.questions().size(), 1);
  expectSearching();
  EXPECT_EQ(column(w, 0), QStringList({"Lamp", "Red chair"}));
  expectLampStillEdited();
}

// A term longer than the database takes is refused by Go in words, and a search whose
// query fails says why instead of passing for an empty result.
TEST_F(SearchTest, OverlongTermsAndFailedSearchesAreReported) {
  // 100,000 characters in the second term for the direct query and in the first box for the
  // window, so both terms are covered. The same filter with "lamp" passes, which leaves the length
  // as the reason.
  const QString huge(100000, QLatin1Char('n'));
  assets::AssetFilter filter;
  filter.searchMode = true;
  filter.term2 = huge;
  QString error;
  EXPECT_FALSE(assets::queryAssetList(db(), filter, &error).has_value());
  EXPECT_TRUE(error.startsWith("The search term is too long")) << error.toStdString();
  filter.term2 = "lamp";
  EXPECT_TRUE(assets::queryAssetList(db(), filter, &error).has_value());

  w->srchBox1()->setText(huge);
  w->goSearchButton()->press();
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("The search term is too long")) << dialogs.notices()[0].toStdString();
  // The term is refused before the window changes mode, so there is no results row to remove and
  // the full list stays.
  expectBrowsing();
  EXPECT_EQ(column(w, 0).size(), 4);

  // A search that the database refuses for another reason.
  w->srchBox1()->setText("red");
  w->goSearchButton()->press();
  expectSearching();
  // Renaming the column makes the search query fail while the window is already in search mode.
  // The notice has to name the missing column; an empty list alone would look like a search
  // without matches.
  exec("ALTER TABLE tblAssetDetails RENAME COLUMN cNotes TO cGone");
  dialogs.clear();
  w->fillAssetList();
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("Sorry, an error occurred: ")) << dialogs.notices()[0].toStdString();
  EXPECT_TRUE(dialogs.notices()[0].contains("cNotes")) << dialogs.notices()[0].toStdString();
}

// ---- Header sorting -------------------------------------------------------------------------

TEST_F(CommandsTest, CostAndDateSortByValueWithoutTouchingCellsOrSelection) {
  // Each sort gives a different order. By cost: empty, 12.5, 45, 100, 1200.50. By date: empty,
  // 12/31/2014, 1/2/2015, 3/15/2015, then "soon", which is no date. The names are unique because
  // they serve as keys below.
  struct Seed {
    const char* name;
    const char* cost;
    const char* date;
  } seeds[] = {
      {"Anvil", "$1,200.50", "3/15/2015"}, {"Bell", "45", ""},        {"Cup", "", "2014-12-31"},
      {"Drum", "100", "soon"},             {"Egg", "12.5", "1/2/2015"},
  };
  QHash<QString, QStringList> shown;  // name -> the cells the list showed after the load
  for (const Seed& s : seeds) {
    const qint64 id = addAsset(s.name, s.cost);
    exec("UPDATE tblAssets SET dtPurchased=? WHERE iAssetID=?", {QString::fromUtf8(s.date), id});
  }
  AssetDef* w = AssetDefInstance();
  platform::ListBox* list = w->AssetList();
  for (int r = 0; r < list->rowCount(); ++r)
    shown.insert(list->cell(r, 0), {list->cell(r, 1), list->cell(r, 2), list->cell(r, 3)});
  const qint64 drum = list->cell(column(w, 0).indexOf("Drum"), 3).toLongLong();
  selectAsset(w, drum);
  w->assetName()->setByCode("Drum edited");  // a reselection would ask about this

  // Compares the cells of each asset as text, found by its name wherever the row now is.
  // "$1,200.50" must not turn into a plain number, and cost, date and id must have moved along
  // with the name.
  auto expectCellsUnchanged = [&] {
    for (int r = 0; r < list->rowCount(); ++r)
      EXPECT_EQ(QStringList({list->cell(r, 1), list->cell(r, 2), list->cell(r, 3)}), shown.value(list->cell(r, 0)))
          << list->cell(r, 0).toStdString();
  };

  list->pressHeader(1);
  EXPECT_EQ(column(w, 0), QStringList({"Cup", "Egg", "Bell", "Drum", "Anvil"}));
  expectCellsUnchanged();
  // The selection belongs to the asset and not to the row number: Drum moves from row 3 in the
  // cost order to row 4 in the date order and stays selected.
  EXPECT_EQ(list->cell(list->listIndex(), 0), "Drum");
  EXPECT_EQ(list->sortedColumn(), 1);
  EXPECT_EQ(list->columnSortDirection(0), Qt::AscendingOrder);

  for (int press = 0; press < 2; ++press) {  // no toggle to descending
    list->pressHeader(2);
    EXPECT_EQ(column(w, 0), QStringList({"Bell", "Cup", "Egg", "Anvil", "Drum"}));
  }
  expectCellsUnchanged();
  EXPECT_EQ(list->cell(list->listIndex(), 0), "Drum");
  EXPECT_EQ(w->assetID()->text(), QString::number(drum));
  EXPECT_EQ(w->assetName()->text(), "Drum edited");
  EXPECT_TRUE(dialogs.questions().isEmpty());

  // "Item" is the list's own sort, ascending after another column's sort.
  list->pressHeader(0);
  EXPECT_EQ(column(w, 0), QStringList({"Anvil", "Bell", "Cup", "Drum", "Egg"}));
  EXPECT_EQ(list->cell(list->listIndex(), 0), "Drum");
}

// ---- Captions -------------------------------------------------------------------------------

TEST_F(CommandsTest, CaptionFileOfTheDataFolderShowsWhenTheWindowOpens) {
  QStringList lines;
  for (int row = 0; row < 30; ++row) lines << QStringLiteral("Caption %1").arg(row);
  lines[0] = "Item:";
  lines[1] = "";
  lines[2] = "  Serial no. ";
  lines[13] = "Appraised & filed";
  // Written before the window is created, because it is read when the window opens. Empty lines,
  // outer spaces and the "&" have to come through unchanged.
  writeFile(QDir(Module1::gDataFolder).filePath(Module1::gCustomizationFileName), lines.join('\n').toUtf8() + '\n');

  AssetDef* w = AssetDefInstance();
  EXPECT_EQ(w->assetNameLabel()->text(), "Item:");
  EXPECT_EQ(w->descriptionLabel()->text(), "");
  EXPECT_EQ(w->serialLabel()->text(), "  Serial no. ");
  EXPECT_EQ(w->roomAreaLabel()->text(), "Caption 12");
  EXPECT_EQ(w->chkAppraisalDone()->caption(), "Appraised & filed");
  EXPECT_EQ(w->chkReceiptCaptured()->caption(), "Caption 14");
  EXPECT_EQ(w->customFldLabel1()->text(), "Caption 15");
  EXPECT_EQ(w->customFldLabel15()->text(), "Caption 29");
}

TEST_F(CommandsTest, CaptionsGoOntoTheirLabelsAndCheckBoxesUnchanged) {
  AssetDef* w = AssetDefInstance();
  // No caption file: the defaults, without the design's colons.
  EXPECT_EQ(w->assetNameLabel()->text(), "Asset Name");
  EXPECT_EQ(w->chkAppraisalDone()->caption(), "Appraisal done and captured");
  EXPECT_EQ(w->chkReceiptCaptured()->caption(), "Receipt captured");
  EXPECT_EQ(w->customFldLabel15()->text(), "Custom 15");

  // Column 1 of the table holds the caption shown. It is filled directly here, without a file, so
  // that setCustomization alone is tested.
  for (int row = 0; row < 30; ++row) Module1::gFieldCaptions.at(row, 1) = QStringLiteral("Cap %1").arg(row);
  Module1::gFieldCaptions.at(0, 1) = QString();
  Module1::gFieldCaptions.at(1, 1) = QStringLiteral("  Notes on it  ");
  w->setCustomization();
  w->setCustomization();  // twice is as once

  // Pairs of shown text and expected caption. Rows 0 to 14 are checked one by one, the custom
  // fields at the first, a middle and the last one: custom field 8 is row 14 + 8 = 22.
  const QList<QPair<QString, QString>> expected = {
      {w->assetNameLabel()->text(), ""},
      {w->descriptionLabel()->text(), "  Notes on it  "},
      {w->serialLabel()->text(), "Cap 2"},
      {w->modelLabel()->text(), "Cap 3"},
      {w->categoriesLabel()->text(), "Cap 4"},
      {w->purchasedFromLabel()->text(), "Cap 5"},
      {w->datePurchasedLabel()->text(), "Cap 6"},
      {w->priceLabel()->text(), "Cap 7"},
      {w->estReplacementCostLabel()->text(), "Cap 8"},
      {w->insurancePoliciesLabel()->text(), "Cap 9"},
      {w->willedToLabel()->text(), "Cap 10"},
      {w->locationLabel()->text(), "Cap 11"},
      {w->roomAreaLabel()->text(), "Cap 12"},
      {w->chkAppraisalDone()->caption(), "Cap 13"},
      {w->chkReceiptCaptured()->caption(), "Cap 14"},
      {w->customFldLabel1()->text(), "Cap 15"},
      {w->customFldLabel8()->text(), "Cap 22"},
      {w->customFldLabel15()->text(), "Cap 29"},
      {w->checklistLabel()->text(), "Checklist:"},  // no caption of its own
  };
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i].first, expected[i].second) << i;
}

// ---- Purchase date button -------------------------------------------------------------------

TEST_F(CommandsTest, DateButtonOpensThePickerOnTheFieldsMonthAndMarksTheFormChanged) {
  const QDate today = QDate::currentDate();
  // The month an empty or unreadable field must open on. It is computed by the same function the
  // month index comes from.
  const int thisMonth = settings::monthIndexOf(today.year(), today.month());
  struct Case {
    const char* field;
    int monthIndex;
    bool pick;  // day 5, else Cancel
    QString after;
  } cases[] = {
      {"3/15/2015", 422, true, "3/5/2015"},
      {"", thisMonth, false, ""},
      {"some day", thisMonth, true, QStringLiteral("%1/5/%2").arg(today.month()).arg(today.year())},
      {"7/4/1975", 0, false, "7/4/1975"},  // before the picker's range: its first month
      {"2/2/2044", 600, true, "1/5/2030"},
  };
  AssetDef* w = AssetDefInstance();
  w->enableAssetFields();  // the button sits on the tab panel, usable while it is
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    w->datePurchased()->setText(QString::fromUtf8(c.field));
    // Setting the field's text by code may count as an edit, so both marks are cleared to leave
    // what the button alone does.
    w->bChangesMade = false;
    w->fldLastChanged.clear();
    int opened = -1;
    const bool pick = c.pick;
    // Runs in place of the picker's modal loop, which would wait for a user. The start month is
    // read before any click, and the click then ends the picker. It refers to this round's local,
    // so each round sets a new runner and TearDown removes the last.
    setDatePickerModalRunner([&opened, pick](frmCalendar* picker) {
      opened = picker->ScrollBar1()->value();
      if (!pick) {
        picker->PushButton2()->click();
        return;
      }
      // Which cell holds day 5 depends on the weekday the month starts on, so it is found by its
      // text. The whole text is compared, so 15 and 25 do not match.
      for (int cell = 0; cell < settings::kDayCellCount; ++cell)
        if (picker->StaticText1(cell)->text() == "5") QTest::mouseClick(picker->StaticText1(cell), Qt::LeftButton);
    });
    w->BevelButton2()->press();
    // The value stays -1 if the button never opened the picker, which no case expects.
    EXPECT_EQ(opened, c.monthIndex);
    EXPECT_EQ(w->datePurchased()->text(), c.after);
    EXPECT_TRUE(w->bChangesMade);
    // Only a picked day is an edit that leaving the asset asks about.
    EXPECT_EQ(w->fldLastChanged, c.pick ? "datePurchased" : "");
  }
}

// ---- Change of data folder ------------------------------------------------------------------

class DataFolderChangeTest : public CommandsTest {
 protected:
  // Builds a second data folder whose Boat has the same id as Chair at home. A save that reached
  // the wrong database would therefore hit an existing row and show up as a changed name. The
  // second folder also has its own category and caption file, to show which of them the window
  // takes over.
  void SetUp() override {
    CommandsTest::SetUp();
    home = Module1::gDataFolder;
    addCategory("Tools");
    chair = addAsset("Chair");
    ASSERT_TRUE(other.isValid());
    otherDb = QDir(other.path()).filePath(Module1::gDbFileName);
    ASSERT_EQ(createDatabaseFile(otherDb, schemaStatements()), "OK");
    platform::Database b(otherDb);
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(b.execute("INSERT INTO tblAssets (iAssetID,cAsset) VALUES (?, 'Boat')", {chair}));
    ASSERT_TRUE(b.execute("INSERT INTO tblAssetDetails (iAssetID) VALUES (?)", {chair}));
    ASSERT_TRUE(b.execute("INSERT INTO tblAssets (cAsset) VALUES ('Car')"));
    // The id comes from the insert just before it on the same connection, so these two lines must
    // stay together.
    ASSERT_TRUE(b.execute("INSERT INTO tblAssetDetails (iAssetID) VALUES (?)", {b.lastRowId()}));
    ASSERT_TRUE(b.execute("INSERT INTO tblCategories (cCategory) VALUES ('Vehicles')"));
    QFile captions(QDir(other.path()).filePath(Module1::gCustomizationFileName));
    ASSERT_TRUE(captions.open(QIODevice::WriteOnly));
    captions.write("Thing\n");
  }
  // Opens a connection of its own, because db() keeps reading the home folder's database after the
  // switch.
  QString otherName(qint64 id) {
    platform::Database b(otherDb);
    if (!b.open()) return "<no db>";
    auto rs = b.select("SELECT cAsset FROM tblAssets WHERE iAssetID=?", {id});
    return rs && !rs->eof() ? rs->text("cAsset") : QStringLiteral("<no row>");
  }
  // What the preferences window does: settle the edits, switch, tell the main window.
  void switchFolder(AssetDef* w, bool settle) {
    // Has to come before the folder is switched: a save writes to the database of the folder then
    // in force, so afterwards the edit would go into the new one. Passing false leaves this step
    // out.
    if (settle) w->checkForChanges();
    Module1::gDataFolder = other.path();
    w->handleDataLocChange();
  }

  // Kept so that a test with several rounds can return here, since each round leaves gDataFolder
  // pointing elsewhere or empty.
  QString home;
  // Removed from disk when the fixture object goes, which is after TearDown has closed the window
  // that showed it.
  QTemporaryDir other;
  QString otherDb;
  qint64 chair = -1;
};

TEST_F(DataFolderChangeTest, ShowsTheNewFoldersDataOnACleanEmptyForm) {
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);
  switchFolder(w, true);

  EXPECT_TRUE(dialogs.questions().isEmpty());
  EXPECT_EQ(column(w, 0), QStringList({"Boat", "Car"}));
  QStringList viewTexts;
  for (int r = 0; r < w->ViewBox1()->rowCount(); ++r) viewTexts << w->ViewBox1()->rowText(r);
  EXPECT_EQ(viewTexts, QStringList({" -- ALL ASSETS --", " -- FILTER BY CATEGORY --", "Vehicles"}));
  EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
  EXPECT_EQ(w->title(), "Assets - Current data path: " + QDir::toNativeSeparators(other.path()));
  expectClearedAndClosed(w);
  EXPECT_EQ(w->assetNameLabel()->text(), "Asset Name");  // captions are not reloaded
}

TEST_F(DataFolderChangeTest, AFolderWithoutADatabaseEndsWithAnEmptyWindowAndPath) {
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  Module1::gDataFolder = empty.path();
  // The window finds no database in the folder, reports it and clears the data path, so the title
  // ends after "path: " and the lists are empty.
  w->handleDataLocChange();

  EXPECT_EQ(dialogs.notices().size(), 1);  // said once, by the first rebuild
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_EQ(w->AssetList()->rowCount(), 0);
  EXPECT_EQ(w->totalNumAssetsLabel()->text(), "Total # of Assets: 0");
  ASSERT_EQ(w->ViewBox1()->rowCount(), 1);
  EXPECT_EQ(w->ViewBox1()->rowText(0), " -- ALL ASSETS --");
  EXPECT_EQ(w->title(), "Assets - Current data path: ");
  expectClearedAndClosed(w);
  // SQLite by default creates a missing file when it is opened, so this makes sure that looking
  // for the database left none behind.
  EXPECT_FALSE(QFileInfo::exists(QDir(empty.path()).filePath(Module1::gDbFileName)));
}

// An empty file, or another program's database, opens as a database: it is refused the
// same way, by name, and left as it was.
TEST_F(DataFolderChangeTest, AFolderWhoseDatabaseLacksTheProgramsTablesIsRefusedUntouched) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty file" : "another program's database");
    QTemporaryDir foreign;
    ASSERT_TRUE(foreign.isValid());
    const QString file = QDir(foreign.path()).filePath(Module1::gDbFileName);
    if (empty) {
      // Opening for writing and closing again leaves a file of zero bytes, which SQLite accepts as
      // an empty database.
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    } else {
      platform::Database other(file);
      ASSERT_TRUE(other.create());
      // The table has the right name but the wrong columns, so finding tblAssets alone must not be
      // enough to accept the file.
      ASSERT_TRUE(other.execute("CREATE TABLE tblAssets (x)"));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are kept for comparison after the refusal, which shows that no table was added and
    // nothing else written.
    const QByteArray before = f.readAll();
    f.close();

    // The round before ended with an empty path, and the window outlives the round. Going home and
    // reloading gives each round the same start, with Chair on the form.
    Module1::gDataFolder = home;
    AssetDef* w = AssetDefInstance();
    w->handleDataLocChange();
    selectAsset(w, chair);
    dialogs.clear();
    Module1::gDataFolder = foreign.path();
    w->handleDataLocChange();

    ASSERT_EQ(dialogs.notices().size(), 1);
    EXPECT_TRUE(dialogs.notices()[0].contains(QDir::toNativeSeparators(file))) << dialogs.notices()[0].toStdString();
    EXPECT_TRUE(dialogs.notices()[0].contains("is not a Stowbook database")) << dialogs.notices()[0].toStdString();
    EXPECT_TRUE(Module1::gDataFolder.isEmpty());
    EXPECT_EQ(w->AssetList()->rowCount(), 0);
    EXPECT_EQ(w->title(), "Assets - Current data path: ");
    expectClearedAndClosed(w);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // One file in the folder: no journal, copy or new database was left next to it.
    EXPECT_EQ(QDir(foreign.path()).entryList(QDir::Files), QStringList{Module1::gDbFileName});
  }
}

TEST_F(DataFolderChangeTest, EditsAreSettledInTheOldDatabaseAndNeverReachTheNewOne) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    Module1::gDataFolder = home;
    // The Yes round stores "Chair edited", so the name is put back for the No round.
    exec("UPDATE tblAssets SET cAsset='Chair' WHERE iAssetID=?", {chair});
    AssetDef* w = AssetDefInstance();
    w->handleDataLocChange();
    selectAsset(w, chair);
    w->assetName()->setByCode("Chair edited");
    dialogs.clear();
    dialogs.queueAnswer(answer);
    switchFolder(w, true);
    EXPECT_EQ(dialogs.questions().size(), 1);
    // Yes and No differ in the home database alone. Boat has the same id in the other one and
    // keeps its name either way.
    EXPECT_EQ(storedText("tblAssets", "cAsset", chair), answer ? "Chair edited" : "Chair");
    EXPECT_EQ(otherName(chair), "Boat");
    expectClearedAndClosed(w);
  }
}

// When the caller did not settle the edits, the form still holds text that belongs to the old
// database. The window must drop it without asking: a save now would write "Chair edited" over
// Boat, which has the same id.
TEST_F(DataFolderChangeTest, UnsettledEditsAreDroppedNotWrittenIntoTheNewDatabase) {
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);
  w->assetName()->setByCode("Chair edited");
  dialogs.queueAnswer(true);  // a question would wrongly save
  switchFolder(w, false);
  EXPECT_TRUE(dialogs.questions().isEmpty());
  EXPECT_EQ(otherName(chair), "Boat");
  EXPECT_EQ(storedText("tblAssets", "cAsset", chair), "Chair");
  expectClearedAndClosed(w);
}

}  // namespace
