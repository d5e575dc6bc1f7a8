#pragma once
// The binder card preview: page 1 of the rendered card on a canvas, one picture pixel per
// canvas pixel, with a scroll bar and the wheel moving down the page, a click switching a
// 2x zoom anchored at the clicked point, and "Print..." rendering the card again for the
// printer from the stored statement.
#include <QRect>
#include <QString>
#include <memory>

#include "platform/Controls.h"
#include "platform/ReportEngine.h"
#include "platform/WheelSteps.h"
#include "platform/Window.h"

namespace platform { class Database; }

namespace reporting {

// The preview lays the page out at 72 dots per inch: one view pixel is 1/72 inch, and the
// scroll value counts those pixels. Its page pictures may be finer (pixelRatio picture
// pixels to a view pixel), so that the 2x zoom shows real detail instead of blocks.
inline constexpr int kPreviewDpi = 72;

// Where the preview draws the part of the page it shows. The source is the canvas-sized
// area of the page from the scroll value down; zoomed, it is drawn doubled with its
// top-left corner at minus the anchor, so the clicked point of the card stays under the
// mouse. The rectangles are cut to the page, so nothing is read outside it.
struct PreviewPlacement {
  QRectF source;  // in page picture pixels
  QRect target;   // in canvas pixels
};
PreviewPlacement previewPlacement(QSize page, int pixelRatio, QSize canvas, int scroll, bool zoomed, QPoint anchor);

}  // namespace reporting

class BcReportWindow : public platform::Window {
  Q_OBJECT
 public:
  BcReportWindow();
  ~BcReportWindow() override;

  // ---- State ---------------------------------------------------------------------------
  std::shared_ptr<const platform::report::Document> RptDoc() const { return mRptDoc; }
  // Shows page 1 of doc; the zoom, its anchor and the scroll value stay as they are.
  void setRptDoc(std::shared_ptr<const platform::report::Document> doc);
  int mCurrentPage = 0;
  bool mZoomed = false;
  int zoomedX = 0, zoomedY = 0;
  // The card's statement and the asset it is bound to; "Print..." selects it again.
  QString currSQL;
  qint64 currAssetID = 0;
  std::unique_ptr<platform::Database> mDB;

  // ---- Controls ------------------------------------------------------------------------
  platform::Canvas* ReportCanvas2() const { return canvas_; }
  platform::ScrollBar* ReportScrollbar2() const { return scrollbar_; }
  platform::BevelButton* PrintButton() const { return printButton_; }
  platform::BevelButton* DoneButton() const { return doneButton_; }

  // ---- Operations and handlers ---------------------------------------------------------
  // A fresh connection in mDB; false (after its message) when there is none.
  bool OpenDB();
  void ReportCanvas2_Paint(platform::Canvas* control, QPainter& g);
  bool ReportCanvas2_MouseDown(platform::Canvas* control, int x, int y);
  void ReportCanvas2_MouseEnter(platform::Canvas* control);
  bool ReportCanvas2_MouseWheel(platform::Canvas* control, int deltaX, int deltaY);
  void ReportScrollbar2_ValueChanged(platform::ScrollBar* control);
  bool ReportScrollbar2_MouseWheel(platform::ScrollBar* control, int deltaX, int deltaY);
  void PrintButton_Action(platform::BevelButton* control);
  void DoneButton_Action(platform::BevelButton* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void showZoomCursor();
  std::shared_ptr<const platform::report::Document> mRptDoc;
  platform::Canvas* canvas_ = nullptr;
  platform::ScrollBar* scrollbar_ = nullptr;
  platform::BevelButton* printButton_ = nullptr;
  platform::BevelButton* doneButton_ = nullptr;
  platform::WheelSteps scrollbarWheel_;
};

// The open preview, created (and shown) when none is open.
BcReportWindow* BcReportWindowInstance();
