#include "reporting/BrowserPrintWindow.h"

#include <QApplication>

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
}

BrowserPrintWindow::~BrowserPrintWindow() = default;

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
  platform::setWindowGeometry(printButton_, QRect(contentWidth() - kPrintRightMargin - kPrintWidth,
                                                  contentHeight() - kPrintBottomMargin - kPrintHeight,
                                                  kPrintWidth, kPrintHeight));
}

void BrowserPrintWindow::PrintButton1_Action(platform::BevelButton*) {
  // Every picture of the page is on paper, also those still being written behind it.
  reporting::finishPhotoCopies();
  viewer_->print(true);
}

void BrowserPrintWindow::DoneButton_Action(platform::BevelButton*) {
  if (BrowserPrintWindow* w = platform::existingInstance<BrowserPrintWindow>()) w->close();
}

BrowserPrintWindow* BrowserPrintWindowInstance() { return platform::instance<BrowserPrintWindow>(); }

namespace reporting {
void showReportFile(const QString& path) {
  BrowserPrintWindow* window = BrowserPrintWindowInstance();
  window->Show();
  window->HTMLViewer1()->loadPage(path);
}
}  // namespace reporting
