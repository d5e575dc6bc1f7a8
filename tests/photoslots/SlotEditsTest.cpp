#include "photoslots/SlotEdits.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoRows.h"
#include "photostore/PhotoTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/pictures/Pictures.h"
#include "support/NoAttributesFileSystem.h"
#include "support/PictureFixtures.h"
#include "support/ScopedEnv.h"

using namespace photoslots;
using photostore::PhotoSet;
using photostore::Storage;
using namespace phototest;
using Kind = platform::FakeDialogs::Kind;

namespace {

TEST(SlotClicks, DecisionOrder) {
  struct Case {
    bool contextual, filled, control;
    ClickAction action;
  };
  const Case cases[] = {
      {true, true, false, ClickAction::ChoosePicture},   // contextual never clears or opens
      {true, true, true, ClickAction::ChoosePicture},
      {false, false, true, ClickAction::ChoosePicture},  // emptiness is tested before Control
      {false, false, false, ClickAction::ChoosePicture},
      {false, true, true, ClickAction::ClearSlot},
      {false, true, false, ClickAction::OpenPhoto},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decideClick(c.contextual, c.filled, c.control), c.action)
        << c.contextual << c.filled << c.control;
}

TEST(SlotClicks, SlotNumbersFromCanvasNames) {
  const std::pair<QString, int> cases[] = {
      {"Canvas1", 1}, {"Canvas12", 12}, {"Canvas17", 17}, {"Canvas18", 0}, {"Canvas0", 0},
      {"Canvas01", 0}, {"canvas3", 0},  {"Canvas", 0},    {"Canvas3x", 0}, {"documentList", 0},
  };
  for (const auto& [name, slot] : cases) EXPECT_EQ(slotFromCanvasName(name), slot) << name.toStdString();
}

TEST(SlotClicks, ChangeMaskText) {
  const QString zeros(17, '0');
  EXPECT_EQ(setImgStatus("", 5), "1");
  EXPECT_EQ(setImgStatus(zeros, 3), "001" + QString(14, '0'));
  EXPECT_EQ(setImgStatus(setImgStatus(zeros, 3), 17), "001" + QString(13, '0') + "1");
  EXPECT_EQ(setImgStatus(zeros, 18), zeros);
  EXPECT_EQ(setImgStatus(zeros, 0), zeros);
}

class SlotEditsTest : public ::testing::Test {
 protected:
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = temp.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  }
  QTemporaryDir temp;
  // The copies for a viewer go below the user's cache folder.
  testsupport::ScopedEnv cache{"XDG_CACHE_HOME", temp.filePath("cache").toUtf8()};
  platform::FakeDialogs dialogs;
};

TEST_F(SlotEditsTest, ChoosingAPictureFillsTheSlotAndMarksIt) {
  PhotoSet set;
  dialogs.queuePath(file("a.jpg", photostore::encodeJpeg(solid(300, 200, Qt::red))));
  ASSERT_TRUE(choosePictureForSlot(set, 3));
  EXPECT_EQ(dialogs.shown().back().request.filter, "JPEG (*.jfif *.jpe *.jpeg *.jpg)");
  EXPECT_EQ(set.slot(3).size(), QSize(300, 200));
  EXPECT_EQ(set.changeMask(), "001" + QString(14, '0'));

  dialogs.queuePath("");  // cancelled: the picture stays
  EXPECT_FALSE(choosePictureForSlot(set, 3));
  EXPECT_TRUE(looksLike(set.slot(3).picture(), Qt::red));
  EXPECT_TRUE(dialogs.notices().isEmpty());
}

// A JPEG in a coding the program does not read is told as such, not as no picture at all.
TEST_F(SlotEditsTest, AJpegInACodingTheProgramDoesNotReadIsToldSo) {
  PhotoSet set;
  set.setStored(2, photostore::encodeJpeg(solid(40, 30, Qt::green)));
  QByteArray arithmetic = photostore::encodeJpeg(solid(40, 30, Qt::blue));
  arithmetic[arithmetic.indexOf("\xFF\xC0") + 1] = char(0xC9);  // its frame: arithmetic coding
  EXPECT_FALSE(loadPictureIntoSlot(set, 2, file("old.jpg", arithmetic)));
  EXPECT_EQ(dialogs.lastNotice(), kPictureNotReadMessage.arg(
                                      "it is a JPEG coded arithmetically, a coding the program does not read"));
  EXPECT_TRUE(looksLike(set.slot(2).picture(), Qt::green));
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
}

TEST_F(SlotEditsTest, AFileThatIsNoPictureChangesNothing) {
  PhotoSet set;
  set.setStored(2, photostore::encodeJpeg(solid(40, 30, Qt::green)));
  const QString text = file("notes.jpg", "plain text");
  for (const QString& path : {text, temp.filePath("missing.jpg")}) {
    EXPECT_FALSE(loadPictureIntoSlot(set, 2, path));
    EXPECT_EQ(dialogs.lastNotice(), kNotAPictureMessage);
  }
  dialogs.queuePath(text);
  EXPECT_FALSE(choosePictureForSlot(set, 2));
  EXPECT_EQ(dialogs.notices().size(), 3);
  EXPECT_TRUE(looksLike(set.slot(2).picture(), Qt::green));
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
}

// The decoder fills the missing part of a cut-off JPEG with grey and says nothing: such a
// picture is refused like an unreadable one, never stored half grey. One beyond the stated
// size limit or the decoder's memory limit says that it is too large.
TEST_F(SlotEditsTest, PicturesThatDecodeOnlyInPartOrAreTooLargeAreRefused) {
  QImage gradient(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < gradient.height(); ++y)
    for (int x = 0; x < gradient.width(); ++x) gradient.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
  const QByteArray whole = photostore::encodeJpeg(gradient);
  QByteArray progressive;
  {
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(gradient));
  }
  struct Case {
    const char* what;
    QByteArray bytes;
    bool accepted;
    QByteArray wholeFile = {};  // the file whose picture an accepted one gives
  };
  const Case cases[] = {
      {"whole", whole, true, whole},
      {"bytes after the end marker", whole + QByteArray(100, '\0'), true, whole},
      {"progressive", progressive, true, progressive},
      {"cut at two thirds", whole.left(whole.size() * 2 / 3), false},
      {"cut at 60%", whole.left(whole.size() * 6 / 10), false},
      {"end marker missing", whole.left(whole.size() - 2), true, whole},
      {"progressive, end marker missing", progressive.left(progressive.size() - 2), true, progressive},
      {"progressive, cut", progressive.left(progressive.size() * 3 / 4), false},
      {"header only", whole.left(600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::jpegDataComplete(c.bytes), c.accepted);
    PhotoSet set;
    set.setStored(4, photostore::encodeJpeg(solid(40, 30, Qt::green)));
    dialogs.clear();
    EXPECT_EQ(loadPictureIntoSlot(set, 4, file(QStringLiteral("pic.jpg"), c.bytes)), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(dialogs.notices().isEmpty());
      EXPECT_EQ(set.slot(4).size(), QSize(300, 200));
      // All of the picture, as the whole file gives it.
      EXPECT_TRUE(set.slot(4).picture() == platform::decodePicture(c.wholeFile));
    } else {
      EXPECT_EQ(dialogs.notices(), QStringList{kNotAPictureMessage});
      EXPECT_TRUE(looksLike(set.slot(4).picture(), Qt::green));
      EXPECT_EQ(set.changeMask(), QString(17, '0'));
    }
  }
  // Beyond the stated limit, from the header alone: named with its size.
  {
    PhotoSet set;
    dialogs.clear();
    EXPECT_FALSE(loadPictureIntoSlot(set, 1, file("huge.jpg", picturefixtures::cutProgressiveJpeg(20000, 15000))));
    EXPECT_EQ(dialogs.notices(), QStringList{"Sorry...that picture is too large to be opened: it has 20000 x 15000 "
                                             "pixels, more than the 250 million a picture may have."});
    EXPECT_FALSE(set.hasPicture(1));
  }
  // A canvas that opens, refused for the work its scans ask: its size is not the reason given.
  {
    PhotoSet set;
    dialogs.clear();
    EXPECT_FALSE(loadPictureIntoSlot(set, 1, file("scans.jpg", picturefixtures::manyScanJpeg(5000, 5000, 10000))));
    EXPECT_EQ(dialogs.notices(), QStringList{"Sorry...that picture is too large to be opened: it is stored in far "
                                             "more passes than a picture needs."});
    EXPECT_FALSE(set.hasPicture(1));
  }

  // Beyond the memory limit (lowered here to 1 MB; a 1000 x 700 picture needs about 2.7 MB).
  platform::raisePictureSizeLimit();
  const int limit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(1);
  PhotoSet set;
  dialogs.clear();
  const bool taken = loadPictureIntoSlot(set, 1, file("big.jpg", photostore::encodeJpeg(solid(1000, 700, Qt::blue))));
  QImageReader::setAllocationLimit(limit);
  EXPECT_FALSE(taken);
  EXPECT_EQ(dialogs.notices(), QStringList{"Sorry...that picture is too large to be opened: decoding its 1000 x 700 "
                                           "pixels would take 3 MB of memory, more than the 1 MB a picture may take."});
  EXPECT_FALSE(set.hasPicture(1));
}

// Files under 1 MB whose decoder would allocate a canvas of hundreds of megapixels, named
// like photos: chosen or dropped, each is refused from its header at once, named too large
// with its canvas, and the slot keeps its picture. A real 12-megapixel photo still loads.
TEST_F(SlotEditsTest, PictureBombsOfEveryFormatAreRefusedAtOnceAsTooLarge) {
  std::vector<picturefixtures::Bomb> bombs = picturefixtures::bombs();
  bombs.push_back({"GIF screen past the memory limit", picturefixtures::gifScreenBomb(65535, 65535), {65535, 65535}});
  const size_t tooLarge = bombs.size();
  // A PNG a chunk of which claims 2 GB is no picture, told at once.
  for (const picturefixtures::Bomb& b : picturefixtures::pngChunkBombs()) bombs.push_back(b);
  for (size_t i = 0; i < bombs.size(); ++i) {
    const picturefixtures::Bomb& b = bombs[i];
    SCOPED_TRACE(b.what);
    const QString path = file(QStringLiteral("holiday.jpg"), b.bytes);
    PhotoSet set;
    set.setStored(1, photostore::encodeJpeg(solid(40, 30, Qt::green)));
    for (bool chosen : {true, false}) {
      SCOPED_TRACE(chosen ? "chosen" : "dropped");
      dialogs.clear();
      bool taken = true;
      qint64 reserved = -1;
      const auto cost = picturefixtures::costOf([&] {
        reserved = picturefixtures::reservedBy([&] {
          if (chosen) {
            dialogs.queuePath(path);
            taken = choosePictureForSlot(set, 1);
          } else {
            taken = loadPictureIntoSlot(set, 1, path);
          }
        });
      });
      EXPECT_FALSE(taken);
      ASSERT_EQ(dialogs.notices().size(), 1);
      const QString told = dialogs.notices()[0];
      if (i < tooLarge) {
        // Too large, for a reason that names its canvas.
        EXPECT_TRUE(told.startsWith("Sorry...that picture is too large to be opened: ")) << told.toStdString();
        EXPECT_TRUE(told.contains(QString("%1 x %2 pixels").arg(b.canvas.width()).arg(b.canvas.height())))
            << told.toStdString();
      } else {
        EXPECT_EQ(told, kNotAPictureMessage);
      }
      EXPECT_EQ(reserved, 0);  // refused before any decoder
      EXPECT_LT(cost.addedMb, 100);
      EXPECT_TRUE(looksLike(set.slot(1).picture(), Qt::green));
      EXPECT_EQ(set.changeMask(), QString(17, '0'));
    }
  }
  PhotoSet set;
  dialogs.clear();
  dialogs.queuePath(file(QStringLiteral("camera.jpg"), picturefixtures::realPhoto()));
  ASSERT_TRUE(choosePictureForSlot(set, 1));
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_EQ(set.slot(1).size(), QSize(4000, 3000));
}

// What a chosen file says besides its picture (a PNG's text chunks, a JPEG's comments, as a
// PNG bomb's text would be) is stored nowhere: not in the photo rows, not in the photo files.
TEST_F(SlotEditsTest, AChosenPictureIsStoredWithoutTheTextItsFileCarries) {
  const QByteArray png = photostore::encodePng(solid(64, 48, Qt::blue));
  const QByteArray jpeg = photostore::encodeJpeg(solid(64, 48, Qt::blue));
  const struct {
    const char* what;
    QByteArray bytes;
  } chosen[] = {
      {"PNG with text chunks", picturefixtures::pngWithChunks(png, picturefixtures::pngTextChunks())},
      {"PNG with text chunks after its data", picturefixtures::pngWithChunks(png, picturefixtures::pngTextChunks(), false)},
      {"JPEG with a comment",
       jpeg.left(2) + picturefixtures::jpegSegment(0xFE, "Provenance: taken at the depot, shelf 4") + jpeg.mid(2)},
  };
  const auto db = photoDatabase(temp.path());
  ASSERT_TRUE(db);
  const QString data = temp.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(data));
  for (const auto& c : chosen) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.bytes.contains("Provenance"));
    PhotoSet set;
    ASSERT_TRUE(loadPictureIntoSlot(set, 2, file(QStringLiteral("chosen.jpg"), c.bytes)));
    PhotoSet copy = set;
    ASSERT_TRUE(photostore::savePhotoRows(set, *db, 42));
    auto rows = db->select("SELECT cImage FROM tblAssetImages WHERE iAssetID=42 AND iPos=2");
    ASSERT_TRUE(rows && !rows->eof());
    const QByteArray row = rows->blob(QStringLiteral("cImage"));
    EXPECT_TRUE(looksLike(photostore::decodePicture(row), Qt::blue));
    EXPECT_FALSE(row.contains("Provenance"));
    ASSERT_TRUE(photostore::savePhotoFiles(copy, data, 42));
    const QByteArray stored = readFile(photostore::photoFilePath(data, 42, 2));
    EXPECT_TRUE(looksLike(photostore::decodePicture(stored), Qt::blue));
    EXPECT_FALSE(stored.contains("Provenance"));
  }
}

TEST_F(SlotEditsTest, DropsTakeTheFirstFileWhenItIsAJpeg) {
  const QUrl jpeg = QUrl::fromLocalFile("/pics/one.JPG"), png = QUrl::fromLocalFile("/pics/two.png");
  EXPECT_EQ(droppedPictureFile({jpeg, png}), "/pics/one.JPG");
  EXPECT_EQ(droppedPictureFile({png, jpeg}), "");
  EXPECT_EQ(droppedPictureFile({QUrl("https://example.org/a.jpg")}), "");
  EXPECT_EQ(droppedPictureFile({}), "");
  for (const char* name : {"a.jpeg", "a.jpe", "a.jfif", "a.jpg"}) EXPECT_TRUE(isJpegFileName(name)) << name;
  EXPECT_FALSE(isJpegFileName("a.jpg.txt"));
}

TEST_F(SlotEditsTest, ClearingAsksFirst) {
  PhotoSet set;
  set.setStored(4, photostore::encodeJpeg(solid(40, 30, Qt::green)));
  dialogs.queueAnswer(false);
  EXPECT_FALSE(clearSlotAfterQuestion(set, 4));
  EXPECT_TRUE(set.hasPicture(4));
  EXPECT_EQ(set.changeMask(), QString(17, '0'));

  dialogs.queueAnswer(true);
  EXPECT_TRUE(clearSlotAfterQuestion(set, 4));
  EXPECT_FALSE(set.hasPicture(4));
  EXPECT_EQ(set.changeMask(), "0001" + QString(13, '0'));
  EXPECT_EQ(dialogs.questions(), QStringList({kClearImageQuestion, kClearImageQuestion}));
}

TEST_F(SlotEditsTest, PlainClickOpensTheSavedFileOnlyWhenItIsThePictureShown) {
  const QString data = temp.filePath("data");
  ASSERT_TRUE(QDir().mkpath(data + "/photos"));
  ASSERT_TRUE(writeFile(data + "/photos/12-10.jpg", markedJpeg(Qt::red)));
  ASSERT_TRUE(writeFile(data + "/photos/12-2.jpg", markedJpeg(Qt::green)));
  PhotoSet set;
  ASSERT_TRUE(photostore::loadPhotoFiles(set, data, 12));

  ASSERT_TRUE(openSlotPhoto(set, 10, data, 12, true));
  EXPECT_EQ(dialogs.texts(Kind::OpenWithDefaultApp).last(), data + "/photos/12-10.jpg");

  // A picture chosen since the load: the file still holds the old one.
  set.setPicture(10, solid(50, 50, Qt::blue));
  OpenTarget changed = photoToOpen(set, 10, data, 12, true);
  EXPECT_TRUE(changed.temporary);
  EXPECT_TRUE(looksLike(photostore::readPictureFile(changed.path), Qt::blue));

  // Photos kept in the database, or the file gone: a copy of what the slot shows.
  OpenTarget rows = photoToOpen(set, 2, data, 12, false);
  EXPECT_TRUE(rows.temporary);
  EXPECT_TRUE(readFile(rows.path).endsWith("UNTOUCHED"));  // stored JPEG, not re-encoded
  QFile::remove(data + "/photos/12-2.jpg");
  EXPECT_TRUE(photoToOpen(set, 2, data, 12, true).temporary);

  EXPECT_FALSE(photoToOpen(set, 5, data, 12, true).error.isEmpty());  // empty slot
  for (const QString& p : {changed.path, rows.path}) QFile::remove(p);
}

// A copy for a viewer lies in a folder of the program's own, never loose in the temporary
// folder: removed at once when no viewer takes it, at exit, and after a crash at the next start.
TEST_F(SlotEditsTest, CopiesForAViewerStayInTheProgramsFolderAndGoAway) {
  PhotoSet set;
  set.setPicture(1, solid(40, 30, Qt::red));
  const QString base = temp.filePath("cache/stowbook/viewer-copies");
  const QString own = viewerCopiesFolder();
  EXPECT_EQ(own, base + "/" + QString::number(QCoreApplication::applicationPid()));

  dialogs.setOpenWithResult(true);
  ASSERT_TRUE(openSlotPhoto(set, 1, {}, 0, false));
  const QString opened = dialogs.texts(Kind::OpenWithDefaultApp).last();
  EXPECT_EQ(QFileInfo(opened).absolutePath(), own);
  EXPECT_TRUE(looksLike(photostore::readPictureFile(opened), Qt::red));
  EXPECT_EQ(QFile::permissions(own) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

  dialogs.setOpenWithResult(false);  // no viewer
  EXPECT_FALSE(openSlotPhoto(set, 1, {}, 0, false));
  EXPECT_EQ(QDir(own).entryList(QDir::Files), QStringList{QFileInfo(opened).fileName()});
  EXPECT_TRUE(QDir::temp().entryList({"photo-*"}, QDir::Files).isEmpty());

  // A run that ended without removing its copies, one still running, and a folder that is
  // not a run's.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const QString ended = base + "/" + QString::number(child);
  const QString running = base + "/" + QString::number(::getppid());
  const QString other = base + "/keep";
  for (const QString& folder : {ended, running, other})
    ASSERT_TRUE(QDir().mkpath(folder) && writeFile(folder + "/photo-3-abcdef.jpg", "jpeg"));
  removeEndedRunsViewerCopies();
  // Nothing there proves the ended run's folder the program's: a name is no proof.
  EXPECT_TRUE(QFileInfo::exists(ended + "/photo-3-abcdef.jpg"));
  for (const QString& folder : {running, other, own}) EXPECT_TRUE(QFileInfo::exists(folder)) << folder.toStdString();

  removeViewerCopies();  // at exit
  EXPECT_FALSE(QFileInfo::exists(own));
  EXPECT_TRUE(QFileInfo::exists(running));
}

QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// The clean-up removes only the copies the program's marks prove, at start for an ended run and
// at exit for this one; a user's file, a copy renamed by hand and the folder holding them stay.
TEST_F(SlotEditsTest, OnlyCopiesProvenTheProgramsAreRemoved) {
  const QString base = temp.filePath("cache/stowbook/viewer-copies");
  ASSERT_TRUE(QDir().mkpath(base));
  const std::optional<bool> marks = testfs::takesUserAttributes(base);
  if (!marks.value_or(false)) GTEST_SKIP() << "the temporary folder keeps no user attributes";
  PhotoSet set;
  set.setPicture(1, solid(40, 30, Qt::red));
  set.setPicture(2, solid(40, 30, Qt::blue));
  dialogs.setOpenWithResult(true);
  const QString own = viewerCopiesFolder();
  auto openCopy = [&](int slot) {
    EXPECT_TRUE(openSlotPhoto(set, slot, {}, 0, false));
    return QFileInfo(dialogs.texts(Kind::OpenWithDefaultApp).last()).fileName();
  };
  // A run that writes three copies and ends without removing them (a crash), and a user's
  // files put in its folder.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    for (int slot : {1, 2, 1})
      if (!photoToOpen(set, slot, {}, 0, false).temporary) ::_exit(1);
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const QString ended = base + "/" + QString::number(child);
  const QStringList copies = entries(ended);
  ASSERT_EQ(copies.size(), 3);
  ASSERT_TRUE(QFile::rename(ended + "/" + copies[2], ended + "/mine.jpg"));
  ASSERT_TRUE(writeFile(ended + "/photo-1-users.jpg", "the user's"));
  {
    // The number given again to a run that holds the folder: nothing there goes.
    const int held = ::open(QFile::encodeName(ended).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    removeEndedRunsViewerCopies();
    EXPECT_EQ(entries(ended).size(), 4);
    ::close(held);
  }
  removeEndedRunsViewerCopies();
  EXPECT_EQ(entries(ended), (QStringList{"mine.jpg", "photo-1-users.jpg"}));
  EXPECT_EQ(readFile(ended + "/photo-1-users.jpg"), "the user's");
  for (const QString& gone : {copies[0], copies[1]}) EXPECT_FALSE(QFileInfo::exists(ended + "/" + gone));

  // This run's folder at exit: its copy goes, a user's file keeps the folder.
  const QString c = openCopy(2);
  ASSERT_TRUE(writeFile(own + "/notes.txt", "mine"));
  removeViewerCopies();
  EXPECT_EQ(entries(own), QStringList{"notes.txt"});
  ASSERT_TRUE(QFile::remove(own + "/notes.txt"));
  removeViewerCopies();
  EXPECT_FALSE(QFileInfo::exists(own));
}

// Where the drive keeps no marks, this run proves its copies by what it wrote under their
// names; a file rewritten by hand, a user's file and an ended run's folder stay.
TEST_F(SlotEditsTest, WithoutMarksOnlyThisRunsOwnCopiesGo) {
  testfs::NoAttributesFolder drive(temp.path());
  if (!drive.mounted()) GTEST_SKIP() << drive.why().toStdString();
  testsupport::ScopedEnv onDrive{"XDG_CACHE_HOME", drive.path().toUtf8()};
  const QString base = drive.path() + "/stowbook/viewer-copies";
  const QString own = viewerCopiesFolder();
  ASSERT_TRUE(own.startsWith(base));
  PhotoSet set;
  set.setPicture(1, solid(40, 30, Qt::red));
  dialogs.setOpenWithResult(true);
  ASSERT_TRUE(openSlotPhoto(set, 1, {}, 0, false));
  const QString copy = dialogs.texts(Kind::OpenWithDefaultApp).last();
  ASSERT_TRUE(openSlotPhoto(set, 1, {}, 0, false));
  const QString rewritten = dialogs.texts(Kind::OpenWithDefaultApp).last();
  ASSERT_TRUE(writeFile(rewritten, "the user's own bytes"));
  ASSERT_TRUE(writeFile(own + "/photo-2-users.jpg", "the user's"));

  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const QString ended = base + "/" + QString::number(child);
  ASSERT_TRUE(QDir().mkpath(ended) && writeFile(ended + "/photo-3-abcdef.jpg", "jpeg"));
  removeEndedRunsViewerCopies();
  EXPECT_TRUE(QFileInfo::exists(ended + "/photo-3-abcdef.jpg"));

  removeViewerCopies();
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_EQ(entries(own), (QStringList{QFileInfo(rewritten).fileName(), "photo-2-users.jpg"}));
  EXPECT_EQ(readFile(rewritten), "the user's own bytes");
}

}  // namespace
