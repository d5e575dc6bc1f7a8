// The banded report engine: items at their inch positions at any resolution, the
// before-printing events, pagination, text kept in its frame, pictures from columns and
// printing the pages; and the wheel's notch steps.
#include <QBuffer>
#include <QFile>
#include <QPageRanges>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "platform/Database.h"
#include "platform/pictures/Pictures.h"
#include "platform/ReportEngine.h"
#include "platform/WheelSteps.h"
#include "support/ImageChecks.h"
#include "support/PdfPages.h"

using namespace platform::report;
using platform::RecordSet;

namespace {

// The dominant channel must pass 160 and the others stay under 110, so white paper and black ink
// never match. Pure red blended with white counts only from about 57% coverage (255 x 0.43 is just
// under 110), which drops the faint edges of smoothed text.
bool reddish(QRgb c) { return qRed(c) > 160 && qGreen(c) < 110 && qBlue(c) < 110; }
bool greenish(QRgb c) { return qGreen(c) > 160 && qRed(c) < 110 && qBlue(c) < 110; }
bool bluish(QRgb c) { return qBlue(c) > 160 && qRed(c) < 110 && qGreen(c) < 110; }

QImage solid(QColor c, QSize size = {4, 4}) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// Each value becomes one row of the single column, in the order given. A null QVariant stays a row
// of its own, and an empty list gives the column with no rows.
RecordSet rowsOf(const QString& column, const QVariantList& values) {
  std::vector<QVariantList> rows;
  for (const QVariant& v : values) rows.push_back({v});
  return RecordSet({column}, rows);
}

// The resolution sets the pixel sums in the tests: 36 dpi makes the page 288 x 360 pixels, 72 dpi
// makes it 576 x 720.
RenderSettings page8x10(int dpi) { return RenderSettings{QSizeF(8, 10), dpi}; }

// The rectangle is measured in inches from the section's own top left, not the page's, so a footer
// label at 0 prints far down the page. The section makes the label; callers use the pointer only
// to adjust it before the run.
LabelItem* addLabel(Section* s, const QString& name, const QString& text, QColor colour, QRectF inches,
                    double size = 20) {
  auto* l = s->add<LabelItem>(name);
  l->text = text;
  l->textColor = colour;
  l->fontSize = size;
  l->left = inches.left();
  l->top = inches.top();
  l->width = inches.width();
  l->height = inches.height();
  return l;
}

}  // namespace

TEST(ReportEngine, ItemsLandAtTheirInchPositionsAndPointSizesScaleWithTheResolution) {
  // Carries the measured height from one resolution to the next; 0 means there is nothing to
  // compare with yet.
  double capsHeightInches = 0;
  for (int dpi : {72, 150, 300}) {
    SCOPED_TRACE(dpi);
    Report report;
    Section* body = report.addSection("Body", 2);
    report.setGroup("rows", body);
    addLabel(body, "label", "LABEL", Qt::red, QRectF(1.0, 0.5, 2, 0.5));
    auto* field = body->add<FieldItem>("field");
    field->dataField = "name";
    field->textColor = Qt::blue;
    field->fontSize = 20;
    field->left = 0.5, field->top = 1.2, field->width = 3, field->height = 0.5;
    auto* picture = body->add<PictureItem>("picture");
    picture->image = solid(Qt::green);
    picture->stretch = true;
    picture->left = 3.5, picture->top = 0.25, picture->width = 1, picture->height = 0.5;

    // A single row prints the body once, at the top of the page, so inches within the section are
    // also inches on the page.
    RecordSet rows = rowsOf("name", {"HELLO"});
    ASSERT_TRUE(report.run(&rows, page8x10(dpi)));
    auto doc = report.document();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_EQ(doc->dpi(), dpi);
    const QImage page = doc->page(1);
    EXPECT_EQ(page.size(), QSize(8 * dpi, 10 * dpi));
    // QImage keeps its resolution as whole dots per metre, so converting back to dots per inch may
    // be slightly off.
    EXPECT_NEAR(page.logicalDpiY(), dpi, 1);

    // At 72 dpi the box should start at (252, 18) and be 72 x 36 pixels. The square 4 x 4 source
    // fills it because stretching ignores its proportions.
    const QRect green = inkBox(page, greenish);
    EXPECT_NEAR(green.left(), 3.5 * dpi, 1);
    EXPECT_NEAR(green.top(), 0.25 * dpi, 1);
    EXPECT_NEAR(green.width(), 1.0 * dpi, 1);
    EXPECT_NEAR(green.height(), 0.5 * dpi, 1);

    // Text starts just inside its frame's top-left corner.
    for (auto [ink, left, top] : {std::tuple{&reddish, 1.0, 0.5}, std::tuple{&bluish, 0.5, 1.2}}) {
      const QRect box = inkBox(page, ink);
      ASSERT_FALSE(box.isEmpty());
      EXPECT_GE(box.left(), left * dpi - 1);
      // The 0.06 inch leaves room for the blank space before the first letter, and the 0.12 below
      // for the gap above the capitals. At 72 dpi the red text may start between 71 and 77.3
      // pixels across.
      EXPECT_LE(box.left(), left * dpi + 0.06 * dpi + 1);
      EXPECT_GE(box.top(), top * dpi - 1);
      EXPECT_LE(box.top(), top * dpi + 0.12 * dpi + 1);
    }
    // 20-point capitals are about 0.2 inch tall at every resolution.
    const double caps = inkBox(page, reddish).height() / double(dpi);
    // 20 points are 20/72 = 0.28 inch and capitals take roughly 0.7 of that, about 0.19. Text
    // sized in fixed pixels would shrink to about a quarter of its height in inches between 72 and
    // 300 dpi and fail here.
    EXPECT_GT(caps, 0.14);
    EXPECT_LT(caps, 0.26);
    if (capsHeightInches > 0) {
      EXPECT_NEAR(caps, capsHeightInches, 0.03);
    }
    capsHeightInches = caps;
  }
}

TEST(ReportEngine, BeforePrintingRunsPerRowAfterBindingAndSeesTheRowBeingPrinted) {
  Report report;
  Section* body = report.addSection("Body", 1);
  report.setGroup("rows", body);
  auto* field = body->add<FieldItem>("name");
  // The item's name and its column differ on purpose: binding goes by dataField.
  field->dataField = "n";
  LabelItem* mark = addLabel(body, "mark", QString(), Qt::red, QRectF(0.5, 0.2, 0.5, 0.5));

  QStringList boundTexts, seenRows;
  // The field's text already holds the row's value when its handler runs, so a handler can read it
  // or replace it before it is drawn. The cast holds because this handler is set on a FieldItem
  // only.
  field->beforePrinting = [&](Item& item) { boundTexts << static_cast<FieldItem&>(item).text; };
  mark->beforePrinting = [&](Item& item) {
    EXPECT_EQ(&item, mark);
    EXPECT_EQ(item.report(), &report);
    seenRows << report.columnText("n");
    // The empty string matters as much as the X: the same label serves all three rows, so a
    // handler that only set the mark would leave row 1's X standing for row 2. A null flag does
    // not equal "1" and clears it.
    static_cast<LabelItem&>(item).text = report.columnText("flag") == "1" ? "X" : "";
  };
  RecordSet rows({"n", "flag"}, {{"a", "1"}, {"b", QVariant()}, {"c", "1"}});
  ASSERT_TRUE(report.run(&rows, page8x10(72)));
  EXPECT_EQ(boundTexts, QStringList({"a", "b", "c"}));
  EXPECT_EQ(seenRows, QStringList({"a", "b", "c"}));
  EXPECT_EQ(report.dataSource(), nullptr);  // only during the run
  EXPECT_EQ(report.columnText("n"), QString());

  // The mark is set anew for every body: rows 1 and 3 carry it, row 2 does not.
  const QImage page = report.document()->page(1);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(!inkBox(page, reddish, QRect(0, row * 72, 8 * 72, 72)).isEmpty(), row != 1) << row;
}

TEST(ReportEngine, BodiesFillPagesBetweenHeaderAndFooter) {
  struct Case { int rows; double bodyHeight; int pages; };
  // A 10-inch page with half-inch header and footer holds two 4-inch bodies; a body
  // taller than the page still prints, one to a page.
  const Case cases[] = {{0, 4, 0}, {1, 4, 1}, {2, 4, 1}, {3, 4, 2}, {5, 4, 3}, {2, 12, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.bodyHeight << " in");
    Report report;
    Section* header = report.addSection("PageHeader", 0.5);
    Section* body = report.addSection("Body", c.bodyHeight);
    Section* footer = report.addSection("PageFooter", 0.5);
    report.setPageHeader(header);
    report.setPageFooter(footer);
    report.setGroup("rows", body);
    addLabel(header, "top", "TOP", Qt::red, QRectF(0, 0, 2, 0.5));
    addLabel(footer, "bottom", "BOTTOM", Qt::green, QRectF(0, 0, 2, 0.5));
    QVariantList values;
    for (int i = 0; i < c.rows; ++i) values << i;
    RecordSet rows = rowsOf("n", values);
    // No rows is not a failure: the run succeeds and gives a document of zero pages, without a
    // lone header and footer.
    ASSERT_TRUE(report.run(&rows, page8x10(36)));
    ASSERT_EQ(report.document()->pageCount(), c.pages);
    for (int p = 1; p <= c.pages; ++p) {
      const QImage page = report.document()->page(p);
      EXPECT_FALSE(inkBox(page, reddish, QRect(0, 0, 288, 18)).isEmpty()) << "header on page " << p;
      EXPECT_FALSE(inkBox(page, greenish, QRect(0, 342, 288, 18)).isEmpty()) << "footer on page " << p;
    }
  }
}

TEST(ReportEngine, RunFailsWithoutRowsUsableSettingsOrDetailSection) {
  Report report;
  RecordSet rows = rowsOf("n", {1});
  EXPECT_FALSE(report.run(&rows, page8x10(72)));  // no detail section
  report.setGroup("rows", report.addSection("Body", 1));
  EXPECT_FALSE(report.run(nullptr, page8x10(72)));
  // A refused run leaves no document behind.
  EXPECT_FALSE(report.document());
  EXPECT_FALSE(report.run(&rows, RenderSettings{QSizeF(8, 10), 0}));
  EXPECT_FALSE(report.run(&rows, RenderSettings{QSizeF(0, 10), 72}));
  // The same report and rows now succeed, so earlier refusals leave no lasting state in the
  // report.
  EXPECT_TRUE(report.run(&rows, page8x10(72)));
  EXPECT_TRUE(report.document());
}

TEST(ReportEngine, TextKeepsToItsFrame) {
  const QString longText = QString("many words run on and on ").repeated(20);
  struct Case {
    const char* what;
    QString text;
    bool wrap, multiline;
    QRectF frame;
    int minLines, maxLines;
    // Kept apart from the frame's height because unwrapped lines may run past it: three 12-point
    // lines need about 0.6 inch, while one case has a frame only 0.2 high.
    double inkHeight;  // inches the text may take from the frame's top
  };
  const Case cases[] = {
      // Too long even at the smallest size: many small lines, none below the frame.
      {"wrapped text drops the lines below its frame", longText, true, true, QRectF(1, 1, 2, 0.7), 4, 16, 0.7},
      {"unwrapped text too long at any size wraps within its frame", longText, false, true, QRectF(1, 1, 2, 0.6), 4, 16, 0.6},
      {"line breaks start lines", "one\ntwo\r\nthree", false, true, QRectF(1, 1, 2, 1), 3, 3, 1},
      {"unwrapped lines run below a low frame", "one\ntwo\r\nthree", false, true, QRectF(1, 1, 2, 0.2), 3, 3, 0.75},
      {"single-line items show breaks as blanks", "one\ntwo\r\nthree", false, false, QRectF(1, 1, 2, 1), 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report report;
    Section* body = report.addSection("Body", 3);
    report.setGroup("rows", body);
    LabelItem* l = addLabel(body, "text", c.text, Qt::red, c.frame, 12);
    l->wordWrap = c.wrap;
    l->multiline = c.multiline;
    RecordSet rows = rowsOf("n", {1});
    ASSERT_TRUE(report.run(&rows, page8x10(100)));
    const QImage page = report.document()->page(1);
    // Every frame starts one inch in and down, which is pixel 100 at 100 dpi; only width and
    // permitted ink height vary.
    const QRect frame(100, 100, int(c.frame.width() * 100), int(c.inkHeight * 100));
    const QRect box = inkBox(page, reddish);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(frame.adjusted(-1, -1, 1, 1).contains(box)) << box.x() << "," << box.y() << " " << box.width()
                                                            << "x" << box.height();
    // Count the bands of inked rows: one per line of text.
    int lines = 0;
    bool inLine = false;
    for (int y = box.top(); y <= box.bottom() + 1; ++y) {
      const bool inked = !inkBox(page, reddish, QRect(box.left(), y, box.width(), 1)).isEmpty();
      // A line is counted where ink follows a blank row: ink on rows 100 to 110 and 118 to 128
      // makes two. For the long texts, four lines in 0.7 inch are more than 12-point type usually
      // fits, so the minimum also shows that the text was made smaller.
      if (inked && !inLine) ++lines;
      inLine = inked;
    }
    EXPECT_GE(lines, c.minLines);
    EXPECT_LE(lines, c.maxLines);
  }
}

TEST(ReportEngine, AMarkInABoxSmallerThanItsFontStillShowsWhole) {
  Report report;
  Section* body = report.addSection("Body", 1);
  report.setGroup("rows", body);
  LabelItem* tick = addLabel(body, "tick", "X", Qt::red, QRectF(2, 0.5, 0.1, 0.1), 12);
  tick->textAlign = HAlign::Centre;
  RecordSet rows = rowsOf("n", {1});
  ASSERT_TRUE(report.run(&rows, page8x10(300)));
  const QRect box = inkBox(report.document()->page(1), reddish);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_NEAR(box.center().x(), 2.05 * 300, 3);  // centred on the box
  // The box is 30 pixels wide at 300 dpi and the 12-point font 50 pixels high. Ink taller than 30
  // pixels shows that the mark was neither clipped to the box nor shrunk into it.
  EXPECT_GT(box.width(), 0.09 * 300);            // the whole 12-point X, not a sliver
  EXPECT_GT(box.height(), 0.1 * 300);
}

TEST(ReportEngine, PictureFromAColumnAndAnUnreadablePictureLeavesTheItemEmpty) {
  Report report;
  Section* body = report.addSection("Body", 1);
  report.setGroup("rows", body);
  auto* photo = body->add<PictureItem>("photo");
  photo->dataField = "cImage";
  photo->stretch = true;
  photo->left = 1, photo->top = 0.25, photo->width = 1, photo->height = 0.5;
  const QByteArray png = platform::encodePng(solid(Qt::red, {3, 2}));
  // The bad bytes and the null stand between two good pictures, so a picture carried over from the
  // row before would show, as would a failure that stopped later rows.
  RecordSet rows = rowsOf("cImage", {png, QByteArray("not a picture"), QVariant(), png});
  ASSERT_TRUE(report.run(&rows, page8x10(72)));
  const QImage page = report.document()->page(1);
  for (int row = 0; row < 4; ++row) {
    const QRect red = inkBox(page, reddish, QRect(0, row * 72, 576, 72));
    EXPECT_EQ(red.isEmpty(), row == 1 || row == 2) << row;
    if (!red.isEmpty()) {
      // For the last row this is 3 x 72 + 18 = 234 pixels down. The 3 x 2 picture fills the 72 x
      // 36 frame exactly.
      EXPECT_EQ(red, QRect(72, row * 72 + 18, 72, 36));
    }
  }
}

TEST(ReportEngine, DocumentPagesCountFromOneAndPrintInOrderToPdf) {
  Report report;
  // Two 6-inch bodies do not fit on a 10-inch page, so each row gets its own.
  Section* body = report.addSection("Body", 6);
  report.setGroup("rows", body);
  auto* field = body->add<FieldItem>("n");
  field->dataField = "n";
  field->width = 2, field->height = 1;
  RecordSet rows = rowsOf("n", {"page one", "page two", "page three"});
  ASSERT_TRUE(report.run(&rows, page8x10(72)));
  auto doc = report.document();
  ASSERT_EQ(doc->pageCount(), 3);
  EXPECT_TRUE(doc->page(0).isNull());
  EXPECT_FALSE(doc->page(1).isNull());
  EXPECT_FALSE(doc->page(3).isNull());
  EXPECT_TRUE(doc->page(4).isNull());

  QTemporaryDir dir;
  const QString pdf = dir.filePath("out.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  ASSERT_TRUE(doc->print(printer));
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The word boundary keeps the /Pages tree node out of the count. Latin-1 maps each byte to one
  // character, so binary streams in the file cannot upset the conversion.
  EXPECT_EQ(QString::fromLatin1(f.readAll()).count(QRegularExpression("/Type\\s*/Page\\b")), 3);

  // Nothing to print: no sheet and no file.
  const Document empty({}, 72);
  const QString none = dir.filePath("none.pdf");
  printer.setOutputFileName(none);
  EXPECT_TRUE(empty.print(printer));
  // QPrinter creates its file once painting begins, so print must find that there are no pages
  // before it starts a painter, and still report success.
  EXPECT_FALSE(QFile::exists(none));
}

TEST(ReportEngine, PrintingHonoursThePagesChosenTheirOrderAndTheCopiesLeftToTheProgram) {
  // Pages told apart by colour on paper.
  const Document doc({solid(Qt::red, {72, 72}), solid(Qt::green, {72, 72}), solid(Qt::blue, {72, 72})}, 72);
  const std::function<bool(QRgb)> isPage[] = {reddish, greenish, bluish};
  struct Case {
    const char* name;
    QString pages;
    QPrinter::PageOrder order;
    int copies;
    bool collate;
    // Page numbers in the order the sheets must leave. Collated copies repeat the whole run (2, 1,
    // 2, 1), while uncollated ones repeat each page in place (2, 2, 3, 3).
    std::vector<int> sheets;
    // When true, print sends each page once and leaves repetition to the printer: three copies of
    // three pages give 3 sheets, not 9.
    bool printerMakesCopies = false;
  };
  const QPrinter::PageOrder first = QPrinter::FirstPageFirst, last = QPrinter::LastPageFirst;
  const Case cases[] = {
      {"every page", "", first, 1, true, {1, 2, 3}},
      {"pages 2 to 3", "2-3", first, 1, true, {2, 3}},
      {"every page, last first", "", last, 1, true, {3, 2, 1}},
      {"two collated copies of pages 1 to 2, last first", "1-2", last, 2, true, {2, 1, 2, 1}},
      {"two copies of pages 2 to 3, not collated", "2-3", first, 2, false, {2, 2, 3, 3}},
      {"pages past the end", "4-6", first, 1, true, {}},
      {"three copies a printer makes itself, last first", "", last, 3, true, {3, 2, 1}, true},
      {"two copies of pages 2 to 3 a printer makes itself", "2-3", first, 2, false, {2, 3}, true},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString pdf = dir.filePath("out.pdf");
    // The cases share one file name, so a file left by the case before would hide that nothing was
    // printed.
    QFile::remove(pdf);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageRanges(QPageRanges::fromString(c.pages));
    printer.setPageOrder(c.order);
    printer.setCopyCount(c.copies);
    printer.setCollateCopies(c.collate);
    ASSERT_TRUE(doc.print(printer, c.printerMakesCopies));
    if (c.sheets.empty()) {
      EXPECT_FALSE(QFile::exists(pdf));
      continue;
    }
    for (size_t i = 0; i < c.sheets.size(); ++i) {
      const QImage sheet = pdfPageImage(pdf, static_cast<int>(i) + 1);
      // Only a missing first sheet is put down to the absent tool; once one sheet has been drawn,
      // a later null one is a failure.
      if (sheet.isNull() && i == 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
      ASSERT_FALSE(sheet.isNull()) << "no sheet " << i + 1;
      // The page picture lies at the top left of the printable area.
      const QRgb ink = sheet.pixel(sheet.width() / 8, sheet.height() / 12);
      EXPECT_TRUE(isPage[c.sheets[i] - 1](ink))
          << "sheet " << i + 1 << " should be page " << c.sheets[i] << ", not " << QColor(ink).name().toStdString();
    }
    // Asking for one sheet past the expected last catches extra copies, which the loop above would
    // not see.
    EXPECT_TRUE(pdfPageImage(pdf, static_cast<int>(c.sheets.size()) + 1).isNull()) << "a sheet too many";
  }
}

TEST(WheelSteps, NotchesArePositiveTowardTheUserAndPartsAddUp) {
  struct Case { std::vector<QPoint> deltas; std::vector<QPoint> steps; };
  const Case cases[] = {
      {{{0, -120}}, {{0, 1}}},                    // one notch toward the user: down
      {{{0, 360}}, {{0, -3}}},                    // three notches away: up
      {{{-120, 0}}, {{1, 0}}},                    // horizontal: right is positive
      {{{0, -60}, {0, -60}, {0, -60}}, {{0, 0}, {0, 1}, {0, 0}}},  // a touchpad's halves
      {{{0, -100}, {0, 100}}, {{0, 0}, {0, 0}}},  // back and forth cancels
  };
  for (const Case& c : cases) {
    // A new object for each case, since parts of a notch left over from one would shift the steps
    // of the next.
    platform::WheelSteps wheel;
    // A notch is 120 units. Three moves of -60 give 0, then 1 when the sum reaches -120, then 0
    // with -60 kept for later. Rounding each move alone would lose the halves or count them
    // double.
    for (size_t i = 0; i < c.deltas.size(); ++i) EXPECT_EQ(wheel.add(c.deltas[i]), c.steps[i]) << i;
  }
}
