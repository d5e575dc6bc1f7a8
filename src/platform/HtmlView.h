#pragma once
// The HTML view: shows a local HTML page (tables, a <style> block, file:// pictures) and
// prints it. Pictures are not decoded when the page loads: the layout takes their sizes
// from the file headers, and a picture is decoded, scaled down to the size it is drawn at,
// only when it is painted. A page of hundreds of camera photos therefore opens at once and
// holds only screen-sized pictures, within a fixed memory budget.
#include <QTextBrowser>
#include <QUrl>
#include <memory>

class QPrinter;

namespace platform {

class PictureCache;

class HtmlView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit HtmlView(QWidget* parent = nullptr);
  ~HtmlView() override;

  // Shows the page of a local file. Loading the file that is shown already reads it anew.
  void loadPage(const QString& path);
  // The local file shown; empty before the first load.
  QString pagePath() const;

  // Prints the page. With showPrintDialog the print dialog of the dialogs seam comes first
  // and a cancel prints nothing. True when the page was handed to the printer.
  bool print(bool showPrintDialog);
  // Prints the page onto a printer already set up: cut into pages between table rows and
  // lines (a part taller than a page between its lines), the pages its set-up chooses, in
  // its order, with the copies it leaves to the program. False, after a message, when
  // nothing was printed (no page chosen is in the page, or the printer failed).
  // printerMakesCopies tells whether the printer makes the copies itself (by default, what
  // it says of itself): it is then handed one run of the pages.
  bool printTo(QPrinter& printer);
  bool printTo(QPrinter& printer, bool printerMakesCopies);

  // Images asked for by name outside the page's own drawing are decoded scaled down too.
  QVariant loadResource(int type, const QUrl& name) override;

  // How many pictures were decoded since the view was made (a test and benchmark aid).
  int picturesDecoded() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void installPictureHandler();
  void prefetchShownPage();
  void fitPageToView();
  std::shared_ptr<PictureCache> cache_;
  QObject* handler_ = nullptr;
};

}  // namespace platform
