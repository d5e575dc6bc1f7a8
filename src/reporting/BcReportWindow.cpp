/*
 * Paints one page of a rendered card on a canvas and prints the card from a new select. The scroll
 * value, the zoom flag and the anchor are the view's state: mouse and scroll handlers change them
 * and request a repaint, and the paint handler turns them into two rectangles with
 * previewPlacement. Printing does not use the document on screen. It needs currSQL and currAssetID
 * to be set beforehand, opens its own connection and renders for the chosen printer.
 */
#include "reporting/BcReportWindow.h"

#include <QEvent>
#include <QPainter>
#include <QPrinter>
#include <QWheelEvent>
#include <algorithm>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "assets/AssetConnection.h"
#include "platform/Cursors.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/PrintPages.h"
#include "reporting/BinderCard.h"

namespace reporting {

// Works in view pixels and converts to picture pixels last. Page 864x580 at ratio 2 is 432x290
// view pixels; with canvas 502x289 and scroll 100, the source is (0,200) 864x380 and the target
// (0,0) 432x190. Zoomed at anchor (50,40), the target becomes (-50,-40) 864x380, so view pixel
// (50,140) is still drawn at canvas (50,40).
PreviewPlacement previewPlacement(QSize page, int pixelRatio, QSize canvas, int scroll, bool zoomed, QPoint anchor) {
  const int ratio = std::max(1, pixelRatio);
  const QRect wanted(0, scroll, canvas.width(), canvas.height());
  const QRect shown = wanted.intersected(QRect(QPoint(0, 0), page / ratio));
  // Scrolled past the end of the page, or with an empty page or canvas, nothing overlaps; the
  // caller recognises the empty source and draws nothing.
  if (shown.isEmpty()) return {};
  const int scale = zoomed ? 2 : 1;
  const QPoint origin = zoomed ? -anchor : QPoint(0, 0);
  // The offset between shown and wanted is zero unless the scroll value is negative; the page's
  // top would then start lower on the canvas.
  const QRect target(origin.x() + (shown.x() - wanted.x()) * scale, origin.y() + (shown.y() - wanted.y()) * scale,
                     shown.width() * scale, shown.height() * scale);
  const QRectF source(shown.x() * ratio, shown.y() * ratio, shown.width() * ratio, shown.height() * ratio);
  return {source, target};
}

}  // namespace reporting

namespace {
// Print at the printer's resolution, but never finer than this.
constexpr int kPrintMaxDpi = 300;
}  // namespace

BcReportWindow::BcReportWindow() {
  applyDesign(platform::fixedDialogDesign(QStringLiteral("Binder Card"), 542, 352, platform::FrameKind::MovableModal));

  canvas_ = platform::create<platform::Canvas>(content(), QStringLiteral("ReportCanvas2"), QRect(20, 14, 502, 289));
  canvas_->setAccessibleName(QStringLiteral("Binder card preview"));
  // Keyboard focus goes to the scroll bar instead, which takes strong focus below.
  canvas_->setFocusPolicy(Qt::NoFocus);
  canvas_->setPaintHandler([this](QPainter& g) { platform::guarded([&] { ReportCanvas2_Paint(canvas_, g); }); });
  connect(canvas_, &platform::Canvas::mouseDown, this, [this](QPoint at, Qt::MouseButton, Qt::KeyboardModifiers) {
    platform::guardedValue(false, [&] { return ReportCanvas2_MouseDown(canvas_, at.x(), at.y()); });
  });
  connect(canvas_, &platform::Canvas::mouseWheel, this, [this](QPoint, int dx, int dy) {
    platform::guardedValue(false, [&] { return ReportCanvas2_MouseWheel(canvas_, dx, dy); });
  });
  // The filter catches the mouse entering the canvas, which is when the cursor is brought into
  // line with the zoom.
  canvas_->installEventFilter(this);
  // The scroll bar lies inside the canvas, along its right edge; placed in window terms.
  platform::markAsContainer(canvas_);

  scrollbar_ = platform::create<platform::ScrollBar>(canvas_, QStringLiteral("ReportScrollbar2"),
                                                     QRect(506, 15, 16, 287), Qt::Vertical);
  scrollbar_->setAccessibleName(QStringLiteral("Scroll the card"));
  // The value counts view pixels, so the shown area starts at most 100/72 inch, about 1.4 inches,
  // down the page.
  scrollbar_->setRange(0, 100);
  scrollbar_->setValue(0);
  scrollbar_->setLineStep(1);
  scrollbar_->setPageStep(20);
  scrollbar_->setLiveScroll(true);
  scrollbar_->setFocusPolicy(Qt::StrongFocus);
  // Connected after the range and value are set, so this setup cannot call the handler.
  connect(scrollbar_, &platform::ScrollBar::ValueChanged, this,
          [this] { platform::guarded([&] { ReportScrollbar2_ValueChanged(scrollbar_); }); });
  scrollbar_->installEventFilter(this);

  // "Print..." keeps the default caption size.
  printButton_ = platform::makeCreamButton(content(), QStringLiteral("PrintButton"), QRect(453, 312, 70, 25),
                                           QStringLiteral("Print..."), platform::kDefaultTextSize);
  platform::onPress(printButton_, this, [this] { PrintButton_Action(printButton_); });

  doneButton_ = platform::makeCreamButton(content(), QStringLiteral("DoneButton"), QRect(378, 312, 63, 25),
                                          QStringLiteral("Close"));
  platform::onPress(doneButton_, this, [this] { DoneButton_Action(doneButton_); });
}

// Defined here because the header only forward-declares Database, and destroying mDB needs the
// complete type.
BcReportWindow::~BcReportWindow() = default;

void BcReportWindow::setRptDoc(std::shared_ptr<const platform::report::Document> doc) {
  mRptDoc = std::move(doc);
  mCurrentPage = 1;
  canvas_->invalidate(false);
}

// The old connection is dropped first, so after a failure mDB is null rather than left from an
// earlier print.
bool BcReportWindow::OpenDB() {
  mDB.reset();
  if (Module1::gDataFolder.isEmpty()) {
    platform::reportError(Module1::noDataFolderText(QStringLiteral("no data folder is set")));
    return false;
  }
  assets::OpenedDatabase opened = assets::openAssetDatabase(Module1::gDataFolder);
  if (!opened.failure.isEmpty()) {
    platform::dialogs().notice(opened.failure);
    return false;
  }
  mDB = std::move(opened.db);
  return true;
}

void BcReportWindow::ReportCanvas2_Paint(platform::Canvas* control, QPainter& g) {
  if (!mRptDoc) return;  // the canvas shows what lies behind it
  const QSize surface = g.device() ? QSize(g.device()->width(), g.device()->height()) : control->size();
  g.fillRect(QRect(QPoint(0, 0), surface), Qt::white);
  const QImage page = mRptDoc->page(mCurrentPage);
  if (page.isNull()) return;
  // The division is whole: a document at 144 dpi gives 2 picture pixels to a view pixel, and one
  // below 72 dpi is raised to 1.
  const int ratio = std::max(1, mRptDoc->dpi() / reporting::kPreviewDpi);
  const reporting::PreviewPlacement at = reporting::previewPlacement(
      page.size(), ratio, control->size(), scrollbar_->value(), mZoomed, QPoint(zoomedX, zoomedY));
  if (at.source.isEmpty()) return;
  // A finer picture is smoothed down; enlarged, a picture pixel stays a sharp block.
  g.setRenderHint(QPainter::SmoothPixmapTransform, at.target.width() < at.source.width());
  // At ratio 2 an unzoomed target is half as wide as its source and is smoothed; zoomed, the
  // widths are equal and smoothing is off.
  g.drawImage(QRectF(at.target), page, at.source);
}

// An anchor is recorded only when going from normal to zoomed, so the click is measured on the
// unzoomed card, as previewPlacement expects. Zooming out resets it to 0,0.
bool BcReportWindow::ReportCanvas2_MouseDown(platform::Canvas* control, int x, int y) {
  mZoomed = !mZoomed;
  zoomedX = mZoomed ? x : 0;
  zoomedY = mZoomed ? y : 0;
  control->invalidate(false);
  // The cursor is left as it is: it follows the zoom when the mouse next enters the canvas.
  return true;
}

void BcReportWindow::ReportCanvas2_MouseEnter(platform::Canvas*) { showZoomCursor(); }

// The cursor tells what the next click will do, not the present state.
void BcReportWindow::showZoomCursor() {
  canvas_->setCursor(mZoomed ? platform::zoomOutCursor() : platform::zoomInCursor());
}

// A positive deltaY moves down the page. Only the bar's value is set here; the repaint comes from
// its change handler.
bool BcReportWindow::ReportCanvas2_MouseWheel(platform::Canvas*, int, int deltaY) {
  scrollbar_->setValue(scrollbar_->value() + deltaY);
  return false;
}

void BcReportWindow::ReportScrollbar2_ValueChanged(platform::ScrollBar*) { canvas_->refresh(false); }

bool BcReportWindow::ReportScrollbar2_MouseWheel(platform::ScrollBar* control, int, int deltaY) {
  control->setValue(control->value() + deltaY);
  return true;
}

// Entering the canvas is only observed and still reaches the base class, while a wheel event over
// the bar ends here, so the bar does not also scroll by itself.
bool BcReportWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == canvas_ && e->type() == QEvent::Enter) {
    platform::guarded([&] { ReportCanvas2_MouseEnter(canvas_); });
  } else if (watched == scrollbar_ && e->type() == QEvent::Wheel) {
    // The bar's own wheel handling would move three lines a notch; here a notch is a pixel.
    const QPoint steps = scrollbarWheel_.add(static_cast<QWheelEvent*>(e)->angleDelta());
    e->accept();
    return platform::guardedValue(true, [&] { return ReportScrollbar2_MouseWheel(scrollbar_, steps.x(), steps.y()); });
  }
  return platform::Window::eventFilter(watched, e);
}

// The select runs before the dialogs, so a database failure shows before the user has chosen
// anything. If either dialog answers false, the command ends without a message. Rendering must
// follow both dialogs, as they settle the printer's settings.
void BcReportWindow::PrintButton_Action(platform::BevelButton*) {
  QPrinter printer(QPrinter::HighResolution);
  BinderCard card;
  if (!OpenDB()) return;
  std::optional<platform::RecordSet> rows = mDB->select(currSQL, {currAssetID});
  if (!rows) {
    platform::dialogs().notice(QStringLiteral("Sorry, an error occurred: ") + mDB->errorMessage());
    return;
  }
  if (!platform::dialogs().pageSetup(printer)) return;
  if (!platform::dialogs().printSetup(printer)) return;
  // The printer chosen in the dialogs fixes the page and the resolution.
  if (!card.run(&*rows, platform::report::RenderSettings::fromPrinter(printer, kPrintMaxDpi)) || !card.document()) {
    platform::reportError(QStringLiteral("the card could not be rendered for this printer"));
    return;
  }
  // Checked only for a card that has pages, so that a page range matching none of them gets its
  // own notice instead of a print error.
  if (card.document()->pageCount() > 0 && platform::pagesToPrint(printer, card.document()->pageCount()).empty()) {
    platform::dialogs().notice(platform::noPagesChosenMessage(card.document()->pageCount()));
    return;
  }
  if (!card.document()->print(printer))
    platform::reportError(QStringLiteral("the card could not be sent to the printer"));
}

void BcReportWindow::DoneButton_Action(platform::BevelButton*) { BcReportWindowInstance()->close(); }

BcReportWindow* BcReportWindowInstance() { return platform::instance<BcReportWindow>(); }
