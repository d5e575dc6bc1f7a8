// The export window as the user drives it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "ToolWindowFixture.h"
#include "app/App.h"
#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/AssetTextFormat.h"
#include "datatools/DataExport.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace {

// Drives the export window with queued dialog answers and checks the files, the notices and the
// program's data folder afterwards. SetUp fills the database with three assets and pins the day
// the export takes as today; TearDown gives the real day back before the base fixture is taken
// down. The tests then open the window from the menu, queue the path the save dialog is to return,
// press Export Now, and judge the result by the exported names or by the recorded dialogs.
class DataExportWindowTest : public ToolWindowTest<DataExport> {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the inserts would run on a half-made fixture.
    if (HasFatalFailure()) return;
    platform::Database db(Module1::dbFilePath());
    ASSERT_TRUE(db.open());
    // Inserted out of alphabetical order, so that an export in the order lamp, oak chair, oak
    // table cannot come from the identifiers.
    for (const char* name : {"oak table", "lamp", "oak chair"}) {
      ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset, iCatID) VALUES (?, -1)", {QString(name)}));
      // Kept in a variable because two more inserts follow, and both need the asset's identifier.
      const qint64 id = db.lastRowId();
      ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID, cDescription) VALUES (?, ?)",
                             {id, QString("about ") + name}));
      ASSERT_TRUE(db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {id}));
    }
    // A fixed day makes the suggested file name predictable: 5 March 2027 gives 03052027, month
    // first.
    DataExport::setTodayForTests([] { return QDate(2027, 3, 5); });
  }
  void TearDown() override {
    // The day is set on the class and not on a window, so left in place it would carry over into
    // later tests.
    DataExport::setTodayForTests(nullptr);
    ToolWindowTest::TearDown();
  }

  // The leading :: reaches the free template, which this member of the same name hides.
  static DataExport* openFromMenu() { return ::openFromMenu<DataExport>("ToolsExportData"); }
  QString out(const QString& name = "export.txt") const { return fileIn(name); }
  // Returns the first field of each line below the heading. A file that cannot be opened gives
  // "<missing>", so the caller's comparison fails with a readable value.
  static QStringList exportedNames(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {"<missing>"};
    QStringList names;
    // Skipping empty parts drops the piece that follows the last line ending.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(datatools::lineEnding(), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1)) names << line.section('\t', 0, 0);
    EXPECT_EQ(lines.value(0), datatools::headingLine());
    return names;
  }
};

}  // namespace

TEST_F(DataExportWindowTest, MenuOpensTheWindowAndExportNowWritesTheListedAssets) {
  DataExport* w = openFromMenu();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle1()->text(), "Data Export");
  EXPECT_FALSE(w->logoCanvas1()->backdrop().isNull());
  for (const char* name : {"Label1", "ExportNowButton", "DoneButton", "Label3", "Rectangle1", "windowTitle1",
                           "logoCanvas1"})
    EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(w->ExportNowButton()->accessibleName(), "Export Now");

  // The answer is queued first, because the press runs the dialog and the export before it
  // returns.
  dialogs_.queuePath(out());
  w->ExportNowButton()->press();
  EXPECT_EQ(exportedNames(out()), QStringList({"lamp", "oak chair", "oak table"}));
  EXPECT_EQ(dialogs_.notices(), QStringList({"Your export file has been saved to: " + QDir::toNativeSeparators(out())}));
  const platform::FakeDialogs::Shown& shown = dialogs_.shown().front();
  EXPECT_EQ(shown.kind, platform::FakeDialogs::Kind::SaveFile);
  EXPECT_EQ(shown.request.suggestedName, "Stowbook_03052027_export.txt");
  EXPECT_EQ(shown.request.title, "Where do you want to save your export");
  EXPECT_EQ(shown.request.prompt, "Select the location for your export:");
  EXPECT_EQ(shown.request.actionCaption, "Select");
}

TEST_F(DataExportWindowTest, TheSearchInForceChoosesTheAssets) {
  AssetDef* main = AssetDefInstance();
  main->srchBox1()->setText("oak");
  // The flag and the text together make the search; lamp is the one asset without "oak" and drops
  // out.
  main->bSearchMode = true;
  DataExport* w = openFromMenu();
  dialogs_.queuePath(out());
  w->ExportNowButton()->press();
  EXPECT_EQ(exportedNames(out()), QStringList({"oak chair", "oak table"}));
}

TEST_F(DataExportWindowTest, CancelOrAMissingDatabaseWritesNothing) {
  DataExport* w = openFromMenu();
  // An empty path is the dialog's answer for a cancel.
  dialogs_.queuePath(QString());
  w->ExportNowButton()->press();
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  EXPECT_EQ(QDir(files_.path()).entryList(QDir::Files).size(), 0);

  // The database went away: its message, the folder forgotten, and no file.
  QFile::remove(Module1::dbFilePath());
  // Built from the fixture's folder, since the press below clears gDataFolder and the path is
  // still needed after it.
  const QString dbPath = QDir(data_.path()).filePath(Module1::gDbFileName);
  dialogs_.queuePath(out());
  w->ExportNowButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList({"Database does not exist at: " + QDir::toNativeSeparators(dbPath)}));
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_FALSE(QFile::exists(out()));

  // No data folder: said before any file is asked for, naming the folder given up.
  dialogs_.clear();
  w->ExportNowButton()->press();
  // shown() holds file dialogs as well as notices, so a count of one proves that no save dialog
  // came up.
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.lastNotice(), "The data folder " + QDir::toNativeSeparators(data_.path()) +
                                       " no longer holds its database. Please choose a data folder under "
                                       "Settings > Preferences.");
  EXPECT_FALSE(QFile::exists(dbPath));
}

TEST_F(DataExportWindowTest, TheProgramsOwnFilesAreNeverReplaced) {
  // The preferences file in use lives in a folder of its own; each file keeps its bytes.
  QDir(files_.path()).mkdir("prefs");
  Module1::gPrefsFilePath = fileIn("prefs");
  const QString prefs = fileIn("prefs/" + Module1::gPrefsFileName);
  const QString captions = QDir(data_.path()).filePath(Module1::gCustomizationFileName);
  for (const QString& path : {prefs, captions}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept\n");
  }
  // The link has a name of its own, so a comparison of names would let it through; it has to be
  // followed to its target.
  ASSERT_TRUE(QFile::link(prefs, fileIn("link-to-prefs.txt")));
  const QString database = Module1::dbFilePath();
  const auto bytesOf = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  const QByteArray databaseBytes = bytesOf(database);

  DataExport* w = openFromMenu();
  // The last path reduces to the captions file once "./" and "name/.." are removed, so comparing
  // the raw texts would miss it.
  for (const QString& path : {prefs, captions, fileIn("link-to-prefs.txt"), database,
                              QDir(data_.path()).filePath("./" + Module1::gPrefsFileName + "/../" +
                                                          Module1::gCustomizationFileName)}) {
    dialogs_.clear();
    dialogs_.queuePath(path);
    w->ExportNowButton()->press();
    EXPECT_TRUE(dialogs_.lastNotice().contains("cannot be replaced")) << path.toStdString();
  }
  EXPECT_EQ(bytesOf(prefs), "kept\n");
  EXPECT_EQ(bytesOf(captions), "kept\n");
  EXPECT_EQ(bytesOf(database), databaseBytes);

  // Another file of the same name elsewhere is the user's to replace.
  dialogs_.clear();
  // The preferences in use lie one folder deeper, in prefs, so the name alone must not cause a
  // refusal.
  dialogs_.queuePath(fileIn(Module1::gPrefsFileName));
  w->ExportNowButton()->press();
  EXPECT_TRUE(dialogs_.lastNotice().startsWith("Your export file has been saved to: "));
}

TEST_F(DataExportWindowTest, CloseEndsTheWindow) {
  DataExport* w = openFromMenu();
  w->DoneButton()->press();
  // The window is deleted by a deferred event, which has to be delivered by hand before
  // hasInstance can tell that it is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(platform::hasInstance<DataExport>());
  EXPECT_NE(openFromMenu(), nullptr);
}
