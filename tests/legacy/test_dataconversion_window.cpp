#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "ConversionWorld.h"
#include "app/App.h"
#include "app/Schema.h"
#include "legacy/DataConversion.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/FileMoves.h"
#include "reflists/CategoryDef.h"
#include "reflists/LocationDef.h"
#include "reflists/PolicyDef.h"
#include "support/AppWindows.h"
#include "support/OtherFileSystem.h"

class DataConversionWindow : public ConversionWorld {
 protected:
  void SetUp() override {
    ConversionWorld::SetUp();
    Module1::gDataFolder = data_;
    Module1::gImagesInDatabase = false;
    startAppObject();
  }
  void TearDown() override {
    closeAppWindows<DataConversion, CategoryDef, LocationDef, PolicyDef>();
    ConversionWorld::TearDown();
  }
  static DataConversion* openFromMenu() {
    DataConversion* w = ::openFromMenu<DataConversion>("ImportDataFromPrevVersion");
    w->Event_Activate();
    return w;
  }
  static QStringList logLines(DataConversion* w) { return w->statusText()->text().split('\n'); }
};

TEST_F(DataConversionWindow, MenuShowsTheReadyWindow) {
  DataConversion* w = openFromMenu();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), "Import Data");
  EXPECT_EQ(w->contentWidth(), 600);
  EXPECT_EQ(w->contentHeight(), 448);  // the buttons at the bottom are inside
  EXPECT_EQ(w->statusText()->text(), "Ready to convert...");
  EXPECT_EQ(w->Label2()->text(), "Current data location: " + QDir::toNativeSeparators(data_));
  EXPECT_EQ(w->Label2()->accessibleName(), w->Label2()->text());  // spoken as shown, not as designed
  EXPECT_EQ(w->windowTitle()->text(), "Data Conversion (from old versions)");
  // The explanation is read out whole, as in the other data tools.
  EXPECT_EQ(w->Label1()->accessibleName(), w->Label1()->text());
  EXPECT_TRUE(w->Label1()->text().endsWith("You will then be asked to locate the data to be imported. "));
  EXPECT_FALSE(w->ProgressBar1()->isVisible());
  EXPECT_TRUE(w->ConvertDataButton()->isVisible());
  EXPECT_TRUE(w->DoneButton()->isVisible());
  EXPECT_EQ(w->doneLabel()->text(), " ");
  for (const char* name : {"Label1", "ConvertDataButton", "statusText", "DoneButton", "statusSubText", "Label2",
                           "ProgressBar1", "doneLabel", "Label3", "Rectangle1", "windowTitle", "logoCanvas"}) {
    QWidget* control = w->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name;
    // A status label speaks what it shows (nothing yet); its description says what it is for.
    EXPECT_FALSE(control->accessibleName().isEmpty() && control->accessibleDescription().isEmpty()) << name;
  }
  EXPECT_EQ(w->statusSubText()->accessibleName(), w->statusSubText()->text());

  Module1::gDataFolder.clear();
  w->Event_Activate();
  EXPECT_EQ(w->Label2()->text(), "Current data location: (none set)");
  EXPECT_EQ(w->Label2()->accessibleName(), w->Label2()->text());
}

TEST_F(DataConversionWindow, CompletedRunRefreshesTheEditorsAndTheMainWindow) {
  writeWorld();
  ASSERT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", schemaStatements()), "OK");
  CategoryDef* editor = CategoryDefInstance();
  ASSERT_TRUE(editor->isVisible());

  DataConversion* w = openFromMenu();
  w->statusText()->setText(w->statusText()->text() + "\nmy note");  // typed by the user
  dialogs_.queuePath(old_);
  w->ConvertDataButton()->press();

  const QStringList log = logLines(w);
  EXPECT_EQ(log.mid(0, 3), (QStringList{"Ready to convert...", "my note", "Starting conversion..."}));
  EXPECT_EQ(log.last(), "Conversion complete!");
  EXPECT_EQ(log.count("Image copied:  " + sourcePath("k1-1.jpg")), 1);
  EXPECT_FALSE(w->ConvertDataButton()->isVisible());
  EXPECT_TRUE(w->DoneButton()->isVisible());
  EXPECT_EQ(w->doneLabel()->text(), "Done!");
  EXPECT_EQ(w->doneLabel()->accessibleName(), "Done!");
  EXPECT_EQ(w->mDB(), nullptr);
  EXPECT_TRUE(w->ProgressBar1()->isVisible());
  EXPECT_EQ(w->ProgressBar1()->value(), 4);
  EXPECT_EQ(w->statusSubText()->text(), "Transferring images for 4 of 4");
  // A screen reader speaks the count the label shows.
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(w->statusSubText());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(QAccessible::Name), "Transferring images for 4 of 4");

  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->CategoriesList()->rowCount(), 3);
  EXPECT_EQ(AssetDefInstance()->AssetList()->rowCount(), 3);

  // The menu again resets the log only.
  openFromMenu();
  EXPECT_EQ(w->statusText()->text(), "Ready to convert...");
  EXPECT_FALSE(w->ConvertDataButton()->isVisible());
  EXPECT_EQ(w->doneLabel()->text(), "Done!");
}

TEST_F(DataConversionWindow, EditorsNeverOpenedAreNotMadeButShowTheConvertedDataWhenOpened) {
  writeWorld();
  DataConversion* w = openFromMenu();
  dialogs_.queuePath(old_);
  w->ConvertDataButton()->press();
  ASSERT_EQ(w->doneLabel()->text(), "Done!");
  // Making them only to hide them again would flash them on screen.
  EXPECT_FALSE(platform::hasInstance<LocationDef>());
  EXPECT_FALSE(platform::hasInstance<CategoryDef>());
  EXPECT_FALSE(platform::hasInstance<PolicyDef>());

  ASSERT_TRUE(AppInstance()->handleMenuCommand("SettingsLocation"));
  EXPECT_EQ(LocationDefInstance()->LocationList()->rowCount(), 3);
  ASSERT_TRUE(AppInstance()->handleMenuCommand("SettingsCategories"));
  EXPECT_EQ(CategoryDefInstance()->CategoriesList()->rowCount(), 3);
  ASSERT_TRUE(AppInstance()->handleMenuCommand("SettingsInsurance"));
  EXPECT_EQ(PolicyDefInstance()->InsCompaniesList()->rowCount(), 2);
  EXPECT_EQ(PolicyDefInstance()->PoliciesList()->rowCount(), 3);
}

TEST_F(DataConversionWindow, CancelledRunLeavesTheWindowReadyAndCloseEndsIt) {
  DataConversion* w = openFromMenu();
  dialogs_.queuePath("");
  w->ConvertDataButton()->press();
  w->ConvertDataButton()->press();  // a second run; the dialog is cancelled again
  EXPECT_EQ(logLines(w), (QStringList{"Ready to convert...", "Starting conversion...", "Starting conversion..."}));
  EXPECT_TRUE(w->ConvertDataButton()->isVisible());
  EXPECT_EQ(w->doneLabel()->text(), " ");
  EXPECT_FALSE(w->ProgressBar1()->isVisible());
  EXPECT_TRUE(dialogs_.notices().isEmpty());

  w->DoneButton()->press();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(platform::hasInstance<DataConversion>());
}

// A fault inside the run (here a message box that fails) never escapes the button's
// handler, is reported, and nothing of the run stays.
TEST_F(DataConversionWindow, FaultDuringTheRunIsReportedAndUndone) {
  struct FailingDialogs : platform::FakeDialogs {
    void notice(const QString&) override { throw std::runtime_error("the message box failed"); }
  };
  writeWorld();
  ASSERT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", schemaStatements()), "OK");
  ASSERT_TRUE(QDir().mkpath(data_ + "/photos"));
  // A refused category shows a message box, after the categories before it were written.
  ASSERT_TRUE(check().execute("CREATE TRIGGER no_cat BEFORE INSERT ON tblCategories WHEN NEW.cCategory='furniture' "
                              "BEGIN SELECT RAISE(ABORT,'category refused'); END"));
  const InterruptionState before = state();
  DataConversion* w = openFromMenu();
  FailingDialogs failing;
  failing.queuePath(old_);
  EXPECT_NO_THROW(w->ConvertDataButton()->press());
  EXPECT_EQ(logLines(w).last(), "Sorry, the conversion stopped: the message box failed; nothing was converted.");
  EXPECT_TRUE(w->ConvertDataButton()->isVisible());
  EXPECT_FALSE(w->isRunning());
  expectUnchanged(before);
}

// A fault past the commit (here the first move of a photo, into a photos folder every rename
// of which must cross to another file system) is reported, and the window still puts every
// photo in place, by copying.
TEST_F(DataConversionWindow, FaultPastTheCommitStillPlacesEveryPhotoAcrossFileSystems) {
  writeWorld();
  ASSERT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", schemaStatements()), "OK");
  ASSERT_TRUE(QDir().mkpath(data_ + "/photos"));
  static int renames;
  renames = 0;
  const platform::ScopedRenameCall crossing([](const char* from, const char* to) {
    if (renames++ == 0) throw std::runtime_error("the disk went away");
    return testfs::crossingRename(from, to);
  });
  DataConversion* w = openFromMenu();
  dialogs_.queuePath(old_);
  EXPECT_NO_THROW(w->ConvertDataButton()->press());
  EXPECT_EQ(logLines(w).last(), "Sorry, the conversion stopped: the disk went away.");
  EXPECT_TRUE(w->DoneButton()->isVisible());
  EXPECT_FALSE(w->ConvertDataButton()->isVisible());
  EXPECT_EQ(state().photos, (std::map<QString, QByteArray>{{"1-2.jpg", pictureBytes(1000, 'b')},
                                                           {"3-1.jpg", pictureBytes(2500, 'a')},
                                                           {"3-3.jpg", QByteArray()}}));
  EXPECT_EQ(state().entries, (QStringList{"photos", "stowbook.sqlite"}));
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
  EXPECT_GT(renames, 3);
}

// The old data may lack an asset's own file. Such an asset is converted with the name,
// purchase date and value its list entry holds, and the main window, open with its empty list
// since before the run, lists it with the others, price and all, once the conversion window
// is closed.
TEST_F(DataConversionWindow, AssetsWithoutTheirOwnFilesAreListedAfterTheWindowCloses) {
  writeWorld();
  ASSERT_TRUE(QFile::remove(old_ + "/asset-k2.dat"));  // lamp: no file at all
  ASSERT_TRUE(QFile::remove(old_ + "/asset-k3.dat"));  // Bicycle: its custom fields alone
  ASSERT_EQ(createDatabaseFile(data_ + "/stowbook.sqlite", schemaStatements()), "OK");
  AssetDef* main = AssetDefInstance();
  main->Show();
  QCoreApplication::processEvents();
  ASSERT_EQ(main->totalNumAssetsLabel()->text(), "Total # of Assets: 0");

  DataConversion* w = openFromMenu();
  dialogs_.queuePath(old_);
  w->ConvertDataButton()->press();
  ASSERT_EQ(w->doneLabel()->text(), "Done!");
  w->DoneButton()->press();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(platform::hasInstance<DataConversion>());

  EXPECT_EQ(main->totalNumAssetsLabel()->text(), "Total # of Assets: 3");
  QStringList listed;
  for (int r = 0; r < main->AssetList()->rowCount(); ++r) listed << main->AssetList()->cell(r, 0);
  EXPECT_EQ(listed, (QStringList{"Bicycle", "Piano", "lamp"}));  // in the list's order of names
  EXPECT_EQ(main->AssetList()->cell(0, 1), "$150");
  EXPECT_EQ(rows("tblAssetDetails", {"iAssetID", "cName", "cPrice", "bAppraisal", "bReceipt"}),
            (QStringList{"1|'Bicycle'|'$150'|0|0", "2|'lamp'|'$20'|0|0", "3|'Grand Piano'|'500'|1|0"}));
  EXPECT_EQ(rows("tblAssetCustom", {"iAssetID", "cFld1", "cFld12"}),
            (QStringList{"1|'red'|''", "2|''|''", "3|'blue'|'twelve'"}));
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
}
