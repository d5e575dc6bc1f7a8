// The Reports menu's HTML commands on a fixture data folder: what they refuse, the pages
// they write for the asset in the form and for the list's selection, the photos in both
// storage modes, and the print window they end in.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/Module1.h"
#include "assets/AssetFixture.h"
#include "mainwindow/AssetDef.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PictureCodec.h"
#include "platform/Dialogs.h"
#include "platform/pictures/Pictures.h"
#include "platform/TextFiles.h"
#include "reporting/BrowserPrintWindow.h"
#include "reporting/ReportPhotoCopies.h"
#include "settings/FieldCaptions.h"
#include "support/PictureFixtures.h"

namespace {

const QString kSelectAsset = QStringLiteral("Please select an asset to print.");

class ReportCommandTest : public AssetDbTest {
 protected:
  void SetUp() override {
    AssetDbTest::SetUp();
    Module1::gImagesInDatabase = false;
    Module1::loadFieldCaptions();
    exec("INSERT INTO tblCategories (cCategory, iCategoryID) VALUES ('Furniture', 3), ('Art', 5)");
    chair = addAsset("Chair", "40", "Oak chair", "by the door", 3);
    desk = addAsset("Desk", "90", "Pine desk", "attic", 3);
    vase = addAsset("vase", "15", "Blue vase", "Oak shelf", 5);
    folder = Module1::gDataFolder;
  }
  void TearDown() override {
    reporting::cancelPhotoCopies();
    platform::destroyInstance<BrowserPrintWindow>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDbTest::TearDown();
  }

  AssetDef* open() {
    w = AssetDefInstance();
    return w;
  }
  void choose(qint64 id) {
    for (int i = 0; i < w->AssetList()->rowCount(); ++i)
      if (w->AssetList()->cell(i, 3) == QString::number(id)) return w->AssetList()->setListIndex(i);
    ADD_FAILURE() << "asset " << id << " is not listed";
  }
  static void selectRow(platform::PopupMenu* popup, const QString& tagOrText) {
    for (int i = 0; i < popup->rowCount(); ++i)
      if (popup->rowTag(i) == tagOrText || popup->rowText(i) == tagOrText) return popup->setListIndex(i);
    ADD_FAILURE() << "no row " << tagOrText.toStdString() << " in " << popup->objectName().toStdString();
  }
  QStringList listedNames() const {
    QStringList names;
    for (int i = 0; i < w->AssetList()->rowCount(); ++i) names << w->AssetList()->cell(i, 0);
    return names;
  }
  // The asset names of a summary page, in page order.
  static QStringList summaryNames(const QString& page) {
    QStringList names;
    const QRegularExpression name(QStringLiteral("<td align='left' valign='top'><b>(.*?)</b><br>"));
    for (auto it = name.globalMatch(page); it.hasNext();) names << it.next().captured(1);
    return names;
  }
  // Presses "Print..." and lets the program run until the print has gone out: it waits
  // for the photo copies still being written behind the page.
  static void pressPrint(BrowserPrintWindow* shown) {
    shown->PrintButton1()->press();
    QDeadlineTimer deadline(60000);
    while (shown->waitingToPrint() && !deadline.hasExpired()) QTest::qWait(10);
    EXPECT_FALSE(shown->waitingToPrint());
  }
  QString reportsFile(const QString& name) const { return folder + "/reports/" + name; }
  QString page(const QString& name) const { return platform::readText(reportsFile(name)).value_or(QString()); }
  void writePhotoFile(qint64 id, int slot, QColor color = Qt::darkGreen) {
    QDir().mkpath(folder + "/photos");
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(photostore::photoFilePath(folder, id, slot), "JPEG"));
  }
  // The name of the copy of a database photo drawn width page pixels wide; empty when none.
  QString copyOf(qint64 id, int slot, int width) const {
    const QStringList names =
        QDir(folder + "/reports").entryList({QString("photo-%1-%2-%3-*.jpg").arg(id).arg(slot).arg(width)}, QDir::Files);
    return names.size() == 1 ? names[0] : QString();
  }
  QString photoUrl(const QString& sub, const QString& name) const {
    return "file:///" + QDir::toNativeSeparators(folder) + "/" + sub + "/" + name;
  }

  platform::FakeDialogs dialogs;
  AssetDef* w = nullptr;
  qint64 chair = 0, desk = 0, vase = 0;
  QString folder;
};

int pdfCount(const QString& path, const char* what) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray pdf = f.readAll();
  if (QByteArray(what) == "pages") {
    const QRegularExpression count(QStringLiteral("/Type\\s*/Pages\\b[^>]*?/Count\\s+(\\d+)"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const auto m = count.match(QString::fromLatin1(pdf));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  return static_cast<int>(pdf.count("/Subtype /Image"));
}

}  // namespace

TEST_F(ReportCommandTest, DetailsWithoutAStoredAssetOnlyAsksForOne) {
  open();
  for (const QString& id : {QString(), QStringLiteral("-1"), QStringLiteral("abc"), QStringLiteral("1 OR 1=1"),
                            QStringLiteral("999")}) {
    dialogs.clear();
    w->assetID()->setText(id);
    w->printAssetDetailsHTML();
    EXPECT_EQ(dialogs.notices(), QStringList{kSelectAsset}) << id.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(folder + "/reports"));
  EXPECT_FALSE(platform::hasInstance<BrowserPrintWindow>());
}

TEST_F(ReportCommandTest, FailedDatabaseOpenEndsBothCommandsAfterItsMessage) {
  open();
  choose(chair);
  ASSERT_TRUE(QFile::remove(Module1::dbFilePath()));
  w->printAssetDetailsHTML();
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("Database does not exist at: "));
  // The data folder is forgotten now: with nothing to select from, each command names the
  // folder given up and writes nothing.
  w->printSummaryReportHTML();
  w->printAssetDetailsHTML();
  const QString lost = "The data folder " + QDir::toNativeSeparators(folder) +
                       " no longer holds its database. Please choose a data folder under Settings > Preferences.";
  EXPECT_EQ(dialogs.notices().mid(1), (QStringList{lost, lost}));
  EXPECT_FALSE(QFileInfo::exists(folder + "/reports"));
  EXPECT_FALSE(platform::hasInstance<BrowserPrintWindow>());
}

TEST_F(ReportCommandTest, DetailsPageOfAnAssetWithPhotoFilesIsShownInThePrintWindow) {
  exec("UPDATE tblAssetDetails SET cSerial='S-1', cModel='M-2', cRoom='Hall' WHERE iAssetID=?", {chair});
  for (int slot : {1, 3, 12}) writePhotoFile(chair, slot);
  ASSERT_TRUE(platform::writeBytes(photostore::photoFilePath(folder, chair, 2), "not a picture"));
  open();
  choose(chair);
  w->printAssetDetailsHTML();
  // The file that holds no picture is named, not silently left out.
  EXPECT_EQ(dialogs.notices(), QStringList{"Sorry...the photo of slot 2 of \u201CChair\u201D is not shown: it is not a "
                                           "picture in a format the program reads, or it is damaged."});

  const QString text = page("asset.html");
  const QStringList lines = text.split("\n\r");
  ASSERT_EQ(lines.size(), 14);
  EXPECT_EQ(lines[9], "<td align='left' width='20%' valign='top'><img src='" + photoUrl("reports", "report_logo.png") +
                          "'></td>");
  EXPECT_EQ(lines[10], "<td align='center' width='80%'  valign='middle' class='assetTitle'>Chair</td>");
  EXPECT_TRUE(lines[13].endsWith("</body></html>\n"));
  EXPECT_TRUE(text.contains("<img src='" + photoUrl("photos", QString("%1-1.jpg").arg(chair)) + "' width='400'>"));
  EXPECT_TRUE(text.contains("<img src='" + photoUrl("photos", QString("%1-3.jpg").arg(chair)) + "' width='125'>"));
  EXPECT_EQ(text.count("<img "), 3);  // logo, slot 1, slot 3: not the broken slot 2, not slot 12
  EXPECT_TRUE(text.contains("<b>Serial #</b></td><td width='30%' align='left' valign='top'>S-1</td>"));
  EXPECT_TRUE(QFileInfo(folder + "/reports/report_logo.png").size() > 0);

  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->HTMLViewer1()->pagePath(), reportsFile("asset.html"));
  EXPECT_TRUE(shown->HTMLViewer1()->toPlainText().contains("Oak chair"));

  // A second asset: the same window, the new page.
  choose(desk);
  w->printAssetDetailsHTML();
  EXPECT_EQ(platform::existingInstance<BrowserPrintWindow>(), shown);
  EXPECT_TRUE(shown->HTMLViewer1()->toPlainText().contains("Pine desk"));
  EXPECT_FALSE(shown->HTMLViewer1()->toPlainText().contains("Oak chair"));
}

TEST_F(ReportCommandTest, PhotosStoredInTheDatabaseAppearInBothReports) {
  Module1::gImagesInDatabase = true;
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  for (int slot : {1, 4})
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,?,?)",
         {chair, slot, platform::encodePng(picture)});
  exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,1,?)",
       {desk, QByteArray("no picture")});
  open();
  choose(chair);
  w->printAssetDetailsHTML();
  const QString details = page("asset.html");
  const QString primary = copyOf(chair, 1, 400), fourth = copyOf(chair, 4, 125);
  ASSERT_FALSE(primary.isEmpty());
  ASSERT_FALSE(fourth.isEmpty());
  EXPECT_TRUE(details.contains("<img src='" + photoUrl("reports", primary) + "' width='400'>"));
  EXPECT_TRUE(details.contains("<img src='" + photoUrl("reports", fourth) + "' width='125'>"));
  // Never larger than the photo itself.
  EXPECT_EQ(QImage(reportsFile(primary)).size(), QSize(320, 240));

  w->printSummaryReportHTML();
  const QString summary = page("assets.html");
  const QString thumb = copyOf(chair, 1, 150);
  EXPECT_TRUE(summary.contains("<img src='" + photoUrl("reports", thumb) + "' width='150' height='113'></td>"
                               "<td align='left' valign='top'><b>Chair</b>"));
  // A row that holds no picture gives the blank cell, and a message names it.
  EXPECT_TRUE(summary.contains("<tr><td align='left'>&nbsp;</td><td align='left' valign='top'><b>Desk</b>"));
  EXPECT_EQ(dialogs.notices(), QStringList{"Sorry...the photo of slot 1 of \u201CDesk\u201D is not shown: it is not a "
                                           "picture in a format the program reads, or it is damaged."});
}

// In both modes, through the same checked reader as the form: a picture bomb leaves its
// cell empty at once, and one message names it and says why; a JPEG without its end marker
// is printed whole, and a transparent photo is printed on white, never on black.
TEST_F(ReportCommandTest, BombsLeaveTheirCellEmptyAndOddPhotosPrintAsShown) {
  const QByteArray unended = picturefixtures::noisyPhoto(640, 480).chopped(2);
  QImage clipart(320, 240, QImage::Format_ARGB32);
  clipart.fill(Qt::transparent);
  {
    QPainter p(&clipart);
    p.fillRect(0, 0, 160, 240, Qt::red);
  }
  const QByteArray transparent = platform::encodePng(clipart);
  for (bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "rows" : "files");
    Module1::gImagesInDatabase = rows;
    const QMap<qint64, QByteArray> photos = {
        {chair, unended}, {desk, picturefixtures::gifScreenBomb()}, {vase, transparent}};
    for (auto it = photos.begin(); it != photos.end(); ++it) {
      if (rows) {
        exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,1,?)",
             {it.key(), it.value()});
      } else {
        ASSERT_TRUE(QDir().mkpath(folder + "/photos"));
        ASSERT_TRUE(platform::writeBytes(photostore::photoFilePath(folder, it.key(), 1), it.value()).ok);
      }
    }
    open();
    qint64 reserved = -1;
    const auto cost = picturefixtures::costOf([&] {
      reserved = picturefixtures::reservedBy([&] {
        w->printSummaryReportHTML();
        reporting::finishPhotoCopies();
      });
    });
    // The bomb's canvas (960 MB) is never asked: only the photos' are decoded.
    EXPECT_LT(reserved, 64 * 1024 * 1024);
    EXPECT_LT(cost.addedMb, 100);
    const QString summary = page("assets.html");
    EXPECT_TRUE(summary.contains("<tr><td align='left'>&nbsp;</td><td align='left' valign='top'><b>Desk</b>"));
    // What each cell draws: the copy in the database mode, the photo file otherwise.
    auto drawn = [&](qint64 id) {
      return rows ? QImage(reportsFile(copyOf(id, 1, 150)))
                  : platform::decodePicture(platform::readBytes(photostore::photoFilePath(folder, id, 1)).value_or(""));
    };
    if (rows) {
      EXPECT_TRUE(copyOf(desk, 1, 150).isEmpty());
    }
    const QImage chairShown = drawn(chair);
    ASSERT_FALSE(chairShown.isNull());
    EXPECT_TRUE(summary.contains(rows ? photoUrl("reports", copyOf(chair, 1, 150))
                                      : photoUrl("photos", photostore::photoFileName(chair, 1))));
    const QImage vaseShown = drawn(vase);
    ASSERT_FALSE(vaseShown.isNull());
    QImage onPage(vaseShown.size(), QImage::Format_RGB32);
    onPage.fill(Qt::white);
    QPainter(&onPage).drawImage(0, 0, vaseShown);
    const QColor right = onPage.pixelColor(onPage.width() * 3 / 4, onPage.height() / 2);
    EXPECT_GT(right.red() + right.green() + right.blue(), 3 * 240) << right.name().toStdString();
    // The bomb is named, with what is too large; the other photos are shown without a word.
    EXPECT_EQ(dialogs.notices(),
              QStringList{"Sorry...the photo of slot 1 of \u201CDesk\u201D is not shown: it claims 16000 x 15000 "
                          "pixels, far more than its file of 35 bytes can hold: the file is damaged."});
    dialogs.clear();
    platform::destroyInstance<BrowserPrintWindow>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    exec("DELETE FROM tblAssetImages");
  }
}

// The copies decode through the form's checked reader: a bomb gets no copy, at once, and a
// message saying why; a JPEG without its end marker gets its copy.
TEST_F(ReportCommandTest, PhotoCopiesRefuseBombsAndCopyAJpegWithoutItsEndMarker) {
  struct Row {
    const char* what;
    QByteArray bytes;
    bool copied;
  };
  std::vector<Row> rows;
  for (const picturefixtures::Bomb& b : picturefixtures::bombs()) rows.push_back({b.what, b.bytes, false});
  for (const picturefixtures::Bomb& b : picturefixtures::pngChunkBombs()) rows.push_back({b.what, b.bytes, false});
  rows.push_back({"JPEG without its end marker", picturefixtures::noisyPhoto(640, 480).chopped(2), true});
  std::vector<reporting::PhotoCopyJob> jobs;
  ASSERT_TRUE(QDir().mkpath(folder + "/reports"));
  for (size_t i = 0; i < rows.size(); ++i) {
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,?,?)",
         {chair, int(i) + 1, rows[i].bytes});
    jobs.push_back({db().lastRowId(), reportsFile(QString("copy-%1.jpg").arg(i)), QSize(469, 352), rows[i].what});
  }
  QStringList messages;
  qint64 reserved = -1;
  const auto cost = picturefixtures::costOf([&] {
    reserved = picturefixtures::reservedBy([&] { messages = reporting::writePhotoCopies(Module1::dbFilePath(), jobs, 2); });
  });
  // Only the JPEG without its end marker is decoded: no bomb's canvas is asked.
  EXPECT_LT(reserved, 16 * 1024 * 1024);
  EXPECT_LT(cost.addedMb, 100);
  QStringList expected;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(QFileInfo::exists(jobs[i].path), rows[i].copied) << rows[i].what;
    if (!rows[i].copied)
      expected << reporting::photoNotShownMessage(jobs[i].label, platform::refusalReason(platform::readPicture(rows[i].bytes)));
  }
  EXPECT_EQ(messages, expected);
  for (const QString& m : messages) EXPECT_FALSE(m.endsWith("is not shown: .")) << m.toStdString();
}

// A grey or palette row (what a grey photo chosen in database mode is stored as) is copied
// for a report at the cost of decoding it: no 32-bit copy of the whole picture is made to
// reduce it (48 MB more for a 12 MP grey photo); the copy shows the photo.
TEST_F(ReportCommandTest, PhotoCopiesOfGreyOrPaletteRowsCostNoMoreThanDecodingThem) {
  QImage grey(4000, 3000, QImage::Format_Grayscale8);
  grey.fill(QColor(70, 70, 70));
  QImage palette(4000, 3000, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(30, 160, 40)});
  palette.fill(0);
  ASSERT_TRUE(QDir().mkpath(folder + "/reports"));
  int slot = 0;
  for (const QImage& picture : {grey, palette}) {
    SCOPED_TRACE(int(picture.format()));
    const QByteArray row = photostore::encodePng(picture);
    ASSERT_EQ(photostore::decodePicture(row).format(), picture.format());
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,?,?)", {chair, ++slot, row});
    const std::vector<reporting::PhotoCopyJob> jobs{
        {db().lastRowId(), reportsFile(QString("copy-%1.jpg").arg(slot)), QSize(469, 352), "photo"}};
    QStringList messages;
    const auto cost = picturefixtures::costOf([&] { messages = reporting::writePhotoCopies(Module1::dbFilePath(), jobs, 1); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const double plainMb = double(picture.sizeInBytes()) / (1024 * 1024);
    EXPECT_LT(cost.addedMb, plainMb * 1.25 + 8) << "plain decoding: " << plainMb << " MB";
    const QImage copy = photostore::readPictureFile(jobs[0].path);
    ASSERT_EQ(copy.size(), QSize(469, 352));
    const QColor shown = copy.pixelColor(234, 176), stored = picture.pixelColor(0, 0);
    EXPECT_LT(std::abs(shown.red() - stored.red()) + std::abs(shown.green() - stored.green()) +
                  std::abs(shown.blue() - stored.blue()),
              24)
        << shown.name().toStdString();
  }
}

// A 30-megapixel scan of a near-white page, whose file is large enough to pass, chosen into
// a slot and saved in either mode: what the program wrote of it opens again after a fresh
// load, at its size, and is printed, though the scan compresses far below a byte for every
// 25 pixels.
TEST_F(ReportCommandTest, AFlatScanSavedByTheProgramOpensAgainAndIsPrinted) {
  const QImage scan = picturefixtures::whitePageScan(6000, 5000, QImage::Format_Grayscale8);
  QTemporaryDir chosen;
  const QString path = chosen.filePath("scan.png");
  ASSERT_TRUE(platform::writeBytes(path, picturefixtures::uncompressedPng(scan)).ok);
  for (bool rows : {false, true}) {
    SCOPED_TRACE(rows ? "rows" : "files");
    Module1::gImagesInDatabase = rows;
    open();
    choose(chair);
    dialogs.queuePath(path);
    QImage unused;
    w->handleImageLoad(w->photoCanvas(1), unused, 1);
    ASSERT_EQ(w->photos.slot(1).size(), scan.size()) << dialogs.lastNotice().toStdString();
    w->SaveButton_MouseDown(w->SaveButton(), 0, 0);
    ASSERT_EQ(w->saveMsgText()->text(), "Saved!") << dialogs.lastNotice().toStdString();

    // As after a restart: a new window loads the asset from what was stored.
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    open();
    choose(chair);
    EXPECT_EQ(w->photos.slot(1).size(), scan.size());
    w->photos.decodePreviews({1});
    EXPECT_FALSE(w->photos.slot(1).isUndecodable());

    w->printAssetDetailsHTML();
    reporting::finishPhotoCopies();
    const QString details = page("asset.html");
    if (rows) {
      const QString copy = copyOf(chair, 1, 400);
      ASSERT_FALSE(copy.isEmpty());
      EXPECT_TRUE(details.contains("<img src='" + photoUrl("reports", copy) + "' width='400'>"));
      EXPECT_EQ(QImage(reportsFile(copy)).size(), QSize(1250, 1042));
    } else {
      EXPECT_TRUE(details.contains("<img src='" + photoUrl("photos", photostore::photoFileName(chair, 1)) +
                                   "' width='400'>"));
    }
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
    platform::destroyInstance<BrowserPrintWindow>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(ReportCommandTest, DatabasePhotosAreCopiedScaledOnceAndCopiesOfGonePhotosRemoved) {
  Module1::gImagesInDatabase = true;
  auto store = [&](qint64 id, QColor color, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    exec("DELETE FROM tblAssetImages WHERE iAssetID=? AND iPos=1", {id});
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,1,?)",
         {id, platform::encodePng(picture)});
  };
  store(chair, Qt::red, {3000, 2000});
  store(desk, Qt::green, {400, 300});
  // A whole copy left by an earlier version.
  ASSERT_TRUE(QDir().mkpath(folder + "/reports"));
  ASSERT_TRUE(platform::writeBytes(reportsFile(QString("photo-%1-1.png").arg(chair)), "old copy"));
  open();
  w->printSummaryReportHTML();
  const QString chairCopy = copyOf(chair, 1, 150);
  ASSERT_FALSE(chairCopy.isEmpty());
  // Scaled to 150 page pixels printed at 300 dots an inch, as JPEG.
  QImageReader reader(reportsFile(chairCopy));
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(469, 313));
  // Nothing proves it the program's: it stays.
  EXPECT_TRUE(QFileInfo::exists(reportsFile(QString("photo-%1-1.png").arg(chair))));
  EXPECT_TRUE(page("assets.html").contains("width='150' height='100'"));

  // The next report writes nothing that is there already.
  const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
  {
    QFile f(reportsFile(chairCopy));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  w->printSummaryReportHTML();
  EXPECT_EQ(QFileInfo(reportsFile(chairCopy)).lastModified().toUTC(), old);

  // A changed photo gets a new copy in place of the old; a deleted one loses its copy.
  const QString deskCopy = copyOf(desk, 1, 150);
  ASSERT_FALSE(deskCopy.isEmpty());
  store(chair, Qt::blue, {3000, 2000});
  exec("DELETE FROM tblAssetImages WHERE iAssetID=?", {desk});
  w->printSummaryReportHTML();
  const QString newCopy = copyOf(chair, 1, 150);
  ASSERT_FALSE(newCopy.isEmpty());
  EXPECT_NE(newCopy, chairCopy);
  EXPECT_FALSE(QFileInfo::exists(reportsFile(chairCopy)));
  EXPECT_FALSE(QFileInfo::exists(reportsFile(deskCopy)));
  const QColor shown = QImage(reportsFile(newCopy)).pixelColor(200, 150);
  EXPECT_LT(shown.red(), 30);
  EXPECT_GT(shown.blue(), 220);
  EXPECT_EQ(QDir(folder + "/reports").entryList({"photo-*"}, QDir::Files),
            (QStringList{newCopy, QString("photo-%1-1.png").arg(chair)}));

  // The details page draws slot 1 larger: its own copy, for 400 page pixels.
  choose(chair);
  w->printAssetDetailsHTML();
  EXPECT_EQ(QImageReader(reportsFile(copyOf(chair, 1, 400))).size(), QSize(1250, 833));
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
}

// A stale copy goes only when it carries the mark its write put on it for its own name: every
// file merely named like a stale copy stays as it was, while the real one beside them goes.
TEST_F(ReportCommandTest, OnlyCopiesTheReportsWroteAreRemovedAsStale) {
  Module1::gImagesInDatabase = true;
  auto store = [&](QColor color) {
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(color);
    exec("DELETE FROM tblAssetImages WHERE iAssetID=? AND iPos=1", {chair});
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,1,?)",
         {chair, platform::encodePng(picture)});
  };
  store(Qt::red);
  open();
  w->printSummaryReportHTML();
  const QString real = copyOf(chair, 1, 150);
  ASSERT_FALSE(real.isEmpty());

  // Each named as a copy of a photo that is gone (asset 99999) or of the chair's photo
  // before it changes, so that each would be stale if it were a copy.
  const QString gone = "photo-99999-%1-150-0123456789abcdef.jpg";
  const QString user = gone.arg(1), readOnly = gone.arg(2), hardLink = gone.arg(3), link = gone.arg(4),
                duplicate = gone.arg(5), renamed = QString("photo-%1-1-150-fedcba9876543210.jpg").arg(chair);
  ASSERT_TRUE(platform::writeBytes(reportsFile(user), "the user's own picture"));
  ASSERT_TRUE(platform::writeBytes(reportsFile(readOnly), "read only"));
  ASSERT_TRUE(QFile::setPermissions(reportsFile(readOnly), QFileDevice::ReadOwner));
  ASSERT_EQ(::link(QFile::encodeName(reportsFile(user)).constData(), QFile::encodeName(reportsFile(hardLink)).constData()), 0);
  ASSERT_TRUE(QFile::link(reportsFile(real), reportsFile(link)));
  // Copies of a real copy that keep its mark, under names of their own.
  ASSERT_EQ(QProcess::execute("cp", {"--preserve=all", reportsFile(real), reportsFile(duplicate)}), 0);
  ASSERT_EQ(QProcess::execute("cp", {"--preserve=all", reportsFile(real), reportsFile(renamed)}), 0);
  const QStringList lookAlikes = {user, readOnly, hardLink, link, duplicate, renamed};
  QMap<QString, QByteArray> before;
  for (const QString& name : lookAlikes) before[name] = platform::readBytes(reportsFile(name)).value_or("<missing>");

  store(Qt::blue);
  w->printSummaryReportHTML();
  EXPECT_FALSE(QFileInfo::exists(reportsFile(real))) << "the real stale copy stays";
  for (const QString& name : lookAlikes) {
    EXPECT_TRUE(QFileInfo(reportsFile(name)).isSymLink() || QFileInfo::exists(reportsFile(name))) << name.toStdString();
    if (name != link) {
      EXPECT_EQ(platform::readBytes(reportsFile(name)).value_or("<missing>"), before[name]) << name.toStdString();
    }
  }
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
}

TEST_F(ReportCommandTest, ManyDatabasePhotosAreAllPrintedAndAPictureThatCannotBeWrittenIsNamed) {
  Module1::gImagesInDatabase = true;
  std::vector<qint64> ids = {chair, desk, vase};
  for (int i = 0; i < 27; ++i) ids.push_back(addAsset(QString("Item %1").arg(i, 2, 10, QChar('0'))));
  for (size_t i = 0; i < ids.size(); ++i) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(static_cast<int>(i) * 8, 100, 150));
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,1,?)",
         {ids[i], platform::encodePng(picture)});
  }
  open();
  w->printSummaryReportHTML();
  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(shown, nullptr);
  // Printed at once: the copies still being written behind the page are waited for, with
  // the window free, a busy cursor and a word on how far they are.
  const QString pdf = folder + "/summary.pdf";
  dialogs.setPrintToPdf(pdf);
  dialogs.queuePrintAnswer(true);
  shown->PrintButton1()->press();
  ASSERT_TRUE(shown->waitingToPrint());
  EXPECT_FALSE(QFile::exists(pdf));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_TRUE(shown->StatusLabel()->isVisibleTo(shown));
  // Those of the first screen were written with the page; the rest are counted.
  EXPECT_TRUE(QRegularExpression("^Preparing the photos to print: \\d+ of \\d+\\.\\.\\.$")
                  .match(shown->StatusLabel()->text())
                  .hasMatch())
      << shown->StatusLabel()->text().toStdString();
  shown->PrintButton1()->press();  // a second press while waiting asks nothing and prints once
  QDeadlineTimer deadline(60000);
  while (shown->waitingToPrint() && !deadline.hasExpired()) QTest::qWait(10);
  EXPECT_FALSE(shown->waitingToPrint());
  EXPECT_EQ(dialogs.texts(platform::FakeDialogs::Kind::Print).size(), 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(shown->StatusLabel()->isVisibleTo(shown));
  EXPECT_EQ(pdfCount(pdf, "images"), 2 + 30);
  EXPECT_EQ(QDir(folder + "/reports").entryList({"photo-*"}, QDir::Files).size(), 30);
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();

  // A copy that cannot be replaced: the page is shown, and the picture is named.
  const QString chairCopy = copyOf(chair, 1, 150);
  ASSERT_TRUE(QFile::remove(reportsFile(chairCopy)));
  ASSERT_TRUE(QDir().mkpath(reportsFile(chairCopy) + "/in the way"));
  w->printSummaryReportHTML();
  ASSERT_EQ(dialogs.notices().size(), 1);
  EXPECT_TRUE(dialogs.notices()[0].contains(QString::fromUtf8("the photo of slot 1 of \u201CChair\u201D")))
      << dialogs.notices()[0].toStdString();
  EXPECT_TRUE(dialogs.notices()[0].contains(QDir::toNativeSeparators(reportsFile(chairCopy))));
  EXPECT_TRUE(shown->HTMLViewer1()->toPlainText().contains("Item 26"));
}

TEST_F(ReportCommandTest, APrintWaitingForPhotosIsDroppedByANewReportOrTheWindowsClose) {
  Module1::gImagesInDatabase = true;
  for (int i = 0; i < 30; ++i) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(i * 8, 100, 150));
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,1,?)",
         {addAsset(QString("Item %1").arg(i, 2, 10, QChar('0'))), platform::encodePng(picture)});
  }
  open();
  w->printSummaryReportHTML();
  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(shown, nullptr);
  const QString pdf = folder + "/summary.pdf";
  dialogs.setPrintToPdf(pdf);
  dialogs.queuePrintAnswer(true);
  shown->PrintButton1()->press();
  ASSERT_TRUE(shown->waitingToPrint());

  // The page it waited to print is replaced: nothing printed, and the user told so.
  choose(chair);
  w->printAssetDetailsHTML();
  EXPECT_FALSE(shown->waitingToPrint());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(dialogs.notices(),
            QStringList{"Nothing was printed: a new report took the place of the one waiting to print."});
  EXPECT_FALSE(QFile::exists(pdf));

  // Closed while waiting: nothing printed, and the cursor is itself again.
  w->printSummaryReportHTML();
  dialogs.clear();
  dialogs.queuePrintAnswer(true);
  shown->PrintButton1()->press();
  ASSERT_TRUE(shown->waitingToPrint());
  shown->DoneButton()->press();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(platform::hasInstance<BrowserPrintWindow>());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  reporting::finishPhotoCopies();
  QTest::qWait(20);
  EXPECT_FALSE(QFile::exists(pdf));
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
}

TEST_F(ReportCommandTest, SummarySelectsWhatTheListShows) {
  writePhotoFile(desk, 1);
  open();
  // All assets, in byte order of the names, as the list shows them.
  w->printSummaryReportHTML();
  EXPECT_EQ(summaryNames(page("assets.html")), (QStringList{"Chair", "Desk", "vase"}));
  EXPECT_TRUE(page("assets.html").contains("<img src='" + photoUrl("photos", QString("%1-1.jpg").arg(desk)) +
                                           "' width='150'></td><td align='left' valign='top'><b>Desk</b>"));

  // One category.
  selectRow(w->ViewBox1(), "CATEGORY-5");
  w->printSummaryReportHTML();
  EXPECT_EQ(summaryNames(page("assets.html")), listedNames());
  EXPECT_EQ(listedNames(), QStringList{"vase"});

  // A two-term search with AND, one term holding a quote: bound, so it cannot break the query.
  selectRow(w->ViewBox1(), "-1");
  w->srchBox1()->setText("oak");
  w->srchBox2()->setText("shelf");
  selectRow(w->srchCombo1(), "AND");
  w->goSearchButton()->press();
  ASSERT_TRUE(w->bSearchMode);
  w->printSummaryReportHTML();
  EXPECT_EQ(listedNames(), QStringList{"vase"});
  EXPECT_EQ(summaryNames(page("assets.html")), listedNames());

  selectRow(w->srchCombo1(), "OR");
  w->printSummaryReportHTML();
  EXPECT_EQ(summaryNames(page("assets.html")), (QStringList{"Chair", "vase"}));

  w->srchBox1()->setText("O'Brien");
  w->printSummaryReportHTML();
  EXPECT_EQ(summaryNames(page("assets.html")), QStringList{"vase"});  // "shelf" still matches

  // Nothing found: the page holds the logo and the heading row, and nothing is said.
  w->srchBox1()->setText("no such thing");
  w->srchBox2()->setText("");
  w->printSummaryReportHTML();
  EXPECT_TRUE(page("assets.html").endsWith("<tbody>\n\r</tbody></table></body></html>\n"));
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
}

TEST_F(ReportCommandTest, NamesPrintAsTyped) {
  exec("UPDATE tblAssets SET cAsset=? WHERE iAssetID=?", {QString("a<b & \"c\""), chair});
  exec("UPDATE tblAssetDetails SET cDescription=? WHERE iAssetID=?", {QString("<i>x</i>"), chair});
  open();
  choose(chair);
  w->printAssetDetailsHTML();
  EXPECT_TRUE(page("asset.html").contains("class='assetTitle'>a&lt;b &amp; &quot;c&quot;</td>"));
  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->HTMLViewer1()->toPlainText().contains("a<b & \"c\""));
  EXPECT_TRUE(shown->HTMLViewer1()->toPlainText().contains("<i>x</i>"));
  w->printSummaryReportHTML();
  EXPECT_TRUE(shown->HTMLViewer1()->toPlainText().contains("a<b & \"c\""));
}

TEST_F(ReportCommandTest, AReportThatCannotBeWrittenIsNamedAndNotShown) {
  ASSERT_TRUE(platform::writeBytes(folder + "/reports", "a file where the folder belongs"));
  open();
  choose(chair);
  w->printAssetDetailsHTML();
  w->printSummaryReportHTML();
  const QStringList notices = dialogs.notices();
  ASSERT_EQ(notices.size(), 2);
  EXPECT_TRUE(notices[0].startsWith("Sorry...")) << notices[0].toStdString();
  EXPECT_TRUE(notices[0].contains(QDir::toNativeSeparators(folder + "/reports/asset.html"))) << notices[0].toStdString();
  EXPECT_TRUE(notices[1].contains(QDir::toNativeSeparators(folder + "/reports/assets.html")));
  EXPECT_FALSE(platform::hasInstance<BrowserPrintWindow>());
}


TEST_F(ReportCommandTest, PrintedReportsHaveTheirPagesAndPictures) {
  for (int slot = 1; slot <= 10; ++slot) writePhotoFile(chair, slot, QColor(20 * slot, 90, 160));
  open();
  choose(chair);
  w->printAssetDetailsHTML();
  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(shown, nullptr);
  const QString details = folder + "/details.pdf";
  dialogs.setPrintToPdf(details);
  dialogs.queuePrintAnswer(true);
  pressPrint(shown);
  // One page: the logo (two images: its pixels and its transparency) and the photos of
  // slots 1 to 9, not slot 10.
  EXPECT_EQ(pdfCount(details, "pages"), 1);
  EXPECT_EQ(pdfCount(details, "images"), 2 + 9);

  // Sixty assets with a photo each: the summary runs over several pages, every row printed.
  for (int i = 0; i < 57; ++i) writePhotoFile(addAsset(QString("Item %1").arg(i, 2, 10, QChar('0'))), 1);
  writePhotoFile(desk, 1);
  w->printSummaryReportHTML();
  const QString summary = folder + "/summary.pdf";
  dialogs.setPrintToPdf(summary);
  dialogs.queuePrintAnswer(true);
  pressPrint(shown);
  const int pages = pdfCount(summary, "pages");
  // A row is a 150 x 112 picture and 10 pixels of padding: about 1.27 inches, 7 to 8 a page.
  EXPECT_GE(pages, 7);
  EXPECT_LE(pages, 10);
  EXPECT_EQ(pdfCount(summary, "images"), 2 + 59);  // the logo and every photo once
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
}

TEST_F(ReportCommandTest, PicturesAreDrawnWhateverCharactersTheDataFolderHolds) {
  // Slots 1 and 2 of the chair, both as photo files and as rows, so either mode has them.
  for (int slot : {1, 2}) {
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(40 * slot, 120, 200));
    exec("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (?,'',0,?,?)",
         {chair, slot, platform::encodePng(picture)});
  }
  const QString parent = folder;
  const QStringList names = {"Smith & Jones", "a<b>c", "say \"cheese\"", "O'Brien", "#1 100% sure?",
                             "a;b:c", QString::fromUtf8("Möbel Ærø"), QString::fromUtf8("all & < > \" ' # % ? ; : é")};
  open();
  for (const QString& name : names) {
    for (const bool inDatabase : {false, true}) {
      SCOPED_TRACE(name.toStdString() + (inDatabase ? " (database)" : " (files)"));
      folder = parent + "/" + name + "/data";
      ASSERT_TRUE(QDir().mkpath(folder));
      QFile::remove(folder + "/" + Module1::gDbFileName);
      ASSERT_TRUE(QFile::copy(parent + "/" + Module1::gDbFileName, folder + "/" + Module1::gDbFileName));
      Module1::gDataFolder = folder;
      Module1::gImagesInDatabase = inDatabase;
      if (!inDatabase)
        for (int slot : {1, 2}) writePhotoFile(chair, slot, QColor(40 * slot, 60, 90));

      choose(chair);
      w->printAssetDetailsHTML();
      BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
      ASSERT_NE(shown, nullptr);
      const QString pdf = parent + "/printed.pdf";
      dialogs.setPrintToPdf(pdf);
      dialogs.queuePrintAnswer(true);
      pressPrint(shown);
      EXPECT_EQ(pdfCount(pdf, "images"), 2 + 2);  // the logo (pixels and transparency), two photos

      w->printSummaryReportHTML();
      dialogs.queuePrintAnswer(true);
      pressPrint(shown);
      EXPECT_EQ(pdfCount(pdf, "images"), 2 + 1);  // the logo and the chair's primary photo
      EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
    }
  }
}

namespace {
// The output of a poppler tool, or nullopt when it is not installed.
std::optional<QString> runTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForStarted() || !p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

TEST_F(ReportCommandTest, APrintedSummaryRowKeepsItsPhotoAndNameOnOnePage) {
  for (int i = 0; i < 40; ++i)
    writePhotoFile(addAsset(QString("Item %1").arg(i, 2, 10, QChar('0')), {}, "A description"), 1,
                   QColor(5 * i, 90, 160));
  open();
  w->printSummaryReportHTML();
  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  ASSERT_NE(shown, nullptr);
  const QString pdf = folder + "/summary.pdf";
  dialogs.setPrintToPdf(pdf);
  dialogs.queuePrintAnswer(true);
  pressPrint(shown);
  const auto images = runTool("pdfimages", {"-list", pdf});
  if (!images) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
  // Photos per page (the logo, on page 1, has a picture and a mask).
  QMap<int, int> photos;
  for (const QString& line : images->split('\n').mid(2)) {
    const QStringList f = line.simplified().split(' ');
    if (f.size() > 2 && f[2] == "image") ++photos[f[0].toInt()];
  }
  --photos[1];
  const int pages = pdfCount(pdf, "pages");
  ASSERT_GE(pages, 4);
  int named = 0;
  for (int p = 1; p <= pages; ++p) {
    const auto text = runTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), pdf, "-"});
    ASSERT_TRUE(text);
    const int names = static_cast<int>(text->count("Item "));
    EXPECT_EQ(photos.value(p), names) << "page " << p;
    named += names;
  }
  EXPECT_EQ(named, 40);
}
