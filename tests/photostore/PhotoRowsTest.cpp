#include "photoslots/SlotDrawing.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoRows.h"
#include "photostore/PhotoTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/pictures/Pictures.h"
#include "support/PictureFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

using namespace photostore;
using namespace phototest;

namespace {

struct Row {
  QVariant assetId;
  QString fileName;
  QVariant size;
  QVariant pos;
  QByteArray image;
};

class PhotoRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = photoDatabase(temp.path());
    ASSERT_TRUE(db);
  }
  void insertRow(const QVariant& assetId, const QVariant& pos, const QByteArray& image,
                 const QString& fileName = QString(""), int size = 0) {
    ASSERT_TRUE(db->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?1, ?2, ?3, ?4, ?5)",
                            {assetId, fileName, size, pos, image}))
        << db->errorMessage().toStdString();
  }
  // Rows of one asset (or, with a null id, the rows without an asset) in slot order.
  std::vector<Row> rows(const QVariant& assetId) {
    auto rs = assetId.isNull()
                  ? db->select("SELECT * FROM tblAssetImages WHERE iAssetID IS NULL ORDER BY rowid")
                  : db->select("SELECT * FROM tblAssetImages WHERE iAssetID=?1 ORDER BY iPos, rowid", {assetId});
    std::vector<Row> out;
    for (; rs && !rs->eof(); rs->moveNext())
      out.push_back({rs->value("iAssetID"), rs->text("cFilename"), rs->value("iSize"), rs->value("iPos"),
                     rs->blob("cImage")});
    return out;
  }
  QTemporaryDir temp;
  std::unique_ptr<platform::Database> db;
};

TEST_F(PhotoRowsTest, SaveLeavesOnePngRowPerFilledSlotAndTouchesNoOtherRows) {
  insertRow(42, 1, markedJpeg(Qt::gray));
  insertRow(42, 1, markedJpeg(Qt::gray));  // the table has no key: duplicates happen
  insertRow(42, 17, markedJpeg(Qt::gray));
  insertRow(43, 1, markedJpeg(Qt::gray, "OTHER"));
  insertRow(QVariant(), QVariant(), "streamed", "file.bin", 8);
  PhotoSet set;
  set.setPicture(1, solid(40, 30, Qt::red));
  set.setPicture(17, solid(40, 30, Qt::blue));

  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  const auto saved = rows(42);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].pos.toInt(), 1);
  EXPECT_EQ(saved[1].pos.toInt(), 17);
  for (const Row& r : saved) {
    EXPECT_EQ(r.fileName, "");
    EXPECT_FALSE(r.fileName.isNull());
    EXPECT_EQ(r.size.toInt(), 0);
    EXPECT_TRUE(looksLikePng(r.image));
  }
  EXPECT_TRUE(looksLike(decodePicture(saved[1].image), Qt::blue));
  EXPECT_TRUE(rows(43)[0].image.endsWith("OTHER"));
  ASSERT_EQ(rows(QVariant()).size(), 1u);
  EXPECT_EQ(rows(QVariant())[0].image, "streamed");
}

TEST_F(PhotoRowsTest, AllEmptyNewAssetGetsNoRows) {
  PhotoSet set;
  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  EXPECT_TRUE(rows(42).empty());
  EXPECT_EQ(savePhotoRows(set, *db, -1).error, kNoStoredAssetMessage);
}

TEST_F(PhotoRowsTest, LoadReadsEverySlotInOrderAtFullSizeFromPngAndJpegRows) {
  // Seventeen rows, one of them from the previous-version conversion (JPEG, name and size).
  for (int n = 17; n >= 1; --n) {
    if (n == 4)
      insertRow(42, n, markedJpeg(Qt::green), "old-photo.jpg", 1234);
    else
      insertRow(42, n, encodePng(solid(800, 600, QColor(n * 10, 0, 0))));
  }
  insertRow(42, 0, encodePng(solid(10, 10, Qt::white)));
  insertRow(42, 18, encodePng(solid(10, 10, Qt::white)));
  insertRow(42, 9, encodePng(solid(800, 600, Qt::blue)));  // a later row of slot 9 wins

  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  for (int n = 1; n <= kSlotCount; ++n) EXPECT_TRUE(set.hasPicture(n)) << "slot " << n;
  EXPECT_EQ(set.slot(2).picture().size(), QSize(800, 600));
  EXPECT_TRUE(looksLike(set.slot(13).picture(), QColor(130, 0, 0)));
  EXPECT_TRUE(looksLike(set.slot(4).picture(), Qt::green));
  EXPECT_TRUE(looksLike(set.slot(9).picture(), Qt::blue));
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
  EXPECT_TRUE(set.isSource(Storage::Rows, 42));
}

TEST_F(PhotoRowsTest, ClearedSlotsRowIsDeletedAndUnchangedRowsStayAsTheyAre) {
  insertRow(42, 1, encodePng(solid(40, 30, Qt::red)));
  insertRow(42, 2, markedJpeg(Qt::green), "old-photo.jpg", 1234);
  insertRow(42, 3, encodePng(solid(40, 30, Qt::blue)));
  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  set.clearSlot(3);
  set.setPicture(1, solid(40, 30, Qt::yellow));

  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  const auto saved = rows(42);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_TRUE(looksLike(decodePicture(saved[0].image), Qt::yellow));
  EXPECT_EQ(saved[1].fileName, "old-photo.jpg");  // not rewritten, not re-encoded
  EXPECT_TRUE(saved[1].image.endsWith("UNTOUCHED"));

  PhotoSet reloaded;
  ASSERT_TRUE(loadPhotoRows(reloaded, *db, 42));
  EXPECT_FALSE(reloaded.hasPicture(3));
}

TEST_F(PhotoRowsTest, UndecodableRowIsKeptUntilItsSlotIsCleared) {
  insertRow(42, 6, "not a picture");
  insertRow(42, 7, QByteArray());
  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  EXPECT_TRUE(set.slot(6).isUndecodable());
  EXPECT_TRUE(set.slot(7).isUndecodable());
  EXPECT_FALSE(set.hasPicture(6));

  set.setPicture(1, solid(10, 10, Qt::red));
  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  EXPECT_EQ(rows(42).size(), 3u);

  set.clearSlot(6);
  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  const auto saved = rows(42);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].pos.toInt(), 7);
}

TEST_F(PhotoRowsTest, EmptyRowSurvivesASaveThatForgotWhereThePhotosCameFrom) {
  insertRow(42, 7, QByteArray());
  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  ASSERT_TRUE(set.slot(7).isUndecodable());
  set.forgetSource();  // as after a save that was rolled back
  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  ASSERT_EQ(rows(42).size(), 1u);
  EXPECT_EQ(rows(42)[0].pos.toInt(), 7);
}

TEST_F(PhotoRowsTest, SaveAsCopyCarriesTheStoredBytesOver) {
  insertRow(42, 1, markedJpeg(Qt::red), "old-photo.jpg", 1234);
  insertRow(42, 5, encodePng(solid(30, 30, Qt::green)));
  insertRow(57, 9, encodePng(solid(30, 30, Qt::gray)));  // the copy's slot 9 is empty
  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));

  ASSERT_TRUE(savePhotoRows(set, *db, 57));
  const auto original = rows(42), copy = rows(57);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].image, original[0].image);
  EXPECT_EQ(copy[1].image, original[1].image);
  EXPECT_EQ(copy[0].fileName, "");
  EXPECT_EQ(original[0].fileName, "old-photo.jpg");
  EXPECT_TRUE(set.isSource(Storage::Rows, 57));
}

TEST_F(PhotoRowsTest, LargeRowsStayInTheDatabaseUntilTheirBytesAreNeeded) {
  const QByteArray large = grainyPng(Qt::red);
  ASSERT_GT(large.size(), kRowHeadBytes);
  const QByteArray small = encodePng(solid(40, 30, Qt::green));
  insertRow(42, 3, large);
  insertRow(42, 4, small);
  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  EXPECT_TRUE(set.slot(3).storedBytes().isEmpty());
  EXPECT_TRUE(set.slot(3).storedRow().isValid());
  EXPECT_EQ(set.slot(3).size(), QSize(600, 450));
  EXPECT_EQ(set.slot(4).storedBytes(), small);
  QByteArray bytes;
  QString error;
  ASSERT_TRUE(set.readStoredBytes(3, &bytes, &error));
  EXPECT_EQ(bytes, large);
  EXPECT_TRUE(looksLike(set.slot(3).preview(), Qt::red));
  EXPECT_TRUE(looksLike(set.slot(3).picture(), Qt::red));

  // A copy inside the caller's exclusive transaction reads through the caller's connection.
  ASSERT_TRUE(db->execute("BEGIN EXCLUSIVE"));
  ASSERT_TRUE(savePhotoRows(set, *db, 57));
  ASSERT_TRUE(db->commit());
  const auto copy = rows(57);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].image, large);
  EXPECT_EQ(copy[1].image, small);
  EXPECT_TRUE(set.slot(3).storedBytes().isEmpty());  // still read from its row when needed

  // Written again over the rows it was loaded from (after a rolled-back save): the slot
  // then holds its bytes, as the row it pointed to is gone.
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  set.forgetSource();
  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  ASSERT_TRUE(set.readStoredBytes(3, &bytes, &error)) << error.toStdString();
  EXPECT_EQ(bytes, large);
  EXPECT_EQ(rows(42)[0].image, large);
}

// A row stored with compressed text chunks (before its picture data and after it) costs no
// more to show, in a slot or whole, than its picture: what was 20 s and gigabytes at each
// showing is the price of a 64 x 48 picture.
TEST_F(PhotoRowsTest, ARowsTextChunksCostNothingToShow) {
  const QByteArray png = encodePng(solid(64, 48, Qt::red));
  const QByteArray bomb = picturefixtures::pngTextBomb(18);
  const QByteArray stored[] = {
      picturefixtures::pngWithChunks(png, bomb),
      picturefixtures::pngWithChunks(png, bomb, false),
  };
  insertRow(42, 1, stored[0]);
  insertRow(42, 2, stored[1]);
  ASSERT_GT(stored[1].size(), kRowHeadBytes);  // left in the database, read as it is decoded
  PhotoSet set;
  qint64 reserved = -1;
  const auto cost = picturefixtures::costOf([&] {
    ASSERT_TRUE(loadPhotoRows(set, *db, 42));
    reserved = picturefixtures::reservedBy([&] { set.decodePreviews({1, 2}); });
    // The first, its header behind more text than a row's head holds, is read whole.
    EXPECT_TRUE(set.slot(2).storedRow().isValid());
    for (int n : {1, 2}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(set.slot(n).size(), QSize(64, 48));
      EXPECT_TRUE(looksLike(set.slot(n).preview(), Qt::red));
      EXPECT_TRUE(looksLike(set.slot(n).picture(), Qt::red));
    }
  });
  // Both decoded as the small pictures they are, their texts never inflated.
  EXPECT_LT(reserved, 2 * 64 * 48 * 4 * 4);
  EXPECT_LT(cost.addedMb, 100);
}

namespace {

// A 12 MP photo as a row stores it: colour that changes smoothly across the picture, with
// grain; with alpha, transparency that changes smoothly too.
QImage grainyPhoto(bool alpha, int w = 4000, int h = 3000) {
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  quint32 seed = 777;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 29);
      line[x] = qRgba(40 + 160 * x / w + grain, 200 - 150 * y / h + grain, 90 + grain, alpha ? 255 - 200 * x / w : 255);
    }
  }
  return image;
}

// The plain reader on the same bytes: Qt's decoder asked for the size.
QImage plainlyScaled(const QByteArray& bytes, QSize size) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setScaledSize(size);
  return reader.read();
}

}  // namespace

// A stored 8-bit colour PNG (every photo kept in the database) is shown at the cost of the
// plain reader asked for the slot's size, which reduces it as it decodes: never decoded whole
// first (48 MB at 12 MP, and twice the time). It shows the colours and transparency of the
// whole picture scaled.
TEST_F(PhotoRowsTest, AStoredColourRowShowsAtThePlainReadersCostAtTheSlotsSize) {
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "RGBA" : "RGB");
    const QImage picture = grainyPhoto(alpha);
    const QByteArray png = encodePng(picture);
    ASSERT_GT(png.size(), kRowHeadBytes);  // left in its row, read as it is decoded
    ASSERT_TRUE(db->execute("DELETE FROM tblAssetImages"));
    insertRow(42, 1, png);
    const QSize slotSize(1000, 750);  // the drawing copy at least kPreviewWidth wide

    QImage plain;
    const auto plainCost = picturefixtures::costOf([&] { plain = plainlyScaled(png, slotSize); });
    ASSERT_EQ(plain.size(), slotSize);
    PhotoSet set;
    ASSERT_TRUE(loadPhotoRows(set, *db, 42));
    ASSERT_TRUE(set.slot(1).storedRow().isValid());
    qint64 reserved = -1;
    const auto cost = picturefixtures::costOf([&] { reserved = picturefixtures::reservedBy([&] { set.decodePreviews({1}); }); });
    const QImage shown = set.slot(1).preview();
    ASSERT_EQ(shown.size(), slotSize);
    EXPECT_LT(cost.addedMb, plainCost.addedMb * 2 + 6) << "plain: " << plainCost.addedMb << " MB";
    // Reduced as it is decoded, a few rows at a time: the whole picture (48 MB) is never asked.
    EXPECT_LT(reserved, qint64(picture.width()) * picture.height()) << reserved;

    const QImage expected = picture.scaled(slotSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(shown.hasAlphaChannel(), alpha);
    int worst = 0;
    for (int y = 5; y < slotSize.height(); y += 37)
      for (int x = 5; x < slotSize.width(); x += 41) {
        const QColor a = shown.pixelColor(x, y), b = expected.pixelColor(x, y);
        worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
      }
    EXPECT_LE(worst, 4);
  }
}

// A photo stored earlier that the rules now refuse (a 200 MP progressive photo of full-size
// colour), or whose data turn out damaged, in a row or a file: its slot says why it shows no
// picture, and a save of the asset leaves its row or file as it was.
TEST_F(PhotoRowsTest, AStoredPhotoNoLongerShownSaysWhyInItsSlotAndStaysAsStored) {
  // Filled to the least its blocks code to, so that only what its scans hold is too much.
  const auto fullColourOf = [](int length) {
    QByteArray bytes = picturefixtures::cutProgressiveJpeg(16330, 12248, length);
    bytes[bytes.indexOf("\xFF\xC2") + 11] = char(0x11);
    return bytes;
  };
  const QByteArray fullColour = fullColourOf(int(platform::leastJpegFileBytes(fullColourOf(600))));
  const QByteArray grainy = grainyPng(Qt::blue, 800, 600);
  ASSERT_GT(grainy.size() * 6 / 10, kRowHeadBytes);
  const struct {
    const char* what;
    QByteArray bytes;
    QString said;
  } cases[] = {
      {"refused from its header", fullColour,
       "This photo cannot be shown: it is stored in several passes, and decoding its 16330 x 12248 pixels would hold "
       "1,201 MB of memory at once, more than the 1,000 MB a picture may take."},
      {"cut in its data", brokenPng(), "This photo cannot be shown: its data are cut short or damaged."},
      {"large, cut in its data (left in its row)", grainy.left(grainy.size() * 6 / 10),
       "This photo cannot be shown: its data are cut short or damaged."},
  };
  const QString dataFolder = temp.filePath("data");
  ASSERT_TRUE(QDir().mkpath(dataFolder + "/photos"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db->execute("DELETE FROM tblAssetImages"));
    insertRow(42, 2, c.bytes);
    const QString file = photoFilePath(dataFolder, 42, 2);
    ASSERT_TRUE(writeFile(file, c.bytes));
    for (const bool rows : {true, false}) {
      SCOPED_TRACE(rows ? "row" : "file");
      PhotoSet set;
      ASSERT_TRUE(rows ? loadPhotoRows(set, *db, 42) : loadPhotoFiles(set, dataFolder, 42));
      set.decodePreviews({2});
      const PhotoSlot& slot = set.slot(2);
      EXPECT_FALSE(slot.hasPicture());
      EXPECT_EQ(photoslots::kNotShownText.arg(slot.notShownReason()), c.said);
      // Drawn in the slot: its words, not the empty face.
      QImage drawn(300, 220, QImage::Format_RGB32);
      drawn.fill(Qt::black);
      {
        QPainter p(&drawn);
        photoslots::paintSlot(p, drawn.size(), true, slot);
      }
      QImage words(drawn.size(), QImage::Format_RGB32);
      words.fill(Qt::white);
      {
        QPainter p(&words);
        photoslots::drawNotShown(p, words.size(), slot.notShownReason());
      }
      EXPECT_EQ(drawn, words);
      QImage face(drawn.size(), QImage::Format_RGB32);
      face.fill(Qt::white);
      {
        QPainter p(&face);
        photoslots::drawEmptyFace(p, face.size());
      }
      EXPECT_NE(drawn, face);
      // Saved with the other slots edited: the photo stays as it was stored.
      set.setPicture(1, solid(40, 30, Qt::green));
      ASSERT_TRUE(rows ? savePhotoRows(set, *db, 42) : savePhotoFiles(set, dataFolder, 42));
      if (rows) {
        const auto stored = this->rows(42);
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[1].image, c.bytes);
      } else {
        EXPECT_EQ(readFile(file), c.bytes);
      }
    }
  }
}

TEST_F(PhotoRowsTest, ARowThatChangedSinceTheLoadIsNeverTakenForThePhoto) {
  insertRow(42, 3, grainyPng(Qt::red));
  insertRow(42, 5, grainyPng(Qt::blue));
  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  ASSERT_TRUE(db->execute("UPDATE tblAssetImages SET cImage=?1 WHERE iPos=3", {grainyPng(Qt::green, 610)}));
  ASSERT_TRUE(db->execute("DELETE FROM tblAssetImages WHERE iPos=5"));

  set.decodePreviews({3, 5});
  for (int n : {3, 5}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(set.slot(n).preview().isNull());
    EXPECT_TRUE(set.slot(n).isUnread());
    EXPECT_FALSE(set.slot(n).isUndecodable());
  }
  EXPECT_TRUE(set.takeReadError().contains("no longer in the database"));
  EXPECT_TRUE(set.takeReadError().isEmpty());  // told once

  // A copy cannot carry it over: nothing is written. The same rows are saved untouched.
  const Result r = savePhotoRows(set, *db, 57);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("slot 3")) << r.error.toStdString();
  EXPECT_TRUE(rows(57).empty());
  set.setPicture(1, solid(10, 10, Qt::gray));
  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  EXPECT_TRUE(looksLike(decodePicture(rows(42)[1].image), Qt::green));
}

TEST_F(PhotoRowsTest, FailedInsertRollsBackAndKeepsTheOldRows) {
  insertRow(42, 1, markedJpeg(Qt::red, "OLD1"));
  insertRow(42, 5, markedJpeg(Qt::green, "OLD5"));
  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  set.setPicture(1, solid(20, 20, Qt::blue));
  set.setPicture(5, solid(20, 20, Qt::blue));
  ASSERT_TRUE(db->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblAssetImages WHEN NEW.iPos = 5 "
                          "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));

  const Result r = savePhotoRows(set, *db, 42);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("disk says no")) << r.error.toStdString();
  EXPECT_FALSE(db->inTransaction());
  const auto kept = rows(42);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].image.endsWith("OLD1"));
  EXPECT_TRUE(kept[1].image.endsWith("OLD5"));
  EXPECT_EQ(set.changeMask().left(5), "10001");

  ASSERT_TRUE(db->execute("DROP TRIGGER refuse"));
  ASSERT_TRUE(savePhotoRows(set, *db, 42));
  EXPECT_TRUE(looksLike(decodePicture(rows(42)[1].image), Qt::blue));
}

TEST_F(PhotoRowsTest, InsideTheCallersTransactionOnlyThePhotoWorkIsUndone) {
  ASSERT_TRUE(db->execute("CREATE TABLE tblAssets (iAssetID INTEGER)"));
  insertRow(42, 2, markedJpeg(Qt::red, "OLD2"));
  ASSERT_TRUE(db->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblAssetImages "
                          "BEGIN SELECT RAISE(ABORT, 'no'); END"));
  ASSERT_TRUE(db->beginTransaction());
  ASSERT_TRUE(db->execute("INSERT INTO tblAssets VALUES (42)"));
  PhotoSet set;
  set.setPicture(2, solid(10, 10, Qt::blue));
  EXPECT_FALSE(savePhotoRows(set, *db, 42).ok);
  EXPECT_TRUE(db->inTransaction());
  ASSERT_TRUE(db->commit());
  EXPECT_EQ(db->select("SELECT COUNT(*) AS n FROM tblAssets")->integer("n"), 1);
  EXPECT_TRUE(rows(42)[0].image.endsWith("OLD2"));
}

TEST_F(PhotoRowsTest, AssetDeleteRemovesItsRowsOnly) {
  insertRow(42, 1, "a");
  insertRow(42, 2, "b");
  insertRow(43, 1, "c");
  insertRow(QVariant(), QVariant(), "streamed", "f", 8);
  ASSERT_TRUE(removePhotoRows(*db, 42));
  EXPECT_TRUE(rows(42).empty());
  EXPECT_EQ(rows(43).size(), 1u);
  EXPECT_EQ(rows(QVariant()).size(), 1u);
}

TEST_F(PhotoRowsTest, StreamedFileBecomesARowWithoutAssetOrSlot) {
  const QByteArray content = QByteArray(1001, 'x') + "tail";
  const QString path = temp.filePath("manual.pdf");
  ASSERT_TRUE(writeFile(path, content));
  const QString empty = temp.filePath("empty.txt");
  ASSERT_TRUE(writeFile(empty, ""));

  ASSERT_TRUE(storeFileAsPhotoRow(*db, path));
  ASSERT_TRUE(storeFileAsPhotoRow(*db, empty));
  const auto stored = rows(QVariant());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].fileName, "manual.pdf");
  EXPECT_EQ(stored[0].size.toInt(), content.size());
  EXPECT_EQ(stored[0].image, content);
  EXPECT_TRUE(stored[0].pos.isNull());
  EXPECT_EQ(stored[1].size.toInt(), 0);
  EXPECT_TRUE(stored[1].image.isEmpty());

  PhotoSet set;
  ASSERT_TRUE(loadPhotoRows(set, *db, 42));
  for (int n = 1; n <= kSlotCount; ++n) EXPECT_FALSE(set.hasPicture(n));
}

TEST_F(PhotoRowsTest, StreamingFailuresLeaveNoRowAndAreShown) {
  platform::FakeDialogs dialogs;
  const QString path = temp.filePath("photo.jpg");
  ASSERT_TRUE(writeFile(path, "bytes"));

  dialogs.queuePath("");  // cancelled
  EXPECT_TRUE(chooseFileIntoPhotoRow(*db).declined);

  dialogs.queuePath(temp.filePath("missing.jpg"));
  EXPECT_FALSE(chooseFileIntoPhotoRow(*db).ok);

  ASSERT_TRUE(db->execute("CREATE TRIGGER refuse AFTER UPDATE ON tblAssetImages "
                          "BEGIN SELECT RAISE(ABORT, 'blob refused'); END"));
  dialogs.queuePath(path);
  const Result r = chooseFileIntoPhotoRow(*db);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.startsWith(kBlobWriteError));
  EXPECT_EQ(dialogs.notices().size(), 2);
  EXPECT_EQ(dialogs.lastNotice(), r.error);
  EXPECT_TRUE(rows(QVariant()).empty());
  EXPECT_FALSE(db->inTransaction());

  ASSERT_TRUE(db->execute("DROP TRIGGER refuse"));
  dialogs.queuePath(path);
  ASSERT_TRUE(chooseFileIntoPhotoRow(*db));
  EXPECT_TRUE(dialogs.shown().back().kind == platform::FakeDialogs::Kind::OpenFile);
  EXPECT_TRUE(dialogs.shown().back().request.filter.isEmpty());
  ASSERT_EQ(rows(QVariant()).size(), 1u);
}

}  // namespace
