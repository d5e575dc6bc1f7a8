// The four data-tool windows as designed: every control where it belongs, with its text,
// its text size and, for the buttons, the cream back colour and no keyboard focus. Shared
// control factories serve all of these windows, so a change there shows up here.
#include <QCoreApplication>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/DataBackup.h"
#include "datatools/DataExport.h"
#include "datatools/DataImport.h"
#include "datatools/DataRestore.h"
#include "platform/ControlListBox.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace {

// What one control shows; an empty text is not compared (set when the window opens).
struct Expected {
  // The Qt object name that expectControls searches for, so renaming a control's object breaks its
  // row even when nothing on screen changes.
  const char* name;
  QRect rect;
  // Read for BevelButton and Label controls alone; in a row for another type a text would go
  // uncompared.
  const char* text = nullptr;
  // Zero is a size to compare, not a blank: Label2 in the backup table must report a text size of
  // 0.
  int textSize = -1;  // -1: not compared
  // Has no value that skips it: a label row that leaves it out demands a single-line label.
  bool multiline = false;
};

// Uses EXPECT throughout, so one call reports each mismatch; the title streamed into most checks
// tells which window failed.
void expectWindow(platform::Window* w, const char* title, int width, int height) {
  EXPECT_EQ(w->title(), title);
  EXPECT_EQ(w->contentWidth(), width) << title;
  EXPECT_EQ(w->contentHeight(), height) << title;
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) << title;
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint)) << title;
}

// Finds each row's control by name and checks as much as its type offers: the geometry first, then
// text, size and colours for a BevelButton or a Label. A control that is neither has only its
// geometry compared.
void expectControls(platform::Window* w, const std::vector<Expected>& table) {
  for (const Expected& e : table) {
    SCOPED_TRACE(std::string(w->title().toStdString()) + " / " + e.name);
    auto* control = w->content()->findChild<QWidget*>(e.name);
    // A fatal assertion in a void helper returns from the helper alone: the rows after a lost
    // control go unchecked, yet the calling test goes on. It also keeps the null pointer from
    // being used below.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), e.rect);
    if (auto* button = qobject_cast<platform::BevelButton*>(control)) {
      if (e.text) {
        EXPECT_EQ(button->caption(), e.text);
      }
      if (e.textSize >= 0) {
        EXPECT_EQ(button->captionSize(), e.textSize);
      }
      // The colours and the focus policy have no field in Expected, so they are demanded of each
      // BevelButton a table names; a button meant to differ would need a new field.
      EXPECT_EQ(button->backColor(), QColor(0xF2, 0xEB, 0xD0));
      EXPECT_EQ(button->captionColor(), QColor(Qt::black));
      EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    } else if (auto* label = qobject_cast<platform::Label*>(control)) {
      if (e.text) {
        EXPECT_EQ(label->text(), e.text);
      }
      if (e.textSize >= 0) {
        EXPECT_EQ(label->textSize(), e.textSize);
      }
      EXPECT_EQ(label->multiline(), e.multiline);
      EXPECT_EQ(label->textColor(), QColor(Qt::black));
    }
  }
}

// The header band every tool shares: white band, the logo at its left, the name in 20.
std::vector<Expected> band(const char* title, const char* titleName, const char* logoName, QRect bandRect,
                           QRect titleRect, QRect logoRect) {
  // Gives three rows to add to a window's own table. Only the name carries a text and a size. The
  // object names are parameters because the import window uses windowTitle and logoCanvas, while
  // the others end them in 1.
  return {{"Rectangle1", bandRect}, {titleName, titleRect, title, 20}, {logoName, logoRect}};
}

// Gives each test its own temporary data folder and database, then takes the windows down. They
// are reached as shared instances, so one left alive could carry its state into the next test.
class ToolWindowLayoutTest : public ::testing::Test {
 protected:
  // The temporary folder becomes the global data folder before createDatabase, which is given no
  // path. If an ASSERT fails here, GoogleTest skips the test body but still calls TearDown.
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(data_.isValid());
    Module1::gDataFolder = data_.path();
    ASSERT_EQ(createDatabase(), "OK");
  }
  // Each test opens two of the four windows, yet all four are destroyed here, so destroyInstance
  // is also called for windows that were not opened.
  void TearDown() override {
    platform::destroyInstance<DataBackup>();
    platform::destroyInstance<DataRestore>();
    platform::destroyInstance<DataExport>();
    platform::destroyInstance<DataImport>();
    // Deletions put off with deleteLater wait for an event loop, which these tests do not run;
    // this carries them out while dialogs_ and data_ still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
  }

  platform::FakeDialogs dialogs_;
  QTemporaryDir data_;
};

}  // namespace

TEST_F(ToolWindowLayoutTest, BackupAndRestoreWindows) {
  DataBackup* backup = DataBackupInstance();
  expectWindow(backup, "Backup", 600, 276);
  // Label1 has a null text because only its opening words are fixed; startsWith checks them after
  // the table.
  std::vector<Expected> backupTable = {
      {"Label1", QRect(25, 59, 560, 60), nullptr, 14, true},
      {"BackupDataButton", QRect(230, 237, 136, 25), "Create Backup Now", 14},
      {"Label2", QRect(25, 126, 549, 20), nullptr, 0},
      {"ProgressBar1", QRect(47, 191, 503, 20)},
      {"lastBackupLabel", QRect(25, 153, 549, 20), nullptr, 0},
      {"DoneButton", QRect(517, 237, 63, 25), "Close", 14},
  };
  for (const Expected& e : band("Data Backup", "windowTitle1", "logoCanvas1", QRect(0, 0, 599, 48),
                                QRect(255, 8, 235, 29), QRect(2, 2, 132, 41)))
    backupTable.push_back(e);
  expectControls(backup, backupTable);
  EXPECT_TRUE(backup->Label1()->text().startsWith(
      "This tool combines your data into a single archive (zip) file. Click \"Create Backup Now\" to begin the "
      "process."));

  DataRestore* restore = DataRestoreInstance();
  expectWindow(restore, "Restore", 600, 324);
  // The paragraphs keep clear of each other and of the window's right edge.
  std::vector<Expected> restoreTable = {
      {"Label1", QRect(13, 55, 574, 78),
       "This tool restores the data (from a file created with the backup tool) into a location of your choice, then "
       "sets the Current Data Location to that path. This can be accomplished by manually unzipping the backup to a "
       "folder then setting the data location in the Preferences to it. ",
       14, true},
      {"RestoreDataButton", QRect(194, 291, 205, 25), "Restore From Backup Now", 14},
      {"DoneButton", QRect(515, 291, 63, 25), "Close", 14},
      {"Label3", QRect(13, 140, 574, 44),
       "Please select the file to restore then the location where it should be expanded. Then, click \"Restore From "
       "Backup Now\" to begin the process. ",
       14, true},
      // A little wider and smaller than designed, so that the captions are not cut off.
      {"Label2", QRect(17, 228, 144, 20), "Restore To This Location:", 12},
      {"setFileButton", QRect(499, 191, 81, 25), "Select File", 12},
      {"restoreLoc", QRect(162, 227, 327, 22)},
      {"Label4", QRect(17, 194, 144, 20), "Restore This File:", 12},
      {"backupFile", QRect(162, 193, 327, 22)},
      {"selectFolderButton", QRect(499, 226, 81, 24), "Select Folder", 12},
      {"currentDataLabel", QRect(17, 260, 549, 20), nullptr, 0},
  };
  for (const Expected& e : band("Data Restore", "windowTitle1", "logoCanvas1", QRect(0, 0, 599, 48),
                                QRect(255, 8, 235, 29), QRect(2, 2, 132, 41)))
    restoreTable.push_back(e);
  expectControls(restore, restoreTable);
  // The buttons take no focus, so Tab moves between the two fields only, the folder first.
  std::vector<QWidget*> tabStops = {restore->restoreLoc()};
  // The focus chain is a ring, so the walk ends on coming back to restoreLoc. The filter drops the
  // window itself, widgets of other windows, and those Tab does not stop at, such as the NoFocus
  // buttons.
  for (QWidget* w = restore->restoreLoc()->nextInFocusChain(); w != restore->restoreLoc(); w = w->nextInFocusChain())
    if (w->window() == restore && (w->focusPolicy() & Qt::TabFocus) && w != restore) tabStops.push_back(w);
  // Compared as an ordered list: restoreLoc comes first although backupFile lies above it, at y
  // 193 against 227. A third Tab stop would fail too.
  EXPECT_EQ(tabStops, std::vector<QWidget*>({restore->restoreLoc(), restore->backupFile()}));
}

TEST_F(ToolWindowLayoutTest, ExportAndImportWindows) {
  DataExport* exportWindow = DataExportInstance();
  expectWindow(exportWindow, "Data Export", 600, 214);
  std::vector<Expected> exportTable = {
      {"Label1", QRect(13, 59, 574, 78),
       "This tool exports the current list of assets to a text file for use in another application. Each field of "
       "data is separated by a TAB and each asset separated by a return. ",
       14, true},
      {"ExportNowButton", QRect(61, 167, 153, 25), "Export Now", 14},
      {"DoneButton", QRect(473, 167, 63, 25), "Close", 14},
      {"Label3", QRect(13, 106, 560, 46),
       "To begin the export, please select the Export Now button begin the process. You will be asked to specify the "
       "location of the file. ",
       14, true},
  };
  for (const Expected& e : band("Data Export", "windowTitle1", "logoCanvas1", QRect(0, 0, 599, 48),
                                QRect(255, 8, 235, 29), QRect(2, 2, 132, 41)))
    exportTable.push_back(e);
  expectControls(exportWindow, exportTable);

  DataImport* import = DataImportInstance();
  expectWindow(import, "Import Data", 814, 650);
  // The two radio buttons have no rows here: both are named fldSeparator, and findChild would
  // return just one of them. They are checked at the end.
  std::vector<Expected> importTable = {
      {"Label1", QRect(23, 55, 763, 47),
       "You can use this tool to import a batch of assets from a comma or tab separated text file. If you want to "
       "import into a different database, please change your data location through the Settings menu first then "
       "return to this option. ",
       13, true},
      {"ImportDataButton", QRect(535, 597, 130, 25), "Import Data Now", 14},
      {"DoneButton", QRect(717, 597, 63, 25), "Close", 14},
      {"doneLabel", QRect(36, 584, 179, 20), " ", 0},
      {"Label3", QRect(32, 210, 149, 20), "Import Preview:", 0},
      {"Label4", QRect(32, 584, 60, 20), "Separator:", 0},
      {"LabelList", QRect(32, 235, 748, 335)},
      {"SelectFileButton", QRect(380, 597, 82, 25), "Select File", 14},
      {"headingsCheck", QRect(32, 610, 219, 20)},
      {"CreateTemplateButton", QRect(632, 205, 148, 25), "Create Import Template", 12},
      {"Label5", QRect(23, 103, 763, 46),
       "When ready, locate the desired file by clicking the Select File button below to have the data imported into "
       "the preview area below. If successful, you can then click the Import Data Now to transfer the details into "
       "your current database. ",
       13, true},
      {"Label6", QRect(23, 151, 763, 46),
       "To simplify the import process, click the \"Create Import Template\" button below to save a file with the "
       "headings/columns to use as a starting point.",
       13, true},
  };
  for (const Expected& e : band("Data Import", "windowTitle", "logoCanvas", QRect(0, 0, 815, 48),
                                QRect(325, 8, 235, 29), QRect(4, 2, 132, 41)))
    importTable.push_back(e);
  expectControls(import, importTable);
  // The headingsCheck row gives only a place, so its caption needs this check of its own.
  EXPECT_EQ(import->headingsCheck()->caption(), "First line contains headings");

  // The separator pair: one control array of two radio buttons, "Tab" on at the start.
  const QList<QRadioButton*> separators = import->content()->findChildren<QRadioButton*>("fldSeparator");
  // Fatal, so that the checks by index below run only when both buttons exist.
  ASSERT_EQ(separators.size(), 2);
  // Index 0 is the left button: it starts at x 103 and is 73 wide, so it ends before Tab begins at
  // 180.
  EXPECT_EQ(import->fldSeparatorAt(0)->text(), "Comma");
  EXPECT_EQ(import->fldSeparatorAt(0)->geometry(), QRect(103, 584, 73, 20));
  EXPECT_EQ(import->fldSeparatorAt(1)->text(), "Tab");
  EXPECT_EQ(import->fldSeparatorAt(1)->geometry(), QRect(180, 584, 62, 20));
}
