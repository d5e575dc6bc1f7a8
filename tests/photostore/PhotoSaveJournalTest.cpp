// The files a save of photos not yet the asset's own sets aside: the undo of a failed save,
// and what the next start does with the journal a killed save left.
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoSaveJournal.h"
#include "photostore/PhotoTestSupport.h"
#include "platform/FileLocks.h"
#include "platform/SafeWrite.h"
#include "support/FatDriveRules.h"
#include "support/Immutable.h"
#include "support/KilledMove.h"
#include "support/NoAttributesFileSystem.h"
#include "support/OtherFileSystem.h"
#include "support/SyscallKill.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace photostore;
using namespace phototest;

namespace {

// Every entry of a folder with its bytes (a link: where it points), hidden ones too.
QMap<QString, QByteArray> snapshot(const QString& folder) {
  QMap<QString, QByteArray> all;
  const QDir dir(folder);
  for (const QFileInfo& f : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    all.insert(f.fileName(), f.isSymLink() ? "-> " + QFile::encodeName(f.symLinkTarget()) : readFile(f.filePath()));
  return all;
}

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
  QString journal() const { return photo(".stowbook-photo-save-42"); }
  QStringList photoNames() const {
    return QDir(temp.filePath("photos")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  void plant(const QString& name, const QByteArray& bytes) { ASSERT_TRUE(writeFile(photo(name), bytes)); }
  void freshPhotos() {
    ASSERT_TRUE(QDir(photo("")).removeRecursively());
    ASSERT_TRUE(QDir(data()).mkpath("photos"));
    ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS tblAssets"));
    ASSERT_TRUE(db->execute("CREATE TABLE tblAssets (iAssetID INTEGER PRIMARY KEY, cAsset TEXT)"));
  }

  // A save of asset 42's photos that set aside the user's files at 42-1.jpg and 42-5.jpg and
  // wrote 42-1.jpg and 42-2.jpg, held as the save holds it until its rows are settled.
  PhotoFilesWritten heldSave(const QByteArray& userOne = "USER ONE") {
    plant("42-1.jpg", userOne);
    plant("42-5.jpg", "USER FIVE");
    PhotoSet set;
    set.setPicture(1, solid(20, 20, Qt::red));
    set.setPicture(2, solid(20, 20, Qt::green));
    PhotoFilesWritten done;
    const Result r = savePhotoFiles(set, data(), 42, &done);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(done.journal.path(), journal());
    EXPECT_TRUE(QFileInfo::exists(journal()));
    return done;
  }
  // The same save, killed before its commit: the journal stays and no run holds it.
  void cutShortSave(const QByteArray& userOne = "USER ONE") { heldSave(userOne).journal.letGo(); }
  // In a child the test kills or stops at a change: a save of red and green into asset 42's
  // slots 1 and 2, its changes counted from here; 0 when it went through. finish: its rows
  // committed and its note shown too.
  int countedSaveOfRedAndGreen(bool finish = false) {
    PhotoSet set;
    set.setPicture(1, solid(20, 20, Qt::red));
    set.setPicture(2, solid(20, 20, Qt::green));
    PhotoFilesWritten done;
    testchild::startCounting();
    const Result r = savePhotoFiles(set, data(), 42, &done);
    if (finish) finishPhotoFiles(done);
    return r.ok ? 0 : 1;
  }

  // As the start settles (a save's settle names no journal it leaves).
  QString settle(SettleAt at = SettleAt::Start) {
    notes.clear();
    return settleCutShortPhotoSaves(
        data(), *db, [this](const QString& note) { notes << note; }, at);
  }
  // A new asset's save taking id 42 again, with a photo in slot 1.
  Result saveAgain(PhotoFilesWritten* done) {
    PhotoSet set;
    set.setPicture(1, solid(20, 20, Qt::blue));
    return savePhotoFiles(set, data(), 42, done);
  }

  QTemporaryDir temp;
  std::unique_ptr<platform::Database> db;
  QStringList notes;
};

// A failed save's undo puts each set-aside file back; one whose name was taken meanwhile
// cannot go back, and the note names where it is kept, and only it. The journal stays until
// the caller has shown that note.
TEST_F(PhotoSaveJournalTest, UndoNamesTheSetAsideFileItCouldNotPutBack) {
  PhotoFilesWritten done = heldSave();
  plant("42-5.jpg", "SOMEONE ELSE'S");
  const QString note = takeBackPhotoFiles(done);

  EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
  EXPECT_EQ(readFile(photo("42-5.jpg")), "SOMEONE ELSE'S");
  EXPECT_EQ(readFile(photo("42-5-set-aside.jpg")), "USER FIVE");
  EXPECT_TRUE(note.contains(photo("42-5-set-aside.jpg"))) << note.toStdString();
  EXPECT_FALSE(note.contains("42-1")) << note.toStdString();
  // A kill while the note is open leaves the journal to name the file again.
  EXPECT_TRUE(QFileInfo::exists(journal()));
  finishPhotoFiles(done);
  EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5-set-aside.jpg", "42-5.jpg"}));
}

// A failed save whose photo cannot be removed keeps its journal for the next start, which
// removes the photo once it can; a settle that cannot remove it keeps the journal too.
TEST_F(PhotoSaveJournalTest, APhotoThatWillNotGoKeepsTheJournal) {
  const auto setImmutable = [this](bool on) { return testsupport::setImmutable(photo("42-2.jpg"), on); };
  PhotoFilesWritten done = heldSave();
  if (!setImmutable(true)) {
    done.journal.letGo();
    GTEST_SKIP() << "the file system of " << data().toStdString() << " takes no immutable flag (FS_IOC_SETFLAGS)";
  }
  takeBackPhotoFiles(done);
  finishPhotoFiles(done);
  EXPECT_TRUE(QFileInfo::exists(journal()));
  EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
  EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");

  settle();  // still held by the flag: the start says so
  EXPECT_TRUE(QFileInfo::exists(journal()));
  EXPECT_TRUE(QFileInfo::exists(photo("42-2.jpg")));
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes[0].contains(journal()) && notes[0].contains(photo("42-2.jpg"))) << notes[0].toStdString();
  ASSERT_TRUE(setImmutable(false));
  settle();
  EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5.jpg"}));
  EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
}

// The next start settles a save that never committed: its photos go, the user's files come
// back; what the journal cannot prove by its content is left alone, and every file still
// under a set-aside name is named, with why. A save that committed stands.
TEST_F(PhotoSaveJournalTest, TheNextStartTakesBackOnlyWhatTheJournalProvesIsTheSaves) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    QMap<QString, QByteArray> expected;  // every file left; "PHOTO" for the save's own
    QStringList named;                   // set-aside files the note names
  };
  const auto replaceWith = [this](const QString& name, const QByteArray& bytes) {
    ASSERT_TRUE(QFile::remove(photo(name)));
    plant(name, bytes);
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
      {"the save committed, a set-aside file changed since",
       [&] {
         ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42, 'copy')"));
         replaceWith("42-1-set-aside.jpg", "USER 0NE");
       },
       {{"42-1.jpg", "PHOTO"},
        {"42-2.jpg", "PHOTO"},
        {"42-1-set-aside.jpg", "USER 0NE"},
        {"42-5-set-aside.jpg", "USER FIVE"}},
       {"42-1-set-aside.jpg", "42-5-set-aside.jpg"}},
      // What a FAT drive does: a rename gives the set-aside file a new time, a remount a new
      // inode (here a copy). Its bytes prove it.
      {"set-aside files with a new time and inode",
       [&] {
         replaceWith("42-1-set-aside.jpg", "USER ONE");
         const struct timespec later[2] = {{1000000, 0}, {1000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(photo("42-5-set-aside.jpg")).constData(), later, 0), 0);
       },
       {{"42-1.jpg", "USER ONE"}, {"42-5.jpg", "USER FIVE"}},
       {}},
      {"a photo replaced by the user's own bytes",
       [&] { replaceWith("42-2.jpg", "USER TWO"); },
       {{"42-1.jpg", "USER ONE"}, {"42-2.jpg", "USER TWO"}, {"42-5.jpg", "USER FIVE"}},
       {}},
      {"a photo replaced by other bytes of the same size",
       [&] {
         QByteArray other = readFile(photo("42-2.jpg"));
         other[other.size() / 2] = static_cast<char>(other[other.size() / 2] ^ 0x55);
         replaceWith("42-2.jpg", other);
       },
       {{"42-1.jpg", "USER ONE"}, {"42-2.jpg", "OTHER"}, {"42-5.jpg", "USER FIVE"}},
       {}},
      {"the save's photo owned by another user",
       [this] { ASSERT_EQ(::chown(QFile::encodeName(photo("42-2.jpg")).constData(), 65534, 65534), 0); },
       {{"42-1.jpg", "USER ONE"}, {"42-2.jpg", "PHOTO"}, {"42-5.jpg", "USER FIVE"}},
       {}},
      {"a set-aside file changed since, same size",
       [&] { replaceWith("42-5-set-aside.jpg", "USER F1VE"); },
       {{"42-1.jpg", "USER ONE"}, {"42-5-set-aside.jpg", "USER F1VE"}},
       {"42-5-set-aside.jpg"}},
      {"a name taken meanwhile",
       [this] { plant("42-5.jpg", "SOMEONE ELSE'S"); },
       {{"42-1.jpg", "USER ONE"}, {"42-5.jpg", "SOMEONE ELSE'S"}, {"42-5-set-aside.jpg", "USER FIVE"}},
       {"42-5-set-aside.jpg"}},
      // Removing one name of a file that has others loses none of its bytes.
      {"a hard link to the save's photo",
       [this] { ASSERT_EQ(::link(QFile::encodeName(photo("42-2.jpg")), QFile::encodeName(photo("kept.jpg"))), 0); },
       {{"42-1.jpg", "USER ONE"}, {"42-5.jpg", "USER FIVE"}, {"kept.jpg", "PHOTO"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshPhotos();
    cutShortSave();
    c.meanwhile();
    const QByteArray saved2 = readFile(photo("42-2.jpg"));
    const QString note = settle();

    QStringList names;
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      names << it.key();
      if (it.value() == "PHOTO")
        EXPECT_FALSE(decodePicture(readFile(photo(it.key()))).isNull()) << it.key().toStdString();
      else if (it.value() == "OTHER")
        EXPECT_EQ(readFile(photo(it.key())), saved2);
      else
        EXPECT_EQ(readFile(photo(it.key())), it.value()) << it.key().toStdString();
    }
    names.sort();
    EXPECT_EQ(photoNames(), names);  // the journal is gone too
    for (const QString& name : c.named) EXPECT_TRUE(note.contains(photo(name))) << note.toStdString();
    EXPECT_EQ(note.count("set-aside"), c.named.size()) << note.toStdString();
    EXPECT_EQ(notes, note.isEmpty() ? QStringList() : QStringList{note});
  }
}

// A journal brought into another data folder (a restore, a copy by hand) acts only on files
// there that it proves its save's: with the files it was written beside it settles as it
// would have there; beside other files it touches none, and names what is under its
// set-aside names.
TEST_F(PhotoSaveJournalTest, AJournalFromAnotherFolderActsOnlyOnWhatItProves) {
  cutShortSave();
  const QMap<QString, QByteArray> left = snapshot(photo(""));
  QTemporaryDir copied, other;
  ASSERT_TRUE(copied.isValid() && other.isValid());
  for (QTemporaryDir* d : {&copied, &other}) ASSERT_TRUE(QDir(d->path()).mkpath("photos"));
  for (auto it = left.begin(); it != left.end(); ++it)
    ASSERT_TRUE(writeFile(copied.filePath("photos/" + it.key()), it.value()));
  // Beside other files: the user's own at the photo names and the set-aside names, one of them
  // the size of the save's photo.
  const QMap<QString, QByteArray> strangers = {{".stowbook-photo-save-42", left.value(".stowbook-photo-save-42")},
                                               {"42-1.jpg", "ANOTHER ONE"},
                                               {"42-2.jpg", QByteArray(left.value("42-2.jpg").size(), 'x')},
                                               {"42-5-set-aside.jpg", "ANOTHER FIVE"}};
  for (auto it = strangers.begin(); it != strangers.end(); ++it)
    ASSERT_TRUE(writeFile(other.filePath("photos/" + it.key()), it.value()));

  for (const QString& folder : {copied.path(), other.path()}) {
    SCOPED_TRACE(folder.toStdString());
    notes.clear();
    settleCutShortPhotoSaves(folder, *db, [this](const QString& note) { notes << note; });
    QMap<QString, QByteArray> expected = {{"42-1.jpg", "USER ONE"}, {"42-5.jpg", "USER FIVE"}};
    if (folder == other.path()) {
      expected = strangers;
      expected.remove(".stowbook-photo-save-42");
      ASSERT_EQ(notes.size(), 1);
      EXPECT_TRUE(notes[0].contains(other.filePath("photos/42-5-set-aside.jpg"))) << notes[0].toStdString();
      EXPECT_EQ(notes[0].count("set-aside"), 1) << notes[0].toStdString();
    } else {
      EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
    }
    EXPECT_EQ(snapshot(QDir(folder).filePath("photos")), expected);
  }
  EXPECT_EQ(snapshot(photo("")), left);  // the folder the journal was written in is its own
}

// A journal an earlier version wrote knows its set-aside files by inode and time alone: its
// photos, proven by their bytes, go, and the set-aside files are named rather than moved.
TEST_F(PhotoSaveJournalTest, AnEarlierVersionsJournalNamesWhatItCannotProve) {
  cutShortSave();
  const QByteArray photo1 = readFile(photo("42-1.jpg"));
  const QByteArray sha = QCryptographicHash::hash(photo1, QCryptographicHash::Sha256).toHex();
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(photo("42-1-set-aside.jpg")).constData(), &st), 0);
  const QByteArray earlier = "Stowbook photo save journal 1\nasset\t42\nfolder\t1\t2\naside\t42-1.jpg\t42-1-set-aside.jpg\t" +
                             QByteArray::number(st.st_dev) + '\t' + QByteArray::number(st.st_ino) + '\t' +
                             QByteArray::number(st.st_size) + "\t0\nwritten\t42-1.jpg\t" +
                             QByteArray::number(photo1.size()) + '\t' + sha + "\nend\n";
  ASSERT_TRUE(QFile::remove(journal()));
  plant(".stowbook-photo-save-42", earlier);

  settle();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes[0].contains(photo("42-1-set-aside.jpg"))) << notes[0].toStdString();
  EXPECT_EQ(photoNames(), QStringList({"42-1-set-aside.jpg", "42-2.jpg", "42-5-set-aside.jpg"}));
  EXPECT_EQ(readFile(photo("42-1-set-aside.jpg")), "USER ONE");
}

// While tblAssets cannot be read (missing, or locked by another connection) nothing can tell
// whether the save committed: journal, photos and set-aside files stay as they are, and the
// next settle finishes.
TEST_F(PhotoSaveJournalTest, AnUnreadableAssetTableLeavesEverythingForTheNextSettle) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "missing");
    freshPhotos();
    cutShortSave();
    const QMap<QString, QByteArray> before = snapshot(photo(""));
    std::unique_ptr<platform::Database> other;
    if (locked) {
      other = std::make_unique<platform::Database>(QDir(data()).filePath("stowbook.sqlite"));
      ASSERT_TRUE(other->open());
      ASSERT_TRUE(other->execute("BEGIN EXCLUSIVE"));
      ASSERT_TRUE(other->execute("INSERT INTO tblAssets VALUES (1, 'other')"));
    } else {
      ASSERT_TRUE(db->execute("DROP TABLE tblAssets"));
    }
    // A save's settle leaves the journal in silence; the start names it, and the user's files
    // kept aside beside it.
    settle(locked ? SettleAt::Save : SettleAt::Start);
    EXPECT_EQ(snapshot(photo("")), before);
    if (locked) {
      EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
    } else {
      ASSERT_EQ(notes.size(), 1);
      for (const char* name : {".stowbook-photo-save-42", "42-1-set-aside.jpg", "42-5-set-aside.jpg"})
        EXPECT_TRUE(notes[0].contains(photo(name))) << notes[0].toStdString();
    }
    if (locked)
      ASSERT_TRUE(other->execute("ROLLBACK"));
    else
      ASSERT_TRUE(db->execute("CREATE TABLE tblAssets (iAssetID INTEGER PRIMARY KEY, cAsset TEXT)"));
    other.reset();
    settle();
    EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5.jpg"}));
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
    freshPhotos();
    // The user's file holds the very bytes the save wrote over its name (a copy of the same
    // photo): once it is back, nothing may take it for the save's.
    cutShortSave(userOne);
    const bool killed = testchild::killedAtChange(
        k,
        [&] {
          testchild::startCounting();
          settle();
          return 0;
        },
        folder);
    if (!killed) break;
    ++killPoints;
    EXPECT_TRUE(settle().isEmpty());
    EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5.jpg"}));
    EXPECT_EQ(readFile(photo("42-1.jpg")), userOne);
    EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");
    if (HasFailure()) return;
  }
  EXPECT_GE(killPoints, 4);  // the photos' removal, both renames, the journal's removal
}

// The note is given before the journal goes: a start killed while the user reads it names
// the same files again at the next.
TEST_F(PhotoSaveJournalTest, AStartKilledWhileItsNoteIsOpenNamesTheFilesAgain) {
  cutShortSave();
  ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42, 'copy')"));
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    settleCutShortPhotoSaves(data(), *db, [](const QString&) { ::_exit(3); });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);  // ended in the note
  EXPECT_TRUE(QFileInfo::exists(journal()));
  const QString note = settle();
  EXPECT_TRUE(note.contains(photo("42-1-set-aside.jpg")) && note.contains(photo("42-5-set-aside.jpg")))
      << note.toStdString();
  EXPECT_FALSE(QFileInfo::exists(journal()));
}

// A save killed at any moment, then settled: the user's files are back under their names and
// nothing of the save is left, its writes' temporaries included (named from the start here,
// as where the system has no unnamed files).
TEST_F(PhotoSaveJournalTest, ASaveKilledAtAnyMomentLeavesNothingOnceSettled) {
  const std::string folder = QFile::encodeName(QFileInfo(data()).canonicalFilePath()).toStdString();
  const std::optional<bool> marks = testfs::takesUserAttributes(photo(""));
  ASSERT_TRUE(marks.has_value());
  if (!*marks) GTEST_SKIP() << "the file system takes no user attributes: no temporary can be proven";
  int killPoints = 0, leftTemporaries = 0;
  for (int k = 1; k < 200; ++k) {
    SCOPED_TRACE(k);
    freshPhotos();
    plant("42-1.jpg", "USER ONE");
    plant("42-5.jpg", "USER FIVE");
    const bool killed = testchild::killedAtChange(
        k,
        [&] {
          platform::setUnnamedTemporariesAllowed(false);
          return countedSaveOfRedAndGreen();  // killed before any commit
        },
        folder);
    if (!killed) break;
    ++killPoints;
    for (const QString& n : photoNames()) leftTemporaries += n.contains(".stowbook-partial-");
    settle();
    EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5.jpg"}));
    EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
    EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");
    EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
    if (HasFailure()) return;
  }
  EXPECT_GE(killPoints, 10);
  EXPECT_GT(leftTemporaries, 2);  // the journal's and the photos' were left at some kills
}

// A second run settles while a save is stopped at each of its moments: the save holds its
// journal, so the settle leaves everything as it is, and the save, let go on, ends as if alone.
TEST_F(PhotoSaveJournalTest, ASecondRunNeverSettlesASaveStillGoingOn) {
  const std::string folder = QFile::encodeName(QFileInfo(data()).canonicalFilePath()).toStdString();
  int stops = 0;
  for (int k = 1; k < 200; ++k) {
    SCOPED_TRACE(k);
    freshPhotos();
    plant("42-1.jpg", "USER ONE");
    plant("42-5.jpg", "USER FIVE");
    QMap<QString, QByteArray> atStop, afterSettle;
    int exitCode = -1;
    const bool stopped = testchild::stoppedAtChange(
        k,
        [&] {
          return countedSaveOfRedAndGreen(true);
        },
        folder,
        [&] {
          atStop = snapshot(photo(""));
          settle();
          afterSettle = snapshot(photo(""));
          return false;
        },
        &exitCode);
    if (!stopped) break;
    ++stops;
    EXPECT_EQ(afterSettle, atStop);
    EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(photoNames(), QStringList({"42-1-set-aside.jpg", "42-1.jpg", "42-2.jpg", "42-5-set-aside.jpg"}));
    EXPECT_EQ(readFile(photo("42-1-set-aside.jpg")), "USER ONE");
    EXPECT_EQ(readFile(photo("42-5-set-aside.jpg")), "USER FIVE");
    if (HasFailure()) return;
  }
  EXPECT_GE(stops, 8);  // the journal's write, both set-asides, both photos, the journal's removal
}

// A save writes its journal and locks it while it holds the photos folder locked, so that no
// settle sees the journal between the two: a settle meanwhile leaves every journal alone and
// takes it once the folder is free.
TEST_F(PhotoSaveJournalTest, ASettleWaitsForASaveWritingItsJournal) {
  cutShortSave();
  const QMap<QString, QByteArray> before = snapshot(photo(""));
  const int folder = ::open(QFile::encodeName(photo("")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const platform::LockEnd turn = platform::lockExclusive(folder, platform::LockWait::Yes);
  if (turn == platform::LockEnd::NotKept) {
    ::close(folder);
    GTEST_SKIP() << "the photos folder takes no lock on this drive: there is no turn to wait for";
  }
  ASSERT_EQ(turn, platform::LockEnd::Taken);
  settle();
  EXPECT_EQ(snapshot(photo("")), before);
  ::close(folder);
  settle();
  EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5.jpg"}));
}

// A save of photos another run is saving now is refused as that, and changes nothing.
TEST_F(PhotoSaveJournalTest, ASaveOfPhotosAnotherRunIsSavingSaysSo) {
  PhotoFilesWritten other = heldSave();
  const QMap<QString, QByteArray> before = snapshot(photo(""));
  const Result r = saveAgain(nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("another run of the program is saving")) << r.error.toStdString();
  EXPECT_FALSE(r.error.contains("cut short")) << r.error.toStdString();
  EXPECT_EQ(snapshot(photo("")), before);
  finishPhotoFiles(other);
}

// Whatever stands at a journal's name that the program cannot act on is named by the start
// with the user's files kept aside beside it, left as it is, and never stops a save: the next
// save of the asset keeps its own journal at a free name.
TEST_F(PhotoSaveJournalTest, AJournalTheProgramCannotActOnIsNamedAndStopsNoSave) {
  struct Case {
    const char* what;
    std::function<void()> make;
    QStringList aside;  // set-aside files beside it
  };
  const auto rewrite = [this](const std::function<QByteArray(QByteArray)>& change) {
    const QByteArray bytes = change(readFile(journal()));
    ASSERT_TRUE(QFile::remove(journal()));
    plant(".stowbook-photo-save-42", bytes);
  };
  const QStringList both = {"42-1-set-aside.jpg", "42-5-set-aside.jpg"};
  const QList<Case> cases = {
      {"the user's own file of that name", [this] { plant(".stowbook-photo-save-42", "my notes on asset 42\n"); }, {}},
      {"a link to a journal",
       [this] {
         cutShortSave();
         ASSERT_TRUE(QFile::rename(journal(), temp.filePath("moved-journal")));
         ASSERT_TRUE(QFile::link(temp.filePath("moved-journal"), journal()));
       },
       both},
      {"a journal cut off",
       [&] {
         cutShortSave();
         rewrite([](QByteArray b) { return b.chopped(4); });
       },
       both},
      {"a journal naming a file outside the photos folder",
       [&] {
         cutShortSave();
         rewrite([](QByteArray b) { return b.replace("\t42-5-set-aside.jpg\t", "\t../42-5-set-aside.jpg\t"); });
       },
       both},
      {"another user's journal",
       [this] {
         cutShortSave();
         ASSERT_EQ(::chown(QFile::encodeName(journal()).constData(), 65534, 65534), 0);
       },
       both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshPhotos();
    c.make();
    const QMap<QString, QByteArray> before = snapshot(photo(""));
    settle();
    EXPECT_EQ(snapshot(photo("")), before);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(journal())) << notes[0].toStdString();
    for (const QString& name : c.aside) EXPECT_TRUE(notes[0].contains(photo(name))) << notes[0].toStdString();
    EXPECT_EQ(notes[0].count("set-aside"), c.aside.size()) << notes[0].toStdString();
    settle(SettleAt::Save);
    EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();

    PhotoFilesWritten done;
    const Result r = saveAgain(&done);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(done.journal.path(), photo(".stowbook-photo-save-42-2"));
    ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42, 'new')"));
    finishPhotoFiles(done);
    EXPECT_TRUE(looksLike(decodePicture(readFile(photo("42-1.jpg"))), Qt::blue));
    const QMap<QString, QByteArray> after = snapshot(photo(""));
    EXPECT_EQ(after.value(".stowbook-photo-save-42"), before.value(".stowbook-photo-save-42"));
    EXPECT_FALSE(after.contains(".stowbook-photo-save-42-2"));
    for (const QString& name : c.aside) EXPECT_EQ(after.value(name), before.value(name)) << name.toStdString();
    if (HasFailure()) return;
  }
}

// A hard-link backup of the data folder taken after a kill (as backup tools make) gives the
// journal, the photos and the set-aside files a second name each: the start still puts the
// user's files back, the backup keeps every byte it held, and the backup settles as well when
// the user goes back to it.
TEST_F(PhotoSaveJournalTest, AHardLinkBackupTakesNothingFromWhatContentProves) {
  cutShortSave();
  const QMap<QString, QByteArray> left = snapshot(photo(""));
  QTemporaryDir backup(temp.filePath("backup-XXXXXX"));
  ASSERT_TRUE(backup.isValid() && QDir(backup.path()).mkpath("photos"));
  for (auto it = left.begin(); it != left.end(); ++it)
    ASSERT_EQ(::link(QFile::encodeName(photo(it.key())).constData(),
                     QFile::encodeName(backup.filePath("photos/" + it.key())).constData()),
              0);
  const QMap<QString, QByteArray> users = {{"42-1.jpg", "USER ONE"}, {"42-5.jpg", "USER FIVE"}};

  EXPECT_TRUE(settle().isEmpty());
  EXPECT_EQ(snapshot(photo("")), users);
  EXPECT_EQ(snapshot(backup.filePath("photos")), left);

  notes.clear();
  settleCutShortPhotoSaves(backup.path(), *db, [this](const QString& note) { notes << note; }, SettleAt::Start);
  EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
  EXPECT_EQ(snapshot(backup.filePath("photos")), users);
  EXPECT_EQ(snapshot(photo("")), users);

  PhotoFilesWritten done;
  EXPECT_TRUE(saveAgain(&done).ok);
  EXPECT_EQ(done.journal.path(), journal());
  finishPhotoFiles(done);
}

// With the asset's row there, the row may be older than the save (a save of a stored asset's
// photos killed half way): the note says what the journal shows of each photo name, never
// that the save went through.
TEST_F(PhotoSaveJournalTest, TheNoteOnAStoredAssetSaysOnlyWhatTheJournalShows) {
  for (const bool wroteSlotOne : {true, false}) {
    SCOPED_TRACE(wroteSlotOne ? "every photo written" : "killed before slot 1 was written");
    freshPhotos();
    cutShortSave();
    ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42, 'stored')"));
    if (!wroteSlotOne) {
      ASSERT_TRUE(QFile::remove(photo("42-1.jpg")));
    }
    const QString note = settle();
    EXPECT_FALSE(note.contains("went through")) << note.toStdString();
    const QStringList lines = note.split('\n');
    const auto lineOf = [&](const QString& name) {
      for (const QString& l : lines)
        if (l.startsWith(photo(name))) return l;
      return QString();
    };
    EXPECT_EQ(lineOf("42-1-set-aside.jpg").contains("42-1.jpg holds the photo its save wrote"), wroteSlotOne)
        << note.toStdString();
    EXPECT_EQ(lineOf("42-1-set-aside.jpg").contains("42-1.jpg does not hold the photo"), !wroteSlotOne)
        << note.toStdString();
    EXPECT_TRUE(lineOf("42-5-set-aside.jpg").contains("to leave 42-5.jpg without a photo")) << note.toStdString();
    EXPECT_EQ(photoNames().contains("42-1.jpg"), wroteSlotOne);  // the photos stand as they are
  }
}

// A save takes the photos folder's turn whole while its journal is written and not yet held:
// a settle meanwhile (another run's) waits and leaves the journal to the save.
TEST_F(PhotoSaveJournalTest, ASettleNeverTakesAJournalItsSaveHasNotLockedYet) {
  plant("42-1.jpg", "USER ONE");
  QMap<QString, QByteArray> atWritten, afterSettle;
  QString settled = "(not reached)";
  bool fired = false;
  setJournalHook([&](JournalStep step) {
    if (step != JournalStep::Written || std::exchange(fired, true)) return;
    atWritten = snapshot(photo(""));
    settled = settle();
    afterSettle = snapshot(photo(""));
  });
  PhotoFilesWritten done;
  const Result r = saveAgain(&done);
  setJournalHook({});
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(atWritten.contains(".stowbook-photo-save-42"));
  EXPECT_EQ(afterSettle, atWritten);
  EXPECT_TRUE(settled.isEmpty()) << settled.toStdString();
  EXPECT_EQ(done.journal.path(), journal());
  EXPECT_TRUE(QFileInfo::exists(journal()));
  EXPECT_EQ(readFile(photo("42-1-set-aside.jpg")), "USER ONE");
  takeBackPhotoFiles(done);
  finishPhotoFiles(done);
  EXPECT_EQ(photoNames(), QStringList({"42-1.jpg"}));
}

// A settle opens a journal its save still holds; the save ends (rows stored, note shown,
// journal removed) before the settle locks it: the settle takes nothing of a save that ended.
TEST_F(PhotoSaveJournalTest, AJournalGoneBetweenTheSettlesOpenAndItsLockIsLeftAlone) {
  PhotoFilesWritten done = heldSave();
  bool fired = false;
  setJournalHook([&](JournalStep step) {
    if (step != JournalStep::Opened || std::exchange(fired, true)) return;
    ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42, 'stored')"));
    finishPhotoFiles(done);
  });
  const QString note = settle();
  setJournalHook({});
  EXPECT_TRUE(note.isEmpty()) << note.toStdString();  // the save named its set-aside files itself
  EXPECT_EQ(photoNames(), QStringList({"42-1-set-aside.jpg", "42-1.jpg", "42-2.jpg", "42-5-set-aside.jpg"}));
}

// A settle given no one to tell the note to keeps every journal it would name files of: the
// next settle that can tell names them.
TEST_F(PhotoSaveJournalTest, ASettleWithNoOneToTellKeepsItsJournals) {
  cutShortSave();
  ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42, 'stored')"));
  const QMap<QString, QByteArray> before = snapshot(photo(""));
  EXPECT_FALSE(settleCutShortPhotoSaves(data(), *db, {}, SettleAt::Start).isEmpty());
  EXPECT_EQ(snapshot(photo("")), before);
  const QString note = settle();
  EXPECT_TRUE(note.contains(photo("42-1-set-aside.jpg")) && note.contains(photo("42-5-set-aside.jpg")))
      << note.toStdString();
  EXPECT_FALSE(QFileInfo::exists(journal()));
}

// A save of the asset's own photos keeps no journal; a kill as it writes one may leave the
// writer's marked temporary (a whole photo) beside it, which the next start removes, and only
// that: a file of the user's of the same look stays.
TEST_F(PhotoSaveJournalTest, TheNextStartRemovesThePhotoTemporariesAKilledSaveLeft) {
  const std::string folder = QFile::encodeName(QFileInfo(data()).canonicalFilePath()).toStdString();
  const std::optional<bool> marks = testfs::takesUserAttributes(photo(""));
  ASSERT_TRUE(marks.has_value());
  if (!*marks) GTEST_SKIP() << "the file system takes no user attributes: no temporary can be proven";
  const QString lookAlike = ".42-2.jpg.stowbook-partial-0123456789abcdef";
  const QByteArray before = encodeJpeg(solid(20, 20, Qt::red));
  int killPoints = 0, leftTemporaries = 0;
  for (const bool unnamed : {true, false}) {
    for (int k = 1; k < 100; ++k) {
      SCOPED_TRACE(testing::Message() << (unnamed ? "unnamed" : "named") << " temporaries, killed at change " << k);
      freshPhotos();
      plant("42-2.jpg", before);
      plant(lookAlike, "THE USER'S OWN");
      const bool killed = testchild::killedAtChange(
          k,
          [&] {
            platform::setUnnamedTemporariesAllowed(unnamed);
            PhotoSet set;
            loadPhotoFiles(set, data(), 42);
            set.setPicture(2, solid(20, 20, Qt::green));
            testchild::startCounting();
            return savePhotoFiles(set, data(), 42).ok ? 0 : 1;
          },
          folder);
      if (!killed) break;
      ++killPoints;
      for (const QString& n : photoNames()) leftTemporaries += n.contains(".stowbook-partial-") && n != lookAlike;
      settle();
      EXPECT_EQ(photoNames(), QStringList({lookAlike, "42-2.jpg"}));
      EXPECT_EQ(readFile(photo(lookAlike)), "THE USER'S OWN");
      const QImage now = decodePicture(readFile(photo("42-2.jpg")));
      EXPECT_TRUE(looksLike(now, Qt::red) || looksLike(now, Qt::green));
      EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(killPoints, 6);
  EXPECT_GT(leftTemporaries, 0);
}

// Where the drive cannot refuse a taken name, a file set aside within the photos folder goes by
// a marked copy; a kill leaves that copy beside the file it stood for. The next settle removes
// what its mark proves, and the user's own file of that shape stays.
TEST_F(PhotoSaveJournalTest, AKilledMovesCopyInThePhotosFolderGoesAtTheNextSettle) {
  const std::optional<bool> marks = testfs::takesUserAttributes(photo(""));
  ASSERT_TRUE(marks.has_value());
  if (!*marks) GTEST_SKIP() << "the file system takes no user attributes: no leftover can be proven";
  const QString lookAlike = ".stowbook-move-Ab3dE9";
  for (const platform::MoveStep step : {platform::MoveStep::CopyMarked, platform::MoveStep::Copied}) {
    SCOPED_TRACE(testing::Message() << "killed at step " << static_cast<int>(step));
    freshPhotos();
    plant("42-1.jpg", "USER ONE");
    plant(lookAlike, "THE USER'S OWN");
    ASSERT_TRUE(killedmove::moveKilledAt(photo("42-1.jpg"), photo("42-1-set-aside.jpg"), step, true, true));
    ASSERT_EQ(photoNames().size(), 3) << photoNames().join(", ").toStdString();
    settle();
    EXPECT_EQ(photoNames(), QStringList({lookAlike, "42-1.jpg"}));
    EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
    EXPECT_EQ(readFile(photo(lookAlike)), "THE USER'S OWN");
  }
}

// On a drive that keeps no marks and no links (exFAT; its rules imitated in the saving child),
// a save killed at any moment it changes the disk leaves, after the next start, no hidden file
// and no second copy of the user's pictures, and every byte of the user's: the journal names the
// temporaries the save is about to make, and the start removes those their content proves the
// save's. Killed after a set-aside copy is placed and before the original leaves its name, the
// picture is home and the copy goes.
TEST_F(PhotoSaveJournalTest, OnADriveWithoutMarksAKilledSaveLeavesNothingBehind) {
  const std::string folder = QFile::encodeName(QFileInfo(data()).canonicalFilePath()).toStdString();
  int killPoints = 0, leftHidden = 0, copiedHome = 0;
  for (int k = 1; k < 300; ++k) {
    SCOPED_TRACE(k);
    freshPhotos();
    plant("42-1.jpg", "USER ONE");
    plant("42-5.jpg", "USER FIVE");
    const bool killed = testchild::killedAtChange(
        k,
        [&] {
          testfs::followFatDriveRules();
          return countedSaveOfRedAndGreen();  // killed before any commit
        },
        folder);
    if (!killed) break;
    ++killPoints;
    for (const QString& n : photoNames())
      leftHidden += n.startsWith('.') && !n.startsWith(".stowbook-photo-save-");
    copiedHome += readFile(photo("42-1.jpg")) == "USER ONE" && readFile(photo("42-1-set-aside.jpg")) == "USER ONE";
    settle();
    EXPECT_EQ(photoNames(), QStringList({"42-1.jpg", "42-5.jpg"}));
    EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
    EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");
    EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
    if (HasFailure()) return;
  }
  EXPECT_GE(killPoints, 15);
  EXPECT_GT(leftHidden, 3);  // the journal's, the moves' and the photos' temporaries
  EXPECT_GT(copiedHome, 0);
}

// The temporaries a journal names go only when their content proves them the save's (nothing
// yet, or the bytes it recorded, kept elsewhere too); one that holds anything else stays and
// the start names it. A file of the same shape that the journal does not name is not touched.
TEST_F(PhotoSaveJournalTest, TheTemporariesAJournalNamesGoOnlyWhenTheirContentProvesThem) {
  cutShortSave();
  const std::optional<PhotoSaveJournal> j = PhotoSaveJournal::fromBytes(readFile(journal()), 42);
  ASSERT_TRUE(j && !j->nonce.isEmpty());
  const auto move = [&](int k) { return ".stowbook-move-" + QString::fromLatin1(j->moveLetters(k)); };
  const QString written = QFile::decodeName(platform::wholeFileTemporaryName("42-2.jpg", j->writeToken("42-2.jpg")));
  const QString half = QFile::decodeName(platform::wholeFileTemporaryName("42-1.jpg", j->writeToken("42-1.jpg")));
  plant(move(0), "");
  plant(move(1), "USER ONE");
  plant(move(2), "USER ON");
  plant(written, readFile(photo("42-2.jpg")));
  plant(half, readFile(photo("42-1.jpg")).left(10));
  plant(".stowbook-move-Ab3dE9", "USER ONE");
  const QString note = settle();
  const QStringList left = photoNames();
  EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
            QSet<QString>({half, move(2), ".stowbook-move-Ab3dE9", "42-1.jpg", "42-5.jpg"}))
      << left.join(", ").toStdString();
  EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
  EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");
  EXPECT_TRUE(note.contains(photo(half)) && note.contains(photo(move(2)))) << note.toStdString();
  EXPECT_FALSE(note.contains("Ab3dE9")) << note.toStdString();
}

// A save's end removes its journal only while the name holds what it wrote: where no lock
// holds, another run may have settled it and put something else there since.
TEST_F(PhotoSaveJournalTest, ASavesEndRemovesOnlyItsOwnJournal) {
  PhotoFilesWritten done = heldSave();
  ASSERT_TRUE(QFile::remove(journal()));
  plant(".stowbook-photo-save-42", "my own notes\n");
  finishPhotoFiles(done);
  EXPECT_EQ(readFile(journal()), "my own notes\n");
}

// A save whose asset's first journal name is held by something the settle cannot act on keeps
// its journal at "-2"; a kill while it writes that journal leaves its temporary, which the next
// start removes: by its mark, or where the drive keeps none, by its content.
TEST_F(PhotoSaveJournalTest, AKilledWriteOfANumberedJournalLeavesNoTemporary) {
  const std::string folder = QFile::encodeName(QFileInfo(data()).canonicalFilePath()).toStdString();
  const std::optional<bool> marks = testfs::takesUserAttributes(photo(""));
  ASSERT_TRUE(marks.has_value());
  int leftTemporaries = 0;
  for (const bool fat : {false, true}) {
    if (!fat && !*marks) continue;
    for (int k = 1; k < 100; ++k) {
      SCOPED_TRACE(testing::Message() << (fat ? "no marks" : "marks") << ", killed at change " << k);
      freshPhotos();
      plant(".stowbook-photo-save-42", "my own notes\n");
      plant("42-1.jpg", "USER ONE");
      const bool killed = testchild::killedAtChange(
          k,
          [&] {
            if (fat) testfs::followFatDriveRules();
            platform::setUnnamedTemporariesAllowed(false);
            PhotoFilesWritten done;
            testchild::startCounting();
            return saveAgain(&done).ok ? 0 : 1;
          },
          folder);
      if (!killed || QFileInfo::exists(journal() + "-2")) break;
      for (const QString& n : photoNames()) leftTemporaries += n.startsWith("..stowbook-photo-save-42-2.stowbook-partial-");
      settle();
      for (const QString& n : photoNames()) EXPECT_FALSE(n.contains(".stowbook-partial-")) << n.toStdString();
      EXPECT_EQ(readFile(photo(".stowbook-photo-save-42")), "my own notes\n");
      EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(leftTemporaries, 0);
}

// A set-aside file that changes while the settle's move by copy puts it back stays under its
// set-aside name, and the copy made of it at its own name stays too: the note names both.
TEST_F(PhotoSaveJournalTest, TheNoteNamesWhereAChangedSetAsideFileAndItsCopyStay) {
  cutShortSave();
  const platform::ScopedRenameCall crossing(testfs::crossingRename);
  bool changed = false;
  platform::setMoveHook([&](platform::MoveStep step) {
    if (step != platform::MoveStep::SourceAside || std::exchange(changed, true)) return;
    for (const QString& n : photoNames())
      if (platform::isMoveLeftover(QFile::encodeName(n))) {
        QFile f(photo(n));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write("CHANGED!"), 8);
      }
  });
  const QString note = settle();
  platform::setMoveHook({});
  ASSERT_TRUE(changed);
  EXPECT_EQ(readFile(photo("42-1-set-aside.jpg")), "CHANGED!");
  EXPECT_EQ(readFile(photo("42-1.jpg")), "USER ONE");
  EXPECT_EQ(readFile(photo("42-5.jpg")), "USER FIVE");
  const QString line = note.split('\n').filter(photo("42-1-set-aside.jpg")).value(0);
  EXPECT_TRUE(line.contains("the copy made of it stays at 42-1.jpg")) << note.toStdString();
}

// The journal names only this asset's photo and set-aside names, in the shape it writes or
// an earlier version wrote.
TEST(PhotoSaveJournalBytes, OnlyTheProgramsOwnJournalIsRead) {
  PhotoSaveJournal j;
  j.assetId = 7;
  j.asides << PhotoSaveJournal::Aside{"7-1.jpg", "7-1-set-aside-2.jpg", {Content::Kind::File, 5, QByteArray(32, 'y')}};
  j.asides << PhotoSaveJournal::Aside{"7-2.jpg", "7-2-set-aside.jpg", {Content::Kind::Unknown, -1, {}}};
  j.written << PhotoSaveJournal::Written{"7-1.jpg", 10, QByteArray(32, 'x')};
  const QByteArray bytes = j.toBytes();
  const std::optional<PhotoSaveJournal> back = PhotoSaveJournal::fromBytes(bytes, 7);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->asides.size(), 2);
  EXPECT_EQ(back->asides[0].content, j.asides[0].content);
  EXPECT_FALSE(back->asides[1].content.provable());
  EXPECT_EQ(back->written[0].sha256, QByteArray(32, 'x'));

  const QByteArray earlier =
      "Stowbook photo save journal 1\nasset\t7\nfolder\t1\t2\naside\t7-1.jpg\t7-1-set-aside.jpg\t3\t4\t5\t6\nend\n";
  const std::optional<PhotoSaveJournal> old = PhotoSaveJournal::fromBytes(earlier, 7);
  ASSERT_TRUE(old);
  ASSERT_EQ(old->asides.size(), 1);
  EXPECT_FALSE(old->asides[0].content.provable());

  QByteArray otherAsset = bytes;
  otherAsset.replace("asset\t7", "asset\t8");
  QByteArray otherName = bytes;
  otherName.replace("7-1-set-aside-2.jpg", "../letter.txt");
  QByteArray otherFile = bytes;
  otherFile.replace("written\t7-1.jpg", "written\t7-1.png");
  QByteArray unproven = bytes;
  unproven.replace("\tfile\t5\t" + QByteArray(32, 'y').toHex(), "\tfile\t5\t-");
  QByteArray earlierWithoutFolder = earlier;
  earlierWithoutFolder.replace("folder\t1\t2\n", "");
  for (const QByteArray& notOurs : {bytes.chopped(4), "my own notes\n" + bytes, otherAsset, otherName, otherFile,
                                    unproven, earlierWithoutFolder, QByteArray("Stowbook photo save journal 2\nend\n")})
    EXPECT_FALSE(PhotoSaveJournal::fromBytes(notOurs, 7)) << notOurs.toStdString();
  EXPECT_FALSE(PhotoSaveJournal::fromBytes(bytes, 8));
}

}  // namespace
