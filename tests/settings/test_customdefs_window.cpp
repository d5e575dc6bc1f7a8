/*
 * Drives the caption customization window through its menu entry, list and buttons, and checks
 * what arrives in customization.pref, in Module1::gFieldCaptions and on the main window's labels.
 * Edits go into column 1 of the list, Save carries them on, and the tests read the results back.
 * The data folder and the caption table are globals, so the fixture resets them around a test and
 * points the folder at a temporary one holding a database.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/App.h"
#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "settings/CustomDefs.h"
#include "settings/FieldCaptions.h"
#include "support/AppWindows.h"

namespace {

class CustomDefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    Module1::gDataFolder = dir_.path();
    // The main window opens its database, so the data folder holds one.
    if (!QFile::exists(Module1::dbFilePath())) {
      ASSERT_EQ(createDatabase(), "OK");
    }
    startAppObject();
  }
  void TearDown() override {
    // The windows go first, while the globals are still set; dir_ is removed later still, with the
    // fixture.
    closeAppWindows<CustomDefs>();
    Module1::initModule();
  }

  static CustomDefs* openFromMenu() { return ::openFromMenu<CustomDefs>("SettingsCustomization"); }
  QByteArray captionFile() const {
    QFile f(dir_.filePath("customization.pref"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QStringList column(platform::ListBox* list, int col) {
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r) out << list->cell(r, col);
    return out;
  }

  platform::FakeDialogs dialogs_;
  QTemporaryDir dir_;
};

TEST_F(CustomDefsTest, MenuOpensTheListOfThirtyCaptions) {
  CustomDefs* w = openFromMenu();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), "Customization");
  platform::ListBox* list = w->LabelList();
  EXPECT_EQ(list->heading(0), "Default Label");
  EXPECT_EQ(list->heading(1), "Custom Label");
  EXPECT_EQ(column(list, 0), settings::defaultFieldCaptions());
  EXPECT_EQ(column(list, 1), settings::defaultFieldCaptions());
  EXPECT_FALSE(w->logoCanvas()->backdrop().isNull());

  // Save without edits writes the thirty defaults.
  w->SaveButton()->press();
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  EXPECT_EQ(captionFile(), settings::formatCaptionFile(settings::defaultFieldCaptions()).toUtf8());
}

TEST_F(CustomDefsTest, SaveWritesTheFileAndRelabelsTheMainWindowAtOnce) {
  // Taken before the window opens, so the checks below show that labels already on screen are
  // changed in place.
  AssetDef* main = AssetDefInstance();
  CustomDefs* w = openFromMenu();
  platform::ListBox* list = w->LabelList();
  list->setCell(0, 1, "  Item name ");
  list->setCell(20, 1, QString());
  // A line break inside a caption would split it over two lines of the file and move the later
  // captions down a row.
  list->setCell(13, 1, "Appraised\nand filed");
  w->SaveButton()->press();

  const QList<QByteArray> lines = captionFile().split('\n');
  // The split gives an empty 31st piece after the last line ending.
  ASSERT_EQ(lines.size(), 31);  // thirty lines, each ended
  EXPECT_EQ(lines[0], "  Item name ");
  EXPECT_EQ(lines[13], "Appraised and filed");
  EXPECT_EQ(lines[20], "");
  EXPECT_EQ(lines[29], "Custom 15");

  EXPECT_EQ(main->assetNameLabel()->text(), "  Item name ");
  // The custom captions start at row 15, so row 20 is the sixth: 15 + 6 - 1.
  EXPECT_EQ(main->customFldLabel6()->text(), "");
  EXPECT_EQ(main->chkAppraisalDone()->caption(), "Appraised and filed");
  EXPECT_EQ(list->cell(20, 0), "Custom 6");
  EXPECT_EQ(list->cell(13, 1), "Appraised and filed");  // the list shows what was read back
  EXPECT_EQ(Module1::gFieldCaptions.at(0, 1), "  Item name ");
  EXPECT_TRUE(w->isVisible());
}

TEST_F(CustomDefsTest, OnlyTheRightColumnOpensAnEditorAndAnOpenEditCounts) {
  CustomDefs* w = openFromMenu();
  w->Show();
  platform::ListBox* list = w->LabelList();
  EXPECT_FALSE(w->LabelList_CellClick(3, 0, 5, 5));
  EXPECT_EQ(list->indexWidget(list->listModel()->index(3, 0)), nullptr);

  EXPECT_TRUE(w->LabelList_CellClick(3, 1, 5, 5));
  auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(list->listModel()->index(3, 1)));
  ASSERT_NE(editor, nullptr);
  editor->setText("Make");
  w->SaveButton()->press();
  EXPECT_EQ(captionFile().split('\n').value(3), "Make");
  EXPECT_EQ(AssetDefInstance()->modelLabel()->text(), "Make");

  // A press on a heading keeps the rows in caption order.
  list->pressHeader(1);
  // A row's number is its line number in the file, so sorting would save captions against the
  // wrong fields.
  EXPECT_EQ(column(list, 0), settings::defaultFieldCaptions());
}

TEST_F(CustomDefsTest, UnsavedEditsAreDroppedByDoneAndByTheCloseBox) {
  CustomDefs* w = openFromMenu();
  w->LabelList()->setCell(0, 1, "Thing");
  w->doneButton()->press();
  EXPECT_FALSE(w->isVisible());
  w = openFromMenu();
  EXPECT_EQ(w->LabelList()->cell(0, 1), "Asset Name");

  // Another program's edit of the file is seen only by a new window.
  QFile f(dir_.filePath("customization.pref"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Thing\n");
  f.close();
  w->LabelList()->setCell(1, 1, "Words");
  w->close();
  // The deletion is a posted event and no event loop runs in the test, so it is delivered by hand;
  // until then the old window would still count as the instance.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(platform::hasInstance<CustomDefs>());
  w = openFromMenu();
  EXPECT_EQ(w->LabelList()->cell(0, 1), "Thing");
  // The one-line file does not reach row 1, which shows the caption in use and not the dropped
  // "Words".
  EXPECT_EQ(w->LabelList()->cell(1, 1), "Description");
}

TEST_F(CustomDefsTest, FailedSaveIsReportedAndChangesNothing) {
  AssetDef* main = AssetDefInstance();
  // Gives table and labels a known state to compare with after the failed saves.
  Module1::loadFieldCaptions();
  main->setCustomization();
  CustomDefs* w = openFromMenu();
  w->LabelList()->setCell(0, 1, "Thing");

  Module1::gDataFolder.clear();
  w->SaveButton()->press();
  ASSERT_EQ(dialogs_.notices().size(), 1);
  EXPECT_EQ(Module1::gFieldCaptions.at(0, 1), "Asset Name");
  EXPECT_EQ(main->assetNameLabel()->text(), "Asset Name");
  EXPECT_EQ(w->LabelList()->cell(0, 1), "Thing");  // the edit is still there to retry

  // A data folder that cannot take the file.
  Module1::gDataFolder = dir_.filePath("missing");
  w->SaveButton()->press();
  EXPECT_EQ(dialogs_.notices().size(), 2);
  EXPECT_EQ(main->assetNameLabel()->text(), "Asset Name");
}

}  // namespace
