#include "platform/ReportEngine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Database.h"
#include "platform/Pictures.h"

namespace platform::report {

namespace {

constexpr double kMetresPerInch = 0.0254;

// Line breaks of any platform as '\n'.
QString normalisedBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

// Grows [start, start+size) to at least minSize around the point the alignment keeps.
void growAround(double& start, double& size, double minSize, int side) {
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

void TextItem::draw(QPainter& p, const QRectF& frame) const {
  QFont font(fontName);
  font.setPointSizeF(fontSize > 0 ? fontSize : 12);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  QPaintDevice* device = p.device();
  const QFontMetricsF metrics(font, device);
  const double dpi = device ? device->logicalDpiY() : 72.0;
  const double lineHeight = lineSpacing > 0 ? lineSpacing * dpi / 72.0 : metrics.lineSpacing();

  // A frame smaller than one line or one em grows around its alignment point.
  double x = frame.left(), w = frame.width(), y = frame.top(), h = frame.height();
  growAround(x, w, font.pointSizeF() * dpi / 72.0, static_cast<int>(textAlign));
  growAround(y, h, metrics.height(), static_cast<int>(verticalAlign));
  const QRectF box(x, y, w, h);

  QString value = normalisedBreaks(text);
  if (!multiline) value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (value.isEmpty()) return;

  // Wrapped text keeps to its box in whole lines (at least one); text that is not wrapped
  // prints every line of the value, running below its box when it must.
  const int fitting = wordWrap ? std::max(1, static_cast<int>(std::floor(h / lineHeight + 1e-6)))
                               : std::numeric_limits<int>::max();
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  std::vector<QTextLine> lines;
  QTextOption option;
  option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  for (QString paragraph : value.split(QLatin1Char('\n'))) {
    if (static_cast<int>(lines.size()) >= fitting) break;
    // A line too long for its item ends in an ellipsis rather than half a letter.
    if (!wordWrap) paragraph = metrics.elidedText(paragraph, Qt::ElideRight, w);
    auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(wordWrap ? w : 1e7);
      line.setPosition(QPointF(0, 0));
      lines.push_back(line);
      if (static_cast<int>(lines.size()) >= fitting) break;
    }
    layout->endLayout();
    layouts.push_back(std::move(layout));
  }

  const double blockHeight = lineHeight * static_cast<double>(lines.size());
  double top = y;
  if (verticalAlign == VAlign::Middle) top = y + (h - blockHeight) / 2;
  else if (verticalAlign == VAlign::Bottom) top = y + h - blockHeight;

  p.save();
  p.setClipRect(box.adjusted(0, 0, 0, std::max(0.0, top + blockHeight - box.bottom())), Qt::IntersectClip);
  p.setPen(textColor);
  for (const QTextLine& line : lines) {
    double left = x;
    const double natural = line.naturalTextWidth();
    if (textAlign == HAlign::Centre) left = x + (w - natural) / 2;
    else if (textAlign == HAlign::Right) left = x + w - natural;
    // QTextLine::draw puts the line's own x offset on top of the position given.
    line.draw(&p, QPointF(left - line.x(), top));
    top += lineHeight;
  }
  p.restore();
}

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
  s.dpi = std::min(printer.resolution(), maxDpi);
  return s;
}

QImage Document::page(int n) const {
  if (n < 1 || n > pageCount()) return QImage();
  return pages_[static_cast<size_t>(n - 1)];
}

bool Document::print(QPrinter& printer) const {
  if (pages_.empty()) return true;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const double scale = double(printer.resolution()) / double(dpi_);
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (i > 0 && !printer.newPage()) return false;
    const QImage& page = pages_[i];
    painter.drawImage(QRectF(0, 0, page.width() * scale, page.height() * scale), page);
  }
  return painter.end();
}

// ---- Report --------------------------------------------------------------------------

Section* Report::addSection(const QString& name, double height) {
  sections_.push_back(std::make_unique<Section>(this, name, height));
  return sections_.back().get();
}

QString Report::columnText(const QString& column) const {
  return data_ ? data_->text(column) : QString();
}

void Report::drawSection(QPainter& p, const Section& s, double topPx, int dpi) {
  const double px = dpi / unitsPerInch(unit_);
  for (const auto& item : s.items()) {
    if (data_) item->bind(*data_);
    if (item->beforePrinting) item->beforePrinting(*item);
    const QRectF frame(item->left * px, topPx + item->top * px, item->width * px, item->height * px);
    if (item->backFill) p.fillRect(frame, item->backColor);
    item->draw(p, frame);
  }
}

bool Report::run(RecordSet* rows, const RenderSettings& settings) {
  document_.reset();
  if (!rows || !settings.isValid() || !detail_) return false;
  const int dpi = settings.dpi;
  const QSize size = settings.pagePixels();
  const double px = dpi / unitsPerInch(unit_);
  const double headerPx = pageHeader_ ? pageHeader_->height * px : 0;
  const double footerPx = pageFooter_ ? pageFooter_->height * px : 0;
  const double bodyPx = detail_->height * px;
  const double bodyBottom = size.height() - footerPx;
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
    if (pageHeader_) drawSection(painter, *pageHeader_, 0, dpi);
    y = headerPx;
    bodiesOnPage = 0;
    return true;
  };
  auto finishPage = [&] {
    if (pageFooter_) drawSection(painter, *pageFooter_, size.height() - footerPx, dpi);
    painter.end();
    pages.push_back(page);
    page = QImage();
  };

  // The data source is the record set only while the run lasts, also when a handler throws.
  struct ClearOnExit {
    const RecordSet*& data;
    ~ClearOnExit() { data = nullptr; }
  } clear{data_};
  rows->moveFirst();
  while (ok && !rows->eof()) {
    data_ = rows;
    if (!painter.isActive()) ok = startPage();
    // A body that would run into the footer starts a new page, unless it is the first.
    if (ok && bodiesOnPage > 0 && y + bodyPx > bodyBottom + 1e-6) {
      finishPage();
      ok = startPage();
    }
    if (!ok) break;
    drawSection(painter, *detail_, y, dpi);
    y += bodyPx;
    ++bodiesOnPage;
    rows->moveNext();
  }
  if (painter.isActive()) finishPage();
  if (!ok) return false;
  document_ = std::make_shared<const Document>(std::move(pages), dpi);
  return true;
}

}  // namespace platform::report
