#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

#include "ConversionWorld.h"
#include "legacy/ConversionStaging.h"
#include "support/FatDriveRules.h"
#include "support/SelfChild.h"

namespace {

using legacy::RunEnd;

class ConversionOnAFatDrive : public ConversionWorld {};

// A conversion into a data folder on a FAT drive through FUSE (its rules imitated in the
// converting child: no modes, no rename that refuses a taken name, no links, no unnamed files, no
// user attributes) puts every photo in place and leaves no staging folder for the next start.
TEST_F(ConversionOnAFatDrive, EveryPhotoIsPutInPlace) {
  writeWorld();
  const int end = testchild::inChild([&] {
    testfs::followFatDriveRules();
    const RunEnd ran = run(false);
    for (const QString& notice : dialogs_.notices()) std::printf("notice: %s\n", qPrintable(notice));
    return ran == RunEnd::Completed ? 0 : 1;
  });
  EXPECT_EQ(end, 0);
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/1-2.jpg"), pictureBytes(1000, 'b'));
  EXPECT_EQ(legacyfx::readBytes(data_ + "/photos/3-1.jpg"), pictureBytes(2500, 'a'));
  EXPECT_TRUE(QFileInfo(data_ + "/photos/3-3.jpg").isFile());
  EXPECT_EQ(QDir(data_ + "/photos").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"1-2.jpg", "3-1.jpg", "3-3.jpg"}));
  EXPECT_FALSE(QFileInfo::exists(data_ + "/.conversion-photos"));
  EXPECT_TRUE(legacy::finishConversionPhotos(data_));
}

}  // namespace
