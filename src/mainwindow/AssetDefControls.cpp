/*
 * Holds the asset window's layout as one constant table of 129 rows and answers read-only
 * questions about it. Rows refer to each other by text: a parent or label entry repeats another
 * row's name, so renaming a control means editing the rows that mention it as well. The table is
 * grouped by place in the window, while the order numbers give a second sequence, the creation
 * order, which is produced on request as sorted pointers into the same rows. Values left at
 * kDefault are settled by the effective functions, mostly by control class. Class names, event
 * names and handler names are derived as strings, and since nothing alters the table, the calls
 * may come in any sequence.
 */
#include "mainwindow/AssetDefControls.h"

#include <algorithm>
#include <array>

namespace mainwindow {

namespace {

using C = ControlClass;
// Must match the name in the TabPanel1 row and the literal in tabCaptions, because parents are
// given as text. Rows with this parent use the same coordinate space as the panel, not offsets
// inside it: the panel spans 467 to 1009 across and 259 to 682 down, and canvas1rect at 485, 302
// ends at 991, 651 inside it. Tab numbers count per parent and page, so Canvas2 on page 2 and
// customFldLabel1 on page 4 both have .tab = 0. Canvas12 and Canvas14 name their frame as parent
// instead, yet still carry .page = 2.
constexpr const char* kTab = "TabPanel1";
// Parent name for the controls in the header band, equal to the name of the band's own row. The
// band starts at 0, 0, so a child's position reads the same from the band as from the window.
// Children have to fit its 1024 by 47 area: logoCanvas ends at 3 + 42 = 45 down and windowTitle at
// 806 + 209 = 1015 across. The band's order, 104, is below that of its children, 105 to 114, so it
// exists before they do.
constexpr const char* kBand = "windowTitleRect";

// Rows follow the design tables group by group; column "order" is the creation order.
const std::array<ControlDef, 129> kControls = {{
    // Header band; the band lies on the window, everything else of the group inside it.
    {.order = 104, .name = "windowTitleRect", .cls = C::Rectangle, .rect = {0, 0, 1024, 47}, .tab = 47, .fill = 0x0080C0, .border = 0},
    {.order = 105, .name = "logoCanvas", .cls = C::Canvas, .parent = kBand, .rect = {8, 3, 143, 42}, .tab = 0, .backdrop = "stowbook_logo_white_small"},
    {.order = 106, .name = "windowTitle", .cls = C::Label, .parent = kBand, .rect = {806, 11, 209, 24}, .tab = 1, .text = "Stowbook", .size = 16, .bold = true, .align = 2, .color = 0xFFFFFF},
    {.order = 114, .name = "totalNumAssetsLabel", .cls = C::Label, .parent = kBand, .rect = {443, 13, 163, 21}, .tab = 10, .text = "Total # of Assets: ", .align = 1, .color = 0xFFFFFF},
    {.order = 111, .name = "catID1", .cls = C::TextField, .parent = kBand, .rect = {165, 14, 20, 24}, .tab = 6, .visible = false},
    {.order = 110, .name = "catID2", .cls = C::TextField, .parent = kBand, .rect = {193, 14, 20, 24}, .tab = 5, .visible = false},
    {.order = 109, .name = "policyID1", .cls = C::TextField, .parent = kBand, .rect = {221, 14, 20, 24}, .tab = 4, .visible = false},
    {.order = 108, .name = "policyID2", .cls = C::TextField, .parent = kBand, .rect = {249, 14, 20, 24}, .tab = 3, .visible = false},
    {.order = 107, .name = "locID", .cls = C::TextField, .parent = kBand, .rect = {277, 14, 20, 24}, .tab = 2, .visible = false},
    {.order = 112, .name = "assetID", .cls = C::TextField, .parent = kBand, .rect = {305, 14, 20, 24}, .tab = 7, .visible = false},
    {.order = 113, .name = "imgStatus", .cls = C::TextField, .parent = kBand, .rect = {333, 14, 23, 24}, .tab = 8, .visible = false},

    // View filter and asset list.
    {.order = 103, .name = "ViewBox1", .cls = C::PopupMenu, .rect = {13, 57, 429, 21}, .tab = 49, .events = Change, .accessibleName = "View"},
    {.order = 102, .name = "AssetList", .cls = C::ListBox, .rect = {13, 90, 429, 591}, .tab = 48, .columns = 4, .columnWidths = "300,75,75,0", .gridVertical = 3, .events = Change | SortColumn | HeaderPressed, .accessibleName = "Assets"},

    // Asset fields above the tab panel.
    {.order = 1, .name = "assetNameLabel", .cls = C::Label, .rect = {465, 56, 80, 21}, .tab = 4, .text = "Asset Name:"},
    {.order = 2, .name = "assetName", .cls = C::CustomTextField, .rect = {549, 57, 455, 24}, .tab = 5, .events = TextChange, .label = "assetNameLabel"},
    {.order = 3, .name = "descriptionLabel", .cls = C::Label, .rect = {465, 92, 80, 21}, .tab = 11, .text = "Description:"},
    {.order = 4, .name = "description", .cls = C::CustomTextArea, .rect = {549, 93, 457, 88}, .tab = 17, .events = TextChange, .label = "descriptionLabel"},
    {.order = 6, .name = "serialLabel", .cls = C::Label, .rect = {465, 189, 80, 21}, .tab = 23, .text = "Serial #"},
    {.order = 5, .name = "serialNum", .cls = C::CustomTextField, .rect = {549, 190, 191, 24}, .tab = 22, .events = TextChange, .label = "serialLabel"},
    {.order = 8, .name = "modelLabel", .cls = C::Label, .rect = {766, 191, 60, 21}, .tab = 25, .text = "Model #"},
    {.order = 7, .name = "modelNum", .cls = C::CustomTextField, .rect = {833, 190, 171, 24}, .tab = 24, .events = TextChange, .label = "modelLabel"},
    {.order = 9, .name = "categoriesLabel", .cls = C::Label, .rect = {465, 226, 80, 21}, .tab = 29, .text = "Categories:"},
    {.order = 10, .name = "categoryCombo1", .cls = C::PopupMenu, .rect = {549, 226, 225, 21}, .tab = 30, .events = Change, .label = "categoriesLabel"},
    {.order = 118, .name = "categoryCombo2", .cls = C::PopupMenu, .rect = {779, 226, 225, 21}, .tab = 54, .events = Change, .label = "categoriesLabel", .accessibleName = "second"},

    // Search row under the list.
    {.order = 121, .name = "searchLabel", .cls = C::Label, .rect = {20, 703, 52, 21}, .tab = 57, .text = "Search: "},
    {.order = 122, .name = "srchBox1", .cls = C::TextField, .rect = {79, 704, 88, 24}, .tab = 58, .events = TextChange, .label = "searchLabel"},
    {.order = 125, .name = "srchCombo1", .cls = C::PopupMenu, .rect = {175, 703, 55, 22}, .tab = 61, .listIndex = 1, .label = "searchLabel", .accessibleName = "and/or"},
    {.order = 126, .name = "srchBox2", .cls = C::TextField, .rect = {238, 704, 91, 24}, .tab = 62, .events = TextChange, .label = "searchLabel", .accessibleName = "second term"},
    {.order = 124, .name = "clearSearchButton", .cls = C::BevelButton, .rect = {334, 704, 48, 23}, .tab = 60, .visible = false, .text = "Clear", .size = 12, .events = MouseDown},
    {.order = 123, .name = "goSearchButton", .cls = C::BevelButton, .rect = {386, 704, 48, 23}, .tab = 59, .text = "Go", .size = 12, .events = MouseDown},

    // Button row under the tab panel, and the save note.
    {.order = 128, .name = "prevAssetButton", .cls = C::BevelButton, .rect = {465, 704, 22, 27}, .tab = 64, .visible = false, .text = "<", .size = 14, .fill = 0xC0C0C0, .events = MouseDown},
    {.order = 127, .name = "nextAssetButton", .cls = C::BevelButton, .rect = {492, 704, 22, 27}, .tab = 63, .visible = false, .text = ">", .size = 14, .fill = 0xC0C0C0, .events = MouseDown},
    {.order = 116, .name = "AddNewButton", .cls = C::BevelButton, .rect = {526, 704, 110, 27}, .tab = 51, .text = "Add New Asset", .events = MouseDown},
    {.order = 115, .name = "SaveButton", .cls = C::BevelButton, .rect = {640, 704, 102, 27}, .tab = 50, .visible = false, .text = "Save Changes", .events = MouseDown},
    {.order = 129, .name = "SaveAsCopyButton", .cls = C::BevelButton, .rect = {746, 704, 96, 27}, .tab = 65, .visible = false, .text = "Save As Copy", .events = MouseDown},
    {.order = 119, .name = "cancelButton", .cls = C::BevelButton, .rect = {846, 704, 59, 27}, .tab = 55, .visible = false, .text = "Cancel", .events = MouseDown},
    {.order = 117, .name = "DeleteButton", .cls = C::BevelButton, .rect = {910, 704, 94, 27}, .tab = 53, .visible = false, .text = "Delete Asset", .color = 0x800000, .events = MouseDown},
    {.order = 120, .name = "saveMsgText", .cls = C::Label, .rect = {610, 683, 79, 21}, .tab = 56, .size = 12, .align = 1},

    // The tab panel.
    {.order = 11, .name = "TabPanel1", .cls = C::TabPanel, .rect = {467, 259, 542, 423}, .tab = 45, .text = "Primary Image\rOther Images\rDetails\rCustom\rDocuments\rNotes", .size = 0},

    // Page 1, "Primary Image".
    {.order = 30, .name = "canvas1rect", .cls = C::Rectangle, .parent = kTab, .page = 1, .rect = {485, 302, 506, 349}, .tab = 10},
    {.order = 31, .name = "Canvas1", .cls = C::Canvas, .parent = kTab, .page = 1, .rect = {490, 306, 495, 340}, .tab = 9, .focusRing = false, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 1"},

    // Page 2, "Other Images": per slot its frame, then its canvas.
    {.order = 29, .name = "canvas2Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {495, 300, 116, 85}, .tab = 10},
    {.order = 41, .name = "Canvas2", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {497, 302, 111, 81}, .tab = 0, .focusRing = false, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 2"},
    {.order = 28, .name = "canvas3Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {619, 300, 116, 85}, .tab = 11},
    {.order = 42, .name = "Canvas3", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {621, 302, 111, 81}, .tab = 1, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 3"},
    {.order = 27, .name = "canvas4Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {743, 300, 116, 85}, .tab = 12},
    {.order = 50, .name = "Canvas4", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {745, 302, 111, 81}, .tab = 9, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 4"},
    {.order = 26, .name = "canvas5Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {867, 300, 116, 85}, .tab = 13},
    {.order = 43, .name = "Canvas5", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {870, 302, 111, 81}, .tab = 2, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 5"},
    {.order = 25, .name = "canvas6Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {495, 393, 116, 85}, .tab = 14},
    {.order = 44, .name = "Canvas6", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {497, 395, 111, 81}, .tab = 3, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 6"},
    {.order = 24, .name = "canvas7Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {619, 393, 116, 85}, .tab = 15},
    {.order = 49, .name = "Canvas7", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {621, 395, 111, 81}, .tab = 8, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 7"},
    {.order = 23, .name = "canvas8Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {743, 393, 116, 85}, .tab = 16},
    {.order = 45, .name = "Canvas8", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {745, 395, 111, 81}, .tab = 4, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 8"},
    {.order = 22, .name = "canvas9Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {867, 393, 116, 85}, .tab = 17},
    {.order = 46, .name = "Canvas9", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {870, 395, 111, 81}, .tab = 5, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 9"},
    {.order = 21, .name = "canvas10Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {495, 486, 116, 85}, .tab = 18},
    {.order = 48, .name = "Canvas10", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {497, 488, 111, 81}, .tab = 7, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 10"},
    {.order = 20, .name = "canvas11Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {619, 486, 116, 85}, .tab = 19},
    {.order = 47, .name = "Canvas11", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {622, 488, 111, 81}, .tab = 6, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 11"},
    {.order = 18, .name = "canvas12Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {743, 486, 116, 85}, .tab = 20},
    {.order = 19, .name = "Canvas12", .cls = C::Canvas, .parent = "canvas12Rect", .page = 2, .rect = {745, 488, 111, 81}, .tab = 0, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 12"},
    {.order = 17, .name = "canvas13Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {867, 486, 116, 85}, .tab = 21},
    {.order = 51, .name = "Canvas13", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {869, 488, 111, 81}, .tab = 26, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 13"},
    {.order = 15, .name = "canvas14Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {495, 580, 116, 85}, .tab = 22},
    {.order = 16, .name = "Canvas14", .cls = C::Canvas, .parent = "canvas14Rect", .page = 2, .rect = {497, 582, 111, 81}, .tab = 0, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 14"},
    {.order = 14, .name = "canvas15Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {619, 580, 116, 85}, .tab = 23},
    {.order = 52, .name = "Canvas15", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {621, 582, 111, 81}, .tab = 27, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 15"},
    {.order = 13, .name = "canvas16Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {743, 580, 116, 85}, .tab = 24},
    {.order = 53, .name = "Canvas16", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {745, 582, 111, 81}, .tab = 28, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 16"},
    {.order = 12, .name = "canvas17Rect", .cls = C::Rectangle, .parent = kTab, .page = 2, .rect = {867, 580, 116, 85}, .tab = 25},
    {.order = 54, .name = "Canvas17", .cls = C::Canvas, .parent = kTab, .page = 2, .rect = {869, 582, 111, 81}, .tab = 29, .events = Paint | MouseDown | DropObject, .accessibleName = "Photo slot 17"},

    // Page 3, "Details".
    {.order = 39, .name = "purchasedFromLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 297, 150, 21}, .tab = 8, .text = "Purchased From:"},
    {.order = 38, .name = "purchasedFrom", .cls = C::CustomTextField, .parent = kTab, .page = 3, .rect = {647, 298, 346, 24}, .tab = 7, .events = TextChange, .label = "purchasedFromLabel"},
    {.order = 37, .name = "datePurchasedLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 334, 150, 21}, .tab = 6, .text = "Date Purchased:"},
    {.order = 36, .name = "datePurchased", .cls = C::CustomTextField, .parent = kTab, .page = 3, .rect = {647, 334, 83, 24}, .tab = 5, .events = TextChange, .label = "datePurchasedLabel"},
    {.order = 35, .name = "BevelButton2", .cls = C::BevelButton, .parent = kTab, .page = 3, .rect = {735, 334, 28, 22}, .tab = 4, .size = 0, .noBackColor = true, .acceptFocus = true, .icon = "Calendar-icon24", .events = MouseDown, .label = "datePurchasedLabel", .accessibleName = "calendar"},
    {.order = 34, .name = "priceLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {807, 334, 44, 21}, .tab = 3, .text = "Price $"},
    {.order = 33, .name = "price", .cls = C::CustomTextField, .parent = kTab, .page = 3, .rect = {858, 334, 83, 24}, .tab = 2, .events = TextChange, .label = "priceLabel"},
    {.order = 32, .name = "estReplacementCostLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 373, 150, 21}, .tab = 1, .text = "Est Replacement Cost $"},
    {.order = 40, .name = "replacementCost", .cls = C::CustomTextField, .parent = kTab, .page = 3, .rect = {647, 374, 147, 24}, .tab = 9, .events = TextChange, .label = "estReplacementCostLabel"},
    {.order = 56, .name = "insurancePoliciesLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 408, 136, 21}, .tab = 11, .text = "Insurance Policies:"},
    {.order = 55, .name = "policyCombo1", .cls = C::PopupMenu, .parent = kTab, .page = 3, .rect = {646, 406, 343, 21}, .tab = 10, .events = Change, .label = "insurancePoliciesLabel"},
    {.order = 65, .name = "policyCombo2", .cls = C::PopupMenu, .parent = kTab, .page = 3, .rect = {646, 439, 343, 21}, .tab = 21, .events = Change, .label = "insurancePoliciesLabel", .accessibleName = "second"},
    {.order = 58, .name = "willedToLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 479, 150, 21}, .tab = 13, .text = "Willed To:"},
    {.order = 57, .name = "willedTo", .cls = C::CustomTextField, .parent = kTab, .page = 3, .rect = {646, 479, 343, 24}, .tab = 12, .events = TextChange, .label = "willedToLabel"},
    {.order = 61, .name = "locationLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 519, 150, 21}, .tab = 16, .text = "Location:"},
    {.order = 62, .name = "locationCombo", .cls = C::PopupMenu, .parent = kTab, .page = 3, .rect = {646, 514, 340, 22}, .tab = 17, .events = Change, .label = "locationLabel"},
    {.order = 60, .name = "roomAreaLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 552, 150, 21}, .tab = 15, .text = "Room/Area:"},
    {.order = 59, .name = "roomArea", .cls = C::CustomTextField, .parent = kTab, .page = 3, .rect = {646, 548, 340, 24}, .tab = 14, .events = TextChange, .label = "roomAreaLabel"},
    {.order = 66, .name = "checklistLabel", .cls = C::Label, .parent = kTab, .page = 3, .rect = {487, 643, 150, 21}, .tab = 22, .text = "Checklist:"},
    {.order = 64, .name = "chkAppraisalDone", .cls = C::CheckBox, .parent = kTab, .page = 3, .rect = {646, 643, 189, 17}, .tab = 19, .text = "Appraisal done and captured", .events = Action},
    {.order = 63, .name = "chkReceiptCaptured", .cls = C::CheckBox, .parent = kTab, .page = 3, .rect = {848, 643, 121, 17}, .tab = 18, .text = "Receipt captured", .events = Action},

    // Page 4, "Custom": label N at Top 287 + 26(N-1), field N at 288 + 26(N-1).
    {.order = 67, .name = "customFldLabel1", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 287, 157, 21}, .tab = 0, .text = "Custom 1"},
    {.order = 68, .name = "customFldData1", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 288, 326, 23}, .tab = 1, .events = TextChange, .label = "customFldLabel1"},
    {.order = 69, .name = "customFldLabel2", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 313, 157, 21}, .tab = 2, .text = "Custom 2"},
    {.order = 70, .name = "customFldData2", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 314, 326, 23}, .tab = 3, .events = TextChange, .label = "customFldLabel2"},
    {.order = 71, .name = "customFldLabel3", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 339, 157, 21}, .tab = 4, .text = "Custom 3"},
    {.order = 72, .name = "customFldData3", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 340, 326, 23}, .tab = 5, .events = TextChange, .label = "customFldLabel3"},
    {.order = 73, .name = "customFldLabel4", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 365, 157, 21}, .tab = 6, .text = "Custom 4"},
    {.order = 74, .name = "customFldData4", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 366, 326, 23}, .tab = 7, .events = TextChange, .label = "customFldLabel4"},
    {.order = 75, .name = "customFldLabel5", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 391, 157, 21}, .tab = 8, .text = "Custom 5"},
    {.order = 76, .name = "customFldData5", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 392, 326, 23}, .tab = 9, .events = TextChange, .label = "customFldLabel5"},
    {.order = 77, .name = "customFldLabel6", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 417, 157, 21}, .tab = 10, .text = "Custom 6"},
    {.order = 78, .name = "customFldData6", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 418, 326, 23}, .tab = 11, .events = TextChange, .label = "customFldLabel6"},
    {.order = 79, .name = "customFldLabel7", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 443, 157, 21}, .tab = 12, .text = "Custom 7"},
    {.order = 80, .name = "customFldData7", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 444, 326, 23}, .tab = 13, .events = TextChange, .label = "customFldLabel7"},
    {.order = 81, .name = "customFldLabel8", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 469, 157, 21}, .tab = 14, .text = "Custom 8"},
    {.order = 82, .name = "customFldData8", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 470, 326, 23}, .tab = 15, .events = TextChange, .label = "customFldLabel8"},
    {.order = 83, .name = "customFldLabel9", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 495, 157, 21}, .tab = 16, .text = "Custom 9"},
    {.order = 84, .name = "customFldData9", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 496, 326, 23}, .tab = 17, .events = TextChange, .label = "customFldLabel9"},
    {.order = 85, .name = "customFldLabel10", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 521, 157, 21}, .tab = 18, .text = "Custom 10"},
    {.order = 86, .name = "customFldData10", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 522, 326, 23}, .tab = 19, .events = TextChange, .label = "customFldLabel10"},
    {.order = 87, .name = "customFldLabel11", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 547, 157, 21}, .tab = 20, .text = "Custom 11"},
    {.order = 88, .name = "customFldData11", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 548, 326, 23}, .tab = 21, .events = TextChange, .label = "customFldLabel11"},
    {.order = 89, .name = "customFldLabel12", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 573, 157, 21}, .tab = 22, .text = "Custom 12"},
    {.order = 90, .name = "customFldData12", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 574, 326, 23}, .tab = 23, .events = TextChange, .label = "customFldLabel12"},
    {.order = 91, .name = "customFldLabel13", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 599, 157, 21}, .tab = 24, .text = "Custom 13"},
    {.order = 92, .name = "customFldData13", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 600, 326, 23}, .tab = 25, .events = TextChange, .label = "customFldLabel13"},
    {.order = 93, .name = "customFldLabel14", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 625, 157, 21}, .tab = 26, .text = "Custom 14"},
    {.order = 94, .name = "customFldData14", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 626, 326, 23}, .tab = 27, .events = TextChange, .label = "customFldLabel14"},
    {.order = 95, .name = "customFldLabel15", .cls = C::Label, .parent = kTab, .page = 4, .rect = {487, 651, 157, 21}, .tab = 28, .text = "Custom 15"},
    {.order = 96, .name = "customFldData15", .cls = C::CustomTextField, .parent = kTab, .page = 4, .rect = {656, 652, 326, 23}, .tab = 29, .events = TextChange, .label = "customFldLabel15"},

    // Page 5, "Documents".
    {.order = 98, .name = "documentList", .cls = C::ListBox, .parent = kTab, .page = 5, .rect = {510, 301, 460, 338}, .tab = 2, .columns = 1, .columnWidths = "", .gridVertical = 1, .events = MouseDown | Change | DropObject, .accessibleName = "Documents"},
    {.order = 97, .name = "attachDocumentButton", .cls = C::BevelButton, .parent = kTab, .page = 5, .rect = {523, 648, 136, 23}, .tab = 1, .text = "Attach A Document", .size = 11, .events = MouseDown},
    {.order = 99, .name = "viewDocumentButton", .cls = C::BevelButton, .parent = kTab, .page = 5, .rect = {687, 647, 136, 23}, .tab = 3, .visible = false, .text = "View Document", .size = 11, .events = MouseDown},
    {.order = 100, .name = "deleteDocumentButton", .cls = C::BevelButton, .parent = kTab, .page = 5, .rect = {834, 647, 136, 23}, .tab = 4, .visible = false, .text = "Delete Document", .size = 11, .color = 0x800000, .events = MouseDown},

    // Page 6, "Notes".
    {.order = 101, .name = "notes", .cls = C::CustomTextArea, .parent = kTab, .page = 6, .rect = {487, 297, 502, 365}, .tab = 0, .events = TextChange, .accessibleName = "Notes"},
}};

// Lists each single event bit once, without NoEvents. The sequence here fixes the sequence of the
// names from handlerNames, whatever order a row uses when it combines its bits. A new event needs
// an entry here, a larger array size and a case in eventName; without the entry its handlers would
// be left out of handlerNames even if rows set the bit.
constexpr std::array<Event, 8> kEvents = {TextChange, Change, MouseDown, SortColumn,
                                          HeaderPressed, Paint, DropObject, Action};

}  // namespace

// The span is a view of the static table, not a copy, so it stays valid while the program runs and
// costs nothing to pass on. It follows the grouping of the table and therefore starts with
// windowTitleRect, whose order is 104. Code that creates controls needs controlsInCreationOrder
// instead, or children such as logoCanvas could only be placed correctly by luck of the grouping.
std::span<const ControlDef> controlDefs() { return kControls; }

// Gives the rows in rising order number. The numbers run from 1 to 129 with no gap or repeat, so
// index i holds the row with order i + 1: assetNameLabel comes first, TabPanel1 sits at index 10
// and SaveAsCopyButton is last. Each parent has a lower number than its children, for example
// canvas12Rect with 18 and Canvas12 with 19, so a parent is reached first. Labels give no such
// promise: serialNum has 5 and its serialLabel 6, so label links can point to a control that comes
// later.
std::vector<const ControlDef*> controlsInCreationOrder() {
  std::vector<const ControlDef*> rows;
  // The final size is known, so one allocation is enough for all the pushes.
  rows.reserve(kControls.size());
  // The loop variable has to be a reference. With a copy, each stored address would be that of a
  // loop local that is gone after its pass, instead of a row in the static table.
  for (const auto& d : kControls) rows.push_back(&d);
  // Only pointers move; the table keeps its own grouping. std::sort does not keep equal elements
  // in their former sequence, so two rows sharing an order number would come out in an unspecified
  // sequence. A new row therefore needs a number of its own, higher than its parent's. The
  // comparison must stay a strict less-than, as std::sort requires.
  std::sort(rows.begin(), rows.end(),
            [](const ControlDef* a, const ControlDef* b) { return a->order < b->order; });
  // The vector belongs to the caller and may be reordered or trimmed freely, while the rows it
  // points to are constant and outlive it.
  return rows;
}

// Looks a row up by its exact name and returns a pointer into the static table, so the caller must
// not delete it. Case counts: "Canvas2" finds the photo canvas, "canvas2Rect" finds its frame, and
// "canvas2" finds nothing. The names in parent and label entries can be passed here to get from a
// control to the row it refers to.
const ControlDef* findControl(const QString& name) {
  // A plain scan, at most 129 comparisons per call. The first match wins, so a second row with the
  // same name could not be reached through this function; names have to stay unique.
  for (const auto& d : kControls)
    if (name == QLatin1String(d.name)) return &d;
  // Reached for an unknown name, and for an empty one too, since no row has an empty name. Callers
  // with a name from outside the table have to test for null.
  return nullptr;
}

// A size set in the row wins over the class default: windowTitle gives 16 although it is a Label,
// and goSearchButton gives 12 although it is a BevelButton. The scheme needs kDefault to differ
// from every size a row may set, including the 0 written for TabPanel1 and BevelButton2; if the
// two were equal, BevelButton2 would end up with 13.
int effectiveTextSize(const ControlDef& d) {
  if (d.size != kDefault) return d.size;
  // Only labels and bevel buttons have a size of their own when the row leaves it open, so
  // saveMsgText needs its explicit 12 to be smaller than the other labels.
  switch (d.cls) {
    case C::Label: return 14;
    case C::BevelButton: return 13;
    // Text fields, menus, lists and the remaining classes get 0 here, so a caller must be ready
    // for a result that is not a usable size by itself.
    default: return 0;
  }
}

// The fallback is 0 for all classes. Rows that differ say so themselves: totalNumAssetsLabel
// yields 1 and windowTitle yields 2.
int effectiveAlign(const ControlDef& d) { return d.align != kDefault ? d.align : 0; }

// Falls back to black whatever the class, so kDefault does not reach the caller, unlike in
// effectiveFill. Rows override it where black would not do, such as the white 0xFFFFFF of
// windowTitle on the coloured band or the 0x800000 of DeleteButton.
int effectiveTextColor(const ControlDef& d) { return d.color != kDefault ? d.color : 0x000000; }

// Resolves the fill in the same two steps as the text size, but the answer can still be kDefault.
// A caller has to compare the result with kDefault before using it as a colour. Examples:
// windowTitleRect gives its own 0x0080C0, prevAssetButton its own 0xC0C0C0, and canvas1rect, which
// sets none, gives 0xFFFFFF.
int effectiveFill(const ControlDef& d) {
  if (d.fill != kDefault) return d.fill;
  switch (d.cls) {
    // The noBackColor flag plays no part in this choice. BevelButton2 sets the flag and no fill,
    // so it gets 0xF2EBD0 here, and the flag has to be read from the row separately.
    case C::BevelButton: return 0xF2EBD0;
    case C::Rectangle: return 0xFFFFFF;
    // No colour is made up for other classes; handing kDefault back lets the caller tell "no fill
    // given" from a real black, 0x000000.
    default: return kDefault;
  }
}

// An explicit width comes first, which is what keeps windowTitleRect at 0 while the photo frames,
// being rectangles with no border entry, get 1. Zero must therefore stay distinct from kDefault,
// or the header band would gain a border.
int effectiveBorder(const ControlDef& d) {
  if (d.border != kDefault) return d.border;
  // Classes other than Rectangle resolve to 0 and not to kDefault, so the result can be used as a
  // width without a further test.
  return d.cls == C::Rectangle ? 1 : 0;
}

// Maps a class to its written name. The names cannot be derived from the enumerators, so each one
// is spelled out, and a change in spelling changes what callers see.
QString className(ControlClass cls) {
  // There is no default branch on purpose of coverage: compilers that check switches over enums
  // can then warn when a new ControlClass value has no name here.
  switch (cls) {
    case C::Label: return QStringLiteral("Label");
    case C::TextField: return QStringLiteral("TextField");
    // The two custom classes carry a "Module1." prefix and a lower-case first letter, unlike their
    // enumerators.
    case C::CustomTextField: return QStringLiteral("Module1.customTextField");
    case C::CustomTextArea: return QStringLiteral("Module1.customTextArea");
    case C::PopupMenu: return QStringLiteral("PopupMenu");
    // Written with a small b, while the enumerator is ListBox; a case-sensitive comparison depends
    // on this.
    case C::ListBox: return QStringLiteral("Listbox");
    case C::BevelButton: return QStringLiteral("BevelButton");
    case C::Rectangle: return QStringLiteral("Rectangle");
    case C::Canvas: return QStringLiteral("Canvas");
    case C::CheckBox: return QStringLiteral("CheckBox");
    case C::TabPanel: return QStringLiteral("TabPanel");
  }
  // Reached only by a value that matches no case, such as a number cast to ControlClass; the
  // result is then a null string.
  return {};
}

// Names one event at a time. A combination of bits, such as Change and SortColumn together,
// matches no case and gives an empty string, so masks have to be split first, as handlerNames does
// by walking kEvents.
QString eventName(Event e) {
  switch (e) {
    case TextChange: return QStringLiteral("TextChange");
    case Change: return QStringLiteral("Change");
    case MouseDown: return QStringLiteral("MouseDown");
    case SortColumn: return QStringLiteral("SortColumn");
    case HeaderPressed: return QStringLiteral("HeaderPressed");
    case Paint: return QStringLiteral("Paint");
    case DropObject: return QStringLiteral("DropObject");
    case Action: return QStringLiteral("Action");
    // Named explicitly so that the switch covers it without a default branch; it shares the empty
    // result below.
    case NoEvents: break;
  }
  return {};
}

// Exposes the same static list that handlerNames walks, so a caller looping over it meets the
// events in the sequence of the generated names. NoEvents is not among them.
std::span<const Event> allEvents() { return kEvents; }

// Builds one "control_event" name for each bit set in the row, in the sequence of kEvents. Canvas2
// is written as Paint | MouseDown | DropObject but yields Canvas2_MouseDown, Canvas2_Paint,
// Canvas2_DropObject, because MouseDown stands before Paint in the list. The control's name is
// used with its case unchanged, so renaming a row also renames its handlers.
QStringList handlerNames(const ControlDef& d) {
  QStringList names;
  for (Event e : kEvents)
    if (d.events & e) names << QLatin1String(d.name) + QLatin1Char('_') + eventName(e);
  // Empty for a row that sets no event bits, which makes the result fit for a loop without a
  // special case.
  return names;
}

// Derives the page titles from the panel's own row, so they are kept in one place. The list counts
// from 0 while the page entries of the rows count from 1: "Primary Image" is index 0 for page 1,
// and "Notes" is index 5 for page 6. Adding or moving a title therefore also means renumbering the
// rows of the pages behind it.
QStringList tabCaptions() {
  // Depends on the table keeping a row of exactly this name with a text entry, since the pointer
  // is used directly in the next step.
  const ControlDef* panel = findControl(QStringLiteral("TabPanel1"));
  // The carriage return separates titles and is not part of them: five of them in the row give six
  // captions. Splitting keeps empty pieces, so a separator at the end of the text would add an
  // empty seventh caption.
  return QString::fromLatin1(panel->text).split(QLatin1Char('\r'));
}

}  // namespace mainwindow
