#include "platform/HtmlView.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QThread>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <list>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/pictures/Pictures.h"
#include "platform/pictures/ReducedPicture.h"
#include "platform/PrintPages.h"
#include "platform/TextFiles.h"

namespace platform {

namespace {

// What a printed picture needs at most: more dots would only cost memory and time.
constexpr qreal kPrintDotsPerInch = 300.0;
// Decoded pictures kept for repainting; the least recently drawn go first.
constexpr qint64 kCacheBudgetBytes = 128LL * 1024 * 1024;
// Pictures asked for through loadResource (not drawn by the page) fit within this box.
constexpr int kResourceBox = 640;

int screenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// The local file a picture address names, or empty for anything but a local file.
QString localPicturePath(const QTextDocument* doc, const QString& src) {
  QUrl url(src);
  if (url.isRelative() && doc != nullptr && doc->baseUrl().isValid()) url = doc->baseUrl().resolved(url);
  if (!url.isLocalFile()) return QString();
  QString path = url.toLocalFile();
#ifndef Q_OS_WIN
  // "file:////data/x.jpg" names /data/x.jpg: extra leading slashes mean nothing here.
  while (path.startsWith(QLatin1String("//"))) path.remove(0, 1);
#endif
  return path;
}

// Decodes the picture at the given size (in the picture's upright orientation), letting
// the JPEG decoder skip detail it would throw away. A picture refused by the checks of
// readPicture (too large, or its data cut short) gives null: its cell stays empty.
QImage decodeScaled(const QString& path, QSize target) {
  const std::optional<QByteArray> bytes = readBytes(path);
  if (!bytes) return QImage();
  const LoadedPicture loaded = readPicture(*bytes, [target](QSize raw, bool turned, const QByteArray& format) {
    const QSize want = turned ? target.transposed() : target;
    if (!want.isValid() || want.isEmpty() || (want.width() >= raw.width() && want.height() >= raw.height()))
      return QSize();
    if (format != "jpeg" && format != "jpg") return want;
    // Whole DCT scale steps are nearly free; the rest is done smoothly below.
    int d = 1;
    while (d < 8 && raw.width() / (d * 2) >= want.width() && raw.height() / (d * 2) >= want.height()) d *= 2;
    return QSize((raw.width() + d - 1) / d, (raw.height() + d - 1) / d);
  }, 49);  // the fast decoding: its small loss is within what the smoothing below removes
  QImage image = loaded.image;
  if (image.isNull()) return image;
  if (target.isValid() && !target.isEmpty() && image.size() != target &&
      (image.width() > target.width() || image.height() > target.height()))
    image = reducePicture(image, target);
  return image;
}

}  // namespace

// Sizes read from picture headers and pictures decoded at the sizes they were drawn at,
// both checked against the file's time stamp and length, so a replaced file is read anew.
class PictureCache {
 public:
  struct Info {
    bool readable = false;
    QSize size;  // upright
    qint64 length = -1;
    QDateTime modified;
  };

  Info info(const QString& path) {
    const QFileInfo fi(path);
    auto it = infos_.find(path);
    if (it != infos_.end() && it->length == fi.size() && it->modified == fi.lastModified()) return *it;
    Info in;
    in.length = fi.size();
    in.modified = fi.lastModified();
    if (fi.isFile()) {
      // The checks of the decoding: a picture its header refuses is not laid out either.
      const LoadedPicture header = readPictureHeaderFile(path);
      if (header.status == PictureStatus::Ok && !header.size.isEmpty()) {
        in.readable = true;
        in.size = header.size;
      }
    }
    infos_.insert(path, in);
    return in;
  }

  QImage picture(const QString& path, QSize target) {
    const Info in = info(path);
    if (!in.readable) return QImage();
    target = target.boundedTo(in.size);
    if (target.isEmpty()) return QImage();
    const QString key = keyOf(path, target);
    for (auto it = lru_.begin(); it != lru_.end(); ++it) {
      if (it->key != key) continue;
      if (it->length == in.length && it->modified == in.modified) {
        lru_.splice(lru_.begin(), lru_, it);
        return lru_.front().image;
      }
      bytes_ -= it->image.sizeInBytes();
      lru_.erase(it);
      break;
    }
    QImage image = takeAhead(key);
    if (image.isNull()) image = decodeScaled(path, target);
    ++decoded_;
    if (image.isNull()) return image;
    lru_.push_front({key, in.length, in.modified, image});
    bytes_ += image.sizeInBytes();
    while (bytes_ > kCacheBudgetBytes && lru_.size() > 1) {
      bytes_ -= lru_.back().image.sizeInBytes();
      lru_.pop_back();
    }
    return image;
  }

  // Decodes the pictures about to be drawn, in this order, on worker threads, a bounded
  // number ahead of the drawing, so a long print uses every core and little memory.
  void beginPrefetch(const std::vector<std::pair<QString, QSize>>& order) {
    endPrefetch();
    raisePictureSizeLimit();
    for (const auto& [path, wanted] : order) {
      const Info in = info(path);
      const QSize target = wanted.boundedTo(in.size);
      if (!in.readable || target.isEmpty()) continue;
      const QString key = keyOf(path, target);
      if (aheadIndex_.contains(key)) continue;
      aheadIndex_.insert(key, ahead_.size());
      ahead_.push_back({path, target, {}});
    }
    launchUpTo(aheadWindow());
  }

  void endPrefetch() {
    for (Ahead& a : ahead_)
      if (a.result.valid()) a.result.wait();
    ahead_.clear();
    aheadIndex_.clear();
    launched_ = 0;
  }

  int decoded() const { return decoded_; }

 private:
  struct Entry {
    QString key;
    qint64 length;
    QDateTime modified;
    QImage image;
  };
  struct Ahead {
    QString path;
    QSize target;
    std::future<QImage> result;
  };

  static QString keyOf(const QString& path, QSize target) {
    return path + QLatin1Char('|') + QString::number(target.width()) + QLatin1Char('x') +
           QString::number(target.height());
  }
  static size_t aheadWindow() { return static_cast<size_t>(qMax(1, QThread::idealThreadCount())); }

  void launchUpTo(size_t end) {
    end = qMin(end, ahead_.size());
    for (; launched_ < end; ++launched_) {
      Ahead& a = ahead_[launched_];
      a.result = std::async(std::launch::async, [path = a.path, target = a.target] {
        return decodeScaled(path, target);
      });
    }
  }

  // The prefetched picture of key (waiting for it when still being decoded); null when
  // it was not asked for ahead.
  QImage takeAhead(const QString& key) {
    const auto it = aheadIndex_.constFind(key);
    if (it == aheadIndex_.constEnd()) return QImage();
    const size_t i = *it;
    launchUpTo(i + 1 + aheadWindow());
    Ahead& a = ahead_[i];
    return a.result.valid() ? a.result.get() : QImage();
  }

  QHash<QString, Info> infos_;
  std::vector<Ahead> ahead_;
  QHash<QString, size_t> aheadIndex_;
  size_t launched_ = 0;
  std::list<Entry> lru_;
  qint64 bytes_ = 0;
  int decoded_ = 0;
};

namespace {

// Takes over the drawing of <img> from the text layout: sizes from the headers, pixels on
// demand. Addresses that are no local file go to the document's own resources.
class PictureHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  PictureHandler(std::shared_ptr<PictureCache> cache, QObject* parent)
      : QObject(parent), cache_(std::move(cache)) {}

  QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
    const QTextImageFormat f = format.toImageFormat();
    const bool hasWidth = f.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = f.hasProperty(QTextFormat::ImageHeight);
    QSizeF size(qRound(f.width()), qRound(f.height()));
    QSizeF natural;
    if (!hasWidth || !hasHeight) {
      natural = naturalSize(doc, f.name());
      if (natural.isEmpty()) {
        if (!hasWidth) size.setWidth(0);
        if (!hasHeight) size.setHeight(0);
      } else if (!hasWidth && !hasHeight) {
        size = natural;
      } else if (!hasWidth) {
        size.setWidth(qRound(size.height() * natural.width() / natural.height()));
      } else {
        size.setHeight(qRound(size.width() * natural.height() / natural.width()));
      }
    }
    // Sizes are in screen pixels; a printer's layout measures in its own dots.
    if (QPaintDevice* dev = doc->documentLayout()->paintDevice())
      size *= qreal(dev->logicalDpiY()) / qreal(screenDpi());
    return size;
  }

  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                  const QTextFormat& format) override {
    const QString src = format.toImageFormat().name();
    const QString path = localPicturePath(doc, src);
    if (collecting_ != nullptr) {
      if (!path.isEmpty()) collecting_->emplace_back(path, drawSize(painter, rect, collectDpi_));
      return;
    }
    QImage image;
    if (path.isEmpty()) {
      image = resourceImage(doc, src);
    } else {
      image = cache_->picture(path, drawSize(painter, rect, painter->device()->logicalDpiX()));
    }
    if (image.isNull()) return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(rect, image);
    painter->restore();
  }

  // While set, drawing only lists the local pictures and the sizes they would be decoded
  // at on a device of dpi dots an inch.
  void collect(std::vector<std::pair<QString, QSize>>* into, int dpi) {
    collecting_ = into;
    collectDpi_ = dpi;
  }

 private:
  QSizeF naturalSize(QTextDocument* doc, const QString& src) {
    const QString path = localPicturePath(doc, src);
    if (!path.isEmpty()) {
      const PictureCache::Info in = cache_->info(path);
      return in.readable ? QSizeF(in.size) : QSizeF();
    }
    const QImage image = resourceImage(doc, src);
    return image.isNull() ? QSizeF() : image.deviceIndependentSize();
  }

  static QImage resourceImage(QTextDocument* doc, const QString& src) {
    const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(src));
    if (v.canConvert<QImage>()) return v.value<QImage>();
    if (v.canConvert<QPixmap>()) return v.value<QPixmap>().toImage();
    return QImage();
  }

  // The pixels a picture needs where it is drawn: its size on the device, at no more than
  // the print resolution.
  static QSize drawSize(QPainter* painter, const QRectF& rect, int dpi) {
    const QRectF device = painter->worldTransform().mapRect(rect);
    qreal factor = painter->device()->devicePixelRatioF();
    if (dpi > kPrintDotsPerInch) factor *= kPrintDotsPerInch / dpi;
    return QSize(qMax(1, qCeil(device.width() * factor)), qMax(1, qCeil(device.height() * factor)));
  }

  std::shared_ptr<PictureCache> cache_;
  std::vector<std::pair<QString, QSize>>* collecting_ = nullptr;
  int collectDpi_ = 0;
};

// The local pictures of doc in the order they are drawn, with the sizes they would be
// asked for when drawn at scale on a device of dpi dots an inch: a dry run of the drawing.
std::vector<std::pair<QString, QSize>> listPictures(QObject* handler, QTextDocument* doc, qreal scale, int dpi,
                                                   QRectF region = QRectF()) {
  auto* pictures = static_cast<PictureHandler*>(handler);
  std::vector<std::pair<QString, QSize>> order;
  QPicture dry;
  QPainter painter(&dry);
  painter.scale(scale, scale);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = region.isNull() ? QRectF(QPointF(0, 0), doc->size()) : region;
  pictures->collect(&order, dpi);
  doc->documentLayout()->draw(&painter, context);
  pictures->collect(nullptr, 0);
  return order;
}

}  // namespace

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent), cache_(std::make_shared<PictureCache>()) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  fitPageToView();
  handler_ = new PictureHandler(cache_, this);
  installPictureHandler();
}

HtmlView::~HtmlView() = default;

void HtmlView::resizeEvent(QResizeEvent* event) {
  fitPageToView();
  QTextBrowser::resizeEvent(event);
}

void HtmlView::fitPageToView() {
  // The layout rounds the columns of a table of percentages up, to a pixel or so wider than
  // the width it was given: laid out that much narrower than the view, such a page shows
  // whole, and a horizontal scroll bar only for a page that is wider than the view.
  constexpr int kRoundingRoom = 2;
  const int width = std::max(1, viewport()->width() - kRoundingRoom);
  if (lineWrapColumnOrWidth() != width) setLineWrapColumnOrWidth(width);
}

void HtmlView::installPictureHandler() {
  if (QAbstractTextDocumentLayout* layout = document()->documentLayout())
    layout->registerHandler(QTextFormat::ImageObject, handler_);
}

void HtmlView::loadPage(const QString& path) {
  installPictureHandler();
  const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  // setSource with the address already shown does nothing; the file may be new.
  if (source() == url) reload();
  else setSource(url);
  prefetchShownPage();
}

void HtmlView::prefetchShownPage() {
  // The pictures are decoded ahead in page order, a few at a time, as the user scrolls on.
  cache_->beginPrefetch(listPictures(handler_, document(), devicePixelRatioF(), logicalDpiX()));
}

QString HtmlView::pagePath() const { return source().isLocalFile() ? source().toLocalFile() : QString(); }

bool HtmlView::print(bool showPrintDialog) {
  QPrinter printer(QPrinter::HighResolution);
  if (showPrintDialog && !dialogs().printSetup(printer)) return false;
  return printTo(printer);
}

namespace {

// A part of the page laid out as one long page, from top to bottom.
struct Span {
  qreal top = 0, bottom = 0;
};

// What a page may not cut: every line (inside table cells too), and the table rows (all
// their cells together, so a photo never leaves its name behind), each sorted by its top.
struct PageParts {
  std::vector<Span> lines;
  std::vector<Span> rows;
};

PageParts pageParts(QTextDocument* doc) {
  PageParts parts;
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* text = block.layout();
    if (text == nullptr || !block.isVisible()) continue;
    const QRectF r = layout->blockBoundingRect(block);
    for (int i = 0; i < text->lineCount(); ++i) {
      // A line reaches as low as the layout takes its paragraph to reach when it picks what
      // to draw: its height rounded up, not its ascent and descent (a font whose lines are
      // fractions of a pixel high would leave a paragraph reaching past a cut below them, and
      // its last line drawn again on the next page). Lines may be set closer than their
      // height: a line ends where the next begins.
      const QTextLine line = text->lineAt(i);
      const qreal top = r.top() + line.y();
      qreal bottom = top + std::ceil(std::max(line.height(), line.ascent() + line.descent()));
      if (i + 1 < text->lineCount()) bottom = std::min(bottom, r.top() + text->lineAt(i + 1).y());
      parts.lines.push_back({top, std::max(top, bottom)});
    }
  }
  std::function<void(QTextFrame*)> walk = [&](QTextFrame* frame) {
    auto* table = qobject_cast<QTextTable*>(frame);
    for (int row = 0; table != nullptr && row < table->rows(); ++row) {
      qreal top = std::numeric_limits<qreal>::max(), bottom = std::numeric_limits<qreal>::lowest();
      for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        if (!cell.isValid() || cell.row() != row || cell.column() != column) continue;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
          const QRectF r = it.currentFrame() != nullptr ? layout->frameBoundingRect(it.currentFrame())
                                                        : layout->blockBoundingRect(it.currentBlock());
          if (r.isNull()) continue;
          top = std::min(top, r.top());
          bottom = std::max(bottom, r.bottom());
        }
      }
      if (top < bottom) parts.rows.push_back({top, bottom});
    }
    for (QTextFrame* child : frame->childFrames()) walk(child);
  };
  walk(doc->rootFrame());
  const auto byTop = [](const Span& a, const Span& b) { return a.top < b.top; };
  std::sort(parts.lines.begin(), parts.lines.end(), byTop);
  std::sort(parts.rows.begin(), parts.rows.end(), byTop);
  return parts;
}

// Where each page of a document laid out without pages begins, for pages that hold height
// of it. A page never ends inside a line: it ends above the line it would cut, so the line
// is printed whole, once, on the next page (only a line taller than a page is cut). A table
// row it would cut goes whole onto the next page when it fits a page and is no taller than
// half a page (a photo keeps its caption and the name beside it), or when that leaves this
// page at least four fifths full; a taller row (long notes beside their caption) is split
// between its lines, so pages are filled rather than left half blank. The cut lies halfway between what goes on and what
// ends above it, so neither reaches into the other page (a table row's padding lies around
// its content).
std::vector<qreal> pageStarts(const PageParts& parts, qreal total, qreal height) {
  constexpr qreal kSlack = 0.5;
  constexpr qreal kFilledEnough = 0.8;
  constexpr qreal kShortRow = 0.5;
  std::vector<qreal> starts{0};
  if (height <= 0) return starts;
  qreal top = 0;
  // The parts of kind starting at from or below: those above a page top end above it, but
  // for a row running on from an earlier page or a line taller than a page.
  auto from = [](const std::vector<Span>& kind, qreal from) {
    return std::lower_bound(kind.begin(), kind.end(), from, [](const Span& s, qreal y) { return s.top < y; });
  };
  // The cut above a part that starts at at: halfway to the lowest part ending above it.
  auto cutAbove = [&](qreal at) {
    qreal above = top;
    for (const std::vector<Span>* kind : {&parts.lines, &parts.rows})
      for (auto s = from(*kind, top - height); s != kind->end() && s->top < at; ++s)
        if (s->bottom <= at + kSlack) above = std::max(above, s->bottom);
    return (std::min(above, at) + at) / 2;
  };
  // A part moves on whole when it starts below this page's top and fits the next page.
  auto movable = [&](const Span& s) {
    const qreal at = cutAbove(s.top);
    return at > top + kSlack && s.bottom <= at + height + kSlack;
  };
  while (top + height < total - kSlack) {
    qreal end = top + height;
    for (bool moved = true; moved;) {
      moved = false;
      // A part starting above this page's top cannot move on: it is cut if it crosses the end.
      for (auto line = from(parts.lines, top); line != parts.lines.end() && line->top < end; ++line) {
        if (line->bottom <= end + kSlack || !movable(*line)) continue;
        end = line->top;
        moved = true;
      }
      for (auto row = from(parts.rows, top); row != parts.rows.end() && row->top < end; ++row) {
        if (row->bottom <= end + kSlack || !movable(*row)) continue;
        if (row->bottom - row->top > kShortRow * height && row->top < top + kFilledEnough * height) continue;
        end = row->top;
        moved = true;
      }
    }
    qreal cut = end < top + height ? cutAbove(end) : end;
    // A part let reach past a full page by the slack ends that page: the layout draws a
    // paragraph on every page its rectangle reaches into, and its last line with it.
    if (end >= top + height)
      for (const std::vector<Span>* kind : {&parts.lines, &parts.rows})
        for (auto s = from(*kind, top - height); s != kind->end() && s->top < end; ++s)
          if (s->bottom > cut && s->bottom <= end + kSlack) cut = s->bottom;
    starts.push_back(cut);
    top = cut;
  }
  return starts;
}

// Splits each paragraph that a page start falls inside, between two of its lines, into two
// paragraphs there, the second without top margin or indent and the first without bottom
// margin, so no line moves. The layout draws, of a paragraph that begins above a page, the
// last line above the page too: unseen on paper, but its text would be in a PDF twice.
// True when a paragraph was split.
bool splitBlocksAtPageStarts(QTextDocument* doc, const std::vector<qreal>& starts) {
  constexpr qreal kSlack = 0.5;
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  std::vector<int> positions;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* text = block.layout();
    if (text == nullptr || !block.isVisible() || text->lineCount() < 2) continue;
    const QRectF r = layout->blockBoundingRect(block);
    for (size_t i = 1; i < starts.size(); ++i) {
      const qreal at = starts[i];
      if (at <= r.top() + kSlack || at >= r.bottom() - kSlack) continue;
      for (int line = 1; line < text->lineCount(); ++line) {
        if (r.top() + text->lineAt(line).y() < at - kSlack) continue;
        positions.push_back(block.position() + text->lineAt(line).textStart());
        break;
      }
    }
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    QTextCursor cursor(doc);
    cursor.setPosition(*it);
    // A line begun by a line break (<br>) ends the line above already: the paragraph break
    // takes its place, or it would end the first paragraph with an empty line that moves
    // everything below down.
    if (*it > 0 && doc->characterAt(*it - 1) == QChar::LineSeparator) {
      cursor.setPosition(*it - 1, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    QTextBlockFormat first = cursor.blockFormat();
    QTextBlockFormat second = first;
    second.setTopMargin(0);
    second.setTextIndent(0);
    first.setBottomMargin(0);
    cursor.setBlockFormat(first);
    cursor.insertBlock(second, cursor.charFormat());
  }
  return !positions.empty();
}

}  // namespace

bool HtmlView::printTo(QPrinter& printer) { return printTo(printer, printer.supportsMultipleCopies()); }

bool HtmlView::printTo(QPrinter& printer, bool printerMakesCopies) {
  // QTextDocument::print would lay out a copy of the page with the stock picture handler
  // first, which decodes every picture whole, and its pages cut a table row between its
  // cells (a photo on one page, its name on the other). The copy made here has our
  // handler from the start and is laid out as one long page, which is then cut into pages
  // between rows and lines only.
  QTextDocument copy;
  copy.documentLayout()->registerHandler(QTextFormat::ImageObject, handler_);
  copy.setBaseUrl(document()->baseUrl());
  copy.setDefaultFont(document()->defaultFont());
  const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
  const qreal toScreen = qreal(screenDpi()) / printer.resolution();
  QSizeF page(paper.width() * toScreen, paper.height() * toScreen);
  copy.setPageSize(QSizeF(page.width(), -1));
  QTextCursor(&copy).insertFragment(QTextDocumentFragment(document()));
  QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  qreal margin = 2.0 / 2.54 * screenDpi();  // 2 cm, as the stock print leaves
  // Top and bottom margins belong to every page, not to the long page's ends.
  frame.setLeftMargin(margin);
  frame.setRightMargin(margin);
  frame.setTopMargin(0);
  frame.setBottomMargin(0);
  copy.rootFrame()->setFrameFormat(frame);
  // A page wider than the paper (a table of fixed width) is printed smaller, to fit.
  const qreal content = copy.size().width() - 2 * margin;
  const qreal room = page.width() - 2 * margin;
  if (room > 0 && content > room + 0.5) {
    const qreal f = content / room;
    page *= f;
    margin *= f;
    copy.setPageSize(QSizeF(page.width(), -1));
    frame.setLeftMargin(margin);
    frame.setRightMargin(margin);
    copy.rootFrame()->setFrameFormat(frame);
  }
  const qreal bodyHeight = page.height() - 2 * margin;
  PageParts parts = pageParts(&copy);
  std::vector<qreal> starts = pageStarts(parts, copy.size().height(), bodyHeight);
  // Splitting keeps the lines in place, or nearly (a paragraph after a split may move down
  // by the rounding of its last line's height): the pages are then cut anew.
  for (int round = 0; round < 4 && splitBlocksAtPageStarts(&copy, starts); ++round) {
    parts = pageParts(&copy);
    starts = pageStarts(parts, copy.size().height(), bodyHeight);
  }
  const int pageCount = static_cast<int>(starts.size());
  // The pages chosen in the print dialog, in its order, with the copies left to us.
  const std::vector<int> sheets = pagesToPrint(printer, pageCount, printerMakesCopies);
  if (sheets.empty()) {
    dialogs().notice(noPagesChosenMessage(pageCount));
    return false;
  }

  auto pageRect = [&](size_t n) {
    const qreal bottom = n + 1 < starts.size() ? starts[n + 1] : copy.size().height();
    return QRectF(0, starts[n], page.width(), bottom - starts[n]);
  };

  // The pictures of the pages printed, in the order the print first draws them, at the
  // sizes it will ask for, decoded ahead; a copy drawn again finds them decoded.
  const qreal scale = qreal(printer.width()) / page.width();
  std::vector<std::pair<QString, QSize>> order;
  std::vector<bool> listed(starts.size(), false);
  for (const int sheet : sheets) {
    const size_t n = size_t(sheet - 1);
    if (listed[n]) continue;
    listed[n] = true;
    for (auto& picture : listPictures(handler_, &copy, scale, printer.logicalDpiX(), pageRect(n)))
      order.push_back(std::move(picture));
  }
  cache_->beginPrefetch(order);
  bool printed = false;
  QPainter painter;
  if (painter.begin(&printer)) {
    printed = true;
    for (size_t i = 0; i < sheets.size(); ++i) {
      if (i > 0 && !printer.newPage()) {
        printed = false;
        break;
      }
      const QRectF shown = pageRect(size_t(sheets[i] - 1));
      painter.save();
      painter.scale(scale, scale);
      painter.translate(0, margin - shown.top());
      QAbstractTextDocumentLayout::PaintContext context;
      // The layout draws every paragraph that touches its clip: one that begins where the
      // page ends belongs to the next page only.
      context.clip = shown.adjusted(0, 0.25, 0, -0.25);
      context.palette.setColor(QPalette::Text, Qt::black);
      painter.setClipRect(shown);
      copy.documentLayout()->draw(&painter, context);
      painter.restore();
    }
    printed = painter.end() && printed;
  }
  cache_->endPrefetch();
  prefetchShownPage();
  if (!printed) dialogs().notice(QStringLiteral("Sorry, the report could not be sent to the printer."));
  return printed;
}

QVariant HtmlView::loadResource(int type, const QUrl& name) {
  if (type == QTextDocument::ImageResource) {
    const QString path = localPicturePath(document(), name.toString());
    if (!path.isEmpty()) {
      const PictureCache::Info in = cache_->info(path);
      if (!in.readable) return QVariant();
      return cache_->picture(path, in.size.scaled(QSize(kResourceBox, kResourceBox), Qt::KeepAspectRatio)
                                       .boundedTo(in.size));
    }
  }
  return QTextBrowser::loadResource(type, name);
}

int HtmlView::picturesDecoded() const { return cache_->decoded(); }

}  // namespace platform

#include "HtmlView.moc"
