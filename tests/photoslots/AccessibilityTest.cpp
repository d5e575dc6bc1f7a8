// The enlarged photo window: every control a user can operate has a name a screen reader
// can announce.
#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "photoslots/PhotoWindow.h"
#include "support/AccessibilityWalk.h"

TEST(PhotoWindowAccessibility, TheEnlargedPhotoWindowNamesEveryControlAUserCanOperate) {
  Module1::initModule();
  BigPict* big = BigPictInstance();
  QImage photo(640, 480, QImage::Format_RGB32);
  photo.fill(Qt::red);
  big->setPicture(photo);
  big->Show();
  QStringList checked;
  EXPECT_EQ(a11ywalk::unnamedControls(big, &checked).join("\n").toStdString(), "");
  EXPECT_TRUE(checked.contains("clearImageButton"));
  EXPECT_EQ(a11ywalk::spokenNameOf(big, "clearImageButton").toStdString(), "Clear Image");

  platform::destroyInstance<BigPict>();
  platform::destroyInstance<AssetDef>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Module1::initModule();
}
