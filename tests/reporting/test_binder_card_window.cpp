// The binder card command and its preview window on a fixture database: the messages
// that end the command, the preview's page view, scrolling by bar and wheel, the 2x zoom
// anchored at the click, the zoom cursors, printing to a PDF file and closing.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPageRanges>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <tuple>

#include "assets/AssetFixture.h"
#include "mainwindow/AssetDef.h"
#include "platform/Cursors.h"
#include "platform/Dialogs.h"
#include "platform/PrintPages.h"
#include "reporting/BcReportWindow.h"
#include "reporting/BinderCard.h"
#include "support/EventHelpers.h"

using platform::FakeDialogs;
using platform::report::Document;

namespace {

const QString kSelectAsset = QStringLiteral("Please select an asset to print.");

// A page whose every pixel tells where it lies.
QImage numberedPage(QSize size = {600, 500}) {
  QImage img(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + (y / 256) * 16));
  return img;
}

std::shared_ptr<const Document> documentOf(std::vector<QImage> pages, int dpi = 72) {
  return std::make_shared<const Document>(std::move(pages), dpi);
}

int pdfPages(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return QString::fromLatin1(f.readAll()).count(QRegularExpression("/Type\\s*/Page\\b"));
}

void wheel(QWidget* w, QPoint angleDelta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(w, &e);
}

QImage cursorPicture(const QCursor& c) { return c.pixmap().toImage(); }

class BinderCardWindowTest : public AssetDbTest {
 protected:
  void SetUp() override {
    AssetDbTest::SetUp();
    exec("INSERT INTO tblInsPolicies (cPolicyNum,cPolicyName) VALUES ('P-1','Home contents')");
    const qint64 policy = db().lastRowId();
    exec("INSERT INTO tblLocations (cName) VALUES ('Main house')");
    clock_ = addAsset("Grandfather clock", "3,200.00", "Walnut case, brass works.", "notes", -1, -1, policy, -1,
                      db().lastRowId());
    exec("UPDATE tblAssetDetails SET bAppraisal=1 WHERE iAssetID=?", {clock_});
  }
  void TearDown() override {
    platform::destroyInstance<BcReportWindow>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDbTest::TearDown();
  }
  // The command for the asset id text in the main window's hidden field.
  void printCard(const QString& assetId) {
    AssetDef* main = AssetDefInstance();
    main->assetID()->setText(assetId);
    main->printBinderCard();
  }
  // A preview of a document whose first page is the numbered page and whose second, never
  // shown, is black; with no statement behind it.
  BcReportWindow* previewOf(const QImage& page) {
    BcReportWindow* w = BcReportWindowInstance();
    QImage black(page.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    w->setRptDoc(documentOf({page, black}));
    return w;
  }

  FakeDialogs dialogs_;
  qint64 clock_ = 0;
};

}  // namespace

TEST_F(BinderCardWindowTest, WithoutAStoredAssetTheCommandAsksForOneAndOpensNoPreview) {
  for (const QString id : {"", "-1", "abc", "1 OR 1=1"}) {
    SCOPED_TRACE(id.toStdString());
    dialogs_.clear();
    printCard(id);
    EXPECT_EQ(dialogs_.notices(), QStringList({kSelectAsset}));
    EXPECT_FALSE(platform::hasInstance<BcReportWindow>());
  }
}

TEST_F(BinderCardWindowTest, TheCommandShowsTheCardOfTheAssetInThePreview) {
  printCard(QString::number(clock_));
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  ASSERT_TRUE(platform::hasInstance<BcReportWindow>());
  BcReportWindow* w = BcReportWindowInstance();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), "Binder Card");
  EXPECT_EQ(w->currSQL, reporting::binderCardSql());
  EXPECT_EQ(w->currAssetID, clock_);
  ASSERT_TRUE(w->RptDoc());
  EXPECT_EQ(w->RptDoc()->pageCount(), 1);
  EXPECT_EQ(w->RptDoc()->dpi(), 144);  // two picture pixels to a view pixel
  EXPECT_EQ(w->mCurrentPage, 1);

  // The canvas shows the page at 72 view pixels an inch: the card's name at 2.24 x 0.38.
  const QImage shown = w->ReportCanvas2()->render();
  EXPECT_EQ(shown.size(), QSize(502, 289));
  bool inkAtName = false;
  for (int y = 27; y < 46 && !inkAtName; ++y)
    for (int x = 161; x < 200 && !inkAtName; ++x) inkAtName = qGray(shown.pixel(x, y)) < 100;
  EXPECT_TRUE(inkAtName);

  // A second card replaces the first in the same window.
  const qint64 lamp = addAsset("Lamp");
  printCard(QString::number(lamp));
  EXPECT_EQ(BcReportWindowInstance(), w);
  EXPECT_EQ(w->currAssetID, lamp);
}

TEST_F(BinderCardWindowTest, PreviewDesignAndControls) {
  BcReportWindow* w = BcReportWindowInstance();
  EXPECT_EQ(w->title(), "Binder Card");
  EXPECT_EQ(w->contentWidth(), 542);
  EXPECT_EQ(w->contentHeight(), 352);
  EXPECT_FALSE(w->design().resizable);
  EXPECT_EQ(platform::windowGeometry(w->ReportCanvas2()), QRect(20, 14, 502, 289));
  EXPECT_EQ(platform::windowGeometry(w->ReportScrollbar2()), QRect(506, 15, 16, 287));
  EXPECT_EQ(w->ReportCanvas2()->focusPolicy(), Qt::NoFocus);
  platform::ScrollBar* bar = w->ReportScrollbar2();
  EXPECT_EQ(std::tuple(bar->minimum(), bar->maximum(), bar->value(), bar->singleStep(), bar->pageStep()),
            std::tuple(0, 100, 0, 1, 20));
  EXPECT_TRUE(bar->hasTracking());
  struct Button { platform::BevelButton* b; QRect at; const char* caption; int size; };
  for (const Button& c : {Button{w->PrintButton(), {453, 312, 70, 25}, "Print...", platform::kDefaultTextSize},
                          Button{w->DoneButton(), {378, 312, 63, 25}, "Close", 14}}) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(platform::windowGeometry(c.b), c.at);
    EXPECT_EQ(c.b->caption(), c.caption);
    EXPECT_EQ(c.b->accessibleName(), c.caption);
    EXPECT_EQ(c.b->captionSize(), c.size);
    EXPECT_EQ(c.b->backColor(), QColor(0xF2, 0xEB, 0xD0));
    EXPECT_EQ(c.b->captionColor(), QColor(Qt::black));
  }
  // A fresh preview: no card, page none, zoom off at 0, 0.
  EXPECT_FALSE(w->RptDoc());
  EXPECT_FALSE(w->mZoomed);
  EXPECT_EQ(QPoint(w->zoomedX, w->zoomedY), QPoint(0, 0));
}

TEST_F(BinderCardWindowTest, AFailedOpenOrSelectEndsTheCommandAfterItsOwnMessage) {
  QTemporaryDir empty;
  AssetDefInstance();
  Module1::gDataFolder = empty.path();
  printCard(QString::number(clock_));
  ASSERT_EQ(dialogs_.notices().size(), 1);
  EXPECT_TRUE(dialogs_.lastNotice().startsWith("Database does not exist at: "));
  EXPECT_FALSE(platform::hasInstance<BcReportWindow>());

  // The data folder is forgotten now: there is nothing to select the card from, and the
  // message names the folder given up.
  dialogs_.clear();
  ASSERT_TRUE(Module1::gDataFolder.isEmpty());
  printCard(QString::number(clock_));
  EXPECT_EQ(dialogs_.notices(), QStringList({"The data folder " + QDir::toNativeSeparators(empty.path()) +
                                             " no longer holds its database. Please choose a data folder under "
                                             "Settings > Preferences."}));
  EXPECT_FALSE(platform::hasInstance<BcReportWindow>());

  // A selection that fails gets the same one message.
  dialogs_.clear();
  Module1::gDataFolder = QFileInfo(db().filePath()).absolutePath();
  exec("ALTER TABLE tblAssetDetails RENAME COLUMN cWilledTo TO cHeir");
  printCard(QString::number(clock_));
  EXPECT_EQ(dialogs_.notices(), QStringList({kSelectAsset}));
  EXPECT_FALSE(platform::hasInstance<BcReportWindow>());
}

TEST_F(BinderCardWindowTest, PaintingWithoutADocumentOrPageLeavesTheCanvasBare) {
  BcReportWindow* w = BcReportWindowInstance();
  QImage shown = w->ReportCanvas2()->render();
  EXPECT_EQ(shown.pixel(100, 100), qRgba(0, 0, 0, 0));  // nothing drawn: the window shows through

  // An asset without its details row selects no record: the card has no page.
  const qint64 ghost = addAsset("Ghost", {}, {}, {}, -1, -1, -1, -1, -1, false);
  printCard(QString::number(ghost));
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  ASSERT_TRUE(w->RptDoc());
  EXPECT_EQ(w->RptDoc()->pageCount(), 0);
  shown = w->ReportCanvas2()->render();
  for (QPoint p : {QPoint(0, 0), QPoint(250, 140), QPoint(501, 288)}) EXPECT_EQ(shown.pixel(p), qRgb(255, 255, 255));
}

TEST_F(BinderCardWindowTest, ZoomDoublesTheCardAroundTheClickAndASecondClickGivesItBack) {
  const QImage page = numberedPage();
  BcReportWindow* w = previewOf(page);
  platform::Canvas* canvas = w->ReportCanvas2();
  const QImage before = canvas->render();
  EXPECT_EQ(before.pixel(100, 50), page.pixel(100, 50));

  ev::click(canvas, QPoint(100, 50));
  EXPECT_TRUE(w->mZoomed);
  EXPECT_EQ(QPoint(w->zoomedX, w->zoomedY), QPoint(100, 50));
  QImage zoomed = canvas->render();
  // The clicked card point stays put and every card pixel becomes a 2 x 2 block.
  for (auto [dx, dy] : {std::pair{0, 0}, {1, 1}, {10, 4}, {-20, -7}, {150, 100}})
    for (int ox : {0, 1})
      for (int oy : {0, 1})
        EXPECT_EQ(zoomed.pixel(100 + 2 * dx + ox, 50 + 2 * dy + oy), page.pixel(100 + dx, 50 + dy))
            << dx << "," << dy;

  // Scrolling by 10 while zoomed moves the doubled view up by 20 canvas pixels.
  w->ReportScrollbar2()->setValue(10);
  const QImage scrolled = canvas->render();
  EXPECT_EQ(scrolled.pixel(100, 30), zoomed.pixel(100, 50));
  w->ReportScrollbar2()->setValue(0);

  ev::click(canvas, QPoint(400, 200));
  EXPECT_FALSE(w->mZoomed);
  EXPECT_EQ(QPoint(w->zoomedX, w->zoomedY), QPoint(0, 0));
  EXPECT_EQ(canvas->render(), before);

  ev::click(canvas, QPoint(300, 120));  // a third click zooms at its own point
  zoomed = canvas->render();
  EXPECT_EQ(zoomed.pixel(300, 120), page.pixel(300, 120));
  EXPECT_EQ(zoomed.pixel(302, 122), page.pixel(301, 121));

  // A finer picture shows its own pixels when zoomed, the clicked point still in place.
  const QImage fine = numberedPage({1000, 800});
  w->setRptDoc(documentOf({fine}, 144));
  EXPECT_EQ(canvas->render().pixel(300, 120), fine.pixel(600, 240));
  EXPECT_EQ(canvas->render().pixel(301, 125), fine.pixel(601, 245));
  ev::click(canvas, QPoint(0, 0));
  EXPECT_FALSE(w->mZoomed);
  EXPECT_NEAR(qGreen(canvas->render().pixel(10, 10)), 20.5, 1);  // smoothed down from 20..21
  ev::click(canvas, QPoint(300, 120));

  // A new card keeps the zoom, its anchor and the scroll value.
  w->setRptDoc(documentOf({page.mirrored(true, false)}));
  EXPECT_TRUE(w->mZoomed);
  EXPECT_EQ(canvas->render().pixel(300, 120), page.mirrored(true, false).pixel(300, 120));
}

TEST_F(BinderCardWindowTest, TheCursorFollowsTheZoomWhenTheMouseEnters) {
  BcReportWindow* w = previewOf(numberedPage());
  platform::Canvas* canvas = w->ReportCanvas2();
  const auto enter = [canvas] {
    QEvent e(QEvent::Enter);
    QApplication::sendEvent(canvas, &e);
  };
  enter();
  EXPECT_EQ(cursorPicture(canvas->cursor()), cursorPicture(platform::zoomInCursor()));
  // A click switches the zoom but leaves the cursor until the mouse comes back in.
  ev::click(canvas, QPoint(10, 10));
  EXPECT_EQ(cursorPicture(canvas->cursor()), cursorPicture(platform::zoomInCursor()));
  enter();
  EXPECT_EQ(cursorPicture(canvas->cursor()), cursorPicture(platform::zoomOutCursor()));
  ev::click(canvas, QPoint(10, 10));
  EXPECT_EQ(cursorPicture(canvas->cursor()), cursorPicture(platform::zoomOutCursor()));
  enter();
  EXPECT_EQ(cursorPicture(canvas->cursor()), cursorPicture(platform::zoomInCursor()));
  EXPECT_FALSE(cursorPicture(platform::zoomInCursor()).isNull());
  EXPECT_NE(cursorPicture(platform::zoomInCursor()), cursorPicture(platform::zoomOutCursor()));
}

TEST_F(BinderCardWindowTest, ScrollBarAndWheelMoveDownTheCardOnePixelPerNotchWithinTheRange) {
  const QImage page = numberedPage();
  BcReportWindow* w = previewOf(page);
  platform::Canvas* canvas = w->ReportCanvas2();
  platform::ScrollBar* bar = w->ReportScrollbar2();
  EXPECT_EQ(bar->parentWidget(), canvas);
  EXPECT_EQ(bar->geometry(), QRect(486, 1, 16, 287));

  bar->setValue(25);
  EXPECT_EQ(canvas->render().pixel(40, 0), page.pixel(40, 25));

  struct Case { QWidget* target; QPoint delta; int from, to; };
  const Case cases[] = {
      {canvas, {0, -120 * 3}, 0, 3},  // three notches toward the user: down the card
      {canvas, {0, 120}, 3, 2},       // one away: up
      {canvas, {0, 120 * 5}, 2, 0},   // stops at the top
      {canvas, {0, -120 * 500}, 90, 100},  // and at the bottom
      {canvas, {-120, 0}, 5, 5},      // the horizontal turn is ignored
      {bar, {0, -120}, 5, 6},         // over the bar, a notch is a pixel too
      {bar, {0, 240}, 6, 4},
  };
  for (const Case& c : cases) {
    bar->setValue(c.from);
    wheel(c.target, c.delta);
    EXPECT_EQ(bar->value(), c.to) << c.delta.y() << (c.target == bar ? " over the bar" : " over the canvas");
  }
  EXPECT_EQ(canvas->render().pixel(40, 0), page.pixel(40, 4));
}

TEST_F(BinderCardWindowTest, PrintRendersTheStoredStatementToThePrinterAndLeavesThePreviewAsItWas) {
  QTemporaryDir out;
  printCard(QString::number(clock_));
  BcReportWindow* w = BcReportWindowInstance();
  ev::click(w->ReportCanvas2(), QPoint(60, 40));
  w->ReportScrollbar2()->setValue(7);
  const auto shownDoc = w->RptDoc();

  // Cancelled in either dialog: nothing printed, nothing said.
  for (int confirmed = 0; confirmed < 2; ++confirmed) {
    dialogs_.clear();
    if (confirmed) dialogs_.queuePrintAnswer(true);
    dialogs_.queuePrintAnswer(false);
    dialogs_.setPrintToPdf(out.filePath("cancelled.pdf"));
    w->PrintButton()->press();
    EXPECT_EQ(static_cast<int>(dialogs_.shown().size()), confirmed + 1);
    EXPECT_TRUE(dialogs_.notices().isEmpty());
    EXPECT_FALSE(QFile::exists(out.filePath("cancelled.pdf")));
  }

  // The card as stored now is printed.
  exec("UPDATE tblAssets SET cAsset='Renamed clock' WHERE iAssetID=?", {clock_});
  dialogs_.clear();
  dialogs_.queuePrintAnswer(true);
  dialogs_.queuePrintAnswer(true);
  const QString pdf = out.filePath("card.pdf");
  dialogs_.setPrintToPdf(pdf);
  w->PrintButton()->press();
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.lastNotice().toStdString();
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[0].kind, FakeDialogs::Kind::PageSetup);
  EXPECT_EQ(dialogs_.shown()[1].kind, FakeDialogs::Kind::Print);
  EXPECT_EQ(pdfPages(pdf), 1);

  EXPECT_EQ(w->RptDoc(), shownDoc);
  EXPECT_TRUE(w->mZoomed);
  EXPECT_EQ(w->ReportScrollbar2()->value(), 7);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(BinderCardWindowTest, PrintMakesTheCopiesAskedForAndSaysWhenNoPageChosenIsOnTheCard) {
  printCard(QString::number(clock_));
  BcReportWindow* w = BcReportWindowInstance();
  QTemporaryDir out;
  // A PDF file makes no copies itself: the card is drawn twice.
  dialogs_.queuePrintAnswer(true);
  dialogs_.queuePrintAnswer(true);
  dialogs_.setPrintToPdf(out.filePath("copies.pdf"));
  dialogs_.setPrintChoices([](QPrinter& printer) { printer.setCopyCount(2); });
  w->PrintButton()->press();
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.lastNotice().toStdString();
  EXPECT_EQ(pdfPages(out.filePath("copies.pdf")), 2);

  dialogs_.clear();
  dialogs_.queuePrintAnswer(true);
  dialogs_.queuePrintAnswer(true);
  dialogs_.setPrintToPdf(out.filePath("none.pdf"));
  dialogs_.setPrintChoices([](QPrinter& printer) { printer.setPageRanges(QPageRanges::fromString("2-3")); });
  w->PrintButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList{platform::noPagesChosenMessage(1)});
  EXPECT_FALSE(QFile::exists(out.filePath("none.pdf")));
  dialogs_.setPrintChoices(nullptr);
}

TEST_F(BinderCardWindowTest, PrintWorksWithoutAShownCardAndEndsAfterAFailedOpen) {
  BcReportWindow* w = BcReportWindowInstance();
  w->currSQL = reporting::binderCardSql();
  w->currAssetID = clock_;
  QTemporaryDir out;
  dialogs_.queuePrintAnswer(true);
  dialogs_.queuePrintAnswer(true);
  dialogs_.setPrintToPdf(out.filePath("card.pdf"));
  w->PrintButton()->press();
  EXPECT_EQ(pdfPages(out.filePath("card.pdf")), 1);
  EXPECT_FALSE(w->RptDoc());

  QTemporaryDir empty;
  Module1::gDataFolder = empty.path();
  dialogs_.clear();
  dialogs_.queuePrintAnswer(true);
  dialogs_.queuePrintAnswer(true);
  dialogs_.setPrintToPdf(out.filePath("none.pdf"));
  w->PrintButton()->press();
  ASSERT_EQ(dialogs_.shown().size(), 1u);  // the message only, no dialogs
  EXPECT_TRUE(dialogs_.lastNotice().startsWith("Database does not exist at: "));
  EXPECT_FALSE(QFile::exists(out.filePath("none.pdf")));
  EXPECT_EQ(Module1::gDataFolder, empty.path());  // the preview forgets no folder
}

TEST_F(BinderCardWindowTest, CloseDestroysThePreviewAndTheNextCommandMakesAFreshOne) {
  printCard(QString::number(clock_));
  BcReportWindow* w = BcReportWindowInstance();
  ev::click(w->ReportCanvas2(), QPoint(60, 40));
  w->DoneButton()->press();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(platform::hasInstance<BcReportWindow>());
  printCard(QString::number(clock_));
  EXPECT_FALSE(BcReportWindowInstance()->mZoomed);
}
