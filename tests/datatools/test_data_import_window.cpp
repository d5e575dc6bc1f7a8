// The import window as the user drives it: menu, file preview, cell edit, sort, import,
// template.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "ToolWindowFixture.h"
#include "app/App.h"
#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/AssetTextFormat.h"
#include "datatools/DataImport.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace {

// Drives the import window along the path its data takes: a text file is picked, its rows are
// added to the preview, and a press of the import button stores the rows not stored yet. The tests
// write their own input files, queue the dialog's answer and press the window's buttons. They
// compare the preview's cells with what storedAssets reads back over a separate connection, so
// only committed rows count. Because the preview keeps its rows across files and presses, many
// tests depend on the order of reading, sorting, editing and importing.
class DataImportWindowTest : public ToolWindowTest<DataImport> {
 protected:
  static DataImport* openFromMenu() { return ::openFromMenu<DataImport>("ImportDataFromTextFile"); }
  // The file is closed when f goes out of scope, so the bytes are on disk before the window reads
  // them. The check is an EXPECT because a fatal assertion cannot be used in a function that
  // returns a value.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = fileIn(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Selects the file as the user would: the button, then the dialog's answer.
  void select(DataImport* w, const QString& path) {
    // Queued before the press, since the press asks for the file and reads it before it returns.
    dialogs_.queuePath(path);
    w->SelectFileButton()->press();
  }
  // Empty cells at the end are cut, so a row of 26 columns can be compared by its filled part. An
  // empty cell between filled ones stays, which keeps the positions right.
  static QStringList row(platform::ListBox* list, int r) {
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << list->cell(r, c);
    while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
    return cells;
  }
  // Empty cells are kept here, so that an index in the result is the row number in the preview.
  static QStringList column(platform::ListBox* list, int c) {
    QStringList cells;
    for (int r = 0; r < list->rowCount(); ++r) cells << list->cell(r, c);
    return cells;
  }
  // Each call makes a new connection that closes with the returned pointer, so a test that needs a
  // lock held must keep the pointer alive.
  std::unique_ptr<platform::Database> openDb() {
    auto db = std::make_unique<platform::Database>(Module1::dbFilePath());
    EXPECT_TRUE(db->open());
    return db;
  }
  // Asset names with their descriptions, in identifier order.
  QStringList storedAssets() {
    // The inner join leaves out an asset that has no details row, so a half-stored asset shows up
    // as a missing entry. As later rows get higher identifiers, the order is also the order of
    // storing.
    QStringList out;
    auto db = openDb();
    auto rs = db->select(
        "SELECT a.cAsset, d.cDescription FROM tblAssets a JOIN tblAssetDetails d ON a.iAssetID=d.iAssetID "
        "ORDER BY a.iAssetID");
    // A failed query gives an empty list instead of a crash, and the comparison in the test then
    // fails.
    for (; rs && !rs->eof(); rs->moveNext()) out << rs->text("cAsset") + "|" + rs->text("cDescription");
    return out;
  }
};

}  // namespace

TEST_F(DataImportWindowTest, MenuOpensTheWindowWithAnEmptyTwentySixColumnPreview) {
  DataImport* w = openFromMenu();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), "Import Data");
  EXPECT_EQ(w->contentWidth(), 814);
  EXPECT_EQ(w->contentHeight(), 650);
  platform::ListBox* list = w->LabelList();
  ASSERT_EQ(list->columnCount(), 26);
  // A field's position in the file decides its column, so the headings have to match by index and
  // not just as a set.
  for (int c = 0; c < 26; ++c) EXPECT_EQ(list->heading(c), datatools::exchangeHeadings().at(c));
  EXPECT_EQ(list->columnWidth(0), 100);
  EXPECT_EQ(list->rowCount(), 0);
  // Index 1 is the TAB and index 0 the comma, so a new window expects TAB files.
  EXPECT_TRUE(w->fldSeparatorAt(1)->isChecked());
  EXPECT_FALSE(w->fldSeparatorAt(0)->isChecked());
  EXPECT_TRUE(w->headingsCheck()->value());
  EXPECT_FALSE(w->logoCanvas()->backdrop().isNull());
  EXPECT_EQ(w->windowTitle()->text(), "Data Import");
  // Centred like the other tool windows, not left at the screen's corner.
  const QRect placed(w->pos(), w->size());
  // QRect::center() rounds to whole pixels, so an exactly centred window can still be one pixel
  // off.
  EXPECT_LE((placed.center() - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 1);

  // Every control is found by its name and has a name a screen reader speaks.
  for (const char* name : {"Label1", "ImportDataButton", "DoneButton", "doneLabel", "fldSeparator", "Label3",
                           "Rectangle1", "windowTitle", "logoCanvas", "Label4", "LabelList", "SelectFileButton",
                           "headingsCheck", "CreateTemplateButton", "Label5", "Label6"}) {
    auto* control = w->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name;
    // The rectangle has to be found by name but is exempt from needing a spoken one.
    if (QLatin1String(name) != QLatin1String("Rectangle1")) {
      EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
    }
  }
  // The menu again brings the same window forward.
  select(w, writeFile("a.txt", "heading\nLamp\n"));
  // The same pointer and the row still in the preview show that the menu neither made a second
  // window nor emptied the first.
  EXPECT_EQ(openFromMenu(), w);
  EXPECT_EQ(w->LabelList()->rowCount(), 1);
}

TEST_F(DataImportWindowTest, FilesAreReadIntoThePreviewBySeparatorAndHeadingChoice) {
  DataImport* w = openFromMenu();
  platform::ListBox* list = w->LabelList();

  // A spreadsheet's comma file, as UTF-8 with a byte-order mark and CR LF line ends.
  w->fldSeparatorAt(0)->setChecked(true);
  // Of the four lines the heading and the blank one give no row, which leaves two. The quoted
  // field keeps its comma, doubled quotes become one, and the quote in 12" shade is plain text
  // because it does not open the field. The literal is split after the mark because the A that
  // follows would be read as another hex digit.
  select(w, writeFile("sheet.csv",
                      "\xEF\xBB\xBF" "Asset Name,Description,Serial #\r\n"
                      "\"Oak table, 6 chairs\",\"say \"\"hi\"\"\",S-1\r\n"
                      "\r\n"
                      "Caf\xC3\xA9 lamp,12\" shade,\r\n"));
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(row(list, 0), QStringList({"Oak table, 6 chairs", "say \"hi\"", "S-1"}));
  EXPECT_EQ(row(list, 1), QStringList({QString::fromUtf8("Caf\u00E9 lamp"), "12\" shade"}));

  // A TAB file without headings: every line is a row, quoted fields read as in comma
  // files; rows go below.
  w->fldSeparatorAt(1)->setChecked(true);
  // With the choice off the first line is data as well, so this one-line file still gives a row.
  w->headingsCheck()->setValue(false);
  select(w, writeFile("tabs.txt", "\"Rug\"\tred, wool\t5\" reel\n"));
  ASSERT_EQ(list->rowCount(), 3);
  EXPECT_EQ(row(list, 2), QStringList({"Rug", "red, wool", "5\" reel"}));

  // Cancelling the dialog changes nothing.
  select(w, QString());
  EXPECT_EQ(list->rowCount(), 3);
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  // The first of three dialogs, the one for the comma file; the notices are empty, so only file
  // dialogs are recorded here.
  const platform::FakeDialogs::Shown& shown = dialogs_.shown().front();
  EXPECT_EQ(shown.kind, platform::FakeDialogs::Kind::OpenFile);
  EXPECT_EQ(shown.request.title, "Select file to import");
  EXPECT_EQ(shown.request.prompt, "Select file to import");
  EXPECT_EQ(shown.request.actionCaption, "Select File");
  EXPECT_TRUE(shown.request.filter.isEmpty());
}

TEST_F(DataImportWindowTest, ALineOfTooManyFieldsStopsTheReadingAndAMissingFileIsReported) {
  DataImport* w = openFromMenu();
  platform::ListBox* list = w->LabelList();
  w->headingsCheck()->setValue(false);
  // 26 values with 25 TABs between them fill the widest line allowed; "\textra" below makes it 27.
  const QByteArray full = QStringList(26, "v").join('\t').toUtf8();
  select(w, writeFile("wide.txt", "first\n" + full + "\n" + full + "\textra\nnever\n"));
  EXPECT_EQ(dialogs_.lastNotice(),
            "The selected file has more columns of data than the import allows. Please check the columns and try "
            "again!");
  // The rows before the offending line stay, "first" and the full one; the line after it is not
  // read.
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->cell(1, 25), "v");

  dialogs_.clear();
  // fileIn only builds the path and nothing creates the file, so opening it has to fail.
  const QString gone = fileIn("gone.txt");
  select(w, gone);
  EXPECT_EQ(dialogs_.lastNotice(), "Sorry, the file could not be opened: " + QDir::toNativeSeparators(gone));
  EXPECT_EQ(list->rowCount(), 2);
}

TEST_F(DataImportWindowTest, OnlyDescriptionCellsEditAndTheEditIsWhatIsImported) {
  DataImport* w = openFromMenu();
  w->Show();
  platform::ListBox* list = w->LabelList();
  select(w, writeFile("a.txt", "h\nLamp\tbrass\nVase\tblue\n"));

  // The arguments are the row, then the column. Column 0 refuses the click, while column 1, the
  // Description, opens an editor.
  EXPECT_FALSE(w->LabelList_CellClick(0, 0, 5, 5));
  EXPECT_EQ(list->indexWidget(list->listModel()->index(0, 0)), nullptr);
  EXPECT_TRUE(w->LabelList_CellClick(1, 1, 5, 5));
  // An open editor is the widget set on the cell's index, so a null result means that the cell is
  // not being edited.
  auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(list->listModel()->index(1, 1)));
  ASSERT_NE(editor, nullptr);
  editor->setText("cobalt blue");

  // The edit is still open when the button is pressed: it counts.
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
  EXPECT_EQ(storedAssets(), QStringList({"Lamp|brass", "Vase|cobalt blue"}));
  // The edit goes into the preview too, and not just into the database, so the two agree after the
  // press.
  EXPECT_EQ(list->cell(1, 1), "cobalt blue");
  // The main list shows the new assets at once.
  EXPECT_EQ(AssetDefInstance()->AssetList()->rowCount(), 2);

  // A second press stores nothing twice; the preview is kept.
  w->ImportDataButton()->press();
  EXPECT_EQ(storedAssets().size(), 2);
  EXPECT_EQ(list->rowCount(), 2);
}

// A stored row is greyed and takes no edit, whether clicked, double-clicked, opened with the
// edit key or typed into: its edit would show text the database does not hold. A row read
// since still takes one, and after the press every Description shown is the one stored.
TEST_F(DataImportWindowTest, AStoredRowTakesNoEditSoThePreviewShowsWhatIsStored) {
  DataImport* w = openFromMenu();
  w->Show();
  // The clicks below are real mouse events aimed at positions from visualRect, so the window has
  // to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  platform::ListBox* list = w->LabelList();
  select(w, writeFile("a.txt", "h\nLamp\tbrass\nVase\tblue\n"));
  w->ImportDataButton()->press();
  ASSERT_EQ(storedAssets(), QStringList({"Lamp|brass", "Vase|blue"}));
  // The second file puts a row that is not stored, row 2, under the stored rows 0 and 1, so that
  // both kinds are tried in one list.
  select(w, writeFile("b.txt", "h\nRug\twool\n"));
  ASSERT_EQ(list->rowCount(), 3);

  // A model index is good only until the model changes, so it is made afresh for each use and not
  // kept.
  const auto description = [list](int r) { return list->listModel()->index(r, 1); };
  const auto editorOn = [&](int r) { return qobject_cast<QLineEdit*>(list->indexWidget(description(r))); };
  const auto centre = [&](int r) { return list->visualRect(description(r)).center(); };
  // Opens the cell in the given way, types only if an editor came up, and commits. A wrongly
  // accepted edit would therefore show as "changed" in the column, and a refused one leaves no
  // trace.
  const auto tryEdit = [&](int r, const std::function<void()>& open) {
    open();
    if (QLineEdit* editor = editorOn(r)) editor->setText("changed");
    list->commitOpenEdits(1);
  };
  const std::vector<std::pair<const char*, std::function<void(int)>>> ways = {
      {"click", [&](int r) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(r)); }},
      {"double click", [&](int r) { QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(r)); }},
      {"edit key", [&](int r) {
         // The edit key acts on the current cell, so the cell is made current first; the typing
         // below needs the same.
         list->setCurrentIndex(description(r));
         QTest::keyClick(list, Qt::Key_F2);
       }},
      {"typing", [&](int r) {
         list->setCurrentIndex(description(r));
         QTest::keyClicks(list, "xyz");
       }},
  };
  for (const auto& [name, open] : ways) {
    SCOPED_TRACE(name);
    for (const int stored : {0, 1}) {
      // The inner lambda fixes the row, since tryEdit takes a way of opening without arguments.
      tryEdit(stored, [&] { open(stored); });
      EXPECT_EQ(editorOn(stored), nullptr);
    }
    EXPECT_EQ(column(list, 1), QStringList({"brass", "blue", "wool"}));
  }
  // The window's own click handler has to refuse as well. Before the import, a click on a
  // Description cell opened an editor.
  EXPECT_FALSE(w->LabelList_CellClick(1, 1, 5, 5));

  // The row read since takes its edit, and the press stores exactly what is shown.
  tryEdit(2, [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(2)); });
  EXPECT_EQ(list->cell(2, 1), "changed");
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
  EXPECT_EQ(storedAssets(), QStringList({"Lamp|brass", "Vase|blue", "Rug|changed"}));
  EXPECT_EQ(column(list, 1), QStringList({"brass", "blue", "changed"}));
  // Row 2 has been stored by the second press, so the row that took an edit a moment ago now
  // refuses one.
  tryEdit(2, [&] { QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(2)); });
  EXPECT_EQ(column(list, 1), QStringList({"brass", "blue", "changed"}));
}

// Rows once stored stay in the preview, but a second press does not store them again:
// importing a file again takes reading it again. A file read since the import adds only its
// own rows, and a sort moves the rows without losing which were stored.
TEST_F(DataImportWindowTest, RowsAreStoredOncePerReadingOfTheirFile) {
  DataImport* w = openFromMenu();
  platform::ListBox* list = w->LabelList();
  const QString seven = writeFile("seven.txt", "h\nA\nB\nC\nD\nE\nF\nG\n");
  select(w, seven);
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
  ASSERT_EQ(storedAssets().size(), 7);

  // The first press sorts A to G and the second reverses it, so each row but the middle one has
  // moved since it was stored.
  list->pressHeader(0);
  list->pressHeader(0);  // G to A
  ASSERT_EQ(list->cell(0, 0), "G");
  dialogs_.clear();
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.notices(),
            QStringList{"The rows in the preview have been imported already. To import a file again, select it "
                        "again with the Select File button."});
  EXPECT_EQ(storedAssets().size(), 7);
  EXPECT_EQ(list->rowCount(), 7);
  EXPECT_EQ(AssetDefInstance()->AssetList()->rowCount(), 7);

  select(w, writeFile("two.txt", "h\nH\nI\n"));
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
  // mid(7) skips what the first file stored. The rows have no description, hence nothing after the
  // bar.
  EXPECT_EQ(storedAssets().mid(7), QStringList({"H|", "I|"}));

  select(w, seven);
  // 7 + 2 + 7 rows: reading the same file again appends new rows and does not revive the stored
  // ones. Only the last seven are open for the next press.
  EXPECT_EQ(list->rowCount(), 16);
  w->ImportDataButton()->press();
  EXPECT_EQ(storedAssets().size(), 16);
  EXPECT_EQ(storedAssets().mid(9), QStringList({"A|", "B|", "C|", "D|", "E|", "F|", "G|"}));
  EXPECT_EQ(AssetDefInstance()->AssetList()->rowCount(), 16);
}

TEST_F(DataImportWindowTest, TheDisplayedOrderIsTheStoredOrderAndNewRowsGoBelowASortedPreview) {
  DataImport* w = openFromMenu();
  platform::ListBox* list = w->LabelList();
  w->headingsCheck()->setValue(false);
  select(w, writeFile("a.txt", "b\t2\nc\t1\na\t3\n"));
  // Sorted by the second column, 1, 2, 3 gives c, b, a, which is neither the file's order nor that
  // of the names.
  list->pressHeader(1);
  EXPECT_EQ(column(list, 0), QStringList({"c", "b", "a"}));
  select(w, writeFile("b.txt", "z\t0\ny\t9\n"));
  // Were the sort applied again to the new rows, z with its 0 would come first; both stay at the
  // end in file order.
  EXPECT_EQ(column(list, 0), QStringList({"c", "b", "a", "z", "y"}));
  EXPECT_EQ(list->cell(3, 1), "0");  // the appended rows keep every cell

  w->ImportDataButton()->press();
  EXPECT_EQ(storedAssets(), QStringList({"c|1", "b|2", "a|3", "z|0", "y|9"}));
}

TEST_F(DataImportWindowTest, AFailedRowIsReportedAndKeptOut) {
  DataImport* w = openFromMenu();
  {
    // The block closes this connection before the press, so that it cannot hold a lock against the
    // import.
    auto db = openDb();
    // The trigger fires only for the row whose first custom field is "bad". ABORT undoes just the
    // failing statement and leaves the transaction open, so the other rows can still be stored.
    ASSERT_TRUE(db->execute("CREATE TRIGGER t BEFORE INSERT ON tblAssetCustom WHEN NEW.cFld1='bad' "
                            "BEGIN SELECT RAISE(ABORT,'forced'); END"));
  }
  QStringList bad(26, QString());
  bad[0] = "Broken";
  // Field 10 of a line is the one stored in cFld1, which the trigger looks at.
  bad[10] = "bad";
  select(w, writeFile("a.txt", "h\nLamp\n" + bad.join('\t').toUtf8() + "\nVase\n"));
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(),
            "Sorry, 1 of 3 rows could not be imported...the other 2 were imported. DB Error: forced");
  // Had the asset and details rows of Broken been left behind, the join would list it here. A
  // failed row has to go from all the tables.
  EXPECT_EQ(storedAssets(), QStringList({"Lamp|", "Vase|"}));

  // Pressed again once the cause is gone: only the row left out is stored.
  {
    auto db = openDb();
    ASSERT_TRUE(db->execute("DROP TRIGGER t"));
  }
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
  // Broken comes last although it stands between the others in the preview, because it got its
  // identifier only with the second press.
  EXPECT_EQ(storedAssets(), QStringList({"Lamp|", "Vase|", "Broken|"}));
}

// A press that stores nothing (the database held by another connection, a commit that
// cannot finish, a failure that rolls the whole import back, a column that is not there)
// leaves every row as not yet stored: once the cause is gone the next press stores each
// row exactly once.
TEST_F(DataImportWindowTest, AnImportThatStoresNothingLeavesItsRowsForTheNextPress) {
  // Each case makes one press fail and then takes the cause away. release has to undo hold
  // completely, because the next press must succeed and the following case uses the same database.
  struct Case {
    const char* what;
    // Makes the next press fail, with another connection where a lock is needed.
    std::function<void(platform::Database& other)> hold;
    std::function<void(platform::Database& other)> release;
    bool lock = false;  // the import is told of another program's lock
  };
  const Case cases[] = {
      {"another connection holds the database exclusively",
       [](platform::Database& other) { ASSERT_TRUE(other.execute("BEGIN EXCLUSIVE")); },
       [](platform::Database& other) { ASSERT_TRUE(other.execute("ROLLBACK")); },
       true},
      {"another connection holds the right to write",
       [](platform::Database& other) { ASSERT_TRUE(other.execute("BEGIN IMMEDIATE")); },
       [](platform::Database& other) { ASSERT_TRUE(other.execute("ROLLBACK")); },
       true},
      {"a reader keeps the commit from finishing",
       [](platform::Database& other) {
         ASSERT_TRUE(other.execute("BEGIN"));
         // BEGIN alone takes no lock in SQLite. The read takes a shared one, which the open
         // transaction keeps after the recordset is gone, so the import can write but not finish
         // its commit.
         auto read = other.select("SELECT count(*) FROM tblAssets");
         ASSERT_TRUE(read);
       },
       [](platform::Database& other) { ASSERT_TRUE(other.execute("ROLLBACK")); },
       true},
      {"a failure that rolls the whole import back",
       [](platform::Database& other) {
         // ROLLBACK ends the whole transaction, unlike the ABORT in the test above, so Chair, the
         // row ahead of this one, is undone too and must not stay marked as stored.
         ASSERT_TRUE(other.execute("CREATE TRIGGER t BEFORE INSERT ON tblAssetCustom WHEN NEW.cFld1='second' "
                                   "BEGIN SELECT RAISE(ROLLBACK,'forced'); END"));
       },
       [](platform::Database& other) { ASSERT_TRUE(other.execute("DROP TRIGGER t")); }},
      {"a column renamed away",
       [](platform::Database& other) {
         // With the column gone the failure does not depend on a row's values, so no row of the
         // file can be stored.
         ASSERT_TRUE(other.execute("ALTER TABLE tblAssetCustom RENAME COLUMN cFld15 TO cAway"));
       },
       [](platform::Database& other) {
         ASSERT_TRUE(other.execute("ALTER TABLE tblAssetCustom RENAME COLUMN cAway TO cFld15"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto db = openDb();
      for (const char* table : {"tblAssets", "tblAssetDetails", "tblAssetCustom"})
        ASSERT_TRUE(db->execute(QString("DELETE FROM ") + table));
    }
    // The menu would bring back the window already open, together with the preview and the stored
    // marks of the case before.
    platform::destroyInstance<DataImport>();
    DataImport* w = openFromMenu();
    platform::ListBox* list = w->LabelList();
    select(w, writeFile("a.txt", "h\nLamp\tbrass\nVase\tblue\n"));
    w->ImportDataButton()->press();  // stored; the rows of a second file are the ones at stake
    ASSERT_EQ(storedAssets().size(), 2);
    QStringList second(26, QString());
    second[0] = "Rug";
    // "second" goes into cFld1 and sets off the trigger of the rollback case. The row stands in
    // the middle, with one row before it and one after it.
    second[10] = "second";
    select(w, writeFile("b.txt", "h\nChair\tpine\n" + second.join('\t').toUtf8() + "\nDesk\toak\n"));
    ASSERT_EQ(list->rowCount(), 5);

    auto other = openDb();
    // The cause is put in place only after the first file is stored, so the failing press meets
    // both stored rows and new ones.
    c.hold(*other);
    dialogs_.clear();
    w->ImportDataButton()->press();
    EXPECT_EQ(dialogs_.notices().size(), 1);
    EXPECT_NE(dialogs_.lastNotice(), "Import complete!");
    if (c.lock) {
      EXPECT_TRUE(dialogs_.lastNotice().endsWith(platform::Database::lockedText())) << dialogs_.lastNotice().toStdString();
    }
    // A database that is locked or refuses a write still exists, so the folder must not be given
    // up as it is when the file is missing.
    EXPECT_FALSE(Module1::gDataFolder.isEmpty());
    c.release(*other);
    // The second connection is closed before the results are read, so that nothing of it can
    // affect the next press.
    other.reset();
    EXPECT_EQ(storedAssets(), QStringList({"Lamp|brass", "Vase|blue"}));
    // Rows 2 to 4 come from the second file. One wrongly marked as stored would be skipped by the
    // next press and so be lost.
    for (int r = 2; r < 5; ++r) EXPECT_FALSE(w->rowImported(r)) << r;

    w->ImportDataButton()->press();
    EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
    EXPECT_EQ(storedAssets(), QStringList({"Lamp|brass", "Vase|blue", "Chair|pine", "Rug|", "Desk|oak"}));
    // One more press, now after a success, shows that the retry marked its rows: the count stays
    // at five.
    w->ImportDataButton()->press();
    EXPECT_EQ(storedAssets().size(), 5);
  }
}

TEST_F(DataImportWindowTest, WithoutADatabaseNothingIsWrittenAndTheCommandEnds) {
  DataImport* w = openFromMenu();
  select(w, writeFile("a.txt", "h\nLamp\n"));

  // The database file is gone: its message, the folder forgotten, no file made.
  QFile::remove(Module1::dbFilePath());
  // Built from the fixture's folder, because gDataFolder is empty after the press and the path is
  // still needed for the checks.
  const QString dbPath = QDir(data_.path()).filePath(Module1::gDbFileName);
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList({"Database does not exist at: " + QDir::toNativeSeparators(dbPath)}));
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_FALSE(QFile::exists(dbPath));

  // No data folder now: one message, naming the folder given up, nothing else.
  dialogs_.clear();
  w->ImportDataButton()->press();
  ASSERT_EQ(dialogs_.notices().size(), 1);
  EXPECT_TRUE(dialogs_.lastNotice().startsWith("The data folder " + QDir::toNativeSeparators(data_.path()) +
                                               " no longer holds its database."))
      << dialogs_.lastNotice().toStdString();
  EXPECT_FALSE(QFile::exists(dbPath));
}

TEST_F(DataImportWindowTest, TheTemplateIsWrittenTabSeparatedWhateverTheSeparator) {
  DataImport* w = openFromMenu();
  // The comma is chosen on purpose, so a template that followed the window's choice would fail the
  // comparison below.
  w->fldSeparatorAt(0)->setChecked(true);
  const QString path = fileIn("mine.txt");
  dialogs_.queuePath(path);
  w->CreateTemplateButton()->press();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The whole content is compared, so a byte-order mark or anything after the heading line would
  // fail as well.
  EXPECT_EQ(f.readAll(), (datatools::headingLine() + datatools::lineEnding()).toUtf8());
  EXPECT_EQ(dialogs_.lastNotice(), "Your template file has been saved to: " + QDir::toNativeSeparators(path));
  const platform::FakeDialogs::Shown& shown = dialogs_.shown().front();
  EXPECT_EQ(shown.kind, platform::FakeDialogs::Kind::SaveFile);
  EXPECT_EQ(shown.request.title, "Where do you want to save your template");
  EXPECT_EQ(shown.request.prompt, "Select the location for your template:");
  EXPECT_EQ(shown.request.actionCaption, "Select");
  EXPECT_EQ(shown.request.suggestedName, "Stowbook_import_template.txt");

  // A place that cannot be written is reported, never announced as saved.
  dialogs_.clear();
  // The folder "missing" does not exist, so the file cannot be created there.
  const QString nowhere = fileIn("missing/t.txt");
  dialogs_.queuePath(nowhere);
  w->CreateTemplateButton()->press();
  EXPECT_TRUE(dialogs_.lastNotice().startsWith("Sorry, your template file could not be saved to: " +
                                               QDir::toNativeSeparators(nowhere)));
  EXPECT_EQ(w->LabelList()->rowCount(), 0);
}

TEST_F(DataImportWindowTest, TheTemplateNeverReplacesTheProgramsOwnFiles) {
  // The setting names the folder, and the file name is joined to it.
  Module1::gPrefsFilePath = files_.path();
  const QString prefs = fileIn(Module1::gPrefsFileName);
  const QString captions = QDir(data_.path()).filePath(Module1::gCustomizationFileName);
  DataImport* w = openFromMenu();
  for (const QString& path : {prefs, captions, Module1::dbFilePath()}) {
    QFile f(path);
    // The database exists already and has to stay a real one, so only a missing file is filled
    // with text.
    if (!f.exists()) {
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("kept\n");
      f.close();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed before the press, because on some platforms an open handle could itself prevent a
    // replacement and hide a missing refusal.
    f.close();
    dialogs_.clear();
    dialogs_.queuePath(path);
    w->CreateTemplateButton()->press();
    EXPECT_TRUE(dialogs_.lastNotice().contains("cannot be replaced")) << path.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << path.toStdString();
  }
}

TEST_F(DataImportWindowTest, CloseDiscardsThePreviewAndTheNextWindowStartsAfresh) {
  DataImport* w = openFromMenu();
  // Moved off its default, so the check on the next window shows that the choice is not carried
  // over.
  w->fldSeparatorAt(0)->setChecked(true);
  select(w, writeFile("a.txt", "h\nLamp\n"));
  w->DoneButton()->press();
  // Delivers the deferred deletion by hand; until then the old window would still count as the
  // instance.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(platform::hasInstance<DataImport>());
  DataImport* again = openFromMenu();
  EXPECT_EQ(again->LabelList()->rowCount(), 0);
  EXPECT_TRUE(again->fldSeparatorAt(1)->isChecked());
  EXPECT_TRUE(again->headingsCheck()->value());
}

TEST_F(DataImportWindowTest, TheWindowOpensWithoutADataFolder) {
  Module1::gDataFolder.clear();
  // The window is made directly and not through the menu, so the empty message list speaks for the
  // window alone. Its columns do not depend on a data folder.
  DataImport* w = DataImportInstance();
  EXPECT_EQ(w->LabelList()->columnCount(), 26);
  EXPECT_TRUE(dialogs_.notices().isEmpty());
}

TEST_F(DataImportWindowTest, StrayQuotesInACommaFileNeitherMergeRowsNorStallThePreview) {
  DataImport* w = openFromMenu();
  platform::ListBox* list = w->LabelList();
  w->fldSeparatorAt(0)->setChecked(true);
  select(w, writeFile("quotes.csv",
                      "Asset Name,Description,Serial #\n"
                      "Lamp,\"brass, antique\" ,SN1\n"
                      "\"Big\" TV,\"oak, solid\",SN2\n"
                      "Desk,\"oak\",SN3\n"));
  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
  // In the first row the blank after the closing quote is kept as text. In the second the quotes
  // around Big are dropped and TV is joined on, while the quoted comma next to it still separates
  // nothing.
  EXPECT_EQ(storedAssets(), QStringList({"Lamp|brass, antique ", "Big TV|oak, solid", "Desk|oak"}));
  // The serial numbers stay in their column, so no stray quote swallowed a separator or a line
  // end.
  EXPECT_EQ(column(list, 2), QStringList({"SN1", "SN2", "SN3"}));

  // A 1 MB line of unclosed quotes is refused at once, with the reason.
  dialogs_.clear();
  w->headingsCheck()->setValue(false);
  // Three bytes repeated 350,000 times give 1,050,000 bytes on a single line, in which every quote
  // opens a field that is not closed before its comma.
  const QString hostile = writeFile("hostile.csv", QByteArray("\"a,").repeated(350000) + "\n");
  QElapsedTimer timer;
  timer.start();
  select(w, hostile);
  // A reader that searched the rest of the line again at each quote would need time that grows
  // with the square of its length. The generous limit catches that without depending on the
  // machine.
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_TRUE(dialogs_.lastNotice().startsWith("The selected file has more columns of data"));
  EXPECT_EQ(list->rowCount(), 3);
}

TEST_F(DataImportWindowTest, TheSameRowsSavedInEachEncodingImportAlike) {
  const QString rows = QString::fromUtf8(
      "Asset Name\tDescription\tSerial #\r\n"
      "Caf\u00E9 lamp\t\u201CArt d\u00E9co\u201D shade, \u20AC120\tS-1\r\n"
      "\u017Diga\u2019s rug\t\u00FF \u2014 wool\tS-2\r\n"
      "\"\"\"Big\"\" TV\"\t\"two\tlines\nof 5\"\" reel\"\tS-3\r\n");  // quoted as a spreadsheet saves it
  // Writes the byte-order mark and then two bytes for each UTF-16 unit. U+00E9, for example,
  // becomes E9 00 in little-endian order and 00 E9 in big-endian.
  const auto utf16 = [](const QString& text, bool bigEndian) {
    QByteArray out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : text) {
      const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
      out += bigEndian ? hi : lo;
      out += bigEndian ? lo : hi;
    }
    return out;
  };
  const QString descriptionOne = QString::fromUtf8("\u201CArt d\u00E9co\u201D shade, \u20AC120");
  // In the last row the tripled quotes leave one quote that belongs to the text. The TAB and the
  // line break inside the quoted description stay part of the field.
  const QStringList want = {QString::fromUtf8("Caf\u00E9 lamp|") + descriptionOne,
                            QString::fromUtf8("\u017Diga\u2019s rug|\u00FF \u2014 wool"),
                            "\"Big\" TV|two\tlines\nof 5\" reel"};
  // The row is left open after the TAB, so that each case can add the last bytes of the file
  // itself.
  const QByteArray chair = "Asset Name\tDescription\r\nChair\t";
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList stored;
  };
  // Bytes without a mark are read as UTF-8 only if all of them are valid. The cut case ends in E2
  // 82, two bytes of a three-byte character, so the whole file is read as Windows-1252 and C3 A9
  // turns into two characters. In the UTF-16 case of odd length the byte left over becomes U+FFFD.
  const Case cases[] = {
      {"UTF-8", rows.toUtf8(), want},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + rows.toUtf8(), want},
      {"Windows-1252",
       "Asset Name\tDescription\tSerial #\r\n"
       "Caf\xE9 lamp\t\x93" "Art d\xE9" "co\x94 shade, \x80" "120\tS-1\r\n"
       "\x8Eiga\x92s rug\t\xFF \x97 wool\tS-2\r\n"
       "\"\"\"Big\"\" TV\"\t\"two\tlines\nof 5\"\" reel\"\tS-3\r\n",
       want},
      {"UTF-16 LE", utf16(rows, false), want},
      {"UTF-16 BE", utf16(rows, true), want},
      // The file's last bytes count as much as the rest, with or without a final line break.
      {"Windows-1252, an accented letter last", chair + "Caf\xE9", {QString::fromUtf8("Chair|Caf\u00E9")}},
      {"UTF-8 cut inside its last character", chair + "Caf\xC3\xA9 \xE2\x82",
       {QString::fromUtf8("Chair|Caf\u00C3\u00A9 \u00E2\u201A")}},
      {"UTF-16 of odd length", utf16("h\r\nChair\tCaf\u00E9", false) + "!", {QString::fromUtf8("Chair|Caf\u00E9\uFFFD")}},
  };
  int k = 0;
  for (const Case& c : cases) {
    DataImport* w = openFromMenu();
    select(w, writeFile(QStringLiteral("rows%1.txt").arg(k++), c.bytes));
    w->ImportDataButton()->press();
    EXPECT_EQ(dialogs_.lastNotice(), "Import complete!") << c.name;
    EXPECT_EQ(storedAssets(), c.stored) << c.name;
    // The short cases have just a name and a description, so the serial column is compared only
    // for the full set of rows.
    if (c.stored == want) {
      EXPECT_EQ(column(w->LabelList(), 2), QStringList({"S-1", "S-2", "S-3"})) << c.name;
    }
    w->DoneButton()->press();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Together with closing the window this empties both sides, so the next case sees only its own
    // rows.
    openDb()->execute("DELETE FROM tblAssets; DELETE FROM tblAssetDetails; DELETE FROM tblAssetCustom");
  }
}

TEST_F(DataImportWindowTest, TheCellEditorTakesALongDescriptionWhole) {
  DataImport* w = openFromMenu();
  w->Show();
  // 17 characters repeated 4000 times. A QLineEdit takes 32,767 characters by default and cuts the
  // rest, so an editor left at that limit would shorten the text on commit.
  const QString longText = QString("long description ").repeated(4000);  // 68,000 characters
  select(w, writeFile("long.txt", "h\nLamp\t" + longText.toUtf8() + "\n"));
  ASSERT_TRUE(w->LabelList_CellClick(0, 1, 5, 5));
  auto* editor = qobject_cast<QLineEdit*>(w->LabelList()->indexWidget(w->LabelList()->listModel()->index(0, 1)));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().size(), longText.size());
  // The editor is still open, so the text goes through it before it is stored.
  w->ImportDataButton()->press();
  EXPECT_EQ(storedAssets(), QStringList({"Lamp|" + longText}));
}

// The preview keeps the file's rows in their packed form through a sort, a cell edit and a
// second file, so a large file costs about twice its size and not a text object per field;
// what is shown and stored is as before.
TEST_F(DataImportWindowTest, APreviewStaysPackedThroughASortAnEditAndASecondFile) {
  DataImport* w = openFromMenu();
  w->Show();
  platform::ListBox* list = w->LabelList();
  select(w, writeFile("a.txt", "h\nVase\tblue\tS-2\nLamp\tbrass\tS-1\n"));
  // source() is the sign of the packed form: were the rows turned into separate cell texts, it
  // would be null.
  ASSERT_NE(list->listModel()->source(), nullptr);
  list->pressHeader(2);  // S-1 S-2
  // The sort has moved Vase from row 0 to row 1, so this edit also checks that it lands on the
  // displayed row and not on the file's row.
  ASSERT_TRUE(w->LabelList_CellClick(1, 1, 5, 5));
  auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(list->listModel()->index(1, 1)));
  ASSERT_NE(editor, nullptr);
  editor->setText("cobalt");
  list->commitOpenEdits(1);
  EXPECT_NE(list->listModel()->source(), nullptr);

  // The second file has a different separator, so its rows have to be split by the comma while the
  // earlier ones still read as TAB rows.
  w->fldSeparatorAt(0)->setChecked(true);
  select(w, writeFile("b.csv", "h\n\"Rug, red\",wool\n"));
  EXPECT_NE(list->listModel()->source(), nullptr);
  EXPECT_EQ(column(list, 0), QStringList({"Lamp", "Vase", "Rug, red"}));
  EXPECT_EQ(column(list, 1), QStringList({"brass", "cobalt", "wool"}));

  w->ImportDataButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), "Import complete!");
  EXPECT_EQ(storedAssets(), QStringList({"Lamp|brass", "Vase|cobalt", "Rug, red|wool"}));
  auto db = openDb();
  auto rs = db->select("SELECT cSerial, cNotes FROM tblAssetDetails ORDER BY iAssetID");
  QStringList details;
  for (; rs && !rs->eof(); rs->moveNext()) details << rs->text("cSerial") + "|" + rs->text("cNotes");
  // The serial numbers have followed their rows through the sort, and fields that a line does not
  // reach read back as empty.
  EXPECT_EQ(details, QStringList({"S-1|", "S-2|", "|"}));
}
