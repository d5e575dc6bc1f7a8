#pragma once
// The fixture of the export and import windows: a data folder with a new database, a
// folder for the files the user picks, the application object and fake dialogs; the tool
// window W and the main window are deleted after each test.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "app/Schema.h"
#include "platform/Dialogs.h"
#include "support/AppWindows.h"

template <class W>
class ToolWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(data_.isValid() && files_.isValid());
    Module1::gDataFolder = data_.path();
    ASSERT_EQ(createDatabase(), "OK");
    startAppObject();
  }
  void TearDown() override {
    closeAppWindows<W>();
    Module1::initModule();
  }
  // A path in the folder for the user's files.
  QString fileIn(const QString& name) const { return QDir(files_.path()).filePath(name); }

  platform::FakeDialogs dialogs_;
  QTemporaryDir data_;
  QTemporaryDir files_;
};
