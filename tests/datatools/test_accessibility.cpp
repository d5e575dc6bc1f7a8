// The four data-tool windows, opened from their menu commands: every control a user can
// operate has a name a screen reader can announce.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/DataBackup.h"
#include "datatools/DataExport.h"
#include "datatools/DataImport.h"
#include "datatools/DataRestore.h"
#include "platform/Dialogs.h"
#include "support/AccessibilityWalk.h"
#include "support/AppWindows.h"

namespace {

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
    EXPECT_EQ(a11ywalk::unnamedControls(w, &checked).join("\n").toStdString(), "");
    for (const char* name : c.reached) EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";
  }
}

}  // namespace
