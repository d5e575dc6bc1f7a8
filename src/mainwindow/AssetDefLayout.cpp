/*
 * Computes control rectangles for a given content size. Places loads the design rectangles from
 * the control table, relayout overwrites single fields of them in sequence, and the end state is
 * copied into the result. The sequence matters: a rule reads what its source holds at that moment,
 * either a design value or one set by an earlier statement. The list's width fixes the left edge
 * of the asset fields, that edge places the tab panel, and the panel's size drives its pages.
 */
#include "mainwindow/AssetDefLayout.h"

#include "mainwindow/AssetDefControls.h"

#include <algorithm>
#include <cmath>

namespace mainwindow {

// The cast truncates toward zero, so a negative value would round up, unlike the std::floor
// applied to some terms beforehand.
int toPixels(double x) { return static_cast<int>(x); }

namespace {

// Position and size are independent here: changing left moves the box, whereas QRect::setLeft
// would keep the right edge and change the width.
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

// Working copy of the design places, built afresh for each relayout so that shifts never
// accumulate between calls.
class Places {
 public:
  Places() {
    for (const auto& d : controlDefs())
      boxes_.insert(QLatin1String(d.name), {d.rect.x(), d.rect.y(), d.rect.width(), d.rect.height()});
  }
  // The name must match a table row exactly, including case; the assert checks this only in builds
  // that keep asserts. The returned reference stays valid across further lookups because nothing
  // is inserted after construction, and relayout relies on that when it holds several at once.
  Box& operator()(const char* name) {
    auto it = boxes_.find(QLatin1String(name));
    Q_ASSERT(it != boxes_.end());
    return *it;
  }
  // Moves every control that lies on a page of the tab panel, directly or inside a frame.
  void moveTabPages(int dx) {
    for (const auto& d : controlDefs())
      if (d.page != 0) boxes_[QLatin1String(d.name)].left += dx;
  }
  QHash<QString, QRect> rects() const {
    QHash<QString, QRect> out;
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
      out.insert(it.key(), QRect(it->left, it->top, it->width, it->height));
    return out;
  }

 private:
  QHash<QString, Box> boxes_;
};

// Makes divisions run in floating point, so that halves survive until toPixels or std::floor drops
// them.
double real(int v) { return static_cast<double>(v); }

}  // namespace

Layout relayout(int width, int height) {
  const int W = width;
  const int H = height;
  Places c;
  Layout out;

  // Header band, list and view filter.
  c("windowTitleRect").width = W;
  c("windowTitle").left = W - c("windowTitle").width - 10;
  // Both terms are floored separately: at a width of 1024 this gives 512 - 81 = 431. The first
  // column then gets 281, which with 75, 75 and 0 adds up to the list's width again.
  c("AssetList").width = toPixels(std::floor(real(W) / 2) - std::floor(real(W) * 0.08));
  out.assetListColumnWidths = QString::number(c("AssetList").width - 150) + QStringLiteral(",75,75,0");
  c("ViewBox1").width = c("AssetList").width;
  c("AssetList").height = H - c("windowTitle").height - c("ViewBox1").top - c("ViewBox1").height - 38;
  c("logoCanvas").top = 10;
  c("logoCanvas").left = 10;
  c("totalNumAssetsLabel").left = toPixels(real(W) / 2 - real(c("totalNumAssetsLabel").width) / 2);

  // Asset fields above the tab panel.
  c("assetNameLabel").left = c("AssetList").left + c("AssetList").width + 25;
  c("descriptionLabel").left = c("assetNameLabel").left;
  c("serialLabel").left = c("assetNameLabel").left;
  c("categoriesLabel").left = c("assetNameLabel").left;
  c("assetName").left = c("assetNameLabel").left + c("assetNameLabel").width + 5;
  c("assetName").width = W - c("assetName").left - 20;
  c("description").left = c("descriptionLabel").left + c("descriptionLabel").width + 5;
  c("description").width = W - c("description").left - 20;
  c("serialNum").left = c("serialLabel").left + c("serialLabel").width + 5;
  // The serial field gets half the space from its left edge to the window's edge, less the model
  // caption and 20. The model field later takes what remains, up to 20 pixels from the edge.
  c("serialNum").width =
      toPixels(std::floor(real(W - c("serialNum").left) / 2) - c("modelLabel").width - 20);
  c("modelLabel").left = c("serialLabel").left + c("serialLabel").width + c("serialNum").width + 50;
  c("modelNum").left = c("modelLabel").left + c("modelLabel").width + 20;
  c("modelNum").width = W - c("modelNum").left - 20;
  c("categoryCombo1").left = c("assetName").left;
  c("categoryCombo1").width = toPixels(std::floor(real(W - c("categoriesLabel").left) / 2) - 60);
  c("categoryCombo2").left = c("categoryCombo1").left + c("categoryCombo1").width + 18;
  c("categoryCombo2").width = c("categoryCombo1").width;

  // The tab panel; its pages' controls travel with its Left.
  const int newTabLeft = c("assetNameLabel").left;
  // The shift is the difference from the panel's design Left, so it must be taken before that Left
  // is overwritten; afterwards it would be zero and the pages would stay behind.
  c.moveTabPages(newTabLeft - c("TabPanel1").left);
  c("TabPanel1").left = newTabLeft;
  c("TabPanel1").width = W - c("TabPanel1").left - 20;
  c("TabPanel1").height = H - c("TabPanel1").top - 50;
  const int TL = c("TabPanel1").left;
  const int TW = c("TabPanel1").width;
  const int TH = c("TabPanel1").height;

  // Primary photo.
  c("canvas1rect").width = TW - 34;
  c("canvas1rect").height = TH - 59;
  c("Canvas1").width = c("canvas1rect").width - 10;
  c("Canvas1").height = c("canvas1rect").height - 8;

  // Photo grid: slots 2..17 row by row, anchored at slot 2's frame.
  const int CW = toPixels(std::floor(real(TW) / 4) - 18);
  const int CH = toPixels(std::floor(real(TH) / 4) - 20);
  // Slots must run upwards, since a frame is placed from earlier ones. Slot 6 is in column 0 and
  // goes under slot 2; slot 11 is in column 1, goes right of slot 10 and takes its top.
  for (int slot = 2; slot <= 17; ++slot) {
    const QByteArray frameName = "canvas" + QByteArray::number(slot) + "Rect";
    const QByteArray canvasName = "Canvas" + QByteArray::number(slot);
    Box& frame = c(frameName.constData());
    const int column = (slot - 2) % 4;
    if (slot != 2) {
      if (column == 0) {
        // First of a row: under the first frame of the row above.
        const Box& above = c(("canvas" + QByteArray::number(slot - 4) + "Rect").constData());
        frame.left = above.left;
        frame.top = above.top + CH + 8;
      } else {
        const Box& before = c(("canvas" + QByteArray::number(slot - 1) + "Rect").constData());
        const Box& rowFirst = c(("canvas" + QByteArray::number(slot - column) + "Rect").constData());
        frame.left = before.left + CW + 8;
        if (slot > 5) frame.top = rowFirst.top;  // the first row keeps its design Top
      }
    }
    frame.width = CW;
    frame.height = CH;
    Box& canvas = c(canvasName.constData());
    // Slot 2's canvas keeps its design place, shifted with the panel; the others sit 2 pixels
    // inside their frames, and the size reduced by 4 leaves the same margin on the far sides.
    if (slot != 2) {
      canvas.left = frame.left + 2;
      canvas.top = frame.top + 2;
    }
    canvas.width = CW - 4;
    canvas.height = CH - 4;
  }

  // "Details" and "Custom" pages.
  const int TR = TL + TW;
  // These fields already moved with the panel, so only their widths change, ending 20 pixels
  // before its right edge.
  for (const char* name : {"purchasedFrom", "price", "replacementCost", "policyCombo1", "policyCombo2",
                           "willedTo", "locationCombo", "roomArea"})
    c(name).width = TR - c(name).left - 20;
  for (int n = 1; n <= 15; ++n) {
    const QByteArray data = "customFldData" + QByteArray::number(n);
    const QByteArray label = "customFldLabel" + QByteArray::number(n);
    // The width depends on the caption's width, not on the field's own Left: a panel of 500 and a
    // caption of 120 give 330.
    c(data.constData()).width = TW - c(label.constData()).width - 50;
  }

  // "Documents" and "Notes" pages.
  Box& docs = c("documentList");
  docs.left = TL + 25;
  docs.width = TW - 50;
  // The buttons below hang 10 pixels under this height, at the list's left edge, centre and right
  // edge, so the list must be sized first.
  docs.height = TH - 100;
  c("attachDocumentButton").top = docs.top + docs.height + 10;
  c("attachDocumentButton").left = docs.left;
  c("viewDocumentButton").top = docs.top + docs.height + 10;
  c("viewDocumentButton").left =
      toPixels(real(docs.left) + real(docs.width) / 2 - real(c("viewDocumentButton").width) / 2);
  c("deleteDocumentButton").top = docs.top + docs.height + 10;
  c("deleteDocumentButton").left = docs.left + docs.width - c("deleteDocumentButton").width;
  c("notes").left = TL + 25;
  c("notes").width = TW - 50;
  c("notes").height = TH - 50;

  // Search row under the list.
  const Box& list = c("AssetList");
  c("searchLabel").left = list.left;
  c("srchBox1").left = c("searchLabel").left + c("searchLabel").width + 3;
  c("searchLabel").top = list.top + list.height + 10;
  c("srchBox1").top = list.top + list.height + 10;
  c("srchBox2").top = c("srchBox1").top;
  c("goSearchButton").top = c("srchBox1").top;
  c("clearSearchButton").top = c("srchBox1").top;
  // The two boxes share what the caption, combo, clear button and 20 pixels of spacing leave. With
  // 431 - 50 - 60 - 70 - 20 = 231, each gets 115. The combo and second box are chained from this
  // width, so it must be set before them.
  c("srchBox1").width = toPixels(real(list.width - c("searchLabel").width - c("clearSearchButton").width -
                                      c("srchCombo1").width - 20) / 2);
  c("srchCombo1").top = c("srchBox1").top;
  c("srchCombo1").left = c("srchBox1").left + c("srchBox1").width + 5;
  c("srchBox2").left = c("srchCombo1").left + c("srchCombo1").width + 5;
  c("srchBox2").width = c("srchBox1").width;
  // Both buttons end at the list's right edge and so occupy the same stretch; the box widths above
  // reserve room for the clear button alone.
  c("goSearchButton").left = list.left + list.width - c("goSearchButton").width;
  c("clearSearchButton").left = list.left + list.width - c("clearSearchButton").width;

  // Button row under the tab panel. The save button shares the add button's stretch
  // (they are never shown together), so the chain runs on from the add button.
  c("prevAssetButton").left = TL;
  c("prevAssetButton").top = list.top + list.height + 10;
  c("nextAssetButton").left = c("prevAssetButton").left + c("prevAssetButton").width + 5;
  c("nextAssetButton").top = list.top + list.height + 10;
  c("AddNewButton").left = c("nextAssetButton").left + c("nextAssetButton").width + 25;
  c("AddNewButton").top = list.top + list.height + 10;
  // This reads the message's design width, because the message is shortened only at the end;
  // shortening it earlier would pull the save button left in narrow windows.
  c("SaveButton").left = TL + c("saveMsgText").width + 10;
  c("SaveButton").top = c("AddNewButton").top;
  c("SaveAsCopyButton").left = c("AddNewButton").left + c("AddNewButton").width + 10;
  c("SaveAsCopyButton").top = c("AddNewButton").top;
  c("cancelButton").left = c("SaveAsCopyButton").left + c("SaveAsCopyButton").width + 20;
  c("cancelButton").top = c("AddNewButton").top;
  c("DeleteButton").left = c("cancelButton").left + c("cancelButton").width + 20;
  c("DeleteButton").top = c("AddNewButton").top;
  // The left edge must be final before the width is limited below: with a window of 1024 and a
  // left of 800, a 300 wide message is cut to 220, while a shorter one keeps its width.
  c("saveMsgText").left = c("DeleteButton").left + c("DeleteButton").width + 3;
  c("saveMsgText").top = c("DeleteButton").top + 3;
  // Near the narrowest width the message would run past the window's right edge, which
  // cuts its centred text off-centre against the border: it ends a few pixels short.
  c("saveMsgText").width = std::min(c("saveMsgText").width, W - 4 - c("saveMsgText").left);

  out.rects = c.rects();
  return out;
}

}  // namespace mainwindow
