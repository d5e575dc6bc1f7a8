// The photo slots of the main window: clicks, drops and painting on the canvases.
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "photoslots/PhotoWindow.h"
#include "photoslots/SlotEdits.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PhotoStore.h"
#include "photostore/PhotoTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/pictures/DecodeBudget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace phototest;
using Kind = platform::FakeDialogs::Kind;

namespace {

const QString kZeros(17, '0');

QString maskWith(std::initializer_list<int> changed) {
  QString mask = kZeros;
  for (int n : changed) mask[n - 1] = '1';
  return mask;
}

class MainWindowSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    w = AssetDefInstance();
    Module1::gDataFolder = temp.path();
    Module1::gImagesInDatabase = false;
    ASSERT_TRUE(QDir(temp.path()).mkdir("photos"));
    w->assetID()->setText("12");
    w->enableAssetFields();
    w->clearAssetPhotos();
    w->bChangesMade = false;
    w->fldLastChanged.clear();
  }
  void TearDown() override {
    platform::destroyInstance<BigPict>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
  }

  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = temp.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  }
  QString jpegFile(const QString& name, QColor colour, int width = 300, int height = 200) {
    return file(name, photostore::encodeJpeg(solid(width, height, colour)));
  }
  void click(int slot, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    emit w->photoCanvas(slot)->mouseDown(QPoint(5, 5), button, mods);
  }
  // A drop as the canvas receives it from the system.
  static void dropOn(QWidget* target, const QStringList& paths) {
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
    QCoreApplication::processEvents();  // ends the drop
  }
  bool slotShows(int slot, QColor colour) { return looksLike(w->photos.slot(slot).picture(), colour); }

  QTemporaryDir temp;
  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
};

TEST_F(MainWindowSlotsTest, ClicksChooseAPictureForEmptySlotsAndOnContextualClicks) {
  // Any click on an empty slot chooses, the Control key notwithstanding.
  dialogs.queuePath(jpegFile("red.jpg", Qt::red));
  click(3, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(slotShows(3, Qt::red));
  EXPECT_EQ(dialogs.shown().back().request.filter, photoslots::pictureDialogRequest().filter);
  EXPECT_EQ(w->imgStatus()->text(), maskWith({3}));
  EXPECT_TRUE(w->bChangesMade);
  EXPECT_EQ(w->fldLastChanged, "Canvas3");

  // A contextual click on a filled slot chooses again: cancelling keeps the picture, a
  // choice replaces it; it never asks the clear question or opens anything.
  dialogs.queuePath("");
  click(3, Qt::RightButton);
  EXPECT_TRUE(slotShows(3, Qt::red));
  dialogs.queuePath(jpegFile("blue.jpg", Qt::blue));
  click(3, Qt::RightButton, Qt::ControlModifier);
  EXPECT_TRUE(slotShows(3, Qt::blue));
  EXPECT_TRUE(dialogs.questions().isEmpty());
  EXPECT_TRUE(dialogs.texts(Kind::OpenWithDefaultApp).isEmpty());

  // Another slot adds its own mark.
  dialogs.queuePath(jpegFile("green.jpg", Qt::green));
  click(17);
  EXPECT_EQ(w->imgStatus()->text(), maskWith({3, 17}));
}

TEST_F(MainWindowSlotsTest, CancelledOrFailedChoiceChangesNothing) {
  w->photos.setStored(2, photostore::encodeJpeg(solid(40, 30, Qt::green)));
  const QString notAPicture = file("notes.jpg", "plain text");
  struct Case {
    const char* what;
    QString path;
    Qt::MouseButton button;
    int slot;
    bool notice;
  } cases[] = {
      {"cancelled on an empty slot", "", Qt::LeftButton, 5, false},
      {"text file on an empty slot", notAPicture, Qt::LeftButton, 5, true},
      {"text file on a filled slot", notAPicture, Qt::RightButton, 2, true},
  };
  for (const Case& c : cases) {
    dialogs.clear();
    dialogs.queuePath(c.path);
    click(c.slot, c.button);
    EXPECT_EQ(dialogs.notices().size(), c.notice ? 1 : 0) << c.what;
    if (c.notice) {
      EXPECT_EQ(dialogs.lastNotice(), photoslots::kNotAPictureMessage) << c.what;
    }
    EXPECT_FALSE(w->photos.hasPicture(5)) << c.what;
    EXPECT_TRUE(slotShows(2, Qt::green)) << c.what;
    EXPECT_EQ(w->imgStatus()->text(), kZeros) << c.what;
    EXPECT_FALSE(w->bChangesMade) << c.what;
    EXPECT_TRUE(w->fldLastChanged.isEmpty()) << c.what;
  }
}

TEST_F(MainWindowSlotsTest, ControlClickClearsAFilledSlotOnlyAfterYes) {
  const QString stored = temp.filePath("photos/12-4.jpg");
  ASSERT_TRUE(writeFile(stored, markedJpeg(Qt::green)));
  w->loadAssetPhotos();
  ASSERT_TRUE(w->photos.hasPicture(4));

  dialogs.queueAnswer(false);
  click(4, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(dialogs.questions(), QStringList{photoslots::kClearImageQuestion});
  EXPECT_TRUE(w->photos.hasPicture(4));
  EXPECT_EQ(w->imgStatus()->text(), kZeros);
  EXPECT_FALSE(w->bChangesMade);

  dialogs.queueAnswer(true);
  click(4, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(w->photos.hasPicture(4));
  EXPECT_EQ(w->imgStatus()->text(), maskWith({4}));
  EXPECT_TRUE(w->bChangesMade);
  EXPECT_EQ(w->fldLastChanged, "Canvas4");
  EXPECT_TRUE(QFileInfo::exists(stored));  // only the save removes it

  // Now empty: the next plain click chooses.
  dialogs.queuePath("");
  click(4);
  EXPECT_EQ(dialogs.shown().back().kind, Kind::OpenFile);
}

TEST_F(MainWindowSlotsTest, PlainClickOpensThePictureShown) {
  const QString stored = temp.filePath("photos/12-10.jpg");
  ASSERT_TRUE(writeFile(stored, markedJpeg(Qt::red)));
  w->loadAssetPhotos();

  click(10);
  EXPECT_EQ(dialogs.texts(Kind::OpenWithDefaultApp).last(), stored);

  // Chosen since the load: the file holds the older picture, so a copy of the new one opens.
  dialogs.queuePath(jpegFile("blue.jpg", Qt::blue));
  click(10, Qt::RightButton);
  w->bChangesMade = false;
  click(10);
  const QString opened = dialogs.texts(Kind::OpenWithDefaultApp).last();
  EXPECT_NE(opened, stored);
  EXPECT_TRUE(looksLike(photostore::readPictureFile(opened), Qt::blue));
  QFile::remove(opened);

  // Photos kept as rows: the files folder is not the picture shown.
  Module1::gImagesInDatabase = true;
  w->photos.setStored(2, markedJpeg(Qt::green));
  ASSERT_TRUE(writeFile(temp.filePath("photos/12-2.jpg"), markedJpeg(Qt::red)));
  click(2);
  const QString copy = dialogs.texts(Kind::OpenWithDefaultApp).last();
  EXPECT_TRUE(looksLike(photostore::readPictureFile(copy), Qt::green));
  QFile::remove(copy);

  EXPECT_FALSE(w->bChangesMade);
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_EQ(w->imgStatus()->text(), maskWith({10}));
}

// A picture that no program on the desktop opens is said to be so, not to be damaged.
TEST_F(MainWindowSlotsTest, APictureNothingOpensIsToldApartFromOneThatFailed) {
  const QString stored = temp.filePath("photos/12-10.jpg");
  ASSERT_TRUE(writeFile(stored, markedJpeg(Qt::red)));
  w->loadAssetPhotos();
  struct Case {
    platform::OpenResult result;
    QString notice;  // empty: none
  };
  const Case cases[] = {
      {platform::OpenResult::Opened, ""},
      {platform::OpenResult::NoProgram, "No program on this desktop opens this kind of picture: " + stored},
      {platform::OpenResult::Failed, "The picture could not be opened: " + stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice.toStdString());
    dialogs.clear();
    dialogs.setOpenWithResult(c.result);
    click(10);
    EXPECT_EQ(dialogs.texts(Kind::OpenWithDefaultApp), QStringList{stored});
    EXPECT_EQ(dialogs.notices(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
  }
  EXPECT_TRUE(QFileInfo::exists(stored));  // the photo itself is never the one removed
}

TEST_F(MainWindowSlotsTest, DropsTakeTheFirstJpegFileOnceTheFormIsEnabled) {
  const QString red = jpegFile("red.jpg", Qt::red), blue = jpegFile("blue.jpg", Qt::blue);
  const QString png = file("green.png", photostore::encodePng(solid(30, 30, Qt::green)));

  dropOn(w->photoCanvas(17), {red, blue, jpegFile("third.jpg", Qt::yellow)});
  EXPECT_TRUE(slotShows(17, Qt::red));
  EXPECT_FALSE(w->photos.hasPicture(1));
  EXPECT_EQ(w->imgStatus()->text(), maskWith({17}));
  EXPECT_TRUE(w->bChangesMade);
  EXPECT_EQ(w->fldLastChanged, "Canvas17");

  dropOn(w->photoCanvas(17), {blue});  // a later drop replaces
  EXPECT_TRUE(slotShows(17, Qt::blue));

  dropOn(w->photoCanvas(7), {png});  // only JPEG files
  EXPECT_FALSE(w->photos.hasPicture(7));
  w->Canvas7_DropObject(w->photoCanvas(7), {QString(), solid(20, 20, Qt::red)}, 0);  // data without a file
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->photos.hasPicture(7));

  // A JPEG-named file that is no picture: the slot, mask and dirty state stay.
  w->bChangesMade = false;
  dropOn(w->photoCanvas(17), {file("broken.jpg", "not a picture")});
  EXPECT_EQ(dialogs.lastNotice(), photoslots::kNotAPictureMessage);
  EXPECT_TRUE(slotShows(17, Qt::blue));
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_EQ(w->imgStatus()->text(), maskWith({17}));
}

TEST_F(MainWindowSlotsTest, DropsAreRefusedBeforeTheFormIsEnabledAndWhileDisabled) {
  platform::destroyInstance<AssetDef>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  w = AssetDefInstance();  // a fresh window: no asset has been opened yet
  w->assetID()->setText("12");
  const QString red = jpegFile("red.jpg", Qt::red);
  dropOn(w->photoCanvas(7), {red});
  EXPECT_FALSE(w->photos.hasPicture(7));

  w->enableAssetFields();
  w->disableAssetFields();
  dropOn(w->photoCanvas(7), {red});
  EXPECT_FALSE(w->photos.hasPicture(7));

  w->enableAssetFields();
  dropOn(w->photoCanvas(7), {red});
  EXPECT_TRUE(slotShows(7, Qt::red));
}

// The canvas as it shows now, over a white frame as the rectangle behind it gives.
QImage shown(platform::Canvas* canvas) {
  QImage out(canvas->size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, canvas->render());
  return out;
}

bool near(QColor a, QColor b) {
  return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

TEST_F(MainWindowSlotsTest, CanvasesPaintTheirSlotFittedToTheWidth) {
  platform::Canvas* canvas = w->photoCanvas(2);
  const int cw = canvas->width(), ch = canvas->height();
  ASSERT_GT(cw, 8);
  // Twice as wide as the canvas and a quarter as tall as it is wide: drawn cw x cw/4.
  w->photos.setPicture(2, solid(2 * cw, cw / 2, Qt::red));
  QImage image = shown(canvas);
  EXPECT_TRUE(near(image.pixelColor(cw - 1, cw / 8), Qt::red));
  if (cw / 4 + 2 < ch) {
    EXPECT_EQ(image.pixelColor(cw / 2, cw / 4 + 2), QColor(Qt::white));
  }

  // Narrower than the canvas: never enlarged, white beside it.
  w->photos.setPicture(2, solid(cw / 2, ch / 2, Qt::blue));
  image = shown(canvas);
  EXPECT_TRUE(near(image.pixelColor(cw / 4, ch / 4), Qt::blue));
  EXPECT_EQ(image.pixelColor(cw - 2, ch / 4), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(cw / 4, ch - 2), QColor(Qt::white));

  // Empty: the face on an enabled canvas, nothing at all on a disabled one.
  w->photos.clearSlot(2);
  auto greyPixels = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) != QColor(Qt::white);
    return n;
  };
  EXPECT_GT(greyPixels(shown(canvas)), 0);
  EXPECT_EQ(canvas->render().pixelColor(0, 0).alpha(), 0);  // no fill before the face
  canvas->setEnabled(false);
  EXPECT_EQ(greyPixels(shown(canvas)), 0);
}

// Shows the window on the tab page that holds a slot's canvas.
void showPageOf(AssetDef* w, int slot) {
  w->show();
  platform::TabPanel* tabs = w->TabPanel1();
  for (int page = 0; page < tabs->pageCount(); ++page)
    if (tabs->page(page)->isAncestorOf(w->photoCanvas(slot))) tabs->setValue(page);
  ASSERT_TRUE(w->photoCanvas(slot)->isVisible());
}

// Lets the window take the pictures decoded in the background; false when some are still
// being decoded after a time no decoding here needs.
bool decodingDone(AssetDef* w) {
  QElapsedTimer timer;
  timer.start();
  auto busy = [w] {
    for (int n = 1; n <= photostore::kSlotCount; ++n)
      if (w->photos.slot(n).isDecoding()) return true;
    return false;
  };
  while (busy() && timer.elapsed() < 900000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();  // the repaints asked for
  return !busy();
}

TEST_F(MainWindowSlotsTest, PrimarySlotLoadedFromARowIsFramed) {
  Module1::gImagesInDatabase = true;
  w->mDB = photoDatabase(temp.path());
  ASSERT_TRUE(w->mDB);
  ASSERT_TRUE(w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (12, '', 0, 1, ?1)",
                              {photostore::encodePng(solid(2000, 1500, Qt::blue))}));
  w->loadAssetPhotos();
  platform::Canvas* canvas = w->photoCanvas(1);
  // Its decoding runs off the window's thread: the load returns with the slot still waiting
  // for it, which it takes only from the window's event loop, and the frame follows it.
  EXPECT_TRUE(w->photos.slot(1).isDecoding());
  EXPECT_TRUE(w->photos.slot(1).heldPreview().isNull());
  EXPECT_FALSE(canvas->hasDirectLayer());
  ASSERT_TRUE(decodingDone(w));
  EXPECT_TRUE(canvas->hasDirectLayer());
  const QImage image = shown(canvas);
  EXPECT_EQ(image.pixelColor(0, canvas->height() / 4), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(1, canvas->height() / 4), QColor(Qt::white));
  EXPECT_TRUE(near(image.pixelColor(4, canvas->height() / 4), Qt::blue));
  // The next repaint draws the slot again, without the frame.
  canvas->invalidate();
  EXPECT_TRUE(near(shown(canvas).pixelColor(0, canvas->height() / 4), Qt::blue));

  // A row whose picture does not decode gets no frame; it shows the empty face, and stays.
  ASSERT_TRUE(w->mDB->execute("UPDATE tblAssetImages SET cImage=?1 WHERE iAssetID=12", {brokenPng()}));
  w->clearAssetPhotos();
  w->loadAssetPhotos();
  ASSERT_TRUE(decodingDone(w));
  EXPECT_FALSE(canvas->hasDirectLayer());
  EXPECT_FALSE(w->photos.hasPicture(1));
  EXPECT_TRUE(w->photos.slot(1).isUndecodable());
  EXPECT_EQ(w->photos.slot(1).storedBytes(), brokenPng());
  EXPECT_TRUE(dialogs.notices().isEmpty());
}

// Counts the paints a widget receives.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(MainWindowSlotsTest, StoredPhotosDecodeInTheBackgroundWhenTheirPageIsFirstDrawn) {
  Module1::gImagesInDatabase = true;
  w->mDB = photoDatabase(temp.path());
  ASSERT_TRUE(w->mDB);
  // Large rows, left in the database until they are drawn.
  const QMap<int, QColor> stored{{1, Qt::red}, {2, Qt::green}, {9, Qt::blue}, {16, Qt::cyan}, {17, Qt::yellow}};
  for (auto it = stored.begin(); it != stored.end(); ++it)
    ASSERT_TRUE(w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (12, '', 0, ?1, ?2)",
                                {it.key(), grainyPng(it.value())}));
  ASSERT_TRUE(w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (12, '', 0, 5, ?1)",
                              {brokenPng()}));
  showPageOf(w, 1);
  w->loadAssetPhotos();
  // Opening starts the primary slot's decoding, in the background; the others are known by
  // their size.
  EXPECT_TRUE(w->photos.slot(1).isDecoding());
  ASSERT_TRUE(decodingDone(w));
  EXPECT_TRUE(looksLike(w->photos.slot(1).heldPreview(), Qt::red));
  for (int n : {2, 5, 9, 17}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(w->photos.slot(n).awaitsDecoding());
    EXPECT_TRUE(w->photos.hasPicture(n));
  }

  // A slot drawn while its page is hidden decodes alone.
  (void)w->photoCanvas(9)->render();
  EXPECT_TRUE(w->photos.slot(9).isDecoding());
  EXPECT_FALSE(w->photos.slot(2).isDecoding());
  ASSERT_TRUE(decodingDone(w));
  EXPECT_FALSE(w->photos.slot(9).awaitsDecoding());
  EXPECT_TRUE(looksLike(w->photos.slot(9).preview(), Qt::blue));
  EXPECT_TRUE(w->photos.slot(2).awaitsDecoding());

  // The first slot drawn on the page shown starts the whole page and returns at once: the
  // slots show white (neither the empty face nor a picture) until their pictures are ready,
  // and each is painted again when it is. A row gone since the load is told once and shows
  // nothing.
  ASSERT_TRUE(w->mDB->execute("DELETE FROM tblAssetImages WHERE iPos=16"));
  PaintCounter counter;
  w->photoCanvas(17)->installEventFilter(&counter);
  showPageOf(w, 2);
  const QImage waiting = shown(w->photoCanvas(2));
  for (int n : {2, 5, 16, 17}) EXPECT_TRUE(w->photos.slot(n).awaitsDecoding()) << n;
  for (int n : {2, 5, 16, 17}) EXPECT_TRUE(w->photos.slot(n).isDecoding()) << n;
  for (const QPoint& at : {QPoint(4, 4), QPoint(waiting.width() / 2, waiting.height() / 2)})
    EXPECT_EQ(waiting.pixelColor(at), QColor(Qt::white));
  const int paintsBefore = counter.paints;
  ASSERT_TRUE(decodingDone(w));
  EXPECT_GT(counter.paints, paintsBefore);
  EXPECT_TRUE(near(shown(w->photoCanvas(2)).pixelColor(4, 4), Qt::green));
  EXPECT_TRUE(near(shown(w->photoCanvas(17)).pixelColor(4, 4), Qt::yellow));
  for (int n : {2, 5, 17}) EXPECT_FALSE(w->photos.slot(n).awaitsDecoding()) << n;

  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.lastNotice().startsWith(photostore::kPhotosNotLoadedPrefix));
  EXPECT_TRUE(w->photos.slot(16).isUnread());
  (void)shown(w->photoCanvas(16));
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.notices().size(), 1);

  // The broken row shows as an empty slot, unannounced, and survives the next save.
  EXPECT_FALSE(w->photos.hasPicture(5));
  const QImage five = shown(w->photoCanvas(5));
  EXPECT_EQ(five.pixelColor(4, 4), QColor(Qt::white));
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.notices().size(), 1);
  w->photos.setPicture(3, solid(20, 20, Qt::gray));
  QString error;
  ASSERT_TRUE(w->storeAssetPhotos(error)) << error.toStdString();
  auto row = w->mDB->select("SELECT cImage FROM tblAssetImages WHERE iAssetID=12 AND iPos=5");
  ASSERT_TRUE(row && !row->eof());
  EXPECT_EQ(row->blob("cImage"), brokenPng());
}

// With the sixteen slots of Other Images decoding a large photo, the budget held elsewhere so
// that every thread of their pool waits for its share, a click on the Primary Image tab is
// answered at once: its slot is drawn scaled smooth (which Qt spreads over its own pool and
// waits for) while the slots still decode, and the window's thread decodes nothing for it and
// waits on no decoding. How soon, beside the same click with nothing decoding, is
// bench/bench_click's.
TEST_F(MainWindowSlotsTest, TheWindowAnswersAClickWhileTheSlotsDecode) {
  Module1::gImagesInDatabase = true;
  w->mDB = photoDatabase(temp.path());
  ASSERT_TRUE(w->mDB);
  ASSERT_TRUE(w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (12, '', 0, 1, ?1)",
                              {grainyPng(Qt::red, 1200, 900)}));
  for (int n = 2; n <= photostore::kSlotCount; ++n) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor::fromHsv(n * 20, 200, 200));
    QPainter(&photo).drawText(photo.rect(), Qt::AlignCenter, QString::number(n));
    ASSERT_TRUE(w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (12, '', 0, ?1, ?2)",
                                {n, photostore::encodeJpeg(photo)}));
  }
  showPageOf(w, 1);
  w->loadAssetPhotos();
  ASSERT_TRUE(decodingDone(w));
  ASSERT_TRUE(near(shown(w->photoCanvas(1)).pixelColor(4, 4), Qt::red));

  const int decodedHere = platform::decodingsOnWindowThread();
  {
    const platform::ScopedDecodeBudget tight(1);
    std::mutex lock;
    std::condition_variable release;
    bool released = false;
    std::atomic<bool> holding{false};
    std::thread holder([&] {
      const platform::DecodeReservation all(1);
      holding = true;
      std::unique_lock<std::mutex> hold(lock);
      release.wait(hold, [&] { return released; });
    });
    while (!holding) QThread::msleep(1);
    showPageOf(w, 2);
    (void)shown(w->photoCanvas(2));  // the page's first paint starts its slots
    ASSERT_TRUE(w->photos.slot(17).isDecoding());
    // Every thread of their pool taken, waiting for a share.
    const int threads = qMin(photostore::kSlotCount - 1, platform::decodePool().maxThreadCount());
    while (platform::decodingsWaiting() < threads) QThread::msleep(1);

    showPageOf(w, 1);
    const QImage primary = shown(w->photoCanvas(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(near(primary.pixelColor(4, 4), Qt::red));
    EXPECT_TRUE(w->photos.slot(17).isDecoding());  // the slots still decoding
    EXPECT_EQ(platform::decodingsWaiting(), threads);
    {
      std::lock_guard<std::mutex> hold(lock);
      released = true;
    }
    release.notify_all();
    holder.join();
  }
  ASSERT_TRUE(decodingDone(w));
  // None of it was decoded on the window's thread, which so never waited for a share.
  EXPECT_EQ(platform::decodingsOnWindowThread(), decodedHere);
}

// ---- The enlarged photo window --------------------------------------------------------

TEST(BigPictureGeometry, PlacesAndSizes) {
  const QSize surface(800, 600);
  struct Case {
    QSize picture;
    QRect drawn;
  } cases[] = {
      {{800, 600}, {0, 0, 800, 600}},     // fills the canvas
      {{640, 480}, {80, 60, 640, 480}},   // margins on all sides
      {{600, 600}, {100, 0, 600, 600}},   // a square counts as not taller than wide
      {{800, 700}, {0, -50, 800, 700}},   // its own size, middle rows shown
      {{1600, 1200}, {0, 0, 800, 600}},   // wider than the canvas: reduced to fit
      {{300, 400}, {250, 100, 300, 400}},  // upright and small: its own size
      {{600, 1200}, {250, 0, 300, 600}},   // upright and tall: reduced to fit
  };
  for (const Case& c : cases)
    EXPECT_EQ(photoslots::bigPictureRect(c.picture, surface), c.drawn) << c.picture.width() << "x" << c.picture.height();
  EXPECT_EQ(photoslots::pictureSizeText({1024, 768}), "1024px w x 768px h");
}

TEST_F(MainWindowSlotsTest, EnlargedWindowShowsClearsAndHides) {
  BigPict* big = BigPictInstance();
  EXPECT_EQ(big->CanvasRef, 0);
  EXPECT_EQ(big->Canvas1()->size(), QSize(800, 600));
  EXPECT_EQ(big->clearImageButton()->caption(), "Clear Image");

  w->photos.setPicture(12, solid(640, 480, Qt::red));
  w->photos.setPicture(13, solid(640, 480, Qt::green));
  w->imgStatus()->setText(kZeros);
  w->bChangesMade = false;
  photoslots::gOpenPhotoFileOnClick = false;
  click(12);
  photoslots::gOpenPhotoFileOnClick = true;
  ASSERT_EQ(BigPictInstance(), big);
  EXPECT_TRUE(big->isVisible());
  EXPECT_EQ(big->CanvasRef, 12);
  const QImage image = big->Canvas1()->render();
  EXPECT_EQ(image.pixelColor(79, 300), QColor(Qt::white));
  EXPECT_TRUE(near(image.pixelColor(80, 300), Qt::red));
  EXPECT_EQ(big->label1()->text(), "640px w x 480px h");

  // A click on the picture only hides the window.
  emit big->Canvas1()->mouseDown(QPoint(400, 300), Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(big->isVisible());
  EXPECT_TRUE(w->photos.hasPicture(12));

  big->Show();
  dialogs.queueAnswer(false);
  big->clearImageButton()->press();
  EXPECT_TRUE(big->isVisible());
  EXPECT_TRUE(w->photos.hasPicture(12));

  dialogs.queueAnswer(true);
  big->clearImageButton()->press();
  EXPECT_FALSE(big->isVisible());
  EXPECT_FALSE(w->photos.hasPicture(12));
  EXPECT_TRUE(w->photos.hasPicture(13));
  EXPECT_EQ(w->imgStatus()->text(), maskWith({12}));
  EXPECT_TRUE(w->bChangesMade);
  EXPECT_EQ(dialogs.questions(), QStringList({photoslots::kClearImageQuestion, photoslots::kClearImageQuestion}));
}

TEST_F(MainWindowSlotsTest, EnlargedWindowNeverFilledClearsNothing) {
  BigPict* big = BigPictInstance();
  w->photos.setPicture(1, solid(20, 20, Qt::red));
  dialogs.queueAnswer(true);
  big->clearImageButton()->press();
  EXPECT_FALSE(big->isVisible());
  EXPECT_TRUE(w->photos.hasPicture(1));
  // No picture: the paint leaves the label alone.
  big->Canvas1()->render();
  EXPECT_TRUE(big->label1()->text().isEmpty());
}

}  // namespace
