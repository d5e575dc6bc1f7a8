// The HTML view of the print window: file pictures at the size the page gives them,
// decoded only when drawn; a reloaded file shows its new content; printing to PDF.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "assets/QtPrinters.h"
#include "platform/Dialogs.h"
#include "platform/HtmlView.h"
#include "platform/PrintPages.h"
#include "platform/TextFiles.h"
#include "reporting/ReportPages.h"
#include "support/PdfPages.h"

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

// count words "<prefix>0001" and on, one blank apart.
QString numberedWords(const QString& prefix, int count) {
  QStringList words;
  for (int i = 1; i <= count; ++i) words << prefix + QString("%1").arg(i, 4, 10, QChar('0'));
  return words.join(' ');
}

QPrinter* pdfPrinter(QPrinter& printer, const QString& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  return &printer;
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

// Long notes and descriptions printed through the print dialog on the two common papers: each
// word once on one page, and a page filled before the notes or description go on (a row moved
// whole would leave a page blank, and a line drawn at the foot of one page and again, clipped,
// at the top of the next would be read twice).
TEST_F(HtmlViewTest, LongNotesAndDescriptionsAreSplitBetweenLinesFillingEachPageWithEveryWordOnce) {
  const QStringList captions = [] {
    QStringList c;
    for (int i = 0; i < 30; ++i) c << QString("Caption%1").arg(i);
    return c;
  }();
  platform::FakeDialogs dialogs;
  const QString pdf = dir.filePath("asset.pdf");
  dialogs.setPrintToPdf(pdf);
  const QRegularExpression ours("^[nd]\\d{4}$");
  for (const QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::Letter}) {
    dialogs.setPrintChoices([paper](QPrinter& printer) { printer.setPageSize(QPageSize(paper)); });
    for (const int notesWords : {300, 700, 1250, 2000, 6000}) {
      for (const int descriptionWords : {0, 400}) {
        SCOPED_TRACE(testing::Message() << QPageSize::name(paper).toStdString() << ", " << notesWords
                                        << " words of notes, " << descriptionWords << " of description");
        reporting::AssetDetails asset;
        asset.name = "Long one";
        asset.notes = numberedWords("n", notesWords);
        asset.description = numberedWords("d", descriptionWords);
        view.loadPage(
            writePage(dir, "asset.html", reporting::assetDetailsPage(asset, captions, dir.path(), QStringList())));
        QFile::remove(pdf);
        dialogs.queuePrintAnswer(true);
        ASSERT_TRUE(view.print(true));
        const auto sheets = pdfSheetWords(pdf);
        if (!sheets) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        ASSERT_FALSE(sheets->empty());

        // Every word once, on one page only.
        QMap<QString, int> seen;
        for (size_t i = 0; i < sheets->size(); ++i) {
          for (const PdfWord& w : sheets->at(i).words)
            if (ours.match(w.text).hasMatch() && ++seen[w.text] > 1)
              ADD_FAILURE() << w.text.toStdString() << " printed again on page " << i + 1;
        }
        EXPECT_EQ(seen.size(), notesWords + descriptionWords);

        // A page the notes or description go on from, or move to whole, is filled to three
        // quarters at least, and a part goes on with the word after the last one printed.
        for (size_t i = 0; i + 1 < sheets->size(); ++i) {
          const PdfSheet& page = sheets->at(i);
          const PdfSheet& next = sheets->at(i + 1);
          QString last, first;
          for (const PdfWord& w : page.words)
            if (ours.match(w.text).hasMatch()) last = w.text;
          for (const PdfWord& w : next.words)
            if (ours.match(w.text).hasMatch()) {
              first = w.text;
              break;
            }
          if (first.isEmpty()) continue;
          EXPECT_GE(page.textBottom(), 0.75 * page.height)
              << "page " << i + 1 << " ends at " << page.textBottom() << " of " << page.height
              << " points and the next goes on with " << first.toStdString();
          if (!last.isEmpty() && last[0] == first[0]) {
            EXPECT_EQ(first.mid(1).toInt(), last.mid(1).toInt() + 1) << "page " << i + 2 << " after " << last.toStdString();
          }
        }
        // The details grid under the notes comes after them, once.
        int captionFive = 0;
        for (const PdfSheet& page : *sheets)
          for (const PdfWord& w : page.words) captionFive += w.text == "Caption5";
        EXPECT_EQ(captionFive, 1);
      }
    }
  }
}

// One long paragraph in fonts and sizes whose lines are fractions of a pixel high (and set
// apart by more than that, the height rounded up and the font's leading): the paragraph is
// split between two lines at each page break, and the line above the break is printed on its
// page only, never again on the next.
TEST_F(HtmlViewTest, AParagraphSplitAtAPageBreakPrintsEachLineOnOnePageWhateverItsFontAndSize) {
  platform::FakeDialogs dialogs;
  const QString pdf = dir.filePath("paragraph.pdf");
  dialogs.setPrintToPdf(pdf);
  dialogs.setPrintChoices([](QPrinter& printer) { printer.setPageSize(QPageSize(QPageSize::A4)); });
  const int count = 2500;
  const QRegularExpression ours("^w\\d{4}$");
  for (const char* family : {"DejaVu Sans", "Liberation Sans", "DejaVu Serif"}) {
    for (const double size : {9.0, 10.0, 11.0, 12.5, 13.0, 14.0, 15.0, 17.0}) {
      SCOPED_TRACE(testing::Message() << family << " " << size << "px");
      view.loadPage(writePage(dir, "paragraph.html",
                              QString("<html><body style=\"font-family: '%1'; font-size: %2px\"><p>%3</p></body></html>")
                                  .arg(family)
                                  .arg(size)
                                  .arg(numberedWords("w", count))));
      QFile::remove(pdf);
      dialogs.queuePrintAnswer(true);
      ASSERT_TRUE(view.print(true));
      const auto sheets = pdfSheetWords(pdf);
      if (!sheets) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
      ASSERT_GE(sheets->size(), 2u);
      // Read in page order, the words run from the first to the last, each once.
      int expected = 1;
      for (size_t i = 0; i < sheets->size(); ++i)
        for (const PdfWord& w : sheets->at(i).words) {
          if (!ours.match(w.text).hasMatch()) continue;
          ASSERT_EQ(w.text.mid(1).toInt(), expected) << "page " << i + 1;
          ++expected;
        }
      EXPECT_EQ(expected, count + 1);
    }
  }
}

TEST_F(HtmlViewTest, PrintingHonoursThePagesChosenTheirOrderAndTheCopiesLeftToTheProgram) {
  std::vector<reporting::SummaryRow> rows;
  for (int i = 1; i <= 150; ++i)
    rows.push_back({i, QString("Item%1").arg(i, 3, 10, QChar('0')), QString("About item %1").arg(i), {}, 0});
  view.loadPage(writePage(dir, "assets.html", reporting::assetsSummaryPage(dir.path(), rows)));
  QPrinter whole(QPrinter::HighResolution);
  ASSERT_TRUE(view.printTo(*pdfPrinter(whole, dir.filePath("all.pdf"))));
  const auto all = pdfPageTexts(dir.filePath("all.pdf"));
  if (!all) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const int n = static_cast<int>(all->size());
  ASSERT_GE(n, 5);
  ASSERT_FALSE(whole.supportsMultipleCopies());  // a PDF file: the copies are the program's

  struct Case {
    const char* name;
    QString pages;
    QPrinter::PageOrder order;
    int copies;
    bool collate;
    std::vector<int> sheets;
    bool printerMakesCopies = false;
  };
  std::vector<int> backwards;
  for (int p = n; p >= 1; --p) backwards.push_back(p);
  const QPrinter::PageOrder first = QPrinter::FirstPageFirst, last = QPrinter::LastPageFirst;
  const Case cases[] = {
      {"pages 2 to 3", "2-3", first, 1, true, {2, 3}},
      {"every page, last first", "", last, 1, true, backwards},
      {"pages 2 to 3, last first", "2-3", last, 1, true, {3, 2}},
      {"pages 1 and 4, and the last to past the end", QString("1,4,%1-%2").arg(n).arg(n + 5), first, 1, true, {1, 4, n}},
      {"two collated copies of pages 2 to 3", "2-3", first, 2, true, {2, 3, 2, 3}},
      {"two copies of pages 2 to 3, not collated", "2-3", first, 2, false, {2, 2, 3, 3}},
      {"two collated copies of pages 2 to 3, last first", "2-3", last, 2, true, {3, 2, 3, 2}},
      {"three copies of pages 2 to 3 a printer makes itself", "2-3", first, 3, true, {2, 3}, true},
      {"two copies of pages 2 to 3 a printer makes itself, not collated", "2-3", first, 2, false, {2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString pdf = dir.filePath("chosen.pdf");
    QFile::remove(pdf);
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, pdf);
    printer.setPageRanges(QPageRanges::fromString(c.pages));
    printer.setPageOrder(c.order);
    printer.setCopyCount(c.copies);
    printer.setCollateCopies(c.collate);
    ASSERT_TRUE(view.printTo(printer, c.printerMakesCopies));
    const auto sheets = pdfPageTexts(pdf);
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->size(), c.sheets.size());
    for (size_t i = 0; i < c.sheets.size(); ++i)
      EXPECT_EQ(sheets->at(i), all->at(c.sheets[i] - 1)) << "sheet " << i + 1 << " should be page " << c.sheets[i];
  }

  // Pages past the end: nothing printed, and the user told so.
  platform::FakeDialogs dialogs;
  const QString none = dir.filePath("none.pdf");
  QPrinter printer(QPrinter::HighResolution);
  pdfPrinter(printer, none);
  printer.setPageRanges(QPageRanges::fromString(QString("%1-%2").arg(n + 1).arg(n + 3)));
  EXPECT_FALSE(view.printTo(printer));
  EXPECT_FALSE(QFile::exists(none));
  EXPECT_EQ(dialogs.notices(), QStringList{platform::noPagesChosenMessage(n)});
}

TEST_F(HtmlViewTest, TheHorizontalScrollBarShowsOnlyForAPageWiderThanTheView) {
  const QStringList captions = QVector<QString>(30, QStringLiteral("Caption")).toList();
  reporting::AssetDetails asset;
  asset.name = "Clock";
  asset.notes = "Wound on Sundays";
  const QString details = writePage(dir, "asset.html", reporting::assetDetailsPage(asset, captions, dir.path(), {}));
  const QString quarters = writePage(dir, "quarters.html",
                                     "<html><body><table width='100%' cellpadding='3' cellspacing='3'><tr>"
                                     "<td width='25%'>a</td><td width='25%'>b</td><td width='25%'>c</td>"
                                     "<td width='25%'>d</td></tr></table></body></html>");
  const QString wide = writePage(dir, "assets.html",
                                 "<html><body><table width='780'><tr><td>Wide</td></tr></table></body></html>");
  view.show();
  auto barShown = [&](const QString& page, int width) {
    view.resize(width, 470);
    view.loadPage(page);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return view.horizontalScrollBar()->isVisible();
  };
  for (int width : {560, 561, 600, 777}) {
    SCOPED_TRACE(width);
    EXPECT_FALSE(barShown(details, width));
    EXPECT_FALSE(barShown(quarters, width));
    EXPECT_TRUE(barShown(wide, width));
  }
  EXPECT_FALSE(barShown(wide, 900));
}

// Tables of photos with captions beside names, their rows of odd heights falling across page
// ends at many offsets, printed on the two common papers: a row that fits on a page is printed
// whole on one page (a photo never leaves its caption or name behind), a row taller than a
// page goes on between its lines, every word is printed once, and nothing is drawn past the
// printed area of a page (a line cut at the foot of one page and again at the top of the
// next, clipped, would be read twice).
TEST_F(HtmlViewTest, TableRowsOfPhotosAndCaptionsArePrintedWholeOnOnePageWithEveryWordOnce) {
  // Rows: a photo of this height (screen pixels) with a caption of so many words under it in
  // the same cell, and beside it the name with so many words of description; the long one runs
  // past a page.
  struct Row {
    int photoHeight;
    int captionWords;
    int descriptionWords;
  };
  const std::vector<Row> rows = {{37, 2, 0},    {113, 9, 3},   {251, 2, 0},  {79, 14, 12}, {190, 2, 0},
                                 {301, 6, 40},  {57, 2, 0},    {163, 2, 5},  {227, 18, 0}, {88, 2, 90},
                                 {275, 11, 0},  {41, 2, 2},    {199, 2, 0},  {133, 2, 25}, {261, 16, 0},
                                 {71, 2, 1},    {150, 4, 160}, {20, 2, 1200}, {97, 7, 0},  {243, 2, 7},
                                 {180, 12, 0}};
  QStringList photos;
  for (size_t i = 0; i < rows.size(); ++i)
    photos << solidPicture(dir, QString("%1-1.jpg").arg(i + 1), QSize(90, 60), QColor(40 + int(i) * 9, 90, 160));
  // count words; a text longer than a page is written in short lines, each ended by a line
  // break, as a list typed into a field shows.
  const auto words = [](const QString& stem, int count) {
    QString w;
    for (int i = 1; i <= count; ++i) w += stem + QString::number(i) + (count >= 1000 && i % 5 == 0 ? "<br>" : " ");
    return w;
  };
  // Where the photo and its caption stand: the first cell, or the second beside the name.
  enum class Layout { PhotoFirst, NameFirst };
  const auto page = [&](int leadLines, Layout layout) {
    QString html = "<html><body style='font-size: 11px'>";
    for (int i = 0; i < leadLines; ++i) html += QString("<p>Lead%1</p>").arg(i + 1);
    html += "<table width='100%' border='0' cellpadding='5' cellspacing='0'>";
    for (size_t i = 0; i < rows.size(); ++i) {
      const QString n = QString::number(i + 1);
      const QString photo = "<img src='file:///" + photos[int(i)] + "' width='150' height='" +
                            QString::number(rows[i].photoHeight) + "'><br>" +
                            words("C" + n + "c", rows[i].captionWords);
      const QString name = "<b>Name" + n + "</b><br>" + words("R" + n + "w", rows[i].descriptionWords);
      html += layout == Layout::PhotoFirst ? "<tr><td valign='top' width='30%'>" + photo +
                                                 "</td><td valign='top'>" + name + "</td></tr>"
                                           : "<tr><td valign='top' width='45%'>" + name +
                                                 "</td><td valign='top'>" + photo + "</td></tr>";
    }
    return html + "</table></body></html>";
  };
  int rowWords = 0;
  for (const Row& r : rows) rowWords += 1 + r.captionWords + r.descriptionWords;
  // The row a word belongs to (from 1).
  const QRegularExpression ours("^(?:C(\\d+)c|Name(\\d+)$|R(\\d+)w)");
  const QRegularExpression lead("^Lead\\d+$");

  platform::FakeDialogs dialogs;
  const QString pdf = dir.filePath("table.pdf");
  dialogs.setPrintToPdf(pdf);
  for (const QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::Letter}) {
    dialogs.setPrintChoices([paper](QPrinter& printer) { printer.setPageSize(QPageSize(paper)); });
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(paper));
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
    const double margin = 2.0 / 2.54 * 72;  // what the print leaves at the top and foot of a page
    const double bodyTop = printable.top() + margin, bodyBottom = printable.bottom() - margin;
    for (const Layout layout : {Layout::PhotoFirst, Layout::NameFirst}) {
      for (int leadLines = 0; leadLines < 60; leadLines += 11) {
        SCOPED_TRACE(testing::Message() << QPageSize::name(paper).toStdString() << ", "
                                        << (layout == Layout::PhotoFirst ? "photo first" : "name first") << ", "
                                        << leadLines << " lines before the table");
        view.loadPage(writePage(dir, "assets.html", page(leadLines, layout)));
        QFile::remove(pdf);
        dialogs.queuePrintAnswer(true);
        ASSERT_TRUE(view.print(true));
        const auto sheets = pdfSheetWords(pdf);
        const auto pictures = pdfPictureSheets(pdf);
        if (!sheets || !pictures) GTEST_SKIP() << "pdftotext and pdfimages (poppler-utils) are not installed";

        QMap<QString, int> sheetOf;  // every word once
        std::map<int, std::set<int>> rowSheets;
        int leads = 0;
        for (size_t s = 0; s < sheets->size(); ++s) {
          for (const PdfWord& w : sheets->at(s).words) {
            EXPECT_GE(w.top, bodyTop - 1) << w.text.toStdString() << " above the printed area of page " << s + 1;
            EXPECT_LE(w.bottom, bodyBottom + 1) << w.text.toStdString() << " below the printed area of page " << s + 1;
            leads += lead.match(w.text).hasMatch();
            const auto m = ours.match(w.text);
            if (!m.hasMatch()) continue;
            if (sheetOf.contains(w.text))
              ADD_FAILURE() << w.text.toStdString() << " printed on page " << sheetOf[w.text] << " and again on page "
                            << s + 1;
            sheetOf[w.text] = int(s) + 1;
            const int row = (m.captured(1) + m.captured(2) + m.captured(3)).toInt();
            rowSheets[row].insert(int(s) + 1);
          }
        }
        EXPECT_EQ(leads, leadLines);
        EXPECT_EQ(sheetOf.size(), rowWords);
        // A row that fits on a page is on one page; the one longer than a page goes on.
        for (size_t i = 0; i < rows.size(); ++i) {
          const std::set<int>& on = rowSheets[int(i) + 1];
          if (rows[i].descriptionWords < 1000) {
            EXPECT_EQ(on.size(), 1u) << "row " << i + 1 << " is split between pages " << *on.begin() << " and "
                                     << *on.rbegin();
          } else {
            EXPECT_GT(on.size(), 1u);
          }
        }
        // Every photo drawn once.
        EXPECT_EQ(pictures->size(), rows.size());
      }
    }
  }
}
