// After a save the asset list is changed in place, without reading every row again. What it
// shows then (rows, order, selection, scroll position, count) and the form beside it must be
// exactly what a refill of the whole list shows.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <cstdio>
#include <QSignalSpy>

#include <functional>

#include "AssetFixture.h"
#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"

namespace {

// A snapshot by value of what the window displays. The defaulted comparison covers the fields
// declared here, but a new field also has to be filled in shown() and printed by operator<<, or a
// difference in it goes unnoticed or unexplained.
struct Shown {
  std::vector<QStringList> rows;
  int selected = -1;
  int scroll = 0;
  QString count, id, name, price, notes;
  QStringList buttons;
  bool dirty = false;
  bool formEnabled = false;
  bool operator==(const Shown&) const = default;
};

// Lets gtest print both snapshots when EXPECT_EQ on them fails; cells are joined by a bar so that
// a moved row can be told from a changed one.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
  os << "selected " << s.selected << ", scroll " << s.scroll << ", " << s.count.toStdString() << ", id "
     << s.id.toStdString() << ", name " << s.name.toStdString() << ", price " << s.price.toStdString()
     << ", notes " << s.notes.toStdString() << ", buttons " << s.buttons.join(',').toStdString() << ", dirty "
     << s.dirty << ", enabled " << s.formEnabled << ", rows:";
  for (const QStringList& r : s.rows) os << " [" << r.join('|').toStdString() << "]";
  return os;
}

class ListAfterSaveTest : public AssetDbTest {
 public:  // the cases below drive the window through a reference to the fixture
  void SetUp() override {
    AssetDbTest::SetUp();
    // The category ids are fixed because the assets below and the view tag CATEGORY-3 refer to
    // them. Odd items go to category 3 and even ones to 5, so ids[7] and ids[9] are listed under
    // CATEGORY-3.
    exec("INSERT INTO tblCategories (cCategory, iCategoryID) VALUES ('Furniture', 3), ('Art', 5)");
    // Enough rows for the list to scroll; names whose byte order differs from the
    // case-blind order the window sorts by when it opens, and a tie of names.
    for (int i = 0; i < 60; ++i)
      ids.push_back(addAsset(QStringLiteral("%1 item %2").arg(i % 3 == 0 ? "Big" : "small").arg(i, 2, 10, QChar('0')),
                             QStringLiteral("$%1").arg(i), {}, QStringLiteral("note %1").arg(i), i % 2 ? 3 : 5));
    lampA = addAsset("Lamp", "$1", {}, {}, 3);
    lampB = addAsset("Lamp", "$2", {}, {}, 3);
  }
  void TearDown() override {
    closeWindow();
    AssetDbTest::TearDown();
  }

  void openWindow() {
    w = AssetDefInstance();
    w->Show();
    QCoreApplication::processEvents();
  }
  // Sending the DeferredDelete events by hand carries out pending deleteLater calls without a
  // running event loop, so the next openWindow() starts afresh. TearDown calls this again after a
  // case has already closed its window.
  void closeWindow() {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = nullptr;
  }

  // Finds the row by the id in column 3, since names can repeat and rows move. Selecting a row
  // while another asset has unsaved edits starts a save, which one case below uses as its save
  // step.
  void choose(qint64 id) {
    platform::ListBox* list = w->AssetList();
    for (int i = 0; i < list->rowCount(); ++i)
      if (list->cell(i, 3) == QString::number(id)) return list->setListIndex(i);
    ADD_FAILURE() << "asset " << id << " is not listed";
  }
  void view(const QString& tag) {
    platform::PopupMenu* v = w->ViewBox1();
    for (int i = 0; i < v->rowCount(); ++i)
      if (v->rowTag(i) == tag) return v->setListIndex(i);
    ADD_FAILURE() << "no view row " << tag.toStdString();
  }

  Shown shown() const {
    Shown s;
    platform::ListBox* list = w->AssetList();
    for (int r = 0; r < list->rowCount(); ++r)
      s.rows.push_back({list->cell(r, 0), list->cell(r, 1), list->cell(r, 2), list->cell(r, 3)});
    s.selected = list->listIndex();
    s.scroll = list->verticalScrollBar()->value();
    s.count = w->totalNumAssetsLabel()->text();
    s.id = w->assetID()->text();
    s.name = w->assetName()->text();
    s.price = w->price()->text();
    s.notes = w->notes()->text();
    // isHidden() reports whether the button itself was hidden, whereas isVisible() would also
    // depend on its parents being shown. The casts give the braced list one element type.
    for (QWidget* b : {static_cast<QWidget*>(w->prevAssetButton()), static_cast<QWidget*>(w->nextAssetButton()),
                       static_cast<QWidget*>(w->AddNewButton()), static_cast<QWidget*>(w->SaveButton()),
                       static_cast<QWidget*>(w->DeleteButton())})
      if (!b->isHidden()) s.buttons << b->objectName();
    s.dirty = w->bChangesMade;
    s.formEnabled = w->TabPanel1()->isEnabled();
    return s;
  }

  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
  // Indexed by item number: ids[10] is "small item 10" and ids[12] is "Big item 12", because
  // multiples of 3 are named Big.
  std::vector<qint64> ids;
  qint64 lampA = -1, lampB = -1;
};

// The cases open a new window each but share one database, so edits add up and their order
// matters. For example, ids[12] is renamed by the plain search case and again by the first OR
// case, and loses its note in the second.
TEST_F(ListAfterSaveTest, TheListAfterASaveIsWhatARefillShows) {
  using Step = std::function<void(ListAfterSaveTest&)>;
  struct Case {
    const char* name;
    Step prepare;  // choosing the view and the asset, editing it
    Step save;
    bool inPlace;  // false: the save refills the list instead
  };
  const Step saveButton = [](ListAfterSaveTest& t) { t.w->SaveButton()->press(); };
  const std::vector<Case> cases = {
      {"a rename moves the row towards the end",
       [](ListAfterSaveTest& t) {
         t.choose(t.ids[10]);
         // Sorts behind "small item 59", the highest name so far, so the row goes to the very end.
         t.w->assetName()->setText("small item 99");
       },
       saveButton, true},
      {"a rename moves the row to the front of a list sorted by cost",
       [](ListAfterSaveTest& t) {
         t.choose(t.ids[40]);
         t.w->AssetList()->pressHeader(1);
         t.w->assetName()->setText("AAA");
       },
       saveButton, true},
      {"a change of the price alone",
       [](ListAfterSaveTest& t) {
         t.choose(t.ids[59]);
         t.w->price()->setText("$1,000");
       },
       saveButton, true},
      {"save as copy under a new name adds a row",
       [](ListAfterSaveTest& t) {
         t.choose(t.ids[20]);
         t.w->assetName()->setText("small item 20 copy");
         // The answer is queued before the save step, because the question is asked while the
         // button press is still being handled.
         t.dialogs.queueAnswer(true);
       },
       [](ListAfterSaveTest& t) { t.w->SaveAsCopyButton()->press(); }, true},
      {"add new asset adds a row with nothing selected before", [](ListAfterSaveTest&) {},
       [](ListAfterSaveTest& t) { t.w->AddNewButton()->press(); }, true},
      {"leaving an edited asset for another row saves it and selects it again",
       [](ListAfterSaveTest& t) {
         t.choose(t.ids[30]);
         // Sorts directly after "Big item 00", so the row moves far up while the selection of
         // ids[31] is being handled.
         t.w->assetName()->setText("Big item 00a");
         t.dialogs.queueAnswer(true);
       },
       [](ListAfterSaveTest& t) { t.choose(t.ids[31]); }, true},
      {"under a category the saved asset still belongs to",
       [](ListAfterSaveTest& t) {
         t.view("CATEGORY-3");
         t.choose(t.ids[7]);
         t.w->assetName()->setText("small item 77");
       },
       saveButton, true},
      {"while searching, the saved asset still matching",
       [](ListAfterSaveTest& t) {
         // Also found inside longer notes, such as "note 12" of ids[12]. The rename leaves the
         // notes alone, so the asset still matches after the save.
         t.w->srchBox1()->setText("note 1");
         t.w->goSearchButton()->press();
         t.choose(t.ids[12]);
         t.w->assetName()->setText("Big item 121");
       },
       saveButton, true},
      {"while searching for two terms joined by OR, the saved asset still matching the first",
       [](ListAfterSaveTest& t) {
         t.w->srchBox1()->setText("note 12");
         t.w->srchBox2()->setText("note 45");
         ASSERT_EQ(t.w->srchCombo1()->text(), "OR");
         t.w->goSearchButton()->press();
         // One row for each term. This relies on no earlier case having changed or copied notes 12
         // and 45; the copy made above carries note 20.
         ASSERT_EQ(t.w->AssetList()->rowCount(), 2);
         t.choose(t.ids[12]);
         t.w->assetName()->setText("Big item 99");
       },
       saveButton, true},
      {"while searching for two terms joined by OR, the saved asset matching neither",
       [](ListAfterSaveTest& t) {
         t.w->srchBox1()->setText("note 12");
         t.w->srchBox2()->setText("note 45");
         t.w->goSearchButton()->press();
         t.choose(t.ids[12]);
         // Neither term is found any more, so the asset has to leave the search result.
         t.w->notes()->setText("moved");
       },
       saveButton, false},
      {"a name equal to another asset's, whose order only the database knows",
       [](ListAfterSaveTest& t) {
         t.choose(t.ids[3]);
         // Makes three assets named Lamp, together with lampA and lampB.
         t.w->assetName()->setText("Lamp");
       },
       saveButton, false},
      {"the saved asset leaves the category shown",
       [](ListAfterSaveTest& t) {
         t.view("CATEGORY-3");
         t.choose(t.ids[9]);
         // Clearing the category takes the asset out of the view being shown.
         t.w->categoryCombo1()->setListIndex(-1);
       },
       saveButton, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openWindow();
    c.prepare(*this);
    // Attached after prepare, so that resets caused by choosing a view or searching are not
    // counted.
    QSignalSpy resets(w->AssetList()->model(), &QAbstractItemModel::modelReset);
    c.save(*this);
    // Read before the event loop turns and before the refill below, which resets the model too.
    const int resetsBySave = static_cast<int>(resets.count());
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogs.notices().isEmpty()) << dialogs.notices().join('\n').toStdString();
    const Shown afterSave = shown();
    EXPECT_FALSE(afterSave.dirty);
    // A save in place must leave a row selected; after a refill, no selection (-1) is accepted as
    // well.
    EXPECT_GE(afterSave.selected, c.inPlace ? 0 : -1);

    // The same window is refilled to give the reference, so whatever the save left different shows
    // up in the comparison.
    w->fillAssetList();
    QCoreApplication::processEvents();
    EXPECT_EQ(afterSave, shown());
    EXPECT_EQ(resetsBySave, c.inPlace ? 0 : 2);  // a refill empties the list, then fills it
    closeWindow();
  }
}

// The rows kept for a refill or a save in place are the database's only while nothing else
// wrote to it: a write by another connection (another program, or this one's tools) is
// read again, also when it came between the fill and a save.
TEST_F(ListAfterSaveTest, WritesOfAnotherConnectionAreListedByTheNextRefillOrSave) {
  openWindow();
  exec("UPDATE tblAssets SET cAsset='AAA outside' WHERE iAssetID=?", {ids[5]});
  w->fillAssetList();
  // "AAA outside" sorts ahead of "Big item 00", hence row 0.
  EXPECT_EQ(w->AssetList()->cell(0, 0), "AAA outside");

  choose(ids[10]);
  // Written after the last fill and to a different asset than the one saved, so the new name can
  // appear only if the save reads other rows again. It sorts right behind "AAA outside", hence row
  // 1.
  exec("UPDATE tblAssets SET cAsset='AAB outside' WHERE iAssetID=?", {ids[20]});
  w->price()->setText("$7");
  w->SaveButton()->press();
  QCoreApplication::processEvents();
  EXPECT_EQ(w->AssetList()->cell(1, 0), "AAB outside");
  const Shown afterSave = shown();
  w->fillAssetList();
  QCoreApplication::processEvents();
  EXPECT_EQ(afterSave, shown());

  // A database file put in place of the one listed: its own rows.
  const QString other = QDir(Module1::gDataFolder).filePath("other.sqlite");
  ASSERT_EQ(createDatabaseFile(other, schemaStatements()), "OK");
  {
    // The inner scope ends this connection before the file is renamed.
    platform::Database replacement(other);
    ASSERT_TRUE(replacement.open());
    ASSERT_TRUE(replacement.execute("INSERT INTO tblAssets (cAsset) VALUES ('only')"));
    ASSERT_TRUE(replacement.execute("INSERT INTO tblAssetDetails (iAssetID) VALUES (1)"));
  }
  // POSIX rename replaces an existing target, which QFile::rename refuses to do. A connection
  // still open on the old file would go on reading that file, although the path now names the new
  // one.
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(Module1::dbFilePath()).constData()), 0);
  w->fillAssetList();
  // The old file listed 62 assets: 60 items and two lamps.
  ASSERT_EQ(w->AssetList()->rowCount(), 1);
  EXPECT_EQ(w->AssetList()->cell(0, 0), "only");
  // and its later writes are seen as well.
  {
    // Opened by path after the rename, so this write goes to the replacement file.
    platform::Database replacement(Module1::dbFilePath());
    ASSERT_TRUE(replacement.open());
    ASSERT_TRUE(replacement.execute("UPDATE tblAssets SET cAsset='changed' WHERE iAssetID=1"));
  }
  w->fillAssetList();
  EXPECT_EQ(w->AssetList()->cell(0, 0), "changed");
}

}  // namespace
