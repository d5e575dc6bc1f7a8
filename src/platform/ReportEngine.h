#pragma once
// A small banded report engine on QPainter.
//
// A Report has a page header, a page footer and one group whose detail section prints once
// for every row of a record set. Sections hold items placed in the report's unit (inches
// by default) from the section's top-left corner: labels with their own text, fields that
// show a record-set column (or their own text when bound to none) and pictures. Before an
// item is drawn its beforePrinting handler runs with the item, while the row being printed
// is the report's current row, so a handler may change what the item shows.
//
// run() renders every page as a picture at the resolution of the RenderSettings; the
// picture's dots-per-metre are set to that resolution, so point sizes come out at their
// true size on paper. A page picture covers the printable area of the page: the page
// header at its top, the page footer at its bottom, and between them as many detail
// bodies as fit, one after the other; a body that does not fit goes to the next page.
//
// Text is laid out in whole lines: line breaks in the value always start a new line
// (blanks when multi-line is off). No character is replaced: a value that does not fit is
// printed smaller, down to 6 points. Word-wrapped text breaks at the item's width and
// shrinks until it fits its frame's height. Text that is not wrapped shrinks until every
// line fits the width, and prints every line, below the frame when it must. Past the
// smallest size, text wraps at the width within the frame's height, and only lines beyond
// that are left out. A frame lower than one line or narrower than one em grows to that size
// around its alignment point, so a mark in a tiny tick box still shows. The run records
// what every text item printed (Document::drawnTexts).
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QTextLayout>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;

namespace platform {

class RecordSet;

namespace report {

class Report;
class Section;

enum class Unit { Inch, Point, Centimetre };
// How many of unit make one inch.
double unitsPerInch(Unit unit);

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };

class Item {
 public:
  explicit Item(QString name) : name_(std::move(name)) {}
  virtual ~Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  const QString& name() const { return name_; }
  // The report the item belongs to (set when its section is created by a report).
  Report* report() const { return report_; }
  void setReport(Report* r) { report_ = r; }

  // Frame in the report's unit, from the section's top-left corner.
  double left = 0, top = 0, width = 0, height = 0;
  QColor backColor = Qt::white;
  bool backFill = false;  // fill the frame with backColor before drawing

  // Runs every time the item is about to be drawn.
  std::function<void(Item&)> beforePrinting;

  // Reads the current row of the report's data source into the item; nothing for items
  // that are not bound.
  virtual void bind(const RecordSet& row) { (void)row; }
  // Draws into frame, in device pixels.
  virtual void draw(QPainter& p, const QRectF& frame) const = 0;

 private:
  QString name_;
  Report* report_ = nullptr;
};

// Text with its own font and alignment; the base of labels and fields.
class TextItem : public Item {
 public:
  using Item::Item;
  QString text;
  QString fontName = QStringLiteral("Helvetica");
  double fontSize = 12;  // points
  bool bold = false, italic = false, underline = false;
  QColor textColor = Qt::black;
  HAlign textAlign = HAlign::Left;
  VAlign verticalAlign = VAlign::Top;
  double lineSpacing = 0;  // points from one line's top to the next; 0 = the font's own
  bool multiline = true;
  bool wordWrap = false;

  // The text as placed in a frame on a device: the lines, the size they print at.
  struct Laid {
    QRectF box;           // the frame, grown to one line and one em
    double pointSize = 0;
    double lineHeight = 0;  // device pixels
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<QTextLine> lines;
    QStringList lineTexts;  // the characters of each line, in order
    bool cut = false;       // lines beyond the frame's height were left out
  };
  Laid layOut(QPaintDevice* device, const QRectF& frame) const;
  void drawLaid(QPainter& p, const Laid& laid) const;

  void draw(QPainter& p, const QRectF& frame) const override;
};

class LabelItem : public TextItem {
 public:
  using TextItem::TextItem;
};

// Shows the column dataField of the row being printed (NULL as empty text), or its own
// text when dataField is empty.
class FieldItem : public TextItem {
 public:
  using TextItem::TextItem;
  QString dataField;
  void bind(const RecordSet& row) override;
};

// A picture, stretched over its frame or drawn at its own size (at the run's resolution,
// one picture pixel per device pixel) at the alignment. Bound to a column, it shows the
// picture stored there; a value that is no readable picture leaves the item empty.
class PictureItem : public Item {
 public:
  using Item::Item;
  QImage image;
  QString dataField;
  bool stretch = false;
  HAlign align = HAlign::Left;
  VAlign verticalAlign = VAlign::Top;

  void bind(const RecordSet& row) override;
  void draw(QPainter& p, const QRectF& frame) const override;
};

class Section {
 public:
  Section(Report* report, QString name, double sectionHeight)
      : height(sectionHeight), report_(report), name_(std::move(name)) {}
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  const QString& name() const { return name_; }
  Report* report() const { return report_; }
  double height;  // in the report's unit

  // Creates an item owned by the section, drawn after those added before it.
  template <class T>
  T* add(const QString& itemName) {
    auto item = std::make_unique<T>(itemName);
    item->setReport(report_);
    T* raw = item.get();
    items_.push_back(std::move(item));
    return raw;
  }
  const std::vector<std::unique_ptr<Item>>& items() const { return items_; }
  Item* item(const QString& itemName) const;

 private:
  Report* report_;
  QString name_;
  std::vector<std::unique_ptr<Item>> items_;
};

// Where and how finely a run renders: the printable area of the page and the resolution.
struct RenderSettings {
  QSizeF pageInches;  // printable area
  int dpi = 72;
  bool isValid() const { return dpi > 0 && pageInches.width() > 0 && pageInches.height() > 0; }
  QSize pagePixels() const;
  // The printer's printable area at its resolution, capped at maxDpi.
  static RenderSettings fromPrinter(const QPrinter& printer, int maxDpi);
};

// What one text item printed on a page.
struct DrawnText {
  int page = 0;  // from 1
  QString item;
  QStringList lines;
  double pointSize = 0;
  bool cut = false;
};

// The outcome of a run: one picture per page, numbered from 1.
class Document {
 public:
  Document(std::vector<QImage> pages, int dpi, std::vector<DrawnText> texts = {})
      : pages_(std::move(pages)), dpi_(dpi), texts_(std::move(texts)) {}
  // Every text item's printed lines, in drawing order.
  const std::vector<DrawnText>& drawnTexts() const { return texts_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  int dpi() const { return dpi_; }
  // Page n counted from 1; a null picture outside the pages.
  QImage page(int n) const;
  // Prints the pages the printer's set-up chooses (every page when none), in its order and
  // with the copies it leaves to the program (pagesToPrint), each after the first on a new
  // sheet, scaled from the run's resolution to the printer's. No page to print (none in the
  // document, or none chosen) prints nothing and succeeds; false when the printer could not
  // be drawn on. printerMakesCopies tells whether the printer makes the copies itself (by
  // default, what it says of itself).
  bool print(QPrinter& printer) const;
  bool print(QPrinter& printer, bool printerMakesCopies) const;

 private:
  std::vector<QImage> pages_;
  int dpi_;
  std::vector<DrawnText> texts_;
};

class Report {
 public:
  explicit Report(Unit unit = Unit::Inch) : unit_(unit) {}
  virtual ~Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  Unit unit() const { return unit_; }

  // Sections are owned by the report; the page header, footer and the group's detail
  // section are chosen among them.
  Section* addSection(const QString& name, double height);
  void setPageHeader(Section* s) { pageHeader_ = s; }
  void setPageFooter(Section* s) { pageFooter_ = s; }
  Section* pageHeader() const { return pageHeader_; }
  Section* pageFooter() const { return pageFooter_; }
  // The one group: its name and the section printed once per row.
  void setGroup(const QString& name, Section* detail) {
    groupName_ = name;
    detail_ = detail;
  }
  const QString& groupName() const { return groupName_; }
  Section* detail() const { return detail_; }

  // The row being printed; valid only during a run (nullptr otherwise).
  const RecordSet* dataSource() const { return data_; }
  // A column of the row being printed as text; NULL, a missing column or no run reads "".
  QString columnText(const QString& column) const;

  // Renders the report over every row of rows, from the first. False (and no document)
  // when rows is missing, the settings are unusable or a page picture cannot be made.
  bool run(RecordSet* rows, const RenderSettings& settings);
  std::shared_ptr<const Document> document() const { return document_; }

 private:
  void drawSection(QPainter& p, const Section& s, double topPx, int dpi);
  Unit unit_;
  std::vector<DrawnText> drawn_;
  int pageNumber_ = 0;
  std::vector<std::unique_ptr<Section>> sections_;
  Section* pageHeader_ = nullptr;
  Section* pageFooter_ = nullptr;
  Section* detail_ = nullptr;
  QString groupName_;
  const RecordSet* data_ = nullptr;
  std::shared_ptr<const Document> document_;
};

}  // namespace report
}  // namespace platform
