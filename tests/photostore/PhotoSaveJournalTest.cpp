// The files a save of photos not yet the asset's own sets aside: the undo of a failed save,
// and what the next start does with the journal a killed save left.
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoSaveJournal.h"
#include "photostore/PhotoTestSupport.h"
#include "support/SyscallKill.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

using namespace photostore;
using namespace phototest;

namespace {

class PhotoSaveJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    db = photoDatabase(temp.path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE tblAssets (iAssetID INTEGER PRIMARY KEY, cAsset TEXT)"));
    ASSERT_TRUE(QDir(temp.path()).mkpath("photos"));
  }

  QString data() const { return temp.path(); }
  QString photo(const QString& name) const { return temp.filePath(QStringLiteral("photos/") + name); }
  QStringList photoNames() const {
    return QDir(temp.filePath("photos")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  void plant(const QString& name, const QByteArray& bytes) { ASSERT_TRUE(writeFile(photo(name), bytes)); }

  // A save of asset 42's photos that set aside the user's files at 42-1.jpg and 42-5.jpg,
  // wrote 42-1.jpg and 42-2.jpg, and was not settled: what a kill before the commit leaves.
  PhotoFilesWritten cutShortSave(const QByteArray& userOne = "USER ONE") {
    plant("42-1.jpg", userOne);
    plant("42-5.jpg", "USER FIVE");
    PhotoSet set;
    set.setPicture(1, solid(20, 20, Qt::red));
    set.setPicture(2, solid(20, 20, Qt::green));
    PhotoFilesWritten done;
    const Result r = savePhotoFiles(set, data(), 42, &done);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(done.journal));
    return done;
  }

  QTemporaryDir temp;
  std::unique_ptr<platform::Database> db;
};

// A failed save's undo puts each set-aside file back; one whose name was taken meanwhile
// cannot go back, and the note names where it is kept, and only it.
TEST_F(PhotoSaveJournalTest, UndoNamesTheSetAsideFileItCouldNotPutBack) {
  PhotoFilesWritten done = cutShortSave();
  plant("42-5.jpg", "SOMEONE ELSE'S");
  const QString note = takeBackPhotoFiles(done);

  EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
  EXPECT_EQ(readFile(photo("42-5.jpg")), "SOMEONE ELSE'S");
  EXPECT_EQ(readFile(photo("42-5-set-aside.jpg")), "USER FIVE");
  EXPECT_TRUE(note.contains(photo("42-5-set-aside.jpg"))) << note.toStdString();
  EXPECT_FALSE(note.contains("42-1")) << note.toStdString();
  EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5-set-aside.jpg", "42-5.jpg"}));
}

// The next start settles a save that never committed: its photos go, the user's files come
// back; what is no longer the file the journal names is left alone, and a file that cannot go
// back is named. A save that committed stands, and the files it kept aside are named.
TEST_F(PhotoSaveJournalTest, TheNextStartTakesBackOnlyWhatTheJournalProvesIsTheSaves) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    QMap<QString, QByteArray> expected;  // every file left; "PHOTO" for the save's own
    QStringList named;                   // set-aside files the note names
  };
  const QList<Case> cases = {
      {"never committed", [] {}, {{"42-1.jpg", "USER ONE"}, {"42-5.jpg", "USER FIVE"}}, {}},
      {"the save committed",
       [this] { ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42, 'copy')")); },
       {{"42-1.jpg", "PHOTO"},
        {"42-2.jpg", "PHOTO"},
        {"42-1-set-aside.jpg", "USER ONE"},
        {"42-5-set-aside.jpg", "USER FIVE"}},
       {"42-1-set-aside.jpg", "42-5-set-aside.jpg"}},
      {"a photo replaced by the user's own bytes",
       [this] {
         ASSERT_TRUE(QFile::remove(photo("42-2.jpg")));
         plant("42-2.jpg", "USER TWO");
       },
       {{"42-1.jpg", "USER ONE"}, {"42-2.jpg", "USER TWO"}, {"42-5.jpg", "USER FIVE"}},
       {}},
      {"a set-aside file replaced by another",
       [this] {
         ASSERT_TRUE(QFile::remove(photo("42-5-set-aside.jpg")));
         plant("42-5-set-aside.jpg", "ANOTHER FILE");
       },
       {{"42-1.jpg", "USER ONE"}, {"42-5-set-aside.jpg", "ANOTHER FILE"}},
       {}},
      {"a name taken meanwhile",
       [this] { plant("42-5.jpg", "SOMEONE ELSE'S"); },
       {{"42-1.jpg", "USER ONE"}, {"42-5.jpg", "SOMEONE ELSE'S"}, {"42-5-set-aside.jpg", "USER FIVE"}},
       {"42-5-set-aside.jpg"}},
      {"a hard link to the save's photo",
       [this] { ASSERT_EQ(::link(QFile::encodeName(photo("42-2.jpg")), QFile::encodeName(photo("kept.jpg"))), 0); },
       {{"42-1.jpg", "USER ONE"}, {"42-2.jpg", "PHOTO"}, {"42-5.jpg", "USER FIVE"}, {"kept.jpg", "PHOTO"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(photo("")).removeRecursively());
    ASSERT_TRUE(QDir(data()).mkpath("photos"));
    ASSERT_TRUE(db->execute("DELETE FROM tblAssets"));
    cutShortSave();
    c.meanwhile();
    const QString note = settleCutShortPhotoSaves(data(), *db);

    QStringList names;
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      names << it.key();
      if (it.value() == "PHOTO")
        EXPECT_FALSE(decodePicture(readFile(photo(it.key()))).isNull()) << it.key().toStdString();
      else
        EXPECT_EQ(readFile(photo(it.key())), it.value()) << it.key().toStdString();
    }
    names.sort();
    EXPECT_EQ(photoNames(), names);  // the journal is gone too
    for (const QString& name : c.named) EXPECT_TRUE(note.contains(photo(name))) << note.toStdString();
    EXPECT_EQ(note.count("set-aside"), c.named.size()) << note.toStdString();
  }
}

// A start killed while it settles leaves what the next start finishes: whatever the moment,
// the user's files end under their own names and nothing of the save is left.
TEST_F(PhotoSaveJournalTest, AStartKilledWhileSettlingIsFinishedByTheNext) {
  const std::string folder = QFile::encodeName(QFileInfo(data()).canonicalFilePath()).toStdString();
  const QByteArray userOne = encodeJpeg(solid(20, 20, Qt::red));
  int killPoints = 0;
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(QDir(photo("")).removeRecursively());
    ASSERT_TRUE(QDir(data()).mkpath("photos"));
    // The user's file holds the very bytes the save wrote over its name (a copy of the same
    // photo): only the journal's identity tells the two apart once it is back.
    cutShortSave(userOne);
    const bool killed = testchild::killedAtChange(
        k,
        [&] {
          testchild::startCounting();
          settleCutShortPhotoSaves(data(), *db);
          return 0;
        },
        folder);
    if (!killed) break;
    ++killPoints;
    EXPECT_TRUE(settleCutShortPhotoSaves(data(), *db).isEmpty());
    EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5.jpg"}));
    EXPECT_EQ(readFile(photo("42-1.jpg")), userOne);
    EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");
    if (HasFailure()) return;
  }
  EXPECT_GE(killPoints, 4);  // the photos' removal, both renames, the journal's removal
}

// A save finds the journal of an earlier one it could not settle: it writes nothing rather
// than lose that record.
TEST_F(PhotoSaveJournalTest, AnUnsettledJournalStopsTheNextSaveOfThatAsset) {
  cutShortSave();
  PhotoSet set;
  set.setPicture(1, solid(20, 20, Qt::blue));
  const Result r = savePhotoFiles(set, data(), 42);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(".stowbook-photo-save-42")) << r.error.toStdString();
  EXPECT_EQ(readFile(photo("42-1-set-aside.jpg")), "USER ONE");
}

// The journal names only this asset's photo and set-aside names, in the shape it writes.
TEST(PhotoSaveJournalBytes, OnlyTheProgramsOwnJournalIsRead) {
  PhotoSaveJournal j;
  j.assetId = 7;
  j.folder = {1, 2, -1, 0};
  j.asides << PhotoSaveJournal::Aside{"7-1.jpg", "7-1-set-aside-2.jpg", {3, 4, 5, 6}};
  j.written << PhotoSaveJournal::Written{"7-1.jpg", 10, QByteArray(32, 'x')};
  const QByteArray bytes = j.toBytes();
  const std::optional<PhotoSaveJournal> back = PhotoSaveJournal::fromBytes(bytes, 7);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->asides.size(), 1);
  EXPECT_EQ(back->asides[0].identity, (FileIdentity{3, 4, 5, 6}));
  EXPECT_EQ(back->written[0].sha256, QByteArray(32, 'x'));

  QByteArray otherAsset = bytes;
  otherAsset.replace("asset\t7", "asset\t8");
  QByteArray otherName = bytes;
  otherName.replace("7-1-set-aside-2.jpg", "../letter.txt");
  QByteArray otherFile = bytes;
  otherFile.replace("written\t7-1.jpg", "written\t7-1.png");
  for (const QByteArray& notOurs : {bytes.chopped(4), "my own notes\n" + bytes, otherAsset, otherName, otherFile,
                                    QByteArray("Stowbook photo save journal 1\nend\n")})
    EXPECT_FALSE(PhotoSaveJournal::fromBytes(notOurs, 7)) << notOurs.toStdString();
  EXPECT_FALSE(PhotoSaveJournal::fromBytes(bytes, 8));
}

}  // namespace
