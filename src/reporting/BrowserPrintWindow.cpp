/*
 * Shows a generated HTML report in a window and prints it, holding a print back while photos of
 * the page are still being copied. showReportFile drops a waiting print, shows the single window
 * and loads the new page. Pressing "Print..." either prints at once or sets waitingToPrint_ and
 * hands two callbacks to whenPhotoCopiesWritten. These act only while the flag is set and their
 * ticket is the latest. The flag, the busy cursor and the status label belong together and are
 * cleared together in endWaiting.
 */
#include "reporting/BrowserPrintWindow.h"

#include <QApplication>
#include <QPrinter>
#include <memory>

#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "reporting/ReportPhotoCopies.h"

namespace {
// The design's margins of "Print..." from the right and bottom edges, kept on resize.
constexpr int kPrintRightMargin = 21;
constexpr int kPrintBottomMargin = 19;
constexpr int kPrintWidth = 80;
constexpr int kPrintHeight = 25;
}  // namespace

BrowserPrintWindow::BrowserPrintWindow() {
  platform::WindowDesign design;
  design.title = QStringLiteral("Print");
  design.width = 600;
  design.height = 547;
  design.frame = platform::FrameKind::Floating;
  design.resizable = true;
  design.closeBox = true;
  design.minimizeButton = true;
  design.maximizeButton = true;
  design.visible = true;
  design.destroyOnClose = true;
  applyDesign(design);

  viewer_ = platform::create<platform::HtmlView>(content(), QStringLiteral("HTMLViewer1"), QRect(20, 20, 560, 470));
  viewer_->setAccessibleName(QStringLiteral("Report"));
  viewer_->setFocusPolicy(Qt::StrongFocus);

  // "Print..." keeps the default caption size.
  printButton_ =
      platform::makeCreamButton(content(), QStringLiteral("PrintButton1"),
                                QRect(design.width - kPrintRightMargin - kPrintWidth,
                                      design.height - kPrintBottomMargin - kPrintHeight, kPrintWidth, kPrintHeight),
                                QStringLiteral("Print..."), platform::kDefaultTextSize);
  platform::onPress(printButton_, this, [this] { PrintButton1_Action(printButton_); });

  doneButton_ = platform::makeCreamButton(content(), QStringLiteral("DoneButton"), QRect(424, 503, 63, 25),
                                          QStringLiteral("Close"));
  platform::onPress(doneButton_, this, [this] { DoneButton_Action(doneButton_); });

  platform::LabelLook look;
  look.spoken = platform::LabelSpoken::Unset;
  status_ = platform::makeTextLabel(content(), QStringLiteral("StatusLabel"), QRect(20, 506, 390, 20), QString(), look);
  status_->hide();
}

BrowserPrintWindow::~BrowserPrintWindow() {
  // Closed while a print waited: that print is dropped with the window.
  if (waitingToPrint_) QApplication::restoreOverrideCursor();
}

// With no active window, or when this window is itself the active one, the position is left as it
// is.
void BrowserPrintWindow::Event_Open() {
  // Centred over the window in front when it opens.
  QWidget* front = QApplication::activeWindow();
  if (front != nullptr && front != this) {
    const QRect over = front->frameGeometry();
    move(over.center().x() - width() / 2, over.center().y() - height() / 2);
  }
}

void BrowserPrintWindow::Event_Resized() {
  // The view and "Close" keep their place and size; "Print..." follows the bottom-right corner.
  if (printButton_ == nullptr) return;
  // At the design's 600 by 547 this gives left 600 - 21 - 80 = 499 and top 547 - 19 - 25 = 503,
  // the place the constructor gave the button.
  platform::setWindowGeometry(printButton_, QRect(contentWidth() - kPrintRightMargin - kPrintWidth,
                                                  contentHeight() - kPrintBottomMargin - kPrintHeight,
                                                  kPrintWidth, kPrintHeight));
}

void BrowserPrintWindow::PrintButton1_Action(platform::BevelButton*) {
  if (waitingToPrint_) return;  // the print asked for goes out once its photos are written
  // Shared because the finishing callback may run after this method has returned and still needs
  // the printer as the user set it up.
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  if (!platform::dialogs().printSetup(*printer)) return;
  if (!reporting::photoCopiesPending()) {
    viewer_->printTo(*printer);
    return;
  }
  // Every picture of the page goes on paper, also those still being written behind it.
  waitingToPrint_ = true;
  // Each waiting print takes a new number, so a late callback of a dropped print, say ticket 1,
  // does nothing once ticket 2 is waiting.
  const int ticket = ++printTicket_;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  reporting::whenPhotoCopiesWritten(
      this,
      [this, ticket](int done, int total) {
        if (waitingToPrint_ && ticket == printTicket_) showWaiting(done, total);
      },
      [this, ticket, printer](bool written) {
        if (!waitingToPrint_ || ticket != printTicket_) return;
        platform::guarded([&] {
          if (!written) return dropWaitingPrint();
          // Waiting ends before printing starts, so the busy cursor and the status text are gone
          // even if printTo throws.
          endWaiting();
          viewer_->printTo(*printer);
        });
      });
}

// Does nothing when no print waits, so showReportFile can call it for each report. The waiting
// state ends first, so the notice appears without the busy cursor.
void BrowserPrintWindow::dropWaitingPrint() {
  if (!waitingToPrint_) return;
  endWaiting();
  platform::dialogs().notice(
      QStringLiteral("Nothing was printed: a new report took the place of the one waiting to print."));
}

void BrowserPrintWindow::showWaiting(int done, int total) {
  status_->setText(QStringLiteral("Preparing the photos to print: %1 of %2...").arg(done).arg(total));
  status_->show();
}

// Override cursors form a stack in Qt, so each one set must be restored exactly once. The flag
// check ensures that here, and the destructor restores only while the flag is still set.
void BrowserPrintWindow::endWaiting() {
  if (!waitingToPrint_) return;
  waitingToPrint_ = false;
  QApplication::restoreOverrideCursor();
  status_->hide();
  status_->setText(QString());
}

void BrowserPrintWindow::DoneButton_Action(platform::BevelButton*) {
  if (BrowserPrintWindow* w = platform::existingInstance<BrowserPrintWindow>()) w->close();
}

BrowserPrintWindow* BrowserPrintWindowInstance() { return platform::instance<BrowserPrintWindow>(); }

namespace reporting {
// The waiting print is dropped before the new page loads, because printTo prints what the view
// holds at that moment and would put the new report on paper in place of the one confirmed.
void showReportFile(const QString& path) {
  BrowserPrintWindow* window = BrowserPrintWindowInstance();
  window->dropWaitingPrint();
  window->Show();
  window->HTMLViewer1()->loadPage(path);
}
}  // namespace reporting
