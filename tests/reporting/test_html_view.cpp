// The HTML view of the print window: file pictures at the size the page gives them,
// decoded only when drawn; a reloaded file shows its new content; printing to PDF.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "assets/QtPrinters.h"
#include "platform/Dialogs.h"
#include "platform/HtmlView.h"
#include "platform/TextFiles.h"

namespace {

// Number of pages of a PDF that Qt wrote, from its page tree.
int pdfPageCount(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray pdf = f.readAll();
  const QRegularExpression count(QStringLiteral("/Type\\s*/Pages\\b[^>]*?/Count\\s+(\\d+)"),
                                 QRegularExpression::DotMatchesEverythingOption);
  const auto m = count.match(QString::fromLatin1(pdf));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int pdfImageCount(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return static_cast<int>(f.readAll().count("/Subtype /Image"));
}

QString solidPicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, "JPEG"));
  return path;
}

QString writePage(const QTemporaryDir& dir, const QString& name, const QString& html) {
  const QString path = dir.filePath(name);
  EXPECT_TRUE(platform::writeText(path, html));
  return path;
}

class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    view.resize(560, 470);
  }
  QImage shown() {
    view.show();
    QApplication::processEvents();
    return view.viewport()->grab().toImage();
  }
  QTemporaryDir dir;
  platform::HtmlView view;
};

}  // namespace

TEST_F(HtmlViewTest, LoadingTheSameFileAgainShowsItsNewContent) {
  const QString page = writePage(dir, "asset.html", "<html><body>First report</body></html>");
  view.loadPage(page);
  EXPECT_TRUE(view.toPlainText().contains("First report"));
  writePage(dir, "asset.html", "<html><body>Second report</body></html>");
  view.loadPage(page);
  EXPECT_TRUE(view.toPlainText().contains("Second report"));
  EXPECT_FALSE(view.toPlainText().contains("First report"));
  EXPECT_EQ(view.pagePath(), QFileInfo(page).absoluteFilePath());
}

TEST_F(HtmlViewTest, FilePicturesAreDrawnAtThePageWidthFromFourSlashAddresses) {
  // Large picture, red; the page asks for 150 pixels across, as the summary does.
  const QString photo = solidPicture(dir, "1-1.jpg", QSize(3000, 2000), Qt::red);
  const QString html = "<html><body style='margin:0'><img src='file:///" + photo + "' width='150'></body></html>";
  view.loadPage(writePage(dir, "assets.html", html));
  const QImage screen = shown();
  // Laid out at 150 x 100 (the picture's own proportions); red inside, not beyond.
  const QColor inside = screen.pixelColor(60, 40);
  EXPECT_GT(inside.red(), 200);
  EXPECT_LT(inside.green(), 60);
  EXPECT_NE(screen.pixelColor(60, 140), inside);
  EXPECT_NE(screen.pixelColor(200, 40), inside);
  EXPECT_EQ(view.picturesDecoded(), 1);
}

TEST_F(HtmlViewTest, PicturesAreDecodedAsTheyAreDrawnNotWithThePage) {
  QString html = "<html><body><table>";
  for (int i = 1; i <= 40; ++i) {
    const QString photo = solidPicture(dir, QString("%1-1.jpg").arg(i), QSize(1600, 1200), QColor(i * 5, 80, 120));
    html += "<tr><td><img src='file:///" + photo + "' width='150'></td><td>Asset " + QString::number(i) + "</td></tr>";
  }
  html += "</table></body></html>";
  view.loadPage(writePage(dir, "assets.html", html));
  shown();
  const int first = view.picturesDecoded();
  EXPECT_GE(first, 1);
  EXPECT_LT(first, 10);  // a screenful, not the page
  // The layout knows every picture's height without decoding it.
  EXPECT_GT(view.document()->size().height(), 40 * 112);
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  shown();
  EXPECT_GT(view.picturesDecoded(), first);
  EXPECT_LT(view.picturesDecoded(), 20);
}

TEST_F(HtmlViewTest, MissingAndBrokenPicturesLeaveTheRestOfThePage) {
  QFile broken(dir.filePath("2-1.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  const QString html = "<html><body><img src='file:///" + dir.filePath("none.jpg") + "' width='150'>"
                       "<img src='file:///" + dir.filePath("2-1.jpg") + "' width='150'><p>Still here</p></body></html>";
  view.loadPage(writePage(dir, "assets.html", html));
  shown();
  EXPECT_TRUE(view.toPlainText().contains("Still here"));
}

TEST_F(HtmlViewTest, PrintingGoesThroughTheDialogSeamToPdfWithEveryPageAndPicture) {
  platform::FakeDialogs dialogs;
  QString html = "<html><body><table>";
  for (int i = 1; i <= 30; ++i) {
    const QString photo = solidPicture(dir, QString("%1-1.jpg").arg(i), QSize(1200, 900), QColor(200, i * 8, 40));
    html += "<tr><td><img src='file:///" + photo + "' width='150'></td><td>Asset " + QString::number(i) + "</td></tr>";
  }
  html += "</table></body></html>";
  view.loadPage(writePage(dir, "assets.html", html));

  // Cancelled: nothing printed.
  const QString pdf = dir.filePath("out.pdf");
  dialogs.setPrintToPdf(pdf);
  dialogs.queuePrintAnswer(false);
  EXPECT_FALSE(view.print(true));
  EXPECT_FALSE(QFile::exists(pdf));

  dialogs.queuePrintAnswer(true);
  EXPECT_TRUE(view.print(true));
  ASSERT_TRUE(QFile::exists(pdf));
  // Thirty rows of pictures 1.5 inches across (1.1 high) need several pages, all printed.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const double rowInches = 1.1 + 0.05;
  const double pageInches = printer.pageLayout().paintRect(QPageLayout::Inch).height();
  const int atLeast = static_cast<int>(30 * rowInches / pageInches);
  const int pages = pdfPageCount(pdf);
  EXPECT_GE(pages, atLeast);
  EXPECT_LE(pages, atLeast + 2);
  EXPECT_EQ(pdfImageCount(pdf), 30);
  // Each picture decoded once, at print size; never whole through the document's resources.
  EXPECT_EQ(view.picturesDecoded(), 30);
  EXPECT_EQ(dialogs.texts(platform::FakeDialogs::Kind::Print).size(), 2);
}
