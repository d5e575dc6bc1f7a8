/*
 * Supplies the expected state of the main window as plain data. Controls with irregular places are
 * listed one by one, while the photo grid and the custom fields are generated from their numbers,
 * and allRows joins the three groups: 67 listed rows, 32 for sixteen photo slots and 30 for
 * fifteen custom fields. A test walks the joined rows, finds the built control by name and
 * compares class, parent, place, visibility and handlers. The lists are built anew on each call,
 * so a caller may change its copy freely.
 */
#pragma once
// The main window's controls as designed, written down independently of the program's own
// table so that tests can check both the table and the built window against them.
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace designrows {

// One control as designed. The fields are filled by position in the tables below, so a change to
// their order here must be made in each table row and in allRows as well.
struct Row {
  // Rank among all the controls, from 1 to 129. Among siblings the higher number lies on top,
  // which is why a frame has a lower number than the canvas drawn over it.
  int order;
  QString name;
  // The design's own class name, not a C++ one; a test has to translate it before comparing it
  // with a meta-object's class name.
  QString cls;
  QString parent;  // empty = the window
  // Pages of the tab panel count from 1 here, and 0 means the control is on no page. Code that
  // asks the panel for a page by index has to subtract 1.
  int page;
  // In window coordinates even for a control inside another: windowTitle is given at 806, 11
  // although its parent is windowTitleRect.
  QRect rect;
  int tab;
  // Empty where the design gives no caption.
  QString caption;
  // The control's own shown or hidden state. A control on a tab page that is not in front still
  // counts as visible.
  bool visible;
  QString handlers;  // space-separated handler names
};

// The rows stand in reading order, not by number: the first one is 104. Use Row::order for
// stacking, never the position in the list. Slot 1's picture and frame are here rather than in the
// grid, because they fill a page of their own at another size and the frame's name, canvas1rect,
// is spelled unlike the others.
inline std::vector<Row> listedRows() {
  return {
    {104, "windowTitleRect", "Rectangle", "", 0, {0, 0, 1024, 47}, 47, "", true, ""},
    {105, "logoCanvas", "Canvas", "windowTitleRect", 0, {8, 3, 143, 42}, 0, "", true, ""},
    {106, "windowTitle", "Label", "windowTitleRect", 0, {806, 11, 209, 24}, 1, "Stowbook", true, ""},
    {114, "totalNumAssetsLabel", "Label", "windowTitleRect", 0, {443, 13, 163, 21}, 10, "Total # of Assets: ", true, ""},
    {111, "catID1", "TextField", "windowTitleRect", 0, {165, 14, 20, 24}, 6, "", false, ""},
    {110, "catID2", "TextField", "windowTitleRect", 0, {193, 14, 20, 24}, 5, "", false, ""},
    {109, "policyID1", "TextField", "windowTitleRect", 0, {221, 14, 20, 24}, 4, "", false, ""},
    {108, "policyID2", "TextField", "windowTitleRect", 0, {249, 14, 20, 24}, 3, "", false, ""},
    {107, "locID", "TextField", "windowTitleRect", 0, {277, 14, 20, 24}, 2, "", false, ""},
    {112, "assetID", "TextField", "windowTitleRect", 0, {305, 14, 20, 24}, 7, "", false, ""},
    {113, "imgStatus", "TextField", "windowTitleRect", 0, {333, 14, 23, 24}, 8, "", false, ""},
    {103, "ViewBox1", "PopupMenu", "", 0, {13, 57, 429, 21}, 49, "", true, "ViewBox1_Change"},
    {102, "AssetList", "Listbox", "", 0, {13, 90, 429, 591}, 48, "", true, "AssetList_Change AssetList_SortColumn AssetList_HeaderPressed"},
    {1, "assetNameLabel", "Label", "", 0, {465, 56, 80, 21}, 4, "Asset Name:", true, ""},
    {2, "assetName", "Module1.customTextField", "", 0, {549, 57, 455, 24}, 5, "", true, "assetName_TextChange"},
    {3, "descriptionLabel", "Label", "", 0, {465, 92, 80, 21}, 11, "Description:", true, ""},
    {4, "description", "Module1.customTextArea", "", 0, {549, 93, 457, 88}, 17, "", true, "description_TextChange"},
    {6, "serialLabel", "Label", "", 0, {465, 189, 80, 21}, 23, "Serial #", true, ""},
    {5, "serialNum", "Module1.customTextField", "", 0, {549, 190, 191, 24}, 22, "", true, "serialNum_TextChange"},
    {8, "modelLabel", "Label", "", 0, {766, 191, 60, 21}, 25, "Model #", true, ""},
    {7, "modelNum", "Module1.customTextField", "", 0, {833, 190, 171, 24}, 24, "", true, "modelNum_TextChange"},
    {9, "categoriesLabel", "Label", "", 0, {465, 226, 80, 21}, 29, "Categories:", true, ""},
    {10, "categoryCombo1", "PopupMenu", "", 0, {549, 226, 225, 21}, 30, "", true, "categoryCombo1_Change"},
    {118, "categoryCombo2", "PopupMenu", "", 0, {779, 226, 225, 21}, 54, "", true, "categoryCombo2_Change"},
    {121, "searchLabel", "Label", "", 0, {20, 703, 52, 21}, 57, "Search: ", true, ""},
    {122, "srchBox1", "TextField", "", 0, {79, 704, 88, 24}, 58, "", true, "srchBox1_TextChange"},
    {125, "srchCombo1", "PopupMenu", "", 0, {175, 703, 55, 22}, 61, "", true, ""},
    {126, "srchBox2", "TextField", "", 0, {238, 704, 91, 24}, 62, "", true, "srchBox2_TextChange"},
    {124, "clearSearchButton", "BevelButton", "", 0, {334, 704, 48, 23}, 60, "Clear", false, "clearSearchButton_MouseDown"},
    {123, "goSearchButton", "BevelButton", "", 0, {386, 704, 48, 23}, 59, "Go", true, "goSearchButton_MouseDown"},
    {128, "prevAssetButton", "BevelButton", "", 0, {465, 704, 22, 27}, 64, "<", false, "prevAssetButton_MouseDown"},
    {127, "nextAssetButton", "BevelButton", "", 0, {492, 704, 22, 27}, 63, ">", false, "nextAssetButton_MouseDown"},
    {116, "AddNewButton", "BevelButton", "", 0, {526, 704, 110, 27}, 51, "Add New Asset", true, "AddNewButton_MouseDown"},
    {115, "SaveButton", "BevelButton", "", 0, {640, 704, 102, 27}, 50, "Save Changes", false, "SaveButton_MouseDown"},
    {129, "SaveAsCopyButton", "BevelButton", "", 0, {746, 704, 96, 27}, 65, "Save As Copy", false, "SaveAsCopyButton_MouseDown"},
    {119, "cancelButton", "BevelButton", "", 0, {846, 704, 59, 27}, 55, "Cancel", false, "cancelButton_MouseDown"},
    {117, "DeleteButton", "BevelButton", "", 0, {910, 704, 94, 27}, 53, "Delete Asset", false, "DeleteButton_MouseDown"},
    {120, "saveMsgText", "Label", "", 0, {610, 683, 79, 21}, 56, "", true, ""},
    {11, "TabPanel1", "TabPanel", "", 0, {467, 259, 542, 423}, 45, "", true, ""},
    {30, "canvas1rect", "Rectangle", "TabPanel1", 1, {485, 302, 506, 349}, 10, "", true, ""},
    {31, "Canvas1", "Canvas", "TabPanel1", 1, {490, 306, 495, 340}, 9, "", true, "Canvas1_Paint Canvas1_MouseDown Canvas1_DropObject"},
    {39, "purchasedFromLabel", "Label", "TabPanel1", 3, {487, 297, 150, 21}, 8, "Purchased From:", true, ""},
    {38, "purchasedFrom", "Module1.customTextField", "TabPanel1", 3, {647, 298, 346, 24}, 7, "", true, "purchasedFrom_TextChange"},
    {37, "datePurchasedLabel", "Label", "TabPanel1", 3, {487, 334, 150, 21}, 6, "Date Purchased:", true, ""},
    {36, "datePurchased", "Module1.customTextField", "TabPanel1", 3, {647, 334, 83, 24}, 5, "", true, "datePurchased_TextChange"},
    {35, "BevelButton2", "BevelButton", "TabPanel1", 3, {735, 334, 28, 22}, 4, "", true, "BevelButton2_MouseDown"},
    {34, "priceLabel", "Label", "TabPanel1", 3, {807, 334, 44, 21}, 3, "Price $", true, ""},
    {33, "price", "Module1.customTextField", "TabPanel1", 3, {858, 334, 83, 24}, 2, "", true, "price_TextChange"},
    {32, "estReplacementCostLabel", "Label", "TabPanel1", 3, {487, 373, 150, 21}, 1, "Est Replacement Cost $", true, ""},
    {40, "replacementCost", "Module1.customTextField", "TabPanel1", 3, {647, 374, 147, 24}, 9, "", true, "replacementCost_TextChange"},
    {56, "insurancePoliciesLabel", "Label", "TabPanel1", 3, {487, 408, 136, 21}, 11, "Insurance Policies:", true, ""},
    {55, "policyCombo1", "PopupMenu", "TabPanel1", 3, {646, 406, 343, 21}, 10, "", true, "policyCombo1_Change"},
    {65, "policyCombo2", "PopupMenu", "TabPanel1", 3, {646, 439, 343, 21}, 21, "", true, "policyCombo2_Change"},
    {58, "willedToLabel", "Label", "TabPanel1", 3, {487, 479, 150, 21}, 13, "Willed To:", true, ""},
    {57, "willedTo", "Module1.customTextField", "TabPanel1", 3, {646, 479, 343, 24}, 12, "", true, "willedTo_TextChange"},
    {61, "locationLabel", "Label", "TabPanel1", 3, {487, 519, 150, 21}, 16, "Location:", true, ""},
    {62, "locationCombo", "PopupMenu", "TabPanel1", 3, {646, 514, 340, 22}, 17, "", true, "locationCombo_Change"},
    {60, "roomAreaLabel", "Label", "TabPanel1", 3, {487, 552, 150, 21}, 15, "Room/Area:", true, ""},
    {59, "roomArea", "Module1.customTextField", "TabPanel1", 3, {646, 548, 340, 24}, 14, "", true, "roomArea_TextChange"},
    {66, "checklistLabel", "Label", "TabPanel1", 3, {487, 643, 150, 21}, 22, "Checklist:", true, ""},
    {64, "chkAppraisalDone", "CheckBox", "TabPanel1", 3, {646, 643, 189, 17}, 19, "Appraisal done and captured", true, "chkAppraisalDone_Action"},
    {63, "chkReceiptCaptured", "CheckBox", "TabPanel1", 3, {848, 643, 121, 17}, 18, "Receipt captured", true, "chkReceiptCaptured_Action"},
    {98, "documentList", "Listbox", "TabPanel1", 5, {510, 301, 460, 338}, 2, "", true, "documentList_MouseDown documentList_Change documentList_DropObject"},
    {97, "attachDocumentButton", "BevelButton", "TabPanel1", 5, {523, 648, 136, 23}, 1, "Attach A Document", true, "attachDocumentButton_MouseDown"},
    {99, "viewDocumentButton", "BevelButton", "TabPanel1", 5, {687, 647, 136, 23}, 3, "View Document", false, "viewDocumentButton_MouseDown"},
    {100, "deleteDocumentButton", "BevelButton", "TabPanel1", 5, {834, 647, 136, 23}, 4, "Delete Document", false, "deleteDocumentButton_MouseDown"},
    {101, "notes", "Module1.customTextArea", "TabPanel1", 6, {487, 297, 502, 365}, 0, "", true, "notes_TextChange"},
  };
}

// Slot N of the "Other Images" grid: frame number and tab order, canvas number, parent,
// place and tab order, as designed.
struct Slot {
  // Slots run from 2 to 17. The frame's size is the same for all of them, so just its left and top
  // are kept.
  int slot, frameOrder, frameLeft, frameTop, frameTab, canvasOrder;
  // Canvases 12 and 14 sit inside their own frames, the others directly in the tab panel. The name
  // must match the frame name that allRows puts together.
  const char* canvasParent;
  // Window coordinates again, also for the two canvases inside a frame: canvas 12 is at 745, 488
  // and its frame at 743, 486.
  int canvasLeft, canvasTop, canvasTab;
};

// The numbers are written out because the grid is not quite regular. Columns are 124 apart, but
// the rows start at 300, 393, 486 and 580, so the last gap is 94 instead of 93. Most canvases are
// 2 pixels right of their frame's left edge, while slots 5, 9 and 11 are 3 pixels in.
inline std::vector<Slot> photoSlots() {
  return {
      {2, 29, 495, 300, 10, 41, "TabPanel1", 497, 302, 0},
      {3, 28, 619, 300, 11, 42, "TabPanel1", 621, 302, 1},
      {4, 27, 743, 300, 12, 50, "TabPanel1", 745, 302, 9},
      {5, 26, 867, 300, 13, 43, "TabPanel1", 870, 302, 2},
      {6, 25, 495, 393, 14, 44, "TabPanel1", 497, 395, 3},
      {7, 24, 619, 393, 15, 49, "TabPanel1", 621, 395, 8},
      {8, 23, 743, 393, 16, 45, "TabPanel1", 745, 395, 4},
      {9, 22, 867, 393, 17, 46, "TabPanel1", 870, 395, 5},
      {10, 21, 495, 486, 18, 48, "TabPanel1", 497, 488, 7},
      {11, 20, 619, 486, 19, 47, "TabPanel1", 622, 488, 6},
      {12, 18, 743, 486, 20, 19, "canvas12Rect", 745, 488, 0},
      {13, 17, 867, 486, 21, 51, "TabPanel1", 869, 488, 26},
      {14, 15, 495, 580, 22, 16, "canvas14Rect", 497, 582, 0},
      {15, 14, 619, 580, 23, 52, "TabPanel1", 621, 582, 27},
      {16, 13, 743, 580, 24, 53, "TabPanel1", 745, 582, 28},
      {17, 12, 867, 580, 25, 54, "TabPanel1", 869, 582, 29},
  };
}

// Every one of the 129 controls: the listed rows, the photo grid and the custom rows.
inline std::vector<Row> allRows() {
  std::vector<Row> rows = listedRows();
  for (const Slot& s : photoSlots()) {
    const QString n = QString::number(s.slot);
    // Frame and picture differ in the case of their first letter as well as in the ending: slot 2
    // gives canvas2Rect and Canvas2. Lookups by name depend on that spelling.
    rows.push_back({s.frameOrder, "canvas" + n + "Rect", "Rectangle", "TabPanel1", 2,
                    QRect(s.frameLeft, s.frameTop, 116, 85), s.frameTab, "", true, ""});
    // The canvas is smaller than its 116 by 85 frame, so with the usual offset of 2 a border of 3
    // pixels is left on the right and 2 at the bottom.
    rows.push_back({s.canvasOrder, "Canvas" + n, "Canvas", s.canvasParent, 2,
                    QRect(s.canvasLeft, s.canvasTop, 111, 81), s.canvasTab, "", true,
                    "Canvas" + n + "_Paint Canvas" + n + "_MouseDown Canvas" + n + "_DropObject"});
  }
  // Labels and fields alternate, so both order and tab number go up by two per pair. The first
  // pair gets orders 67 and 68 with tabs 0 and 1; the fifteenth gets 95 and 96 with tabs 28 and
  // 29, its label at 287 + 26 * 14 = 651.
  for (int n = 1; n <= 15; ++n) {
    const QString k = QString::number(n);
    rows.push_back({67 + 2 * (n - 1), "customFldLabel" + k, "Label", "TabPanel1", 4,
                    QRect(487, 287 + 26 * (n - 1), 157, 21), 2 * (n - 1), "Custom " + k, true, ""});
    rows.push_back({68 + 2 * (n - 1), "customFldData" + k, "Module1.customTextField", "TabPanel1", 4,
                    QRect(656, 288 + 26 * (n - 1), 326, 23), 2 * n - 1, "", true,
                    "customFldData" + k + "_TextChange"});
  }
  // Grouped by source, not sorted by order.
  return rows;
}

// Skipping empty parts makes a control without handlers give an empty list; a plain split would
// give one empty name, which would then be expected among the bound handlers.
inline QStringList handlerList(const Row& r) {
  return r.handlers.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace designrows
