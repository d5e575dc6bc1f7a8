// The main window's photo storage in both modes and its document commands.
#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "photostore/Documents.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoRows.h"
#include "photostore/PhotoStore.h"
#include "photostore/PhotoTestSupport.h"
#include "photoslots/SlotDrawing.h"
#include "photoslots/SlotEdits.h"
#include "platform/Dialogs.h"
#include "platform/pictures/Pictures.h"
#include "support/PictureFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

using namespace phototest;
using Kind = platform::FakeDialogs::Kind;

namespace {

const QString kZeros(17, '0');

class MainWindowStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    w = AssetDefInstance();
    data = temp.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    Module1::gDataFolder = data;
    Module1::gImagesInDatabase = false;
    w->assetID()->setText("42");
    w->enableAssetFields();
    w->clearAssetPhotos();
  }
  void TearDown() override {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
  }
  void useRows() {
    Module1::gImagesInDatabase = true;
    // The whole schema: the window opens only a database that holds the program's tables.
    const QString path = QDir(data).filePath(QStringLiteral("stowbook.sqlite"));
    ASSERT_EQ(createDatabaseFile(path, schemaStatements()), "OK");
    w->mDB = std::make_unique<platform::Database>(path);
    ASSERT_TRUE(w->mDB->open());
  }
  void insertRow(const QVariant& assetId, int pos, const QByteArray& image, const QString& name = QString("")) {
    ASSERT_TRUE(w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?1, ?2, ?3, ?4, ?5)",
                                {assetId, name, int(image.size()), pos, image}));
  }
  // Slot -> image bytes of an asset's rows, and how many rows it has.
  QMap<int, QByteArray> rowsOf(qint64 id, int* count = nullptr) {
    QMap<int, QByteArray> out;
    auto rs = w->mDB->select("SELECT iPos, cImage FROM tblAssetImages WHERE iAssetID=?1 ORDER BY rowid", {id});
    int n = 0;
    for (; rs && !rs->eof(); rs->moveNext(), ++n) out.insert(rs->integer("iPos"), rs->blob("cImage"));
    if (count) *count = n;
    return out;
  }
  QString photo(qint64 id, int slot) { return photostore::photoFilePath(data, id, slot); }
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = temp.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  }
  bool store() {
    QString error;
    const bool ok = w->storeAssetPhotos(error);
    lastError = error;
    return ok;
  }

  // Picture bombs chosen, and stored as an earlier version or the conversion left them; a
  // JPEG without its end marker; a transparent PNG, stored and chosen: opened, saved and
  // saved as a copy in the current mode.
  void storeBombsAndOddPictures();

  QTemporaryDir temp;
  QString data;
  QString lastError;
  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
};

TEST_F(MainWindowStorageTest, FilesModeSavesLoadsCopiesAndDeletes) {
  ASSERT_TRUE(QDir(data).mkpath("photos"));
  ASSERT_TRUE(writeFile(photo(42, 1), markedJpeg(Qt::red, "KEEP1")));
  ASSERT_TRUE(writeFile(photo(42, 9), markedJpeg(Qt::gray)));
  ASSERT_TRUE(writeFile(photo(43, 5), markedJpeg(Qt::gray, "OTHER")));
  w->loadAssetPhotos();
  EXPECT_EQ(w->imgStatus()->text(), kZeros);
  ASSERT_TRUE(w->photos.hasPicture(1));
  ASSERT_TRUE(w->photos.hasPicture(9));

  // Replace 5 and 17, clear 9; slot 1 stays as it was loaded.
  w->photos.setPicture(5, solid(60, 40, Qt::green));
  w->photos.setPicture(17, solid(60, 40, Qt::blue));
  w->photos.clearSlot(9);
  ASSERT_TRUE(store()) << lastError.toStdString();
  EXPECT_EQ(w->imgStatus()->text(), kZeros);
  EXPECT_TRUE(readFile(photo(42, 1)).endsWith("KEEP1"));  // not encoded again
  EXPECT_TRUE(looksLike(photostore::readPictureFile(photo(42, 5)), Qt::green));
  EXPECT_TRUE(looksLike(photostore::readPictureFile(photo(42, 17)), Qt::blue));
  EXPECT_FALSE(QFileInfo::exists(photo(42, 9)));
  EXPECT_TRUE(readFile(photo(43, 5)).endsWith("OTHER"));

  // Save As Copy: the new asset gets the same bytes under its own id.
  const QByteArray five = readFile(photo(42, 5));
  w->assetID()->setText("57");
  ASSERT_TRUE(store());
  EXPECT_TRUE(readFile(photo(57, 1)).endsWith("KEEP1"));
  EXPECT_EQ(readFile(photo(57, 5)), five);
  EXPECT_FALSE(QFileInfo::exists(photo(57, 9)));

  // The delete removes the copy's files only and keeps its documents.
  ASSERT_TRUE(QDir(data).mkpath("docs/57"));
  ASSERT_TRUE(writeFile(data + "/docs/57/receipt.pdf", "pdf"));
  EXPECT_EQ(w->deleteAssetPhotoFiles(57), "");
  for (int slot : {1, 5, 17}) EXPECT_FALSE(QFileInfo::exists(photo(57, slot)));
  EXPECT_TRUE(QFileInfo::exists(photo(42, 1)));
  EXPECT_TRUE(QFileInfo::exists(data + "/docs/57/receipt.pdf"));
}

TEST_F(MainWindowStorageTest, RowsModeSavesLoadsCopiesAndKeepsRowsAtDelete) {
  useRows();
  insertRow(42, 2, markedJpeg(Qt::red, "CONVERTED"), "old-photo.jpg");  // as the conversion stores it
  insertRow(42, 6, photostore::encodePng(solid(30, 30, Qt::gray)));
  insertRow(43, 2, markedJpeg(Qt::gray, "OTHER"));
  w->loadAssetPhotos();
  ASSERT_TRUE(w->photos.hasPicture(2));
  EXPECT_TRUE(looksLike(w->photos.slot(2).picture(), Qt::red));
  ASSERT_TRUE(w->photos.hasPicture(6));

  w->photos.setPicture(4, solid(60, 40, Qt::green));
  w->photos.clearSlot(6);
  ASSERT_TRUE(store()) << lastError.toStdString();
  int count = 0;
  auto rows = rowsOf(42, &count);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(rows.value(2).endsWith("CONVERTED"));  // untouched row
  EXPECT_TRUE(photostore::looksLikePng(rows.value(4)));
  EXPECT_FALSE(rows.contains(6));  // a cleared photo does not come back
  EXPECT_TRUE(rowsOf(43).value(2).endsWith("OTHER"));

  w->assetID()->setText("57");
  ASSERT_TRUE(store());
  auto copy = rowsOf(57, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(copy.value(2), rows.value(2));
  EXPECT_EQ(copy.value(4), rows.value(4));

  // The asset delete leaves the rows alone.
  EXPECT_EQ(w->deleteAssetPhotoFiles(57), "");
  EXPECT_EQ(rowsOf(57).size(), 2);

  // Loading back the copy fills the slots it was saved from.
  w->clearAssetPhotos();
  w->loadAssetPhotos();
  EXPECT_TRUE(w->photos.hasPicture(2));
  EXPECT_TRUE(looksLike(w->photos.slot(4).picture(), Qt::green));
  EXPECT_FALSE(w->photos.hasPicture(6));
}

// Half transparent: red on the left, nothing on the right.
QImage halfTransparent(int w = 120, int h = 80) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, w / 2, h), Qt::red);
  return image;
}

// The right half of a picture as the slot shows it: drawn on the slot's white.
QColor shownRight(const photostore::PhotoSlot& slot) {
  QImage canvas(slot.size(), QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter p(&canvas);
  photoslots::paintSlot(p, canvas.size(), true, slot);
  return canvas.pixelColor(canvas.width() * 3 / 4, canvas.height() / 2);
}

bool nearlyWhite(QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }

void MainWindowStorageTest::storeBombsAndOddPictures() {
  const bool rows = Module1::gImagesInDatabase;
  // Slots 1-13: the canvas bombs, and PNGs with a text chunk claiming 2 GB before and after
  // their picture data; 14-17 the pictures that are taken.
  std::vector<picturefixtures::Bomb> bombs = picturefixtures::bombs();
  bombs.push_back(picturefixtures::pngChunkBombs()[0]);
  bombs.push_back(picturefixtures::pngChunkBombs()[3]);
  ASSERT_LE(bombs.size(), 13u);
  const QByteArray camera = picturefixtures::noisyPhoto(800, 600);
  const QByteArray unended = camera.chopped(2);
  const QByteArray transparentPng = photostore::encodePng(halfTransparent());
  auto storeAs = [&](int slot, const QByteArray& bytes) {
    if (rows)
      insertRow(42, slot, bytes);
    else
      ASSERT_TRUE(writeFile(photo(42, slot), bytes));
  };
  if (!rows) {
    ASSERT_TRUE(QDir(data).mkpath("photos"));
  }
  const int bombSlots = int(bombs.size());
  for (int n = 1; n <= bombSlots; ++n) storeAs(n, bombs[size_t(n - 1)].bytes);
  storeAs(14, unended);
  storeAs(15, transparentPng);

  // No canvas of a bomb (900 MB and more) is ever asked of the budget, nor held: only the two
  // small pictures taken are decoded.
  auto bounded = [](const std::function<void()>& call) {
    qint64 reserved = -1;
    const auto cost = picturefixtures::costOf([&] { reserved = picturefixtures::reservedBy(call); });
    EXPECT_LT(reserved, 64 * 1024 * 1024);
    EXPECT_LT(cost.addedMb, 100);
  };
  bounded([&] {
    w->loadAssetPhotos();
    w->photos.decodePreviews({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  });
  for (int n = 1; n <= bombSlots; ++n) EXPECT_FALSE(w->photos.hasPicture(n)) << bombs[size_t(n - 1)].what;
  ASSERT_TRUE(w->photos.hasPicture(14));
  EXPECT_TRUE(w->photos.slot(14).picture() == platform::decodePicture(camera));
  ASSERT_TRUE(w->photos.hasPicture(15));
  EXPECT_TRUE(nearlyWhite(shownRight(w->photos.slot(15))));

  // Chosen into slots, the bombs are refused; a transparent PNG is taken.
  for (const picturefixtures::Bomb& b : bombs) {
    SCOPED_TRACE(b.what);
    bounded([&] { EXPECT_FALSE(photoslots::loadPictureIntoSlot(w->photos, 16, file("holiday.jpg", b.bytes))); });
    EXPECT_FALSE(w->photos.hasPicture(16));
  }
  ASSERT_TRUE(photoslots::loadPictureIntoSlot(w->photos, 17, file("clipart.jpg", transparentPng)));
  EXPECT_TRUE(nearlyWhite(shownRight(w->photos.slot(17))));

  // Saved, then saved as a copy: nothing is decoded whole, the bombs stay the bytes they
  // were, and nothing transparent turns black.
  bounded([&] { ASSERT_TRUE(store()) << lastError.toStdString(); });
  w->assetID()->setText("57");
  bounded([&] { ASSERT_TRUE(store()) << lastError.toStdString(); });
  for (qint64 id : {42, 57}) {
    SCOPED_TRACE(id);
    QMap<int, QByteArray> stored;
    if (rows) {
      stored = rowsOf(id);
    } else {
      for (int n = 1; n <= photostore::kSlotCount; ++n)
        if (QFileInfo::exists(photo(id, n))) stored.insert(n, readFile(photo(id, n)));
    }
    QList<int> kept;
    for (int n = 1; n <= bombSlots; ++n) kept << n;
    EXPECT_EQ(stored.keys(), kept + QList<int>({14, 15, 17}));
    for (int n = 1; n <= bombSlots; ++n) EXPECT_EQ(stored.value(n), bombs[size_t(n - 1)].bytes);
    EXPECT_EQ(stored.value(14), unended);
    for (int n : {15, 17}) {
      SCOPED_TRACE(n);
      // JPEG has no transparency: a JPEG file holds the picture on white; a PNG keeps it.
      const QImage back = platform::decodePicture(stored.value(n));
      ASSERT_EQ(back.size(), QSize(120, 80));
      QImage seen(back.size(), QImage::Format_RGB32);
      seen.fill(Qt::white);
      QPainter(&seen).drawImage(0, 0, back);
      EXPECT_TRUE(nearlyWhite(seen.pixelColor(90, 40))) << seen.pixelColor(90, 40).name().toStdString();
      EXPECT_GT(seen.pixelColor(30, 40).red(), 200);
      EXPECT_LT(seen.pixelColor(30, 40).green(), 60);
    }
  }
  // Opened again, the copy shows what the original showed.
  w->clearAssetPhotos();
  w->loadAssetPhotos();
  EXPECT_TRUE(nearlyWhite(shownRight(w->photos.slot(17))));
  EXPECT_TRUE(w->photos.hasPicture(14));
  EXPECT_FALSE(w->photos.hasPicture(1));
}

TEST_F(MainWindowStorageTest, FilesModeRefusesBombsAndKeepsOddPicturesAsShown) { storeBombsAndOddPictures(); }

TEST_F(MainWindowStorageTest, RowsModeRefusesBombsAndKeepsOddPicturesAsShown) {
  useRows();
  storeBombsAndOddPictures();
}

TEST_F(MainWindowStorageTest, FailedSavesAreReportedAndKeepTheEdits) {
  // Files: "photos" is a plain file in the way.
  ASSERT_TRUE(writeFile(data + "/photos", "x"));
  w->photos.setPicture(3, solid(20, 20, Qt::red));
  w->setImgStatus(3);
  EXPECT_FALSE(store());
  EXPECT_FALSE(lastError.isEmpty());
  EXPECT_TRUE(w->photos.slot(3).isChanged());
  EXPECT_EQ(w->imgStatus()->text()[2], '1');

  // Rows: the insert fails; the old row stays.
  useRows();
  insertRow(42, 3, markedJpeg(Qt::gray, "OLD3"));
  ASSERT_TRUE(w->mDB->execute("CREATE TRIGGER refuse BEFORE INSERT ON tblAssetImages "
                              "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
  EXPECT_FALSE(store());
  EXPECT_TRUE(lastError.contains("disk says no")) << lastError.toStdString();
  EXPECT_TRUE(rowsOf(42).value(3).endsWith("OLD3"));
  EXPECT_TRUE(w->photos.slot(3).isChanged());

  // No stored asset, no data folder: nothing is written.
  w->assetID()->setText("-1");
  EXPECT_FALSE(store());
  Module1::gDataFolder.clear();
  w->assetID()->setText("42");
  EXPECT_FALSE(store());
}

TEST_F(MainWindowStorageTest, StoredPhotosThatCouldNotBeLoadedSurviveTheNextSave) {
  useRows();
  insertRow(42, 1, markedJpeg(Qt::red, "ROW1"));
  insertRow(42, 2, QByteArray("not a picture"));
  auto db = std::move(w->mDB);  // the load finds no connection
  w->loadAssetPhotos();
  EXPECT_EQ(dialogs.notices().size(), 1);
  EXPECT_FALSE(w->photos.hasPicture(1));

  w->mDB = std::move(db);
  w->photos.setPicture(3, solid(10, 10, Qt::blue));
  ASSERT_TRUE(store());
  auto rows = rowsOf(42);
  EXPECT_TRUE(rows.value(1).endsWith("ROW1"));
  EXPECT_EQ(rows.value(2), QByteArray("not a picture"));
  EXPECT_TRUE(rows.contains(3));

  // Loaded properly, the undecodable row is still kept by a save that does not touch it.
  w->loadAssetPhotos();
  EXPECT_FALSE(w->photos.hasPicture(2));
  w->photos.setPicture(5, solid(10, 10, Qt::blue));
  ASSERT_TRUE(store());
  EXPECT_EQ(rowsOf(42).value(2), QByteArray("not a picture"));
}

TEST_F(MainWindowStorageTest, RowsModeLoadShowsEverySlotAtFullSizeAndSavesAroundARowThatIsNoPicture) {
  useRows();
  for (int pos = 17; pos >= 1; --pos)
    insertRow(42, pos, pos == 9 ? QByteArray("not a picture") : photostore::encodePng(solid(600 + pos, 400, Qt::red)));
  insertRow(42, 0, photostore::encodePng(solid(10, 10, Qt::gray)));
  insertRow(42, 18, photostore::encodePng(solid(10, 10, Qt::gray)));
  w->loadAssetPhotos();
  for (int slot = 1; slot <= 17; ++slot) {
    if (slot == 9) continue;
    EXPECT_EQ(w->photos.slot(slot).size(), QSize(600 + slot, 400)) << slot;
  }
  EXPECT_FALSE(w->photos.hasPicture(9));
  EXPECT_TRUE(w->photos.slot(9).isUndecodable());
  EXPECT_EQ(w->imgStatus()->text(), kZeros);

  // A save of one edit writes it and leaves every other row as it was.
  const QMap<int, QByteArray> before = rowsOf(42);
  w->photos.setPicture(6, solid(10, 10, Qt::blue));
  ASSERT_TRUE(store()) << lastError.toStdString();
  int count = 0;
  const QMap<int, QByteArray> after = rowsOf(42, &count);
  EXPECT_EQ(count, 19);
  for (int pos = 0; pos <= 18; ++pos) {
    if (pos == 6) continue;
    EXPECT_EQ(after.value(pos), before.value(pos)) << pos;
  }
  EXPECT_TRUE(looksLike(photostore::decodePicture(after.value(6)), Qt::blue));
}

TEST_F(MainWindowStorageTest, ChosenFileIsStreamedIntoARowOfItsOwn) {
  const QString path = file("manual.pdf", QByteArray(1001, 'x'));
  w->GetPictureFromFile();  // no connection yet: nothing is asked
  EXPECT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.texts(Kind::OpenFile).isEmpty());

  useRows();
  dialogs.queuePath(path);
  w->GetPicture();
  dialogs.queuePath("");
  w->GetPictureFromFile();
  auto rs = w->mDB->select("SELECT * FROM tblAssetImages");
  ASSERT_TRUE(rs && !rs->eof());
  EXPECT_EQ(rs->text("cFilename"), "manual.pdf");
  EXPECT_EQ(rs->integer("iSize"), 1001);
  EXPECT_EQ(rs->blob("cImage"), QByteArray(1001, 'x'));
  EXPECT_TRUE(rs->value("iAssetID").isNull());
  EXPECT_TRUE(rs->value("iPos").isNull());
  rs->moveNext();
  EXPECT_TRUE(rs->eof());
}

// ---- Documents --------------------------------------------------------------------------

void dropFiles(QWidget* target, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (enter.isAccepted()) {
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
  }
  QCoreApplication::processEvents();
}

QStringList listed(AssetDef* w) {
  QStringList names;
  for (int r = 0; r < w->documentList()->rowCount(); ++r) names << w->documentList()->cell(r, 0);
  names.sort();
  return names;
}

TEST_F(MainWindowStorageTest, DocumentsAttachListSelectOpenAndDelete) {
  const QString report = file("report.pdf", "pdf");
  dialogs.queuePath(report);
  w->attachDocumentButton()->press();
  EXPECT_EQ(dialogs.shown().back().request.title, photostore::kAttachDialogTitle);
  EXPECT_EQ(listed(w), QStringList{"report.pdf"});
  EXPECT_EQ(readFile(data + "/docs/42/report.pdf"), "pdf");
  EXPECT_TRUE(QFileInfo::exists(report));

  // Drop three: only the first is attached.
  dropFiles(w->documentList()->viewport(), {file("a.txt", "a"), file("b.txt", "b"), file("c.txt", "c")});
  EXPECT_EQ(listed(w), QStringList({"a.txt", "report.pdf"}));

  // Selecting shows the buttons; opening goes through the seam.
  const int row = w->documentList()->cell(0, 0) == "report.pdf" ? 0 : 1;
  w->documentList()->setListIndex(row);
  EXPECT_EQ(w->currentDoc, "report.pdf");
  EXPECT_TRUE(w->viewDocumentButton()->isHidden() == false);
  EXPECT_TRUE(w->deleteDocumentButton()->isHidden() == false);
  w->viewDocumentButton()->press();
  EXPECT_EQ(dialogs.texts(Kind::OpenWithDefaultApp).last(), data + "/docs/42/report.pdf");

  // The same name again asks; No keeps the attached copy.
  const QString newer = temp.filePath("newer");
  ASSERT_TRUE(QDir().mkpath(newer));
  ASSERT_TRUE(writeFile(newer + "/report.pdf", "newer"));
  dialogs.queuePath(newer + "/report.pdf");
  dialogs.queueAnswer(false);
  w->attachDocumentButton()->press();
  EXPECT_EQ(dialogs.questions().last(), photostore::replaceDocumentQuestion("report.pdf"));
  EXPECT_EQ(readFile(data + "/docs/42/report.pdf"), "pdf");

  // Delete: No keeps it, Yes removes it and refills the list, which hides the buttons.
  w->documentList()->setListIndex(row);
  dialogs.queueAnswer(false);
  w->deleteDocumentButton()->press();
  EXPECT_TRUE(QFileInfo::exists(data + "/docs/42/report.pdf"));
  dialogs.queueAnswer(true);
  w->deleteDocumentButton()->press();
  EXPECT_EQ(dialogs.questions().last(), photostore::kDeleteDocumentQuestion + "report.pdf");
  EXPECT_FALSE(QFileInfo::exists(data + "/docs/42/report.pdf"));
  EXPECT_EQ(listed(w), QStringList{"a.txt"});
  EXPECT_TRUE(w->currentDoc.isEmpty());
  EXPECT_TRUE(w->viewDocumentButton()->isHidden());
  EXPECT_TRUE(QFileInfo(data + "/docs/42").isDir());
  EXPECT_FALSE(w->bChangesMade);
}

// A document that no program on the desktop opens is said to be so, not to be damaged.
TEST_F(MainWindowStorageTest, ADocumentNothingOpensIsToldApartFromOneThatFailed) {
  dialogs.queuePath(file("scan.xyz", "x"));
  w->attachDocumentButton()->press();
  w->documentList()->setListIndex(0);
  ASSERT_EQ(w->currentDoc, "scan.xyz");
  struct Case {
    platform::OpenResult result;
    QString notice;  // empty: none
  };
  const Case cases[] = {
      {platform::OpenResult::Opened, ""},
      {platform::OpenResult::NoProgram, "No program on this desktop opens this kind of document: scan.xyz"},
      {platform::OpenResult::Failed, "The document could not be opened: scan.xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice.toStdString());
    dialogs.clear();
    dialogs.setOpenWithResult(c.result);
    w->viewDocumentButton()->press();
    EXPECT_EQ(dialogs.texts(Kind::OpenWithDefaultApp), QStringList{data + "/docs/42/scan.xyz"});
    EXPECT_EQ(dialogs.notices(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
  }
}

TEST_F(MainWindowStorageTest, DocumentGoneBehindTheListsBackIsReportedAndItsRowDropped) {
  dialogs.queuePath(file("report.pdf", "pdf"));
  w->attachDocumentButton()->press();
  dialogs.queuePath(file("keep.txt", "k"));
  w->attachDocumentButton()->press();
  ASSERT_EQ(listed(w), QStringList({"keep.txt", "report.pdf"}));
  ASSERT_TRUE(QFile::remove(data + "/docs/42/report.pdf"));

  w->documentList()->setListIndex(w->documentList()->cell(0, 0) == "report.pdf" ? 0 : 1);
  ASSERT_EQ(w->currentDoc, "report.pdf");
  const int questions = dialogs.questions().size();
  w->deleteDocumentButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "The document could not be found: report.pdf");
  EXPECT_EQ(dialogs.questions().size(), questions);
  EXPECT_EQ(listed(w), QStringList{"keep.txt"});
  EXPECT_TRUE(w->deleteDocumentButton()->isHidden());
}

TEST_F(MainWindowStorageTest, DocumentCommandsNeedAStoredAssetAndReportFailures) {
  w->assetID()->setText("-1");
  dialogs.queuePath(file("report.pdf", "pdf"));
  w->attachDocumentButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), photostore::kNoStoredAssetMessage);
  EXPECT_FALSE(QFileInfo::exists(data + "/docs"));

  // A plain file where the documents folder belongs: the copy cannot be made.
  w->assetID()->setText("42");
  ASSERT_TRUE(writeFile(data + "/docs", "x"));
  dialogs.queuePath(temp.filePath("report.pdf"));
  w->attachDocumentButton()->press();
  EXPECT_EQ(dialogs.notices().size(), 2);
  EXPECT_TRUE(listed(w).isEmpty());

  // Only a name of this asset's folder is opened.
  w->currentDoc = "../../secret.txt";
  w->viewDocumentButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), photostore::kNotADocumentMessage);
  EXPECT_TRUE(dialogs.texts(Kind::OpenWithDefaultApp).isEmpty());
}

}  // namespace
