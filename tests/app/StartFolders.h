#pragma once
// A preferences folder and a data folder of the test's own, as the start looks for them.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/App.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"

struct StartFolders {
  QTemporaryDir tmp;
  QString prefsDir = tmp.filePath("prefs");
  QString dataDir = tmp.filePath("data");

  void makeStartFolders() {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir().mkpath(prefsDir));
    ASSERT_TRUE(QDir().mkpath(dataDir));
  }
  // The application object with its menus, finding its preferences in prefsDir alone.
  void makeAppHere() {
    app::setPrefsCandidateProvider([this] { return QStringList{prefsDir}; });
    createAppObject();
    bindMenuHandlers();
  }
  void releaseApp() {
    app::setPrefsCandidateProvider({});
    releaseAppObject();
  }
};

// A fixture whose application object starts over folders of its own.
class StartAppTest : public ::testing::Test, protected StartFolders {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_NO_FATAL_FAILURE(makeStartFolders());
    makeAppHere();
  }
};
