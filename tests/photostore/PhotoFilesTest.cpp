/*
 * Checks how an asset's photos are saved to, loaded from and deleted from JPEG files in the photos
 * folder below a data folder. The tests plant files there, fill a PhotoSet by hand or by a load,
 * save it, and then compare the folder's names and bytes with what was planted. The outcome turns
 * on two things the set carries: which slots are changed, and which storage and asset it counts as
 * its source. A load or a successful save sets that source, so the order of load, edit and save
 * within a test matters.
 */
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoTestSupport.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace photostore;
using namespace phototest;

namespace {

// Each test gets its own temporary data folder, which is deleted with the fixture, so files
// planted by one test cannot be seen by another.
class PhotoFilesTest : public ::testing::Test {
 protected:
  QTemporaryDir temp;
  QString data() const { return temp.path(); }
  // An empty name gives the photos folder itself, which some tests use to check that it exists or
  // to change its permissions.
  QString photo(const QString& name) const { return temp.filePath(QStringLiteral("photos/") + name); }
  // QDir::System is needed to list links whose target does not exist, and QDir::Dirs to show
  // folders standing at a photo's name. The order is by text, not by slot: "42-17.jpg" comes
  // before "42-5.jpg", and "1-1-set-aside-2.jpg" before "1-1-set-aside.jpg", as '-' sorts before
  // '.'.
  QStringList photoNames() const {
    return QDir(temp.filePath(QStringLiteral("photos"))).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  // Creates the photos folder on first use and replaces a file already at the name. A failed
  // ASSERT here ends only this helper, not the calling test, though the test is still marked as
  // failed.
  void plant(const QString& name, const QByteArray& bytes) {
    QDir(data()).mkpath(QStringLiteral("photos"));
    ASSERT_TRUE(writeFile(photo(name), bytes));
  }
};

TEST(PhotoFileNames, NamesAndFolder) {
  EXPECT_EQ(photoFileName(42, 1), "42-1.jpg");
  EXPECT_EQ(photoFileName(42, 10), "42-10.jpg");
  EXPECT_EQ(photoFileName(42, 17), "42-17.jpg");
  // A data folder with or without its final slash must give the same path, while an empty one
  // gives an empty path rather than "/photos", which would lie at the root of the drive.
  EXPECT_EQ(photosFolder("/data/"), "/data/photos");
  EXPECT_EQ(photosFolder("/data"), "/data/photos");
  EXPECT_TRUE(photosFolder("").isEmpty());
  EXPECT_TRUE(photoFilePath("", 42, 1).isEmpty());
}

TEST_F(PhotoFilesTest, SaveWritesFilledSlotsAndTouchesNoOtherAsset) {
  plant("43-1.jpg", markedJpeg(Qt::gray));   // another asset
  PhotoSet set;
  set.setPicture(1, solid(80, 60, Qt::red));
  set.setPicture(5, solid(80, 60, Qt::green));
  set.setPicture(17, solid(80, 60, Qt::blue));

  // The slash added to the data folder checks that the save copes with one too.
  ASSERT_TRUE(savePhotoFiles(set, data() + "/", 42));
  EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-17.jpg", "42-5.jpg", "43-1.jpg"}));
  EXPECT_TRUE(looksLike(decodePicture(readFile(photo("42-5.jpg"))), Qt::green));
  EXPECT_TRUE(looksLikeJpeg(readFile(photo("42-17.jpg"))));
  // The mark at the end of a planted JPEG survives only while the file's bytes are left alone:
  // encoding the picture again would drop it. The tests below use it to tell a kept file from a
  // rewritten one that looks the same.
  EXPECT_TRUE(readFile(photo("43-1.jpg")).endsWith("UNTOUCHED"));
  // The mask has one digit for each of the 17 slots, and a successful save sets them all back to
  // '0'.
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
  EXPECT_TRUE(set.isSource(Storage::Files, 42));
}

TEST_F(PhotoFilesTest, SaveCreatesThePhotosFolderEvenWithEverySlotEmpty) {
  PhotoSet set;
  ASSERT_TRUE(savePhotoFiles(set, data(), 7));
  EXPECT_TRUE(QFileInfo(photo("")).isDir());
  EXPECT_TRUE(photoNames().isEmpty());
}

TEST_F(PhotoFilesTest, LoadFillsSlotsFromTheirFilesAtFullSize) {
  plant("42-1.jpg", photostore::encodeJpeg(solid(2000, 1500, Qt::red)));
  plant("42-5.jpg", markedJpeg(Qt::green));
  plant("42-17.jpg", markedJpeg(Qt::blue));
  plant("42-02.jpg", markedJpeg(Qt::yellow));  // a leading zero names no slot
  PhotoSet set;
  set.setPicture(9, solid(10, 10, Qt::black));  // a picture of the asset shown before

  ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
  // Slot 9 must be empty as well: a load replaces the whole set, so a picture left from the asset
  // shown before cannot be saved into this one.
  for (int n = 1; n <= kSlotCount; ++n)
    EXPECT_EQ(set.hasPicture(n), n == 1 || n == 5 || n == 17) << "slot " << n;
  EXPECT_EQ(set.slot(1).size(), QSize(2000, 1500));
  EXPECT_EQ(set.slot(1).picture().size(), QSize(2000, 1500));
  EXPECT_LT(set.slot(1).preview().width(), 2000);  // drawn from a reduced copy
  EXPECT_TRUE(looksLike(set.slot(5).picture(), Qt::green));
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
}

TEST_F(PhotoFilesTest, UnchangedSlotsKeepTheirFilesByteForByte) {
  plant("42-1.jpg", markedJpeg(Qt::red));
  plant("42-2.jpg", markedJpeg(Qt::green));
  PhotoSet set;
  ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
  // Only slot 2 is changed, so the save below may write 42-2.jpg but must not touch 42-1.jpg.
  set.setPicture(2, solid(64, 48, Qt::blue));

  ASSERT_TRUE(savePhotoFiles(set, data(), 42));
  EXPECT_TRUE(readFile(photo("42-1.jpg")).endsWith("UNTOUCHED"));
  EXPECT_FALSE(readFile(photo("42-2.jpg")).endsWith("UNTOUCHED"));
  EXPECT_TRUE(looksLike(decodePicture(readFile(photo("42-2.jpg"))), Qt::blue));

  // A second save with nothing changed writes nothing at all.
  ASSERT_TRUE(writeFile(photo("42-2.jpg"), markedJpeg(Qt::blue, "SECOND")));
  // The file was swapped without the set knowing. Had the save written slot 2 again from memory,
  // the SECOND mark would be gone.
  ASSERT_TRUE(savePhotoFiles(set, data(), 42));
  EXPECT_TRUE(readFile(photo("42-2.jpg")).endsWith("SECOND"));
}

TEST_F(PhotoFilesTest, ClearedSlotLosesItsFileOnlyAtTheSave) {
  plant("42-1.jpg", markedJpeg(Qt::red));
  plant("42-5.jpg", markedJpeg(Qt::green));
  PhotoSet set;
  ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
  set.clearSlot(5);
  EXPECT_TRUE(QFileInfo::exists(photo("42-5.jpg")));
  // Slot 1 is the leftmost digit, so clearing slot 5 gives four zeros, a one and twelve zeros. The
  // file is still there at this point because clearing changes only the set.
  EXPECT_EQ(set.changeMask(), QString("00001") + QString(12, '0'));

  ASSERT_TRUE(savePhotoFiles(set, data(), 42));
  EXPECT_EQ(photoNames(), QStringList({"42-1.jpg"}));
  EXPECT_TRUE(readFile(photo("42-1.jpg")).endsWith("UNTOUCHED"));
}

TEST_F(PhotoFilesTest, UndecodableFileIsKeptUntilItsSlotIsClearedOrReplaced) {
  // Three kinds of fate for a file that is no picture: slot 3 is cleared later, slot 4 is an empty
  // file that is left alone throughout, and slot 6 is replaced by a new picture.
  plant("42-3.jpg", "this is text, not a picture");
  plant("42-4.jpg", "");
  plant("42-6.jpg", "more text");
  PhotoSet set;
  ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
  EXPECT_FALSE(set.hasPicture(3));
  EXPECT_TRUE(set.slot(3).isUndecodable());
  EXPECT_TRUE(set.slot(4).isUndecodable());

  // A change in another slot gives the save something to write, so the undecodable files are kept
  // by a save that really does work.
  set.setPicture(1, solid(20, 20, Qt::red));
  ASSERT_TRUE(savePhotoFiles(set, data(), 42));
  EXPECT_EQ(readFile(photo("42-3.jpg")), "this is text, not a picture");
  EXPECT_TRUE(QFileInfo::exists(photo("42-4.jpg")));

  set.clearSlot(3);
  set.setPicture(6, solid(20, 20, Qt::green));
  ASSERT_TRUE(savePhotoFiles(set, data(), 42));
  EXPECT_FALSE(QFileInfo::exists(photo("42-3.jpg")));
  EXPECT_TRUE(looksLike(decodePicture(readFile(photo("42-6.jpg"))), Qt::green));
  EXPECT_TRUE(QFileInfo::exists(photo("42-4.jpg")));
}

TEST_F(PhotoFilesTest, UnreadableFileSurvivesASaveThatForgotWhereThePhotosCameFrom) {
  plant("42-4.jpg", "");
  PhotoSet set;
  ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
  ASSERT_TRUE(set.slot(4).isUndecodable());
  set.forgetSource();  // as after a save that was rolled back
  // With its source forgotten, the set no longer counts as loaded from these files, and an empty
  // file gives no bytes to write back. The save must still leave it under its own name.
  ASSERT_TRUE(savePhotoFiles(set, data(), 42));
  EXPECT_TRUE(QFileInfo::exists(photo("42-4.jpg")));
  // A copy has nothing to take from it.
  ASSERT_TRUE(savePhotoFiles(set, data(), 57));
  EXPECT_FALSE(QFileInfo::exists(photo("57-4.jpg")));
}

TEST_F(PhotoFilesTest, SaveAsCopyCopiesStoredBytesUnderTheNewIdentifier) {
  plant("42-1.jpg", markedJpeg(Qt::red));
  plant("42-3.jpg", "undecodable");
  plant("57-9.jpg", markedJpeg(Qt::gray));  // not the copy's: slot 9 of the copy is empty
  PhotoSet set;
  ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
  // This edit belongs to the copy only: the save under 57 writes it as 57-2.jpg, and no 42-2.jpg
  // may appear.
  set.setPicture(2, solid(30, 30, Qt::blue));

  ASSERT_TRUE(savePhotoFiles(set, data(), 57));
  EXPECT_EQ(readFile(photo("57-1.jpg")), readFile(photo("42-1.jpg")));
  // Bytes that cannot be decoded are carried over as they are, so the copy does not lose a file
  // the program merely cannot show.
  EXPECT_EQ(readFile(photo("57-3.jpg")), "undecodable");
  EXPECT_TRUE(looksLike(decodePicture(readFile(photo("57-2.jpg"))), Qt::blue));
  EXPECT_FALSE(QFileInfo::exists(photo("57-9.jpg")));
  EXPECT_TRUE(readFile(photo("57-9-set-aside.jpg")).endsWith("UNTOUCHED"));
  EXPECT_FALSE(QFileInfo::exists(photo("42-2.jpg")));
  EXPECT_TRUE(set.isSource(Storage::Files, 57));
}

// A set not loaded from the asset's files (a new asset, a copy) owns nothing at their names:
// the user's own pictures, a leftover or a link found there are renamed aside and named in
// the note, never replaced or deleted, and never read as the asset's photos.
TEST_F(PhotoFilesTest, FilesInTheWayOfANewAssetArePutAsideNotDeleted) {
  // Slot 1 is filled in the set and slot 5 is empty, so one file is in the way of a write and the
  // other only holds a name of the asset. Both have to be moved.
  plant("1-1.jpg", markedJpeg(Qt::gray, "HOLIDAY"));
  plant("1-5.jpg", markedJpeg(Qt::gray, "WEDDING"));
  // Takes the first name HOLIDAY would be moved to, so the save has to go on to
  // "1-1-set-aside-2.jpg" instead of overwriting it.
  plant("1-1-set-aside.jpg", "an earlier one");
  // The link's target does not exist, so QFileInfo::exists() says false for it. Only a check of
  // the link itself finds that the name is taken.
  ASSERT_TRUE(QFile::link(temp.filePath("nowhere"), photo("1-9.jpg")));
  PhotoSet set;
  set.setPicture(1, solid(30, 30, Qt::red));

  const Result r = savePhotoFiles(set, data(), 1);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(looksLike(decodePicture(readFile(photo("1-1.jpg"))), Qt::red));
  EXPECT_TRUE(readFile(photo("1-1-set-aside-2.jpg")).endsWith("HOLIDAY"));
  EXPECT_EQ(readFile(photo("1-1-set-aside.jpg")), "an earlier one");
  EXPECT_TRUE(readFile(photo("1-5-set-aside.jpg")).endsWith("WEDDING"));
  EXPECT_TRUE(QFileInfo(photo("1-9-set-aside.jpg")).isSymLink());
  EXPECT_EQ(photoNames(), QStringList({"1-1-set-aside-2.jpg", "1-1-set-aside.jpg", "1-1.jpg", "1-5-set-aside.jpg",
                                       "1-9-set-aside.jpg"}));
  // The note's first line is its message, which mid(1) skips. The lines after it are the new paths
  // in slot order, and the older set-aside file is not among them.
  EXPECT_EQ(r.note.split('\n').mid(1),
            QStringList({photo("1-1-set-aside-2.jpg"), photo("1-5-set-aside.jpg"), photo("1-9-set-aside.jpg")}));

  PhotoSet loaded;
  ASSERT_TRUE(loadPhotoFiles(loaded, data(), 1));
  for (int n = 1; n <= kSlotCount; ++n) EXPECT_EQ(loaded.hasPicture(n), n == 1) << "slot " << n;

  // Loaded from its own files, the asset's cleared slot loses its file; nothing else is noted.
  loaded.clearSlot(1);
  const Result again = savePhotoFiles(loaded, data(), 1);
  ASSERT_TRUE(again.ok);
  EXPECT_TRUE(again.note.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(photo("1-1.jpg")));
  EXPECT_TRUE(readFile(photo("1-5-set-aside.jpg")).endsWith("WEDDING"));
}

// A new asset's save that fails part-way takes back what it wrote and puts back what it
// had put aside. A file-size limit makes the second photo's write fail.
TEST_F(PhotoFilesTest, AFailedNewAssetSaveLeavesTheFolderAsItFoundIt) {
  plant("1-1.jpg", markedJpeg(Qt::gray, "HOLIDAY"));
  plant("1-2.jpg", markedJpeg(Qt::gray, "PARTY"));
  PhotoSet set;
  set.setPicture(1, solid(16, 16, Qt::red));
  const QImage noise = noisePicture(600);
  set.setPicture(2, noise);
  // These two checks guard the setup: the first photo must fit below the limit and the second must
  // not, so that the save fails at slot 2 and not already at slot 1.
  ASSERT_LT(encodeJpeg(solid(16, 16, Qt::red)).size(), 4096);
  ASSERT_GT(encodeJpeg(noise).size(), 4096);

  const Result r = withFileSizeLimit(4096, [&] { return savePhotoFiles(set, data(), 1); });

  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("1-2.jpg")) << r.error.toStdString();
  // Nothing stays set aside after the failure, so there is nothing to tell the user about.
  EXPECT_TRUE(r.note.isEmpty());
  EXPECT_EQ(photoNames(), QStringList({"1-1.jpg", "1-2.jpg"}));
  EXPECT_TRUE(readFile(photo("1-1.jpg")).endsWith("HOLIDAY"));
  EXPECT_TRUE(readFile(photo("1-2.jpg")).endsWith("PARTY"));
  // Slot 1's own picture fits the limit, but the save as a whole failed, so the slot must stay
  // changed or the next save would skip it.
  EXPECT_TRUE(set.slot(1).isChanged());
}

TEST_F(PhotoFilesTest, SlotsLoadedFromRowsAreWrittenAsJpegFiles) {
  PhotoSet set;
  set.setStored(1, encodePng(solid(40, 30, Qt::red)));
  set.setStored(2, brokenPng());  // never drawn: found broken by this save
  // The asset number is the same but the storage is not. The slots therefore count as unchanged
  // yet still have to be written, as the files do not hold them.
  set.setSource(Storage::Rows, 42);
  ASSERT_TRUE(savePhotoFiles(set, data(), 42));
  const QByteArray written = readFile(photo("42-1.jpg"));
  EXPECT_TRUE(looksLikeJpeg(written));
  EXPECT_TRUE(looksLike(decodePicture(written), Qt::red));
  EXPECT_EQ(readFile(photo("42-2.jpg")), brokenPng());  // kept as it was, like any undecodable photo
}

TEST_F(PhotoFilesTest, FailuresAreReportedAndLeaveTheSetToBeSavedAgain) {
  struct Case {
    const char* name;
    const char* blocker;  // a file or folder below the data folder that stands in the way
    bool asFile;
  };
  // A plain file named "photos" stops the folder from being created. A folder with something
  // inside it can be neither replaced by a file nor removed like one, which makes the write to
  // slot 2 or the removal for slot 3 fail.
  const Case cases[] = {
      {"photos folder cannot be created", "photos", true},
      {"photo file cannot be written", "photos/42-2.jpg/inner", false},
      {"photo file cannot be removed", "photos/42-3.jpg/inner", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own data folder, named after the case, so one blocker cannot affect the
    // next.
    const QString folder = temp.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.asFile)
      ASSERT_TRUE(writeFile(QDir(folder).filePath(c.blocker), "x"));
    else
      ASSERT_TRUE(QDir(folder).mkpath(c.blocker));
    // Loaded from these files: what stands at the asset's own names is the save's to replace.
    PhotoSet set;
    if (!c.asFile) {
      ASSERT_TRUE(loadPhotoFiles(set, folder, 42));
      set.clearSlot(3);
    }
    set.setPicture(2, solid(20, 20, Qt::red));
    const Result r = savePhotoFiles(set, folder, 42);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // In the third case nothing blocks slot 2 itself, yet it must still count as changed because
    // the save failed at slot 3.
    EXPECT_TRUE(set.slot(2).isChanged());
    // A failed save leaves the source as it was: asset 42's files where the set was loaded from
    // them, and not those files in the first case, where nothing was loaded.
    EXPECT_EQ(set.isSource(Storage::Files, 42), !c.asFile);
  }
}

TEST_F(PhotoFilesTest, ReadOnlyPhotosFolderFailsTheSaveAndKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  plant("42-1.jpg", markedJpeg(Qt::red));
  PhotoSet set;
  ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
  set.setPicture(1, solid(10, 10, Qt::blue));
  // Without the write permission the folder can still be listed and its files read, but no entry
  // can be created, renamed or removed in it.
  ASSERT_TRUE(QFile::setPermissions(photo(""), QFile::ReadOwner | QFile::ExeOwner));
  const Result r = savePhotoFiles(set, data(), 42);
  // Given back before the checks, so that the temporary folder can be deleted however they turn
  // out.
  QFile::setPermissions(photo(""), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("42-1.jpg"));
  EXPECT_TRUE(readFile(photo("42-1.jpg")).endsWith("UNTOUCHED"));
  EXPECT_TRUE(set.slot(1).isChanged());
}

// A file-size limit stands in for a full disk: the write fails part-way. The old photo
// stays whole, nothing half written is left, and the reason is the system's own.
TEST_F(PhotoFilesTest, FullDiskKeepsTheOldPhotoAndSaysWhy) {
  const QByteArray old = markedJpeg(Qt::red, "UNTOUCHED", 16, 16);
  // With the small JPEG the failure may show only when the buffer is flushed, with the large one
  // already during the writing. Both have to be noticed before the old photo is replaced.
  for (const int newSide : {40, 1200}) {  // a JPEG smaller than the write buffer, and one larger
    SCOPED_TRACE(newSide);
    plant("42-1.jpg", old);
    PhotoSet set;
    ASSERT_TRUE(loadPhotoFiles(set, data(), 42));
    const QImage noise = noisePicture(newSide);
    set.setPicture(1, noise);
    // Makes sure the new photo really exceeds the limit; otherwise the save would succeed and the
    // test would prove nothing.
    ASSERT_GT(encodeJpeg(noise).size(), 1024);

    const Result r = withFileSizeLimit(1024, [&] { return savePhotoFiles(set, data(), 42); });

    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("42-1.jpg")) << r.error.toStdString();
    // EFBIG is the error a write past the file-size limit gives, so its text in the message shows
    // that the system's reason was passed on.
    EXPECT_TRUE(r.error.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << r.error.toStdString();
    EXPECT_EQ(readFile(photo("42-1.jpg")), old);
    EXPECT_EQ(photoNames(), QStringList{"42-1.jpg"});  // no temporary file left behind
    EXPECT_TRUE(set.slot(1).isChanged());  // the next save writes it again
  }
}

TEST_F(PhotoFilesTest, AssetDeleteRemovesItsFilesOnly) {
  plant("42-1.jpg", "a");
  plant("42-17.jpg", "b");
  // Asset 421 begins with the same digits as 42, so a delete that matched names by "42" without
  // the dash would take this file too.
  plant("421-1.jpg", "c");
  ASSERT_TRUE(removePhotoFiles(data(), 42));
  EXPECT_EQ(photoNames(), QStringList{"421-1.jpg"});
  // A folder that is not empty cannot be removed as a file, so the delete has to report failure
  // rather than pass over it.
  QDir(data()).mkpath("photos/42-2.jpg/inner");
  EXPECT_FALSE(removePhotoFiles(data(), 42).ok);
  EXPECT_FALSE(removePhotoFiles("", 42).ok);
}

TEST_F(PhotoFilesTest, NothingIsWrittenWithoutDataFolderOrStoredAsset) {
  PhotoSet set;
  set.setPicture(1, solid(10, 10, Qt::red));
  EXPECT_EQ(savePhotoFiles(set, "", 42).error, kNoDataFolderMessage);
  EXPECT_EQ(savePhotoFiles(set, data(), -1).error, kNoStoredAssetMessage);
  // Both refusals must come before any work on the disk: not even the empty photos folder may be
  // created.
  EXPECT_FALSE(QFileInfo::exists(photo("")));
  EXPECT_FALSE(loadPhotoFiles(set, "", 42).ok);
}

}  // namespace
