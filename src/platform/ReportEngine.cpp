/*
 * Turns a record set into page pictures and later paints those pictures on a printer.
 * Report::run() walks the rows, opening and closing pages as detail bodies fill them, and hands
 * each section to drawSection(), which binds, adjusts, lays out and draws its items. During a run
 * data_ is the current row, pageNumber_ the page being drawn and drawn_ the log of printed text;
 * the log moves into the Document on success. Printing draws the finished pictures again, scaled,
 * without laying out any text.
 */
#include "platform/ReportEngine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Database.h"
#include "platform/pictures/Pictures.h"
#include "platform/PrintPages.h"

namespace platform::report {

namespace {

constexpr double kMetresPerInch = 0.0254;

// Line breaks of any platform as '\n'.
QString normalisedBreaks(QString text) {
  // The pair goes first; otherwise "\r\n" would become two breaks and add a blank line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

// Grows [start, start+size) to at least minSize around the point the alignment keeps.
void growAround(double& start, double& size, double minSize, int side) {
  // side is the numeric value of HAlign or VAlign: 0 keeps the start, 1 the middle, 2 the end.
  // With start 10, size 4 and minSize 12, side 1 moves the start to 6 and side 2 to 2, where the
  // end stays at 14. Reordering those enums would break this.
  if (size >= minSize) return;
  if (side == 1) start -= (minSize - size) / 2;
  else if (side == 2) start -= minSize - size;
  size = minSize;
}

}  // namespace

double unitsPerInch(Unit unit) {
  switch (unit) {
    case Unit::Point: return 72.0;
    case Unit::Centimetre: return 2.54;
    case Unit::Inch: break;
  }
  return 1.0;
}

// ---- Items ---------------------------------------------------------------------------

namespace {

// The smallest size a value is shrunk to before it wraps instead.
constexpr double kMinimumPointSize = 6.0;

QFont itemFont(const TextItem& item, double size) {
  QFont font(item.fontName);
  font.setPointSizeF(size);
  font.setBold(item.bold);
  font.setItalic(item.italic);
  font.setUnderline(item.underline);
  return font;
}

// The paragraphs of value laid out at one size: wrapped at width or not, and at most
// maxLines lines. complete tells whether every line of every paragraph was placed.
struct Attempt {
  // A QTextLine only refers to data inside its QTextLayout, so the layouts must live as long as
  // the lines are used.
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  std::vector<QTextLine> lines;
  QStringList texts;
  double widest = 0;
  bool complete = true;
};

// Lines are measured and collected here but not stacked: all sit at y 0, and drawLaid() gives each
// its height on the page. An empty paragraph still yields one line, which keeps blank lines in the
// value.
Attempt layOutAt(const QStringList& paragraphs, const QFont& font, QPaintDevice* device, bool wrap, double width,
                 int maxLines) {
  Attempt a;
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  for (const QString& paragraph : paragraphs) {
    // A paragraph is left over with no line to spare, so the attempt is incomplete even though the
    // earlier ones were placed whole.
    if (static_cast<int>(a.lines.size()) >= maxLines) {
      a.complete = false;
      break;
    }
    auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      if (static_cast<int>(a.lines.size()) >= maxLines) {
        a.complete = false;
        break;
      }
      // Unwrapped lines get a width far beyond any page, so that naturalTextWidth() reports what
      // the text really needs.
      line.setLineWidth(wrap ? width : 1e7);
      line.setPosition(QPointF(0, 0));
      a.widest = std::max(a.widest, line.naturalTextWidth());
      a.lines.push_back(line);
      a.texts << paragraph.mid(line.textStart(), line.textLength());
    }
    layout->endLayout();
    a.layouts.push_back(std::move(layout));
  }
  return a;
}

}  // namespace

TextItem::Laid TextItem::layOut(QPaintDevice* device, const QRectF& frame) const {
  Laid out;
  const double baseSize = fontSize > 0 ? fontSize : 12;
  const QFont baseFont = itemFont(*this, baseSize);
  const QFontMetricsF baseMetrics(baseFont, device);
  // Without a device, one pixel counts as one point.
  const double dpi = device ? device->logicalDpiY() : 72.0;

  // A frame smaller than one line or one em grows around its alignment point.
  double x = frame.left(), w = frame.width(), y = frame.top(), h = frame.height();
  // The least width is one em in pixels: 12 points at 300 dpi make 50.
  growAround(x, w, baseSize * dpi / 72.0, static_cast<int>(textAlign));
  growAround(y, h, baseMetrics.height(), static_cast<int>(verticalAlign));
  out.box = QRectF(x, y, w, h);

  QString value = normalisedBreaks(text);
  if (!multiline) value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // An empty value keeps its box but has no lines, so drawLaid() draws nothing and the run logs
  // nothing.
  if (value.isEmpty()) return out;
  const QStringList paragraphs = value.split(QLatin1Char('\n'));

  auto lineHeightAt = [&](double size, const QFontMetricsF& m) {
    // A fixed spacing shrinks with the text: 14 points set for 12-point text become 7 at 6 points.
    return lineSpacing > 0 ? lineSpacing * (size / baseSize) * dpi / 72.0 : m.lineSpacing();
  };
  auto fittingLines = [&](double lineHeight) {
    // The small addition keeps rounding error from losing a line that fits exactly. At least one
    // line is allowed, even when it is taller than the frame.
    return std::max(1, static_cast<int>(std::floor(h / lineHeight + 1e-6)));
  };

  // Every character is kept: the value is shrunk until it fits (unwrapped: every line within
  // the width, running below the frame for line breaks; wrapped: within the frame's height),
  // down to a legible minimum; past that it wraps at the width within the height, and only
  // lines beyond the height are cut.
  const double minSize = std::min(baseSize, kMinimumPointSize);
  // Text set below the legible minimum starts and ends at its own size; it is never enlarged.
  Attempt chosen;
  double size = baseSize;
  double lineHeight = 0;
  bool fitted = false;
  // Half-point steps, with the last one shortened to land on minSize: 7.2, 6.7, 6.2, 6.0. The
  // minimum itself is tried before the loop gives up.
  for (;; size = std::max(minSize, size - 0.5)) {
    const QFont font = itemFont(*this, size);
    const QFontMetricsF m(font, device);
    lineHeight = lineHeightAt(size, m);
    Attempt a = wordWrap ? layOutAt(paragraphs, font, device, true, w, fittingLines(lineHeight))
                         : layOutAt(paragraphs, font, device, false, w, std::numeric_limits<int>::max());
    // Wrapped text fits when all its lines were placed in the height. Unwrapped text has no line
    // limit, so only its widest line decides, with half a pixel of tolerance.
    if (a.complete && (wordWrap || a.widest <= w + 0.5)) {
      chosen = std::move(a);
      fitted = true;
      break;
    }
    if (size <= minSize) break;
  }
  if (!fitted) {
    // Lines set close (1.1 em apart: a letter's ascent and descent, no leading), so two
    // lines fit a one-line item whatever the font's own line spacing.
    const QFont font = itemFont(*this, size);
    lineHeight = std::min(lineHeightAt(size, QFontMetricsF(font, device)), 1.1 * size * dpi / 72.0);
    // Unwrapped text is allowed at least as many lines as it has paragraphs, even below the frame.
    // A paragraph that wraps here uses up lines from the same allowance, so later ones may be cut.
    const int allowed = wordWrap ? fittingLines(lineHeight)
                                 : std::max(fittingLines(lineHeight), static_cast<int>(paragraphs.size()));
    chosen = layOutAt(paragraphs, font, device, true, w, allowed);
    out.cut = !chosen.complete;
  }
  out.pointSize = size;
  out.lineHeight = lineHeight;
  out.layouts = std::move(chosen.layouts);
  out.lines = std::move(chosen.lines);
  out.lineTexts = std::move(chosen.texts);
  return out;
}

void TextItem::draw(QPainter& p, const QRectF& frame) const { drawLaid(p, layOut(p.device(), frame)); }

void TextItem::drawLaid(QPainter& p, const Laid& laid) const {
  // Besides having nothing to draw, a Laid without lines has a zero line height.
  if (laid.lines.empty()) return;
  const QRectF& box = laid.box;
  const double blockHeight = laid.lineHeight * static_cast<double>(laid.lines.size());
  double top = box.top();
  if (verticalAlign == VAlign::Middle) top = box.top() + (box.height() - blockHeight) / 2;
  else if (verticalAlign == VAlign::Bottom) top = box.bottom() - blockHeight;

  p.save();
  // The clip reaches down as far as the block overruns the box: a top-aligned block of 130 pixels
  // in a box of 100 extends it by 30. Sideways the box still limits the text, and a clip already
  // set on the painter stays in force.
  p.setClipRect(box.adjusted(0, 0, 0, std::max(0.0, top + blockHeight - box.bottom())), Qt::IntersectClip);
  p.setPen(textColor);
  for (const QTextLine& line : laid.lines) {
    double left = box.left();
    const double natural = line.naturalTextWidth();
    if (textAlign == HAlign::Centre) left = box.left() + (box.width() - natural) / 2;
    else if (textAlign == HAlign::Right) left = box.right() - natural;
    // QTextLine::draw puts the line's own x offset on top of the position given.
    line.draw(&p, QPointF(left - line.x(), top));
    top += laid.lineHeight;
  }
  p.restore();
}

// A bound field is overwritten for each row, so what a handler did to its text does not carry
// over. An unbound one keeps the handler's change for later rows.
void FieldItem::bind(const RecordSet& row) {
  if (!dataField.isEmpty()) text = row.text(dataField);
}

void PictureItem::bind(const RecordSet& row) {
  if (!dataField.isEmpty()) image = decodePicture(row.blob(dataField));
}

void PictureItem::draw(QPainter& p, const QRectF& frame) const {
  if (image.isNull() || frame.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (stretch) {
    // Fills the frame exactly, without keeping the picture's proportions.
    p.drawImage(frame, image);
  } else {
    QRectF at(frame.topLeft(), QSizeF(image.size()));
    if (align == HAlign::Centre) at.moveLeft(frame.left() + (frame.width() - at.width()) / 2);
    else if (align == HAlign::Right) at.moveRight(frame.right());
    if (verticalAlign == VAlign::Middle) at.moveTop(frame.top() + (frame.height() - at.height()) / 2);
    else if (verticalAlign == VAlign::Bottom) at.moveBottom(frame.bottom());
    p.setClipRect(frame, Qt::IntersectClip);
    p.drawImage(at.topLeft(), image);
  }
  p.restore();
}

// With duplicate names the item added first is found.
Item* Section::item(const QString& itemName) const {
  for (const auto& i : items_)
    if (i->name() == itemName) return i.get();
  return nullptr;
}

// ---- Settings and document -----------------------------------------------------------

QSize RenderSettings::pagePixels() const {
  return QSize(static_cast<int>(std::lround(pageInches.width() * dpi)),
               static_cast<int>(std::lround(pageInches.height() * dpi)));
}

RenderSettings RenderSettings::fromPrinter(const QPrinter& printer, int maxDpi) {
  RenderSettings s;
  s.pageInches = printer.pageLayout().paintRect(QPageLayout::Inch).size();
  // The cap limits the size of the page pictures; print() scales them back up to the printer's
  // resolution.
  s.dpi = std::min(printer.resolution(), maxDpi);
  return s;
}

QImage Document::page(int n) const {
  if (n < 1 || n > pageCount()) return QImage();
  return pages_[static_cast<size_t>(n - 1)];
}

bool Document::print(QPrinter& printer) const { return print(printer, printer.supportsMultipleCopies()); }

bool Document::print(QPrinter& printer, bool printerMakesCopies) const {
  const std::vector<int> sheets = pagesToPrint(printer, pageCount(), printerMakesCopies);
  // Returns before the painter begins, so no print job is started for an empty selection.
  if (sheets.empty()) return true;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Pages run at 300 dpi for a printer at 1200 are drawn four times as large in pixels, which
  // gives the same size on paper.
  const double scale = double(printer.resolution()) / double(dpi_);
  for (size_t i = 0; i < sheets.size(); ++i) {
    // Beginning the painter already provides the first sheet.
    if (i > 0 && !printer.newPage()) return false;
    const QImage& page = pages_[static_cast<size_t>(sheets[i] - 1)];
    painter.drawImage(QRectF(0, 0, page.width() * scale, page.height() * scale), page);
  }
  return painter.end();
}

// ---- Report --------------------------------------------------------------------------

Section* Report::addSection(const QString& name, double height) {
  // Sections are held by pointer, so those returned earlier stay valid as the vector grows.
  sections_.push_back(std::make_unique<Section>(this, name, height));
  return sections_.back().get();
}

QString Report::columnText(const QString& column) const {
  return data_ ? data_->text(column) : QString();
}

void Report::drawSection(QPainter& p, const Section& s, double topPx, int dpi) {
  const double px = dpi / unitsPerInch(unit_);
  for (const auto& item : s.items()) {
    // The order matters: the handler sees the row's value and can replace it, and the frame and
    // fill are worked out afterwards, so changes it makes to position, size or colour count at
    // once.
    if (data_) item->bind(*data_);
    if (item->beforePrinting) item->beforePrinting(*item);
    const QRectF frame(item->left * px, topPx + item->top * px, item->width * px, item->height * px);
    if (item->backFill) p.fillRect(frame, item->backColor);
    // Text items are laid out here rather than through draw(), because the lines and final size
    // are needed for the log. An override of draw() in a class derived from TextItem is therefore
    // not called during a run.
    if (const auto* text = dynamic_cast<const TextItem*>(item.get())) {
      const TextItem::Laid laid = text->layOut(p.device(), frame);
      text->drawLaid(p, laid);
      if (!laid.lineTexts.isEmpty()) drawn_.push_back({pageNumber_, item->name(), laid.lineTexts, laid.pointSize, laid.cut});
    } else {
      item->draw(p, frame);
    }
  }
}

bool Report::run(RecordSet* rows, const RenderSettings& settings) {
  // Cleared before the checks, so a run that fails leaves no document from an earlier one. Callers
  // holding the old shared pointer keep theirs.
  document_.reset();
  drawn_.clear();
  pageNumber_ = 0;
  if (!rows || !settings.isValid() || !detail_) return false;
  const int dpi = settings.dpi;
  const QSize size = settings.pagePixels();
  const double px = dpi / unitsPerInch(unit_);
  const double headerPx = pageHeader_ ? pageHeader_->height * px : 0;
  const double footerPx = pageFooter_ ? pageFooter_->height * px : 0;
  const double bodyPx = detail_->height * px;
  const double bodyBottom = size.height() - footerPx;
  // 300 dpi gives 11811 dots per metre. It must be set on the picture before painting, since fonts
  // take their pixel size from the device's resolution.
  const int dotsPerMetre = static_cast<int>(std::lround(dpi / kMetresPerInch));

  std::vector<QImage> pages;
  QImage page;
  QPainter painter;
  double y = 0;
  int bodiesOnPage = 0;
  bool ok = true;

  auto startPage = [&] {
    page = QImage(size, QImage::Format_RGB32);
    if (page.isNull()) return false;
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    page.fill(Qt::white);
    if (!painter.begin(&page)) return false;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    ++pageNumber_;
    // The page header is drawn while the row that opens the page is current.
    if (pageHeader_) drawSection(painter, *pageHeader_, 0, dpi);
    y = headerPx;
    bodiesOnPage = 0;
    return true;
  };
  auto finishPage = [&] {
    if (pageFooter_) drawSection(painter, *pageFooter_, size.height() - footerPx, dpi);
    // Painting ends before the picture is stored, so the stored page is not shared with an active
    // painter.
    painter.end();
    pages.push_back(page);
    page = QImage();
  };

  // The data source is the record set only while the run lasts, also when a handler throws.
  struct ClearOnExit {
    // A reference to the member itself, so the destructor resets data_ in the Report.
    const RecordSet*& data;
    ~ClearOnExit() { data = nullptr; }
  } clear{data_};
  rows->moveFirst();
  // Pages are opened only when a row needs one. A record set without rows therefore succeeds with
  // a document of no pages, and not even the header is drawn.
  while (ok && !rows->eof()) {
    data_ = rows;
    if (!painter.isActive()) ok = startPage();
    // A body that would run into the footer starts a new page, unless it is the first.
    if (ok && bodiesOnPage > 0 && y + bodyPx > bodyBottom + 1e-6) {
      // With a body of 100 pixels, a header of 50 and the footer starting at 750, the seventh body
      // ends exactly at 750 and stays; the eighth comes here. A body taller than the page is still
      // drawn as the first on its page, so the loop always advances.
      finishPage();
      ok = startPage();
    }
    if (!ok) break;
    drawSection(painter, *detail_, y, dpi);
    y += bodyPx;
    ++bodiesOnPage;
    rows->moveNext();
  }
  // Closes the last page, which no further row pushed out.
  if (painter.isActive()) finishPage();
  if (!ok) {
    drawn_.clear();
    return false;
  }
  // The Document takes over pages and log and is const from here on, so it can be shared after the
  // Report has run again.
  document_ = std::make_shared<const Document>(std::move(pages), dpi, std::move(drawn_));
  drawn_.clear();
  return true;
}

}  // namespace platform::report
