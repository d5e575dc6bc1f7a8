/*
 * Moves one asset's photos from files into table rows and back, then tries saves and loads that
 * must fail. The steps share one temporary folder and database, so each relies on what earlier
 * ones left there. The bool given to loadPhotos and savePhotos picks the place: true for rows,
 * false for files.
 */
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoStore.h"
#include "photostore/PhotoTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace photostore;
using namespace phototest;

namespace {

TEST(PhotoStore, SwitchingTheModeStoresTheSlotsInTheNewPlace) {
  QTemporaryDir temp;
  auto db = photoDatabase(temp.path());
  ASSERT_TRUE(db);
  QDir(temp.path()).mkpath("photos");
  ASSERT_TRUE(writeFile(temp.filePath("photos/42-1.jpg"), markedJpeg(Qt::red)));

  PhotoSet set;
  ASSERT_TRUE(loadPhotos(set, false, temp.path(), db.get(), 42));
  ASSERT_TRUE(set.hasPicture(1));
  ASSERT_TRUE(savePhotos(set, true, temp.path(), db.get(), 42));
  auto rs = db->select("SELECT iPos, cImage FROM tblAssetImages WHERE iAssetID=42");
  ASSERT_TRUE(rs && rs->rowCount() == 1);
  // Equal bytes, trailing marker included, show that the file was copied into the row without
  // re-encoding.
  EXPECT_EQ(rs->blob("cImage"), readFile(temp.filePath("photos/42-1.jpg")));

  // Back to files: a large PNG row, left in the database at the load, becomes a JPEG file.
  ASSERT_TRUE(db->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (42, '', 0, 2, ?1)",
                          {grainyPng(Qt::blue)}));
  PhotoSet fromRows;
  ASSERT_TRUE(loadPhotos(fromRows, true, temp.path(), db.get(), 42));
  EXPECT_TRUE(looksLike(fromRows.slot(1).picture(), Qt::red));
  // Ensures the save below has to fetch slot 2 from its row.
  ASSERT_TRUE(fromRows.slot(2).storedRow().isValid());
  ASSERT_TRUE(savePhotos(fromRows, false, temp.path(), db.get(), 42));
  const QByteArray two = readFile(temp.filePath("photos/42-2.jpg"));
  EXPECT_TRUE(looksLikeJpeg(two));
  EXPECT_TRUE(looksLike(decodePicture(two), Qt::blue));

  // Without a data folder or a database nothing is stored.
  EXPECT_EQ(savePhotos(set, false, "", db.get(), 42).error, kNoDataFolderMessage);
  EXPECT_FALSE(savePhotos(set, true, temp.path(), nullptr, 42).ok);
  EXPECT_FALSE(loadPhotos(set, true, temp.path(), nullptr, 42).ok);
  // The set held picture 1 until now, so the failed load must have cleared it.
  EXPECT_FALSE(set.hasPicture(1));
}

}  // namespace
