// Every way out of the program with an asset's edits unsaved: one question, with Save,
// Discard and Cancel, and what each answer leaves in the database and on screen.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "app/MenuBar1.h"
#include "app/Module1.h"
#include "app/Program.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace {

using platform::SaveChoice;

const QString kQuestion = QStringLiteral("Changes were made to the current item...do you want to save it?");

enum class Way { FileQuit, CloseBox, Logout };

class QuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    Module1::gDataFolder = dir_->path();
    Module1::gDataPathFound = true;
    ASSERT_EQ(createDatabase(), "OK");
    platform::Database db(Module1::dbFilePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset) VALUES ('Lamp')"));
    const qint64 id = db.lastRowId();
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID) VALUES (?)", {id}));
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {id}));
  }
  void TearDown() override {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    releaseMenuBar();
    Module1::initModule();
  }

  // The main window on screen with the asset open and a name typed, not saved.
  AssetDef* editedMainWindow() {
    AssetDef* w = AssetDefInstance();
    w->Show();
    w->fillAssetList();
    EXPECT_EQ(w->AssetList()->rowCount(), 1);
    w->AssetList()->setListIndex(0);
    w->assetName()->setText("Lamp, brass");
    EXPECT_TRUE(w->hasUnsavedEdits());
    return w;
  }

  // Takes the way out; true when the program goes on to end. What follows a quit that goes
  // ahead, on the desktop as in the event loop, is that every window is closed.
  bool leave(Way way, AssetDef* w) {
    const int quitsBefore = dialogs_.quitCount();
    bool ending = false;
    switch (way) {
      case Way::FileQuit:
        MenuBar1Instance()->item("FileQuit")->trigger();
        ending = dialogs_.quitCount() > quitsBefore;
        break;
      case Way::CloseBox:
        w->close();
        ending = dialogs_.quitCount() > quitsBefore;
        break;
      case Way::Logout:
        ending = app::sessionMayEnd();
        break;
    }
    if (ending) QApplication::closeAllWindows();
    return ending;
  }

  static QString storedName() {
    platform::Database db(Module1::dbFilePath());
    if (!db.open()) return "?";
    auto rs = db.select("SELECT cAsset FROM tblAssets");
    return rs && !rs->eof() ? rs->text("cAsset") : "?";
  }

  std::unique_ptr<QTemporaryDir> dir_;  // fresh for every case
  platform::FakeDialogs dialogs_;
};

TEST_F(QuitTest, EachWayOutAsksOnceAndHonoursTheAnswer) {
  struct Case {
    const char* name;
    SaveChoice answer;
    bool saveFails;
    bool ends;
    QString stored;
  };
  const Case cases[] = {
      {"save", SaveChoice::Save, false, true, "Lamp, brass"},
      {"discard", SaveChoice::Discard, false, true, "Lamp"},
      {"cancel", SaveChoice::Cancel, false, false, "Lamp"},
      {"failed save", SaveChoice::Save, true, false, "Lamp"},
  };
  for (const Way way : {Way::FileQuit, Way::CloseBox, Way::Logout}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "way " << int(way) << ", " << c.name);
      TearDown();
      SetUp();
      dialogs_.clear();
      if (c.saveFails) {
        platform::Database db(Module1::dbFilePath());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execute("CREATE TRIGGER refuse BEFORE UPDATE ON tblAssets "
                               "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
      }
      AssetDef* w = editedMainWindow();
      const int quitsBefore = dialogs_.quitCount();
      dialogs_.queueSaveChoice(c.answer);

      EXPECT_EQ(leave(way, w), c.ends);
      EXPECT_EQ(dialogs_.questions(), QStringList{kQuestion});
      EXPECT_EQ(storedName(), c.stored);
      if (c.ends) {
        EXPECT_FALSE(w->isVisible());
        if (way != Way::Logout) {
          EXPECT_GT(dialogs_.quitCount(), quitsBefore);
        }
      } else {
        // The program stays, with the edits still typed and still unsaved.
        EXPECT_EQ(dialogs_.quitCount(), quitsBefore);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->assetName()->text(), "Lamp, brass");
        EXPECT_TRUE(w->hasUnsavedEdits());
        EXPECT_EQ(dialogs_.notices().size(), c.saveFails ? 1 : 0);
      }
    }
  }
}

TEST_F(QuitTest, NothingToAskWithoutEdits) {
  AssetDef* w = AssetDefInstance();
  w->Show();
  MenuBar1Instance()->item("FileQuit")->trigger();
  QApplication::closeAllWindows();
  EXPECT_TRUE(dialogs_.questions().isEmpty());
  EXPECT_GE(dialogs_.quitCount(), 1);
  EXPECT_TRUE(app::sessionMayEnd());
  EXPECT_TRUE(dialogs_.questions().isEmpty());
}

}  // namespace
