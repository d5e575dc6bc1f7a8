#include "photostore/PhotoFiles.h"
#include "photostore/PhotoTestSupport.h"
#include "support/FatDriveRules.h"
#include "support/FileSizeLimit.h"
#include "support/SelfChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace photostore;
using namespace phototest;

namespace {

// On a FAT drive through FUSE (its rules imitated in the saving child: no modes, no rename that
// refuses a taken name, no links, no unnamed files, no user attributes), a new asset's or a
// copy's photo save still puts the user's files at its names aside and saves; one that fails
// part-way (a file-size limit fails the second photo) puts them back under their names.
TEST(PhotoFilesOnAFatDrive, FilesInTheWayArePutAsideAndBack) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the save fails part-way" : "the save goes through");
    QTemporaryDir temp;
    const QString photos = temp.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const QByteArray holiday = markedJpeg(Qt::gray, "HOLIDAY"), party = markedJpeg(Qt::gray, "PARTY");
    ASSERT_TRUE(writeFile(photos + "/1-1.jpg", holiday));
    ASSERT_TRUE(writeFile(photos + "/1-2.jpg", party));
    const int end = testchild::inChild([&] {
      testfs::followFatDriveRules();
      PhotoSet set;
      set.setPicture(1, solid(16, 16, Qt::red));
      set.setPicture(2, fails ? noisePicture(600) : solid(16, 16, Qt::blue));
      const Result r = fails ? withFileSizeLimit(4096, [&] { return savePhotoFiles(set, temp.path(), 1); })
                             : savePhotoFiles(set, temp.path(), 1);
      std::printf("%s\n", qPrintable(r.error));
      return r.ok ? 0 : 1;
    });
    const QStringList names = QDir(photos).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (fails) {
      EXPECT_EQ(end, 1);
      EXPECT_EQ(names, QStringList({"1-1.jpg", "1-2.jpg"}));
      EXPECT_EQ(readFile(photos + "/1-1.jpg"), holiday);
      EXPECT_EQ(readFile(photos + "/1-2.jpg"), party);
    } else {
      EXPECT_EQ(end, 0);
      EXPECT_EQ(names, QStringList({"1-1-set-aside.jpg", "1-1.jpg", "1-2-set-aside.jpg", "1-2.jpg"}));
      EXPECT_EQ(readFile(photos + "/1-1-set-aside.jpg"), holiday);
      EXPECT_EQ(readFile(photos + "/1-2-set-aside.jpg"), party);
      EXPECT_TRUE(looksLike(decodePicture(readFile(photos + "/1-1.jpg")), Qt::red));
      EXPECT_TRUE(looksLike(decodePicture(readFile(photos + "/1-2.jpg")), Qt::blue));
    }
  }
}

}  // namespace
