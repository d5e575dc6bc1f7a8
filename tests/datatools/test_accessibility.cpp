// The four data-tool windows, opened from their menu commands: every control a user can
// operate has a name a screen reader can announce.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/DataBackup.h"
#include "datatools/DataExport.h"
#include "datatools/DataImport.h"
#include "datatools/DataRestore.h"
#include "platform/ControlListBox.h"
#include "platform/Dialogs.h"
#include "support/AccessibilityWalk.h"
#include "support/AppWindows.h"

namespace {

// Opens the data tool windows through the application object's menu commands and walks them for
// controls without an accessible name. The fixture gives a test a new database in a temporary
// folder and fake dialogs; a test then runs a command, fetches the window's instance and hands it
// to the walk. The data folder has to be set before createDatabase, which takes no path, and the
// application object has to be started before a command is sent.
class DataToolAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(data_.isValid());
    Module1::gDataFolder = data_.path();
    ASSERT_EQ(createDatabase(), "OK");
    startAppObject();
  }
  void TearDown() override {
    closeAppWindows<DataBackup, DataRestore, DataExport, DataImport>();
    Module1::initModule();
  }

  platform::FakeDialogs dialogs_;
  QTemporaryDir data_;
};

TEST_F(DataToolAccessibilityTest, EveryToolNamesEveryControlAUserCanOperate) {
  const struct {
    const char* command;
    platform::Window* (*window)();
    // Controls the walk must have visited. Without this list a walk that found no controls would
    // also report no unnamed ones, and the test would pass.
    std::vector<const char*> reached;
  } cases[] = {
      {"ToolsBackup", [] { return static_cast<platform::Window*>(DataBackupInstance()); },
       {"BackupDataButton", "DoneButton"}},
      {"ToolsRestore", [] { return static_cast<platform::Window*>(DataRestoreInstance()); },
       {"backupFile", "restoreLoc", "setFileButton", "selectFolderButton", "RestoreDataButton", "DoneButton"}},
      {"ToolsExportData", [] { return static_cast<platform::Window*>(DataExportInstance()); },
       {"ExportNowButton", "DoneButton"}},
      {"ImportDataFromTextFile", [] { return static_cast<platform::Window*>(DataImportInstance()); },
       {"LabelList", "fldSeparator", "headingsCheck", "SelectFileButton", "CreateTemplateButton", "ImportDataButton",
        "DoneButton"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(AppInstance()->handleMenuCommand(c.command));
    platform::Window* w = c.window();
    ASSERT_TRUE(w->isVisible());
    QStringList checked;
    // Comparing the joined names with an empty string makes a failure print the controls at fault.
    EXPECT_EQ(a11ywalk::unnamedControls(w, &checked).join("\n").toStdString(), "");
    for (const char* name : c.reached) EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";
  }
}

TEST_F(DataToolAccessibilityTest, TheImportPreviewsOpenCellEditorIsNamed) {
  const QString path = QDir(data_.path()).filePath("assets.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("h\nLamp\tbrass\nVase\tblue\n");
  f.close();
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ImportDataFromTextFile"));
  DataImport* w = DataImportInstance();
  // The answer is queued before the press, because the fake dialog has to have it when the button
  // asks for a file.
  dialogs_.queuePath(path);
  w->SelectFileButton()->press();
  platform::ListBox* list = w->LabelList();
  // The file has three lines and the first is taken as headings, so row 1 is the Vase line and
  // column 1 its "blue".
  ASSERT_EQ(list->rowCount(), 2);
  ASSERT_TRUE(w->LabelList_CellClick(1, 1, 5, 5));
  QWidget* editor = list->indexWidget(list->listModel()->index(1, 1));
  ASSERT_NE(editor, nullptr);

  QStringList checked;
  EXPECT_EQ(a11ywalk::unnamedControls(w, &checked).join("\n").toStdString(), "");
  // The model counts rows from 0 and the spoken name from 1, so index (1, 1) is announced as row
  // 2.
  EXPECT_EQ(a11ywalk::a11y(editor)->text(QAccessible::Name).toStdString(),
            (list->heading(1) + " of row 2").toStdString());
}

}  // namespace
